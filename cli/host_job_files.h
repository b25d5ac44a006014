#pragma once
// The conversion job's files on the host's own file system, for klv-convert:
// paths as the user gives them, errors kept with their errno for the
// messages. A rename never replaces a file, and a written file reaches the
// disk before it is named, so that the rename that follows cannot lose it;
// below the output root, where nothing is renamed, SyncFilesLeftForLater does that at the end.
// Unnamed files are platform/drives/host_unnamed_file.h. Paths of any length work (cli/host_paths.h);
// below an output root, no link is followed on the way to a file that is made or removed.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "convert/job_files.h"
#include "platform/drives/host_unnamed_file.h"
#include "cli/host_paths.h"
#include "cli/output_tree.h"

namespace klv {

class HostJobFiles final : public JobSourceFiles, public JobOutputFiles {
 public:
  HostJobFiles() = default;
  // Paths below outputRoot (as outputRoot/REL) are reached from it without following a link.
  // tree: the run's record of that directory, shared by the files of one run (else one of its own).
  explicit HostJobFiles(std::string outputRoot, UnnamedFiles unnamedFiles = UnnamedFiles::kWhereOffered,
                        OutputTree* tree = nullptr);
  HostJobFiles(const HostJobFiles&) = delete;
  HostJobFiles& operator=(const HostJobFiles&) = delete;

  DosError OpenRead(std::string_view path, FileHandle& handle) override;
  DosError Read(FileHandle handle, std::uint8_t* into, std::size_t count, std::size_t& got) override;
  DosError CreateUnnamed(std::string_view path, std::string_view model, FileHandle& handle) override;
  DosError Publish(FileHandle handle) override;
  DosError Write(FileHandle handle, const char* bytes, std::size_t count, std::size_t& put) override;
  DosError Close(FileHandle handle) override;
  DosError Erase(std::string_view path) override;
  DosError Rename(std::string_view from, std::string_view to) override;
  bool Exists(std::string_view path) override;

  // The texts made take the program's mode with the owner's write permission added: a copy
  // from a read-only disc is still the user's to edit.
  void LetOwnerWrite() { ownerWrites_ = true; }

  // The system's text for the last failure.
  std::string LastErrorText() const override;
  // Every byte read so far, from any file: none from "-" is an empty standard input.
  std::uint64_t BytesRead() const { return bytesRead_; }
  // What the first read of standard input took: a text read from "-" is handed on with it.
  const std::string& StandardInputHead() const { return stdinHead_; }

  // Makes the missing directories on the way to path below the output root; false with
  // failure naming the entry in the way (a link, a file, or the system's refusal).
  bool MakeDirectoriesFor(std::string_view path, DirectoryFailure& failure) override;
  bool InDirectoryMadeNow(std::string_view path) override;
  DosError WriteNewFile(std::string_view path, std::string_view model, std::string_view bytes,
                        NewFileStep& failedAt) override;

 private:
  DosError Failed(int error);
  DosError Failed(std::string reason);
  // Where path is: below the output root its directory entered safely, else PlaceOf.
  int Locate(std::string_view path, HostPlace& place);
  // The part of path below the output root, or nullopt when it is not below it.
  std::optional<std::string_view> BelowRoot(std::string_view path) const;
  // The directory of below (a path below the output root) entered, and the name in it.
  OutputTree::Entered Enter(std::string_view below, bool make, BelowFailure& failure, std::string* name = nullptr);
  // The model's stat: the one taken when the source was opened, where it is the source.
  int ModelInfo(std::string_view model, struct stat& info) const;

  // A source's size when it was opened, and how much of it has been read: a file that shrinks
  // while it is read is a read error, not a shorter program.
  struct Reading {
    bool regular = false;
    std::uint64_t size = 0;
    std::uint64_t read = 0;
  };

  std::string outputRoot_;
  UnnamedFiles unnamedFiles_ = UnnamedFiles::kWhereOffered;
  bool ownerWrites_ = false;
  // Where the directories below the output root are entered: the run's, or this one's own.
  std::unique_ptr<OutputTree> ownTree_;
  OutputTree* tree_ = nullptr;
  int lastErrno_ = 0;
  std::uint64_t bytesRead_ = 0;
  std::string stdinHead_;
  bool stdinHeadTaken_ = false;
  std::string lastReason_;
  std::string locateReason_;  // why the last Locate below the output root failed
  std::unordered_map<FileHandle, Reading> reading_;
  // The last file OpenRead opened by its path, and its stat then.
  struct Opened {
    std::string path;
    struct stat info {};
  };
  Opened opened_;
  std::unordered_map<FileHandle, HostUnnamedFile> unnamed_;
};

}  // namespace klv
