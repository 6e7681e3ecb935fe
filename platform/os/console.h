#pragma once

#include <ostream>

// The program's standard output and standard error as streams whose UTF-8 text reaches the
// user in the right characters. On POSIX they are std::cout and std::cerr. On Windows, text for
// a console is written as UTF-16 (WriteConsoleW), since a console shows narrow text in its own
// code page; text for a pipe or a file is written as the UTF-8 bytes it is, with no "\n" made
// "\r\n", so that what a program reads from us or a file keeps is the same on both systems.
namespace orvida::os {

// Buffered; flushed when the program ends.
std::ostream& StandardOutput();
// Flushed after every output operation, as std::cerr is.
std::ostream& StandardError();

}  // namespace orvida::os
