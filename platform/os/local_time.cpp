/*
 * Turns a time point into the date and time text and values the program uses. Converting to local
 * time and applying the user's formats goes through native::LocalTm and
 * native::ShortDateLongTimeText. The rewriting of format texts is done here without system calls:
 * DateTimeFormat builds a POSIX strftime format, and FullYearDatePicture rewrites a Windows date
 * picture.
 */
#include "platform/os/local_time.h"

#include <ctime>

#include "platform/os/local_time_native.h"

namespace orvida::os {
namespace {

// Used whenever the locale gives no usable formats, so 15 September 2025 at 08:30:00 comes out as
// 15/09/2025 08:30:00.
constexpr std::string_view kPlainFormat = "%d/%m/%Y %H:%M:%S";

// Variants such as "C.UTF-8" count as the C locale; an empty name is what the POSIX caller passes
// when setlocale reports none.
bool IsPlainLocale(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

}  // namespace

Clock SystemClock() {
  return [] { return std::chrono::system_clock::now(); };
}

std::string DateTimeFormat(std::string_view lc_time_name, std::string_view date_format,
                           std::string_view time_format) {
  if (IsPlainLocale(lc_time_name) || date_format.empty() || time_format.empty()) {
    return std::string(kPlainFormat);
  }
  std::string format;
  // Each conversion is copied with its character and y turns into Y, so "%d/%m/%y" with "%H:%M:%S"
  // gives "%d/%m/%Y %H:%M:%S"; a lone '%' at the end is copied as it is.
  for (size_t i = 0; i < date_format.size(); ++i) {
    format.push_back(date_format[i]);
    if (date_format[i] == '%' && i + 1 < date_format.size()) {
      // Copies the conversion character too, so that "%%y" stays a literal.
      char conversion = date_format[++i];
      format.push_back(conversion == 'y' ? 'Y' : conversion);
    }
  }
  format.push_back(' ');
  format.append(time_format);
  return format;
}

std::string ShortDateLongTime(std::chrono::system_clock::time_point when) {
  return native::ShortDateLongTimeText(native::LocalTm(when));
}

std::string FullYearDatePicture(std::string_view picture) {
  std::string result;
  bool quoted = false;
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {
      // Quoted text is copied as it is; '' inside it is a quote.
      quoted = !quoted;
      result.push_back(c);
      ++i;
      continue;
    }
    if (quoted || c != 'y') {
      result.push_back(c);
      ++i;
      continue;
    }
    // A run is measured whole, so "dd/MM/yy" gives "dd/MM/yyyy" while "yyyyy" is kept at its own
    // length.
    std::size_t run = 0;
    while (i + run < picture.size() && picture[i + run] == 'y') ++run;
    // "y" and "yy" are the year without its century; three or more letters are all four digits.
    result.append(run < 3 ? std::string("yyyy") : std::string(picture.substr(i, run)));
    i += run;
  }
  return result;
}

LocalDate ToLocalDate(std::chrono::system_clock::time_point when) {
  std::tm tm = native::LocalTm(when);
  // std::tm counts years from 1900 and months from 0, so September 2025 arrives as 125 and 8.
  return LocalDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::string FormatLocalTime(std::chrono::system_clock::time_point when, const std::string& format) {
  const std::tm tm = native::LocalTm(when);
  char buffer[256];
  const size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &tm);
  return std::string(buffer, length);
}

}  // namespace orvida::os
