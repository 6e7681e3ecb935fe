#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <vector>

#include "tests/support/system.h"

#include "platform/os/utf16_win32.h"

namespace orvida::testing {

long PeakMemoryKilobytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}
void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  // The C runtime keeps its own copy of the environment, which getenv and the time zone read;
  // _wputenv_s changes both it and the process's.
  _wputenv_s(os::win32::WideOfUtf8(name).c_str(),
             value ? os::win32::WideOfUtf8(*value).c_str() : L"");
}

std::optional<std::string> Environment(const std::string& name) {
  const wchar_t* value = _wgetenv(os::win32::WideOfUtf8(name).c_str());
  if (value == nullptr) return std::nullopt;
  return os::win32::Utf8OfWide(value);
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

bool IsPrivileged() { return false; }

bool GiveToNobody(const std::filesystem::path&) { return false; }

bool OwnedByNobody(const std::filesystem::path&) { return false; }

}  // namespace orvida::testing
