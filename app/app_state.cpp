/*
 * Keeps one process-wide AppState; a reset assigns defaults, so references stay valid.
 */
#include "app/app_state.h"

namespace klv {

namespace {
AppState g_state;
}

AppState& AppGlobals() { return g_state; }

void ResetAppState() { g_state = AppState{}; }

}  // namespace klv
