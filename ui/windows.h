#pragma once
// The text window kit: a stack of overlapping framed windows with shadows
// and frame titles, each saving the cells it covers and putting them back
// when it closes.

#include <cstdint>
#include <string_view>

#include "platform/screen/ui_context.h"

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
void InitWindowStack(UiContext& ui);
// How a framed window looks besides its place and colours.
struct WindowStyle {
  int frameStyle = 3;           // 1 single, 2 double, 3 double top and bottom, 4 double sides
  std::uint8_t shadowAttr = 8;  // dark grey on black
  int shadowStyle = 2;          // 0: no shadow
  int openingEffect = 2;        // every window is drawn at once whatever it asks
};
// The style of nearly every window of the program.
inline constexpr WindowStyle kShadowedWindow{};
// The help window stands without a shadow.
inline constexpr WindowStyle kUnshadowedWindow{3, 0, 0, 0};

void OpenFramedWindow(UiContext& ui, int row, int column, int height, int width, std::uint8_t textAttr,
                      std::uint8_t frameAttr, const WindowStyle& style = kShadowedWindow);
// Positions 1-3: top frame line left, centre, right; 4-6 the bottom line.
void WriteFrameTitle(UiContext& ui, int position, std::uint8_t attr, std::string_view text);
void CloseTopWindow(UiContext& ui);
// Straight into the cells at text line `line`, text column `column` of the
// top window, in its text attribute; moves no cursor and never scrolls.
void WriteOnWindowLine(UiContext& ui, int line, int column, std::string_view text);
// Absolute screen coordinates; characters stay as they are.
void SetCellAttributes(UiContext& ui, int row, int column, int rows, int columns, std::uint8_t attr);

int OpenWindowCount(UiContext& ui);

// A framed window open for the life of the object, closed when it goes. A
// window the stack refused (too many, no memory) closes nothing, so the
// caller's own window stays. Left by a throw (the program ending), it stays
// on the screen as the program left it.
class FramedWindow {
 public:
  FramedWindow(UiContext& ui, int row, int column, int height, int width, std::uint8_t textAttr, std::uint8_t frameAttr,
               const WindowStyle& style = kShadowedWindow);
  ~FramedWindow();
  FramedWindow(const FramedWindow&) = delete;
  FramedWindow& operator=(const FramedWindow&) = delete;

 private:
  UiContext& ui_;
  int countBefore_;
  int throwsBefore_;
};

}  // namespace klv
