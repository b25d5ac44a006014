#pragma once
// klv-convert's own line sinks: the text on standard output, and any sink's
// lines turned from code page 437 into UTF-8 on their way.

#include <cstdio>
#include <string>

#include "convert/line_sink.h"

namespace klv {

// The text on standard output. Every line decoded reaches it, also the lines
// before the place where a damaged program breaks (the message that follows
// says where); a program that is not converted at all writes nothing.
// Written in blocks as it comes, or, for a held sink, kept (in memory up to
// a limit, then in a temporary file) until WriteHeld, so that texts made side
// by side reach standard output in order.
class StdoutSink final : public LineSink {
 public:
  static constexpr std::size_t kHeldInMemory = 256u << 10;
  // What all held sinks together keep in memory; beyond it, they spill.
  static constexpr std::size_t kAllHeldInMemory = 16u << 20;
  explicit StdoutSink(bool held = false) : held_(held) {}
  ~StdoutSink() override;
  StdoutSink(const StdoutSink&) = delete;
  StdoutSink& operator=(const StdoutSink&) = delete;

  bool Open() override { return true; }
  bool TakesPlainText() const override { return false; }
  bool Line(std::string_view text) override;
  bool Finish() override;
  // The lines so far stay: standard output cannot take back what it has.
  bool Discard() override { return Finish(); }
  JobOutcome Failure() const override { return failure_; }
  // A held sink's text onto standard output.
  bool WriteHeld();

 private:
  bool WriteOut();
  // What is held, to the temporary file.
  bool Spill();
  bool Fail(JobStep step);
  // What is held in memory, in the count of all held sinks.
  void Count();
  // What is held in memory, given up and no longer counted.
  void Release();

  bool held_;
  std::string pending_;
  std::size_t counted_ = 0;  // of pending_, in the count of all held sinks
  std::FILE* spill_ = nullptr;
  JobOutcome failure_;
};

class Utf8Sink final : public LineSink {
 public:
  explicit Utf8Sink(LineSink& inner) : inner_(inner) {}

  bool Open() override { return inner_.Open(); }
  bool TakesPlainText() const override { return inner_.TakesPlainText(); }
  bool Line(std::string_view text) override;
  bool Finish() override { return inner_.Finish(); }
  bool Discard() override { return inner_.Discard(); }
  JobOutcome Failure() const override { return inner_.Failure(); }

 private:
  LineSink& inner_;
  std::string line_;
};

}  // namespace klv
