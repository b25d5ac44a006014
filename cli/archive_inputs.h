#pragma once
// The programs inside archives (ZIP, LZH/LHA, 7z, tar, cab, ISO 9660) as inputs of their own,
// read through libarchive: an archive is only ever read. Each entry's bytes are held in memory,
// at most what a GW-BASIC program can be, and its text goes to DIR/STEM/PATH, PATH being the
// entry's path in the archive and STEM the archive's name without its extension.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_inputs.h"
#include "cli/convert_options.h"
#include "convert/job_files.h"

namespace klv {

// GAMES.ZIP, disk.lzh, a.tar.gz, CD.ISO: the names a walk opens as archives, in any case.
bool IsArchiveName(std::string_view name);
// The name without the archive's extension ("games" for games.tar.gz), for its directory in -o.
std::string ArchiveStem(std::string_view name);

// The inputs inside the archive at archivePath, in the archive's order: a program (by the rules
// of a walk: *.BAS, or another name whose bytes are one) with its bytes, anything else marked as
// no program, and an entry whose name would leave the output directory (absolute, or with ..)
// or that cannot be read as a failure. outputBase: the directory its texts go under, or empty.
// An archive that cannot be read is one unreadable input, after the entries read before.
std::vector<BatchInput> ArchiveEntryInputs(const std::string& archivePath, const std::string& outputBase);

// Each archive among the inputs (marked by the walk or given by name) replaced by the inputs
// inside it; in place, where nothing of an archive can be written, it is refused instead.
void ExpandArchives(std::vector<BatchInput>& inputs, const ConvertOptions& options);

// The bytes of an entry, as a conversion job's source (any path opens them).
class HeldBytesFiles final : public JobSourceFiles {
 public:
  explicit HeldBytesFiles(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  DosError OpenRead(std::string_view path, FileHandle& handle) override;
  DosError Read(FileHandle handle, std::uint8_t* into, std::size_t count, std::size_t& got) override;
  DosError Close(FileHandle handle) override;

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::size_t next_ = 0;
};

}  // namespace klv
