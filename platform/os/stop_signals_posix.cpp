#include <atomic>
#include <csignal>

#include "platform/os/stop_signals.h"

namespace orvida::os {
namespace {

// The signal number of the first request; lock-free, so the handler may set it.
std::atomic<int> pending{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RecordStop(int signal_number) {
  int none = 0;
  pending.compare_exchange_strong(none, signal_number);
}

}  // namespace

void CatchStopRequests() {
  struct sigaction action {};
  action.sa_handler = RecordStop;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes resume: the work notices the request at its next stop point.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// A signal handler returns to the work, which reaches its stop point on its own time.
void MarkWorkSettled() {}

StopRequest PendingStop() {
  switch (pending.load()) {
    case SIGINT:
      return StopRequest::kInterrupt;
    case SIGTERM:
      return StopRequest::kTerminate;
    default:
      return StopRequest::kNone;
  }
}

void ClearStopRequest() { pending.store(0); }

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace orvida::os
