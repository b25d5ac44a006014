// The status panel: clock texts, the once-a-second redraw, the panel's
// fields, colours and the spooler and printer states.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/status_panel.h"
#include "print/spooler_client.h"
#include "platform/screen/screen.h"
#include "tests/test_machine.h"
#include "ui/windows.h"
#include "ui/screen_helpers.h"

namespace klv {
namespace {

// Checks the status panel at two levels. The functions that make clock, date and directory texts
// are called directly with fixed values; the panel itself is drawn into a window on a test machine
// whose clock, spooler and printer each test sets beforehand. RefreshStatusPanel polls those
// devices and draws, while DrawStatusPanel only paints a status handed to it. Results are read
// back as screen text and colour attributes, along with the devices' call counters.
TEST(ClockTexts, TwelveHourClockWithAmPm) {
  struct Row {
    DosTime time;
    const char* text;
    const char* amPm;
  };
  // Midnight keeps hour 0 instead of becoming 12, noon stays 12 and turns to Pm, and 13 becomes 1.
  // One-digit hours get a leading blank, so the text is 8 characters wide throughout. Hundredths
  // are dropped, not rounded: 23:59:59.99 still reads 11:59:59.
  const Row rows[] = {
      {{0, 15, 30, 0}, " 0:15:30", "Am"},  {{9, 5, 7, 0}, " 9:05:07", "Am"},
      {{12, 0, 0, 0}, "12:00:00", "Pm"},   {{13, 1, 2, 0}, " 1:01:02", "Pm"},
      {{23, 59, 59, 99}, "11:59:59", "Pm"}, {{11, 59, 59, 0}, "11:59:59", "Am"},
  };
  for (const Row& row : rows) {
    const TimeTexts texts = MakeTimeTexts(row.time);
    EXPECT_EQ(texts.time, row.text) << row.time.hour << ":" << row.time.minute;
    EXPECT_EQ(texts.amPm, row.amPm) << row.time.hour;
  }
}

TEST(ClockTexts, DatesAndTheLongestLongDate) {
  // The fourth field is the day of the week counted from Sunday as 0, so 3 gives Wednesday.
  const DateTexts jan = MakeDateTexts({1997, 1, 1, 3});
  EXPECT_EQ(jan.weekday, "Wednesday");
  EXPECT_EQ(jan.date, "January 01, 1997");
  EXPECT_EQ(jan.longDate, "January 01, 1997 - Wednesday");
  const DateTexts sep = MakeDateTexts({1997, 9, 24, 3});
  EXPECT_EQ(sep.longDate, "September 24, 1997 - Wednesday");
  // The longest month and weekday names together: 18 characters of date, 3 of separator and 9 of
  // weekday.
  EXPECT_EQ(sep.longDate.size(), 30u);
  EXPECT_EQ(MakeDateTexts({2026, 12, 6, 0}).weekday, "Sunday");
}

TEST(ClockTexts, LongDirectoriesKeepTheirEnd) {
  EXPECT_EQ(FitEnd("C:\\WORK", 41), "C:\\WORK");
  const std::string longDir = "C:\\" + std::string(60, 'A');
  const std::string shown = FitEnd(longDir, 41);
  EXPECT_EQ(shown.size(), 41u);
  EXPECT_EQ(shown.substr(0, 3), "...");
  // Of the 41 columns the dots take 3, which leaves 38 for the end of the 63-character path.
  EXPECT_EQ(shown.substr(3), longDir.substr(longDir.size() - 38));
}

class StatusPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.clock.Set({1997, 9, 24, 3}, 13, 1, 2);
    app.startDir = "C:\\WORK";
    InitWindowStack(TheUi());
    OpenFramedWindow(TheUi(), 1, 3, 9, 60, 0x1F, 0x1E);  // the main window
  }
  // Text of the main window's text line (1..7), columns from..from+count-1.
  static std::string Line(int line, int column, int count) {
    return ScreenRowText(line + 1, column + 3, count);
  }
  // ScreenAttrAt takes the column first, whereas ScreenRowText takes the row first.
  static std::uint8_t LineAttr(int line, int column) { return ScreenAttrAt(column + 3, line + 1); }
  test::TestMachine machine;
  AppState app;
};

TEST_F(StatusPanelTest, FirstPollDrawsEveryField) {
  machine.spooler.queue = {"C:\\A.LST", "C:\\B.LST", "C:\\C.LST"};
  RefreshStatusPanel(TheApp(), app);
  EXPECT_EQ(Line(1, 8, 9), "Wednesday");
  EXPECT_EQ(Line(2, 8, 18), "September 24, 1997");
  EXPECT_EQ(Line(3, 8, 11), " 1:01:02 Pm");
  // Padded to 13 columns, the width of "Not Installed".
  EXPECT_EQ(Line(4, 13, 13), "Installed    ");
  EXPECT_EQ(Line(5, 16, 3), "  3");
  EXPECT_EQ(Line(6, 13, 17), "ONLINE or READY  ");
  EXPECT_EQ(Line(7, 17, 7), "C:\\WORK");
  // 0x13 is cyan on blue, the panel's normal field colour.
  EXPECT_EQ(LineAttr(1, 8), 0x13);
  EXPECT_EQ(LineAttr(4, 13), 0x13);
  EXPECT_EQ(LineAttr(6, 13), 0x13);
  EXPECT_EQ(app.spooler.count, 3);
  EXPECT_EQ(TextAttr(), 0x13);
}

// The panel shows the status it is given: drawing asks the spooler nothing
// and deletes no print file.
TEST_F(StatusPanelTest, DrawsTheSpoolerStatusItIsGiven) {
  // A registered print file that really exists on disk, so that a deletion while drawing would
  // show up in the last two checks.
  test::WriteHostFile(machine.HostC("KLV$1.LST"), "pages");
  ASSERT_TRUE(AddPendingFile("C:\\KLV$1.LST", app.settings));
  struct Row {
    bool installed;
    std::int16_t count;
    std::string spooler;
    std::uint8_t spoolerAttr;
    std::string queue;
  };
  const Row rows[] = {{true, 12, "Installed    ", 0x13, " 12"}, {true, 0, "Installed    ", 0x13, "  0"},
                      {false, 0, "Not Installed", 0x9C, "  0"}};
  for (const Row& r : rows) {
    SpoolerStatus status;
    status.installed = r.installed;
    status.count = r.count;
    // The printer state is taken from app, not from the status argument.
    app.printerReady = r.installed;
    DrawStatusPanel(TheUi(), app, status);
    EXPECT_EQ(Line(4, 13, 13), r.spooler);
    EXPECT_EQ(LineAttr(4, 13), r.spoolerAttr);
    EXPECT_EQ(Line(5, 16, 3), r.queue);
    EXPECT_EQ(Line(6, 13, 17), r.installed ? "ONLINE or READY  " : "BUSY or OFFLINE  ");
  }
  EXPECT_EQ(machine.spooler.freezes, 0);
  EXPECT_EQ(machine.printer.checks, 0);
  EXPECT_TRUE(std::filesystem::exists(machine.HostC("KLV$1.LST")));
  EXPECT_EQ(app.settings.pendingCount, 1);
}

TEST_F(StatusPanelTest, MissingSpoolerAndOfflinePrinterBlinkInLightRed) {
  machine.spooler.installed = false;
  machine.printer.ready = false;
  RefreshStatusPanel(TheApp(), app);
  EXPECT_EQ(Line(4, 13, 13), "Not Installed");
  // 0x9C is the blink bit 0x80 plus light red (0x0C) on blue (0x10).
  EXPECT_EQ(LineAttr(4, 13), 0x9C);
  EXPECT_EQ(Line(5, 16, 3), "  0");
  EXPECT_EQ(Line(6, 13, 17), "BUSY or OFFLINE  ");
  EXPECT_EQ(LineAttr(6, 13), 0x9C);
  EXPECT_EQ(LineAttr(5, 16), 0x13);
  EXPECT_EQ(machine.spooler.freezes, 0);  // no status call without a spooler
}

TEST_F(StatusPanelTest, RedrawsOnlyWhenTheSecondChanges) {
  RefreshStatusPanel(TheApp(), app);
  // Later polls are measured against this count, taken after the first draw.
  const int checks = machine.printer.checks;
  machine.clock.Advance(400);
  RefreshStatusPanel(TheApp(), app);
  // 400 and 500 ms add up to 900, still within second 02; the 100 ms further down completes the
  // second.
  machine.clock.Advance(500);
  RefreshStatusPanel(TheApp(), app);
  EXPECT_EQ(machine.printer.checks, checks);
  EXPECT_EQ(app.timeText, " 1:01:02");
  machine.clock.Advance(100);
  // Changed together with the second, so the new printer text proves that the redraw asked the
  // printer again.
  machine.printer.ready = false;
  RefreshStatusPanel(TheApp(), app);
  EXPECT_EQ(machine.printer.checks, checks + 1);
  EXPECT_EQ(Line(3, 8, 8), " 1:01:03");
  EXPECT_EQ(Line(6, 13, 17), "BUSY or OFFLINE  ");
}

TEST_F(StatusPanelTest, ShorterTextsLeaveNothingOfTheLongerOnesBehind) {
  // The first draw uses long texts in the weekday, date and spooler fields, giving the second draw
  // something to cover.
  machine.spooler.installed = false;
  machine.clock.Set({1997, 9, 24, 3}, 23, 59, 59);
  RefreshStatusPanel(TheApp(), app);
  machine.spooler.installed = true;
  machine.clock.Advance(1000);  // midnight: Thursday, September 25
  // This replaces the date and time reached by the advance. The second still differs from the 59
  // drawn before, so the next refresh redraws.
  machine.clock.Set({1997, 5, 1, 4}, 0, 0, 0);
  RefreshStatusPanel(TheApp(), app);
  EXPECT_EQ(Line(1, 8, 9), "Thursday ");
  // Twelve characters of text and six blanks cover the 18 of "September 24, 1997".
  EXPECT_EQ(Line(2, 8, 18), "May 01, 1997      ");
  EXPECT_EQ(Line(4, 13, 13), "Installed    ");
  EXPECT_EQ(Line(3, 8, 11), " 0:00:00 Am");
}

}  // namespace
}  // namespace klv
