#include "cli/batch_convert.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include "convert/conversion_job.h"
#include "convert/restore_sink.h"
#include "cli/host_job_files.h"
#include "cli/host_paths.h"
#include "platform/drives/host_unnamed_file.h"
#include "convert/ordered_work.h"
#include "cli/message_names.h"
#include "cli/descriptor_budget.h"
#include "cli/output_dir_sink.h"
#include "cli/stop_signals.h"

namespace klv {

namespace {


// The summary's word for why a file was left, and whether that counts as skipped or failed.
std::pair<FileStatus, std::string> Classify(const JobOutcome& outcome) {
  switch (outcome.result) {
    case JobResult::kConverted: return {FileStatus::kConverted, {}};
    case JobResult::kRefused:
      if (outcome.error == DosError::kFileExists) return {FileStatus::kSkipped, "already there"};
      return {FileStatus::kFailed, "not writable"};
    case JobResult::kPlainText: return {FileStatus::kSkipped, "text already"};
    case JobResult::kProtected: return {FileStatus::kSkipped, "protected"};
    case JobResult::kDamaged: return {FileStatus::kFailed, "damaged"};
    case JobResult::kInterrupted: return {FileStatus::kSkipped, "interrupted"};
    case JobResult::kIoError: break;
  }
  return {FileStatus::kFailed, IsSourceStep(outcome.step) ? "unreadable" : "not writable"};
}

// One line for each line of the text that a loader would cut short (the first ones, then how
// many more), after the message before them.
void AddBreaks(std::string& message, const std::string& shown, const LoaderBreaks& breaks) {
  const auto add = [&message](const std::string& line) { message += (message.empty() ? "" : "\n") + line; };
  for (const LoaderBreak& b : breaks.first) {
    add(shown + " line " + std::to_string(b.line) + ": holds " + LoaderBreakText(b.byte));
  }
  if (breaks.count > breaks.first.size()) {
    add(shown + ": " + std::to_string(breaks.count - breaks.first.size()) +
        " more lines hold a carriage return, line feed or Ctrl-Z");
  }
}

// The one sink a file's text goes to.
struct FileSink {
  std::unique_ptr<StdoutSink> toStdout;  // a held text is handed on in the result
  std::unique_ptr<LineSink> toFile;
  bool restoring = false;  // the text is made again from the backup a killed run left
  LineSink& Target() { return toStdout ? static_cast<LineSink&>(*toStdout) : *toFile; }
};

// Standard output, a file under the output directory, the text made again from the backup, or
// the text in place of the program.
FileSink MakeFileSink(const BatchInput& input, const ConvertOptions& options, HostJobFiles& files,
                      const SidePaths& sides, bool holdText) {
  FileSink made;
  if (options.toStdout) {
    made.toStdout = std::make_unique<StdoutSink>(holdText);
  } else if (!input.outputPath.empty()) {
    made.toFile = std::make_unique<OutputDirSink>(files, input.outputPath, input.path);
  } else if (IsLeftAsBackup(files, files, input.path, sides.backup, options.unprotect)) {
    made.toFile = std::make_unique<RestoreSink>(files, input.path, sides.backup);
    made.restoring = true;
  } else {
    made.toFile = std::make_unique<TextSink>(files, input.path, sides);
  }
  return made;
}

// One line for each line of the text longer than GW-BASIC loads (the first ones, then how many
// more), after the message before them.
void AddLongLines(std::string& message, const std::string& shown, const LongLines& lines) {
  const auto add = [&message](const std::string& line) { message += (message.empty() ? "" : "\n") + line; };
  for (const LongLine& l : lines.first) {
    add("klv-convert: " + shown + ": line " + std::to_string(l.line) + " " + LongLineText(l.length));
  }
  if (lines.count > lines.first.size()) {
    add("klv-convert: " + shown + ": " + std::to_string(lines.count - lines.first.size()) +
        " more lines are longer than GW-BASIC loads");
  }
}

}  // namespace

std::string Shown(const std::string& path) {
  return path == "-" ? std::string("standard input") : NameInMessage(path);
}

std::string NotConverted(const std::string& path, const JobOutcome& outcome) {
  const std::string& reason = outcome.reason;
  switch (outcome.result) {
    case JobResult::kConverted:
      return {};
    case JobResult::kRefused:
      if (outcome.error == DosError::kFileExists) {
        return path + " skipped: " + QuotedInMessage(outcome.path) + " already exists";
      }
      return "Cannot WRITE File " + QuotedInMessage(outcome.path) + ": " + reason;
    case JobResult::kPlainText:
      return path + " is already converted";
    case JobResult::kProtected:
      return path + " is \"PROTECTED\".!!!";
    case JobResult::kDamaged:
      if (outcome.damage == Damage::kTooLong) {
        return path + " is damaged: the line that starts at byte " + std::to_string(outcome.damagedAt) +
               " runs past 64 KiB";
      }
      return path + " is damaged: it ends inside the line that starts at byte " + std::to_string(outcome.damagedAt);
    case JobResult::kInterrupted:
      return path + " interrupted: left as it was";
    case JobResult::kIoError:
      break;
  }
  const std::string named = outcome.path == "-" ? QuotedInMessage(Shown(outcome.path)) : QuotedInMessage(outcome.path);
  if (IsSourceStep(outcome.step)) return "Cannot READ File " + named + ": " + reason;
  if (outcome.step == JobStep::kRenameText) return "Cannot RENAME File " + named + ": " + reason;
  return "Cannot WRITE File " + named + ": " + reason;
}

// In one write: the lines of runs that share standard error do not run into each other.
void Report(const std::string& line) {
  const std::string whole = line + '\n';
  std::fwrite(whole.data(), 1, whole.size(), stderr);
}

FileResult ConvertInput(const BatchInput& input, const ConvertOptions& options, bool holdText,
                        unsigned decodeThreads) {
  FileResult result;
  const std::string& path = input.path;
  if (!input.problem.empty()) {
    result.status = input.unreadable ? FileStatus::kFailed : FileStatus::kSkipped;
    result.why = input.unreadable ? "unreadable" : "not a program file";
    result.message = input.problem;
    return result;
  }
  if (!input.sameAs.empty()) {
    result.status = FileStatus::kDuplicate;
    result.message = Shown(path) + " skipped: the same file as " + Shown(input.sameAs);
    return result;
  }
  if (StopRequested()) {
    result.status = FileStatus::kSkipped;
    result.why = "interrupted";
    return result;
  }
  result.bytes = input.size;
  const ConversionRequest request{
      path, DecodeOptions{.numbers = options.numbers}, options.unprotect, {}, decodeThreads};
  HostJobFiles files(options.toStdout ? std::string() : options.outputDir, options.unnamedFiles);
  StopOnSignal quiet;
  const SidePaths sides = SideNamesOf(path);
  FileSink made = MakeFileSink(input, options, files, sides, holdText);
  const bool restoring = made.restoring;
  Utf8Sink utf8(made.Target());
  LineSink& sink = options.utf8 ? static_cast<LineSink&>(utf8) : made.Target();
  ConversionRequest job = request;
  if (restoring) job.sourcePath = sides.backup;
  const JobOutcome outcome = ConversionJob(job, files, files, sink, quiet);
  const auto [status, why] = Classify(outcome);
  result.status = status;
  result.why = why;
  if (holdText && made.toStdout) result.heldText = std::move(made.toStdout);
  if (status == FileStatus::kConverted) {
    if (restoring) {
      result.message = Shown(path) + " was missing: converted again from " + Shown(sides.backup);
    } else if (!options.toStdout) {
      result.message = input.outputPath.empty()
                           ? Shown(path) + " converted; the tokenized program is " + Shown(sides.backup)
                           : Shown(path) + " converted into " + Shown(input.outputPath);
    }
    AddBreaks(result.message, Shown(path), outcome.breaks);
    AddLongLines(result.message, Shown(path), outcome.longLines);
    return result;
  }
  result.message = NotConverted(Shown(restoring ? sides.backup : path), outcome);
  if (outcome.result == JobResult::kPlainText && path == "-" && files.BytesRead() == 0) {
    result.why = "empty";
    result.message = "standard input is empty: it holds no program";
  }
  // Standard output keeps the lines before the damage.
  if (options.toStdout) AddBreaks(result.message, Shown(path), outcome.breaks);
  if (options.toStdout) AddLongLines(result.message, Shown(path), outcome.longLines);
  return result;
}

void KeepBackupsToRestore(std::vector<BatchInput>& inputs, const ConvertOptions& options) {
  const bool inPlace = !options.toStdout && !options.verify && options.outputDir.empty();
  HostJobFiles files;
  std::erase_if(inputs, [&](const BatchInput& input) {
    return input.leftAsBackup &&
           (!inPlace || !IsLeftAsBackup(files, files, input.path, SideNamesOf(input.path).backup, options.unprotect));
  });
}

// In place one file is converted once, whatever its names. Into an output directory each name
// has a text of its own (hard links of a snapshot): only the same file for the same text is
// one input.
void MarkDuplicates(std::vector<BatchInput>& inputs) {
  // The inputs stay where they are: the keys look into them, the values are their places.
  std::map<std::tuple<std::uint64_t, std::uint64_t, std::string_view>, std::size_t> seen;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    BatchInput& input = inputs[i];
    if (!input.problem.empty() || input.path == "-") continue;
    if (!input.identified) {
      struct stat info {};
      if (StatAnyLength(input.path, info) != 0) continue;
      input.size = static_cast<std::uint64_t>(info.st_size);
      input.device = static_cast<std::uint64_t>(info.st_dev);
      input.inode = static_cast<std::uint64_t>(info.st_ino);
    }
    const auto [at, fresh] = seen.emplace(std::make_tuple(input.device, input.inode, std::string_view(input.outputPath)), i);
    if (!fresh) input.sameAs = inputs[at->second].path;
  }
}

std::string SummaryLine(const BatchTotals& totals) {
  auto reasons = [](const std::map<std::string, std::size_t>& why) {
    std::string text;
    for (const auto& [word, count] : why) text += (text.empty() ? " (" : ", ") + std::to_string(count) + " " + word;
    return text.empty() ? text : text + ")";
  };
  std::string line = std::to_string(totals.files) + (totals.files == 1 ? " file: " : " files: ") +
                     std::to_string(totals.converted) + " converted, " + std::to_string(totals.skipped) + " skipped" +
                     reasons(totals.skippedWhy) + ", " + std::to_string(totals.failed) + " failed" +
                     reasons(totals.failedWhy);
  if (totals.duplicates > 0) line += ", " + std::to_string(totals.duplicates) + " given twice";
  return line;
}

namespace {

// The progress line on a terminal: rewritten in place, cleared before each message, at most ten
// times a second.
class Progress {
 public:
  Progress(std::FILE* err, bool shown, std::size_t files)
      : err_(err), shown_(shown), files_(files), start_(std::chrono::steady_clock::now()) {}

  void Message(const std::string& line) {
    Clear();
    const std::string whole = line + '\n';
    std::fwrite(whole.data(), 1, whole.size(), err_);
    drawn_ = false;
  }
  void Done(std::size_t done, std::uint64_t bytes) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && done < files_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0;
    Clear();
    std::fprintf(err_, "klv-convert: %zu of %zu files, %.1f MB/s", done, files_, rate);
    std::fflush(err_);
    drawn_ = true;
    lastDrawn_ = now;
  }
  void Clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", err_);
    drawn_ = false;
  }

 private:
  std::FILE* err_;
  bool shown_;
  std::size_t files_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
  bool drawn_ = false;
};

void Count(BatchTotals& totals, const FileResult& result) {
  ++totals.files;
  totals.bytes += result.bytes;
  switch (result.status) {
    case FileStatus::kConverted: ++totals.converted; break;
    case FileStatus::kSkipped: ++totals.skipped; ++totals.skippedWhy[result.why]; break;
    case FileStatus::kFailed: ++totals.failed; ++totals.failedWhy[result.why]; break;
    case FileStatus::kDuplicate: --totals.files; ++totals.duplicates; break;
  }
}

}  // namespace

int ConvertAll(const std::vector<BatchInput>& inputs, const ConvertOptions& options, std::FILE* err, bool terminal,
               BatchTotals* totalsOut) {
  const unsigned jobs = options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  // Held texts and open files side by side stay within the descriptors the process may open.
  const unsigned workers =
      inputs.size() > 1 ? WorkersWithin(jobs, FreeDescriptors(DescriptorsOf(jobs, options.toStdout)), options.toStdout)
                        : jobs;
  const bool sideBySide = workers > 1 && inputs.size() > 1;
  Progress progress(err, terminal && inputs.size() > 1, inputs.size());
  BatchTotals totals;
  std::size_t done = 0;
  RunInOrder<FileResult>(
      inputs.size(), workers, kHeldPerWorker * workers,
      // Files side by side, or one file's records.
      [&](std::size_t i) { return ConvertInput(inputs[i], options, sideBySide, sideBySide ? 1 : jobs); },
      [&](std::size_t, FileResult result) {
        if (result.heldText && !result.heldText->WriteHeld()) {
          result.status = FileStatus::kFailed;
          result.why = "not writable";
          result.message = "Cannot WRITE File \"standard output\": " + result.heldText->Failure().reason;
        }
        if (!result.message.empty()) progress.Message(result.message);
        Count(totals, result);
        progress.Done(++done, totals.bytes);
      });
  // The texts in the output directory were named unflushed: the run is a success only once they
  // are all on the disk.
  const int unsynced = SyncFilesLeftForLater();
  if (unsynced != 0) {
    progress.Message("Cannot WRITE File " + QuotedInMessage(options.outputDir) + ": " + std::strerror(unsynced));
  }
  progress.Clear();
  if (terminal && inputs.size() > 1) progress.Message(SummaryLine(totals));
  if (totalsOut != nullptr) *totalsOut = totals;
  return totals.converted == totals.files && unsynced == 0 ? 0 : 1;
}

}  // namespace klv
