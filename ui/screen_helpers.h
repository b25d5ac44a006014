#pragma once
// The program's own screen helpers: writing at a position, the bell, the
// two-second message box, the cursor shapes and reading a key as one code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/ui_context.h"

namespace klv {

// Screen texts are counted strings of 80 characters: a longer text is cut.
inline constexpr std::size_t kWindowTextCapacity = 80;
constexpr std::string_view WindowText(std::string_view text) { return text.substr(0, kWindowTextCapacity); }

// Key codes of ReadKeyCode: an extended key is its scan code + 128.
namespace key {
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kF1 = 187;
}  // namespace key

inline constexpr int kMessageDelayMs = 2000;

// Cursor to (column, row) of the current text area, then ordinary text output.
void WriteAt(UiContext& ui, int column, int row, std::string_view text);
void Beep(UiContext& ui);
// The message box: the text, the bell, two seconds, gone.
void ShowMessage(UiContext& ui, std::string_view text);
// The message box's line holds 52 characters from its second column (a 53rd
// would wrap the line away): a longer message keeps its beginning and its
// end, with "..." between, so a deep path still shows its file and verdict.
inline constexpr std::size_t kMessageColumns = 52;
std::string FitMessage(std::string_view text);
// A path in width columns (at least 4): whole, or its end behind "...", since the end names it.
std::string FitEnd(std::string_view text, std::size_t width);
void ShowCursor(UiContext& ui);
void HideCursor(UiContext& ui);
// Waits for a key; extended keys give scan code + 128 (F1 is 187).
std::uint8_t ReadKeyCode(UiContext& ui);

}  // namespace klv
