#include "print/setup_dialog.h"

#include <array>
#include <cctype>
#include <limits>

#include "platform/screen/screen.h"
#include "ui/input_fields.h"
#include "ui/screen_helpers.h"
#include "ui/text_helpers.h"
#include "ui/windows.h"

namespace klv {

namespace {

constexpr int kValueColumn = 18;
constexpr int kAnswerColumn = 30;
constexpr int kCodeColumns = 34;  // between the brackets of a code row
constexpr int kFormFeedRow = 7;

constexpr std::array<std::string_view, 7> kLabels = {
    "Page Width.....[   ]",
    "Set Printer....[                                  ]",
    "Reset Printer..[                                  ]",
    "Lines per Page.[  ]",
    "Top Margin.....[  ]",
    "Left Margin....[  ]",
    "Suppress Form Feed ? (Y/N) [ ]",
};

std::uint8_t ValueColour(UiContext& ui) { return TextAttribute(14, (TextAttr(ui.Screen()) >> 4) & 0x07); }

// A long list would run past its bracket and wrap into the next row.
void ShowCodes(UiContext& ui, int row, const CountedString<18>& codes) {
  WriteAt(ui, kValueColumn, row, CodesToText(codes).substr(0, kCodeColumns));
}

void ShowValues(UiContext& ui, const SettingsRecord& s) {
  WriteAt(ui, kValueColumn, 1, IntToText(s.pageWidth, kPageWidthLimits.digits));
  ShowCodes(ui, 2, s.setPrinterCodes);
  ShowCodes(ui, 3, s.resetPrinterCodes);
  WriteAt(ui, kValueColumn, 4, IntToText(s.linesPerPage, kLinesPerPageLimits.digits));
  WriteAt(ui, kValueColumn, 5, IntToText(s.topMargin, kTopMarginLimits.digits));
  WriteAt(ui, kValueColumn, 6, IntToText(s.leftMargin, kLeftMarginLimits.digits));
  WriteAt(ui, kAnswerColumn, kFormFeedRow, s.suppressFormFeed ? "Y" : "N");
}

// The message box hands back the window's own colour; the form goes on in yellow.
void ShowFormMessage(UiContext& ui, std::string_view text) {
  const std::uint8_t colour = TextAttr(ui.Screen());
  ShowMessage(ui, text);
  SetTextAttr(ui.Screen(), colour);
}

void EditCodes(UiContext& ui, int row, CountedString<18>& codes) {
  const std::string typed = TextField(ui, kValueColumn, row, kCodeColumns, kMainMenuHelpTopic);
  const std::uint8_t colour = TextAttr(ui.Screen());
  const std::string entered = TextToCodes(ui, typed);
  SetTextAttr(ui.Screen(), colour);
  if (!entered.empty()) codes.Assign(entered);
}

// A field asked for again, after the message and with the old value shown
// once more, until the number typed is one that accepts takes.
template <typename Accepts>
std::int16_t EditCheckedNumber(UiContext& ui, int row, NumberLimits limits, std::int16_t oldValue, Accepts accepts,
                               std::string_view message) {
  for (;;) {
    const std::int16_t typed = EditNumber(ui, kValueColumn, row, limits.digits, oldValue);
    if (accepts(typed)) return typed;
    ShowFormMessage(ui, message);
    WriteAt(ui, kValueColumn, row, IntToText(oldValue, limits.digits));
  }
}

// A margin outside the page is asked for again. With a page width of 0 no
// margin could be inside, and the form must not hold the user forever.
std::int16_t EditLeftMargin(UiContext& ui, const SettingsRecord& s) {
  const auto inside = [&s](std::int16_t margin) { return MarginInsidePage(margin, s.pageWidth); };
  return EditCheckedNumber(ui, 6, kLeftMarginLimits, s.leftMargin, inside, kMarginMessage);
}

// A page of fewer lines holds the header and one program line at most, so
// every line would be printed on a page of its own: asked for again.
std::int16_t EditLinesPerPage(UiContext& ui, const SettingsRecord& s) {
  const auto enough = [](std::int16_t lines) { return kLinesPerPageLimits.Holds(lines); };
  return EditCheckedNumber(ui, 4, kLinesPerPageLimits, s.linesPerPage, enough, kLinesMessage);
}

bool AskYesNo(UiContext& ui) {
  for (;;) {
    GotoXY(ui.Screen(), kAnswerColumn, kFormFeedRow);
    const std::uint8_t code = ReadKeyCode(ui);
    if (code >= 128) continue;  // extended keys
    const char answer = static_cast<char>(std::toupper(code));
    if (answer == 'Y') return true;
    if (answer == 'N') return false;
  }
}

// Leading blanks, an optional sign and digits up to the end, or 0.
std::uint8_t ItemCode(std::string_view item) {
  const std::size_t first = item.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  std::string_view rest = item.substr(first);
  bool negative = false;
  if (rest.front() == '-' || rest.front() == '+') {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return 0;
  std::int64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min()) {
    return 0;
  }
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFF);
}

}  // namespace

std::int16_t EditNumber(UiContext& ui, int column, int row, int width, std::int16_t oldValue) {
  const std::int16_t typed = NumericField(ui, column, row, width, kMainMenuHelpTopic);
  return typed == -1 ? oldValue : typed;
}

std::string CodesToText(std::string_view codes) {
  std::string text;
  for (char c : codes) {
    text += TrimLeading(IntToText(static_cast<std::uint8_t>(c), 3));
    text += ',';
  }
  return text;
}

std::string TextToCodes(UiContext& ui, std::string_view text) {
  std::string_view rest = text;
  std::string codes;
  if (rest.empty()) return codes;
  if (rest.back() != ',') {
    ShowMessage(ui, kMissingCommaMessage);
    return codes;
  }
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    codes += static_cast<char>(ItemCode(rest.substr(0, comma)));
    rest.remove_prefix(comma + 1);
  }
  return codes;
}

SettingsRecord PrinterSetupDialog(UiContext& ui, SettingsRecord s) {
  const FramedWindow dialog(ui, 6, 20, 9, 54, TextAttribute(10, 0), TextAttribute(13, 0));
  WriteFrameTitle(ui, 2, TextAttribute(12, 0), "[ Printer Setup ]");
  for (std::size_t i = 0; i < kLabels.size(); ++i) WriteAt(ui, 2, static_cast<int>(i) + 1, kLabels[i]);
  SetTextAttr(ui.Screen(), ValueColour(ui));
  ShowValues(ui, s);

  // Each value is stored as its field ends.
  s.pageWidth = EditNumber(ui, kValueColumn, 1, kPageWidthLimits.digits, s.pageWidth);
  EditCodes(ui, 2, s.setPrinterCodes);
  EditCodes(ui, 3, s.resetPrinterCodes);
  ShowCursor(ui);
  s.linesPerPage = EditLinesPerPage(ui, s);
  s.topMargin = EditNumber(ui, kValueColumn, 5, kTopMarginLimits.digits, s.topMargin);
  s.leftMargin = EditLeftMargin(ui, s);
  s.suppressFormFeed = AskYesNo(ui);
  return s;
}

}  // namespace klv
