// The bad-input catalogue's documents (see bad_input_catalogue.h), through exportar: broken
// and hostile XML, values the conversion cannot take, odd but valid documents, a dry run that
// fails, and documents of any size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "tests/cli/bad_input_catalogue.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace orvida::cli::bad_input {
namespace {

using convert::testing::ScratchFolder;
using orvida::testing::WriteBytes;

TEST_F(BadInputCatalogue, Documents) {
  struct Case {
    std::string name;
    std::string file;                   // in tests/data/bad_input; empty when `make` writes it
    std::function<std::string()> make;  // the bytes of a document made here
    std::string message;                // part of stderr (an error) or of stdout (a success)
    Strings rebuilt = {};               // an error inside the run: the tables rebuilt before it
    std::function<void(const fs::path&)> check = {};  // a success: what the tables hold
  };
  const std::string huge_name = "Lengua " + std::string(1 << 20, 'x');
  const Strings to_courses = {"ASIGNOMT", "PROFT", "AULAT", "CURSOST", "GRUPOST"};
  const std::vector<Case> cases = {
      {"empty file",
       "empty.xml",
       {},
       "no es un documento XML válido (línea 1, columna 1): el documento está vacío o no tiene "
       "elemento raíz (libxml2: Document is empty)"},
      {"not XML", "not_xml.xml", {}, "no tiene elemento raíz (libxml2: Start tag expected"},
      {"another root", "other_root.xml", {}, "su elemento raíz es HORARIOS, no SERVICIO"},
      {"SERVICIO without BLOQUE_DATOS",
       "servicio_without_bloque_datos.xml",
       {},
       "SERVICIO no contiene BLOQUE_DATOS"},
      {"truncated in the middle",
       "truncated_in_the_middle.xml",
       {},
       "(línea 33, columna 18): el documento termina antes de cerrar sus elementos (puede estar "
       "cortado) (libxml2: Premature end of data in tag dato line 33)"},
      {"bytes that are not UTF-8 under a UTF-8 declaration",
       "not_utf8_under_utf8_declaration.xml",
       {},
       "(línea 13, columna 20): el texto no está en la codificación que el documento declara, o "
       "en UTF-8 si no declara ninguna (libxml2: Input is not proper UTF-8"},
      {"an encoding the program cannot read", "",
       [] {
         return "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n"
                "<SERVICIO><BLOQUE_DATOS></BLOQUE_DATOS></SERVICIO>\n";
       },
       ".xml usa la codificación KOI8-R, que este programa no sabe leer"},
      {"external entity naming a local file",
       "external_entity_local_file.xml",
       {},
       "declara la entidad externa 'secreto' (external_entity_secret.txt); por seguridad no se "
       "leen entidades externas"},
      {"entity bomb", "entity_bomb.xml", {}, "no es un documento XML válido"},
      {"10,000 levels of nesting", "",
       [] {
         std::string text = "<SERVICIO><BLOQUE_DATOS>";
         for (int i = 0; i < 10000; ++i) text += "<grupo_datos>";
         for (int i = 0; i < 10000; ++i) text += "</grupo_datos>";
         return text + "</BLOQUE_DATOS></SERVICIO>";
       },
       "Excessive depth in document"},
      {"course key 'ABC'",
       "course_key_abc.xml",
       {},
       "'ABC' no es un valor entero válido (CURSOS_DEL_CENTRO, registro 2)",
       to_courses},
      {"empty course key",
       "course_key_empty.xml",
       {},
       "'' no es un valor entero válido (CURSOS_DEL_CENTRO, registro 2)",
       to_courses},
      {"course key 99999999999",
       "course_key_99999999999.xml",
       {},
       "'99999999999' no es un valor entero válido (CURSOS_DEL_CENTRO, registro 2)",
       to_courses},
      {"start minute 'x'",
       "start_minute_x.xml",
       {},
       "'x' no es un valor entero válido (TRAMOS_HORARIOS, registro 2)",
       kCatalogue},
      {"UTF-16 with a byte order mark",
       "utf16_with_bom.xml",
       {},
       "Proceso finalizado",
       {},
       [](const fs::path& working) {
         EXPECT_EQ(ColumnOf(working, "ASIGNOMT", "NOMBRE"),
                   (Strings{"Lengua Castellana y Literatura", "Matemáticas", "Historia de España",
                            "Guardia"}));
         EXPECT_EQ(ColumnOf(working, "PROFT", "NOMBRE"),
                   (Strings{"García López, Ana", "Pérez Ruiz, Luis"}));
       }},
      {"a dato of 1 MB",
       "",
       [&] { return GoodSchoolWith("Lengua Castellana y Literatura", huge_name); },
       "Proceso finalizado",
       {},
       [&](const fs::path& working) {
         EXPECT_EQ(ColumnOf(working, "ASIGNOMT", "NOMBRE").at(0), huge_name.substr(0, 40));
         EXPECT_EQ(ColumnOf(working, "ASIGNOMT", "CODLARGO").at(0), huge_name.substr(0, 8));
       }},
      {"records with 0, 1, 2 and 3 dato",
       "records_with_0_to_3_dato.xml",
       {},
       "registro omitido: 5",
       {},
       [](const fs::path& working) {
         // A subject needs fields 0 to 2 and a room field 0 and two fields.
         EXPECT_EQ(ColumnOf(working, "ASIGNOMT", "NOMBRE"), (Strings{"Matemáticas", "Guardia"}));
         EXPECT_EQ(ColumnOf(working, "AULAT", "ABREV"), (Strings{"A2", "LAB"}));
       }},
      {"text in pieces: CDATA sections, comments and line breaks",
       "text_in_pieces.xml",
       {},
       "Proceso finalizado",
       {},
       [](const fs::path& working) {
         EXPECT_EQ(
             ColumnOf(working, "ASIGNOMT", "NOMBRE"),
             (Strings{"Lengua & Literatura", "Física y Química", "Historia de España", "Guardia"}));
       }},
  };
  const fs::path made = NewFolder("documentos-hechos");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path document = kData / c.file;
    if (c.make) {
      document = made / ("caso" + std::to_string(&c - cases.data()) + ".xml");
      WriteBytes(document, c.make());
    }
    const fs::path working = NewWorkingFolder();
    const Tree before = TreeOf(working);
    const CliOutcome outcome = Exportar({"--carpeta", working.string(), document.string()});
    if (c.check) {
      EXPECT_EQ(outcome.exit_code, kExitOk) << outcome.err;
      EXPECT_NE(outcome.out.find(c.message), std::string::npos) << outcome.out;
      c.check(working);
      ExpectOneBackupOf(before, working);
    } else {
      ExpectError(outcome, c.message);
      if (c.rebuilt.empty()) {
        const Tree after = TreeOf(working);
        EXPECT_TRUE(after == before) << Differences(before, after);
      } else {
        // The same document in an empty folder rebuilds exactly these tables and stops alike.
        ScratchFolder alone;
        const CliOutcome fresh =
            Exportar({"--sin-copia", "--carpeta", alone.path().string(), document.string()});
        // With a backup, the same message goes on to name the way back to the old tables.
        ASSERT_FALSE(fresh.err.empty());
        EXPECT_EQ(outcome.err.rfind(fresh.err.substr(0, fresh.err.size() - 1) +
                                        ". Las tablas de trabajo de antes de esta exportación",
                                    0),
                  0u)
            << outcome.err;
        EXPECT_EQ(TablesIn(alone.path()),
                  std::set<std::string>(c.rebuilt.begin(), c.rebuilt.end()));
        ExpectExactlyRebuilt(before, working, c.rebuilt, alone.path());
      }
    }
    ExpectCleanAfterwards(working, {kData, made});
  }
}

// A dry run that fails removes its scratch folder as well, and leaves the working folder alone.
TEST_F(BadInputCatalogue, FailedSimulation) {
  const fs::path scratch = NewFolder("tmp");
  // Where the system's temporary folder comes from: TMPDIR, or TMP on Windows.
  const std::string variable = orvida::testing::kOnWindows ? "TMP" : "TMPDIR";
  const std::optional<std::string> previous = orvida::testing::Environment(variable);
  orvida::testing::SetEnvironment(variable, scratch.string());
  for (const std::string file : {"not_xml.xml", "course_key_abc.xml", "start_minute_x.xml"}) {
    SCOPED_TRACE(file);
    const fs::path working = NewWorkingFolder();
    const Tree before = TreeOf(working);
    const CliOutcome outcome =
        Exportar({"--simular", "--carpeta", working.string(), (kData / file).string()});
    ExpectError(outcome, "no es un ");
    EXPECT_TRUE(TreeOf(working) == before);
    EXPECT_TRUE(fs::is_empty(scratch)) << TemporaryFiles({scratch});
    ExpectCleanAfterwards(working, {});
  }
  orvida::testing::SetEnvironment(variable, previous);
}

// A document of more than 100 MB converts, read as a stream in memory that grows with what the
// steps keep: its records carry long fields no step reads, which the reading builds one record
// at a time and lets go. Its whole tree would take several times its size.
TEST_F(BadInputCatalogue, DocumentAbove100MegabytesConverts) {
  // Names that differ in their first letters, which the subjects' short codes come from.
  const auto NameOf = [](int i) {
    std::string name = "Materia número " + std::to_string(i);
    for (int digit = 0; digit < 4; ++digit, i /= 26)
      name.insert(0, 1, static_cast<char>('A' + i % 26));
    return name;
  };
  const fs::path huge = NewFolder("grandes") / "enorme.xml";
  constexpr int kRecords = 20'000;
  {
    std::ofstream out(huge, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SERVICIO><BLOQUE_DATOS>\n"
        << "<grupo_datos seq=\"MATERIAS\">\n";
    const std::string unread = "<dato>" + std::string(5'000, 'y') + "</dato>";
    for (int i = 0; i < kRecords; ++i) {
      out << "<grupo_datos><dato>M" << i << "</dato><dato>Materia " << i << "</dato><dato>"
          << NameOf(i) << "</dato>" << unread << "</grupo_datos>\n";
    }
    out << "</grupo_datos>\n</BLOQUE_DATOS></SERVICIO>\n";
  }
  ASSERT_GT(fs::file_size(huge), 100'000'000u);
  const fs::path working = NewWorkingFolder();
  const long before = testing::PeakMemoryKilobytes();
  const CliOutcome converted = Exportar({"--carpeta", working.string(), huge.string()});
  const long after = testing::PeakMemoryKilobytes();
  EXPECT_EQ(converted.exit_code, kExitOk) << converted.err;
  const Strings names = ColumnOf(working, "ASIGNOMT", "NOMBRE");
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kRecords));
  EXPECT_EQ(names.back(), NameOf(kRecords - 1));
  ExpectValidTables(working);
  // Peak resident memory in KiB: a few megabytes kept, not the file's 100.
  if (!testing::kUnderAddressSanitizer) {
    EXPECT_LT(after - before, 64 * 1024);
  }
}

#ifndef ORVIDA_DISTRICT_DOCUMENT
#define ORVIDA_DISTRICT_DOCUMENT ""
#endif
// The district's document as the build wrote it, for a test process that cannot start python3
// (Windows); empty where the test writes it itself.
const char* const kDistrictDocumentFromTheBuild = ORVIDA_DISTRICT_DOCUMENT;

// Below the limit a district's document of about 35 MB converts. How much memory it takes is
// measured by bench/bench_memory.sh, not here.
TEST_F(BadInputCatalogue, DistrictDocumentConverts) {
  fs::path district = kDistrictDocumentFromTheBuild;
  if (district.empty()) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 writes the document";
    district = NewFolder("grandes") / "distrito.xml";
    const std::string generate = "/usr/bin/python3 " + std::string(ORVIDA_SOURCE_DIR) +
                                 "/bench/generate_exchange.py --preset district --scale 14 "
                                 "--units 1000 --seed 7 -o " +
                                 district.string();
    ASSERT_EQ(std::system(generate.c_str()), 0);
  }
  ASSERT_GT(fs::file_size(district), 30u << 20);
  const fs::path working = NewWorkingFolder();
  const CliOutcome converted = Exportar({"--carpeta", working.string(), district.string()});
  EXPECT_EQ(converted.exit_code, kExitOk) << converted.err;
  EXPECT_NE(converted.out.find("Proceso finalizado"), std::string::npos);
  ExpectValidTables(working);
}

}  // namespace
}  // namespace orvida::cli::bad_input
