#pragma once
// The settings record: printer settings and the print files still to be
// deleted. Stored as the whole 4209-byte content of KLV.LOG.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/counted_string.h"

namespace klv {

inline constexpr int kPendingSlots = 64;
// A pending slot that holds no file: one blank.
inline constexpr std::string_view kFreeSlot = " ";
inline bool IsFreeSlot(const CountedString<64>& slot) { return slot.View() == kFreeSlot; }
inline constexpr std::size_t kSettingsRecordSize = 4209;

// Where each field of the record lies in the file: little-endian 16-bit
// integers, counted strings (a length byte, then the full capacity), a
// one-byte flag, then the pending files' 65-byte slots.
namespace settings_layout {
inline constexpr std::size_t kPageWidth = 0;
inline constexpr std::size_t kLinesPerPage = 2;
inline constexpr std::size_t kTopMargin = 4;
inline constexpr std::size_t kLeftMargin = 6;
inline constexpr std::size_t kSetPrinterCodes = 8;
inline constexpr std::size_t kResetPrinterCodes = 27;
inline constexpr std::size_t kSuppressFormFeed = 46;
inline constexpr std::size_t kPendingCount = 47;
inline constexpr std::size_t kPendingFiles = 49;
inline constexpr std::size_t kPendingSlotSize = 65;
// Where pending slot i starts.
inline constexpr std::size_t PendingSlot(std::size_t i) { return kPendingFiles + kPendingSlotSize * i; }
static_assert(PendingSlot(kPendingSlots) == kSettingsRecordSize);
}  // namespace settings_layout

struct SettingsRecord {
  std::int16_t pageWidth = 132;
  std::int16_t linesPerPage = 60;
  std::int16_t topMargin = 3;
  std::int16_t leftMargin = 8;
  CountedString<18> setPrinterCodes{"\x0F"};
  CountedString<18> resetPrinterCodes{"\x12"};
  bool suppressFormFeed = false;
  std::int16_t pendingCount = 0;
  std::array<CountedString<64>, kPendingSlots> pendingFiles = FreePendingSlots();

  static constexpr std::array<CountedString<64>, kPendingSlots> FreePendingSlots() {
    std::array<CountedString<64>, kPendingSlots> slots{};
    for (auto& s : slots) s.Assign(kFreeSlot);
    return slots;
  }

  friend bool operator==(const SettingsRecord&, const SettingsRecord&) = default;
};

// What the setup dialog lets each number of the record be: as many digits
// as its entry field takes (digits only, so never below 0), and no less than
// its least value. A record read from disk keeps to the same, since the page
// formatter trusts them: a page width of 1 with a margin of 32767 would make
// a print file of gigabytes.
struct NumberLimits {
  int digits;
  std::int16_t least;
  constexpr std::int16_t Most() const {
    int most = 1;
    for (int i = 0; i < digits; ++i) most *= 10;
    return static_cast<std::int16_t>(most - 1);
  }
  constexpr bool Holds(std::int16_t value) const { return value >= least && value <= Most(); }
};

// Below this a page holds its three header lines and one program line at most.
inline constexpr std::int16_t kFewestLinesPerPage = 5;
inline constexpr NumberLimits kPageWidthLimits{3, 0};
inline constexpr NumberLimits kLinesPerPageLimits{2, kFewestLinesPerPage};
inline constexpr NumberLimits kTopMarginLimits{2, 0};
inline constexpr NumberLimits kLeftMarginLimits{2, 0};

// The formatter needs the margin inside the page. No margin is inside a
// page of width 0, which therefore takes any.
constexpr bool MarginInsidePage(std::int16_t margin, std::int16_t pageWidth) {
  return margin < pageWidth || pageWidth <= 0;
}

// Whether the record's numbers are all ones the setup dialog could store.
constexpr bool NumbersInDialogRange(const SettingsRecord& r) {
  return kPageWidthLimits.Holds(r.pageWidth) && kLinesPerPageLimits.Holds(r.linesPerPage) &&
         kTopMarginLimits.Holds(r.topMargin) && kLeftMarginLimits.Holds(r.leftMargin) &&
         MarginInsidePage(r.leftMargin, r.pageWidth);
}
static_assert(NumbersInDialogRange(SettingsRecord{}));

// Each field ends where the next begins, a counted string taking its length
// byte and its whole capacity.
namespace settings_layout {
inline constexpr std::size_t kCodesSize = 1 + decltype(SettingsRecord::setPrinterCodes)::kCapacity;
static_assert(kSetPrinterCodes == kLeftMargin + 2 && kResetPrinterCodes == kSetPrinterCodes + kCodesSize &&
              kSuppressFormFeed == kResetPrinterCodes + kCodesSize && kPendingCount == kSuppressFormFeed + 1 &&
              kPendingFiles == kPendingCount + 2);
static_assert(kPendingSlotSize == 1 + decltype(SettingsRecord::pendingFiles)::value_type::kCapacity);
}  // namespace settings_layout

}  // namespace klv
