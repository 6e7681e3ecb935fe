#include "platform/os/file_lock.h"

namespace orvida::os {

File LockedFile::OpenForLock(const std::filesystem::path& path, LockKind kind,
                             const std::string& display_name, const std::string& refused_message) {
  const FileSharing sharing =
      kind == LockKind::kExclusive ? FileSharing::kNone : FileSharing::kReadWrite;
  std::error_code reason;
  try {
    return File::Open(path, FileAccess::kReadWrite, display_name, sharing);
  } catch (const FileError& error) {
    reason = error.reason();
  }
  // Another program's open that does not share the file (Windows' sharing violation).
  if (reason == std::errc::device_or_resource_busy) throw InUseError(refused_message);
  // A shared holder normally writes too (appending rows to a run-time table), but a file it
  // may only read can still be held shared for reading.
  if (kind == LockKind::kShared &&
      (reason == std::errc::permission_denied || reason == std::errc::read_only_file_system)) {
    try {
      return File::Open(path, FileAccess::kRead, display_name, sharing);
    } catch (const FileError& error) {
      reason = error.reason();
    }
    if (reason == std::errc::device_or_resource_busy) throw InUseError(refused_message);
  }
  throw Error("No se puede abrir " + display_name + ": " + DescribeSystemError(reason));
}

}  // namespace orvida::os
