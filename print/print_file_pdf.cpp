/*
 * Replays a print file's bytes on the virtual printer and hands the resulting sheets, with the
 * queue's paper size, to WritePdf.
 */
#include "print/print_file_pdf.h"

namespace klv {

PaperSize PaperForQueue(const QueuePaper& paper) {
  // One missing dimension discards the margins too: width 612 with height 0 gives plain A4, its
  // 18-point margins included.
  if (paper.width <= 0 || paper.height <= 0) return kA4Paper;
  PaperSize size = kA4Paper;
  size.width = paper.width;
  size.height = paper.height;
  // A printer that prints to the edge still gets the renderer's margins.
  if (paper.marginTop > 0) size.marginTop = paper.marginTop;
  if (paper.marginRight > 0) size.marginRight = paper.marginRight;
  if (paper.marginBottom > 0) size.marginBottom = paper.marginBottom;
  if (paper.marginLeft > 0) size.marginLeft = paper.marginLeft;
  return size;
}

bool MakePdfPages(std::string_view printFile, const QueuePaper& paper, std::vector<std::uint8_t>& pdf) {
  PdfError error = PdfError::kNone;
  return WritePdf(PrintOnVirtualPrinter(printFile), PaperForQueue(paper), pdf, error);
}

}  // namespace klv
