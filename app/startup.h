#pragma once
// The program's entry and its normal end.

#include <string>
#include <string_view>

#include "app/app_state.h"

namespace klv {

// The start-up sequence: screen and window stack, saved cursor, the
// program's own directory, the settings path, the start directory, the
// settings, then the main menu. Does not return: the program ends by
// throwing ProgramEnd (Esc, a fatal error, the break key).
[[noreturn]] void RunProgram(const AppContext& cx);

// Esc on the main menu: save the settings, close the main window, return to
// the start directory, put the cursor back, exit code 0.
[[noreturn]] void ExitProgram(const AppContext& cx, const AppState& app);

// The old DOS file search: the name by itself, then each directory of the
// ";"-separated list; the first path whose attributes name neither a
// directory nor a volume label, exactly as tried, or empty.
std::string FileSearch(DosDrives& drives, std::string_view name, std::string_view directoryList);

}  // namespace klv
