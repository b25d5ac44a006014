#pragma once
// The P command, and what a conversion job does in Print mode: the print
// file named for the spooler, the printer codes around the pages, each line
// laid out by the page formatter, and the file submitted once it is closed.

#include <string_view>

#include "platform/counted_string.h"

namespace klv {

// Key P on the main menu: ignored while no spooler is installed; otherwise
// the file choice, then the job in Print mode.
void PrintCommand();

// The job's print-mode points.
// The print file's bare name, free in the directory of the program printed.
CountedString<255> PrintOutputName(std::string_view sourceDir);
// A tokenized program: the set-up codes, then the decoding loop.
void PrintTokenized();
// A program that is text already (the source is closed): its lines laid out
// from a fresh text reader, and the file submitted.
void PrintPlainText();
// One decoded line with its CR LF.
void PrintDecodedLine();
// The end of a tokenized program: reset codes, files closed, submitted.
void FinishPrintJob();

}  // namespace klv
