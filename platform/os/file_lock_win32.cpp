#include <windows.h>

#include "platform/os/file_lock.h"
#include "platform/os/windows_error.h"

namespace orvida::os {

// The share mode of the open is the lock: an exclusive holder shares nothing, so any other open
// of the file, ours or another program's, fails with a sharing violation until it is closed.
LockedFile::LockedFile(const std::filesystem::path& path, LockKind kind,
                       const std::string& display_name, const std::string& refused_message) {
  file_ = OpenForLock(path, kind, display_name, refused_message);
  path_ = path;
}

bool LockedFile::Holds(const std::filesystem::path& path) const {
  const std::wstring& a = path.native();
  const std::wstring& b = path_.native();
  return is_open() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                           static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

void LockedFile::Rewrite(std::string_view bytes) {
  file_.WriteAt(0, bytes);
  file_.Truncate(bytes.size());
  file_.Sync();
}

void LockedFile::ReplaceWith(const std::filesystem::path& replacement) {
  {
    const File source = File::Open(replacement, FileAccess::kRead, file_.shown_name());
    std::string buffer(std::size_t{1} << 20, '\0');
    std::uint64_t offset = 0;
    for (;;) {
      const std::size_t count = source.ReadInto(offset, buffer.data(), buffer.size());
      if (count == 0) break;
      file_.WriteAt(offset, std::string_view(buffer).substr(0, count));
      offset += count;
    }
    file_.Truncate(offset);
    file_.Sync();
  }
  DeleteFileW(replacement.c_str());
}

void LockedFile::Remove() {
  // Marked for deletion through the held handle (an exclusive holder has the right to delete),
  // and gone when it closes: nobody can open the file in between.
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(reinterpret_cast<HANDLE>(file_.native_handle()),
                                  FileDispositionInfo, &disposition, sizeof disposition)) {
    const std::error_code reason = LastWindowsError();
    throw FileError("No se puede borrar " + file_.shown_name() + ": " + DescribeSystemError(reason),
                    reason);
  }
  Close();
}

bool IsLocked(const std::filesystem::path& path, LockKind kind) {
  // An open that asks what the lock would ask fails with a sharing violation when another
  // handle conflicts with it; it is closed again at once.
  const DWORD share = kind == LockKind::kExclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace orvida::os
