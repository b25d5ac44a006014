#include "platform/screen/colours.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace klv {
namespace {

// ANSI colour numbers, named so the rows read as colours.
enum Ansi : std::uint8_t {
  kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7,
  kBright = 8,
};

TEST(Colours, BiosColoursInAnsiOrder) {
  // BIOS order: black, blue, green, cyan, red, magenta, brown, light grey.
  const std::uint8_t expected[8] = {kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kYellow, kWhite};
  for (std::uint8_t bios = 0; bios < 8; ++bios) {
    EXPECT_EQ(BiosToAnsiColour(bios), expected[bios]) << "BIOS colour " << int(bios);
  }
}

TEST(Colours, AttributesOfTheProgramsWindows) {
  struct Row {
    std::uint8_t attr;
    TerminalColours colours;
  };
  const Row rows[] = {
      {0x07, {kWhite, kBlack, false}},              // light grey on black
      {0x1F, {kWhite | kBright, kBlue, false}},     // white on blue
      {0x1E, {kYellow | kBright, kBlue, false}},    // yellow on blue
      {0x4E, {kYellow | kBright, kRed, false}},     // yellow on red
      {0x13, {kCyan, kBlue, false}},                // cyan on blue
      {0x9C, {kRed | kBright, kBlue, true}},        // blinking light red on blue
      {0x6E, {kYellow | kBright, kYellow, false}},  // yellow on brown
      {0x0A, {kGreen | kBright, kBlack, false}},    // light green on black
      {0x0D, {kMagenta | kBright, kBlack, false}},  // light magenta on black
      {0x04, {kRed, kBlack, false}},                // red on black
      {0x08, {kBlack | kBright, kBlack, false}},    // dark grey: the shadow
      {0x70, {kBlack, kWhite, false}},              // the highlight bar
      {0x84, {kRed, kBlack, true}},                 // blinking red
      {0xFF, {kWhite | kBright, kWhite, true}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ColoursOfAttribute(row.attr), row.colours) << std::hex << "attr 0x" << int(row.attr);
  }
}

TEST(Colours, EveryAttributeHasItsOwnColours) {
  std::set<std::tuple<int, int, bool>> seen;
  for (int attr = 0; attr < 256; ++attr) {
    const TerminalColours c = ColoursOfAttribute(static_cast<std::uint8_t>(attr));
    EXPECT_LT(c.foreground, 16);
    EXPECT_LT(c.background, 8);
    seen.insert({c.foreground, c.background, c.blink});
  }
  EXPECT_EQ(seen.size(), 256u);
}

TEST(Colours, MonochromeRendering) {
  struct Row {
    std::uint8_t attr;
    MonochromeLook look;  // reverse, underline, bold, blink, invisible, dim
  };
  const Row rows[] = {
      {0x07, {false, false, false, false, false}},
      {0x0F, {false, false, true, false, false}},
      {0x01, {false, true, false, false, false}},
      {0x09, {false, true, true, false, false}},
      {0x70, {true, false, false, false, false}},
      {0xF0, {true, false, false, true, false}},
      {0x78, {true, false, true, false, false}},
      {0x00, {false, false, false, false, true}},
      {0x80, {false, false, false, false, true}},
      {0x08, {false, false, false, false, false, true}},
      {0x88, {false, false, false, true, false, true}},
      {0x87, {false, false, false, true, false}},
      {0x1F, {false, false, true, false, false}},
      {0x9C, {false, false, true, true, false}},
      {0x6E, {false, false, true, false, false}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(MonochromeOfAttribute(row.attr), row.look) << std::hex << "attr 0x" << int(row.attr);
  }
}

}  // namespace
}  // namespace klv
