#include "ui/file_picker.h"

#include <algorithm>
#include <vector>

#include "platform/dos_names.h"
#include "platform/machine.h"
#include "platform/screen.h"
#include "ui/screen_helpers.h"
#include "ui/windows.h"

namespace klv {

namespace {

using PickerEntry = std::string;
using PickerList = std::vector<PickerEntry>;

constexpr int kMinInnerWidth = 13;
constexpr int kLastListRow = 21;
constexpr std::uint8_t kDownCode = 80;
constexpr std::uint8_t kUpCode = 72;

struct Listing {
  bool ok = false;
  PickerList entries;
};

// Matching files first, then the plain subdirectories, each in the order
// the directory search gives them.
Listing ListDirectory(std::string_view dirText, std::string_view pattern) {
  Listing listing;
  FindSearch search;
  FindEntry found;
  const std::string dir(dirText);
  DosError e = Drives().FindFirst(dir + std::string(pattern), attr::kArchive, search, found);
  for (; e == DosError::kNone; e = Drives().FindNext(search, found)) listing.entries.emplace_back(found.name);
  if (e != DosError::kNoMoreFiles) return listing;

  e = Drives().FindFirst(dir + "*.*", attr::kDirectory, search, found);
  if (e != DosError::kNone) return listing;
  for (; e == DosError::kNone; e = Drives().FindNext(search, found)) {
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

// The bar's key loop; returns the index (from 0) of the entry under the bar.
std::size_t RunKeyLoop(const PickerWindow& w, PickerList& list) {
  const int count = static_cast<int>(list.size());
  const std::uint8_t barAttr = TextAttribute(0, 7);
  int barLine = 1;
  int selected = 1;
  for (;;) {
    HideCursor();
    WriteOnWindowLine(barLine, 2, EntryDisplayText(list[static_cast<std::size_t>(selected - 1)]));
    SetCellAttributes(w.row + barLine, w.column + 1, 1, kPickerBarColumns, barAttr);
    std::uint8_t code = ReadKey();
    if (code == 0) code = ReadKey();
    SetCellAttributes(w.row + barLine, w.column + 1, 1, kPickerBarColumns, w.attr);
    bool done = false;
    switch (code) {
      case kDownCode:
        ++barLine;
        ++selected;
        break;
      case kUpCode:
        --barLine;
        --selected;
        break;
      case key::kEsc:
        list[static_cast<std::size_t>(selected - 1)].clear();
        done = true;
        break;
      case key::kEnter:
        done = true;
        break;
      default:
        break;
    }
    if (barLine > w.shownLines) {
      barLine = w.shownLines;
      if (selected <= count) {
        ScrollListArea(w.column, w.row, w.shownLines, w.attr, true);
      } else {
        selected = count;
      }
    }
    if (barLine < 1) {
      barLine = 1;
      if (selected >= 1) {
        ScrollListArea(w.column, w.row, w.shownLines, w.attr, false);
      } else {
        selected = 1;
      }
    }
    if (done) break;
  }
  ShowCursor();
  return static_cast<std::size_t>(selected - 1);
}

// Shows one listing and returns the entry chosen (empty after Esc).
PickerEntry ShowListing(std::string_view dirText, PickerList& list, int background, int foreground,
                        int column, int row) {
  const int count = static_cast<int>(list.size());
  PickerWindow w;
  w.column = column;
  w.row = row;
  w.shownLines = std::clamp(count, 1, std::max(1, kLastListRow - row));
  w.attr = TextAttribute(foreground, background);
  // Wide enough for the directory, but the frame stays inside the screen.
  const int widest = std::max(kMinInnerWidth, kScreenColumns - column - 2);
  const int inner = std::clamp(static_cast<int>(dirText.size()), kMinInnerWidth, widest);

  const int windows = OpenWindowCount();
  OpenFramedWindow(row, column, w.shownLines + 2, inner + 3, w.attr, w.attr, 3, 8, 2, 2);
  WriteFrameTitle(2, w.attr, FitPickerTitle(dirText, inner));
  if (count > w.shownLines) WriteFrameTitle(5, w.attr, kMoreFilesTitle);
  for (int i = 1; i <= w.shownLines; ++i) {
    WriteOnWindowLine(i, 2, EntryDisplayText(list[static_cast<std::size_t>(i - 1)]));
  }
  const std::size_t chosen = RunKeyLoop(w, list);
  CloseWindowOpenedSince(windows);
  return list[chosen];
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

std::string FitPickerTitle(std::string_view dirText, int maxWidth) {
  const std::size_t width = static_cast<std::size_t>(std::max(maxWidth, 4));
  if (dirText.size() <= width) return std::string(dirText);
  return "..." + std::string(dirText.substr(dirText.size() - (width - 3)));
}

void ScrollListArea(int column, int row, int shownLines, std::uint8_t fillAttr, bool up) {
  const ScreenRect rect{column + 1, row + 1, column + kPickerBarColumns, row + shownLines};
  if (up) {
    ScrollUp(rect, 1, fillAttr);
  } else {
    ScrollDown(rect, 1, fillAttr);
  }
}

std::optional<std::string> PickFile(std::string_view mask, int background, int foreground, int column, int row) {
  const DosPathParts parts = SplitDosPath(Drives().ExpandPath(mask));
  // Kept whole however deep: a cut directory text names another directory.
  std::string dirText = parts.dir;
  const std::string pattern = parts.name + parts.ext;

  for (;;) {
    Listing listing = ListDirectory(dirText, pattern);
    if (!listing.ok) return std::nullopt;
    const PickerEntry entry = ShowListing(dirText, listing.entries, background, foreground, column, row);
    if (entry.empty()) return std::nullopt;
    std::string full = Drives().ExpandPath(dirText + entry);
    if (!full.empty() && full.back() == '\\') {
      dirText = std::move(full);
      continue;
    }
    return full;
  }
}

}  // namespace klv
