/*
 * Names are compared by turning mask and name into 11-character FCB fields and matching them
 * position by position. Path expansion takes the drive off, splits the remainder at its separators
 * and builds a stack of directories that "." and ".." act on, cutting each component to 8.3 on the
 * way. No function keeps state between calls, so they can be called in any order.
 */
#include "platform/drives/dos_names.h"

#include <cstddef>

namespace klv {

namespace {

constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtLength = 3;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

// Only a letter before the colon makes a drive, so "1:X" names none and its colon stays part of
// the path.
bool HasDrive(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return false;
  const char c = DosUpper(path[0]);
  return c >= 'A' && c <= 'Z';
}

bool AllNameChars(std::string_view text) {
  for (char c : text) {
    if (!IsDosNameChar(c)) return false;
  }
  return true;
}

// One field of an FCB name: text padded with blanks, a "*" filling the rest
// with "?".
std::string FcbField(std::string_view text, std::size_t width) {
  std::string field;
  for (char c : text) {
    if (field.size() == width) break;
    if (c == '*') {
      field.append(width - field.size(), '?');
      break;
    }
    field += DosUpper(c);
  }
  field.append(width - field.size(), ' ');
  return field;
}

}  // namespace

bool IsDosNameChar(char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
  return kPunctuation.find(c) != std::string_view::npos;
}

bool IsValidDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  // The split is at the first dot and no later dot is a name character, so "A.B.C" fails on its
  // extension "B.C". A leading dot leaves an empty base and fails too.
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kBaseLength || !AllNameChars(base)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = name.substr(dot + 1);
  return !ext.empty() && ext.size() <= kExtLength && AllNameChars(ext);
}

std::string DosUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = DosUpper(c);
  return out;
}

std::string NormalizeDosComponent(std::string_view component) {
  if (IsDotEntry(component)) return std::string(component);
  const std::size_t dot = component.find('.');
  std::string out = DosUpper(component.substr(0, dot).substr(0, kBaseLength));
  if (dot != std::string_view::npos) {
    const std::string_view ext = component.substr(dot + 1).substr(0, kExtLength);
    if (!ext.empty()) {
      out += '.';
      out += DosUpper(ext);
    }
  }
  return out;
}

std::string DosFcbName(std::string_view name) {
  // Split at its first dot, ".." would have an empty base and "." as extension; kept whole, it
  // becomes ".." and nine blanks.
  if (IsDotEntry(name)) return FcbField(name, kBaseLength) + std::string(kExtLength, ' ');
  const std::size_t dot = name.find('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  return FcbField(name.substr(0, dot), kBaseLength) + FcbField(ext, kExtLength);
}

bool MatchesDosMask(std::string_view mask, std::string_view name) {
  const std::string m = DosFcbName(mask);
  const std::string n = DosFcbName(name);
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (m[i] != '?' && m[i] != n[i]) return false;
  }
  return true;
}

char DosPathDrive(std::string_view path, char currentDrive) {
  return HasDrive(path) ? DosUpper(path[0]) : currentDrive;
}

std::vector<std::string> DosPathComponents(std::string_view path) {
  if (HasDrive(path)) path.remove_prefix(2);
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (IsSeparator(c)) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // Pushed even when empty: "\A\" gives "", "A" and "", and an empty path gives one empty
  // component, so the result has at least one element.
  parts.push_back(part);
  return parts;
}

std::string ExpandDosPath(std::string_view path, char currentDrive, std::string_view currentDir) {
  const char drive = DosPathDrive(path, currentDrive);
  const std::string_view rest = HasDrive(path) ? path.substr(2) : path;
  std::vector<std::string> dirs;
  auto add = [&dirs](std::string_view component) {
    // Empty components come from leading, doubled or trailing separators and add no directory.
    if (component.empty() || component == ".") return;
    if (component == "..") {
      if (!dirs.empty()) dirs.pop_back();
      return;
    }
    dirs.push_back(NormalizeDosComponent(component));
  };
  // A relative path is laid over the current directory: with "\PROGS\SUB", the path "..\X" climbs
  // out of SUB and ends as "\PROGS\X".
  if (rest.empty() || !IsSeparator(rest.front())) {
    for (const std::string& c : DosPathComponents(currentDir)) add(c);
  }
  for (const std::string& c : DosPathComponents(rest)) add(c);

  std::string out{drive, ':', '\\'};
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    if (i > 0) out += '\\';
    out += dirs[i];
  }
  const bool trailing = !rest.empty() && IsSeparator(rest.back());
  // A root already ends in the backslash written after the drive, so adding one without
  // directories would double it.
  if (trailing && !dirs.empty()) out += '\\';
  return out;
}

std::string_view DosDirectoryPart(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
}

DosPathParts SplitDosPath(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  DosPathParts parts;
  std::string_view file = path;
  if (cut != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, cut + 1));
    file = path.substr(cut + 1);
  }
  // The last dot counts here, so "A.B.C" splits into "A.B" and ".C".
  const std::size_t dot = IsDotEntry(file) ? std::string_view::npos : file.rfind('.');
  parts.name = std::string(file.substr(0, dot));
  if (dot != std::string_view::npos) parts.ext = std::string(file.substr(dot));
  return parts;
}

}  // namespace klv
