#pragma once
// The decoder's output: a line of text written through a pointer, with the blank that keeps a
// keyword from running into the name or number beside it (see kStartsWord).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/keyword_table.h"
#include "convert/numeric_constants.h"

namespace klv {
namespace decoder_detail {

// Room every piece of text but a floating constant fits in (the longest keyword is 9).
inline constexpr std::size_t kLongestPiece = 16;

// Makes room for n more characters after the first used ones, in small steps within the
// capacity and by doubling past it so that growing stays linear; returns the text's start.
char* GrowLineText(std::string& text, std::size_t used, std::size_t n, std::size_t step);

// A number below 65536 (line numbers, integer constants) at `at`, which has room for 8: five
// digits from the digit pairs, moved up by the zeros in front with one fixed-size store.
inline char* PutNumber16(char* at, std::uint32_t value) {
  const std::uint32_t top = value / 10000;
  const std::uint32_t low = value - top * 10000;
  const std::uint32_t high2 = low / 100;
  const std::uint32_t low2 = low - high2 * 100;
  const std::size_t length = 1 + std::size_t{value >= 10} + std::size_t{value >= 100} + std::size_t{value >= 1000} +
                             std::size_t{value >= 10000};
  if constexpr (std::endian::native == std::endian::little) {
    // Built in a register: digits stored byte by byte and read back as one word would wait for
    // the stores.
    std::uint16_t pairs[2];
    std::memcpy(&pairs[0], &kDigitPairs[high2 * 2], 2);
    std::memcpy(&pairs[1], &kDigitPairs[low2 * 2], 2);
    const std::uint64_t digits = (std::uint64_t{'0'} + top) | std::uint64_t{pairs[0]} << 8 | std::uint64_t{pairs[1]} << 24;
    const std::uint64_t shown = digits >> (8 * (5 - length));
    std::memcpy(at, &shown, 8);
  } else {
    char digits[5] = {static_cast<char>('0' + top)};
    std::memcpy(digits + 1, &kDigitPairs[high2 * 2], 2);
    std::memcpy(digits + 3, &kDigitPairs[low2 * 2], 2);
    std::memcpy(at, digits + 5 - length, length);
  }
  return at + length;
}

// Appends to a line through a pointer: the string grows in steps and is cut back to what was
// written when the writer goes, so a character costs a store, not a string append.
class LineWriter {
 public:
  // step: how much the text grows at a time; a whole program's writer takes large steps.
  explicit LineWriter(std::string& text, std::size_t step = 128) : text_(text), step_(step) {
    Grow(text.size(), kLongestPiece);
  }
  // A writer that starts at `used` and leaves the text's size as it is, the room past the last
  // character kept for the next writer: a text reused over and over is not cleared each time.
  struct KeepRoom {};
  LineWriter(std::string& text, std::size_t step, std::size_t used, KeepRoom) : text_(text), step_(step), keepRoom_(true) {
    Grow(used, kLongestPiece);
  }
  ~LineWriter() {
    if (!keepRoom_) text_.resize(Used());
  }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  void Reserve(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - next_) < n) Grow(Used(), n);
  }
  // After Reserve: no check.
  void Put(char c) { *next_++ = c; }
  void Put(const char* chars, std::size_t n) {
    std::memcpy(next_, chars, n);
    next_ += n;
  }
  void Put(std::string_view chars) { Put(chars.data(), chars.size()); }
  // A run of at most 16 characters from a buffer with at least 16 readable: one fixed-size copy.
  void PutShort(const char* chars, std::size_t n) {
    std::memcpy(next_, chars, 16);
    next_ += n;
  }
  // The same for at most N characters from a buffer with N readable.
  template <std::size_t N>
  void PutFixed(const char* chars, std::size_t n) {
    std::memcpy(next_, chars, N);
    next_ += n;
  }
  std::size_t Room() const { return static_cast<std::size_t>(limit_ - next_); }

  // The blank between two pieces that would otherwise merge (see kStartsWord); a piece of token
  // text calls Join with its head before it is written and EndWith with its tail after.
  void Join(std::uint8_t head) {
    *next_ = ' ';
    next_ += (tail_ & head) != 0 ? 1 : 0;
  }
  void EndWith(std::uint8_t tail) { tail_ = tail; }

  // Copies simple tokens from bytes until one is not simple or count are done; returns how many
  // were copied. Needs room for 10 characters a byte (a blank and 9) and the last slot's 16.
  template <class Slots>
  std::size_t PutSimpleRun(const std::uint8_t* bytes, std::size_t count, const Slots& slots) {
    char* next = next_;
    std::uint8_t tail = tail_;
    std::size_t i = 0;
    for (; i < count; ++i) {
      const auto& slot = slots[bytes[i]];
      if (slot.simple == 0) break;
      // The blank and the advance come from the bytes alone, off the chain of output positions.
      const std::size_t blank = (tail & slot.head) != 0 ? 1 : 0;
      *next = ' ';
      std::memcpy(next + blank, &slot, sizeof slot);
      next += blank + slot.length;
      tail = slot.tail;
    }
    next_ = next;
    tail_ = tail;
    return i;
  }
  // Formats straight into the line (after Reserve of kNumberBufferSize).
  void PutUnsigned(std::uint32_t value) {
    if (value > 0xFFFF) [[unlikely]] {
      next_ += FormatUnsigned(value, next_);
      return;
    }
    next_ = PutNumber16(next_, value);
  }
  // A keyword from its padded slot: a fixed-size copy, then the pointer moves by its length.
  void Put(const PaddedKeyword& keyword) {
    if (keyword.length == 0) return;
    Join(keyword.head);
    std::memcpy(next_, keyword.text, sizeof keyword.text);
    next_ += keyword.length;
    tail_ = keyword.tail;
  }
  template <class Slot>
  void PutSlot(const Slot& slot) {
    Join(slot.head);
    std::memcpy(next_, &slot, sizeof slot);
    next_ += slot.length;
    tail_ = slot.tail;
  }

  // For a loop that writes many pieces itself (after Reserve): where the next character goes
  // and the tail before it, and both again once it is done.
  char* Cursor() const { return next_; }
  std::uint8_t Tail() const { return tail_; }
  void MoveTo(char* next, std::uint8_t tail) {
    next_ = next;
    tail_ = tail;
  }

  std::size_t Size() const { return Used(); }
  void Truncate(std::size_t size) { next_ = text_.data() + size; }

 private:
  std::size_t Used() const { return static_cast<std::size_t>(next_ - text_.data()); }
  // Only the string goes out to the growing function, never the writer, so the compiler may keep
  // the writer's pointers in registers.
  void Grow(std::size_t used, std::size_t n) {
    char* const start = GrowLineText(text_, used, n, step_);
    next_ = start + used;
    limit_ = start + text_.size();
  }

  std::string& text_;
  std::size_t step_;
  char* next_ = nullptr;
  char* limit_ = nullptr;
  std::uint8_t tail_ = 0;
  bool keepRoom_ = false;
};

}  // namespace decoder_detail
}  // namespace klv
