#pragma once
// A paper setting for tests: whatever sheet the test names, or none.

#include <optional>

#include "platform/paper/system_paper.h"

namespace klv {

class FakeSystemPaper final : public SystemPaper {
 public:
  std::optional<PaperSheet> sheet;
  int reads = 0;
  std::optional<PaperSheet> Configured() override {
    ++reads;
    return sheet;
  }
};

}  // namespace klv
