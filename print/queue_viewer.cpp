#include "print/queue_viewer.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/screen.h"
#include "print/spooler_client.h"
#include "ui/screen_helpers.h"
#include "ui/text_helpers.h"
#include "ui/windows.h"

namespace klv {

namespace {

constexpr int kLeft = 3;
constexpr int kWidth = 72;
constexpr int kPassMs = 1000;
constexpr std::string_view kTitle = "[ Contents of DOS Print Queue ]";

void ShowQueuePass(const SpoolerStatus& queue) {
  const int queued = queue.count;
  const QueueWindowLayout layout = LayoutQueueWindow(queued);
  // A refused window must not take the menu's window with it when this one goes.
  const FramedWindow window(layout.top, kLeft, layout.height, kWidth, TextAttribute(15, 1), TextAttribute(14, 1));
  WriteFrameTitle(2, TextAttribute(14, 1), kTitle);
  HideCursor();
  // A name of the full 64 characters reaches the last column: written as
  // ordinary output it would wrap and scroll the first line away.
  for (int i = 1; i <= layout.names; ++i) {
    WriteOnWindowLine(i, 2, QueueLine(i, queue.names[static_cast<std::size_t>(i - 1)].View()));
  }
  if (layout.more > 0) WriteAt(2, layout.names + 1, MoreFilesLine(layout.more));
  // A key pressed meanwhile ends the viewer at the next pass.
  Delay(kPassMs);
}

}  // namespace

QueueWindowLayout LayoutQueueWindow(int queued) {
  QueueWindowLayout layout;
  const int lines = std::clamp(queued, 0, kQueueViewerMaxLines);
  layout.height = lines + 2;
  // The shadow takes the row below the frame.
  layout.top = std::min(kQueueViewerTop, kScreenRows - layout.height);
  layout.names = queued > kQueueViewerMaxLines ? kQueueViewerMaxLines - 1 : lines;
  layout.more = queued - layout.names;
  return layout;
}

std::string QueueLine(int number, std::string_view name) {
  return IntToText(static_cast<std::int16_t>(number), 2) + " = " + std::string(name);
}

std::string MoreFilesLine(int more) { return "... and " + std::to_string(more) + " more"; }

void ShowPrintQueue(SpoolerStatus& status, const std::function<void()>& refreshPanel) {
  status = ReadSpoolerStatus();
  if (status.installed) {
    for (;;) {
      const SpoolerStatus queue = ReadSpoolerStatus();
      if (queue.count == 0 || KeyPressed()) break;
      ShowQueuePass(queue);
      refreshPanel();
      Spooler().ReleaseQueue();
      ShowCursor();
    }
  }
  // The key that ended the viewer reaches nothing else, both bytes of an
  // extended key included.
  if (KeyPressed() && ReadKey() == 0) ReadKey();
}

}  // namespace klv
