#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <vector>

#include "tests/support/system.h"

namespace orvida::testing {

long PeakMemoryKilobytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}
namespace {

std::wstring Wide(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

}  // namespace

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  // The C runtime keeps its own copy of the environment, which getenv and the time zone read;
  // _wputenv_s changes both it and the process's.
  _wputenv_s(Wide(name).c_str(), value ? Wide(*value).c_str() : L"");
}

std::optional<std::string> Environment(const std::string& name) {
  const wchar_t* value = _wgetenv(Wide(name).c_str());
  if (value == nullptr) return std::nullopt;
  return Utf8(value);
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

bool IsPrivileged() { return false; }

bool GiveToNobody(const std::filesystem::path&) { return false; }

bool OwnedByNobody(const std::filesystem::path&) { return false; }

}  // namespace orvida::testing
