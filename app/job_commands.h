#pragma once
// Keys C and P: the pick of a BASIC program, then the conversion job into
// its text or into a print file, with the progress window and the message
// for each outcome.

#include <optional>
#include <string>

#include "app/app_state.h"
#include "print/page_formatter.h"
#include "print/settings_record.h"
#include "print/spooler_client.h"

namespace klv {

// The pick that keys C and P share: "*.BAS" in the yellow-on-brown picker
// at row 8, column 30. The chosen program's full path, or nothing.
std::optional<std::string> PickBasicProgram(const AppContext& cx);

// Key C's pick: the same, also listing NAME.BAS where only NAME.KLV holds
// the program (a conversion was killed between its renames).
std::optional<std::string> PickProgramToConvert(const AppContext& cx);

// Key C once the program is chosen: the job turning it into its text; a
// program left as NAME.KLV only is converted again from there.
void ConvertProgram(const AppContext& cx, const std::string& path);
// Key P once the program is chosen: the job laying it out into a print file
// beside it, which then goes to the spooler and the pending list.
// keep: has the pending list kept on disk once the file is recorded there.
void PrintProgram(const AppContext& cx, const std::string& path, SettingsRecord& settings, const PageStamp& stamp,
                  const PendingListKeeper& keep);
// Key P with no print system: the same print file, laid out with the same
// settings, drawn as NAME.PDF beside the program on the system's paper; the
// print file goes once the PDF is written, and a message says where it is.
void ListProgramAsPdf(const AppContext& cx, const std::string& path, const SettingsRecord& settings,
                      const PageStamp& stamp);

}  // namespace klv
