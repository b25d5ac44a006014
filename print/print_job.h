#pragma once
// The P command: the file choice, then the conversion job into a print sink.

#include <string>

namespace klv {

// Key P on the main menu: ignored while no spooler is installed; otherwise
// the file choice, then the job printing it.
void PrintCommand();
// The job on the chosen program, its page counters reset already.
void PrintProgram(const std::string& path);

}  // namespace klv
