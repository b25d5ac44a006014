#include "cli/content_detection.h"

#include <fcntl.h>

#include <cstdint>
#include <vector>

#include "cli/host_paths.h"
#include "cli/read_fully.h"
#include "convert/line_decoder.h"

namespace klv {

ContentKind JudgeFileAt(int dirFd, const char* name) {
  const UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return ContentKind::kNotProgram;
  // Most files of a tree are not programs: one byte tells.
  std::uint8_t first = 0;
  if (ReadFully(fd.Get(), &first, 1) != 1 || ClassifySource(first) == SourceKind::kPlainText) {
    return ContentKind::kNotProgram;
  }
  std::vector<std::uint8_t> head(kLargestProgramFile);
  head[0] = first;
  const ssize_t rest = ReadFully(fd.Get(), head.data() + 1, head.size() - 1);
  if (rest < 0) return ContentKind::kNotProgram;
  return JudgeContent(std::span<const std::uint8_t>(head.data(), 1 + static_cast<std::size_t>(rest)));
}

}  // namespace klv
