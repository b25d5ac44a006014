#pragma once
// One klv-convert file through the conversion job, and a whole run of them: side by side, with
// the messages and texts handed on in the order of the files.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert/text_sink.h"
#include "cli/batch_inputs.h"
#include "cli/convert_options.h"
#include "cli/convert_sinks.h"

namespace klv {

enum class FileStatus : std::uint8_t {
  kConverted,
  kSkipped,    // left as it was for a reason of its own: text already, protected, a file in the way
  kFailed,     // damaged, or a file could not be read or written
  kDuplicate,  // the same file as one before it: done once, counted once
  kNotProgram, // a file a walk found that holds no program: left alone, counted apart
};

struct FileResult {
  FileStatus status = FileStatus::kFailed;
  std::string why;      // skipped or failed: the summary's word for the reason
  std::string message;  // the line for standard error; may be empty
  std::uint64_t bytes = 0;
  // --stdout side by side: the finished text, to be written in its turn.
  std::unique_ptr<StdoutSink> heldText;
};

// holdText: with --stdout, keep the text in the result instead of writing it. decodeThreads:
// how many threads a long program is decoded on.
FileResult ConvertInput(const BatchInput& input, const ConvertOptions& options, bool holdText,
                        unsigned decodeThreads = 1);

struct BatchTotals {
  std::size_t files = 0;
  std::size_t converted = 0;
  std::size_t skipped = 0;
  std::size_t failed = 0;
  std::size_t duplicates = 0;
  std::size_t notPrograms = 0;
  std::map<std::string, std::size_t> skippedWhy;
  std::map<std::string, std::size_t> failedWhy;
  std::uint64_t bytes = 0;
};

// The last line of a run on a terminal: "12 files: 9 converted, 2 skipped (1 protected, ...), 1 failed (1 damaged)".
std::string SummaryLine(const BatchTotals& totals);

// "standard input" for "-", else the path as given (escaped where it must be: cli/message_names.h).
std::string Shown(const std::string& path);
// The message for a file that was not converted, as klv-convert reports it, with the outcome's
// reason. Empty for a converted file.
std::string NotConverted(const std::string& path, const JobOutcome& outcome);
// A line on standard error.
void Report(const std::string& line);

// The programs a walk found only as their backups stay inputs where a run converts in place and
// the backup holds a program: they are converted again from it.
void KeepBackupsToRestore(std::vector<BatchInput>& inputs, const ConvertOptions& options);

// Marks every input after the first that names the same file (same device and inode).
void MarkDuplicates(std::vector<BatchInput>& inputs);

// Converts every input with options.jobs workers; messages go to err in the order of the inputs,
// with a progress line kept below them when err is a terminal. Returns the exit status; the
// counts go to totals where given.
int ConvertAll(const std::vector<BatchInput>& inputs, const ConvertOptions& options, std::FILE* err, bool terminal,
               BatchTotals* totalsOut = nullptr);

}  // namespace klv
