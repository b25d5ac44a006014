// The file picker and the printer setup dialog driven by keys, each handed a
// screen, a keyboard and a clock of the test's own (and the picker a drive):
// no machine is installed, so whatever they draw or read reaches only these.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/screen/console.h"
#include "platform/drives/dos_drives.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/screen.h"
#include "platform/screen/ui_context.h"
#include "print/setup_dialog.h"
#include "tests/test_machine.h"
#include "ui/file_picker.h"
#include "ui/windows.h"

namespace klv {
namespace {

using test::RowOf;

constexpr std::uint8_t kBarAttr = 0x70;

// The pieces a part that draws and reads keys is handed, and nothing else.
struct HandedUi {
  test::RecordingDisplay display;
  FakeClock clock;
  ScriptedKeyboard keys{&clock};
  Console console;
  UiContext ui{console, display, keys, clock};
  HandedUi() { InitWindowStack(ui); }
};

TEST(HandedUiTest, ThePickerWalksIntoADirectoryAndChoosesAFile) {
  test::TempDir dir("klv-handed");
  test::WriteHostFile(dir.Path() / "GAME.BAS", "x");
  test::WriteHostFile(dir.Path() / "SUB" / "PROG.BAS", "x");
  DosDrives drives;
  drives.Mount('C', dir.Path());
  HandedUi h;
  h.keys.PressExtended(scan::kDown).Press(13).Press(13);

  const std::optional<std::string> chosen = PickFile(h.ui, drives, "*.BAS", 6, 14, 30, 8);

  EXPECT_EQ(chosen, "C:\\SUB\\PROG.BAS");
  EXPECT_TRUE(h.keys.Empty());
  EXPECT_EQ(OpenWindowCount(h.ui), 0);
  // One picture per key read (an extended key is two): the bar on GAME.BAS,
  // then on SUB\, then in the subdirectory on PROG.BAS, its files before ..\.
  const std::vector<ScreenState>& shown = h.display.shown;
  ASSERT_EQ(shown.size(), 4u);
  const auto line = [](const ScreenState& s, int n) { return RowOf(s, 8 + n, 31, 14); };
  EXPECT_EQ(RowOf(shown[0], 8, 30, 16), "\xD5\xCD\xCD\xCD\xCD\xCD\xCD" "C:\\" "\xCD\xCD\xCD\xCD\xCD\xB8");
  EXPECT_EQ(line(shown[0], 1), " GAME    .BAS ");
  EXPECT_EQ(line(shown[0], 2), " SUB\\         ");
  EXPECT_EQ(shown[0].At(31, 9).attr, kBarAttr);
  EXPECT_EQ(shown[2].At(31, 10).attr, kBarAttr);
  EXPECT_NE(shown[2].At(31, 9).attr, kBarAttr);
  EXPECT_NE(RowOf(shown[3], 8, 30, 17).find("C:\\SUB\\"), std::string::npos);
  EXPECT_EQ(line(shown[3], 1), " PROG    .BAS ");
  EXPECT_EQ(line(shown[3], 2), " ..\\          ");
  EXPECT_EQ(shown[3].At(31, 9).attr, kBarAttr);
  // The screen under the picker is back as it was.
  EXPECT_EQ(h.console.screen.cells, ScreenState{}.cells);
}

TEST(HandedUiTest, TheSetupDialogTakesTypedValuesAndRefusesAMarginOutsideThePage) {
  HandedUi h;
  SettingsRecord settings;
  settings.pageWidth = 80;
  h.keys.Type("50\r").Press(13).Press(13).Type("66\r").Type("2\r").Type("60\r").Type("10\r").Type("y");

  const SettingsRecord edited = PrinterSetupDialog(h.ui, settings);

  EXPECT_TRUE(h.keys.Empty());
  EXPECT_EQ(edited.pageWidth, 50);
  EXPECT_EQ(edited.setPrinterCodes.View(), settings.setPrinterCodes.View());
  EXPECT_EQ(edited.linesPerPage, 66);
  EXPECT_EQ(edited.topMargin, 2);
  EXPECT_EQ(edited.leftMargin, 10);
  EXPECT_TRUE(edited.suppressFormFeed);
  EXPECT_EQ(OpenWindowCount(h.ui), 0);

  const std::vector<ScreenState>& shown = h.display.shown;
  ASSERT_FALSE(shown.empty());
  // The form as it waits for the first key: title, labels, the values given.
  EXPECT_NE(RowOf(shown.front(), 6, 20, 54).find("[ Printer Setup ]"), std::string::npos);
  EXPECT_EQ(RowOf(shown.front(), 7, 22, 20), "Page Width.....[ 80]");
  EXPECT_EQ(RowOf(shown.front(), 10, 22, 19), "Lines per Page.[60]");
  EXPECT_EQ(RowOf(shown.front(), 12, 22, 19), "Left Margin....[ 8]");
  EXPECT_EQ(RowOf(shown.front(), 13, 22, 30), "Suppress Form Feed ? (Y/N) [N]");
  // The margin of 60 in a page of 50 brings the message box, once.
  int messages = 0;
  for (const ScreenState& s : shown) {
    if (RowOf(s, 17, 7, static_cast<int>(kMarginMessage.size())) == kMarginMessage) ++messages;
  }
  EXPECT_EQ(messages, 1);
  EXPECT_GE(h.clock.SleptMs(), 2000);
  // The last picture, at the Y/N question: the values typed stand in the form
  // (typed over the old value from the field's first column, as ever).
  EXPECT_EQ(RowOf(shown.back(), 7, 22, 20), "Page Width.....[500]");
  EXPECT_EQ(RowOf(shown.back(), 10, 22, 19), "Lines per Page.[66]");
  EXPECT_EQ(RowOf(shown.back(), 12, 22, 19), "Left Margin....[10]");
}

}  // namespace
}  // namespace klv
