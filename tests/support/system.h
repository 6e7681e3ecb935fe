#pragma once

// What differs between the systems the suites run on, said once so that the suites stay shared:
// a test that depends on it asks here and states what the other system does instead.

#include <filesystem>
#include <optional>
#include <string>

namespace orvida::testing {

// Windows separates paths with a backslash: this is the Windows build.
inline constexpr bool kOnWindows = std::filesystem::path::preferred_separator == '\\';

// AddressSanitizer keeps freed memory in quarantine and adds its own: this process's peak memory
// then says nothing about what the program keeps.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// Sets an environment variable of this process, or removes it when `value` is empty.
void SetEnvironment(const std::string& name, const std::optional<std::string>& value);

// An environment variable of this process, if set.
std::optional<std::string> Environment(const std::string& name);

// This process's id, for names that must not collide with a concurrent test program's.
unsigned long ProcessId();

// The most memory this process has held resident so far, in KiB.
long PeakMemoryKilobytes();

// Whether this process may hand files to another user (root on a POSIX system; never on Windows,
// which the tests do not run as an administrator).
bool IsPrivileged();

// Hands `path` to the unprivileged user nobody (POSIX, as root); returns false where it cannot.
bool GiveToNobody(const std::filesystem::path& path);
// Whether `path` belongs to the user and group nobody.
bool OwnedByNobody(const std::filesystem::path& path);

}  // namespace orvida::testing
