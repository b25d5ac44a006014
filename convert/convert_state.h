#pragma once
// The globals of this subsystem: the conversion job's mode, names and files.
// One record, so that tests can put everything back with ResetConvertState().

#include <cstdint>
#include <string>

#include "convert/source_reader.h"
#include "platform/counted_string.h"
#include "platform/dos_drives.h"

namespace klv {

// What the job makes of the chosen program: its text, or a print file.
enum class JobKind : std::uint8_t { kConvert, kPrint };

// The job's output file. Writes collect here and reach the file in blocks.
struct OutputText {
  FileHandle handle = 0;
  bool open = false;
  std::string pending;
};

struct ConvertState {
  JobKind JobMode = JobKind::kConvert;
  CountedString<80> SourcePath;
  // As wide as the source path, so that a deep directory is never cut.
  CountedString<80> SourceDir;
  CountedString<8> SourceName;
  CountedString<255> OutputPath;
  bool OutputReady = false;
  FileByteSource SourceFile;
  OutputText OutputFile;
  CountedString<255> ShownLineNumber;
  // The decoder's line and line number (kept here to reuse their storage).
  std::string LineText;
  std::string NumberText;
};

ConvertState& ConvertGlobals();
void ResetConvertState();

}  // namespace klv
