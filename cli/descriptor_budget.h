#pragma once
// How many files klv-convert works on side by side is bounded by the files the process may have
// open at once: every file a worker opens, and every text held for its turn, takes a descriptor,
// and one more than the limit allows fails a file that was fine.

#include <cstddef>

namespace klv {

// Descriptors a worker may have open at once: its program, its text and the directories on their
// way, with room to spare.
inline constexpr std::size_t kDescriptorsPerWorker = 6;
// Results a run holds per worker (RunInOrder's ahead); with --stdout each may keep a spill file.
inline constexpr std::size_t kHeldPerWorker = 2;

// What workers side by side may have open at once.
std::size_t DescriptorsOf(unsigned workers, bool holdsTexts);

// The workers, at most jobs and at least one, whose descriptors fit in freeDescriptors; holdsTexts:
// each held result keeps a descriptor of its own.
unsigned WorkersWithin(unsigned jobs, std::size_t freeDescriptors, bool holdsTexts);

// The descriptors this process may still open: its limit, raised towards the hard limit where
// wanted asks for more, less those open now and a few for the libraries.
std::size_t FreeDescriptors(std::size_t wanted);

}  // namespace klv
