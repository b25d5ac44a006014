#pragma once
// Single-line entry fields for numbers and control-code lists, with the
// F1 help window.

#include <cstdint>

#include <string>

#include "platform/screen/ui_context.h"

namespace klv {

inline constexpr char kMainMenuHelpTopic = 'M';

bool IsNumericFieldKey(std::uint8_t code);
bool IsTextFieldKey(std::uint8_t code);

// The number typed, or -1 when Enter ends an empty field.
std::int16_t NumericField(UiContext& ui, int column, int row, int maxDigits, char helpTopic);
// The text typed, possibly empty. Shows the cursor while it runs and hides it after.
std::string TextField(UiContext& ui, int column, int row, int maxLength, char helpTopic);
// Shows the topic's help window until Esc; other topics show nothing.
void ShowHelp(UiContext& ui, char helpTopic);

}  // namespace klv
