#include "ui/input_fields.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/screen/screen.h"
#include "ui/screen_helpers.h"
#include "ui/windows.h"

namespace klv {

namespace {

constexpr std::string_view kHelpTitle = "[ORVANTE HELP  ---   Press ESC to quit Help]";
constexpr std::array<std::string_view, 4> kMainMenuHelp = {
    "Help for Main Menu entry.....",
    "                             ",
    "Press the number next to the selection you wish to",
    "make.  Press the spacebar to clear the ERROR line.",
};

// No field takes more than 80 characters, whatever its caller asks for.
int FieldCapacity(int maximum) { return std::clamp(maximum, 0, 80); }

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

std::uint8_t NextKeyCode(UiContext& ui) {
  while (!ui.KeyPressed()) {
  }
  return ReadKeyCode(ui);
}

// What the two fields share: the typed text and where the next character goes.
struct FieldState {
  std::string text;
  int echoColumn = 0;
  int row = 0;
};

// The characters typed so far.
int Typed(const FieldState& f) { return static_cast<int>(f.text.size()); }

// An entry starts empty at its position; what stands there stays until typed over.
FieldState StartField(UiContext& ui, int column, int row) {
  GotoXY(ui.Screen(), column, row);
  return FieldState{{}, column, row};
}

void Echo(UiContext& ui, FieldState& f, char c) {
  f.text.push_back(c);
  WriteAt(ui, f.echoColumn, f.row, std::string_view(&c, 1));
  ++f.echoColumn;
}

void EraseLast(UiContext& ui, FieldState& f) {
  if (f.text.empty()) return;
  --f.echoColumn;
  WriteAt(ui, f.echoColumn, f.row, " ");
  GotoXY(ui.Screen(), f.echoColumn, f.row);
  f.text.pop_back();
}

// Digits only, so the value is never negative; more than the 4 digits any
// caller asks for would not fit 16 bits and is held at the largest value.
std::int16_t DecimalValue(std::string_view digits) {
  std::int32_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > INT16_MAX) return INT16_MAX;
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace

bool IsNumericFieldKey(std::uint8_t code) {
  return code == key::kBackspace || code == key::kEnter || IsDigit(code) || code == key::kF1;
}

bool IsTextFieldKey(std::uint8_t code) {
  if (code == key::kBackspace || code == key::kEnter || code == key::kF1) return true;
  if (IsDigit(code) || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) return true;
  constexpr std::string_view kMarks = " #(),-.:\\_";
  return code != 0 && kMarks.find(static_cast<char>(code)) != std::string_view::npos;
}

std::int16_t NumericField(UiContext& ui, int column, int row, int maxDigits, char helpTopic) {
  FieldState f = StartField(ui, column, row);
  for (;;) {
    const std::uint8_t code = NextKeyCode(ui);
    if (!IsNumericFieldKey(code)) {
      Beep(ui);
    } else if (IsDigit(code)) {
      if (Typed(f) < FieldCapacity(maxDigits)) Echo(ui, f, static_cast<char>(code));
    } else if (code == key::kEnter) {
      return !f.text.empty() ? DecimalValue(f.text) : std::int16_t{-1};
    } else if (code == key::kBackspace) {
      EraseLast(ui, f);
    } else {
      ShowHelp(ui, helpTopic);
    }
  }
}

std::string TextField(UiContext& ui, int column, int row, int maxLength, char helpTopic) {
  ShowCursor(ui);
  FieldState f = StartField(ui, column, row);
  for (;;) {
    const std::uint8_t code = NextKeyCode(ui);
    if (!IsTextFieldKey(code)) {
      Beep(ui);
    } else if (code == key::kEnter) {
      break;
    } else if (code == key::kBackspace) {
      EraseLast(ui, f);
    } else if (code == key::kF1) {
      ShowHelp(ui, helpTopic);
    } else if (Typed(f) < FieldCapacity(maxLength)) {
      Echo(ui, f, static_cast<char>(code));
    }
  }
  HideCursor(ui);
  return f.text;
}

void ShowHelp(UiContext& ui, char helpTopic) {
  if (helpTopic != kMainMenuHelpTopic) return;
  // The window kit brings back the field window's own colour on close; the
  // field may be echoing in another one (the setup dialog's yellow).
  const std::uint8_t fieldColour = TextAttr(ui.Screen());
  {
    const FramedWindow help(ui, 5, 10, 6, 65, TextAttribute(14, 0), TextAttribute(12, 0), kUnshadowedWindow);
    WriteFrameTitle(ui, 2, TextAttribute(12, 0), kHelpTitle);
    for (std::size_t i = 0; i < kMainMenuHelp.size(); ++i) {
      WriteAt(ui, 1, static_cast<int>(i) + 1, kMainMenuHelp[i]);
    }
    while (ReadKeyCode(ui) != key::kEsc) {
    }
  }
  SetTextAttr(ui.Screen(), fieldColour);
}

}  // namespace klv
