#pragma once
// The directory-browsing file picker: a framed list of the matching files
// of one directory followed by its subdirectories; Enter on a directory
// lists that one, Enter on a file chooses it, Esc gives up.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/dos_drives.h"
#include "platform/screen/ui_context.h"

namespace klv {

inline constexpr std::string_view kMoreFilesTitle = "[More Files]";
inline constexpr int kPickerBarColumns = 14;

// Names a listing shows among its matching files though no file has them
// (yet): given the directory's text and the matching names.
using MoreEntries =
    std::function<std::vector<std::string>(std::string_view dir, const std::vector<std::string>& matching)>;

// The full path of the chosen file; nothing after Esc or when a directory
// cannot be listed. Never changes the current directory.
std::optional<std::string> PickFile(UiContext& ui, DosDrives& drives, std::string_view mask, int background,
                                    int foreground, int column, int row, const MoreEntries& more = {});

// Scrolls the first 14 columns of the shown lines one line up or down.
void ScrollListArea(UiContext& ui, int column, int row, int shownLines, std::uint8_t fillAttr, bool up);

// The pieces of a listing, kept apart so they can be checked one by one.
// A subdirectory is listed only with the directory bit alone; "." never.
bool ListsAsDirectory(const FindEntry& entry);
// "GAME.BAS" shows as "GAME    .BAS"; a directory entry ("SUB\") unchanged.
std::string EntryDisplayText(std::string_view entry);

}  // namespace klv
