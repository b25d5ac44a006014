#include "cli/verify_mode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "convert/job_source.h"
#include "convert/verify.h"
#include "cli/batch_convert.h"
#include "cli/host_job_files.h"
#include "cli/message_names.h"

namespace klv {

namespace {

// The window a record is verified in, widened once for a record that does not fit (with a
// protected program's held-back byte), as the conversion does.
constexpr std::size_t kWindowSize = 64 * 1024;
constexpr std::size_t kWidestWindow = kLongestRecord + 2;

// The file through the same reader as a conversion, which refuses what is not a regular file and
// a file that shrinks while it is read, and decrypts a protected program as it goes; what a
// conversion would say of a file it does not take, or nothing.
std::optional<JobOutcome> Opened(HostJobFiles& files, JobSource& source, const std::string& path, bool unprotect) {
  if (const DosError e = source.Open(files, path); e != DosError::kNone) {
    return JobOutcome::IoError(e, JobStep::kSourceOpen, path);
  }
  std::uint8_t first = 0;
  // An empty file holds no program: it is text like any other.
  const SourceKind kind = source.Read(first) ? ClassifySource(first) : SourceKind::kPlainText;
  if (source.ReadError() != DosError::kNone) return JobOutcome::IoError(source.ReadError(), JobStep::kSourceRead, path);
  if (kind == SourceKind::kPlainText) return JobOutcome{JobResult::kPlainText, DosError::kNone, path, {}, 0};
  if (kind == SourceKind::kProtected) {
    if (!unprotect) return JobOutcome{JobResult::kProtected, DosError::kNone, path, {}, 0};
    source.StartUnprotecting();
  }
  return std::nullopt;
}

// writeError: the errno of the first report that did not reach standard output.
bool VerifyFile(const std::string& path, bool unprotect, const DecodeOptions& options, int& writeError) {
  HostJobFiles files;
  JobSource source;
  std::optional<JobOutcome> refused = Opened(files, source, path, unprotect);
  ProgramVerifier verifier(options);
  std::size_t want = kWindowSize;
  while (!refused && !verifier.Done()) {
    const std::span<const std::uint8_t> window = source.Window(want);
    const std::size_t taken = verifier.Take(window, source.Position(), source.Exhausted());
    source.Skip(taken);
    if (taken == 0) want = kWidestWindow;
  }
  if (!refused && source.ReadError() != DosError::kNone) {
    refused = JobOutcome::IoError(source.ReadError(), JobStep::kSourceRead, path);
  }
  source.Close();
  if (refused) {
    refused->reason = files.LastErrorText();
    Report(NotConverted(path, *refused));
    return false;
  }
  const std::string text = VerifyReportText(Shown(path), verifier.Report());
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && writeError == 0) writeError = errno;
  return verifier.Report().Overall() != Verdict::kDifferent;
}

}  // namespace

int VerifyFiles(const std::vector<std::string>& paths, bool unprotect, const DecodeOptions& options) {
  bool all = true;
  int writeError = 0;
  for (const std::string& path : paths) all = VerifyFile(path, unprotect, options, writeError) && all;
  if (std::fflush(stdout) != 0 && writeError == 0) writeError = errno;
  if (writeError != 0 || std::ferror(stdout) != 0) {
    Report(ToolMessage("klv-convert", std::string("cannot write to standard output: ") + std::strerror(writeError != 0 ? writeError : EIO)));
    all = false;
  }
  return all ? 0 : 1;
}

}  // namespace klv
