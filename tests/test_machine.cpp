/*
 * Keeps one set of test services in file-level state and lets free functions such as TheUi, Screen
 * and GetTime reach it, so code under test can run without real devices. Building a TestMachine
 * makes its drive directories, mounts them, installs its own members as the current services and
 * resets the screen. The accessors dereference what was installed last, so an installation must
 * come before their use. The remaining helpers build and read host files, make tokenized programs,
 * run the converter and turn screens into text.
 */
#include "tests/test_machine.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/drives/host_drive.h"
#include "platform/screen/screen.h"
#include "tests/run_command.h"

namespace klv {

namespace {
// Holds borrowed pointers: the objects behind them must live as long as the accessors below are
// used.
Machine g_installed;
std::optional<UiContext> g_ui;
}  // namespace

// Display, keyboard and clock must be set, since the UI context is built from them at once. The
// first machine installed must also bring a console, as there is no earlier one to keep.
void InstallMachine(const Machine& machine) {
  Console* const console = machine.console != nullptr ? machine.console : g_installed.console;
  g_installed = machine;
  g_installed.console = console;
  g_ui.emplace(*g_installed.console, *g_installed.display, *g_installed.keyboard, *g_installed.clock);
}
const Machine& TheMachine() { return g_installed; }
UiContext& TheUi() { return *g_ui; }
AppContext TheApp() {
  // Static so that the reference placed in the returned context still has an object behind it
  // after this call.
  static FakeSystemPaper noPaperSet;
  SystemPaper& paper = g_installed.paper != nullptr ? *g_installed.paper : noPaperSet;
  return AppContext{*g_ui, *g_installed.drives, *g_installed.spooler, *g_installed.printer, *g_installed.environment,
                    paper};
}

void PresentScreen() { g_ui->PresentScreen(); }
void PresentScreenEvery(int milliseconds) { g_ui->PresentScreenEvery(milliseconds); }
bool KeyPressed() { return g_ui->KeyPressed(); }
std::uint8_t ReadKey() { return g_ui->ReadKey(); }
void Delay(int milliseconds) { g_ui->Delay(milliseconds); }
DosDate GetDate() { return g_installed.clock->Date(); }
DosTime GetTime() { return g_installed.clock->Time(); }

ScreenState& Screen() { return g_installed.console->screen; }
WindowStack& Windows() { return g_installed.console->windows; }
DosDrives& Drives() { return *g_installed.drives; }
PrintSpooler& Spooler() { return *g_installed.spooler; }
PrinterPort& Printer() { return *g_installed.printer; }
Environment& Env() { return *g_installed.environment; }

}  // namespace klv

namespace klv::test {

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in the buffer itself, so pattern holds the real directory name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void InjectFaults(FaultPlan& plan, const std::vector<Fault>& faults) {
  for (const Fault& f : faults) plan.Inject(f.op, f.nth, f.code);
}

// The order matters: the directories exist before they are mounted, and ResetScreen reaches the
// console through the installed machine, so it has to follow InstallMachine.
TestMachine::TestMachine() : keys(&clock), spooler(&drives) {
  driveC_ = root_.Path() / "c";
  driveZ_ = root_.Path() / "z";
  std::filesystem::create_directories(driveC_);
  std::filesystem::create_directories(driveZ_);
  UseHiddenNamesOnly(false);
  InstallMachine(Machine{&display, &keys, &clock, &drives, &spooler, &printer, &environment, &console, &paper});
  ClearBreak();
  ResetScreen();
}

// Mounting again keeps the same host directories, so files already written there remain.
void TestMachine::UseHiddenNamesOnly(bool hiddenOnly) {
  const HostDriveOptions options{hiddenOnly};
  drives.Mount('C', std::make_unique<FaultInjectingDrive>(std::make_unique<HostDrive>(driveC_, options), faults));
  drives.Mount('Z', std::make_unique<FaultInjectingDrive>(std::make_unique<HostDrive>(driveZ_, options), faults));
}

// Directories are walked but not listed, so an empty one leaves no trace in the result.
std::map<std::string, std::string> TestMachine::FilesOnC() const {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(driveC_)) {
    if (e.is_regular_file()) files[std::filesystem::relative(e.path(), driveC_).string()] = ReadHostFile(e.path());
  }
  return files;
}

TestMachine::~TestMachine() {
  ClearBreak();
  // A test may have taken the rights away; the directory goes all the same.
  std::error_code ignored;
  std::filesystem::permissions(root_.Path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
}

// Only ProgramEnd is caught; any other exception goes on to the caller.
ProgramEnd RunUntilEnd(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end;
  }
  return ProgramEnd{-1, {}, false};
}

// Each line takes 165 bytes: link 2, number 2, twenty statements of 8, closing zero 1. For 1000
// bytes, seven lines after the leading 0xFF give 1156, and the two final zeros make 1158.
std::string LargeTokenizedProgram(std::size_t bytes) {
  std::string body;
  for (int i = 0; i < 20; ++i) body += std::string("\x91 A\xE7\x1C\x39\x30:", 8);
  std::string program = "\xFF";
  program.reserve(bytes + body.size() + 8);
  // Numbers run from 1 to 65000 and then start again at 1, so they always fit the two bytes
  // written low byte first.
  for (int number = 1; program.size() < bytes; number = number % 65000 + 1) {
    program += std::string("\x01\x01", 2);
    program += static_cast<char>(number & 0xFF);
    program += static_cast<char>(number >> 8);
    program += body;
    program += '\0';
  }
  // A zero link where the next line would begin marks the end of the program.
  return program + std::string(2, '\0');
}

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadHostBytes(const std::filesystem::path& path) {
  const std::string bytes = ReadHostFile(path);
  return Bytes(bytes.begin(), bytes.end());
}

void WriteHostFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string Hex(const Bytes& bytes) {
  std::string out;
  char buffer[4];
  for (const std::uint8_t b : bytes) {
    // Two digits, a blank and the terminating zero fill the four bytes exactly.
    std::snprintf(buffer, sizeof buffer, "%02X ", b);
    out += buffer;
  }
  return out;
}

// The zero-filled record already has its closing byte. Number 10 with the single token 0x91 gives
// 34 12 0A 00 91 00.
Bytes LineRecord(std::uint16_t number, const Bytes& tokens) {
  Bytes record(4 + tokens.size() + 1, 0x00);
  record[0] = 0x34;
  record[1] = 0x12;
  record[2] = static_cast<std::uint8_t>(number);
  record[3] = static_cast<std::uint8_t>(number >> 8);
  std::copy(tokens.begin(), tokens.end(), record.begin() + 4);
  return record;
}

std::string SharedDir() { return KLV_SHARED_DIR; }
std::string CorpusDir() { return std::string(KLV_SOURCE_DIR) + "/tests/corpus/gwbasic"; }
std::string SharedCorpusDir() { return std::string(KLV_SHARED_DIR) + "/corpus/gwbasic"; }

// Throws when the target already exists, because copy_file does not overwrite by default.
std::filesystem::path CopyCorpusFile(const std::string& corpusName, const std::filesystem::path& to) {
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy_file(std::filesystem::path(CorpusDir()) / corpusName, to);
  return to;
}

std::string ConvertedText(const std::filesystem::path& program, const std::vector<std::string>& options) {
  std::vector<std::string> command = {std::string(KLV_BINARY_DIR) + "/cli/klv-convert", "--stdout"};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(program.string());
  const CommandResult run = RunCommand(command);
  // EXPECT records the failure without stopping, so the caller still receives whatever was
  // written.
  EXPECT_EQ(run.status, 0) << program << ": " << run.err;
  return run.out;
}

Ownership OwnerAndGroupToGive() {
  if (geteuid() == 0) return Ownership{4321, 4322};
  // Asked with size 0, getgroups only returns the count; a failure's -1 becomes an empty list.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  Ownership given{geteuid(), getegid()};
  for (const gid_t g : groups) {
    if (g != getegid()) given.group = g;
  }
  return given;
}

// At takes the column first, RowOf the row first. A box presented twice is recorded twice.
void MessageRecorder::Present(const ScreenState& screen) {
  // The message box: its red frame's corner at row 16, column 5.
  const Cell corner = screen.At(5, 16);
  if (corner.ch != 0xD5 || corner.attr != 0x04) return;
  std::string text = RowOf(screen, 17, 7, 53);
  // For an all-blank row the search gives npos, and adding 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  messages.push_back(text);
}

// Columns count from 1, and a span past the right edge comes back shorter than count.
std::string RowOf(const ScreenState& screen, int row, int column, int count) {
  std::string out;
  for (int c = column; c < column + count && c <= kScreenColumns; ++c) {
    out.push_back(static_cast<char>(screen.At(c, row).ch));
  }
  return out;
}

std::string ScreenText() {
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) {
    out += ScreenRowText(row);
    out += '\n';
  }
  return out;
}

}  // namespace klv::test
