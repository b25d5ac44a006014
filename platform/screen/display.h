#pragma once
// Where the screen grid is shown. The terminal backend draws the grid's
// changes with ncursesw; the headless backend shows nothing (tests read the
// grid itself).

#include "platform/screen/screen.h"

namespace klv {

class Display {
 public:
  virtual ~Display() = default;
  // Brings the visible picture up to date with the grid (called before the
  // program waits: key polls, key reads, delays).
  virtual void Present(const ScreenState& screen) = 0;
  // False on a terminal without colours: the program then runs in mode 7.
  virtual bool HasColour() const = 0;
  // Gives the terminal back to the user as it was before the start.
  virtual void Restore() = 0;
};

class HeadlessDisplay final : public Display {
 public:
  explicit HeadlessDisplay(bool colour = true) : colour_(colour) {}
  void Present(const ScreenState&) override { ++presents_; }
  bool HasColour() const override { return colour_; }
  void Restore() override { restored_ = true; }
  int Presents() const { return presents_; }
  bool Restored() const { return restored_; }

 private:
  bool colour_;
  int presents_ = 0;
  bool restored_ = false;
};

}  // namespace klv
