/*
 * Tests ImportarHorarios end to end. It reads the academic year from the input document's
 * ANNO_ACADEMICO, resolves SOLUC rows against the working tables, and writes a new document beside
 * the input, named ResultadoOrvida plus the input's name. The fixture builds a small school in
 * KTEMP and an input in datos. Each test runs the import with a fixed clock and checks the output
 * through Outline, the raw text or the notices. Other tests vary who wrote SOLUC and what its
 * header says, the input's encoding and year, and failures that must leave every file and table as
 * it was.
 */
#include "timetable/timetable_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/error.h"
#include "platform/os/local_time.h"
#include "platform/xml/xml_document.h"
#include "tests/support/school_fixture.h"
#include "tests/support/system.h"

namespace orvida::timetable {
namespace {

using testing::EightTables;
using testing::FixedClock;
using ::testing::HasSubstr;
using testing::Outline;
using testing::ReadBytes;
using testing::Row;
using testing::Snapshot;
using testing::SolucLine;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteSoluc;
using testing::WriteTable;

// The year comes from the last record's first field, trimmed. 1999 and the empty record are passed
// over, "\n 2023 " gives 2023, and that record's second dato is ignored. MATERIAS is not read at
// all.
constexpr char kExchange[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SERVICIO modulo=\"EXPORTACION\">\n"
    "  <BLOQUE_DATOS>\n"
    "    <grupo_datos seq=\"ANNO_ACADEMICO\">\n"
    "      <grupo_datos><dato>1999</dato></grupo_datos>\n"
    "      <grupo_datos></grupo_datos>\n"
    "      <grupo_datos><dato>\n  2023 </dato><dato>ignored</dato></grupo_datos>\n"
    "    </grupo_datos>\n"
    "    <grupo_datos seq=\"MATERIAS\"><grupo_datos><dato>1</dato><dato>2</dato>"
    "<dato>Matemáticas</dato></grupo_datos></grupo_datos>\n"
    "  </BLOQUE_DATOS>\n"
    "</SERVICIO>\n";

// The school's solved timetable: placed and unplaced rows, an unknown teacher, a quote in a
// code, accents, a given activity, a period with no assignment and no time slot.
const std::vector<SolucLine> kSchoolSoluc = {{"GAR", 1, 1, "MAT", "1A", "", ""},
                                             {"P\xC9R", 2, 3, "LEN", "1A", "",
                                              "A\xD1"
                                              "1"},
                                             {"GAR", 0, 0, "MAT", "1A", "", ""},
                                             {"ZZZ", 1, 1, "MAT", "1A", "", ""},
                                             {"GAR", 1, 2, "MAT", "1B", "", ""},
                                             {"O'N", 3, 1, "TUT", "1A", "7", ""},
                                             {"GAR", 0, 3, "MAT", "1B", "", ""},
                                             {"P\xC9R", 5, 10, "LEN", "1B", "", ""},
                                             {"GAR", 2, 1, "XXX", "9Z", "", ""}};

// A small school whose SOLUC covers the cases of the run: a teacher with five rows, two of them
// unplaced; a teacher code with an accent and one with a quote; a teacher without rows; a row
// of a code that is no teacher; periods without an assignment, a slot or a class unit; and a
// duplicate key in every table read (the first row in table order wins).
class TimetableRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // KTEMP holds the working tables and is shown as C:\KTEMP in messages; datos holds the input
    // and receives the output.
    work_ = folder_.path() / "KTEMP";
    docs_ = folder_.path() / "datos";
    std::filesystem::create_directories(work_);
    std::filesystem::create_directories(docs_);
    working_ = std::make_unique<formats::WorkingFolder>(work_, "C:\\KTEMP");
    // PÉR has an empty F_TOMAPOS, which comes out as an empty dato; SIN has no SOLUC row at all.
    WriteTable(*working_, "PROFT",
               {{{"ABREV", "GAR"}, {"X_EMPLEADO", "1001"}, {"F_TOMAPOS", "01/09/2020"}},
                {{"ABREV", "P\xC9R"}, {"X_EMPLEADO", "1002"}, {"F_TOMAPOS", ""}},
                {{"ABREV", "O'N"}, {"X_EMPLEADO", "1003"}, {"F_TOMAPOS", "15/10/2021"}},
                {{"ABREV", "SIN"}, {"X_EMPLEADO", "1004"}, {"F_TOMAPOS", "01/09/2019"}}});
    // MAT/1A appears twice; the first row, M1 with C1, is the one the outline expects.
    WriteTable(*working_, "ASIGT",
               {{{"CASIG", "MAT"}, {"CGRUP", "1A"}, {"CLAVE", "M1"}, {"CLAVECURSO", "C1"}},
                {{"CASIG", "MAT"}, {"CGRUP", "1A"}, {"CLAVE", "MDUP"}, {"CLAVECURSO", "CDUP"}},
                {{"CASIG", "MAT"}, {"CGRUP", "1B"}, {"CLAVE", "M2"}, {"CLAVECURSO", "C1"}},
                {{"CASIG", "LEN"}, {"CGRUP", "1A"}, {"CLAVE", "L1"}, {"CLAVECURSO", "C1"}},
                {{"CASIG", "TUT"}, {"CGRUP", "1A"}, {"CLAVE", "T1"}, {"CLAVECURSO", "C1"}}});
    // MAT has no CODTAREA and its periods carry activity 1. LEN has two, and the first, 5, is used
    // for both of PÉR's periods. TUT is not listed, and its SOLUC row brings its own 7.
    WriteTable(*working_, "ASIGNOMT",
               {{{"COD", "MAT"}, {"CODTAREA", ""}},
                {{"COD", "LEN"}, {"CODTAREA", "5"}},
                {{"COD", "LEN"}, {"CODTAREA", "6"}}});
    // Slot 11 appears twice, T1 first and TDUP second, and only T1 shows. Slot 23 has single-digit
    // hours, 8:30 to 9:25, which the outline gives as 510 and 565 minutes.
    WriteTable(
        *working_, "DIASHORAST",
        {Slot("11", "T1", "1", "1", "09:00", "09:55"), Slot("12", "T2", "1", "2", "10:00", "10:55"),
         Slot("11", "TDUP", "1", "1", "11:00", "11:55"),
         Slot("21", "T1", "2", "1", "09:00", "09:55"), Slot("23", "T3", "2", "3", "8:30", "9:25"),
         Slot("31", "T1", "3", "1", "09:00", "09:55")});
    // 1A appears twice and U1A, the first, wins; 9Z from SOLUC is no unit here.
    WriteTable(*working_, "GRUPOST",
               {{{"ABREV", "1A"}, {"CLAVE", "U1A"}},
                {{"ABREV", "1B"}, {"CLAVE", "U1B"}},
                {{"ABREV", "1A"}, {"CLAVE", "UDUP"}}});
    WriteTable(*working_, "AULAT", {{{"ABREV", "A1"}}});
    WriteTable(*working_, "CURSOST", {{{"ABREV", "1"}, {"CLAVE", "C1"}}});
    WriteSoluc(*working_, kSchoolSoluc);
    input_ = docs_ / "horario.xml";
    WriteBytes(input_, kExchange);
  }

  static Row Slot(const std::string& diho, const std::string& coddiho, const std::string& dia,
                  const std::string& hora, const std::string& desde, const std::string& hasta) {
    return {{"DIHO", diho}, {"CODDIHO", coddiho}, {"DIA", dia},
            {"HORA", hora}, {"HORADESDE", desde}, {"HORAHASTA", hasta}};
  }

  // A fixed clock keeps the fecha attribute, and any year taken from today, the same on every run.
  TimetableResult Run(formats::NoticeSink& notices) {
    return ImportarHorarios(input_, "C:\\datos\\horario.xml", *working_,
                            FixedClock(2024, 3, 15, 10, 20, 30), notices);
  }

  // Named ResultadoOrvida followed by the input's file name, in the input's folder.
  std::filesystem::path Output() const { return docs_ / "ResultadoOrvidahorario.xml"; }

  // Every window table can be opened exclusive again: the run closed all of them.
  void ExpectAllTablesClosed() {
    for (const std::string& name : EightTables()) {
      // Some failure cases delete a table; a missing file has nothing to close.
      if (!std::filesystem::exists(working_->DbfPath(name))) continue;
      // Opening exclusive succeeds only when no other handle, the run's included, still holds the
      // table.
      EXPECT_NO_THROW(working_->OpenExclusive(name).Close()) << name << " was left open";
    }
  }

  TempFolder folder_;
  std::filesystem::path work_;
  std::filesystem::path docs_;
  std::filesystem::path input_;
  std::unique_ptr<formats::WorkingFolder> working_;
};

// registros counts a teacher's SOLUC rows, placed or not, and only placed rows become ACTIVIDAD
// blocks: GAR has 5 rows, but its 0/0 and 0/3 are unplaced, leaving 3. Times are minutes after
// midnight, so 09:00 gives 540. PÉR's 5/10 has no slot and LEN/1B has no assignment, so only its
// unit is filled. GAR's XXX/9Z keeps its slot but has neither unit nor assignment. ZZZ, no
// teacher, gets no block; SIN gets a block with no activities.
constexpr char kExpectedOutline[] =
    "SERVICIO\n"
    "  BLOQUE_DATOS\n"
    "    grupo_datos seq=ANNO_ACADEMICO\n"
    "      dato nombre_dato=C_ANNO [2023]\n"
    "    grupo_datos seq=HORARIOS_REGULARES registros=4\n"
    "      grupo_datos seq=HORARIO_REGULAR_PROFESOR_1 registros=5\n"
    "        dato nombre_dato=X_EMPLEADO [1001]\n"
    "        dato nombre_dato=F_TOMAPOS [01/09/2020]\n"
    "        grupo_datos seq=ACTIVIDAD_1\n"
    "          dato nombre_dato=N_DIASEMANA [1]\n"
    "          dato nombre_dato=X_TRAMO [T1]\n"
    "          dato nombre_dato=X_DEPENDENCIA []\n"
    "          dato nombre_dato=X_UNIDAD [U1A]\n"
    "          dato nombre_dato=X_OFERTAMATRIG [C1]\n"
    "          dato nombre_dato=X_MATERIAOMG [M1]\n"
    "          dato nombre_dato=F_INICIO [01/09/2023]\n"
    "          dato nombre_dato=F_FIN [31/08/2024]\n"
    "          dato nombre_dato=N_HORINI [540]\n"
    "          dato nombre_dato=N_HORFIN [595]\n"
    "          dato nombre_dato=X_ACTIVIDAD [1]\n"
    "        grupo_datos seq=ACTIVIDAD_2\n"
    "          dato nombre_dato=N_DIASEMANA [1]\n"
    "          dato nombre_dato=X_TRAMO [T2]\n"
    "          dato nombre_dato=X_DEPENDENCIA []\n"
    "          dato nombre_dato=X_UNIDAD [U1B]\n"
    "          dato nombre_dato=X_OFERTAMATRIG [C1]\n"
    "          dato nombre_dato=X_MATERIAOMG [M2]\n"
    "          dato nombre_dato=F_INICIO [01/09/2023]\n"
    "          dato nombre_dato=F_FIN [31/08/2024]\n"
    "          dato nombre_dato=N_HORINI [600]\n"
    "          dato nombre_dato=N_HORFIN [655]\n"
    "          dato nombre_dato=X_ACTIVIDAD [1]\n"
    "        grupo_datos seq=ACTIVIDAD_3\n"
    "          dato nombre_dato=N_DIASEMANA [2]\n"
    "          dato nombre_dato=X_TRAMO [T1]\n"
    "          dato nombre_dato=X_DEPENDENCIA []\n"
    "          dato nombre_dato=X_UNIDAD []\n"
    "          dato nombre_dato=X_OFERTAMATRIG []\n"
    "          dato nombre_dato=X_MATERIAOMG []\n"
    "          dato nombre_dato=F_INICIO [01/09/2023]\n"
    "          dato nombre_dato=F_FIN [31/08/2024]\n"
    "          dato nombre_dato=N_HORINI [540]\n"
    "          dato nombre_dato=N_HORFIN [595]\n"
    "          dato nombre_dato=X_ACTIVIDAD [1]\n"
    "      grupo_datos seq=HORARIO_REGULAR_PROFESOR_2 registros=2\n"
    "        dato nombre_dato=X_EMPLEADO [1002]\n"
    "        dato nombre_dato=F_TOMAPOS []\n"
    "        grupo_datos seq=ACTIVIDAD_1\n"
    "          dato nombre_dato=N_DIASEMANA [2]\n"
    "          dato nombre_dato=X_TRAMO [T3]\n"
    "          dato nombre_dato=X_DEPENDENCIA [AÑ1]\n"
    "          dato nombre_dato=X_UNIDAD [U1A]\n"
    "          dato nombre_dato=X_OFERTAMATRIG [C1]\n"
    "          dato nombre_dato=X_MATERIAOMG [L1]\n"
    "          dato nombre_dato=F_INICIO [01/09/2023]\n"
    "          dato nombre_dato=F_FIN [31/08/2024]\n"
    "          dato nombre_dato=N_HORINI [510]\n"
    "          dato nombre_dato=N_HORFIN [565]\n"
    "          dato nombre_dato=X_ACTIVIDAD [5]\n"
    "        grupo_datos seq=ACTIVIDAD_2\n"
    "          dato nombre_dato=N_DIASEMANA []\n"
    "          dato nombre_dato=X_TRAMO []\n"
    "          dato nombre_dato=X_DEPENDENCIA []\n"
    "          dato nombre_dato=X_UNIDAD [U1B]\n"
    "          dato nombre_dato=X_OFERTAMATRIG []\n"
    "          dato nombre_dato=X_MATERIAOMG []\n"
    "          dato nombre_dato=F_INICIO [01/09/2023]\n"
    "          dato nombre_dato=F_FIN [31/08/2024]\n"
    "          dato nombre_dato=N_HORINI [0]\n"
    "          dato nombre_dato=N_HORFIN [0]\n"
    "          dato nombre_dato=X_ACTIVIDAD [5]\n"
    "      grupo_datos seq=HORARIO_REGULAR_PROFESOR_3 registros=1\n"
    "        dato nombre_dato=X_EMPLEADO [1003]\n"
    "        dato nombre_dato=F_TOMAPOS [15/10/2021]\n"
    "        grupo_datos seq=ACTIVIDAD_1\n"
    "          dato nombre_dato=N_DIASEMANA [3]\n"
    "          dato nombre_dato=X_TRAMO [T1]\n"
    "          dato nombre_dato=X_DEPENDENCIA []\n"
    "          dato nombre_dato=X_UNIDAD [U1A]\n"
    "          dato nombre_dato=X_OFERTAMATRIG [C1]\n"
    "          dato nombre_dato=X_MATERIAOMG [T1]\n"
    "          dato nombre_dato=F_INICIO [01/09/2023]\n"
    "          dato nombre_dato=F_FIN [31/08/2024]\n"
    "          dato nombre_dato=N_HORINI [540]\n"
    "          dato nombre_dato=N_HORFIN [595]\n"
    "          dato nombre_dato=X_ACTIVIDAD [7]\n"
    "      grupo_datos seq=HORARIO_REGULAR_PROFESOR_4 registros=0\n"
    "        dato nombre_dato=X_EMPLEADO [1004]\n"
    "        dato nombre_dato=F_TOMAPOS [01/09/2019]\n";

TEST_F(TimetableRunTest, WritesOneBlockPerTeacherAndPlacedPeriod) {
  const auto tables_before = Snapshot(work_);
  formats::NoticeList notices;
  const TimetableResult result = Run(notices);

  // result.output is the real path beside the input. shown_output puts the same name beside the
  // shown path, keeping its backslashes.
  EXPECT_EQ(result.output, Output());
  EXPECT_EQ(result.shown_output, "C:\\datos\\ResultadoOrvidahorario.xml");
  EXPECT_EQ(result.teachers, 4);
  // 4 teachers from PROFT, SIN included; 6 activities: GAR 3, PÉR 2, O'N 1.
  EXPECT_EQ(result.activities, 6);

  const xml::Document output = xml::Document::Load(Output(), "salida");
  EXPECT_EQ(Outline(output), kExpectedOutline);

  // Attributes in the order they are set, fecha from the clock, no registros on ANNO_ACADEMICO.
  // Windows writes fecha in the user's regional settings, which the machine decides; elsewhere
  // the tests run under the C locale.
  const std::string fecha = orvida::testing::kOnWindows
                                ? os::ShortDateLongTime(FixedClock(2024, 3, 15, 10, 20, 30)())
                                : "15/03/2024 10:20:30";
  const std::string text = ReadBytes(Output());
  EXPECT_THAT(text, HasSubstr("<SERVICIO modulo=\"HORARIOS\" tipo=\"I\" autor=\"HORARIOS\" "
                              "fecha=\"" +
                              fecha + "\">"));
  EXPECT_THAT(text, HasSubstr("<grupo_datos seq=\"HORARIOS_REGULARES\" registros=\"4\">"));
  EXPECT_THAT(text, HasSubstr("<grupo_datos seq=\"HORARIO_REGULAR_PROFESOR_1\" registros=\"5\">"));
  EXPECT_THAT(text, HasSubstr("<grupo_datos seq=\"ANNO_ACADEMICO\">"));
  EXPECT_THAT(text, HasSubstr("<dato nombre_dato=\"C_ANNO\">2023</dato>"));

  // The run only reads the working folder: every file in it must keep its bytes.
  EXPECT_EQ(Snapshot(work_), tables_before) << "importar changed a working table";
  ExpectAllTablesClosed();
  // Only the output was added beside the input: no temporary file is left behind.
  EXPECT_EQ(Snapshot(docs_).size(), 2u);

  // Traced from kSchoolSoluc: PÉR's LEN/1B and GAR's XXX/9Z lack an assignment, 5/10 lacks a slot,
  // 9Z lacks a unit, SIN has no period, and ZZZ is no teacher.
  std::map<std::string, int> kinds;
  for (const auto& [kind, count] : notices.CountByKind()) kinds[kind] = count;
  EXPECT_EQ(kinds["periodo sin asignación"], 2);
  EXPECT_EQ(kinds["tramo no encontrado"], 1);
  EXPECT_EQ(kinds["unidad no encontrada"], 1);
  EXPECT_EQ(kinds["profesor sin periodos"], 1);
  EXPECT_EQ(kinds["profesor desconocido"], 1);
  for (const formats::Notice& notice : notices.notices()) {
    if (notice.kind == "profesor desconocido") {
      EXPECT_EQ(notice.key, "ZZZ");
      // ZZZ had a single SOLUC row, and the message counts it.
      EXPECT_THAT(notice.message, HasSubstr("1 fila de SOLUC"));
    }
    if (notice.kind == "profesor sin periodos") {
      EXPECT_EQ(notice.key, "SIN");
    }
  }
}

// SOLUC as other programs write it: written here by Debian's python3-dbf with the same rows as
// the fixture's own SOLUC, the run must give the same document.
TEST_F(TimetableRunTest, ReadsSolucAsTheHostMayWriteIt) {
  // std::system returns nonzero when python3 is missing or cannot import dbf; the test then skips
  // instead of failing.
  if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "/usr/bin/python3 with the module dbf (Debian's python3-dbf) is needed";
  }
  const std::vector<SolucLine>& lines = kSchoolSoluc;
  std::string json = "[";
  for (const SolucLine& line : lines) {
    // kSchoolSoluc holds Windows-1252 bytes; the JSON is read back as UTF-8, and the script writes
    // the text as cp1252 again.
    auto quoted = [](const std::string& ansi) { return "\"" + os::AnsiToUtf8(ansi) + "\""; };
    // A comma goes before every row but the first: right after the opening bracket, json.size() is
    // 1.
    json += std::string(json.size() > 1 ? "," : "") + "[" + quoted(line.prof) + "," +
            std::to_string(line.dia) + "," + std::to_string(line.hora) + "," + quoted(line.asig) +
            "," + quoted(line.codgrupo) + "," + quoted(line.tarea) + "," + quoted(line.aula) + "]";
  }
  json += "]";
  WriteBytes(folder_ / "rows.json", json);
  // The script's arguments are the layout, the DBF path and the JSON rows file, in that order.
  WriteBytes(folder_ / "write_soluc.py", R"(import json, sys
import dbf
layout, path, rows = sys.argv[1], sys.argv[2], json.load(open(sys.argv[3], encoding='utf-8'))
if layout == 'caracter':
    # dBase III, DIA and HORA as characters, an unplaced row with an empty DIA.
    t = dbf.Table(path, 'PROF C(4); DIA C(2); HORA C(3); ASIG C(4); CODGRUPO C(4); '
                  'TAREA C(12); AULA C(4)', dbf_type='db3', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for p, d, h, a, g, ta, au in rows:
        t.append((p, '' if d == 0 else str(d), str(h), a, g, ta, au))
else:
    # Visual FoxPro, DIA and HORA as I fields, extra fields, another field order.
    t = dbf.Table(path, 'NOTA C(10); HORA I; AULA C(6); BLOQUE N(5,0); PROF C(10); DIA I; '
                  'TAREA C(12); CODGRUPO C(4); ASIG C(4)', dbf_type='vfp', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for p, d, h, a, g, ta, au in rows:
        t.append(('nota', h, au, 7, p, d, ta, g, a))
t.close()
)");
  for (const std::string layout : {"caracter", "vfp"}) {
    // Removed first, so that each layout starts with no SOLUC at all.
    std::filesystem::remove(work_ / "SOLUC.DBF");
    const std::string command = "/usr/bin/python3 '" + (folder_ / "write_soluc.py").string() +
                                "' " + layout + " '" + (work_ / "SOLUC.DBF").string() + "' '" +
                                (folder_ / "rows.json").string() + "'";
    // ASSERT stops the test if the script fails, since the run would then have no SOLUC to read.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    formats::NullNoticeSink notices;
    const TimetableResult result = Run(notices);
    // The same 6 activities and outline as with the fixture's SOLUC. Field order, extra fields,
    // text or integer DIA, and an empty DIA for 0 must not change the result.
    EXPECT_EQ(result.activities, 6) << layout;
    EXPECT_EQ(Outline(xml::Document::Load(Output(), "salida")), kExpectedOutline) << layout;
    ExpectAllTablesClosed();
  }
}

// What a table's header says and the run does not act on is reported: the run reads the rows
// the file holds, as Windows-1252, whatever the header claims.
TEST_F(TimetableRunTest, ReportsMissingRowsAndADeclaredCodePage) {
  // Expected when the header claims 5 rows over the 3 written.
  const std::string soluc_missing =
      "la cabecera cuenta 5 filas, pero el archivo solo contiene 3 completas; se leen esas 3 y "
      "las demás no entran en el documento de horario.";
  const std::string cp850 = "SOLUC declara la página de códigos 850; se lee como Windows-1252.";
  struct Case {
    std::string name;
    std::uint8_t driver;  // byte 29 of SOLUC
    std::uint32_t count;  // SOLUC's header count over its 3 rows
    std::vector<std::string> messages;
  };
  // The first four drivers must draw no code page notice. Every case writes 3 rows; those with a
  // count of 5 overstate it.
  const std::vector<Case> cases = {
      {"as written", 0x58, 3, {}},
      {"no code page declared", 0x00, 3, {}},
      {"other Windows-1252 ids", 0x57, 3, {}},
      {"FoxPro's Windows-1252 mark", 0x03, 3, {}},
      {"code page 850", 0x02, 3, {cp850}},
      {"dBase's id of code page 850", 0x37, 3, {cp850}},
      {"Russian", 0x65, 3, {"SOLUC declara la página de códigos 866; se lee como Windows-1252."}},
      {"unknown id",
       0x05,
       3,
       {"SOLUC declara el controlador de idioma 0x05, que no corresponde a ninguna página de "
        "códigos conocida; se lee como Windows-1252."}},
      {"rows missing", 0x58, 5, {soluc_missing}},
      {"both", 0x02, 5, {soluc_missing, cp850}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GAR's placed period, then PÉR's (with the room 'AÑ1'), then an unplaced one.
    WriteSoluc(*working_, {kSchoolSoluc[0], kSchoolSoluc[1], kSchoolSoluc[2]});
    std::string bytes = ReadBytes(work_ / "SOLUC.DBF");
    bytes[29] = static_cast<char>(c.driver);
    // The count goes in bytes 4 to 7, least significant byte first: a count of 5 writes 05 00 00
    // 00.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((c.count >> (8 * i)) & 0xFF);
    WriteBytes(work_ / "SOLUC.DBF", bytes);

    formats::NoticeList notices;
    const TimetableResult result = Run(notices);
    // Only GAR's 1/1 and PÉR's 2/3 are placed, so there are 2 activities whatever the header count
    // says.
    EXPECT_EQ(result.activities, 2);
    std::vector<std::string> messages;
    for (const formats::Notice& notice : notices.notices()) {
      // Unknown-teacher notices are left out. Any other SOLUC notice must be one of the two header
      // kinds, and the messages must match the case's in order, missing rows before code page.
      if (notice.where != "SOLUC" || notice.kind == "profesor desconocido") continue;
      EXPECT_TRUE(notice.kind == "filas que faltan" || notice.kind == "página de códigos distinta")
          << notice.kind;
      messages.push_back(notice.message);
    }
    EXPECT_EQ(messages, c.messages);
    // The text is still read as Windows-1252.
    EXPECT_THAT(ReadBytes(Output()), HasSubstr("AÑ1"));
  }
}

TEST_F(TimetableRunTest, EmptyProftGivesNoTeacherBlocks) {
  // With no teachers, HORARIOS_REGULARES is written with registros=0 and no children, while
  // ANNO_ACADEMICO is still copied.
  WriteTable(*working_, "PROFT", {});
  formats::NoticeList notices;
  const TimetableResult result = Run(notices);
  EXPECT_EQ(result.teachers, 0);
  EXPECT_EQ(Outline(xml::Document::Load(Output(), "salida")),
            "SERVICIO\n"
            "  BLOQUE_DATOS\n"
            "    grupo_datos seq=ANNO_ACADEMICO\n"
            "      dato nombre_dato=C_ANNO [2023]\n"
            "    grupo_datos seq=HORARIOS_REGULARES registros=0\n");
}

TEST_F(TimetableRunTest, KeepsTheEncodingAndTheNodesOutsideTheRoot) {
  // ISO-8859-1 bytes: "Año" in a comment before the root and "Peñas" in one after it.
  WriteBytes(input_,
             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
             "<!-- antes: A\xF1o -->\n"
             "<?aldrena version=\"3\"?>\n"
             "<SERVICIO><BLOQUE_DATOS><grupo_datos seq=\"ANNO_ACADEMICO\"><grupo_datos>"
             "<dato>2024</dato></grupo_datos></grupo_datos></BLOQUE_DATOS></SERVICIO>\n"
             "<!-- despu\xE9s: Pe\xF1"
             "as -->\n");
  formats::NullNoticeSink notices;
  Run(notices);
  const std::string text = ReadBytes(Output());
  // rfind from position 0 can only match at the very start, so this is a starts-with test.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u) << text;
  // Both comments and the processing instruction stay; the new root is the last child, so the
  // comment that followed the old root now stands before it.
  const auto before = text.find("<!-- antes: A\xF1o -->");
  const auto pi = text.find("<?aldrena version=\"3\"?>");
  const auto after = text.find(
      "<!-- despu\xE9s: Pe\xF1"
      "as -->");
  // The first "<SERVICIO" is the new root, as neither comment nor the instruction contains it.
  const auto root = text.find("<SERVICIO");
  ASSERT_NE(before, std::string::npos) << text;
  ASSERT_NE(pi, std::string::npos) << text;
  ASSERT_NE(after, std::string::npos) << text;
  ASSERT_NE(root, std::string::npos) << text;
  EXPECT_LT(before, pi);
  EXPECT_LT(pi, after);
  EXPECT_LT(after, root);
  // The room "AÑ1" is written in the document's encoding, as the byte 0xD1.
  EXPECT_THAT(text, HasSubstr("<dato nombre_dato=\"X_DEPENDENCIA\">A\xD1"
                              "1</dato>"));
  EXPECT_THAT(text, HasSubstr("<dato nombre_dato=\"C_ANNO\">2024</dato>"));
  // The input's year, 2024, gives F_FIN 31/08/2025.
  EXPECT_THAT(text, HasSubstr("<dato nombre_dato=\"F_FIN\">31/08/2025</dato>"));
  // The written bytes must load again under the encoding they declare.
  EXPECT_NO_THROW(xml::Document::Load(Output(), "salida"));
}

TEST_F(TimetableRunTest, OutputNameIsResultadoOrvidaPlusTheInputName) {
  struct Case {
    std::string shown;
    std::string output;
  };
  // The prefix goes onto the last path component, after a backslash or a slash, or onto a bare
  // name. A name that already starts with it gets it again.
  const std::vector<Case> cases = {
      {"C:\\datos\\horario.xml", "C:\\datos\\ResultadoOrvidahorario.xml"},
      {"C:\\datos\\ResultadoOrvidahorario.xml",
       "C:\\datos\\ResultadoOrvidaResultadoOrvidahorario.xml"},
      {"/home/ana/horario.xml", "/home/ana/ResultadoOrvidahorario.xml"},
      {"horario.xml", "ResultadoOrvidahorario.xml"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownOutputPathFor(c.shown), c.output);
  // OutputPathFor does the same on a real path.
  EXPECT_EQ(OutputPathFor("/a/b/horario.xml"),
            std::filesystem::path("/a/b/ResultadoOrvidahorario.xml"));

  // The output taken as the next input.
  formats::NullNoticeSink notices;
  Run(notices);
  // The run must also work on its own output, which holds a SERVICIO root and an ANNO_ACADEMICO it
  // can read; the prefix then doubles.
  const TimetableResult second =
      ImportarHorarios(Output(), "C:\\datos\\ResultadoOrvidahorario.xml", *working_,
                       FixedClock(2024, 3, 15, 10, 20, 30), notices);
  EXPECT_EQ(second.output, docs_ / "ResultadoOrvidaResultadoOrvidahorario.xml");
  EXPECT_TRUE(std::filesystem::exists(second.output));
}

// The run reads the first field of ANNO_ACADEMICO and nothing else of the document.
TEST(TimetableReads, OnlyTheAcademicYear) {
  // Every section the formats know is checked, so reading any other field would have to change
  // this test.
  for (const formats::SectionInfo& info : formats::AllSections()) {
    SCOPED_TRACE(info.seq);
    EXPECT_EQ(kTimetableReads.Of(info.section), info.section == formats::Section::kAnnoAcademico
                                                    ? formats::FieldPositions{0}
                                                    : formats::FieldPositions{});
  }
}

TEST_F(TimetableRunTest, AcademicYearFromTheInputOrFromToday) {
  struct Case {
    std::string anno_section;  // the section's records, or "" for no section
    int month, day;            // today, in 2024
    std::string c_anno, f_fin;
  };
  // Without a usable year, the academic year is the one started by the last 1 September on or
  // before today: 31 August 2024 gives 2023, and 1 September 2024 gives 2024. The last record
  // decides, not the first, so 2030 counts for nothing when the last record's field is blank. In
  // each case F_FIN is 31 August of the year after C_ANNO.
  const std::vector<Case> cases = {
      {"<grupo_datos><dato>2030</dato></grupo_datos>", 3, 15, "2030", "31/08/2031"},
      {"", 8, 31, "2023", "31/08/2024"},  // no section: the year that started last September
      {"", 9, 1, "2024", "31/08/2025"},   // the academic year starts on 1 September
      {"<grupo_datos><dato>2030</dato></grupo_datos><grupo_datos><dato> </dato></grupo_datos>", 10,
       2, "2024", "31/08/2025"},  // the last record's field is empty
  };
  for (const Case& c : cases) {
    // An empty anno_section leaves out the ANNO_ACADEMICO element altogether.
    const std::string section = c.anno_section.empty() ? ""
                                                       : "<grupo_datos seq=\"ANNO_ACADEMICO\">" +
                                                             c.anno_section + "</grupo_datos>";
    WriteBytes(input_, "<SERVICIO><BLOQUE_DATOS>" + section + "</BLOQUE_DATOS></SERVICIO>");
    formats::NullNoticeSink notices;
    // Each case overwrites the same output, so the checks read only this case's text.
    ImportarHorarios(input_, "horario.xml", *working_, FixedClock(2024, c.month, c.day, 12, 0, 0),
                     notices);
    const std::string text = ReadBytes(Output());
    EXPECT_THAT(text, HasSubstr("<dato nombre_dato=\"C_ANNO\">" + c.c_anno + "</dato>"))
        << c.anno_section;
    EXPECT_THAT(text, HasSubstr("<dato nombre_dato=\"F_INICIO\">01/09/" + c.c_anno + "</dato>"));
    EXPECT_THAT(text, HasSubstr("<dato nombre_dato=\"F_FIN\">" + c.f_fin + "</dato>"));
  }
}

// What a failed run must leave: an error naming the cause, no new file, an earlier output
// untouched, every table closed and byte-identical.
TEST_F(TimetableRunTest, FailuresWriteNothingAndCloseEveryTable) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::vector<std::string> message_parts;
    bool hold_diashorast = false;  // another handle holds DIASHORAST exclusive during the run
  };
  // Each case breaks one thing before the run: a table, SOLUC's presence, shape or values, a
  // slot's clock text, the input's year or structure, or access to DIASHORAST. The missing-SOLUC
  // message names the table by its shown path under C:\KTEMP.
  const std::vector<Case> cases = {
      {"missing table", [&] { std::filesystem::remove(work_ / "ASIGT.DBF"); }, {"ASIGT"}},
      {"no SOLUC yet",
       [&] { std::filesystem::remove(work_ / "SOLUC.DBF"); },
       {"No hay horario que importar: falta la tabla C:\\KTEMP\\SOLUC.DBF",
        "Resuelva el horario en Velmora"}},
      {"table held by another program", [] {}, {"DIASHORAST"}, true},
      {"SOLUC without DIA",
       [&] {
         const auto dbf = work_ / "SOLUC.DBF";
         dbase::CreateTable(
             dbf, {{"PROF", dbase::FieldType::kText, 4}, {"HORA", dbase::FieldType::kInteger, 0}},
             {}, "C:\\KTEMP\\SOLUC.DBF");
         auto table = dbase::Table::Open(dbf, dbase::OpenMode::kShared, "C:\\KTEMP\\SOLUC.DBF");
         // One row, so that the run reaches the row; the error must name both SOLUC and DIA.
         testing::AppendRows(table, {{{"PROF", "GAR"}, {"HORA", "1"}}});
       },
       {"SOLUC", "DIA"}},
      {"DIA that is not a number",
       [&] {
         const auto dbf = work_ / "SOLUC.DBF";
         // DIA and HORA are written as text, with a DIA that cannot be read as an integer.
         dbase::CreateTable(dbf,
                            {{"PROF", dbase::FieldType::kText, 4},
                             {"DIA", dbase::FieldType::kText, 2},
                             {"HORA", dbase::FieldType::kText, 2}},
                            {}, "C:\\KTEMP\\SOLUC.DBF");
         auto table = dbase::Table::Open(dbf, dbase::OpenMode::kShared, "C:\\KTEMP\\SOLUC.DBF");
         testing::AppendRows(table, {{{"PROF", "GAR"}, {"DIA", "x"}, {"HORA", "1"}}});
       },
       {"'x' no es un valor entero válido", "SOLUC", "DIA"}},
      {"bad clock text",
       [&] { WriteTable(*working_, "DIASHORAST", {Slot("11", "T1", "1", "1", "7:5", "08:00")}); },
       {"':5' no es un valor entero válido", "HORADESDE"}},
      {"academic year that is not a number",
       [&] {
         // A year field that is not an integer fails the run, unlike a blank one, which falls back
         // to today.
         WriteBytes(input_,
                    "<SERVICIO><BLOQUE_DATOS><grupo_datos seq=\"ANNO_ACADEMICO\"><grupo_datos>"
                    "<dato>dos mil</dato></grupo_datos></grupo_datos></BLOQUE_DATOS></SERVICIO>");
       },
       {"'dos mil' no es un valor entero válido"}},
      {"input that is not well-formed",
       [&] { WriteBytes(input_, "<SERVICIO><BLOQUE_DATOS></SERVICIO>"); },
       {"horario.xml"}},
      {"input whose root is not SERVICIO",
       [&] { WriteBytes(input_, "<OTRO><BLOQUE_DATOS/></OTRO>"); },
       {"SERVICIO"}},
      {"input without BLOQUE_DATOS", [&] { WriteBytes(input_, "<SERVICIO/>"); }, {"BLOQUE_DATOS"}},
  };
  for (const Case& c : cases) {
    // SetUp rewrites the input, SOLUC and every table and replaces working_, undoing the last
    // case's prepare.
    SetUp();  // a fresh school for every case
    const std::string earlier = "<anterior/>\n";
    // An earlier output that a failed run must leave as it was.
    WriteBytes(Output(), earlier);
    c.prepare();
    // Taken before the hold: on Windows nobody can read a table held exclusively.
    const auto tables_before = Snapshot(work_);
    const auto docs_before = Snapshot(docs_);
    // Holds DIASHORAST exclusive through the run. It is released before the snapshots are
    // compared, so they can read it.
    std::optional<dbase::Table> holder;
    if (c.hold_diashorast) holder.emplace(working_->OpenExclusive("DIASHORAST"));
    formats::NullNoticeSink notices;
    try {
      Run(notices);
      // Reached only when Run returns; an exception other than Error escapes and fails the test.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& error) {
      for (const std::string& part : c.message_parts) {
        EXPECT_THAT(std::string(error.what()), HasSubstr(part)) << c.name;
      }
    }
    holder.reset();
    // No output is written on failure, not even a partial one: the earlier file keeps its bytes.
    EXPECT_EQ(ReadBytes(Output()), earlier) << c.name;
    EXPECT_EQ(Snapshot(docs_), docs_before) << c.name << ": a file was added or changed";
    EXPECT_EQ(Snapshot(work_), tables_before) << c.name << ": a table changed";
    ExpectAllTablesClosed();
  }
}

TEST_F(TimetableRunTest, AnOutputThatCannotBeWrittenLeavesTheTablesClosed) {
  // A folder in the way of the output: the save fails after the tables are closed.
  std::filesystem::create_directory(Output());
  const auto tables_before = Snapshot(work_);
  formats::NullNoticeSink notices;
  try {
    Run(notices);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_THAT(std::string(error.what()), HasSubstr("ResultadoOrvidahorario.xml"));
  }
  // The folder in the way is left in place, not replaced.
  EXPECT_TRUE(std::filesystem::is_directory(Output()));
  // Snapshot counts only regular files, so the folder at Output is not counted: 1 means only the
  // input is there.
  EXPECT_EQ(Snapshot(docs_).size(), 1u) << "a temporary file was left behind";
  EXPECT_EQ(Snapshot(work_), tables_before);
  ExpectAllTablesClosed();
}

}  // namespace
}  // namespace orvida::timetable
