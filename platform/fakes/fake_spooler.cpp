/*
 * Stands in for a print spooler by answering from public fields that a test sets and counting the
 * calls. A submission is recorded with the print file's bytes, read through the drives when there
 * are any.
 */
#include "platform/fakes/fake_spooler.h"

#include <fstream>
#include <iterator>

#include "platform/drives/dos_drives.h"

namespace klv {

bool FakeSpooler::Installed() {
  ++installChecks;
  return installed;
}

DosError FakeSpooler::FreezeQueue(std::vector<std::string>& entries) {
  ++freezes;
  if (freezeError != DosError::kNone) return freezeError;
  // With emptyAfterReads at 2, freezes 1 and 2 hand out the queue and the third finds it empty; a
  // freeze refused above has counted too.
  if (emptyAfterReads >= 0 && freezes > emptyAfterReads) queue.clear();
  frozen = true;
  entries = queue;
  return DosError::kNone;
}

void FakeSpooler::ReleaseQueue() {
  ++releases;
  frozen = false;
}

void FakeSpooler::EndOfRelease() { ++endReleases; }

PrintQueue FakeSpooler::DefaultQueue() {
  ++queueQuestions;
  return destination;
}

DosError FakeSpooler::Submit(std::string_view dosPath, const PrintDocument& document) {
  FakeSubmission s{std::string(dosPath), {}, document.format,
                   std::string(document.pdf.begin(), document.pdf.end())};
  if (drives_ != nullptr) {
    if (auto host = drives_->HostPath(dosPath)) {
      std::ifstream in(*host, std::ios::binary);
      s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  // Recorded before the error is answered, so a refused submission shows up here as well.
  submissions.push_back(std::move(s));
  if (submitError != DosError::kNone) return submitError;
  if (queueSubmitted) queue.push_back(std::string(dosPath));
  return DosError::kNone;
}

}  // namespace klv
