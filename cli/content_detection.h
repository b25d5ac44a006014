#pragma once
// Programs found by their bytes in a walk, whatever their names: a file's first byte is read,
// and only a file that starts as a program does (0xFF, 0xFE) is read further and judged whole
// (convert/content_check.h).

#include "convert/content_check.h"

namespace klv {

// The regular file name in the directory open at dirFd, opened without following a link. A file
// that cannot be read is no program that can be converted.
ContentKind JudgeFileAt(int dirFd, const char* name);

}  // namespace klv
