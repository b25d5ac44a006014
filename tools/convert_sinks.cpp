#include "tools/convert_sinks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cp437.h"

namespace klv {

namespace {
// Lines collect up to this much before they are written.
constexpr std::size_t kBlock = 64u << 10;
}  // namespace

StdoutSink::~StdoutSink() {
  if (spill_ != nullptr) std::fclose(spill_);
}

bool StdoutSink::Fail(std::string_view step) {
  error_ = errno;
  failure_ = JobOutcome::IoError(error_ == ENOSPC ? DosError::kShortWrite : DosError::kAccessDenied, step,
                                 "standard output");
  pending_.clear();
  return false;
}

std::string StdoutSink::ErrorText() const { return std::strerror(error_); }

bool StdoutSink::WriteOut() {
  if (!pending_.empty() && std::fwrite(pending_.data(), 1, pending_.size(), stdout) != pending_.size()) {
    return Fail("output write");
  }
  pending_.clear();
  return true;
}

bool StdoutSink::Spill() {
  if (spill_ == nullptr) spill_ = std::tmpfile();
  if (spill_ == nullptr || std::fwrite(pending_.data(), 1, pending_.size(), spill_) != pending_.size()) {
    return Fail("output write");
  }
  pending_.clear();
  return true;
}

bool StdoutSink::Line(std::string_view text) {
  pending_.append(text);
  if (held_) return pending_.size() < kHeldInMemory || Spill();
  return pending_.size() < kBlock || WriteOut();
}

bool StdoutSink::WriteHeld() {
  if (spill_ != nullptr) {
    if (!Spill() || std::fflush(spill_) != 0) return Fail("output write");
    std::rewind(spill_);
    pending_.resize(kBlock);
    for (std::size_t got; (got = std::fread(pending_.data(), 1, kBlock, spill_)) > 0;) {
      if (std::fwrite(pending_.data(), 1, got, stdout) != got) return Fail("output write");
    }
    if (std::ferror(spill_) != 0) return Fail("output write");
    std::fclose(spill_);
    spill_ = nullptr;
    pending_.clear();
    return true;
  }
  return WriteOut();
}

bool Utf8Sink::Line(std::string_view text) {
  line_.clear();
  AppendCp437AsUtf8(line_, text);
  return inner_.Line(line_);
}

}  // namespace klv
