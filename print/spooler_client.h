#pragma once
// Every call the program makes to the print spooler, and the list of print
// files that wait in the settings record until the spooler's queue is empty.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/counted_string.h"

namespace klv {

inline constexpr int kQueueReadLimit = 32;

// Installation check, then the queue frozen, copied into QueueNames (each
// name cut at its first blank) and released. Sets SpoolerInstalled and
// SpoolerError; gives the number of queued files (0 when not installed or
// when the read failed).
std::int16_t ReadSpoolerStatus();

// Records the closed print file in the pending list, then queues it. A
// refusal shows its message; a file that the pending list cannot hold is
// deleted right after its submission, since the spooler keeps its own copy.
void SubmitPrintFile(std::string_view path);
// The message for SpoolerError about the file being submitted.
void ShowSpoolerError(std::string_view path);
std::string_view SpoolerErrorText(int code);

// The print file's name for a time of day: "KLV$" + 99 x (2 x (hour +
// minute) + second) + ".lst".
int TempFileNumber(const DosTime& time);
std::string TempFileNameFor(int number);
// The name for the time of day now, counted up from that number until no
// file of that name is in `directory` and none is in the pending list (DOS
// keeps eight characters of a longer base name, so the names are compared
// as DOS keeps them).
CountedString<255> MakeTempFileName(std::string_view directory);
// Whether the path's file name, in the 8.3 form DOS keeps it, is one the
// program gives its print files: "KLV$", one to four digits, ".LST". Nothing
// else is ever deleted as a pending file.
bool IsPrintFileName(std::string_view path);

// The lowest free slot takes the path. False, with nothing recorded, when
// no slot is free or the path does not fit a slot whole (a cut path could
// never be deleted).
bool AddPendingFile(std::string_view path);
// Deletes every recorded file once the queue is empty and the status read
// before it succeeded; a file that is gone is reported once and dropped.
void DeletePendingFiles();

}  // namespace klv
