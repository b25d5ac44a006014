#pragma once
// What the terminal named by TERM can do, asked of terminfo before curses
// starts, so that a terminal KLV cannot draw on is refused without a byte
// written to it.

#include <string>

namespace klv {

// Empty when the terminal on the standard output can show KLV's screen;
// otherwise the reason, one line without the program's name.
std::string TerminalUnfitReason();

}  // namespace klv
