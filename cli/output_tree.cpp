/*
 * Opens directories below a root and keeps the last one in the thread-local t_last, so that a
 * repeated Enter for the same path costs no new walk. The set of directories made is shared by the
 * threads under mutex_; the descriptor and the noted model belong to one thread and need no lock.
 * The model calls work on what Enter left in t_last and do nothing useful before it.
 */
#include "cli/output_tree.h"

#include <atomic>
#include <utility>
#include <vector>

#include "platform/drives/host_unnamed_file.h"

namespace klv {

namespace {

// Ids start at 1, so the 0 in a fresh LastEntered matches no tree.
std::atomic<std::uint64_t> g_trees{0};

// Each thread's last directory entered, and of which tree: a new tree never takes an old one's.
struct LastEntered {
  std::uint64_t tree = 0;
  std::string relative;
  UniqueFd fd;
  OutputTree::Entered entered;
  // The model of the last text made there that needed nothing changed.
  bool modelNoted = false;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
};
thread_local LastEntered t_last;

}  // namespace

OutputTree::OutputTree(std::string root) : id_(++g_trees), root_(std::move(root)) {}

bool OutputTree::MadeNow(const std::string& relative) {
  const std::lock_guard lock(mutex_);
  return made_.contains(relative);
}

OutputTree::Entered OutputTree::Enter(std::string_view relative, bool make, BelowFailure& failure) {
  if (t_last.tree == id_ && t_last.fd && t_last.relative == relative) return t_last.entered;
  std::vector<std::string> made;
  const int fd = OpenBelow(root_, relative, make, failure, &made);
  if (fd < 0) return {};
  std::string key(relative);
  if (!made.empty()) {
    const std::lock_guard lock(mutex_);
    made_.insert(made.begin(), made.end());
  }
  t_last.tree = id_;
  // The note was about files made in the previous directory and says nothing of this one.
  t_last.modelNoted = false;
  t_last.fd.Reset(fd);
  t_last.relative = std::move(key);
  const bool madeNow = MadeNow(t_last.relative);
  t_last.entered = {fd, madeNow, madeNow && LeaveSyncForLaterOn(fd)};
  return t_last.entered;
}

void OutputTree::Forget() {
  // An entry that belongs to another tree is left alone.
  if (t_last.tree == id_) t_last = LastEntered{};
}

bool OutputTree::ModelNeedsNothing(uid_t owner, gid_t group, mode_t mode) const {
  return t_last.tree == id_ && t_last.fd && t_last.modelNoted && t_last.owner == owner && t_last.group == group &&
         t_last.mode == mode;
}

void OutputTree::NoteModelNeedsNothing(uid_t owner, gid_t group, mode_t mode) {
  if (t_last.tree != id_ || !t_last.fd) return;
  t_last.modelNoted = true;
  t_last.owner = owner;
  t_last.group = group;
  t_last.mode = mode;
}

}  // namespace klv
