/*
 * Shows the cell grid on a terminal through curses. Open checks the terminal, starts curses and
 * prepares the colour pairs; Present then brings the picture up to date, and Restore, which the
 * destructor also calls, ends curses. Present returns early while the change and bell counters
 * match the last frame and no resize is noted. Otherwise it draws the cells that differ from
 * shown_, a copy of what is on the terminal that counts only while shownValid_ is set. Whatever
 * disturbs the picture or changes how attributes look must therefore clear shownValid_.
 */
#include "platform/screen/terminal_display.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/screen/colours.h"
#include "platform/text/cp437.h"
#include "platform/screen/terminal_probe.h"

namespace klv {

namespace {

std::atomic<bool> g_resized{false};
static_assert(sizeof(attr_t) <= sizeof(unsigned), "Look keeps curses attributes in an unsigned");
// A lock-free atomic may be written from a signal handler, which allows NoteTerminalResized to be
// called from one.
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void NoteTerminalResized() { g_resized.store(true, std::memory_order_relaxed); }

TerminalDisplay::~TerminalDisplay() { Restore(); }

bool TerminalDisplay::Open(std::string& error) {
  if (term_ != nullptr) return true;
  // On failure term_ stays null, which turns Present and Restore into no-ops, and error holds the
  // reason.
  error = TerminalUnfitReason();
  if (!error.empty()) return false;
  term_ = newterm(nullptr, stdout, stdin);
  if (term_ == nullptr) {
    error = "the terminal type is unknown (TERM)";
    return false;
  }
  set_term(term_);
  cbreak();  // keeps ISIG: Ctrl-C raises SIGINT
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // the keyboard decodes the escape sequences itself
  set_escdelay(25);
  typeahead(-1);  // never hold back output because keys are waiting
  scrollok(stdscr, FALSE);
  StartColours();
  lines_ = LINES;
  columns_ = COLS;
  shownValid_ = false;
  noticeShown_ = false;
  cursorVisible_ = -1;
  return true;
}

void TerminalDisplay::StartColours() {
  // Each early return below leaves this false, and LookOf then falls back to the monochrome look.
  colour_ = false;
  if (!has_colors() || start_color() == ERR || COLORS < 8) return;
  // Sixteen foregrounds on eight backgrounds take 128 pairs besides pair 0, hence the strict
  // comparison. Otherwise eight foregrounds are used, with 64 pairs, and bold stands for the
  // bright half.
  colourCount_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8 ? 16 : 8;
  const int needed = colourCount_ * 8;
  if (COLOR_PAIRS > needed) {
    pairBase_ = 1;
  } else if (COLOR_PAIRS == needed) {
    // Pair 0 is the terminal's default; make it black on black so all 64 fit.
    pairBase_ = 0;
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  } else {
    return;
  }
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < colourCount_; ++fg) {
      // LookOf repeats this formula, so both must change together. With eight colours and base 1,
      // white (7) on blue (4) is pair 1 + 32 + 7 = 40.
      const int pair = pairBase_ + bg * colourCount_ + fg;
      if (pair != 0) init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    }
  }
  colour_ = true;
}

void TerminalDisplay::CheckSize() {
  // The flag is cleared before the size is read, so a resize that arrives in between sets it again
  // and is handled by the next Present.
  if (!g_resized.exchange(false, std::memory_order_relaxed)) return;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  lines_ = LINES;
  columns_ = COLS;
  noticeShown_ = false;
  shownValid_ = false;
  // The terminal may have moved or cut its contents, so the next refresh repaints everything
  // instead of only the differences.
  clearok(curscr, TRUE);
}

void TerminalDisplay::ShowNotice() {
  // The notice is drawn once per size; CheckSize clears the flag so that a resize shows the new
  // numbers.
  if (noticeShown_) return;
  Blank();
  const std::string first = "KLV needs a terminal of at least 80 x 25.";
  const std::string second = "This one is " + std::to_string(columns_) + " x " +
                             std::to_string(lines_) + ": please make it larger.";
  const int top = lines_ / 2 - 1;
  int row = top < 0 ? 0 : top;
  for (const std::string& text : {first, second}) {
    if (row >= lines_) break;
    const int length = static_cast<int>(text.size());
    // Centres the line: 41 characters on 60 columns start at column 9. A longer line starts at 0
    // and is cut at the right edge.
    const int column = length >= columns_ ? 0 : (columns_ - length) / 2;
    const Look look = LookOf(0x0F);  // white on black
    attr_set(look.attrs, look.pair, nullptr);
    mvaddnstr(row++, column, text.c_str(), columns_ - column);
    attr_set(A_NORMAL, 0, nullptr);
  }
  if (cursorVisible_ != 0) curs_set(0);
  cursorVisible_ = 0;
  leaveok(stdscr, TRUE);
  refresh();
  noticeShown_ = true;
  shownValid_ = false;
}

TerminalDisplay::Look TerminalDisplay::LookOf(std::uint8_t attr) const {
  Look look;
  if (!colour_ || monochrome_) {
    const MonochromeLook mono = MonochromeOfAttribute(attr);
    look.invisible = mono.invisible;
    if (mono.reverse) look.attrs |= A_REVERSE;
    if (mono.underline) look.attrs |= A_UNDERLINE;
    if (mono.bold) look.attrs |= A_BOLD;
    if (mono.blink) look.attrs |= A_BLINK;
    if (mono.dim) look.attrs |= A_DIM;
    return look;
  }
  const TerminalColours c = ColoursOfAttribute(attr);
  int fg = c.foreground;
  if (fg >= colourCount_) {
    look.attrs |= A_BOLD;  // no bright colours of its own: bold is the bright half
    // Bright blue (12) becomes blue (4) with bold, which keeps the pair number within the
    // eight-colour table.
    fg -= 8;
  }
  if (c.blink) look.attrs |= A_BLINK;
  look.pair = static_cast<short>(pairBase_ + c.background * colourCount_ + fg);
  return look;
}

void TerminalDisplay::DrawCell(int column, int row, Cell cell) {
  const Look look = LookOf(cell.attr);
  // An invisible cell is drawn as a space, so hiding it needs no curses attribute.
  const wchar_t text[2] = {look.invisible ? L' ' : static_cast<wchar_t>(Cp437Glyph(cell.ch)), L'\0'};
  cchar_t cc;
  setcchar(&cc, text, look.attrs, look.pair, nullptr);
  // The bottom-right cell reports an error (the cursor cannot move on) but is drawn.
  mvadd_wch(row - 1, column - 1, &cc);
}

// Blanks the whole terminal in light grey on black, beyond the grid too.
void TerminalDisplay::Blank() {
  const Look look = LookOf(0x07);
  bkgdset(static_cast<chtype>(look.attrs) | COLOR_PAIR(look.pair) | ' ');
  erase();
  bkgdset(' ');  // a background left set would tint every cell drawn with pair 0
}

void TerminalDisplay::PlaceCursor(const ScreenState& screen) {
  const int visible = screen.CursorVisible() ? 1 : 0;
  // Open sets cursorVisible_ to -1, which matches neither value, so the first call sets the cursor
  // in any case.
  if (visible != cursorVisible_) {
    curs_set(visible);
    cursorVisible_ = visible;
  }
  // With the cursor hidden, curses need not move it about after each update.
  leaveok(stdscr, visible ? FALSE : TRUE);
  if (visible) {
    const int column = screen.area.left + screen.cursorX - 1;
    const int row = screen.area.top + screen.cursorY - 1;
    if (column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows) {
      // Drawing cells moves the curses cursor, so this has to come after them and just before
      // refresh.
      move(row - 1, column - 1);
    }
  }
}

void TerminalDisplay::Present(const ScreenState& screen) {
  if (term_ == nullptr) return;
  // Most calls come from the idle key poll with nothing changed: no curses call at all.
  if (shownValid_ && screen.changes == shownChanges_ && screen.bells == bellsRung_ &&
      !g_resized.load(std::memory_order_relaxed)) {
    return;
  }
  CheckSize();
  if (screen.bells < bellsRung_) bellsRung_ = screen.bells;  // the grid was reset
  // Several bells since the last call give one beep: going from 2 to 5 rings once.
  const bool ring = screen.bells > bellsRung_;
  bellsRung_ = screen.bells;
  if (lines_ < kScreenRows || columns_ < kScreenColumns) {
    // shownValid_ is false while the notice is up, so Present doesn't return early and bells still
    // sound.
    ShowNotice();
    if (ring) beep();
    return;
  }
  const bool monochrome = screen.mode == VideoMode::kMonochrome;
  if (monochrome != monochrome_) {
    monochrome_ = monochrome;
    // The same attribute looks different in the other mode, so unchanged cells must be redrawn
    // too.
    shownValid_ = false;
  }
  if (noticeShown_) {
    // The notice can lie outside the 80 x 25 grid, where redrawing cells would not remove it.
    Blank();
    noticeShown_ = false;
    shownValid_ = false;
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
      const Cell cell = screen.cells[i];
      if (shownValid_ && shown_[i] == cell) continue;
      DrawCell(column, row, cell);
      shown_[i] = cell;
    }
  }
  shownValid_ = true;
  shownChanges_ = screen.changes;
  PlaceCursor(screen);
  refresh();
  if (ring) beep();
}

void TerminalDisplay::Restore() {
  if (term_ == nullptr) return;
  // curs_set and endwin act on the current curses screen, so this one is selected first; delscreen
  // must wait until endwin is done with it.
  set_term(term_);
  curs_set(1);
  endwin();
  delscreen(term_);
  // With the pointer cleared, a second call, such as the destructor's after an explicit Restore,
  // does nothing.
  term_ = nullptr;
  std::fflush(stdout);
}

}  // namespace klv
