#pragma once
// Reads that wait for the whole count: a pipe or a slow device may hand over less at a time.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace klv {

// read() until count bytes or the end, again after a signal: the bytes got, or -1.
ssize_t ReadFully(int fd, std::uint8_t* into, std::size_t count);

}  // namespace klv
