#include "platform/os/file_lock.h"

namespace orvida::os {

File LockedFile::OpenForLock(const std::filesystem::path& path, LockKind kind,
                             const std::string& display_name) {
  std::error_code reason;
  try {
    return File::Open(path, FileAccess::kReadWrite, display_name);
  } catch (const FileError& error) {
    reason = error.reason();
  }
  // A shared holder normally writes too (appending rows to a run-time table), but a file it
  // may only read can still be held shared for reading.
  if (kind == LockKind::kShared &&
      (reason == std::errc::permission_denied || reason == std::errc::read_only_file_system)) {
    try {
      return File::Open(path, FileAccess::kRead, display_name);
    } catch (const FileError& error) {
      reason = error.reason();
    }
  }
  throw Error("No se puede abrir " + display_name + ": " + DescribeSystemError(reason));
}

}  // namespace orvida::os
