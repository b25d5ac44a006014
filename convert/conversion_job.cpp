#include "convert/conversion_job.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "convert/job_source.h"
#include "convert/ordered_work.h"
#include "convert/record_decoder.h"
#include "convert/record_scanner.h"

namespace klv {

namespace {

// The decoder works on at least this much of the file at once; a record
// that does not fit widens it once, enough for the longest record there is
// (with a protected program's held-back byte).
constexpr std::size_t kWindowSize = 64 * 1024;
constexpr std::size_t kWidestWindow = kLongestRecord + 2;
// Decoding on several threads: the window they share, the least of it
// worth the threads, and the run of records each thread takes at a time.
// A few runs' texts are held at once, so memory stays bounded.
constexpr std::size_t kParallelWindowSize = 2 * 1024 * 1024;
constexpr std::size_t kParallelMinimum = 1024 * 1024;
constexpr std::size_t kRunSize = 64 * 1024;
constexpr unsigned kMostDecodeThreads = 8;
// Below one single or double constant in this many bytes the job's own
// loop is as fast as the threads: other tokens decode at memory speed.
constexpr std::size_t kBytesPerConstant = 32;

// Whether the window, judged by its first records, is full enough of
// constants for threads to pay.
constexpr std::size_t kProbeSize = 2 * 1024;
bool WorthThreads(std::span<const std::uint8_t> window) {
  const std::span<const std::uint8_t> probe = window.first(std::min(window.size(), kProbeSize));
  std::size_t constants = 0;
  std::size_t whole = 0;  // where the probe's last complete record ends
  for (std::size_t end = 0; (end = RecordEnd(probe, whole, constants)) != 0;) whole = end;
  return whole > 0 && constants * kBytesPerConstant >= whole;
}

// Where a line the decoder appended to text ends in it.
std::uint32_t EndIn(const std::string& text, std::string_view line) {
  return static_cast<std::uint32_t>(line.data() + line.size() - text.data());
}

// The lines of one run of records, decoded apart from the job's own loop.
struct DecodedRun {
  std::string text;
  std::vector<std::uint32_t> ends;  // where each line ends in text
  // The decoder took the run as whole records, ending where it was cut.
  bool whole = false;
};

DecodedRun DecodeRun(std::span<const std::uint8_t> run, std::uint64_t base, const DecodeOptions& options) {
  DecodedRun decoded;
  decoded.text.reserve(run.size() * 2);
  const RecordsResult result = AppendRecords(MemorySource(run, base), decoded.text, options,
                                             [&decoded](std::string_view line, std::size_t) {
                                               decoded.ends.push_back(EndIn(decoded.text, line));
                                               return true;
                                             });
  decoded.whole = result.end == RecordsEnd::kEndOfSource && result.recordStart == base + run.size();
  return decoded;
}

// The steps that fail on the program's side.
bool ReadsTheProgram(JobStep step) {
  return IsSourceStep(step) || step == JobStep::kTextOpen || step == JobStep::kTextRead;
}

JobOutcome Outcome(JobResult result, const std::string& path) { return {result, DosError::kNone, path, {}, 0}; }

class Job {
 public:
  Job(const ConversionRequest& request, JobSourceFiles& source, JobOutputFiles& output, LineSink& sink,
      JobProgress& progress)
      : request_(request), sourceFiles_(source), output_(output), sink_(sink), progress_(progress) {}

  JobOutcome Run();

 private:
  // How the records of one window ended.
  enum class WindowEnd { kEndOfProgram, kEndOfWindow, kDamaged, kTooLong, kSinkFailed, kStopped };

  JobOutcome ConvertTokenized();
  JobOutcome PrintPlainText();
  JobOutcome NotTaken(JobResult result);
  WindowEnd DecodeWindow(std::span<const std::uint8_t> window, std::size_t& consumed, std::uint64_t& recordStart);
  WindowEnd DecodeWindowInParallel(std::span<const std::uint8_t> window, std::size_t& consumed);
  // The decoded lines of a window or run to the screen and the sink; false to stop.
  bool HandOn(std::string_view text, std::span<const std::uint32_t> ends, bool& stopped);
  // Gives up the output and closes the source: outcome is how the job ends.
  JobOutcome Abandon(JobOutcome outcome);
  JobOutcome Interrupted() { return Abandon(Outcome(JobResult::kInterrupted, request_.sourcePath)); }
  JobOutcome SinkFailed() {
    source_.Close();
    return sink_.Failure();
  }

  const ConversionRequest& request_;
  JobSourceFiles& sourceFiles_;
  JobOutputFiles& output_;  // only asked about the names the sink makes
  LineSink& sink_;
  JobProgress& progress_;
  JobSource source_;
  // Kept from window to window, to reuse their storage: the window's lines, and where each ends.
  std::string lineText_;
  std::vector<std::uint32_t> lineEnds_;
  LoaderBreaks breaks_;
  LongLines longLines_;
};

JobOutcome Job::Abandon(JobOutcome outcome) {
  sink_.Discard();
  source_.Close();
  return outcome;
}

JobOutcome Job::NotTaken(JobResult result) {
  source_.Close();
  if (!sink_.Discard()) return sink_.Failure();
  return Outcome(result, request_.sourcePath);
}

// A front end that follows each line sees it just before the sink does, and may stop the job
// at any line; klv-convert's sees the last line of each batch, and the sink takes the batch whole.
bool Job::HandOn(std::string_view text, std::span<const std::uint32_t> ends, bool& stopped) {
  if (ends.empty()) return true;
  NoteLoaderBreaks(text, ends, breaks_);
  // The decoder has fitted what it could.
  if (request_.decode.loaderLines) {
    std::size_t start = 0;
    for (const std::uint32_t end : ends) {
      if (end - start - 2 > kLongestLoadedLine) longLines_.Note({LineNumberOf(text.substr(start)), end - start - 2});
      start = end;
    }
  }
  const auto numberOf = [&text](std::size_t start) {
    const std::string_view line = text.substr(start);
    return line.substr(0, line.find(' '));
  };
  if (!progress_.FollowsEachLine()) {
    if (progress_.Stopped()) {
      stopped = true;
      return false;
    }
    progress_.Line(numberOf(ends.size() > 1 ? ends[ends.size() - 2] : 0));
    return sink_.Lines(text, ends);
  }
  std::size_t start = 0;
  for (const std::uint32_t end : ends) {
    if (progress_.Stopped()) {
      stopped = true;
      return false;
    }
    progress_.Line(numberOf(start));
    if (!sink_.Line(text.substr(start, end - start))) return false;
    start = end;
  }
  return true;
}

// The line records in the window, each one complete or not taken at all:
// consumed ends after the last complete one.
Job::WindowEnd Job::DecodeWindow(std::span<const std::uint8_t> window, std::size_t& consumed,
                                 std::uint64_t& recordStart) {
  const std::uint64_t base = source_.Position();
  lineEnds_.clear();
  // The text's storage stays as it is from window to window: past its lines it is only room.
  std::size_t used = 0;
  const RecordsResult result = AppendRecordsInRoom(MemorySource(window, base), lineText_, used, request_.decode,
                                                   [this](std::string_view line, std::size_t) {
                                                     lineEnds_.push_back(EndIn(lineText_, line));
                                                     return true;
                                                   });
  recordStart = result.recordStart;
  consumed = static_cast<std::size_t>(recordStart - base);
  bool stopped = false;
  // The lines before damage are handed on too.
  if (!HandOn(std::string_view(lineText_).substr(0, used), lineEnds_, stopped)) {
    return stopped ? WindowEnd::kStopped : WindowEnd::kSinkFailed;
  }
  switch (result.end) {
    case RecordsEnd::kEndOfProgram: return WindowEnd::kEndOfProgram;
    case RecordsEnd::kEndOfSource: return WindowEnd::kEndOfWindow;
    case RecordsEnd::kDamaged: return WindowEnd::kDamaged;
    case RecordsEnd::kTooLong: return WindowEnd::kTooLong;
    case RecordsEnd::kStopped: break;  // never asked for
  }
  return WindowEnd::kEndOfWindow;
}

// The whole records of the window cut into runs, decoded side by side and
// handed on in order. Where a run's decoding does not end where it was cut,
// it and the runs after it are left to the one-thread loop: consumed ends
// after the last run handed on.
Job::WindowEnd Job::DecodeWindowInParallel(std::span<const std::uint8_t> window, std::size_t& consumed) {
  const std::uint64_t base = source_.Position();
  const std::vector<std::size_t> cuts = CutIntoRuns(window, kRunSize).cuts;
  const unsigned threads = std::min(request_.decodeThreads, kMostDecodeThreads);
  bool stopped = false;
  bool sinkFailed = false;
  RunInOrder<DecodedRun>(
      cuts.size() - 1, threads, std::size_t{threads} + 2,
      [&](std::size_t i) {
        return DecodeRun(window.subspan(cuts[i], cuts[i + 1] - cuts[i]), base + cuts[i], request_.decode);
      },
      [&](std::size_t i, DecodedRun run) {
        if (!run.whole) return false;
        if (!HandOn(run.text, run.ends, stopped)) {
          sinkFailed = !stopped;
          return false;
        }
        consumed = cuts[i + 1];
        return true;
      });
  if (stopped) return WindowEnd::kStopped;
  if (sinkFailed) return WindowEnd::kSinkFailed;
  return WindowEnd::kEndOfWindow;
}

JobOutcome Job::ConvertTokenized() {
  progress_.Begin();
  // At least the longest record met; wider where threads decode.
  std::size_t recordWant = kWindowSize;
  std::size_t want = kWindowSize;
  std::uint64_t recordStart = 0;
  WindowEnd end = WindowEnd::kEndOfProgram;
  for (;;) {
    const std::span<const std::uint8_t> window = source_.Window(want);
    std::size_t consumed = 0;
    // The wide window only where threads pay: a small one stays in the cache.
    if (request_.decodeThreads > 1) {
      const bool threads = WorthThreads(window);
      want = std::max(recordWant, threads ? kParallelWindowSize : kWindowSize);
      if (threads && window.size() >= kParallelMinimum) {
        end = DecodeWindowInParallel(window, consumed);
        source_.Skip(consumed);
        if (end == WindowEnd::kSinkFailed) return SinkFailed();
        if (end == WindowEnd::kStopped) return Interrupted();
        if (consumed > 0) continue;
      }
    }
    end = DecodeWindow(window, consumed, recordStart);
    source_.Skip(consumed);
    if (end == WindowEnd::kSinkFailed) return SinkFailed();
    if (end == WindowEnd::kStopped) return Interrupted();
    if (end == WindowEnd::kEndOfProgram || end == WindowEnd::kTooLong || source_.Exhausted()) break;
    // The window ended before the file: the record it ends inside is read
    // again from a window that holds more of the file.
    if (consumed == 0) want = recordWant = kWidestWindow;
  }
  if (source_.ReadError() != DosError::kNone) {
    return Abandon(JobOutcome::IoError(source_.ReadError(), JobStep::kSourceRead, request_.sourcePath));
  }
  source_.Close();
  if (end == WindowEnd::kDamaged || end == WindowEnd::kTooLong) {
    progress_.End();
    if (!(request_.keepLinesBeforeDamage ? sink_.Finish() : sink_.Discard())) return sink_.Failure();
    JobOutcome damaged = Outcome(JobResult::kDamaged, request_.sourcePath);
    damaged.damagedAt = recordStart;
    damaged.damage = end == WindowEnd::kTooLong ? Damage::kTooLong : Damage::kEndsInside;
    damaged.breaks = std::move(breaks_);
    damaged.longLines = std::move(longLines_);
    return damaged;
  }
  // A file that ends where a line link is due holds a complete program.
  if (progress_.Stopped()) return Interrupted();
  if (!sink_.Finish()) return sink_.Failure();
  progress_.End();
  JobOutcome converted = Outcome(JobResult::kConverted, request_.sourcePath);
  converted.breaks = std::move(breaks_);
  converted.longLines = std::move(longLines_);
  return converted;
}

// The source again, now as text lines.
JobOutcome Job::PrintPlainText() {
  source_.Close();
  if (const DosError e = source_.Open(sourceFiles_, request_.sourcePath); e != DosError::kNone) {
    return Abandon(JobOutcome::IoError(e, JobStep::kTextOpen, request_.sourcePath));
  }
  while (ReadTextLine(source_, lineText_)) {
    if (progress_.Stopped()) return Interrupted();
    // The line keeps its line end however long it is.
    lineText_ += "\r\n";
    if (!sink_.Line(lineText_)) return SinkFailed();
  }
  if (source_.ReadError() != DosError::kNone) {
    return Abandon(JobOutcome::IoError(source_.ReadError(), JobStep::kTextRead, request_.sourcePath));
  }
  source_.Close();
  if (progress_.Stopped()) return Interrupted();
  if (!sink_.Finish()) return sink_.Failure();
  return Outcome(JobResult::kConverted, request_.sourcePath);
}

JobOutcome Job::Run() {
  const std::string& path = request_.sourcePath;
  // Refused before anything is touched: a rename onto a name two files
  // answer to could reach either, or fail halfway through the job.
  for (const std::string& name : request_.madeNames) {
    if (output_.IsAmbiguous(name)) return JobOutcome::Refused(name, DosError::kAccessDenied);
  }
  if (const DosError e = source_.Open(sourceFiles_, path); e != DosError::kNone) {
    return JobOutcome::IoError(e, JobStep::kSourceOpen, path);
  }
  if (!sink_.Open()) return SinkFailed();
  std::uint8_t first = 0;
  // An empty file holds no program: it is text like any other.
  const SourceKind kind = source_.Read(first) ? ClassifySource(first) : SourceKind::kPlainText;
  if (source_.ReadError() != DosError::kNone) {
    return Abandon(JobOutcome::IoError(source_.ReadError(), JobStep::kSourceRead, path));
  }
  switch (kind) {
    case SourceKind::kProtected:
      if (!request_.unprotect) return NotTaken(JobResult::kProtected);
      source_.StartUnprotecting();
      return ConvertTokenized();
    case SourceKind::kTokenized:
      return ConvertTokenized();
    case SourceKind::kPlainText:
      if (!sink_.TakesPlainText()) return NotTaken(JobResult::kPlainText);
      return PrintPlainText();
  }
  return NotTaken(JobResult::kPlainText);
}

}  // namespace

JobOutcome ConversionJob(const ConversionRequest& request, JobSourceFiles& source, JobOutputFiles& output, LineSink& sink,
                         JobProgress& progress) {
  JobOutcome outcome = Job(request, source, output, sink, progress).Run();
  const bool failed = outcome.result == JobResult::kRefused || outcome.result == JobResult::kIoError;
  if (failed && outcome.reason.empty()) {
    outcome.reason = ReadsTheProgram(outcome.step) ? source.LastErrorText() : output.LastErrorText();
  }
  return outcome;
}

}  // namespace klv
