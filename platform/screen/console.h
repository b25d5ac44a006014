#pragma once
// The text screen's memory: the cell grid with its cursor and colours, and
// the window kit's stack of the windows open on it with the cells each one
// covers. main holds one for the whole run (a test, one per test).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/screen/screen.h"

namespace klv {

inline constexpr int kMaxOpenWindows = 10;
// How many saved cells the backing store may hold at once. The window kit
// lived in a small DOS heap; ten full-screen windows with shadows do not fit.
inline constexpr std::size_t kBackingStoreCells = 16384;

struct WindowEntry {
  // The window, frame included (the base entry is the whole screen).
  int row = 1;
  int column = 1;
  int height = kScreenRows;
  int width = kScreenColumns;
  ScreenRect textArea{};
  std::uint8_t textAttr = 0x07;
  std::uint8_t shadowStyle = 0;
  // Where the cursor was in this entry when the next window opened above it.
  int cursorX = 1;
  int cursorY = 1;
  // The cells the window and its shadow cover, clipped to the screen.
  int savedLeft = 1;
  int savedTop = 1;
  int savedColumns = 0;
  int savedRows = 0;
  std::vector<Cell> savedCells;
};

struct WindowStack {
  std::array<WindowEntry, kMaxOpenWindows + 1> entries{};  // [0] is the base
  int openCount = 0;
  std::size_t cellBudget = kBackingStoreCells;

  WindowEntry& Top() { return entries[static_cast<std::size_t>(openCount)]; }
  const WindowEntry& Top() const { return entries[static_cast<std::size_t>(openCount)]; }
};

struct Console {
  ScreenState screen;
  WindowStack windows;
};

}  // namespace klv
