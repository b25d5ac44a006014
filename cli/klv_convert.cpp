// klv-convert: converts tokenized GW-BASIC programs to text from the command line, in place
// as the menu's Convert does, into an output directory, or to standard output; whole trees of
// them side by side.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/archive_inputs.h"
#include "cli/batch_convert.h"
#include "cli/batch_inputs.h"
#include "cli/convert_arguments.h"
#include "cli/convert_options.h"
#include "cli/convert_sinks.h"
#include "cli/message_names.h"
#include "cli/stop_signals.h"
#include "cli/tokenize_mode.h"
#include "cli/verify_mode.h"

namespace klv {
namespace {

constexpr int kExitConverted = 0;
constexpr int kExitNotConverted = 1;
constexpr int kExitUsage = 2;
constexpr std::string_view kProgram = "klv-convert";

constexpr std::string_view kHelpText =
    "Usage: klv-convert [OPTION]... FILE...\n"
    "Converts tokenized GW-BASIC programs to plain text that QBasic loads.\n"
    "\n"
    "Each FILE is converted in place: the text takes the file's name and the\n"
    "tokenized program is kept beside it as NAME.KLV (name.klv when the file's\n"
    "extension is in lower case); --restore puts it back. A file whose NAME.KLV\n"
    "or NAME.TXT already exists is left as it was, as are protected, plain-text,\n"
    "empty and damaged files; each is reported on standard error.\n"
    "\n"
    "  -r, --recursive       convert the programs (*.BAS in any case, and files\n"
    "                        of other names whose bytes are a program) in the\n"
    "                        directories given, and below them; symbolic links\n"
    "                        are not followed\n"
    "  -o, --output-dir DIR  write each text under DIR instead and leave the\n"
    "                        programs as they are (a directory's tree is\n"
    "                        mirrored there; several directories each under its\n"
    "                        own name); a file there is never overwritten, and\n"
    "                        one that holds the same text is up to date. With\n"
    "                        one FILE, DIR is the text's own name unless it is a\n"
    "                        directory or ends in /\n"
    "  -j, --jobs N          convert N files side by side (default: one per core)\n"
    "      --stdout          write each text to standard output and change no\n"
    "                        file; no FILE, or -, is standard input; a text\n"
    "                        passes through unchanged\n"
    "  -l, --list            tell what each file is (tokenized, protected, text,\n"
    "                        damaged, not a program) and its lines; change nothing\n"
    "  -n, --dry-run         tell what a run would do with each file; change nothing\n"
    "      --restore         put each text's NAME.KLV back as the program, where\n"
    "                        the text is still the one converting it gives\n"
    "      --tokenize        the other way: each text program to the tokenized\n"
    "                        file GW-BASIC saves, to --stdout or into -o DIR\n"
    "      --verify          tokenize each file's text again as GW-BASIC would\n"
    "                        and compare every line with the program's\n"
    "      --unprotect       also convert protected programs (saved with ,P)\n"
    "      --salvage         write a damaged program's lines before the damage\n"
    "      --numbers=STYLE   how single and double constants are written:\n"
    "                        shortest (the default: the fewest digits that\n"
    "                        GW-BASIC and correct rounding both read back as the\n"
    "                        stored value, 46.8), historical (key C's text,\n"
    "                        46.79999929!) or list (as GW-BASIC's LIST, 7 and 16\n"
    "                        digits); --short-numbers is --numbers=list\n"
    "      --eol=crlf|lf     line ends of the text (default: crlf, as DOS)\n"
    "      --encoding=NAME   the text's characters in NAME (iconv's names: CP850,\n"
    "                        UTF-8, ...; default: CP437, as the program holds them)\n"
    "      --utf8            the same as --encoding=UTF-8\n"
    "  -v, --verbose         also a line for each file converted\n"
    "  -q, --quiet           only the files that failed; no summary\n"
    "  -h, --help            show this text\n"
    "      --version         show the version\n"
    "\n"
    "Examples:\n"
    "  klv-convert -r -o texts archive         texts of a whole tree, in texts/\n"
    "  klv-convert -o game.txt GAME.BAS        one text, named\n"
    "  klv-convert -rn .                       what converting here would do\n"
    "  klv-convert -r --restore .              the programs back\n"
    "  klv-convert --stdout < GAME.BAS         a filter\n"
    "\n"
    "Archives (ZIP, LZH, 7z, tar, cab, ISO) are only read: with -o DIR the\n"
    "programs inside games.zip go to DIR/games/.\n"
    "\n"
    "Exit status: 0 when every program was converted or was already up to date,\n"
    "1 when any was not (damaged, protected, in the way, unreadable, unwritable),\n"
    "2 for a usage error.\n";

// --help and --version: a text that did not reach its reader is a failure too.
int WriteOut(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) {
    return kExitConverted;
  }
  Report(ToolMessage(kProgram, std::string("cannot write to standard output: ") + std::strerror(errno)));
  return kExitNotConverted;
}

// A closed standard stream's number would go to the next file opened, and what is meant for the
// stream (a message, a text, a program read from "-") to or from that file. Each is held by
// /dev/null, opened the other way round, so that using it still fails as on a closed stream.
void HoldClosedStandardStreams() {
  // One look at all three: poll marks a descriptor that is not open.
  pollfd streams[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  const bool looked = ::poll(streams, 3, 0) >= 0;
  for (const pollfd& stream : streams) {
    const int fd = stream.fd;
    if (looked ? (stream.revents & POLLNVAL) == 0 : ::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}


// -o names the text itself: one file given, and DIR neither a directory nor written as one.
bool OutputIsFile(const ConvertOptions& options) {
  if (options.outputDir.empty() || options.files.size() != 1 || options.outputDir.back() == '/') return false;
  // An archive holds many programs: their texts go under a directory.
  if (IsArchiveName(options.files.front())) return false;
  struct stat info {};
  if (::stat(options.files.front().c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
  return ::stat(options.outputDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

// Two files whose texts would take one name: refused before anything is written.
bool RefuseCollisions(const std::vector<BatchInput>& inputs) {
  std::map<std::string_view, const BatchInput*> taken;
  bool clear = true;
  for (const BatchInput& input : inputs) {
    if (input.outputPath.empty() || !input.problem.empty() || !input.sameAs.empty()) continue;
    const auto [at, fresh] = taken.emplace(input.outputPath, &input);
    if (fresh) continue;
    Report(FileMessage(input.path, "its text would take " + Shown(input.outputPath) + ", as that of " +
                                       Shown(at->second->path) + " does; nothing converted"));
    clear = false;
  }
  return clear;
}

int Usage() {
  Report(ToolMessage(kProgram, "Try 'klv-convert --help' for more information."));
  return kExitUsage;
}

int Run(int argc, char** argv) {
  HoldClosedStandardStreams();
  ConvertOptions options;
  if (!ParseConvertArguments(argc, argv, options)) return Usage();
  if (options.help) return WriteOut(kHelpText);
  if (options.version) return WriteOut(std::string("klv-convert ") + KLV_VERSION + "\n");
  // Only a character set asked for opens iconv.
  if (!options.encoding.empty() && !EncodingKnown(options.encoding)) {
    Report(ToolMessage(kProgram, "--encoding: no character set " + options.encoding + " (iconv -l lists them)"));
    return Usage();
  }
  options.outputIsFile = OutputIsFile(options);
  std::vector<BatchInput> inputs =
      CollectInputs(options.files, options.recursive, options.outputIsFile ? std::string() : options.outputDir);
  if (options.outputIsFile && inputs.size() == 1 && inputs.front().problem.empty()) {
    inputs.front().outputPath = options.outputDir;
  }
  KeepBackupsToRestore(inputs, options);
  ExpandArchives(inputs, options);
  if (options.tokenize) return TokenizeFiles(inputs, options);
  if (options.verify) {
    std::vector<std::string> paths;
    bool all = true;
    for (const BatchInput& input : inputs) {
      if (input.notProgram) continue;
      if (input.problem.empty()) {
        paths.push_back(input.path);
      } else {
        Report(FileMessage(input.path, input.problem));
        all = false;
      }
    }
    const int verified =
        paths.empty() ? kExitConverted : VerifyFiles(paths, options.unprotect, DecodeOptions{.numbers = options.numbers});
    return all ? verified : kExitNotConverted;
  }
  MarkDuplicates(inputs);
  if (!RefuseCollisions(inputs)) return kExitNotConverted;
  InstallStopSignals();
  // A progress line is only for several files: one file's run asks nothing of the terminal.
  int status = ConvertAll(inputs, options, stderr, inputs.size() > 1 && ::isatty(STDERR_FILENO) == 1);
  if (std::fflush(stdout) != 0) {
    Report(ToolMessage(kProgram, std::string("cannot write to standard output: ") + std::strerror(errno)));
    status = kExitNotConverted;
  }
  EndIfStopped();
  return status;
}

}  // namespace
}  // namespace klv

int main(int argc, char** argv) { return klv::Run(argc, argv); }
