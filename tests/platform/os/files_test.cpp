#include "platform/os/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/stop_signals.h"
#include "tests/support/other_process.h"
#include "tests/support/running_program.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace orvida::os {
namespace {

using orvida::testing::EntryNames;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FileError& error) {
    return error.what();
  }
  return "(no error)";
}

// The reason given for a path that goes through a regular file: Windows has no "not a folder"
// and reports such a path as one that does not exist.
const std::string kThroughAFile =
    testing::kOnWindows ? "no existe" : "una parte de la ruta no es una carpeta";

// Why this system cannot stop a child's writes at a size, or empty where it can.
std::string WhyNoSizeLimit() {
  return testing::RunInChild({1, false}, [] { return testing::Report{}; }).setup_failure;
}

// The message of `action` run in a child process whose writes stop at `size_limit` bytes: a
// full disk that bites root as well. No limit when `size_limit` is 0.
std::string MessageUnderSizeLimit(std::uint64_t size_limit, const std::function<void()>& action) {
  testing::ChildLimits limits;
  if (size_limit != 0) limits.file_size_limit = size_limit;
  const testing::ChildResult result =
      testing::RunInChild(limits, [&] { return testing::Report{MessageOf(action)}; });
  EXPECT_EQ(result.setup_failure, "");
  EXPECT_EQ(result.failure, "");
  return result.report.empty() ? std::string() : result.report.front();
}

TEST(OsFiles, HandleReadsAndWritesAtPositions) {
  TempFolder dir;
  File file = File::Open(dir / "X.DBF", FileAccess::kCreateNew, "C:\\KTEMP\\X.DBF");
  EXPECT_TRUE(file.is_open());
  EXPECT_EQ(file.Size(), 0u);
  file.WriteAt(4, "tail");  // past the end: the gap reads as zero bytes
  file.WriteAt(0, "he");
  EXPECT_EQ(file.Size(), 8u);
  EXPECT_EQ(file.ReadAll(), std::string("he\0\0tail", 8));
  EXPECT_EQ(file.ReadAt(5, 100), "ail");  // fewer bytes only at the end
  EXPECT_EQ(file.ReadAt(8, 4), "");
  file.Truncate(3);
  EXPECT_EQ(file.ReadAll(), std::string("he\0", 3));
  file.Sync();
  file.Close();
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(ReadBytes(dir / "X.DBF"), std::string("he\0", 3));

  // A moved handle keeps the file; reading through a read-only handle sees the same bytes.
  File reader = File::Open(dir / "X.DBF", FileAccess::kRead, "C:\\KTEMP\\X.DBF");
  File moved = std::move(reader);
  EXPECT_FALSE(reader.is_open());  // NOLINT(bugprone-use-after-move): what a move leaves
  EXPECT_EQ(moved.ReadAt(0, 2), "he");
  File writer = File::Open(dir / "X.DBF", FileAccess::kReadWrite, "C:\\KTEMP\\X.DBF");
  writer.WriteAt(0, "HE");
  EXPECT_EQ(moved.ReadAt(0, 2), "HE");
}

TEST(OsFiles, OpenFailuresNameTheFileAndTheReason) {
  TempFolder dir;
  WriteBytes(dir / "HAY.DBF", "x");
  struct Case {
    std::filesystem::path path;
    FileAccess access;
    std::string message;
  };
  const Case cases[] = {
      {dir / "NADA.DBF", FileAccess::kRead, "No se puede leer C:\\X.DBF: no existe"},
      {dir / "NADA.DBF", FileAccess::kReadWrite,
       "No se puede abrir para escribir C:\\X.DBF: no existe"},
      {dir / "HAY.DBF", FileAccess::kCreateNew, "No se puede crear C:\\X.DBF: ya existe"},
      {dir.path(), FileAccess::kRead, "No se puede leer C:\\X.DBF: es una carpeta"},
      {dir.path(), FileAccess::kReadWrite,
       "No se puede abrir para escribir C:\\X.DBF: es una carpeta"},
      {dir / "HAY.DBF" / "X.DBF", FileAccess::kCreateNew,
       "No se puede crear C:\\X.DBF: " + kThroughAFile},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf([&] { File::Open(c.path, c.access, "C:\\X.DBF"); }), c.message) << c.path;
  }
  EXPECT_EQ(ReadBytes(dir / "HAY.DBF"), "x");  // kCreateNew left the existing file alone
}

TEST(OsFiles, AtomicWriteReplacesAndKeepsPermissions) {
  TempFolder dir;
  const auto target = dir / "SOLUC.DBF";
  // A new file gets the permissions any new file gets.
  WriteFileAtomically(target, "uno", "C:\\SOLUC.DBF");
  EXPECT_EQ(ReadBytes(target), "uno");
  if (testing::kOnWindows) {
    GTEST_SKIP() << "Windows has no permission bits to keep, and refuses to replace a read-only "
                    "file";
  }
  for (const unsigned mode : {0600u, 0640u, 0755u, 0444u}) {
    std::filesystem::permissions(target, std::filesystem::perms(mode));
    WriteFileAtomically(target, "modo " + std::to_string(mode), "C:\\SOLUC.DBF");
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::mask,
              std::filesystem::perms(mode));
    EXPECT_EQ(ReadBytes(target), "modo " + std::to_string(mode));
  }
  EXPECT_EQ(EntryNames(dir.path()), std::vector<std::string>{"SOLUC.DBF"});
}

TEST(OsFiles, AtomicWriteKeepsTheOwnerOfAnotherUsersFile) {
  if (!testing::IsPrivileged()) {
    GTEST_SKIP() << "only a privileged user can write another user's file (on Windows the tests "
                    "never run as one)";
  }
  TempFolder dir;
  const auto target = dir / "Velmora.ini";
  WriteBytes(target, "viejo");
  ASSERT_TRUE(testing::GiveToNobody(target));
  WriteFileAtomically(target, "nuevo", "Velmora.ini");
  EXPECT_TRUE(testing::OwnedByNobody(target));
  EXPECT_EQ(ReadBytes(target), "nuevo");
}

TEST(OsFiles, AFailedAtomicWriteLeavesTheTargetAndNoTemporary) {
  TempFolder dir;
  WriteBytes(dir / "X.DBF", "viejo");
  std::filesystem::create_directory(dir / "CARPETA.DBF");
  WriteBytes(dir / "CARPETA.DBF" / "dentro", "");
  struct Case {
    const char* name;
    std::filesystem::path target;
    std::string bytes;
    std::uint64_t size_limit;  // 0: none
    std::string message;
  };
  const Case cases[] = {
      {"disk full while writing", dir / "X.DBF", std::string(4096, 'n'), 1024,
       "No se puede escribir en C:\\X.DBF: el archivo supera el tamaño máximo permitido"},
      {"a folder in the way of the rename", dir / "CARPETA.DBF", "nuevo", 0,
       "No se puede crear C:\\X.DBF: es una carpeta"},
      {"the folder is a file", dir / "X.DBF" / "Y.DBF", "nuevo", 0,
       "No se puede crear C:\\X.DBF: " + kThroughAFile},
  };
  const std::string no_size_limit = WhyNoSizeLimit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.size_limit != 0 && !no_size_limit.empty()) continue;  // skipped below, with the reason
    EXPECT_EQ(MessageUnderSizeLimit(c.size_limit,
                                    [&] { WriteFileAtomically(c.target, c.bytes, "C:\\X.DBF"); }),
              c.message);
    EXPECT_EQ(ReadBytes(dir / "X.DBF"), "viejo");
    EXPECT_EQ(EntryNames(dir.path()), (std::vector<std::string>{"CARPETA.DBF", "X.DBF"}));
    EXPECT_EQ(EntryNames(dir / "CARPETA.DBF"), std::vector<std::string>{"dentro"});
  }
  if (!no_size_limit.empty()) GTEST_SKIP() << "disk full: " << no_size_limit;
}

TEST(OsFiles, AnAtomicFileWrittenInPiecesReplacesTheTargetOnlyOnCommit) {
  TempFolder dir;
  WriteBytes(dir / "X.XML", "viejo");
  {
    AtomicFile dropped(dir / "X.XML", "C:\\X.XML");
    dropped.Append("a medias");
    EXPECT_EQ(EntryNames(dir.path()).size(), 2u);
  }
  EXPECT_EQ(ReadBytes(dir / "X.XML"), "viejo");
  EXPECT_EQ(EntryNames(dir.path()), std::vector<std::string>{"X.XML"});

  AtomicFile file(dir / "X.XML", "C:\\X.XML");
  file.Append("uno, ");
  file.Append("");
  file.Append("dos");
  EXPECT_EQ(ReadBytes(dir / "X.XML"), "viejo");
  file.Commit();
  EXPECT_EQ(ReadBytes(dir / "X.XML"), "uno, dos");
  EXPECT_EQ(EntryNames(dir.path()), std::vector<std::string>{"X.XML"});
}

TEST(OsFiles, AnAtomicWriteAfterAStopRequestLeavesTheOldFile) {
  // importar stopped with Ctrl+C: the document it was about to replace stays as it was.
  TempFolder dir;
  const auto target = dir.path() / "ResultadoOrvidax.xml";
  WriteBytes(target, "anterior");
  if (const std::string why = testing::WhyNoInterrupt(); !why.empty()) GTEST_SKIP() << why;
  CatchStopRequests();
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_EQ(PendingStop(), StopRequest::kInterrupt);
  try {
    WriteFileAtomically(target, "nuevo", "ResultadoOrvidax.xml");
    ADD_FAILURE() << "no error";
  } catch (const Interrupted& stop) {
    EXPECT_EQ(stop.request(), StopRequest::kInterrupt);
    EXPECT_EQ(StopExitCode(stop.request()), 130);
  }
  ClearStopRequest();
  EXPECT_EQ(ReadBytes(target), "anterior");
  EXPECT_EQ(EntryNames(dir.path()), std::vector<std::string>{"ResultadoOrvidax.xml"});
  WriteFileAtomically(target, "nuevo", "ResultadoOrvidax.xml");
  EXPECT_EQ(ReadBytes(target), "nuevo");
}

TEST(OsFiles, DurableCopyMakesANewFileOnly) {
  TempFolder dir;
  // Larger than one buffer, so that the copy goes on at later offsets.
  std::string bytes;
  for (int i = 0; bytes.size() < 200000; ++i) bytes += std::to_string(i) + ",";
  WriteBytes(dir / "AULAT.DBF", bytes);
  CopyFileDurably(dir / "AULAT.DBF", dir / "copia.DBF", "C:\\KTEMP\\AULAT.DBF");
  EXPECT_EQ(ReadBytes(dir / "copia.DBF"), bytes);

  WriteBytes(dir / "existe.DBF", "mio");
  EXPECT_EQ(MessageOf([&] {
              CopyFileDurably(dir / "AULAT.DBF", dir / "existe.DBF", "C:\\KTEMP\\AULAT.DBF");
            }),
            "No se puede copiar C:\\KTEMP\\AULAT.DBF: ya existe");
  EXPECT_EQ(ReadBytes(dir / "existe.DBF"), "mio");

  EXPECT_EQ(MessageOf([&] {
              CopyFileDurably(dir / "NADA.DBF", dir / "nada.DBF", "C:\\KTEMP\\NADA.DBF");
            }),
            "No se puede copiar C:\\KTEMP\\NADA.DBF: no existe");
  EXPECT_FALSE(std::filesystem::exists(dir / "nada.DBF"));

  // A copy cut short by a full disk is removed, with the system's reason in the message.
  if (const std::string why = WhyNoSizeLimit(); !why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(
      MessageUnderSizeLimit(
          100000,
          [&] { CopyFileDurably(dir / "AULAT.DBF", dir / "corta.DBF", "C:\\KTEMP\\AULAT.DBF"); }),
      "No se puede copiar C:\\KTEMP\\AULAT.DBF: el archivo supera el tamaño máximo "
      "permitido");
  EXPECT_FALSE(std::filesystem::exists(dir / "corta.DBF"));
}

TEST(OsFiles, DurableCopiesAreAllOrNone) {
  TempFolder dir;
  WriteBytes(dir / "AULAT.DBF", "aulas");
  WriteBytes(dir / "PROFT.DBF", "profesores");
  std::filesystem::create_directory(dir / "copia");
  CopyFilesDurably({{dir / "AULAT.DBF", dir / "copia" / "AULAT.DBF", "AULAT.DBF"},
                    {dir / "PROFT.DBF", dir / "copia" / "PROFT.DBF", "PROFT.DBF"}});
  EXPECT_EQ(ReadBytes(dir / "copia" / "AULAT.DBF"), "aulas");
  EXPECT_EQ(ReadBytes(dir / "copia" / "PROFT.DBF"), "profesores");

  // A later file that fails takes the copies already written with it, and is the one named.
  std::filesystem::create_directory(dir / "otra");
  EXPECT_EQ(
      MessageOf([&] {
        CopyFilesDurably({{dir / "AULAT.DBF", dir / "otra" / "AULAT.DBF", "AULAT.DBF"},
                          {dir / "NADA.DBF", dir / "otra" / "NADA.DBF", "C:\\KTEMP\\NADA.DBF"}});
      }),
      "No se puede copiar C:\\KTEMP\\NADA.DBF: no existe");
  EXPECT_TRUE(EntryNames(dir / "otra").empty());
}

TEST(OsFiles, DeferredFolderSyncsKeepReplacementsWholeAndNest) {
  TempFolder dir;
  EXPECT_EQ(DeferredFolderSyncs::Current(), nullptr);
  {
    DeferredFolderSyncs run;
    EXPECT_EQ(DeferredFolderSyncs::Current(), &run);
    {
      DeferredFolderSyncs step;
      EXPECT_EQ(DeferredFolderSyncs::Current(), &step);
      WriteFileAtomically(dir / "AULAT.DBF", "uno", "AULAT.DBF");
    }
    EXPECT_EQ(DeferredFolderSyncs::Current(), &run);
    WriteFileAtomically(dir / "AULAT.DBF", "dos", "AULAT.DBF");
    WriteFileAtomically(dir / "PROFT.DBF", "tres", "PROFT.DBF");
    // The replacements are in place at once; only their folder's sync waits.
    EXPECT_EQ(ReadBytes(dir / "AULAT.DBF"), "dos");
    EXPECT_EQ((EntryNames(dir.path())), (std::vector<std::string>{"AULAT.DBF", "PROFT.DBF"}));
    // A folder that is gone by the flush is passed over, as a single replacement's would be.
    run.Defer(dir / "no_esta");
    run.Flush();
  }
  EXPECT_EQ(DeferredFolderSyncs::Current(), nullptr);
}

TEST(OsFiles, SyncFolderNamesAMissingFolder) {
  TempFolder dir;
  SyncFolder(dir.path(), "C:\\KTEMP");
  EXPECT_EQ(MessageOf([&] { SyncFolder(dir / "no_esta", "C:\\KTEMP\\no_esta"); }),
            "No se puede escribir en C:\\KTEMP\\no_esta: no existe");
}

}  // namespace
}  // namespace orvida::os
