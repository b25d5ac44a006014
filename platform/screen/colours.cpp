/*
 * Splits an attribute byte into terminal colours or a monochrome look: bits 0-2 foreground, 3
 * intensity, 4-6 background, 7 blink.
 */
#include "platform/screen/colours.h"

namespace klv {

TerminalColours ColoursOfAttribute(std::uint8_t attr) {
  // Only the three colour bits are mapped; intensity is added back afterwards.
  const auto fg = static_cast<std::uint8_t>(BiosToAnsiColour(attr & 0x07) | (attr & 0x08));
  const auto bg = BiosToAnsiColour((attr >> 4) & 0x07);
  return TerminalColours{fg, bg, (attr & 0x80) != 0};
}

MonochromeLook MonochromeOfAttribute(std::uint8_t attr) {
  const int fg = attr & 0x07;
  const int bg = (attr >> 4) & 0x07;
  MonochromeLook look;
  // Black on black: 0x08 is dim, 0x00 invisible, and 0x80 stays invisible without blinking.
  if (fg == 0 && bg == 0) {
    if ((attr & 0x08) != 0) {
      look.dim = true;
    } else {
      look.invisible = true;
    }
    look.blink = (attr & 0x80) != 0 && look.dim;
    return look;
  }
  look.reverse = fg == 0 && bg == 7;
  look.underline = fg == 1;
  look.bold = (attr & 0x08) != 0;
  look.blink = (attr & 0x80) != 0;
  return look;
}

}  // namespace klv
