#pragma once
// Where a path inside a drive leads on the host: walked from the drive's
// directory one DOS name at a time, through visible entries only.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/dos_drive.h"
#include "platform/drives/dos_error.h"
#include "platform/drives/host_tree.h"

namespace klv {

// The host directory that holds a path's last component, and that
// component's entry when it exists.
struct Resolved {
  DosError error = DosError::kNone;
  std::filesystem::path root;  // the drive's directory, without links
  std::filesystem::path dirHost;  // holds the last component
  std::string dosName;            // last component; empty for a root
  std::optional<HostEntry> entry;

  bool IsRoot() const { return dosName.empty(); }
  bool IsDirectory() const { return entry && S_ISDIR(entry->st.st_mode); }
};

// kPathNotFound when a directory on the way is missing, when the root is no
// directory, or when a path ending in a backslash names no directory.
Resolved ResolveInside(const std::filesystem::path& root, const DrivePath& path);

}  // namespace klv
