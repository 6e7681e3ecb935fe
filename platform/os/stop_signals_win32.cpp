#include <windows.h>

#include <atomic>

#include "platform/os/stop_signals.h"

namespace orvida::os {
namespace {

// The first request; lock-free, since the console's handler runs on a thread of its own.
std::atomic<int> pending{static_cast<int>(StopRequest::kNone)};
static_assert(std::atomic<int>::is_always_lock_free);

// Signalled once the work has settled (MarkWorkSettled); created by CatchStopRequests.
std::atomic<HANDLE> settled{nullptr};

// How long a closing console, a logoff or a shutdown waits for the work to put things back:
// Windows ends the process about five seconds after such an event whatever its handler does.
constexpr DWORD kSettleWaitMs = 4000;

BOOL WINAPI RecordStop(DWORD event) {
  const StopRequest request =
      event == CTRL_C_EVENT ? StopRequest::kInterrupt : StopRequest::kTerminate;
  int none = static_cast<int>(StopRequest::kNone);
  pending.compare_exchange_strong(none, static_cast<int>(request));
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The process ends as soon as this returns: the work gets its chance to stop first.
    if (HANDLE done = settled.load()) WaitForSingleObject(done, kSettleWaitMs);
  }
  return TRUE;
}

}  // namespace

void CatchStopRequests() {
  if (settled.load() == nullptr) {
    // Manual reset: once settled, every later event passes at once.
    settled.store(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    SetConsoleCtrlHandler(RecordStop, TRUE);
  } else {
    ResetEvent(settled.load());
  }
}

void MarkWorkSettled() {
  if (HANDLE done = settled.load()) SetEvent(done);
}

StopRequest PendingStop() { return static_cast<StopRequest>(pending.load()); }

void ClearStopRequest() { pending.store(static_cast<int>(StopRequest::kNone)); }

// Windows has no signal for a closed pipe: the failed write is reported to the stream.
void IgnoreBrokenPipe() {}

}  // namespace orvida::os
