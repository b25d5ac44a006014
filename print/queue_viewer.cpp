#include "print/queue_viewer.h"

#include <algorithm>

#include "platform/screen/screen.h"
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

void ShowQueuePass(UiContext& ui, const SpoolerStatus& queue) {
  const int queued = queue.count;
  const QueueWindowLayout layout = LayoutQueueWindow(queued);
  // A refused window must not take the menu's window with it when this one goes.
  const FramedWindow window(ui, layout.top, kLeft, layout.height, kWidth, TextAttribute(15, 1), TextAttribute(14, 1));
  WriteFrameTitle(ui, 2, TextAttribute(14, 1), kTitle);
  HideCursor(ui);
  // A name of the full 64 characters reaches the last column: written as
  // ordinary output it would wrap and scroll the first line away.
  for (int i = 1; i <= layout.names; ++i) {
    WriteOnWindowLine(ui, i, 2, QueueLine(i, queue.names[static_cast<std::size_t>(i - 1)].View()));
  }
  if (layout.more > 0) WriteAt(ui, 2, layout.names + 1, MoreFilesLine(layout.more));
  // A key pressed meanwhile ends the viewer at the next pass.
  ui.Delay(kPassMs);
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

void ShowPrintQueue(UiContext& ui, PrintSpooler& spooler, SpoolerStatus& status,
                    const std::function<void()>& refreshPanel) {
  status = ReadSpoolerStatus(spooler);
  if (status.installed) {
    for (;;) {
      const SpoolerStatus queue = ReadSpoolerStatus(spooler);
      if (queue.count == 0 || ui.KeyPressed()) break;
      ShowQueuePass(ui, queue);
      refreshPanel();
      spooler.ReleaseQueue();
      ShowCursor(ui);
    }
  }
  // The key that ended the viewer reaches nothing else, both bytes of an
  // extended key included.
  if (ui.KeyPressed() && ui.ReadKey() == 0) ui.ReadKey();
}

}  // namespace klv
