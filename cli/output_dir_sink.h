#pragma once
// klv-convert --output-dir: the text goes to its own path under the output directory, and the
// program is never touched. The text is written as an unnamed file beside its place
// (convert/output_file.h) and given its name only when complete, never over an existing file.
// The directories on the way are made through the output side (on the host, without following
// a link below the output root: cli/host_job_files.h); a link in the way is an error that names it.
// An existing file there is compared with the text instead: the same text is up to date.
// In a directory the run made, a text that stays within one block is held until it is complete
// and then made under its name at once (JobOutputFiles::WriteNewFile); a file found there by then
// is compared with it as above.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/job_files.h"
#include "convert/line_sink.h"
#include "convert/output_file.h"

namespace klv {

// The lines compared with an existing file's bytes, nothing written: Finish is true when the
// file holds exactly the lines and nothing more. A difference or a failure to read is a
// Failure() that names the file as in the way.
class CompareSink final : public LineSink {
 public:
  CompareSink(JobSourceFiles& files, std::string path) : files_(files), path_(std::move(path)) {}
  ~CompareSink() override { Close(); }
  CompareSink(const CompareSink&) = delete;
  CompareSink& operator=(const CompareSink&) = delete;

  bool Open() override;
  bool TakesPlainText() const override { return false; }
  bool Line(std::string_view text) override;
  bool Finish() override;
  bool Discard() override {
    Close();
    return true;
  }
  JobOutcome Failure() const override { return failure_; }

 private:
  bool Differs();
  void Close();
  // The next block of the file into buffer_; false at its end or on a failure to read.
  bool Refill();

  JobSourceFiles& files_;
  std::string path_;
  std::optional<FileHandle> handle_;
  // The file is read a block at a time; the lines are compared with what is there.
  std::vector<std::uint8_t> buffer_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;  // the last block was the file's last
  bool readFailed_ = false;
  JobOutcome failure_;
};

class OutputDirSink final : public LineSink {
 public:
  // The text takes the mode, owner and group of model (the program), as far as the process may.
  // existing: where an existing file at path is read to be compared; without it, one is in the
  // way. dryRun: nothing is made, the lines only compared or counted.
  OutputDirSink(JobOutputFiles& files, std::string path, std::string model, JobSourceFiles* existing = nullptr,
                bool dryRun = false);

  bool Open() override;
  bool TakesPlainText() const override { return false; }
  bool Line(std::string_view text) override;
  // The lines go on as one piece: what is written or compared is the same bytes however they
  // are cut into lines.
  bool Lines(std::string_view text, std::span<const std::uint32_t> ends) override {
    return ends.empty() || Line(text);
  }
  bool Finish() override;
  bool Discard() override;
  JobOutcome Failure() const override { return failure_; }
  // Finished: the file there already held the very text.
  bool UpToDate() const { return upToDate_; }
  // Opened: a file was there to compare with.
  bool Comparing() const { return compare_.has_value(); }

 private:
  bool Failed(JobOutcome failure);
  // A file at path_ compared with the lines from now on; false when it cannot be read.
  bool StartComparing();
  // The held text outgrew a block: the file is made (or one there compared) as it would have
  // been at Open, and what is held goes to it.
  bool StopHolding();
  // The held text, complete, made under its name.
  bool WriteHeld();

  JobOutputFiles& files_;
  std::string path_;
  std::string model_;
  JobSourceFiles* existing_;
  bool dryRun_;
  OutputFile out_;
  std::optional<CompareSink> compare_;
  bool holding_ = false;  // the text collects in out_'s pending bytes, no file made yet
  bool upToDate_ = false;
  JobOutcome failure_;
};

}  // namespace klv
