/*
 * Returns the standard C++ streams themselves, which pass UTF-8 bytes through unchanged.
 */
#include <iostream>

#include "platform/os/console.h"

namespace orvida::os {

std::ostream& StandardOutput() { return std::cout; }

std::ostream& StandardError() { return std::cerr; }

}  // namespace orvida::os
