/*
 * Reads and changes this process's environment, peak memory, ids and file ownership through POSIX
 * calls. The user and group nobody are taken as the fixed id 65534.
 */
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/system.h"

namespace orvida::testing {

long PeakMemoryKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // On Linux, getrusage reports ru_maxrss in kilobytes, so it is returned as it is.
  return usage.ru_maxrss;
}

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::optional<std::string> Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

bool IsPrivileged() { return ::geteuid() == 0; }

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
}  // namespace

bool GiveToNobody(const std::filesystem::path& path) {
  return ::chown(path.c_str(), kNobody, kNogroup) == 0;
}

bool OwnedByNobody(const std::filesystem::path& path) {
  struct stat info {};
  // A path that cannot be stat'ed counts as not owned by nobody.
  return ::stat(path.c_str(), &info) == 0 && info.st_uid == kNobody && info.st_gid == kNogroup;
}

}  // namespace orvida::testing
