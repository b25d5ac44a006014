#pragma once
// The printer setup dialog: a fixed form over a settings record, edited
// one field after the other. Control codes are shown and typed as
// decimal numbers, each followed by a comma.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/counted_string.h"
#include "platform/screen/ui_context.h"
#include "print/settings_record.h"

namespace klv {

inline constexpr std::string_view kMissingCommaMessage = "Error in typed line..missing last comma";
inline constexpr std::string_view kMarginMessage = "Left Margin must be less than Page Width";
inline constexpr std::string_view kLinesMessage = "Lines per Page must be 5 or more";

// Shows settings in the form and returns them as the user edited them.
SettingsRecord PrinterSetupDialog(UiContext& ui, SettingsRecord settings);
// The number typed, or oldValue when Enter ends an empty field.
std::int16_t EditNumber(UiContext& ui, int column, int row, int width, std::int16_t oldValue);
// Each byte in decimal followed by a comma: 27 and 64 give "27,64,".
std::string CodesToText(std::string_view codes);
// The bytes of a comma-terminated list; the empty text, or a list without
// its last comma (after the message), gives no bytes.
std::string TextToCodes(UiContext& ui, std::string_view text);

}  // namespace klv
