#include "convert/keyword_table.h"

namespace klv {

// The keyword entries are worked out in the header, at compile time.
static_assert(KeywordEntry(0xFE, 0xA1) == 193 && KeywordText(KeywordEntry(0xFF, 0x81)) == "LEFT$");

}  // namespace klv
