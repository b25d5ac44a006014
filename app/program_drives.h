#pragma once
// Where the real program's drives live on the host.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/drives/dos_drives.h"

namespace klv {

// C: on the host directory the program was started in, and Z: on
// $XDG_CONFIG_HOME/klv (~/.config/klv when unset), created when missing.
// False, with the reason in problem, when either cannot be had. Should
// either directory be removed while the program runs, the program ends at
// its next use of the drive, saying which directory has gone.
bool MountProgramDrives(DosDrives& drives, std::string& problem);

// The host directory drive Z: is mounted on, where KLV.LOG lives; nothing is
// made. Nothing, with the reason in problem, when neither variable names one.
std::optional<std::filesystem::path> ProgramOwnDirectory(std::string& problem);

}  // namespace klv
