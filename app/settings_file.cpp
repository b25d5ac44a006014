#include "app/settings_file.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_names.h"
#include "platform/runtime/run_time.h"
#include "print/spooler_client.h"
#include "ui/screen_helpers.h"

namespace klv {

namespace {

namespace layout = settings_layout;

// Beside the settings file: the save is written here, then put in its place.
constexpr std::string_view kNewFileName = "KLV$LOG.NEW";

void PutInt16(SettingsBytes& bytes, std::size_t at, std::int16_t value) {
  const auto v = static_cast<std::uint16_t>(value);
  bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::int16_t GetInt16(const SettingsBytes& bytes, std::size_t at) {
  return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
}

template <std::size_t N>
void PutCounted(SettingsBytes& bytes, std::size_t at, const CountedString<N>& text) {
  bytes[at] = static_cast<std::uint8_t>(text.Length());
  for (std::size_t i = 0; i < text.Length(); ++i) bytes[at + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

template <std::size_t N>
CountedString<N> GetCounted(const SettingsBytes& bytes, std::size_t at) {
  const std::size_t length = std::min<std::size_t>(bytes[at], N);
  const auto* first = reinterpret_cast<const char*>(bytes.data() + at + 1);
  return CountedString<N>(std::string_view(first, length));
}

// A pending entry that names anything but a print file of ours would have
// that file deleted: the record is damaged then.
bool PendingFilesAreOurs(const SettingsRecord& record) {
  return std::all_of(record.pendingFiles.begin(), record.pendingFiles.end(),
                     [](const CountedString<64>& slot) { return IsFreeSlot(slot) || IsPrintFileName(slot.View()); });
}

// Writes the whole record to an open file and closes it; false with the
// failure's code in error.
bool WriteAndClose(DosDrives& drives, FileHandle handle, const SettingsBytes& bytes, DosError& error) {
  std::size_t put = 0;
  error = drives.Write(handle, bytes.data(), bytes.size(), put);
  if (error == DosError::kNone && put < bytes.size()) error = DosError::kShortWrite;
  const DosError closed = drives.Close(handle);
  if (error == DosError::kNone) error = closed;
  return error == DosError::kNone;
}

// Whether the file at path holds a whole settings record that loads; any
// failure to read it says no.
bool HoldsSettings(DosDrives& drives, std::string_view path) {
  FileHandle handle = 0;
  if (drives.Open(path, OpenAccess::kRead, handle) != DosError::kNone) return false;
  SettingsBytes bytes{};
  std::size_t got = 0;
  const DosError read = drives.Read(handle, bytes.data(), bytes.size(), got);
  drives.Close(handle);
  return read == DosError::kNone && got == bytes.size() && AcceptedSettings(bytes).has_value();
}

// What a save does with a link at the settings file's name.
enum class AtALink : std::uint8_t {
  kReplaceIt,             // the file at the name is damaged or missing
  kFollowItToARecord,     // the record the user linked is updated in place
};

void ReplaceWith(DosDrives& drives, std::string_view path, const SettingsBytes& bytes, std::string_view location,
                 AtALink link) {
  const std::string fresh = std::string(DosDirectoryPart(path)) + std::string(kNewFileName);
  FileHandle handle = 0;
  CheckIo(drives.Create(fresh, handle), location, fresh);
  DosError error = DosError::kNone;
  if (WriteAndClose(drives, handle, bytes, error)) {
    // Asked only now, so the record is judged a moment before it is replaced.
    const bool follow = link == AtALink::kFollowItToARecord && HoldsSettings(drives, path);
    error = follow ? drives.Replace(fresh, path) : drives.ReplaceEntry(fresh, path);
  }
  if (error != DosError::kNone) {
    drives.Erase(fresh);  // the old file stays as it was
    FatalError(error, location, path);
  }
}

// The open test: the file can be opened for reading and writing.
bool OpensForReadWrite(DosDrives& drives, std::string_view path) {
  FileHandle handle = 0;
  if (drives.Open(path, OpenAccess::kReadWrite, handle) != DosError::kNone) return false;
  return drives.Close(handle) == DosError::kNone;
}

// One record from the file; false when the file is shorter than that.
bool ReadRecord(DosDrives& drives, std::string_view path, SettingsBytes& bytes) {
  FileHandle handle = 0;
  CheckIo(drives.Open(path, OpenAccess::kReadWrite, handle), "LoadSettings open", path);
  std::size_t got = 0;
  const DosError read = drives.Read(handle, bytes.data(), bytes.size(), got);
  const DosError closed = drives.Close(handle);
  CheckIo(read, "LoadSettings read", path);
  CheckIo(closed, "LoadSettings close", path);
  return got == bytes.size();
}

// The defaults in place of whatever is at path, the link itself if one is there.
void ReplaceWithDefaults(DosDrives& drives, std::string_view path, std::string_view location) {
  ReplaceWith(drives, path, EncodeSettings(SettingsRecord{}), location, AtALink::kReplaceIt);
}

}  // namespace

SettingsBytes EncodeSettings(const SettingsRecord& record) {
  SettingsBytes bytes{};
  PutInt16(bytes, layout::kPageWidth, record.pageWidth);
  PutInt16(bytes, layout::kLinesPerPage, record.linesPerPage);
  PutInt16(bytes, layout::kTopMargin, record.topMargin);
  PutInt16(bytes, layout::kLeftMargin, record.leftMargin);
  PutCounted(bytes, layout::kSetPrinterCodes, record.setPrinterCodes);
  PutCounted(bytes, layout::kResetPrinterCodes, record.resetPrinterCodes);
  bytes[layout::kSuppressFormFeed] = record.suppressFormFeed ? 1 : 0;
  PutInt16(bytes, layout::kPendingCount, record.pendingCount);
  for (std::size_t i = 0; i < record.pendingFiles.size(); ++i) {
    PutCounted(bytes, layout::PendingSlot(i), record.pendingFiles[i]);
  }
  return bytes;
}

SettingsRecord DecodeSettings(const SettingsBytes& bytes) {
  SettingsRecord record;
  record.pageWidth = GetInt16(bytes, layout::kPageWidth);
  record.linesPerPage = GetInt16(bytes, layout::kLinesPerPage);
  record.topMargin = GetInt16(bytes, layout::kTopMargin);
  record.leftMargin = GetInt16(bytes, layout::kLeftMargin);
  record.setPrinterCodes = GetCounted<18>(bytes, layout::kSetPrinterCodes);
  record.resetPrinterCodes = GetCounted<18>(bytes, layout::kResetPrinterCodes);
  record.suppressFormFeed = bytes[layout::kSuppressFormFeed] != 0;
  std::int16_t occupied = 0;
  for (std::size_t i = 0; i < record.pendingFiles.size(); ++i) {
    auto slot = GetCounted<64>(bytes, layout::PendingSlot(i));
    // An empty slot names no file: it would only ever be reported missing.
    if (slot.Empty()) slot.Assign(kFreeSlot);
    if (!IsFreeSlot(slot)) ++occupied;
    record.pendingFiles[i] = slot;
  }
  record.pendingCount = occupied;
  return record;
}

std::optional<SettingsRecord> AcceptedSettings(const SettingsBytes& bytes) {
  SettingsRecord record = DecodeSettings(bytes);
  if (!NumbersInDialogRange(record) || !PendingFilesAreOurs(record)) return std::nullopt;
  return record;
}

SettingsRecord LoadSettings(UiContext& ui, DosDrives& drives, std::string_view path) {
  if (!OpensForReadWrite(drives, path)) {
    // Through a new file too, so a full disk leaves no empty KLV.LOG behind.
    ReplaceWithDefaults(drives, path, "LoadSettings create");
    ShowMessage(ui, "Log File not found...Default one created");
  }
  SettingsBytes bytes{};
  std::optional<SettingsRecord> record;
  if (ReadRecord(drives, path, bytes)) record = AcceptedSettings(bytes);
  if (!record) {
    ReplaceWithDefaults(drives, path, "LoadSettings replace");
    ShowMessage(ui, "Log File damaged...Default one created");
    if (!ReadRecord(drives, path, bytes)) FatalError(DosError::kShortRead, "LoadSettings read", path);
    record = DecodeSettings(bytes);
  }
  return *record;
}

void SaveSettings(DosDrives& drives, std::string_view path, const SettingsRecord& record) {
  ReplaceWith(drives, path, EncodeSettings(record), "SaveSettings", AtALink::kFollowItToARecord);
}

void SavePendingList(DosDrives& drives, std::string_view path, SettingsRecord& saved, const SettingsRecord& live) {
  SettingsRecord record = saved;
  record.pendingFiles = live.pendingFiles;
  record.pendingCount = live.pendingCount;
  ReplaceWith(drives, path, EncodeSettings(record), "SavePendingList", AtALink::kFollowItToARecord);
  saved = record;
}

}  // namespace klv
