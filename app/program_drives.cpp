/*
 * Resolves the two host directories the program works in and mounts them as C and Z. The Z path is
 * worked out from the environment, then created, and only then are both mounted and C selected.
 * Start-up failures return false with a reason in problem, while a directory lost later ends the
 * program through the callback.
 */
#include "app/program_drives.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/runtime/run_time.h"

namespace klv {

namespace fs = std::filesystem;

namespace {

// With XDG_CONFIG_HOME=cfg and HOME=/home/u, the relative value is skipped and the result is
// /home/u/.config.
std::optional<fs::path> ConfigHome(std::string& problem) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is to be ignored.
  if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return fs::path(home) / ".config";
  problem = "neither XDG_CONFIG_HOME nor HOME names a directory";
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> ProgramOwnDirectory(std::string& problem) {
  auto config = ConfigHome(problem);
  if (!config) return std::nullopt;
  return *config / "klv";
}

bool MountProgramDrives(DosDrives& drives, std::string& problem) {
  std::error_code ec;
  const fs::path start = fs::current_path(ec);
  if (ec) {
    problem = "cannot read the current directory: " + ec.message();
    return false;
  }
  const auto ownDir = ProgramOwnDirectory(problem);
  if (!ownDir) return false;
  const fs::path& own = *ownDir;
  fs::create_directories(own, ec);
  if (ec || !fs::is_directory(own)) {
    problem = "cannot create " + own.string() + (ec ? ": " + ec.message() : "");
    return false;
  }
  drives.Mount('C', start);
  drives.Mount('Z', own);
  // The callback holds drives by reference, so the object must stay in place while it can fire.
  // Without a mount point the report falls back to the letter, such as Z:.
  drives.OnDriveLost([&drives](char letter) {
    const auto dir = drives.MountPoint(letter);
    EndWithReport(1, "klv: " + (dir ? dir->string() : std::string(1, letter) + ":") + " was removed while KLV ran.");
  });
  if (drives.SelectDrive('C') != DosError::kNone) {
    problem = "cannot select drive C:";
    return false;
  }
  return true;
}

}  // namespace klv
