#pragma once
// The print spooler's multiplex calls and the printer port's output status.
// Backends: CUPS for the real program, a fake for tests, and "not installed".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/dos_error.h"

namespace klv {

// The spooler's code for a document the printer will not take in its format
// (DOS has none of its own; 26 is its "unknown media type").
inline constexpr DosError kDocumentRefused = static_cast<DosError>(26);

// What a destination takes: the printer's own codes (a raw queue, or one the
// user marked raw), or pages the print system draws and converts itself.
enum class QueueKind { kPrinterCodes, kPages };

// A destination's default paper, in points; width 0 where it names none.
struct QueuePaper {
  double width = 0;
  double height = 0;
  double marginTop = 0;
  double marginRight = 0;
  double marginBottom = 0;
  double marginLeft = 0;
};

struct PrintQueue {
  QueueKind kind = QueueKind::kPrinterCodes;
  QueuePaper paper;
};

enum class DocumentFormat { kPrinterCodes, kPdf };

// What goes to the printer for one print file: the file itself, or PDF pages
// made from it (held by the caller for the call).
struct PrintDocument {
  DocumentFormat format = DocumentFormat::kPrinterCodes;
  std::span<const std::uint8_t> pdf;
};

class PrintSpooler {
 public:
  virtual ~PrintSpooler() = default;
  // 0100h: true where the spooler answers AL = FFh.
  virtual bool Installed() = 0;
  // 0104h: freezes the queue and gives its entries in order (each the name
  // the spooler holds, at most 64 bytes); kNone or the spooler's error code.
  virtual DosError FreezeQueue(std::vector<std::string>& entries) = 0;
  // 0105h and 0106h.
  virtual void ReleaseQueue() = 0;
  virtual void EndOfRelease() = 0;
  // What the default destination takes, asked just before a submission.
  virtual PrintQueue DefaultQueue() = 0;
  // 0101h: queues the document under the full DOS path of its print file;
  // kDocumentRefused also for a job the printer turned away at once.
  virtual DosError Submit(std::string_view dosPath, const PrintDocument& document) = 0;
  // The print file itself.
  DosError Submit(std::string_view dosPath) { return Submit(dosPath, PrintDocument{}); }
};

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // IOCTL 4407h on handle 4: true exactly where AL = FFh.
  virtual bool OutputReady() = 0;
};

class NoSpooler final : public PrintSpooler {
 public:
  bool Installed() override { return false; }
  DosError FreezeQueue(std::vector<std::string>&) override { return DosError::kInvalidFunction; }
  void ReleaseQueue() override {}
  void EndOfRelease() override {}
  PrintQueue DefaultQueue() override { return {}; }
  using PrintSpooler::Submit;
  DosError Submit(std::string_view, const PrintDocument&) override { return DosError::kInvalidFunction; }
};

class NoPrinter final : public PrinterPort {
 public:
  bool OutputReady() override { return false; }
};

}  // namespace klv
