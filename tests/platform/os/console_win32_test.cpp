// The standard streams of a Windows program when they are not a console.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/os/console.h"
#include "tests/support/temp_folder.h"

namespace orvida::os {
namespace {

using testing::ReadBytes;
using testing::TempFolder;

TEST(OsConsole, AFileGetsTheUtf8BytesAsWritten) {
  // Standard output goes to a file from the first use on, as when the shell redirects it.
  TempFolder dir;
  const std::filesystem::path file = dir / "salida.txt";
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const HANDLE original = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, handle);
  std::ostream& out = StandardOutput();
  // Longer than the stream's buffer, so that a character is cut between two writes.
  const std::string text = "Año 2026: José Núñez, Ωρολόγιο €\n" + std::string(5000, 'x') + "ñ\n";
  out << text << std::flush;
  const bool good = out.good();
  SetStdHandle(STD_OUTPUT_HANDLE, original);
  CloseHandle(handle);
  EXPECT_TRUE(good);
  EXPECT_EQ(ReadBytes(file), text);
}

}  // namespace
}  // namespace orvida::os
