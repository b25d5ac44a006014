#include "tools/convert_sinks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cp437.h"

namespace klv {

namespace {
// Held in memory up to this much; a longer text goes on in a temporary file.
constexpr std::size_t kInMemory = 4u << 20;
constexpr std::size_t kCopyBlock = 64u << 10;
}  // namespace

StdoutSink::~StdoutSink() {
  if (spill_ != nullptr) std::fclose(spill_);
}

bool StdoutSink::Fail(std::string_view step) {
  error_ = errno;
  failure_ = JobOutcome::IoError(error_ == ENOSPC ? DosError::kShortWrite : DosError::kAccessDenied, step,
                                 "standard output");
  Discard();
  return false;
}

std::string StdoutSink::ErrorText() const { return std::strerror(error_); }

bool StdoutSink::Spill(std::string_view more) {
  if (spill_ == nullptr) spill_ = std::tmpfile();
  if (spill_ == nullptr || std::fwrite(pending_.data(), 1, pending_.size(), spill_) != pending_.size() ||
      std::fwrite(more.data(), 1, more.size(), spill_) != more.size()) {
    return Fail("output write");
  }
  pending_.clear();
  return true;
}

// The buffer doubles as a string does, but never past its limit.
bool StdoutSink::Line(std::string_view text) {
  const std::size_t needed = pending_.size() + text.size();
  if (needed <= kInMemory) {
    if (needed > pending_.capacity()) pending_.reserve(std::min(kInMemory, std::max(needed, 2 * pending_.capacity())));
    pending_.append(text);
    return true;
  }
  if (text.size() > kInMemory) return Spill(text);
  if (!Spill({})) return false;
  pending_.append(text);
  return true;
}

bool StdoutSink::Finish() {
  if (spill_ != nullptr) {
    if (!Spill({})) return false;
    if (std::fflush(spill_) != 0) return Fail("output write");
    std::rewind(spill_);
    pending_.resize(kCopyBlock);
    for (std::size_t got; (got = std::fread(pending_.data(), 1, kCopyBlock, spill_)) > 0;) {
      if (std::fwrite(pending_.data(), 1, got, stdout) != got) return Fail("output write");
    }
    if (std::ferror(spill_) != 0) return Fail("output write");
    std::fclose(spill_);
    spill_ = nullptr;
    pending_.clear();
    return true;
  }
  if (std::fwrite(pending_.data(), 1, pending_.size(), stdout) != pending_.size()) return Fail("output write");
  pending_.clear();
  return true;
}

bool StdoutSink::Discard() {
  pending_.clear();
  if (spill_ != nullptr) std::fclose(spill_);
  spill_ = nullptr;
  return true;
}

bool Utf8Sink::Line(std::string_view text) {
  line_ = Cp437ToUtf8(text);
  return inner_.Line(line_);
}

}  // namespace klv
