#pragma once
// The text window kit: a stack of overlapping framed windows with shadows
// and frame titles, each saving the cells it covers and putting them back
// when it closes.

#include <cstdint>
#include <string_view>

namespace klv {

// Frame characters of frame style 3 (code page 437).
namespace frame {
inline constexpr std::uint8_t kTopLeft = 0xD5;
inline constexpr std::uint8_t kTopRight = 0xB8;
inline constexpr std::uint8_t kBottomLeft = 0xD4;
inline constexpr std::uint8_t kBottomRight = 0xBE;
inline constexpr std::uint8_t kVertical = 0xB3;
inline constexpr std::uint8_t kHorizontal = 0xCD;
}  // namespace frame

inline constexpr std::string_view kTooManyWindowsText = "Too many windows!";
inline constexpr std::string_view kNoMemoryText = "No memory available!";
inline constexpr std::string_view kNoWindowsLeftText = "No windows left!";

// Foreground plus 16 x background; a foreground of 16 or more blinks.
std::uint8_t TextAttribute(int foreground, int background);

// Empties the stack; the base entry is the whole screen in 0x07 with the
// cursor where it is now.
void InitWindowStack();
void OpenFramedWindow(int row, int column, int height, int width, std::uint8_t textAttr,
                      std::uint8_t frameAttr, int frameStyle, std::uint8_t shadowAttr,
                      int shadowStyle, int openingEffect);
// Positions 1-3: top frame line left, centre, right; 4-6 the bottom line.
void WriteFrameTitle(int position, std::uint8_t attr, std::string_view text);
void CloseTopWindow();
// Closes the top window only when one was opened since the stack held
// countBefore: a refused window leaves the caller's own window open.
void CloseWindowOpenedSince(int countBefore);
// Straight into the cells at text line `line`, text column `column` of the
// top window, in its text attribute; moves no cursor and never scrolls.
void WriteOnWindowLine(int line, int column, std::string_view text);
// Absolute screen coordinates; characters stay as they are.
void SetCellAttributes(int row, int column, int rows, int columns, std::uint8_t attr);

int OpenWindowCount();

}  // namespace klv
