#pragma once
// The main screen: one framed window with the four commands and the live
// status panel, and the key loop that runs for the rest of the program.

#include <cstdint>
#include <string>

namespace klv {

[[noreturn]] void RunMainMenu();

// Draws the main window with its titles, fixed lines and hot keys.
void DrawMainWindow();
// Runs the command of one key read by the menu (upper-cased already).
void DispatchMenuKey(std::uint8_t key);

// The pick that keys C and P share: "*.BAS" in the yellow-on-brown picker
// at row 8, column 30. True when a file was chosen; its path is ChosenPath.
bool PickBasicProgram();

// Key C once the program is chosen: the job turning it into its text.
void ConvertProgram(const std::string& path);

}  // namespace klv
