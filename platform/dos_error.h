#pragma once
// DOS error codes, returned by value from every file service.

#include <cstdint>

namespace klv {

enum class DosError : std::uint8_t {
  kNone = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInsufficientMemory = 8,
  kInvalidAccess = 12,
  kInvalidDrive = 15,
  kNoMoreFiles = 18,
  kWriteProtect = 19,
  kDriveNotReady = 21,  // the drive's directory has gone since it was seen
  kFileExists = 80,
  // Run-time codes for a read or write that moved fewer bytes than asked for.
  kShortRead = 100,
  kShortWrite = 101,
};

constexpr int Code(DosError e) { return static_cast<int>(e); }

}  // namespace klv
