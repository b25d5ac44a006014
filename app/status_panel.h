#pragma once
// The live status panel of the main window and the date and time texts it
// keeps (the page headers of a print job read them too).

#include <string>
#include <string_view>

#include "app/app_state.h"
#include "platform/runtime/clock.h"
#include "print/spooler_client.h"

namespace klv {

// Polled by the main menu while no key is waiting (and by the queue viewer
// between its passes): rebuilds the clock texts every time, and redraws the
// panel once per change of the clock's second.
void RefreshStatusPanel(const AppContext& cx, AppState& app);
// The pending list of live saved in the settings file (after the deletion
// pass frees slots, and when a print file is submitted).
void KeepPendingList(DosDrives& drives, AppState& app, const SettingsRecord& live);
void UpdateDateTexts(Clock& clock, AppState& app);
void UpdateTimeText(Clock& clock, AppState& app);
void CheckPrinterReady(PrinterPort& printer, AppState& app);
// One redraw of every field: the clock texts, the start directory and the
// printer's state from app, the spooler's from spooler.
void DrawStatusPanel(UiContext& ui, const AppState& app, const SpoolerStatus& spooler);

// The clock texts as pure functions of a date or time.
struct TimeTexts {
  std::string time;  // " 9:05:07": 12-hour clock, hour blank-padded to two
  std::string amPm;  // "Am" or "Pm"
};
TimeTexts MakeTimeTexts(const DosTime& time);
struct DateTexts {
  std::string weekday;   // "Wednesday"
  std::string date;      // "September 24, 1997"
  std::string longDate;  // "September 24, 1997 - Wednesday"
};
DateTexts MakeDateTexts(const DosDate& date);


}  // namespace klv
