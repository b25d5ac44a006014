#pragma once
// klv-print's work on one program: the conversion job laying it out into a
// print file exactly as key P does, in a private directory of the run's own,
// then the file handed to the print system or drawn as a PDF listing. The
// print file goes once it has been sent or drawn.

#include <filesystem>
#include <string>

#include "platform/drives/dos_drives.h"
#include "platform/spooler/spooler.h"
#include "print/pdf_pages.h"
#include "print/settings_record.h"

namespace klv {

// The run's print files: a fresh directory under the system's temporary one,
// as drive C: of drives of its own, removed with everything in it at the end.
class PrintWorkspace {
 public:
  PrintWorkspace();
  ~PrintWorkspace();
  PrintWorkspace(const PrintWorkspace&) = delete;
  PrintWorkspace& operator=(const PrintWorkspace&) = delete;

  // False, with the reason in Problem(), when the directory could not be made.
  bool Ready() const { return !dir_.empty(); }
  const std::string& Problem() const { return problem_; }
  DosDrives& Drives() { return drives_; }
  // A free print file name in the directory, as key P names its files.
  std::string NewPrintFilePath(const SettingsRecord& settings);

 private:
  std::filesystem::path dir_;
  std::string problem_;
  DosDrives drives_;
};

// How one program went: done, or the reason it was not, for its message.
struct ProgramPrinted {
  bool done = false;
  std::string reason;
};

// The program (a host path) laid out with settings and submitted to the
// spooler's destination.
ProgramPrinted PrintThroughSpooler(PrintWorkspace& workspace, PrintSpooler& spooler, const std::string& program,
                                   const SettingsRecord& settings);
// The same pages as a PDF at pdfPath (a host path), never in place of a file.
ProgramPrinted ListAsPdf(PrintWorkspace& workspace, const std::string& program, const std::string& pdfPath,
                         const SettingsRecord& settings, const PaperSize& paper);

// NAME.PDF for a program in dir: its name without its extension, and .pdf in
// lower case where the program's extension is (as klv-convert's NAME.KLV).
std::string PdfPathFor(const std::string& program, const std::string& dir);

}  // namespace klv
