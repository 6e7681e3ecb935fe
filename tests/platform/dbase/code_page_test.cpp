/*
 * Tests the three ways a dBase table's code page is found: from a one-byte language-driver id,
 * from the text of a .cpg file, and from a .cpg file that sits beside the table. Each test walks a
 * table of cases that pairs an input with the expected result, or with nothing. For cases that
 * expect nothing, the test checks that the returned optional is empty and moves on. For the
 * others, it checks the shown name and either the Windows-1252 flag or the charset name.
 */
#include "platform/dbase/code_page.h"

#include <gtest/gtest.h>

#include "platform/os/text.h"
#include "tests/platform/dbase/dbase_test_support.h"

namespace orvida::dbase {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// Each case pairs an id with its expected shown name; for example, 0x57 must give "1252" and be
// Windows-1252, while 0x05 and 0xFF must give nothing.
TEST(CodePageTest, LanguageDriverIds) {
  const struct {
    std::uint8_t id;
    const char* shown;  // nullptr: declares none
    bool windows_1252;
  } cases[] = {
      {0x00, nullptr, false}, {0x01, "437", false},  {0x02, "850", false},   {0x03, "1252", true},
      {0x37, "850", false},   {0x57, "1252", true},  {0x58, "1252", true},   {0x59, "1252", true},
      {0x65, "866", false},   {0xC9, "1251", false}, {0x04, "10000", false}, {0x05, nullptr, false},
      {0xFF, nullptr, false},
  };
  for (const auto& c : cases) {
    const std::optional<CodePage> code_page = CodePageOfLanguageDriver(c.id);
    // A null name means the lookup must return an empty optional, so the remaining checks are
    // skipped for that id.
    if (c.shown == nullptr) {
      EXPECT_FALSE(code_page.has_value()) << int{c.id};
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below dereference code_page and must not run on
    // an empty optional.
    ASSERT_TRUE(code_page.has_value()) << int{c.id};
    EXPECT_EQ(code_page->shown, c.shown) << int{c.id};
    EXPECT_EQ(code_page->IsWindows1252(), c.windows_1252) << int{c.id};
    // Every code page the table names is one this system converts.
    EXPECT_NO_THROW(os::CodePageDecoder decoder(code_page->charset)) << code_page->charset;
  }
}

// Surrounding blanks and line ends are trimmed (" UTF-8 " gives "UTF-8"). "utf8" and "65001" both
// give UTF-8. "LDID/n" reads n as a decimal language-driver id, so LDID/87 matches id 0x57 above
// and gives 1252, and LDID/0 gives nothing, just as id 0x00 does.
TEST(CodePageTest, CpgTexts) {
  const struct {
    std::string text;
    const char* shown;  // nullptr: names none
    const char* charset;
  } cases[] = {
      {"850", "850", "CP850"},
      {"1252\r\n", "1252", "CP1252"},
      {" UTF-8 ", "UTF-8", "UTF-8"},
      {"utf8", "UTF-8", "UTF-8"},
      {"65001", "UTF-8", "UTF-8"},
      {"CP866", "CP866", "CP866"},
      {"windows-1251", "windows-1251", "WINDOWS-1251"},
      {"88591", "ISO-8859-1", "ISO-8859-1"},
      {"885915", "ISO-8859-15", "ISO-8859-15"},
      {"LDID/87", "1252", "CP1252"},
      {"LDID/2", "850", "CP850"},
      {"LDID/0", nullptr, nullptr},
      {"LDID/999", nullptr, nullptr},
      {"", nullptr, nullptr},
      {" \n", nullptr, nullptr},
  };
  // The shown name keeps the spelling that was read, while the charset may differ: "windows-1251"
  // keeps its lower case as the shown name but becomes "WINDOWS-1251" as the charset.
  for (const auto& c : cases) {
    const std::optional<CodePage> code_page = CodePageOfCpgText(c.text);
    if (c.shown == nullptr) {
      EXPECT_FALSE(code_page.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(code_page.has_value()) << c.text;
    EXPECT_EQ(code_page->shown, c.shown) << c.text;
    EXPECT_EQ(code_page->charset, c.charset) << c.text;
  }
  // The Windows-1252 check ignores letter case here; the optional is dereferenced without a check,
  // so this name must be recognised.
  EXPECT_TRUE(CodePageOfCpgText("Windows-1252")->IsWindows1252());
}

// Only a .cpg with the table's own stem counts, whatever the letter case of its name or extension;
// a .cpg named after another table is ignored.
TEST(CodePageTest, CpgFileBesideTheTable) {
  TempFolder folder;
  EXPECT_FALSE(ReadCpgBeside(folder / "SOLUC.DBF", "SOLUC.DBF").has_value());
  WriteBytes(folder / "OTRA.cpg", "866");  // another table's
  EXPECT_FALSE(ReadCpgBeside(folder / "SOLUC.DBF", "SOLUC.DBF").has_value());
  WriteBytes(folder / "soluc.CPG", "850\n");  // any letter case
  const std::optional<CodePage> code_page = ReadCpgBeside(folder / "SOLUC.DBF", "SOLUC.DBF");
  ASSERT_TRUE(code_page.has_value());
  EXPECT_EQ(code_page->shown, "850");
}

}  // namespace
}  // namespace orvida::dbase
