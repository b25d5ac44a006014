// klv-print: BASIC programs laid out and printed from the command line, as
// the menu's Print does, or written as PDF listings; whole archives at once.

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_drives.h"
#include "app/settings_file.h"
#include "cli/batch_convert.h"
#include "cli/message_names.h"
#include "cli/print_programs.h"
#include "cli/stop_signals.h"
#include "platform/drives/dos_drives.h"
#include "platform/paper/system_paper.h"
#include "platform/spooler/cups_spooler.h"
#include "print/pdf_listing.h"

namespace klv {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kHelpText =
    "Usage: klv-print [OPTION]... PROGRAM...\n"
    "Lays GW-BASIC programs out into pages, as the Print command of klv does,\n"
    "and prints them, or writes each as a PDF listing.\n"
    "\n"
    "A tokenized program is converted to its text first; a program that is\n"
    "text already is printed as it is. The page layout and the printer's codes\n"
    "are the settings klv keeps in KLV.LOG.\n"
    "\n"
    "  -d, --destination NAME  print on the CUPS destination NAME (default: LPDEST,\n"
    "                          else PRINTER, else the print system's default)\n"
    "  -o, --output DIR|FILE.pdf\n"
    "                          write PDF listings instead of printing: DIR gets\n"
    "                          NAME.PDF for each PROGRAM; FILE.pdf takes the\n"
    "                          listing of a single PROGRAM; an existing file is\n"
    "                          never overwritten\n"
    "      --settings FILE     take the page layout and the printer's codes from\n"
    "                          FILE (default: KLV.LOG in $XDG_CONFIG_HOME/klv, or\n"
    "                          ~/.config/klv)\n"
    "  -h, --help              show this text\n"
    "      --version           show the version\n"
    "\n"
    "The PDF pages are drawn on the paper the system names (PAPERSIZE, else\n"
    "/etc/papersize), A4 when it names none.\n"
    "\n"
    "Exit status: 0 when every program was printed or written, 1 when any was\n"
    "not, 2 for a usage error.\n";

struct PrintOptions {
  std::vector<std::string> programs;
  std::optional<std::string> destination;
  std::optional<std::string> output;
  std::optional<std::string> settings;
  bool help = false;
  bool version = false;
};

bool Usage(const std::string& problem) {
  Report("klv-print: " + problem);
  return false;
}

// An option's value, joined to it ("-dNAME", "--output=DIR") or the next argument; false with the
// message when there is none or it is empty.
bool TakeValue(std::string_view arg, std::string_view shortName, std::string_view longName, int& i, int argc,
               char** argv, std::optional<std::string>& into) {
  std::string value;
  if (arg == shortName || arg == longName) {
    if (i + 1 >= argc) return Usage(std::string(longName) + " needs a value");
    value = argv[++i];
  } else if (!shortName.empty() && arg.starts_with(shortName) && !arg.starts_with("--")) {
    value = arg.substr(shortName.size());
  } else {
    value = arg.substr(longName.size() + 1);
  }
  if (value.empty()) return Usage(std::string(longName) + " needs a value");
  if (into) return Usage(std::string(longName) + " is given more than once");
  into = std::move(value);
  return true;
}

bool Names(std::string_view arg, std::string_view shortName, std::string_view longName) {
  return arg == longName || arg.starts_with(std::string(longName) + "=") ||
         (!shortName.empty() && arg.starts_with(shortName) && !arg.starts_with("--"));
}

bool ParseArguments(int argc, char** argv, PrintOptions& options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      options.programs.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (Names(arg, "-d", "--destination")) {
      if (!TakeValue(arg, "-d", "--destination", i, argc, argv, options.destination)) return false;
    } else if (Names(arg, "-o", "--output")) {
      if (!TakeValue(arg, "-o", "--output", i, argc, argv, options.output)) return false;
    } else if (Names(arg, "", "--settings")) {
      if (!TakeValue(arg, "", "--settings", i, argc, argv, options.settings)) return false;
    } else {
      return Usage("unknown option " + NameInMessage(arg));
    }
  }
  if (options.help || options.version) return true;
  if (options.programs.empty()) return Usage("no program given");
  if (options.destination && options.output) return Usage("-d prints and -o writes PDFs: give one of them");
  return true;
}

int WriteOut(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return kExitDone;
  Report(std::string("klv-print: cannot write to standard output: ") + std::strerror(errno));
  return kExitFailed;
}

// Where -o sends the listings: a directory (one that exists, or a name ending
// in '/'), or one PDF file for the single program.
struct PdfTarget {
  bool directory = false;
  std::string path;
};

std::optional<PdfTarget> TargetOf(const std::string& output, std::size_t programs) {
  struct stat info {};
  if ((::stat(output.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) || output.back() == '/') {
    return PdfTarget{true, output};
  }
  std::string extension = output.size() > 4 ? output.substr(output.size() - 4) : std::string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool pdfName = extension == ".pdf";
  if (!pdfName) {
    Usage("-o takes a directory or a FILE.pdf: " + NameInMessage(output) + " is neither");
    return std::nullopt;
  }
  if (programs > 1) {
    Usage("-o " + NameInMessage(output) + " takes the listing of one program; give a directory for more");
    return std::nullopt;
  }
  return PdfTarget{false, output};
}

// The settings record: FILE of --settings, else the menu's own KLV.LOG,
// found as klv finds it on its drive Z:; the defaults when that is missing.
// Nothing, after the message, for a file that cannot be read or holds no record.
std::optional<SettingsRecord> LoadRunSettings(const std::optional<std::string>& given) {
  std::string shown;
  std::string bytes;
  if (given) {
    shown = NameInMessage(*given);
    std::ifstream in(*given, std::ios::binary);
    if (!in) {
      Report("klv-print: " + shown + ": cannot read the settings: " + std::strerror(errno));
      return std::nullopt;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    std::string problem;
    const auto own = ProgramOwnDirectory(problem);
    if (!own) return SettingsRecord{};
    DosDrives drives;
    drives.Mount('Z', *own);
    std::uint8_t attributes = 0;
    if (drives.GetAttributes("Z:\\KLV.LOG", attributes) != DosError::kNone) return SettingsRecord{};
    shown = NameInMessage((*own / "KLV.LOG").string());
    FileHandle handle = 0;
    if (drives.Open("Z:\\KLV.LOG", OpenAccess::kRead, handle) != DosError::kNone) {
      Report("klv-print: " + shown + ": cannot read the settings");
      return std::nullopt;
    }
    std::string block(kSettingsRecordSize, '\0');
    std::size_t got = 0;
    drives.Read(handle, block.data(), block.size(), got);
    drives.Close(handle);
    bytes = block.substr(0, got);
  }
  if (bytes.size() < kSettingsRecordSize) {
    Report("klv-print: " + shown + ": not a settings file of klv (shorter than one record)");
    return std::nullopt;
  }
  SettingsBytes record{};
  std::copy(bytes.begin(), bytes.begin() + static_cast<long>(kSettingsRecordSize), record.begin());
  std::optional<SettingsRecord> settings = AcceptedSettings(record);
  if (!settings) Report("klv-print: " + shown + ": the settings are damaged; klv's Setup writes new ones");
  return settings;
}

int PrintAll(const PrintOptions& options, const std::optional<PdfTarget>& target, const SettingsRecord& settings) {
  PrintWorkspace workspace;
  if (!workspace.Ready()) {
    Report("klv-print: " + workspace.Problem());
    return kExitFailed;
  }
  // The destination is picked as every CUPS client picks it: -d as LPDEST for this run.
  if (options.destination) setenv("LPDEST", options.destination->c_str(), 1);
  std::unique_ptr<PrintSpooler> spooler;
  PaperSize paper;
  if (target) {
    paper = ListingPaper(*MakeLibpaperSystemPaper());
  } else {
    spooler = MakeCupsSpooler(workspace.Drives());
    if (!spooler->Installed()) {
      Report("klv-print: no print destination answers; -o DIR writes PDF listings instead");
      return kExitFailed;
    }
  }
  int status = kExitDone;
  for (const std::string& program : options.programs) {
    if (StopRequested()) return kExitFailed;
    const ProgramPrinted printed =
        !target ? PrintThroughSpooler(workspace, *spooler, program, settings)
                : ListAsPdf(workspace, program,
                            target->directory ? PdfPathFor(program, target->path) : target->path, settings, paper);
    if (!printed.done) {
      Report("klv-print: " + NameInMessage(program) + ": " + printed.reason);
      status = kExitFailed;
    }
  }
  return status;
}

int Run(int argc, char** argv) {
  PrintOptions options;
  if (!ParseArguments(argc, argv, options)) {
    Report("Try 'klv-print --help' for more information.");
    return kExitUsage;
  }
  if (options.help) return WriteOut(kHelpText);
  if (options.version) return WriteOut(std::string("klv-print ") + KLV_VERSION + "\n");
  std::optional<PdfTarget> target;
  if (options.output) {
    target = TargetOf(*options.output, options.programs.size());
    if (!target) {
      Report("Try 'klv-print --help' for more information.");
      return kExitUsage;
    }
  }
  const std::optional<SettingsRecord> settings = LoadRunSettings(options.settings);
  if (!settings) return kExitFailed;
  InstallStopSignals();
  const int status = PrintAll(options, target, *settings);
  ReleasePdfFontCaches();
  // The print files' directory has gone by now.
  EndIfStopped();
  return status;
}

}  // namespace
}  // namespace klv

int main(int argc, char** argv) { return klv::Run(argc, argv); }
