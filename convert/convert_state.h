#pragma once
// The globals of this subsystem: the conversion job's files and names, and the decoder's flags.
// One record, so that tests can put everything back with ResetConvertState().

namespace klv {

struct ConvertState {
};

ConvertState& ConvertGlobals();
void ResetConvertState();

}  // namespace klv
