#include "ui/ui_state.h"

namespace klv {

namespace {
UiState g_state;
}

UiState& UiGlobals() { return g_state; }

void ResetUiState() { g_state = UiState{}; }

}  // namespace klv
