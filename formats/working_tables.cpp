/*
 * Defines the dBASE working tables a run writes, with their fields and indexes, and maps the
 * window's table names to them. WorkingFolder finds, names, creates and opens those tables in one
 * folder, matching file names regardless of case. Its messages show the folder as it was given.
 * CreateTable locks every existing spelling of a table before deleting anything. It then deletes
 * the other spellings and the table's MDX files, and creates the new table through the lock it
 * kept on the table's own file.
 */
#include "formats/working_tables.h"

#include <algorithm>
#include <system_error>

#include "platform/os/error.h"
#include "platform/os/file_lock.h"
#include "platform/os/paths.h"

namespace orvida::formats {
namespace {

using dbase::FieldDef;
using dbase::FieldType;

// Only text fields carry a size; the integer, float and logical helpers pass 0.
FieldDef Text(const char* name, int size) { return FieldDef{name, FieldType::kText, size}; }
FieldDef Integer(const char* name) { return FieldDef{name, FieldType::kInteger, 0}; }
FieldDef Float(const char* name) { return FieldDef{name, FieldType::kFloat, 0}; }
FieldDef Logical(const char* name) { return FieldDef{name, FieldType::kLogical, 0}; }

// Returns a new vector on each call, so DIASHORAST2 can extend its copy without changing
// DIASHORAST.
std::vector<FieldDef> DayAndPeriodFields() {
  return {Text("DIHO", 10),     Text("CODDIHO", 10),  Text("DIA", 20),
          Text("TEXTODIA", 20), Text("HORA", 8),      Text("TEXTOHOR", 8),
          Text("HORADESDE", 8), Text("HORAHASTA", 8), Text("MINUTOS", 8)};
}

std::vector<TableDefinition> BuildCatalogue() {
  std::vector<TableDefinition> catalogue;
  catalogue.push_back({"ASIGNOMT",
                       {Text("COD", 4), Text("CODLARGO", 8), Text("NOMBRE", 40), Text("MATERIA", 8),
                        Text("CODTAREA", 12), Logical("ESTAREA")},
                       {}});
  catalogue.push_back({"PROFT",
                       {Text("ABREV", 4), Text("NOMBRE", 40), Text("DEPART", 40), Integer("DNI"),
                        Text("X_EMPLEADO", 10), Text("F_TOMAPOS", 10)},
                       {}});
  catalogue.push_back({"AULAT",
                       {Text("ABREV", 4), Text("NOMBRE", 40), Text("EDIFICIO", 1),
                        Integer("MAXALUM"), Text("DEPCENTRO", 10)},
                       {}});
  catalogue.push_back(
      {"CURSOST",
       {Text("ABREV", 3), Text("TURNO", 1), Text("NIVEL", 5), Text("CURSO", 3), Text("CLAVE", 10)},
       {}});
  catalogue.push_back({"GRUPOST",
                       {Text("ABREV", 4), Text("TURNO", 1), Text("NIVEL", 5), Text("CURSO", 3),
                        Text("GRUPO", 2), Text("CLAVE", 10), Text("CLAVECURSO", 10)},
                       {}});
  catalogue.push_back(
      {"ASIGT",
       {Text("CASIG", 4), Text("CPROF", 4), Text("CGRUP", 4), Text("CAULA", 4), Text("TURNO", 1),
        Text("NIVEL", 5), Text("CURSO", 3), Text("GRUPO", 2), Float("HORAS"), Text("SESIONES", 20),
        Text("CLAVE", 10), Text("CLAVECURSO", 10), Text("CTAREA", 4)},
       {}});
  catalogue.push_back({"DIASHORAST", DayAndPeriodFields(), {}});
  // DIASHORAST2 is DIASHORAST plus an integer ORDEN field, and it holds the only index in the
  // catalogue, on ORDEN.
  std::vector<FieldDef> scratch = DayAndPeriodFields();
  scratch.push_back(Integer("ORDEN"));
  catalogue.push_back({"DIASHORAST2", scratch, {dbase::IndexDef{"ORDEN", "ORDEN"}}});
  return catalogue;
}

// Changes only the ASCII letters a to z; every other byte, including those of multibyte UTF-8
// characters, is kept as it is.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

// Built on the first call and shared by every later one.
const std::vector<TableDefinition>& TableCatalogue() {
  static const std::vector<TableDefinition> catalogue = BuildCatalogue();
  return catalogue;
}

// Names are compared exactly, so case matters here; an unknown name throws an Error that names it.
const TableDefinition& DefinitionOf(std::string_view table_name) {
  for (const TableDefinition& definition : TableCatalogue()) {
    if (definition.name == table_name) return definition;
  }
  throw Error("No hay ninguna tabla de trabajo llamada " + std::string(table_name));
}

const std::vector<WindowTableInfo>& WindowTables() {
  static const std::vector<WindowTableInfo> tables = {
      {"wwTableNomAsg", "ASIGNOMT"}, {"wwTableProfesor", "PROFT"}, {"wwTableTramos", "DIASHORAST"},
      {"wwTableAulas", "AULAT"},     {"wwTableGrupos", "GRUPOST"}, {"wwTableAsig", "ASIGT"},
      {"wwTableSoluc", "SOLUC"},     {"wwTableCursos", "CURSOST"},
  };
  return tables;
}

WorkingFolder::WorkingFolder(std::filesystem::path folder, std::string shown_folder,
                             std::string missing_hint)
    : folder_(std::move(folder)),
      shown_folder_(std::move(shown_folder)),
      missing_hint_(std::move(missing_hint)) {}

// For example, a folder given as a relative path gets " (se buscó en <absolute path>)" added. The
// clause is left out when the normalized absolute path reads the same as the folder shown. When
// absolute() fails, the folder is used as it was given.
void WorkingFolder::RequireFolder() const {
  std::error_code ec;
  if (std::filesystem::is_directory(folder_, ec)) return;
  std::string message = "La carpeta de trabajo " + shown_folder_ + " no existe";
  // C:\KTEMP or a relative path does not say where on this machine the folder was looked for.
  std::filesystem::path looked_for = std::filesystem::absolute(folder_, ec);
  if (ec) looked_for = folder_;
  if (os::Utf8Of(looked_for.lexically_normal()) != shown_folder_) {
    message += " (se buscó en " + os::Utf8Of(looked_for.lexically_normal()) + ")";
  }
  if (!missing_hint_.empty()) message += ". " + missing_hint_;
  throw Error(message);
}

// For example, "proft" in the folder shown as C:\KTEMP gives "C:\KTEMP\PROFT.DBF".
std::string WorkingFolder::ShownName(std::string_view table_name) const {
  return ShownPath(Upper(table_name) + ".DBF");
}

// For example, "C:\KTEMP" and "sub/x.dbf" give "C:\KTEMP\sub\x.dbf", while "/tmp/k" gives
// "/tmp/k/sub/x.dbf". Only the appended part has its slashes turned, so the folder's own text
// stays as it was shown.
std::string WorkingFolder::ShownPath(std::string_view relative) const {
  // C:\KTEMP names its files the Windows way; a folder given as a Linux path, the Linux way.
  const bool windows = shown_folder_.find('\\') != std::string::npos ||
                       (shown_folder_.size() >= 2 && shown_folder_[1] == ':');
  std::string shown = shown_folder_ + (windows ? "\\" : "/") + std::string(relative);
  if (windows) {
    std::replace(shown.begin() + static_cast<std::ptrdiff_t>(shown_folder_.size()), shown.end(),
                 '/', '\\');
  }
  return shown;
}

// A file already in the folder under any case, such as "proft.dbf", is used. Otherwise the
// upper-case name is used.
std::filesystem::path WorkingFolder::DbfPath(std::string_view table_name) const {
  const std::string file = Upper(table_name) + ".DBF";
  if (auto found = os::FindEntryIgnoreCase(folder_, file)) return *found;
  return folder_ / os::PathFromUtf8(file);
}

void WorkingFolder::CreateTable(const TableDefinition& definition) const {
  RequireFolder();
  std::error_code ec;
  const std::string shown = ShownName(definition.name);

  // Hold every existing spelling of the table exclusively before touching anything: a table
  // another program has open stops the step here, with nothing deleted.
  std::vector<os::LockedFile> held;
  for (const auto& dbf : os::FindAllEntriesIgnoreCase(folder_, definition.name + ".DBF")) {
    held.emplace_back(dbf, os::LockKind::kExclusive, shown,
                      "La tabla " + shown + " está abierta en otro programa");
  }

  // Every other spelling of the table and its indexes goes. A deletion that fails is a real
  // fault (a folder without write permission) and must not be passed over.
  const std::filesystem::path own = folder_ / os::PathFromUtf8(definition.name + ".DBF");
  // Shows the spelling actually found by replacing the tail of ShownName with the real file name.
  // That tail is as long as `file` for both the ".DBF" name and the ".MDX" name, so
  // "C:\KTEMP\PROFT.DBF" becomes, say, "C:\KTEMP\proft.dbf" or "C:\KTEMP\PROFT.mdx".
  const auto shown_spelling = [&](const std::filesystem::path& path, const std::string& file) {
    std::string shown_file = ShownName(definition.name);
    shown_file.replace(shown_file.size() - file.size(), file.size(), os::Utf8Of(path.filename()));
    return shown_file;
  };
  // Stays null when no held file is the catalogue's own spelling; the table is then created with
  // no hold passed in.
  os::LockedFile* own_held = nullptr;
  for (os::LockedFile& dbf : held) {
    if (dbf.Holds(own)) {
      own_held = &dbf;
      continue;
    }
    try {
      dbf.Remove();
    } catch (const os::FileError& error) {
      throw Error("No se puede borrar " + shown_spelling(dbf.path(), definition.name + ".DBF") +
                  ": " + DescribeSystemError(error.reason()));
    }
  }
  const std::string mdx = definition.name + ".MDX";
  // The index files are removed without a lock. Each failure stops the step with a message naming
  // the file.
  for (const auto& path : os::FindAllEntriesIgnoreCase(folder_, mdx)) {
    std::filesystem::remove(path, ec);
    if (ec)
      throw Error("No se puede borrar " + shown_spelling(path, mdx) + ": " +
                  DescribeSystemError(ec));
  }
  // The table's own file, still held, takes the new table through its hold.
  dbase::CreateTable(own, definition.fields, definition.indexes, shown, own_held);
}

// RequireFolder runs first, so a missing folder is reported as such, with its hint, rather than as
// a table that cannot be opened.
dbase::Table WorkingFolder::OpenShared(std::string_view table_name) const {
  RequireFolder();
  return dbase::Table::Open(DbfPath(table_name), dbase::OpenMode::kShared, ShownName(table_name));
}

dbase::Table WorkingFolder::OpenExclusive(std::string_view table_name) const {
  RequireFolder();
  return dbase::Table::Open(DbfPath(table_name), dbase::OpenMode::kExclusive,
                            ShownName(table_name));
}

}  // namespace orvida::formats
