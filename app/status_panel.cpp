#include "app/status_panel.h"

namespace klv {

// Bodies land with the main screen; declared now so the queue viewer links.
void RefreshStatusPanel() {}
void UpdateDateTexts() {}
void UpdateTimeText() {}
void CheckPrinterReady() {}

}  // namespace klv
