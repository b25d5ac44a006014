#pragma once
// The globals of this subsystem: the window stack and the picker's result.
// One record, so that tests can put everything back with ResetUiState().

namespace klv {

struct UiState {
};

UiState& UiGlobals();
void ResetUiState();

}  // namespace klv
