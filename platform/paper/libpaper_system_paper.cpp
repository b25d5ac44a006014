#include <paper.h>

#include <cstdio>
#include <cstdlib>

#include "platform/paper/system_paper.h"

namespace klv {

namespace {

// libpaper falls back to its own built-in name (letter) when nothing is set; a listing
// falls back to A4 instead, so that fallback must not pass for a setting.
bool PaperIsSet() {
  const char* env = std::getenv("PAPERSIZE");
  if (env != nullptr && env[0] != '\0') return true;
  const char* file = systempapersizefile();
  if (file == nullptr) return false;
  std::FILE* in = std::fopen(file, "r");
  if (in == nullptr) return false;
  std::fclose(in);
  return true;
}

class LibpaperSystemPaper final : public SystemPaper {
 public:
  std::optional<PaperSheet> Configured() override {
    if (!PaperIsSet()) return std::nullopt;
    paperinit();
    std::optional<PaperSheet> sheet;
    char* name = systempapername();
    if (name != nullptr) {
      if (const struct paper* info = paperinfo(name)) {
        sheet = PaperSheet{papername(info), paperpswidth(info), paperpsheight(info)};
      }
      std::free(name);
    }
    paperdone();
    return sheet;
  }
};

}  // namespace

std::unique_ptr<SystemPaper> MakeLibpaperSystemPaper() { return std::make_unique<LibpaperSystemPaper>(); }

}  // namespace klv
