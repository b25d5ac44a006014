#pragma once
// DOS attribute bytes as a terminal shows them. Pure functions; the curses
// backend turns their results into colour pairs and attributes.

#include <cstdint>

namespace klv {

// A cell's colours in ANSI order (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white). The foreground may be bright (8-15); the
// background never is, because bit 7 of the attribute means blink.
struct TerminalColours {
  std::uint8_t foreground = 7;  // 0-15
  std::uint8_t background = 0;  // 0-7
  bool blink = false;
  friend bool operator==(const TerminalColours&, const TerminalColours&) = default;
};

// One colour number (0-7) from the BIOS order to the ANSI order: the two
// orders differ by red and blue, bits 2 and 0.
constexpr std::uint8_t BiosToAnsiColour(std::uint8_t bios) {
  return static_cast<std::uint8_t>((bios & 0x02) | ((bios & 0x01) << 2) | ((bios & 0x04) >> 2));
}

TerminalColours ColoursOfAttribute(std::uint8_t attr);

// How the monochrome adapter shows an attribute, for a terminal without
// colours: foreground 0 on background 7 is reverse video, foreground 1 is
// underlined, black on black is invisible, any other pair is plain; bit 3 is
// bright (bold) and bit 7 blinks. Dark grey on black (the shadows' 0x08),
// which the old adapter blanked out, is dim instead: as in colour, the text
// under a shadow stays readable.
struct MonochromeLook {
  bool reverse = false;
  bool underline = false;
  bool bold = false;
  bool blink = false;
  bool invisible = false;
  bool dim = false;
  friend bool operator==(const MonochromeLook&, const MonochromeLook&) = default;
};

MonochromeLook MonochromeOfAttribute(std::uint8_t attr);

}  // namespace klv
