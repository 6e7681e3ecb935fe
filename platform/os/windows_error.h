#pragma once

#include <system_error>

// The error codes of failed Windows calls, for the *_win32.cpp files of platform/os only.
namespace orvida::os {

// `code` (GetLastError's number) as an error code that keeps the number and compares equal to
// the std::errc of the common cases (a file not found, access denied, a disk full, a file in use
// by another program ...), so that portable code tests and describes it as it does POSIX errors.
std::error_code WindowsError(unsigned long code);
// The calling thread's last error (GetLastError).
std::error_code LastWindowsError();

}  // namespace orvida::os
