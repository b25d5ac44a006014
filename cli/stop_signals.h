#pragma once
// Ctrl-C, SIGTERM and SIGHUP in klv-convert: they only raise a flag, which
// the conversion job asks at every batch of lines. A job that sees it gives its text
// up and leaves the directory as it was; once the run has stopped,
// klv-convert ends as the signal would have ended it.

#include "convert/conversion_job.h"

namespace klv {

void InstallStopSignals();
bool StopRequested();
// Re-raises the signal that asked for the stop with its default action, if any.
void EndIfStopped();

class StopOnSignal final : public JobProgress {
 public:
  bool Stopped() override { return StopRequested(); }
  bool FollowsEachLine() const override { return false; }
};

}  // namespace klv
