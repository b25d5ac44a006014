// Placeholder: every service answers "invalid function" until the drive
// layer lands.
#include "platform/dos_drives.h"

namespace klv {

struct DosDrives::Impl {
  std::map<char, std::filesystem::path> mounts;
  char current = 'C';
};

DosDrives::DosDrives() : impl_(std::make_unique<Impl>()) {}
DosDrives::~DosDrives() = default;

void DosDrives::Mount(char letter, const std::filesystem::path& hostDir) { impl_->mounts[letter] = hostDir; }
std::optional<std::filesystem::path> DosDrives::MountPoint(char letter) const {
  auto it = impl_->mounts.find(letter);
  if (it == impl_->mounts.end()) return std::nullopt;
  return it->second;
}
char DosDrives::CurrentDrive() const { return impl_->current; }
DosError DosDrives::SelectDrive(char) { return DosError::kInvalidFunction; }
DosError DosDrives::CurrentDir(char, std::string&) const { return DosError::kInvalidFunction; }
DosError DosDrives::ChangeDir(std::string_view) { return DosError::kInvalidFunction; }
std::string DosDrives::ExpandPath(std::string_view path) const { return std::string(path); }
DosError DosDrives::Open(std::string_view, OpenAccess, FileHandle&) { return DosError::kInvalidFunction; }
DosError DosDrives::Create(std::string_view, FileHandle&) { return DosError::kInvalidFunction; }
DosError DosDrives::CreateNew(std::string_view, FileHandle&) { return DosError::kInvalidFunction; }
DosError DosDrives::Read(FileHandle, void*, std::size_t, std::size_t&) { return DosError::kInvalidFunction; }
DosError DosDrives::Write(FileHandle, const void*, std::size_t, std::size_t&) { return DosError::kInvalidFunction; }
DosError DosDrives::Close(FileHandle) { return DosError::kInvalidFunction; }
DosError DosDrives::Seek(FileHandle, std::int64_t) { return DosError::kInvalidFunction; }
DosError DosDrives::Position(FileHandle, std::int64_t&) const { return DosError::kInvalidFunction; }
DosError DosDrives::AtEnd(FileHandle, bool&) const { return DosError::kInvalidFunction; }
DosError DosDrives::Erase(std::string_view) { return DosError::kInvalidFunction; }
DosError DosDrives::Rename(std::string_view, std::string_view) { return DosError::kInvalidFunction; }
DosError DosDrives::Replace(std::string_view, std::string_view) { return DosError::kInvalidFunction; }
DosError DosDrives::GetAttributes(std::string_view, std::uint8_t&) { return DosError::kInvalidFunction; }
DosError DosDrives::FindFirst(std::string_view, std::uint8_t, FindSearch&, FindEntry&) { return DosError::kInvalidFunction; }
DosError DosDrives::FindNext(FindSearch&, FindEntry&) { return DosError::kInvalidFunction; }
std::optional<std::filesystem::path> DosDrives::HostPath(std::string_view) const { return std::nullopt; }
int DosDrives::OpenHandles() const { return 0; }
void DosDrives::InjectFault(DosOp, int, DosError) {}
void DosDrives::ClearFaults() {}

}  // namespace klv
