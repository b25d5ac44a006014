// The print queue viewer on the fake spooler, over a main window like the
// menu's, whose status panel it refreshes between passes.

#include "print/queue_viewer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/status_panel.h"
#include "platform/screen/screen.h"
#include "print/spooler_client.h"
#include "tests/test_machine.h"
#include "ui/windows.h"

namespace klv {
namespace {

using test::RunUntilEnd;
using test::TestMachine;
using test::WriteHostFile;

constexpr std::string_view kTitle = "[ Contents of DOS Print Queue ]";

// The screen as it stood at each wait of a pass (the one-second delay
// presents it once, with the queue window open).
class PassRecorder final : public Display {
 public:
  void Present(const ScreenState& s) override {
    for (int row = 1; row <= kScreenRows; ++row) {
      if (ScreenRowText(row).find(kTitle) != std::string::npos) {
        passes.push_back(s);
        return;
      }
    }
  }
  bool HasColour() const override { return true; }
  void Restore() override {}
  std::vector<ScreenState> passes;
};

std::string RowText(const ScreenState& s, int row, int column, int count) {
  std::string out;
  for (int c = column; c < column + count; ++c) out += static_cast<char>(s.At(c, row).ch);
  return out;
}

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("C:\\PROGS\\KLV$" + std::to_string(4650 + i) + ".LST");
  return names;
}

struct ViewerMachine {
  ViewerMachine() {
    InstallMachine(Machine{&recorder, &m.keys, &m.clock, &m.drives, &m.spooler, &m.printer, &m.environment});
    InitWindowStack(TheUi());
    // The main menu's window: the panel's fields land inside it.
    OpenFramedWindow(TheUi(), 1, 3, 9, 60, 0x1F, 0x1E);
    before = Screen().cells;
    app.settingsPath = "Z:\\KLV.LOG";
  }
  // Runs the viewer; it must return by itself.
  void Run() {
    const ProgramEnd end = RunUntilEnd([this] { ShowPrintQueue(TheUi(), Spooler(), app.spooler, [this] { RefreshStatusPanel(TheApp(), app); }); });
    EXPECT_EQ(end.exitCode, -1) << "the viewer did not return by itself";
    EXPECT_FALSE(end.scriptEnded);
  }
  // Below the main window nothing may remain of the viewer.
  void ExpectScreenBelowMainWindowRestored() const {
    for (int row = 11; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenColumns; ++col) {
        ASSERT_EQ(Screen().At(col, row), before[(row - 1) * kScreenColumns + col - 1]) << col << "," << row;
      }
    }
    EXPECT_EQ(OpenWindowCount(TheUi()), 1);
  }

  TestMachine m;
  PassRecorder recorder;
  // What the main menu keeps: the panel's spooler status and the pending list.
  AppState app;
  decltype(ScreenState::cells) before{};
};

TEST(QueueWindowLayout, StaysOnTheScreenWithItsShadow) {
  const struct {
    int queued, top, height, names, more;
  } cases[] = {
      {1, 12, 3, 1, 0},   {3, 12, 5, 3, 0},   {11, 12, 13, 11, 0}, {12, 11, 14, 12, 0},
      {20, 3, 22, 20, 0}, {21, 2, 23, 21, 0}, {22, 2, 23, 20, 2},  {32, 2, 23, 20, 12},
  };
  for (const auto& c : cases) {
    const QueueWindowLayout l = LayoutQueueWindow(c.queued);
    EXPECT_EQ(l.top, c.top) << c.queued;
    EXPECT_EQ(l.height, c.height) << c.queued;
    EXPECT_EQ(l.names, c.names) << c.queued;
    EXPECT_EQ(l.more, c.more) << c.queued;
    EXPECT_LE(l.top + l.height, kScreenRows) << c.queued;  // the shadow's row
  }
  EXPECT_EQ(QueueLine(1, "C:\\A.LST"), " 1 = C:\\A.LST");
  EXPECT_EQ(QueueLine(21, "C:\\B.LST"), "21 = C:\\B.LST");
  EXPECT_EQ(MoreFilesLine(12), "... and 12 more");
}

TEST(ShowPrintQueue, ListsThreeFilesEverySecondUntilTheQueueEmpties) {
  ViewerMachine vm;
  vm.m.spooler.queue = Names(3);
  // Entry read, then per pass one read and the panel's read: empty at the
  // sixth read, so two passes show the files.
  vm.m.spooler.emptyAfterReads = 5;
  vm.Run();

  ASSERT_EQ(vm.recorder.passes.size(), 2u);
  for (const ScreenState& s : vm.recorder.passes) {
    // Frame rows 12..16, columns 3..74.
    EXPECT_EQ(s.At(3, 12).ch, 0xD5);
    EXPECT_EQ(s.At(74, 12).ch, 0xB8);
    EXPECT_EQ(s.At(3, 16).ch, 0xD4);
    EXPECT_EQ(s.At(74, 16).ch, 0xBE);
    EXPECT_EQ(s.At(3, 13).ch, 0xB3);
    EXPECT_EQ(s.At(3, 12).attr, 0x1E);
    EXPECT_EQ(RowText(s, 12, 24, 31), kTitle);
    EXPECT_EQ(s.At(24, 12).attr, 0x1E);
    for (int i = 1; i <= 3; ++i) {
      const std::string line = " " + std::to_string(i) + " = " + Names(3)[i - 1];
      EXPECT_EQ(RowText(s, 12 + i, 4, 70), " " + line + std::string(70 - 1 - line.size(), ' ')) << i;
      EXPECT_EQ(s.At(5, 12 + i).attr, 0x1F);
    }
    // The shadow: two columns to the right and the row beneath.
    EXPECT_EQ(s.At(75, 13).attr, 0x08);
    EXPECT_EQ(s.At(76, 16).attr, 0x08);
    EXPECT_EQ(s.At(5, 17).attr, 0x08);
    EXPECT_FALSE(s.CursorVisible());
  }
  EXPECT_TRUE(Screen().CursorVisible());
  EXPECT_FALSE(vm.m.spooler.frozen);
  // As the panel's last read left it; the menu's next redraw reads again.
  EXPECT_EQ(vm.app.spooler.count, 3);
  EXPECT_EQ(vm.m.spooler.freezes, 6);
  // Every read releases with both calls; every pass releases once more.
  EXPECT_EQ(vm.m.spooler.endReleases, 6);
  EXPECT_EQ(vm.m.spooler.releases, 6 + 2);
  vm.ExpectScreenBelowMainWindowRestored();
}

TEST(ShowPrintQueue, AQueueThatEmptiesDuringAPassEndsItAndThePendingFilesGo) {
  ViewerMachine vm;
  WriteHostFile(vm.m.HostC("PROGS/KLV$4651.LST"), "pages");
  AddPendingFile("C:\\PROGS\\KLV$4651.LST", vm.app.settings);
  vm.m.spooler.queue = Names(3);
  vm.m.spooler.emptyAfterReads = 2;  // empty at the panel's read of the first pass
  vm.Run();

  EXPECT_EQ(vm.recorder.passes.size(), 1u);
  // The panel's refresh found the queue empty and ran the deletion pass.
  EXPECT_FALSE(std::filesystem::exists(vm.m.HostC("PROGS/KLV$4651.LST")));
  EXPECT_EQ(vm.app.settings.pendingCount, 0);
  EXPECT_EQ(ScreenRowText(6, 19, 3), "  0");
  EXPECT_TRUE(vm.m.keys.Empty());
  vm.ExpectScreenBelowMainWindowRestored();
}

TEST(ShowPrintQueue, AKeyEndsItAndIsDiscarded) {
  const struct {
    const char* label;
    std::function<void(ScriptedKeyboard&)> script;
    std::size_t passes;
  } cases[] = {
      {"a key during the first pass", [](ScriptedKeyboard& k) { k.Pause(1).Type("x"); }, 1},
      {"an arrow key during the first pass", [](ScriptedKeyboard& k) { k.Pause(1).PressExtended(scan::kDown); }, 1},
      {"F1 during the first pass", [](ScriptedKeyboard& k) { k.Pause(1).PressExtended(scan::kF1); }, 1},
      {"a key already waiting", [](ScriptedKeyboard& k) { k.Type("x"); }, 0},
      {"an arrow key already waiting", [](ScriptedKeyboard& k) { k.PressExtended(scan::kUp); }, 0},
  };
  for (const auto& c : cases) {
    ViewerMachine vm;
    vm.m.spooler.queue = Names(3);  // never empties
    c.script(vm.m.keys);
    vm.m.keys.Type("Q");  // what the menu reads next
    vm.Run();

    EXPECT_EQ(vm.recorder.passes.size(), c.passes) << c.label;
    ASSERT_EQ(vm.m.keys.Remaining(), 1u) << c.label;
    EXPECT_EQ(ReadKey(), 'Q') << c.label;
    EXPECT_FALSE(vm.m.spooler.frozen) << c.label;
    // A pass ends with the panel redrawn: it shows the queue's size.
    if (c.passes > 0) {
      EXPECT_EQ(vm.app.spooler.count, 3) << c.label;
      EXPECT_EQ(ScreenRowText(6, 19, 3), "  3") << c.label;
    }
    vm.ExpectScreenBelowMainWindowRestored();
  }
}

TEST(ShowPrintQueue, WithoutASpoolerNothingShows) {
  for (const bool keyWaiting : {false, true}) {
    ViewerMachine vm;
    vm.m.spooler.installed = false;
    vm.m.spooler.queue = Names(3);
    if (keyWaiting) vm.m.keys.PressExtended(scan::kDown);
    vm.Run();

    EXPECT_TRUE(vm.recorder.passes.empty());
    EXPECT_EQ(vm.m.spooler.freezes, 0);
    EXPECT_TRUE(vm.m.keys.Empty()) << keyWaiting;
    EXPECT_EQ(Screen().cells, vm.before);
    EXPECT_EQ(Screen().bells, 0);
  }
}

TEST(ShowPrintQueue, AnEmptyQueueOpensNoWindow) {
  ViewerMachine vm;
  vm.Run();
  EXPECT_TRUE(vm.recorder.passes.empty());
  EXPECT_EQ(vm.m.spooler.freezes, 2);
  EXPECT_EQ(Screen().cells, vm.before);
}

// A queued name fills its 64 characters (a deep path is cut there): its
// line reaches the last column of the window, yet no line may scroll away.
TEST(ShowPrintQueue, NamesOfSixtyFourCharactersStayOnTheirLines) {
  const std::string full = "C:\\" + std::string(55, 'D') + "\\A.LST";
  ASSERT_EQ(full.size(), 64u);
  const struct {
    int queued;
    int longAt;  // which entry has the long name
  } cases[] = {{1, 1}, {2, 2}, {2, 1}, {3, 3}};
  for (const auto& c : cases) {
    ViewerMachine vm;
    std::vector<std::string> names = Names(c.queued);
    names[static_cast<std::size_t>(c.longAt - 1)] = full;
    vm.m.spooler.queue = names;
    vm.m.spooler.emptyAfterReads = 2;
    vm.Run();
    ASSERT_EQ(vm.recorder.passes.size(), 1u) << c.queued;
    const ScreenState& s = vm.recorder.passes[0];
    EXPECT_EQ(RowText(s, 12, 24, 31), kTitle) << c.queued;
    for (int i = 1; i <= c.queued; ++i) {
      const std::string line = " " + std::to_string(i) + " = " + names[static_cast<std::size_t>(i - 1)];
      EXPECT_EQ(RowText(s, 12 + i, 4, 70), " " + line + std::string(70 - 1 - line.size(), ' '))
          << c.queued << " line " << i;
    }
    EXPECT_EQ(s.At(3, 13 + c.queued).ch, 0xD4) << c.queued;
    vm.ExpectScreenBelowMainWindowRestored();
  }
}

TEST(ShowPrintQueue, ALongQueueMovesTheWindowUp) {
  const struct {
    int queued;
    int top;
    int lines;
    const char* last;  // the last text line, after the number column
  } cases[] = {
      {11, 12, 11, nullptr},
      {12, 11, 12, nullptr},
      {21, 2, 21, nullptr},
      {22, 2, 21, "... and 2 more"},
      {32, 2, 21, "... and 12 more"},
  };
  for (const auto& c : cases) {
    ViewerMachine vm;
    vm.m.spooler.queue = Names(c.queued);
    vm.m.spooler.emptyAfterReads = 2;
    vm.Run();
    ASSERT_EQ(vm.recorder.passes.size(), 1u) << c.queued;
    const ScreenState& s = vm.recorder.passes[0];
    const int bottom = c.top + c.lines + 1;
    EXPECT_EQ(s.At(3, c.top).ch, 0xD5) << c.queued;
    EXPECT_EQ(RowText(s, c.top, 24, 31), kTitle) << c.queued;
    EXPECT_EQ(s.At(3, bottom).ch, 0xD4) << c.queued;
    ASSERT_LE(bottom + 1, kScreenRows) << c.queued;
    EXPECT_EQ(s.At(5, bottom + 1).attr, 0x08) << c.queued;  // the shadow's row is on the screen
    const int named = c.last == nullptr ? c.lines : c.lines - 1;
    for (int i = 1; i <= named; ++i) {
      const std::string line = RowText(s, c.top + i, 5, 40);
      EXPECT_EQ(line.substr(0, 5 + Names(c.queued)[i - 1].size()),
                (i < 10 ? " " : "") + std::to_string(i) + " = " + Names(c.queued)[i - 1])
          << c.queued << " line " << i;
    }
    if (c.last != nullptr) {
      EXPECT_EQ(RowText(s, c.top + c.lines, 5, std::strlen(c.last)), c.last) << c.queued;
    }
    vm.ExpectScreenBelowMainWindowRestored();
  }
}

}  // namespace
}  // namespace klv
