#pragma once
// A print file as the PDF pages a destination that is not raw is sent: the
// file's bytes through the virtual printer, drawn on the destination's paper.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/spooler/spooler.h"
#include "print/pdf_pages.h"

namespace klv {

// The destination's paper and the margins it names; A4 with the renderer's
// own margins where it names no paper.
PaperSize PaperForQueue(const QueuePaper& paper);

// The pages of the print file (pdf replaced); false when none could be made.
bool MakePdfPages(std::string_view printFile, const QueuePaper& paper, std::vector<std::uint8_t>& pdf);

}  // namespace klv
