#pragma once
// KLV.LOG: the live settings record on disk, as one 4209-byte block of
// little-endian integers and counted strings.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/drives/dos_drives.h"
#include "platform/screen/ui_context.h"
#include "print/settings_record.h"

namespace klv {

using SettingsBytes = std::array<std::uint8_t, kSettingsRecordSize>;

// The record byte for byte; the bytes behind each counted string's length
// are zeros.
SettingsBytes EncodeSettings(const SettingsRecord& record);
// The record a file holds. A length byte beyond its field's capacity is cut
// to the capacity, an empty pending slot counts as free, and pendingCount is
// the number of occupied slots, whatever the file says.
SettingsRecord DecodeSettings(const SettingsBytes& bytes);
// The record the bytes hold, or nothing when it is damaged: a number the
// setup dialog would refuse, or a pending entry that names anything but a
// print file of ours.
std::optional<SettingsRecord> AcceptedSettings(const SettingsBytes& bytes);

// The record in the settings file at path, the defaults written there first
// when the file cannot be opened for reading and writing, is shorter than
// one record or holds a damaged one. The defaults replace the entry at path
// itself: a link there goes, and the file it led to stays as it was.
SettingsRecord LoadSettings(UiContext& ui, DosDrives& drives, std::string_view path);
// Puts record in place of the file at path: written to a new file beside it
// first, so that a failed save leaves the old file whole. Through a link
// the file it leads to is replaced only while that holds a settings record;
// a link to anything else is itself replaced.
void SaveSettings(DosDrives& drives, std::string_view path, const SettingsRecord& record);
// The same for the pending list alone, each time it changes: saved is the
// record as the file holds it, which takes live's pending list; the printer
// settings changed during the run still reach the file only at Esc.
void SavePendingList(DosDrives& drives, std::string_view path, SettingsRecord& saved, const SettingsRecord& live);

}  // namespace klv
