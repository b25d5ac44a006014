#pragma once
// What the decoder reads from. A byte source has
//   bool Read(std::uint8_t& b)      next byte; false at the end
//   void StepBack()                 one byte back (after a colon, WHILE or a bare prefix)
//   std::uint64_t Position() const  offset of the next byte to read
//   bool AtEnd() const
// so the conversion job can drive the decoder over a buffered file reader and the tests over
// memory.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

namespace klv {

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

  // Bulk access for runs of tokens, strings and comments (optional; see ContiguousSource).
  std::span<const std::uint8_t> Remaining() const { return {next_, end_}; }
  void Skip(std::size_t n) { next_ += n; }

 private:
  const std::uint8_t* begin_;
  const std::uint8_t* next_;
  const std::uint8_t* end_;
  std::uint64_t base_;
};

// A byte source that can also show the bytes it has left and skip over them: strings and
// comments are then copied in runs instead of byte by byte.
template <class Source>
concept ContiguousSource = requires(Source& source, const Source& view, std::size_t n) {
  { view.Remaining() } -> std::convertible_to<std::span<const std::uint8_t>>;
  source.Skip(n);
};

}  // namespace klv
