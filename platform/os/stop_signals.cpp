/*
 * Turns a recorded stop request into what callers show or return: an Interrupted exception thrown
 * at a stop point, a name for messages, and a shell-style exit status.
 */
#include "platform/os/stop_signals.h"

namespace orvida::os {

void ThrowIfStopRequested() {
  const StopRequest request = PendingStop();
  if (request != StopRequest::kNone) {
    throw Interrupted("se ha interrumpido (" + DescribeStop(request) + ")", request);
  }
}

std::string DescribeStop(StopRequest request) {
  switch (request) {
    case StopRequest::kInterrupt:
      return "Ctrl+C";
    case StopRequest::kTerminate:
      return "una petición de terminar";
    case StopRequest::kNone:
      break;
  }
  return "ninguna";
}

// On POSIX systems SIGINT is 2 and SIGTERM is 15, which gives 130 and 143.
int StopExitCode(StopRequest request) {
  // The shells' convention for a process ended by a signal: 128 plus its number.
  switch (request) {
    case StopRequest::kInterrupt:
      return 130;
    case StopRequest::kTerminate:
      return 143;
    case StopRequest::kNone:
      break;
  }
  return 0;
}

}  // namespace orvida::os
