#pragma once
// GW-BASIC's own tokenizing of a typed line, for proving that a converted text means what the
// tokenized program meant: the text line in, the line record out, as GW-BASIC would store it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace klv {

// A line record without its link: the line number and the token stream with its closing 0x00.
struct TokenizedLine {
  bool complete = false;  // false: see error; tokens then hold what was read before it
  std::string error;
  std::uint16_t number = 0;
  std::vector<std::uint8_t> tokens;
};

// How the number texts are read: with correct rounding (QBasic, strtod), or as GW-BASIC's own
// reader rounds them (convert/gwbasic_reader.h).
enum class NumberReading { kCorrectRounding, kGwBasic };

// text: one line without its CR LF, as "10 PRINT X". One blank after the line number belongs to
// the line's layout and is not stored; every other character outside strings, comments and DATA
// is read by GW-BASIC's rules (keywords only as whole words, FN and USR also before a name;
// numbers by their type characters and digit count, read as reading says).
TokenizedLine TokenizeLine(std::string_view text, NumberReading reading = NumberReading::kCorrectRounding);

}  // namespace klv
