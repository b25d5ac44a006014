#pragma once
// klv-convert --tokenize: text programs back to the tokenized files GW-BASIC saves, to standard
// output or into the output directory only: a text is never replaced by its program.

#include <vector>

#include "cli/batch_inputs.h"
#include "cli/convert_options.h"

namespace klv {

// Each input's text tokenized, or a message that names the line GW-BASIC would refuse. The exit
// status: 0 when every one was tokenized, 1 otherwise.
int TokenizeFiles(const std::vector<BatchInput>& inputs, const ConvertOptions& options);

}  // namespace klv
