#pragma once
// Draws the virtual printer's sheets as PDF pages in DejaVu Sans Mono, as
// text a reader can search and copy. The only part of KLV that uses cairo.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "print/virtual_printer.h"

namespace klv {

// A destination's paper and the margins it cannot print into, in points.
struct PaperSize {
  double width = 595.276;  // A4
  double height = 841.89;
  double marginTop = 18;
  double marginRight = 18;
  double marginBottom = 18;
  double marginLeft = 18;
};
inline constexpr PaperSize kA4Paper{};
inline constexpr PaperSize kLetterPaper{612, 792};

enum class PdfError {
  kNone,
  kNothingPrinted,   // no sheet came out of the printer: no page to make
  kNoPrintableArea,  // the margins leave nothing to print on
  kFontMissing,      // fontconfig finds no DejaVu Sans Mono (Debian fonts-dejavu-core)
  kCairoFailed,      // cairo could not make the document
  kWriteFailed,      // the destination took fewer bytes than given
};

// Takes each piece of the document in order; false stops the writing.
using PdfByteSink = std::function<bool(std::span<const std::uint8_t>)>;

// The whole document into `sink`. The carriage and each sheet's form length
// are scaled alike into the paper's printable area.
bool WritePdf(const PrintedSheets& sheets, const PaperSize& paper, const PdfByteSink& sink, PdfError& error);
// The same, into a byte vector (replaced) or an open descriptor (not closed).
bool WritePdf(const PrintedSheets& sheets, const PaperSize& paper, std::vector<std::uint8_t>& out, PdfError& error);
bool WritePdfToDescriptor(const PrintedSheets& sheets, const PaperSize& paper, int fd, PdfError& error);

}  // namespace klv
