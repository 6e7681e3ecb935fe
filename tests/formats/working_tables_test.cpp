// The working tables: the catalogue, the working folder and the creation protocol.
#include "formats/working_tables.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/error.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace orvida::formats {
namespace {

using orvida::testing::EntryNames;
using orvida::testing::ReadBytes;
using orvida::testing::TempFolder;

// Only the file's name and existence matter, so its content defaults to a single byte.
void Touch(const std::filesystem::path& path, const std::string& bytes = "x") {
  std::ofstream(path, std::ios::binary) << bytes;
}

// "COD C4, ESTAREA L, DNI I, HORAS F"
std::string Describe(const std::vector<dbase::FieldDef>& fields) {
  // Gives one letter per type, with text fields followed by their size, in the form the catalogue
  // expectations are written in.
  std::string text;
  for (const dbase::FieldDef& f : fields) {
    if (!text.empty()) text += ", ";
    text += f.name + " ";
    switch (f.type) {
      case dbase::FieldType::kText:
        text += "C" + std::to_string(f.size);
        break;
      case dbase::FieldType::kInteger:
        text += "I";
        break;
      case dbase::FieldType::kFloat:
        text += "F";
        break;
      case dbase::FieldType::kLogical:
        text += "L";
        break;
    }
  }
  return text;
}

TEST(WorkingTablesTest, CatalogueListsEveryTableWithItsFields) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ASIGNOMT", "COD C4, CODLARGO C8, NOMBRE C40, MATERIA C8, CODTAREA C12, ESTAREA L"},
      {"PROFT", "ABREV C4, NOMBRE C40, DEPART C40, DNI I, X_EMPLEADO C10, F_TOMAPOS C10"},
      {"AULAT", "ABREV C4, NOMBRE C40, EDIFICIO C1, MAXALUM I, DEPCENTRO C10"},
      {"CURSOST", "ABREV C3, TURNO C1, NIVEL C5, CURSO C3, CLAVE C10"},
      {"GRUPOST", "ABREV C4, TURNO C1, NIVEL C5, CURSO C3, GRUPO C2, CLAVE C10, CLAVECURSO C10"},
      {"ASIGT",
       "CASIG C4, CPROF C4, CGRUP C4, CAULA C4, TURNO C1, NIVEL C5, CURSO C3, GRUPO C2, HORAS F, "
       "SESIONES C20, CLAVE C10, CLAVECURSO C10, CTAREA C4"},
      {"DIASHORAST",
       "DIHO C10, CODDIHO C10, DIA C20, TEXTODIA C20, HORA C8, TEXTOHOR C8, HORADESDE C8, "
       "HORAHASTA C8, MINUTOS C8"},
      {"DIASHORAST2",
       "DIHO C10, CODDIHO C10, DIA C20, TEXTODIA C20, HORA C8, TEXTOHOR C8, HORADESDE C8, "
       "HORAHASTA C8, MINUTOS C8, ORDEN I"},
  };
  // Entries are compared by index, so catalogue order is checked as well as content.
  const auto& catalogue = TableCatalogue();
  ASSERT_EQ(catalogue.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(catalogue[i].name, expected[i].first);
    EXPECT_EQ(Describe(catalogue[i].fields), expected[i].second) << expected[i].first;
    // DefinitionOf must return the catalogue's own entry, not a copy.
    EXPECT_EQ(&DefinitionOf(expected[i].first), &catalogue[i]);
    if (expected[i].first == "DIASHORAST2") {
      ASSERT_EQ(catalogue[i].indexes.size(), 1u);
      EXPECT_EQ(catalogue[i].indexes[0].name, "ORDEN");
      EXPECT_EQ(catalogue[i].indexes[0].field, "ORDEN");
    } else {
      EXPECT_TRUE(catalogue[i].indexes.empty()) << expected[i].first;
    }
  }
  // SOLUC is listed among the window tables below but not in the catalogue, so DefinitionOf
  // refuses it.
  EXPECT_THROW(DefinitionOf("SOLUC"), Error);

  std::vector<std::string> windows;
  for (const WindowTableInfo& w : WindowTables()) {
    windows.push_back(std::string(w.member) + "=" + std::string(w.table));
  }
  EXPECT_EQ(windows, (std::vector<std::string>{"wwTableNomAsg=ASIGNOMT", "wwTableProfesor=PROFT",
                                               "wwTableTramos=DIASHORAST", "wwTableAulas=AULAT",
                                               "wwTableGrupos=GRUPOST", "wwTableAsig=ASIGT",
                                               "wwTableSoluc=SOLUC", "wwTableCursos=CURSOST"}));
}

TEST(WorkingTablesTest, EveryCatalogueTableRoundTrips) {
  TempFolder temp;
  const WorkingFolder folder(temp.path());
  for (const TableDefinition& definition : TableCatalogue()) {
    SCOPED_TRACE(definition.name);
    folder.CreateTable(definition);
    std::vector<std::string> expected;
    {
      dbase::Table table = folder.OpenShared(definition.name);
      table.Append();
      int n = 0;
      for (const dbase::FieldDef& f : definition.fields) {
        ++n;
        switch (f.type) {
          case dbase::FieldType::kText: {
            // Accented text one character longer than the field: the first `size` stay.
            const std::string value = std::string(static_cast<std::size_t>(f.size), '\xE1') + "X";
            table.SetText(f.name, value);
            // Each '\xE1' is one byte, so the first size bytes are the text that should survive.
            expected.push_back(value.substr(0, static_cast<std::size_t>(f.size)));
            break;
          }
          case dbase::FieldType::kInteger:
            // Integers are -1000 times the field's number counted from 1; ORDEN is DIASHORAST2's
            // tenth field, so it stores -10000, which the index check below expects.
            table.SetInteger(f.name, -1000 * n);
            expected.push_back(std::to_string(-1000 * n));
            break;
          case dbase::FieldType::kFloat:
            table.SetFloat(f.name, 2.25);
            expected.push_back("2.25");
            break;
          case dbase::FieldType::kLogical:
            table.SetLogical(f.name, true);
            // A true logical reads back as T.
            expected.push_back("T");
            break;
        }
      }
      table.Post();
    }
    dbase::Table table = folder.OpenExclusive(definition.name);
    ASSERT_EQ(table.RecordCount(), 1);
    ASSERT_EQ(table.Fields().size(), definition.fields.size());
    for (std::size_t i = 0; i < definition.fields.size(); ++i) {
      EXPECT_EQ(table.Fields()[i].name, definition.fields[i].name);
      EXPECT_EQ(table.GetText(definition.fields[i].name), expected[i]) << definition.fields[i].name;
    }
  }
  // Each table has its upper-case .DBF; only DIASHORAST2 has an .MDX.
  const std::vector<std::string> files = EntryNames(temp.path());
  // The catalogue has no SOLUC entry, so no SOLUC file is created.
  EXPECT_EQ(files, (std::vector<std::string>{"ASIGNOMT.DBF", "ASIGT.DBF", "AULAT.DBF",
                                             "CURSOST.DBF", "DIASHORAST.DBF", "DIASHORAST2.DBF",
                                             "DIASHORAST2.MDX", "GRUPOST.DBF", "PROFT.DBF"}));
  dbase::Table scratch = folder.OpenShared("DIASHORAST2");
  // Switching to the ORDEN index still finds the single record written above.
  scratch.SetIndexOrder("ORDEN");
  EXPECT_EQ(scratch.GetInteger("ORDEN"), -10000);
}

TEST(WorkingTablesTest, NamesAndPaths) {
  TempFolder temp;
  const WorkingFolder folder(temp.path());
  // The shown name defaults to C:\KTEMP whatever the real path is.
  EXPECT_EQ(folder.ShownName("ASIGNOMT"), "C:\\KTEMP\\ASIGNOMT.DBF");
  EXPECT_EQ(folder.DbfPath("SOLUC"), temp.path() / "SOLUC.DBF");  // none yet
  Touch(temp.path() / "soluc.dbf");
  // The spelling on disk, on every system.
  EXPECT_EQ(folder.DbfPath("SOLUC"), temp.path() / "soluc.dbf");
  // When the shown folder is given, the table's file name is joined to it with '/'.
  EXPECT_EQ(WorkingFolder("/datos/ktemp", "/datos/ktemp").ShownName("PROFT"),
            "/datos/ktemp/PROFT.DBF");
}

// A missing folder is named as the user knows it, with the folder looked for on this machine
// whenever that name does not tell it, and the caller's hint.
TEST(WorkingTablesTest, MissingFolderOrTableIsAnErrorNamingIt) {
  TempFolder temp;
  const std::string nada = (temp.path() / "nada").string();
  struct Case {
    WorkingFolder folder;
    std::string message;
  };
  // Without a shown name the folder is called C:\KTEMP and the real path follows in brackets. When
  // the shown name equals the path the brackets are dropped, a relative path is resolved against
  // the current directory for the brackets, and a hint goes after the full stop.
  const std::vector<Case> cases = {
      {WorkingFolder(nada), "La carpeta de trabajo C:\\KTEMP no existe (se buscó en " + nada + ")"},
      {WorkingFolder(nada, "C:\\KTEMP", "Créela."),
       "La carpeta de trabajo C:\\KTEMP no existe (se buscó en " + nada + "). Créela."},
      {WorkingFolder(nada, nada, "Créela."),
       "La carpeta de trabajo " + nada + " no existe. Créela."},
      {WorkingFolder("relativa/nada", "relativa/nada"),
       "La carpeta de trabajo relativa/nada no existe (se buscó en " +
           (std::filesystem::current_path() / "relativa" / "nada").string() + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Unary + turns each captureless lambda into a function pointer so that all four share one
    // type; every action must fail with the same message.
    for (auto action : {+[](const WorkingFolder& f) { f.RequireFolder(); },
                        +[](const WorkingFolder& f) { f.CreateTable(DefinitionOf("PROFT")); },
                        +[](const WorkingFolder& f) { f.OpenShared("PROFT"); },
                        +[](const WorkingFolder& f) { f.OpenExclusive("PROFT"); }}) {
      try {
        action(c.folder);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), c.message);
      }
    }
  }
  EXPECT_NO_THROW(WorkingFolder(temp.path()).RequireFolder());
  const WorkingFolder folder(temp.path());
  // Pointers to member functions let both open modes share one check; a missing table is named by
  // its shown path.
  for (auto open : {&WorkingFolder::OpenShared, &WorkingFolder::OpenExclusive}) {
    try {
      (folder.*open)("SOLUC");
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "No existe la tabla C:\\KTEMP\\SOLUC.DBF");
    }
  }
}

TEST(WorkingTablesTest, CreationRemovesEveryCaseVariant) {
  TempFolder temp;
  const WorkingFolder folder(temp.path());
  // Four case spellings of DIASHORAST2's two files are planted, and all of them must go when the
  // table is created.
  Touch(temp.path() / "diashorast2.dbf");
  Touch(temp.path() / "DiasHoraST2.DBF");
  Touch(temp.path() / "DIASHORAST2.mdx");
  Touch(temp.path() / "diashorast2.MDX");
  Touch(temp.path() / "PROFT.DBF");  // other tables are left alone
  folder.CreateTable(DefinitionOf("DIASHORAST2"));
  // Windows keeps one spelling of a name, the first one made, and the new table is written
  // through the hold on that file, so it keeps that spelling there.
  EXPECT_EQ(EntryNames(temp.path()),
            testing::kOnWindows
                ? (std::vector<std::string>{"DIASHORAST2.MDX", "PROFT.DBF", "diashorast2.dbf"})
                : (std::vector<std::string>{"DIASHORAST2.DBF", "DIASHORAST2.MDX", "PROFT.DBF"}));
  // The recreated table starts with no records.
  EXPECT_EQ(folder.OpenExclusive("DIASHORAST2").RecordCount(), 0);

  // A .DBF without its .MDX is recreated without complaint.
  std::filesystem::remove(temp.path() / "DIASHORAST2.MDX");
  // Creation succeeds when only the DBF is present and writes a new MDX.
  folder.CreateTable(DefinitionOf("DIASHORAST2"));
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "DIASHORAST2.MDX"));
}

TEST(WorkingTablesTest, CreationOverAHeldTableStopsAndDeletesNothing) {
  TempFolder temp;
  const WorkingFolder folder(temp.path());
  folder.CreateTable(DefinitionOf("DIASHORAST2"));
  {
    dbase::Table table = folder.OpenShared("DIASHORAST2");
    table.Append();
    table.SetInteger("ORDEN", 7);
    table.Post();
  }
  // Both files are saved before the attempts and compared after each one, since a refused creation
  // must delete nothing.
  const std::string dbf = ReadBytes(temp.path() / "DIASHORAST2.DBF");
  const std::string mdx = ReadBytes(temp.path() / "DIASHORAST2.MDX");
  for (dbase::OpenMode mode : {dbase::OpenMode::kShared, dbase::OpenMode::kExclusive}) {
    {
      dbase::Table held = dbase::Table::Open(folder.DbfPath("DIASHORAST2"), mode, "otro");
      try {
        // A hold by another owner, shared or exclusive, makes creation throw InUseError naming the
        // table by its shown path.
        folder.CreateTable(DefinitionOf("DIASHORAST2"));
        ADD_FAILURE() << "created";
      } catch (const InUseError& e) {
        EXPECT_STREQ(e.what(), "La tabla C:\\KTEMP\\DIASHORAST2.DBF está abierta en otro programa");
      }
    }
    // Compared once the holder has let go: on Windows nobody can read a table held exclusively.
    EXPECT_EQ(ReadBytes(temp.path() / "DIASHORAST2.DBF"), dbf);
    EXPECT_EQ(ReadBytes(temp.path() / "DIASHORAST2.MDX"), mdx);
  }
  // Window tables are exclusive: a second one is refused while the first is open.
  dbase::Table window = folder.OpenExclusive("DIASHORAST2");
  EXPECT_THROW(folder.OpenExclusive("DIASHORAST2"), InUseError);
  EXPECT_THROW(folder.OpenShared("DIASHORAST2"), InUseError);
}

TEST(WorkingTablesTest, LongTextKeepsItsFirstCharacters) {
  TempFolder temp;
  const WorkingFolder folder(temp.path());
  folder.CreateTable(DefinitionOf("ASIGNOMT"));
  // The text is 45 single-byte characters, five more than NOMBRE's 40.
  const std::string name45 =
      "Educaci\xF3n para la ciudadan\xED"
      "a y los derechos h";
  // Splitting the literal keeps the escape \xED from absorbing the a that follows it.
  ASSERT_EQ(name45.size(), 45u);
  {
    dbase::Table table = folder.OpenShared("ASIGNOMT");
    table.Append();
    table.SetText("NOMBRE", name45);
    table.Post();
  }
  dbase::Table table = folder.OpenExclusive("ASIGNOMT");
  // Only the first 40 characters are stored.
  EXPECT_EQ(table.GetText("NOMBRE"), name45.substr(0, 40));
  EXPECT_EQ(table.GetText("ESTAREA"), "");  // never set
}

}  // namespace
}  // namespace orvida::formats
