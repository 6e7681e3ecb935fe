// The backups from the command line: copias and restaurar, the way back an exportar that fails
// names, pruning only after success; and the real binary stopped from outside (a closed pipe,
// Ctrl+C), which must leave complete tables behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "convert/backup.h"
#include "platform/dbase/table.h"
#include "tests/support/cli_runner.h"
#include "tests/support/convert_test_support.h"
#include "tests/support/other_process.h"
#include "tests/support/running_program.h"
#include "tests/support/system.h"

namespace orvida::cli {
namespace {

namespace fs = std::filesystem;
using convert::testing::ScratchFolder;
using orvida::testing::CliOutcome;
using orvida::testing::HeldElsewhere;
using orvida::testing::ReadBytes;
using orvida::testing::RunTransorvida;
using orvida::testing::Snapshot;
using orvida::testing::WriteBytes;

const fs::path kDocument = fs::path(ORVIDA_TEST_DATA) / "bad_input" / "good_school.xml";
const fs::path kTransorvida = fs::path(ORVIDA_BINARY_DIR) / "cli" /
                              (orvida::testing::kOnWindows ? "transorvida.exe" : "transorvida");

CliOutcome Exportar(const fs::path& folder, const fs::path& document = kDocument) {
  return RunTransorvida({"exportar", "--carpeta", folder.string(), document.string()});
}

// Backup folders in <folder>/copias, sorted.
std::vector<std::string> Backups(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& backup : convert::ListBackups(formats::WorkingFolder(folder, folder.string()))) {
    names.push_back(backup.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CopiasRestaurar, ListsAndPutsBackTheNewestOrTheNamedOne) {
  ScratchFolder working;
  const fs::path& folder = working.path();
  ASSERT_EQ(Exportar(folder).exit_code, kExitOk);
  const auto rebuilt = Snapshot(folder);
  ASSERT_EQ(Exportar(folder).exit_code, kExitOk);  // the first backup: the tables as rebuilt
  // A second state to back up: one table gone, one damaged, and the host's SOLUC.
  fs::remove(folder / "ASIGT.DBF");
  WriteBytes(folder / "AULAT.DBF", "dañada");
  WriteBytes(folder / "SOLUC.DBF", "del programa de horarios");
  const auto damaged = Snapshot(folder);
  ASSERT_EQ(Exportar(folder).exit_code, kExitOk);
  const std::vector<std::string> backups = Backups(folder);
  ASSERT_EQ(backups.size(), 2u);

  const CliOutcome listed = RunTransorvida({"copias", "--carpeta=" + folder.string()});
  ASSERT_EQ(listed.exit_code, kExitOk) << listed.err;
  const std::size_t newest = listed.out.find("  " + backups[1] + " ");
  const std::size_t oldest = listed.out.find("  " + backups[0] + " ");
  ASSERT_NE(newest, std::string::npos) << listed.out;
  EXPECT_LT(newest, oldest);
  EXPECT_NE(listed.out.find("7 tablas: ASIGNOMT, PROFT, AULAT, CURSOST, GRUPOST, DIASHORAST, "
                            "DIASHORAST2\n"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("8 tablas: ASIGNOMT"), std::string::npos);

  struct Case {
    std::string what;
    std::vector<std::string> name;  // the argument, when one is given
    int exit_code;
    std::string message;                        // in err, or in out for a success
    std::map<std::string, std::string> tables;  // the folder's files afterwards
    bool held = false;                          // PROFT open exclusive in another process
  };
  auto rebuilt_with_soluc = rebuilt;
  rebuilt_with_soluc["SOLUC.DBF"] = damaged.at("SOLUC.DBF");
  const std::vector<Case> cases = {
      {"the newest", {}, kExitOk, "Restaurada la copia de seguridad", damaged},
      {"a named one", {backups[0]}, kExitOk, "8 tablas (ASIGNOMT", rebuilt_with_soluc},
      {"an unknown name",
       {"20000101-000000"},
       kExitError,
       "No hay ninguna copia de seguridad '20000101-000000' en " + (folder / "copias").string(),
       rebuilt_with_soluc},
      {"a table held elsewhere",
       {},
       kExitError,
       "PROFT.DBF está abierta en otro programa. No se ha cambiado ninguna tabla.",
       rebuilt_with_soluc,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<HeldElsewhere> holder;
    if (c.held) {
      const fs::path proft = folder / "PROFT.DBF";
      holder = std::make_unique<HeldElsewhere>([proft] {
        return std::make_shared<dbase::Table>(
            dbase::Table::Open(proft, dbase::OpenMode::kExclusive, "PROFT.DBF"));
      });
      ASSERT_TRUE(holder->held());
    }
    std::vector<std::string> args = {"restaurar", "--carpeta", folder.string()};
    args.insert(args.end(), c.name.begin(), c.name.end());
    const CliOutcome outcome = RunTransorvida(args);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.err;
    EXPECT_NE((c.exit_code == kExitOk ? outcome.out : outcome.err).find(c.message),
              std::string::npos)
        << outcome.out << outcome.err;
    if (holder) {
      EXPECT_TRUE(holder->StillHeld());
      // On Windows a table held exclusively cannot even be read: the folder is compared once
      // the holder lets go.
      holder.reset();
    }
    EXPECT_TRUE(Snapshot(folder) == c.tables);
    EXPECT_EQ(Backups(folder), backups);  // a restore keeps every backup
  }
}

// A backup folder without tables (emptied by hand, or a pruning cut short) would delete every
// working table if it were restored as it stands.
TEST(CopiasRestaurar, ABackupWithoutTablesIsRefused) {
  ScratchFolder working;
  const fs::path& folder = working.path();
  ASSERT_EQ(Exportar(folder).exit_code, kExitOk);
  fs::create_directories(folder / "copias" / "20000101-000000");
  const auto before = Snapshot(folder);

  const CliOutcome outcome =
      RunTransorvida({"restaurar", "--carpeta", folder.string(), "20000101-000000"});
  EXPECT_EQ(outcome.exit_code, kExitError);
  EXPECT_NE(
      outcome.err.find("la copia no contiene ninguna tabla. No se ha cambiado ninguna tabla."),
      std::string::npos)
      << outcome.err;
  EXPECT_TRUE(Snapshot(folder) == before);
}
TEST(CopiasRestaurar, AFailedExportarNamesTheWayBackAndPrunesNothing) {
  ScratchFolder working;
  const fs::path& folder = working.path();
  ASSERT_EQ(Exportar(folder).exit_code, kExitOk);
  const auto before = Snapshot(folder);
  // Older backups than the ten kept: a failing run must not delete any of them.
  for (int n = 10; n < 22; ++n)
    fs::create_directories(folder / "copias" / ("200001" + std::to_string(n) + "-000000"));

  const fs::path bad = fs::path(ORVIDA_TEST_DATA) / "bad_input" / "course_key_abc.xml";
  const CliOutcome failed = Exportar(folder, bad);
  ASSERT_EQ(failed.exit_code, kExitError);
  EXPECT_NE(before, Snapshot(folder));  // the first steps rebuilt their tables
  std::vector<std::string> backups = Backups(folder);
  ASSERT_EQ(backups.size(), 13u);
  const std::string made = backups.back();
  EXPECT_NE(failed.err.find("(CURSOS_DEL_CENTRO, registro 2). Las tablas de trabajo de antes de "
                            "esta exportación están en la copia de seguridad " +
                            (folder / "copias" / made).string() +
                            "; para volver a ellas: transorvida restaurar --carpeta " +
                            folder.string() + " " + made + "\n"),
            std::string::npos)
      << failed.err;

  // The command it names puts the tables back.
  ASSERT_EQ(RunTransorvida({"restaurar", "--carpeta", folder.string(), made}).exit_code, kExitOk);
  EXPECT_TRUE(Snapshot(folder) == before);

  // A successful run prunes, down to the ten newest.
  ASSERT_EQ(Exportar(folder).exit_code, kExitOk);
  backups = Backups(folder);
  ASSERT_EQ(backups.size(), static_cast<std::size_t>(convert::kBackupsKept));
  EXPECT_EQ(backups[backups.size() - 2], made);
}

// The real transorvida as a child: its stdout a pipe this test reads line by line.
using Child = orvida::testing::RunningProgram;

TEST(StoppedFromOutside, AClosedPipeStillLeavesTheWholeRebuild) {
  ScratchFolder undisturbed;
  ScratchFolder piped;
  ASSERT_EQ(Exportar(undisturbed.path()).exit_code, kExitOk);
  {
    // transorvida exportar ... | head -1
    Child child(kTransorvida, {"exportar", "--carpeta", piped.path().string(), kDocument.string()});
    EXPECT_EQ(child.ReadLine().rfind("Exportando ", 0), 0u);
    child.CloseOutput();
    const auto [code, err] = child.Wait();
    EXPECT_EQ(code, kExitError);
    EXPECT_NE(err.find("no se ha podido escribir todo el informe"), std::string::npos) << err;
  }
  EXPECT_TRUE(Snapshot(piped.path()) == Snapshot(undisturbed.path()));
}

TEST(StoppedFromOutside, CtrlCInTheMiddleOfARebuild) {
  if (const std::string why = orvida::testing::WhyNoInterrupt(); !why.empty()) GTEST_SKIP() << why;
  ScratchFolder documents;
  // Large enough that the later steps take a while after the first one's line.
  const fs::path big = documents.path() / "grande.xml";
  const std::string generate = "/usr/bin/python3 " ORVIDA_SOURCE_DIR
                               "/bench/generate_exchange.py --preset district --scale 4 -o " +
                               big.string();
  ASSERT_EQ(std::system(generate.c_str()), 0);

  struct Case {
    bool backup;
    std::string message;
  };
  for (const Case& c :
       {Case{true,
             "las tablas de trabajo vuelven a estar como antes, restauradas desde la copia "
             "de seguridad "},
        Case{false, "sin copia de seguridad (--sin-copia): no hay nada que restaurar."}}) {
    SCOPED_TRACE(c.backup);
    ScratchFolder working;
    ASSERT_EQ(Exportar(working.path()).exit_code, kExitOk);
    const auto before = Snapshot(working.path());
    std::vector<std::string> args = {"exportar", "--carpeta", working.path().string(),
                                     big.string()};
    if (!c.backup) args.insert(args.begin() + 1, "--sin-copia");
    Child child(kTransorvida, args);
    for (std::string line = child.ReadLine(); line.rfind("  1/7 ", 0) != 0;
         line = child.ReadLine()) {
      ASSERT_FALSE(line.empty()) << "no step line";
    }
    child.Interrupt();
    while (!child.ReadLine().empty()) {
    }
    const auto [code, err] = child.Wait();
    EXPECT_EQ(code, 130);
    EXPECT_EQ(err.rfind("interrumpido: Exportación interrumpida (Ctrl+C)", 0), 0u) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    if (c.backup) {
      EXPECT_TRUE(Snapshot(working.path()) == before);
      EXPECT_EQ(Backups(working.path()).size(), 1u);  // the backup stays
    } else {
      // The table of the step it stopped in: created but not filled, or not created yet.
      EXPECT_TRUE(err.find("A medio escribir: ") != std::string::npos ||
                  err.find("Faltan: ") != std::string::npos)
          << err;
    }
  }
}

}  // namespace
}  // namespace orvida::cli
