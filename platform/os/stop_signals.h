#pragma once

#include <string>

#include "platform/os/error.h"

// How the user stops this program from outside its windows: Ctrl+C in its terminal, or a request
// to terminate (a session ending, `kill`). By default either ends the process at once, possibly
// in the middle of writing a table; a program that must not stop half way catches them instead,
// so that its work notices the request at its next stop point and puts things back in order.
// A POSIX system delivers these as SIGINT and SIGTERM; a Windows port implements the same with
// SetConsoleCtrlHandler (CTRL_C_EVENT, and CTRL_BREAK/CLOSE/LOGOFF/SHUTDOWN_EVENT).
namespace orvida::os {

enum class StopRequest {
  kNone,
  kInterrupt,  // Ctrl+C (SIGINT)
  kTerminate,  // a request to terminate (SIGTERM)
};

// Thrown at a stop point once a stop was requested: the work ends there. The message says what
// was stopped and what was put back.
class Interrupted : public Error {
 public:
  Interrupted(const std::string& message, StopRequest request)
      : Error(message), request_(request) {}
  StopRequest request() const { return request_; }

 private:
  StopRequest request_;
};

// From here on, Ctrl+C and a request to terminate no longer end the process: they are recorded
// for PendingStop. Calling it again changes nothing, except that it starts a new piece of work
// for MarkWorkSettled.
void CatchStopRequests();

// Says that the work begun after CatchStopRequests has ended, done or stopped with everything
// put back. Where the system ends the process as soon as its stop handler returns (a console
// window closed, a logoff or shutdown on Windows), the handler waits for this, a few seconds at
// most, so that a stop in the middle of writing tables still puts them back; elsewhere it does
// nothing.
void MarkWorkSettled();

// The first stop requested since CatchStopRequests (or ClearStopRequest); kNone when none. Safe
// from any thread.
StopRequest PendingStop();

// Throws Interrupted ("se ha interrumpido (Ctrl+C)") when a stop was requested.
void ThrowIfStopRequested();

// Forgets the recorded request, for work that has handled it and goes on.
void ClearStopRequest();

// Writes to a closed pipe or socket fail with an error the stream keeps, instead of ending the
// process (a POSIX system's SIGPIPE is ignored; Windows needs nothing).
void IgnoreBrokenPipe();

// How a stop is named in messages: "Ctrl+C", "una petición de terminar".
std::string DescribeStop(StopRequest request);

// The exit status of a process stopped by `request`, as shells report a process ended by the
// signal: 130 for Ctrl+C, 143 for a request to terminate, 0 for none.
int StopExitCode(StopRequest request);

}  // namespace orvida::os
