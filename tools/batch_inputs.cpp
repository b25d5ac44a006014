#include "tools/batch_inputs.h"

#include "tools/batch_convert.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>

#include "tools/message_names.h"

namespace klv {

namespace {

namespace fs = std::filesystem;

std::string OutputFor(const std::string& outputDir, const fs::path& relative) {
  if (outputDir.empty()) return {};
  return (fs::path(outputDir) / relative).string();
}

// Sorted so that the order of the work, and of the messages, never depends on the file system.
struct Listing {
  std::vector<fs::path> files;
  std::vector<fs::path> directories;
  std::vector<fs::path> backups;  // NAME.KLV, name.klv
  // The names of the backups that the conversion of another entry would make (of GAME.BAS, PROG, GAME.TXT).
  std::unordered_set<std::string> claimed;
  std::error_code error;
};

bool IsBackupName(const std::string& name) {
  return name.size() > 4 && (name.ends_with(".KLV") || name.ends_with(".klv"));
}

// NAME.BAS for each NAME.KLV that nothing beside it has as its backup.
std::vector<fs::path> ProgramsLeftAsBackups(const Listing& listing) {
  std::vector<fs::path> programs;
  for (const fs::path& backup : listing.backups) {
    const std::string name = backup.filename().string();
    if (listing.claimed.count(name) != 0) continue;
    const std::string extension = name.back() == 'v' ? "bas" : "BAS";
    programs.push_back(backup.parent_path() / (name.substr(0, name.size() - 3) + extension));
  }
  return programs;
}

Listing ListDirectory(const fs::path& dir) {
  Listing listing;
  fs::directory_iterator it(dir, listing.error);
  for (; !listing.error && it != fs::directory_iterator(); it.increment(listing.error)) {
    std::error_code ignored;
    const fs::file_status status = it->symlink_status(ignored);
    const std::string name = it->path().filename().string();
    if (std::string backup = SideNamesOf(name).backup; backup != name) listing.claimed.insert(std::move(backup));
    if (fs::is_directory(status)) {
      listing.directories.push_back(it->path());
    } else if (!fs::is_symlink(status) && HasBasExtension(it->path().filename().string())) {
      listing.files.push_back(it->path());
    } else if (fs::is_regular_file(status) && IsBackupName(it->path().filename().string())) {
      listing.backups.push_back(it->path());
    }
  }
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.directories.begin(), listing.directories.end());
  std::sort(listing.backups.begin(), listing.backups.end());
  return listing;
}

void Walk(const fs::path& root, const fs::path& dir, const std::string& outputDir, std::vector<BatchInput>& inputs) {
  const Listing listing = ListDirectory(dir);
  if (listing.error) {
    const std::string message =
        "Cannot READ directory " + QuotedInMessage(dir.string()) + ": " + listing.error.message();
    inputs.push_back({dir.string(), {}, message, {}});
    return;
  }
  for (const fs::path& file : listing.files) {
    inputs.push_back({file.string(), OutputFor(outputDir, file.lexically_relative(root)), {}, {}});
  }
  for (const fs::path& program : ProgramsLeftAsBackups(listing)) {
    inputs.push_back({program.string(), OutputFor(outputDir, program.lexically_relative(root)), {}, {}, 0, true});
  }
  for (const fs::path& sub : listing.directories) Walk(root, sub, outputDir, inputs);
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
        Walk(argument, argument, outputDir, inputs);
      } else {
        inputs.push_back(
            {argument, {}, NameInMessage(argument) + " is a directory (--recursive converts the programs in it)", {}});
      }
      continue;
    }
    inputs.push_back({argument, OutputFor(outputDir, fs::path(argument).filename()), {}, {}});
  }
  return inputs;
}

}  // namespace klv
