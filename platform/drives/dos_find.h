#pragma once
// Find first / find next: which entries a DOS search lists, and the state
// of one search. Pure functions over entries; the drive supplies them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/dos_error.h"

namespace klv {

namespace attr {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolume = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
}  // namespace attr

struct FindEntry {
  std::string name;  // upper case 8.3 name as DOS shows it
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
};

// The state of one find-first / find-next search.
struct FindSearch {
  std::vector<FindEntry> entries;
  std::size_t next = 0;
  char drive = 0;  // the drive searched, for find-next
};

// DOS mask semantics: plain and read-only files always; hidden, system and
// directory entries only when their bit is in attributeMask. No volume
// labels exist, so a mask asking for one finds nothing. A directory other
// than a root lists "." and ".." first; entries come in the order given
// (the drive sorts them by name).
FindSearch StartSearch(std::string_view mask, std::uint8_t attributeMask, bool inRoot,
                       const std::vector<FindEntry>& entries);

// The search's next entry, or 18 when none is left.
DosError NextFound(FindSearch& search, FindEntry& found);

}  // namespace klv
