#include "print/spooler_client.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_names.h"
#include "platform/runtime/run_time.h"
#include "ui/screen_helpers.h"

namespace klv {

namespace {

constexpr std::size_t kQueueNameMax = 64;
// Names have at most five digits, so counting up wraps there.
constexpr int kTempNumberLimit = 100000;

// A queue entry as the spooler's status call presents it: the name runs up
// to the first blank or NUL.
std::string_view QueueEntryName(std::string_view entry) {
  entry = entry.substr(0, kQueueNameMax);
  const std::size_t end = entry.find_first_of(std::string_view(" \0", 2));
  return end == std::string_view::npos ? entry : entry.substr(0, end);
}

std::string WithTrailingBackslash(std::string_view dir) {
  std::string out(dir);
  if (!out.empty() && out.back() != '\\' && out.back() != ':') out += '\\';
  return out;
}

bool IsPendingFile(DosDrives& drives, const std::string& expandedPath, const SettingsRecord& settings) {
  for (const auto& slot : settings.pendingFiles) {
    if (!IsFreeSlot(slot) && drives.ExpandPath(slot.View()) == expandedPath) return true;
  }
  return false;
}

bool NameIsTaken(DosDrives& drives, const std::string& path, const SettingsRecord& settings) {
  std::uint8_t attributes = 0;
  const std::string expanded = drives.ExpandPath(path);
  return drives.GetAttributes(expanded, attributes) == DosError::kNone || IsPendingFile(drives, expanded, settings);
}

// The print file's bytes through the drives, as the job wrote them.
bool ReadPrintFile(DosDrives& drives, std::string_view path, std::string& bytes) {
  FileHandle handle = 0;
  if (drives.Open(path, OpenAccess::kRead, handle) != DosError::kNone) return false;
  bytes.clear();
  char block[16384];
  std::size_t got = 0;
  bool ok = true;
  while ((ok = drives.Read(handle, block, sizeof block, got) == DosError::kNone) && got > 0) bytes.append(block, got);
  CheckIo(drives.Close(handle), "SubmitPrintFile", path);
  return ok;
}

// What goes to the destination for the print file: on anything but a raw
// queue, pages or nothing at all.
DosError SubmitByQueueKind(PrintSpooler& spooler, DosDrives& drives, std::string_view path,
                           const PdfPageMaker& makePdf) {
  const PrintQueue queue = spooler.DefaultQueue();
  if (queue.kind == QueueKind::kPrinterCodes) return spooler.Submit(path);
  std::string printFile;
  std::vector<std::uint8_t> pdf;
  if (!ReadPrintFile(drives, path, printFile)) return DosError::kFileNotFound;
  if (!makePdf || !makePdf(printFile, queue.paper, pdf)) return DosError::kInvalidFunction;
  return spooler.Submit(path, PrintDocument{DocumentFormat::kPdf, pdf});
}

}  // namespace

SpoolerStatus ReadSpoolerStatus(PrintSpooler& spooler) {
  SpoolerStatus status;
  // Not installed is no failed read: the deletion pass may run.
  if (!spooler.Installed()) return status;
  status.installed = true;
  std::vector<std::string> entries;
  const DosError error = spooler.FreezeQueue(entries);
  if (error != DosError::kNone) {
    status.error = static_cast<std::int16_t>(Code(error));
    return status;
  }
  for (const std::string& entry : entries) {
    if (status.count == kQueueReadLimit || entry.empty() || entry.front() == '\0') break;
    status.names[static_cast<std::size_t>(status.count)].Assign(QueueEntryName(entry));
    ++status.count;
  }
  spooler.ReleaseQueue();
  spooler.EndOfRelease();
  return status;
}

std::string_view SpoolerErrorText(int code) {
  switch (code) {
    case 1: return "Invalid Function passed";
    case 2: return "File not found";
    case 3: return "Path not found";
    case 4: return "Too many open files";
    case 5: return "Access denied";
    case 8: return "Queue is FULL";
    case 9: return "Spooler is BUSY";
    case 12: return "Name is too long";
    case 15: return "Drive is invalid";
    case Code(kDocumentRefused): return "Format is REFUSED";
    default: return "Unknown error code";
  }
}

void ShowSpoolerRefusal(UiContext& ui, std::string_view path, DosError answer) {
  std::string text(path);
  text += " = ";
  text += SpoolerErrorText(Code(answer));
  ShowMessage(ui, text);
}

DosError SubmitPrintFile(PrintSpooler& spooler, DosDrives& drives, std::string_view path, SettingsRecord& settings,
                         const PendingListKeeper& keep, const PdfPageMaker& makePdf) {
  // Recorded first, so that a file the spooler refuses is deleted later too.
  // The path goes whole everywhere: cut, it would name another file.
  const bool recorded = AddPendingFile(path, settings);
  if (recorded && keep) keep(settings);
  const DosError answer = SubmitByQueueKind(spooler, drives, path, makePdf);
  spooler.ReleaseQueue();
  spooler.EndOfRelease();
  if (!recorded) {
    const DosError erased = drives.Erase(path);
    if (erased != DosError::kFileNotFound) CheckIo(erased, "SubmitPrintFile", path);
  }
  return answer;
}

int TempFileNumber(const DosTime& time) { return 99 * (2 * (time.hour + time.minute) + time.second); }

std::string TempFileNameFor(int number) { return "KLV$" + std::to_string(number) + ".lst"; }

std::string MakeTempFileName(DosDrives& drives, const DosTime& now, std::string_view directory,
                             const SettingsRecord& settings) {
  const std::string dir = WithTrailingBackslash(directory);
  const int first = TempFileNumber(now);
  int number = first;
  for (int tried = 0; tried < kTempNumberLimit; ++tried) {
    if (!NameIsTaken(drives, dir + TempFileNameFor(number), settings)) break;
    number = (number + 1) % kTempNumberLimit;
  }
  return TempFileNameFor(number);
}

bool IsPrintFileName(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\:");
  // As DOS keeps the name, since that is the file an erase reaches.
  const std::string name = NormalizeDosComponent(cut == std::string_view::npos ? path : path.substr(cut + 1));
  constexpr std::string_view kStem = "KLV$";
  constexpr std::string_view kExtension = ".LST";
  if (!name.starts_with(kStem) || !name.ends_with(kExtension)) return false;
  const std::string_view digits =
      std::string_view(name).substr(kStem.size(), name.size() - kStem.size() - kExtension.size());
  if (digits.empty() || digits.size() > 4) return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AddPendingFile(std::string_view path, SettingsRecord& settings) {
  if (path.size() > CountedString<64>::kCapacity) return false;
  for (auto& slot : settings.pendingFiles) {
    if (IsFreeSlot(slot)) {
      slot.Assign(path);
      ++settings.pendingCount;
      return true;
    }
  }
  return false;
}

bool DeletePendingFiles(UiContext& ui, DosDrives& drives, const SpoolerStatus& status, SettingsRecord& settings) {
  // A failed status read also gives a count of 0; the queue may still hold
  // the files then.
  if (status.count != 0 || status.error != 0) return false;
  bool freed = false;
  for (auto& slot : settings.pendingFiles) {
    if (IsFreeSlot(slot)) continue;
    const std::string path = slot.Str();
    FileHandle handle = 0;
    if (!IsPrintFileName(path)) {
      // Not ours, whatever put it there: dropped, the file left alone.
    } else if (drives.Open(path, OpenAccess::kRead, handle) != DosError::kNone) {
      ShowMessage(ui, "Cannot find " + path + " to delete");
    } else {
      CheckIo(drives.Close(handle), "DeletePendingFiles", path);
      CheckIo(drives.Erase(path), "DeletePendingFiles", path);
    }
    slot.Assign(kFreeSlot);
    --settings.pendingCount;
    freed = true;
  }
  return freed;
}

}  // namespace klv
