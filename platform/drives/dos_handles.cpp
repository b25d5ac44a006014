/*
 * A handle is the index of its slot plus 5, so slot 0 is handle 5. A null slot is a free handle,
 * and lookup, release and counting all go by that alone.
 */
#include "platform/drives/dos_handles.h"

#include <algorithm>

namespace klv {

bool HandleTable::Full() const {
  return std::none_of(files_.begin(), files_.end(), [](const auto& f) { return f == nullptr; });
}

FileHandle HandleTable::Adopt(std::unique_ptr<DosFile> file) {
  // The lowest free slot is taken: with 5 and 7 open, the next file gets 6.
  auto slot = std::find(files_.begin(), files_.end(), nullptr);
  *slot = std::move(file);
  return static_cast<FileHandle>(slot - files_.begin()) + kFirstHandle;
}

DosFile* HandleTable::Find(FileHandle handle) const {
  const int i = handle - kFirstHandle;
  if (i < 0 || i >= kMaxOpenFiles) return nullptr;
  return files_[static_cast<std::size_t>(i)].get();
}

std::unique_ptr<DosFile> HandleTable::Release(FileHandle handle) {
  if (Find(handle) == nullptr) return nullptr;
  // Moving the file out leaves the slot null, which is what frees the handle.
  return std::move(files_[static_cast<std::size_t>(handle - kFirstHandle)]);
}

int HandleTable::OpenCount() const {
  return static_cast<int>(std::count_if(files_.begin(), files_.end(), [](const auto& f) { return f != nullptr; }));
}

}  // namespace klv
