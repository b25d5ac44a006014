#pragma once
// klv-convert's own line sinks: the text on standard output, and any sink's
// lines turned from code page 437 into UTF-8 on their way.

#include <cstdio>
#include <string>

#include "convert/line_sink.h"

namespace klv {

// A program's text reaches standard output only once it is complete, as
// one piece: a damaged program writes nothing. A long text waits in a
// temporary file instead of in memory.
class StdoutSink final : public LineSink {
 public:
  StdoutSink() = default;
  ~StdoutSink() override;
  StdoutSink(const StdoutSink&) = delete;
  StdoutSink& operator=(const StdoutSink&) = delete;

  bool Open() override { return true; }
  bool TakesPlainText() const override { return false; }
  bool Begin() override { return true; }
  bool Line(std::string_view text) override;
  bool Finish() override;
  bool Discard() override;
  JobOutcome Failure() const override { return failure_; }
  // The system's text for the failure.
  std::string ErrorText() const;

 private:
  // What is held, then more, to the temporary file.
  bool Spill(std::string_view more);
  bool Fail(std::string_view step);

  std::string pending_;
  std::FILE* spill_ = nullptr;
  JobOutcome failure_;
  int error_ = 0;
};

class Utf8Sink final : public LineSink {
 public:
  explicit Utf8Sink(LineSink& inner) : inner_(inner) {}

  bool Open() override { return inner_.Open(); }
  bool TakesPlainText() const override { return inner_.TakesPlainText(); }
  bool Begin() override { return inner_.Begin(); }
  bool Line(std::string_view text) override;
  bool Finish() override { return inner_.Finish(); }
  bool Discard() override { return inner_.Discard(); }
  JobOutcome Failure() const override { return inner_.Failure(); }

 private:
  LineSink& inner_;
  std::string line_;
};

}  // namespace klv
