#pragma once
// The 80 x 25 text screen as a grid of cells in memory, with the text output
// rules of the old CRT layer: an output area (window), a current colour, a
// cursor, wrapping at the last column, scrolling and the bell. Backends only
// ever see the grid; nothing here knows about terminals.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace klv {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A rectangle in whole-screen coordinates, 1-based and inclusive.
struct ScreenRect {
  int left = 1;
  int top = 1;
  int right = kScreenColumns;
  int bottom = kScreenRows;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

enum class VideoMode : std::uint8_t { kColour = 3, kMonochrome = 7 };

struct ScreenState {
  std::array<Cell, kScreenColumns * kScreenRows> cells{};
  ScreenRect area{};           // the current output area
  std::uint8_t textAttr = 0x07;
  int cursorX = 1;             // relative to the output area
  int cursorY = 1;
  std::uint8_t cursorStart = 6;  // cursor shape as the video BIOS keeps it
  std::uint8_t cursorEnd = 7;
  VideoMode mode = VideoMode::kColour;
  std::uint64_t changes = 0;   // bumped on every change, so displays can skip idle frames
  int bells = 0;               // bells rung since start (read by tests and the display)

  Cell& At(int column, int row) { return cells[(row - 1) * kScreenColumns + (column - 1)]; }
  const Cell& At(int column, int row) const {
    return cells[(row - 1) * kScreenColumns + (column - 1)];
  }
  bool CursorVisible() const { return (cursorStart & 0x20) == 0; }
};

void ResetScreen(ScreenState& s);

// --- The CRT layer ---------------------------------------------------------
// Each works on the screen it is given.

// Sets the output area (whole-screen coordinates) and homes the cursor.
void SetOutputArea(ScreenState& s, const ScreenRect& rect);
void SetTextAttr(ScreenState& s, std::uint8_t attr);
std::uint8_t TextAttr(const ScreenState& s);
// Moves the cursor inside the output area; a position outside it is ignored.
void GotoXY(ScreenState& s, int column, int row);
int WhereX(const ScreenState& s);
int WhereY(const ScreenState& s);
// Ordinary text output: characters, CR, LF, BS and the bell, wrapping and
// scrolling inside the output area.
void WriteText(ScreenState& s, std::string_view text);
void WriteChar(ScreenState& s, char c);
// Video BIOS services.
void SetCursorShape(ScreenState& s, std::uint8_t start, std::uint8_t end);
void ScrollUp(ScreenState& s, const ScreenRect& rect, int lines, std::uint8_t fillAttr);
void ScrollDown(ScreenState& s, const ScreenRect& rect, int lines, std::uint8_t fillAttr);
// Direct cell access that moves no cursor (the window kit's drawing).
void PutCell(ScreenState& s, int column, int row, Cell cell);
void PutText(ScreenState& s, int column, int row, std::string_view text, std::uint8_t attr);
void SetAttr(ScreenState& s, int column, int row, std::uint8_t attr);

// The screen as text, one string per row (CP437 bytes as they stand), and
// one row of attributes: what tests compare.
std::string ScreenRowText(const ScreenState& s, int row);
std::string ScreenRowText(const ScreenState& s, int row, int fromColumn, int count);
std::uint8_t ScreenAttrAt(const ScreenState& s, int column, int row);

}  // namespace klv
