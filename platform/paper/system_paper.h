#pragma once
// The paper the system is set up for (libpaper: PAPERSIZE, else the papersize file,
// /etc/papersize or the one PAPERCONF names), for listings made without a print system.

#include <memory>
#include <optional>
#include <string>

namespace klv {

struct PaperSheet {
  std::string name;  // "a4", "letter", as the setting names it
  double widthPoints = 0;
  double heightPoints = 0;
};

class SystemPaper {
 public:
  virtual ~SystemPaper() = default;
  // The sheet the system names, or nothing when no setting names a paper libpaper knows.
  virtual std::optional<PaperSheet> Configured() = 0;
};

std::unique_ptr<SystemPaper> MakeLibpaperSystemPaper();

}  // namespace klv
