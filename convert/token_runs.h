#pragma once
// The decode loop for a source whose bytes lie in memory (convert/byte_source.h's
// ContiguousSource): room for a stretch of the record's worst case is made once, the simple
// tokens and the plain colons between them go through one tight loop without a check of the
// room, and strings, comments and DATA are copied as whole runs whose ends are found a word at a
// time. The byte-by-byte loop of convert/line_decoder.h stays for the other sources; both write
// the same text.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "convert/byte_source.h"
#include "convert/keyword_table.h"
#include "convert/line_decoder.h"
#include "convert/line_writer.h"
#include "convert/token_tables.h"

namespace klv {
namespace decoder_detail {

// No byte of a record writes more than this: RANDOMIZE and the blank before it come from one
// byte, and a single's 50 characters from its 5.
inline constexpr std::size_t kMostTextPerByte = 10;
// Beyond that, the fixed-size copies of the last piece may reach this far.
inline constexpr std::size_t kRunSlack = 64;
// The bytes whose worst case is made room for at a time: a whole ordinary record where the
// record loop made that room (RoomForARecord), and at least a short run where a line is decoded
// on its own, whose text is not grown by much more than the line.
inline constexpr std::size_t kStretch = 2048;
inline constexpr std::size_t kShortStretch = 32;
inline constexpr std::size_t kRoomForAStretch = kStretch * kMostTextPerByte + kRunSlack;

// What the tight loop makes of a byte in token position: the simple tokens' slots, and for the
// rest a kind in `simple`. A colon is simple unless ELSE or REM follows it, so the loop hands a
// byte over where kind & kFollowerStops[next byte] is nonzero.
enum RunKind : std::uint8_t {
  kSimpleRun = 0,
  kColonRun = 1,
  kByteRun = 2,    // an integer constant of one byte
  kWordRun = 4,    // of two bytes (also line numbers after GOTO, GOSUB, THEN ...)
  kPrefixRun = 6,  // 0xFD-0xFF and a second byte
  kQuoteRun = 8,
  kOtherRun = 0xFE,
};
inline constexpr std::array<SimpleToken, 256> kRunTokens = [] {
  std::array<SimpleToken, 256> tokens = kSimpleTokens;
  for (std::size_t b = 0; b < tokens.size(); ++b) {
    SimpleToken& token = tokens[b];
    if (token.simple != 0) {
      token.simple = kSimpleRun;
      continue;
    }
    switch (kTokenClasses[b]) {
      case TokenClass::kColon:
        token.text[0] = ':';
        token.length = 1;
        token.simple = kColonRun;
        break;
      case TokenClass::kByte: token.simple = kByteRun; break;
      case TokenClass::kWord: token.simple = kWordRun; break;
      case TokenClass::kPrefix: token.simple = kPrefixRun; break;
      case TokenClass::kQuote: token.simple = kQuoteRun; break;
      default: token.simple = kOtherRun; break;
    }
  }
  return tokens;
}();
// The byte after a piece keeps, past its text, what it asks of a colon before it.
inline constexpr std::size_t kFollowerStop = 11;
inline constexpr std::array<SimpleToken, 256> kRunSlots = [] {
  std::array<SimpleToken, 256> slots = kRunTokens;
  for (std::size_t b = 0; b < slots.size(); ++b) {
    slots[b].text[kFollowerStop] =
        static_cast<char>((b == kElseToken || b == kRemToken) ? 0xFF : static_cast<std::uint8_t>(~kColonRun));
  }
  return slots;
}();
static_assert([] {
  for (const std::string_view text : kKeywordTexts) {
    if (text.size() >= kFollowerStop) return false;
  }
  return true;
}());

// The text of an integer constant of one byte.
inline constexpr std::array<SimpleToken, 256> kByteNumbers = [] {
  std::array<SimpleToken, 256> numbers{};
  for (std::size_t value = 0; value < numbers.size(); ++value) {
    SimpleToken& number = numbers[value];
    std::size_t n = 0;
    if (value >= 100) number.text[n++] = static_cast<char>('0' + value / 100);
    if (value >= 10) number.text[n++] = static_cast<char>('0' + value / 10 % 10);
    number.text[n++] = static_cast<char>('0' + value % 10);
    number.length = static_cast<std::uint8_t>(n);
    number.head = kStartsWord;
    number.tail = kEndsWord;
  }
  return numbers;
}();

// The keyword entry of each prefix (0xFD-0xFF) and second byte 0x81-0xFF.
inline constexpr std::array<std::uint8_t, 3 * 128> kPrefixEntries = [] {
  std::array<std::uint8_t, 3 * 128> entries{};
  for (int prefix = 0; prefix < 3; ++prefix) {
    for (int second = 0x81; second <= 0xFF; ++second) {
      entries[static_cast<std::size_t>(prefix * 128 + (second & 0x7F))] = static_cast<std::uint8_t>(
          KeywordEntry(static_cast<std::uint8_t>(0xFD + prefix), static_cast<std::uint8_t>(second)));
    }
  }
  return entries;
}();

inline const PaddedKeyword& PrefixedKeyword(std::uint8_t prefix, std::uint8_t second) {
  return kPaddedKeywords[kPrefixEntries[static_cast<std::size_t>((prefix - 0xFD) * 128 + (second & 0x7F))]];
}

// How many bytes precede the first one that ends a piece of DATA (0x00, a colon or a quotation
// mark); all of them when there is none. Eight at a time, as StringLength.
inline std::size_t DataLength(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto zeroBytes = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
  std::size_t n = 0;
  for (; n + 8 <= bytes.size(); n += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + n, 8);
    const std::uint64_t found = zeroBytes(word) | zeroBytes(word ^ (kOnes * kQuote)) | zeroBytes(word ^ (kOnes * kColon));
    if (found != 0) return n + static_cast<std::size_t>(__builtin_ctzll(found) / 8);
  }
  while (n < bytes.size() && bytes[n] != 0x00 && bytes[n] != kQuote && bytes[n] != kColon) ++n;
  return n;
}

// DATA items as runs up to a colon outside quotation marks (which goes through the colon rule),
// a string (copied as one) or the line's end.
template <class Source>
[[gnu::always_inline]] inline Next CopyDataRuns(Source& source, LineWriter& out) {
  std::span<const std::uint8_t> rest = source.Remaining();
  if (rest.empty()) return Next::kSourceEnd;
  // Only DATA's own tail can ask for a blank, before the first byte; a colon there keeps that
  // tail for the colon rule (DATA ELSE).
  if (rest[0] != 0x00 && rest[0] != kColon) {
    out.Reserve(1);
    out.Join(CharacterHead(static_cast<char>(rest[0])));
    out.EndWith(0);
  }
  for (;;) {
    rest = source.Remaining();
    const std::size_t n = DataLength(rest);
    out.Reserve(n + kLongestPiece);
    out.Put(reinterpret_cast<const char*>(rest.data()), n);
    if (n == rest.size()) {
      source.Skip(n);
      return Next::kSourceEnd;
    }
    source.Skip(n + 1);
    if (rest[n] == 0x00) return Next::kLineEnd;
    if (rest[n] == kColon) return ColonRule(source, out);
    out.Put('"');
    const Next next = CopyString(source, out);
    if (next != Next::kTokens) return next;
  }
}

// Writes the tokens of bytes[0, count) that need nothing but a table, an integer constant or a
// string closed within them, from `next` with the tail before it; stops at any other byte, and
// returns how many were taken. The room for count bytes' worst case is made already.
[[gnu::always_inline]] inline std::size_t PutTokenRun(const std::uint8_t* bytes, std::size_t count, char*& nextOut,
                                                      std::uint8_t& tailOut) {
  char* next = nextOut;
  std::uint8_t tail = tailOut;
  const auto put = [&next, &tail](const auto& slot) {
    const std::size_t blank = (tail & slot.head) != 0 ? 1 : 0;
    *next = ' ';
    std::memcpy(next + blank, &slot, sizeof slot);
    next += blank + slot.length;
    tail = slot.tail;
  };
  std::size_t i = 0;
  // Every byte looked at has the byte after it inside: a colon's follower, an operand. The
  // slot of the byte after is the next one's, looked up once.
  const SimpleToken* slot = &kRunSlots[bytes[0]];
  while (i + 1 < count) {
    const SimpleToken* after = &kRunSlots[bytes[i + 1]];
    if ((slot->simple & static_cast<std::uint8_t>(after->text[kFollowerStop])) == 0) [[likely]] {
      put(*slot);
      ++i;
      slot = after;
      continue;
    }
    switch (slot->simple) {
      case kByteRun:
        put(kByteNumbers[bytes[i + 1]]);
        i += 2;
        break;
      case kWordRun:
        if (i + 2 >= count) goto done;
        *next = ' ';
        next += (tail & kStartsWord) != 0 ? 1 : 0;
        next = PutNumber16(next, static_cast<std::uint32_t>(bytes[i + 1] | (bytes[i + 2] << 8)));
        tail = kEndsWord;
        i += 3;
        break;
      case kPrefixRun: {
        if (!IsPrefixedKeyword(bytes[i + 1])) {
          ++i;  // nothing written: the next byte is read again as a token
          break;
        }
        const PaddedKeyword& keyword = PrefixedKeyword(bytes[i], bytes[i + 1]);
        i += 2;
        if (keyword.length == 0) break;
        *next = ' ';
        next += (tail & keyword.head) != 0 ? 1 : 0;
        std::memcpy(next, keyword.text, sizeof keyword.text);
        next += keyword.length;
        tail = keyword.tail;
        break;
      }
      case kQuoteRun: {
        // The string's bytes as they are, up to the closing quotation mark or the line's end (left
        // for the caller to meet); a string that goes on past count is the caller's.
        const std::size_t n = StringLength({bytes + i + 1, count - i - 1});
        if (i + 1 + n == count) goto done;
        *next = '"';
        if (n <= 16 && i + 17 <= count) {
          std::memcpy(next + 1, bytes + i + 1, 16);
        } else {
          std::memcpy(next + 1, bytes + i + 1, n);
        }
        next += 1 + n;
        tail = 0;
        i += 1 + n;
        if (bytes[i] == kQuote) {
          *next++ = '"';
          ++i;
        }
        break;
      }
      default: goto done;
    }
    if (i + 1 >= count) break;
    slot = &kRunSlots[bytes[i]];
  }
done:
  nextOut = next;
  tailOut = tail;
  return i;
}

// The tokens of a line, with its strings, comments and DATA, and the closing CR LF; false when
// the source ends first.
template <class Source>
[[gnu::always_inline]] inline bool DecodeTokenRuns(Source& source, LineWriter& out, NumberStyle style, SuffixNotes* notes) {
  std::uint8_t b = 0;
  Next next = Next::kTokens;
  out.EndWith(0);
  while (next == Next::kTokens) {
    const std::span<const std::uint8_t> rest = source.Remaining();
    const std::size_t fits = out.Room() > kRunSlack ? (out.Room() - kRunSlack) / kMostTextPerByte : 0;
    const std::size_t stretch = std::min({rest.size(), kStretch, std::max(fits, kShortStretch)});
    out.Reserve(stretch * kMostTextPerByte + kRunSlack);
    // The tight loop looks at the byte after each one; the stretch's last byte comes below.
    if (stretch > 1) {
      char* next = out.Cursor();
      std::uint8_t tail = out.Tail();
      source.Skip(PutTokenRun(rest.data(), stretch, next, tail));
      out.MoveTo(next, tail);
    }
    if (!source.Read(b)) return false;
    const SimpleToken& simple = kSimpleTokens[b];
    if (simple.simple != 0) [[likely]] {
      out.PutSlot(simple);
      continue;
    }
    if (b == 0x00) {
      next = Next::kLineEnd;
      break;
    }
    if (b == kColon) {
      next = ColonRule(source, out);
      if (next == Next::kComment) next = CopyComment(source, out);
      continue;
    }
    if (b == kQuote) {
      out.Put('"');
      out.EndWith(0);
      next = CopyString(source, out);
      continue;
    }
    switch (kTokenClasses[b]) {
      case TokenClass::kEnd: next = Next::kLineEnd; break;
      case TokenClass::kCharacter:
      case TokenClass::kDigit:
      case TokenClass::kKeyword:
      case TokenClass::kQuote:
      case TokenClass::kColon: break;   // above
      case TokenClass::kNothing: break;  // nothing written, and the neighbours still join
      case TokenClass::kRem:
        out.Join(kStartsWord | kStartsKeyword);
        out.Put("REM", 3);
        out.EndWith(kEndsKeyword);
        next = CopyComment(source, out);
        break;
      case TokenClass::kData:
        out.Join(kStartsWord | kStartsKeyword);
        out.Put("DATA", 4);
        out.EndWith(kEndsKeyword);
        next = CopyDataRuns(source, out);
        break;
      case TokenClass::kWhile: {
        std::uint8_t follower = 0;
        if (!source.Read(follower)) return false;
        out.Join(kStartsWord | kStartsKeyword);
        out.Put("WHILE", 5);
        out.EndWith(kEndsKeyword);
        if (follower != kWhileFollower) source.StepBack();
        break;
      }
      case TokenClass::kPrefix: {
        std::uint8_t second = 0;
        if (!source.Read(second)) return false;
        if (!IsPrefixedKeyword(second)) {
          source.StepBack();  // read again as a token
        } else {
          out.Put(PrefixedKeyword(b, second));
        }
        break;
      }
      case TokenClass::kOctal:
        if (!PutWord(source, out, FormatOctal)) return false;
        break;
      case TokenClass::kHex:
        if (!PutWord(source, out, FormatHex)) return false;
        break;
      case TokenClass::kWord: {
        std::uint16_t value = 0;
        if (!ReadWord(source, value)) return false;
        out.Join(kStartsWord);
        out.PutUnsigned(value);
        out.EndWith(kEndsWord);
        break;
      }
      case TokenClass::kByte: {
        std::uint8_t value = 0;
        if (!source.Read(value)) return false;
        out.Join(kStartsWord);
        out.PutUnsigned(value);
        out.EndWith(kEndsWord);
        break;
      }
      // Each kind with its own copy of the constant's path, which then tests nothing of the other.
      case TokenClass::kSingle:
        if (!PutFloating(source, out, true, style, notes)) return false;
        break;
      case TokenClass::kDouble:
        if (!PutFloating(source, out, false, style, notes)) return false;
        break;
    }
    if (next == Next::kComment) next = CopyComment(source, out);  // DATA ... :REM
  }
  if (next != Next::kLineEnd) return false;
  out.Reserve(2);
  out.Put("\r\n", 2);
  return true;
}

}  // namespace decoder_detail
}  // namespace klv
