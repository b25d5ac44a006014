// The settings loader on arbitrary file contents. The loader reads one
// record: a longer file is cut to it, and here a shorter input is completed
// with the default record's bytes, so that damage anywhere in a record that
// is otherwise whole is reached (the numbers come first, so every one of
// them is met in and out of range). Every field must come out inside its
// capacity, the record must write back and read again unchanged, and the
// sanitizers see any byte read or written outside a field.
//
// Then the real load, of the bytes as KLV.LOG on a host drive: it takes a
// record only when every number is one the setup dialog stores (the limits
// written out here, apart from the code's) and every pending entry a print
// file of ours; anything else leaves the defaults in the file, with the one
// notice. What it takes is saved and loaded again unchanged.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "app/settings_file.h"
#include "platform/runtime/clock.h"
#include "platform/screen/console.h"
#include "platform/screen/display.h"
#include "platform/drives/dos_drives.h"
#include "platform/fakes/fake_spooler.h"
#include "platform/screen/keyboard.h"
#include "platform/runtime/machine.h"
#include "platform/runtime/run_time.h"
#include "platform/screen/screen.h"
#include "print/settings_record.h"
#include "print/spooler_client.h"
#include "ui/windows.h"

namespace {

using klv::SettingsBytes;
using klv::SettingsRecord;

namespace layout = klv::settings_layout;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::int16_t Int16At(const SettingsBytes& bytes, std::size_t at) {
  return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The text a counted field holds in the file: its length cut to the
// capacity, the bytes behind it.
std::string_view FieldText(const SettingsBytes& bytes, std::size_t at, std::size_t capacity) {
  const std::size_t length = std::min<std::size_t>(bytes[at], capacity);
  return {reinterpret_cast<const char*>(bytes.data() + at + 1), length};
}

// The written field: a length within the capacity, zeros behind the text.
void CheckWrittenField(const SettingsBytes& bytes, std::size_t at, std::size_t capacity) {
  const std::size_t length = bytes[at];
  Check(length <= capacity);
  for (std::size_t i = length; i < capacity; ++i) Check(bytes[at + 1 + i] == 0);
}

void CheckRecordAgainstFile(const SettingsRecord& r, const SettingsBytes& file) {
  Check(r.pageWidth == Int16At(file, layout::kPageWidth));
  Check(r.linesPerPage == Int16At(file, layout::kLinesPerPage));
  Check(r.topMargin == Int16At(file, layout::kTopMargin));
  Check(r.leftMargin == Int16At(file, layout::kLeftMargin));
  Check(r.suppressFormFeed == (file[layout::kSuppressFormFeed] != 0));
  Check(r.setPrinterCodes.View() == FieldText(file, layout::kSetPrinterCodes, 18));
  Check(r.resetPrinterCodes.View() == FieldText(file, layout::kResetPrinterCodes, 18));
  int occupied = 0;
  for (std::size_t i = 0; i < r.pendingFiles.size(); ++i) {
    const auto& slot = r.pendingFiles[i];
    Check(slot.Length() <= 64);
    const std::string_view stored = FieldText(file, layout::PendingSlot(i), 64);
    // An empty slot reads as a free one.
    Check(slot.View() == (stored.empty() ? std::string_view(" ") : stored));
    if (slot.View() != " ") ++occupied;
  }
  Check(r.pendingCount == occupied);
}

void CheckWritten(const SettingsRecord& r, const SettingsBytes& written) {
  CheckWrittenField(written, layout::kSetPrinterCodes, 18);
  CheckWrittenField(written, layout::kResetPrinterCodes, 18);
  Check(written[layout::kSuppressFormFeed] == (r.suppressFormFeed ? 1 : 0));
  Check(Int16At(written, layout::kPendingCount) == r.pendingCount);
  for (std::size_t i = 0; i < r.pendingFiles.size(); ++i) {
    CheckWrittenField(written, layout::PendingSlot(i), 64);
  }
}

// Field by field; the record's own == draws a clang warning about
// CountedString's one-sided comparison.
bool SameRecord(const SettingsRecord& a, const SettingsRecord& b) {
  if (a.pageWidth != b.pageWidth || a.linesPerPage != b.linesPerPage || a.topMargin != b.topMargin ||
      a.leftMargin != b.leftMargin || a.suppressFormFeed != b.suppressFormFeed || a.pendingCount != b.pendingCount ||
      a.setPrinterCodes.View() != b.setPrinterCodes.View() ||
      a.resetPrinterCodes.View() != b.resetPrinterCodes.View()) {
    return false;
  }
  for (std::size_t i = 0; i < a.pendingFiles.size(); ++i) {
    if (a.pendingFiles[i].View() != b.pendingFiles[i].View()) return false;
  }
  return true;
}

// The setup dialog's rules: a page width of up to 3 digits, 2-digit lines
// per page of 5 or more, 2-digit margins, the left one inside the page
// unless its width is 0.
bool DialogWouldStore(const SettingsRecord& r) {
  const auto within = [](int value, int least, int most) { return value >= least && value <= most; };
  return within(r.pageWidth, 0, 999) && within(r.linesPerPage, 5, 99) && within(r.topMargin, 0, 99) &&
         within(r.leftMargin, 0, 99) && (r.leftMargin < r.pageWidth || r.pageWidth == 0);
}

bool OnlyPrintFilesPending(const SettingsRecord& r) {
  return std::all_of(r.pendingFiles.begin(), r.pendingFiles.end(),
                     [](const auto& slot) { return slot.View() == " " || klv::IsPrintFileName(slot.View()); });
}

namespace fs = std::filesystem;

const fs::path& Root() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "klv-settings-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr);
    return fs::path(pattern);
  }();
  return root;
}

std::string Bytes(const SettingsBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(out.good());
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The settings of one headless run; false when the program ended instead.
bool Load(klv::UiContext& ui, klv::DosDrives& drives, SettingsRecord& loaded) {
  try {
    loaded = klv::LoadSettings(ui, drives, "C:\\KLV.LOG");
    return true;
  } catch (const klv::ProgramEnd&) {
    return false;
  }
}

void CheckLoad(const SettingsBytes& file) {
  const fs::path dir = Root() / "c";
  fs::create_directories(dir);
  const fs::path log = dir / "KLV.LOG";
  Write(log, Bytes(file));

  klv::HeadlessDisplay display;
  klv::FakeClock clock;
  klv::ScriptedKeyboard keys;
  klv::DosDrives drives;
  drives.Mount('C', dir);
  klv::Console console;
  klv::UiContext ui(console, display, keys, clock);
  klv::InitWindowStack(ui);

  SettingsRecord loaded;
  Check(Load(ui, drives, loaded));
  Check(DialogWouldStore(loaded));
  const SettingsRecord decoded = klv::DecodeSettings(file);
  const bool sound = DialogWouldStore(decoded) && OnlyPrintFilesPending(decoded);
  if (sound) {
    Check(SameRecord(loaded, decoded));
    Check(Read(log) == Bytes(file));
    Check(console.screen.bells == 0);
  } else {
    Check(SameRecord(loaded, SettingsRecord{}));
    Check(Read(log) == Bytes(klv::EncodeSettings(SettingsRecord{})));
    Check(console.screen.bells == 1);
  }
  Check(klv::AcceptedSettings(file).has_value() == sound);

  // What was taken goes back to the file and comes again without a notice.
  klv::SaveSettings(drives, "C:\\KLV.LOG", loaded);
  SettingsRecord again;
  Check(Load(ui, drives, again));
  Check(SameRecord(again, loaded));
  Check(console.screen.bells == (sound ? 0 : 1));
  Check(drives.OpenHandles() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SettingsBytes file = klv::EncodeSettings(SettingsRecord{});
  std::copy_n(data, std::min(size, file.size()), file.begin());

  const SettingsRecord record = klv::DecodeSettings(file);
  CheckRecordAgainstFile(record, file);

  const SettingsBytes written = klv::EncodeSettings(record);
  CheckWritten(record, written);
  const SettingsRecord again = klv::DecodeSettings(written);
  Check(SameRecord(again, record));
  CheckRecordAgainstFile(again, written);
  Check(klv::EncodeSettings(again) == written);

  CheckLoad(file);
  return 0;
}
