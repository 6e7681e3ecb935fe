// The local date and time as the user's regional settings write them on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/os/local_time.h"

namespace orvida::os {
namespace {

using namespace std::chrono_literals;

// The numbers in `text`, in order ("5/3/2026" gives 5, 3, 2026).
std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  for (std::size_t i = 0; i < text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    int value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      value = value * 10 + (text[i] - '0');
    }
    numbers.push_back(value);
  }
  return numbers;
}

TEST(OsLocalTime, UserSettingsWriteTheShortDateWithAFourDigitYear) {
  // Whatever the user's order of day, month and year, and whatever the time zone, the date has
  // the local day, month and whole year, and the time its seconds.
  const auto when = std::chrono::sys_days(2026y / std::chrono::March / 5) + 12h + 8min + 9s;
  const LocalDate local = ToLocalDate(when);
  const std::string text = ShortDateLongTime(when);
  const std::size_t blank = text.find(' ');
  ASSERT_NE(blank, std::string::npos) << text;
  std::vector<int> date = Numbers(text.substr(0, blank));
  std::sort(date.begin(), date.end());
  std::vector<int> expected = {local.day, local.month, local.year};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(date, expected) << text;
  EXPECT_NE(text.find("2026"), std::string::npos) << text;
  const std::vector<int> time = Numbers(text.substr(blank + 1));
  ASSERT_GE(time.size(), 3u) << text;
  EXPECT_EQ(time[1] % 15, 8) << text;  // zones are whole quarters of an hour apart
  EXPECT_EQ(time[2], 9) << text;
}

}  // namespace
}  // namespace orvida::os
