// The drive C mapping of a system where Windows paths name files inside a Wine prefix.
#include "platform/os/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/error.h"
#include "tests/support/temp_folder.h"

namespace orvida::os {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// DriveCFolder takes three optional values in order: the first is used as it stands, the second
// gets drive_c appended, and the third gets .wine/drive_c. An empty string counts as absent, just
// like nullopt, and with all three absent it throws Error.
TEST(OsPaths, DriveCFolderPrefersExplicitThenWineThenHome) {
  EXPECT_EQ(DriveCFolder({"/srv/c", "/w", "/home/u"}), "/srv/c");
  EXPECT_EQ(DriveCFolder({"", "/w", "/home/u"}), "/w/drive_c");
  EXPECT_EQ(DriveCFolder({std::nullopt, "/w", "/home/u"}), "/w/drive_c");
  EXPECT_EQ(DriveCFolder({std::nullopt, "", "/home/u"}), "/home/u/.wine/drive_c");
  EXPECT_EQ(DriveCFolder({std::nullopt, std::nullopt, "/home/u"}), "/home/u/.wine/drive_c");
  EXPECT_THROW(DriveCFolder({std::nullopt, std::nullopt, std::nullopt}), Error);
}

TEST(OsPaths, MapWindowsPathFindsExistingEntriesIgnoringCase) {
  TempFolder drive;
  const auto& c = drive.path();
  std::filesystem::create_directories(c / "ktemp" / "Sauce");
  std::filesystem::create_directories(c / "VLMRM8");
  WriteBytes(c / "ktemp" / "SOLUC.dbf", "");
  WriteBytes(c / "VLMRM8" / "aldrena.CHM", "");

  struct Case {
    std::string windows;
    std::filesystem::path expected;
  };
  // The drive letter and its case are optional and '/' works like '\'. Empty and "." components
  // are dropped. ".." never climbs above the drive folder: three of them from ktemp still end at
  // c, so the next name resolves inside it.
  const std::vector<Case> cases = {
      {"C:\\KTEMP", c / "ktemp"},
      {"c:\\ktemp\\sauce", c / "ktemp" / "Sauce"},
      {"C:\\KTEMP\\SOLUC.DBF", c / "ktemp" / "SOLUC.dbf"},
      {"\\VLMRM8\\ALDRENA.chm", c / "VLMRM8" / "aldrena.CHM"},
      {"C:/KTemp/soluc.DBF", c / "ktemp" / "SOLUC.dbf"},
      // Names that do not exist keep the caller's spelling, also below them.
      {"C:\\KTEMP\\ASIGNOMT.DBF", c / "ktemp" / "ASIGNOMT.DBF"},
      {"C:\\Nueva\\Sub\\x.xml", c / "Nueva" / "Sub" / "x.xml"},
      {"C:\\KTEMP\\\\.\\PROFT.DBF", c / "ktemp" / "PROFT.DBF"},
      {"C:\\KTEMP\\..\\..\\..\\vlmrm8", c / "VLMRM8"},
      {"C:\\", c},
      // Already a path of this system.
      {"/tmp/x", "/tmp/x"},
  };
  // The cases share one TempFolder, so each one looks up the same files created above.
  for (const auto& k : cases) {
    EXPECT_EQ(MapWindowsPath(k.windows, c), k.expected) << k.windows;
  }
}

TEST(OsPaths, ExactSpellingWinsAmongCaseVariants) {
  TempFolder drive;
  const auto& c = drive.path();
  std::filesystem::create_directories(c / "KTEMP");
  WriteBytes(c / "KTEMP" / "Proft.dbf", "");
  WriteBytes(c / "KTEMP" / "PROFT.DBF", "");
  WriteBytes(c / "KTEMP" / "proft.dbf", "");
  WriteBytes(c / "KTEMP" / "PROFT.MDX", "");

  EXPECT_EQ(MapWindowsPath("C:\\KTEMP\\proft.dbf", c), c / "KTEMP" / "proft.dbf");
  // The exact spelling wins when it exists. Otherwise the pick here is PROFT.DBF, which is the
  // first of the three in byte order, the same order FindAllEntriesIgnoreCase returns.
  EXPECT_EQ(FindEntryIgnoreCase(c / "KTEMP", "PROFT.DBF"), c / "KTEMP" / "PROFT.DBF");
  // Without an exact match the choice is still repeatable.
  EXPECT_EQ(FindEntryIgnoreCase(c / "KTEMP", "pROFT.dbf"), c / "KTEMP" / "PROFT.DBF");
  // A name that is absent gives nullopt, and so does a folder that does not exist: the lookup does
  // not throw.
  EXPECT_EQ(FindEntryIgnoreCase(c / "KTEMP", "AULAT.DBF"), std::nullopt);
  EXPECT_EQ(FindEntryIgnoreCase(c / "missing", "x"), std::nullopt);

  auto all = FindAllEntriesIgnoreCase(c / "KTEMP", "Proft.Dbf");
  std::vector<std::filesystem::path> expected = {
      c / "KTEMP" / "PROFT.DBF", c / "KTEMP" / "Proft.dbf", c / "KTEMP" / "proft.dbf"};
  EXPECT_EQ(all, expected);
  EXPECT_TRUE(FindAllEntriesIgnoreCase(c / "missing", "x").empty());
}

// Any drive other than C, and any UNC path, throws Error rather than being mapped under the drive
// folder.
TEST(OsPaths, OtherDrivesAreRefused) {
  for (std::string path : {"D:\\datos\\x.xml", "d:\\x", "\\\\servidor\\compartido\\x.xml"}) {
    EXPECT_THROW(MapWindowsPath(path, "/c"), Error) << path;
  }
  try {
    MapWindowsPath("e:\\x", "/c");
    FAIL();
  } catch (const Error& e) {
    // The message names the drive in upper case even when the path spells it in lower case.
    EXPECT_STREQ(e.what(), "La unidad E: no está disponible en este equipo");
  }
}

}  // namespace
}  // namespace orvida::os
