#include "tools/verify_mode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "convert/line_decoder.h"
#include "convert/protection.h"
#include "convert/verify.h"

namespace klv {

namespace {

void Report(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

bool VerifyFile(const std::string& path, bool unprotect) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Report("Cannot READ File \"" + path + "\": " + std::strerror(errno));
    return false;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    Report(path + " is empty");
    return false;
  }
  switch (ClassifySource(bytes[0])) {
    case SourceKind::kPlainText:
      Report(path + " is already converted");
      return false;
    case SourceKind::kProtected:
      if (!unprotect) {
        Report(path + " is \"PROTECTED\".!!!");
        return false;
      }
      bytes = Unprotect(bytes);
      break;
    case SourceKind::kTokenized:
      break;
  }
  const VerifyReport report = VerifyProgram(bytes);
  const std::string text = VerifyReportText(path, report);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return report.Overall() != Verdict::kDifferent;
}

}  // namespace

int VerifyFiles(const std::vector<std::string>& paths, bool unprotect) {
  bool all = true;
  for (const std::string& path : paths) all = VerifyFile(path, unprotect) && all;
  if (std::fflush(stdout) != 0) all = false;
  return all ? 0 : 1;
}

}  // namespace klv
