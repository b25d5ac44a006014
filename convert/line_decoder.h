#pragma once
// Turns the line records of a tokenized GW-BASIC program into text lines: the decode loop over a
// byte source (convert/byte_source.h), through a LineWriter (convert/line_writer.h) and the token
// tables (convert/token_tables.h). Pure code: bytes in, text out.
//
// Outside strings, comments and DATA the text gets one blank where a keyword would otherwise run
// into the name or number beside it and read back as part of a name (see kStartsWord).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/byte_source.h"
#include "convert/keyword_table.h"
#include "convert/line_writer.h"
#include "convert/numeric_constants.h"
#include "convert/suffix_in_buffer.h"
#include "convert/suffix_notes.h"
#include "convert/token_tables.h"

namespace klv {

enum class SourceKind { kTokenized, kProtected, kPlainText };
inline constexpr std::uint8_t kTokenizedMark = 0xFF;
inline constexpr std::uint8_t kProtectedMark = 0xFE;

SourceKind ClassifySource(std::uint8_t firstByte);

struct DecodeOptions {
  NumberStyle numbers = NumberStyle::kHistorical;
  // A text for GW-BASIC to load: a line of kHistorical constants longer than its LOAD reads loses
  // the "!" suffixes that change nothing, from the left, until it fits (convert/loader_lines.h).
  // A listing to print keeps them.
  bool loaderLines = true;
};

// No record of a real program comes near this (GW-BASIC's whole program segment is 64 KiB, a
// line at most 320 bytes): a longer one is damage, found without reading the rest of it.
inline constexpr std::size_t kLongestRecord = 64 * 1024;

enum class LinkResult {
  kLine,          // a program line follows
  kEndOfProgram,  // the 0x0000 end link; whatever follows is padding
  kEndOfSource,   // the source ended where a link was expected: the program is complete
  kDamaged,       // the source ended inside the link
};

template <class Source>
LinkResult ReadLineLink(Source& source) {
  if (source.AtEnd()) return LinkResult::kEndOfSource;
  std::uint8_t low = 0;
  std::uint8_t high = 0;
  if (!source.Read(low) || !source.Read(high)) return LinkResult::kDamaged;
  return (low == 0 && high == 0) ? LinkResult::kEndOfProgram : LinkResult::kLine;
}

namespace decoder_detail {

// How a piece of the line ended.
enum class Next { kTokens, kComment, kLineEnd, kSourceEnd };

// After a colon in token position: ":ELSE" is written "ELSE", ":REM'" is the apostrophe, any
// other follower is read again as a token.
template <class Source>
[[gnu::always_inline]] inline Next ColonRule(Source& source, LineWriter& out) {
  std::uint8_t follower = 0;
  if (!source.Read(follower)) return Next::kSourceEnd;
  if (follower == kElseToken) {
    out.Join(kStartsWord | kStartsKeyword);
    out.Put("ELSE", 4);
    out.EndWith(kEndsKeyword);
    return Next::kTokens;
  }
  if (follower != kRemToken) {
    out.Put(':');
    out.EndWith(0);
    source.StepBack();
    return Next::kTokens;
  }
  std::uint8_t third = 0;
  if (!source.Read(third)) return Next::kSourceEnd;
  if (third == kApostropheToken) {
    out.Put('\'');
    out.EndWith(0);
  } else {
    // A real ":REM": the byte after it is the comment's first character.
    out.Put(":REM", 4);
    out.EndWith(kEndsKeyword);
    source.StepBack();
  }
  return Next::kComment;
}

// How many bytes precede the first 0x00 or quotation mark (all of them when there is none);
// sixteen at a time where SSE2 is there, then eight at a time, with the bit trick that finds a
// zero byte in a word.
inline std::size_t StringLength(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  constexpr std::uint64_t kQuotes = kOnes * kQuote;
  std::size_t n = 0;
#if defined(__SSE2__)
  for (; n + 16 <= bytes.size(); n += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + n));
    const __m128i found = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_setzero_si128()),
                                       _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(kQuote))));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found)); mask != 0) {
      return n + static_cast<std::size_t>(__builtin_ctz(mask));
    }
  }
#endif
  for (; n + 8 <= bytes.size(); n += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + n, 8);
    const std::uint64_t quoted = word ^ kQuotes;
    const std::uint64_t found = ((word - kOnes) & ~word & kHighs) | ((quoted - kOnes) & ~quoted & kHighs);
    // The lowest flagged byte is always a true find (bytes are in memory order: little endian).
    if (found != 0) return n + static_cast<std::size_t>(__builtin_ctzll(found) / 8);
  }
  while (n < bytes.size() && bytes[n] != 0x00 && bytes[n] != kQuote) ++n;
  return n;
}

// Bytes written as they are up to and including the closing quotation mark, or to the line's end.
template <class Source>
[[gnu::always_inline]] inline Next CopyString(Source& source, LineWriter& out) {
  if constexpr (ContiguousSource<Source>) {
    const std::span<const std::uint8_t> rest = source.Remaining();
    const std::size_t n = StringLength(rest);
    out.Reserve(std::max<std::size_t>(n + 1, 16));
    if (n <= 16 && rest.size() >= 16) {
      out.PutShort(reinterpret_cast<const char*>(rest.data()), n);
    } else {
      out.Put(reinterpret_cast<const char*>(rest.data()), n);
    }
    if (n == rest.size()) {
      source.Skip(n);
      return Next::kSourceEnd;
    }
    source.Skip(n + 1);
    if (rest[n] == 0x00) return Next::kLineEnd;
    out.Put('"');
    return Next::kTokens;
  }
  std::uint8_t b = 0;
  for (;;) {
    if (!source.Read(b)) return Next::kSourceEnd;
    if (b == 0x00) return Next::kLineEnd;
    out.Reserve(1);
    out.Put(static_cast<char>(b));
    if (b == kQuote) return Next::kTokens;
  }
}

// A comment: every byte as it is, to the line's end.
template <class Source>
[[gnu::always_inline]] inline Next CopyComment(Source& source, LineWriter& out) {
  if constexpr (ContiguousSource<Source>) {
    const std::span<const std::uint8_t> rest = source.Remaining();
    const void* end = rest.empty() ? nullptr : std::memchr(rest.data(), 0x00, rest.size());
    const std::size_t n = end == nullptr ? rest.size() : static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - rest.data());
    out.Reserve(n + 1);
    if (n > 0) out.Join(CharacterHead(static_cast<char>(rest[0])));
    out.Put(reinterpret_cast<const char*>(rest.data()), n);
    if (end == nullptr) {
      source.Skip(n);
      return Next::kSourceEnd;
    }
    source.Skip(n + 1);
    return Next::kLineEnd;
  }
  std::uint8_t b = 0;
  if (!source.Read(b)) return Next::kSourceEnd;
  if (b == 0x00) return Next::kLineEnd;
  out.Reserve(1);
  out.Join(CharacterHead(static_cast<char>(b)));  // only the first byte meets a keyword's tail
  for (;;) {
    out.Reserve(1);
    out.Put(static_cast<char>(b));
    if (!source.Read(b)) return Next::kSourceEnd;
    if (b == 0x00) return Next::kLineEnd;
  }
}

// DATA items: bytes as they are, up to a colon outside quotation marks, which ends the statement
// and goes through the colon rule.
template <class Source>
[[gnu::always_inline]] inline Next CopyData(Source& source, LineWriter& out) {
  std::uint8_t b = 0;
  if (!source.Read(b)) return Next::kSourceEnd;
  out.Reserve(kLongestPiece);
  // Only DATA's own tail can ask for a blank, before the first byte; a colon there keeps that
  // tail for the colon rule (DATA ELSE).
  if (b != 0x00 && b != kColon) {
    out.Join(CharacterHead(static_cast<char>(b)));
    out.EndWith(0);
  }
  for (;;) {
    if (b == 0x00) return Next::kLineEnd;
    if (b == kColon) return ColonRule(source, out);
    out.Put(static_cast<char>(b));
    if (b == kQuote) {
      const Next next = CopyString(source, out);
      if (next != Next::kTokens) return next;
    }
    if (!source.Read(b)) return Next::kSourceEnd;
    out.Reserve(kLongestPiece);
  }
}

template <class Source>
[[gnu::always_inline]] inline bool PutWord(Source& source, LineWriter& out, std::size_t (*format)(std::uint16_t, char*)) {
  std::uint16_t value = 0;
  if (!ReadWord(source, value)) return false;
  char buffer[16] = {};
  out.PutShort(buffer, format(value, buffer));
  out.EndWith(kEndsWord);  // a hexadecimal or octal digit: &H1F AND
  return true;
}

// Whether the token after a constant could be read as part of it once its suffix is left off:
// a letter (an exponent, a name), a digit, a type character, a constant, a keyword that starts
// with a letter, a colon (":ELSE" is written "ELSE"). The line's end, blanks and operators
// cannot; neither can a source that ends.
inline bool JoinsNumberByte(std::uint8_t next) {
  const auto apart = [](char c) {
    return !IsWordCharacter(c) && c != '!' && c != '#' && c != '%' && c != '$' && c != '&' && c != ':';
  };
  if (next == 0x00) return false;
  if (next >= 0x20 && next < 0x7F) return !apart(static_cast<char>(next));
  if (next >= 0x81 && next <= 0xFC && next - 0x80u < kKeywordTexts.size()) {
    const std::string_view text = kKeywordTexts[static_cast<std::size_t>(next - 0x80)];
    return text.empty() || !apart(text[0]);
  }
  return true;
}

template <class Source>
bool JoinsNumber(Source& source) {
  std::uint8_t next = 0;
  if (!source.Read(next)) return false;
  source.StepBack();
  return JoinsNumberByte(next);
}

// A constant's first and last characters' part in the blank between pieces, by table.
inline constexpr std::array<std::uint8_t, 256> kCharacterHeads = [] {
  std::array<std::uint8_t, 256> heads{};
  for (std::size_t c = 0; c < heads.size(); ++c) heads[c] = CharacterHead(static_cast<char>(c));
  return heads;
}();
inline constexpr std::array<std::uint8_t, 256> kCharacterTails = [] {
  std::array<std::uint8_t, 256> tails{};
  for (std::size_t c = 0; c < tails.size(); ++c) tails[c] = CharacterTail(static_cast<char>(c));
  return tails;
}();

// An operand's bytes, from memory in one copy where the source lies there; false when the
// source ends inside it (having read to its end, as byte by byte).
template <class Source, std::size_t N>
[[gnu::always_inline]] inline bool ReadOperandFrom(Source& source, std::array<std::uint8_t, N>& bytes) {
  if constexpr (ContiguousSource<Source>) {
    const std::span<const std::uint8_t> rest = source.Remaining();
    if (rest.size() < N) [[unlikely]] {
      source.Skip(rest.size());
      return false;
    }
    std::memcpy(bytes.data(), rest.data(), N);
    source.Skip(N);
    return true;
  }
  return ReadOperand(source, bytes);
}

// A constant's text is formatted on the stack and copied in with one fixed-size copy, the blank
// before it decided by its first character. notes, where given, gets each single's "!".
template <class Source>
[[gnu::always_inline]] inline bool PutFloating(Source& source, LineWriter& out, bool single, NumberStyle style,
                                               SuffixNotes* notes = nullptr) {
  char piece[kFloatingBufferSize];
  std::size_t n = 0;
  if (single) {
    std::array<std::uint8_t, 4> operand{};
    if (!ReadOperandFrom(source, operand)) return false;
    n = FormatSingle(operand, style, piece);
  } else {
    std::array<std::uint8_t, 8> operand{};
    if (!ReadOperandFrom(source, operand)) return false;
    n = FormatDouble(operand, style, piece);
  }
  const bool bare = style == NumberStyle::kShortest || (style == NumberStyle::kHistoricalBare && single);
  if (bare) {
    // The check reads a word from the text's start, past the end of a short one.
    std::memset(piece + n, 0, 8);
    if (SuffixChangesNothingInBuffer(piece, n) && !JoinsNumber(source) &&
        !BareIsLineNumber(piece, n, out.Cursor() - out.Size(), out.Cursor())) {
      --n;
    }
  }
  constexpr std::size_t kCopied = 32;
  out.Reserve(kCopied + 1);
  out.Join(kCharacterHeads[static_cast<std::uint8_t>(piece[0])]);
  if constexpr (ContiguousSource<Source>) {
    if (notes != nullptr && single && piece[n - 1] == '!') {
      const std::span<const std::uint8_t> rest = source.Remaining();
      notes->Note(out.Size() + n, n, rest.empty() ? std::uint8_t{0} : rest[0]);
    }
  }
  if (n <= kCopied) {
    out.PutFixed<kCopied>(piece, n);
  } else {
    out.Reserve(n);
    out.Put(piece, n);
  }
  out.EndWith(kCharacterTails[static_cast<std::uint8_t>(piece[n - 1])]);
  return true;
}

// The same for a source in memory, in runs (convert/token_runs.h).
struct NoHandOn {
  bool operator()() const { return true; }
};
struct RecordFold;
template <class Source, bool kFold = false, class HandOn = NoHandOn>
inline bool DecodeTokenRuns(Source& source, LineWriter& out, NumberStyle style, SuffixNotes* notes,
                            RecordFold* fold = nullptr, HandOn&& handOn = {});

// The tokens of a line, with its strings, comments and DATA, and the closing CR LF; false when
// the source ends first. Inlined into the function that owns the writer, so that the writer's
// pointers stay in registers. notes, where given, gets each single's "!" (a source in memory
// only).
template <class Source>
[[gnu::always_inline]] inline bool DecodeTokensInto(Source& source, LineWriter& out, NumberStyle style,
                                                    SuffixNotes* notes = nullptr) {
  if constexpr (ContiguousSource<Source>) return DecodeTokenRuns(source, out, style, notes);
  std::uint8_t b = 0;
  Next next = Next::kTokens;
  out.EndWith(0);
  while (next == Next::kTokens) {
    if (!source.Read(b)) return false;
    out.Reserve(kLongestPiece);
    const SimpleToken& simple = kSimpleTokens[b];
    if (simple.simple != 0) [[likely]] {
      out.PutSlot(simple);
      continue;
    }
    // The most frequent of the rest first, as plain tests: the line's end, colons, strings.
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
      case TokenClass::kKeyword: break;  // above
      case TokenClass::kNothing: break;   // nothing written, and the neighbours still join
      case TokenClass::kQuote:
        out.Put('"');
        out.EndWith(0);
        next = CopyString(source, out);
        break;
      case TokenClass::kColon: next = ColonRule(source, out); break;
      case TokenClass::kRem:
        out.Join(kStartsWord | kStartsKeyword);
        out.Put("REM", 3);
        out.EndWith(kEndsKeyword);
        next = Next::kComment;
        break;
      case TokenClass::kData:
        out.Join(kStartsWord | kStartsKeyword);
        out.Put("DATA", 4);
        out.EndWith(kEndsKeyword);
        next = CopyData(source, out);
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
          out.Put(kPaddedKeywords[static_cast<std::size_t>(KeywordEntry(b, second))]);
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
      case TokenClass::kSingle:
      case TokenClass::kDouble:
        if (!PutFloating(source, out, kTokenClasses[b] == TokenClass::kSingle, style)) return false;
        break;
    }
    if (next == Next::kComment) next = CopyComment(source, out);
  }
  if (next != Next::kLineEnd) return false;
  out.Reserve(2);
  out.Put("\r\n", 2);
  return true;
}

template <class Source>
bool DecodeTokens(Source& source, std::string& text, NumberStyle style) {
  LineWriter out(text);
  return DecodeTokensInto(source, out, style);
}

}  // namespace decoder_detail

// Reads the rest of a record (after its line number) up to and including the closing 0x00 and
// appends its text and CR LF to lineText. False when the source ends inside the record; lineText
// then holds what was decoded so far.
template <class Source>
bool DecodeLine(Source& source, std::string& lineText, const DecodeOptions& options = {}) {
  const NumberStyle style = options.numbers;
  if constexpr (std::is_trivially_copyable_v<Source> && sizeof(Source) <= 64) {
    // A small source works on a local copy: a character stored into the line could otherwise
    // alias the source's position, which would then go through memory at every byte.
    Source local = source;
    const bool complete = decoder_detail::DecodeTokens(local, lineText, style);
    source = local;
    return complete;
  } else {
    return decoder_detail::DecodeTokens(source, lineText, style);
  }
}

// A whole tokenized file at once, for klv-convert and the tests.
struct DecodedProgram {
  enum Status { kComplete, kDamaged };
  Status status = kComplete;
  std::string text;                 // every complete line, each with CR LF
  std::uint64_t damagedOffset = 0;  // kDamaged: file offset of the record the file ends inside
  std::uint64_t lineCount = 0;
};

// fileBytes is the whole file, first byte included (the caller has classified it as tokenized;
// that byte is not looked at). Bytes after the end link are ignored.
DecodedProgram DecodeProgram(std::span<const std::uint8_t> fileBytes, const DecodeOptions& options = {});

// The same into an existing result, whose text keeps its capacity: decoding many programs then
// allocates (and the system maps fresh pages) only for the largest.
void DecodeProgramInto(std::span<const std::uint8_t> fileBytes, DecodedProgram& program,
                       const DecodeOptions& options = {});

}  // namespace klv

#include "convert/token_runs.h"  // IWYU pragma: export
