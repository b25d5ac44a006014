// klv-convert: converts tokenized GW-BASIC programs to text from the command line, in place
// as the menu's Convert does, or to standard output.

#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_job.h"
#include "convert/text_sink.h"
#include "tools/convert_sinks.h"
#include "tools/host_job_files.h"
#include "tools/verify_mode.h"

namespace klv {
namespace {

constexpr int kExitConverted = 0;
constexpr int kExitNotConverted = 1;
constexpr int kExitUsage = 2;

struct ConvertOptions {
  bool toStdout = false;
  bool verify = false;
  bool unprotect = false;
  bool shortNumbers = false;
  bool utf8 = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

constexpr std::string_view kHelpText =
    "Usage: klv-convert [OPTION]... FILE...\n"
    "Converts tokenized GW-BASIC programs to plain text that QBasic loads.\n"
    "\n"
    "Each FILE is converted in place: the text takes the file's name and the\n"
    "tokenized program is kept beside it as NAME.KLV (name.klv when the file's\n"
    "extension is in lower case). A file whose NAME.KLV or NAME.TXT already\n"
    "exists is left as it was, as are protected, plain-text, empty and damaged\n"
    "files. Each file that is not converted is reported on standard error.\n"
    "\n"
    "  --stdout          write the text of each file to standard output and\n"
    "                    change no file\n"
    "  --verify          tokenize each file's text again as GW-BASIC would and\n"
    "                    compare every line with the program's; change no file\n"
    "  --unprotect       also convert protected programs (saved with ,P)\n"
    "  --short-numbers   write single and double constants as GW-BASIC's LIST\n"
    "                    does (7 and 16 digits), not digit for digit\n"
    "  --utf8            write characters 0x80-0xFF (code page 437) as UTF-8\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 when every file was converted (with --verify: is lossless\n"
    "or equivalent), 1 when any was not, 2 for a usage error.\n";

// The signal that asked klv-convert to stop, or 0.
volatile std::sig_atomic_t g_stopSignal = 0;

void NoteStopSignal(int signal) { g_stopSignal = signal; }

// Ctrl-C, SIGTERM and SIGHUP stop the job at its next line: its text is
// given up and the directory left as it was, then klv-convert ends as the
// signal would have ended it.
void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void EndIfStopped() {
  const int signal = g_stopSignal;
  if (signal == 0) return;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

class StopOnSignal final : public JobProgress {
 public:
  bool Stopped() override { return g_stopSignal != 0; }
};

void Report(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

bool ParseArguments(int argc, char** argv, ConvertOptions& options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--stdout") {
      options.toStdout = true;
    } else if (arg == "--verify") {
      options.verify = true;
    } else if (arg == "--unprotect") {
      options.unprotect = true;
    } else if (arg == "--short-numbers") {
      options.shortNumbers = true;
    } else if (arg == "--utf8") {
      options.utf8 = true;
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else {
      Report("klv-convert: unknown option " + std::string(arg));
      return false;
    }
  }
  if (options.files.empty() && !options.help && !options.version) {
    Report("klv-convert: no file given");
    return false;
  }
  return true;
}

std::string ErrorText() { return std::strerror(errno); }

// The backup and text names beside path: NAME.KLV and NAME.TXT, in lower case when the file's
// extension (or, without one, its name) is written in lower case.
SidePaths SideNamesOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  const std::string_view caseSample =
      dot < path.size() ? std::string_view(path).substr(dot + 1) : std::string_view(path).substr(nameStart);
  bool lower = false;
  bool upper = false;
  for (const char c : caseSample) {
    lower = lower || (c >= 'a' && c <= 'z');
    upper = upper || (c >= 'A' && c <= 'Z');
  }
  const bool lowerCase = lower && !upper;
  const std::string stem = path.substr(0, dot);
  return {stem + (lowerCase ? ".txt" : ".TXT"), stem + (lowerCase ? ".klv" : ".KLV")};
}

// The message for a file that was not converted; the system's reason where there is one.
std::string NotConverted(const std::string& path, const JobOutcome& outcome, const std::string& reason) {
  switch (outcome.result) {
    case JobResult::kConverted:
      return {};
    case JobResult::kRefused:
      if (outcome.error == DosError::kFileExists) return path + " skipped: \"" + outcome.path + "\" already exists";
      return "Cannot WRITE File \"" + outcome.path + "\": " + reason;
    case JobResult::kPlainText:
      return path + " is already converted";
    case JobResult::kProtected:
      return path + " is \"PROTECTED\".!!!";
    case JobResult::kDamaged:
      return path + " is damaged: it ends inside the line that starts at byte " + std::to_string(outcome.damagedAt);
    case JobResult::kInterrupted:
      return path + " interrupted: left as it was";
    case JobResult::kIoError:
      break;
  }
  const std::string_view step = outcome.step;
  if (step == "source open" || step == "source read") return "Cannot READ File \"" + outcome.path + "\": " + reason;
  if (step == "rename text") return "Cannot RENAME File \"" + outcome.path + "\": " + reason;
  return "Cannot WRITE File \"" + outcome.path + "\": " + reason;
}

// One file through the conversion job, the same job as the menu's key C: into its text beside it
// (which then takes its name), or onto standard output.
bool ConvertFile(const std::string& path, const ConvertOptions& options) {
  const ConversionRequest request{path, DecodeOptions{.shortNumbers = options.shortNumbers}, options.unprotect};
  HostJobFiles files;
  StopOnSignal quiet;
  StdoutSink toStdout;
  TextSink inPlace(files, path, SideNamesOf(path));
  LineSink& target = options.toStdout ? static_cast<LineSink&>(toStdout) : inPlace;
  Utf8Sink utf8(target);
  LineSink& sink = options.utf8 ? static_cast<LineSink&>(utf8) : target;
  const JobOutcome outcome = ConversionJob(request, files, sink, quiet);
  if (outcome.result == JobResult::kConverted) {
    if (!options.toStdout) Report(path + " converted; the tokenized program is " + SideNamesOf(path).backup);
    return true;
  }
  const bool onStdout = outcome.path == "standard output";
  Report(NotConverted(path, outcome, onStdout ? toStdout.ErrorText() : files.LastErrorText()));
  return false;
}

int Run(int argc, char** argv) {
  ConvertOptions options;
  if (!ParseArguments(argc, argv, options)) {
    Report("Try 'klv-convert --help' for more information.");
    return kExitUsage;
  }
  if (options.help) {
    std::fwrite(kHelpText.data(), 1, kHelpText.size(), stdout);
    return kExitConverted;
  }
  if (options.version) {
    std::printf("klv-convert %s\n", KLV_VERSION);
    return kExitConverted;
  }
  if (options.verify) return VerifyFiles(options.files, options.unprotect);
  InstallStopSignals();
  bool all = true;
  for (const std::string& path : options.files) {
    if (g_stopSignal != 0) break;
    all = ConvertFile(path, options) && all;
  }
  if (std::fflush(stdout) != 0) {
    Report("Cannot WRITE File \"standard output\": " + ErrorText());
    all = false;
  }
  EndIfStopped();
  return all ? kExitConverted : kExitNotConverted;
}

}  // namespace
}  // namespace klv

int main(int argc, char** argv) { return klv::Run(argc, argv); }
