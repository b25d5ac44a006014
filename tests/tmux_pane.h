#pragma once
// A program in a real terminal, for tests: a private tmux server (its own -L
// socket, so tests never meet each other or the user's tmux) with one pane
// that runs a command in a chosen directory and environment. Tests type keys
// into the pane, read its text and colours, and learn the command's exit code
// and the terminal's modes after it ended. The destructor kills the server
// and removes its socket file; a time limit ends the pane (and with it the
// server) even when the test is killed before the destructor runs.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/run_command.h"

namespace klv::test {

namespace pane_detail {

inline std::string ReadSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace pane_detail

inline bool HaveTmux() { return RunCommand({"tmux", "-V"}).status == 0; }

// The pane's lines, split at line feeds.
inline std::vector<std::string> PaneLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The 1-based screen column at which text starts in a pane line (UTF-8, one
// column per character), or 0 when the line does not hold it.
inline int PaneColumn(const std::string& line, const std::string& text) {
  const std::size_t at = line.find(text);
  if (at == std::string::npos) return 0;
  const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  return 1 + static_cast<int>(std::count_if(line.begin(), line.begin() + static_cast<long>(at),
                                            [&](char c) { return !continuation(c); }));
}

// count characters of a pane line from the 1-based screen column first.
inline std::string PaneSlice(const std::string& line, int first, int count) {
  std::string slice;
  int column = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    if (column >= first + count) break;
    if (column >= first) slice.push_back(line[i]);
  }
  return slice;
}

// How a text looks in a "capture-pane -e" picture: colour numbers 0-7 in
// ANSI order (the terminal's defaults count as 7 on 0), bright (a bright
// colour or bold), reverse video and underline.
struct PaneLook {
  int foreground = -1;
  bool bright = false;
  int background = -1;
  bool reverse = false;
  bool underline = false;
  friend bool operator==(const PaneLook&, const PaneLook&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const PaneLook& look) {
  return out << "fg " << look.foreground << (look.bright ? " bright" : "") << " bg " << look.background
             << (look.reverse ? " reverse" : "") << (look.underline ? " underline" : "");
}

namespace pane_detail {

struct Sgr {
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  int fg = 39;
  int bg = 49;
  void Apply(int n) {
    if (n == 0) *this = Sgr{};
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

}  // namespace pane_detail

// The look of the first character of the first occurrence of text; a look of
// -1 colours when the picture does not hold it.
inline PaneLook LookAt(const std::string& escapedPane, const std::string& text) {
  for (const std::string& line : PaneLines(escapedPane)) {
    std::string visible;
    std::vector<PaneLook> looks;
    pane_detail::Sgr sgr;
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

inline constexpr std::chrono::milliseconds kPaneWait{10000};

// Polls until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPaneWait) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

struct PaneOptions {
  int width = 80;
  int height = 25;
  std::string term = "tmux-256color";
  std::filesystem::path workDir;          // empty: the test's current directory
  std::vector<std::string> environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};  // NAME=value
  std::vector<std::string> unset;         // variables the command must not see
  std::vector<std::string> linesBefore;   // printed in the pane before the command
  bool holdUntilGo = false;               // the command waits for Go()
  std::chrono::milliseconds wait = kPaneWait;  // how long the waits wait unless told
  int lifetimeSeconds = 300;              // the pane ends by itself after this
};

// One tmux server with one pane. The pane's shell script prints linesBefore,
// (optionally) waits for Go(), runs the command, prints "exit=N", records the
// exit code and the terminal's modes, then reads one line and echoes it as
// "typed=LINE", so that a test can check the terminal still works.
class TmuxPane {
 public:
  TmuxPane(const std::vector<std::string>& command, PaneOptions options) : options_(std::move(options)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "klv-pane-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    socket_ = "klv-pane-" + std::to_string(getpid()) + "-" + std::to_string(++serial_) + "-" +
              dir_.filename().string().substr(9);
    WriteScript(command);
    // --foreground: the script stays in the terminal's foreground group.
    const std::string launch = "timeout --foreground " + std::to_string(options_.lifetimeSeconds) + " sh " +
                               ShellQuote((dir_ / "pane.sh").string());
    started_ = Tmux({"set", "-g", "default-terminal", options_.term, ";", "new-session", "-d", "-x",
                     std::to_string(options_.width), "-y", std::to_string(options_.height), "-s",
                     "pane", launch})
                   .status == 0;
    if (started_) socketPath_ = Format("#{socket_path}");
  }
  ~TmuxPane() {
    if (!socket_.empty()) Tmux({"kill-server"});
    // The server leaves its socket file behind.
    if (!socketPath_.empty()) unlink(socketPath_.c_str());
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool Started() const { return started_; }

  // A tmux command for this server, run by a client in a UTF-8 locale
  // (capture-pane writes UTF-8 only then).
  CommandResult Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return RunCommand(args, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"}, {"TMUX", "TMUX_PANE"});
  }

  std::string Capture() const { return Tmux({"capture-pane", "-p", "-t", "pane"}).out; }
  std::string CaptureWithColours() const { return Tmux({"capture-pane", "-p", "-e", "-t", "pane"}).out; }
  std::vector<std::string> Lines() const { return PaneLines(Capture()); }
  bool Shows(const std::string& text) const { return Capture().find(text) != std::string::npos; }

  // Key names as tmux knows them ("Enter", "Down", "C-c", "F1", "a").
  void Keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys", "-t", "pane"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  // Text typed as it stands, no key names.
  void Type(const std::string& text) const { Tmux({"send-keys", "-t", "pane", "-l", text}); }

  void Resize(int width, int height) const {
    Tmux({"resize-window", "-t", "pane", "-x", std::to_string(width), "-y", std::to_string(height)});
  }
  // A tmux format for the pane: "#{alternate_on}", "#{cursor_x} #{cursor_y}".
  std::string Format(const std::string& format) const {
    std::string out = Tmux({"display-message", "-p", "-t", "pane", format}).out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Every byte the pane's programs write to the terminal from now until
  // RecordedOutput().
  void RecordOutput() const {
    Tmux({"pipe-pane", "-o", "-t", "pane", "cat > " + ShellQuote((dir_ / "output").string())});
  }
  std::string RecordedOutput() const {
    Tmux({"pipe-pane", "-t", "pane"});
    return pane_detail::ReadSmallFile(dir_ / "output");
  }

  bool WaitUntil(const std::function<bool()>& condition) const { return WaitUntil(condition, options_.wait); }
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
    return klv::test::WaitUntil(condition, timeout);
  }
  bool WaitFor(const std::string& text) const { return WaitFor(text, options_.wait); }
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout) const {
    return WaitUntil([&] { return Shows(text); }, timeout);
  }
  bool WaitForGone(const std::string& text) const { return WaitForGone(text, options_.wait); }
  bool WaitForGone(const std::string& text, std::chrono::milliseconds timeout) const {
    return WaitUntil([&] { return !Shows(text); }, timeout);
  }

  // Prints nothing itself: waits for linesBefore, then lets the command start.
  bool Go() const {
    if (!options_.linesBefore.empty() && !WaitFor(options_.linesBefore.back())) return false;
    if (!WaitUntil([&] { return std::filesystem::exists(dir_ / "waiting"); })) return false;
    Keys({"Enter"});
    return true;
  }

  // The command's exit code once it has ended.
  std::optional<int> WaitForExit() const { return WaitForExit(options_.wait); }
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout) const {
    if (!WaitUntil([&] { return std::filesystem::exists(dir_ / "exit"); }, timeout)) return std::nullopt;
    return std::atoi(pane_detail::ReadSmallFile(dir_ / "exit").c_str());
  }
  // The pid of the command while it runs (it execs into the program).
  pid_t CommandPid() const {
    if (!WaitUntil([&] { return std::filesystem::exists(dir_ / "pid"); })) return -1;
    return static_cast<pid_t>(std::atol(pane_detail::ReadSmallFile(dir_ / "pid").c_str()));
  }
  // The terminal's settings after the command ended, as stty -a lists them
  // ("icanon", "-echo", "opost" ...); empty until the command has ended.
  std::vector<std::string> TerminalFlags() const { return TerminalFlags(options_.wait); }
  std::vector<std::string> TerminalFlags(std::chrono::milliseconds timeout) const {
    std::vector<std::string> flags;
    if (!WaitUntil([&] { return std::filesystem::exists(dir_ / "modes"); }, timeout)) return flags;
    // The lines of speed, size and control characters are not flags.
    for (const std::string& line : PaneLines(pane_detail::ReadSmallFile(dir_ / "modes"))) {
      if (line.find('=') != std::string::npos || line.find("speed") != std::string::npos) continue;
      std::istringstream in(line);
      for (std::string word; in >> word;) flags.push_back(word);
    }
    return flags;
  }

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  // Files are written under another name and renamed, so that a poll never
  // reads one half written.
  void WriteScript(const std::vector<std::string>& command) const {
    auto path = [&](const char* name) { return ShellQuote((dir_ / name).string()); };
    std::ofstream script(dir_ / "pane.sh");
    script << "trap : INT\n";
    for (const std::string& line : options_.linesBefore) script << "printf '%s\\n' " << ShellQuote(line) << "\n";
    if (options_.holdUntilGo) script << ": > " << path("waiting") << "\nread go\n";
    if (!options_.workDir.empty()) script << "cd " << ShellQuote(options_.workDir.string()) << " || exit 1\n";
    script << "env";
    for (const std::string& name : options_.unset) script << " -u " << ShellQuote(name);
    for (const std::string& assignment : options_.environment) script << " " << ShellQuote(assignment);
    script << " sh -c 'echo $$ > \"$0.new\" && mv \"$0.new\" \"$0\" && exec \"$@\"' " << path("pid");
    for (const std::string& arg : command) script << " " << ShellQuote(arg);
    script << "\ncode=$?\n"
              "echo \"exit=$code\"\n"
              "stty -a > " << path("modes.new") << " && mv " << path("modes.new") << " " << path("modes") << "\n"
              "echo \"$code\" > " << path("exit.new") << " && mv " << path("exit.new") << " " << path("exit") << "\n"
              "read line\n"
              "echo \"typed=$line\"\n"
              "exec sleep " << options_.lifetimeSeconds << "\n";
  }

  static inline int serial_ = 0;
  PaneOptions options_;
  std::filesystem::path dir_;
  std::string socket_;
  std::string socketPath_;
  bool started_ = false;
};

}  // namespace klv::test
