#pragma once
// DOS file and path names as text: 8.3 validity, wildcard masks, path
// expansion and splitting. Pure functions; no file system is touched.

#include <string>
#include <string_view>
#include <vector>

namespace klv {

// A character DOS allows in a file name (letters, digits and the punctuation
// DOS accepts). Bytes above 127 are refused: host names are UTF-8, and their
// bytes would show as unrelated code page 437 glyphs.
bool IsDosNameChar(char c);

// A name of one to eight characters, optionally a dot and one to three more.
// "." and ".." are not names; neither are wildcards.
bool IsValidDosName(std::string_view name);

// ASCII letters to upper case, everything else unchanged: the case DOS folds names and keys in.
constexpr char DosUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string DosUpper(std::string_view text);

// One path component as DOS keeps it: upper case, the base cut to eight
// characters and the extension to three, a trailing dot dropped
// ("klv$12345.lst" becomes "KLV$1234.LST"). "." and ".." stay as they are.
std::string NormalizeDosComponent(std::string_view component);

// The 11-character FCB form of a name or mask: base padded to 8, extension
// to 3, and a "*" widened to "?" up to the end of its field. "." and ".."
// keep their dots in the base.
std::string DosFcbName(std::string_view name);

// DOS wildcard matching: "?" matches any character (or none, at the end of a
// field), "*" matches the rest of its field, "*.*" matches every name, and a
// mask without a dot matches only names without an extension. Letters match
// without regard to case.
bool MatchesDosMask(std::string_view mask, std::string_view name);

// The drive letter a path names ("D:X" gives 'D', upper case), or
// currentDrive when it names none.
char DosPathDrive(std::string_view path, char currentDrive);

// The path's components after its drive; the first is empty when the path is
// absolute (starts with a backslash). Both "\" and "/" separate.
std::vector<std::string> DosPathComponents(std::string_view path);

// The full form of path: drive, colon, backslash and the directories from
// the root; "." and ".." resolved (".." at the root stays at the root); upper
// case; components cut to 8.3; a trailing backslash kept, and a root always
// ends with one. currentDir is the current directory of the drive the path
// names, as DOS reports it without the drive ("\" or "\PROGS\SUB").
std::string ExpandDosPath(std::string_view path, char currentDrive, std::string_view currentDir);

// The parts of a path: the directory up to and including its last backslash
// or colon, the name, and the extension from the name's last dot on
// (".BAS"). "." and ".." are names without an extension.
// Everything up to and including the last backslash or colon: the directory part of a DOS path
// (empty for a bare name).
std::string_view DosDirectoryPart(std::string_view path);

struct DosPathParts {
  std::string dir;
  std::string name;
  std::string ext;
};
DosPathParts SplitDosPath(std::string_view path);

}  // namespace klv
