#pragma once
// Text forms of the numbers a tokenized line carries: line numbers, digits, 8- and 16-bit
// integers, octal and hexadecimal constants, and single and double precision values in
// Microsoft Binary Format.

#include <array>
#include <cstdint>
#include <string>

namespace klv {

// How single and double constants are written. kExact keeps the historical text where it gives
// back the stored value and otherwise the shortest text that does; kShort rounds to 7 or 16
// significant digits as GW-BASIC's own LIST does.
enum class NumberStyle { kExact, kShort };

void AppendUnsigned(std::uint32_t value, std::string& text);
void AppendOctalValue(std::uint16_t value, std::string& text);  // "&O17"; 0 gives "&O0"
void AppendHexValue(std::uint16_t value, std::string& text);    // "&H00FF"
// Operand bytes in file order, then "!" or "#".
void AppendSingleValue(const std::array<std::uint8_t, 4>& bytes, NumberStyle style, std::string& text);
void AppendDoubleValue(const std::array<std::uint8_t, 8>& bytes, NumberStyle style, std::string& text);

// The operations a token calls: each reads its operand bytes from the source (any type with
// bool Read(std::uint8_t&)) and appends the text. False when the source ends inside the operand.
template <class Source>
bool ReadWord(Source& source, std::uint16_t& value) {
  std::uint8_t low = 0;
  std::uint8_t high = 0;
  if (!source.Read(low) || !source.Read(high)) return false;
  value = static_cast<std::uint16_t>(high * 256 + low);
  return true;
}

// Renders a 16-bit operand into numberText, replacing what it held.
template <class Source>
bool ReadWordNumber(Source& source, std::string& numberText) {
  std::uint16_t value = 0;
  if (!ReadWord(source, value)) return false;
  numberText.clear();
  AppendUnsigned(value, numberText);
  return true;
}

template <class Source>
bool AppendLineRef(Source& source, std::string& text) {
  std::uint16_t value = 0;
  if (!ReadWord(source, value)) return false;
  AppendUnsigned(value, text);
  return true;
}

template <class Source>
bool AppendInteger(Source& source, std::string& text) {
  return AppendLineRef(source, text);
}

template <class Source>
bool AppendByteConst(Source& source, std::string& text) {
  std::uint8_t value = 0;
  if (!source.Read(value)) return false;
  AppendUnsigned(value, text);
  return true;
}

inline void AppendDigit(std::uint8_t token, std::string& text) {
  text.push_back(static_cast<char>('0' + (token - 0x11)));
}

template <class Source>
bool AppendOctal(Source& source, std::string& text) {
  std::uint16_t value = 0;
  if (!ReadWord(source, value)) return false;
  AppendOctalValue(value, text);
  return true;
}

template <class Source>
bool AppendHex(Source& source, std::string& text) {
  std::uint16_t value = 0;
  if (!ReadWord(source, value)) return false;
  AppendHexValue(value, text);
  return true;
}

template <class Source, std::size_t N>
bool ReadOperand(Source& source, std::array<std::uint8_t, N>& bytes) {
  for (std::uint8_t& b : bytes) {
    if (!source.Read(b)) return false;
  }
  return true;
}

template <class Source>
bool AppendSingle(Source& source, NumberStyle style, std::string& text) {
  std::array<std::uint8_t, 4> bytes{};
  if (!ReadOperand(source, bytes)) return false;
  AppendSingleValue(bytes, style, text);
  return true;
}

template <class Source>
bool AppendDouble(Source& source, NumberStyle style, std::string& text) {
  std::array<std::uint8_t, 8> bytes{};
  if (!ReadOperand(source, bytes)) return false;
  AppendDoubleValue(bytes, style, text);
  return true;
}

}  // namespace klv
