/*
 * Looks a variable up by its exact name; an unset one reads as empty.
 */
#include "platform/runtime/machine.h"

namespace klv {

std::string Environment::Get(const std::string& name) const {
  auto it = variables.find(name);
  return it == variables.end() ? std::string() : it->second;
}

}  // namespace klv
