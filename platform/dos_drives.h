#pragma once
// DOS file services over host directories. Each drive letter is mounted on
// a host directory; DOS paths never reach outside their drive's directory.
// Names are DOS names: matched without regard to case, created in upper
// case, and only valid 8.3 host names are visible. Every operation returns
// its DOS error code.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"

namespace klv {

enum class OpenAccess : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };

using FileHandle = int;

namespace attr {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolume = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
}  // namespace attr

struct FindEntry {
  std::string name;  // upper case 8.3 name as DOS shows it
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
};

// The state of one find-first / find-next search.
struct FindSearch {
  std::vector<FindEntry> entries;
  std::size_t next = 0;
};

// Operations that fault injection can make fail.
enum class DosOp : std::uint8_t {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kClose,
  kErase,
  kRename,
  kReplace,
  kSeek,
  kGetAttributes,
  kFindFirst,
  kFindNext,
  kChangeDir,
};

class DosDrives {
 public:
  DosDrives();
  ~DosDrives();
  DosDrives(const DosDrives&) = delete;
  DosDrives& operator=(const DosDrives&) = delete;

  // Drive letter A..Z on a host directory; the first mount becomes current.
  void Mount(char letter, const std::filesystem::path& hostDir);
  std::optional<std::filesystem::path> MountPoint(char letter) const;

  char CurrentDrive() const;                  // 'C'
  DosError SelectDrive(char letter);
  // "C:\WORK", or "C:\" for a root.
  DosError CurrentDir(char letter, std::string& out) const;
  DosError ChangeDir(std::string_view path);  // may name a drive: "D:\X"

  // Drive, absolute path, "." and ".." resolved, upper case, trailing
  // backslash kept. Pure text work; the path need not exist.
  std::string ExpandPath(std::string_view path) const;

  DosError Open(std::string_view path, OpenAccess access, FileHandle& handle);
  DosError Create(std::string_view path, FileHandle& handle);     // truncates, like 3Ch
  DosError CreateNew(std::string_view path, FileHandle& handle);  // kFileExists if present, like 5Bh
  DosError Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& got);
  DosError Write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& put);
  DosError Close(FileHandle handle);
  DosError Seek(FileHandle handle, std::int64_t position);
  DosError Position(FileHandle handle, std::int64_t& position) const;
  DosError AtEnd(FileHandle handle, bool& atEnd) const;

  DosError Erase(std::string_view path);
  // Never replaces an existing target: kAccessDenied then, as DOS does.
  DosError Rename(std::string_view from, std::string_view to);
  // Atomically puts from in place of to (to may exist): for saving a file
  // so that a failure leaves the old one whole.
  DosError Replace(std::string_view from, std::string_view to);
  DosError GetAttributes(std::string_view path, std::uint8_t& attributes);

  DosError FindFirst(std::string_view pattern, std::uint8_t attributeMask, FindSearch& search,
                     FindEntry& found);
  DosError FindNext(FindSearch& search, FindEntry& found);

  // The host file a DOS path names, when it exists (the spooler needs it).
  std::optional<std::filesystem::path> HostPath(std::string_view path) const;
  int OpenHandles() const;

  // Makes the nth next call of op (1 = the very next) fail with code. For
  // kWrite, kShortWrite stores nothing and reports success with 0 bytes put
  // (a full disk); kShortRead likewise for kRead.
  void InjectFault(DosOp op, int nthCall, DosError code);
  void ClearFaults();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace klv
