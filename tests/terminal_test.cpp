// The terminal backend in a real terminal: tmux runs the suite's window_demo
// program in an 80 x 25 pane, the test types keys into it and reads the pane.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <ctime>
#include <vector>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/run_time.h"
#include "platform/system_clock.h"
#include "platform/terminal_keyboard.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a program with its arguments (no shell) and collects its standard
// output. The output goes to an anonymous file, not a pipe: a tmux server
// started by the command keeps its standard output open for good.
CommandResult Run(const std::vector<std::string>& args) {
  const int out = memfd_create("klv-term-output", MFD_CLOEXEC);
  if (out < 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  CommandResult result;
  if (rc == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char buffer[4096];
    for (ssize_t n; (n = pread(out, buffer, sizeof buffer, result.output.size())) > 0;) {
      result.output.append(buffer, n);
    }
  }
  close(out);
  return result;
}

bool HaveTmux() { return Run({"tmux", "-V"}).status == 0; }

std::string DemoPath() { return std::string(KLV_BINARY_DIR) + "/tests/window_demo"; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A private tmux server with one pane running a shell script that prints two
// lines, waits for Enter, runs the demo, then reports its exit code, the
// terminal's modes and one line read with the terminal's own echo.
class DemoPane {
 public:
  DemoPane(int width, int height, const std::string& term, const std::string& demoArgs,
           const std::string& environment = "LANG=C.UTF-8 LC_ALL=C.UTF-8") {
    std::string pattern = (fs::temp_directory_path() / "klv-term-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    socket_ = "klv-term-" + std::to_string(getpid()) + "-" + std::to_string(++serial_);
    std::ofstream(dir_ / "pane.sh") <<
        "trap : INT\n"
        "printf 'before one\\nbefore two\\n'\n"
        "read go\n"
        "sh -c 'echo $$ > \"$1\"; shift; exec \"$@\"' sh '" << (dir_ / "pid").string() << "' '"
        << DemoPath() << "' " << demoArgs << "\n"
        "echo \"exit=$?\"\n"
        "stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo|isig|icrnl|opost|onlcr)' | tr '\\n' ' '\n"
        "echo\n"
        "read line\n"
        "echo \"typed=$line\"\n"
        "exec sleep 120\n";
    // The time limit ends the pane, and so the private server, even when the
    // test itself is killed before its destructor runs.
    const std::string command =
        "timeout --foreground 120 env " + environment + " sh '" + (dir_ / "pane.sh").string() + "'";
    started_ = Tmux({"set", "-g", "default-terminal", term, ";", "new-session", "-d", "-x",
                     std::to_string(width), "-y", std::to_string(height), "-s", "demo", command})
                   .status == 0;
  }
  ~DemoPane() {
    Tmux({"kill-server"});
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  bool Started() const { return started_; }
  CommandResult Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return Run(args);
  }
  std::string Capture(bool withColours = false) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "demo"};
    if (withColours) args.push_back("-e");
    return Tmux(args).output;
  }
  void Keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys", "-t", "demo"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  std::string Format(const std::string& format) const {
    std::string out = Tmux({"display-message", "-p", "-t", "demo", format}).output;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void Resize(int width, int height) const {
    Tmux({"resize-window", "-t", "demo", "-x", std::to_string(width), "-y", std::to_string(height)});
  }
  // Waits (up to ten seconds) until the pane shows the text.
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      if (Capture().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Starts the demo (the script waits for Enter) and waits for its picture.
  bool StartDemo() const {
    if (!WaitFor("before two")) return false;
    Keys({"Enter"});
    return WaitFor("Press any key to close the windows.");
  }
  // Copies everything the pane's programs write from now on to a file.
  void RecordOutput() const {
    Tmux({"pipe-pane", "-o", "-t", "demo", "cat > '" + (dir_ / "output").string() + "'"});
  }
  std::string RecordedOutput() const {
    Tmux({"pipe-pane", "-t", "demo"});
    std::ifstream in(dir_ / "output", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  pid_t DemoPid() const {
    std::ifstream in(dir_ / "pid");
    pid_t pid = -1;
    in >> pid;
    return pid;
  }

 private:
  static inline int serial_ = 0;
  fs::path dir_;
  std::string socket_;
  bool started_ = false;
};

// How a text looks in a "capture-pane -e" line, from the SGR sequences
// before it: colour numbers 0-7 in ANSI order (the defaults as 7 on 0),
// bright (a bright colour or bold), reverse video and underline.
struct PaneLook {
  int foreground = -1;
  bool bright = false;
  int background = -1;
  bool reverse = false;
  bool underline = false;
  friend bool operator==(const PaneLook&, const PaneLook&) = default;
};

std::ostream& operator<<(std::ostream& out, const PaneLook& c) {
  return out << "fg " << c.foreground << (c.bright ? " bright" : "") << " bg " << c.background
             << (c.reverse ? " reverse" : "") << (c.underline ? " underline" : "");
}

struct SgrState {
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  int fg = 39;
  int bg = 49;
  void Apply(int n) {
    if (n == 0) *this = SgrState{};
    else if (n == 1) bold = true;
    else if (n == 22) bold = false;
    else if (n == 4) underline = true;
    else if (n == 24) underline = false;
    else if (n == 7) reverse = true;
    else if (n == 27) reverse = false;
    else if ((n >= 30 && n <= 39) || (n >= 90 && n <= 97)) fg = n;
    else if ((n >= 40 && n <= 49) || (n >= 100 && n <= 107)) bg = n;
  }
  PaneLook Look() const {
    return PaneLook{fg == 39 ? 7 : fg % 10, fg >= 90 || bold, bg == 49 ? 0 : bg % 10, reverse, underline};
  }
};

PaneLook LookAt(const std::string& escapedPane, const std::string& text) {
  for (const std::string& line : Lines(escapedPane)) {
    std::string visible;
    std::vector<PaneLook> looks;
    SgrState sgr;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        const std::size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
        if (end == std::string::npos) break;
        if (line[end] == 'm') {
          const std::string params = line.substr(i + 2, end - i - 2);
          if (params.empty()) sgr.Apply(0);
          std::istringstream in(params);
          for (std::string p; std::getline(in, p, ';');) sgr.Apply(p.empty() ? 0 : std::atoi(p.c_str()));
        }
        i = end + 1;
        continue;
      }
      visible.push_back(line[i++]);
      looks.push_back(sgr.Look());
    }
    const std::size_t at = visible.find(text);
    if (at != std::string::npos) return looks[at];
  }
  return {};
}

class TerminalTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    // capture-pane writes UTF-8 only to a client in a UTF-8 locale.
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
  }
};

// The terminal types tmux offers: 16 colours, and 8 colours with bold for bright.
INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTest, ::testing::Values("tmux-256color", "screen"));

TEST_P(TerminalTest, WindowsShowAndTheTerminalComesBackAfterTheKey) {
  DemoPane pane(80, 25, GetParam(), "");
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor("before two"));
  const std::vector<std::string> before = Lines(pane.Capture());
  pane.RecordOutput();
  pane.Keys({"Enter"});
  // The two-second message box first, then the one that waits for the key.
  ASSERT_TRUE(pane.WaitFor("Both windows are open."));
  ASSERT_TRUE(pane.WaitFor("Press any key to close the windows."));
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");

  const std::vector<std::string> shown = Lines(pane.Capture());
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

  const std::string coloured = pane.Capture(true);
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
  ASSERT_TRUE(pane.WaitFor("onlcr"));
  const std::vector<std::string> after = Lines(pane.Capture());
  ASSERT_GE(after.size(), 6u);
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
  DemoPane pane(80, 25, "xterm-mono", "--quick");
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.StartDemo());
  EXPECT_NE(pane.Capture().find("╒════════════════[ First Window ]"), std::string::npos);
  const std::string looks = pane.Capture(true);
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
  DemoPane pane(80, 25, "tmux-256color", "--quick", "-u LANG -u LC_ALL -u LC_CTYPE");
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.StartDemo());
  EXPECT_NE(pane.Capture().find("╒════════════════[ First Window ]════════════════╕"), std::string::npos)
      << pane.Capture();
  pane.Keys({"-l", "é"});
  ASSERT_TRUE(pane.WaitFor("exit="));
  EXPECT_NE(pane.Capture().find("\nkey=130\nexit=0\n"), std::string::npos) << pane.Capture();
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  std::sort(words.begin(), words.end());
  return words;
}

// The terminal's modes as the pane script's stty line reports them.
void ExpectSaneTerminal(const DemoPane& pane) {
  ASSERT_TRUE(pane.WaitFor("onlcr"));
  std::string modes;
  for (const std::string& line : Lines(pane.Capture())) {
    if (line.find("onlcr") != std::string::npos) modes = line;
  }
  EXPECT_EQ(Words(modes),
            (std::vector<std::string>{"echo", "icanon", "icrnl", "isig", "onlcr", "opost"}));
  // A line typed now is echoed and read whole.
  pane.Keys({"-l", "hello there"});
  pane.Keys({"Enter"});
  EXPECT_TRUE(pane.WaitFor("typed=hello there"));
  EXPECT_NE(pane.Capture().find("\nhello there\n"), std::string::npos);
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST_P(TerminalTest, CtrlCEndsWith255AndLeavesAUsableTerminal) {
  DemoPane pane(80, 25, GetParam(), "");
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.StartDemo());
  pane.Keys({"C-c"});
  ASSERT_TRUE(pane.WaitFor("exit="));
  EXPECT_NE(pane.Capture().find("\nexit=255\n"), std::string::npos) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("key="), std::string::npos);
  ExpectSaneTerminal(pane);
}

TEST_P(TerminalTest, CtrlCDuringTheMessageBoxEndsItToo) {
  DemoPane pane(80, 25, GetParam(), "");
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor("before two"));
  pane.Keys({"Enter"});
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
    DemoPane pane(80, 25, GetParam(), "--quick");
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.StartDemo());
    const pid_t pid = pane.DemoPid();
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
    DemoPane pane(80, 25, GetParam(), "--quick");
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.StartDemo());
    pane.Keys(row.keys);
    ASSERT_TRUE(pane.WaitFor("exit="));
    const std::string text = pane.Capture();
    EXPECT_NE(text.find("\nkey=" + std::to_string(row.code) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nexit=0\n"), std::string::npos) << text;
  }
}

TEST_P(TerminalTest, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  DemoPane pane(70, 20, GetParam(), "--quick");
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor("before two"));
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitFor("KLV needs a terminal of at least 80 x 25."));
  EXPECT_NE(pane.Capture().find("This one is 70 x 20: please make it larger."), std::string::npos);
  EXPECT_EQ(pane.Capture().find("═"), std::string::npos);  // no broken picture
  EXPECT_EQ(LookAt(pane.Capture(true), "KLV needs"), (PaneLook{7, true, 0}));  // white on black

  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitFor("Press any key to close the windows."));
  EXPECT_EQ(pane.Capture().find("KLV needs"), std::string::npos);
  EXPECT_NE(pane.Capture().find("[ Second Window ]"), std::string::npos);

  pane.Resize(79, 25);
  ASSERT_TRUE(pane.WaitFor("This one is 79 x 25: please make it larger."));
  pane.Resize(100, 30);
  ASSERT_TRUE(pane.WaitFor("Press any key to close the windows."));
  const std::vector<std::string> lines = Lines(pane.Capture());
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
  // Retried until the second did not change between the two readings.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const klv::DosDate d = clock.Date();
    const klv::DosTime t = clock.Time();
    if (std::time(nullptr) != before) continue;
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
