#pragma once
// A print file as a PDF listing, for where no print system takes it: its pages
// drawn by the virtual printer on the system's paper, into NAME.PDF.

#include <string>
#include <string_view>

#include "convert/job_files.h"
#include "convert/job_outcome.h"
#include "convert/output_file.h"
#include "platform/paper/system_paper.h"
#include "print/pdf_pages.h"

namespace klv {

// The system's paper with the margins of pdf_pages; A4 when no paper is set.
PaperSize ListingPaper(SystemPaper& system);

// cairo and fontconfig keep the fonts they found until told otherwise: a
// program that drew PDF pages lets them go before it ends, once no document
// is open, so that a leak checker sees only what is its own.
void ReleasePdfFontCaches();

// The whole of a file, read through the job's source side.
DosError ReadWholeFile(JobSourceFiles& files, std::string_view path, std::string& bytes);

// The PDF file: made unnamed beside its name first, so that a name taken or a
// directory that takes no file is known before any work; named only once
// whole, and never in place of a file that took the name meanwhile.
class ListingPdf {
 public:
  ListingPdf(JobOutputFiles& files, std::string path) : files_(files), out_(files, std::move(path)) {}

  const std::string& Path() const { return out_.Path(); }
  // False with Failure(): refused with kFileExists for a name taken, or with
  // the code of the file that could not be made.
  bool Open();
  // The print file's pages drawn and the file named. False with Failure()
  // for the file, or with DocumentError() for pages that could not be drawn.
  bool Write(std::string_view printFile, const PaperSize& paper);

  const JobOutcome& Failure() const { return failure_; }
  PdfError DocumentError() const { return document_; }

 private:
  bool Failed(JobOutcome failure);

  JobOutputFiles& files_;
  OutputFile out_;
  JobOutcome failure_;
  PdfError document_ = PdfError::kNone;
};

}  // namespace klv
