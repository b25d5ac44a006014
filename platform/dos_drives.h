#pragma once
// DOS file services over host directories. Each drive letter is mounted on
// a host directory; DOS paths never reach outside their drive's directory
// (".." at a root stays there, and symbolic links whose target lies outside
// are treated as absent). Names are DOS names: matched without regard to
// case, created in upper case, and only valid 8.3 host names of regular
// files and directories are visible. Of two host names differing only in
// case, the first in byte order is the one DOS sees. Every operation
// returns its DOS error code.
//
// Attributes: 10h for a directory, 20h for every plain file, 01h added when
// no one may write the entry by its mode bits (or, for a file, when this
// user cannot write it). Nothing is hidden: a host name starting with a dot
// is no DOS name. The mode bits decide so that a read-only file
// stays read-only for root too; opening such a file for writing, creating,
// erasing or replacing it fails with 5 whoever runs the program.
//
// Searches list entries sorted by name, after "." and ".." in a directory
// other than a root.
//
// The text-only helpers (validity, masks, expansion, splitting a path into
// directory, name and extension) are in platform/dos_names.h.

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
#include "platform/dos_names.h"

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

  // At most kMaxOpenFiles handles are open at once; one more gives 4.
  static constexpr int kMaxOpenFiles = 20;
  DosError Open(std::string_view path, OpenAccess access, FileHandle& handle);
  DosError Create(std::string_view path, FileHandle& handle);     // truncates, like 3Ch
  DosError CreateNew(std::string_view path, FileHandle& handle);  // kFileExists if present, like 5Bh
  // got < count only at the end of the file.
  DosError Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& got);
  // A full disk is no error: put < count tells it, as DOS does. Writing zero
  // bytes does nothing (DOS would cut the file there).
  DosError Write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& put);
  // The handle is free afterwards even when closing reports an error.
  DosError Close(FileHandle handle);
  DosError Seek(FileHandle handle, std::int64_t position);
  DosError Position(FileHandle handle, std::int64_t& position) const;
  DosError AtEnd(FileHandle handle, bool& atEnd) const;

  DosError Erase(std::string_view path);
  // Never replaces an existing target: kAccessDenied then, as DOS does (also
  // for a host entry DOS cannot see under the target's name). A file may move
  // to another directory of the same drive; a directory only gets a new name.
  DosError Rename(std::string_view from, std::string_view to);
  // Atomically puts from in place of to (to may exist): for saving a file
  // so that a failure leaves the old one whole. A read-only or directory
  // target is refused with kAccessDenied.
  DosError Replace(std::string_view from, std::string_view to);
  DosError GetAttributes(std::string_view path, std::uint8_t& attributes);

  // DOS mask semantics: plain and read-only files always; hidden, system and
  // directory entries only when their bit is in attributeMask. No volume
  // labels exist, so a mask asking for one finds nothing. No match gives 18.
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

// The drives of the real program: C: on the host directory it was started
// in, and Z: on $XDG_CONFIG_HOME/klv (~/.config/klv when unset), created when
// missing. False, with the reason in problem, when either cannot be had.
bool MountProgramDrives(DosDrives& drives, std::string& problem);

}  // namespace klv
