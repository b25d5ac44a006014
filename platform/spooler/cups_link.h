#pragma once
// The print spooler and the printer port answered by the CUPS scheduler, behind the
// factories of platform/spooler/cups_spooler.h. The spooler's queue is the current user's
// unfinished jobs on the default destination (PRINTER or LPDEST first, as every CUPS client
// does); a job's title is the DOS path it was submitted under. CUPS_SERVER picks the
// scheduler. With no scheduler each call fails at once: a connection is
// tried once per call, with a short timeout, and never retried within it.

#include <cups/cups.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/dos_error.h"
#include "platform/spooler/spooler.h"

namespace klv {

class DosDrives;

// The spooler's code for a refused CUPS request.
DosError SpoolerCodeForIpp(ipp_status_t status);
// The spooler's code for a print file that cannot be opened (an errno).
DosError SpoolerCodeForErrno(int error);

// The connection of one call to the scheduler: opened on first use, tried
// once (a failure holds for the rest of the call, never longer), closed at
// the end of the call.
class CupsLink {
 public:
  CupsLink() = default;
  ~CupsLink();
  CupsLink(const CupsLink&) = delete;
  CupsLink& operator=(const CupsLink&) = delete;

  // The response to request (which it takes), or null when the scheduler
  // cannot be reached or did not answer. fileDescriptor: a document to send.
  ipp_t* Send(ipp_t* request, const char* resource, int fileDescriptor = -1);
  // The connection itself, for libcups calls that make their own requests
  // (null when the scheduler cannot be reached).
  http_t* Http() { return Connection(); }

 private:
  http_t* Connection();
  http_t* http_ = nullptr;
  bool tried_ = false;
};

// The destination the user picked with LPDEST or PRINTER (PRINTER=lp
// meaning none), without an instance; empty when neither picks one.
std::string UserDefaultDestination();

// The default destination and its state, in one request: the user's pick,
// else the scheduler's own default.
struct CupsPrinterState {
  std::string name;  // empty when there is no default destination
  bool stopped = true;
  bool acceptingJobs = false;
  // What it takes by its own attributes, before any mark of the user's.
  PrintQueue queue;
};
// A raw queue names no preferred document format and no default media;
// every queue with a driver or a printer behind it names both. The format
// lists cannot tell them apart: CUPS lists raw and PDF on every queue.
PrintQueue QueueFromAttributes(ipp_t* printer);
// The user's mark that a destination takes the printer's codes: the
// environment for one run (KLV_PRINT_RAW=1), or CUPS's own `raw` option among
// the destination's options (lpoptions -p NAME -o raw).
bool MarkedRaw(const char* environmentValue, const char* rawOption);
CupsPrinterState QueryDefaultPrinter(CupsLink& link);

// Where a job just submitted stands, from its job-state, job-state-reasons,
// job-impressions-completed and job-printer-state-message. A job the printer
// turned away ends at once, as completed with no impression and the
// backend's complaint kept ("Unable to add document to print job."), or
// aborted: it never reached the printer.
enum class JobFate { kWaiting, kUnderWay, kPrinted, kNeverPrinted };
JobFate FateOfJob(ipp_t* job);
// Only the default destination's name (no request when the user picked one).
std::string DefaultDestinationName(CupsLink& link);

class CupsSpooler final : public PrintSpooler {
 public:
  explicit CupsSpooler(DosDrives& drives) : drives_(drives) {}

  bool Installed() override;
  DosError FreezeQueue(std::vector<std::string>& entries) override;
  // CUPS needs no freeze: the list is a snapshot.
  void ReleaseQueue() override {}
  void EndOfRelease() override {}
  PrintQueue DefaultQueue() override;
  using PrintSpooler::Submit;
  DosError Submit(std::string_view dosPath, const PrintDocument& document) override;

 private:
  DosError CheckPrintFile(std::string_view dosPath, std::string& hostPath) const;

  DosDrives& drives_;
};

class CupsPrinterPort final : public PrinterPort {
 public:
  // Ready exactly when the default destination is not stopped and accepts jobs.
  bool OutputReady() override;
};

}  // namespace klv
