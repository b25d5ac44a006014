#pragma once
// A spooler and printer port for tests: a queue the test fills, failures
// with chosen codes, and a queue that empties after a number of reads.

#include <string>
#include <vector>

#include "platform/spooler/spooler.h"

namespace klv {

class DosDrives;

struct FakeSubmission {
  std::string dosPath;
  std::string bytes;  // the print file's content at the moment of submission
  DocumentFormat format = DocumentFormat::kPrinterCodes;
  std::string pdf;    // the pages sent in its place, for kPdf
};

class FakeSpooler final : public PrintSpooler {
 public:
  explicit FakeSpooler(DosDrives* drives = nullptr) : drives_(drives) {}

  bool installed = true;
  std::vector<std::string> queue;
  DosError freezeError = DosError::kNone;
  DosError submitError = DosError::kNone;
  bool queueSubmitted = true;  // a successful submission joins the queue
  int emptyAfterReads = -1;    // the queue empties after this many freezes (-1: never)
  PrintQueue destination;      // what DefaultQueue answers

  int installChecks = 0;
  int freezes = 0;
  int releases = 0;
  int endReleases = 0;
  int queueQuestions = 0;
  bool frozen = false;
  std::vector<FakeSubmission> submissions;

  bool Installed() override;
  DosError FreezeQueue(std::vector<std::string>& entries) override;
  void ReleaseQueue() override;
  void EndOfRelease() override;
  PrintQueue DefaultQueue() override;
  using PrintSpooler::Submit;
  DosError Submit(std::string_view dosPath, const PrintDocument& document) override;

 private:
  DosDrives* drives_;
};

class FakePrinter final : public PrinterPort {
 public:
  bool ready = true;
  int checks = 0;
  bool OutputReady() override {
    ++checks;
    return ready;
  }
};

}  // namespace klv
