#pragma once
// KLV.LOG: the live settings record on disk, as one 4209-byte block of
// little-endian integers and counted strings.

#include <array>
#include <cstdint>
#include <string_view>

#include "print/settings_record.h"

namespace klv {

using SettingsBytes = std::array<std::uint8_t, kSettingsRecordSize>;

// The record byte for byte; the bytes behind each counted string's length
// are zeros.
SettingsBytes EncodeSettings(const SettingsRecord& record);
// The record a file holds. A length byte beyond its field's capacity is cut
// to the capacity, an empty pending slot counts as free, and PendingCount is
// the number of occupied slots, whatever the file says.
SettingsRecord DecodeSettings(const SettingsBytes& bytes);

// The record in the settings file at path, the defaults written there first
// when the file cannot be opened for reading and writing or is shorter than
// one record.
SettingsRecord LoadSettings(std::string_view path);
// Puts record in place of the file at path: written to a new file beside it
// first, so that a failed save leaves the old file whole.
void SaveSettings(std::string_view path, const SettingsRecord& record);

}  // namespace klv
