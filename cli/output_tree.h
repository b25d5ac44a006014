#pragma once
// One run's output directory: the directories below it that the run made, and the directory each
// thread entered last, kept open so that the texts that follow one another there are made from it
// without walking the path again. A directory entered stays the one written in, wherever it is
// moved meanwhile; it is entered (and made) without following a link (cli/host_paths.h).

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "cli/host_paths.h"

namespace klv {

class OutputTree {
 public:
  explicit OutputTree(std::string root);
  OutputTree(const OutputTree&) = delete;
  OutputTree& operator=(const OutputTree&) = delete;

  const std::string& Root() const { return root_; }

  // With workers side by side, each text's write-back is started as soon as it is written, beside
  // the others, and the run's last sync mostly waits for writes already under way; one worker
  // alone leaves it all to that sync, which writes the texts together.
  void WriteBackAsWritten(bool on) { writeBackAsWritten_ = on; }
  bool WritesBackAsWritten() const { return writeBackAsWritten_; }

  // The directory entered: a descriptor held by the calling thread until it enters another one
  // (or another tree); whether this run made it, and then whether the files made in it are
  // flushed by the run's last sync (SyncFilesLeftForLater) rather than one by one.
  struct Entered {
    int fd = -1;
    bool madeNow = false;
    bool syncLater = false;
  };
  // The directory relative below the root, made first where missing with make; fd -1 with
  // failure filled in.
  Entered Enter(std::string_view relative, bool make, BelowFailure& failure);
  // The calling thread's directory is entered again from the root next time: the one it held
  // was removed meanwhile.
  void Forget();

  // A file made in a directory by this process gets the same owner, group and mode bits from the
  // system each time it is asked for the same mode: once a text made in the calling thread's
  // directory from a model with these left nothing to change, the next one like it is not looked
  // at again. Noted, and asked, for the directory Enter last gave the calling thread.
  bool ModelNeedsNothing(uid_t owner, gid_t group, mode_t mode) const;
  void NoteModelNeedsNothing(uid_t owner, gid_t group, mode_t mode);

 private:
  bool MadeNow(const std::string& relative);

  const std::uint64_t id_;
  const std::string root_;
  std::mutex mutex_;
  std::set<std::string> made_;  // as relative paths; "" the root itself
  bool writeBackAsWritten_ = false;
};

}  // namespace klv
