#pragma once
// The files a klv-convert run works on, found from its arguments: files as given, directories
// walked with --recursive, and with --output-dir the place each text goes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace klv {

struct BatchInput {
  std::string path;        // the file to read; "-" is standard input
  std::string outputPath;  // with an output directory, where its text goes; otherwise empty
  std::string problem;     // why it cannot be taken at all, the reason its message gives, or empty
  std::string sameAs;      // an earlier input that names the same file, or empty
  std::uint64_t size = 0;  // its size as the run starts, for the progress line
  // Found by a walk only as its backup NAME.KLV: a conversion killed between its two renames.
  bool leftAsBackup = false;
  bool unreadable = false; // the problem is a directory that could not be walked: a failure
  // Looked at already (by a walk, or as an argument): its file's device and inode, and size in size.
  bool identified = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Found by a walk under a name that is not NAME.BAS, and a program by its bytes.
  bool byContent = false;
  // Found by a walk and not a program: counted, never converted.
  bool notProgram = false;
  // An archive, whose programs are inputs of their own (cli/archive_inputs.h); outputPath is then
  // the directory they go under.
  bool archive = false;
  // Inside an archive: the entry's bytes, and the archive's path (the model for the text's
  // mode). path is then ARCHIVE/PATH, for the messages only.
  std::shared_ptr<const std::vector<std::uint8_t>> bytes = {};
  std::string archivePath = {};
};

// A name ending in ".BAS" in any case.
bool HasBasExtension(std::string_view name);

// In the order of the arguments; a directory's files sorted by name, each directory's files
// before its subdirectories. Symbolic links are not followed while walking, and a directory
// that cannot be read or searched is an unreadable input of its own, at any depth. A file given by
// name goes to outputDir/NAME; a file found under a directory argument D goes to outputDir/REL,
// REL being its path below D, or to outputDir/D/REL when several directories are given. The
// output directory, where it lies inside a tree walked, is not walked. A walk also gives
// NAME.BAS for a NAME.KLV without it, marked.
// Other regular files a walk finds are programs when their bytes are one (cli/content_detection.h),
// marked, and otherwise inputs marked as no program; NAME.KLV is never one of them. An archive
// (by its name: cli/archive_inputs.h), found or given, is one input marked as such, its outputPath
// the directory its programs' texts go under (outputDir/REL/STEM).
std::vector<BatchInput> CollectInputs(const std::vector<std::string>& arguments, bool recursive,
                                      const std::string& outputDir);

}  // namespace klv
