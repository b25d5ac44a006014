#pragma once
// The file services a conversion job runs on: the DOS drives in the
// program, the host's own files in klv-convert. Both never put a file over
// an existing one, so the job's replace routine is the same for both.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_error.h"

namespace klv {

class JobFiles {
 public:
  virtual ~JobFiles() = default;

  virtual DosError OpenRead(std::string_view path, FileHandle& handle) = 0;
  // got < count only at the end of the file.
  virtual DosError Read(FileHandle handle, std::uint8_t* into, std::size_t count, std::size_t& got) = 0;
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
  // The system's words for the last call that failed, for the outcome's reason; none on the DOS
  // drives, whose code says it all.
  virtual std::string LastErrorText() const { return {}; }
};

// The job's files on the DOS drives.
class DosJobFiles final : public JobFiles {
 public:
  explicit DosJobFiles(DosDrives& drives) : drives_(drives) {}

  DosError OpenRead(std::string_view path, FileHandle& handle) override {
    return drives_.Open(path, OpenAccess::kRead, handle);
  }
  DosError Read(FileHandle handle, std::uint8_t* into, std::size_t count, std::size_t& got) override {
    return drives_.Read(handle, into, count, got);
  }
  DosError CreateUnnamed(std::string_view path, std::string_view model, FileHandle& handle) override {
    return drives_.CreateUnnamed(path, model, handle);
  }
  DosError Publish(FileHandle handle) override { return drives_.Publish(handle); }
  DosError Write(FileHandle handle, const char* bytes, std::size_t count, std::size_t& put) override {
    return drives_.Write(handle, bytes, count, put);
  }
  DosError Close(FileHandle handle) override { return drives_.Close(handle); }
  DosError Erase(std::string_view path) override { return drives_.Erase(path); }
  DosError Rename(std::string_view from, std::string_view to) override { return drives_.Rename(from, to); }
  bool Exists(std::string_view path) override {
    std::uint8_t attributes = 0;
    return drives_.GetAttributes(path, attributes) == DosError::kNone;
  }
  bool IsAmbiguous(std::string_view path) override { return drives_.HostNameCount(path) > 1; }

 private:
  DosDrives& drives_;
};

}  // namespace klv
