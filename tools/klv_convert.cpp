// klv-convert: converts tokenized GW-BASIC programs to text from the command line, in place
// as the menu's Convert does, or to standard output.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/line_decoder.h"
#include "convert/protection.h"
#include "platform/cp437.h"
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

// A file's bytes: mapped for a regular file (no copy, and the pages come in at once), read for
// anything else (a pipe, a terminal).
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes() {
    if (mapped_ != nullptr) ::munmap(mapped_, mappedSize_);
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  bool Load(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      const auto size = static_cast<std::size_t>(info.st_size);
      void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (mapped != MAP_FAILED) {
        ::close(fd);
        mapped_ = mapped;
        mappedSize_ = size;
        return true;
      }
    }
    const bool read = ReadAll(fd);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return read;
  }

  std::span<const std::uint8_t> Bytes() const {
    if (mapped_ != nullptr) return {static_cast<const std::uint8_t*>(mapped_), mappedSize_};
    return read_;
  }

 private:
  bool ReadAll(int fd) {
    std::uint8_t buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) return true;
      read_.insert(read_.end(), buffer, buffer + got);
    }
  }

  void* mapped_ = nullptr;
  std::size_t mappedSize_ = 0;
  std::vector<std::uint8_t> read_;
};

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The backup and text names beside path: NAME.KLV and NAME.TXT, in lower case when the file's
// extension (or, without one, its name) is written in lower case.
struct SideNames {
  std::string backup;
  std::string text;
};

SideNames SideNamesOf(const std::string& path) {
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
  return {stem + (lowerCase ? ".klv" : ".KLV"), stem + (lowerCase ? ".txt" : ".TXT")};
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// Writes the text beside the program, then gives the program the backup name and the text the
// program's name. Nothing is ever overwritten; on any failure the program keeps its name and
// content and no partial text remains.
bool ReplaceWithText(const std::string& path, const std::string& text, const SideNames& names,
                     std::string& message) {
  const int fd = ::open(names.text.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    message = "Cannot WRITE File \"" + names.text + "\": " + ErrorText();
    return false;
  }
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    errno = written ? errno : writeErrno;
    message = "Cannot WRITE File \"" + names.text + "\": " + ErrorText();
    ::unlink(names.text.c_str());
    return false;
  }
  // A hard link keeps the program under its own name until the text replaces it in one step;
  // file systems without links get a no-replace rename instead.
  const bool linked = ::link(path.c_str(), names.backup.c_str()) == 0;
  if (!linked && (errno == EEXIST || !RenameNoReplace(path, names.backup))) {
    message = "Cannot WRITE File \"" + names.backup + "\": " + ErrorText();
    ::unlink(names.text.c_str());
    return false;
  }
  if (::rename(names.text.c_str(), path.c_str()) != 0) {
    message = "Cannot RENAME File \"" + names.text + "\": " + ErrorText();
    if (linked) ::unlink(names.backup.c_str());
    else RenameNoReplace(names.backup, path);
    ::unlink(names.text.c_str());
    return false;
  }
  return true;
}

// Large texts get transparent huge pages where the system offers them on request: a 20 MB text
// then costs ten page faults instead of five thousand.
void PrepareText(std::string& text, std::size_t size) {
  if (text.capacity() >= size) return;
  text.reserve(size);
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + text.capacity()) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// The text of one file into program.text (its buffer is reused from file to file), or false with
// the message that says why there is none.
bool ProgramText(const std::string& path, const ConvertOptions& options, DecodedProgram& program,
                 std::string& message) {
  FileBytes file;
  if (!file.Load(path)) {
    message = "Cannot READ File \"" + path + "\": " + ErrorText();
    return false;
  }
  std::span<const std::uint8_t> bytes = file.Bytes();
  if (bytes.empty()) {
    message = path + " is empty";
    return false;
  }
  std::vector<std::uint8_t> unprotected;
  switch (ClassifySource(bytes[0])) {
    case SourceKind::kPlainText:
      message = path + " is already converted";
      return false;
    case SourceKind::kProtected:
      if (!options.unprotect) {
        message = path + " is \"PROTECTED\".!!!";
        return false;
      }
      unprotected = Unprotect(bytes);
      bytes = unprotected;
      break;
    case SourceKind::kTokenized:
      break;
  }
  PrepareText(program.text, bytes.size() * 2 + 64);
  DecodeProgramInto(bytes, program, DecodeOptions{.shortNumbers = options.shortNumbers});
  if (program.status == DecodedProgram::kDamaged) {
    message = path + " is damaged: it ends inside the line that starts at byte " +
              std::to_string(program.damagedOffset);
    return false;
  }
  if (options.utf8) program.text = Cp437ToUtf8(program.text);
  return true;
}

bool ConvertFile(const std::string& path, const ConvertOptions& options, DecodedProgram& program) {
  std::string message;
  if (!options.toStdout) {
    // Checked before the work as well as by the no-replace steps, so that a skipped file costs
    // nothing and says why.
    const SideNames names = SideNamesOf(path);
    for (const std::string* side : {&names.backup, &names.text}) {
      if (Exists(*side)) {
        Report(path + " skipped: \"" + *side + "\" already exists");
        return false;
      }
    }
    if (!ProgramText(path, options, program, message) || !ReplaceWithText(path, program.text, names, message)) {
      Report(message);
      return false;
    }
    Report(path + " converted; the tokenized program is " + names.backup);
    return true;
  }
  if (!ProgramText(path, options, program, message)) {
    Report(message);
    return false;
  }
  if (std::fwrite(program.text.data(), 1, program.text.size(), stdout) != program.text.size()) {
    Report("Cannot WRITE File \"standard output\": " + ErrorText());
    return false;
  }
  return true;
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
  bool all = true;
  DecodedProgram program;
  for (const std::string& path : options.files) all = ConvertFile(path, options, program) && all;
  if (std::fflush(stdout) != 0) {
    Report("Cannot WRITE File \"standard output\": " + ErrorText());
    all = false;
  }
  return all ? kExitConverted : kExitNotConverted;
}

}  // namespace
}  // namespace klv

int main(int argc, char** argv) { return klv::Run(argc, argv); }
