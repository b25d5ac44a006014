#include "cli/archive_inputs.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/host_paths.h"
#include "cli/message_names.h"
#include "convert/content_check.h"
#include "convert/line_decoder.h"

namespace klv {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithNoCase(std::string_view name, std::string_view ending) {
  if (name.size() <= ending.size()) return false;  // a name before the extension
  const std::string_view tail = name.substr(name.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) { return Lower(a) == b; });
}

// Longest first: a.tar.gz is a tar.gz, not a .gz.
constexpr std::array<std::string_view, 16> kArchiveExtensions = {
    ".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tar.z", ".zip", ".lzh", ".lha", ".7z",
    ".tar", ".tgz", ".tbz2", ".txz", ".cab", ".iso", ".tbz"};

std::size_t ArchiveExtensionLength(std::string_view name) {
  for (const std::string_view extension : kArchiveExtensions) {
    if (EndsWithNoCase(name, extension)) return extension.size();
  }
  return 0;
}

bool IsBackupName(std::string_view name) {
  return name.size() > 4 && (name.ends_with(".KLV") || name.ends_with(".klv"));
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The entry's path with '/' between its names (DOS archivers wrote '\'), without a leading
// "./"; empty when it would leave the directory it is extracted into.
std::string SafeEntryPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  while (path.starts_with("./")) path.erase(0, 2);
  if (path.empty() || path.front() == '/') return {};
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (path.compare(start, slash - start, "..") == 0) return {};
    start = slash + 1;
  }
  return path;
}

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

// The formats and compressions of the archives people kept programs in; each one listed, so
// that nothing else of libarchive (nor the libraries it would need) comes in.
ArchiveReader NewReader() {
  ArchiveReader reader(archive_read_new());
  if (!reader) return reader;
  archive* a = reader.get();
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_zstd(a);
  archive_read_support_filter_compress(a);
  archive_read_support_format_zip(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_cab(a);
  archive_read_support_format_iso9660(a);
  return reader;
}

std::string ErrorOf(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : std::strerror(archive_errno(a) != 0 ? archive_errno(a) : EIO);
}

BatchInput Problem(std::string path, std::string message, bool failure) {
  BatchInput input{std::move(path), {}, std::move(message), {}};
  input.unreadable = failure;
  return input;
}

// Up to count bytes more of the entry into bytes: ARCHIVE_OK, or the archive's failure.
int ReadEntry(archive* a, std::vector<std::uint8_t>& bytes, std::size_t count) {
  const std::size_t from = bytes.size();
  bytes.resize(from + count);
  std::size_t got = 0;
  while (got < count) {
    const la_ssize_t n = archive_read_data(a, bytes.data() + from + got, count - got);
    if (n < 0) return static_cast<int>(n);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(from + got);
  return ARCHIVE_OK;
}

// One regular entry: its bytes read (the first only, unless they start as a program does).
BatchInput EntryInput(archive* a, const std::string& shown, const std::string& output, std::string_view name,
                      bool& fatal) {
  BatchInput input{shown, output, {}, {}};
  const bool named = HasBasExtension(BaseName(name));
  if (IsBackupName(BaseName(name)) || IsArchiveName(BaseName(name))) {
    input.notProgram = true;
    return input;
  }
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  int status = ReadEntry(a, *bytes, 1);
  // One byte past the largest program: an entry that has it is larger than any.
  if (status == ARCHIVE_OK && !bytes->empty() && ClassifySource(bytes->front()) != SourceKind::kPlainText) {
    status = ReadEntry(a, *bytes, kLargestProgramFile);
  }
  if (status != ARCHIVE_OK) {
    fatal = status == ARCHIVE_FATAL;
    return Problem(shown, "cannot read it from the archive: " + ErrorOf(a), true);
  }
  const bool tokenized = !bytes->empty() && ClassifySource(bytes->front()) != SourceKind::kPlainText;
  // What follows the end link is padding that no conversion reads: a longer entry is held as far
  // as the largest program goes, and is one only when its records end there.
  const bool longer = bytes->size() > kLargestProgramFile;
  if (longer) bytes->resize(kLargestProgramFile);
  const bool program = tokenized && JudgeContent(*bytes) != ContentKind::kNotProgram;
  if (!named && !program) {
    input.notProgram = true;
    return input;
  }
  if (tokenized && longer && !program) {
    return Problem(shown, "damaged: it is larger than any GW-BASIC program", true);
  }
  input.byContent = !named;
  input.size = bytes->size();
  input.bytes = std::move(bytes);
  return input;
}

}  // namespace

bool IsArchiveName(std::string_view name) { return ArchiveExtensionLength(name) != 0; }

std::string ArchiveStem(std::string_view name) {
  return std::string(name.substr(0, name.size() - ArchiveExtensionLength(name)));
}

std::vector<BatchInput> ArchiveEntryInputs(const std::string& archivePath, const std::string& outputBase) {
  std::vector<BatchInput> inputs;
  const UniqueFd fd(OpenAnyLength(AT_FDCWD, archivePath, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  ArchiveReader reader = NewReader();
  if (!fd || !reader) {
    inputs.push_back(Problem(archivePath, std::string("cannot read the archive: ") + std::strerror(!fd ? errno : ENOMEM), true));
    return inputs;
  }
  archive* a = reader.get();
  if (archive_read_open_fd(a, fd.Get(), 64 * 1024) != ARCHIVE_OK) {
    inputs.push_back(Problem(archivePath, "cannot read the archive: " + ErrorOf(a), true));
    return inputs;
  }
  for (;;) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(a, &entry);
    if (next == ARCHIVE_EOF) break;
    if (next < ARCHIVE_WARN) {
      inputs.push_back(Problem(archivePath, "cannot read the archive: " + ErrorOf(a), true));
      break;
    }
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) continue;
    const char* raw = archive_entry_pathname(entry);
    const std::string name = SafeEntryPath(raw != nullptr ? raw : "");
    if (name.empty()) {
      const std::string shown = archivePath + "/" + (raw != nullptr ? raw : "");
      inputs.push_back(Problem(shown, "its name leads out of the directory it would be written to; not taken", true));
      continue;
    }
    bool fatal = false;
    inputs.push_back(EntryInput(a, archivePath + "/" + name, outputBase.empty() ? "" : outputBase + "/" + name,
                                name, fatal));
    inputs.back().archivePath = archivePath;
    if (fatal) break;
  }
  return inputs;
}

void ExpandArchives(std::vector<BatchInput>& inputs, const ConvertOptions& options) {
  if (std::none_of(inputs.begin(), inputs.end(), [](const BatchInput& input) { return input.archive; })) return;
  const bool inPlace =
      options.outputDir.empty() && !options.toStdout && !options.verify && options.mode != RunMode::kList;
  std::vector<BatchInput> expanded;
  for (BatchInput& input : inputs) {
    if (!input.archive || !input.problem.empty()) {
      expanded.push_back(std::move(input));
    } else if (inPlace || options.tokenize || options.verify) {
      const std::string what = options.tokenize ? "an archive: --tokenize takes no program from one"
                               : options.verify ? "an archive: --verify takes no program from one"
                                                : "an archive is never written to; -o DIR converts the programs in it";
      // Its programs are not converted: a failure of the run, not a file left alone.
      expanded.push_back(Problem(input.path, what, true));
    } else {
      for (BatchInput& inside : ArchiveEntryInputs(input.path, input.outputPath)) expanded.push_back(std::move(inside));
    }
  }
  inputs = std::move(expanded);
}

DosError HeldBytesFiles::OpenRead(std::string_view /*path*/, FileHandle& handle) {
  next_ = 0;
  handle = 1;
  return DosError::kNone;
}

DosError HeldBytesFiles::Read(FileHandle /*handle*/, std::uint8_t* into, std::size_t count, std::size_t& got) {
  got = std::min(count, bytes_->size() - next_);
  std::copy_n(bytes_->data() + next_, got, into);
  next_ += got;
  return DosError::kNone;
}

DosError HeldBytesFiles::Close(FileHandle /*handle*/) { return DosError::kNone; }

}  // namespace klv
