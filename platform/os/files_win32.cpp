#include <windows.h>

#include <atomic>

#include "platform/os/files.h"
#include "platform/os/stop_signals.h"
#include "platform/os/windows_error.h"

namespace orvida::os {
namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

DWORD ShareMode(FileSharing sharing) {
  switch (sharing) {
    case FileSharing::kAll:
      return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    case FileSharing::kReadWrite:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case FileSharing::kNone:
      break;
  }
  return 0;
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// One read or write call moves at most this much: the calls take 32-bit counts.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

}  // namespace

File File::Open(const std::filesystem::path& path, FileAccess access, std::string shown_name,
                FileSharing sharing) {
  DWORD desired = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  const char* failure = "No se puede leer";
  switch (access) {
    case FileAccess::kRead:
      break;
    case FileAccess::kReadWrite:
      desired |= GENERIC_WRITE;
      failure = "No se puede abrir para escribir";
      break;
    case FileAccess::kCreateNew:
      desired |= GENERIC_WRITE;
      disposition = CREATE_NEW;
      failure = "No se puede crear";
      break;
  }
  File file(-1, std::move(shown_name));
  // A folder cannot be opened as a file here; it is refused with the same reason as elsewhere.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    file.Fail(failure, std::make_error_code(std::errc::is_a_directory));
  }
  // The security attributes' default: the handle is not inherited by programs started later.
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (sharing == FileSharing::kNone && access != FileAccess::kRead) {
    // A holder that shares nothing asks for the right to delete too, so that it can delete the
    // file through its own handle (LockedFile::Remove) without letting anyone in; where that
    // right is refused, it holds the file without it.
    handle = CreateFileW(path.c_str(), desired | DELETE, 0, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    handle = CreateFileW(path.c_str(), desired, ShareMode(sharing), nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) file.Fail(failure, LastWindowsError());
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  return file;
}

void File::CloseQuietly() noexcept {
  if (handle_ != -1) CloseHandle(Handle(handle_));
  handle_ = -1;
}

void File::Close() {
  if (handle_ == -1) return;
  if (!CloseHandle(Handle(std::exchange(handle_, -1)))) {
    Fail("No se puede escribir en", LastWindowsError());
  }
}

std::uint64_t File::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(Handle(handle_), &size)) Fail("No se puede leer", LastWindowsError());
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t File::ReadInto(std::uint64_t offset, char* buffer, std::size_t size) const {
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED where = At(offset + done);
    DWORD count = 0;
    const auto wanted = static_cast<DWORD>(std::min(size - done, kMaxChunk));
    if (!ReadFile(Handle(handle_), buffer + done, wanted, &count, &where)) {
      // Reading at or past the end of the file is the end, not a failure.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      Fail("No se puede leer", LastWindowsError());
    }
    if (count == 0) break;
    done += count;
  }
  return done;
}

void File::WriteAt(std::uint64_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED where = At(offset + done);
    DWORD count = 0;
    const auto wanted = static_cast<DWORD>(std::min(bytes.size() - done, kMaxChunk));
    if (!WriteFile(Handle(handle_), bytes.data() + done, wanted, &count, &where)) {
      Fail("No se puede escribir en", LastWindowsError());
    }
    done += count;
  }
}

void File::Truncate(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(Handle(handle_), FileEndOfFileInfo, &end, sizeof end)) {
    Fail("No se puede escribir en", LastWindowsError());
  }
}

void File::Sync() {
  if (!FlushFileBuffers(Handle(handle_))) Fail("No se puede escribir en", LastWindowsError());
}

// Windows starts writing a file's data out on its own; FlushFileBuffers (Sync) waits for it.
void File::StartWriting() noexcept {}

void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                const std::string& shown_name) {
  // Windows refuses a move onto a folder as "access denied", which would send the user looking
  // for a permission problem; the reason is said as it is.
  const DWORD attributes = GetFileAttributesW(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    const std::error_code reason = std::make_error_code(std::errc::is_a_directory);
    throw FileError("No se puede crear " + shown_name + ": " + DescribeSystemError(reason), reason);
  }
  // The rename written through to the disk before the call returns.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const std::error_code reason = LastWindowsError();
    throw FileError("No se puede crear " + shown_name + ": " + DescribeSystemError(reason), reason);
  }
}

AtomicFile::AtomicFile(const std::filesystem::path& path, std::string shown_name)
    : path_(path), shown_name_(std::move(shown_name)) {
  // A replacement asked for while the program is being stopped is abandoned: the old file stays.
  ThrowIfStopRequested();
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // The new file takes the folder's permissions, as any new file there; MoveFileExW keeps the
  // replaced file's name and nothing else, which is what a user of this folder expects.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; !output_.is_open(); ++attempt) {
    temporary_ =
        folder / (L"." + path.filename().wstring() + L".tmp" +
                  std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
    try {
      output_ = File::Open(temporary_, FileAccess::kCreateNew, shown_name_);
    } catch (const FileError& error) {
      // Another writer's temporary of the same name: the next number is tried.
      if (error.reason() != std::errc::file_exists || attempt >= 100) throw;
    }
  }
}

void SyncFolder(const std::filesystem::path& folder, const std::string& shown_name) {
  // Windows puts a folder's entries on the disk with the changes themselves (the renames are
  // written through); what is left to check is that the folder is there.
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const std::error_code reason = LastWindowsError();
    throw FileError("No se puede escribir en " + shown_name + ": " + DescribeSystemError(reason),
                    reason);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const std::error_code reason = std::make_error_code(std::errc::not_a_directory);
    throw FileError("No se puede escribir en " + shown_name + ": " + DescribeSystemError(reason),
                    reason);
  }
}

}  // namespace orvida::os
