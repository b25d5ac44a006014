#pragma once
// The live status panel of the main window and the date and time texts it
// keeps (the page headers of a print job read them too).

namespace klv {

// Polled by the main menu while no key is waiting (and by the queue viewer
// between its passes): rebuilds the clock texts every time, and redraws the
// panel once per change of the clock's second.
void RefreshStatusPanel();
void UpdateDateTexts();
void UpdateTimeText();
void CheckPrinterReady();

}  // namespace klv
