#pragma once

// Another holder, for tests that need one: something (a table, a file lock) taken elsewhere and
// kept until this process tells it to let go, and part of a test run under limits of its own (a
// file-size limit standing for a full disk, another user standing for missing permissions),
// reporting back what it saw.
//
// On a POSIX system both run in a forked child. Windows cannot fork: there the holder runs in a
// thread of this process, which is as much another holder as a process would be, since the share
// modes that lock files exclude every other handle, this process's own included (the locks
// against other Windows programs are tested with a separate program, tools/retener_tabla). The
// limits have no Windows equivalent a test can take without privileges, so a case that needs
// them reports a setup failure saying so, and is skipped with it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvida::testing {

// Something taken with `take` and kept until Release() or the end of this object. `take`
// returns the holder (an open table, a lock), which stays alive elsewhere; when it throws,
// held() is false.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const std::function<std::shared_ptr<void>()>& take);
  ~HeldElsewhere();
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

  bool held() const { return held_; }
  // Asks the holder whether it still holds. It answers from inside its wait for the word to let
  // go, so a yes means that everything this process did before asking happened while it held.
  bool StillHeld();
  // Tells the holder to let go and waits for it to end; true when it ended normally.
  bool Release();

 private:
  struct Holder;  // the child process or thread, as the system allows
  std::unique_ptr<Holder> holder_;
  bool held_ = false;
};

struct ChildLimits {
  std::optional<std::uint64_t> file_size_limit;  // writes beyond it fail (the disk is full)
  bool without_root = false;  // as root, the child runs as a user who owns nothing here
};

// What a child sends back: its fields in order.
using Report = std::vector<std::string>;

struct ChildResult {
  std::string setup_failure;  // the limits could not be taken: the case cannot run here
  std::string failure;        // the body threw, or the child did not end normally
  Report report;              // what the body returned
};

// Runs `body` under `limits` (in a child process where it takes limits) and returns what it
// reported.
ChildResult RunInChild(const ChildLimits& limits, const std::function<Report()>& body);

// Lifts this process's file-size limit back to its hard limit (nothing where there is none).
void LiftFileSizeLimit();

// Makes `folder` and everything in it belong to the user a child without root runs as, when
// this process may (as root on a POSIX system); otherwise changes nothing.
void HandOver(const std::filesystem::path& folder);

}  // namespace orvida::testing
