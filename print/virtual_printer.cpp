#include "print/virtual_printer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/text/cp437.h"

namespace klv {

namespace {

constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kShiftOut = 14;
constexpr std::uint8_t kShiftIn = 15;
constexpr std::uint8_t kDc2 = 18;
constexpr std::uint8_t kDc4 = 20;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kDelete = 127;

// Everything the codes switch; ESC @ sets it back to this.
struct Modes {
  bool elite = false;
  bool condensed = false;
  bool wide = false;         // ESC W, until cancelled
  bool wideOneLine = false;  // SO, until the line ends
  bool emphasized = false;
  bool doubleStrike = false;
  bool italic = false;
  bool underline = false;
  int lineSpacing = kLineHeight;
  int pageLength = kDefaultPageLength;
};

// ESC W 1 and ESC W '1' switch on, 0 and '0' off; any other value changes nothing.
void SwitchByParameter(bool& mode, std::uint8_t n) {
  if (n == 0 || n == '0') mode = false;
  if (n == 1 || n == '1') mode = true;
}

class Printer {
 public:
  explicit Printer(std::string_view bytes) : in_(bytes) {}

  PrintedSheets Run() && {
    while (at_ < in_.size()) Take(Next());
    EjectSheet();
    return std::move(out_);
  }

 private:
  std::uint8_t Next() { return static_cast<std::uint8_t>(in_[at_++]); }
  // A parameter byte; a file that ends inside a code reads as zeros.
  std::uint8_t Parameter() { return at_ < in_.size() ? Next() : 0; }
  std::size_t TwoByteCount() {
    const std::size_t low = Parameter();
    return low + 256 * static_cast<std::size_t>(Parameter());
  }
  void Skip(std::size_t n) { at_ += std::min(n, in_.size() - at_); }
  void SkipThroughNul() {
    while (at_ < in_.size() && Next() != 0) {
    }
  }

  void Take(std::uint8_t byte) {
    switch (byte) {
      case kReturn: x_ = 0; return;
      case kLineFeed: LineFeed(); return;
      case kFormFeed: FormFeed(); return;
      case kTab: Tab(); return;
      case kShiftIn: modes_.condensed = true; return;
      case kDc2: modes_.condensed = false; return;
      case kShiftOut: modes_.wideOneLine = true; return;
      case kDc4: modes_.wideOneLine = false; return;
      case kEscape: Escape(Parameter()); return;
      default: break;
    }
    if (byte < 0x20 || byte == kDelete) return;
    // 0xFF prints blank, as on the screen.
    Print(byte == 0xFF ? U' ' : Cp437Glyph(byte));
  }

  int CellWidth() const {
    const int cell = modes_.condensed ? (modes_.elite ? 18 : 21) : (modes_.elite ? 30 : 36);
    return modes_.wide || modes_.wideOneLine ? 2 * cell : cell;
  }
  Faces CurrentFaces() const {
    return Faces{modes_.emphasized || modes_.doubleStrike, modes_.italic, modes_.underline};
  }

  void Print(char32_t glyph) {
    const int width = CellWidth();
    // A full line goes to paper and the rest starts on the next, as the printer's buffer did.
    if (x_ + width > kCarriageWidth) LineFeed();
    if (glyph != U' ' || modes_.underline) Place(glyph, width, CurrentFaces());
    x_ += width;
  }

  void Place(char32_t glyph, int width, const Faces& faces) {
    if (!sheet_.runs.empty()) {
      PrintedRun& last = sheet_.runs.back();
      const int end = last.x + static_cast<int>(last.text.size()) * width;
      const bool sameLook = last.y == y_ && last.cellWidth == width && last.faces == faces;
      // Blanks never underlined must not join an underlined run.
      if (sameLook && x_ >= end && (x_ - end) % width == 0 && (x_ == end || !faces.underline)) {
        last.text.append(static_cast<std::size_t>((x_ - end) / width), U' ');
        last.text += glyph;
        return;
      }
    }
    sheet_.runs.push_back(PrintedRun{x_, y_, width, faces, std::u32string(1, glyph)});
  }

  void LineFeed() {
    x_ = 0;
    modes_.wideOneLine = false;
    y_ += modes_.lineSpacing;
    if (y_ + kLineHeight > sheet_.length) EjectSheet();
  }
  void FormFeed() {
    x_ = 0;
    modes_.wideOneLine = false;
    EjectSheet();
  }
  // A sheet with nothing on it stays in the printer.
  void EjectSheet() {
    if (!sheet_.runs.empty()) out_.sheets.push_back(std::move(sheet_));
    sheet_ = PrintedSheet{modes_.pageLength, {}};
    y_ = 0;
  }
  // The tab stops a printer starts with: every eight characters of the pitch.
  void Tab() {
    const int stop = 8 * CellWidth();
    const int next = (x_ / stop + 1) * stop;
    if (next < kCarriageWidth) x_ = next;
  }
  // A form made shorter than where the line stands goes on on a new sheet.
  void SetPageLength(int length) {
    modes_.pageLength = length;
    if (y_ + kLineHeight > length) {
      EjectSheet();
      return;
    }
    sheet_.length = length;
  }

  void Escape(std::uint8_t code) {
    switch (code) {
      case kShiftIn: modes_.condensed = true; return;
      case kShiftOut: modes_.wideOneLine = true; return;
      case 'M': modes_.elite = true; return;
      case 'P': modes_.elite = false; return;
      case 'W': SwitchByParameter(modes_.wide, Parameter()); return;
      case 'E': modes_.emphasized = true; return;
      case 'F': modes_.emphasized = false; return;
      case 'G': modes_.doubleStrike = true; return;
      case 'H': modes_.doubleStrike = false; return;
      case '4': modes_.italic = true; return;
      case '5': modes_.italic = false; return;
      case '-': SwitchByParameter(modes_.underline, Parameter()); return;
      case '0': modes_.lineSpacing = kLineUnitsPerInch / 8; return;
      case '1': modes_.lineSpacing = 7 * kLineUnitsPerInch / 72; return;
      case '2': modes_.lineSpacing = kLineUnitsPerInch / 6; return;
      case 'A': modes_.lineSpacing = 3 * Parameter(); return;
      case '3': modes_.lineSpacing = Parameter(); return;
      case 'C': PageLengthCode(); return;
      case '@': Initialize(); return;
      default: SkipParameters(code); return;
    }
  }
  // ESC @: the modes the printer starts with, and a form of 11 inches.
  void Initialize() {
    modes_ = Modes{};
    SetPageLength(modes_.pageLength);
  }
  // ESC C n: n lines of the current spacing; ESC C NUL n: n inches.
  void PageLengthCode() {
    const int lines = Parameter();
    if (lines != 0) {
      SetPageLength(std::max(lines * modes_.lineSpacing, kLineHeight));
      return;
    }
    const int inches = Parameter();
    if (inches >= 1 && inches <= 22) SetPageLength(inches * kLineUnitsPerInch);
  }

  // The parameters of the codes this printer does not act on, as Epson's
  // 9-pin and ESC/P 2 printers read them, so that none of them prints.
  void SkipParameters(std::uint8_t code) {
    switch (code) {
      case ' ': case '!': case '%': case '+': case '/': case 'I': case 'J': case 'N': case 'Q': case 'R':
      case 'S': case 'U': case 'a': case 'i': case 'j': case 'k': case 'l': case 'm': case 'p': case 'q':
      case 'r': case 's': case 't': case 'w': case 'x': case 25:
        Skip(1);
        return;
      case '$': case '\\': case '?': case 'c': case 'e': case 'f':
        Skip(2);
        return;
      case ':': case 'X':
        Skip(3);
        return;
      case 'B': case 'D': SkipThroughNul(); return;  // tab stops, ended by NUL
      case 'b': Skip(1); SkipThroughNul(); return;
      case 'K': case 'L': case 'Y': case 'Z': Skip(TwoByteCount()); return;  // one byte a column
      case '^': Skip(1); Skip(2 * TwoByteCount()); return;                   // 9-dot columns, two bytes each
      case '*': SkipBitImage(); return;
      case '(': Skip(1); Skip(TwoByteCount()); return;  // ESC ( letter nL nH data
      case '.': SkipRasterGraphics(); return;
      case '&': SkipUserCharacters(); return;
      default: return;
    }
  }
  // ESC * m nL nH: columns of 8, 24 or 48 dots, one byte per 8 dots.
  void SkipBitImage() {
    const std::uint8_t density = Parameter();
    const std::size_t columns = TwoByteCount();
    const std::size_t bytesPerColumn = density >= 71 ? 6 : density >= 32 ? 3 : 1;
    Skip(columns * bytesPerColumn);
  }
  // ESC . c v h m nL nH: m rows of nL + 256 nH dots, plain (c = 0) or run-length coded (c = 1).
  void SkipRasterGraphics() {
    const std::uint8_t coding = Parameter();
    Skip(2);
    const std::size_t rows = Parameter();
    const std::size_t dots = TwoByteCount();
    std::size_t bytes = rows * ((dots + 7) / 8);
    if (coding != 1) {
      Skip(bytes);
      return;
    }
    while (bytes > 0 && at_ < in_.size()) {
      const std::uint8_t counter = Next();
      const std::size_t decoded = counter < 128 ? counter + 1u : 257u - counter;
      Skip(counter < 128 ? decoded : 1);
      bytes -= std::min(bytes, decoded);
    }
  }
  // ESC & NUL n m: characters n to m, an attribute byte and 11 columns each (9-pin).
  void SkipUserCharacters() {
    Skip(1);
    const int first = Parameter();
    const int last = Parameter();
    if (last >= first) Skip(static_cast<std::size_t>(last - first + 1) * 12);
  }

  std::string_view in_;
  std::size_t at_ = 0;
  Modes modes_;
  int x_ = 0;
  int y_ = 0;
  PrintedSheet sheet_;
  PrintedSheets out_;
};

}  // namespace

PrintedSheets PrintOnVirtualPrinter(std::string_view bytes) { return Printer(bytes).Run(); }

}  // namespace klv
