#include "convert/verify.h"

#include <string_view>

#include "convert/keyword_table.h"
#include "convert/loader_breaks.h"
#include "convert/loader_lines.h"
#include "convert/tokenizer.h"

namespace klv {

namespace {

using Bytes = std::vector<std::uint8_t>;
using decoder_detail::TokenClass;

// One token of a stored line, found as the decoder finds it: a byte of text (raw inside strings,
// comments and DATA), a keyword of one or two bytes, or a constant with its operand.
struct Unit {
  enum Kind { kByte, kRaw, kKeyword, kInteger, kRadix, kSingle, kDouble };
  Kind kind = kByte;
  std::size_t offset = 0;
  std::size_t size = 1;
};

class UnitReader {
 public:
  explicit UnitReader(std::span<const std::uint8_t> tokens) : tokens_(tokens) {}

  std::vector<Unit> Units() {
    std::vector<Unit> units;
    while (pos_ < tokens_.size()) {
      const Unit unit = Next();
      units.push_back(unit);
      pos_ = unit.offset + unit.size;
      if (unit.kind == Unit::kByte && tokens_[unit.offset] == 0x00) break;
    }
    return units;
  }

 private:
  std::uint8_t At(std::size_t i) const { return i < tokens_.size() ? tokens_[i] : 0x00; }

  Unit Make(Unit::Kind kind, std::size_t size) {
    return {kind, pos_, std::min(size, tokens_.size() - pos_)};
  }

  // Each byte's class and operand as the decoder reads them.
  Unit Next() {
    const std::uint8_t b = tokens_[pos_];
    if (mode_ != kTokens) return Raw(b);
    const TokenClass c = decoder_detail::kTokenClasses[b];
    const std::size_t withOperand = 1 + decoder_detail::OperandSize(c);
    switch (c) {
      case TokenClass::kOctal:
      case TokenClass::kHex: return Make(Unit::kRadix, withOperand);
      case TokenClass::kDigit:
      case TokenClass::kWord:
      case TokenClass::kByte: return Make(Unit::kInteger, withOperand);
      case TokenClass::kSingle: return Make(Unit::kSingle, withOperand);
      case TokenClass::kDouble: return Make(Unit::kDouble, withOperand);
      case TokenClass::kQuote: mode_ = kString; return Make(Unit::kByte, 1);
      case TokenClass::kData: mode_ = kData; return Make(Unit::kKeyword, 1);
      case TokenClass::kRem: mode_ = kComment; return Make(Unit::kKeyword, 1);
      case TokenClass::kKeyword: return Make(Unit::kKeyword, 1);
      // A bare prefix stands for nothing: the byte after it is a token of its own.
      case TokenClass::kPrefix: return IsPrefixedKeyword(At(pos_ + 1)) ? Make(Unit::kKeyword, 2) : Make(Unit::kByte, 1);
      case TokenClass::kWhile: return Make(Unit::kKeyword, At(pos_ + 1) == kWhileFollower ? 2 : 1);
      case TokenClass::kColon:
        if (At(pos_ + 1) == kElseToken) return Make(Unit::kKeyword, 2);
        if (At(pos_ + 1) == kRemToken && At(pos_ + 2) == kApostropheToken) {
          mode_ = kComment;
          return Make(Unit::kKeyword, 3);
        }
        return Make(Unit::kByte, 1);
      case TokenClass::kEnd:
      case TokenClass::kCharacter:
      case TokenClass::kNothing: break;
    }
    return Make(Unit::kByte, 1);
  }

  Unit Raw(std::uint8_t b) {
    if (b == 0x00) {
      mode_ = kTokens;
      return Make(Unit::kByte, 1);
    }
    if (mode_ == kString && b == kQuote) mode_ = kTokens;
    else if (mode_ == kData && b == kQuote) quoted_ = !quoted_;
    else if (mode_ == kData && b == kColon && !quoted_) {
      mode_ = kTokens;
      return Next();
    }
    return Make(Unit::kRaw, 1);
  }

  enum Mode { kTokens, kString, kComment, kData };
  std::span<const std::uint8_t> tokens_;
  std::size_t pos_ = 0;
  Mode mode_ = kTokens;
  bool quoted_ = false;
};

std::span<const std::uint8_t> BytesOf(std::span<const std::uint8_t> tokens, const Unit& unit) {
  return tokens.subspan(unit.offset, unit.size);
}

bool SameBytes(std::span<const std::uint8_t> a, const Unit& ua, std::span<const std::uint8_t> b, const Unit& ub) {
  const auto x = BytesOf(a, ua);
  const auto y = BytesOf(b, ub);
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

std::uint32_t IntegerValue(std::span<const std::uint8_t> bytes) {
  const std::uint8_t b = bytes[0];
  if (decoder_detail::kTokenClasses[b] == TokenClass::kDigit) return b - 0x11u;
  if (bytes.size() == 2) return bytes[1];
  return bytes.size() == 3 ? bytes[1] + bytes[2] * 256u : 0u;
}

// The same value in another encoding: 5 as a digit, a byte or a word; &H10 as &O20; a floating
// zero with another exponent field.
bool SameValue(std::span<const std::uint8_t> a, const Unit& ua, std::span<const std::uint8_t> b, const Unit& ub) {
  if (ua.kind != ub.kind) return false;
  const auto x = BytesOf(a, ua);
  const auto y = BytesOf(b, ub);
  switch (ua.kind) {
    case Unit::kInteger: return IntegerValue(x) == IntegerValue(y);
    case Unit::kRadix: return x.size() == 3 && y.size() == 3 && x[1] == y[1] && x[2] == y[2];
    case Unit::kSingle:
    case Unit::kDouble: return x.size() == y.size() && x.back() == 0 && y.back() == 0;
    default: return false;
  }
}

// The text the decoder writes for a run of bytes in token position.
std::string TextOf(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  Bytes line(bytes.begin(), bytes.end());
  line.push_back(0x00);
  MemorySource source(line);
  std::string text;
  DecodeLine(source, text, options);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (!text.empty()) text.push_back(' ');
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

bool IsConstant(Unit::Kind kind) { return kind >= Unit::kInteger; }

// In token position, a bare prefix and the bytes that mean nothing leave no text behind.
bool WritesNothing(TokenClass c) { return c == TokenClass::kPrefix || c == TokenClass::kNothing; }

// Why the two records part at these units.
std::string Describe(std::span<const std::uint8_t> original, const std::vector<Unit>& o, std::size_t i,
                     std::span<const std::uint8_t> again, const std::vector<Unit>& r, std::size_t j,
                     const DecodeOptions& options, NumberReading reading) {
  const Unit& ou = o[i];
  const Unit& ru = r[j];
  const std::uint8_t ob = original[ou.offset];
  const std::uint8_t rb = again[ru.offset];
  if (ou.kind == Unit::kByte && IsLetter(static_cast<char>(ob)) && ru.kind == Unit::kKeyword) {
    std::string name;
    for (std::size_t k = i; k < o.size() && o[k].kind == Unit::kByte && IsWordCharacter(static_cast<char>(original[o[k].offset])); ++k) {
      name.push_back(static_cast<char>(original[o[k].offset]));
    }
    return "the name " + name + " is the keyword " + TextOf(BytesOf(again, ru), options) + " in GW-BASIC";
  }
  if (ou.kind == Unit::kKeyword && ru.kind != Unit::kKeyword) {
    return "the keyword " + TextOf(BytesOf(original, ou), options) + " reads back as another token";
  }
  if (ou.kind == Unit::kByte && ob >= 'a' && ob <= 'z' && rb == ob - 'a' + 'A') {
    return "a name in lower case, which GW-BASIC stores in capitals";
  }
  if (ou.kind == Unit::kByte && WritesNothing(decoder_detail::kTokenClasses[ob])) {
    return "byte " + std::to_string(ou.offset + 1) + " (" + Hex(BytesOf(original, ou)) +
           ") stands for no token and is not written";
  }
  if (IsConstant(ou.kind) || IsConstant(ru.kind)) {
    return "the constant " + TextOf(BytesOf(original, ou), options) + " is stored as " + Hex(BytesOf(original, ou)) +
           (reading == NumberReading::kGwBasic ? ", GW-BASIC's reader reads it as " : ", read back under correct rounding as ") +
           Hex(BytesOf(again, ru));
  }
  return "the record differs at byte " + std::to_string(ou.offset + 1) + ": " + Hex(original.subspan(ou.offset, std::min<std::size_t>(6, original.size() - ou.offset))) +
         " against " + Hex(again.subspan(ru.offset, std::min<std::size_t>(6, again.size() - ru.offset)));
}

struct Comparison {
  bool blanks = false;
  bool constants = false;
  std::string difference;  // empty: equivalent
};

Comparison Compare(std::span<const std::uint8_t> original, std::span<const std::uint8_t> again,
                   const DecodeOptions& options, NumberReading reading) {
  const std::vector<Unit> o = UnitReader(original).Units();
  const std::vector<Unit> r = UnitReader(again).Units();
  Comparison result;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < o.size() && j < r.size()) {
    if (SameBytes(original, o[i], again, r[j])) {
      ++i;
      ++j;
    } else if (again[r[j].offset] == 0x20 && (r[j].kind == Unit::kByte || r[j].kind == Unit::kRaw)) {
      result.blanks = true;
      ++j;
    } else if (SameValue(original, o[i], again, r[j])) {
      result.constants = true;
      ++i;
      ++j;
    } else {
      result.difference = Describe(original, o, i, again, r, j, options, reading);
      return result;
    }
  }
  if (i < o.size() || j < r.size()) result.difference = "the record ends at another place";
  return result;
}

// Where the text and the record part, read as one of the two readers reads numbers: empty when
// they agree; blanks and constants say what an equivalent text differs in.
std::string Differences(std::uint16_t number, std::span<const std::uint8_t> original, std::string_view text,
                        const DecodeOptions& options, NumberReading reading, Comparison& comparison) {
  const TokenizedLine again = TokenizeLine(text, reading);
  const std::string_view under = reading == NumberReading::kGwBasic ? " under GW-BASIC's reader" : "";
  if (!again.complete) return "does not tokenize" + std::string(under) + ": " + again.error;
  if (again.number != number) return "reads back as line " + std::to_string(again.number);
  if (std::equal(original.begin(), original.end(), again.tokens.begin(), again.tokens.end())) return {};
  comparison = Compare(original, again.tokens, options, reading);
  return comparison.difference;
}

}  // namespace

LineFinding VerifyLineText(std::uint16_t number, std::span<const std::uint8_t> tokens, std::string_view text,
                           const DecodeOptions& options) {
  LineFinding finding{number, Verdict::kDifferent, {}};
  // However it tokenizes, a loader never reads this line as one.
  if (const auto b = LoaderBreakIn(text)) {
    finding.how = "holds " + LoaderBreakText(*b);
    return finding;
  }
  // Each number must read back under correct rounding and under GW-BASIC's reader; then the
  // line must fit GW-BASIC's LOAD.
  Comparison rounded;
  Comparison gwBasic;
  finding.how = Differences(number, tokens, text, options, NumberReading::kCorrectRounding, rounded);
  if (finding.how.empty()) finding.how = Differences(number, tokens, text, options, NumberReading::kGwBasic, gwBasic);
  if (finding.how.empty() && text.size() > kLongestLoadedLine) finding.how = LongLineText(text.size());
  if (!finding.how.empty()) return finding;
  finding.blanks = rounded.blanks || gwBasic.blanks;
  finding.constants = rounded.constants || gwBasic.constants;
  finding.verdict = finding.blanks || finding.constants ? Verdict::kEquivalent : Verdict::kLossless;
  if (finding.blanks) finding.how = "a blank the text adds between a keyword and its neighbour";
  if (finding.blanks && finding.constants) finding.how += "; ";
  if (finding.constants) finding.how += "a constant stored in another form of the same value";
  return finding;
}

namespace {

void CheckLine(std::uint16_t number, std::span<const std::uint8_t> original, std::string_view body,
               const DecodeOptions& options, VerifyReport& report) {
  ++report.lines;
  std::string text = std::to_string(number) + " " + std::string(body);
  // The text as the conversion writes it, fitted for GW-BASIC's LOAD where it can be.
  std::string fitted;
  const std::size_t bodyStart = text.size() - body.size();
  if (options.loaderLines && options.numbers == NumberStyle::kHistorical && FitForLoader(original, text, bodyStart, fitted)) {
    text = std::move(fitted);
  }
  LineFinding finding = VerifyLineText(number, original, text, options);
  if (finding.verdict == Verdict::kLossless) return;
  report.blankLines += finding.blanks ? 1 : 0;
  report.constantLines += finding.constants ? 1 : 0;
  if (finding.verdict == Verdict::kEquivalent) ++report.equivalentLines;
  else ++report.differentLines;
  if (report.findings.size() < VerifyReport::kKeptFindings) report.findings.push_back(std::move(finding));
}

}  // namespace

void ProgramVerifier::Damaged(std::string problem) {
  report_.readable = false;
  report_.problem = std::move(problem);
  done_ = true;
}

std::size_t ProgramVerifier::Take(std::span<const std::uint8_t> bytes, std::uint64_t base, bool final) {
  MemorySource source(bytes, base);
  std::size_t taken = 0;
  while (!done_) {
    const std::uint64_t start = source.Position();
    const LinkResult link = ReadLineLink(source);
    if (link == LinkResult::kEndOfProgram || (link == LinkResult::kEndOfSource && final)) {
      done_ = true;
      break;
    }
    if (link == LinkResult::kEndOfSource) break;
    std::uint16_t number = 0;
    text_.clear();
    const bool whole = link == LinkResult::kLine && ReadWord(source, number) && DecodeLine(source, text_, options_);
    if (source.Position() - start > kLongestRecord) {
      Damaged("damaged: the line that starts at byte " + std::to_string(start) + " runs past 64 KiB");
      break;
    }
    if (!whole) {
      if (final) Damaged("damaged: it ends inside the line that starts at byte " + std::to_string(start));
      break;
    }
    const auto tokensStart = static_cast<std::size_t>(start + 4 - base);
    const auto tokensEnd = static_cast<std::size_t>(source.Position() - base);
    CheckLine(number, bytes.subspan(tokensStart, tokensEnd - tokensStart),
              std::string_view(text_).substr(0, text_.size() - 2), options_, report_);  // without CR LF
    taken = tokensEnd;
  }
  return taken;
}

VerifyReport VerifyProgram(std::span<const std::uint8_t> fileBytes, const DecodeOptions& options) {
  if (fileBytes.empty()) return {};
  ProgramVerifier verifier(options);
  verifier.Take(fileBytes.subspan(1), 1, true);
  return verifier.Report();
}

std::string VerifyReportText(const std::string& name, const VerifyReport& report) {
  std::string text = name + ": ";
  if (!report.readable) return text + report.problem + "\n";
  const std::string lines = std::to_string(report.lines) + (report.lines == 1 ? " line" : " lines");
  switch (report.Overall()) {
    case Verdict::kLossless: text += "lossless (" + lines + ")"; break;
    case Verdict::kEquivalent:
      text += "equivalent (" + lines + ", " + std::to_string(report.equivalentLines) + " equivalent)";
      break;
    case Verdict::kDifferent:
      text += "not lossless (" + lines + ", " + std::to_string(report.differentLines) + " differ, " +
              std::to_string(report.equivalentLines) + " equivalent)";
      break;
  }
  text += "\n";
  for (const LineFinding& finding : report.findings) {
    text += "  line " + std::to_string(finding.number) +
            (finding.verdict == Verdict::kEquivalent ? " equivalent: " : " differs: ") + finding.how + "\n";
  }
  const std::uint64_t found = report.equivalentLines + report.differentLines;
  if (found > report.findings.size()) {
    text += "  and " + std::to_string(found - report.findings.size()) + " more lines not listed\n";
  }
  return text;
}

}  // namespace klv
