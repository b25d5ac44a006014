/*
 * Applies text output, scrolling and direct cell writes to a screen state owned by the caller.
 * WriteText passes each character to WriteChar, which writes at the cursor, wraps at the area's
 * right edge and scrolls the area through ScrollArea when the last row is full. The cursor is
 * relative to the output area, while cell and scroll calls use whole-screen coordinates and don't
 * move it. Edits to cells or the cursor also bump the change counter through Touch; without that a
 * display may skip the new picture.
 */
#include "platform/screen/screen.h"

#include <algorithm>

#include "platform/runtime/run_time.h"

namespace klv {

namespace {
void Touch(ScreenState& s) { ++s.changes; }

Cell Blank(std::uint8_t attr) { return Cell{' ', attr}; }

void ScrollArea(ScreenState& s, const ScreenRect& r, int lines, std::uint8_t fill, bool up) {
  const int height = r.Height();
  if (lines <= 0 || lines >= height) lines = height;  // BIOS: 0 or too many clears
  // The copy is done in place, so rows are visited from the edge the text moves towards; the other
  // order would overwrite rows before they are read. Scrolling rows 1 to 5 up by 2 copies 3 to 1,
  // 4 to 2 and 5 to 3, then blanks 4 and 5.
  for (int i = 0; i < height; ++i) {
    const int row = up ? r.top + i : r.bottom - i;
    const int from = up ? row + lines : row - lines;
    const bool inside = up ? from <= r.bottom : from >= r.top;
    for (int col = r.left; col <= r.right; ++col) {
      s.At(col, row) = inside ? s.At(col, from) : Blank(fill);
    }
  }
  Touch(s);
}

void NewLine(ScreenState& s) {
  if (s.cursorY < s.area.Height()) {
    ++s.cursorY;
  } else {
    ScrollArea(s, s.area, 1, s.textAttr, true);
  }
}
}  // namespace

void ResetScreen(ScreenState& s) { s = ScreenState{}; }

void SetOutputArea(ScreenState& s, const ScreenRect& rect) {
  ScreenRect r = rect;
  // Left and top are clamped first because they are the lower bounds for right and bottom. Columns
  // 90 to 85 become 80 to 80, so the area keeps at least one cell.
  r.left = std::clamp(r.left, 1, kScreenColumns);
  r.right = std::clamp(r.right, r.left, kScreenColumns);
  r.top = std::clamp(r.top, 1, kScreenRows);
  r.bottom = std::clamp(r.bottom, r.top, kScreenRows);
  s.area = r;
  s.cursorX = 1;
  s.cursorY = 1;
  Touch(s);
}

void SetTextAttr(ScreenState& s, std::uint8_t attr) { s.textAttr = attr; }
std::uint8_t TextAttr(const ScreenState& s) { return s.textAttr; }

void GotoXY(ScreenState& s, int column, int row) {
  if (column < 1 || row < 1 || column > s.area.Width() || row > s.area.Height()) return;
  s.cursorX = column;
  s.cursorY = row;
  Touch(s);
}

int WhereX(const ScreenState& s) { return s.cursorX; }
int WhereY(const ScreenState& s) { return s.cursorY; }

void WriteChar(ScreenState& s, char c) {
  switch (static_cast<unsigned char>(c)) {
    case 7:
      ++s.bells;
      Touch(s);
      return;
    case 8:
      // Backspace moves without erasing and stops at column 1 of the area.
      if (s.cursorX > 1) --s.cursorX;
      Touch(s);
      return;
    case 10:
      // A line feed keeps the column; only a carriage return goes back to column 1.
      NewLine(s);
      Touch(s);
      return;
    case 13:
      s.cursorX = 1;
      Touch(s);
      return;
    default:
      break;
  }
  s.At(s.area.left + s.cursorX - 1, s.area.top + s.cursorY - 1) =
      Cell{static_cast<std::uint8_t>(c), s.textAttr};
  if (s.cursorX < s.area.Width()) {
    ++s.cursorX;
  } else {
    // The wrap happens as soon as the last column is written, so a character in the area's
    // bottom-right cell scrolls it at once.
    s.cursorX = 1;
    NewLine(s);
  }
  Touch(s);
}

void WriteText(ScreenState& s, std::string_view text) {
  CheckBreak();
  for (char c : text) WriteChar(s, c);
}

void SetCursorShape(ScreenState& s, std::uint8_t start, std::uint8_t end) {
  s.cursorStart = start;
  s.cursorEnd = end;
  Touch(s);
}

void ScrollUp(ScreenState& s, const ScreenRect& rect, int lines, std::uint8_t fillAttr) {
  ScrollArea(s, rect, lines, fillAttr, true);
}
void ScrollDown(ScreenState& s, const ScreenRect& rect, int lines, std::uint8_t fillAttr) {
  ScrollArea(s, rect, lines, fillAttr, false);
}

void PutCell(ScreenState& s, int column, int row, Cell cell) {
  if (column < 1 || row < 1 || column > kScreenColumns || row > kScreenRows) return;
  s.At(column, row) = cell;
  Touch(s);
}

void PutText(ScreenState& s, int column, int row, std::string_view text, std::uint8_t attr) {
  // Text does not wrap here: "ABC" at column 79 shows "AB", and PutCell drops the rest.
  for (char c : text) PutCell(s, column++, row, Cell{static_cast<std::uint8_t>(c), attr});
}

void SetAttr(ScreenState& s, int column, int row, std::uint8_t attr) {
  if (column < 1 || row < 1 || column > kScreenColumns || row > kScreenRows) return;
  s.At(column, row).attr = attr;
  Touch(s);
}

std::string ScreenRowText(const ScreenState& s, int row) { return ScreenRowText(s, row, 1, kScreenColumns); }

std::string ScreenRowText(const ScreenState& s, int row, int fromColumn, int count) {
  std::string out;
  // Only the right end is limited; the row and the first column must already be on the screen.
  for (int col = fromColumn; col < fromColumn + count && col <= kScreenColumns; ++col) {
    out.push_back(static_cast<char>(s.At(col, row).ch));
  }
  return out;
}

std::uint8_t ScreenAttrAt(const ScreenState& s, int column, int row) { return s.At(column, row).attr; }

}  // namespace klv
