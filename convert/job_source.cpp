#include "convert/job_source.h"

#include <algorithm>
#include <cstring>

#include "convert/protection.h"

namespace klv {

namespace {
constexpr std::size_t kBlockSize = 64 * 1024;

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kEndOfText = 26;
}  // namespace

DosError JobSource::Open(JobSourceFiles& files, std::string_view path) {
  Close();
  buffer_.clear();
  next_ = 0;
  filled_ = 0;
  bufferStart_ = 0;
  exhausted_ = false;
  readError_ = DosError::kNone;
  unprotecting_ = false;
  cryptIndex_ = 0;
  heldBack_.reset();
  files_ = &files;
  const DosError e = files.OpenRead(path, handle_);
  if (e != DosError::kNone) return e;
  open_ = true;
  return DosError::kNone;
}

void JobSource::Close() {
  if (!open_) return;
  open_ = false;
  files_->Close(handle_);
}

bool JobSource::Refill() {
  if (exhausted_ || !open_) return false;
  Fill(kBlockSize);
  return next_ < filled_;
}

std::span<const std::uint8_t> JobSource::Window(std::size_t want) {
  if (filled_ - next_ < want && !exhausted_ && open_) Fill(want);
  return {buffer_.data() + next_, filled_ - next_};
}

// The bytes not yet read move to the front; those before them are done with.
void JobSource::Fill(std::size_t want) {
  if (filled_ > next_) std::memmove(buffer_.data(), buffer_.data() + next_, filled_ - next_);
  bufferStart_ += next_;
  filled_ -= next_;
  next_ = 0;
  const std::size_t size = std::max(want, kBlockSize);
  if (buffer_.size() < size) buffer_.resize(size);
  // A byte held back takes a place of its own.
  while (!exhausted_ && filled_ + (heldBack_ ? 1 : 0) < buffer_.size()) ReadBlock();
}

void JobSource::ReadBlock() {
  std::size_t at = filled_;
  if (heldBack_) buffer_[at++] = *heldBack_;
  heldBack_.reset();
  const std::size_t room = buffer_.size() - at;
  std::size_t got = 0;
  readError_ = files_->Read(handle_, buffer_.data() + at, room, got);
  if (readError_ != DosError::kNone) got = 0;
  exhausted_ = readError_ != DosError::kNone || got < room;
  std::size_t count = at + got - filled_;
  if (unprotecting_ && count > 0) {
    if (!exhausted_) {
      heldBack_ = buffer_[filled_ + count - 1];
      --count;
    } else if (buffer_[filled_ + count - 1] == kProtectedEndMark) {
      --count;
    }
    Unprotect(filled_, count);
  }
  filled_ += count;
}

void JobSource::StartUnprotecting() {
  unprotecting_ = true;
  std::size_t count = filled_ - next_;
  if (count > 0 && !exhausted_) {
    heldBack_ = buffer_[filled_ - 1];
    --count;
  } else if (count > 0 && buffer_[filled_ - 1] == kProtectedEndMark) {
    --count;
  }
  filled_ = next_ + count;
  Unprotect(next_, count);
}

void JobSource::Unprotect(std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) buffer_[i] = DecryptProtectedByte(buffer_[i], cryptIndex_++);
}

bool ReadTextLine(JobSource& source, std::string& line) {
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
      source.StepBack();
      return true;
    }
  }
}

}  // namespace klv
