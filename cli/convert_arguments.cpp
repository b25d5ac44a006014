#include "cli/convert_arguments.h"

#include <getopt.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "cli/batch_convert.h"
#include "cli/message_names.h"

namespace klv {

namespace {

// Long options without a short form take values from here up.
enum LongOnly : int {
  kStdout = 256,
  kVerify,
  kUnprotect,
  kNumbers,
  kShortNumbers,
  kUtf8,
  kEncoding,
  kEol,
  kRestore,
  kSalvage,
  kVersion,
  kTokenize,
};

constexpr char kShortOptions[] = ":hlnqrvo:j:";

constexpr option kLongOptions[] = {
    {"recursive", no_argument, nullptr, 'r'},
    {"output-dir", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"stdout", no_argument, nullptr, kStdout},
    {"verify", no_argument, nullptr, kVerify},
    {"tokenize", no_argument, nullptr, kTokenize},
    {"unprotect", no_argument, nullptr, kUnprotect},
    {"numbers", required_argument, nullptr, kNumbers},
    {"short-numbers", no_argument, nullptr, kShortNumbers},
    {"utf8", no_argument, nullptr, kUtf8},
    {"encoding", required_argument, nullptr, kEncoding},
    {"eol", required_argument, nullptr, kEol},
    {"list", no_argument, nullptr, 'l'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"restore", no_argument, nullptr, kRestore},
    {"salvage", no_argument, nullptr, kSalvage},
    {"verbose", no_argument, nullptr, 'v'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

constexpr std::string_view kProgram = "klv-convert";

bool Usage(std::string_view problem) {
  Report(ToolMessage(kProgram, problem));
  return false;
}

std::optional<unsigned> JobCount(std::string_view text) {
  unsigned n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n == 0 || n > 1024) return std::nullopt;
  return n;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// Code page 437 is what the program holds: no conversion. UTF-8 has a table of its own.
void SetEncoding(std::string_view name, ConvertOptions& options) {
  options.utf8 = SameLetters(name, "UTF-8") || SameLetters(name, "UTF8");
  const bool cp437 = SameLetters(name, "CP437") || SameLetters(name, "IBM437") || SameLetters(name, "437");
  options.encoding = options.utf8 || cp437 ? std::string() : std::string(name);
}

bool SetNumbers(std::string_view style, ConvertOptions& options) {
  const std::optional<NumberStyle> named = NumberStyleNamed(style);
  if (!named) return Usage("--numbers is historical, shortest or list, not '" + std::string(style) + "'");
  options.numbers = *named;
  return true;
}

// --list, --dry-run and --restore are runs of their own: one at a time.
bool SetMode(RunMode mode, ConvertOptions& options) {
  if (options.mode != RunMode::kConvert && options.mode != mode) {
    return Usage("--list, --dry-run and --restore go one at a time");
  }
  options.mode = mode;
  return true;
}

// The option getopt_long stopped at, as the user wrote it.
std::string Offending(int argc, char** argv) {
  const int at = optind - 1;
  return at > 0 && at < argc ? std::string(argv[at]) : std::string();
}

bool TakeOption(int c, int argc, char** argv, ConvertOptions& options) {
  const std::string_view value = optarg != nullptr ? std::string_view(optarg) : std::string_view();
  switch (c) {
    case 'r': options.recursive = true; return true;
    case 'o':
      if (value.empty()) return Usage("--output-dir needs a directory or a file name");
      options.outputDir = std::string(value);
      return true;
    case 'j': {
      const std::optional<unsigned> jobs = JobCount(value);
      if (!jobs) return Usage("--jobs needs a number from 1 to 1024");
      options.jobs = *jobs;
      return true;
    }
    case kStdout: options.toStdout = true; return true;
    case kVerify: options.verify = true; return true;
    case kTokenize: options.tokenize = true; return true;
    case kUnprotect: options.unprotect = true; return true;
    case kNumbers: return SetNumbers(value, options);
    case kShortNumbers: options.numbers = NumberStyle::kList; return true;
    case kUtf8: SetEncoding("UTF-8", options); return true;
    case kEncoding:
      if (value.empty()) return Usage("--encoding needs a character set's name (CP437, UTF-8, CP850, ...)");
      SetEncoding(value, options);
      return true;
    case kEol:
      if (value == "crlf") {
        options.lineEnds = LineEnds::kCrLf;
      } else if (value == "lf") {
        options.lineEnds = LineEnds::kLf;
      } else {
        return Usage("--eol is crlf or lf, not '" + std::string(value) + "'");
      }
      return true;
    case 'l': return SetMode(RunMode::kList, options);
    case 'n': return SetMode(RunMode::kDryRun, options);
    case kRestore: return SetMode(RunMode::kRestore, options);
    case kSalvage: options.salvage = true; return true;
    case 'v': options.verbosity = Verbosity::kVerbose; return true;
    case 'q': options.verbosity = Verbosity::kQuiet; return true;
    case 'h': options.help = true; return true;
    case kVersion: options.version = true; return true;
    case ':': return Usage("option " + Offending(argc, argv) + " needs a value");
    default: break;
  }
  const std::string given = optopt != 0 && optopt < 256 ? std::string("-") + static_cast<char>(optopt)
                                                         : Offending(argc, argv);
  return Usage("unknown or ambiguous option " + given);
}

std::string_view ModeName(RunMode mode) {
  switch (mode) {
    case RunMode::kList: return "--list";
    case RunMode::kDryRun: return "--dry-run";
    case RunMode::kRestore: return "--restore";
    case RunMode::kConvert: break;
  }
  return {};
}

// Options that ask for two different runs at once.
bool Compatible(const ConvertOptions& options) {
  const std::string_view mode = ModeName(options.mode);
  if (!mode.empty() && (options.toStdout || options.verify)) {
    return Usage(std::string(mode) + " goes with neither --stdout nor --verify");
  }
  if (!options.outputDir.empty() && (options.toStdout || options.verify)) {
    return Usage("--output-dir goes with neither --stdout nor --verify");
  }
  if (!options.outputDir.empty() && (options.mode == RunMode::kList || options.mode == RunMode::kRestore)) {
    return Usage(std::string(mode) + " works where the files are: it does not go with --output-dir");
  }
  if (options.toStdout && options.verify) return Usage("--stdout does not go with --verify");
  if (options.tokenize && ((!options.toStdout && options.outputDir.empty()) || options.verify || !mode.empty())) {
    return Usage("--tokenize writes to --stdout or into --output-dir DIR, never over the text");
  }
  if (options.tokenize && (options.utf8 || !options.encoding.empty())) {
    return Usage("--tokenize reads texts in code page 437, not --utf8 or --encoding");
  }
  if (options.verify && (options.utf8 || !options.encoding.empty())) {
    return Usage("--verify does not go with --utf8 or --encoding: such a text is not one GW-BASIC loads");
  }
  return true;
}

}  // namespace

bool ParseConvertArguments(int argc, char** argv, ConvertOptions& options) {
  opterr = 0;
  optind = 0;  // from the start, also when called again
  for (int c; (c = ::getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1;) {
    if (!TakeOption(c, argc, argv, options)) return false;
  }
  for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[i]);
  if (options.help || options.version) return true;
  if (!Compatible(options)) return false;
  // A filter: standard input to standard output.
  if (options.files.empty() && options.toStdout) options.files.emplace_back("-");
  if (options.files.empty()) return Usage("no file given");
  std::size_t standardInputs = 0;
  for (const std::string& file : options.files) {
    if (file == "-" && !options.toStdout) return Usage("- (standard input) goes only with --stdout");
    standardInputs += file == "-" ? 1 : 0;
  }
  // Standard input is read once: a second "-" would find it empty.
  if (standardInputs > 1) return Usage("- (standard input) is given more than once");
  return true;
}

}  // namespace klv
