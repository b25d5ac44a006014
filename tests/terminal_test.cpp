// The terminal backend in a real terminal: tmux runs the suite's window_demo
// program in an 80 x 25 pane, the test types keys into it and reads the pane.

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/screen/keyboard.h"
#include "platform/runtime/machine.h"
#include "platform/runtime/run_time.h"
#include "platform/runtime/system_clock.h"
#include "platform/screen/terminal_keyboard.h"
#include "tests/test_machine.h"
#include "tests/tmux_pane.h"

namespace {

using klv::test::LookAt;
using klv::test::PaneLook;
using klv::test::PaneOptions;
using klv::test::TmuxPane;
using klv::test::TrimRight;

const std::string kDemo = std::string(KLV_BINARY_DIR) + "/tests/window_demo";
const std::string kClosePrompt = "Press any key to close the windows.";

// The demo in a pane of the given size and terminal type, after two lines
// of the user's own; it starts at Go(), the Enter the pane's script waits for.
// The unset variables are taken from the demo's environment.
TmuxPane DemoPane(int width, int height, const std::string& term, std::vector<std::string> demoArgs,
                  std::vector<std::string> unset = {}) {
  demoArgs.insert(demoArgs.begin(), kDemo);
  PaneOptions options;
  options.width = width;
  options.height = height;
  options.term = term;
  options.linesBefore = {"before one", "before two"};
  options.holdUntilGo = true;
  options.lifetimeSeconds = 120;
  if (!unset.empty()) options.environment.clear();
  options.unset = std::move(unset);
  return TmuxPane(demoArgs, std::move(options));
}

// Starts the demo and waits for its picture.
bool StartDemo(const TmuxPane& pane) { return pane.Go() && pane.WaitFor(kClosePrompt); }

class TerminalTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!klv::test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

// The terminal types tmux offers: 16 colours, and 8 colours with bold for bright.
INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTest, ::testing::Values("tmux-256color", "screen"));

TEST_P(TerminalTest, WindowsShowAndTheTerminalComesBackAfterTheKey) {
  const TmuxPane pane = DemoPane(80, 25, GetParam(), {});
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor("before two"));
  const std::vector<std::string> before = pane.Lines();
  pane.RecordOutput();
  ASSERT_TRUE(pane.Go());
  // The two-second message box first, then the one that waits for the key.
  ASSERT_TRUE(pane.WaitFor("Both windows are open."));
  ASSERT_TRUE(pane.WaitFor("Press any key to close the windows."));
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");

  const std::vector<std::string> shown = pane.Lines();
  ASSERT_EQ(shown.size(), 25u);
  EXPECT_EQ(TrimRight(shown[0]), "Beneath the windows" + std::string(10, ' ') + "Highlight" +
                                     std::string(6, ' ') + "Underlined");
  EXPECT_EQ(shown[1].substr(0, 2), "  ");
  EXPECT_NE(shown[1].find("╒════════════════[ First Window ]════════════════╕"), std::string::npos);
  EXPECT_NE(shown[3].find("│ The outer window, white on blue."), std::string::npos);
  EXPECT_NE(shown[6].find("╒══════════════════[ Second Window ]═════════════════╕"), std::string::npos);
  EXPECT_NE(shown[8].find("│ The inner window, light green on black."), std::string::npos);
  EXPECT_NE(shown[13].find("╘═══════════════════[ Press a key ]══════════════════╛"), std::string::npos);
  EXPECT_NE(shown[15].find("╒══════════════════════════════════════════════════════╕"), std::string::npos);
  EXPECT_EQ(TrimRight(shown[16]), "    │ Press any key to close the windows.                  │");
  EXPECT_NE(shown[17].find("╘══════════════════════════════════════════════════════╛"), std::string::npos);
  EXPECT_EQ(shown[24], std::string(79, ' ') + "#");  // the very last cell is drawn too
  // The cursor stands behind the message (screen column 42, row 17).
  EXPECT_EQ(pane.Format("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 41 16");

  const std::string coloured = pane.CaptureWithColours();
  struct Row {
    const char* text;
    PaneLook look;
  };
  const Row rows[] = {
      {"[ First Window ]", {3, true, 4}},          // yellow on blue
      {"The outer window", {7, true, 4}},          // white on blue
      {"[ Second Window ]", {1, true, 0}},         // light red on black
      {"The inner window", {2, true, 0}},          // light green on black
      {"[ Press a key ]", {3, true, 1}},           // yellow on red
      {"Press any key to close", {3, true, 0}},    // yellow on black
      {"Beneath the windows", {7, false, 0}},      // light grey on black
      {"Highlight", {0, false, 7}},                // black on light grey
      {"Underlined", {4, false, 0}},               // blue on black
  };
  for (const Row& row : rows) EXPECT_EQ(LookAt(coloured, row.text), row.look) << row.text;

  pane.Keys({"F1"});
  ASSERT_TRUE(pane.WaitFor("exit="));
  ASSERT_FALSE(pane.TerminalFlags().empty());  // the pane's script went on
  const std::vector<std::string> after = pane.Lines();
  ASSERT_GE(after.size(), 5u);
  // The user's screen is back as it was, and the cursor where the program started.
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(TrimRight(after[2]), "");
  EXPECT_EQ(TrimRight(after[3]), "key=187");
  EXPECT_EQ(TrimRight(after[4]), "exit=0");
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Capture().find("═"), std::string::npos);
  // The message box rang the bell, once.
  const std::string output = pane.RecordedOutput();
  EXPECT_EQ(std::count(output.begin(), output.end(), '\a'), 1) << output.size() << " bytes";
}

TEST_F(TerminalTest, TerminalWithoutColoursGetsTheMonochromeLooks) {
  const TmuxPane pane = DemoPane(80, 25, "xterm-mono", {"--quick"});
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(StartDemo(pane));
  EXPECT_NE(pane.Capture().find("╒════════════════[ First Window ]"), std::string::npos);
  const std::string looks = pane.CaptureWithColours();
  struct Row {
    const char* text;
    PaneLook look;
  };
  const Row rows[] = {
      {"[ First Window ]", {7, true, 0}},                  // 0x1E: bright
      {"The inner window", {7, true, 0}},                  // 0x0A: bright
      {"Beneath the windows", {7, false, 0}},              // 0x07: plain
      {"Highlight", {7, false, 0, true, false}},           // 0x70: reverse
      {"Underlined", {7, false, 0, false, true}},          // 0x01: underlined
  };
  for (const Row& row : rows) EXPECT_EQ(LookAt(looks, row.text), row.look) << row.text;
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.WaitFor("exit="));
  EXPECT_NE(pane.Capture().find("\nkey=27\nexit=0\n"), std::string::npos) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("═"), std::string::npos);
}

TEST_F(TerminalTest, FramesShowEvenWhereTheLocaleIsPlainC) {
  const TmuxPane pane = DemoPane(80, 25, "tmux-256color", {"--quick"}, {"LANG", "LC_ALL", "LC_CTYPE"});
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(StartDemo(pane));
  EXPECT_NE(pane.Capture().find("╒════════════════[ First Window ]════════════════╕"), std::string::npos)
      << pane.Capture();
  pane.Keys({"-l", "é"});
  ASSERT_TRUE(pane.WaitFor("exit="));
  EXPECT_NE(pane.Capture().find("\nkey=130\nexit=0\n"), std::string::npos) << pane.Capture();
}

// The terminal's modes after the demo ended, and a line typed then is
// echoed and read whole.
void ExpectSaneTerminal(const TmuxPane& pane) {
  std::vector<std::string> modes;
  for (const std::string& flag : pane.TerminalFlags()) {
    const std::string name = flag.starts_with('-') ? flag.substr(1) : flag;
    for (const char* watched : {"echo", "icanon", "icrnl", "isig", "onlcr", "opost"}) {
      if (name == watched) modes.push_back(flag);
    }
  }
  std::sort(modes.begin(), modes.end());
  EXPECT_EQ(modes, (std::vector<std::string>{"echo", "icanon", "icrnl", "isig", "onlcr", "opost"}));
  pane.Type("hello there");
  pane.Keys({"Enter"});
  EXPECT_TRUE(pane.WaitFor("typed=hello there"));
  EXPECT_NE(pane.Capture().find("\nhello there\n"), std::string::npos);
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST_P(TerminalTest, CtrlCEndsWith255AndLeavesAUsableTerminal) {
  const TmuxPane pane = DemoPane(80, 25, GetParam(), {});
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(StartDemo(pane));
  pane.Keys({"C-c"});
  ASSERT_TRUE(pane.WaitFor("exit="));
  EXPECT_NE(pane.Capture().find("\nexit=255\n"), std::string::npos) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("key="), std::string::npos);
  ExpectSaneTerminal(pane);
}

TEST_P(TerminalTest, CtrlCDuringTheMessageBoxEndsItToo) {
  const TmuxPane pane = DemoPane(80, 25, GetParam(), {});
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.Go());
  ASSERT_TRUE(pane.WaitFor("Both windows are open."));
  pane.Keys({"C-c"});
  ASSERT_TRUE(pane.WaitFor("exit="));
  EXPECT_NE(pane.Capture().find("\nexit=255\n"), std::string::npos) << pane.Capture();
  // Ended inside the delay: the box that waits for a key never came.
  EXPECT_EQ(pane.Capture().find("Press any key"), std::string::npos);
  ExpectSaneTerminal(pane);
}

TEST_P(TerminalTest, TerminatingSignalsEndWith255) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    const TmuxPane pane = DemoPane(80, 25, GetParam(), {"--quick"});
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(StartDemo(pane));
    const pid_t pid = pane.CommandPid();
    ASSERT_GT(pid, 1);
    ASSERT_EQ(kill(pid, signal), 0);
    ASSERT_TRUE(pane.WaitFor("exit="));
    EXPECT_NE(pane.Capture().find("\nexit=255\n"), std::string::npos) << pane.Capture();
    ExpectSaneTerminal(pane);
  }
}

TEST_P(TerminalTest, KeysArriveAsDosKeyCodes) {
  struct Row {
    std::vector<std::string> keys;  // tmux send-keys arguments
    int code;                       // what ReadKeyCode gives
  };
  const Row rows[] = {
      {{"F1"}, 187},    {{"F5"}, 191},   {{"F10"}, 196},  {{"Up"}, 200},    {{"Down"}, 208},
      {{"Left"}, 203},  {{"Right"}, 205}, {{"Home"}, 199}, {{"End"}, 207},   {{"PPage"}, 201},
      {{"NPage"}, 209}, {{"IC"}, 210},    {{"DC"}, 211},   {{"Escape"}, 27}, {{"Enter"}, 13},
      {{"BSpace"}, 8},  {{"-l", "a"}, 97}, {{"-l", "é"}, 0x82},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys.back());
    const TmuxPane pane = DemoPane(80, 25, GetParam(), {"--quick"});
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(StartDemo(pane));
    pane.Keys(row.keys);
    ASSERT_TRUE(pane.WaitFor("exit="));
    const std::string text = pane.Capture();
    EXPECT_NE(text.find("\nkey=" + std::to_string(row.code) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nexit=0\n"), std::string::npos) << text;
  }
}

TEST_P(TerminalTest, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  const TmuxPane pane = DemoPane(70, 20, GetParam(), {"--quick"});
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.Go());
  ASSERT_TRUE(pane.WaitFor("KLV needs a terminal of at least 80 x 25."));
  EXPECT_NE(pane.Capture().find("This one is 70 x 20: please make it larger."), std::string::npos);
  EXPECT_EQ(pane.Capture().find("═"), std::string::npos);  // no broken picture
  EXPECT_EQ(LookAt(pane.CaptureWithColours(), "KLV needs"), (PaneLook{7, true, 0}));  // white on black

  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitFor("Press any key to close the windows."));
  EXPECT_EQ(pane.Capture().find("KLV needs"), std::string::npos);
  EXPECT_NE(pane.Capture().find("[ Second Window ]"), std::string::npos);

  pane.Resize(79, 25);
  ASSERT_TRUE(pane.WaitFor("This one is 79 x 25: please make it larger."));
  pane.Resize(100, 30);
  ASSERT_TRUE(pane.WaitFor("Press any key to close the windows."));
  const std::vector<std::string> lines = pane.Lines();
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_NE(lines[1].find("[ First Window ]"), std::string::npos);  // at the top-left
  EXPECT_EQ(TrimRight(lines[24]), std::string(79, ' ') + "#");
  for (std::size_t row = 25; row < lines.size(); ++row) EXPECT_EQ(TrimRight(lines[row]), "");

  pane.Keys({"F2"});
  ASSERT_TRUE(pane.WaitFor("exit="));
  EXPECT_NE(pane.Capture().find("\nkey=188\n"), std::string::npos) << pane.Capture();
  EXPECT_NE(pane.Capture().find("\nexit=0\n"), std::string::npos) << pane.Capture();
}

// --- The keyboard and the clock, on pipes instead of a terminal ------------

class PipeKeyboardTest : public ::testing::Test {
 protected:
  // The screen a redraw on the way presents.
  klv::test::TestMachine machine_;
  void SetUp() override {
    klv::ClearBreak();
    ASSERT_EQ(pipe(input_), 0);
    ASSERT_EQ(pipe2(wake_, O_NONBLOCK), 0);
  }
  void TearDown() override {
    for (int fd : {input_[0], input_[1], wake_[0], wake_[1]}) {
      if (fd >= 0) close(fd);
    }
    klv::ClearBreak();
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(input_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Polls as the menu does until a key is there (or a generous number of polls went by).
  bool PollUntilKey(klv::Keyboard& keyboard) {
    for (int i = 0; i < 500; ++i) {
      if (keyboard.KeyWaiting(klv::kKeyPollMaxWaitMs)) return true;
    }
    return false;
  }
  std::vector<std::uint8_t> ReadAll(klv::Keyboard& keyboard) {
    std::vector<std::uint8_t> keys;
    while (keyboard.KeyWaiting(0)) keys.push_back(keyboard.ReadKey());
    return keys;
  }

  int input_[2] = {-1, -1};
  int wake_[2] = {-1, -1};
  klv::HeadlessDisplay display_;
};

TEST_F(PipeKeyboardTest, DecodesWhatArrivesAndWaitsForNothingElse) {
  klv::TerminalKeyboard keyboard(input_[0], wake_[0], &display_);
  EXPECT_FALSE(keyboard.KeyWaiting(0));
  EXPECT_FALSE(keyboard.KeyWaiting(5));
  Type("a\x1b[A\x1b[[E\x7f\r");
  ASSERT_TRUE(PollUntilKey(keyboard));
  EXPECT_EQ(ReadAll(keyboard), (std::vector<std::uint8_t>{'a', 0, klv::scan::kUp, 0, 63, 8, 13}));
  EXPECT_FALSE(klv::BreakRequested());
}

TEST_F(PipeKeyboardTest, LoneEscapeArrivesAfterItsTimeout) {
  klv::TerminalKeyboard keyboard(input_[0], wake_[0], &display_);
  Type("\x1b");
  EXPECT_FALSE(keyboard.KeyWaiting(0));  // could still be the start of a sequence
  ASSERT_TRUE(PollUntilKey(keyboard));
  EXPECT_EQ(keyboard.ReadKey(), 27);
  EXPECT_FALSE(keyboard.KeyWaiting(0));
  // ReadKey itself also resolves a pending Esc.
  Type("x\x1b");
  EXPECT_EQ(keyboard.ReadKey(), 'x');
  EXPECT_EQ(keyboard.ReadKey(), 27);
}

TEST_F(PipeKeyboardTest, CtrlCAsAByteIsTheBreakKey) {
  klv::TerminalKeyboard keyboard(input_[0], wake_[0], &display_);
  Type("a\x03" "b");
  ASSERT_TRUE(PollUntilKey(keyboard));
  EXPECT_TRUE(klv::BreakRequested());
  // Nothing of Ctrl-C itself is delivered; with the flag up a read ends at once.
  EXPECT_EQ(keyboard.ReadKey(), 'a');
  EXPECT_EQ(keyboard.ReadKey(), 'b');
  EXPECT_EQ(keyboard.ReadKey(), 0);
}

TEST_F(PipeKeyboardTest, AVanishedTerminalEndsTheWaitWithABreak) {
  klv::TerminalKeyboard keyboard(input_[0], wake_[0], &display_);
  close(input_[1]);
  input_[1] = -1;
  EXPECT_EQ(keyboard.ReadKey(), 0);  // would block for ever if the hang-up were missed
  EXPECT_TRUE(klv::BreakRequested());
}

TEST_F(PipeKeyboardTest, AWakeUpEndsABlockedReadAndRedrawsOnTheWay) {
  klv::TerminalKeyboard keyboard(input_[0], wake_[0], &display_);
  keyboard.SetRedrawScreen(&machine_.console.screen);
  // A signal handler's work, from another thread while the read blocks: first a
  // resize (redraw, keep waiting), then the break.
  std::thread signaller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(write(wake_[1], "w", 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    klv::RequestBreak();
    ASSERT_EQ(write(wake_[1], "w", 1), 1);
  });
  EXPECT_EQ(keyboard.ReadKey(), 0);
  signaller.join();
  EXPECT_TRUE(klv::BreakRequested());
  EXPECT_GE(display_.Presents(), 1);
}

TEST(SystemClock, DosFormsOfALocalTime) {
  struct Row {
    std::tm tm;
    long nanoseconds;
    klv::DosDate date;
    klv::DosTime time;
  };
  auto Tm = [](int year, int month, int day, int wday, int h, int m, int s) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_wday = wday;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    return tm;
  };
  const Row rows[] = {
      {Tm(1997, 9, 24, 3, 14, 5, 9), 0, {1997, 9, 24, 3}, {14, 5, 9, 0}},
      {Tm(2026, 12, 31, 4, 23, 59, 59), 999999999, {2026, 12, 31, 4}, {23, 59, 59, 99}},
      {Tm(2000, 1, 1, 6, 0, 0, 0), 10000000, {2000, 1, 1, 6}, {0, 0, 0, 1}},
      {Tm(2016, 12, 31, 6, 23, 59, 60), 500000000, {2016, 12, 31, 6}, {23, 59, 59, 50}},  // leap second
  };
  for (const Row& row : rows) {
    const klv::DosDate d = klv::DosDateOf(row.tm);
    const klv::DosTime t = klv::DosTimeOf(row.tm, row.nanoseconds);
    EXPECT_EQ(std::tie(d.year, d.month, d.day, d.dayOfWeek),
              std::tie(row.date.year, row.date.month, row.date.day, row.date.dayOfWeek));
    EXPECT_EQ(std::tie(t.hour, t.minute, t.second, t.hundredths),
              std::tie(row.time.hour, row.time.minute, row.time.second, row.time.hundredths));
  }
}

TEST(SystemClock, ShowsTheLocalTimeOfTheSystem) {
  klv::SystemClock clock;
  // The readings around the clock's come from the clock it reads itself:
  // std::time() follows a coarser one that may still show the last second
  // when the clock already shows the next.
  const auto wallSecond = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
  };
  // Retried until the second did not change between the two readings.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::time_t before = wallSecond();
    const klv::DosDate d = clock.Date();
    const klv::DosTime t = clock.Time();
    if (wallSecond() != before) continue;
    std::tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(d.year, local.tm_year + 1900);
    EXPECT_EQ(d.month, local.tm_mon + 1);
    EXPECT_EQ(d.day, local.tm_mday);
    EXPECT_EQ(d.dayOfWeek, local.tm_wday);
    EXPECT_EQ(t.hour, local.tm_hour);
    EXPECT_EQ(t.minute, local.tm_min);
    EXPECT_EQ(t.second, std::min(local.tm_sec, 59));
    EXPECT_GE(t.hundredths, 0);
    EXPECT_LT(t.hundredths, 100);
    return;
  }
  FAIL() << "the clock never held still for a second";
}

TEST(SystemClock, SleepPassesAndABreakCutsItShort) {
  klv::SystemClock clock;
  klv::ClearBreak();
  const std::int64_t start = clock.Millis();
  clock.Sleep(30);
  EXPECT_GE(clock.Millis() - start, 30);  // slept at least as asked
  klv::RequestBreak();
  clock.Sleep(24 * 3600 * 1000);  // a day: returns at once, or the test hangs
  klv::ClearBreak();
}

}  // namespace
