#pragma once
// The print spooler and the printer port answered by the CUPS scheduler, for the program's
// machine. No CUPS type shows here; the parts that speak to the scheduler are
// platform/spooler/cups_link.h.

#include <memory>

#include "platform/spooler/spooler.h"

namespace klv {

class DosDrives;

std::unique_ptr<PrintSpooler> MakeCupsSpooler(DosDrives& drives);
std::unique_ptr<PrinterPort> MakeCupsPrinterPort();

}  // namespace klv
