#pragma once
// Where GW-BASIC's tokenizer reads a plain number as a line number (GOTO 40000, ON X GOSUB 10,
// 20, LIST 10-20, IF ERL = 100): a single's "!" that changes nothing elsewhere makes it a
// constant there, so the bare text may not leave it off.

#include <array>
#include <cstddef>
#include <string_view>

namespace klv {

// The keywords a line number follows, with blanks, commas, ranges and line numbers between.
inline constexpr std::array<std::string_view, 15> kLineNumberKeywords = {
    "GOTO", "GOSUB", "THEN", "ELSE", "RESTORE", "RESUME", "RUN", "LIST", "LLIST", "DELETE", "RENUM",
    "AUTO", "EDIT", "ERL", "RETURN"};

// Whether text (a constant's, its suffix at text[n - 1]) would be read as a line number without
// the suffix, written right after `before` (the line's text so far): digits only, at most 65535,
// in a line number's place. Ers on keeping the suffix: a keyword's letters at the end of a name
// count too.
bool BareReadAsLineNumber(std::string_view before, const char* text, std::size_t n);

}  // namespace klv
