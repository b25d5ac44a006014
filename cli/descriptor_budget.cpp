#include "cli/descriptor_budget.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>

namespace klv {

namespace {

// For the C library and the system's own: a locale, a resolver, a temporary file.
constexpr std::size_t kSpare = 16;

// Those open now; without /proc, standard input, output and error.
std::size_t OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return 3;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count > 0 ? count - 1 : 0;  // not the one that read the list
}

}  // namespace

std::size_t DescriptorsOf(unsigned workers, bool holdsTexts) {
  return std::size_t{workers} * (kDescriptorsPerWorker + (holdsTexts ? kHeldPerWorker : 0));
}

unsigned WorkersWithin(unsigned jobs, std::size_t freeDescriptors, bool holdsTexts) {
  const std::size_t fit = freeDescriptors / DescriptorsOf(1, holdsTexts);
  return static_cast<unsigned>(std::clamp<std::size_t>(fit, 1, std::max(jobs, 1u)));
}

std::size_t FreeDescriptors(std::size_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const std::size_t needed = wanted + OpenDescriptors() + kSpare;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    // The soft limit is the process's to raise, up to the hard one; nothing here uses select().
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min<rlim_t>(limit.rlim_max, needed);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return wanted;
  const std::size_t used = OpenDescriptors() + kSpare;
  return limit.rlim_cur > used ? static_cast<std::size_t>(limit.rlim_cur) - used : 0;
}

}  // namespace klv
