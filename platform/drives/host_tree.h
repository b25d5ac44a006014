#pragma once
// A host directory tree as a DOS drive sees it: which host entries are
// visible inside a root, and opening them so that nothing leads out of it.
//
// Visible are host names that are valid 8.3 names, of regular files and
// directories only; symbolic links count when their resolved target lies
// inside the root. Of several host names equal to a DOS name without regard
// to case, the first in byte order wins.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/dos_error.h"

namespace klv {

struct HostEntry {
  std::string dosName;               // upper case
  std::filesystem::path entryPath;   // the directory entry itself (a link stays a link)
  std::filesystem::path target;      // what it leads to, without any symbolic link
  struct stat st {};
};

// The DOS error for a failed system call's errno, for the DOS drives and klv-convert's files
// alike. A name taken is 80, as DOS's create-new answers; a path that cannot be followed to its
// end (too long, or round in circles) is 3; no room for an entry is 5, as DOS answers a full
// directory. A write that meets a full disk is no error here: both write paths store fewer
// bytes (IsDiskFull), which the run time reports as 101.
DosError FromErrno(int error);

// The errno of a write that found no room: the disk, the quota or the file's limit full.
bool IsDiskFull(int error);

// The visible entry of dir named dosName (upper case), if any.
std::optional<HostEntry> FindInDir(const std::filesystem::path& dir, const std::string& dosName,
                                   const std::filesystem::path& root);

// Every visible entry of dir named dosName without regard to case, in host
// byte order: more than one where host names differ only in case, the first
// being the one FindInDir finds.
std::vector<HostEntry> AllNamedInDir(const std::filesystem::path& dir, const std::string& dosName,
                                     const std::filesystem::path& root);

// Every visible entry of dir, one per DOS name, sorted by DOS name.
std::vector<HostEntry> ListVisible(const std::filesystem::path& dir, const std::filesystem::path& root);

// A file is read-only when no one may write it by its mode bits, or when
// this user cannot. The mode bits matter because root may write anything.
bool IsReadOnly(const HostEntry& file);
// Whether entries may be made, removed or renamed in dir, by the same rule:
// a directory without write bits refuses it whoever runs the program.
bool MayChangeEntriesOf(const std::filesystem::path& dir);

// Opens target (a path inside root without symbolic links, as checked a
// moment ago) so that the kernel refuses any way out of root, should the
// tree change in between. Only a regular file is opened: whatever else the
// name leads to by then (a FIFO, a device, a directory) gives -1 with
// EACCES at once, never a wait. -1 with errno set on any failure.
int OpenInside(const std::filesystem::path& root, const std::filesystem::path& target, int flags, mode_t mode);

// Moves from to to, never in place of an existing entry; 0 or the errno of
// the failure. A file system without RENAME_NOREPLACE gets a new link and
// the old name removed (which moves no directory); should the removal fail,
// the new link goes again, so the file keeps the one name it had.
int MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
// The same with from and to relative to the directories fromDir and toDir.
int MoveWithoutReplacing(int fromDir, const std::filesystem::path& from, int toDir, const std::filesystem::path& to);

}  // namespace klv
