#include "cli/convert_sinks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>
#include <utility>

#include "platform/text/cp437.h"
#include "platform/drives/host_tree.h"

namespace klv {

namespace {
// Lines collect up to this much before they are written.
constexpr std::size_t kBlock = 64u << 10;
// The bytes all held sinks keep in memory: a thousand texts waiting behind a long one would
// otherwise hold a quarter of a megabyte each.
std::atomic<std::size_t> g_heldInMemory{0};

bool HeldMemoryLeft() { return g_heldInMemory.load(std::memory_order_relaxed) <= StdoutSink::kAllHeldInMemory; }
// A held sink adds to that count in steps of this much, not at every line: the threads would
// otherwise queue for the counter.
constexpr std::size_t kCountStep = 16u << 10;
}  // namespace

StdoutSink::~StdoutSink() {
  Release();
  if (spill_ != nullptr) std::fclose(spill_);
}

void StdoutSink::Count() {
  g_heldInMemory.fetch_add(pending_.size() - counted_, std::memory_order_relaxed);
  counted_ = pending_.size();
}

void StdoutSink::Release() {
  g_heldInMemory.fetch_sub(counted_, std::memory_order_relaxed);
  counted_ = 0;
  std::string().swap(pending_);
}

// A finished text waits for its turn in no more memory than it takes, or in its spill file.
bool StdoutSink::Finish() {
  if (!held_) return WriteOut();
  Count();
  if (HeldMemoryLeft()) {
    pending_.shrink_to_fit();
    return true;
  }
  if (!Spill()) return false;
  Release();
  return true;
}

bool StdoutSink::Fail(JobStep step) {
  const int error = errno;
  failure_ = JobOutcome::IoError(IsDiskFull(error) ? DosError::kShortWrite : FromErrno(error), step,
                                 "standard output");
  failure_.reason = std::strerror(error);
  Release();
  return false;
}

bool StdoutSink::WriteOut() {
  if (!pending_.empty() && std::fwrite(pending_.data(), 1, pending_.size(), stdout) != pending_.size()) {
    return Fail(JobStep::kOutputWrite);
  }
  pending_.clear();
  return true;
}

bool StdoutSink::Spill() {
  if (pending_.empty()) return true;
  if (spill_ == nullptr) spill_ = std::tmpfile();
  if (spill_ == nullptr || std::fwrite(pending_.data(), 1, pending_.size(), spill_) != pending_.size()) {
    return Fail(JobStep::kOutputWrite);
  }
  g_heldInMemory.fetch_sub(counted_, std::memory_order_relaxed);
  counted_ = 0;
  pending_.clear();
  return true;
}

bool StdoutSink::Line(std::string_view text) {
  pending_.append(text);
  if (!held_) return pending_.size() < kBlock || WriteOut();
  if (pending_.size() - counted_ < kCountStep) return true;
  Count();
  return (pending_.size() < kHeldInMemory && HeldMemoryLeft()) || Spill();
}

// A batch as large as a block goes out from where it is, after what waits before it: no copy.
// A held sink counts and spills line by line, so that all of them stay within their memory.
bool StdoutSink::Lines(std::string_view text, std::span<const std::uint32_t> ends) {
  if (held_) return LineSink::Lines(text, ends);
  if (pending_.size() + text.size() < kBlock) return Line(text);
  if (!WriteOut()) return false;
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() || Fail(JobStep::kOutputWrite);
}

bool StdoutSink::WriteHeld() {
  if (spill_ != nullptr) {
    if (!Spill() || std::fflush(spill_) != 0) return Fail(JobStep::kOutputWrite);
    std::rewind(spill_);
    pending_.resize(kBlock);
    for (std::size_t got; (got = std::fread(pending_.data(), 1, kBlock, spill_)) > 0;) {
      if (std::fwrite(pending_.data(), 1, got, stdout) != got) return Fail(JobStep::kOutputWrite);
    }
    if (std::ferror(spill_) != 0) return Fail(JobStep::kOutputWrite);
    std::fclose(spill_);
    spill_ = nullptr;
    Release();
    return true;
  }
  const bool written = WriteOut();
  Release();
  return written;
}

bool Utf8Sink::Line(std::string_view text) {
  line_.clear();
  AppendCp437AsUtf8(line_, text);
  return inner_.Line(line_);
}

}  // namespace klv

namespace klv {

namespace {
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);
}  // namespace

bool EncodingKnown(const std::string& name) {
  const iconv_t cd = ::iconv_open(name.c_str(), "CP437");
  if (cd == kNoIconv) return false;
  ::iconv_close(cd);
  return true;
}

ShapedTextSink::ShapedTextSink(LineSink& inner, Shape shape, std::string shownPath)
    : inner_(inner), shape_(std::move(shape)), shownPath_(std::move(shownPath)) {}

ShapedTextSink::~ShapedTextSink() {
  if (iconv_ != nullptr) ::iconv_close(static_cast<iconv_t>(iconv_));
}

bool ShapedTextSink::Open() {
  if (!shape_.encoding.empty()) {
    const iconv_t cd = ::iconv_open(shape_.encoding.c_str(), "CP437");
    if (cd == kNoIconv) {
      failure_ = JobOutcome::IoError(DosError::kAccessDenied, JobStep::kOutputWrite, shownPath_);
      failure_.reason = "no character set " + shape_.encoding;
      return false;
    }
    iconv_ = cd;
  }
  return inner_.Open();
}

// Through iconv into line_; false for a character the set does not have.
bool ShapedTextSink::Encoded(std::string_view text) {
  const auto cd = static_cast<iconv_t>(iconv_);
  line_.resize(text.size() * 4 + 16);
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* out = line_.data();
  std::size_t outLeft = line_.size();
  while (inLeft > 0) {
    if (::iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) break;
    if (errno != E2BIG) return false;
    const std::size_t used = line_.size() - outLeft;
    line_.resize(line_.size() * 2);
    out = line_.data() + used;
    outLeft = line_.size() - used;
  }
  line_.resize(line_.size() - outLeft);
  return true;
}

bool ShapedTextSink::Line(std::string_view text) {
  ++lines_;
  if (shape_.lf && text.ends_with("\r\n")) {
    lfLine_.assign(text.substr(0, text.size() - 2));
    lfLine_ += '\n';
    text = lfLine_;
  }
  if (shape_.utf8) {
    line_.clear();
    AppendCp437AsUtf8(line_, text);
    text = line_;
  } else if (iconv_ != nullptr) {
    if (!Encoded(text)) {
      inner_.Discard();
      failure_ = JobOutcome::IoError(DosError::kAccessDenied, JobStep::kOutputWrite, shownPath_);
      failure_.reason = "line " + std::to_string(lines_) + " holds a character that " + shape_.encoding + " does not have";
      return false;
    }
    text = line_;
  }
  return inner_.Line(text);
}

// A batch reshaped at once, with its lines' new ends; one with a character set of its own goes
// line by line, so that a failure names its line.
bool ShapedTextSink::Lines(std::string_view text, std::span<const std::uint32_t> ends) {
  if (iconv_ != nullptr) return LineSink::Lines(text, ends);
  lines_ += ends.size();
  if (!shape_.lf && !shape_.utf8) return inner_.Lines(text, ends);
  line_.clear();
  lineEnds_.clear();
  std::size_t start = 0;
  for (const std::uint32_t end : ends) {
    std::string_view line = text.substr(start, end - start);
    start = end;
    const bool toLf = shape_.lf && line.ends_with("\r\n");
    if (toLf) line.remove_suffix(2);
    if (shape_.utf8) {
      AppendCp437AsUtf8(line_, line);
    } else {
      line_.append(line);
    }
    if (toLf) line_ += '\n';
    lineEnds_.push_back(static_cast<std::uint32_t>(line_.size()));
  }
  return inner_.Lines(line_, lineEnds_);
}

bool CountingSink::Open() {
  for (const std::string& path : inTheWay_) {
    if (files_ != nullptr && files_->Exists(path)) {
      failure_ = JobOutcome::Refused(path, DosError::kFileExists);
      return false;
    }
  }
  return true;
}

}  // namespace klv
