#pragma once
// One conversion job on one chosen BASIC program: the program's lines
// decoded into a sink (its text, or the pages of a print file), with the
// progress told through a hook. The job shows nothing and ends nothing: it
// returns how it went, and each front end says so in its own way.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/job_files.h"
#include "convert/job_outcome.h"
#include "convert/line_decoder.h"
#include "convert/line_sink.h"

namespace klv {

struct ConversionRequest {
  std::string sourcePath;
  DecodeOptions decode;
  // Protected programs are decrypted and decoded instead of refused.
  bool unprotect = false;
  // Every name the output will take, the program's own included when its
  // text replaces it: the job is refused before it starts when one of them
  // would reach either of two files.
  std::vector<std::string> madeNames{};
  // A long program is decoded on up to this many threads, its lines still
  // handed on one by one in their order.
  unsigned decodeThreads = 1;
  // A damaged program's lines before the damage are finished as its output, not given up
  // (still reported kDamaged).
  bool keepLinesBeforeDamage = false;
};

// What a front end shows while a tokenized program is decoded.
class JobProgress {
 public:
  virtual ~JobProgress() = default;
  // Before the first line record.
  virtual void Begin() {}
  // After each line is decoded, before it reaches the sink.
  virtual void Line(std::string_view /*number*/) {}
  // Once the sink has finished with the output or given it up; not after an
  // I/O error, which leaves the screen as it stands for the fatal report.
  virtual void End() {}
  // Asked before each line and before the output is finished: true ends the
  // job with kInterrupted, the output given up.
  virtual bool Stopped() { return false; }
  // False for a front end that shows no line (klv-convert): then Line is told only the last
  // line of each batch the job hands on, and Stopped is asked before each batch.
  virtual bool FollowsEachLine() const { return true; }
};

// Every way out but kIoError leaves both files closed; kIoError closes them
// too and leaves no partial output.
JobOutcome ConversionJob(const ConversionRequest& request, JobSourceFiles& source, JobOutputFiles& output, LineSink& sink,
                         JobProgress& progress);

}  // namespace klv
