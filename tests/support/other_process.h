#pragma once

// Another process, for tests that need one: a child that holds something (a table, a file lock)
// until this process tells it to let go, and a child that runs part of a test under limits of its
// own (a file-size limit standing for a full disk, another user standing for missing
// permissions), reporting back what it saw.

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvida::testing {

// A child process that takes something with `take` and keeps it until Release() or the end of
// this object. `take` returns the holder (an open table, a lock), which stays alive in the child;
// when it throws, held() is false and the child ends at once.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const std::function<std::shared_ptr<void>()>& take);
  ~HeldElsewhere();
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

  bool held() const { return held_; }
  // Asks the child whether it still holds. It answers from inside its wait for the word to let
  // go, so a yes means that everything this process did before asking happened while it held.
  bool StillHeld();
  // Tells the child to let go and waits for it to end; true when it ended normally.
  bool Release();

 private:
  pid_t pid_ = -1;
  int commands_ = -1;  // this process writes, the child reads
  int answers_ = -1;   // the child writes, this process reads
  bool held_ = false;
};

// The user and group a child without root runs as.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

struct ChildLimits {
  std::optional<rlim_t> file_size_limit;  // writes beyond it fail with EFBIG (SIGXFSZ ignored)
  bool without_root = false;              // as root, the child runs as the user nobody
};

// What a child process sends back: its fields in order.
using Report = std::vector<std::string>;

struct ChildResult {
  std::string setup_failure;  // the child could not take its limits: the case cannot run here
  std::string failure;        // the body threw, or the child did not end normally
  Report report;              // what the body returned
};

// Runs `body` in a forked child under `limits` and returns what it reported.
ChildResult RunInChild(const ChildLimits& limits, const std::function<Report()>& body);

// Lifts this process's file-size limit back to its hard limit.
void LiftFileSizeLimit();

}  // namespace orvida::testing
