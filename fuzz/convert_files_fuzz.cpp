// Key C's conversion in place on a DOS drive, with file services that fail
// and a break key that arrives where the input says. Whatever happens, the
// program's bytes stay under NAME.BAS or NAME.KLV, the text takes the
// program's name whole or not at all, no NAME.TXT or other new file is
// left, the files that were there before are as they were, and no handle
// stays open.
//
// The input: a header of six bytes, then the program's bytes.
//   0  the operation that fails (beyond the list: none)
//   1  which call of it fails, from 1
//   2  the code it fails with
//   3  after how many clock reads the break key arrives (0: never); the
//      progress window reads the clock once per line
//   4  what lies beside the program: bit 0 a lower-case twin of its name,
//      bit 1 a file at the text's name, bit 2 one at the backup's name
//   5  bit 0: the program starts with 0xFF (tokenized) whatever byte 6 is;
//      bit 1: the text is written under a hidden name, as on a file system
//      without unnamed files

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "app/job_commands.h"
#include "convert/line_decoder.h"
#include "platform/runtime/clock.h"
#include "platform/screen/console.h"
#include "platform/screen/display.h"
#include "platform/drives/dos_drives.h"
#include "platform/fakes/fake_paper.h"
#include "platform/fakes/fake_spooler.h"
#include "platform/fakes/fault_injecting_drive.h"
#include "platform/drives/host_drive.h"
#include "platform/drives/host_unnamed_file.h"
#include "platform/screen/keyboard.h"
#include "platform/runtime/machine.h"
#include "platform/runtime/run_time.h"
#include "platform/screen/screen.h"
#include "ui/windows.h"

namespace {

namespace fs = std::filesystem;
using klv::DosError;
using klv::DosOp;

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::array kOps = {DosOp::kOpen,  DosOp::kCreate, DosOp::kRead,          DosOp::kWrite, DosOp::kClose,
                             DosOp::kErase, DosOp::kRename, DosOp::kGetAttributes, DosOp::kPublish};
constexpr std::array kCodes = {DosError::kShortWrite,   DosError::kShortRead,   DosError::kAccessDenied,
                               DosError::kWriteProtect, DosError::kInvalidHandle, DosError::kDriveNotReady,
                               DosError::kFileNotFound, DosError::kTooManyOpenFiles};
constexpr std::size_t kHeader = 6;
const std::string kOther = "beside, not ours";

// The fake clock, with the break key pressed at the nth reading of it: as
// a signal, it arrives between two steps of whatever the program does.
class BreakingClock final : public klv::Clock {
 public:
  explicit BreakingClock(int breakAfter) : left_(breakAfter) {}
  klv::DosDate Date() override { return inner_.Date(); }
  klv::DosTime Time() override { return inner_.Time(); }
  std::int64_t Millis() override {
    if (left_ > 0 && --left_ == 0) klv::RequestBreak();
    return inner_.Millis();
  }
  void Sleep(int milliseconds) override { inner_.Sleep(milliseconds); }

 private:
  klv::FakeClock inner_;
  int left_;
};

const fs::path& Root() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "klv-convert-files-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr);
    return fs::path(pattern);
  }();
  return root;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(out.good());
}

std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

std::string TextOf(const std::string& program) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(program.data());
  return klv::DecodeProgram(std::span(bytes, program.size())).text;
}

// The directory after the job: as before, or the program converted.
void CheckDirectory(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
                    const std::string& program) {
  const auto klv = after.find("GAME.KLV");
  const bool converted = klv != after.end() && !before.contains("GAME.KLV");
  if (!converted) {
    Check(after == before);
    return;
  }
  Check(klv->second == program);
  std::map<std::string, std::string> expected = before;
  expected["GAME.BAS"] = TextOf(program);
  expected["GAME.KLV"] = program;
  Check(after == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const std::uint8_t beside = data[4];
  std::string program(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
  if ((data[5] & 1) != 0) program.insert(program.begin(), '\xFF');

  const fs::path dir = Root() / "c";
  fs::remove_all(dir);
  fs::create_directories(dir);
  Write(dir / "GAME.BAS", program);
  Write(dir / "OTHER.BAS", kOther);
  if ((beside & 1) != 0) Write(dir / "game.bas", kOther);
  if ((beside & 2) != 0) Write(dir / "GAME.TXT", kOther);
  if ((beside & 4) != 0) Write(dir / "game.klv", kOther);
  const auto before = Files(dir);

  klv::FaultPlan faults;
  if (data[0] < kOps.size()) faults.Inject(kOps[data[0]], 1 + data[1] % 16, kCodes[data[2] % kCodes.size()]);
  klv::HeadlessDisplay display;
  BreakingClock clock(data[3]);
  klv::ScriptedKeyboard keys;
  klv::DosDrives drives;
  const klv::HostDriveOptions options{(data[5] & 2) != 0};
  drives.Mount('C', std::make_unique<klv::FaultInjectingDrive>(std::make_unique<klv::HostDrive>(dir, options), faults));
  klv::FakeSpooler spooler(&drives);
  klv::FakePrinter printer;
  klv::Environment environment;
  klv::FakeSystemPaper paper;
  klv::Console console;
  klv::UiContext ui(console, display, keys, clock);
  const klv::AppContext machine{ui, drives, spooler, printer, environment, paper};
  klv::ClearBreak();
  klv::InitWindowStack(ui);

  try {
    klv::ConvertProgram(machine, "C:\\GAME.BAS");
  } catch (const klv::ProgramEnd&) {
    // A fatal report or the break key: the directory must be as it was.
  }
  klv::ClearBreak();
  Check(drives.OpenHandles() == 0);
  CheckDirectory(before, Files(dir), program);
  return 0;
}
