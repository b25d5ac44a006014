#pragma once
// What the menu's commands show of a conversion job: the progress window
// while a tokenized program is decoded, and the message for each outcome.

#include <string_view>

#include "convert/conversion_job.h"

namespace klv {

// "[ BASIC to QBASIC ]" at row 7, column 26, with the number of each line
// decoded written over the one before.
class ProgressWindow final : public JobProgress {
 public:
  void Begin() override;
  void Line(std::string_view number) override;
  void End() override;
};

// The message box for an outcome; an I/O error ends the program with the
// run time's report.
void ShowJobOutcome(const JobOutcome& outcome);

}  // namespace klv
