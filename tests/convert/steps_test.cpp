// The conversion run step by step, on small documents written as literals: every table read
// back field by field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/assignments.h"
#include "convert/conversion_run.h"
#include "convert/courses_groups.h"
#include "convert/rooms.h"
#include "convert/subjects.h"
#include "convert/teachers.h"
#include "platform/dbase/table.h"
#include "platform/os/error.h"
#include "tests/support/convert_test_support.h"

namespace orvida::convert {
namespace {

using testing::Column;
using testing::CountKind;
using testing::ExchangeXml;
using testing::MakeDocument;
using testing::ReadTable;
using testing::Row;
using testing::ScratchFolder;
using testing::SectionLiteral;
using testing::Snapshot;
using Strings = std::vector<std::string>;

// The eight working tables a run writes, in a fixed order. ASIGNOMT holds both subjects and
// activities. The empty-document test and the repeat-run test read every one of them.
const std::vector<std::string> kAllTables = {"ASIGNOMT", "PROFT", "AULAT",      "CURSOST",
                                             "GRUPOST",  "ASIGT", "DIASHORAST", "DIASHORAST2"};

// Each test gets its own scratch folder, notice list and step log, and they last for the whole
// test. Tables, notices and step results from one Run are still there for the next Run, unless the
// test clears them itself.
class ConversionTest : public ::testing::Test {
 protected:
  // Builds the exchange document from the literals and runs the whole conversion into the
  // fixture's folder. The callback appends each StepResult in the order the run reports them, so
  // steps_[i] is the i-th reported step. Notices add up in notices_ across calls.
  void Run(const std::vector<SectionLiteral>& sections) {
    const formats::ExchangeDocument document = MakeDocument(sections);
    RunConversion(document, folder_.working(), notices_,
                  [this](const StepResult& result) { steps_.push_back(result); });
  }
  // Reads every row of the named table back from disk as a field-to-text map, in file order.
  std::vector<Row> Table(const std::string& name) { return ReadTable(folder_.path(), name); }
  // One field of every row of a table, in file order. The tests compare whole columns with it.
  Strings Col(const std::string& table, const std::string& field) {
    return Column(folder_.path(), table, field);
  }
  // Joins the formatted text of every notice of one kind, one per line. Tests can then match the
  // exact wording, or search it for a code or a record number. With no notice of that kind the
  // result is empty.
  std::string NoticeText(const std::string& kind) {
    std::string text;
    for (const formats::Notice& n : notices_.notices()) {
      if (n.kind == kind) text += formats::FormatNotice(n) + "\n";
    }
    return text;
  }

  // Lives as long as the test. Tests that run twice rely on the second run finding the first run's
  // files.
  ScratchFolder folder_;
  formats::NoticeList notices_;
  std::vector<StepResult> steps_;
};

// MATERIAS records are course, code and name; ACTIVIDADES records use their code and name.
// Subjects go to ASIGNOMT first, then activities are appended. Ten subject records give eight
// rows: the one-field record is skipped, and the second 'Lengua Castellana' in course 2 adds no
// row. Four activity records give three rows.
TEST_F(ConversionTest, SubjectsThenActivitiesInAsignomt) {
  // The second name carries blanks and a tab around it. The NOMBRE check shows them trimmed.
  Run({{"MATERIAS",
        {{"1", "M1", "Lengua Castellana"},
         {"1", "M2", "  Lengua Extranjera\t"},
         {"1", "M3", "Lenguaje Musical"},
         {"1", "M4", "Matemáticas I"},
         {"1", "M5", "Matemáticas II"},
         {"2", "M1", "Lengua Castellana"},
         {"1"},
         {"1", "M6", "Fís"},
         {"1", "M7", "Historia del mundo contemporáneo y sus regiones"},
         {"1", "M8", "MATEMÁTICAS aplicadas"}}},
       {"ACTIVIDADES",
        {{"A", "GUARDIA1", "Guardia de recreo"},
         {"A"},
         {"A", "GUARDIA1", "Guardia de biblioteca"},
         {"A", "Leng", "Refuerzo de lengua"}}}});

  // Subjects take the first four characters of the name. A code already taken, ignoring case,
  // becomes its first three characters plus the first free counter. So 'Lengua Extranjera' gives
  // 'Len1' and 'Lenguaje Musical' gives 'Len2'. 'MATEMÁTICAS aplicadas' gives 'MAT2', because
  // 'Mat1' is taken regardless of case. Activities keep the first four characters of their own
  // code, even when repeated, as 'GUAR' is, or equal to a subject's, as 'Leng' is.
  EXPECT_EQ(Col("ASIGNOMT", "COD"), (Strings{"Leng", "Len1", "Len2", "Mate", "Mat1", "Fís", "Hist",
                                             "MAT2", "GUAR", "GUAR", "Leng"}));
  // Long codes are the first eight characters of the name, and a clash is settled with the same
  // counter rule. 'Matemáticas II' becomes 'Matemát1' and the upper-case name becomes 'MATEMÁT2'.
  // These two changes are the two long-code notices. 'Guardia de recreo' cut to eight ends in a
  // blank, which is not kept.
  EXPECT_EQ(Col("ASIGNOMT", "CODLARGO"),
            (Strings{"Lengua C", "Lengua E", "Lenguaje", "Matemáti", "Matemát1", "Fís", "Historia",
                     "MATEMÁT2", "Guardia", "Guardia", "Refuerzo"}));
  // Names are cut to 40 characters. Only the long 'Historia…' name is affected.
  EXPECT_EQ(Col("ASIGNOMT", "NOMBRE"),
            (Strings{"Lengua Castellana", "Lengua Extranjera", "Lenguaje Musical", "Matemáticas I",
                     "Matemáticas II", "Fís", "Historia del mundo contemporáneo y sus r",
                     "MATEMÁTICAS aplicadas", "Guardia de recreo", "Guardia de biblioteca",
                     "Refuerzo de lengua"}));
  // Only activity rows carry a task code (their own code) and ESTAREA 'T'. Subject rows leave
  // CODTAREA blank and are 'F'.
  EXPECT_EQ(Col("ASIGNOMT", "CODTAREA"),
            (Strings{"", "", "", "", "", "", "", "", "GUARDIA1", "GUARDIA1", "Leng"}));
  EXPECT_EQ(Col("ASIGNOMT", "ESTAREA"),
            (Strings{"F", "F", "F", "F", "F", "F", "F", "F", "T", "T", "T"}));
  EXPECT_EQ(Col("ASIGNOMT", "MATERIA"), Strings(11, ""));

  // The repeated 'Lengua Castellana' is the same subject and is not reported.
  EXPECT_EQ(CountKind(notices_, "código cambiado"), 4);
  // The changed-code notice quotes the code the subject ends up with.
  EXPECT_NE(NoticeText("código cambiado").find("'Len2'"), std::string::npos);
  EXPECT_EQ(CountKind(notices_, "código largo cambiado"), 2);
  EXPECT_EQ(CountKind(notices_, "registro omitido"), 2);  // once per section, not per step

  // rows is 11 after the activities step, the eight subject rows plus its own three. So it counts
  // the table's total rather than what that step wrote.
  ASSERT_GE(steps_.size(), 2u);
  EXPECT_EQ(steps_[0].table, "ASIGNOMT");
  EXPECT_EQ(steps_[0].written, 8);
  EXPECT_EQ(steps_[1].step, "ExportarActividades");
  EXPECT_EQ(steps_[1].written, 3);
  EXPECT_EQ(steps_[1].rows, 11);
}

// A long code taken already, ignoring case, gives way to the name's first 8 - digits characters
// and the first free counter; the short code follows its own rule beside it.
TEST(Subjects, LongCodesOfNamesAlikeInTheirFirstEightCharacters) {
  // One case per clash pattern. It gives the names in record order, the long and short code
  // expected for each, and how many long-code notices that makes.
  struct Case {
    std::string what;
    Strings names;
    Strings long_codes;
    Strings codes;
    int long_code_notices;
  };
  // Builds twelve alike names. Their long codes show the counter eating into the prefix: 'Lengua
  // E', then 'Lengua 1' to 'Lengua 9' (seven characters plus one digit), then 'Lengua10' and
  // 'Lengua11' (six plus two). Their short codes follow the same pattern: 'Len1' to 'Len9', then
  // 'Le10' and 'Le11'.
  Strings counted = {"Lengua Extranjera"};
  Strings counted_long = {"Lengua E"};
  Strings counted_short = {"Leng"};
  for (int n = 1; n <= 11; ++n) {
    counted.push_back("Lengua Extranjera " + std::to_string(n));
    counted_long.push_back((n < 10 ? "Lengua " : "Lengua") + std::to_string(n));
    counted_short.push_back((n < 10 ? "Len" : "Le") + std::to_string(n));
  }
  // In the fifth case, 'Matemát1 y más' takes 'Matemát1' as its own eight characters. 'Matemáticas
  // II' then finds both 'Matemáti' and 'Matemát1' taken and gets 'Matemát2'. That is the only
  // change, hence one notice. In the last case, 'Tutoría ' loses its trailing blank and so clashes
  // with 'Tutoría'.
  const std::vector<Case> cases = {
      {"one course after another",
       {"Matemáticas I", "Matemáticas II", "MATEMÁTICAS III"},
       {"Matemáti", "Matemát1", "MATEMÁT2"},
       {"Mate", "Mat1", "MAT2"},
       2},
      {"letter case alone", {"IA", "ia"}, {"IA", "ia1"}, {"IA", "ia1"}, 1},
      {"a name of exactly eight characters",
       {"Historia", "Historia del Arte", "HISTORIA"},
       {"Historia", "Histori1", "HISTORI2"},
       {"Hist", "His1", "HIS2"},
       2},
      {"a counter reaching two digits shortens the prefix", counted, counted_long, counted_short,
       11},
      {"a counted code another name holds already",
       {"Matemáticas I", "Matemát1 y más", "Matemáticas II"},
       {"Matemáti", "Matemát1", "Matemát2"},
       {"Mate", "Mat1", "Mat2"},
       1},
      {"a blank at the eighth character, which the table does not keep",
       {"Tutoría", "Tutoría 1º ESO"},
       {"Tutoría", "Tutoría1"},
       {"Tuto", "Tut1"},
       1},
  };
  // Each case runs only the subjects step, on a fresh folder, notice list and registries, so no
  // code from one case can clash with another. Every record shares course '1' and code 'S', so
  // only the names differ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::string>> records;
    records.reserve(c.names.size());
    for (const std::string& name : c.names) records.push_back({"1", "S", name});
    const formats::ExchangeDocument document = MakeDocument({{"MATERIAS", records}});
    const ScratchFolder scratch;
    const formats::WorkingFolder folder = scratch.working();
    formats::NoticeList notices;
    SubjectRegistries registries;
    ExportarMaterias(StepContext{document, folder, notices, {}}, registries);
    EXPECT_EQ(Column(scratch.path(), "ASIGNOMT", "NOMBRE"), c.names);
    EXPECT_EQ(Column(scratch.path(), "ASIGNOMT", "CODLARGO"), c.long_codes);
    EXPECT_EQ(Column(scratch.path(), "ASIGNOMT", "COD"), c.codes);
    EXPECT_EQ(CountKind(notices, "código largo cambiado"), c.long_code_notices);
  }
}

// The notice names the record number and its first-choice code. It also names the subject already
// holding that code, with the case it was stored in, and the code that was kept.
TEST_F(ConversionTest, ChangedLongCodeNamesTheSubjectHoldingIt) {
  Run({{"MATERIAS", {{"1", "S1", "Matemáticas I"}, {"1", "S2", "MATEMÁTICAS III"}}}});
  ASSERT_EQ(CountKind(notices_, "código largo cambiado"), 1);
  EXPECT_EQ(NoticeText("código largo cambiado"),
            "MATERIAS, registro 2 (MATEMÁTI): el código largo 'MATEMÁTI' de la materia "
            "'MATEMÁTICAS III' ya lo tiene la materia 'Matemáticas I' como 'Matemáti' (no se "
            "distinguen mayúsculas); queda 'MATEMÁT1'.\n");
}

// EMPLEADOS records are code, date, an unread field, two surnames and a first name. The record
// with two fields is too short and is skipped, which is the one omitted-record notice.
TEST_F(ConversionTest, TeachersFromTheirNameParts) {
  Run({{"EMPLEADOS",
        {{"E1", "01/09/2020", "x", "García", "López", "Ana"},
         {"E2", "", "", "Gómez", "Lara", "Alberto"},
         {"E3", "", "", "Gil", "Luna", "Andrés"},
         {"E4", "", "", "de la Fuente", "Ruiz", "Pedro"},
         {"E5", "", "", "García", "", "Ana"},
         {"E8", "1"},
         {"E6", "", "", "", "", ""},
         {"E7", "", "", "", "", ""},
         {" E1 ", "02/09/2021", "", "Pérez", "Martínez y Fernández de Córdoba", "Juan José"}}}});

  // Abbreviations are the initials of the two surnames and the first name, case kept. So 'de la
  // Fuente' gives a lower-case 'd', and an empty second surname gives 'GA'. A taken abbreviation
  // gets a counter: 'GLA1' and 'GLA2' for the other two G-L-A names. The second all-empty teacher
  // becomes '1'. Those are the three changed codes.
  EXPECT_EQ(Col("PROFT", "ABREV"), (Strings{"GLA", "GLA1", "GLA2", "dRP", "GA", "", "1", "PMJ"}));
  // NOMBRE is 'surname1 surname2, first name', blanks kept even when parts are empty, and cut to
  // 40 characters.
  EXPECT_EQ(Col("PROFT", "NOMBRE"),
            (Strings{"García López, Ana", "Gómez Lara, Alberto", "Gil Luna, Andrés",
                     "de la Fuente Ruiz, Pedro", "García , Ana", " ,", " ,",
                     "Pérez Martínez y Fernández de Córdoba, J"}));
  // Employee codes are trimmed, and a repeated code still gives its own row.
  EXPECT_EQ(Col("PROFT", "X_EMPLEADO"), (Strings{"E1", "E2", "E3", "E4", "E5", "E6", "E7", "E1"}));
  EXPECT_EQ(Col("PROFT", "F_TOMAPOS"),
            (Strings{"01/09/2020", "", "", "", "", "", "", "02/09/2021"}));
  EXPECT_EQ(Col("PROFT", "DEPART"), Strings(8, ""));
  EXPECT_EQ(CountKind(notices_, "registro omitido"), 1);
  EXPECT_EQ(CountKind(notices_, "código cambiado"), 3);
}

// DEPENDENCIAS records are code and name. A room keeps its own code cut to four characters;
// without a code, it takes the first four characters of the name. A taken code, ignoring case,
// becomes its first two characters plus the first free counter. The second 'A1' gets 'A11' and the
// third 'A12'. The record whose own code is 'A11' then finds it taken and gets 'A13'. Cutting
// 'AULA101' to 'AULA' also counts as a change.
TEST(Rooms, ShortCodesFromCodeOrName) {
  struct Case {
    std::string what;
    std::vector<std::vector<std::string>> records;
    Strings abrev;
    int changed;
  };
  const std::vector<Case> cases = {
      {"own code", {{"A12", "Aula de música"}}, {"A12"}, 0},
      {"named rooms",
       {{"", "Gimnasio"}, {"", "Gimnasio 2"}, {"", "Gimnasio 3"}},
       {"Gimn", "Gi1", "Gi2"},
       2},
      {"laboratories", {{"", "Laboratorio"}, {"", "Laboratorio 2"}}, {"Labo", "La1"}, 1},
      {"the same code three times",
       {{"A1", "a"}, {"A1", "b"}, {"A1", "c"}, {"A11", "d"}},
       {"A1", "A11", "A12", "A13"},
       3},
      {"letter case", {{"AULA", "x"}, {"aula", "y"}}, {"AULA", "au1"}, 1},
      {"nothing to go by", {{"", ""}, {"", ""}, {"", ""}}, {"", "1", "2"}, 2},
      {"codes too long for the table", {{"AULA101", "x"}, {"AULA102", "y"}}, {"AULA", "AU1"}, 2},
      {"a record with one field", {{"Z1"}, {"Z2", "Zona"}}, {"Z2"}, 0},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    formats::NoticeList notices;
    const formats::ExchangeDocument document = MakeDocument({{"DEPENDENCIAS", c.records}});
    // Runs the full conversion with only this section, so the other tables stay empty.
    RunConversion(document, folder.working(), notices);
    EXPECT_EQ(Column(folder.path(), "AULAT", "ABREV"), c.abrev) << c.what;
    EXPECT_EQ(CountKind(notices, "código cambiado"), c.changed) << c.what;
  }
}

// The code is trimmed and the name cut to 40 characters. Extra fields are not read, so EDIFICIO
// and DEPCENTRO stay blank.
TEST_F(ConversionTest, RoomRowsKeepTheNameAndNothingElse) {
  const std::string long_name = "Aula de informática del edificio principal, planta 2";
  Run({{"DEPENDENCIAS", {{" A12 ", long_name}, {"B1", "Biblioteca", "ignored", "3"}}}});
  const std::vector<Row> rows = Table("AULAT");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("ABREV"), "A12");
  EXPECT_EQ(rows[0].at("NOMBRE"), "Aula de informática del edificio princip");
  EXPECT_EQ(rows[1].at("NOMBRE"), "Biblioteca");
  EXPECT_EQ(rows[1].at("EDIFICIO"), "");
  EXPECT_EQ(rows[1].at("DEPCENTRO"), "");
}

// CURSOS_DEL_CENTRO records are key and name; UNIDADES records are code, name and course key. The
// one-field course record and the two-field unit are both skipped, giving the two omitted-record
// notices.
TEST_F(ConversionTest, CoursesGetLevelsAndUnitsFindTheirCourse) {
  Run({{"CURSOS_DEL_CENTRO",
        {{"2063", "1 ESO"},
         {"02064", "Bachillerato 1"},
         {"111440", "Nivel I"},
         {"100318", "3º Primaria"},
         {"5887", "CF"},
         {"5886", "CF"},
         {"113001", "x"},
         {"113006", ""},
         {"7"},
         {"  2065 ", "Bach 2"},
         {"2065", "Duplicado"},
         {"000000002066", "Largo"}}},
       {"UNIDADES",
        {{"U1", "1A", "2063"},
         {"U2", "1A", "2063"},
         {"U3", "1A", "2063"},
         {"U5", "1ESO A", "2064"},
         {"U6", "1ESO B", "02064"},
         {"U7", "", "2065"},
         {"U8", "", "2065"},
         {"U9", "Grupo largo", "000000002066"},
         {"U10", "2b", "111440"},
         {"U11", "2B", "111440"},
         {"U12", "1B  x", "5887"},
         {"U13", "3C"}}}});

  // Eleven courses from twelve records. Keys are trimmed, kept when repeated ('2065' twice), and
  // cut to ten characters.
  EXPECT_EQ(Col("CURSOST", "NIVEL"), (Strings{"NIV", "BAC", "ESPA", "PRI", "CFGM", "FPGM", "FPGS",
                                              "NIV", "BAC", "BAC", "BAC"}));
  EXPECT_EQ(Col("CURSOST", "CURSO"),
            (Strings{"1", "B", "PA1", "3", "C", "C", "x", "", "B", "D", "L"}));
  EXPECT_EQ(Col("CURSOST", "CLAVE"), (Strings{"2063", "02064", "111440", "100318", "5887", "5886",
                                              "113001", "113006", "2065", "2065", "0000000020"}));
  EXPECT_EQ(Col("CURSOST", "ABREV"), Strings(11, ""));
  EXPECT_EQ(Col("CURSOST", "TURNO"), Strings(11, ""));
  EXPECT_EQ(CountKind(notices_, "curso sin nivel"), 2);

  // Unit abbreviations are the first four characters of the name, trailing blanks dropped ('1B  x'
  // gives '1B'). A taken one becomes up to its first three characters plus a counter, as in '1ES1'
  // or '2B1'.
  EXPECT_EQ(Col("GRUPOST", "ABREV"),
            (Strings{"1A", "1A1", "1A2", "1ESO", "1ES1", "", "1", "Grup", "2b", "2B1", "1B"}));
  // GRUPO is the last character of the unit's name, empty for an empty name.
  EXPECT_EQ(Col("GRUPOST", "GRUPO"),
            (Strings{"A", "A", "A", "A", "B", "", "", "o", "b", "B", "x"}));
  // Units copy level and course from the first course with their key. Keys match as text: '2064'
  // finds nothing while '02064' does. The 2065 units take 'B' from the first of the two 2065
  // courses. The twelve-digit key is looked up before it is cut, so it finds no course either.
  // Those two units are the two 'unidad sin curso' notices.
  EXPECT_EQ(Col("GRUPOST", "NIVEL"),
            (Strings{"NIV", "NIV", "NIV", "", "BAC", "BAC", "BAC", "", "ESPA", "ESPA", "CFGM"}));
  EXPECT_EQ(Col("GRUPOST", "CURSO"),
            (Strings{"1", "1", "1", "", "B", "B", "B", "", "PA1", "PA1", "C"}));
  EXPECT_EQ(Col("GRUPOST", "CLAVE"),
            (Strings{"U1", "U2", "U3", "U5", "U6", "U7", "U8", "U9", "U10", "U11", "U12"}));
  EXPECT_EQ(Col("GRUPOST", "CLAVECURSO"),
            (Strings{"2063", "2063", "2063", "2064", "02064", "2065", "2065", "0000000020",
                     "111440", "111440", "5887"}));
  EXPECT_EQ(Col("GRUPOST", "TURNO"), Strings(11, ""));
  EXPECT_EQ(CountKind(notices_, "unidad sin curso"), 2);
  EXPECT_EQ(CountKind(notices_, "registro omitido"), 2);
}

// ASIGT gets one row per subject and unit of the subject's course, subject by subject, with units
// in UNIDADES order. Five subjects of course 2064 times its three units gives 15 rows. Course 2065
// has one unit and six subjects, and 9999 has one unit and one subject, which adds seven.
TEST_F(ConversionTest, AssignmentsJoinSubjectsWithTheUnitsOfTheirCourse) {
  const std::string blank_at_40 = "Ciencias para el mundo contemporáneo en la actualidad";
  Run({{"MATERIAS",
        {{"2064", "S1", "Lengua Castellana"},
         {"2064", "S2", "Matemáticas I"},
         {"2064", "S3", "Física"},
         {"2064", "S4", "Química"},
         {"2064", "S5", "Dibujo"},
         {"2065", "S6", "Lengua Castellana"},
         {"2065", "S7", "Matemáticas II"},
         {"2065", "S8", "Lengua Castellana y Literatura"},
         {"2066", "S9", "Física"},
         {"9999", "S10", "Química"},
         {"2065", "S11", "Historia del mundo contemporáneo y sus regiones"},
         {"2065", "S12", "Historia del mundo contemporáneo y sus rutas"},
         {"2065", "S13", blank_at_40},
         {"20650", "S14", "Física"},
         {"2065", "S15", ""}}},
       {"ACTIVIDADES", {{"A", "MAT2X", "Matemáticas II"}}},
       {"CURSOS_DEL_CENTRO", {{"2064", "1 Bach"}, {"2065", "2 Bach"}, {"2066", "x"}}},
       {"UNIDADES",
        {{"U1", "1BA", "2064"},
         {"U4", "2BA", "2065"},
         {"U2", "1BB", "2064"},
         {"U5", "9ZZ", "9999"},
         {"U3", "1BC", "2064"}}}});

  // Seven later rows: S6, S7, S8, S11, S12 and S13 at 2BA, and S10 at 9ZZ. S9 and S14 get none,
  // because their courses have no units.
  const std::vector<Row> rows = Table("ASIGT");
  ASSERT_EQ(rows.size(), 15u + 7);
  const Strings casig = Col("ASIGT", "CASIG");
  const Strings cgrup = Col("ASIGT", "CGRUP");
  EXPECT_EQ(Strings(casig.begin(), casig.begin() + 15),
            (Strings{"Leng", "Leng", "Leng", "Mate", "Mate", "Mate", "Físi", "Físi", "Físi", "Quím",
                     "Quím", "Quím", "Dibu", "Dibu", "Dibu"}));
  EXPECT_EQ(Strings(cgrup.begin(), cgrup.begin() + 6),
            (Strings{"1BA", "1BB", "1BC", "1BA", "1BB", "1BC"}));
  // The later records: the same name in another course, a name an activity carries too, one
  // alike in its first eight characters, a unit of an unknown course, two long names alike in
  // their first 40 characters (one row for both) and one whose 40th character is a blank.
  EXPECT_EQ(Strings(casig.begin() + 15, casig.end()),
            (Strings{"Leng", "Mat1", "Len1", "Quím", "Hist", "Hist", "Cien"}));
  EXPECT_EQ(Strings(cgrup.begin() + 15, cgrup.end()),
            (Strings{"2BA", "2BA", "2BA", "9ZZ", "2BA", "2BA", "2BA"}));
  const Strings clave = Col("ASIGT", "CLAVE");
  EXPECT_EQ(Strings(clave.begin() + 15, clave.end()),
            (Strings{"S6", "S7", "S8", "S10", "S11", "S12", "S13"}));
  // The first 2065 row carries the course key it was built from.
  EXPECT_EQ(Col("ASIGT", "CLAVECURSO")[15], "2065");
  // The S10 row keeps its course key but has no level or course, since 9999 is not in
  // CURSOS_DEL_CENTRO.
  EXPECT_EQ(rows[18].at("NIVEL"), "");
  EXPECT_EQ(rows[18].at("CURSO"), "");
  EXPECT_EQ(rows[18].at("CLAVECURSO"), "9999");

  // Every row carries the same fixed hours, sessions and task, and no teacher, room or shift.
  for (const Row& row : rows) {
    EXPECT_EQ(row.at("HORAS"), "4");
    EXPECT_EQ(row.at("SESIONES"), "1111");
    EXPECT_EQ(row.at("CTAREA"), "1");
    EXPECT_EQ(row.at("CPROF"), "");
    EXPECT_EQ(row.at("CAULA"), "");
    EXPECT_EQ(row.at("TURNO"), "");
  }
  // The second subject at the second unit: level and course come from course 2064, and the group
  // letter from '1BB'.
  EXPECT_EQ(rows[4].at("NIVEL"), "BAC");
  EXPECT_EQ(rows[4].at("CURSO"), "1");
  EXPECT_EQ(rows[4].at("GRUPO"), "B");
  EXPECT_EQ(rows[4].at("CLAVE"), "S2");

  // Index 8 because repeated names add no ASIGNOMT row: Leng, Mate, Físi, Quím, Dibu, Mat1, Len1,
  // Hist, then this one. Its name cut at 40 ends in a blank, which is dropped.
  EXPECT_EQ(Col("ASIGNOMT", "NOMBRE")[8], "Ciencias para el mundo contemporáneo en");
  // Only S15, without a name, has a row without a code; S9's course and S14's have no units.
  EXPECT_EQ(CountKind(notices_, "materia sin código"), 1);
  EXPECT_NE(NoticeText("materia sin código").find("registro 15"), std::string::npos);
  EXPECT_EQ(CountKind(notices_, "materia sin unidades"), 2);
}

// TRAMOS_HORARIOS records are code, text, start and end, in minutes. The one-field record is
// skipped, leaving three slots.
TEST_F(ConversionTest, TimeSlotsGridInStartOrder) {
  Run({{"TRAMOS_HORARIOS",
        {{"T1", "Primera hora", "480", "535"},
         {"X"},
         {"T2", "0", "420", "475"},
         {"T3", "2a", "480", "500"}}}});

  // The scratch table keeps record order. HORA is the slot's position and ORDEN its start, seven
  // day rows per slot.
  const std::vector<Row> scratch = Table("DIASHORAST2");
  ASSERT_EQ(scratch.size(), 21u);
  for (int slot = 0; slot < 3; ++slot) {
    for (int day = 1; day <= 7; ++day) {
      const Row& row = scratch[slot * 7 + day - 1];
      EXPECT_EQ(row.at("DIHO"), std::to_string(day) + std::to_string(slot + 1));
      EXPECT_EQ(row.at("DIA"), std::to_string(day));
      EXPECT_EQ(row.at("HORA"), std::to_string(slot + 1));
      EXPECT_EQ(row.at("ORDEN"), slot == 1 ? "420" : "480");
      EXPECT_EQ(row.at("TEXTODIA"), "");
    }
  }
  EXPECT_EQ(scratch[0].at("TEXTOHOR"), "Primera");  // "Primera " cut to 8, read back
  EXPECT_EQ(scratch[0].at("CODDIHO"), "T1");

  // The grid is sorted by start, and equal starts keep record order. Periods count distinct
  // starts: 420 is period 1, and T1 and T3 share 480 as period 2. Times come from minutes (480 is
  // 08:00), and MINUTOS is end minus start (535 - 480 = 55).
  const std::vector<Row> grid = Table("DIASHORAST");
  ASSERT_EQ(grid.size(), 21u);
  struct Expected {
    std::string code, period, from, to, minutes;
  };
  const Expected expected[3] = {{"T2", "1", "07:00", "07:55", "55"},
                                {"T1", "2", "08:00", "08:55", "55"},
                                {"T3", "2", "08:00", "08:20", "20"}};
  for (int block = 0; block < 3; ++block) {
    for (int day = 1; day <= 7; ++day) {
      const Row& row = grid[block * 7 + day - 1];
      const Expected& e = expected[block];
      EXPECT_EQ(row.at("DIHO"), std::to_string(day) + e.period) << block << "/" << day;
      EXPECT_EQ(row.at("DIA"), std::to_string(day));
      EXPECT_EQ(row.at("HORA"), e.period);
      EXPECT_EQ(row.at("CODDIHO"), e.code);
      EXPECT_EQ(row.at("HORADESDE"), e.from);
      EXPECT_EQ(row.at("HORAHASTA"), e.to);
      EXPECT_EQ(row.at("MINUTOS"), e.minutes);
      EXPECT_EQ(row.at("TEXTODIA"), "");
    }
  }
  EXPECT_EQ(grid[0].at("TEXTOHOR"), "0");
  EXPECT_EQ(grid[14].at("TEXTOHOR"), "2a");
  // The grid table has no ORDEN field.
  EXPECT_EQ(grid[0].count("ORDEN"), 0u);
}

// Ten slots in descending start order, plus one past midnight and one negative. This checks that
// sorting, two-digit period numbers and unwrapped hours hold.
TEST_F(ConversionTest, TimeSlotsWithManyPeriodsAndOddMinutes) {
  std::vector<std::vector<std::string>> slots;
  for (int i = 9; i >= 0; --i) {
    slots.push_back({"S" + std::to_string(i), "", std::to_string(480 + 60 * i),
                     std::to_string(480 + 60 * i + 50)});
  }
  slots.push_back({"LATE", "", "1500", "1530"});
  slots.push_back({"NEG", "", "-30", "-60"});
  Run({{"TRAMOS_HORARIOS", slots}});

  const std::vector<Row> grid = Table("DIASHORAST");
  ASSERT_EQ(grid.size(), 12u * 7);
  // -30 is period 1, 480 period 2 ... 1020 (S9) period 11, 1500 period 12.
  EXPECT_EQ(grid[0].at("CODDIHO"), "NEG");
  EXPECT_EQ(grid[0].at("HORADESDE"), "-1:-30");
  EXPECT_EQ(grid[0].at("HORAHASTA"), "-1:00");
  EXPECT_EQ(grid[0].at("MINUTOS"), "-30");
  // Day 3, period 10 sits at index 9 * 7 + 2. S8 starts at 960, the tenth distinct start, so DIHO
  // is '3' followed by '10'.
  const Row& day3_period10 = grid[std::size_t{9} * 7 + 2];
  EXPECT_EQ(day3_period10.at("CODDIHO"), "S8");
  EXPECT_EQ(day3_period10.at("DIHO"), "310");
  EXPECT_EQ(day3_period10.at("HORA"), "10");
  // 1500 minutes prints as 25:00; hours are not wrapped at 24.
  EXPECT_EQ(grid[std::size_t{11} * 7].at("HORADESDE"), "25:00");
  EXPECT_EQ(grid[std::size_t{11} * 7].at("HORA"), "12");
}

// A start that is not a whole number stops the run with a ConversionError naming the value, the
// section and the record. T1's seven scratch rows stay written, the grid stays empty, and ASIGT
// exists empty from the earlier step.
TEST_F(ConversionTest, BadSlotMinuteStopsTheRun) {
  try {
    Run({{"TRAMOS_HORARIOS", {{"T1", "", "480", "535"}, {"T2", "", "8:00", "x"}}}});
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_STREQ(error.what(), "'8:00' no es un valor entero válido (TRAMOS_HORARIOS, registro 2)");
  }
  EXPECT_EQ(Table("DIASHORAST2").size(), 7u);
  EXPECT_EQ(Table("DIASHORAST").size(), 0u);
  EXPECT_EQ(Table("ASIGT").size(), 0u);
}

// A first run fills every table so the failed run can be compared against it.
TEST_F(ConversionTest, CourseKeyThatIsNotANumberStopsTheRun) {
  const std::vector<SectionLiteral> good = {
      {"MATERIAS", {{"2064", "S1", "Lengua"}}},
      {"EMPLEADOS", {{"E1", "", "", "A", "B", "C"}}},
      {"CURSOS_DEL_CENTRO", {{"2064", "1 Bach"}, {"2065", "2 Bach"}}},
      {"UNIDADES", {{"U1", "1A", "2064"}}},
      {"TRAMOS_HORARIOS", {{"T1", "", "480", "535"}}}};
  Run(good);
  // Byte snapshots of the folder's files, compared after the failed run.
  const auto before = Snapshot(folder_.path());

  std::vector<SectionLiteral> bad = good;
  bad[2].records = {{"2064", "1 Bach"}, {"ABC", "x"}, {"2065", "2 Bach"}};
  // Only the failed run's steps are counted. The four finished are subjects, activities, teachers
  // and rooms; the failing courses step reports nothing.
  steps_.clear();
  try {
    Run(bad);
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_STREQ(error.what(),
                 "'ABC' no es un valor entero válido (CURSOS_DEL_CENTRO, registro 2)");
  }
  // CURSOST keeps the row before the bad key, GRUPOST is created empty, and the later steps
  // leave their tables as they were.
  EXPECT_EQ(Col("CURSOST", "CLAVE"), Strings{"2064"});
  EXPECT_EQ(Table("GRUPOST").size(), 0u);
  const auto after = Snapshot(folder_.path());
  for (const char* name : {"ASIGT.DBF", "DIASHORAST.DBF", "DIASHORAST2.DBF", "DIASHORAST2.MDX"}) {
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  }
  ASSERT_EQ(steps_.size(), 4u);
  EXPECT_EQ(steps_.back().table, "AULAT");

  // Nothing stays open: the next run rebuilds every table.
  Run(good);
  EXPECT_EQ(Table("CURSOST").size(), 2u);
  EXPECT_EQ(Table("ASIGT").size(), 1u);
}

// Nine step results, because the activities step reports ASIGNOMT again and the courses and slots
// steps report two tables each. The only notice is the one saying the document has no records.
TEST_F(ConversionTest, EmptyDocumentGivesEmptyTables) {
  Run({});
  for (const std::string& table : kAllTables) EXPECT_EQ(Table(table).size(), 0u) << table;
  ASSERT_EQ(steps_.size(), 9u);
  const Strings order = {"ASIGNOMT", "ASIGNOMT", "PROFT",       "AULAT",     "CURSOST",
                         "GRUPOST",  "ASIGT",    "DIASHORAST2", "DIASHORAST"};
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(steps_[i].table, order[i]);
  // Almost certainly the wrong file: said once, and nothing else is.
  EXPECT_EQ(NoticeText("documento sin datos"),
            "El documento prueba.xml no tiene ningún registro en MATERIAS, ACTIVIDADES, "
            "EMPLEADOS, DEPENDENCIAS, CURSOS_DEL_CENTRO, UNIDADES, TRAMOS_HORARIOS: todas las "
            "tablas de trabajo quedan vacías. Compruebe que es el documento de intercambio que "
            "quería convertir.\n");
  EXPECT_EQ(notices_.notices().size(), 1u);
}

// The run tells its progress step by step: each step as it starts, then each table it wrote.
TEST_F(ConversionTest, ReportsEachStepAndItsRowsAsProgress) {
  struct Recorder final : formats::ProgressSink {
    std::vector<std::string> reports;
    void Report(std::string_view step, std::int64_t rows, int percent_read) override {
      reports.push_back(std::string(step) + " " + std::to_string(rows) + " " +
                        std::to_string(percent_read));
    }
  } progress;
  const formats::ExchangeDocument document =
      MakeDocument({{"DEPENDENCIAS", {{"A1", "Aula 1"}, {"A2", "Aula 2"}}}});
  RunConversion(document, folder_.working(), notices_, {}, &progress);
  const Strings expected = {
      "ExportarMaterias 0 100",     "ExportarMaterias 0 100",     "ExportarActividades 0 100",
      "ExportarActividades 0 100",  "ExportarProfesores 0 100",   "ExportarProfesores 0 100",
      "ExportarAulas 0 100",        "ExportarAulas 2 100",        "ExportarCursosGrupos 0 100",
      "ExportarCursosGrupos 0 100", "ExportarCursosGrupos 0 100", "ExportarAsignaciones 0 100",
      "ExportarAsignaciones 0 100", "ExportarTramos 0 100",       "ExportarTramos 0 100",
      "ExportarTramos 0 100",
  };
  EXPECT_EQ(progress.reports, expected);
}

// A document counts as empty only when no section it lists has a record. An ANNO_ACADEMICO record
// does not count, since no step writes it, but a record skipped as too short does.
TEST_F(ConversionTest, OnlyADocumentWithoutRecordsIsCalledEmpty) {
  const struct {
    std::vector<SectionLiteral> sections;
    bool empty;
  } cases[] = {
      {{{"MATERIAS", {}}, {"EMPLEADOS", {}}, {"TRAMOS_HORARIOS", {}}}, true},
      // The academic year fills no table.
      {{{"ANNO_ACADEMICO", {{"2025"}}}}, true},
      {{{"MATERIAS", {}}, {"DEPENDENCIAS", {{"A1", "Aula 1"}}}}, false},
      // A record skipped for its missing fields is reported as such.
      {{{"TRAMOS_HORARIOS", {{"T1"}}}}, false},
  };
  for (const auto& c : cases) {
    // The fixture's list would keep the previous case's notices; the folder is reused as is.
    notices_ = formats::NoticeList();
    Run(c.sections);
    EXPECT_EQ(CountKind(notices_, "documento sin datos"), c.empty ? 1 : 0)
        << ExchangeXml(c.sections);
  }
}

// A second run over the same folder rebuilds each table instead of appending. So 'Lengüeta' is
// still 'Len2' and not pushed further by the first run's codes.
TEST_F(ConversionTest, TwoRunsGiveTheSameTables) {
  const std::vector<SectionLiteral> document = {
      {"MATERIAS", {{"1", "S1", "Lengua"}, {"1", "S2", "Lengua B"}, {"1", "S3", "Lengüeta"}}},
      {"EMPLEADOS", {{"E1", "", "", "A", "B", "C"}, {"E2", "", "", "A", "B", "C"}}},
      {"DEPENDENCIAS", {{"A1", "x"}, {"A1", "y"}}},
      {"CURSOS_DEL_CENTRO", {{"1", "1"}}},
      {"UNIDADES", {{"U1", "1A", "1"}, {"U2", "1A", "1"}}},
      {"TRAMOS_HORARIOS", {{"T1", "", "480", "535"}}}};
  Run(document);
  std::vector<std::vector<Row>> first;
  first.reserve(kAllTables.size());
  for (const std::string& table : kAllTables) first.push_back(Table(table));
  Run(document);
  for (std::size_t i = 0; i < kAllTables.size(); ++i) {
    EXPECT_EQ(Table(kAllTables[i]), first[i]) << kAllTables[i];
  }
  EXPECT_EQ(Col("ASIGNOMT", "COD"), (Strings{"Leng", "Len1", "Len2"}));
}

// The steps' declarations, combined, keep of each section what the steps read; the highest
// position of each sets how many fields a record needs to be used.
TEST(ConversionReads, CombineToTheHighestPositionEachSectionNeeds) {
  using formats::Section;
  // Positions each step reads per section. Position 2 of EMPLEADOS and position 0 of ACTIVIDADES
  // are never read. A record needs more fields than the highest position, so a slot needs four
  // fields, a room two and a teacher six. -1 marks a section no step reads.
  const std::vector<std::pair<Section, formats::FieldPositions>> expected = {
      {Section::kMaterias, {0, 1, 2}},          {Section::kActividades, {1, 2}},
      {Section::kEmpleados, {0, 1, 3, 4, 5}},   {Section::kDependencias, {0, 1}},
      {Section::kCursosDelCentro, {0, 1}},      {Section::kUnidades, {0, 1, 2}},
      {Section::kTramosHorarios, {0, 1, 2, 3}}, {Section::kAnnoAcademico, {}},
  };
  const std::vector<int> highest = {2, 2, 5, 1, 1, 2, 3, -1};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [section, positions] = expected[i];
    SCOPED_TRACE(formats::InfoOf(section).seq);
    EXPECT_EQ(ConversionReads().Of(section), positions);
    EXPECT_EQ(ConversionReads().HighestPosition(section), highest[i]);
  }
}

// Steps run one by one here. Assignments need the subjects, activities and courses tables written
// first.
TEST_F(ConversionTest, AssignmentsNeedExclusiveAccessToTheirTables) {
  const formats::ExchangeDocument document =
      MakeDocument({{"MATERIAS", {{"1", "S1", "Lengua"}}}, {"UNIDADES", {{"U1", "1A", "1"}}}});
  const formats::WorkingFolder folder = folder_.working();
  const StepContext context{document, folder, notices_, {}};
  SubjectRegistries registries;
  ExportarMaterias(context, registries);
  ExportarActividades(context);
  ExportarCursosGrupos(context);

  {
    // Another program reading GRUPOST.
    dbase::Table holder =
        dbase::Table::Open(folder.DbfPath("GRUPOST"), dbase::OpenMode::kShared, "GRUPOST");
    // While another handle holds GRUPOST open, even shared, the assignments step throws
    // InUseError. Once the holder's scope ends, the same call succeeds.
    EXPECT_THROW(ExportarAsignaciones(context), InUseError);
  }
  ExportarAsignaciones(context);
  EXPECT_EQ(Col("ASIGT", "CGRUP"), Strings{"1A"});

  // An ASIGNOMT written for another document lacks this one's subject.
  const formats::ExchangeDocument other =
      MakeDocument({{"MATERIAS", {{"1", "S1", "Latín"}}}, {"UNIDADES", {{"U1", "1A", "1"}}}});
  // The assignments step looks subjects up in the ASIGNOMT on disk. With a document whose subject
  // 'Latín' was never written there, it throws.
  EXPECT_THROW(ExportarAsignaciones(StepContext{other, folder, notices_, {}}), Error);
}

}  // namespace
}  // namespace orvida::convert
