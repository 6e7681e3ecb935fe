#include "platform/os/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace orvida::os {
namespace {

using testing::EntryNames;
using testing::TempFolder;

TEST(OsPaths, NonAsciiNamesRoundTripThroughTheFileSystem) {
  // Names a school's users give their folders and documents, some beyond any one ANSI code page.
  const std::vector<std::string> names = {"José/Horario 2026.xml", "Peñalara/ÁREAS ñandú.xml",
                                          "Cuentas €/Año 1º.xml",  "Ελληνικά/Ωρολόγιο.xml",
                                          "日本語/時間割.xml",     "Emoji 😀/x.xml"};
  TempFolder dir;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string folder_name = name.substr(0, name.find('/'));
    const std::string file_name = name.substr(name.find('/') + 1);
    const std::filesystem::path file = dir.path() / PathFromUtf8(name);
    EXPECT_EQ(Utf8Of(file.filename()), file_name);
    EXPECT_EQ(Utf8Of(file.parent_path().filename()), folder_name);
    EXPECT_EQ(PathFromUtf8(Utf8Of(file)), file);

    std::filesystem::create_directory(file.parent_path());
    WriteFileAtomically(file, "<horario/>", name);
    EXPECT_EQ(File::Open(PathFromUtf8(Utf8Of(file)), FileAccess::kRead, name).ReadAll(),
              "<horario/>");
    EXPECT_EQ(EntryNames(file.parent_path()), std::vector<std::string>{file_name});
    // The lookup that ignores ASCII case sees the names as they are spelled.
    EXPECT_EQ(FindEntryIgnoreCase(dir.path(), folder_name), file.parent_path());
  }
  std::vector<std::string> folders;
  folders.reserve(names.size());
  for (const std::string& name : names) folders.push_back(name.substr(0, name.find('/')));
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(EntryNames(dir.path()), folders);
  // The spelling on disk, on every system (Windows would open the name as asked for too).
  const auto found = FindEntryIgnoreCase(dir.path(), "JOSé");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, dir.path() / PathFromUtf8("José"));
}

}  // namespace
}  // namespace orvida::os
