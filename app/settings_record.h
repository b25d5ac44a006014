#pragma once
// The settings record: printer settings and the print files still to be
// deleted. Stored as the whole 4209-byte content of KLV.LOG.

#include <array>
#include <cstdint>

#include "platform/counted_string.h"

namespace klv {

inline constexpr int kPendingSlots = 64;
inline constexpr std::size_t kSettingsRecordSize = 4209;

struct SettingsRecord {
  std::int16_t PageWidth = 132;
  std::int16_t LinesPerPage = 60;
  std::int16_t TopMargin = 3;
  std::int16_t LeftMargin = 8;
  CountedString<18> SetPrinterCodes{"\x0F"};
  CountedString<18> ResetPrinterCodes{"\x12"};
  bool SuppressFormFeed = false;
  std::int16_t PendingCount = 0;
  std::array<CountedString<64>, kPendingSlots> PendingFiles = FreePendingSlots();

  static constexpr std::array<CountedString<64>, kPendingSlots> FreePendingSlots() {
    std::array<CountedString<64>, kPendingSlots> slots{};
    for (auto& s : slots) s.Assign(" ");
    return slots;
  }

  friend bool operator==(const SettingsRecord&, const SettingsRecord&) = default;
};

}  // namespace klv
