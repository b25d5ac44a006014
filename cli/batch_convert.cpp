#include "cli/batch_convert.h"

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include "convert/conversion_job.h"
#include "convert/restore_sink.h"
#include "cli/archive_inputs.h"
#include "cli/host_job_files.h"
#include "cli/host_paths.h"
#include "platform/drives/host_unnamed_file.h"
#include "convert/ordered_work.h"
#include "cli/message_names.h"
#include "cli/descriptor_budget.h"
#include "cli/output_dir_sink.h"
#include "cli/output_tree.h"
#include "cli/stop_signals.h"

namespace klv {

namespace {

constexpr std::string_view kProgram = "klv-convert";

// The summary's word for why a file was left, and whether that counts as skipped or failed.
std::pair<FileStatus, std::string> Classify(const JobOutcome& outcome) {
  switch (outcome.result) {
    case JobResult::kConverted: return {FileStatus::kConverted, {}};
    case JobResult::kRefused:
      if (outcome.error == DosError::kFileExists) return {FileStatus::kFailed, "in the way"};
      return {FileStatus::kFailed, "not writable"};
    case JobResult::kPlainText: return {FileStatus::kSkipped, "text already"};
    case JobResult::kProtected: return {FileStatus::kFailed, "protected"};
    case JobResult::kDamaged: return {FileStatus::kFailed, "damaged"};
    case JobResult::kInterrupted: return {FileStatus::kFailed, "interrupted"};
    case JobResult::kIoError: break;
  }
  return {FileStatus::kFailed, IsSourceStep(outcome.step) ? "unreadable" : "not writable"};
}

// A message for each of the first lines noted (says gives what is said of it), then one that
// counts the rest: "N more lines " and more.
template <class Entry, class Says>
std::string LineNotes(const std::string& path, const NotedLines<Entry>& lines, Says says, std::string_view more) {
  std::string notes;
  const auto add = [&notes](const std::string& line) { notes += (notes.empty() ? "" : "\n") + line; };
  for (const Entry& e : lines.first) add(FileMessage(path, "line " + std::to_string(e.line) + " " + says(e)));
  if (lines.count > lines.first.size()) {
    add(FileMessage(path, std::to_string(lines.count - lines.first.size()) + " more lines " + std::string(more)));
  }
  return notes;
}

// The lines of the text that a loader would cut short.
std::string BreakNotes(const std::string& path, const LoaderBreaks& breaks) {
  return LineNotes(path, breaks, [](const LoaderBreak& b) { return "holds " + LoaderBreakText(b.byte); },
                   "hold a carriage return, line feed or Ctrl-Z");
}

// The lines of the text longer than GW-BASIC loads.
std::string LongLineNotes(const std::string& path, const LongLines& lines) {
  return LineNotes(path, lines, [](const LongLine& l) { return LongLineText(l.length); },
                   "are longer than GW-BASIC loads");
}

std::string Plural(std::size_t count, std::string_view one) {
  return std::to_string(count) + " " + std::string(one) + (count == 1 ? "" : "s");
}

// The one sink a file's text goes to.
struct FileSink {
  std::unique_ptr<StdoutSink> toStdout;  // a held text is handed on in the result
  std::unique_ptr<LineSink> toFile;
  OutputDirSink* outputDir = nullptr;  // toFile, where it is one
  bool restoring = false;  // the text is made again from the backup a killed run left
  LineSink& Target() { return toStdout ? static_cast<LineSink&>(*toStdout) : *toFile; }
};

// Standard output, a file under the output directory, the text made again from the backup, or
// the text in place of the program; with --dry-run, sinks that write nothing.
FileSink MakeFileSink(const BatchInput& input, const ConvertOptions& options, HostJobFiles& files,
                      const SidePaths& sides, bool holdText) {
  FileSink made;
  const bool dryRun = options.mode == RunMode::kDryRun;
  if (options.toStdout) {
    made.toStdout = std::make_unique<StdoutSink>(holdText);
  } else if (!input.outputPath.empty()) {
    auto sink = std::make_unique<OutputDirSink>(files, input.outputPath,
                                                input.bytes ? input.archivePath : input.path, &files, dryRun);
    made.outputDir = sink.get();
    made.toFile = std::move(sink);
  } else if (IsLeftAsBackup(files, files, input.path, sides.backup, options.unprotect)) {
    if (dryRun) {
      made.toFile = std::make_unique<CountingSink>(&files, std::vector<std::string>{input.path});
    } else {
      made.toFile = std::make_unique<RestoreSink>(files, input.path, sides.backup);
    }
    made.restoring = true;
  } else if (dryRun) {
    made.toFile = std::make_unique<CountingSink>(&files, std::vector<std::string>{sides.text, sides.backup});
  } else {
    made.toFile = std::make_unique<TextSink>(files, input.path, sides);
  }
  return made;
}

ShapedTextSink::Shape ShapeOf(const ConvertOptions& options) {
  return {options.lineEnds == LineEnds::kLf, options.utf8, options.encoding};
}

// A text given to --stdout goes through as it is: its bytes copied to the sink.
bool PassThrough(const std::string& path, HostJobFiles& files, StdoutSink& sink) {
  if (path == "-") {
    if (!files.StandardInputHead().empty() && !sink.Line(files.StandardInputHead())) return false;
  }
  FileHandle handle{};
  if (path != "-" && files.OpenRead(path, handle) != DosError::kNone) return false;
  if (path == "-") handle = STDIN_FILENO;
  std::string block(64u << 10, '\0');
  bool ok = true;
  for (std::size_t got = 0;;) {
    if (files.Read(handle, reinterpret_cast<std::uint8_t*>(block.data()), block.size(), got) != DosError::kNone) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!sink.Line(std::string_view(block).substr(0, got))) {
      ok = false;
      break;
    }
  }
  if (path != "-") files.Close(handle);
  return sink.Finish() && ok;
}

// What a file is for --list, from its first bytes: a program, a BASIC text (its first line
// starts with a line number), or something else.
enum class Kind : std::uint8_t { kTokenized, kProtected, kText, kEmpty, kNotProgram, kUnreadable };

Kind KindOfHead(const std::uint8_t* head, std::size_t got) {
  if (got == 0) return Kind::kEmpty;
  if (head[0] == kTokenizedMark) return Kind::kTokenized;
  if (head[0] == kProtectedMark) return Kind::kProtected;
  std::size_t at = 0;
  while (at < got && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n')) ++at;
  const bool numbered = at < got && head[at] >= '0' && head[at] <= '9';
  const bool binary = std::find(head, head + got, std::uint8_t{0}) != head + got;
  return numbered && !binary ? Kind::kText : Kind::kNotProgram;
}

Kind KindOf(HostJobFiles& files, const std::string& path, std::string& reason) {
  FileHandle handle{};
  if (files.OpenRead(path, handle) != DosError::kNone) {
    reason = files.LastErrorText();
    return Kind::kUnreadable;
  }
  std::uint8_t head[4096];
  std::size_t got = 0;
  const DosError e = files.Read(handle, head, sizeof head, got);
  files.Close(handle);
  if (e != DosError::kNone) {
    reason = files.LastErrorText();
    return Kind::kUnreadable;
  }
  return KindOfHead(head, got);
}

// An archive's entry is held in memory already.
Kind KindOfInput(const BatchInput& input, HostJobFiles& files, std::string& reason) {
  if (input.notProgram) return Kind::kNotProgram;
  if (!input.bytes) return KindOf(files, input.path, reason);
  return KindOfHead(input.bytes->data(), std::min<std::size_t>(input.bytes->size(), 4096));
}

FileResult ListInput(const BatchInput& input, const ConvertOptions& options) {
  FileResult result;
  result.status = FileStatus::kConverted;
  result.level = MessageLevel::kSuccess;
  HostJobFiles files;
  std::string reason;
  const Kind kind = KindOfInput(input, files, reason);
  const std::string name = Shown(input.path);
  const auto answer = [&](std::string_view what, std::string_view kind) {
    result.why = std::string(kind);
    result.answer = name + ": " + std::string(what);
  };
  switch (kind) {
    case Kind::kUnreadable:
      result.status = FileStatus::kFailed;
      result.why = "unreadable";
      result.message = FileMessage(input.path, "cannot read it: " + reason);
      return result;
    case Kind::kEmpty: answer("empty", "empty"); return result;
    case Kind::kNotProgram: answer("not a program", "not a program"); return result;
    case Kind::kTokenized:
    case Kind::kProtected:
    case Kind::kText: break;
  }
  CountingSink counting(nullptr, {});
  if (kind == Kind::kText) counting.TakeText();
  ShapedTextSink sink(counting, {}, input.path);
  StopOnSignal quiet;
  HeldBytesFiles held(input.bytes);
  JobSourceFiles& source = input.bytes ? static_cast<JobSourceFiles&>(held) : files;
  const JobOutcome outcome = ConversionJob(
      ConversionRequest{input.path, DecodeOptions{.numbers = options.numbers}, true, {}, 1}, source, files, sink, quiet);
  const std::string lines = Plural(sink.Lines(), "line");
  const std::string what = kind == Kind::kText ? "text" : kind == Kind::kProtected ? "protected" : "tokenized";
  if (outcome.result == JobResult::kDamaged) {
    answer("damaged (at byte " + std::to_string(outcome.damagedAt) + "), " + lines + " before it", "damaged");
  } else if (outcome.result == JobResult::kConverted) {
    answer(what + ", " + lines, what);
  } else {
    result.status = FileStatus::kFailed;
    result.why = "unreadable";
    result.message = FileMessage(input.path, "cannot read it: " + outcome.reason);
  }
  return result;
}

// --restore: the text in place gives way to its original NAME.KLV where converting that gives
// exactly the text; an edited text is never lost.
FileResult RestoreInput(const BatchInput& input, const ConvertOptions& options) {
  FileResult result;
  const std::string& path = input.path;
  const SidePaths sides = SideNamesOf(path);
  HostJobFiles files;
  const auto done = [&](FileStatus status, std::string why, MessageLevel level, std::string reason) {
    result.status = status;
    result.why = std::move(why);
    result.level = level;
    result.message = FileMessage(path, reason);
    return std::move(result);
  };
  if (!files.Exists(sides.backup)) {
    return done(FileStatus::kSkipped, "no original", MessageLevel::kSuccess,
                "nothing to restore: no " + Shown(sides.backup));
  }
  if (!files.Exists(path)) {
    if (files.Rename(sides.backup, path) != DosError::kNone) {
      return done(FileStatus::kFailed, "not writable", MessageLevel::kFailure,
                  "cannot rename " + Shown(sides.backup) + ": " + files.LastErrorText());
    }
    return done(FileStatus::kConverted, {}, MessageLevel::kSuccess, "restored from " + Shown(sides.backup));
  }
  std::string reason;
  const Kind kind = KindOf(files, path, reason);
  if (kind == Kind::kTokenized || kind == Kind::kProtected) {
    return done(FileStatus::kSkipped, "a program", MessageLevel::kNotice,
                "a program already; " + Shown(sides.backup) + " left as it is");
  }
  CompareSink compare(files, path);
  ShapedTextSink sink(compare, ShapeOf(options), path);
  StopOnSignal quiet;
  ConversionRequest job{sides.backup, DecodeOptions{.numbers = options.numbers}, options.unprotect, {}, 1};
  // A text salvaged from a damaged original is its conversion too, with --salvage.
  job.keepLinesBeforeDamage = options.salvage;
  JobOutcome outcome = ConversionJob(job, files, files, sink, quiet);
  if (outcome.result == JobResult::kDamaged && options.salvage) outcome.result = JobResult::kConverted;
  if (outcome.result == JobResult::kRefused && outcome.error == DosError::kFileExists) {
    return done(FileStatus::kFailed, "changed", MessageLevel::kFailure, "changed since it was converted; kept");
  }
  if (outcome.result != JobResult::kConverted) {
    const auto [status, why] = Classify(outcome);
    result.status = status == FileStatus::kSkipped ? FileStatus::kFailed : status;
    result.why = outcome.result == JobResult::kPlainText ? "no program" : why;
    result.level = MessageLevel::kFailure;
    result.message = outcome.result == JobResult::kPlainText
                         ? FileMessage(path, Shown(sides.backup) + " holds no program; both kept")
                         : NotConverted(sides.backup, outcome);
    return result;
  }
  if (files.Erase(path) != DosError::kNone) {
    return done(FileStatus::kFailed, "not writable", MessageLevel::kFailure,
                "cannot remove the text: " + files.LastErrorText());
  }
  // The text is gone only once it is the original's to make again: a rename that fails here
  // leaves NAME.KLV, which the next conversion turns into the same text.
  if (files.Rename(sides.backup, path) != DosError::kNone) {
    return done(FileStatus::kFailed, "not writable", MessageLevel::kFailure,
                "cannot rename " + Shown(sides.backup) + ": " + files.LastErrorText());
  }
  return done(FileStatus::kConverted, {}, MessageLevel::kSuccess, "restored from " + Shown(sides.backup));
}

}  // namespace

std::string Shown(const std::string& path) {
  return path == "-" ? std::string("standard input") : NameInMessage(path);
}

std::string FileMessage(const std::string& path, std::string_view reason) {
  return ToolMessage(kProgram, path == "-" ? std::string_view("standard input") : std::string_view(path), reason);
}

std::string NotConverted(const std::string& path, const JobOutcome& outcome) {
  const std::string reason = NotConvertedReason(path, outcome);
  return reason.empty() ? reason : FileMessage(path, reason);
}

std::string NotConvertedReason(const std::string& path, const JobOutcome& outcome) {
  const std::string& reason = outcome.reason;
  const std::string other = outcome.path == "-" ? std::string("standard input") : Shown(outcome.path);
  const bool self = outcome.path == path || outcome.path.empty();
  switch (outcome.result) {
    case JobResult::kConverted:
      return {};
    case JobResult::kRefused:
      if (outcome.error == DosError::kFileExists) return other + " is in the way; not converted";
      return "cannot write " + other + ": " + reason;
    case JobResult::kPlainText:
      return "text already; nothing to convert";
    case JobResult::kProtected:
      return "protected; --unprotect converts it";
    case JobResult::kDamaged:
      if (outcome.damage == Damage::kTooLong) {
        return "damaged: the line at byte " + std::to_string(outcome.damagedAt) +
                                     " runs past 64 KiB; --salvage keeps the lines before it";
      }
      return "damaged: it ends inside the line at byte " + std::to_string(outcome.damagedAt) +
                                   "; --salvage keeps the lines before it";
    case JobResult::kInterrupted:
      return "interrupted; left as it was";
    case JobResult::kIoError:
      break;
  }
  if (IsSourceStep(outcome.step)) return (self ? "cannot read it: " : "cannot read " + other + ": ") + reason;
  if (outcome.step == JobStep::kRenameText) return "cannot rename " + other + ": " + reason;
  return "cannot write " + other + ": " + reason;
}

// In one write: the lines of runs that share standard error do not run into each other.
void Report(const std::string& line) {
  const std::string whole = line + '\n';
  std::fwrite(whole.data(), 1, whole.size(), stderr);
}

FileResult ConvertInput(const BatchInput& input, const ConvertOptions& options, bool holdText,
                        unsigned decodeThreads, OutputTree* tree) {
  FileResult result;
  const std::string& path = input.path;
  if (!input.problem.empty()) {
    result.status = input.unreadable ? FileStatus::kFailed : FileStatus::kSkipped;
    result.why = input.archive ? "archive" : input.unreadable ? "unreadable" : "not a program file";
    result.level = input.unreadable ? MessageLevel::kFailure : MessageLevel::kNotice;
    result.message = FileMessage(path, input.problem);
    return result;
  }
  if (!input.sameAs.empty()) {
    result.status = FileStatus::kDuplicate;
    result.level = MessageLevel::kNotice;
    result.message = FileMessage(path, "the same file as " + Shown(input.sameAs) + "; taken once");
    return result;
  }
  if (StopRequested()) {
    result.status = FileStatus::kFailed;
    result.why = "interrupted";
    return result;
  }
  if (input.notProgram && options.mode != RunMode::kList) {
    result.status = FileStatus::kNotProgram;
    return result;
  }
  if (options.mode == RunMode::kList) return ListInput(input, options);
  if (options.mode == RunMode::kRestore) return RestoreInput(input, options);
  const bool dryRun = options.mode == RunMode::kDryRun;
  result.bytes = input.size;
  ConversionRequest job{path, DecodeOptions{.numbers = options.numbers}, options.unprotect, {}, decodeThreads};
  job.keepLinesBeforeDamage = options.salvage && !dryRun;
  const bool intoTree = !options.toStdout && !options.outputIsFile && !options.outputDir.empty();
  HostJobFiles files(intoTree ? options.outputDir : std::string(), options.unnamedFiles, intoTree ? tree : nullptr);
  if (!options.outputDir.empty()) files.LetOwnerWrite();
  // A program inside an archive is read from its bytes, held already.
  HeldBytesFiles held(input.bytes);
  JobSourceFiles& source = input.bytes ? static_cast<JobSourceFiles&>(held) : files;
  StopOnSignal quiet;
  const SidePaths sides = SideNamesOf(path);
  FileSink made = MakeFileSink(input, options, files, sides, holdText);
  const bool restoring = made.restoring;
  // A text beside its original was converted by an earlier run: the original's name, taken,
  // would otherwise refuse it as in the way.
  if (input.outputPath.empty() && !options.toStdout && !restoring && files.Exists(sides.backup)) {
    std::string unused;
    const Kind kind = KindOf(files, path, unused);
    if (kind == Kind::kText || kind == Kind::kEmpty || kind == Kind::kNotProgram) {
      result.status = FileStatus::kUpToDate;
      result.level = MessageLevel::kSuccess;
      const std::string reason = "converted already; the program is kept as " + Shown(sides.backup);
      (dryRun ? result.answer : result.message) = dryRun ? Shown(path) + ": " + reason : FileMessage(path, reason);
      return result;
    }
  }
  ShapedTextSink sink(made.Target(), ShapeOf(options), input.outputPath.empty() ? path : input.outputPath);
  if (restoring) job.sourcePath = sides.backup;
  const JobOutcome outcome = ConversionJob(job, source, files, sink, quiet);
  auto [status, why] = Classify(outcome);
  const bool upToDate = status == FileStatus::kConverted && made.outputDir != nullptr && made.outputDir->UpToDate();
  // With -o, a file there that is not the text it would get is the failure, not the program.
  const bool differs = outcome.result == JobResult::kRefused && outcome.error == DosError::kFileExists &&
                       made.outputDir != nullptr && made.outputDir->Comparing();
  result.status = upToDate ? FileStatus::kUpToDate : status;
  result.why = differs ? "another text there" : why;
  result.notes = BreakNotes(path, outcome.breaks);
  const std::string longLines = LongLineNotes(path, outcome.longLines);
  if (!longLines.empty()) result.notes += (result.notes.empty() ? "" : "\n") + longLines;
  const auto say = [&](MessageLevel level, std::string_view reason) {
    result.level = level;
    if (dryRun) {
      result.answer = Shown(path) + ": " + std::string(reason);
    } else {
      result.message = FileMessage(path, reason);
    }
  };
  if (holdText && made.toStdout) result.heldText = std::move(made.toStdout);
  if (upToDate) {
    say(MessageLevel::kSuccess, "up to date in " + Shown(input.outputPath));
    return result;
  }
  if (status == FileStatus::kConverted) {
    const std::string into = input.outputPath.empty() ? std::string() : Shown(input.outputPath);
    if (restoring) {
      say(MessageLevel::kNotice, std::string(dryRun ? "is missing: would be converted again from "
                                                    : "was missing: converted again from ") + Shown(sides.backup));
    } else if (options.toStdout) {
      say(MessageLevel::kSuccess, "converted to standard output");
    } else if (into.empty()) {
      say(MessageLevel::kSuccess, std::string(dryRun ? "would be converted; the program kept as "
                                                     : "converted; the program is kept as ") + Shown(sides.backup));
    } else {
      say(MessageLevel::kSuccess, std::string(dryRun ? "would be converted into " : "converted into ") + into);
    }
    return result;
  }
  if (outcome.result == JobResult::kPlainText) {
    if (options.toStdout) {
      StdoutSink& out = result.heldText ? *result.heldText : *made.toStdout;
      if (!PassThrough(path, files, out)) {
        result.status = FileStatus::kFailed;
        result.why = "unreadable";
        result.message = FileMessage(path, "cannot copy the text: " + files.LastErrorText());
        return result;
      }
      if (path == "-" && files.BytesRead() == 0) {
        result.why = "empty";
        say(MessageLevel::kNotice, "empty; it holds no program");
        return result;
      }
      result.status = FileStatus::kConverted;
      say(MessageLevel::kSuccess, "text already; copied as it is");
      return result;
    }
    if (input.outputPath.empty() && !restoring && files.Exists(sides.backup)) {
      result.status = FileStatus::kUpToDate;
      say(MessageLevel::kSuccess, "converted already; the program is kept as " + Shown(sides.backup));
      return result;
    }
    say(MessageLevel::kNotice, "text already; nothing to convert");
    return result;
  }
  if (differs) {
    say(MessageLevel::kFailure, Shown(input.outputPath) + " holds another text; kept as it is");
    return result;
  }
  if (outcome.result == JobResult::kDamaged && job.keepLinesBeforeDamage) {
    const std::string where = input.outputPath.empty() ? (options.toStdout ? std::string("standard output") : Shown(path))
                                                       : Shown(input.outputPath);
    say(MessageLevel::kFailure, "damaged: it stops at byte " + std::to_string(outcome.damagedAt) + "; the " +
                                    Plural(sink.Lines(), "line") + " before it written to " + where);
    return result;
  }
  const std::string message = NotConverted(restoring ? sides.backup : path, outcome);
  result.level = MessageLevel::kFailure;
  if (dryRun) {
    result.answer = Shown(path) + ": would not be converted: " + NotConvertedReason(restoring ? sides.backup : path, outcome);
  } else {
    result.message = message;
  }
  return result;
}

void KeepBackupsToRestore(std::vector<BatchInput>& inputs, const ConvertOptions& options) {
  const bool inPlace =
      !options.toStdout && !options.verify && options.outputDir.empty() && options.mode != RunMode::kList;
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
    if (!input.problem.empty() || input.path == "-" || input.notProgram || input.bytes) continue;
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

std::string SummaryLine(const BatchTotals& totals, RunMode mode) {
  auto reasons = [](const std::map<std::string, std::size_t>& why) {
    std::string text;
    for (const auto& [word, count] : why) text += (text.empty() ? " (" : ", ") + std::to_string(count) + " " + word;
    return text.empty() ? text : text + ")";
  };
  std::string line = Plural(totals.files, "file") + ":";
  const auto part = [&line](std::size_t count, std::string_view words, std::string tail = {}, bool always = false) {
    if (count == 0 && !always) return;
    line += (line.back() == ':' ? " " : ", ") + std::to_string(count) + " " + std::string(words) + tail;
  };
  if (mode == RunMode::kList) {
    for (const auto& [word, count] : totals.skippedWhy) part(count, word);
    part(totals.failed, "unreadable");
  } else {
    const bool dry = mode == RunMode::kDryRun;
    const bool restore = mode == RunMode::kRestore;
    part(totals.converted, restore ? "restored" : dry ? "to convert" : "converted", {}, true);
    part(totals.upToDate, "up to date");
    part(totals.failed, restore ? "not restored" : dry ? "would not be converted" : "not converted",
         reasons(totals.failedWhy));
    part(totals.skipped, "left alone", reasons(totals.skippedWhy));
  }
  if (totals.duplicates > 0) line += ", " + std::to_string(totals.duplicates) + " given twice";
  if (totals.notPrograms > 0) line += ", " + std::to_string(totals.notPrograms) + " not programs";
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

bool Shows(Verbosity verbosity, MessageLevel level) {
  switch (level) {
    case MessageLevel::kFailure: return true;
    case MessageLevel::kNotice: return verbosity != Verbosity::kQuiet;
    case MessageLevel::kSuccess: return verbosity == Verbosity::kVerbose;
  }
  return true;
}

void Count(BatchTotals& totals, const FileResult& result) {
  ++totals.files;
  totals.bytes += result.bytes;
  switch (result.status) {
    case FileStatus::kConverted:
      ++totals.converted;
      // --list counts each kind of file.
      if (!result.why.empty()) ++totals.skippedWhy[result.why];
      break;
    case FileStatus::kUpToDate: ++totals.upToDate; break;
    case FileStatus::kSkipped: ++totals.skipped; ++totals.skippedWhy[result.why]; break;
    case FileStatus::kFailed: ++totals.failed; ++totals.failedWhy[result.why]; break;
    case FileStatus::kDuplicate: --totals.files; ++totals.duplicates; break;
    case FileStatus::kNotProgram: --totals.files; ++totals.notPrograms; break;
  }
}

// Texts into an output tree made side by side in one directory wait for each other there (the
// directory is locked while each is made): a worker takes a few files of one directory at a
// time, and the next worker a few of the next directory, so that the workers are mostly in
// directories apart, and each stays in its own for a few files.
std::vector<ItemRange> BatchesAcrossDirectories(const std::vector<BatchInput>& inputs,
                                                const std::vector<std::size_t>& work) {
  constexpr std::size_t kFew = 8;
  const auto directoryOf = [&](std::size_t i) {
    const std::string_view path = inputs[work[i]].outputPath;
    return path.substr(0, std::min(path.size(), path.rfind('/')));
  };
  // Each directory's run of files, as work's places.
  std::vector<ItemRange> runs;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (runs.empty() || directoryOf(i) != directoryOf(runs.back().first)) runs.push_back({i, i});
    runs.back().end = i + 1;
  }
  std::vector<ItemRange> batches;
  for (std::size_t round = 0, taken = 0; taken < work.size(); ++round) {
    for (const ItemRange& run : runs) {
      const std::size_t first = run.first + round * kFew;
      if (first >= run.end) continue;
      batches.push_back({first, std::min(run.end, first + kFew)});
      taken += batches.back().end - first;
    }
  }
  return batches;
}

// A program this small is decoded on one thread whatever it is given: the job shares out only
// windows of a MiB and more.
constexpr std::uint64_t kSmallestShared = 1024 * 1024;

// One per core unless told; the cores are not counted for one small file, which takes one.
unsigned JobsFor(const std::vector<BatchInput>& inputs, const std::vector<std::size_t>& work,
                 const ConvertOptions& options) {
  if (options.jobs > 0) return options.jobs;
  if (work.size() == 1) {
    const BatchInput& only = inputs[work.front()];
    if ((only.identified || only.bytes) && only.size < kSmallestShared) return 1;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int ConvertAll(const std::vector<BatchInput>& inputs, const ConvertOptions& options, std::FILE* err, bool terminal,
               BatchTotals* totalsOut) {
  // Held texts and open files side by side stay within the descriptors the process may open.
  // Files that are no programs are only counted: they take no turn among the workers
  // (--list names them all the same).
  std::vector<std::size_t> work;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i].notProgram || options.mode == RunMode::kList) work.push_back(i);
  }
  const unsigned jobs = JobsFor(inputs, work, options);
  const unsigned workers =
      work.size() > 1 ? WorkersWithin(jobs, FreeDescriptors(DescriptorsOf(jobs, options.toStdout)), options.toStdout)
                      : jobs;
  const bool sideBySide = workers > 1 && work.size() > 1;
  Progress progress(err, terminal && work.size() > 1, work.size());
  BatchTotals totals;
  totals.notPrograms = inputs.size() - work.size();
  std::size_t done = 0;
  OutputTree tree(options.outputDir);
  tree.WriteBackAsWritten(sideBySide);
  // Only held texts need a bound on the results waiting for their turn; other results are a few
  // lines each, and a long program must not hold up the workers behind it.
  const bool holding = sideBySide && options.toStdout;
  const bool intoTree = sideBySide && !options.toStdout && !options.outputIsFile && !options.outputDir.empty();
  const std::vector<ItemRange> batches = intoTree ? BatchesAcrossDirectories(inputs, work) : std::vector<ItemRange>();
  RunInOrder<FileResult>(
      work.size(), workers, holding ? kHeldPerWorker * workers : work.size(),
      // Files side by side, or one file's records.
      [&](std::size_t i) { return ConvertInput(inputs[work[i]], options, sideBySide, sideBySide ? 1 : jobs, &tree); },
      [&](std::size_t, FileResult result) {
        if (result.heldText && !result.heldText->WriteHeld()) {
          result.status = FileStatus::kFailed;
          result.why = "not writable";
          result.level = MessageLevel::kFailure;
          result.message = ToolMessage(kProgram, "cannot write to standard output: " + result.heldText->Failure().reason);
        }
        if (!result.answer.empty()) {
          const std::string line = result.answer + '\n';
          std::fwrite(line.data(), 1, line.size(), stdout);
        }
        if (!result.message.empty() && Shows(options.verbosity, result.level)) progress.Message(result.message);
        if (!result.notes.empty() && options.verbosity != Verbosity::kQuiet) progress.Message(result.notes);
        Count(totals, result);
        progress.Done(++done, totals.bytes);
      },
      batches);
  // The texts in the output directory were named unflushed: the run is a success only once they
  // are all on the disk.
  const int unsynced = SyncFilesLeftForLater();
  if (unsynced != 0) {
    progress.Message(FileMessage(options.outputDir, std::string("cannot write the texts to the disk: ") + std::strerror(unsynced)));
  }
  progress.Clear();
  if (options.verbosity != Verbosity::kQuiet) progress.Message(ToolMessage(kProgram, SummaryLine(totals, options.mode)));
  if (totalsOut != nullptr) *totalsOut = totals;
  return totals.failed == 0 && unsynced == 0 ? 0 : 1;
}

}  // namespace klv
