/*
 * Passes on main()'s arguments after the program name, and environment values, as the bytes the
 * system gave.
 */
#include <cstdlib>

#include "platform/os/command_line.h"

namespace orvida::os {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and argv + 1 would lie past argv + argc.
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace orvida::os
