#include "cli/host_paths.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace klv {

namespace {

constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::string Joined(const std::string& dir, std::string_view name) {
  if (dir.empty() || dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// How below fails, with the entry named; errno as given.
int Fail(BelowFailure& failure, std::string path, int error, std::string reason = {}) {
  failure.path = std::move(path);
  failure.error = error;
  failure.reason = reason.empty() ? std::string(std::strerror(error)) : std::move(reason);
  return -1;
}

int OpenRoot(const std::string& root, bool make, BelowFailure& failure, std::vector<std::string>* madeDirs) {
  const int fd = ::open(root.c_str(), kDirectoryFlags);
  if (fd >= 0 || errno != ENOENT || !make) return fd >= 0 ? fd : Fail(failure, root, errno);
  std::error_code error;
  const bool created = std::filesystem::create_directories(root, error);
  if (error) return Fail(failure, root, error.value(), error.message());
  if (created && madeDirs != nullptr) madeDirs->emplace_back();
  const int made = ::open(root.c_str(), kDirectoryFlags);
  return made >= 0 ? made : Fail(failure, root, errno);
}

}  // namespace

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) {
    const int saved = errno;
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

int OpenAnyLength(int at, std::string_view path, int flags, mode_t mode) {
  UniqueFd held;
  int from = at;
  while (path.size() >= PATH_MAX) {
    const std::size_t cut = path.rfind('/', PATH_MAX - 2);
    if (cut == std::string_view::npos) {
      errno = ENAMETOOLONG;
      return -1;
    }
    const std::string piece(path.substr(0, cut == 0 ? 1 : cut));
    path.remove_prefix(cut + 1);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const int fd = ::openat(from, piece.c_str(), kDirectoryFlags);
    if (fd < 0) return -1;
    held.Reset(fd);
    from = fd;
  }
  return ::openat(from, path.empty() ? "." : std::string(path).c_str(), flags, mode);
}

int PlaceOf(const std::string& path, HostPlace& place) {
  place.dir.Reset();
  if (path.size() < PATH_MAX) {
    place.name = path;
    return 0;
  }
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ENAMETOOLONG;
  const std::string_view name = std::string_view(path).substr(slash + 1);
  place.name = name.empty() ? std::string_view(".") : name;
  const int fd = OpenAnyLength(AT_FDCWD, slash == 0 ? std::string_view("/") : std::string_view(path).substr(0, slash),
                               kDirectoryFlags);
  if (fd < 0) return errno;
  place.dir.Reset(fd);
  return 0;
}

int StatAnyLength(const std::string& path, struct stat& info) {
  HostPlace place;
  if (const int error = PlaceOf(path, place); error != 0) return error;
  return ::fstatat(place.Dir(), place.name.c_str(), &info, 0) == 0 ? 0 : errno;
}

int OpenBelow(const std::string& root, std::string_view relative, bool make, BelowFailure& failure,
              std::vector<std::string>* made) {
  UniqueFd dir(OpenRoot(root, make, failure, made));
  if (!dir) return -1;
  // The entry as messages show it, made only for a message: a deep path is long.
  const std::string_view whole = relative;
  auto shown = [&] { return Joined(root, whole.substr(0, whole.size() - relative.size())); };
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string name(relative.substr(0, slash));
    relative.remove_prefix(name.size());
    if (name.empty() || name == ".") {
      if (!relative.empty()) relative.remove_prefix(1);
      continue;
    }
    if (name == "..") return Fail(failure, shown(), EACCES, "it leads out of the output directory");
    int fd = ::openat(dir.Get(), name.c_str(), kDirectoryFlags | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && make) {
      if (::mkdirat(dir.Get(), name.c_str(), 0777) == 0) {
        if (made != nullptr) made->emplace_back(whole.substr(0, whole.size() - relative.size()));
      } else if (errno != EEXIST) {
        const int error = errno;
        return Fail(failure, shown(), error);
      }
      fd = ::openat(dir.Get(), name.c_str(), kDirectoryFlags | O_NOFOLLOW);
    }
    if (fd < 0) {
      const int error = errno;
      struct stat info {};
      if (::fstatat(dir.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
        return Fail(failure, shown(), ELOOP, "it is a symbolic link");
      }
      return Fail(failure, shown(), error);
    }
    dir.Reset(fd);
    if (!relative.empty()) relative.remove_prefix(1);
  }
  return dir.Release();
}

}  // namespace klv
