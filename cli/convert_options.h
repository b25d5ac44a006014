#pragma once
// What a klv-convert command line asks for.

#include <string>
#include <vector>

#include "convert/numeric_constants.h"
#include "platform/drives/host_unnamed_file.h"

namespace klv {

struct ConvertOptions {
  bool toStdout = false;
  bool verify = false;
  bool unprotect = false;
  NumberStyle numbers = NumberStyle::kShortest;
  bool utf8 = false;
  bool recursive = false;
  bool help = false;
  bool version = false;
  std::string outputDir;  // empty: in place (or standard output)
  unsigned jobs = 0;      // 0: one per core
  // Hidden names only: what a file system without unnamed files leaves (for tests and fuzzing).
  UnnamedFiles unnamedFiles = UnnamedFiles::kWhereOffered;
  std::vector<std::string> files;
};

}  // namespace klv
