/*
 * Tests the pure helpers behind local date formatting. DateTimeFormat joins a locale's date and
 * time formats and widens a two-digit year to four digits. FullYearDatePicture does the same for
 * Windows date pictures. SystemClock hands back a callable that reads the real clock. Each
 * table-driven check streams the locale or picture, so a failure names its case.
 */
#include "platform/os/local_time.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/system.h"

namespace orvida::os {
namespace {

using namespace std::chrono_literals;

TEST(OsLocalTime, LocaleFormatsGetAFourDigitYear) {
  struct Case {
    const char* locale;
    const char* date_format;
    const char* time_format;
    const char* expected;
  };
  // In the xx_XX case "%%" is a literal percent sign, so the 'y' after it stays, and only the
  // later %y becomes %Y.
  const Case cases[] = {
      {"C", "%m/%d/%y", "%H:%M:%S", "%d/%m/%Y %H:%M:%S"},
      {"POSIX", "%m/%d/%y", "%H:%M:%S", "%d/%m/%Y %H:%M:%S"},
      {"C.UTF-8", "%m/%d/%y", "%H:%M:%S", "%d/%m/%Y %H:%M:%S"},
      {"es_ES.UTF-8", "%d/%m/%y", "%T", "%d/%m/%Y %T"},
      {"en_US.UTF-8", "%m/%d/%Y", "%r", "%m/%d/%Y %r"},
      {"de_DE.UTF-8", "%d.%m.%Y", "%T", "%d.%m.%Y %T"},
      {"xx_XX", "%%y %y", "%T", "%%y %Y %T"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeFormat(c.locale, c.date_format, c.time_format), c.expected) << c.locale;
  }
}

TEST(OsLocalTime, WindowsDatePicturesGetAFourDigitYear) {
  struct Case {
    const char* picture;
    const char* expected;
  };
  // A lone y or yy becomes yyyy, while yyyy and yyyyy stay as they are, and so does a 'y' between
  // quotes.
  const Case cases[] = {
      {"dd/MM/yy", "dd/MM/yyyy"},
      {"M/d/yyyy", "M/d/yyyy"},
      {"d/M/y", "d/M/yyyy"},
      {"yy-MM-dd", "yyyy-MM-dd"},
      {"dd.MM.yyyyy", "dd.MM.yyyyy"},
      // Quoted text is not a year, nor is the month or the day.
      {"d 'de' MMMM 'yy' yy", "d 'de' MMMM 'yy' yyyy"},
      {"dd/MM/yy 'o''y'", "dd/MM/yyyy 'o''y'"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FullYearDatePicture(c.picture), c.expected) << c.picture;
  }
}

TEST(OsLocalTime, SystemClockIsNow) {
  auto before = std::chrono::system_clock::now();
  // SystemClock() returns the clock, and the second pair of parentheses calls it; the 5 s bound
  // allows for a slow machine.
  auto now = SystemClock()();
  EXPECT_LE(before, now);
  EXPECT_LE(now - before, 5s);
}

}  // namespace
}  // namespace orvida::os
