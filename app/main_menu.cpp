#include "app/main_menu.h"

#include <array>
#include <string_view>

#include "app/job_commands.h"
#include "app/startup.h"
#include "app/status_panel.h"
#include "platform/machine.h"
#include "platform/screen.h"
#include "print/queue_viewer.h"
#include "print/setup_dialog.h"
#include "ui/file_picker.h"
#include "ui/screen_helpers.h"
#include "ui/windows.h"

namespace klv {

namespace {

constexpr std::uint8_t kMenuText = 0x1F;  // white on blue
constexpr std::uint8_t kHotKey = 0x1E;    // yellow on blue
constexpr std::uint8_t kEsc = 27;

constexpr std::array<std::string_view, 6> kFixedLines = {
    "Date:                           Convert Basic to QBasic",
    "Time:                           Inspect Print Queue",
    "Spooler is                      Print BASIC File",
    "Queue Size is                   Setup Printer Codes",
    "Printer is                                   ",
    "Current Dir is ",
};
constexpr std::array<std::string_view, 4> kHotKeys = {"C", "I", "P", "S"};
constexpr int kItemColumn = 34;

std::uint8_t UpperCase(std::uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

void ConvertCommand() {
  if (const auto path = PickProgramToConvert()) ConvertProgram(*path);
}

void SetupCommand(AppState& app) { app.Settings = PrinterSetupDialog(app.Settings); }

void QueueCommand(AppState& app) {
  ShowPrintQueue(app.Spooler, [&app] { RefreshStatusPanel(app); });
}

}  // namespace

void PrintCommand(AppState& app) {
  if (!app.Spooler.installed) return;
  // The page headers carry the date and time of the key press, not of the pick.
  const PageStamp stamp{app.LongDateText, app.TimeText};
  const PendingListKeeper keep = [&app](const SettingsRecord& live) { KeepPendingList(app, live); };
  if (const auto path = PickBasicProgram()) PrintProgram(*path, app.Settings, stamp, keep);
}

void DrawMainWindow() {
  OpenFramedWindow(1, 3, 9, 60, TextAttribute(15, 1), TextAttribute(14, 1), 3, 8, 2, 2);
  WriteFrameTitle(2, kHotKey, "[- KLV  ver 2.31 -]");
  WriteFrameTitle(5, TextAttribute(14, 4), "[ Press ESC to quit ]");
  SetTextAttr(kMenuText);
  for (std::size_t i = 0; i < kFixedLines.size(); ++i) {
    WriteAt(2, static_cast<int>(i) + 2, kFixedLines[i]);
  }
  SetTextAttr(kHotKey);
  for (std::size_t i = 0; i < kHotKeys.size(); ++i) {
    WriteAt(kItemColumn, static_cast<int>(i) + 2, kHotKeys[i]);
  }
}

void DispatchMenuKey(AppState& app, std::uint8_t key) {
  switch (key) {
    case 'C':
      ConvertCommand();
      break;
    case 'I':
      QueueCommand(app);
      break;
    case 'P':
      PrintCommand(app);
      break;
    case 'S':
      SetupCommand(app);
      break;
    case kEsc:
      ExitProgram(app);
    default:
      Beep();
      break;
  }
}

void RunMainMenu(AppState& app) {
  DrawMainWindow();
  // Once before the first key, which may have been typed during start-up.
  RefreshStatusPanel(app);
  for (;;) {
    HideCursor();
    while (!KeyPressed()) RefreshStatusPanel(app);
    const std::uint8_t key = UpperCase(ReadKeyCode());
    ShowCursor();
    DispatchMenuKey(app, key);
  }
}

}  // namespace klv
