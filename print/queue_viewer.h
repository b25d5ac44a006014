#pragma once
// The print queue viewer (key I): the spooler's queue in a window, read
// again every second until the queue is empty or a key is pressed.

#include <functional>
#include <string>
#include <string_view>

#include "platform/spooler/spooler.h"
#include "platform/screen/ui_context.h"
#include "print/spooler_client.h"

namespace klv {

// status: the spooler status the status panel keeps, read afresh on entry;
// refreshPanel runs between two passes, once the window is closed.
void ShowPrintQueue(UiContext& ui, PrintSpooler& spooler, SpoolerStatus& status,
                    const std::function<void()>& refreshPanel);

// Where the window stands for a number of queued files. It sits at row 12;
// a longer queue moves it up so that it and its shadow stay on the screen,
// and beyond kQueueViewerMaxLines files the last line counts the rest.
inline constexpr int kQueueViewerTop = 12;
inline constexpr int kQueueViewerMaxLines = 21;
struct QueueWindowLayout {
  int top = kQueueViewerTop;
  int height = 2;      // frame included
  int names = 0;       // queued names listed
  int more = 0;        // files counted on the last line instead (0: no such line)
};
QueueWindowLayout LayoutQueueWindow(int queued);

// " 1 = C:\PROGS\KLV$4653.LST"
std::string QueueLine(int number, std::string_view name);
std::string MoreFilesLine(int more);

}  // namespace klv
