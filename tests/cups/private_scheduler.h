#pragma once
// A private CUPS scheduler for in-process tests, on private_cupsd.sh: the
// constructor starts it under a fresh temporary directory and points this
// process (and the commands it runs) at it through CUPS_SERVER and
// LPDEST=klvtest; the destructor stops it, removes the directory and puts
// the environment back. Usage:
//
//   klv::test::PrivateScheduler cups;
//   if (!cups.Running()) GTEST_SKIP() << cups.Problem();   // cupsd missing
//   cups.Run("cupsdisable klvtest");     // .status, .out
//   ... cups.CapturedJobs() ...
//
// Tests that need cupsd skip only when it is not installed; any other
// failure to start is reported by Problem() and should fail the test.
//
// PrivateScheduler(PrivateScheduler::kLab) starts the print lab instead:
// the same scheduler with the simulated IPP Everywhere printer behind the
// queues "klvpdf" (its documents in LabDocuments()) and "klvdriver" (a
// queue that looks driven but prints to the capture backend). The lab
// needs root for its network namespace; NotInstalled() is true where it
// cannot be had, with the reason in Problem().

#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/run_command.h"

namespace klv::test {

class PrivateScheduler {
 public:
  static constexpr const char* kQueue = "klvtest";
  static constexpr int kNotInstalled = 77;

  static constexpr const char* kPdfQueue = "klvpdf";
  static constexpr const char* kDriverQueue = "klvdriver";
  enum Kind { kSchedulerOnly, kLab };

  explicit PrivateScheduler(Kind kind = kSchedulerOnly) {
    SaveVariable("CUPS_SERVER");
    SaveVariable("LPDEST");
    SaveVariable("PRINTER");
    std::string pattern = (std::filesystem::temp_directory_path() / "klv-cups-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      problem_ = "mkdtemp failed";
      return;
    }
    dir_ = pattern;
    const CommandResult start =
        RunCommand({"sh", Script(), kind == kLab ? "lab" : "start", dir_.string(), std::to_string(getpid())});
    if (start.status != 0) {
      notInstalled_ = start.status == kNotInstalled;
      problem_ = "the private scheduler did not start: " + start.out + start.err;
      return;
    }
    setenv("CUPS_SERVER", Socket().c_str(), 1);
    setenv("LPDEST", kQueue, 1);
    unsetenv("PRINTER");
    cupsSetServer(nullptr);  // libcups keeps the server it found first
    running_ = true;
  }

  ~PrivateScheduler() {
    if (!dir_.empty()) {
      RunCommand({"sh", Script(), "stop", dir_.string()});
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    cupsSetServer(nullptr);
  }

  PrivateScheduler(const PrivateScheduler&) = delete;
  PrivateScheduler& operator=(const PrivateScheduler&) = delete;

  bool Running() const { return running_; }
  bool NotInstalled() const { return notInstalled_; }
  const std::string& Problem() const { return problem_; }
  const std::filesystem::path& Dir() const { return dir_; }
  std::string Socket() const { return (dir_ / "cups.sock").string(); }
  std::filesystem::path OutputDir() const { return dir_ / "out"; }

  // A CUPS command line against this scheduler (the environment already
  // names it), in the C locale; its errors are in out with the rest.
  CommandResult Run(const std::string& commandLine) const { return RunShell(commandLine, {"LC_ALL=C"}); }

  // The bytes of every job the capture backend has written, by job id.
  std::vector<std::pair<int, std::string>> CapturedJobs() const {
    std::vector<std::pair<int, std::string>> jobs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(OutputDir(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("job-", 0) != 0 || entry.path().extension() != ".bin") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      jobs.emplace_back(std::atoi(name.c_str() + 4),
                        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    std::sort(jobs.begin(), jobs.end());
    return jobs;
  }

  // The documents the lab's printer was sent, by file name ("1-title.pdf").
  std::vector<std::pair<std::string, std::string>> LabDocuments() const {
    std::vector<std::pair<std::string, std::string>> documents;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "ipp", ec)) {
      if (!entry.is_regular_file() || entry.file_size() == 0) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      documents.emplace_back(entry.path().filename().string(),
                             std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    std::sort(documents.begin(), documents.end());
    return documents;
  }

  // Waits (up to a generous limit, for a slow machine) until done() holds.
  template <typename Condition>
  static bool WaitFor(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  static std::string Script() { return std::string(KLV_SOURCE_DIR) + "/tests/cups/private_cupsd.sh"; }

  void SaveVariable(const char* name) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  std::filesystem::path dir_;
  std::string problem_;
  bool running_ = false;
  bool notInstalled_ = false;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace klv::test
