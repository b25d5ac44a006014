#include "tools/verify_mode.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "convert/line_decoder.h"
#include "convert/protection.h"
#include "convert/verify.h"
#include "tools/batch_convert.h"
#include "tools/host_job_files.h"

namespace klv {

namespace {

// The whole file through the same reader as a conversion, which refuses what is not a regular
// file and a file that shrinks while it is read; the failing step's outcome otherwise.
std::optional<JobOutcome> ReadWhole(HostJobFiles& files, const std::string& path, std::vector<std::uint8_t>& bytes) {
  FileHandle handle = 0;
  if (const DosError e = files.OpenRead(path, handle); e != DosError::kNone) {
    return JobOutcome::IoError(e, "source open", path);
  }
  constexpr std::size_t kBlock = 64 * 1024;
  for (;;) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kBlock);
    std::size_t got = 0;
    const DosError e = files.Read(handle, bytes.data() + at, kBlock, got);
    bytes.resize(at + got);
    if (e != DosError::kNone) {
      files.Close(handle);
      return JobOutcome::IoError(e, "source read", path);
    }
    if (got < kBlock) break;
  }
  files.Close(handle);
  return std::nullopt;
}

// What a conversion would say of a file that is not a tokenized program; nothing for one that is.
std::optional<JobOutcome> NotAProgram(const std::string& path, std::vector<std::uint8_t>& bytes, bool unprotect) {
  // An empty file holds no program: it is text like any other.
  const SourceKind kind = bytes.empty() ? SourceKind::kPlainText : ClassifySource(bytes[0]);
  if (kind == SourceKind::kPlainText) return JobOutcome{JobResult::kPlainText, DosError::kNone, path, {}, 0};
  if (kind == SourceKind::kProtected) {
    if (!unprotect) return JobOutcome{JobResult::kProtected, DosError::kNone, path, {}, 0};
    bytes = Unprotect(bytes);
  }
  return std::nullopt;
}

bool VerifyFile(const std::string& path, bool unprotect) {
  HostJobFiles files;
  std::vector<std::uint8_t> bytes;
  std::optional<JobOutcome> refused = ReadWhole(files, path, bytes);
  if (!refused) refused = NotAProgram(path, bytes, unprotect);
  if (refused) {
    Report(NotConverted(Shown(path), *refused, files.LastErrorText()));
    return false;
  }
  const VerifyReport report = VerifyProgram(bytes);
  const std::string text = VerifyReportText(Shown(path), report);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return report.Overall() != Verdict::kDifferent;
}

}  // namespace

int VerifyFiles(const std::vector<std::string>& paths, bool unprotect) {
  bool all = true;
  for (const std::string& path : paths) all = VerifyFile(path, unprotect) && all;
  if (std::fflush(stdout) != 0) all = false;
  return all ? 0 : 1;
}

}  // namespace klv
