#include "convert/tokenizer.h"

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "convert/gwbasic_reader.h"
#include "convert/keyword_table.h"
#include "convert/line_number_places.h"

namespace klv {

namespace {

using Bytes = std::vector<std::uint8_t>;

// A keyword's stored form: one byte, or a prefix and its second byte.
struct KeywordBytes {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
};

bool InOwnGroup(std::uint8_t prefix, int entry) {
  if (entry > kKeywordTableEntries) return true;  // PALETTE and the others past their group
  switch (prefix) {
    case 0xFD: return entry >= 117 && entry <= 122;
    case 0xFE: return entry >= 123 && entry <= 152;
    default: return entry >= 153 && entry <= 189;
  }
}

bool IsPlaceholder(std::string_view text) { return text.size() > 3 && text.substr(0, 3) == "TOK"; }

// Every keyword text to the bytes GW-BASIC stores for it; the table read backwards, without its
// placeholders and the aliases that the flat arithmetic allows (0xF5 for CVI, 0xFD 0x87 for FILES).
std::unordered_map<std::string_view, KeywordBytes> BuildKeywordBytes() {
  std::unordered_map<std::string_view, KeywordBytes> bytes;
  for (int token = 0x81; token <= 0xF4; ++token) {
    const std::string_view text = kKeywordTexts[static_cast<std::size_t>(token - 0x80)];
    if (!IsPlaceholder(text)) bytes.try_emplace(text, KeywordBytes{static_cast<std::uint8_t>(token), 0});
  }
  for (const int prefix : {0xFD, 0xFE, 0xFF}) {
    for (int second = 0x81; second <= 0xFF; ++second) {
      const auto p = static_cast<std::uint8_t>(prefix);
      const auto s = static_cast<std::uint8_t>(second);
      const int entry = KeywordEntry(p, s);
      if (entry == kNoKeywordEntry || !InOwnGroup(p, entry)) continue;
      bytes.try_emplace(kKeywordTexts[static_cast<std::size_t>(entry)], KeywordBytes{p, s});
    }
  }
  return bytes;
}

const std::unordered_map<std::string_view, KeywordBytes>& KeywordBytesByText() {
  static const std::unordered_map<std::string_view, KeywordBytes> table = BuildKeywordBytes();
  return table;
}

// A number right after these (and after commas and ranges that follow them) is a line number.
bool TakesLineNumber(std::uint8_t token) {
  if (token < 0x81 || token > 0xF4) return false;
  const std::string_view text = kKeywordTexts[static_cast<std::size_t>(token - 0x80)];
  return std::find(kLineNumberKeywords.begin(), kLineNumberKeywords.end(), text) != kLineNumberKeywords.end();
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The binary value nearest to digits * 10^scale with a mantissa of `bits` bits, a tie to the
// even one: mantissa * 2^exponent. False for zero.
bool RoundToBinary(const mpz_class& digits, long scale, int bits, std::uint64_t& mantissa, long& exponent) {
  if (digits == 0) return false;
  mpz_class num = digits;
  mpz_class den = 1;
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(scale)));
  if (scale >= 0) num *= power;
  else den = power;
  long e = static_cast<long>(mpz_sizeinbase(num.get_mpz_t(), 2)) -
           static_cast<long>(mpz_sizeinbase(den.get_mpz_t(), 2)) - bits;
  for (;;) {
    mpz_class n = num;
    mpz_class d = den;
    if (e >= 0) d <<= static_cast<mp_bitcnt_t>(e);
    else n <<= static_cast<mp_bitcnt_t>(-e);
    mpz_class q;
    mpz_class r;
    mpz_fdiv_qr(q.get_mpz_t(), r.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
    if (mpz_sizeinbase(q.get_mpz_t(), 2) > static_cast<std::size_t>(bits)) { ++e; continue; }
    if (mpz_sizeinbase(q.get_mpz_t(), 2) < static_cast<std::size_t>(bits)) { --e; continue; }
    const int half = cmp(mpz_class(r * 2), d);
    if (half > 0 || (half == 0 && mpz_odd_p(q.get_mpz_t()))) ++q;
    if (mpz_sizeinbase(q.get_mpz_t(), 2) > static_cast<std::size_t>(bits)) {
      q >>= 1;
      ++e;
    }
    static_assert(sizeof(unsigned long) == 8, "a 56-bit mantissa in one limb");
    mantissa = mpz_get_ui(q.get_mpz_t());
    exponent = e;
    return true;
  }
}

// Walks one text line and appends the tokens GW-BASIC stores for it.
class LineTokenizer {
 public:
  LineTokenizer(std::string_view text, TokenizedLine& line, NumberReading reading)
      : text_(text), line_(line), reading_(reading) {}

  void Run() {
    if (!ReadLineNumber()) return;
    while (pos_ < text_.size()) {
      if (!Step()) return;
    }
    line_.tokens.push_back(0x00);
    line_.complete = true;
  }

 private:
  bool Fail(std::string error) {
    line_.error = std::move(error);
    return false;
  }

  bool ReadLineNumber() {
    std::uint32_t number = 0;
    std::size_t digits = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      number = number * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
      if (number > 65535) return Fail("line number above 65535");
      ++pos_;
      ++digits;
    }
    if (digits == 0) return Fail("no line number");
    line_.number = static_cast<std::uint16_t>(number);
    if (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    return true;
  }

  void Put(std::uint8_t b) { line_.tokens.push_back(b); }
  void PutWord(std::uint8_t token, std::uint32_t value) {
    Put(token);
    Put(static_cast<std::uint8_t>(value & 0xFF));
    Put(static_cast<std::uint8_t>(value >> 8));
  }
  char At(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  // Bytes as they stand up to the line's end.
  void CopyRest() {
    while (pos_ < text_.size()) Put(static_cast<std::uint8_t>(text_[pos_++]));
  }
  // A string up to and including its closing quotation mark, or to the line's end.
  void CopyString() {
    Put(kQuote);
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      Put(static_cast<std::uint8_t>(c));
      if (c == '"') return;
    }
  }
  // DATA items as they stand, up to a colon outside quotation marks.
  void CopyData() {
    bool quoted = false;
    while (pos_ < text_.size() && (quoted || text_[pos_] != ':')) {
      quoted = quoted != (text_[pos_] == '"');
      Put(static_cast<std::uint8_t>(text_[pos_++]));
    }
  }

  bool Step() {
    const char c = text_[pos_];
    const bool lineNumberWanted = lineNumberWanted_;
    // Blanks, commas and ranges keep a wanted line number wanted: ON X GOTO 10, 20; LIST 10-20.
    if (c != ' ' && c != ',' && c != '-') lineNumberWanted_ = false;
    // Digits after a name and blanks stay characters: OPEN F AS 1, OPTION BASE 1.
    if (afterName_ && IsDigit(c)) {
      Put(static_cast<std::uint8_t>(c));
      ++pos_;
      return true;
    }
    if (c != ' ') afterName_ = false;
    if (c == '"') {
      CopyString();
      return true;
    }
    if (c == '\'') {
      Put(kColon);
      Put(kRemToken);
      Put(kApostropheToken);
      ++pos_;
      CopyRest();
      return true;
    }
    if (IsLetter(c)) return Word();
    if (IsDigit(c) || (c == '.' && IsDigit(At(pos_ + 1)))) return Number(lineNumberWanted);
    if (c == '&') return RadixNumber();
    if (c == '?') {
      Put(kPrintToken);
      ++pos_;
      return true;
    }
    const auto found = KeywordBytesByText().find(std::string_view(&text_[pos_], 1));
    if (found != KeywordBytesByText().end()) {
      Put(found->second.first);  // an operator: one byte
      // ERL compares with line numbers: IF ERL = 100.
      if (afterErl_ && (c == '=' || c == '<' || c == '>')) lineNumberWanted_ = true;
      ++pos_;
      return true;
    }
    afterErl_ = afterErl_ && c == ' ';
    Put(static_cast<std::uint8_t>(c));
    ++pos_;
    return true;
  }

  // A run of letters, digits and periods: a keyword when the whole run is one (or with the "$"
  // or "(" that ends some keywords), FN or USR and what follows them, or else a name.
  bool Word() {
    std::size_t end = pos_;
    std::string upper;
    while (end < text_.size() && IsWordCharacter(text_[end])) upper.push_back(Upper(text_[end++]));
    afterErl_ = false;
    const auto& table = KeywordBytesByText();
    const char after = At(end);
    if (after == '$' || after == '(') {
      const auto found = table.find(upper + after);
      if (found != table.end()) {
        PutKeyword(found->second);
        pos_ = end + 1;
        return true;
      }
    }
    if (upper == "GO") {
      std::size_t next = end;
      while (At(next) == ' ') ++next;
      std::size_t wordEnd = next;
      std::string following;
      while (wordEnd < text_.size() && IsWordCharacter(text_[wordEnd])) following.push_back(Upper(text_[wordEnd++]));
      if (following == "TO" || following == "SUB") {
        PutKeyword(table.at(following == "TO" ? "GOTO" : "GOSUB"));
        pos_ = wordEnd;
        return true;
      }
    }
    const auto found = table.find(upper);
    if (found != table.end()) {
      pos_ = end;
      PutKeyword(found->second);
      return true;
    }
    if (upper.size() > 2 && upper.compare(0, 2, "FN") == 0) {
      Put(kFnToken);
      for (std::size_t i = 2; i < upper.size(); ++i) Put(static_cast<std::uint8_t>(upper[i]));
      pos_ = end;
      afterName_ = true;
      return true;
    }
    if (upper.size() > 3 && upper.compare(0, 3, "USR") == 0) {
      Put(kUsrToken);
      pos_ += 3;
      return true;
    }
    for (const char n : upper) Put(static_cast<std::uint8_t>(n));
    pos_ = end;
    afterName_ = true;
    return true;
  }

  void PutKeyword(KeywordBytes keyword) {
    const std::uint8_t token = keyword.first;
    if (keyword.second != 0) {
      Put(token);
      Put(keyword.second);
      return;
    }
    if (token == kElseToken) Put(kColon);
    Put(token);
    if (token == kWhileToken) Put(kWhileFollower);
    lineNumberWanted_ = TakesLineNumber(token);
    afterErl_ = token == kErlToken;
    if (token == kRemToken) CopyRest();
    if (token == kDataToken) CopyData();
  }

  // &H and hexadecimal digits, &O or & and octal digits: a 16-bit value.
  bool RadixNumber() {
    const char kind = Upper(At(pos_ + 1));
    const bool hex = kind == 'H';
    pos_ += (hex || kind == 'O') ? 2 : 1;
    std::uint32_t value = 0;
    for (;;) {
      const char d = Upper(At(pos_));
      int digit = -1;
      if (d >= '0' && d <= (hex ? '9' : '7')) digit = d - '0';
      if (hex && d >= 'A' && d <= 'F') digit = d - 'A' + 10;
      if (digit < 0) break;
      value = value * (hex ? 16 : 8) + static_cast<std::uint32_t>(digit);
      if (value > 0xFFFF) return Fail("overflow in a hexadecimal or octal constant");
      ++pos_;
    }
    PutWord(hex ? 0x0C : 0x0B, value);
    return true;
  }

  bool Number(bool lineNumberWanted) {
    const std::size_t start = pos_;
    afterErl_ = false;
    std::string digits;
    long scale = 0;
    bool point = false;
    std::size_t significant = 0;
    while (IsDigit(At(pos_)) || (At(pos_) == '.' && !point)) {
      const char c = text_[pos_++];
      if (c == '.') {
        point = true;
        continue;
      }
      if (point) --scale;
      if (c != '0' || !digits.empty()) {
        digits.push_back(c);
        ++significant;
      }
    }
    char exponentLetter = 0;
    long exponent = 0;
    const char e = Upper(At(pos_));
    if (e == 'E' || e == 'D') {
      exponentLetter = e;
      ++pos_;
      bool negative = false;
      if (At(pos_) == '+' || At(pos_) == '-') negative = text_[pos_++] == '-';
      while (IsDigit(At(pos_))) {
        exponent = std::min(exponent * 10 + (text_[pos_++] - '0'), 100000L);
      }
      if (negative) exponent = -exponent;
    }
    // No type character after an exponent: GW-BASIC reads 1E+06! as 1E+06 and a "!" of its own.
    char suffix = 0;
    if (exponentLetter == 0 && (At(pos_) == '!' || At(pos_) == '#' || At(pos_) == '%')) suffix = text_[pos_++];
    const mpz_class value(digits.empty() ? "0" : digits, 10);
    const bool plain = !point && exponentLetter == 0 && suffix == 0;
    if (plain && lineNumberWanted && value <= 65535) {
      lineNumberWanted_ = true;  // DELETE 10-20, RENUM 100,,10
      PutWord(0x0E, static_cast<std::uint32_t>(value.get_ui()));
      return true;
    }
    if (suffix == '%' || (plain && value <= 32767)) {
      if (point || exponentLetter != 0 || value > 32767) return Fail("overflow in an integer constant at column " + std::to_string(start + 1));
      PutInteger(static_cast<std::uint32_t>(value.get_ui()));
      return true;
    }
    const bool isDouble = suffix == '#' || exponentLetter == 'D' || (suffix != '!' && significant > 7);
    if (reading_ == NumberReading::kGwBasic) return PutAsGwBasic(text_.substr(start, pos_ - start));
    return PutFloating(value, scale + exponent, isDouble);
  }

  bool PutAsGwBasic(std::string_view number) {
    const GwNumber read = ReadAsGwBasic(number);
    if (read.outcome == GwReadOutcome::kOverflow) return Fail("overflow in a constant");
    if (read.outcome != GwReadOutcome::kValue || read.type == GwNumberType::kInteger) return Fail("not a number: " + std::string(number));
    const bool isDouble = read.type == GwNumberType::kDouble;
    Put(isDouble ? 0x1F : 0x1D);
    if (isDouble) {
      for (const std::uint8_t b : read.dbl) Put(b);
    } else {
      for (const std::uint8_t b : read.single) Put(b);
    }
    return true;
  }

  void PutInteger(std::uint32_t value) {
    if (value <= 9) {
      Put(static_cast<std::uint8_t>(0x11 + value));
    } else if (value <= 255) {
      Put(0x0F);
      Put(static_cast<std::uint8_t>(value));
    } else {
      PutWord(0x1C, value);
    }
  }

  // Microsoft Binary Format: the exponent byte last, the sign in the top bit of the mantissa's
  // highest byte, where the hidden bit would be.
  bool PutFloating(const mpz_class& digits, long scale, bool isDouble) {
    const int bits = isDouble ? 56 : 24;
    const std::size_t size = isDouble ? 8 : 4;
    Put(isDouble ? 0x1F : 0x1D);
    std::uint64_t mantissa = 0;
    long exponent = 0;
    long exponentByte = 0;
    if (scale < -400 || (digits != 0 && scale > 400)) {
      if (scale > 0) return Fail("overflow in a constant");
    } else if (RoundToBinary(digits, scale, bits, mantissa, exponent)) {
      exponentByte = exponent + bits + 128;
      if (exponentByte > 255) return Fail("overflow in a constant");
    }
    if (exponentByte < 1) {
      for (std::size_t i = 0; i < size; ++i) Put(0x00);
      return true;
    }
    mantissa &= ~(std::uint64_t{1} << (bits - 1));
    for (std::size_t i = 0; i + 1 < size; ++i) Put(static_cast<std::uint8_t>(mantissa >> (8 * i)));
    Put(static_cast<std::uint8_t>(exponentByte));
    return true;
  }

  std::string_view text_;
  TokenizedLine& line_;
  std::size_t pos_ = 0;
  bool lineNumberWanted_ = false;
  bool afterErl_ = false;
  bool afterName_ = false;
  NumberReading reading_ = NumberReading::kCorrectRounding;
};

}  // namespace

TokenizedLine TokenizeLine(std::string_view text, NumberReading reading) {
  TokenizedLine line;
  LineTokenizer(text, line, reading).Run();
  return line;
}

}  // namespace klv
