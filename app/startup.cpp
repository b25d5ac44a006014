/*
 * Brings the program up and shuts it down around the main menu. Start-up settles the program and
 * settings paths, then keeps the loaded settings twice in the app state: one copy for the run to
 * change, one standing for what the file holds. Exit writes the first copy back and restores the
 * drive, directory and cursor recorded at the start, so these must be recorded before anything
 * changes them.
 */
#include "app/startup.h"

#include <cstdint>

#include "app/app_state.h"
#include "app/main_menu.h"
#include "app/settings_file.h"
#include "platform/drives/dos_names.h"
#include "platform/runtime/run_time.h"
#include "platform/screen/screen.h"
#include "ui/windows.h"

namespace klv {

namespace {

bool IsPlainFile(DosDrives& drives, std::string_view path) {
  std::uint8_t attributes = 0;
  if (drives.GetAttributes(path, attributes) != DosError::kNone) return false;
  return (attributes & (attr::kDirectory | attr::kVolume)) == 0;
}

// Adds a backslash only where one is missing: C:\BIN gives C:\BIN\KLV.EXE. After a bare D: none is
// added, since D:\KLV.EXE would mean the root and not that drive's current directory.
std::string JoinDirectory(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
  return path + std::string(name);
}

std::string FindProgramPath(DosDrives& drives, const Environment& env) {
  // DOS passes a program its own path only from version 3 on.
  if (env.dosMajor < 3) return FileSearch(drives, "KLV.EXE", env.Get("PATH"));
  return env.programPath;
}

std::string CurrentDirectoryText(DosDrives& drives) {
  std::string dir;
  CheckIo(drives.CurrentDir(drives.CurrentDrive(), dir), "start-up");
  return dir;
}

void SettlePaths(const AppContext& cx, AppState& app) {
  DosDrives& drives = cx.drives;
  app.programPath = FindProgramPath(drives, cx.environment);
  app.programDir = std::string(DosDirectoryPart(app.programPath));
  // The bare name is tried first, so a settings file in the current directory wins over one beside
  // the program.
  const std::string found = FileSearch(drives, "KLV.Log", app.programDir);
  app.settingsPath = found.empty() ? app.programDir + "KLV.LOG" : found;
  app.startDir = CurrentDirectoryText(drives);
}

}  // namespace

std::string FileSearch(DosDrives& drives, std::string_view name, std::string_view directoryList) {
  if (IsPlainFile(drives, name)) return std::string(name);
  while (!directoryList.empty()) {
    const std::size_t cut = directoryList.find(';');
    const std::string_view dir = directoryList.substr(0, cut);
    directoryList = cut == std::string_view::npos ? std::string_view() : directoryList.substr(cut + 1);
    if (dir.empty()) continue;
    const std::string candidate = JoinDirectory(dir, name);
    if (IsPlainFile(drives, candidate)) return candidate;
  }
  return {};
}

void RunProgram(const AppContext& cx) {
  UiContext& ui = cx.ui;
  // The queue is counted empty until the first status read.
  AppState app;
  ScreenState& screen = ui.Screen();
  screen.mode = ui.display().HasColour() ? VideoMode::kColour : VideoMode::kMonochrome;
  InitWindowStack(ui);
  // Turns the window-relative cursor into a screen position: left edge 10 and column 5 give 14.
  // This has to come before SetOutputArea replaces the area.
  app.savedCursorX = screen.area.left + screen.cursorX - 1;
  app.savedCursorY = screen.area.top + screen.cursorY - 1;
  SetOutputArea(ui.Screen(), ScreenRect{1, 1, kScreenColumns, kScreenRows});
  SettlePaths(cx, app);
  app.settings = LoadSettings(ui, cx.drives, app.settingsPath);
  app.savedSettings = app.settings;
  RunMainMenu(cx, app);
}

void ExitProgram(const AppContext& cx, const AppState& app) {
  UiContext& ui = cx.ui;
  DosDrives& drives = cx.drives;
  SaveSettings(drives, app.settingsPath, app.settings);
  CloseTopWindow(ui);
  const std::string& dir = app.startDir;
  if (dir.size() < 2 || drives.SelectDrive(dir[0]) != DosError::kNone) {
    FatalError(DosError::kInvalidDrive, "shutdown");
  }
  CheckIo(drives.ChangeDir(dir), "shutdown", dir);
  // The saved cursor is in whole-screen coordinates, so the full screen must be the output area
  // before GotoXY.
  SetOutputArea(ui.Screen(), ScreenRect{1, 1, kScreenColumns, kScreenRows});
  GotoXY(ui.Screen(), app.savedCursorX, app.savedCursorY);
  Terminate(0);
}

}  // namespace klv
