#include "cli/batch_inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "cli/archive_inputs.h"
#include "cli/batch_convert.h"
#include "cli/content_detection.h"
#include "cli/host_paths.h"
#include "cli/message_names.h"

namespace klv {

namespace {

namespace fs = std::filesystem;

std::string OutputFor(const std::string& outputDir, const fs::path& relative) {
  if (outputDir.empty()) return {};
  return (fs::path(outputDir) / relative).string();
}

// Sorted so that the order of the work, and of the messages, never depends on the file system.
struct Listing {
  // With what the walk's look at each found: not a link, so the same as a stat through the path.
  struct Found {
    std::string name;
    struct stat info;
    bool byContent = false;
  };
  std::vector<Found> files;
  std::vector<std::string> others;  // regular files that are no programs
  std::vector<std::string> archives;
  std::vector<std::string> directories;
  std::vector<std::string> backups;  // NAME.KLV, name.klv
  // The names of the backups that the conversion of another entry would make (of GAME.BAS, PROG, GAME.TXT).
  std::unordered_set<std::string> claimed;
};

bool IsBackupName(std::string_view name) {
  return name.size() > 4 && (name.ends_with(".KLV") || name.ends_with(".klv"));
}

// NAME.BAS for each NAME.KLV that nothing beside it has as its backup.
std::vector<std::string> ProgramsLeftAsBackups(const Listing& listing) {
  std::vector<std::string> programs;
  for (const std::string& name : listing.backups) {
    if (listing.claimed.count(name) != 0) continue;
    const std::string extension = name.back() == 'v' ? "bas" : "BAS";
    programs.push_back(name.substr(0, name.size() - 3) + extension);
  }
  return programs;
}

// The programs and subdirectories of the directory open at fd (which stays open); 0 or the
// errno of the first entry that could not be read or looked at: a directory that lists but
// cannot be searched is no directory of programs. The entries are read straight from fd, which
// needs no second descriptor nor a look at its flags.
int ListDirectory(int fd, Listing& listing) {
  constexpr std::size_t kEntriesBlock = 32 * 1024;
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kEntriesBlock);
  std::size_t filled = 0;
  std::size_t next = 0;
  int error = 0;
  for (;;) {
    if (next == filled) {
      const ssize_t got = ::getdents64(fd, block.get(), kEntriesBlock);
      // A directory removed while it is read ends there, as for readdir.
      if (got < 0 && errno != ENOENT) error = errno;
      if (got <= 0) break;
      filled = static_cast<std::size_t>(got);
      next = 0;
    }
    const auto* entry = reinterpret_cast<const dirent64*>(block.get() + next);
    next += entry->d_reclen;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since it was listed
      error = errno;
      break;
    }
    if (std::string backup = SideNamesOf(std::string(name)).backup; backup != name) {
      listing.claimed.insert(std::move(backup));
    }
    if (S_ISDIR(info.st_mode)) {
      listing.directories.emplace_back(name);
    } else if (!S_ISLNK(info.st_mode) && HasBasExtension(name)) {
      listing.files.push_back({std::string(name), info});
    } else if (S_ISREG(info.st_mode) && IsBackupName(name)) {
      listing.backups.emplace_back(name);
    } else if (S_ISREG(info.st_mode) && IsArchiveName(name)) {
      listing.archives.emplace_back(name);
    } else if (S_ISREG(info.st_mode) && JudgeFileAt(fd, entry->d_name) != ContentKind::kNotProgram) {
      listing.files.push_back({std::string(name), info, true});
    } else if (S_ISREG(info.st_mode)) {
      listing.others.emplace_back(name);
    }
  }
  std::sort(listing.files.begin(), listing.files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::sort(listing.others.begin(), listing.others.end());
  std::sort(listing.archives.begin(), listing.archives.end());
  std::sort(listing.directories.begin(), listing.directories.end());
  std::sort(listing.backups.begin(), listing.backups.end());
  return error;
}

std::string Joined(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The output directory, where it is inside a tree walked: the texts of an earlier run are no
// programs to convert again.
struct Skipped {
  bool any = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool Is(int fd) const {
    struct stat info {};
    return any && ::fstat(fd, &info) == 0 && info.st_dev == device && info.st_ino == inode;
  }
};

// A directory given among others keeps its own name below the output directory.
std::string OwnName(const std::string& directory) {
  fs::path path(directory);
  while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
  const std::string name = path.filename().string();
  if (!name.empty() && name != "." && name != "..") return name;
  std::error_code error;
  const fs::path whole = fs::weakly_canonical(directory, error);
  return error || whole.filename().empty() ? std::string("root") : whole.filename().string();
}

// A directory whose subdirectories are still to be walked.
struct Pending {
  std::string path;   // as the messages show it
  std::string below;  // below the walk's root, for the output path
  UniqueFd fd;        // closed when too many are open; opened again by path when needed
  std::vector<std::string> subdirectories;
  std::size_t next = 0;
};

// Directories held open at most: a deeper tree opens the older ones again by path.
constexpr std::size_t kHeldDirectories = 32;

// Depth first. Each directory is opened from its parent's descriptor without following a
// link, so that no depth is too deep; only directories with subdirectories still to walk
// are held, and of those only the newest few keep their descriptors.
void Walk(const std::string& root, const std::string& outputDir, const Skipped& skipped, std::vector<BatchInput>& inputs) {
  std::vector<Pending> pending;
  // The directory at path, opened from parent (-1: by path; the root is the user's and may
  // be a link): its programs taken, and itself held when it has subdirectories.
  auto enter = [&](int parent, const std::string& name, std::string path, std::string below) {
    const int fd = parent < 0 ? OpenAnyLength(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                              : ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    UniqueFd dir(fd);
    if (fd >= 0 && skipped.Is(fd)) return;
    Listing listing;
    if (const int error = fd < 0 ? errno : ListDirectory(fd, listing); error != 0) {
      BatchInput unreadable{path, {}, std::string("cannot read the directory: ") + std::strerror(error), {}};
      unreadable.unreadable = true;
      inputs.push_back(std::move(unreadable));
      return;
    }
    for (const auto& [file, info, byContent] : listing.files) {
      BatchInput input{Joined(path, file), OutputFor(outputDir, below.empty() ? file : below + "/" + file), {}, {}};
      input.byContent = byContent;
      input.identified = true;
      input.device = static_cast<std::uint64_t>(info.st_dev);
      input.inode = static_cast<std::uint64_t>(info.st_ino);
      input.size = static_cast<std::uint64_t>(info.st_size);
      inputs.push_back(std::move(input));
    }
    for (const std::string& program : ProgramsLeftAsBackups(listing)) {
      inputs.push_back({Joined(path, program), OutputFor(outputDir, below.empty() ? program : below + "/" + program),
                        {}, {}, 0, true});
    }
    for (const std::string& name : listing.archives) {
      const std::string stem = ArchiveStem(name);
      BatchInput input{Joined(path, name), OutputFor(outputDir, below.empty() ? stem : below + "/" + stem), {}, {}};
      input.archive = true;
      inputs.push_back(std::move(input));
    }
    for (const std::string& other : listing.others) {
      BatchInput input{Joined(path, other), {}, {}, {}};
      input.notProgram = true;
      inputs.push_back(std::move(input));
    }
    if (listing.directories.empty()) return;
    pending.push_back({std::move(path), std::move(below), std::move(dir), std::move(listing.directories), 0});
    if (pending.size() > kHeldDirectories) pending[pending.size() - 1 - kHeldDirectories].fd.Reset();
  };
  enter(-1, {}, root, {});
  while (!pending.empty()) {
    Pending& top = pending.back();
    int reopenError = 0;
    if (!top.fd) {
      top.fd.Reset(OpenAnyLength(AT_FDCWD, top.path, O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!top.fd) reopenError = errno;
    }
    const std::string name = top.subdirectories[top.next++];
    std::string path = Joined(top.path, name);
    std::string below = top.below.empty() ? name : top.below + "/" + name;
    // A directory whose last subdirectory is taken is done with: a chain holds no descriptors.
    UniqueFd parent;
    int parentFd = top.fd.Get();
    if (top.next == top.subdirectories.size()) {
      parent = std::move(top.fd);
      pending.pop_back();
    }
    if (parentFd < 0) {
      // The parent could not be opened again (it moved away meanwhile).
      BatchInput unreadable{path, {}, std::string("cannot read the directory: ") + std::strerror(reopenError), {}};
      unreadable.unreadable = true;
      inputs.push_back(std::move(unreadable));
      continue;
    }
    enter(parentFd, name, std::move(path), std::move(below));
  }
}

}  // namespace

bool HasBasExtension(std::string_view name) {
  if (name.size() < 5) return false;  // a name before the extension
  const std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && (ext[1] | 0x20) == 'b' && (ext[2] | 0x20) == 'a' && (ext[3] | 0x20) == 's';
}

std::vector<BatchInput> CollectInputs(const std::vector<std::string>& arguments, bool recursive,
                                      const std::string& outputDir) {
  std::vector<BatchInput> inputs;
  Skipped skipped;
  // Each argument looked at once: what it is, and for a file what MarkDuplicates needs.
  std::vector<std::optional<struct stat>> looked(arguments.size());
  std::size_t directories = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (struct stat info {}; arguments[i] != "-" && ::stat(arguments[i].c_str(), &info) == 0) looked[i] = info;
    directories += looked[i] && S_ISDIR(looked[i]->st_mode) ? 1 : 0;
  }
  if (struct stat info {}; recursive && !outputDir.empty() && StatAnyLength(outputDir, info) == 0 && S_ISDIR(info.st_mode)) {
    skipped = {true, info.st_dev, info.st_ino};
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const std::optional<struct stat>& info = looked[i];
    if (info && S_ISDIR(info->st_mode)) {
      if (recursive) {
        const bool ownName = directories > 1 && !outputDir.empty();
        Walk(argument, ownName ? OutputFor(outputDir, OwnName(argument)) : outputDir, skipped, inputs);
      } else {
        BatchInput directory{argument, {}, "a directory; --recursive converts the programs in it", {}};
        directory.unreadable = true;
        inputs.push_back(std::move(directory));
      }
      continue;
    }
    const std::string name = fs::path(argument).filename().string();
    if (IsArchiveName(name) && info && S_ISREG(info->st_mode)) {
      BatchInput input{argument, OutputFor(outputDir, ArchiveStem(name)), {}, {}};
      input.archive = true;
      inputs.push_back(std::move(input));
      continue;
    }
    BatchInput input{argument, OutputFor(outputDir, fs::path(argument).filename()), {}, {}};
    if (info) {
      input.identified = true;
      input.device = static_cast<std::uint64_t>(info->st_dev);
      input.inode = static_cast<std::uint64_t>(info->st_ino);
      input.size = static_cast<std::uint64_t>(info->st_size);
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

}  // namespace klv
