/*
 * Repeats read until count bytes are in, so a smaller result that is not -1 means the input ended
 * there.
 */
#include "cli/read_fully.h"

#include <unistd.h>

#include <cerrno>

namespace klv {

ssize_t ReadFully(int fd, std::uint8_t* into, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, into + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace klv
