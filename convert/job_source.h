#pragma once
// The chosen program read in blocks through the job's file services: one
// read per block, never the whole file at once. The decoder works on a
// window of the buffered bytes (its bulk paths need the bytes in one
// piece); the plain-text printing reads it line by line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <memory>
#include <utility>
#include <vector>

#include "convert/job_files.h"

namespace klv {

// Bytes that a resize leaves as they come: a block about to be read into needs no zeros first.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

class JobSource {
 public:
  JobSource() = default;
  // A job ended by the break key still gives its handle back.
  ~JobSource() { Close(); }
  JobSource(const JobSource&) = delete;
  JobSource& operator=(const JobSource&) = delete;

  // Opens the file for reading; the error of the open, if any.
  DosError Open(JobSourceFiles& files, std::string_view path);
  // Only read from: a failing close loses nothing, so none is reported.
  void Close();

  // A byte source. A failing read ends the source as if the file ended
  // there; ReadError() then tells it apart.
  bool Read(std::uint8_t& b) {
    if (next_ == filled_ && !Refill()) return false;
    b = buffer_[next_++];
    return true;
  }
  // Back onto the byte just read, which is still in the buffer: a refill
  // comes before a read, never between it and its step back.
  void StepBack() {
    if (next_ > 0) --next_;
  }
  std::uint64_t Position() const { return bufferStart_ + next_; }
  DosError ReadError() const { return readError_; }

  // The bytes from the next one on: at least want of them, unless the file
  // ends first (then Exhausted()). Skip moves past bytes of the window.
  std::span<const std::uint8_t> Window(std::size_t want);
  void Skip(std::size_t n) { next_ += n; }
  bool Exhausted() const { return exhausted_; }

  // A protected program (after its first byte): what follows is decrypted as
  // it is read, without the end mark that closes the file.
  void StartUnprotecting();

 private:
  bool Refill();
  void Fill(std::size_t want);
  void ReadBlock();
  void Unprotect(std::size_t from, std::size_t count);

  JobSourceFiles* files_ = nullptr;
  FileHandle handle_ = 0;
  bool open_ = false;
  std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>> buffer_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t bufferStart_ = 0;
  bool exhausted_ = false;
  DosError readError_ = DosError::kNone;
  // Decrypting: the index of the next byte in the protected body, and its
  // last byte read, held back until it is known not to be the end mark.
  bool unprotecting_ = false;
  std::size_t cryptIndex_ = 0;
  std::optional<std::uint8_t> heldBack_;
};

// Reads the next text line into line, without its line end (CR LF, LF or a
// lone CR). False once the text has ended: at the end of the file or at a
// Ctrl-Z, the DOS end-of-text mark. Lines are kept whole, however long.
bool ReadTextLine(JobSource& source, std::string& line);

}  // namespace klv
