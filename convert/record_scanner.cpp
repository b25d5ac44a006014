#include "convert/record_scanner.h"

#include <array>
#include <cstring>

#include "convert/line_decoder.h"

namespace klv {

namespace {

using namespace decoder_detail;

// What a byte in token position asks the scanner to do: go on (kPlain), skip an operand of
// that many bytes (1 to 8), or one of the rest.
enum Step : std::uint8_t {
  kPlain = 0,
  kEnd = 16, kQuoteStep, kColonStep, kRemStep, kDataStep, kWhileStep, kPrefixStep,
};

constexpr std::array<std::uint8_t, 256> kSteps = [] {
  std::array<std::uint8_t, 256> steps{};
  for (int b = 0; b < 256; ++b) {
    std::uint8_t step = kPlain;
    switch (kTokenClasses[static_cast<std::size_t>(b)]) {
      case TokenClass::kEnd: step = kEnd; break;
      case TokenClass::kQuote: step = kQuoteStep; break;
      case TokenClass::kColon: step = kColonStep; break;
      case TokenClass::kRem: step = kRemStep; break;
      case TokenClass::kData: step = kDataStep; break;
      case TokenClass::kWhile: step = kWhileStep; break;
      case TokenClass::kPrefix: step = kPrefixStep; break;
      case TokenClass::kOctal:
      case TokenClass::kHex:
      case TokenClass::kWord:
      case TokenClass::kByte:
      case TokenClass::kSingle:
      case TokenClass::kDouble: step = static_cast<std::uint8_t>(OperandSize(kTokenClasses[static_cast<std::size_t>(b)])); break;
      case TokenClass::kCharacter:
      case TokenClass::kDigit:
      case TokenClass::kKeyword:
      case TokenClass::kNothing: break;
    }
    steps[static_cast<std::size_t>(b)] = step;
  }
  return steps;
}();

enum class Mode { kTokens, kComment, kLineEnd, kIncomplete };

// The scanner's place in the record; every read is checked against the end.
struct Cursor {
  const std::uint8_t* at;
  const std::uint8_t* end;
  std::size_t constants = 0;

  // After a colon, as the decoder's colon rule reads it.
  Mode AfterColon() {
    if (at == end) return Mode::kIncomplete;
    const std::uint8_t follower = *at;
    if (follower == kElseToken) {
      ++at;
      return Mode::kTokens;
    }
    if (follower != kRemToken) return Mode::kTokens;
    ++at;
    if (at == end) return Mode::kIncomplete;
    if (*at == kApostropheToken) ++at;
    return Mode::kComment;
  }

  // A string's rest, after its opening quote: to the closing quote or the line's end.
  Mode AfterQuote() {
    const std::size_t n = StringLength({at, end});
    if (at + n == end) return Mode::kIncomplete;
    const std::uint8_t stop = at[n];
    at += n + 1;
    return stop == 0x00 ? Mode::kLineEnd : Mode::kTokens;
  }

  Mode AfterData() {
    while (at != end) {
      const std::uint8_t b = *at++;
      if (b == 0x00) return Mode::kLineEnd;
      if (b == kColon) return AfterColon();
      if (b == kQuote) {
        const Mode next = AfterQuote();
        if (next != Mode::kTokens) return next;
      }
    }
    return Mode::kIncomplete;
  }

  Mode AfterComment() {
    const void* zero = std::memchr(at, 0x00, static_cast<std::size_t>(end - at));
    if (zero == nullptr) return Mode::kIncomplete;
    at = static_cast<const std::uint8_t*>(zero) + 1;
    return Mode::kLineEnd;
  }

  // A two-byte token, or a byte read again on its own when the second does not belong to it.
  Mode AfterLead(bool taken) {
    if (at == end) return Mode::kIncomplete;
    if (taken) ++at;
    return Mode::kTokens;
  }

  Mode Tokens() {
    for (;;) {
      std::uint8_t step = kPlain;
      while (at != end && (step = kSteps[*at++]) == kPlain) {
      }
      if (step == kPlain) return Mode::kIncomplete;
      if (step < kEnd) {
        if (static_cast<std::size_t>(end - at) < step) return Mode::kIncomplete;
        at += step;
        constants += step >= 4 ? 1 : 0;
        continue;
      }
      Mode next = Mode::kTokens;
      switch (step) {
        case kEnd: return Mode::kLineEnd;
        case kQuoteStep: next = AfterQuote(); break;
        case kColonStep: next = AfterColon(); break;
        case kRemStep: next = Mode::kComment; break;
        case kDataStep: next = AfterData(); break;
        case kWhileStep: next = AfterLead(at != end && *at == kWhileFollower); break;
        case kPrefixStep: next = AfterLead(at != end && IsPrefixedKeyword(*at)); break;
        default: break;
      }
      if (next == Mode::kComment) next = AfterComment();
      if (next != Mode::kTokens) return next;
    }
  }
};

}  // namespace

std::size_t RecordEnd(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t& constants) {
  // The link (0x0000 ends the program) and the line number.
  if (bytes.size() - start < 4 || (bytes[start] == 0 && bytes[start + 1] == 0)) return 0;
  Cursor c{bytes.data() + start + 4, bytes.data() + bytes.size()};
  const Mode end = c.Tokens();
  constants += c.constants;
  if (end != Mode::kLineEnd) return 0;
  return static_cast<std::size_t>(c.at - bytes.data());
}

RecordRuns CutIntoRuns(std::span<const std::uint8_t> bytes, std::size_t runSize) {
  RecordRuns runs{{0}, 0};
  std::vector<std::size_t>& cuts = runs.cuts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = RecordEnd(bytes, at, runs.constants);
    if (end == 0) break;
    at = end;
    if (at - cuts.back() >= runSize) cuts.push_back(at);
  }
  if (at != cuts.back()) cuts.push_back(at);
  return runs;
}

}  // namespace klv
