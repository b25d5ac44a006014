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

// What the code means, for the line under a fatal report.
constexpr const char* DosErrorText(DosError e) {
  switch (e) {
    case DosError::kNone: return "No error";
    case DosError::kInvalidFunction: return "Invalid function";
    case DosError::kFileNotFound: return "File not found";
    case DosError::kPathNotFound: return "Path not found";
    case DosError::kTooManyOpenFiles: return "Too many open files";
    case DosError::kAccessDenied: return "Access denied";
    case DosError::kInvalidHandle: return "Invalid handle";
    case DosError::kInsufficientMemory: return "Insufficient memory";
    case DosError::kInvalidAccess: return "Invalid access";
    case DosError::kInvalidDrive: return "Invalid drive";
    case DosError::kNoMoreFiles: return "No more files";
    case DosError::kWriteProtect: return "Disk is write-protected";
    case DosError::kDriveNotReady: return "Drive not ready";
    case DosError::kFileExists: return "File exists";
    case DosError::kShortRead: return "Disk read error: the file ends early";
    case DosError::kShortWrite: return "Disk write error: the disk is full";
  }
  return "Unknown error";
}

}  // namespace klv
