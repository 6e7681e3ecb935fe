/*
 * Helpers shared by the bad-input tests: they run exportar and importar, snapshot folders as maps
 * from relative path to file bytes, and check the working folder after a failed command. SetUp
 * exports the sample school once into a template folder, adds a three-line SOLUC table and
 * prepares a documents folder holding the input document and an earlier result. NewWorkingFolder
 * copies that template, so each case starts from the same tables. FailingActionInChild runs a
 * command through RunInChild under the given limits, then gathers five report fields in the same
 * call, and ExpectChildReport checks those fields.
 */
#include "tests/cli/bad_input_catalogue.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "cli/commands.h"
#include "formats/working_tables.h"
#include "platform/os/error.h"
#include "tests/support/school_fixture.h"
#include "tests/support/temp_folder.h"

namespace orvida::cli::bad_input {
namespace {

using convert::testing::ReadTable;
using convert::testing::ScratchFolder;
using orvida::testing::ReadBytes;
using orvida::testing::WriteBytes;

// Every run made through Run takes drive C from this folder, so each helper call in this file that
// needs a working folder passes --carpeta.
const os::DriveCEnvironment kNoDriveC{"/no-existe-la-unidad-c", std::nullopt, std::nullopt};

// Puts the command name first, e.g. Run("exportar", {"--sin-copia", "x"}) runs {"exportar",
// "--sin-copia", "x"}.
CliOutcome Run(const std::string& command, const Strings& args) {
  Strings call = {command};
  call.insert(call.end(), args.begin(), args.end());
  return orvida::testing::RunTransorvida(call, kNoDriveC);
}

std::string Upper(std::string text) {
  // The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values,
  // which is undefined.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

CliOutcome Exportar(const Strings& args) { return Run("exportar", args); }
CliOutcome Importar(const Strings& args) { return Run("importar", args); }

// Folders get a trailing "/" and empty bytes, so an empty folder still counts when two trees are
// compared; names use "/" on every platform.
Tree TreeOf(const fs::path& folder) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), folder).generic_string();
    if (it->is_directory()) {
      tree[name + "/"] = "";
    } else {
      tree[name] = ReadBytes(it->path());
    }
  }
  return tree;
}

// Returns one line of marked names, e.g. " ~PROFT.DBF +copias/" for a changed table and a new
// folder; "-" marks a removed name; the result is empty when the trees are equal.
std::string Differences(const Tree& before, const Tree& after) {
  std::string names;
  for (const auto& [name, bytes] : before) {
    auto found = after.find(name);
    if (found == after.end())
      names += " -" + name;
    else if (found->second != bytes)
      names += " ~" + name;
  }
  for (const auto& [name, bytes] : after) {
    if (before.count(name) == 0) names += " +" + name;
  }
  return names;
}

// Names holding "/" lie in subfolders such as copias/ and give no table; fewer than 5 characters
// leaves no name before the extension, so ".DBF" gives "" while "proft.mdx" gives "PROFT".
std::string TableOf(const std::string& file_name) {
  const std::string upper = Upper(file_name);
  if (upper.find('/') != std::string::npos || upper.size() < 5) return {};
  const std::string extension = upper.substr(upper.size() - 4);
  if (extension != ".DBF" && extension != ".MDX") return {};
  return upper.substr(0, upper.size() - 4);
}

std::set<std::string> TablesIn(const fs::path& folder) {
  std::set<std::string> tables;
  // Only direct entries are read, so backups under copias/ are not listed, and a set keeps
  // PROFT.DBF and PROFT.MDX as one table.
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string table = TableOf(entry.path().filename().string());
    if (!table.empty()) tables.insert(table);
  }
  return tables;
}

std::uint32_t ReadLe(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  // Reads from the highest byte down, so the bytes 0x41 0x01 with size 2 give 0x0141 = 321; at()
  // throws std::out_of_range past the end.
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

void WriteLe(std::string& bytes, std::size_t at, int size, std::uint32_t value) {
  for (int i = 0; i < size; ++i) {
    // Low byte first, the inverse of ReadLe; bits above 8 * size are dropped, e.g. 0x1234 with
    // size 2 writes 0x34 then 0x12.
    bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

std::string GoodSchoolWith(const std::string& from, const std::string& to) {
  std::string text = ReadBytes(kGoodSchool);
  const std::size_t at = text.find(from);
  // Only the first match is replaced; when from is absent the sample school comes back unchanged.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

Strings ColumnOf(const fs::path& folder, const std::string& table, const std::string& field) {
  Strings values;
  // Rows keep the order ReadTable gives; at() throws when the field is not in a row.
  for (const auto& row : ReadTable(folder, table)) values.push_back(row.at(field));
  return values;
}

// Each table must open exclusive in this process: a damaged table is refused for what it is,
// never as held by another program.
std::string LockedTables(const fs::path& folder) {
  std::string locked;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (Upper(entry.path().extension().string()) != ".DBF") continue;
    try {
      dbase::Table table = dbase::Table::Open(entry.path(), dbase::OpenMode::kExclusive, name);
    } catch (const InUseError& error) {
      locked += std::string(" ") + error.what();
    } catch (const Error&) {
    }
  }
  return locked;
}

// The engine's "<name>.tmp<pid>-<n>" and the document writer's ".<name>.tmp<pid>-<n>".
std::string TemporaryFiles(const std::vector<fs::path>& folders) {
  std::string found;
  for (const fs::path& folder : folders) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      // The match is on ".tmp" anywhere in the name, so folders with it are reported too.
      if (entry.path().filename().string().find(".tmp") != std::string::npos) {
        found += " " + entry.path().string();
      }
    }
  }
  return found;
}

// The final export rewrites the working folder, so callers take their tree snapshots and
// comparisons before this call.
void ExpectCleanAfterwards(const fs::path& working, const std::vector<fs::path>& other_folders) {
  EXPECT_EQ(LockedTables(working), "");
  std::vector<fs::path> folders = other_folders;
  folders.push_back(working);
  EXPECT_EQ(TemporaryFiles(folders), "");
  const CliOutcome again = Exportar({"--carpeta", working.string(), kGoodSchool.string()});
  EXPECT_EQ(again.exit_code, kExitOk) << again.err;
  EXPECT_NE(again.out.find("Proceso finalizado"), std::string::npos);
}

// The error must be a single line that starts with "error: " and holds message, standard output
// must lack the completion line, and neither stream may contain kSecret.
void ExpectError(const CliOutcome& outcome, const std::string& message) {
  EXPECT_EQ(outcome.exit_code, kExitError) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.err.rfind("error: ", 0), 0u) << outcome.err;
  EXPECT_NE(outcome.err.find(message), std::string::npos) << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_EQ(outcome.out.find("Proceso finalizado"), std::string::npos) << outcome.out;
  EXPECT_EQ((outcome.out + outcome.err).find(kSecret), std::string::npos);
}

void ExpectOneBackupOf(const Tree& before, const fs::path& working) {
  std::vector<fs::path> backups;
  // A missing copias folder leaves the list empty, which fails the count check below.
  if (fs::is_directory(working / "copias")) {
    for (const auto& entry : fs::directory_iterator(working / "copias")) {
      backups.push_back(entry.path());
    }
  }
  ASSERT_EQ(backups.size(), 1u);
  Tree expected;
  for (const auto& [name, bytes] : before) {
    // The expected backup is every top-level table file from before except SOLUC's.
    if (!TableOf(name).empty() && TableOf(name) != "SOLUC") expected[name] = bytes;
  }
  const Tree copied = TreeOf(backups.front());
  EXPECT_TRUE(copied == expected) << Differences(expected, copied);
}

void ExpectValidTables(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (Upper(entry.path().extension().string()) != ".DBF") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = ReadBytes(entry.path());
    // A dBase header is at least 32 bytes; the record count is at offset 4 (4 bytes), the header
    // length at 8 and the record length at 10 (2 bytes each).
    ASSERT_GE(bytes.size(), 32u);
    const std::uint32_t count = ReadLe(bytes, 4, 4);
    const std::uint32_t header = ReadLe(bytes, 8, 2);
    const std::uint32_t record = ReadLe(bytes, 10, 2);
    // Widening to 64 bits keeps count * record from wrapping; e.g. a 321-byte header with 10
    // records of 50 bytes needs at least 821 bytes.
    EXPECT_LE(header + std::uint64_t{count} * record, bytes.size());
    try {
      dbase::Table table = dbase::Table::Open(entry.path(), dbase::OpenMode::kShared, "t");
      EXPECT_EQ(table.RecordCount(), static_cast<int>(count));
      // Reading every field of every record makes a table that opens but holds broken data fail
      // through the catch below.
      for (table.First(); !table.Eof(); table.Next()) {
        for (const dbase::FieldInfo& field : table.Fields()) table.GetText(field.name);
      }
    } catch (const Error& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

void ExpectExactlyRebuilt(const Tree& before, const fs::path& working, const Strings& rebuilt,
                          const fs::path& reference) {
  const Tree after = TreeOf(working);
  // A file counts as rebuilt when its table name is listed, so both the .DBF and the .MDX of a
  // rebuilt table may change.
  const auto is_rebuilt = [&](const std::string& name) {
    return std::find(rebuilt.begin(), rebuilt.end(), TableOf(name)) != rebuilt.end();
  };
  for (const auto& [name, bytes] : before) {
    if (is_rebuilt(name)) continue;
    const auto found = after.find(name);
    EXPECT_TRUE(found != after.end() && found->second == bytes) << "changed: " << name;
  }
  for (const auto& [name, bytes] : after) {
    // New files are allowed only for rebuilt tables or under copias/.
    EXPECT_TRUE(before.count(name) != 0 || is_rebuilt(name) || name.rfind("copias/", 0) == 0)
        << "appeared: " << name;
  }
  for (const std::string& table : rebuilt) {
    EXPECT_EQ(ReadTable(working, table), ReadTable(reference, table)) << table;
  }
  ExpectOneBackupOf(before, working);
}

orvida::testing::ChildResult FailingActionInChild(const orvida::testing::ChildLimits& limits,
                                                  const std::function<CliOutcome()>& action,
                                                  const fs::path& working, const fs::path& spare) {
  // The action and folders are captured by reference; they are parameters, so they outlive this
  // call.
  return orvida::testing::RunInChild(limits, [&] {
    const CliOutcome outcome = action();
    // Lifting the size limit first lets the later checks and the second export write without being
    // cut short.
    orvida::testing::LiftFileSizeLimit();
    const std::string locked = LockedTables(working);
    const CliOutcome again = Exportar({"--carpeta", spare.string(), kGoodSchool.string()});
    // The fields are, in order: exit code, standard output, error output, locked tables, and the
    // second export's exit code and error text.
    return orvida::testing::Report{std::to_string(outcome.exit_code), outcome.out, outcome.err,
                                   locked, std::to_string(again.exit_code) + " " + again.err};
  });
}

void ExpectChildReport(const orvida::testing::ChildResult& result, const std::string& message) {
  EXPECT_EQ(result.setup_failure, "");
  EXPECT_EQ(result.failure, "");
  const orvida::testing::Report& report = result.report;
  ASSERT_EQ(report.size(), 5u);
  ExpectError({std::stoi(report[0]), report[1], report[2]}, message);
  EXPECT_EQ(report[3], "") << "tables left locked";
  // "0 " means the export into the spare folder exited 0 with no error text.
  EXPECT_EQ(report[4], "0 ") << "the second action";
}

std::function<std::shared_ptr<void>()> OpenTable(const fs::path& dbf, dbase::OpenMode mode) {
  // Each call opens the table anew and hands it back as a shared_ptr<void>, so callers hold it
  // without naming dbase::Table.
  return [dbf, mode] {
    return std::make_shared<dbase::Table>(dbase::Table::Open(dbf, mode, dbf.filename().string()));
  };
}

void BadInputCatalogue::SetUp() {
  template_ = root_.path() / "plantilla";
  fs::create_directories(template_);
  const CliOutcome made =
      Exportar({"--sin-copia", "--carpeta", template_.string(), kSample.string()});
  ASSERT_EQ(made.exit_code, kExitOk) << made.err;
  const auto teachers = ReadTable(template_, "PROFT");
  const auto assignments = ReadTable(template_, "ASIGT");
  ASSERT_FALSE(teachers.empty());
  // Three assignment rows are needed because each SOLUC line takes the assignment and group of one
  // of the first three.
  ASSERT_GE(assignments.size(), 3u);
  std::vector<timetable::testing::SolucLine> lines;
  lines.reserve(3);
  for (int i = 0; i < 3; ++i) {
    lines.push_back({teachers[0].at("ABREV"), i + 1, 1, assignments[i].at("CASIG"),
                     assignments[i].at("CGRUP"), "", ""});
  }
  timetable::testing::WriteSoluc(formats::WorkingFolder(template_, "C:\\KTEMP"), lines);

  documents_ = root_.path() / "documentos";
  fs::create_directories(documents_);
  fs::copy_file(kSample, documents_ / "horario.xml");
  // The earlier result document has known text, so tests can see whether a failed importar left it
  // untouched.
  WriteBytes(documents_ / "ResultadoOrvidahorario.xml", "documento de horario anterior\n");
}

fs::path BadInputCatalogue::NewWorkingFolder() {
  // folders_ is shared with NewFolder, so names never collide, e.g. "trabajo1" then "otra2".
  fs::path folder = root_.path() / ("trabajo" + std::to_string(++folders_));
  fs::copy(template_, folder, fs::copy_options::recursive);
  return folder;
}

fs::path BadInputCatalogue::NewFolder(const std::string& name) {
  fs::path folder = root_.path() / (name + std::to_string(++folders_));
  fs::create_directories(folder);
  return folder;
}

}  // namespace orvida::cli::bad_input
