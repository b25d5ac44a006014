#pragma once
// klv-convert --verify: proves the conversion of each file without changing any.

#include <string>
#include <vector>

#include "convert/line_decoder.h"

namespace klv {

// Prints one report per file on standard output; 0 when every file is lossless or equivalent,
// 1 otherwise (a file that cannot be read or is not a tokenized program included). options: the
// text verified is the one a conversion with them writes.
int VerifyFiles(const std::vector<std::string>& paths, bool unprotect, const DecodeOptions& options);

}  // namespace klv
