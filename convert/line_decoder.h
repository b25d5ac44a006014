#pragma once
// Turns the line records of a tokenized GW-BASIC program into text lines.
//
// Pure code: bytes in, text out. The decoder reads from any byte source with
//   bool Read(std::uint8_t& b)      next byte; false at the end
//   void StepBack()                 one byte back (after a colon, WHILE or a bare prefix)
//   std::uint64_t Position() const  offset of the next byte to read
//   bool AtEnd() const
// so the conversion job can drive it over a buffered file reader and the tests over memory.
//
// Per record the caller does:
//   lineText.clear();
//   switch (ReadLineLink(source)) { kLine: go on; kEndOfProgram / kEndOfSource: done; kDamaged }
//   ReadWordNumber(source, numberText);   lineText = numberText + " ";
//   DecodeLine(source, lineText, options);   // appends the tokens' text and CR LF
// A false result from ReadWordNumber or DecodeLine means the source ended inside the record.

#include <cstdint>
#include <span>
#include <string>

#include "convert/keyword_table.h"
#include "convert/numeric_constants.h"

namespace klv {

enum class SourceKind { kTokenized, kProtected, kPlainText };
inline constexpr std::uint8_t kTokenizedMark = 0xFF;
inline constexpr std::uint8_t kProtectedMark = 0xFE;

SourceKind ClassifySource(std::uint8_t firstByte);

class MemorySource {
 public:
  // basePosition: the file offset of bytes[0], so Position() reports file offsets.
  explicit MemorySource(std::span<const std::uint8_t> bytes, std::uint64_t basePosition = 0)
      : begin_(bytes.data()), next_(bytes.data()), end_(bytes.data() + bytes.size()), base_(basePosition) {}

  bool Read(std::uint8_t& b) {
    if (next_ == end_) return false;
    b = *next_++;
    return true;
  }
  void StepBack() {
    if (next_ != begin_) --next_;
  }
  std::uint64_t Position() const { return base_ + static_cast<std::uint64_t>(next_ - begin_); }
  bool AtEnd() const { return next_ == end_; }

 private:
  const std::uint8_t* begin_;
  const std::uint8_t* next_;
  const std::uint8_t* end_;
  std::uint64_t base_;
};

struct DecodeOptions {
  bool shortNumbers = false;  // constants as GW-BASIC's LIST rounds them (7 / 16 digits)
};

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

enum class Mode { kTokens, kString, kComment, kData, kDataString };

inline constexpr std::uint8_t kColon = 0x3A;
inline constexpr std::uint8_t kQuote = 0x22;
inline constexpr std::uint8_t kRemToken = 0x8F;
inline constexpr std::uint8_t kDataToken = 0x84;
inline constexpr std::uint8_t kElseToken = 0xA1;
inline constexpr std::uint8_t kApostropheToken = 0xD9;
inline constexpr std::uint8_t kWhileToken = 0xB1;
inline constexpr std::uint8_t kWhileFollower = 0xE9;

inline void AppendKeyword(int entry, std::string& text) { text.append(KeywordText(entry)); }

// After a colon in token position: ":ELSE" is written "ELSE", ":REM'" is the apostrophe, any
// other follower is read again as a token. Returns false when the source ends.
template <class Source>
bool ColonRule(Source& source, std::string& text, Mode& mode) {
  std::uint8_t follower = 0;
  if (!source.Read(follower)) return false;
  if (follower == kElseToken) {
    text.append("ELSE");
    mode = Mode::kTokens;
    return true;
  }
  if (follower != kRemToken) {
    text.push_back(':');
    source.StepBack();
    mode = Mode::kTokens;
    return true;
  }
  std::uint8_t third = 0;
  if (!source.Read(third)) return false;
  if (third == kApostropheToken) {
    text.push_back('\'');
  } else {
    // A real ":REM": the byte after it is the comment's first character.
    text.append(":REM");
    source.StepBack();
  }
  mode = Mode::kComment;
  return true;
}

// One byte in token position (not 0x00, not a colon). Returns false when the source ends.
template <class Source>
bool DecodeToken(Source& source, std::uint8_t b, std::string& text, Mode& mode, NumberStyle style) {
  if (b >= 0x81) {
    if (b == kWhileToken) {
      std::uint8_t follower = 0;
      if (!source.Read(follower)) return false;
      text.append("WHILE");
      if (follower != kWhileFollower) source.StepBack();
      return true;
    }
    if (b >= 0xFD) {
      std::uint8_t second = 0;
      if (!source.Read(second)) return false;
      if (second <= 0x80) {
        source.StepBack();
        return true;
      }
      AppendKeyword(KeywordEntry(b, second), text);
      return true;
    }
    AppendKeyword(b - 0x80, text);
    if (b == kRemToken) mode = Mode::kComment;
    if (b == kDataToken) mode = Mode::kData;
    return true;
  }
  switch (b) {
    case 0x0B: return AppendOctal(source, text);
    case 0x0C: return AppendHex(source, text);
    case 0x0E: return AppendLineRef(source, text);
    case 0x0F: return AppendByteConst(source, text);
    case 0x1C: return AppendInteger(source, text);
    case 0x1D: return AppendSingle(source, style, text);
    case 0x1F: return AppendDouble(source, style, text);
    case 0x0D:
    case 0x10:
    case 0x1B:
    case 0x1E: return true;
    default: break;
  }
  if (b >= 0x11 && b <= 0x1A) {
    AppendDigit(b, text);
    return true;
  }
  text.push_back(static_cast<char>(b));
  if (b == kQuote) mode = Mode::kString;
  return true;
}

}  // namespace decoder_detail

// Reads the rest of a record (after its line number) up to and including the closing 0x00 and
// appends its text and CR LF to lineText. False when the source ends inside the record; lineText
// then holds what was decoded so far.
template <class Source>
bool DecodeLine(Source& source, std::string& lineText, const DecodeOptions& options = {}) {
  using decoder_detail::Mode;
  const NumberStyle style = options.shortNumbers ? NumberStyle::kShort : NumberStyle::kExact;
  Mode mode = Mode::kTokens;
  std::uint8_t b = 0;
  for (;;) {
    if (!source.Read(b)) return false;
    if (b == 0x00) break;
    switch (mode) {
      case Mode::kTokens:
        if (b == decoder_detail::kColon) {
          if (!decoder_detail::ColonRule(source, lineText, mode)) return false;
        } else if (!decoder_detail::DecodeToken(source, b, lineText, mode, style)) {
          return false;
        }
        break;
      case Mode::kComment:
        lineText.push_back(static_cast<char>(b));
        break;
      case Mode::kString:
        lineText.push_back(static_cast<char>(b));
        if (b == decoder_detail::kQuote) mode = Mode::kTokens;
        break;
      case Mode::kDataString:
        lineText.push_back(static_cast<char>(b));
        if (b == decoder_detail::kQuote) mode = Mode::kData;
        break;
      case Mode::kData:
        if (b == decoder_detail::kColon) {
          if (!decoder_detail::ColonRule(source, lineText, mode)) return false;
        } else {
          lineText.push_back(static_cast<char>(b));
          if (b == decoder_detail::kQuote) mode = Mode::kDataString;
        }
        break;
    }
  }
  lineText.append("\r\n");
  return true;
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

}  // namespace klv
