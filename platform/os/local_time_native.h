#pragma once

#include <chrono>
#include <ctime>
#include <string>

// What local_time.cpp asks of the system, one implementation per system
// (local_time_<system>.cpp). Not for use outside platform/os.
namespace orvida::os::native {

// `when` broken down in the local time zone; throws Error when the system cannot.
std::tm LocalTm(std::chrono::system_clock::time_point when);

// `local` as the user's settings write a date and a time: the short date with the year in four
// digits, one blank, and the long time, in UTF-8. POSIX takes the formats from the LC_TIME
// locale of the process (DateTimeFormat); Windows from the user's regional settings.
std::string ShortDateLongTimeText(const std::tm& local);

}  // namespace orvida::os::native
