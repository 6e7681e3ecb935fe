/*
 * Answers IsTerminal on POSIX by asking isatty about the chosen standard stream's descriptor.
 */
#include <unistd.h>

#include "platform/os/terminal.h"

namespace orvida::os {

bool IsTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::kError ? STDERR_FILENO : STDOUT_FILENO) == 1;
}

}  // namespace orvida::os
