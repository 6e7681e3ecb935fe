#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os/files.h"

namespace orvida::os {

enum class LockKind { kShared, kExclusive };

// An open file that other programs cannot take while it is held, such that two handles in one
// process exclude each other as two processes do: an advisory whole-file lock on a POSIX system,
// the share mode of the open on Windows (an exclusive holder shares nothing, shared holders share
// reading and writing), which other Windows programs' opens respect. The lock is taken at once or
// refused at once: a refusal throws InUseError with `refused_message`. Other failures to open
// throw Error naming `display_name`.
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
  const std::filesystem::path& path() const { return path_; }
  // Whether `path` names the held file, as the file system compares names (on Windows
  // regardless of case).
  bool Holds(const std::filesystem::path& path) const;

  // Closing the handle releases the lock.
  void Close() { file_ = File(); }

  // The held file's content replaced by `bytes` as one step, keeping other programs out while it
  // happens. A POSIX system writes a new file beside it and renames it over the old one
  // (WriteFileAtomically). Windows can neither rename over nor delete a file that is open
  // without sharing, so there the bytes are written through the held handle and the file is
  // cut to their length and flushed. Failures throw FileError naming the file.
  void Rewrite(std::string_view bytes);
  // The same with the content of `replacement`, a complete file in the same folder, which is
  // gone afterwards (renamed over the held file, or copied into it and deleted).
  void ReplaceWith(const std::filesystem::path& replacement);
  // Deletes the held file with no moment in which another program could open it; the handle is
  // closed. Failures throw FileError ("No se puede borrar ...").
  void Remove();

 private:
  static File OpenForLock(const std::filesystem::path& path, LockKind kind,
                          const std::string& display_name, const std::string& refused_message);

  std::filesystem::path path_;
  File file_;
};

// True when another handle holds a lock on `path` that conflicts with `kind`
// (the file is not changed and no lock is kept).
bool IsLocked(const std::filesystem::path& path, LockKind kind);

}  // namespace orvida::os
