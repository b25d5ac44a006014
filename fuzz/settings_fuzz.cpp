// The settings loader on arbitrary file contents. The loader reads one
// record: a longer file is cut to it, and here a shorter input is completed
// with the default record's bytes, so that damage anywhere in a record that
// is otherwise whole is reached. Every field must come out inside its
// capacity, the record must write back and read again unchanged, and the
// sanitizers see any byte read or written outside a field.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/settings_file.h"
#include "print/settings_record.h"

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
  Check(r.PageWidth == Int16At(file, layout::kPageWidth));
  Check(r.LinesPerPage == Int16At(file, layout::kLinesPerPage));
  Check(r.TopMargin == Int16At(file, layout::kTopMargin));
  Check(r.LeftMargin == Int16At(file, layout::kLeftMargin));
  Check(r.SuppressFormFeed == (file[layout::kSuppressFormFeed] != 0));
  Check(r.SetPrinterCodes.View() == FieldText(file, layout::kSetPrinterCodes, 18));
  Check(r.ResetPrinterCodes.View() == FieldText(file, layout::kResetPrinterCodes, 18));
  int occupied = 0;
  for (std::size_t i = 0; i < r.PendingFiles.size(); ++i) {
    const auto& slot = r.PendingFiles[i];
    Check(slot.Length() <= 64);
    const std::string_view stored = FieldText(file, layout::PendingSlot(i), 64);
    // An empty slot reads as a free one.
    Check(slot.View() == (stored.empty() ? std::string_view(" ") : stored));
    if (slot.View() != " ") ++occupied;
  }
  Check(r.PendingCount == occupied);
}

void CheckWritten(const SettingsRecord& r, const SettingsBytes& written) {
  CheckWrittenField(written, layout::kSetPrinterCodes, 18);
  CheckWrittenField(written, layout::kResetPrinterCodes, 18);
  Check(written[layout::kSuppressFormFeed] == (r.SuppressFormFeed ? 1 : 0));
  Check(Int16At(written, layout::kPendingCount) == r.PendingCount);
  for (std::size_t i = 0; i < r.PendingFiles.size(); ++i) {
    CheckWrittenField(written, layout::PendingSlot(i), 64);
  }
}

// Field by field; the record's own == draws a clang warning about
// CountedString's one-sided comparison.
bool SameRecord(const SettingsRecord& a, const SettingsRecord& b) {
  if (a.PageWidth != b.PageWidth || a.LinesPerPage != b.LinesPerPage || a.TopMargin != b.TopMargin ||
      a.LeftMargin != b.LeftMargin || a.SuppressFormFeed != b.SuppressFormFeed || a.PendingCount != b.PendingCount ||
      a.SetPrinterCodes.View() != b.SetPrinterCodes.View() ||
      a.ResetPrinterCodes.View() != b.ResetPrinterCodes.View()) {
    return false;
  }
  for (std::size_t i = 0; i < a.PendingFiles.size(); ++i) {
    if (a.PendingFiles[i].View() != b.PendingFiles[i].View()) return false;
  }
  return true;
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
  return 0;
}
