#include "app/startup.h"

#include <cstdint>

#include "app/app_state.h"
#include "app/main_menu.h"
#include "app/settings_file.h"
#include "platform/dos_names.h"
#include "platform/machine.h"
#include "platform/run_time.h"
#include "platform/screen.h"
#include "ui/windows.h"

namespace klv {

namespace {

bool IsPlainFile(std::string_view path) {
  std::uint8_t attributes = 0;
  if (Drives().GetAttributes(path, attributes) != DosError::kNone) return false;
  return (attributes & (attr::kDirectory | attr::kVolume)) == 0;
}

std::string JoinDirectory(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
  return path + std::string(name);
}

std::string FindProgramPath() {
  const Environment& env = Env();
  if (env.dosMajor < 3) return FileSearch("KLV.EXE", env.Get("PATH"));
  return env.programPath;
}

std::string CurrentDirectoryText() {
  std::string dir;
  CheckIo(Drives().CurrentDir(Drives().CurrentDrive(), dir), "start-up");
  return dir;
}

void SettlePaths(AppState& app) {
  app.ProgramPath = FindProgramPath();
  app.ProgramDir = std::string(DosDirectoryPart(app.ProgramPath));
  const std::string found = FileSearch("KLV.Log", app.ProgramDir);
  app.SettingsPath = found.empty() ? app.ProgramDir + "KLV.LOG" : found;
  app.StartDir = CurrentDirectoryText();
}

}  // namespace

std::string FileSearch(std::string_view name, std::string_view directoryList) {
  if (IsPlainFile(name)) return std::string(name);
  while (!directoryList.empty()) {
    const std::size_t cut = directoryList.find(';');
    const std::string_view dir = directoryList.substr(0, cut);
    directoryList = cut == std::string_view::npos ? std::string_view() : directoryList.substr(cut + 1);
    if (dir.empty()) continue;
    const std::string candidate = JoinDirectory(dir, name);
    if (IsPlainFile(candidate)) return candidate;
  }
  return {};
}

void RunProgram() {
  // The queue is counted empty until the first status read.
  AppState app;
  ScreenState& screen = Screen();
  screen.mode = TheMachine().display->HasColour() ? VideoMode::kColour : VideoMode::kMonochrome;
  InitWindowStack();
  app.SavedCursorX = screen.area.left + screen.cursorX - 1;
  app.SavedCursorY = screen.area.top + screen.cursorY - 1;
  SetOutputArea(ScreenRect{1, 1, kScreenColumns, kScreenRows});
  SettlePaths(app);
  app.Settings = LoadSettings(app.SettingsPath);
  app.SavedSettings = app.Settings;
  RunMainMenu(app);
}

void ExitProgram(const AppState& app) {
  SaveSettings(app.SettingsPath, app.Settings);
  CloseTopWindow();
  const std::string& dir = app.StartDir;
  if (dir.size() < 2 || Drives().SelectDrive(dir[0]) != DosError::kNone) {
    FatalError(DosError::kInvalidDrive, "shutdown");
  }
  CheckIo(Drives().ChangeDir(dir), "shutdown", dir);
  SetOutputArea(ScreenRect{1, 1, kScreenColumns, kScreenRows});
  GotoXY(app.SavedCursorX, app.SavedCursorY);
  Terminate(0);
}

}  // namespace klv
