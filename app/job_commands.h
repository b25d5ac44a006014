#pragma once
// Keys C and P: the pick of a BASIC program, then the conversion job into
// its text or into a print file, with the progress window and the message
// for each outcome.

#include <optional>
#include <string>
#include <string_view>

#include "convert/conversion_job.h"
#include "print/page_formatter.h"
#include "print/settings_record.h"

namespace klv {

// The pick that keys C and P share: "*.BAS" in the yellow-on-brown picker
// at row 8, column 30. The chosen program's full path, or nothing.
std::optional<std::string> PickBasicProgram();

// Key C once the program is chosen: the job turning it into its text.
void ConvertProgram(const std::string& path);
// Key P once the program is chosen: the job laying it out into a print file
// beside it, which then goes to the spooler and the pending list.
void PrintProgram(const std::string& path, SettingsRecord& settings, const PageStamp& stamp);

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
