#include "ui/screen_helpers.h"

#include <algorithm>

#include <string>

#include "platform/screen/screen.h"
#include "ui/windows.h"

namespace klv {

namespace {
constexpr std::uint8_t kCursorTop = 1;
constexpr std::uint8_t kCursorBottomColour = 7;
constexpr std::uint8_t kCursorBottomMono = 13;
constexpr std::uint8_t kCursorOff = 0x20;
}  // namespace

std::string FitMessage(std::string_view text) {
  if (text.size() <= kMessageColumns) return std::string(text);
  const std::size_t head = (kMessageColumns - 3) / 2;
  const std::size_t tail = kMessageColumns - 3 - head;
  return std::string(text.substr(0, head)) + "..." + std::string(text.substr(text.size() - tail));
}

std::string FitEnd(std::string_view text, std::size_t width) {
  width = std::max<std::size_t>(width, 4);
  if (text.size() <= width) return std::string(text);
  return "..." + std::string(text.substr(text.size() - (width - 3)));
}

void WriteAt(UiContext& ui, int column, int row, std::string_view text) {
  GotoXY(ui.Screen(), column, row);
  WriteText(ui.Screen(), WindowText(text));
}

void Beep(UiContext& ui) { WriteText(ui.Screen(), "\a"); }

void ShowMessage(UiContext& ui, std::string_view text) {
  const FramedWindow box(ui, 16, 5, 3, 56, TextAttribute(14, 0), TextAttribute(4, 0));
  WriteAt(ui, 2, 1, FitMessage(text));
  Beep(ui);
  // Keys typed meanwhile stay waiting for whoever reads next.
  ui.Delay(kMessageDelayMs);
}

void ShowCursor(UiContext& ui) {
  const bool mono = ui.Screen().mode == VideoMode::kMonochrome;
  SetCursorShape(ui.Screen(), kCursorTop, mono ? kCursorBottomMono : kCursorBottomColour);
}

void HideCursor(UiContext& ui) { SetCursorShape(ui.Screen(), kCursorOff, ui.Screen().cursorEnd); }

std::uint8_t ReadKeyCode(UiContext& ui) {
  const std::uint8_t code = ui.ReadKey();
  if (code != 0) return code;
  return static_cast<std::uint8_t>((ui.ReadKey() + 128) & 0xFF);
}

}  // namespace klv
