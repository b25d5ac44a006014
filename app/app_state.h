#pragma once
// The globals of start-up and the main screen: the live settings record,
// the run paths, the clock texts and the status panel's memory. One record,
// so that tests can put everything back with ResetAppState().

#include <cstdint>

#include "app/settings_record.h"
#include "platform/counted_string.h"

namespace klv {

inline constexpr int kNoSecond = -1;

struct AppState {
  SettingsRecord Settings;
  // Run paths and start-up.
  CountedString<79> SettingsPath;
  CountedString<67> StartDir;
  CountedString<79> ProgramPath;
  CountedString<67> ProgramDir;
  int SavedCursorX = 1;
  int SavedCursorY = 1;
  // Clock texts.
  CountedString<9> WeekdayText;
  CountedString<255> DateText;
  CountedString<30> LongDateText;
  CountedString<12> TimeText;
  CountedString<2> AmPmText;
  // Status panel.
  int CurrentSecond = kNoSecond;
  int LastShownSecond = kNoSecond;
  bool PrinterReady = false;
  // Main menu.
  CountedString<79> FileMask;
  CountedString<79> ChosenPath;
};

AppState& AppGlobals();
void ResetAppState();

}  // namespace klv
