/*
 * Mounts the program's drives once from a temporary directory tree and checks where they lead: C:
 * to the directory the process stood in, Z: to klv under XDG_CONFIG_HOME.
 */
#include "app/program_drives.h"
#include "tests/test_machine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace klv {
namespace {

namespace fs = std::filesystem;

TEST(ProgramDrives, AreTheStartDirectoryAndItsConfigDirectory) {
  const test::TempDir temp("klv-mount");
  const fs::path root_ = temp.Path();
  const fs::path start = root_ / "work";
  const fs::path config = root_ / "config";
  fs::create_directories(start);
  std::ofstream(start / "game.bas") << "here";
  const fs::path oldDir = fs::current_path();
  const char* oldXdg = getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate what getenv returned; oldXdg is later only compared with
  // null, to tell unset from empty.
  const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";
  fs::current_path(start);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  DosDrives drives;
  std::string problem;
  const bool mounted = MountProgramDrives(drives, problem);

  // Put back before the first ASSERT, which would leave the test at once and pass the changed
  // directory and variable on to later tests.
  fs::current_path(oldDir);
  if (oldXdg != nullptr) {
    setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  ASSERT_TRUE(mounted) << problem;
  // Only start was created above, so this directory comes from the mount.
  EXPECT_TRUE(fs::is_directory(config / "klv"));
  EXPECT_EQ(drives.CurrentDrive(), 'C');
  std::string dir;
  ASSERT_EQ(drives.CurrentDir('C', dir), DosError::kNone);
  EXPECT_EQ(dir, "C:\\");
  ASSERT_TRUE(drives.HostPath("C:\\GAME.BAS").has_value());
  // The upper-case DOS name must find the lower-case host file; canonical paths keep symbolic
  // links from mattering.
  EXPECT_EQ(fs::canonical(*drives.HostPath("C:\\GAME.BAS")), fs::canonical(start / "game.bas"));
  ASSERT_TRUE(drives.MountPoint('Z').has_value());
  EXPECT_EQ(fs::canonical(*drives.MountPoint('Z')), fs::canonical(config / "klv"));
}

}  // namespace
}  // namespace klv
