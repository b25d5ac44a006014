#pragma once
// The globals of the printing subsystem: the page formatter's counters and
// the spooler client's state. One record, so that tests can put everything
// back with ResetPrintState().

#include <array>
#include <cstdint>

#include "platform/counted_string.h"

namespace klv {

struct PrintState {
  // Page formatter.
  std::int16_t LineCount = 0;
  std::int16_t PageNumber = 0;
  // Spooler client.
  bool SpoolerInstalled = false;
  std::int16_t QueueCount = 0;
  std::array<CountedString<64>, 32> QueueNames{};
  std::int16_t SpoolerError = 0;
};

PrintState& PrintGlobals();
void ResetPrintState();

}  // namespace klv
