#include "convert/line_writer.h"

#include <algorithm>

namespace klv::decoder_detail {

char* GrowLineText(std::string& text, std::size_t used, std::size_t n, std::size_t step) {
  const std::size_t target = used + std::max(n, step);
  if (target <= text.size()) return text.data();  // a kept room that is wide enough already
  if (target > text.capacity()) text.reserve(std::max(target, text.capacity() * 2));
  text.resize(target);
  return text.data();
}

}  // namespace klv::decoder_detail
