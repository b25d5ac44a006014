/*
 * Keeps one shared PrintState; a reset assigns in place, so references stay valid.
 */
#include "print/print_state.h"

namespace klv {

namespace {
PrintState g_state;
}

PrintState& PrintGlobals() { return g_state; }

void ResetPrintState() { g_state = PrintState{}; }

}  // namespace klv
