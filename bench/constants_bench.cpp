// Decoding throughput on programs full of numeric constants, against an ordinary program made
// of the corpus's line records: the whole program into one reused text, as klv-convert does.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/synthetic_programs.h"
#include "convert/record_scanner.h"
#include "convert/line_decoder.h"
#include "convert/numeric_constants.h"

namespace klv {
namespace {

using bench::Bytes;
using bench::ConstantKind;

constexpr std::size_t kProgramBytes = std::size_t{8} << 20;

const Bytes& Program(int kind) {
  static const std::array<Bytes, 3> programs = {
      bench::ConstantsProgram(ConstantKind::kDouble, kProgramBytes),
      bench::ConstantsProgram(ConstantKind::kSingle, kProgramBytes),
      bench::ProgramOfRecords(bench::CorpusRecords(KLV_CORPUS_DIR), kProgramBytes),
  };
  return programs.at(static_cast<std::size_t>(kind));
}

// The benchmark's argument: 1 for the short style.
NumberStyle StyleOf(const benchmark::State& state) {
  return state.range(0) != 0 ? NumberStyle::kList : NumberStyle::kHistorical;
}

void DecodeWhole(benchmark::State& state, const Bytes& program, NumberStyle numbers) {
  DecodeOptions options;
  options.numbers = numbers;
  DecodedProgram decoded;
  for (auto _ : state) {
    DecodeProgramInto(program, decoded, options);
    benchmark::DoNotOptimize(decoded.text.data());
    if (decoded.status != DecodedProgram::kComplete) state.SkipWithError("program damaged");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}

void BM_AllDoubles(benchmark::State& state) { DecodeWhole(state, Program(0), StyleOf(state)); }
void BM_AllSingles(benchmark::State& state) { DecodeWhole(state, Program(1), StyleOf(state)); }
void BM_Ordinary(benchmark::State& state) { DecodeWhole(state, Program(2), StyleOf(state)); }
BENCHMARK(BM_AllDoubles)->ArgName("short")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllSingles)->ArgName("short")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ordinary)->ArgName("short")->Arg(0)->Unit(benchmark::kMillisecond);

// Finding the record ends that a long program is cut at for the decoding threads: the part of
// the work that stays on one thread.
void BM_ScanRecords(benchmark::State& state) {
  const Bytes& program = Program(static_cast<int>(state.range(0)));
  const std::span<const std::uint8_t> records = std::span(program).subspan(1);
  for (auto _ : state) {
    const RecordRuns runs = CutIntoRuns(records, 64 * 1024);
    benchmark::DoNotOptimize(runs.cuts.data());
    if (runs.cuts.back() + 2 != records.size()) state.SkipWithError("records not found");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}
BENCHMARK(BM_ScanRecords)->ArgName("doubles_singles_ordinary")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One constant at a time, the operands drawn beforehand: the number's own cost, without the
// decoder around it.
template <std::size_t N>
void ConstantByConstant(benchmark::State& state, ConstantKind kind) {
  std::mt19937_64 random(7);
  std::vector<std::array<std::uint8_t, N>> operands(4096);
  for (auto& operand : operands) {
    const Bytes bytes = bench::RandomOperand(kind, random);
    for (std::size_t i = 0; i < N; ++i) operand[i] = bytes[i];
  }
  std::string text;
  std::size_t next = 0;
  for (auto _ : state) {
    text.clear();
    const auto& operand = operands[next++ % operands.size()];
    if constexpr (N == 4) {
      AppendSingleValue(operand, NumberStyle::kHistorical, text);
    } else {
      AppendDoubleValue(operand, NumberStyle::kHistorical, text);
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
void BM_OneDouble(benchmark::State& state) { ConstantByConstant<8>(state, ConstantKind::kDouble); }
void BM_OneSingle(benchmark::State& state) { ConstantByConstant<4>(state, ConstantKind::kSingle); }
BENCHMARK(BM_OneDouble);
BENCHMARK(BM_OneSingle);

}  // namespace
}  // namespace klv

BENCHMARK_MAIN();
