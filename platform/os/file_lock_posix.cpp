#include <fcntl.h>

#include <cerrno>

#include "platform/os/file_lock.h"

namespace orvida::os {
namespace {

// The whole file, present and future bytes alike (l_len 0 reaches past the end).
struct flock WholeFile(LockKind kind) {
  struct flock fl {};
  fl.l_type = kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  fl.l_pid = 0;  // open file description locks require 0
  return fl;
}

int Descriptor(const File& file) { return static_cast<int>(file.native_handle()); }

}  // namespace

// Open file description locks (Linux) belong to the open file, not to the process, so that two
// handles in one process exclude each other as two processes do.
LockedFile::LockedFile(const std::filesystem::path& path, LockKind kind,
                       const std::string& display_name, const std::string& refused_message) {
  File file = OpenForLock(path, kind, display_name, refused_message);
  struct flock fl = WholeFile(kind);
  if (::fcntl(Descriptor(file), F_OFD_SETLK, &fl) == -1) {
    const int error = errno;
    if (error == EAGAIN || error == EACCES) throw InUseError(refused_message);
    throw Error("No se puede bloquear " + display_name + ": " + DescribeSystemError(error));
  }
  path_ = path;
  file_ = std::move(file);
}

bool LockedFile::Holds(const std::filesystem::path& path) const {
  return is_open() && path == path_;
}

void LockedFile::Rewrite(std::string_view bytes) {
  WriteFileAtomically(path_, bytes, file_.shown_name());
}

void LockedFile::ReplaceWith(const std::filesystem::path& replacement) {
  RenameOver(replacement, path_, file_.shown_name());
}

void LockedFile::Remove() {
  std::error_code reason;
  if (!std::filesystem::remove(path_, reason) && reason) {
    throw FileError("No se puede borrar " + file_.shown_name() + ": " + DescribeSystemError(reason),
                    reason);
  }
  Close();
}

bool IsLocked(const std::filesystem::path& path, LockKind kind) {
  File file;
  try {
    file = File::Open(path, FileAccess::kRead, path.string());
  } catch (const FileError&) {
    return false;
  }
  struct flock fl = WholeFile(kind);
  return ::fcntl(Descriptor(file), F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

}  // namespace orvida::os
