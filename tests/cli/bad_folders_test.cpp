// The bad-input catalogue's folders (see bad_input_catalogue.h): a working folder that does not
// exist, folders the user may not write, and a disk that fills up while tables or documents are
// written.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/os/paths.h"
#include "tests/cli/bad_input_catalogue.h"
#include "tests/support/cli_runner.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace orvida::cli::bad_input {
namespace {

using orvida::testing::kOnWindows;
using orvida::testing::WriteBytes;

TEST_F(BadInputCatalogue, MissingWorkingFolder) {
  // C:\KTEMP does not exist on the drive: every command that needs it says which folder it looked
  // for and how to provide one, before it prints anything else (no backup line, no simulation),
  // and nothing is made.
  const fs::path drive_c = NewFolder("unidad_c");
  const os::DriveCEnvironment env{drive_c.string(), std::nullopt, std::nullopt};
  const std::string how =
      ". Cree la carpeta, indique otra con --carpeta DIR, o diga qué carpeta hace de unidad C: "
      "con TRANSORVIDA_DRIVE_C=CARPETA o con WINEPREFIX=PREFIJO (el prefijo de Wine donde está "
      "instalado Velmora).\n";
  // Windows has C:\KTEMP itself, whatever the environment says, and the machine running the
  // tests does not have it.
  const std::string on_windows =
      "error: La carpeta de trabajo C:\\KTEMP no existe. Créela o indique otra con --carpeta "
      "DIR.\n";
  const std::string missing =
      kOnWindows ? on_windows
                 : "error: La carpeta de trabajo C:\\KTEMP no existe (se buscó en " +
                       (drive_c / "KTEMP").string() + "). La unidad C: es la carpeta de " +
                       "TRANSORVIDA_DRIVE_C (" + drive_c.string() + ")" + how;
  const Tree documents_before = TreeOf(documents_);
  for (const Strings& args : std::vector<Strings>{{"exportar", kGoodSchool.string()},
                                                  {"exportar", "--simular", kGoodSchool.string()},
                                                  {"exportar", "--sin-copia", kGoodSchool.string()},
                                                  {"importar", Document()},
                                                  {"tabla", "PROFT"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const CliOutcome outcome = orvida::testing::RunTransorvida(args, env);
    EXPECT_EQ(outcome.exit_code, kExitError);
    EXPECT_EQ(outcome.err, missing);
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_TRUE(fs::is_empty(drive_c));
  EXPECT_TRUE(TreeOf(documents_) == documents_before);

  // Drive C from the Wine prefix: the message names the prefix.
  const fs::path prefix = NewFolder("prefijo");
  const CliOutcome from_prefix = orvida::testing::RunTransorvida(
      {"importar", Document()}, {std::nullopt, prefix.string(), std::nullopt});
  EXPECT_EQ(from_prefix.err,
            kOnWindows ? on_windows
                       : "error: La carpeta de trabajo C:\\KTEMP no existe (se buscó en " +
                             (prefix / "drive_c" / "KTEMP").string() +
                             "). La unidad C: es la del prefijo de Wine de WINEPREFIX (" +
                             prefix.string() + ")" + how);

  // Once it exists, in any letter case, both work. C:\KTEMP is not the tests' to make on
  // Windows: there a folder given in another letter case stands for it.
  fs::create_directory(drive_c / "ktemp");
  const CliOutcome exported =
      kOnWindows ? Exportar({"--carpeta", (drive_c / "KTEMP").string(), kGoodSchool.string()})
                 : orvida::testing::RunTransorvida({"exportar", kGoodSchool.string()}, env);
  EXPECT_EQ(exported.exit_code, kExitOk) << exported.err;
  EXPECT_TRUE(fs::exists(drive_c / "ktemp" / "PROFT.DBF"));

  // A folder given with --carpeta is named as given; a regular file is no folder either.
  const fs::path file = documents_ / "horario.xml";
  const CliOutcome given = Exportar({"--carpeta", file.string(), kGoodSchool.string()});
  EXPECT_EQ(given.err, "error: La carpeta de trabajo " + file.string() +
                           " no existe. Créela o indique otra con --carpeta DIR.\n");
  EXPECT_EQ(given.out, "");
  EXPECT_TRUE(TreeOf(documents_) == documents_before);
}

TEST_F(BadInputCatalogue, ReadOnlyFolders) {
  struct Case {
    std::string name;
    bool importar;
    Strings extra;  // options
    std::string message;
  };
  const std::vector<Case> cases = {
      {"exportar into a read-only working folder: the backup cannot be made",
       false,
       {},
       "No se puede hacer la copia de seguridad de las tablas de trabajo: no se puede crear la "
       "carpeta "},
      {"exportar --sin-copia into a read-only working folder",
       false,
       {"--sin-copia"},
       "ASIGNOMT.DBF: no tiene permiso"},
      {"importar beside a document in a read-only folder",
       true,
       {},
       "ResultadoOrvidahorario.xml: no tiene permiso"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path working = NewWorkingFolder();
    const fs::path spare = NewFolder("otra");
    HandOver(working);
    HandOver(spare);
    // The tables may be written; the folder that must take new files may not.
    const fs::path read_only = c.importar ? documents_ : working;
    fs::permissions(read_only, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    fs::permissions(read_only, fs::perms::owner_write, fs::perm_options::remove);
    const Tree before = TreeOf(working);
    const Tree documents_before = TreeOf(documents_);
    Strings args = c.extra;
    args.insert(args.end(), {"--carpeta", working.string()});
    args.push_back(c.importar ? Document() : kGoodSchool.string());
    const orvida::testing::ChildResult report = FailingActionInChild(
        {std::nullopt, true}, [&] { return c.importar ? Importar(args) : Exportar(args); }, working,
        spare);
    fs::permissions(read_only, fs::perms::owner_write, fs::perm_options::add);
    if (!report.setup_failure.empty()) GTEST_SKIP() << report.setup_failure;
    ExpectChildReport(report, c.message);
    const Tree after = TreeOf(working);
    EXPECT_TRUE(after == before) << Differences(before, after);
    EXPECT_TRUE(TreeOf(documents_) == documents_before) << "the earlier timetable document";
    ExpectCleanAfterwards(working, {documents_});
  }
}

TEST_F(BadInputCatalogue, DiskFull) {
  // A school with 1,500 teachers: its PROFT (about 170 KB) does not fit under a limit of
  // 128 KB, where last term's tables and their backup do.
  std::string staff;
  for (int i = 1; i <= 1500; ++i) {
    const std::string n = std::to_string(i);
    staff.append("<grupo_datos><dato>E").append(n);
    staff.append("</dato><dato></dato><dato></dato><dato>Apellido").append(n);
    staff.append("</dato><dato>Segundo</dato><dato>Nombre</dato></grupo_datos>\n");
  }
  const fs::path big_staff = NewFolder("documentos-hechos") / "claustro.xml";
  WriteBytes(big_staff, GoodSchoolWith("<grupo_datos seq=\"EMPLEADOS\">\n",
                                       "<grupo_datos seq=\"EMPLEADOS\">\n" + staff));

  {
    SCOPED_TRACE("while writing a table");
    const fs::path working = NewWorkingFolder();
    const Tree before = TreeOf(working);
    const orvida::testing::ChildResult report = FailingActionInChild(
        {128 * 1024, false},
        [&] {
          return Exportar({"--carpeta", working.string(), big_staff.string()});
        },
        working, NewFolder("otra"));
    if (!report.setup_failure.empty()) GTEST_SKIP() << report.setup_failure;
    ExpectChildReport(report, "PROFT.DBF: el archivo supera el tamaño máximo permitido");
    ExpectValidTables(working);
    // PROFT keeps the rows written before the disk filled up, in order; the later tables are
    // last term's.
    const Strings written = ColumnOf(working, "PROFT", "X_EMPLEADO");
    ASSERT_FALSE(written.empty());
    EXPECT_LT(written.size(), 1500u);
    for (std::size_t i = 0; i < written.size(); ++i) {
      EXPECT_EQ(written[i], "E" + std::to_string(i + 1));
    }
    const Tree after = TreeOf(working);
    for (const auto& [name, bytes] : before) {
      const std::string table = TableOf(name);
      if (table == "ASIGNOMT" || table == "PROFT") continue;
      EXPECT_TRUE(after.count(name) != 0 && after.at(name) == bytes) << "changed: " << name;
    }
    ExpectOneBackupOf(before, working);
    ExpectCleanAfterwards(working, {});
  }
  {
    SCOPED_TRACE("while copying the backup");
    const fs::path working = NewWorkingFolder();
    const Tree before = TreeOf(working);
    ASSERT_GT(fs::file_size(working / "ASIGT.DBF"), 16u * 1024);
    const orvida::testing::ChildResult report = FailingActionInChild(
        {16 * 1024, false},
        [&] {
          return Exportar({"--carpeta", working.string(), kGoodSchool.string()});
        },
        working, NewFolder("otra"));
    if (!report.setup_failure.empty()) GTEST_SKIP() << report.setup_failure;
    ExpectChildReport(report,
                      "ASIGT.DBF: el archivo supera el tamaño máximo permitido. No se ha borrado "
                      "ninguna tabla.");
    const Tree after = TreeOf(working);
    EXPECT_TRUE(after == before) << Differences(before, after);
    ExpectCleanAfterwards(working, {});
  }
  {
    SCOPED_TRACE("while saving the timetable document");
    const fs::path working = NewWorkingFolder();
    const Tree before = TreeOf(working);
    const Tree documents_before = TreeOf(documents_);
    const orvida::testing::ChildResult report = FailingActionInChild(
        {4 * 1024, false},
        [&] {
          return Importar({"--carpeta", working.string(), Document()});
        },
        working, NewFolder("otra"));
    if (!report.setup_failure.empty()) GTEST_SKIP() << report.setup_failure;
    ExpectChildReport(report,
                      "ResultadoOrvidahorario.xml: el archivo supera el tamaño máximo permitido");
    ExpectValidTables(working);
    EXPECT_TRUE(TreeOf(working) == before);
    const Tree documents_after = TreeOf(documents_);
    EXPECT_TRUE(documents_after == documents_before)
        << Differences(documents_before, documents_after);
    ExpectCleanAfterwards(working, {documents_});
  }
}

}  // namespace
}  // namespace orvida::cli::bad_input
