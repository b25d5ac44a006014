#pragma once
// The chosen program read through a buffer over the DOS file services: one
// DOS read per block, not one per byte. As a byte source it serves the line
// decoder, whose step back after a colon stays inside the buffer; as a line
// reader it serves the printing of plain-text programs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_drives.h"

namespace klv {

class FileByteSource {
 public:
  // Opens the file for reading; the DOS error of the open, if any.
  DosError Open(std::string_view path);
  DosError Close();
  bool IsOpen() const { return open_; }

  // The byte-source interface of the decoder. A failing DOS read ends the
  // source as if the file ended there; ReadError() then tells it apart.
  bool Read(std::uint8_t& b) {
    if (next_ == filled_ && !Refill()) return false;
    b = buffer_[next_++];
    return true;
  }
  void StepBack() {
    if (next_ > 0) --next_;
  }
  std::uint64_t Position() const { return bufferStart_ + next_; }
  bool AtEnd() const { return next_ == filled_ && !Refill(); }
  DosError ReadError() const { return readError_; }

 private:
  bool Refill() const;

  FileHandle handle_ = 0;
  bool open_ = false;
  // Refilled lazily, also from AtEnd: the buffer is a cache of the file.
  mutable std::vector<std::uint8_t> buffer_;
  mutable std::size_t next_ = 0;
  mutable std::size_t filled_ = 0;
  mutable std::uint64_t bufferStart_ = 0;
  mutable bool exhausted_ = false;
  mutable DosError readError_ = DosError::kNone;
};

// Reads the next text line into line, without its line end (CR LF, LF or a
// lone CR). False once the text has ended: at the end of the file or at a
// Ctrl-Z, the DOS end-of-text mark. Lines are kept whole, however long.
bool ReadTextLine(FileByteSource& source, std::string& line);

}  // namespace klv
