/*
 * Implements the other holder as a thread and the limited child as a direct call. The holder
 * thread runs take, records holding or refused under the mutex and notifies, then waits on the
 * same condition variable until Release sets let_go, when it drops what it holds and marks itself
 * released. RunInChild refuses any limit with a setup failure and otherwise runs the body on the
 * calling thread; HandOver and LiftFileSizeLimit do nothing.
 */
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "tests/support/other_process.h"

namespace orvida::testing {

// A thread that takes and holds: Windows' share modes exclude another handle of this process
// exactly as they exclude another program's.
struct HeldElsewhere::Holder {
  std::mutex mutex;
  std::condition_variable changed;
  // kTaking lasts until take returns and the constructor waits for it to end; only kHolding makes
  // held_ true.
  enum class State { kTaking, kHolding, kRefused, kReleased } state = State::kTaking;
  bool let_go = false;
  std::thread thread;
};

HeldElsewhere::HeldElsewhere(const std::function<std::shared_ptr<void>()>& take)
    : holder_(std::make_unique<Holder>()) {
  Holder& h = *holder_;
  // The thread captures the Holder by reference, which stays valid because Release joins the
  // thread before resetting holder_; take is copied because the caller's function may not outlive
  // the thread.
  h.thread = std::thread([&h, take] {
    std::shared_ptr<void> held;
    try {
      held = take();
    } catch (...) {
    }
    std::unique_lock<std::mutex> lock(h.mutex);
    h.state = held ? Holder::State::kHolding : Holder::State::kRefused;
    h.changed.notify_all();
    // Even after a refusal the thread waits for let_go, so Release has a live thread to join in
    // both cases, and what take returned stays held for as long as the wait lasts.
    h.changed.wait(lock, [&h] { return h.let_go; });
    held.reset();
    h.state = Holder::State::kReleased;
  });
  std::unique_lock<std::mutex> lock(h.mutex);
  h.changed.wait(lock, [&h] { return h.state != Holder::State::kTaking; });
  held_ = h.state == Holder::State::kHolding;
}

HeldElsewhere::~HeldElsewhere() { Release(); }

bool HeldElsewhere::StillHeld() {
  if (!holder_ || !held_) return false;
  const std::lock_guard<std::mutex> lock(holder_->mutex);
  // The state leaves kHolding only after let_go is set, so before Release this answers true
  // whenever held_ is.
  return holder_->state == Holder::State::kHolding;
}

bool HeldElsewhere::Release() {
  if (!holder_) return false;
  {
    const std::lock_guard<std::mutex> lock(holder_->mutex);
    holder_->let_go = true;
  }
  // Notifying after the lock is dropped lets the woken thread take the mutex at once.
  holder_->changed.notify_all();
  holder_->thread.join();
  // Read without the lock because join has returned, so the thread has finished writing state.
  const bool released = holder_->state == Holder::State::kReleased;
  holder_.reset();
  return released;
}

ChildResult RunInChild(const ChildLimits& limits, const std::function<Report()>& body) {
  ChildResult result;
  if (limits.file_size_limit) {
    result.setup_failure =
        "Windows no limita el tamaño de los archivos que escribe un proceso, y un disco lleno de "
        "verdad no cabe en una prueba";
    return result;
  }
  if (limits.without_root) {
    result.setup_failure =
        "en Windows (y bajo Wine) las pruebas no corren como administrador ni pueden pasar a otro "
        "usuario, y el atributo de solo lectura no impide crear archivos en una carpeta";
    return result;
  }
  // Without limits the body needs no process of its own.
  try {
    // Only exceptions derived from std::exception are caught here; any other kind reaches the
    // test.
    result.report = body();
  } catch (const std::exception& error) {
    result.failure = std::string("excepción: ") + error.what();
  }
  return result;
}

void LiftFileSizeLimit() {}

void HandOver(const std::filesystem::path&) {}

}  // namespace orvida::testing
