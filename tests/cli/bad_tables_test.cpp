// The bad-input catalogue's tables (see bad_input_catalogue.h), mostly through importar:
// damaged and truncated files, missing fields, values the run cannot take, and tables another
// program holds open.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "formats/working_tables.h"
#include "platform/dbase/table.h"
#include "tests/cli/bad_input_catalogue.h"
#include "tests/support/school_fixture.h"
#include "tests/support/temp_folder.h"

namespace orvida::cli::bad_input {
namespace {

using convert::testing::ReadTable;
using convert::testing::ScratchFolder;
using orvida::testing::HeldElsewhere;
using orvida::testing::ReadBytes;
using orvida::testing::WriteBytes;

// `bytes` of a table with its header terminator found: the offset of the 0x0D byte.
std::size_t TerminatorOf(const std::string& bytes) {
  // The search starts at 32 and steps by 32, so only offsets 32 + 32·n are checked: those that
  // follow the fixed header and each whole field descriptor. If no 0x0D is found there, npos is
  // returned.
  for (std::size_t at = 32; at < bytes.size(); at += 32) {
    if (bytes[at] == '\x0D') return at;
  }
  return std::string::npos;
}

using TimetableRow = std::vector<std::pair<std::string, std::string>>;

// Each case damages a fresh working folder, then runs importar (or exportar) on it and checks the
// exit code, the message and what changed on disk.
TEST_F(BadInputCatalogue, Tables) {
  using Damage = std::function<void(const fs::path& working)>;
  // Builds a Damage that reads the table's whole file, passes the bytes through `how`, and writes
  // the result back in place.
  const auto patch = [](const std::string& table,
                        const std::function<std::string(const std::string&)>& how) {
    return [table, how](const fs::path& working) {
      const fs::path file = working / (table + ".DBF");
      WriteBytes(file, how(ReadBytes(file)));
    };
  };
  // Writes a new SOLUC.DBF with the six fields minus `missing`. DIA and HORA are integers, the
  // rest are text, and every field has width 8.
  const auto soluc_without = [](const std::string& missing) {
    return [missing](const fs::path& working) {
      std::vector<dbase::FieldDef> fields;
      for (const std::string name : {"PROF", "DIA", "HORA", "ASIG", "CODGRUPO", "TAREA"}) {
        if (name == missing) continue;
        fields.push_back(
            {name,
             name == "DIA" || name == "HORA" ? dbase::FieldType::kInteger : dbase::FieldType::kText,
             8});
      }
      // The same shown path is passed both when the table is created and when it is opened.
      const std::string shown = "C:\\KTEMP\\SOLUC.DBF";
      dbase::CreateTable(working / "SOLUC.DBF", fields, {}, shown);
      dbase::Table table =
          dbase::Table::Open(working / "SOLUC.DBF", dbase::OpenMode::kExclusive, shown);
      // A period of a real teacher, so that the run reads the row.
      table.Append();
      // PROF comes from the first PROFT row's ABREV. PROF and DIA are set only when present, but
      // HORA is always set, so this helper works only for a missing DIA or PROF.
      if (missing != "PROF") table.SetText("PROF", ReadTable(working, "PROFT").at(0).at("ABREV"));
      if (missing != "DIA") table.SetInteger("DIA", 1);
      table.SetInteger("HORA", 1);
      table.Post();
    };
  };
  struct Case {
    std::string name;
    Damage damage;
    std::string message;  // part of stderr (an error) or of stdout (a success)
    // True means exit code kExitOk and `message` looked for in stdout. False means an error with
    // `message` in stderr.
    bool succeeds = false;
    bool exportar = false;  // the case is for exportar, not importar
  };
  const std::vector<Case> cases = {
      {"an empty .DBF", patch("SOLUC", [](const std::string&) { return std::string(); }),
       "SOLUC.DBF no es una tabla dBase válida: el archivo tiene 0 bytes"},
      {"a .DBF truncated in the header",
       patch("PROFT", [](const std::string& bytes) { return bytes.substr(0, 20); }),
       "PROFT.DBF no es una tabla dBase válida: el archivo tiene 20 bytes"},
      {"a .DBF truncated in the field list",
       patch("ASIGT", [](const std::string& bytes) { return bytes.substr(0, 32 + 2 * 32 + 10); }),
       "ASIGT.DBF no es una tabla dBase válida"},
      {"a .DBF truncated in a record: the complete rows are read",
       patch("SOLUC",
             [](const std::string& bytes) {
               // Offset 8 (two bytes) holds the header length and offset 10 (two bytes) the record
               // length. The cut keeps the header plus 2.5 records. With a record length of 40,
               // that is 100 bytes: two whole rows and half of a third. So 2 blocks are expected.
               return bytes.substr(0, ReadLe(bytes, 8, 2) + ReadLe(bytes, 10, 2) * 5 / 2);
             }),
       "Bloques de actividad: 2\n", true},
      {"a record count beyond the file: the rows the file holds are read",
       patch("SOLUC",
             [](std::string bytes) {
               // Offset 4 holds the four-byte record count. Raising it by 100 claims rows that are
               // not in the file, and the 3 real rows are still read.
               WriteLe(bytes, 4, 4, ReadLe(bytes, 4, 4) + 100);
               return bytes;
             }),
       "Bloques de actividad: 3\n", true},
      {"record length 0",
       patch("GRUPOST",
             [](std::string bytes) {
               // Zeroes the two-byte record length at offset 10 and leaves the rest of the header
               // intact.
               WriteLe(bytes, 10, 2, 0);
               return bytes;
             }),
       "GRUPOST.DBF no es una tabla dBase válida: la longitud de registro es 0"},
      {"no header terminator",
       patch("DIASHORAST",
             [](std::string bytes) {
               // Overwrites the 0x0D that ends the field list, so the header has no terminator.
               bytes[TerminatorOf(bytes)] = ' ';
               return bytes;
             }),
       "DIASHORAST.DBF no es una tabla dBase válida"},
      {"SOLUC without DIA", soluc_without("DIA"), "SOLUC.DBF no tiene el campo DIA"},
      {"SOLUC without PROF", soluc_without("PROF"), "SOLUC.DBF no tiene el campo PROF"},
      {"a clock text '7:5' in DIASHORAST",
       [](const fs::path& working) {
         // Copies every DIASHORAST row and replaces HORADESDE with "7:5" only in the row whose
         // DIHO is "11". The expected error quotes ':5' as the part that is not an integer.
         std::vector<timetable::testing::Row> rows;
         for (const auto& row : ReadTable(working, "DIASHORAST")) {
           timetable::testing::Row copy(row.begin(), row.end());
           for (auto& [field, value] : copy) {
             if (field == "HORADESDE" && row.at("DIHO") == "11") value = "7:5";
           }
           rows.push_back(copy);
         }
         // The altered rows are written back through the working-folder view rooted at
         // "C:\\KTEMP".
         timetable::testing::WriteTable(formats::WorkingFolder(working, "C:\\KTEMP"), "DIASHORAST",
                                        rows);
       },
       "':5' no es un valor entero válido (DIASHORAST, fila con DIHO '11', campo HORADESDE "
       "'7:5')"},
      {"exportar over a damaged table: it is backed up as it was and rebuilt",
       patch("ASIGT", [](const std::string& bytes) { return bytes.substr(0, 20); }),
       "Proceso finalizado", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case keeps one case's damage from reaching the next.
    const fs::path working = NewWorkingFolder();
    c.damage(working);
    // The snapshots are taken after the damage, so "unchanged" means unchanged from the damaged
    // state.
    const Tree before = TreeOf(working);
    const Tree documents_before = TreeOf(documents_);
    // exportar builds from kGoodSchool, while importar reads the timetable document into the
    // folder.
    const CliOutcome outcome = c.exportar
                                   ? Exportar({"--carpeta", working.string(), kGoodSchool.string()})
                                   : Importar({"--carpeta", working.string(), Document()});
    if (c.succeeds) {
      EXPECT_EQ(outcome.exit_code, kExitOk) << outcome.err;
      EXPECT_NE(outcome.out.find(c.message), std::string::npos) << outcome.out;
      if (c.exportar) {
        // The damaged folder, as it was before the run, must appear as exactly one backup.
        ExpectOneBackupOf(before, working);
      } else {
        // A successful importar must leave the tables untouched but rewrite the result document.
        const Tree after = TreeOf(working);
        EXPECT_TRUE(after == before) << Differences(before, after);
        EXPECT_NE(ReadBytes(documents_ / "ResultadoOrvidahorario.xml"),
                  documents_before.at("ResultadoOrvidahorario.xml"));
        // Restores the earlier document, so the next case compares against the same bytes and can
        // detect a fresh write.
        WriteBytes(documents_ / "ResultadoOrvidahorario.xml",
                   documents_before.at("ResultadoOrvidahorario.xml"));
      }
    } else {
      // On failure, the folder and the earlier timetable document must both stay exactly as they
      // were.
      ExpectError(outcome, c.message);
      const Tree after = TreeOf(working);
      EXPECT_TRUE(after == before) << Differences(before, after);
      EXPECT_TRUE(TreeOf(documents_) == documents_before) << "the earlier timetable document";
    }
    ExpectCleanAfterwards(working, {documents_});
  }
}

// Keeps one table open through another handle, in shared or exclusive mode, while the command
// runs.
TEST_F(BadInputCatalogue, TableHeldByAnotherProgram) {
  struct Case {
    std::string name;
    std::string table;
    dbase::OpenMode mode;
    bool exportar;
    std::string message;
    // When this list is empty, the folder must be left identical. Otherwise, the listed tables
    // must match a clean export and nothing else may change.
    Strings rebuilt = {};  // exportar: the tables rebuilt before the refusal
  };
  const std::vector<Case> cases = {
      // A shared holder does not stop the backup; the step that must delete the table stops.
      {"exportar, AULAT held shared",
       "AULAT",
       dbase::OpenMode::kShared,
       true,
       "AULAT.DBF está abierta en otro programa",
       {"ASIGNOMT", "PROFT"}},
      // An exclusive holder may be writing it: the backup stops before anything is deleted.
      {"exportar, AULAT held exclusive", "AULAT", dbase::OpenMode::kExclusive, true,
       "No se puede hacer la copia de seguridad de las tablas de trabajo: la tabla "},
      {"importar, SOLUC held shared", "SOLUC", dbase::OpenMode::kShared, false,
       "SOLUC.DBF está abierta en otro programa"},
      {"importar, SOLUC held exclusive", "SOLUC", dbase::OpenMode::kExclusive, false,
       "SOLUC.DBF está abierta en otro programa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path working = NewWorkingFolder();
    const Tree before = TreeOf(working);
    const Tree documents_before = TreeOf(documents_);
    CliOutcome outcome;
    {
      // The holder lives only inside this block, so the table is released before the folder is
      // inspected.
      HeldElsewhere holder(OpenTable(working / (c.table + ".DBF"), c.mode));
      // A failed ASSERT ends the whole test, not only this case.
      ASSERT_TRUE(holder.held());
      outcome = c.exportar ? Exportar({"--carpeta", working.string(), kGoodSchool.string()})
                           : Importar({"--carpeta", working.string(), Document()});
    }
    // The folder is read once the holder lets go: on Windows a table held exclusively cannot
    // even be read.
    ExpectError(outcome, c.message);
    // An exclusive holder during exportar must also be named in the error, together with the
    // assurance that no table was deleted.
    if (c.exportar && c.mode == dbase::OpenMode::kExclusive) {
      EXPECT_NE(outcome.err.find("AULAT.DBF está abierta en otro programa. No se ha borrado "
                                 "ninguna tabla."),
                std::string::npos)
          << outcome.err;
    }
    if (c.rebuilt.empty()) {
      const Tree after = TreeOf(working);
      EXPECT_TRUE(after == before) << Differences(before, after);
    } else {
      // Steps 1 to 3 finished: their tables are as the document makes them anywhere.
      ScratchFolder alone;
      // A reference export into an empty scratch folder supplies the tables that the finished
      // steps should have produced.
      ASSERT_EQ(Exportar({"--carpeta", alone.path().string(), kGoodSchool.string()}).exit_code,
                kExitOk);
      // Compares the working folder against the snapshot: only the listed tables may differ, and
      // each must match the reference copy.
      ExpectExactlyRebuilt(before, working, c.rebuilt, alone.path());
    }
    // The timetable document stays untouched whether the refusal comes from importar or from
    // exportar.
    EXPECT_TRUE(TreeOf(documents_) == documents_before);
    ExpectCleanAfterwards(working, {documents_});
  }
}

}  // namespace
}  // namespace orvida::cli::bad_input
