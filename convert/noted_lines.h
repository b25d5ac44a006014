#pragma once
// The lines of one program that something is said of: the first ones kept with what is said,
// and how many there are in all, so a long program's report stays short.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace klv {

template <class Entry>
struct NotedLines {
  static constexpr std::size_t kKept = 100;
  std::vector<Entry> first;
  std::uint64_t count = 0;

  void Note(const Entry& entry) {
    if (first.size() < kKept) first.push_back(entry);
    ++count;
  }
};

}  // namespace klv
