#pragma once
// A Pascal-style string of at most N single-byte characters. Every assignment
// and append cuts the result to the capacity, which is what the fixed fields
// of the settings file and the screen texts rely on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace klv {

template <std::size_t N>
class CountedString {
  static_assert(N >= 1 && N <= 255, "a counted string's length fits one byte");

 public:
  static constexpr std::size_t kCapacity = N;

  constexpr CountedString() = default;
  constexpr CountedString(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose
  constexpr CountedString(const char* text) : CountedString(std::string_view(text)) {}
  CountedString(const std::string& text) : CountedString(std::string_view(text)) {}  // NOLINT

  constexpr void Assign(std::string_view text) {
    length_ = 0;
    Append(text);
  }
  constexpr void Append(std::string_view text) {
    for (char c : text) {
      if (length_ == N) break;
      chars_[length_++] = c;
    }
  }
  constexpr void Append(char c) {
    if (length_ < N) chars_[length_++] = c;
  }
  constexpr void Clear() { length_ = 0; }

  constexpr std::size_t Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  constexpr std::string_view View() const { return {chars_.data(), length_}; }
  std::string Str() const { return std::string(View()); }
  constexpr operator std::string_view() const { return View(); }  // NOLINT
  constexpr char operator[](std::size_t i) const { return chars_[i]; }

  // The raw field as stored: the length byte and all N character bytes.
  constexpr const std::array<char, N>& Chars() const { return chars_; }

  friend constexpr bool operator==(const CountedString& a, std::string_view b) { return a.View() == b; }

 private:
  std::uint8_t length_ = 0;
  std::array<char, N> chars_{};
};

}  // namespace klv
