#pragma once
// What a klv-convert command line asks for.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/numeric_constants.h"
#include "platform/drives/host_unnamed_file.h"

namespace klv {

// How a text's lines end.
enum class LineEnds : std::uint8_t { kCrLf, kLf };

// Which messages reach standard error: failures always; notices (a file left alone, a line a
// loader would cut) unless quiet; one line per file converted only when verbose.
enum class Verbosity : std::uint8_t { kQuiet, kNormal, kVerbose };

// What the run does with each file; kConvert also covers --stdout and --verify.
enum class RunMode : std::uint8_t { kConvert, kList, kDryRun, kRestore };

struct ConvertOptions {
  bool toStdout = false;
  bool verify = false;
  bool tokenize = false;  // text programs to tokenized ones
  bool unprotect = false;
  NumberStyle numbers = NumberStyle::kShortest;
  bool utf8 = false;  // the text's characters as UTF-8 (--utf8, --encoding=UTF-8)
  // Another character set for the text, by its iconv name; empty: code page 437 (or UTF-8).
  std::string encoding;
  LineEnds lineEnds = LineEnds::kCrLf;
  bool recursive = false;
  bool help = false;
  bool version = false;
  RunMode mode = RunMode::kConvert;
  // A damaged program's lines before the damage are written.
  bool salvage = false;
  Verbosity verbosity = Verbosity::kNormal;
  std::string outputDir;  // empty: in place (or standard output)
  // -o names the one text to write, not a directory.
  bool outputIsFile = false;
  unsigned jobs = 0;      // 0: one per core
  // Hidden names only: what a file system without unnamed files leaves (for tests and fuzzing).
  UnnamedFiles unnamedFiles = UnnamedFiles::kWhereOffered;
  std::vector<std::string> files;
};

}  // namespace klv
