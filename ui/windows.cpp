#include "ui/windows.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "platform/screen/screen.h"
#include "ui/screen_helpers.h"

namespace klv {

namespace {

struct FrameChars {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal;
};

// Styles 1 (single), 2 (double), 3 (double top and bottom), 4 (double sides).
// The program only ever asks for style 3; an unknown style draws as 3.
constexpr std::array<FrameChars, 4> kFrameStyles = {{
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD},
    {frame::kTopLeft, frame::kTopRight, frame::kBottomLeft, frame::kBottomRight, frame::kVertical,
     frame::kHorizontal},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4},
}};

FrameChars StyleChars(int style) {
  if (style < 1 || style > static_cast<int>(kFrameStyles.size())) style = 3;
  return kFrameStyles[static_cast<std::size_t>(style - 1)];
}

WindowStack& Stack(UiContext& ui) { return ui.Windows(); }

void Report(UiContext& ui, std::string_view text) {
  WriteText(ui.Screen(), text);
  WriteText(ui.Screen(), "\r\n");
}

std::size_t CellsInUse(const WindowStack& stack) {
  std::size_t used = 0;
  for (int i = 1; i <= stack.openCount; ++i) {
    used += stack.entries[static_cast<std::size_t>(i)].savedCells.size();
  }
  return used;
}

// The covered rectangle, clipped to the screen.
void SetSavedRect(WindowEntry& e, int columns, int rows) {
  const int left = std::max(e.column, 1);
  const int top = std::max(e.row, 1);
  const int right = std::min(e.column + columns - 1, kScreenColumns);
  const int bottom = std::min(e.row + rows - 1, kScreenRows);
  e.savedLeft = left;
  e.savedTop = top;
  e.savedColumns = std::max(0, right - left + 1);
  e.savedRows = std::max(0, bottom - top + 1);
}

void SaveCells(UiContext& ui, WindowEntry& e) {
  ScreenState& s = ui.Screen();
  e.savedCells.clear();
  e.savedCells.reserve(static_cast<std::size_t>(e.savedColumns * e.savedRows));
  for (int r = 0; r < e.savedRows; ++r) {
    for (int c = 0; c < e.savedColumns; ++c) e.savedCells.push_back(s.At(e.savedLeft + c, e.savedTop + r));
  }
}

void RestoreCells(UiContext& ui, WindowEntry& e) {
  ScreenState& s = ui.Screen();
  std::size_t i = 0;
  for (int r = 0; r < e.savedRows; ++r) {
    for (int c = 0; c < e.savedColumns; ++c) s.At(e.savedLeft + c, e.savedTop + r) = e.savedCells[i++];
  }
  ++s.changes;
  e.savedCells = {};
}

void DrawFrame(UiContext& ui, const WindowEntry& e, const FrameChars& f, std::uint8_t attr) {
  const int right = e.column + e.width - 1;
  const int bottom = e.row + e.height - 1;
  PutCell(ui.Screen(), e.column, e.row, {f.topLeft, attr});
  PutCell(ui.Screen(), right, e.row, {f.topRight, attr});
  PutCell(ui.Screen(), e.column, bottom, {f.bottomLeft, attr});
  PutCell(ui.Screen(), right, bottom, {f.bottomRight, attr});
  for (int c = e.column + 1; c < right; ++c) {
    PutCell(ui.Screen(), c, e.row, {f.horizontal, attr});
    PutCell(ui.Screen(), c, bottom, {f.horizontal, attr});
  }
  for (int r = e.row + 1; r < bottom; ++r) {
    PutCell(ui.Screen(), e.column, r, {f.vertical, attr});
    PutCell(ui.Screen(), right, r, {f.vertical, attr});
  }
}

void FillTextArea(UiContext& ui, const WindowEntry& e) {
  for (int r = e.row + 1; r < e.row + e.height - 1; ++r) {
    for (int c = e.column + 1; c < e.column + e.width - 1; ++c) PutCell(ui.Screen(), c, r, {' ', e.textAttr});
  }
}

// Two columns to the right and the row beneath, shifted two columns right.
void DrawShadow(UiContext& ui, const WindowEntry& e, std::uint8_t attr) {
  const int right = e.column + e.width;
  for (int r = e.row + 1; r <= e.row + e.height - 1; ++r) {
    SetAttr(ui.Screen(), right, r, attr);
    SetAttr(ui.Screen(), right + 1, r, attr);
  }
  for (int c = e.column + 2; c <= right + 1; ++c) SetAttr(ui.Screen(), c, e.row + e.height, attr);
}

void MakeCurrent(UiContext& ui, const WindowEntry& e) {
  SetOutputArea(ui.Screen(), e.textArea);
  SetTextAttr(ui.Screen(), e.textAttr);
}

}  // namespace

std::uint8_t TextAttribute(int foreground, int background) {
  const int value = foreground <= 15 ? foreground + 16 * background : foreground + 16 * background + 112;
  return static_cast<std::uint8_t>(value & 0xFF);
}

void InitWindowStack(UiContext& ui) {
  WindowStack& stack = Stack(ui);
  stack = WindowStack{};
  WindowEntry& base = stack.entries[0];
  base.textArea = ScreenRect{};
  base.cursorX = WhereX(ui.Screen());
  base.cursorY = WhereY(ui.Screen());
}

void OpenFramedWindow(UiContext& ui, int row, int column, int height, int width, std::uint8_t textAttr,
                      std::uint8_t frameAttr, const WindowStyle& style) {
  WindowStack& stack = Stack(ui);
  if (stack.openCount >= kMaxOpenWindows) {
    Report(ui, kTooManyWindowsText);
    return;
  }
  const bool shadow = style.shadowStyle != 0;
  WindowEntry opened;
  opened.row = row;
  opened.column = column;
  opened.height = height;
  opened.width = width;
  opened.textAttr = textAttr;
  opened.shadowStyle = static_cast<std::uint8_t>(style.shadowStyle);
  opened.textArea = ScreenRect{column + 1, row + 1, column + width - 2, row + height - 2};
  SetSavedRect(opened, shadow ? width + 2 : width, shadow ? height + 1 : height);
  const std::size_t needed = static_cast<std::size_t>(opened.savedColumns * opened.savedRows);
  if (CellsInUse(stack) + needed > stack.cellBudget) {
    Report(ui, kNoMemoryText);
    return;
  }

  WindowEntry& below = stack.Top();
  below.cursorX = WhereX(ui.Screen());
  below.cursorY = WhereY(ui.Screen());
  ++stack.openCount;
  WindowEntry& e = stack.Top();
  e = std::move(opened);
  SaveCells(ui, e);

  DrawFrame(ui, e, StyleChars(style.frameStyle), frameAttr);
  FillTextArea(ui, e);
  if (shadow) DrawShadow(ui, e, style.shadowAttr);
  MakeCurrent(ui, e);
}

void WriteFrameTitle(UiContext& ui, int position, std::uint8_t attr, std::string_view text) {
  if (position < 1 || position > 6) return;
  const WindowEntry& e = Stack(ui).Top();
  const std::string_view title = WindowText(text);
  const int n = static_cast<int>(title.size());
  const int row = position <= 3 ? e.row : e.row + e.height - 1;
  int column = e.column + 2;
  switch ((position - 1) % 3) {
    case 1:
      column = e.column + e.width / 2 - n / 2;
      break;
    case 2:
      column = e.column + e.width - n - 2;
      break;
    default:
      break;
  }
  PutText(ui.Screen(), column, row, title, attr);
}

void CloseTopWindow(UiContext& ui) {
  WindowStack& stack = Stack(ui);
  if (stack.openCount == 0) {
    Report(ui, kNoWindowsLeftText);
    return;
  }
  RestoreCells(ui, stack.Top());
  stack.Top() = WindowEntry{};
  --stack.openCount;
  const WindowEntry& e = stack.Top();
  MakeCurrent(ui, e);
  GotoXY(ui.Screen(), e.cursorX, e.cursorY);
}

void WriteOnWindowLine(UiContext& ui, int line, int column, std::string_view text) {
  const WindowEntry& e = Stack(ui).Top();
  PutText(ui.Screen(), e.textArea.left + column - 1, e.textArea.top + line - 1, WindowText(text), e.textAttr);
}

void SetCellAttributes(UiContext& ui, int row, int column, int rows, int columns, std::uint8_t attr) {
  for (int r = row; r < row + rows; ++r) {
    for (int c = column; c < column + columns; ++c) SetAttr(ui.Screen(), c, r, attr);
  }
}

int OpenWindowCount(UiContext& ui) { return Stack(ui).openCount; }

FramedWindow::FramedWindow(UiContext& ui, int row, int column, int height, int width, std::uint8_t textAttr,
                           std::uint8_t frameAttr, const WindowStyle& style)
    : ui_(ui), countBefore_(OpenWindowCount(ui)), throwsBefore_(std::uncaught_exceptions()) {
  OpenFramedWindow(ui, row, column, height, width, textAttr, frameAttr, style);
}

FramedWindow::~FramedWindow() {
  if (std::uncaught_exceptions() > throwsBefore_) return;
  if (OpenWindowCount(ui_) > countBefore_) CloseTopWindow(ui_);
}

}  // namespace klv
