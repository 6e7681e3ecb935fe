#pragma once

#include <chrono>
#include <ctime>
#include <string>

// What local_time.cpp asks of the system, one implementation per system
// (local_time_<system>.cpp). Not for use outside platform/os.
namespace orvida::os::native {

// `when` broken down in the local time zone; throws Error when the system cannot.
std::tm LocalTm(std::chrono::system_clock::time_point when);

// The LC_TIME locale of the process: its name, and its date and time formats for strftime.
struct TimeLocale {
  std::string name;
  std::string date_format;
  std::string time_format;
};
TimeLocale CurrentTimeLocale();

// Text strftime wrote in the locale's character set, in UTF-8 (as it is when no conversion
// is possible).
std::string LocaleTextToUtf8(const std::string& text);

}  // namespace orvida::os::native
