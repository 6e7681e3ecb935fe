#include "platform/os/file_lock.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/error.h"
#include "tests/support/other_process.h"
#include "tests/support/running_program.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace orvida::os {
namespace {

using orvida::testing::HeldElsewhere;
using testing::TempFolder;
using testing::WriteBytes;

const std::string kRefused = "La tabla C:\\KTEMP\\X.DBF está abierta en otro programa";

LockedFile Lock(const std::filesystem::path& p, LockKind kind) {
  return LockedFile(p, kind, "C:\\KTEMP\\X.DBF", kRefused);
}

// Whether taking `kind` on `p` succeeds now (the lock is released again at once).
bool CanLock(const std::filesystem::path& p, LockKind kind) {
  try {
    Lock(p, kind);
    return true;
  } catch (const InUseError& e) {
    EXPECT_EQ(std::string(e.what()), kRefused);
    return false;
  }
}

TEST(OsFileLock, HandlesInOneProcessExcludeEachOther) {
  TempFolder dir;
  const auto file = dir / "X.DBF";
  WriteBytes(file, "data");

  {
    LockedFile exclusive = Lock(file, LockKind::kExclusive);
    EXPECT_TRUE(exclusive.is_open());
    EXPECT_FALSE(CanLock(file, LockKind::kExclusive));
    EXPECT_FALSE(CanLock(file, LockKind::kShared));
    EXPECT_TRUE(IsLocked(file, LockKind::kShared));
    EXPECT_TRUE(IsLocked(file, LockKind::kExclusive));
  }
  EXPECT_FALSE(IsLocked(file, LockKind::kExclusive));

  {
    LockedFile shared1 = Lock(file, LockKind::kShared);
    LockedFile shared2 = Lock(file, LockKind::kShared);
    EXPECT_FALSE(CanLock(file, LockKind::kExclusive));
    EXPECT_TRUE(IsLocked(file, LockKind::kExclusive));
    EXPECT_FALSE(IsLocked(file, LockKind::kShared));
    // A shared holder may write to a writable file.
    shared1.file().WriteAt(0, "D");

    // Moving the handle moves the lock; closing the last holder releases it.
    LockedFile moved = std::move(shared1);
    EXPECT_FALSE(shared1.is_open());  // NOLINT(bugprone-use-after-move): what a move leaves
    shared2.Close();
    EXPECT_FALSE(CanLock(file, LockKind::kExclusive));
    moved = LockedFile();
    EXPECT_TRUE(CanLock(file, LockKind::kExclusive));
  }
  EXPECT_EQ(testing::ReadBytes(file), "Data");
}

TEST(OsFileLock, OpenFailuresNameTheFile) {
  TempFolder dir;
  struct Case {
    std::filesystem::path path;
    LockKind kind;
    std::string message;
  };
  const Case cases[] = {
      {dir / "NADA.DBF", LockKind::kExclusive, "No se puede abrir C:\\KTEMP\\X.DBF: no existe"},
      {dir / "NADA.DBF", LockKind::kShared, "No se puede abrir C:\\KTEMP\\X.DBF: no existe"},
      {dir.path(), LockKind::kExclusive, "No se puede abrir C:\\KTEMP\\X.DBF: es una carpeta"},
      {dir.path(), LockKind::kShared, "No se puede abrir C:\\KTEMP\\X.DBF: es una carpeta"},
  };
  for (const auto& c : cases) {
    try {
      Lock(c.path, c.kind);
      ADD_FAILURE() << "opened " << c.path;
    } catch (const InUseError&) {
      ADD_FAILURE() << "reported as in use: " << c.path;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_FALSE(IsLocked(dir / "NADA.DBF", LockKind::kExclusive));
}

// What a child process runs to take `kind` on `file` and hold it.
std::function<std::shared_ptr<void>()> Take(const std::filesystem::path& file, LockKind kind) {
  return [file, kind] { return std::make_shared<LockedFile>(file, kind, "x", "x"); };
}

TEST(OsFileLock, AnotherProcessHoldingTheFileRefusesAtOnce) {
  TempFolder dir;
  const auto file = dir / "SOLUC.DBF";
  WriteBytes(file, "data");

  {
    HeldElsewhere holder(Take(file, LockKind::kShared));
    ASSERT_TRUE(holder.held());
    // The refusal comes from the attempt itself, not from waiting for the holder: the child lets
    // go only when told, and it still holds after the refusal.
    EXPECT_FALSE(CanLock(file, LockKind::kExclusive));
    EXPECT_TRUE(holder.StillHeld());
    EXPECT_TRUE(CanLock(file, LockKind::kShared));
    EXPECT_TRUE(IsLocked(file, LockKind::kExclusive));
    EXPECT_TRUE(holder.Release());
    EXPECT_TRUE(CanLock(file, LockKind::kExclusive));
  }
  {
    HeldElsewhere holder(Take(file, LockKind::kExclusive));
    ASSERT_TRUE(holder.held());
    EXPECT_FALSE(CanLock(file, LockKind::kShared));
    EXPECT_FALSE(CanLock(file, LockKind::kExclusive));
    EXPECT_TRUE(holder.StillHeld());
  }
  EXPECT_TRUE(CanLock(file, LockKind::kExclusive));

  // And the other way round: the child is refused while this process holds the file.
  LockedFile mine = Lock(file, LockKind::kExclusive);
  HeldElsewhere refused(Take(file, LockKind::kShared));
  EXPECT_FALSE(refused.held());
}

// Another Windows program's exclusive open, as the timetabling program makes it
// (tools/retener_tabla probar): refused by a sharing violation (exit 3) while we hold the file.
TEST(OsFileLock, AnotherWindowsProgramIsRefusedWhileWeHold) {
  if (!orvida::testing::kOnWindows) {
    GTEST_SKIP() << "only Windows programs see our share modes; on Linux the locks are advisory "
                    "and other programs' opens ignore them";
  }
  const std::filesystem::path tool =
      std::filesystem::path(ORVIDA_BINARY_DIR) / "tools" / "retener_tabla.exe";
  const auto exclusive_open_by_the_tool = [&tool](const std::filesystem::path& file) {
    orvida::testing::RunningProgram program(tool, {"probar", file.string()});
    return program.Wait().first;
  };
  TempFolder dir;
  const auto file = dir / "SOLUC.DBF";
  WriteBytes(file, "data");
  EXPECT_EQ(exclusive_open_by_the_tool(file), 0);
  for (const LockKind kind : {LockKind::kExclusive, LockKind::kShared}) {
    LockedFile mine = Lock(file, kind);
    EXPECT_EQ(exclusive_open_by_the_tool(file), 3) << (kind == LockKind::kShared ? "shared" : "");
  }
  EXPECT_EQ(exclusive_open_by_the_tool(file), 0);
}

}  // namespace
}  // namespace orvida::os
