// The whole conversion job, files included, on the largest corpus program
// and on a synthetic program of 1 MB made of the corpus's own line records.
// The screen is the headless grid: what is measured is the job itself.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "convert/conversion_job.h"
#include "app/job_commands.h"
#include "convert/line_decoder.h"
#include "platform/runtime/clock.h"
#include "platform/screen/display.h"
#include "platform/drives/dos_drives.h"
#include "platform/fakes/fake_paper.h"
#include "platform/fakes/fake_spooler.h"
#include "platform/screen/keyboard.h"
#include "platform/runtime/machine.h"
#include "platform/screen/screen.h"
#include "print/page_formatter.h"
#include "ui/windows.h"
#include "ui/windows.h"

namespace klv {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as stored. A file that cannot be opened yields an empty string,
// which TokenizedCorpus drops.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> TokenizedCorpus() {
  std::vector<std::string> programs;
  for (const auto& e : fs::directory_iterator(KLV_CORPUS_DIR)) {
    if (e.path().extension() != ".BAS") continue;
    // The empty check must come first, as bytes[0] is read next. The cast is needed because char
    // may be signed, and a mark of 0x80 or above would then never compare equal. The extension
    // test above is case-sensitive.
    std::string bytes = ReadFile(e.path());
    if (!bytes.empty() && static_cast<std::uint8_t>(bytes[0]) == kTokenizedMark) programs.push_back(std::move(bytes));
  }
  return programs;
}

std::string LargestProgram() {
  std::string largest;
  for (auto& p : TokenizedCorpus()) {
    // Of several programs with the same size the first one met is kept. With no tokenized program
    // in the corpus the result is empty.
    if (p.size() > largest.size()) largest = std::move(p);
  }
  return largest;
}

// The complete line records of a program, each without the mark and the
// end link.
std::vector<std::string> Records(const std::string& program) {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(program.data()), program.size());
  // The mark is skipped, and the base of 1 makes Position() count from the start of the program,
  // so its values can be used directly as offsets in substr. The program must hold at least its
  // mark.
  MemorySource source(bytes.subspan(1), 1);
  std::string numberText;
  std::string lineText;
  std::vector<std::string> records;
  std::uint64_t start = 1;
  // A record is its link, line number and line content, and is copied only after all three were
  // read. The end link or the first unreadable part ends the loop, so a damaged tail adds nothing.
  while (ReadLineLink(source) == LinkResult::kLine && ReadWordNumber(source, numberText) &&
         DecodeLine(source, lineText)) {
    records.push_back(program.substr(start, source.Position() - start));
    start = source.Position();
  }
  return records;
}

// Records of the corpus, in turn, until the program holds size bytes.
std::string SyntheticProgram(std::size_t size) {
  std::vector<std::string> records;
  for (const auto& p : TokenizedCorpus()) {
    for (auto& r : Records(p)) records.push_back(std::move(r));
  }
  std::string program(1, static_cast<char>(kTokenizedMark));
  // Two bytes are reserved for the end link. With a size of 100, a program of 97 bytes still takes
  // another record, while one of 98 stops and ends at exactly 100. Records are never split, so the
  // result can exceed size by part of the last one. The corpus must yield at least one record.
  for (std::size_t i = 0; program.size() + 2 < size; i = (i + 1) % records.size()) {
    program += records[i];
  }
  program += std::string(2, '\0');
  return program;
}

// The test backends, wired as the tests wire them.
struct BenchMachine {
  // The order of the members matters: they are constructed as declared, and keys, spooler, ui and
  // cx are given the objects above them. Destruction runs in reverse, so these users go first.
  HeadlessDisplay display;
  FakeClock clock;
  ScriptedKeyboard keys{&clock};
  DosDrives drives;
  FakeSpooler spooler{&drives};
  FakePrinter printer;
  Environment environment;
  FakeSystemPaper paper;
  Console console;
  UiContext ui{console, display, keys, clock};
  AppContext cx{ui, drives, spooler, printer, environment, paper};
  fs::path root;

  BenchMachine() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string. Each machine
    // thus gets its own directory, which is mounted as drive C.
    std::string pattern = (fs::temp_directory_path() / "klv-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    drives.Mount('C', root);
    InitWindowStack(ui);
  }
  ~BenchMachine() { fs::remove_all(root); }
};

enum class JobKind { kConvert, kPrint };

void RunJob(benchmark::State& state, const std::string& program, JobKind mode) {
  BenchMachine machine;
  std::size_t textSize = 0;
  for (auto _ : state) {
    // Preparing the input stays outside the measured time. The program is written afresh for every
    // pass because the conversion leaves its text under the same name, GAME.BAS; without this the
    // second pass would start from converted text.
    state.PauseTiming();
    for (const auto& e : fs::directory_iterator(machine.root)) fs::remove(e.path());
    WriteFile(machine.root / "GAME.BAS", program);
    // Emptied so that submissions do not pile up over the passes and back() below is the last
    // pass's print.
    machine.spooler.submissions.clear();
    SettingsRecord settings;
    state.ResumeTiming();

    if (mode == JobKind::kPrint) {
      // The fixed date and time texts keep the page headers, and so the output size, independent
      // of the day of the run.
      PrintProgram(machine.cx, "C:\\GAME.BAS", settings, PageStamp{"September 24, 1997 - Wednesday", " 9:05:07"}, {});
    } else {
      ConvertProgram(machine.cx, "C:\\GAME.BAS");
    }
  }
  if (mode == JobKind::kConvert) {
    textSize = fs::file_size(machine.root / "GAME.BAS");
  } else if (!machine.spooler.submissions.empty()) {
    textSize = machine.spooler.submissions.back().bytes.size();
  }
  // Checked once after all passes: an empty output or a window still open marks the benchmark as
  // failed, so its timing is not taken for a result.
  if (textSize == 0 || OpenWindowCount(machine.ui) != 0) state.SkipWithError("the job did not finish");
  // Throughput counts the tokenized input, not the text produced, so converting and printing the
  // same program can be compared directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
  state.counters["input_bytes"] = static_cast<double>(program.size());
  state.counters["output_bytes"] = static_cast<double>(textSize);
}

void BM_ConvertLargestCorpusProgram(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the number
  // of iterations; the corpus is read only on the first call.
  static const std::string program = LargestProgram();
  RunJob(state, program, JobKind::kConvert);
}

void BM_ConvertSynthetic1MB(benchmark::State& state) {
  static const std::string program = SyntheticProgram(1 << 20);
  RunJob(state, program, JobKind::kConvert);
}

void BM_PrintSynthetic1MB(benchmark::State& state) {
  static const std::string program = SyntheticProgram(1 << 20);
  RunJob(state, program, JobKind::kPrint);
}

BENCHMARK(BM_ConvertLargestCorpusProgram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertSynthetic1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintSynthetic1MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace klv

BENCHMARK_MAIN();
