/*
 * Writes a moment as the user's Windows regional settings show it, and breaks a time down with
 * localtime_s. The std::tm is first turned into the SYSTEMTIME that GetDateFormatW and
 * GetTimeFormatW take. The short date picture is read from the user's settings and rewritten
 * through FullYearDatePicture to a four-digit year. When either call fails, a fixed day/month/year
 * form is written instead.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/os/error.h"
#include "platform/os/local_time.h"
#include "platform/os/local_time_native.h"
#include "platform/os/utf16_win32.h"

namespace orvida::os::native {
namespace {

// Undoes std::tm's offsets (years from 1900, months from 0); the zero initialization leaves the
// milliseconds at 0.
SYSTEMTIME ToSystemTime(const std::tm& local) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(local.tm_year + 1900);
  time.wMonth = static_cast<WORD>(local.tm_mon + 1);
  time.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time.wDay = static_cast<WORD>(local.tm_mday);
  time.wHour = static_cast<WORD>(local.tm_hour);
  time.wMinute = static_cast<WORD>(local.tm_min);
  time.wSecond = static_cast<WORD>(local.tm_sec);
  return time;
}

// The user's short date picture with a four-digit year; empty when the system has none.
std::wstring ShortDatePicture() {
  wchar_t picture[128];
  const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, picture, 128);
  // GetLocaleInfoW counts the terminating null, so 0 (a failure) and 1 (an empty picture) both
  // give no picture; length - 1 drops the null.
  if (length <= 1) return std::wstring();
  return win32::WideOfUtf8(
      FullYearDatePicture(win32::Utf8OfWide(std::wstring_view(picture, length - 1))));
}

}  // namespace

std::tm LocalTm(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  if (localtime_s(&tm, &t) != 0) {
    throw Error("No se puede convertir la fecha y hora a la hora local");
  }
  return tm;
}

std::string ShortDateLongTimeText(const std::tm& local) {
  const SYSTEMTIME time = ToSystemTime(local);
  const std::wstring picture = ShortDatePicture();
  wchar_t date[128];
  wchar_t clock[128];
  // A null picture makes GetDateFormatW use the user's own short date, whose year is then not
  // widened.
  const int date_length = GetDateFormatW(LOCALE_USER_DEFAULT, 0, &time,
                                         picture.empty() ? nullptr : picture.c_str(), date, 128);
  const int clock_length = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, 128);
  // Both lengths include the null, so each must exceed 1 for any text to have been written.
  if (date_length > 1 && clock_length > 1) {
    return win32::Utf8OfWide(std::wstring_view(date, date_length - 1)) + " " +
           win32::Utf8OfWide(std::wstring_view(clock, clock_length - 1));
  }
  // Settings the system cannot apply: the plain form, as under the C locale elsewhere.
  char plain[32];
  // With a four-digit year this is 19 characters, which fit the 32-byte buffer.
  std::snprintf(plain, sizeof plain, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return plain;
}

}  // namespace orvida::os::native
