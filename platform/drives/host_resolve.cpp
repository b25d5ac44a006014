/*
 * The walk keeps dirHost on the directory reached so far and moves it down one name at a time,
 * then looks the last name up there.
 */
#include "platform/drives/host_resolve.h"

namespace klv {

Resolved ResolveInside(const std::filesystem::path& root, const DrivePath& path) {
  Resolved r;
  r.root = root;
  r.dirHost = root;
  const std::vector<std::string>& names = path.components;
  if (names.empty()) {
    HostEntry entry;
    entry.entryPath = root;
    entry.target = root;
    if (stat(root.c_str(), &entry.st) != 0 || !S_ISDIR(entry.st.st_mode)) {
      r.error = DosError::kPathNotFound;
      return r;
    }
    r.entry = entry;
    return r;
  }
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    auto e = FindInDir(r.dirHost, names[i], root);
    if (!e || !S_ISDIR(e->st.st_mode)) {
      r.error = DosError::kPathNotFound;
      return r;
    }
    // The next name is sought in the entry's target, so a linked directory is entered where it
    // really lies.
    r.dirHost = e->target;
  }
  r.dosName = names.back();
  // A missing last name is no error: entry stays empty, and dirHost with dosName says where a new
  // file would go.
  r.entry = FindInDir(r.dirHost, r.dosName, root);
  if (path.directoryOnly && !r.IsDirectory()) r.error = DosError::kPathNotFound;
  return r;
}

}  // namespace klv
