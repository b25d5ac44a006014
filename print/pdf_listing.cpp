/*
 * Turns a finished print file into a PDF file on the system's paper. Open must succeed before
 * Write, which runs the bytes through the virtual printer, streams the drawn pages into out_ and
 * then publishes it. File errors end up in failure_ and drawing errors in document_.
 */
#include "print/pdf_listing.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <array>
#include <cstdint>

#include "print/virtual_printer.h"

namespace klv {

PaperSize ListingPaper(SystemPaper& system) {
  const std::optional<PaperSheet> sheet = system.Configured();
  if (!sheet || sheet->widthPoints <= 0 || sheet->heightPoints <= 0) return kA4Paper;
  PaperSize paper;
  paper.width = sheet->widthPoints;
  paper.height = sheet->heightPoints;
  return paper;
}

void ReleasePdfFontCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

DosError ReadWholeFile(JobSourceFiles& files, std::string_view path, std::string& bytes) {
  bytes.clear();
  FileHandle handle = 0;
  if (const DosError e = files.OpenRead(path, handle); e != DosError::kNone) return e;
  std::array<std::uint8_t, 64 * 1024> block{};
  for (;;) {
    std::size_t got = 0;
    // A failed read still closes the handle, and the read's error is the one returned; bytes then
    // holds only what came before it.
    if (const DosError e = files.Read(handle, block.data(), block.size(), got); e != DosError::kNone) {
      files.Close(handle);
      return e;
    }
    bytes.append(reinterpret_cast<const char*>(block.data()), got);
    // A short block means the end of the file. A file of exactly 64 KiB takes a second read, which
    // gets 0 bytes.
    if (got < block.size()) break;
  }
  return files.Close(handle);
}

bool ListingPdf::Failed(JobOutcome failure) {
  failure_ = std::move(failure);
  if (failure_.reason.empty()) failure_.reason = files_.LastErrorText();
  return false;
}

bool ListingPdf::Open() {
  if (files_.Exists(out_.Path())) return Failed(JobOutcome::Refused(out_.Path(), DosError::kFileExists));
  const DosError e = out_.Create();
  if (e != DosError::kNone) return Failed(JobOutcome::Refused(out_.Path(), e));
  return true;
}

bool ListingPdf::Write(std::string_view printFile, const PaperSize& paper) {
  const PrintedSheets sheets = PrintOnVirtualPrinter(printFile);
  const PdfByteSink sink = [this](std::span<const std::uint8_t> bytes) {
    return out_.Append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  };
  PdfError error = PdfError::kNone;
  if (!WritePdf(sheets, paper, sink, error)) {
    // Here document_ stays kNone, which tells a file failure from pages that could not be drawn.
    if (error == PdfError::kWriteFailed) return Failed(out_.Failure());
    out_.Discard();
    document_ = error;
    return false;
  }
  if (out_.Publish()) return true;
  // A name taken between the open and now is still a name taken.
  JobOutcome failure = out_.Failure();
  // Rebuilt so that the caller gets the same outcome as when Open finds the name taken.
  if (failure.error == DosError::kFileExists) failure = JobOutcome::Refused(out_.Path(), DosError::kFileExists);
  return Failed(std::move(failure));
}

}  // namespace klv
