// The virtual printer and its PDF pages on a 100-page listing: the largest
// tokenized corpus program's lines, laid out again and again with the default
// settings, as key P would lay them out.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "convert/line_decoder.h"
#include "print/page_formatter.h"
#include "print/print_file_writer.h"
#include "print/pdf_pages.h"
#include "print/print_file_pdf.h"
#include "print/virtual_printer.h"

namespace klv {
namespace {

namespace fs = std::filesystem;

constexpr int kPages = 100;

std::string LargestProgramText() {
  std::string largest;
  for (const auto& e : fs::directory_iterator(KLV_CORPUS_DIR)) {
    if (e.path().extension() != ".BAS") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!bytes.empty() && static_cast<std::uint8_t>(bytes[0]) == kTokenizedMark && bytes.size() > largest.size()) {
      largest = std::move(bytes);
    }
  }
  return DecodeProgram(std::span(reinterpret_cast<const std::uint8_t*>(largest.data()), largest.size())).text;
}

std::string HundredPagePrintFile() {
  const std::string text = LargestProgramText();
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end + 1 - at));
  }
  const SettingsRecord settings;
  std::string out(settings.setPrinterCodes.View());
  PrintFileWriter writer(out);
  PageFormatter formatter(settings, PageStamp{"December 31, 1999 - Friday", "11:59:58"}, writer);
  for (std::size_t i = 0; formatter.PageNumber() < kPages || formatter.LineCount() < settings.linesPerPage; ++i) {
    formatter.FormatPrintLine(lines[i % lines.size()]);
  }
  formatter.EndJob();
  out += settings.resetPrinterCodes.View();
  return out;
}

void BM_HundredPagesAsPdf(benchmark::State& state) {
  const std::string printFile = HundredPagePrintFile();
  std::vector<std::uint8_t> pdf;
  std::size_t sheets = 0;
  for (auto _ : state) {
    const PrintedSheets printed = PrintOnVirtualPrinter(printFile);
    PdfError error = PdfError::kNone;
    if (!WritePdf(printed, kA4Paper, pdf, error)) state.SkipWithError("the PDF was not made");
    sheets = printed.sheets.size();
  }
  state.counters["pages"] = static_cast<double>(sheets);
  state.counters["pdf_bytes"] = static_cast<double>(pdf.size());
  state.counters["print_file_bytes"] = static_cast<double>(printFile.size());
}
BENCHMARK(BM_HundredPagesAsPdf)->Unit(benchmark::kMillisecond);

// What key P does for a queue that is not raw: the print file to PDF pages
// on the queue's default paper (US Letter, as the simulated printer has it).
void BM_HundredPagesForAPagesQueue(benchmark::State& state) {
  const std::string printFile = HundredPagePrintFile();
  const QueuePaper letter{612, 792, 18, 18, 18, 18};
  std::vector<std::uint8_t> pdf;
  for (auto _ : state) {
    if (!MakePdfPages(printFile, letter, pdf)) state.SkipWithError("the PDF was not made");
  }
  state.counters["pdf_bytes"] = static_cast<double>(pdf.size());
}
BENCHMARK(BM_HundredPagesForAPagesQueue)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace klv

BENCHMARK_MAIN();
