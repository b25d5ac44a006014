#include "convert/convert_state.h"

namespace klv {

namespace {
ConvertState g_state;
}

ConvertState& ConvertGlobals() { return g_state; }

void ResetConvertState() { g_state = ConvertState{}; }

}  // namespace klv
