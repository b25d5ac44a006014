#pragma once
// The handle table: at most kMaxOpenFiles files open at once, numbered as
// DOS numbers them after its five standard devices.

#include <array>
#include <memory>

#include "platform/drives/dos_drive.h"

namespace klv {

using FileHandle = int;

class HandleTable {
 public:
  static constexpr int kMaxOpenFiles = 20;

  bool Full() const;
  // The handle of file, which the table now owns; the table must not be full.
  FileHandle Adopt(std::unique_ptr<DosFile> file);
  // Null for a handle that is not open.
  DosFile* Find(FileHandle handle) const;
  // Frees the handle and hands its file back; null for a handle not open.
  std::unique_ptr<DosFile> Release(FileHandle handle);
  int OpenCount() const;

 private:
  // DOS hands out 0..4 to the standard devices.
  static constexpr FileHandle kFirstHandle = 5;
  std::array<std::unique_ptr<DosFile>, kMaxOpenFiles> files_;
};

}  // namespace klv
