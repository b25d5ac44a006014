#pragma once
// The file services a conversion job runs on, in two sides: where the program comes from and
// where its text goes. The DOS drives serve both in the program (app/dos_job_files.h), the
// host's own files in klv-convert (cli/host_job_files.h). Neither side puts a file over an
// existing one, so the job's replace routine is the same for both.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_error.h"

namespace klv {

// Where the program comes from.
class JobSourceFiles {
 public:
  virtual ~JobSourceFiles() = default;

  virtual DosError OpenRead(std::string_view path, FileHandle& handle) = 0;
  // got < count only at the end of the file.
  virtual DosError Read(FileHandle handle, std::uint8_t* into, std::size_t count, std::size_t& got) = 0;
  virtual DosError Close(FileHandle handle) = 0;
  // The system's words for the last call that failed, for the outcome's reason; none on the DOS
  // drives, whose code says it all.
  virtual std::string LastErrorText() const { return {}; }
};

// The entry in the way of a directory that could not be made, and why.
struct DirectoryFailure {
  std::string path;
  std::string reason;
};

// Which step of making a whole new file failed (JobOutputFiles::WriteNewFile).
enum class NewFileStep : std::uint8_t { kMake, kWrite, kClose };

// Where the text goes.
class JobOutputFiles {
 public:
  virtual ~JobOutputFiles() = default;

  // A file that shows under path only once Publish gives it that name (path
  // may exist until then); closed before, it is gone, so an interrupted job
  // leaves nothing. With a model path, it takes the model's mode, and its
  // owner and group where the process may set them.
  virtual DosError CreateUnnamed(std::string_view path, std::string_view model, FileHandle& handle) = 0;
  // The file's bytes durable, then its name given, never in place of an
  // existing file (kFileExists then).
  virtual DosError Publish(FileHandle handle) = 0;
  // put < count for a full disk.
  virtual DosError Write(FileHandle handle, const char* bytes, std::size_t count, std::size_t& put) = 0;
  virtual DosError Close(FileHandle handle) = 0;
  virtual DosError Erase(std::string_view path) = 0;
  // Never replaces an existing target.
  virtual DosError Rename(std::string_view from, std::string_view to) = 0;
  virtual bool Exists(std::string_view path) = 0;
  // Whether more than one file answers to path (names that differ only in
  // case, where the files beneath tell case apart and the names do not).
  virtual bool IsAmbiguous(std::string_view /*path*/) { return false; }
  // Makes the missing directories on the way to path; false with failure naming the entry in
  // the way. A text beside its program finds its directory there.
  virtual bool MakeDirectoriesFor(std::string_view /*path*/, DirectoryFailure& /*failure*/) { return true; }
  // As JobSourceFiles::LastErrorText.
  virtual std::string LastErrorText() const { return {}; }

  // Whether path's directory was made by this run, so that a text whose bytes are all in hand may
  // be made at once under its name (WriteNewFile) instead of unnamed first.
  virtual bool InDirectoryMadeNow(std::string_view /*path*/) { return false; }
  // A new file at path holding bytes, made there under that name, never in place of an existing
  // file (kFileExists then, and that file untouched); with a model, its mode and owner as
  // CreateUnnamed gives them. On failure nothing of it is left, and failedAt tells the step.
  virtual DosError WriteNewFile(std::string_view /*path*/, std::string_view /*model*/, std::string_view /*bytes*/,
                                NewFileStep& failedAt) {
    failedAt = NewFileStep::kMake;
    return DosError::kAccessDenied;
  }
};

}  // namespace klv
