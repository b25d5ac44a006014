#include "convert/content_check.h"

#include <vector>

#include "convert/line_decoder.h"
#include "convert/protection.h"
#include "convert/record_scanner.h"

namespace klv {

namespace {

// GW-BASIC refuses line numbers above this one.
constexpr unsigned kHighestLineNumber = 65529;

unsigned WordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<unsigned>(bytes[at]) | static_cast<unsigned>(bytes[at + 1]) << 8;
}

bool RecordsAreAProgram(std::span<const std::uint8_t> body) {
  std::size_t start = 0;
  std::size_t records = 0;
  std::size_t constants = 0;
  unsigned previousNumber = 0;
  unsigned previousLink = 0;
  for (;;) {
    if (start + 2 > body.size()) return false;  // no end link
    const unsigned link = WordAt(body, start);
    if (link == 0) return records > 0;
    if (start + 4 > body.size()) return false;
    const unsigned number = WordAt(body, start + 2);
    const std::size_t end = RecordEnd(body, start, constants);
    if (end == 0 || end - start > kLongestRecord) return false;
    if (number > kHighestLineNumber || (records > 0 && number <= previousNumber)) return false;
    // Each link is the address of the next record: links differ by the records' lengths.
    if (records > 0 && link != ((previousLink + (end - start)) & 0xFFFF)) return false;
    previousNumber = number;
    previousLink = link;
    ++records;
    start = end;
  }
}

}  // namespace

ContentKind JudgeContent(std::span<const std::uint8_t> head) {
  if (head.empty()) return ContentKind::kNotProgram;
  const SourceKind kind = ClassifySource(head[0]);
  if (kind == SourceKind::kPlainText) return ContentKind::kNotProgram;
  if (kind == SourceKind::kTokenized) {
    return RecordsAreAProgram(head.subspan(1)) ? ContentKind::kTokenized : ContentKind::kNotProgram;
  }
  const std::vector<std::uint8_t> plain = Unprotect(head);
  if (plain.empty()) return ContentKind::kNotProgram;
  const std::span<const std::uint8_t> body = std::span<const std::uint8_t>(plain).subspan(1);
  return RecordsAreAProgram(body) ? ContentKind::kProtected : ContentKind::kNotProgram;
}

}  // namespace klv
