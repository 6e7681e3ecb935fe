#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <utility>

#include "platform/os/files.h"
#include "platform/os/stop_signals.h"

namespace orvida::os {
namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

File File::Open(const std::filesystem::path& path, FileAccess access, std::string shown_name,
                FileSharing /*sharing: Windows only*/) {
  int flags = O_CLOEXEC | O_NOCTTY;
  const char* failure = "No se puede leer";
  switch (access) {
    case FileAccess::kRead:
      flags |= O_RDONLY;
      break;
    case FileAccess::kReadWrite:
      flags |= O_RDWR;
      failure = "No se puede abrir para escribir";
      break;
    case FileAccess::kCreateNew:
      flags |= O_RDWR | O_CREAT | O_EXCL;
      failure = "No se puede crear";
      break;
  }
  File file(-1, std::move(shown_name));
  // The permissions a new file gets are 0666 less the umask, as any program's new file.
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) file.Fail(failure, LastError());
  file.handle_ = fd;
  struct stat info {};
  if (::fstat(fd, &info) != 0) file.Fail(failure, LastError());
  // A folder opens for reading here but not on every system; it is refused everywhere alike.
  if (S_ISDIR(info.st_mode)) file.Fail(failure, std::make_error_code(std::errc::is_a_directory));
  return file;
}

void File::CloseQuietly() noexcept {
  if (handle_ != -1) ::close(Descriptor(handle_));
  handle_ = -1;
}

void File::Close() {
  if (handle_ == -1) return;
  const int result = ::close(Descriptor(std::exchange(handle_, -1)));
  if (result != 0 && errno != EINTR) Fail("No se puede escribir en", LastError());
}

std::uint64_t File::Size() const {
  struct stat info {};
  if (::fstat(Descriptor(handle_), &info) != 0) Fail("No se puede leer", LastError());
  return static_cast<std::uint64_t>(info.st_size);
}

std::size_t File::ReadInto(std::uint64_t offset, char* buffer, std::size_t size) const {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(Descriptor(handle_), buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("No se puede leer", LastError());
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void File::WriteAt(std::uint64_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(Descriptor(handle_), bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("No se puede escribir en", LastError());
    }
    done += static_cast<std::size_t>(n);
  }
}

void File::Truncate(std::uint64_t size) {
  if (::ftruncate(Descriptor(handle_), static_cast<off_t>(size)) != 0) {
    Fail("No se puede escribir en", LastError());
  }
}

void File::Sync() {
  if (::fsync(Descriptor(handle_)) != 0) Fail("No se puede escribir en", LastError());
}

void File::StartWriting() noexcept {
#if defined(__linux__)
  (void)::sync_file_range(Descriptor(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

AtomicFile::AtomicFile(const std::filesystem::path& path, std::string shown_name)
    : path_(path), shown_name_(std::move(shown_name)) {
  // A replacement asked for while the program is being stopped is abandoned: the old file stays.
  ThrowIfStopRequested();
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  struct stat target {};
  const bool replacing = ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);

  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; !output_.is_open(); ++attempt) {
    temporary_ = folder / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()) +
                           "-" + std::to_string(counter++));
    try {
      output_ = File::Open(temporary_, FileAccess::kCreateNew, shown_name_);
    } catch (const FileError& error) {
      // Another writer's temporary of the same name: the next number is tried.
      if (error.reason() != std::errc::file_exists || attempt >= 100) throw;
    }
  }
  if (replacing) {
    const int fd = static_cast<int>(output_.native_handle());
    // The replaced file's permissions, and its owner when a privileged user updates someone
    // else's file. A file system that keeps neither (FAT) refuses; the content still counts.
    (void)::fchmod(fd, target.st_mode & 07777);
    if (target.st_uid != ::geteuid() || target.st_gid != ::getegid()) {
      (void)!::fchown(fd, target.st_uid, target.st_gid);
    }
  }
}

void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                const std::string& shown_name) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const std::error_code reason = LastError();
    throw FileError("No se puede crear " + shown_name + ": " + DescribeSystemError(reason), reason);
  }
  // The rename itself made durable; a failure here leaves a complete file either way.
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : ".";
  if (DeferredFolderSyncs* deferred = DeferredFolderSyncs::Current()) {
    try {
      deferred->Defer(folder);
      return;
    } catch (const std::bad_alloc&) {
      // Not remembered: synchronised now instead.
    }
  }
  try {
    SyncFolder(folder, shown_name);
  } catch (const FileError&) {
  }
}

void SyncFolder(const std::filesystem::path& folder, const std::string& shown_name) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const std::error_code reason = LastError();
    if (fd >= 0) ::close(fd);
    throw FileError("No se puede escribir en " + shown_name + ": " + DescribeSystemError(reason),
                    reason);
  }
  ::close(fd);
}

}  // namespace orvida::os
