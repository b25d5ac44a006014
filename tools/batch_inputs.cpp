#include "tools/batch_inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/host_paths.h"

namespace klv {

namespace {

namespace fs = std::filesystem;

std::string OutputFor(const std::string& outputDir, const fs::path& relative) {
  if (outputDir.empty()) return {};
  return (fs::path(outputDir) / relative).string();
}

// Sorted so that the order of the work, and of the messages, never depends on the file system.
struct Listing {
  std::vector<std::string> files;
  std::vector<std::string> directories;
};

// The programs and subdirectories of the directory open at fd (taken over and closed); 0 or
// the errno of the first entry that could not be read or looked at: a directory that lists
// but cannot be searched is no directory of programs.
int ListDirectory(int fd, Listing& listing) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since it was listed
      error = errno;
      break;
    }
    if (S_ISDIR(info.st_mode)) {
      listing.directories.emplace_back(name);
    } else if (!S_ISLNK(info.st_mode) && HasBasExtension(name)) {
      listing.files.emplace_back(name);
    }
  }
  ::closedir(dir);
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.directories.begin(), listing.directories.end());
  return error;
}

// Depth first, by descriptors and pieces of the path (tools/host_paths.h), so that no depth is
// too deep and only one directory is open at a time. The root is the user's and may be a link.
void Walk(const fs::path& root, const std::string& outputDir, std::vector<BatchInput>& inputs) {
  std::vector<fs::path> pending{root};
  bool top = true;
  while (!pending.empty()) {
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (top ? 0 : O_NOFOLLOW);
    top = false;
    const int fd = OpenAnyLength(AT_FDCWD, dir.native(), flags);
    Listing listing;
    if (const int error = fd < 0 ? errno : ListDirectory(fd, listing); error != 0) {
      BatchInput unreadable{dir.string(), {}, "Cannot READ directory \"" + dir.string() + "\": " + std::strerror(error), {}};
      unreadable.unreadable = true;
      inputs.push_back(std::move(unreadable));
      continue;
    }
    for (const std::string& name : listing.files) {
      const fs::path file = dir / name;
      inputs.push_back({file.string(), OutputFor(outputDir, file.lexically_relative(root)), {}, {}});
    }
    for (auto sub = listing.directories.rbegin(); sub != listing.directories.rend(); ++sub) pending.push_back(dir / *sub);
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
  for (const std::string& argument : arguments) {
    std::error_code error;
    if (argument != "-" && fs::is_directory(fs::status(argument, error))) {
      if (recursive) {
        Walk(argument, outputDir, inputs);
      } else {
        inputs.push_back({argument, {}, argument + " is a directory (--recursive converts the programs in it)", {}});
      }
      continue;
    }
    inputs.push_back({argument, OutputFor(outputDir, fs::path(argument).filename()), {}, {}});
  }
  return inputs;
}

}  // namespace klv
