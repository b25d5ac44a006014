// Decoding throughput on a large program made of the corpus's real line records (the same
// program `make_program ordinary` writes, for timing klv-convert as a whole process).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/line_decoder.h"
#include "convert/record_decoder.h"
#include "bench/synthetic_programs.h"

namespace klv {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes SyntheticProgram(std::size_t minimumBytes) {
  return bench::ProgramOfRecords(bench::CorpusRecords(KLV_CORPUS_DIR), minimumBytes);
}

const Bytes& BenchProgram() {
  static const Bytes program = SyntheticProgram(std::size_t{8} << 20);
  return program;
}

// The whole program into one text that keeps its capacity: the decoder's own speed.
void BM_DecodeProgram(benchmark::State& state) {
  const Bytes& program = BenchProgram();
  DecodeOptions options;
  options.numbers = state.range(0) != 0 ? NumberStyle::kList : NumberStyle::kHistorical;
  DecodedProgram decoded;
  for (auto _ : state) {
    DecodeProgramInto(program, decoded, options);
    benchmark::DoNotOptimize(decoded.text.data());
    if (decoded.status != DecodedProgram::kComplete) state.SkipWithError("program damaged");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}
BENCHMARK(BM_DecodeProgram)->ArgName("short")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A fresh text each time, as for a single file: adds the cost of the system's fresh pages.
void BM_DecodeProgramFreshText(benchmark::State& state) {
  const Bytes& program = BenchProgram();
  for (auto _ : state) {
    DecodedProgram decoded = DecodeProgram(program);
    benchmark::DoNotOptimize(decoded.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}
BENCHMARK(BM_DecodeProgramFreshText)->Unit(benchmark::kMillisecond);

// Record by record into one reused line, as the conversion job drives the decoder.
void BM_DecodeRecordByRecord(benchmark::State& state) {
  const Bytes& program = BenchProgram();
  std::string number;
  std::string line;
  std::uint64_t lines = 0;
  for (auto _ : state) {
    MemorySource source(std::span<const std::uint8_t>(program).subspan(1), 1);
    while (ReadLineLink(source) == LinkResult::kLine) {
      line.clear();
      if (!ReadWordNumber(source, number)) break;
      line.append(number);
      line.push_back(' ');
      if (!DecodeLine(source, line)) break;
      benchmark::DoNotOptimize(line.data());
      ++lines;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
  state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeRecordByRecord)->Unit(benchmark::kMillisecond);

// The conversion job's loop: the records one after the other into one reused line, each handed
// to a receiver, over a 64 KiB window of the file at a time as the job reads it.
void BM_DecodeRecordsInWindows(benchmark::State& state) {
  const Bytes& program = BenchProgram();
  constexpr std::size_t kWindow = 64 * 1024;
  std::string line;
  std::uint64_t lines = 0;
  for (auto _ : state) {
    std::size_t at = 1;
    for (;;) {
      const std::size_t size = std::min(kWindow, program.size() - at);
      const RecordsResult r = DecodeRecords(
          MemorySource(std::span<const std::uint8_t>(program).subspan(at, size), at), line, {},
          [&lines](std::string_view text, std::size_t) {
            benchmark::DoNotOptimize(text.data());
            ++lines;
            return true;
          });
      if (r.end == RecordsEnd::kEndOfProgram || at + size == program.size()) break;
      at = static_cast<std::size_t>(r.recordStart);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
  state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeRecordsInWindows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace klv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
