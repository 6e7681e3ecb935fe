#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbase/table.h"

namespace orvida::formats {

// A working table as the timetabling program expects it: name, fields (in order, with types
// and sizes) and index tags.
struct TableDefinition {
  std::string name;  // upper case, e.g. "ASIGNOMT"
  std::vector<dbase::FieldDef> fields;
  std::vector<dbase::IndexDef> indexes;
};

// The tables the conversion run creates: ASIGNOMT, PROFT, AULAT, CURSOST, GRUPOST, ASIGT,
// DIASHORAST, DIASHORAST2 (with its ORDEN index). SOLUC is read, never created.
const std::vector<TableDefinition>& TableCatalogue();
const TableDefinition& DefinitionOf(
    std::string_view table_name);  // throws Error for an unknown name

// The window tables (exclusive handles of the main window) and the table each one reads.
struct WindowTableInfo {
  std::string_view member;  // "wwTableNomAsg"
  std::string_view table;   // "ASIGNOMT"
};
const std::vector<WindowTableInfo>& WindowTables();

// Where the timetabling program keeps its working tables, as Windows names the folder; on other
// systems it is mapped into the folder that stands for drive C.
inline constexpr std::string_view kWorkingFolderPath = "C:\\KTEMP";

// The working folder (C:\KTEMP), wherever it lies on this machine.
class WorkingFolder {
 public:
  // `folder` is where the tables are; `shown_folder` is how messages name it ("C:\KTEMP").
  // `missing_hint` ends the message of a missing folder with how to provide one, worded for the
  // program that shows it ("Créela o indique otra con --carpeta DIR.").
  explicit WorkingFolder(std::filesystem::path folder,
                         std::string shown_folder = std::string(kWorkingFolderPath),
                         std::string missing_hint = {});

  const std::filesystem::path& folder() const { return folder_; }
  const std::string& shown_folder() const { return shown_folder_; }
  // "C:\KTEMP\ASIGNOMT.DBF"
  std::string ShownName(std::string_view table_name) const;
  // A path inside the folder as messages name it ("copias/x" gives "C:\KTEMP\copias\x").
  std::string ShownPath(std::string_view relative) const;
  // Throws the Error of a missing folder unless the folder exists: "La carpeta de trabajo
  // C:\KTEMP no existe (se buscó en /home/ana/.wine/drive_c/KTEMP)", then the hint. The folder
  // looked for is named whenever the shown name alone would not tell where it is.
  void RequireFolder() const;

  // The table's .DBF on disk, found ignoring case; <folder>/<NAME>.DBF when none exists.
  std::filesystem::path DbfPath(std::string_view table_name) const;

  // The creation protocol: takes the exclusive lock of the existing table (a table another
  // program holds stops here with InUseError), deletes every case variant of <NAME>.DBF and
  // <NAME>.MDX, and creates the empty table (upper-case file names) with the definition's fields
  // and indexes. A missing folder is an Error naming it.
  void CreateTable(const TableDefinition& definition) const;

  // A shared handle on a table: others may hold it shared too (the batch tool's `tabla`, the
  // simulated host reading the tables while another reader has them open).
  dbase::Table OpenShared(std::string_view table_name) const;
  // An exclusive handle: nobody else may open the table while it is held. The steps fill their
  // tables through one, and the timetable run reads the window tables through them.
  dbase::Table OpenExclusive(std::string_view table_name) const;

 private:
  std::filesystem::path folder_;
  std::string shown_folder_;
  std::string missing_hint_;
};

}  // namespace orvida::formats
