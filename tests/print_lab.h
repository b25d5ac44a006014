#pragma once
// The print lab (tests/cups/private_scheduler.h, kLab) as the end-to-end tests of printing use
// it: started where it can be, what its clients are told, and the document its simulated IPP
// Everywhere printer received.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/cups/private_scheduler.h"
#include "tests/run_command.h"
#include "tests/tmux_pane.h"

namespace klv::test {

// Starts the lab into lab; why the test cannot have it here (poppler's tools to read its PDF
// back or the lab itself missing), or nothing. A lab there but not running is the test's
// failure, not a reason to skip: lab->Running() tells.
inline std::optional<std::string> StartPrintLab(std::unique_ptr<PrivateScheduler>& lab) {
  if (RunShell("command -v pdftotext && command -v pdfinfo").status != 0) {
    return "pdftotext and pdfinfo are not installed (Debian poppler-utils)";
  }
  lab = std::make_unique<PrivateScheduler>(PrivateScheduler::kLab);
  if (lab->NotInstalled()) return "no print lab here: " + lab->Problem();
  return std::nullopt;
}

// What a CUPS client of the lab sees: its scheduler, this destination, and lpoptions files of
// the test's own under home.
inline std::vector<std::string> LabClientEnvironment(const PrivateScheduler& lab, const std::string& destination,
                                                     const std::filesystem::path& home) {
  return {"CUPS_SERVER=" + lab.Socket(), "LPDEST=" + destination, "HOME=" + home.string(),
          "CUPS_SERVERROOT=" + (lab.Dir() / "etc").string()};
}

// The bytes the capture backend of a scheduler (the lab's or another) received as job number
// count (1 = first); nothing when it had not come within wait.
inline std::optional<std::string> CapturedJob(const PrivateScheduler& cups, std::size_t count,
                                              std::chrono::milliseconds wait) {
  std::vector<std::pair<int, std::string>> jobs;
  if (!WaitUntil([&] { return (jobs = cups.CapturedJobs()).size() >= count; }, wait)) return std::nullopt;
  return jobs[count - 1].second;
}

// The one document the lab's printer received, once its job on the everywhere queue has ended
// (nothing when none came within wait).
inline std::optional<std::string> LabDocument(const PrivateScheduler& lab, const std::filesystem::path& home,
                                              std::chrono::milliseconds wait) {
  std::vector<std::string> environment = LabClientEnvironment(lab, PrivateScheduler::kPdfQueue, home);
  environment.push_back("LC_ALL=C");
  const std::string done = std::string("lpstat -W completed -o ") + PrivateScheduler::kPdfQueue;
  if (!WaitUntil(
          [&] {
            const CommandResult r = RunShell(done, environment);
            return r.out.find(std::string(PrivateScheduler::kPdfQueue) + "-") != std::string::npos &&
                   !lab.LabDocuments().empty();
          },
          wait)) {
    return std::nullopt;
  }
  const auto documents = lab.LabDocuments();
  EXPECT_EQ(documents.size(), 1u);
  return documents.front().second;
}

}  // namespace klv::test
