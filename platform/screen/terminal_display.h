#pragma once
// The screen grid on a real terminal, through ncursesw. Only this backend
// knows about curses. It keeps a copy of what the terminal shows and draws
// only the cells that changed, so an idle menu whose clock ticks costs a few
// bytes a second.

#include <array>
#include <string>

#include "platform/screen/display.h"

struct screen;  // curses' SCREEN

namespace klv {

// Called from the SIGWINCH handler (async-signal-safe): the next Present
// re-reads the terminal's size and draws everything again.
void NoteTerminalResized();

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay() = default;
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Starts curses on stdin/stdout in the terminal's alternate screen (the
  // locale must already be set). False, with the reason in `error`, when
  // there is no usable terminal.
  bool Open(std::string& error);
  bool IsOpen() const { return term_ != nullptr; }

  // Draws the changed cells, places or hides the cursor and rings the bell
  // once when the grid's bell count went up. A terminal smaller than 80 x 25
  // shows a notice instead, until it is large enough again.
  void Present(const ScreenState& screen) override;
  bool HasColour() const override { return colour_; }
  // Ends curses: the user's screen and cursor are back. Safe to call twice.
  void Restore() override;

 private:
  // How an attribute byte is drawn: curses attributes and colour pair.
  struct Look {
    unsigned attrs = 0;  // curses attr_t
    short pair = 0;
    bool invisible = false;
  };
  Look LookOf(std::uint8_t attr) const;
  void StartColours();
  void Blank();
  void CheckSize();
  void ShowNotice();
  void DrawCell(int column, int row, Cell cell);
  void PlaceCursor(const ScreenState& screen);

  ::screen* term_ = nullptr;
  bool colour_ = false;
  int colourCount_ = 8;    // 16 when the terminal has bright colours of its own
  int pairBase_ = 1;       // 0 when pair 0 had to be redefined as black on black
  int lines_ = 0;
  int columns_ = 0;
  bool noticeShown_ = false;
  bool shownValid_ = false;  // false: the terminal's picture is unknown, draw everything
  bool monochrome_ = false;  // the program chose mode 7 (always drawn so without colours)
  std::uint64_t shownChanges_ = 0;  // the grid's change count when last drawn
  std::array<Cell, kScreenColumns * kScreenRows> shown_{};
  int cursorVisible_ = -1;  // as last set with curs_set; -1 unknown
  int bellsRung_ = 0;  // the grid's bell count when last rung; bells before the first picture count too
};

}  // namespace klv
