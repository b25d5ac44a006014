// The texts of the doubles where the quick path turns: the shortest digits carried to the next
// power of ten, the ends of the fixed layout, the lengths of 17 digits and more, the historical
// text below 2^-33 and from 720575 up. Each value, and the ones a step of its last place either
// side, in the historical styles and the shortest; the random sweeps seldom meet these.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/numeric_constants.h"

namespace klv {
namespace {

struct BoundaryCase {
  const char* bytes;  // file order, in hex
  const char* historical;
  const char* shortest;
};

// Of each value, the neighbour below, the double nearest it, the neighbour above.
constexpr BoundaryCase kCases[] = {
    {"d6 a3 70 3d 0a d7 23 7a", "9.9999999999999998D-03", "9.9999999999999998D-03"},  // 0.01
    {"d7 a3 70 3d 0a d7 23 7a", ".01#", ".01#"},
    {"d8 a3 70 3d 0a d7 23 7a", ".0100000000000000002#", ".0100000000000000002#"},
    {"cd cc cc cc cc cc 4c 7d", ".1#", ".1#"},  // 0.1
    {"fe ff ff ff ff ff 7f 80", ".999999999999999972#", ".999999999999999972#"},  // 1
    {"00 00 00 00 00 00 00 81", "1.#", "1.#"},
    {"01 00 00 00 00 00 00 81", "1.00000000000000003#", "1.00000000000000003#"},
    {"00 00 00 00 00 00 20 84", "10.#", "10.#"},  // 10
    {"00 00 00 00 00 50 43 91", "100000.#", "100000.#"},  // 100000
    {"ff ff ff ff ef 23 74 94", "999998.99999999998#", "999998.99999999998#"},  // 999999
    {"00 00 00 00 f0 23 74 94", "999999.#", "999999.#"},
    {"01 00 00 00 f0 23 74 94", "9.9999900000000002D+05", "9.9999900000000002D+05"},
    {"ff ff ff ff f7 23 74 94", "9.9999949999999998D+05", "9.9999949999999998D+05"},  // 999999.5
    {"00 00 00 00 f8 23 74 94", "9.999995D+05", "9.999995D+05"},
    {"ff ff ff ff ff 23 74 94", "9.9999999999999998D+05", "9.9999999999999998D+05"},  // 10^6
    {"00 00 00 00 00 24 74 94", "1D+06", "1D+06"},
    {"00 00 00 00 80 96 18 98", "1D+07", "1D+07"},  // 10^7
    {"ff ff 03 bf c9 1b 0e b6", "9.9999999999999998D+15", "9.9999999999999998D+15"},  // 10^16
    {"00 00 04 bf c9 1b 0e b6", "1D+16", "1D+16"},
    {"01 00 04 bf c9 1b 0e b6", "1.00000000000000002D+16", "1.00000000000000002D+16"},
    {"00 00 c5 2e bc a2 31 b9", "1D+17", "1D+17"},  // 10^17
    {"00 40 76 3a 6b 0b 5e bc", "1D+18", "1D+18"},  // 10^18
    {"ff e7 89 04 23 c7 0a c0", "9.9999999999999998D+18", "9.9999999999999998D+18"},  // 10^19
    {"00 e8 89 04 23 c7 0a c0", "1D+19", "1D+19"},
    {"83 47 1b 47 ac c5 27 70", "9.9999999999999998D-06", "9.9999999999999998D-06"},  // 10^-5
    {"84 47 1b 47 ac c5 27 70", ".00001#", "1D-05"},
    {"85 47 1b 47 ac c5 27 70", "1.00000000000000002D-05", "1.00000000000000002D-05"},
    {"d6 ed bd ce fe e6 5b 5f", ".0000000001#", "1D-10"},  // 10^-10
    {"d5 ed bd ce fe e6 5b 5e", "4.9999999999999999D-11", "4.9999999999999999D-11"},  // 5 * 10^-11
    {"d6 ed bd ce fe e6 5b 5e", ".00000000005#", "5D-11"},
    {"d7 ed bd ce fe e6 5b 5e", "5.0000000000000001D-11", "5.0000000000000001D-11"},
    {"ab 24 cb 0b ff eb 2f 5c", ".00000000001#", "1D-11"},  // 10^-11
    {"fe ff ff ff ff ff 7f 5f", "1.164153218269348112D-10", "1.164153218269348112D-10"},  // 2^-33
    {"00 00 00 00 00 00 00 60", "1.16415321826934814D-10", "1.16415321826934814D-10"},
    {"ff ff ff ff f7 eb 2f 94", "720575.49999999999#", "720575.49999999999#"},  // 720575.5
    {"00 00 00 00 f8 eb 2f 94", "720575.5#", "720575.5#"},
    {"01 00 00 00 f8 eb 2f 94", "720575.50000000001#", "720575.50000000001#"},
    {"e4 38 a6 dd 9e d6 23 7a", ".0099999#", "9.9999D-03"},  // 0.0099999
    {"86 ea ff ff ff 4f 43 91", "99999.99999999#", "99999.99999999#"},  // 99999.99999999
    {"87 ea ff ff ff 4f 43 91", "99999.9999999900009#", "99999.9999999900009#"},
};

std::array<std::uint8_t, 8> BytesOf(const char* hex) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned value = 0;
    std::sscanf(hex + 3 * i, "%2x", &value);
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  return bytes;
}

std::string TextOf(const std::array<std::uint8_t, 8>& bytes, NumberStyle style) {
  char buffer[kFloatingBufferSize];
  return std::string(buffer, FormatDouble(bytes, style, buffer));
}

TEST(DoubleTexts, ValuesWhereTheTextsTurnAndTheirNeighbours) {
  for (const BoundaryCase& c : kCases) {
    std::array<std::uint8_t, 8> bytes = BytesOf(c.bytes);
    EXPECT_EQ(TextOf(bytes, NumberStyle::kHistorical), c.historical) << c.bytes;
    EXPECT_EQ(TextOf(bytes, NumberStyle::kHistoricalBare), c.historical) << c.bytes;
    EXPECT_EQ(TextOf(bytes, NumberStyle::kShortest), c.shortest) << c.bytes;
    // The same with the sign bit set.
    bytes[6] |= 0x80;
    EXPECT_EQ(TextOf(bytes, NumberStyle::kHistorical), std::string("-") + c.historical) << c.bytes;
    EXPECT_EQ(TextOf(bytes, NumberStyle::kShortest), std::string("-") + c.shortest) << c.bytes;
  }
}

}  // namespace
}  // namespace klv
