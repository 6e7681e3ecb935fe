#pragma once

#include <optional>
#include <string>
#include <vector>

// What a program receives from whoever started it, as UTF-8 text: its arguments and its
// environment. A POSIX system hands both over as the bytes they were given (UTF-8 here);
// Windows hands a narrow main() its arguments in the ANSI code page, which cannot hold every
// name (a document of José's on a Greek system), so the Windows port reads the wide command
// line and the wide environment instead.
namespace orvida::os {

// The arguments after the program's name, one string each, as main() received them
// (`argc`, `argv`) or, on Windows, as CommandLineToArgvW splits the process's command line.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The value of the environment variable `name` (ASCII), or nothing when it is not set.
std::optional<std::string> EnvironmentVariable(const char* name);

}  // namespace orvida::os
