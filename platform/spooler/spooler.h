#pragma once
// The print spooler's multiplex calls and the printer port's output status.
// Backends: CUPS for the real program, a fake for tests, and "not installed".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/dos_error.h"

namespace klv {

class PrintSpooler {
 public:
  virtual ~PrintSpooler() = default;
  // 0100h: true where the spooler answers AL = FFh.
  virtual bool Installed() = 0;
  // 0104h: freezes the queue and gives its entries in order (each the name
  // the spooler holds, at most 64 bytes); kNone or the spooler's error code.
  virtual DosError FreezeQueue(std::vector<std::string>& entries) = 0;
  // 0105h and 0106h.
  virtual void ReleaseQueue() = 0;
  virtual void EndOfRelease() = 0;
  // 0101h: queues the file at this full DOS path.
  virtual DosError Submit(std::string_view dosPath) = 0;
};

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // IOCTL 4407h on handle 4: true exactly where AL = FFh.
  virtual bool OutputReady() = 0;
};

class NoSpooler final : public PrintSpooler {
 public:
  bool Installed() override { return false; }
  DosError FreezeQueue(std::vector<std::string>&) override { return DosError::kInvalidFunction; }
  void ReleaseQueue() override {}
  void EndOfRelease() override {}
  DosError Submit(std::string_view) override { return DosError::kInvalidFunction; }
};

class NoPrinter final : public PrinterPort {
 public:
  bool OutputReady() override { return false; }
};

}  // namespace klv
