#pragma once

#include <filesystem>
#include <string>

#include "platform/os/files.h"

namespace orvida::os {

enum class LockKind { kShared, kExclusive };

// An open file holding an advisory whole-file lock, such that two handles in one process
// exclude each other as two processes do. The lock
// is taken at once or refused at once: a refusal throws InUseError with `refused_message`.
// Other failures to open throw Error naming `display_name`.
class LockedFile {
 public:
  LockedFile() = default;
  // Opens `path` read-write; for kShared a file that may only be read is opened read-only
  // instead. The handle is not inherited, so programs started later do not hold the lock.
  LockedFile(const std::filesystem::path& path, LockKind kind, const std::string& display_name,
             const std::string& refused_message);

  // The locked file, for reading and writing it while the lock is held; its messages name
  // `display_name`.
  File& file() { return file_; }
  const File& file() const { return file_; }
  bool is_open() const { return file_.is_open(); }
  // Closing the handle releases the lock.
  void Close() { file_ = File(); }

 private:
  static File OpenForLock(const std::filesystem::path& path, LockKind kind,
                          const std::string& display_name);

  File file_;
};

// True when another handle holds a lock on `path` that conflicts with `kind`
// (the file is not changed and no lock is kept).
bool IsLocked(const std::filesystem::path& path, LockKind kind);

}  // namespace orvida::os
