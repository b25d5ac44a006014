#pragma once
// Where the real program's drives live on the host.

#include <string>

#include "platform/dos_drives.h"

namespace klv {

// C: on the host directory the program was started in, and Z: on
// $XDG_CONFIG_HOME/klv (~/.config/klv when unset), created when missing.
// False, with the reason in problem, when either cannot be had.
bool MountProgramDrives(DosDrives& drives, std::string& problem);

}  // namespace klv
