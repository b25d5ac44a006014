#pragma once
// The main screen: one framed window with the four commands and the live
// status panel, and the key loop that runs for the rest of the program.

#include <cstdint>

#include "app/app_state.h"

namespace klv {

[[noreturn]] void RunMainMenu(const AppContext& cx, AppState& app);

// Draws the main window with its titles, fixed lines and hot keys.
void DrawMainWindow(UiContext& ui);
// Runs the command of one key read by the menu (upper-cased already).
void DispatchMenuKey(const AppContext& cx, AppState& app, std::uint8_t key);

// Key P: ignored, without a beep, while no spooler is installed; otherwise
// the file choice, then the job printing the program chosen.
void PrintCommand(const AppContext& cx, AppState& app);

}  // namespace klv
