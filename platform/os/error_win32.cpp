#include <windows.h>

#include <string>

#include "platform/os/error_native.h"
#include "platform/os/utf16_win32.h"
#include "platform/os/windows_error.h"

namespace orvida::os {
namespace {

struct KnownError {
  DWORD code;
  std::errc condition;
};

// The Windows errors a user of this program may meet with files and folders, and the portable
// condition each one is: DescribeSystemError words them from the condition.
constexpr KnownError kKnownErrors[] = {
    {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_INVALID_DRIVE, std::errc::no_such_file_or_directory},
    {ERROR_BAD_NETPATH, std::errc::no_such_file_or_directory},
    {ERROR_BAD_NET_NAME, std::errc::no_such_file_or_directory},
    {ERROR_ACCESS_DENIED, std::errc::permission_denied},
    {ERROR_PRIVILEGE_NOT_HELD, std::errc::operation_not_permitted},
    {ERROR_WRITE_PROTECT, std::errc::read_only_file_system},
    {ERROR_SHARING_VIOLATION, std::errc::device_or_resource_busy},
    {ERROR_LOCK_VIOLATION, std::errc::device_or_resource_busy},
    {ERROR_USER_MAPPED_FILE, std::errc::device_or_resource_busy},
    {ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_FILE_TOO_LARGE, std::errc::file_too_large},
    {ERROR_FILE_EXISTS, std::errc::file_exists},
    {ERROR_ALREADY_EXISTS, std::errc::file_exists},
    {ERROR_FILENAME_EXCED_RANGE, std::errc::filename_too_long},
    {ERROR_BUFFER_OVERFLOW, std::errc::filename_too_long},
    {ERROR_TOO_MANY_OPEN_FILES, std::errc::too_many_files_open},
    {ERROR_DIRECTORY, std::errc::not_a_directory},
    {ERROR_DIR_NOT_EMPTY, std::errc::directory_not_empty},
    {ERROR_CRC, std::errc::io_error},
    {ERROR_READ_FAULT, std::errc::io_error},
    {ERROR_WRITE_FAULT, std::errc::io_error},
    {ERROR_GEN_FAILURE, std::errc::io_error},
    {ERROR_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory},
    {ERROR_OUTOFMEMORY, std::errc::not_enough_memory},
    {ERROR_INVALID_NAME, std::errc::invalid_argument},
};

// Windows errors that have no portable condition, in Spanish.
struct WordedError {
  DWORD code;
  const char* text;
};
constexpr WordedError kWordedErrors[] = {
    {ERROR_INVALID_NAME, "el nombre no es válido"},
    {ERROR_NOT_READY, "la unidad no está preparada"},
    {ERROR_NOT_ENOUGH_QUOTA, "se ha superado la cuota de disco"},
    {ERROR_NETNAME_DELETED, "la conexión de red se ha perdido"},
    {ERROR_UNEXP_NET_ERR, "error de red"},
    {ERROR_DEV_NOT_EXIST, "el dispositivo no está disponible"},
    {ERROR_NOT_SUPPORTED, "la operación no está disponible en esta unidad"},
};

class WindowsCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }

  std::error_condition default_error_condition(int value) const noexcept override {
    for (const KnownError& known : kKnownErrors) {
      if (known.code == static_cast<DWORD>(value))
        return std::make_error_condition(known.condition);
    }
    return std::error_condition(value, *this);
  }

  // The wording for an error without a portable condition; the number always comes along, so
  // that an uncommon error can be looked up.
  std::string message(int value) const override {
    for (const WordedError& worded : kWordedErrors) {
      if (worded.code == static_cast<DWORD>(value)) return worded.text;
    }
    return "error " + std::to_string(value) + " de Windows" + SystemText(value);
  }

 private:
  // Windows' own text of the error in the user's language, when it has one.
  static std::string SystemText(int value) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(value), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return {};
    std::wstring text(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.')) {
      text.pop_back();
    }
    if (text.empty()) return {};
    return ": " + win32::Utf8OfWide(text);
  }
};

const WindowsCategory& Category() {
  static const WindowsCategory category;
  return category;
}

}  // namespace

std::error_code WindowsError(unsigned long code) {
  return std::error_code(static_cast<int>(code), Category());
}

std::error_code LastWindowsError() { return WindowsError(GetLastError()); }

namespace native {

std::error_code Normalized(const std::error_code& error) {
  // The standard library reports Windows' own numbers in its system category.
  if (error.category() == std::system_category()) return WindowsError(error.value());
  return error;
}

}  // namespace native
}  // namespace orvida::os
