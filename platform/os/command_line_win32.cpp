#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include "platform/os/command_line.h"
#include "platform/os/utf16_win32.h"

namespace orvida::os {

std::vector<std::string> CommandLineArguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (words == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(win32::Utf8OfWide(words[i]));
  LocalFree(words);
  return args;
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  const std::wstring wide_name = win32::WideOfUtf8(name);
  // The first call tells the size; the value may change between the calls, hence the loop.
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return win32::Utf8OfWide(value);
    }
    value.resize(length);
  }
}

}  // namespace orvida::os
