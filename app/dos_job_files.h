/*
 * Passes a conversion job's file calls straight to one DosDrives, so a single object can be handed
 * over as both the source and the output. Handles, byte counts and error codes come back
 * unchanged, and the adapter holds no state beyond its reference to the drives.
 */
#pragma once
// The conversion job's files on the DOS drives, both sides: the program and its text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/job_files.h"
#include "platform/drives/dos_drives.h"

namespace klv {

class DosJobFiles final : public JobSourceFiles, public JobOutputFiles {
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
  // Any error from the attribute lookup counts as absent, not just a missing file; the attributes
  // themselves are dropped.
  bool Exists(std::string_view path) override {
    std::uint8_t attributes = 0;
    return drives_.GetAttributes(path, attributes) == DosError::kNone;
  }
  // Two or more host names behind one DOS path make it ambiguous; a count of 0 or 1 does not.
  bool IsAmbiguous(std::string_view path) override { return drives_.HostNameCount(path) > 1; }

 private:
  // Borrowed: the drives must outlive this object.
  DosDrives& drives_;
};

}  // namespace klv
