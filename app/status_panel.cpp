/*
 * Keeps the main window's status panel current by polling. Each poll rebuilds the date and time
 * texts in the app state, but the spooler and printer are queried, and the panel redrawn, only
 * when the clock's second differs from the one last shown. The same once-a-second pass then tries
 * to delete pending print files and saves the pending list if that changed it. Drawing works from
 * the stored state alone and does no querying itself.
 */
#include "app/status_panel.h"

#include <array>

#include "app/app_state.h"
#include "app/settings_file.h"
#include "platform/screen/screen.h"
#include "print/spooler_client.h"
#include "ui/screen_helpers.h"
#include "ui/text_helpers.h"

namespace klv {

namespace {

constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

constexpr std::uint8_t kPanelColour = 0x13;     // cyan on blue
constexpr std::uint8_t kWarningColour = 0x9C;   // blinking light red on blue
constexpr std::size_t kDirectoryColumns = 41;   // columns 17..57 of the last line
// The widest texts of the fields that change length; a shorter text is
// padded so that nothing of the previous one stays visible.
constexpr std::size_t kWeekdayWidth = 9;        // "Wednesday"
constexpr std::size_t kDateWidth = 18;          // "September 24, 1997"
constexpr std::size_t kSpoolerWidth = 13;       // "Not Installed"

// The remainder limits the result to two characters: 7 gives "07", 1997 gives "97".
std::string TwoDigits(int value) {
  std::string s = std::to_string(value % 100);
  return s.size() < 2 ? "0" + s : s;
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Ends with the panel colour set, not the colour active before, so a caller can go on with plain
// WriteAt calls.
void WriteInColour(UiContext& ui, int column, int row, std::string_view text, std::uint8_t colour) {
  SetTextAttr(ui.Screen(), colour);
  WriteAt(ui, column, row, text);
  SetTextAttr(ui.Screen(), kPanelColour);
}

}  // namespace

TimeTexts MakeTimeTexts(const DosTime& time) {
  int hour = time.hour;
  TimeTexts out{{}, "Am"};
  // Noon stays 12 and becomes Pm; only later hours are reduced, so 13 gives " 1" and 23 gives
  // "11".
  if (hour >= 12) {
    out.amPm = "Pm";
    if (hour > 12) hour -= 12;
  }
  out.time = IntToText(static_cast<std::int16_t>(hour), 2) + ":" + TwoDigits(time.minute) + ":" +
             TwoDigits(time.second);
  return out;
}

DateTexts MakeDateTexts(const DosDate& date) {
  DateTexts out;
  // The remainder keeps the index inside the table, so at() does not throw on an odd day number.
  // The month below is handled alike after shifting it to start at zero: 9 gives index 8,
  // "September".
  out.weekday = std::string(kWeekdayNames.at(static_cast<std::size_t>(date.dayOfWeek) % 7));
  const std::string month(kMonthNames.at(static_cast<std::size_t>(date.month - 1) % 12));
  out.date = month + " " + TwoDigits(date.day) + ", " + IntToText(static_cast<std::int16_t>(date.year), 4);
  out.longDate = out.date + " - " + out.weekday;
  return out;
}

void UpdateTimeText(Clock& clock, AppState& app) {
  const DosTime now = clock.Time();
  // RefreshStatusPanel compares this second with the last one shown, so it must come from the same
  // clock reading as the text.
  app.currentSecond = now.second;
  TimeTexts texts = MakeTimeTexts(now);
  app.amPmText = std::move(texts.amPm);
  app.timeText = std::move(texts.time);
}

void UpdateDateTexts(Clock& clock, AppState& app) {
  DateTexts texts = MakeDateTexts(clock.Date());
  app.weekdayText = std::move(texts.weekday);
  app.longDateText = std::move(texts.longDate);
  app.dateText = std::move(texts.date);
}

void CheckPrinterReady(PrinterPort& printer, AppState& app) { app.printerReady = printer.OutputReady(); }

void DrawStatusPanel(UiContext& ui, const AppState& app, const SpoolerStatus& spooler) {
  SetTextAttr(ui.Screen(), kPanelColour);
  WriteAt(ui, 8, 3, app.timeText);
  WriteAt(ui, 17, 3, app.amPmText);
  WriteAt(ui, 8, 2, PadRight(app.dateText, kDateWidth));
  WriteAt(ui, 8, 1, PadRight(app.weekdayText, kWeekdayWidth));
  WriteAt(ui, 17, 7, FitEnd(app.startDir, kDirectoryColumns));
  if (spooler.installed) {
    // Padding "Installed" to 13 columns wipes the tail of an earlier "Not Installed". The two
    // printer texts below carry their own trailing blanks, which make both 17 columns wide.
    WriteAt(ui, 13, 4, PadRight("Installed", kSpoolerWidth));
  } else {
    WriteInColour(ui, 13, 4, "Not Installed", kWarningColour);
  }
  WriteAt(ui, 16, 5, IntToText(spooler.count, 3));
  if (app.printerReady) {
    WriteAt(ui, 13, 6, "ONLINE or READY  ");
  } else {
    WriteInColour(ui, 13, 6, "BUSY or OFFLINE  ", kWarningColour);
  }
}

void KeepPendingList(DosDrives& drives, AppState& app, const SettingsRecord& live) {
  // The saved copy goes along as the base of the write, so printer settings changed in live are
  // not written with the list.
  SavePendingList(drives, app.settingsPath, app.savedSettings, live);
}

void RefreshStatusPanel(const AppContext& cx, AppState& app) {
  UpdateDateTexts(cx.ui.clock(), app);
  UpdateTimeText(cx.ui.clock(), app);
  // Testing for a difference, not for a later second, also catches the step from 59 to 0 and a
  // clock that was set back.
  if (app.currentSecond == app.lastShownSecond) return;
  app.lastShownSecond = app.currentSecond;
  app.spooler = ReadSpoolerStatus(cx.spooler);
  CheckPrinterReady(cx.printer, app);
  DrawStatusPanel(cx.ui, app, app.spooler);
  // Runs after the redraw and uses the spooler status just read. The file is written only when the
  // deletion pass returns true, not every second.
  if (DeletePendingFiles(cx.ui, cx.drives, app.spooler, app.settings)) KeepPendingList(cx.drives, app, app.settings);
}

}  // namespace klv
