// transorvida exportar, run in-process: the report, the refusal of documents that are not
// exchange documents, errors inside the run, and the dry run.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/os/paths.h"
#include "tests/support/cli_runner.h"
#include "tests/support/convert_test_support.h"

namespace orvida::cli {
namespace {

using convert::testing::ExchangeXml;
using convert::testing::ReadTable;
using convert::testing::ScratchFolder;
using convert::testing::SectionLiteral;
using convert::testing::Snapshot;

using orvida::testing::CliOutcome;
using orvida::testing::RunTransorvida;

// getline drops each newline and yields no empty entry after a final one, so back() is the last
// printed line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The step lines of a report ("  1/7 ExportarMaterias ...").
std::vector<std::string> StepLines(const std::string& report) {
  std::vector<std::string> steps;
  for (const std::string& line : Lines(report)) {
    if (line.find("/7 Exportar") != std::string::npos) steps.push_back(line);
  }
  return steps;
}

// Tests index this list by position (EMPLEADOS at 2, CURSOS_DEL_CENTRO at 4) to alter one section,
// so reordering it changes what they test. Its records raise the four notices, one of each kind,
// that ReportsEveryTableAndTheNotices counts.
const std::vector<SectionLiteral> kSchool = {
    {"MATERIAS",
     {{"2064", "S1", "Lengua Castellana"},
      {"2064", "S2", "Lengua Extranjera"},
      {"2064", "S3"},
      {"2065", "S4", "Matemáticas"}}},
    {"ACTIVIDADES", {{"A", "GUARDIA", "Guardia"}}},
    {"EMPLEADOS", {{"E1", "", "", "García", "López", "Ana"}}},
    {"DEPENDENCIAS", {{"A1", "Aula 1"}}},
    {"CURSOS_DEL_CENTRO", {{"2064", "1 Bach"}, {"9", "Otro"}}},
    {"UNIDADES", {{"U1", "1BA", "2064"}, {"U2", "1BB", "2064"}}},
    {"TRAMOS_HORARIOS", {{"T1", "1", "480", "535"}, {"T2", "2", "420", "475"}}}};

// Two scratch folders keep input apart from output: files_ holds the documents written by
// WriteFile, and working_ is the folder passed with --carpeta, so snapshots of working_ see only
// what the command wrote.
class ExportarCommand : public ::testing::Test {
 protected:
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = files_.path() / name;
    // Binary mode writes the bytes unchanged, so an empty string gives a zero-length file and line
    // endings are not translated.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string Working() const { return working_.path().string(); }

  ScratchFolder files_;
  ScratchFolder working_;
};

TEST_F(ExportarCommand, ReportsEveryTableAndTheNotices) {
  const std::string document = WriteFile("centro.xml", ExchangeXml(kSchool));
  const CliOutcome outcome = RunTransorvida({"exportar", "--carpeta", Working(), document});
  ASSERT_EQ(outcome.exit_code, kExitOk) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const std::vector<std::string> steps = StepLines(outcome.out);
  ASSERT_EQ(steps.size(), 9u) << outcome.out;
  EXPECT_NE(steps[0].find("1/7 ExportarMaterias"), std::string::npos);
  EXPECT_NE(steps[0].find("ASIGNOMT"), std::string::npos);
  EXPECT_NE(steps[0].find(" 3 filas"), std::string::npos);
  EXPECT_NE(steps[1].find("1 fila añadida (4 en total)"), std::string::npos);
  EXPECT_NE(steps[6].find("ASIGT"), std::string::npos);
  EXPECT_NE(steps[6].find(" 4 filas"), std::string::npos);
  EXPECT_NE(steps[8].find("DIASHORAST "), std::string::npos);
  EXPECT_NE(steps[8].find("14 filas"), std::string::npos);
  // Without --detalle the summary gives one count per notice kind; the per-record texts appear
  // only in the detailed run below.
  EXPECT_NE(outcome.out.find("  registro omitido: 1\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("  código cambiado: 1\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("  curso sin nivel: 1\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("  materia sin unidades: 1\n"), std::string::npos);
  EXPECT_EQ(Lines(outcome.out).back(), "Proceso finalizado");
  // The four rows read back from ASIGT match the count on the seventh step line.
  EXPECT_EQ(ReadTable(working_.path(), "ASIGT").size(), 4u);

  // --detalle lists every notice as well.
  const CliOutcome detailed =
      RunTransorvida({"exportar", "--detalle", "--carpeta=" + Working(), document});
  ASSERT_EQ(detailed.exit_code, kExitOk);
  EXPECT_NE(detailed.out.find("MATERIAS, registro 3"), std::string::npos) << detailed.out;
  EXPECT_NE(detailed.out.find("'Len1'"), std::string::npos) << detailed.out;
}

TEST_F(ExportarCommand, NonAsciiDocumentAndFolderNamesWork) {
  // José's document in his own folder, and working folders whose names are not ASCII either.
  const std::filesystem::path user = files_.path() / os::PathFromUtf8("Users/José");
  std::filesystem::create_directories(user);
  const std::string document = os::Utf8Of(user / os::PathFromUtf8("Horario 2026 ñ€.xml"));
  std::ofstream(os::PathFromUtf8(document), std::ios::binary) << ExchangeXml(kSchool);

  // tables is where the tables must end up, carpeta the options naming it (none for the default
  // folder), env the drive C the run sees, and shown how the report names the folder.
  struct Case {
    std::filesystem::path tables;
    std::vector<std::string> carpeta;
    os::DriveCEnvironment env;
    std::string shown;
  };
  const std::string carpeta = Working() + "/Tablas de Peñalara";
  std::vector<Case> cases = {
      {os::PathFromUtf8(carpeta), {"--carpeta", carpeta}, {}, carpeta},
  };
  if (os::MapsWindowsPaths()) {
    // C:\KTEMP inside a drive C whose folder has a non-ASCII name.
    const std::string drive_c = Working() + "/Unidad C de Núria";
    // There is no --carpeta here: env places drive C under a non-ASCII folder, so the default
    // C:\KTEMP resolves to its KTEMP subfolder while the report shows the Windows form.
    cases.push_back({os::PathFromUtf8(drive_c) / "KTEMP", {}, {drive_c, {}, {}}, "C:\\KTEMP"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // The working folder must exist before the run, because the command refuses a missing one
    // rather than creating it.
    std::filesystem::create_directories(c.tables);
    std::vector<std::string> args = {"exportar"};
    args.insert(args.end(), c.carpeta.begin(), c.carpeta.end());
    args.push_back(document);
    // Each case runs twice. The first run meets an empty folder and copies nothing; the second
    // finds those tables and names a backup whose path starts with the folder as shown.
    for (const std::string& second_line :
         {std::string("Copia de seguridad: ninguna (no hay tablas que copiar)"),
          "Copia de seguridad: " + c.shown}) {
      const CliOutcome outcome = RunTransorvida(args, c.env);
      ASSERT_EQ(outcome.exit_code, kExitOk) << outcome.err;
      EXPECT_EQ(outcome.err, "");
      const std::vector<std::string> lines = Lines(outcome.out);
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[0], "Exportando " + document + " a " + c.shown);
      // Only the prefix is compared, since the second line continues past the folder with the
      // backup's own name.
      EXPECT_EQ(lines[1].substr(0, second_line.size()), second_line);
      EXPECT_EQ(lines.back(), "Proceso finalizado");
    }
    EXPECT_EQ(ReadTable(c.tables, "ASIGT").size(), 4u);
  }
}

TEST_F(ExportarCommand, RefusesWhatIsNotAnExchangeDocument) {
  const std::string good = WriteFile("centro.xml", ExchangeXml(kSchool));
  ASSERT_EQ(RunTransorvida({"exportar", "--carpeta", Working(), good}).exit_code, kExitOk);
  // This snapshot, taken after a good export, lets each failing case prove the folder was left as
  // it was, with no backup made and no table touched.
  const auto before = Snapshot(working_.path());
  ASSERT_EQ(before.size(), 9u);  // eight tables and the index of DIASHORAST2

  struct Case {
    std::string file;
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"texto.xml", "esto no es XML\n", "no es un documento XML válido"},
      {"roto.xml", "<SERVICIO><BLOQUE_DATOS></SERVICIO>", "línea 1"},
      {"otro.xml", "<OTRO><BLOQUE_DATOS/></OTRO>",
       "El documento no es un documento de intercambio: su elemento raíz es OTRO, no SERVICIO"},
      {"vacio.xml", "", ""},
  };
  for (const Case& c : cases) {
    const CliOutcome outcome =
        RunTransorvida({"exportar", "--carpeta", Working(), WriteFile(c.file, c.bytes)});
    EXPECT_EQ(outcome.exit_code, kExitError) << c.file;
    EXPECT_EQ(outcome.err.rfind("error: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out.find("Proceso finalizado"), std::string::npos);
    EXPECT_TRUE(Snapshot(working_.path()) == before) << c.file;
  }
}

TEST_F(ExportarCommand, AnErrorInsideTheRunStopsIt) {
  std::vector<SectionLiteral> sections = kSchool;
  // The second course code is not an integer, so the run fails partway through, in the step after
  // AULAT.
  sections[4].records = {{"2064", "1 Bach"}, {"ABC", "x"}};
  const CliOutcome outcome = RunTransorvida(
      {"exportar", "--carpeta", Working(), WriteFile("abc.xml", ExchangeXml(sections))});
  EXPECT_EQ(outcome.exit_code, kExitError);
  EXPECT_EQ(outcome.err,
            "error: 'ABC' no es un valor entero válido (CURSOS_DEL_CENTRO, registro 2)\n");
  EXPECT_EQ(outcome.out.find("Proceso finalizado"), std::string::npos);
  EXPECT_EQ(StepLines(outcome.out).size(), 4u);  // up to AULAT
  // The folder started empty, so what it holds is exactly what the run wrote before stopping:
  // CURSOST has one row, and ASIGT from a later step was never written.
  EXPECT_EQ(ReadTable(working_.path(), "CURSOST").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(working_.path() / "ASIGT.DBF"));
}

TEST_F(ExportarCommand, SimulationLeavesTheFolderUntouched) {
  const std::string document = WriteFile("centro.xml", ExchangeXml(kSchool));
  const CliOutcome simulated =
      RunTransorvida({"exportar", "--simular", "--carpeta", Working(), document});
  ASSERT_EQ(simulated.exit_code, kExitOk) << simulated.err;
  // The dry run on an empty folder creates nothing, neither a table nor the copias folder.
  EXPECT_TRUE(std::filesystem::is_empty(working_.path()));

  const CliOutcome real = RunTransorvida({"exportar", "--carpeta", Working(), document});
  ASSERT_EQ(real.exit_code, kExitOk);
  // A dry run must print the same step lines as the real run that follows it, counts included.
  EXPECT_EQ(StepLines(simulated.out), StepLines(real.out));
  EXPECT_EQ(Lines(simulated.out).back(), "Proceso finalizado");

  // Against a folder that holds last term's tables.
  const auto before = Snapshot(working_.path());
  std::vector<SectionLiteral> other = kSchool;
  // A second employee makes the third step line report two rows, so the dry run counts the new
  // document rather than the one employee in the folder's tables.
  other[2].records.push_back({"E2", "", "", "Gómez", "Lara", "Alberto"});
  const CliOutcome again = RunTransorvida(
      {"exportar", "--simular", "--carpeta", Working(), WriteFile("otro.xml", ExchangeXml(other))});
  ASSERT_EQ(again.exit_code, kExitOk);
  EXPECT_NE(StepLines(again.out)[2].find(" 2 filas"), std::string::npos) << again.out;
  EXPECT_TRUE(Snapshot(working_.path()) == before);
}

TEST_F(ExportarCommand, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string text;
  };
  // This is an absolute path in files_ that is never written. The other file names need not exist,
  // because their usage errors are reported before any file is read.
  const std::string missing = (files_.path() / "no-esta.xml").string();
  const std::vector<Case> cases = {
      {{"exportar", "--help"}, kExitOk, "Uso: transorvida exportar"},
      {{"exportar"}, kExitUsage, "falta el documento"},
      {{"exportar", "--rapido", "x.xml"}, kExitUsage, "opción desconocida: '--rapido'"},
      {{"exportar", "a.xml", "b.xml"}, kExitUsage, "sobra 'b.xml'"},
      {{"exportar", "x.xml", "--carpeta"}, kExitUsage, "falta la carpeta"},
      {{"exportar", "--carpeta", Working(), missing}, kExitError, "No existe archivo: " + missing},
  };
  for (const Case& c : cases) {
    const CliOutcome outcome = RunTransorvida(c.args);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << c.text;
    // Help goes to stdout and errors to stderr, so the text is looked for in both.
    EXPECT_NE((outcome.out + outcome.err).find(c.text), std::string::npos)
        << outcome.out << outcome.err;
  }
}

}  // namespace
}  // namespace orvida::cli
