#pragma once
// The state of one run of the program: the live settings record, the run
// paths, the status panel's clock texts and memory, and the spooler status
// it last read. Start-up makes one and hands it to the main menu; nothing
// keeps it anywhere else.

#include <string>

#include "platform/drives/dos_drives.h"
#include "platform/paper/system_paper.h"
#include "platform/runtime/machine.h"
#include "platform/spooler/spooler.h"
#include "platform/screen/ui_context.h"
#include "print/settings_record.h"
#include "print/spooler_client.h"

namespace klv {

inline constexpr int kNoSecond = -1;

// What the program's parts work with: the screen and keys, the drives, the
// print system, the paper a listing is drawn on without one, and the
// environment. main builds it from the real machine; a test builds its own.
struct AppContext {
  UiContext& ui;
  DosDrives& drives;
  PrintSpooler& spooler;
  PrinterPort& printer;
  Environment& environment;
  SystemPaper& paper;
};

struct AppState {
  SettingsRecord settings;
  // The record as the settings file holds it.
  SettingsRecord savedSettings;
  // Run paths and start-up.
  std::string settingsPath;
  std::string startDir;
  std::string programPath;
  std::string programDir;
  int savedCursorX = 1;
  int savedCursorY = 1;
  // Clock texts, rebuilt at every poll of the status panel.
  std::string weekdayText;
  std::string dateText;
  std::string longDateText;
  std::string timeText;
  std::string amPmText;
  // Status panel.
  int currentSecond = kNoSecond;
  int lastShownSecond = kNoSecond;
  bool printerReady = false;
  // The spooler as the panel's last redraw (or the queue viewer) read it.
  SpoolerStatus spooler;
};

}  // namespace klv
