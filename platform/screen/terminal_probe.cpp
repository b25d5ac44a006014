/*
 * Checks both standard streams and the terminfo entry, stopping at the first failure, and returns
 * an empty string when all pass.
 */
#include "platform/screen/terminal_probe.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

namespace klv {

namespace {

bool HasString(const char* capability) {
  const char* value = tigetstr(capability);
  // Terminfo answers null for an absent capability and -1 for a name that is no string capability.
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

std::string TermName() {
  const char* term = std::getenv("TERM");
  return term == nullptr ? std::string() : std::string(term);
}

}  // namespace

std::string TerminalUnfitReason() {
  if (!isatty(STDIN_FILENO)) return "the standard input is not a terminal";
  if (!isatty(STDOUT_FILENO)) return "the standard output is not a terminal";
  int status = 0;
  // With a status pointer setupterm returns its failure; with null it would print a message and
  // exit.
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return "the terminal type is unknown (TERM)";
  // Without cursor addressing (TERM=dumb) the whole screen would come out
  // as one long line.
  const bool addressable = HasString("cup");
  del_curterm(cur_term);
  if (!addressable) return "the terminal type cannot place the cursor (TERM=" + TermName() + ")";
  return {};
}

}  // namespace klv
