#pragma once
// File names in klv-convert's messages, one message a line: a name is written as it is, unless it
// holds a control character (a newline would break the line, an escape would reach the
// terminal); such a name is written in double quotes with C escapes, as
// `ls --quoting-style=c` writes it: "A\nB.BAS".

#include <string>
#include <string_view>

namespace klv {

// A control character (below 0x20, or DEL) anywhere in name.
bool NeedsEscapes(std::string_view name);

// The name standing alone in a message: GAME.BAS, or "A\nB.BAS".
std::string NameInMessage(std::string_view name);

// The name where a message puts it in double quotes: "GAME.BAS", or "A\nB.BAS" all the same.
std::string QuotedInMessage(std::string_view name);

}  // namespace klv

namespace klv {

// One line for standard error as command-line tools write it: "PROGRAM: FILE: reason", or
// "PROGRAM: reason" without a file. The file is written as NameInMessage writes it.
std::string ToolMessage(std::string_view program, std::string_view file, std::string_view reason);
std::string ToolMessage(std::string_view program, std::string_view reason);

}  // namespace klv
