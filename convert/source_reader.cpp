/*
 * Serves a file's bytes from a block buffer and splits them into text lines. Reading past the
 * buffered bytes triggers a refill, which keeps a short tail so stepping back still works. A short
 * or failed read marks the source exhausted, stopping further refills.
 */
#include "convert/source_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace klv {

namespace {
constexpr std::size_t kBlockSize = 64 * 1024;
// Bytes of the previous block kept in front of the next one: a refill made
// by AtEnd between a read and its step back must not lose that byte.
constexpr std::size_t kKeepBack = 16;

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kEndOfText = 26;
}  // namespace

DosError FileByteSource::Open(std::string_view path) {
  // Must precede the reset, which overwrites the old handle.
  Close();
  *this = FileByteSource{};
  const DosError e = Drives().Open(path, OpenAccess::kRead, handle_);
  if (e != DosError::kNone) return e;
  open_ = true;
  buffer_.resize(kKeepBack + kBlockSize);
  return DosError::kNone;
}

DosError FileByteSource::Close() {
  if (!open_) return DosError::kNone;
  open_ = false;
  return Drives().Close(handle_);
}

bool FileByteSource::Refill() const {
  if (exhausted_ || !open_) return false;
  const std::size_t keep = std::min(kKeepBack, filled_);
  std::memmove(buffer_.data(), buffer_.data() + filled_ - keep, keep);
  // Keeps Position() unchanged: after a full first block, the start moves to 65520 and next_
  // becomes 16, still 65536.
  bufferStart_ += filled_ - keep;
  next_ = keep;
  filled_ = keep;
  std::size_t got = 0;
  readError_ = Drives().Read(handle_, buffer_.data() + keep, kBlockSize, got);
  if (readError_ != DosError::kNone) {
    exhausted_ = true;
    return false;
  }
  filled_ += got;
  // A file of exactly 65536 bytes takes a second read, which gets 0.
  if (got < kBlockSize) exhausted_ = true;
  return got > 0;
}

bool ReadTextLine(FileByteSource& source, std::string& line) {
  line.clear();
  std::uint8_t b = 0;
  if (!source.Read(b) || b == kEndOfText) return false;
  for (;;) {
    if (b == kLineFeed) return true;
    if (b == kCarriageReturn) {
      if (source.Read(b) && b != kLineFeed) source.StepBack();
      return true;
    }
    line.push_back(static_cast<char>(b));
    if (!source.Read(b)) return true;
    if (b == kEndOfText) {
      // Put back so the next call meets the mark first and returns false.
      source.StepBack();
      return true;
    }
  }
}

}  // namespace klv
