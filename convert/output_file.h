#pragma once
// The job's output file: created only where no file is, written in blocks
// (the pieces collect in memory up to one block), and on a failure erased,
// since a partial output could only stand in the way of the next try.

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/job_files.h"
#include "convert/job_outcome.h"

namespace klv {

class OutputFile {
 public:
  // Collected writes reach the file in blocks of about this size.
  static constexpr std::size_t kBlockSize = 64 * 1024;

  OutputFile(JobFiles& files, std::string path) : files_(files), path_(std::move(path)) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& Path() const { return path_; }
  // Never over an existing file: kFileExists then, and nothing is made.
  DosError Create();
  bool IsOpen() const { return open_; }

  // Where the pieces collect; FlushIfFull after appending.
  std::string& Pending() { return pending_; }
  bool Append(std::string_view text) {
    pending_.append(text);
    return FlushIfFull();
  }
  bool FlushIfFull() { return pending_.size() < kBlockSize || Flush(); }
  // Writes what is pending and closes the file.
  bool Close();
  // Closes and erases the file; false when the erase fails.
  bool Discard();
  // The failure that a false result above stands for; the file is gone by then.
  const JobOutcome& Failure() const { return failure_; }

 private:
  bool Flush();
  bool Fail(DosError error, std::string_view step);

  JobFiles& files_;
  std::string path_;
  FileHandle handle_ = 0;
  bool open_ = false;
  std::string pending_;
  JobOutcome failure_;
};

}  // namespace klv
