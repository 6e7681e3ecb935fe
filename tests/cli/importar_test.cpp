/*
 * Checks the importar command. A fixture writes a small set of tables, one solution row and a
 * minimal exchange document into a temporary folder, and each run goes through Importar, which
 * adds the command word and a drive C that does not exist. One test reads the report in its plain
 * and detailed forms and checks that the result document appears beside the input. The other
 * covers wrong command lines, missing files and folders, and a folder without SOLUC, after all of
 * which no result document may exist.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "tests/support/cli_runner.h"
#include "tests/support/school_fixture.h"

namespace orvida::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using timetable::testing::TempFolder;
using timetable::testing::WriteBytes;
using timetable::testing::WriteSoluc;
using timetable::testing::WriteTable;

using orvida::testing::CliOutcome;

// args is taken by value and moved on once the command word is inserted in front.
CliOutcome Importar(std::vector<std::string> args) {
  args.insert(args.begin(), "importar");
  // No drive C on purpose: every test names its folder with --carpeta.
  return orvida::testing::RunTransorvida(std::move(args),
                                         {"/nonexistent-drive-c", std::nullopt, std::nullopt});
}

class ImportarCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tables are written through a WorkingFolder shown as C:\KTEMP, though its real location
    // is the temporary folder.
    const formats::WorkingFolder working(folder_.path(), "C:\\KTEMP");
    WriteTable(working, "PROFT", {{{"ABREV", "GAR"}, {"X_EMPLEADO", "1"}}});
    WriteTable(working, "ASIGT", {{{"CASIG", "MAT"}, {"CGRUP", "1A"}, {"CLAVE", "M"}}});
    WriteTable(working, "ASIGNOMT", {});
    WriteTable(working, "DIASHORAST", {});  // no slot: the period's slot is not found
    WriteTable(working, "GRUPOST", {{{"ABREV", "1A"}, {"CLAVE", "U"}}});
    WriteTable(working, "AULAT", {});
    WriteTable(working, "CURSOST", {});
    // This single solution row uses codes that match the PROFT, ASIGT and GRUPOST rows. With
    // DIASHORAST empty its slot is not found, which gives the one notice the report test expects.
    WriteSoluc(working, {{"GAR", 1, 1, "MAT", "1A", "", ""}});
    document_ = (folder_ / "horario.xml").string();
    // The document holds only an ANNO_ACADEMICO group, and the runs accept it as it is.
    WriteBytes(document_,
               "<SERVICIO><BLOQUE_DATOS><grupo_datos seq=\"ANNO_ACADEMICO\"><grupo_datos>"
               "<dato>2023</dato></grupo_datos></grupo_datos></BLOQUE_DATOS></SERVICIO>");
  }

  std::string Output() const { return (folder_ / "ResultadoOrvidahorario.xml").string(); }

  TempFolder folder_;
  std::string document_;
};

TEST_F(ImportarCommandTest, ReportsTheDocumentTheBlocksAndTheNotices) {
  const CliOutcome plain = Importar({"--carpeta", folder_.path().string(), document_});
  EXPECT_EQ(plain.exit_code, kExitOk) << plain.err;
  EXPECT_EQ(plain.err, "");
  EXPECT_THAT(plain.out, HasSubstr("Documento de horario: " + Output() + "\n"));
  EXPECT_THAT(plain.out, HasSubstr("Profesores: 1\n"));
  EXPECT_THAT(plain.out, HasSubstr("Bloques de actividad: 1\n"));
  // The same report of notices as exportar's.
  EXPECT_THAT(plain.out, HasSubstr("Avisos: 1\n  tramo no encontrado: 1\n"
                                   "  (use --detalle para verlos uno a uno)\n"));
  // Without --detalle only the count for each notice kind is printed, not the notice text.
  EXPECT_THAT(plain.out, Not(HasSubstr("DIHO '11'")));
  EXPECT_THAT(plain.out, ::testing::EndsWith("Proceso finalizado\n"));
  EXPECT_TRUE(std::filesystem::exists(Output()));

  const CliOutcome detailed =
      Importar({"--detalle", document_, "--carpeta=" + folder_.path().string()});
  EXPECT_EQ(detailed.exit_code, kExitOk) << detailed.err;
  EXPECT_THAT(detailed.out, HasSubstr("DIHO '11'"));
}

TEST_F(ImportarCommandTest, ErrorsAndWrongCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err_part;
  };
  const std::string carpeta = folder_.path().string();
  const std::vector<Case> cases = {
      {{}, kExitUsage, "falta el documento"},
      {{"--carpeta"}, kExitUsage, "--carpeta"},
      {{"--rapido", document_}, kExitUsage, "'--rapido'"},
      {{document_, document_}, kExitUsage, "sobra"},
      {{"--carpeta", carpeta, (folder_ / "otro.xml").string()}, kExitError, "No existe archivo"},
      {{"--carpeta", (folder_ / "falta").string(), document_},
       kExitError,
       "falta no existe. Créela o indique otra con --carpeta DIR."},
      // Before Velmora has solved the timetable there is no SOLUC: the user is told to solve it.
      {{"--carpeta", (folder_ / "vacia").string(), document_},
       kExitError,
       "No hay horario que importar: falta la tabla " + (folder_ / "vacia" / "SOLUC.DBF").string() +
           ", que Velmora escribe al resolver el horario. Resuelva el horario en Velmora y vuelva "
           "a importar\n"},
  };
  // vacia must exist so that its case fails on the missing SOLUC table and not on a missing
  // folder; falta is never created.
  std::filesystem::create_directory(folder_ / "vacia");
  for (const Case& c : cases) {
    const CliOutcome outcome = Importar(c.args);
    EXPECT_EQ(outcome.exit_code, c.code) << outcome.err;
    EXPECT_THAT(outcome.err, ::testing::StartsWith("error: "));
    EXPECT_THAT(outcome.err, HasSubstr(c.err_part));
    EXPECT_THAT(outcome.out, Not(HasSubstr("Proceso finalizado")));
  }
  // No failing line, whether a usage error or a run error, may leave a result document behind.
  EXPECT_FALSE(std::filesystem::exists(Output()));

  const CliOutcome help = Importar({"--help"});
  EXPECT_EQ(help.exit_code, kExitOk);
  EXPECT_THAT(help.out, HasSubstr("Uso: transorvida importar [--carpeta DIR] [--detalle]"));
}

}  // namespace
}  // namespace orvida::cli
