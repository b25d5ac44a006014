// Any bytes at all come out of the virtual printer as sheets that hold what
// paper holds: every character inside the carriage and inside its sheet's
// form, no empty sheet, no empty run, no control code printed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "print/virtual_printer.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const klv::PrintedSheets printed = klv::PrintOnVirtualPrinter(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const klv::PrintedSheet& sheet : printed.sheets) {
    Check(!sheet.runs.empty());
    for (const klv::PrintedRun& run : sheet.runs) {
      Check(!run.text.empty() && run.cellWidth > 0);
      Check(run.x >= 0 && run.x + run.cellWidth * static_cast<int>(run.text.size()) <= klv::kCarriageWidth);
      Check(run.y >= 0 && run.y + klv::kLineHeight <= sheet.length);
      for (const char32_t c : run.text) Check(c >= U' ' && c != 0x7F);
    }
  }
  return 0;
}
