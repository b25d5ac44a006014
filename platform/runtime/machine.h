#pragma once
// What DOS tells a program about where it runs: its version, the program's
// own path and the environment variables. main builds one; a test, its own.

#include <map>
#include <string>

namespace klv {

struct Environment {
  int dosMajor = 5;
  int dosMinor = 0;
  std::string programPath = "Z:\\KLV.EXE";      // what DOS 3+ puts behind the environment
  std::map<std::string, std::string> variables;  // upper-case names
  std::string Get(const std::string& name) const;
};

}  // namespace klv
