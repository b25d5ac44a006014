#pragma once
// A source with only the plain byte interface, so that the decoder reads it one byte at a time
// through its own loop, never the tight loop of the runs: the reference the runs are held to.

#include <cstddef>
#include <cstdint>

#include "tests/test_machine.h"

namespace klv::test {

class ByteAtATime {
 public:
  // base: the file offset of the first byte.
  explicit ByteAtATime(const Bytes& bytes, std::uint64_t base = 0) : bytes_(&bytes), base_(base) {}
  bool Read(std::uint8_t& b) {
    if (next_ == bytes_->size()) return false;
    b = (*bytes_)[next_++];
    return true;
  }
  void StepBack() { --next_; }
  std::uint64_t Position() const { return base_ + next_; }
  bool AtEnd() const { return next_ == bytes_->size(); }

 private:
  const Bytes* bytes_;
  std::uint64_t base_;
  std::size_t next_ = 0;
};

}  // namespace klv::test
