// A small program of the test suite for the real terminal: two framed windows
// with titles, a message box, then a key. After the terminal is restored it
// prints the key code it read ("key=187" for F1), so tests see both the
// picture and the decoded key. Exit code 0, or 255 after Ctrl-C.
// With --quick the two-second message box is left out.

#include <cstdio>
#include <string>

#include "platform/screen/console.h"
#include "platform/runtime/run_time.h"
#include "platform/screen/screen.h"
#include "platform/screen/terminal_session.h"
#include "platform/screen/ui_context.h"
#include "ui/screen_helpers.h"
#include "ui/windows.h"

namespace {

void ShowWindows(klv::UiContext& ui, bool quick) {
  using namespace klv;
  InitWindowStack(ui);
  HideCursor(ui);
  PutText(ui.Screen(), 1, 1, "Beneath the windows", 0x07);
  PutText(ui.Screen(), 30, 1, "Highlight", 0x70);
  PutText(ui.Screen(), 45, 1, "Underlined", 0x01);
  PutCell(ui.Screen(), kScreenColumns, kScreenRows, Cell{'#', 0x07});  // the last cell of the screen
  OpenFramedWindow(ui, 2, 3, 12, 50, 0x1F, 0x1E);
  WriteFrameTitle(ui, 2, 0x1E, "[ First Window ]");
  WriteAt(ui, 2, 2, "The outer window, white on blue.");
  OpenFramedWindow(ui, 7, 20, 8, 54, 0x0A, 0x0D);
  WriteFrameTitle(ui, 2, 0x0C, "[ Second Window ]");
  WriteFrameTitle(ui, 5, 0x4E, "[ Press a key ]");
  WriteAt(ui, 2, 2, "The inner window, light green on black.");
  if (!quick) ShowMessage(ui, "Both windows are open.");
  // A message box like ShowMessage's that stays until the key.
  OpenFramedWindow(ui, 16, 5, 3, 56, 0x0E, 0x04);
  WriteAt(ui, 2, 1, "Press any key to close the windows.");
  ShowCursor(ui);
  const std::uint8_t key = ReadKeyCode(ui);
  CloseTopWindow(ui);
  CloseTopWindow(ui);
  CloseTopWindow(ui);
  ui.PresentScreen();
  throw ProgramEnd{0, "key=" + std::to_string(key), false};
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  klv::TerminalSession session;
  if (!session.Started()) {
    std::fprintf(stderr, "window_demo: %s\n", session.StartError().c_str());
    return 1;
  }
  klv::Console console;
  session.keyboard().SetRedrawScreen(&console.screen);
  klv::UiContext ui(console, session.display(), session.keyboard(), session.clock());
  try {
    ShowWindows(ui, quick);
  } catch (const klv::ProgramEnd& end) {
    session.Restore();
    if (!end.report.empty()) std::printf("%s\r\n", end.report.c_str());
    std::fflush(stdout);
    return end.exitCode;
  }
  return 0;
}
