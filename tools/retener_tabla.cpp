// Holds a table as the timetabling program does, for the tests of our locks against another
// Windows program: an exclusive open (no sharing at all) of the file.
//
//   retener_tabla retener <archivo> [segundos]
//     Opens <archivo> exclusively, prints "retenida" once it holds it, and keeps it until a line
//     arrives on its input (or its input ends), or for <segundos> when given. Exit 0; 3 when the
//     open was refused because another handle holds the file; 1 for any other failure.
//   retener_tabla probar <archivo>
//     Tries the same exclusive open and lets go at once. Exit 0 when it got the file, 3 when a
//     sharing violation refused it, 1 for any other failure.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kExitHeld = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSharingViolation = 3;

HANDLE OpenExclusive(const wchar_t* path) {
  // dwShareMode 0: no other open of the file, for reading or writing, succeeds while held.
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

int Refused(const wchar_t* path) {
  const DWORD error = GetLastError();
  std::fwprintf(stderr, L"retener_tabla: %ls: error %lu\n", path, error);
  return error == ERROR_SHARING_VIOLATION ? kExitSharingViolation : kExitFailed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || argc > 4) {
    std::fputs("uso: retener_tabla retener <archivo> [segundos] | probar <archivo>\n", stderr);
    return kExitUsage;
  }
  const std::wstring mode = argv[1];
  const wchar_t* path = argv[2];
  const HANDLE handle = OpenExclusive(path);
  if (handle == INVALID_HANDLE_VALUE) return Refused(path);
  if (mode == L"probar") {
    CloseHandle(handle);
    return kExitHeld;
  }
  if (mode != L"retener") {
    CloseHandle(handle);
    return kExitUsage;
  }
  std::puts("retenida");
  std::fflush(stdout);
  if (argc == 4) {
    Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10) * 1000));
  } else {
    char line[256];
    std::fgets(line, sizeof line, stdin);
  }
  CloseHandle(handle);
  return kExitHeld;
}
