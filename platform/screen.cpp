/*
 * Edits the console's grid of cells, whose columns and rows count from 1. WriteChar and WriteText
 * work at the cursor, which is relative to the output area, and scroll that area when they run off
 * its end. PutCell, PutText and SetAttr address the whole screen and leave the cursor alone. Edits
 * to the grid or cursor raise the change count through Touch.
 */
#include "platform/screen.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/run_time.h"

namespace klv {

namespace {
void Touch() { ++Screen().changes; }

Cell Blank(std::uint8_t attr) { return Cell{' ', attr}; }

void ScrollArea(const ScreenRect& r, int lines, std::uint8_t fill, bool up) {
  ScreenState& s = Screen();
  const int height = r.Height();
  if (lines <= 0 || lines >= height) lines = height;  // BIOS: 0 or too many clears
  // Rows are filled in the order that reads each source row before it is overwritten. Scrolling
  // rows 1 to 5 up by 2 copies row 3 to 1, 4 to 2 and 5 to 3, then blanks 4 and 5.
  for (int i = 0; i < height; ++i) {
    const int row = up ? r.top + i : r.bottom - i;
    const int from = up ? row + lines : row - lines;
    const bool inside = up ? from <= r.bottom : from >= r.top;
    for (int col = r.left; col <= r.right; ++col) {
      s.At(col, row) = inside ? s.At(col, from) : Blank(fill);
    }
  }
  Touch();
}

void NewLine() {
  ScreenState& s = Screen();
  // On the area's last row the text moves up instead and the cursor stays; the column is kept
  // either way.
  if (s.cursorY < s.area.Height()) {
    ++s.cursorY;
  } else {
    ScrollArea(s.area, 1, s.textAttr, true);
  }
}
}  // namespace

void ResetScreen() { Screen() = ScreenState{}; }

void SetOutputArea(const ScreenRect& rect) {
  ScreenRect r = rect;
  r.left = std::clamp(r.left, 1, kScreenColumns);
  // Bounded by the corrected left edge, so the area is at least one column wide: left 10 with
  // right 5 becomes 10 to 10.
  r.right = std::clamp(r.right, r.left, kScreenColumns);
  r.top = std::clamp(r.top, 1, kScreenRows);
  r.bottom = std::clamp(r.bottom, r.top, kScreenRows);
  Screen().area = r;
  Screen().cursorX = 1;
  Screen().cursorY = 1;
  Touch();
}

void SetTextAttr(std::uint8_t attr) { Screen().textAttr = attr; }
std::uint8_t TextAttr() { return Screen().textAttr; }

void GotoXY(int column, int row) {
  ScreenState& s = Screen();
  // A position outside the area is ignored rather than clamped, and the cursor stays put.
  if (column < 1 || row < 1 || column > s.area.Width() || row > s.area.Height()) return;
  s.cursorX = column;
  s.cursorY = row;
  Touch();
}

int WhereX() { return Screen().cursorX; }
int WhereY() { return Screen().cursorY; }

void WriteChar(char c) {
  ScreenState& s = Screen();
  switch (static_cast<unsigned char>(c)) {
    case 7:
      ++s.bells;
      Touch();
      return;
    case 8:
      // Backspace only moves the cursor: it erases nothing and stops at the area's first column.
      if (s.cursorX > 1) --s.cursorX;
      Touch();
      return;
    case 10:
      NewLine();
      Touch();
      return;
    case 13:
      s.cursorX = 1;
      Touch();
      return;
    default:
      break;
  }
  // Both the area's edge and the cursor count from 1, hence the -1: left 10 and cursor 3 give
  // column 12.
  s.At(s.area.left + s.cursorX - 1, s.area.top + s.cursorY - 1) =
      Cell{static_cast<std::uint8_t>(c), s.textAttr};
  if (s.cursorX < s.area.Width()) {
    ++s.cursorX;
  } else {
    // The wrap comes right after the last column is filled, so writing the area's bottom right
    // cell scrolls it at once.
    s.cursorX = 1;
    NewLine();
  }
  Touch();
}

void WriteText(std::string_view text) {
  // Checked once, before the first character, so a text is written whole or not at all.
  CheckBreak();
  for (char c : text) WriteChar(c);
}

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
  Screen().cursorStart = start;
  Screen().cursorEnd = end;
  Touch();
}

void ScrollUp(const ScreenRect& rect, int lines, std::uint8_t fillAttr) {
  ScrollArea(rect, lines, fillAttr, true);
}
void ScrollDown(const ScreenRect& rect, int lines, std::uint8_t fillAttr) {
  ScrollArea(rect, lines, fillAttr, false);
}

void PutCell(int column, int row, Cell cell) {
  if (column < 1 || row < 1 || column > kScreenColumns || row > kScreenRows) return;
  Screen().At(column, row) = cell;
  Touch();
}

void PutText(int column, int row, std::string_view text, std::uint8_t attr) {
  // PutCell drops what lies off the screen, so text never wraps; started at column -1, it shows
  // from its third character.
  for (char c : text) PutCell(column++, row, Cell{static_cast<std::uint8_t>(c), attr});
}

void SetAttr(int column, int row, std::uint8_t attr) {
  if (column < 1 || row < 1 || column > kScreenColumns || row > kScreenRows) return;
  Screen().At(column, row).attr = attr;
  Touch();
}

std::string ScreenRowText(int row) { return ScreenRowText(row, 1, kScreenColumns); }

std::string ScreenRowText(int row, int fromColumn, int count) {
  std::string out;
  // Stops at the screen's right edge, so the result can be shorter than count.
  for (int col = fromColumn; col < fromColumn + count && col <= kScreenColumns; ++col) {
    out.push_back(static_cast<char>(Screen().At(col, row).ch));
  }
  return out;
}

std::uint8_t ScreenAttrAt(int column, int row) { return Screen().At(column, row).attr; }

}  // namespace klv
