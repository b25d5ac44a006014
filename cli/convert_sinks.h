#pragma once
// klv-convert's own line sinks: the text on standard output, and any sink's
// lines turned from code page 437 into UTF-8 on their way.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include <vector>

#include "convert/job_files.h"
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
  bool Lines(std::string_view text, std::span<const std::uint32_t> ends) override;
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

// The text's shape on its way to the sink: lines counted, CR LF made LF where asked, and the
// characters (code page 437) given in UTF-8 or, through iconv, in another character set.
class ShapedTextSink final : public LineSink {
 public:
  struct Shape {
    bool lf = false;
    bool utf8 = false;
    std::string encoding;  // an iconv name; empty: as the program holds them (or UTF-8)
  };
  ShapedTextSink(LineSink& inner, Shape shape, std::string shownPath);
  ~ShapedTextSink() override;
  ShapedTextSink(const ShapedTextSink&) = delete;
  ShapedTextSink& operator=(const ShapedTextSink&) = delete;

  bool Open() override;
  bool TakesPlainText() const override { return inner_.TakesPlainText(); }
  bool Line(std::string_view text) override;
  bool Lines(std::string_view text, std::span<const std::uint32_t> ends) override;
  bool Finish() override { return inner_.Finish(); }
  bool Discard() override { return inner_.Discard(); }
  JobOutcome Failure() const override { return failure_.result == JobResult::kConverted ? inner_.Failure() : failure_; }
  std::size_t Lines() const { return lines_; }

 private:
  bool Encoded(std::string_view text);

  LineSink& inner_;
  Shape shape_;
  std::string shownPath_;
  void* iconv_ = nullptr;  // iconv_t, opened only for an encoding of its own
  std::string lfLine_;
  std::string line_;
  std::vector<std::uint32_t> lineEnds_;  // of the lines in line_, for a batch reshaped
  std::size_t lines_ = 0;
  JobOutcome failure_;
};

// Whether iconv knows the character set name (code page 437 text turned into it).
bool EncodingKnown(const std::string& name);

// A sink that takes the lines and writes nothing: --list and --dry-run. Open refuses where
// one of inTheWay exists, as the text in place would.
class CountingSink final : public LineSink {
 public:
  CountingSink(JobOutputFiles* files, std::vector<std::string> inTheWay)
      : files_(files), inTheWay_(std::move(inTheWay)) {}
  bool Open() override;
  bool TakesPlainText() const override { return takesText_; }
  void TakeText() { takesText_ = true; }
  bool Line(std::string_view) override { return true; }
  bool Lines(std::string_view, std::span<const std::uint32_t>) override { return true; }
  bool Finish() override { return true; }
  bool Discard() override { return true; }
  JobOutcome Failure() const override { return failure_; }

 private:
  JobOutputFiles* files_;
  std::vector<std::string> inTheWay_;
  bool takesText_ = false;
  JobOutcome failure_;
};

}  // namespace klv
