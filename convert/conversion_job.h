#pragma once
// One user command on one chosen BASIC program: in Convert mode its text
// takes the program's name and the tokenized file stays as NAME.KLV; in
// Print mode the same steps lay it out into a print file for the spooler.

#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace klv {

// Runs the whole job on the program at path in the current JobMode. Every
// outcome is shown on the screen; failing file services end the program.
void ConversionJob(std::string_view path);
// The loop over the line records of a tokenized program, with its progress
// window and its finishing step.
void ConvertTokenized();

// The job's files, for the print mode's steps.
void WriteOutputText(std::string_view text);
// Where the page formatter appends; FlushIfFull after each use.
std::string& OutputSink();
void FlushIfFull();
void CloseSourceFile();
void CloseOutputFile();
// Closes the output and erases it: nothing of it remains.
void DiscardOutput();
// A failing file service during the job: the partial output is erased, since
// it could only stand in the way of the next try, and the program ends with
// the run time's report.
[[noreturn]] void AbandonJob(DosError error, std::string_view location);

}  // namespace klv
