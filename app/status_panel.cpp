#include "app/status_panel.h"

#include <array>

#include "app/app_state.h"
#include "app/settings_file.h"
#include "platform/machine.h"
#include "platform/screen.h"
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

std::string TwoDigits(int value) {
  std::string s = std::to_string(value % 100);
  return s.size() < 2 ? "0" + s : s;
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

void WriteInColour(int column, int row, std::string_view text, std::uint8_t colour) {
  SetTextAttr(colour);
  WriteAt(column, row, text);
  SetTextAttr(kPanelColour);
}

}  // namespace

TimeTexts MakeTimeTexts(const DosTime& time) {
  int hour = time.hour;
  TimeTexts out{{}, "Am"};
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
  out.weekday = std::string(kWeekdayNames.at(static_cast<std::size_t>(date.dayOfWeek) % 7));
  const std::string month(kMonthNames.at(static_cast<std::size_t>(date.month - 1) % 12));
  out.date = month + " " + TwoDigits(date.day) + ", " + IntToText(static_cast<std::int16_t>(date.year), 4);
  out.longDate = out.date + " - " + out.weekday;
  return out;
}

void UpdateTimeText(AppState& app) {
  const DosTime now = GetTime();
  app.CurrentSecond = now.second;
  TimeTexts texts = MakeTimeTexts(now);
  app.AmPmText = std::move(texts.amPm);
  app.TimeText = std::move(texts.time);
}

void UpdateDateTexts(AppState& app) {
  DateTexts texts = MakeDateTexts(GetDate());
  app.WeekdayText = std::move(texts.weekday);
  app.LongDateText = std::move(texts.longDate);
  app.DateText = std::move(texts.date);
}

void CheckPrinterReady(AppState& app) { app.PrinterReady = Printer().OutputReady(); }

void DrawStatusPanel(const AppState& app, const SpoolerStatus& spooler) {
  SetTextAttr(kPanelColour);
  WriteAt(8, 3, app.TimeText);
  WriteAt(17, 3, app.AmPmText);
  WriteAt(8, 2, PadRight(app.DateText, kDateWidth));
  WriteAt(8, 1, PadRight(app.WeekdayText, kWeekdayWidth));
  WriteAt(17, 7, FitEnd(app.StartDir, kDirectoryColumns));
  if (spooler.installed) {
    WriteAt(13, 4, PadRight("Installed", kSpoolerWidth));
  } else {
    WriteInColour(13, 4, "Not Installed", kWarningColour);
  }
  WriteAt(16, 5, IntToText(spooler.count, 3));
  if (app.PrinterReady) {
    WriteAt(13, 6, "ONLINE or READY  ");
  } else {
    WriteInColour(13, 6, "BUSY or OFFLINE  ", kWarningColour);
  }
}

void KeepPendingList(AppState& app, const SettingsRecord& live) {
  SavePendingList(app.SettingsPath, app.SavedSettings, live);
}

void RefreshStatusPanel(AppState& app) {
  UpdateDateTexts(app);
  UpdateTimeText(app);
  if (app.CurrentSecond == app.LastShownSecond) return;
  app.LastShownSecond = app.CurrentSecond;
  app.Spooler = ReadSpoolerStatus();
  CheckPrinterReady(app);
  DrawStatusPanel(app, app.Spooler);
  if (DeletePendingFiles(app.Spooler, app.Settings)) KeepPendingList(app, app.Settings);
}

}  // namespace klv
