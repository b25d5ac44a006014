#include "cli/message_names.h"

#include <algorithm>

namespace klv {

namespace {

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// In double quotes: the backslash and the double quote escaped too, so that the quoted form reads
// back as exactly one name.
std::string CQuoted(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    switch (c) {
      case '\a': quoted += "\\a"; break;
      case '\b': quoted += "\\b"; break;
      case '\t': quoted += "\\t"; break;
      case '\n': quoted += "\\n"; break;
      case '\v': quoted += "\\v"; break;
      case '\f': quoted += "\\f"; break;
      case '\r': quoted += "\\r"; break;
      case '\\': quoted += "\\\\"; break;
      case '"': quoted += "\\\""; break;
      default:
        if (IsControl(c)) {
          const auto byte = static_cast<unsigned char>(c);
          quoted += '\\';
          quoted += static_cast<char>('0' + (byte >> 6));
          quoted += static_cast<char>('0' + ((byte >> 3) & 7));
          quoted += static_cast<char>('0' + (byte & 7));
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

}  // namespace

bool NeedsEscapes(std::string_view name) { return std::any_of(name.begin(), name.end(), IsControl); }

std::string NameInMessage(std::string_view name) { return NeedsEscapes(name) ? CQuoted(name) : std::string(name); }

std::string QuotedInMessage(std::string_view name) {
  if (NeedsEscapes(name)) return CQuoted(name);
  // Appended piece by piece: g++ 12 warns of an overlap (-Wrestrict) that "\"" + name + "\"" cannot have.
  std::string quoted(1, '"');
  quoted += name;
  quoted += '"';
  return quoted;
}

}  // namespace klv

namespace klv {

std::string ToolMessage(std::string_view program, std::string_view file, std::string_view reason) {
  std::string line(program);
  line += ": ";
  line += NameInMessage(file);
  line += ": ";
  line += reason;
  return line;
}

std::string ToolMessage(std::string_view program, std::string_view reason) {
  std::string line(program);
  line += ": ";
  line += reason;
  return line;
}

}  // namespace klv
