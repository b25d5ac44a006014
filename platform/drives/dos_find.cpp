/*
 * Filters a directory's entries once into a stored search, which is then handed out one entry at a
 * time in the order given.
 */
#include "platform/drives/dos_find.h"

#include "platform/drives/dos_names.h"

namespace klv {

FindSearch StartSearch(std::string_view mask, std::uint8_t attributeMask, bool inRoot,
                       const std::vector<FindEntry>& entries) {
  FindSearch search;
  if ((attributeMask & attr::kVolume) != 0) return search;
  constexpr std::uint8_t kSpecial = attr::kHidden | attr::kSystem | attr::kDirectory;
  auto wanted = [&](std::string_view name, std::uint8_t attributes) {
    // An entry is dropped if it has a special bit the mask lacks: a directory (10h) fails mask 00h
    // and passes 10h, while a read-only file (21h) has none and always passes.
    return (attributes & kSpecial & ~attributeMask) == 0 && MatchesDosMask(mask, name);
  };
  if (!inRoot) {
    for (const char* dots : {".", ".."}) {
      if (wanted(dots, attr::kDirectory)) search.entries.push_back(FindEntry{dots, attr::kDirectory, 0});
    }
  }
  for (const FindEntry& e : entries) {
    if (wanted(e.name, e.attributes)) search.entries.push_back(e);
  }
  return search;
}

DosError NextFound(FindSearch& search, FindEntry& found) {
  // The end leaves found unchanged, and further calls repeat 18.
  if (search.next >= search.entries.size()) return DosError::kNoMoreFiles;
  found = search.entries[search.next++];
  return DosError::kNone;
}

}  // namespace klv
