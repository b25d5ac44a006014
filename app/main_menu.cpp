#include "app/main_menu.h"

#include <array>
#include <string>
#include <string_view>

#include "app/job_commands.h"
#include "app/startup.h"
#include "app/status_panel.h"
#include "platform/drives/dos_names.h"
#include "platform/screen/screen.h"
#include "print/queue_viewer.h"
#include "print/setup_dialog.h"
#include "ui/file_picker.h"
#include "ui/screen_helpers.h"
#include "ui/windows.h"

namespace klv {

namespace {

constexpr std::uint8_t kMenuText = 0x1F;  // white on blue
constexpr std::uint8_t kHotKey = 0x1E;    // yellow on blue

// The status panel's labels, one a row; the panel writes its values after them.
constexpr std::array<std::string_view, 6> kStatusLabels = {
    "Date:", "Time:", "Spooler is", "Queue Size is", "Printer is                                   ",
    "Current Dir is ",
};
constexpr int kLabelColumn = 2;
constexpr int kItemColumn = 34;

void ConvertCommand(const AppContext& cx, AppState&) {
  if (const auto path = PickProgramToConvert(cx)) ConvertProgram(cx, *path);
}

void SetupCommand(const AppContext& cx, AppState& app) { app.settings = PrinterSetupDialog(cx.ui, app.settings); }

void QueueCommand(const AppContext& cx, AppState& app) {
  ShowPrintQueue(cx.ui, cx.spooler, app.spooler, [&cx, &app] { RefreshStatusPanel(cx, app); });
}

// One command of the menu, as tvision's TMenuItem: the text shown, the key
// that runs it (shown in the hot-key colour where it stands in the text)
// and what it runs. The items stand one a row from the first row down.
struct MenuItem {
  std::string_view label;
  char key;
  void (*command)(const AppContext&, AppState&);
};

constexpr std::array<MenuItem, 4> kMenuItems = {{
    {"Convert Basic to QBasic", 'C', ConvertCommand},
    {"Inspect Print Queue", 'I', QueueCommand},
    {"Print BASIC File", 'P', PrintCommand},
    {"Setup Printer Codes", 'S', SetupCommand},
}};

// The menu reads keys upper-cased, and shows each key within its text.
constexpr bool KeysFitTheirLabels() {
  for (const MenuItem& item : kMenuItems) {
    if (item.key < 'A' || item.key > 'Z' || item.label.find(item.key) == std::string_view::npos) return false;
  }
  return true;
}
static_assert(KeysFitTheirLabels());

std::string RowText(std::size_t row) {
  std::string text(kStatusLabels[row]);
  if (row < kMenuItems.size()) {
    text.resize(kItemColumn - kLabelColumn, ' ');
    text += kMenuItems[row].label;
  }
  return text;
}

}  // namespace

void PrintCommand(const AppContext& cx, AppState& app) {
  // The page headers carry the date and time of the key press, not of the pick.
  const PageStamp stamp{app.longDateText, app.timeText};
  if (!app.spooler.installed) {
    if (const auto path = PickBasicProgram(cx)) ListProgramAsPdf(cx, *path, app.settings, stamp);
    return;
  }
  const PendingListKeeper keep = [&cx, &app](const SettingsRecord& live) { KeepPendingList(cx.drives, app, live); };
  if (const auto path = PickBasicProgram(cx)) PrintProgram(cx, *path, app.settings, stamp, keep);
}

void DrawMainWindow(UiContext& ui) {
  OpenFramedWindow(ui, 1, 3, 9, 60, TextAttribute(15, 1), TextAttribute(14, 1));
  WriteFrameTitle(ui, 2, kHotKey, "[- KLV  ver 2.31 -]");
  WriteFrameTitle(ui, 5, TextAttribute(14, 4), "[ Press ESC to quit ]");
  SetTextAttr(ui.Screen(), kMenuText);
  for (std::size_t row = 0; row < kStatusLabels.size(); ++row) {
    WriteAt(ui, kLabelColumn, static_cast<int>(row) + 2, RowText(row));
  }
  SetTextAttr(ui.Screen(), kHotKey);
  for (std::size_t row = 0; row < kMenuItems.size(); ++row) {
    const MenuItem& item = kMenuItems[row];
    const auto at = static_cast<int>(item.label.find(item.key));
    WriteAt(ui, kItemColumn + at, static_cast<int>(row) + 2, std::string_view(&item.key, 1));
  }
}

void DispatchMenuKey(const AppContext& cx, AppState& app, std::uint8_t key) {
  for (const MenuItem& item : kMenuItems) {
    if (key == static_cast<std::uint8_t>(item.key)) return item.command(cx, app);
  }
  if (key == key::kEsc) ExitProgram(cx, app);
  Beep(cx.ui);
}

void RunMainMenu(const AppContext& cx, AppState& app) {
  UiContext& ui = cx.ui;
  DrawMainWindow(ui);
  // Once before the first key, which may have been typed during start-up.
  RefreshStatusPanel(cx, app);
  for (;;) {
    HideCursor(ui);
    while (!ui.KeyPressed()) RefreshStatusPanel(cx, app);
    const auto key = static_cast<std::uint8_t>(DosUpper(static_cast<char>(ReadKeyCode(ui))));
    ShowCursor(ui);
    DispatchMenuKey(cx, app, key);
  }
}

}  // namespace klv
