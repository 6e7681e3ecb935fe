/*
 * Runs the secciones command on XML fixtures and on a document written on the spot. It checks the
 * section report on stdout, the notices for skipped records, and the exit code and first words of
 * stderr for broken documents and wrong command lines. RunCommand puts the command word in front
 * of whatever it is given, so each test passes only the arguments that follow it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "tests/support/cli_runner.h"
#include "tests/support/system.h"

namespace orvida::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The fixtures' folder with a trailing slash, so a file name can be appended as it is.
const std::string kData = std::string(ORVIDA_TEST_DATA) + "/xml/";

using orvida::testing::CliOutcome;

CliOutcome RunCommand(std::vector<std::string> args) {
  args.insert(args.begin(), "secciones");
  return orvida::testing::RunTransorvida(std::move(args));
}

TEST(Secciones, CountsEverySectionAndListsTheSkippedRecords) {
  const CliOutcome result = RunCommand({kData + "two_unidades_sections.xml"});
  ASSERT_EQ(result.exit_code, kExitOk) << result.err;
  EXPECT_THAT(result.err, IsEmpty());
  // Every section appears in this fixed order even when nothing was found, and the Total row sums
  // each column: 1 + 3 = 4 found.
  EXPECT_EQ(result.out,
            "Secciones del documento " + kData +
                "two_unidades_sections.xml:\n"
                "  MATERIAS           encontrados      1  usados      1  omitidos      0\n"
                "  ACTIVIDADES        encontrados      0  usados      0  omitidos      0\n"
                "  EMPLEADOS          encontrados      0  usados      0  omitidos      0\n"
                "  DEPENDENCIAS       encontrados      0  usados      0  omitidos      0\n"
                "  CURSOS_DEL_CENTRO  encontrados      0  usados      0  omitidos      0\n"
                "  UNIDADES           encontrados      3  usados      3  omitidos      0\n"
                "  TRAMOS_HORARIOS    encontrados      0  usados      0  omitidos      0\n"
                "  ANNO_ACADEMICO     encontrados      0  usados      0  omitidos      0\n"
                "  Total              encontrados      4  usados      4  omitidos      0\n");
}

TEST(Secciones, ShowsEachNoticeUnderItsSectionInUtf8) {
  const CliOutcome result = RunCommand({kData + "latin1_accents.xml"});
  ASSERT_EQ(result.exit_code, kExitOk) << result.err;
  EXPECT_THAT(
      result.out,
      HasSubstr("  EMPLEADOS          encontrados      1  usados      1  omitidos      0\n"));

  // The process id in the name keeps test processes that run at once from sharing the folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("orvida_secciones_test_" + std::to_string(orvida::testing::ProcessId()));
  std::filesystem::create_directories(folder);
  const std::string skipped = (folder / "omitidos.xml").string();
  {
    // The document declares ISO-8859-1 and holds a non-ASCII name in that encoding, with blanks
    // around it. Its one EMPLEADOS record has 2 fields where 6 are needed, so the record is found
    // but skipped. The block closes the stream so the file is complete before the run.
    std::ofstream(skipped) << "<?xml version='1.0' encoding='ISO-8859-1'?><SERVICIO><BLOQUE_DATOS>"
                              "<grupo_datos seq='EMPLEADOS'><grupo_datos><dato> \xD1u\xF1"
                              "ez "
                              "</dato><dato>x</dato></grupo_datos></grupo_datos>"
                              "</BLOQUE_DATOS></SERVICIO>";
  }
  const CliOutcome with_notice = RunCommand({skipped});
  ASSERT_EQ(with_notice.exit_code, kExitOk) << with_notice.err;
  // The notice sits between its section's line and the next section's line. It quotes the record's
  // value without its blanks, re-encoded as UTF-8.
  EXPECT_THAT(with_notice.out,
              HasSubstr("  EMPLEADOS          encontrados      1  usados      0  omitidos      1\n"
                        "      EMPLEADOS, registro 1 (\xC3\x91u\xC3\xB1"
                        "ez): el registro tiene 2 "
                        "campos y se necesitan 6; se omite.\n"
                        "  DEPENDENCIAS"));
  EXPECT_THAT(with_notice.out, HasSubstr("  Total              encontrados      1  usados      0  "
                                         "omitidos      1\n"));
  std::filesystem::remove_all(folder);
}

TEST(Secciones, ReportsFailuresAndWrongCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err_start;
  };
  // Broken documents end with kExitError and wrong command lines with kExitUsage. --carpeta counts
  // as unknown because secciones takes no working folder. Only the start of stderr is compared.
  const std::vector<Case> cases = {
      {{kData + "not_xml.xml"},
       kExitError,
       "error: El archivo " + kData + "not_xml.xml no es un documento XML válido (línea 1, "},
      {{kData + "no_esta.xml"}, kExitError, "error: No existe archivo: " + kData + "no_esta.xml\n"},
      {{kData + "entity_bomb.xml"}, kExitError, "error: El archivo " + kData + "entity_bomb.xml"},
      {{kData + "external_entity.xml"},
       kExitError,
       "error: El archivo " + kData + "external_entity.xml declara la entidad externa"},
      {{}, kExitUsage, "error: falta el documento"},
      {{"a.xml", "b.xml"}, kExitUsage, "error: 'secciones' lee un solo documento; sobra 'b.xml'"},
      {{"--carpeta", "a.xml"}, kExitUsage, "error: opción desconocida: '--carpeta'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CliOutcome result = RunCommand(c.args);
    EXPECT_EQ(result.exit_code, c.code);
    EXPECT_THAT(result.err, StartsWith(c.err_start));
    // A failed run prints nothing on stdout.
    EXPECT_THAT(result.out, IsEmpty());
  }
  const CliOutcome help = RunCommand({"--help"});
  // --help is not an error: it exits with kExitOk and puts the usage on stdout.
  EXPECT_EQ(help.exit_code, kExitOk);
  EXPECT_THAT(help.out, StartsWith("Uso: transorvida secciones DOCUMENTO.xml\n"));
}

}  // namespace
}  // namespace orvida::cli
