#pragma once
// klv-convert's command line, read as GNU tools read theirs (getopt_long): short options
// bundled (-ro DIR, -j2), long ones abbreviated where that is unambiguous, "--" ending them.

#include "cli/convert_options.h"

namespace klv {

// Fills options from argv; false (the problem already on standard error, with a pointer to
// --help) for a command line that cannot be run.
bool ParseConvertArguments(int argc, char** argv, ConvertOptions& options);

}  // namespace klv
