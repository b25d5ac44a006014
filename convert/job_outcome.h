#pragma once
// How a conversion job ended. The job shows nothing itself: each front end
// turns the outcome into its own message, or into the fatal report.

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/loader_breaks.h"
#include "convert/loader_lines.h"
#include "platform/drives/dos_error.h"

namespace klv {

enum class JobResult : std::uint8_t {
  kConverted,  // the output is complete (the text took the program's name, or the print file went to the spooler)
  kRefused,    // the output could not be made: a file is in the way, or creating it failed
  kPlainText,  // the program is text already
  kProtected,  // saved with ,P
  kDamaged,    // the file ends inside a line record
  kIoError,    // a file service failed; the partial output is gone
  kInterrupted,  // the front end stopped the job; the output is gone, the program as it was
};

// The step of a job that a file service failed in. Label gives the run time's report its
// words for it, which the fatal report prints as they are.
enum class JobStep : std::uint8_t {
  kNone,  // no file service failed
  kSourceOpen,
  kSourceRead,
  kTextOpen,  // a program that is text already, opened again to be printed
  kTextRead,
  kOutputWrite,
  kOutputName,  // the finished output taking its name
  kOutputClose,
  kRenameText,  // the text taking the program's or its own name
  kRenameToBackup,
};

constexpr std::string_view Label(JobStep step) {
  switch (step) {
    case JobStep::kNone: return {};
    case JobStep::kSourceOpen: return "source open";
    case JobStep::kSourceRead: return "source read";
    case JobStep::kTextOpen: return "text open";
    case JobStep::kTextRead: return "text read";
    case JobStep::kOutputWrite: return "output write";
    case JobStep::kOutputName: return "output name";
    case JobStep::kOutputClose: return "output close";
    case JobStep::kRenameText: return "rename text";
    case JobStep::kRenameToBackup: return "rename to backup";
  }
  return {};
}

constexpr bool IsSourceStep(JobStep step) { return step == JobStep::kSourceOpen || step == JobStep::kSourceRead; }

// kDamaged: the file ends inside a record, or a record runs past kLongestRecord (an endless
// stream is damage once it has gone that far).
enum class Damage : std::uint8_t { kEndsInside, kTooLong };

struct JobOutcome {
  JobResult result = JobResult::kConverted;
  // kRefused and kIoError: the failed call's code (kFileExists for a file in
  // the way) and the file it concerned.
  DosError error = DosError::kNone;
  std::string path;
  // kIoError: which step failed, for the report.
  JobStep step = JobStep::kNone;
  // kDamaged: the file offset of the record the file ends inside.
  std::uint64_t damagedAt = 0;
  Damage damage = Damage::kEndsInside;
  // kConverted and kDamaged: the lines handed on that hold a byte a loader reads as a line end
  // or the end of the text.
  LoaderBreaks breaks{};
  // kRefused and kIoError: the system's words for the failure, where the file service has
  // them (the host's strerror text); empty on the DOS drives, whose code says it all.
  std::string reason{};
  // kConverted and kDamaged: the lines handed on longer than GW-BASIC loads.
  LongLines longLines{};

  static JobOutcome Refused(std::string path, DosError error) {
    return {JobResult::kRefused, error, std::move(path), {}, 0};
  }
  static JobOutcome IoError(DosError error, JobStep step, std::string path) {
    return {JobResult::kIoError, error, std::move(path), step, 0};
  }
};

}  // namespace klv
