#include "ui/file_picker.h"

#include <algorithm>
#include <vector>

#include "platform/drives/dos_names.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/screen.h"
#include "ui/screen_helpers.h"
#include "ui/windows.h"

namespace klv {

namespace {

using PickerEntry = std::string;
using PickerList = std::vector<PickerEntry>;

constexpr int kMinInnerWidth = 13;
constexpr int kLastListRow = 21;

struct Listing {
  bool ok = false;
  PickerList entries;
};

// Matching files first, then the plain subdirectories, each in the order
// the directory search gives them.
Listing ListDirectory(DosDrives& drives, std::string_view dirText, std::string_view pattern, const MoreEntries& more) {
  Listing listing;
  FindSearch search;
  FindEntry found;
  const std::string dir(dirText);
  DosError e = drives.FindFirst(dir + std::string(pattern), attr::kArchive, search, found);
  for (; e == DosError::kNone; e = drives.FindNext(search, found)) listing.entries.emplace_back(found.name);
  if (e != DosError::kNoMoreFiles) return listing;
  if (more) {
    const std::vector<std::string> added = more(dir, listing.entries);
    listing.entries.insert(listing.entries.end(), added.begin(), added.end());
    if (!added.empty()) std::sort(listing.entries.begin(), listing.entries.end());
  }

  e = drives.FindFirst(dir + "*.*", attr::kDirectory, search, found);
  if (e != DosError::kNone) return listing;
  for (; e == DosError::kNone; e = drives.FindNext(search, found)) {
    if (ListsAsDirectory(found)) listing.entries.push_back(found.name + "\\");
  }
  // A listing with nothing in it has nothing to select.
  listing.ok = !listing.entries.empty();
  return listing;
}

struct PickerWindow {
  int column = 0;
  int row = 0;
  int shownLines = 0;
  std::uint8_t attr = 0;
};

// The widest display text (a directory of eight and three characters with
// its backslash): a line written over another is padded to it.
constexpr std::size_t kEntryColumns = 13;

// Where the bar stands: the entry under it and the window line it is on,
// both from 1, and the number of entries.
struct BarPlace {
  int selected = 1;
  int line = 1;
  int count = 0;
  int Top() const { return selected - line + 1; }
};

// The bar's place after a page or end key of the extended code; the window
// then shows the page from the bar's top entry.
BarPlace JumpedBar(BarPlace bar, int shownLines, std::uint8_t scanCode) {
  const int lastTop = std::max(bar.count - shownLines + 1, 1);
  int top = bar.Top();
  switch (scanCode) {
    case scan::kHome:
      bar.selected = top = 1;
      break;
    case scan::kEnd:
      bar.selected = bar.count;
      top = lastTop;
      break;
    case scan::kPgDn:
      bar.selected = std::min(bar.selected + shownLines, bar.count);
      top = std::min(top + shownLines, lastTop);
      break;
    case scan::kPgUp:
      bar.selected = std::max(bar.selected - shownLines, 1);
      top = std::max(top - shownLines, 1);
      break;
    default:
      return bar;
  }
  bar.line = bar.selected - top + 1;
  return bar;
}

void DrawPage(UiContext& ui, const PickerWindow& w, const PickerList& list, int top) {
  for (int i = 1; i <= w.shownLines; ++i) {
    std::string text = EntryDisplayText(list[static_cast<std::size_t>(top + i - 2)]);
    text.resize(kEntryColumns, ' ');
    WriteOnWindowLine(ui, i, 2, text);
  }
}

// "[More Files]" on the bottom frame line while entries lie below the
// window; the frame line alone once the last one is shown.
void ShowMoreFiles(UiContext& ui, const PickerWindow& w, bool more) {
  WriteFrameTitle(ui, 5, w.attr,
                  more ? std::string(kMoreFilesTitle)
                       : std::string(kMoreFilesTitle.size(), static_cast<char>(frame::kHorizontal)));
}

// Whether entries lie below the page that starts at entry top.
bool MoreBelow(const PickerWindow& w, int top, int count) { return top + w.shownLines - 1 < count; }

// The bar's key loop; returns the index (from 0) of the entry under the bar.
// moreShown: whether "[More Files]" stands on the frame as the loop starts.
std::size_t RunKeyLoop(UiContext& ui, const PickerWindow& w, PickerList& list, bool moreShown) {
  const std::uint8_t barAttr = TextAttribute(0, 7);
  BarPlace bar{1, 1, static_cast<int>(list.size())};
  for (;;) {
    HideCursor(ui);
    WriteOnWindowLine(ui, bar.line, 2, EntryDisplayText(list[static_cast<std::size_t>(bar.selected - 1)]));
    SetCellAttributes(ui, w.row + bar.line, w.column + 1, 1, kPickerBarColumns, barAttr);
    std::uint8_t code = ui.ReadKey();
    const bool extended = code == 0;
    if (extended) code = ui.ReadKey();
    SetCellAttributes(ui, w.row + bar.line, w.column + 1, 1, kPickerBarColumns, w.attr);
    bool done = false;
    switch (code) {
      case scan::kDown:
        ++bar.line;
        ++bar.selected;
        break;
      case scan::kUp:
        --bar.line;
        --bar.selected;
        break;
      case key::kEsc:
        list[static_cast<std::size_t>(bar.selected - 1)].clear();
        done = true;
        break;
      case key::kEnter:
        done = true;
        break;
      default:
        // Only the keys themselves: a typed letter of the same code is ignored.
        if (extended) {
          const BarPlace jumped = JumpedBar(bar, w.shownLines, code);
          if (jumped.Top() != bar.Top()) DrawPage(ui, w, list, jumped.Top());
          bar = jumped;
        }
        break;
    }
    if (bar.line > w.shownLines) {
      bar.line = w.shownLines;
      if (bar.selected <= bar.count) {
        ScrollListArea(ui, w.column, w.row, w.shownLines, w.attr, true);
      } else {
        bar.selected = bar.count;
      }
    }
    if (bar.line < 1) {
      bar.line = 1;
      if (bar.selected >= 1) {
        ScrollListArea(ui, w.column, w.row, w.shownLines, w.attr, false);
      } else {
        bar.selected = 1;
      }
    }
    const bool more = MoreBelow(w, bar.Top(), bar.count);
    if (more != moreShown) ShowMoreFiles(ui, w, more);
    moreShown = more;
    if (done) break;
  }
  ShowCursor(ui);
  return static_cast<std::size_t>(bar.selected - 1);
}

// Shows one listing and returns the entry chosen (empty after Esc).
PickerEntry ShowListing(UiContext& ui, std::string_view dirText, PickerList& list, int background,
                        int foreground, int column, int row) {
  const int count = static_cast<int>(list.size());
  PickerWindow w;
  w.column = column;
  w.row = row;
  w.shownLines = std::clamp(count, 1, std::max(1, kLastListRow - row));
  w.attr = TextAttribute(foreground, background);
  // Wide enough for the directory, but the frame stays inside the screen.
  const int widest = std::max(kMinInnerWidth, kScreenColumns - column - 2);
  const int inner = std::clamp(static_cast<int>(dirText.size()), kMinInnerWidth, widest);

  const FramedWindow window(ui, row, column, w.shownLines + 2, inner + 3, w.attr, w.attr);
  WriteFrameTitle(ui, 2, w.attr, FitEnd(dirText, static_cast<std::size_t>(inner)));
  const bool more = MoreBelow(w, 1, count);
  if (more) ShowMoreFiles(ui, w, true);
  DrawPage(ui, w, list, 1);
  return list[RunKeyLoop(ui, w, list, more)];
}

}  // namespace

bool ListsAsDirectory(const FindEntry& entry) {
  return entry.attributes == attr::kDirectory && entry.name != ".";
}

std::string EntryDisplayText(std::string_view entry) {
  if (!entry.empty() && entry.back() == '\\') return std::string(entry);
  const std::size_t dot = entry.rfind('.');
  std::string name(entry.substr(0, dot));
  if (name.size() < 8) name.append(8 - name.size(), ' ');
  if (dot != std::string_view::npos) name += entry.substr(dot);
  return name;
}

void ScrollListArea(UiContext& ui, int column, int row, int shownLines, std::uint8_t fillAttr, bool up) {
  const ScreenRect rect{column + 1, row + 1, column + kPickerBarColumns, row + shownLines};
  if (up) {
    ScrollUp(ui.Screen(), rect, 1, fillAttr);
  } else {
    ScrollDown(ui.Screen(), rect, 1, fillAttr);
  }
}

std::optional<std::string> PickFile(UiContext& ui, DosDrives& drives, std::string_view mask, int background,
                                    int foreground, int column, int row, const MoreEntries& more) {
  const DosPathParts parts = SplitDosPath(drives.ExpandPath(mask));
  // Kept whole however deep: a cut directory text names another directory.
  std::string dirText = parts.dir;
  const std::string pattern = parts.name + parts.ext;

  for (;;) {
    Listing listing = ListDirectory(drives, dirText, pattern, more);
    if (!listing.ok) return std::nullopt;
    const PickerEntry entry = ShowListing(ui, dirText, listing.entries, background, foreground, column, row);
    if (entry.empty()) return std::nullopt;
    std::string full = drives.ExpandPath(dirText + entry);
    if (!full.empty() && full.back() == '\\') {
      dirText = std::move(full);
      continue;
    }
    return full;
  }
}

}  // namespace klv
