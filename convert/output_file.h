#pragma once
// The job's output file: made without a name in the directory of the name it
// is for, written in blocks (the pieces collect in memory up to one block),
// and given that name only once it is complete. A job that fails or is
// interrupted, however it ends, leaves no partial output anywhere:
//   OutputFile out(files, "C:\\PROGS\\GAME.TXT");
//   out.Create();            // or Create(model): the model's mode and owner
//   out.Append(...) ...;
//   out.Publish();           // false: Failure() tells why, nothing is left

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
  // path: the name the finished file gets.
  OutputFile(JobOutputFiles& files, std::string path) : files_(files), path_(std::move(path)) {}
  // Closes an unfinished file, which is gone then.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& Path() const { return path_; }
  // The unnamed file in the directory of Path(); with a model, the file
  // takes the model's mode, owner and group where the process may set them.
  DosError Create(std::string_view model = {});

  // Where the pieces collect; FlushIfFull after appending.
  std::string& Pending() { return pending_; }
  bool Append(std::string_view text) {
    pending_.append(text);
    return FlushIfFull();
  }
  bool FlushIfFull() { return pending_.size() < kBlockSize || Flush(); }
  // Writes what is pending.
  bool Flush();
  // Writes what is pending, gives the file its name (never in place of an
  // existing file) and closes it.
  bool Publish();
  // Closes the file unnamed: nothing of it remains, and nothing to remove
  // can fail (always true).
  bool Discard();
  // The failure that a false result above stands for; the file is gone by then.
  const JobOutcome& Failure() const { return failure_; }

 private:
  bool Fail(DosError error, JobStep step);

  JobOutputFiles& files_;
  std::string path_;
  FileHandle handle_ = 0;
  bool open_ = false;
  std::string pending_;
  JobOutcome failure_;
};

}  // namespace klv
