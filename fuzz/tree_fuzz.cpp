// klv-convert -r over a tree built from the input, in place or into an output directory that
// already holds links, hard links and directories that cannot be read or written: nothing is
// written outside the output directory (a victim directory beside it, and with -o the input
// tree, stay as they were), and every program path and every directory that cannot be walked
// is in the summary.
//
// The input: one byte of flags, then operations of four bytes (kind, parent, name, extra).
//   flags bit 0: in place (else -o); bit 1: hidden names, as without unnamed files; bit 2: 3 jobs
//   kinds: 0 directory, 1 program, 2 link, 3 hard link, 4 directory made unreadable (input);
//          5 directory, 6 link, 7 file, 8 hard link to the victim, 9 directory blocked (output)
// Runs without the capabilities that let root read any directory, so that a mode takes hold.

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/drives/host_unnamed_file.h"
#include "cli/batch_convert.h"
#include "cli/batch_inputs.h"
#include "cli/convert_options.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "tree_fuzz.cpp:%d: check failed\n", line);
  std::abort();
}

constexpr std::size_t kMaxDepth = 4;
constexpr std::array<const char*, 3> kDirNames = {"a", "b", "S"};
constexpr std::array<const char*, 5> kFileNames = {"A.BAS", "b.bas", "KEEP.BAS", "N.TXT", "a"};
// 10 PRINT "HI" / 20 END; one without its end; one that is text already.
const std::array<std::string, 3> kContents = {
    std::string("\xff\x0a\x80\x0a\x00\x91\x20\x22HI\x22\x00\x14\x80\x14\x00\x81\x00\x00\x00\x1a", 22),
    std::string("\xff\x0a\x80\x0a\x00\x91\x20\x22HI", 10), std::string("10 PRINT\r\n")};

const fs::path& Root() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "klv-tree-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr);
    return fs::path(pattern);
  }();
  return root;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return;
  Check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// What is below dir as far as this process may see: type, mode, size and bytes or link target.
void Snapshot(const fs::path& dir, const std::string& rel, std::map<std::string, std::string>& into) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    into[rel + "/"] = "(unreadable)";
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  for (const std::string& name : names) {
    const fs::path path = dir / name;
    const std::string at = rel.empty() ? name : rel + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      into[at] = "(no stat)";
      continue;
    }
    std::string& entry = into[at];
    entry = std::to_string(st.st_mode) + ":" + std::to_string(st.st_size) + ":";
    if (S_ISLNK(st.st_mode)) {
      entry += fs::read_symlink(path).string();
    } else if (S_ISREG(st.st_mode)) {
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      char buffer[4096];
      for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) entry.append(buffer, static_cast<std::size_t>(n));
      if (fd >= 0) close(fd);
    } else if (S_ISDIR(st.st_mode)) {
      Snapshot(path, at, into);
    }
  }
}

// Directories opened again for the owner, then everything removed.
void Remove(const fs::path& dir) {
  std::error_code ignored;
  for (bool changed = true; changed;) {
    changed = false;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_symlink(ignored) || !it->is_directory(ignored)) continue;
      struct stat st {};
      if (lstat(it->path().c_str(), &st) == 0 && (st.st_mode & 0700) != 0700) {
        chmod(it->path().c_str(), 0700);
        changed = true;
      }
    }
  }
  fs::remove_all(dir, ignored);
}

// The input tree as it was made.
struct InputTree {
  std::vector<std::string> dirs{""};          // relative; "" is the root
  std::map<std::string, mode_t> blocked;      // directories left without some permission
  std::map<std::string, int> files;           // regular files by relative path: their inode's group
  std::set<std::string> nonEmpty;             // directories with any entry
};

std::string Join(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

std::size_t Depth(const std::string& rel) {
  return rel.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(rel.begin(), rel.end(), '/'));
}

std::string ParentOf(const std::string& rel) {
  const std::size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// Whether the walk reaches rel: no directory above it is blocked (a blocked one's entries
// cannot be looked at).
bool Reached(const InputTree& tree, const std::string& rel) {
  for (std::string dir = ParentOf(rel); !dir.empty(); dir = ParentOf(dir)) {
    if (tree.blocked.count(dir) != 0) return false;
  }
  return true;
}

// A blocked directory is reported when it cannot be opened, or when it has entries it cannot look at.
bool Reported(const InputTree& tree, const std::string& dir) {
  const auto it = tree.blocked.find(dir);
  if (it == tree.blocked.end() || !Reached(tree, dir)) return false;
  return (it->second & 0400) == 0 || tree.nonEmpty.count(dir) != 0;
}

// Root reads any directory: the conversion runs without that, the snapshots with it (where
// the process has it at all), so that they see what the conversion could write.
bool DirectoryOverride(bool on) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const std::uint32_t override = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  if (on && (data[0].permitted & override) != override) return false;
  data[0].effective = on ? data[0].effective | override : data[0].effective & ~override;
  return syscall(SYS_capset, &header, data) == 0;
}

std::map<std::string, std::string> SnapshotOf(const fs::path& dir, bool& whole) {
  whole = DirectoryOverride(true) && whole;
  std::map<std::string, std::string> entries;
  Snapshot(dir, "", entries);
  DirectoryOverride(false);
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DirectoryOverride(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 1 + 4 * 64) return 0;
  const bool inPlace = (data[0] & 1) != 0;
  const fs::path base = Root() / "t";
  Remove(base);
  const fs::path in = base / "in";
  const fs::path out = base / "out";
  const fs::path victim = base / "victim";
  fs::create_directories(in);
  fs::create_directories(out);
  fs::create_directories(victim / "sub");
  WriteFile(victim / "KEEP.BAS", kContents[0]);
  WriteFile(victim / "sub/A.BAS", kContents[0]);

  InputTree tree;
  std::vector<std::string> outDirs{""};
  int groups = 1;  // 0: the victim's KEEP.BAS
  for (std::size_t at = 1; at + 4 <= size; at += 4) {
    const std::uint8_t kind = data[at] % 10;
    const std::uint8_t parentByte = data[at + 1];
    const std::uint8_t nameByte = data[at + 2];
    const std::uint8_t extra = data[at + 3];
    const bool input = kind < 5;
    const std::vector<std::string>& dirs = input ? tree.dirs : outDirs;
    const std::string parent = dirs[parentByte % dirs.size()];
    const fs::path side = input ? in : out;
    const fs::path parentPath = side / parent;
    const std::string dirName = kDirNames[nameByte % kDirNames.size()];
    const std::string fileName = kFileNames[nameByte % kFileNames.size()];
    const std::string anyName = nameByte % 2 == 0 ? dirName : fileName;
    auto made = [&](const std::string& rel) {
      if (input) tree.nonEmpty.insert(ParentOf(rel));
    };
    switch (kind) {
      case 0:
      case 5: {
        const std::string rel = Join(parent, dirName);
        if (Depth(rel) > kMaxDepth || mkdir((side / rel).c_str(), 0755) != 0) break;
        (input ? tree.dirs : outDirs).push_back(rel);
        made(rel);
        break;
      }
      case 1:
      case 7: {
        const std::string rel = Join(parent, fileName);
        const int fd = open((side / rel).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) break;
        const std::string& bytes = kContents[extra % kContents.size()];
        Check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
        close(fd);
        if (input) tree.files[rel] = groups++;
        made(rel);
        break;
      }
      case 2:
      case 6: {
        const std::string rel = Join(parent, anyName);
        const fs::path targets[] = {victim, victim / "KEEP.BAS", base / "nowhere", (input ? out : in) / dirName,
                                    fs::path("..") / dirName};
        if (symlink(targets[extra % std::size(targets)].c_str(), (side / rel).c_str()) != 0) break;
        made(rel);
        break;
      }
      case 3:
      case 8: {
        const std::string rel = Join(parent, fileName);
        auto source = tree.files.end();
        if (kind == 3 && !tree.files.empty() && extra % 2 == 0) {
          source = std::next(tree.files.begin(), static_cast<long>((extra / 2) % tree.files.size()));
        }
        const fs::path from = source == tree.files.end() ? victim / "KEEP.BAS" : in / source->first;
        if (link(from.c_str(), (side / rel).c_str()) != 0) break;
        if (input) tree.files[rel] = source == tree.files.end() ? 0 : source->second;
        made(rel);
        break;
      }
      case 4:
      case 9: {
        if (parent.empty()) break;
        const mode_t modes[] = {0, 0444, 0555, 0311};
        const mode_t mode = modes[extra % std::size(modes)];
        if (chmod(parentPath.c_str(), mode) != 0) break;
        if (input) {
          if ((mode & 0500) == 0500) {
            tree.blocked.erase(parent);
          } else {
            tree.blocked[parent] = mode;
          }
        }
        break;
      }
    }
  }

  bool whole = true;  // the snapshots see every directory
  const auto victimBefore = SnapshotOf(victim, whole);
  const auto inBefore = SnapshotOf(in, whole);
  const auto outBefore = SnapshotOf(out, whole);

  std::vector<klv::BatchInput> inputs = klv::CollectInputs({in.string()}, true, inPlace ? "" : out.string());
  std::set<std::string> found;
  std::set<std::string> reported;
  std::set<std::string> others;  // no program by name or by bytes
  for (const klv::BatchInput& input : inputs) {
    Check(input.problem.empty() || input.unreadable);
    (input.notProgram ? others : input.unreadable ? reported : found).insert(input.path);
  }
  Check(found.size() + reported.size() + others.size() == inputs.size());
  std::set<std::string> expectedFound;
  std::set<std::string> expectedReported;
  std::set<std::string> expectedOthers;
  std::map<int, std::size_t> namesOfGroup;
  for (const auto& [rel, group] : tree.files) {
    if (!Reached(tree, rel)) continue;
    // None of the contents is a program by its bytes alone (the links do not fit the records).
    if (!klv::HasBasExtension(fs::path(rel).filename().string())) {
      expectedOthers.insert((in / rel).string());
      continue;
    }
    expectedFound.insert((in / rel).string());
    ++namesOfGroup[group];
  }
  Check(others == expectedOthers);
  for (const auto& [dir, mode] : tree.blocked) {
    if (Reported(tree, dir)) expectedReported.insert((in / dir).string());
  }
  Check(found == expectedFound);
  Check(reported == expectedReported);

  klv::MarkDuplicates(inputs);
  klv::ConvertOptions options;
  options.recursive = true;
  options.outputDir = inPlace ? "" : out.string();
  options.jobs = (data[0] & 4) != 0 ? 3 : 1;
  options.unnamedFiles = (data[0] & 2) != 0 ? klv::UnnamedFiles::kHiddenNamesOnly : klv::UnnamedFiles::kWhereOffered;
  std::FILE* messages = std::fopen("/dev/null", "w");
  Check(messages != nullptr);
  klv::BatchTotals totals;
  const int status = klv::ConvertAll(inputs, options, messages, false, &totals);
  std::fclose(messages);

  // Every path in the summary, once.
  std::size_t sameFile = 0;
  for (const auto& [group, names] : namesOfGroup) sameFile += names > 1 ? names - 1 : 0;
  Check(totals.duplicates == (inPlace ? sameFile : 0));
  Check(totals.files + totals.duplicates + totals.notPrograms == inputs.size());
  Check(totals.notPrograms == others.size());
  Check(totals.converted + totals.upToDate + totals.skipped + totals.failed == totals.files);
  const auto unreadable = totals.failedWhy.find("unreadable");
  Check((unreadable == totals.failedWhy.end() ? 0 : unreadable->second) >= reported.size());
  Check((status == 0) == (totals.failed == 0));

  // Nothing written where it must not be, and each text where it belongs.
  Check(SnapshotOf(victim, whole) == victimBefore);
  const auto inAfter = SnapshotOf(in, whole);
  const auto outAfter = SnapshotOf(out, whole);
  const auto& changedSide = inPlace ? inAfter : outAfter;
  const auto& changedBefore = inPlace ? inBefore : outBefore;
  Check((inPlace ? outAfter : inAfter) == (inPlace ? outBefore : inBefore));
  std::size_t added = 0;
  for (const auto& [rel, entry] : changedSide) {
    Check(rel.find(".klv-part") == std::string::npos);
    const auto was = changedBefore.find(rel);
    if (was == changedBefore.end()) {
      ++added;
    } else if (!inPlace) {
      Check(was->second == entry);  // never overwritten
    }
  }
  for (const auto& [rel, entry] : changedBefore) Check(changedSide.count(rel) != 0);
  if (!whole) return 0;  // a text may be in a directory the snapshot cannot read
  if (inPlace) {
    Check(added == totals.converted);  // each one's NAME.KLV
  } else {
    Check(added >= totals.converted);  // and the directories made on the way
  }
  return 0;
}
