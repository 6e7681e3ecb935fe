#pragma once

namespace orvida::os {

enum class StandardStream { kOutput, kError };

// True when `stream` goes to a terminal (a console on Windows), where a line can be drawn over
// again; false for a file, a pipe or nothing.
bool IsTerminal(StandardStream stream);

}  // namespace orvida::os
