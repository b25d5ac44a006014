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
#include <string_view>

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
// rest a kind in `simple`. A colon is simple unless ELSE or REM follows it, and a prefix unless
// its second byte names no keyword, so the loop hands a byte over where kind & the stop byte of
// the next byte's slot is nonzero.
enum RunKind : std::uint8_t {
  kSimpleRun = 0,
  kColonRun = 1,
  kByteRun = 2,      // a one-byte constant's operand that is itself a lead byte (kTokenPairs)
  kWordRun = 4,      // an integer constant of two bytes (also line numbers after GOTO, THEN ...)
  kPrefixRun = 0x10, // 0xFD-0xFF and a second byte
  kQuoteRun = 8,
  kEndRun = 10,    // the line's end
  kRemRun = 0x20,  // REM: the comment to the line's end
  kOtherRun = 0x0C,
  kSingleRun = 0x40,  // the constants last, told from the rest by one comparison
  kDoubleRun = 0x80,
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
      case TokenClass::kEnd: token.simple = kEndRun; break;
      case TokenClass::kRem: token.simple = kRemRun; break;
      case TokenClass::kSingle: token.simple = kSingleRun; break;
      case TokenClass::kDouble: token.simple = kDoubleRun; break;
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

constexpr const PaddedKeyword& PrefixedKeyword(std::uint8_t prefix, std::uint8_t second) {
  return kPaddedKeywords[kPrefixEntries[static_cast<std::size_t>((prefix - 0xFD) * 128 + (second & 0x7F))]];
}

// The tight loop's slots, with the tokens of two bytes (a one-byte constant, a prefixed keyword)
// as two slots each, so that the loop takes them without leaving it: the lead byte writes only
// the blank its text asks for, and the byte after it finds its slot in the lead's own quarter,
// the text of the value or of the keyword. The first quarter is the token position's; which one
// the byte after a token looks in comes from the token's byte alone (kPairQuarters), off the
// chain of positions. An operand that is a lead byte itself (15, 253-255) leaves the loop, which
// would look the next token up in the wrong quarter; so does a prefix whose second byte names no
// keyword, through its stop byte.
inline constexpr std::uint8_t kByteLead = 0x0F;
inline constexpr std::size_t kQuarter = 256;
inline constexpr std::array<std::uint16_t, 256> kPairQuarters = [] {
  std::array<std::uint16_t, 256> quarters{};
  quarters[kByteLead] = kQuarter;
  for (std::size_t prefix = 0; prefix < 3; ++prefix) quarters[0xFD + prefix] = static_cast<std::uint16_t>((2 + prefix) * kQuarter);
  return quarters;
}();
inline constexpr std::uint8_t kAlwaysStop = 0x0E;  // the kinds that always leave the loop
inline constexpr std::array<SimpleToken, 5 * kQuarter> kTokenPairs = [] {
  std::array<SimpleToken, 5 * kQuarter> slots{};
  for (std::size_t b = 0; b < kQuarter; ++b) slots[b] = kRunSlots[b];
  const auto lead = [](std::uint8_t head, std::uint8_t kind, char stop) {
    SimpleToken token{};
    token.head = head;
    token.simple = kind;
    token.text[kFollowerStop] = stop;
    return token;  // no text, and a tail that asks for no blank: the blank is written already
  };
  slots[kByteLead] = lead(kStartsWord, kSimpleRun, kRunSlots[kByteLead].text[kFollowerStop]);
  for (std::size_t value = 0; value < kQuarter; ++value) {
    SimpleToken number = kByteNumbers[value];
    number.head = 0;
    number.simple = kPairQuarters[value] != 0 ? kByteRun : kSimpleRun;
    number.text[kFollowerStop] = static_cast<char>(kAlwaysStop);
    slots[kQuarter + value] = number;
  }
  for (std::size_t prefix = 0; prefix < 3; ++prefix) {
    const auto prefixByte = static_cast<std::uint8_t>(0xFD + prefix);
    slots[prefixByte] = lead(kStartsWord | kStartsKeyword, kPrefixRun, kRunSlots[prefixByte].text[kFollowerStop]);
    for (std::size_t second = 0; second < kQuarter; ++second) {
      SimpleToken& slot = slots[(2 + prefix) * kQuarter + second];
      slot.text[kFollowerStop] = static_cast<char>(kAlwaysStop | kPrefixRun);
      if (!IsPrefixedKeyword(static_cast<std::uint8_t>(second))) continue;
      const PaddedKeyword& keyword = PrefixedKeyword(prefixByte, static_cast<std::uint8_t>(second));
      if (keyword.length == 0) continue;
      for (std::size_t k = 0; k < keyword.length; ++k) slot.text[k] = keyword.text[k];
      slot.length = keyword.length;
      slot.tail = keyword.tail;
      slot.text[kFollowerStop] = static_cast<char>(kAlwaysStop);
    }
  }
  return slots;
}();
// Every prefixed keyword begins with a letter, as its lead's slot assumes; no operand's text
// reaches the stop byte.
static_assert([] {
  for (int prefix = 0xFD; prefix <= 0xFF; ++prefix) {
    for (int second = 0x81; second <= 0xFF; ++second) {
      const PaddedKeyword& keyword = PrefixedKeyword(static_cast<std::uint8_t>(prefix), static_cast<std::uint8_t>(second));
      if (keyword.length != 0 && keyword.head != (kStartsWord | kStartsKeyword)) return false;
    }
  }
  for (const SimpleToken& number : kByteNumbers) {
    if (number.length >= kFollowerStop) return false;
  }
  return true;
}());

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

// A comment from `at` to the line's end within [at, last], with its CR LF; false (nothing
// written) when the line goes on past last, which the caller's loop then takes.
[[gnu::always_inline]] inline bool PutCommentToLineEnd(const std::uint8_t*& at, const std::uint8_t* last, char*& next,
                                                       std::uint8_t tail, std::string_view opening,
                                                       std::uint8_t openingHead) {
  const void* end = at <= last ? std::memchr(at, 0x00, static_cast<std::size_t>(last - at) + 1) : nullptr;
  if (end == nullptr) return false;
  const auto n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - at);
  *next = ' ';
  next += (tail & openingHead) != 0 ? 1 : 0;
  std::memcpy(next, opening.data(), opening.size());
  next += opening.size();
  // Only the comment's first byte meets the tail of what opened it.
  const std::uint8_t openingTail = opening.size() > 1 ? kEndsKeyword : 0;
  if (n > 0) {
    *next = ' ';
    next += (openingTail & CharacterHead(static_cast<char>(*at))) != 0 ? 1 : 0;
  }
  if (n <= 16 && last - at >= 16) {
    std::memcpy(next, at, 16);
  } else {
    std::memcpy(next, at, n);
  }
  next += n;
  std::memcpy(next, "\r\n", 2);
  next += 2;
  at += n + 1;
  return true;
}

// The record being decoded, for a tight loop that goes on from one record's end into the next
// record: the record loop's own state, and the lines ended inside the loop, which the record loop
// hands on after it. Offsets are into the text being written.
struct RecordFold {
  struct Line {
    std::size_t start;
    std::size_t end;  // past its CR LF
    const std::uint8_t* record;
    std::size_t numberLength;
  };
  const std::uint8_t* record = nullptr;  // the record's link
  const std::uint8_t* tokens = nullptr;  // its first token byte
  std::size_t lineStart = 0;
  std::size_t numberLength = 0;
  // A longer line is left to the record loop, which fits it for the loader.
  std::size_t longestLine = static_cast<std::size_t>(-1);
  SuffixNotes* notes = nullptr;  // cleared at each record
  // Each line of the loop takes at least five bytes (link, number, its end) of one stretch.
  std::array<Line, kStretch / 5 + 1> lines;
  std::size_t count = 0;
};

// At a line's end (its CR LF written, at past its 0x00): whether the tight loop can go on into
// the next record, whose link, number and first token lie within [at, last], and the line needs
// nothing of the record loop (not too long a record, not a line to fit, not the end link). If
// so, the line is noted and the next one's number and blank are written.
[[gnu::always_inline]] inline bool FoldRecordEnd(RecordFold& fold, const std::uint8_t*& at, const std::uint8_t* last,
                                                 char*& next, char* base) {
  const auto end = static_cast<std::size_t>(next - base);
  if (last - at < 4 || (at[0] | at[1]) == 0 || static_cast<std::size_t>(at - fold.record) > kLongestRecord ||
      end - fold.lineStart > fold.longestLine) {
    return false;
  }
  fold.lines[fold.count++] = {fold.lineStart, end, fold.record, fold.numberLength};
  fold.record = at;
  fold.lineStart = end;
  char* const numberEnd = PutNumber16(next, static_cast<std::uint32_t>(at[2] | (at[3] << 8)));
  fold.numberLength = static_cast<std::size_t>(numberEnd - next);
  *numberEnd = ' ';
  next = numberEnd + 1;
  at += 4;
  fold.tokens = at;
  if (fold.notes != nullptr) fold.notes->Clear();
  return true;
}

// What the tight loop needs beyond its bytes: the fold (with kFold), the text's start for the
// offsets it notes, and the constants' style and the notes of their "!".
struct RunContext {
  RecordFold* fold = nullptr;
  char* base = nullptr;
  NumberStyle style = NumberStyle::kHistorical;
  SuffixNotes* notes = nullptr;
};

// A single or double constant whose operand and the byte after it lie within [at, last], from
// the piece its formatting writes, as PutFloating (convert/line_decoder.h) writes it.
template <bool kSingle>
[[gnu::always_inline]] inline void PutConstantInRun(const std::uint8_t*& at, char*& next, std::uint8_t& tail,
                                                    const RunContext& context) {
  constexpr std::size_t kSize = kSingle ? 4 : 8;
  char piece[kFloatingBufferSize];
  std::size_t n = 0;
  std::array<std::uint8_t, kSize> operand;
  std::memcpy(operand.data(), at + 1, kSize);
  if constexpr (kSingle) {
    n = FormatSingle(operand, context.style, piece);
  } else {
    n = FormatDouble(operand, context.style, piece);
  }
  const std::uint8_t follower = at[1 + kSize];
  const bool bare = context.style == NumberStyle::kShortest || (kSingle && context.style == NumberStyle::kHistoricalBare);
  if (bare) {
    std::memset(piece + n, 0, 8);  // the check reads a word from the text's start
    if (SuffixChangesNothingInBuffer(piece, n) && !JoinsNumberByte(follower) && !BareIsLineNumber(piece, n, context.base, next)) {
      --n;
    }
  }
  *next = ' ';
  next += (tail & kCharacterHeads[static_cast<std::uint8_t>(piece[0])]) != 0 ? 1 : 0;
  if constexpr (kSingle) {
    if (context.notes != nullptr && piece[n - 1] == '!') {
      context.notes->Note(static_cast<std::size_t>(next - context.base) + n, n, follower);
    }
  }
  constexpr std::size_t kCopied = 32;
  if (n <= kCopied) {
    std::memcpy(next, piece, kCopied);
  } else {
    std::memcpy(next, piece, n);
  }
  next += n;
  tail = kCharacterTails[static_cast<std::uint8_t>(piece[n - 1])];
  at += 1 + kSize;
}

// Writes the tokens of bytes[0, count) that need nothing but a table, an integer constant or a
// string closed within them, from `next` with the tail before it; stops at any other byte, and
// returns how many were taken. The line's end met there is taken too, with its CR LF, and
// lineEnded says so: the line then costs one exit of the loop, not two. The room for count
// bytes' worst case is made already.
// With a fold, a line's end within them goes on into the next record where FoldRecordEnd can.
template <bool kFold = false>
[[gnu::always_inline]] inline std::size_t PutTokenRun(const std::uint8_t* bytes, std::size_t count, char*& nextOut,
                                                      std::uint8_t& tailOut, bool& lineEnded, const RunContext& context) {
  RecordFold* const fold = context.fold;
  char* const base = context.base;
  char* next = nextOut;
  std::uint8_t tail = tailOut;
  const auto put = [&next, &tail](const auto& slot) {
    const std::size_t blank = (tail & slot.head) != 0 ? 1 : 0;
    *next = ' ';
    std::memcpy(next + blank, &slot, sizeof slot);
    next += blank + slot.length;
    tail = slot.tail;
  };
  // Every byte looked at has the byte after it inside: a colon's follower, an operand. The
  // slot of the byte after is the next one's, looked up once.
  const std::uint8_t* at = bytes;
  const std::uint8_t* const last = bytes + count - 1;
  std::uint8_t b = *at;
  const SimpleToken* slot = &kTokenPairs[b];
  // At a line's end: on into the next record, its first byte looked up, where the fold can.
  const auto foldedIntoNext = [&] {
    if constexpr (kFold) {
      if (FoldRecordEnd(*fold, at, last, next, base)) {
        tail = 0;
        b = *at;
        slot = &kTokenPairs[b];
        return true;
      }
    }
    return false;
  };
  while (at < last) {
    const std::uint8_t following = at[1];
    const SimpleToken* after = &kTokenPairs[following + std::size_t{kPairQuarters[b]}];
    if ((slot->simple & static_cast<std::uint8_t>(after->text[kFollowerStop])) == 0) [[likely]] {
      put(*slot);
      ++at;
      b = following;
      slot = after;
      continue;
    }
    // The kinds as plain tests, the most frequent first (the line's end by its byte, so that the
    // tests stay branches and do not become one jump to guess); an operand that is a lead byte
    // and a prefix that names no keyword are rare.
    const std::uint8_t kind = slot->simple;
    if (b == 0x00) {
      std::memcpy(next, "\r\n", 2);
      next += 2;
      ++at;
      if (foldedIntoNext()) continue;
      lineEnded = true;
      goto done;
    }
    if (kind == kWordRun) {
      if (last - at < 2) goto done;
      *next = ' ';
      next += (tail & kStartsWord) != 0 ? 1 : 0;
      next = PutNumber16(next, static_cast<std::uint32_t>(following | (at[2] << 8)));
      tail = kEndsWord;
      at += 3;
    } else if (kind == kQuoteRun) {
      // The string's bytes as they are, up to the closing quotation mark or the line's end (left
      // for the caller to meet); a string that goes on past count is the caller's.
      const auto rest = static_cast<std::size_t>(last - at);
      const std::size_t n = StringLength({at + 1, rest});
      if (n == rest) goto done;
      *next = '"';
      if (n <= 16 && rest >= 16) {
        std::memcpy(next + 1, at + 1, 16);
      } else {
        std::memcpy(next + 1, at + 1, n);
      }
      next += 1 + n;
      tail = 0;
      at += 1 + n;
      if (*at == kQuote) {
        *next++ = '"';
        ++at;
      }
    } else if (kind == kRemRun || kind == kColonRun) {
      // REM, and a colon before ELSE or REM (convert/line_decoder.h's ColonRule): ":ELSE" is
      // written "ELSE", ":REM'" the apostrophe; a comment runs to the line's end, and one that
      // goes on past the stretch is left to the caller.
      if (kind == kColonRun && following == kElseToken) {
        put(kTokenPairs[kElseToken]);
        at += 2;
      } else {
        const std::uint8_t* from = at + 1;
        bool ended = false;
        if (kind == kRemRun) {
          ended = PutCommentToLineEnd(from, last, next, tail, "REM", kStartsWord | kStartsKeyword);
        } else if (last - at >= 2) {
          from = at + 2;
          if (at[2] == kApostropheToken) {
            ++from;
            ended = PutCommentToLineEnd(from, last, next, tail, "'", 0);
          } else {
            ended = PutCommentToLineEnd(from, last, next, tail, ":REM", 0);
          }
        }
        if (ended) {
          at = from;
          if (foldedIntoNext()) continue;
          lineEnded = true;
        }
        goto done;
      }
    } else if (kind >= kSingleRun) {
      if (kind == kSingleRun) {
        if (last - at <= 4) goto done;
        PutConstantInRun<true>(at, next, tail, context);
      } else {
        if (last - at <= 8) goto done;
        PutConstantInRun<false>(at, next, tail, context);
      }
    } else if (kind == kByteRun) {
      put(*slot);  // an operand that is a lead byte; its lead is written
      ++at;
    } else if (kind == kPrefixRun) {
      // A prefix whose second byte names no keyword writes nothing; a second byte of 0x80 or
      // below is read again as a token.
      at += IsPrefixedKeyword(following) ? 2 : 1;
    } else {
      goto done;
    }
    if (at >= last) goto done;
    b = *at;
    slot = &kTokenPairs[b];
  }
  // An operand as the last byte is taken with its lead.
  if (slot >= &kTokenPairs[kQuarter]) {
    put(*slot);
    ++at;
  }
done:
  nextOut = next;
  tailOut = tail;
  return static_cast<std::size_t>(at - bytes);
}

// The tokens of a line, with its strings, comments and DATA, and the closing CR LF; false when
// the source ends first.
// With a fold, the tight loop may end lines and start records of its own (the line that ends
// here is then the fold's record's); handOn gets them after each stretch, and false from it
// stops the decoding (false returned).
template <class Source, bool kFold, class HandOn>
[[gnu::always_inline]] inline bool DecodeTokenRuns(Source& source, LineWriter& out, NumberStyle style, SuffixNotes* notes,
                                                   RecordFold* fold, HandOn&& handOn) {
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
      bool lineEnded = false;
      const RunContext context{fold, next - out.Size(), style, notes};
      source.Skip(PutTokenRun<kFold>(rest.data(), stretch, next, tail, lineEnded, context));
      out.MoveTo(next, tail);
      if constexpr (kFold) {
        if (fold->count != 0 && !handOn()) return false;
      }
      if (lineEnded) return true;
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
