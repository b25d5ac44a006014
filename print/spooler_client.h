#pragma once
// Every call the program makes to the print spooler, and the list of print
// files that wait in the settings record until the spooler's queue is empty.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/text/counted_string.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_error.h"
#include "platform/spooler/spooler.h"
#include "platform/screen/ui_context.h"
#include "print/settings_record.h"

namespace klv {

inline constexpr int kQueueReadLimit = 32;

// What one status read found.
struct SpoolerStatus {
  bool installed = false;
  // The DOS code of a failed read (0 when the read succeeded or no spooler
  // is installed).
  std::int16_t error = 0;
  // Files queued: 0 when not installed or when the read failed.
  std::int16_t count = 0;
  // The first count names, each cut at its first blank.
  std::array<CountedString<64>, kQueueReadLimit> names{};
};

// Told the settings each time the pending list has changed, before anything
// relies on the change: the front end keeps the list where a run after this
// one finds it, however this one ends.
using PendingListKeeper = std::function<void(const SettingsRecord&)>;

// Installation check, then the queue frozen, copied and released.
SpoolerStatus ReadSpoolerStatus(PrintSpooler& spooler);

// Draws a print file's bytes as PDF pages on the destination's paper; false
// when no pages could be made.
using PdfPageMaker =
    std::function<bool(std::string_view printFile, const QueuePaper& paper, std::vector<std::uint8_t>& pdf)>;

// Records the closed print file in the pending list and has the list kept,
// then queues it by what the destination takes: the file itself on a raw
// queue, the pages makePdf draws from it on any other (never the printer's
// codes there). Returns the spooler's answer (kNone when it took the job).
// A file that the pending list cannot hold is deleted right after its
// submission, since the spooler keeps its own copy.
DosError SubmitPrintFile(PrintSpooler& spooler, DosDrives& drives, std::string_view path, SettingsRecord& settings,
                         const PendingListKeeper& keep, const PdfPageMaker& makePdf);
// The text a refused submission shows for its DOS error code.
std::string_view SpoolerErrorText(int code);
// The message box of a submission the spooler refused: "C:\KLV$1.lst = Queue is FULL".
void ShowSpoolerRefusal(UiContext& ui, std::string_view path, DosError answer);

// The print file's name for a time of day: "KLV$" + 99 x (2 x (hour +
// minute) + second) + ".lst".
int TempFileNumber(const DosTime& time);
std::string TempFileNameFor(int number);
// The name for the time of day now, counted up from that number until no
// file of that name is in `directory` and none is in the pending list (DOS
// keeps eight characters of a longer base name, so the names are compared
// as DOS keeps them).
std::string MakeTempFileName(DosDrives& drives, const DosTime& now, std::string_view directory,
                             const SettingsRecord& settings);
// Whether the path's file name, in the 8.3 form DOS keeps it, is one the
// program gives its print files: "KLV$", one to four digits, ".LST". Nothing
// else is ever deleted as a pending file.
bool IsPrintFileName(std::string_view path);

// The lowest free slot takes the path. False, with nothing recorded, when
// no slot is free or the path does not fit a slot whole (a cut path could
// never be deleted).
bool AddPendingFile(std::string_view path, SettingsRecord& settings);
// Deletes every recorded file once the queue is empty and the status read
// before it succeeded; a file that is gone is reported once and dropped.
// True when a slot was freed, so that the list needs keeping again.
bool DeletePendingFiles(UiContext& ui, DosDrives& drives, const SpoolerStatus& status, SettingsRecord& settings);

}  // namespace klv
