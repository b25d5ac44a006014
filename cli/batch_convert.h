#pragma once
// One klv-convert file through the conversion job, and a whole run of them: side by side, with
// the messages and texts handed on in the order of the files.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/text_sink.h"
#include "cli/batch_inputs.h"
#include "cli/convert_options.h"
#include "cli/convert_sinks.h"

namespace klv {

enum class FileStatus : std::uint8_t {
  kConverted,  // --list: looked at; --restore: restored; --dry-run: would be converted
  kUpToDate,   // the text there is already the one it would get
  kSkipped,    // not a program to convert: text already, not a program, a backup to keep
  kFailed,     // a program not converted: damaged, protected, in the way, unreadable, unwritable
  kDuplicate,  // the same file as one before it: done once, counted once
  kNotProgram, // a file a walk found that holds no program: left alone, counted apart
};

// Which runs show a message: a failure always, a notice unless -q, a success only with -v.
enum class MessageLevel : std::uint8_t { kSuccess, kNotice, kFailure };

struct FileResult {
  FileStatus status = FileStatus::kFailed;
  std::string why;      // skipped or failed: the summary's word for the reason
  std::string message;  // the line for standard error; may be empty
  MessageLevel level = MessageLevel::kFailure;
  std::string notes;    // notices after the message (lines a loader would cut short), or empty
  std::string answer;   // --list and --dry-run: the file's line for standard output
  std::uint64_t bytes = 0;
  // --stdout side by side: the finished text, to be written in its turn.
  std::unique_ptr<StdoutSink> heldText;
};

class OutputTree;

// holdText: with --stdout, keep the text in the result instead of writing it. decodeThreads:
// how many threads a long program is decoded on. tree: the run's output directory, shared by
// its files (options.outputDir), where there is one.
FileResult ConvertInput(const BatchInput& input, const ConvertOptions& options, bool holdText,
                        unsigned decodeThreads = 1, OutputTree* tree = nullptr);

struct BatchTotals {
  std::size_t files = 0;
  std::size_t converted = 0;
  std::size_t upToDate = 0;
  std::size_t skipped = 0;
  std::size_t failed = 0;
  std::size_t duplicates = 0;
  std::size_t notPrograms = 0;
  std::map<std::string, std::size_t> skippedWhy;
  std::map<std::string, std::size_t> failedWhy;
  std::uint64_t bytes = 0;
};

// The last line of a run, after "klv-convert: ": "12 files: 9 converted, 1 up to date,
// 1 not converted (1 damaged), 1 left alone (1 text already)"; in the words of the mode.
std::string SummaryLine(const BatchTotals& totals, RunMode mode = RunMode::kConvert);

// "standard input" for "-", else the path as given (escaped where it must be: cli/message_names.h).
std::string Shown(const std::string& path);
// "klv-convert: FILE: reason" (FILE as Shown writes it).
std::string FileMessage(const std::string& path, std::string_view reason);
// The message for a file that was not converted: "klv-convert: FILE: reason", in plain words,
// with what to do where something can be done. Empty for a converted file.
std::string NotConverted(const std::string& path, const JobOutcome& outcome);
// Its reason alone: "protected; --unprotect converts it".
std::string NotConvertedReason(const std::string& path, const JobOutcome& outcome);
// A line on standard error.
void Report(const std::string& line);

// The programs a walk found only as their backups stay inputs where a run converts in place and
// the backup holds a program: they are converted again from it.
void KeepBackupsToRestore(std::vector<BatchInput>& inputs, const ConvertOptions& options);

// Marks every input after the first that names the same file (same device and inode).
void MarkDuplicates(std::vector<BatchInput>& inputs);

// Converts every input with options.jobs workers; messages go to err in the order of the inputs,
// as options.verbosity lets them, with a progress line kept below them when err is a terminal,
// and the summary line last (unless quiet). --list and --dry-run answers go to standard output.
// Returns the exit status: 0 when no program failed; the counts go to totals where given.
int ConvertAll(const std::vector<BatchInput>& inputs, const ConvertOptions& options, std::FILE* err, bool terminal,
               BatchTotals* totalsOut = nullptr);

}  // namespace klv
