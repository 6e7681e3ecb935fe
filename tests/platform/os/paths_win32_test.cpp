// Windows paths on Windows: the files they name, used as they stand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/paths.h"

namespace orvida::os {
namespace {

TEST(OsPaths, WindowsPathsAreUsedAsTheyStand) {
  EXPECT_FALSE(MapsWindowsPaths());
  // The environment of a Wine user means nothing here.
  EXPECT_EQ(DriveCFolder({"/srv/c", "/w", "/home/u"}), std::filesystem::path(L"C:\\"));
  EXPECT_EQ(DriveCFolder({std::nullopt, std::nullopt, std::nullopt}),
            std::filesystem::path(L"C:\\"));

  struct Case {
    std::string windows;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {"C:\\KTEMP", L"C:\\KTEMP"},
      {"c:\\ktemp\\SOLUC.DBF", L"c:\\ktemp\\SOLUC.DBF"},
      {"D:\\datos\\x.xml", L"D:\\datos\\x.xml"},
      {"\\\\servidor\\compartido\\x.xml", L"\\\\servidor\\compartido\\x.xml"},
      {"C:\\Users\\José\\Horario 2026.xml", L"C:\\Users\\Jos\u00e9\\Horario 2026.xml"},
      {"C:\\Users\\Ελένη\\€.xml", L"C:\\Users\\\u0395\u03bb\u03ad\u03bd\u03b7\\\u20ac.xml"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapWindowsPath(c.windows, DriveCFolder({})).native(), c.expected) << c.windows;
  }
}

}  // namespace
}  // namespace orvida::os
