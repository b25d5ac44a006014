// klv-convert: converts tokenized GW-BASIC programs to text from the command line, in place
// as the menu's Convert does, into an output directory, or to standard output; whole trees of
// them side by side.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_convert.h"
#include "cli/batch_inputs.h"
#include "cli/convert_options.h"
#include "cli/stop_signals.h"
#include "cli/verify_mode.h"

namespace klv {
namespace {

constexpr int kExitConverted = 0;
constexpr int kExitNotConverted = 1;
constexpr int kExitUsage = 2;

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
    "  -r, --recursive       convert the programs (*.BAS in any case) in the\n"
    "                        directories given, and below them; symbolic links\n"
    "                        are not followed\n"
    "  -o, --output-dir DIR  write each text under DIR instead (GAME.BAS becomes\n"
    "                        DIR/GAME.BAS; a directory's tree is mirrored there)\n"
    "                        and leave the programs as they are; an existing\n"
    "                        file in DIR is never overwritten\n"
    "  -j, --jobs N          convert N files side by side (default: one per\n"
    "                        core); the messages and texts come in the order of\n"
    "                        the files all the same; a single long program is\n"
    "                        decoded on up to N threads\n"
    "  --stdout              write the text of each file to standard output and\n"
    "                        change no file; FILE - is standard input\n"
    "  --verify              tokenize each file's text again as GW-BASIC would\n"
    "                        and compare every line with the program's; change\n"
    "                        no file\n"
    "  --unprotect           also convert protected programs (saved with ,P)\n"
    "  --numbers=STYLE       how single and double constants are written:\n"
    "                        shortest (the default: the fewest digits that\n"
    "                        GW-BASIC and correct rounding both read back as the\n"
    "                        stored value, 46.8), historical (key C's text,\n"
    "                        46.79999929!) or list (as GW-BASIC's LIST, 7 and 16\n"
    "                        digits); --short-numbers is --numbers=list\n"
    "  --utf8                write characters 0x80-0xFF (code page 437) as UTF-8\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Examples:\n"
    "  klv-convert GAME.BAS                    convert in place\n"
    "  klv-convert -r -o texts archive         texts of a whole tree, in texts/\n"
    "  klv-convert -j 4 *.BAS                  four at a time\n"
    "  klv-convert --stdout - < GAME.BAS       a filter\n"
    "\n"
    "A GAME.BAS that is missing while GAME.KLV is there (a run killed between\n"
    "its renames) is converted again from GAME.KLV, which stays.\n"
    "\n"
    "On a terminal, a run over several files shows its progress and ends with a\n"
    "line that counts the files converted, skipped and failed.\n"
    "\n"
    "Exit status: 0 when every file was converted (with --verify: is lossless\n"
    "or equivalent), 1 when any was not, 2 for a usage error.\n";

std::optional<unsigned> JobCount(std::string_view text) {
  unsigned n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n == 0 || n > 1024) return std::nullopt;
  return n;
}

// An option's value: after '=' in the same argument, joined to a short option, or the next one.
std::optional<std::string> ValueOf(std::string_view arg, std::string_view name, int& i, int argc, char** argv) {
  if (arg.size() > name.size()) return std::string(arg.substr(name.size() + (arg[name.size()] == '=' ? 1 : 0)));
  if (i + 1 >= argc) return std::nullopt;
  return std::string(argv[++i]);
}

bool Matches(std::string_view arg, std::string_view longName, std::string_view shortName) {
  const auto withValue = [&](std::string_view name) {
    return arg == name || (arg.substr(0, name.size()) == name && arg.size() > name.size() &&
                           (name.size() == 2 || arg[name.size()] == '='));
  };
  return withValue(longName) || withValue(shortName);
}

bool Usage(const std::string& problem) {
  Report("klv-convert: " + problem);
  return false;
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
      options.numbers = NumberStyle::kList;
    } else if (Matches(arg, "--numbers", "--numbers")) {
      const auto value = ValueOf(arg, "--numbers", i, argc, argv);
      const std::optional<NumberStyle> style = value ? NumberStyleNamed(*value) : std::nullopt;
      if (!style) return Usage("--numbers takes historical, shortest or list");
      options.numbers = *style;
    } else if (arg == "--utf8") {
      options.utf8 = true;
    } else if (arg == "-r" || arg == "--recursive") {
      options.recursive = true;
    } else if (Matches(arg, "--output-dir", "-o")) {
      const auto dir = ValueOf(arg, arg.substr(0, 2) == "--" ? "--output-dir" : "-o", i, argc, argv);
      if (!dir || dir->empty()) return Usage("--output-dir needs a directory");
      options.outputDir = *dir;
    } else if (Matches(arg, "--jobs", "-j")) {
      const auto value = ValueOf(arg, arg.substr(0, 2) == "--" ? "--jobs" : "-j", i, argc, argv);
      const std::optional<unsigned> jobs = value ? JobCount(*value) : std::nullopt;
      if (!jobs) return Usage("--jobs needs a number from 1 to 1024");
      options.jobs = *jobs;
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else {
      return Usage("unknown option " + std::string(arg));
    }
  }
  if (options.help || options.version) return true;
  if (options.files.empty()) return Usage("no file given");
  if (!options.outputDir.empty() && (options.toStdout || options.verify)) {
    return Usage("--output-dir goes with neither --stdout nor --verify");
  }
  if (options.verify && options.utf8) {
    return Usage("--verify does not go with --utf8: a UTF-8 text is not one GW-BASIC loads");
  }
  std::size_t standardInputs = 0;
  for (const std::string& file : options.files) {
    if (file == "-" && !options.toStdout) return Usage("- (standard input) goes only with --stdout");
    standardInputs += file == "-" ? 1 : 0;
  }
  // Standard input is read once: a second "-" would find it empty.
  if (standardInputs > 1) return Usage("- (standard input) is given more than once");
  return true;
}

// --help and --version: a text that did not reach its reader is a failure too.
int WriteOut(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) {
    return kExitConverted;
  }
  Report(std::string("klv-convert: cannot write to standard output: ") + std::strerror(errno));
  return kExitNotConverted;
}

// A closed standard stream's number would go to the next file opened, and what is meant for the
// stream (a message, a text, a program read from "-") to or from that file. Each is held by
// /dev/null, opened the other way round, so that using it still fails as on a closed stream.
void HoldClosedStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

int Run(int argc, char** argv) {
  HoldClosedStandardStreams();
  ConvertOptions options;
  if (!ParseArguments(argc, argv, options)) {
    Report("Try 'klv-convert --help' for more information.");
    return kExitUsage;
  }
  if (options.help) return WriteOut(kHelpText);
  if (options.version) return WriteOut(std::string("klv-convert ") + KLV_VERSION + "\n");
  std::vector<BatchInput> inputs = CollectInputs(options.files, options.recursive, options.outputDir);
  KeepBackupsToRestore(inputs, options);
  if (options.verify) {
    std::vector<std::string> paths;
    bool all = true;
    for (const BatchInput& input : inputs) {
      if (input.problem.empty()) {
        paths.push_back(input.path);
      } else {
        Report(input.problem);
        all = false;
      }
    }
    const int verified = paths.empty() ? kExitConverted : VerifyFiles(paths, options.unprotect, DecodeOptions{.numbers = options.numbers});
    return all ? verified : kExitNotConverted;
  }
  MarkDuplicates(inputs);
  InstallStopSignals();
  int status = ConvertAll(inputs, options, stderr, ::isatty(STDERR_FILENO) == 1);
  if (std::fflush(stdout) != 0) {
    Report(std::string("Cannot WRITE File \"standard output\": ") + std::strerror(errno));
    status = kExitNotConverted;
  }
  EndIfStopped();
  return status;
}

}  // namespace
}  // namespace klv

int main(int argc, char** argv) { return klv::Run(argc, argv); }
