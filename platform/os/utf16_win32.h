#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// UTF-8, the program's text, to and from UTF-16, the text of the wide Windows API. For the
// Windows-only files of the program (platform/os/*_win32.cpp, app/win32/). Invalid sequences become
// U+FFFD rather than failing: what is shown or passed on stays readable.
namespace orvida::os::win32 {

inline std::wstring WideOfUtf8(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

inline std::string Utf8OfWide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace orvida::os::win32
