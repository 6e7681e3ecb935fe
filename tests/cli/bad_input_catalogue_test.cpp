// The bad-input catalogue: broken and unusual documents, tables and folders handed to
// `transorvida exportar` and `importar`, each with the outcome it must have. An error gives exit
// 1 and "error: <Spanish message>" on stderr, and leaves the working folder byte for byte as it
// was, or with exactly the tables rebuilt before the error (and the backup made before the first
// of them); an input that is valid, however odd, converts. After every case no table stays
// locked, no temporary file is left behind and a second exportar in the same process works.
//
// The cases run in-process where they can. A child process stands in for another program that
// holds a table, for a full disk (RLIMIT_FSIZE) and for a user who may not write (as root, the
// child runs as the user nobody, since permission bits do not stop root).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "formats/working_tables.h"
#include "platform/dbase/table.h"
#include "platform/os/error.h"
#include "tests/support/convert_test_support.h"
#include "tests/support/school_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVIDA_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVIDA_UNDER_SANITIZER 1
#endif
#endif

namespace orvida::cli {
namespace {

namespace fs = std::filesystem;
using convert::testing::ReadTable;
using convert::testing::ScratchFolder;

const fs::path kData = fs::path(ORVIDA_TEST_DATA) / "bad_input";
const fs::path kSample = fs::path(ORVIDA_SOURCE_DIR) / "samples" / "instituto_ejemplo.xml";
const fs::path kGoodSchool = kData / "good_school.xml";
const std::string kSecret = "CONTENIDO-SECRETO-DEL-DISCO-LOCAL";
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

using Strings = std::vector<std::string>;

const Strings kCatalogue = {"ASIGNOMT", "PROFT", "AULAT",      "CURSOST",
                            "GRUPOST",  "ASIGT", "DIASHORAST", "DIASHORAST2"};

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

Outcome Invoke(int (*command)(const Invocation&), std::vector<std::string> args,
               os::DriveCEnvironment env = {"/no-existe-la-unidad-c", std::nullopt, std::nullopt}) {
  std::ostringstream out;
  std::ostringstream err;
  Invocation call{std::move(args), out, err, std::move(env)};
  const int code = command(call);
  return {code, out.str(), err.str()};
}

Outcome Exportar(std::vector<std::string> args) { return Invoke(RunExportar, std::move(args)); }
Outcome Importar(std::vector<std::string> args) { return Invoke(RunImportar, std::move(args)); }

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << file;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Every file below `folder` (named relative to it) with its bytes; every folder with a '/'.
using Tree = std::map<std::string, std::string>;
Tree TreeOf(const fs::path& folder) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), folder).string();
    if (it->is_directory()) {
      tree[name + "/"] = "";
    } else {
      tree[name] = ReadBytes(it->path());
    }
  }
  return tree;
}

// The names whose bytes differ between two trees, for failure messages.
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

// The working table a file of the working folder belongs to ("ASIGT" for "ASIGT.DBF" and
// "asigt.mdx"), or an empty text.
std::string TableOf(const std::string& file_name) {
  const std::string upper = Upper(file_name);
  if (upper.find('/') != std::string::npos || upper.size() < 5) return {};
  const std::string extension = upper.substr(upper.size() - 4);
  if (extension != ".DBF" && extension != ".MDX") return {};
  return upper.substr(0, upper.size() - 4);
}

std::uint32_t ReadLe(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

void WriteLe(std::string& bytes, std::size_t at, int size, std::uint32_t value) {
  for (int i = 0; i < size; ++i) {
    bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// ---------------------------------------------------------------------------------------------
// What every case must leave behind.

// No table of `folder` stays locked: each one opens exclusive in this process (a damaged table
// is refused for what it is, never as held by another program).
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

// Temporary files left below any of `folders` (the engine's "<name>.tmp<pid>-<n>" and the
// document writer's ".<name>.tmp<pid>-<n>").
std::string TemporaryFiles(const std::vector<fs::path>& folders) {
  std::string found;
  for (const fs::path& folder : folders) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path().filename().string().find(".tmp") != std::string::npos) {
        found += " " + entry.path().string();
      }
    }
  }
  return found;
}

void ExpectCleanAfterwards(const fs::path& working, const std::vector<fs::path>& other_folders) {
  EXPECT_EQ(LockedTables(working), "");
  std::vector<fs::path> folders = other_folders;
  folders.push_back(working);
  EXPECT_EQ(TemporaryFiles(folders), "");
  // A second action in the same process works in the same folder.
  const Outcome again = Exportar({"--carpeta", working.string(), kGoodSchool.string()});
  EXPECT_EQ(again.exit_code, kExitOk) << again.err;
  EXPECT_NE(again.out.find("Proceso finalizado"), std::string::npos);
}

void ExpectError(const Outcome& outcome, const std::string& message) {
  EXPECT_EQ(outcome.exit_code, kExitError) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.err.rfind("error: ", 0), 0u) << outcome.err;
  EXPECT_NE(outcome.err.find(message), std::string::npos) << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_EQ(outcome.out.find("Proceso finalizado"), std::string::npos) << outcome.out;
  EXPECT_EQ((outcome.out + outcome.err).find(kSecret), std::string::npos);
}

// The folder holds exactly one backup, and it holds every table file of `before` as it was.
void ExpectOneBackupOf(const Tree& before, const fs::path& working) {
  std::vector<fs::path> backups;
  if (fs::is_directory(working / "copias")) {
    for (const auto& entry : fs::directory_iterator(working / "copias")) {
      backups.push_back(entry.path());
    }
  }
  ASSERT_EQ(backups.size(), 1u);
  Tree expected;
  for (const auto& [name, bytes] : before) {
    if (!TableOf(name).empty() && TableOf(name) != "SOLUC") expected[name] = bytes;
  }
  const Tree copied = TreeOf(backups.front());
  EXPECT_TRUE(copied == expected) << Differences(expected, copied);
}

// Every .DBF of `folder` reads, with a header that counts only rows the file holds.
void ExpectValidTables(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (Upper(entry.path().extension().string()) != ".DBF") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = ReadBytes(entry.path());
    ASSERT_GE(bytes.size(), 32u);
    const std::uint32_t count = ReadLe(bytes, 4, 4);
    const std::uint32_t header = ReadLe(bytes, 8, 2);
    const std::uint32_t record = ReadLe(bytes, 10, 2);
    EXPECT_LE(header + std::uint64_t{count} * record, bytes.size());
    try {
      dbase::Table table = dbase::Table::Open(entry.path(), dbase::OpenMode::kShared, "t");
      EXPECT_EQ(table.RecordCount(), static_cast<int>(count));
      for (table.First(); !table.Eof(); table.Next()) {
        for (const dbase::FieldInfo& field : table.Fields()) table.GetText(field.name);
      }
    } catch (const Error& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

// The working tables that have files in `folder`.
std::set<std::string> TablesIn(const fs::path& folder) {
  std::set<std::string> tables;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string table = TableOf(entry.path().filename().string());
    if (!table.empty()) tables.insert(table);
  }
  return tables;
}

// After an error inside the run: the tables in `rebuilt` hold what they hold in `reference`,
// where the same run was made in an empty folder (the failing step's table keeps the rows
// posted before the error), every other file is byte for byte as before, and the backup made
// before the first table went holds the tables as they were.
void ExpectExactlyRebuilt(const Tree& before, const fs::path& working, const Strings& rebuilt,
                          const fs::path& reference) {
  const Tree after = TreeOf(working);
  const auto is_rebuilt = [&](const std::string& name) {
    return std::find(rebuilt.begin(), rebuilt.end(), TableOf(name)) != rebuilt.end();
  };
  for (const auto& [name, bytes] : before) {
    if (is_rebuilt(name)) continue;
    const auto found = after.find(name);
    EXPECT_TRUE(found != after.end() && found->second == bytes) << "changed: " << name;
  }
  for (const auto& [name, bytes] : after) {
    EXPECT_TRUE(before.count(name) != 0 || is_rebuilt(name) || name.rfind("copias/", 0) == 0)
        << "appeared: " << name;
  }
  for (const std::string& table : rebuilt) {
    EXPECT_EQ(ReadTable(working, table), ReadTable(reference, table)) << table;
  }
  ExpectOneBackupOf(before, working);
}

// ---------------------------------------------------------------------------------------------
// Other processes.

// What a child process sends back: its fields in order.
using Report = std::vector<std::string>;

struct ChildSetup {
  std::optional<rlim_t> file_size_limit;  // writes beyond it fail with EFBIG (SIGXFSZ ignored)
  bool without_root = false;              // as root, the child runs as the user nobody
};

void SendReport(int fd, const Report& report) {
  std::string bytes;
  for (const std::string& field : report) bytes += std::to_string(field.size()) + ":" + field;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

Report ParseReport(const std::string& bytes) {
  Report report;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t colon = bytes.find(':', at);
    if (colon == std::string::npos) break;
    const std::size_t size = std::stoul(bytes.substr(at, colon - at));
    report.push_back(bytes.substr(colon + 1, size));
    at = colon + 1 + size;
  }
  return report;
}

// Runs `body` in a forked child set up as `setup` says and returns its report. A child that
// cannot set itself up reports "!" and the reason; one that dies fails the test.
Report InChild(const ChildSetup& setup, const std::function<Report()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {"!", "pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    Report report;
    ::signal(SIGXFSZ, SIG_IGN);
    if (setup.without_root && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)) {
      report = {"!", std::string("no se puede pasar al usuario nobody: ") + std::strerror(errno)};
    } else if (setup.file_size_limit) {
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = *setup.file_size_limit;
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) report = {"!", "setrlimit"};
    }
    if (report.empty()) {
      try {
        report = body();
      } catch (const std::exception& error) {
        report = {"!", std::string("excepción: ") + error.what()};
      }
    }
    SendReport(pipe_fds[1], report);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died: " << status;
  return ParseReport(bytes);
}

void LiftFileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// A failing action run in a child, then in that same child what must hold afterwards: no table
// of `working` locked, and a second exportar (into `spare`) that works.
Report FailingActionInChild(const ChildSetup& setup, const std::function<Outcome()>& action,
                            const fs::path& working, const fs::path& spare) {
  return InChild(setup, [&] {
    const Outcome outcome = action();
    LiftFileSizeLimit();
    const std::string locked = LockedTables(working);
    const Outcome again = Exportar({"--carpeta", spare.string(), kGoodSchool.string()});
    return Report{std::to_string(outcome.exit_code), outcome.out, outcome.err, locked,
                  std::to_string(again.exit_code) + " " + again.err};
  });
}

void ExpectChildReport(const Report& report, const std::string& message) {
  ASSERT_EQ(report.size(), 5u) << (report.size() == 2 ? report[1] : "");
  ExpectError({std::stoi(report[0]), report[1], report[2]}, message);
  EXPECT_EQ(report[3], "") << "tables left locked";
  EXPECT_EQ(report[4], "0 ") << "the second action";
}

// Another program holding a table: a child process that opens it (shared or exclusive) and
// keeps it open until this object goes.
class TableHeldElsewhere {
 public:
  TableHeldElsewhere(const fs::path& dbf, dbase::OpenMode mode) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      char answer = '0';
      try {
        dbase::Table table = dbase::Table::Open(dbf, mode, dbf.filename().string());
        answer = '1';
        if (::write(ready[1], &answer, 1) == 1) {
          char ignored;
          while (::read(release[0], &ignored, 1) < 0 && errno == EINTR) {
          }
        }
      } catch (...) {
        if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = '0';
    held_ = ::read(ready[0], &answer, 1) == 1 && answer == '1';
    ::close(ready[0]);
  }
  ~TableHeldElsewhere() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  TableHeldElsewhere(const TableHeldElsewhere&) = delete;
  TableHeldElsewhere& operator=(const TableHeldElsewhere&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// ---------------------------------------------------------------------------------------------

class BadInputCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    // Last term's working folder: the sample school's tables, and a SOLUC with three placed
    // periods of the first teacher.
    template_ = root_.path() / "plantilla";
    fs::create_directories(template_);
    const Outcome made =
        Exportar({"--sin-copia", "--carpeta", template_.string(), kSample.string()});
    ASSERT_EQ(made.exit_code, kExitOk) << made.err;
    const auto teachers = ReadTable(template_, "PROFT");
    const auto assignments = ReadTable(template_, "ASIGT");
    ASSERT_FALSE(teachers.empty());
    ASSERT_GE(assignments.size(), 3u);
    std::vector<timetable::testing::SolucLine> lines;
    for (int i = 0; i < 3; ++i) {
      lines.push_back({teachers[0].at("ABREV"), i + 1, 1, assignments[i].at("CASIG"),
                       assignments[i].at("CGRUP"), "", ""});
    }
    timetable::testing::WriteSoluc(formats::WorkingFolder(template_, "C:\\KTEMP"), lines);

    documents_ = root_.path() / "documentos";
    fs::create_directories(documents_);
    fs::copy_file(kSample, documents_ / "horario.xml");
    WriteBytes(documents_ / "ResultadoOrvidahorario.xml", "documento de horario anterior\n");
  }

  // A new copy of last term's working folder.
  fs::path NewWorkingFolder() {
    const fs::path folder = root_.path() / ("trabajo" + std::to_string(++folders_));
    fs::copy(template_, folder, fs::copy_options::recursive);
    return folder;
  }

  // A new empty folder.
  fs::path NewFolder(const std::string& name) {
    const fs::path folder = root_.path() / (name + std::to_string(++folders_));
    fs::create_directories(folder);
    return folder;
  }

  std::string Document() const { return (documents_ / "horario.xml").string(); }

  ScratchFolder root_;
  fs::path template_;
  fs::path documents_;
  int folders_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Documents, through exportar.

std::string GoodSchoolWith(const std::string& from, const std::string& to) {
  std::string text = ReadBytes(kGoodSchool);
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> ColumnOf(const fs::path& folder, const std::string& table,
                                  const std::string& field) {
  std::vector<std::string> values;
  for (const auto& row : ReadTable(folder, table)) values.push_back(row.at(field));
  return values;
}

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
      {"empty file", "empty.xml", {}, "no es un documento XML válido (línea 1, columna 1)"},
      {"not XML", "not_xml.xml", {}, "Start tag expected"},
      {"another root", "other_root.xml", {}, "su elemento raíz es HORARIOS, no SERVICIO"},
      {"SERVICIO without BLOQUE_DATOS",
       "servicio_without_bloque_datos.xml",
       {},
       "SERVICIO no contiene BLOQUE_DATOS"},
      {"truncated in the middle", "truncated_in_the_middle.xml", {}, "(línea 33, columna"},
      {"bytes that are not UTF-8 under a UTF-8 declaration",
       "not_utf8_under_utf8_declaration.xml",
       {},
       "(línea 13, columna 20): Input is not proper UTF-8"},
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
    const Outcome outcome = Exportar({"--carpeta", working.string(), document.string()});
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
        const Outcome fresh =
            Exportar({"--sin-copia", "--carpeta", alone.path().string(), document.string()});
        EXPECT_EQ(fresh.err, outcome.err);
        EXPECT_EQ(TablesIn(alone.path()),
                  std::set<std::string>(c.rebuilt.begin(), c.rebuilt.end()));
        ExpectExactlyRebuilt(before, working, c.rebuilt, alone.path());
      }
    }
    ExpectCleanAfterwards(working, {kData, made});
  }
}

// ---------------------------------------------------------------------------------------------
// Tables, mostly through importar.

// `bytes` of a table with its header terminator found: the offset of the 0x0D byte.
std::size_t TerminatorOf(const std::string& bytes) {
  for (std::size_t at = 32; at < bytes.size(); at += 32) {
    if (bytes[at] == '\x0D') return at;
  }
  return std::string::npos;
}

using TimetableRow = std::vector<std::pair<std::string, std::string>>;

TEST_F(BadInputCatalogue, Tables) {
  using Damage = std::function<void(const fs::path& working)>;
  const auto patch = [](const std::string& table, std::function<std::string(std::string)> how) {
    return [table, how](const fs::path& working) {
      const fs::path file = working / (table + ".DBF");
      WriteBytes(file, how(ReadBytes(file)));
    };
  };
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
      const std::string shown = "C:\\KTEMP\\SOLUC.DBF";
      dbase::CreateTable(working / "SOLUC.DBF", fields, {}, shown);
      dbase::Table table =
          dbase::Table::Open(working / "SOLUC.DBF", dbase::OpenMode::kExclusive, shown);
      // A period of a real teacher, so that the run reads the row.
      table.Append();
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
    bool succeeds = false;
    bool exportar = false;  // the case is for exportar, not importar
  };
  const std::vector<Case> cases = {
      {"an empty .DBF", patch("SOLUC", [](std::string) { return std::string(); }),
       "SOLUC.DBF no es una tabla dBase válida: el archivo tiene 0 bytes"},
      {"a .DBF truncated in the header",
       patch("PROFT", [](std::string bytes) { return bytes.substr(0, 20); }),
       "PROFT.DBF no es una tabla dBase válida: el archivo tiene 20 bytes"},
      {"a .DBF truncated in the field list",
       patch("ASIGT", [](std::string bytes) { return bytes.substr(0, 32 + 2 * 32 + 10); }),
       "ASIGT.DBF no es una tabla dBase válida"},
      {"a .DBF truncated in a record: the complete rows are read",
       patch("SOLUC",
             [](std::string bytes) {
               return bytes.substr(0, ReadLe(bytes, 8, 2) + ReadLe(bytes, 10, 2) * 5 / 2);
             }),
       "Bloques de actividad: 2\n", true},
      {"a record count beyond the file: the rows the file holds are read",
       patch("SOLUC",
             [](std::string bytes) {
               WriteLe(bytes, 4, 4, ReadLe(bytes, 4, 4) + 100);
               return bytes;
             }),
       "Bloques de actividad: 3\n", true},
      {"record length 0",
       patch("GRUPOST",
             [](std::string bytes) {
               WriteLe(bytes, 10, 2, 0);
               return bytes;
             }),
       "GRUPOST.DBF no es una tabla dBase válida: la longitud de registro es 0"},
      {"no header terminator",
       patch("DIASHORAST",
             [](std::string bytes) {
               bytes[TerminatorOf(bytes)] = ' ';
               return bytes;
             }),
       "DIASHORAST.DBF no es una tabla dBase válida"},
      {"SOLUC without DIA", soluc_without("DIA"), "SOLUC.DBF no tiene el campo DIA"},
      {"SOLUC without PROF", soluc_without("PROF"), "SOLUC.DBF no tiene el campo PROF"},
      {"a clock text '7:5' in DIASHORAST",
       [](const fs::path& working) {
         std::vector<timetable::testing::Row> rows;
         for (const auto& row : ReadTable(working, "DIASHORAST")) {
           timetable::testing::Row copy(row.begin(), row.end());
           for (auto& [field, value] : copy) {
             if (field == "HORADESDE" && row.at("DIHO") == "11") value = "7:5";
           }
           rows.push_back(copy);
         }
         timetable::testing::WriteTable(formats::WorkingFolder(working, "C:\\KTEMP"), "DIASHORAST",
                                        rows);
       },
       "':5' no es un valor entero válido (DIASHORAST, fila con DIHO '11', campo HORADESDE "
       "'7:5')"},
      {"exportar over a damaged table: it is backed up as it was and rebuilt",
       patch("ASIGT", [](std::string bytes) { return bytes.substr(0, 20); }), "Proceso finalizado",
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path working = NewWorkingFolder();
    c.damage(working);
    const Tree before = TreeOf(working);
    const Tree documents_before = TreeOf(documents_);
    const Outcome outcome = c.exportar
                                ? Exportar({"--carpeta", working.string(), kGoodSchool.string()})
                                : Importar({"--carpeta", working.string(), Document()});
    if (c.succeeds) {
      EXPECT_EQ(outcome.exit_code, kExitOk) << outcome.err;
      EXPECT_NE(outcome.out.find(c.message), std::string::npos) << outcome.out;
      if (c.exportar) {
        ExpectOneBackupOf(before, working);
      } else {
        const Tree after = TreeOf(working);
        EXPECT_TRUE(after == before) << Differences(before, after);
        EXPECT_NE(ReadBytes(documents_ / "ResultadoOrvidahorario.xml"),
                  documents_before.at("ResultadoOrvidahorario.xml"));
        WriteBytes(documents_ / "ResultadoOrvidahorario.xml",
                   documents_before.at("ResultadoOrvidahorario.xml"));
      }
    } else {
      ExpectError(outcome, c.message);
      const Tree after = TreeOf(working);
      EXPECT_TRUE(after == before) << Differences(before, after);
      EXPECT_TRUE(TreeOf(documents_) == documents_before) << "the earlier timetable document";
    }
    ExpectCleanAfterwards(working, {documents_});
  }
}

// ---------------------------------------------------------------------------------------------
// Folders and other programs.

// A dry run that fails removes its scratch folder as well, and leaves the working folder alone.
TEST_F(BadInputCatalogue, FailedSimulation) {
  const fs::path scratch = NewFolder("tmp");
  const char* previous = std::getenv("TMPDIR");
  const std::string saved = previous != nullptr ? previous : "";
  ::setenv("TMPDIR", scratch.c_str(), 1);
  for (const std::string file : {"not_xml.xml", "course_key_abc.xml", "start_minute_x.xml"}) {
    SCOPED_TRACE(file);
    const fs::path working = NewWorkingFolder();
    const Tree before = TreeOf(working);
    const Outcome outcome =
        Exportar({"--simular", "--carpeta", working.string(), (kData / file).string()});
    ExpectError(outcome, "no es un ");
    EXPECT_TRUE(TreeOf(working) == before);
    EXPECT_TRUE(fs::is_empty(scratch)) << TemporaryFiles({scratch});
    ExpectCleanAfterwards(working, {});
  }
  if (previous != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

TEST_F(BadInputCatalogue, MissingWorkingFolder) {
  // C:\KTEMP does not exist on the drive: nothing is made, neither by exportar nor by importar.
  const fs::path drive_c = NewFolder("unidad_c");
  const os::DriveCEnvironment env{drive_c.string(), std::nullopt, std::nullopt};
  const Tree documents_before = TreeOf(documents_);
  ExpectError(Invoke(RunExportar, {kGoodSchool.string()}, env),
              "La carpeta de trabajo C:\\KTEMP no existe");
  ExpectError(Invoke(RunImportar, {Document()}, env), "La carpeta de trabajo C:\\KTEMP no existe");
  EXPECT_TRUE(fs::is_empty(drive_c));
  EXPECT_TRUE(TreeOf(documents_) == documents_before);

  // Once it exists, in any letter case, both work.
  fs::create_directory(drive_c / "ktemp");
  const Outcome exported = Invoke(RunExportar, {kGoodSchool.string()}, env);
  EXPECT_EQ(exported.exit_code, kExitOk) << exported.err;
  EXPECT_TRUE(fs::exists(drive_c / "ktemp" / "PROFT.DBF"));

  // A working folder that is a regular file is no folder either.
  const fs::path file = documents_ / "horario.xml";
  ExpectError(Exportar({"--carpeta", file.string(), kGoodSchool.string()}),
              "La carpeta de trabajo " + file.string() + " no existe");
  EXPECT_TRUE(TreeOf(documents_) == documents_before);
}

TEST_F(BadInputCatalogue, TableHeldByAnotherProgram) {
  struct Case {
    std::string name;
    std::string table;
    dbase::OpenMode mode;
    bool exportar;
    std::string message;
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
    {
      TableHeldElsewhere holder(working / (c.table + ".DBF"), c.mode);
      ASSERT_TRUE(holder.held());
      const Outcome outcome = c.exportar
                                  ? Exportar({"--carpeta", working.string(), kGoodSchool.string()})
                                  : Importar({"--carpeta", working.string(), Document()});
      ExpectError(outcome, c.message);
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
        ASSERT_EQ(Exportar({"--carpeta", alone.path().string(), kGoodSchool.string()}).exit_code,
                  kExitOk);
        ExpectExactlyRebuilt(before, working, c.rebuilt, alone.path());
      }
      EXPECT_TRUE(TreeOf(documents_) == documents_before);
    }
    ExpectCleanAfterwards(working, {documents_});
  }
}

// Makes `folder` and everything in it belong to the user a child without root runs as.
void HandOver(const fs::path& folder) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(folder.c_str(), kNobody, kNogroup), 0);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNogroup), 0);
  }
}

TEST_F(BadInputCatalogue, ReadOnlyFolders) {
  struct Case {
    std::string name;
    bool importar;
    Strings extra;  // options
    std::string message;
  };
  const std::vector<Case> cases = {
      {"exportar into a read-only working folder: the backup cannot be made",
       false,
       {},
       "No se puede hacer la copia de seguridad de las tablas de trabajo: no se puede crear la "
       "carpeta "},
      {"exportar --sin-copia into a read-only working folder",
       false,
       {"--sin-copia"},
       "ASIGNOMT.DBF: no tiene permiso"},
      {"importar beside a document in a read-only folder",
       true,
       {},
       "ResultadoOrvidahorario.xml: no tiene permiso"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path working = NewWorkingFolder();
    const fs::path spare = NewFolder("otra");
    HandOver(working);
    HandOver(spare);
    // The tables may be written; the folder that must take new files may not.
    const fs::path read_only = c.importar ? documents_ : working;
    fs::permissions(read_only, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    fs::permissions(read_only, fs::perms::owner_write, fs::perm_options::remove);
    const Tree before = TreeOf(working);
    const Tree documents_before = TreeOf(documents_);
    Strings args = c.extra;
    args.insert(args.end(), {"--carpeta", working.string()});
    args.push_back(c.importar ? Document() : kGoodSchool.string());
    const Report report = FailingActionInChild(
        {std::nullopt, true}, [&] { return c.importar ? Importar(args) : Exportar(args); }, working,
        spare);
    fs::permissions(read_only, fs::perms::owner_write, fs::perm_options::add);
    if (report.size() == 2 && report[0] == "!") GTEST_SKIP() << report[1];
    ExpectChildReport(report, c.message);
    const Tree after = TreeOf(working);
    EXPECT_TRUE(after == before) << Differences(before, after);
    EXPECT_TRUE(TreeOf(documents_) == documents_before) << "the earlier timetable document";
    ExpectCleanAfterwards(working, {documents_});
  }
}

TEST_F(BadInputCatalogue, DiskFull) {
  // A school with 1,500 teachers: its PROFT (about 170 KB) does not fit under a limit of
  // 128 KB, where last term's tables and their backup do.
  std::string staff;
  for (int i = 1; i <= 1500; ++i) {
    const std::string n = std::to_string(i);
    staff += "<grupo_datos><dato>E" + n + "</dato><dato></dato><dato></dato><dato>Apellido" + n +
             "</dato><dato>Segundo</dato><dato>Nombre</dato></grupo_datos>\n";
  }
  const fs::path big_staff = NewFolder("documentos-hechos") / "claustro.xml";
  WriteBytes(big_staff, GoodSchoolWith("<grupo_datos seq=\"EMPLEADOS\">\n",
                                       "<grupo_datos seq=\"EMPLEADOS\">\n" + staff));

  {
    SCOPED_TRACE("while writing a table");
    const fs::path working = NewWorkingFolder();
    const Tree before = TreeOf(working);
    const Report report = FailingActionInChild(
        {128 * 1024, false},
        [&] {
          return Exportar({"--carpeta", working.string(), big_staff.string()});
        },
        working, NewFolder("otra"));
    ExpectChildReport(report, "PROFT.DBF: el archivo supera el tamaño máximo permitido");
    ExpectValidTables(working);
    // PROFT keeps the rows written before the disk filled up, in order; the later tables are
    // last term's.
    const Strings written = ColumnOf(working, "PROFT", "X_EMPLEADO");
    ASSERT_FALSE(written.empty());
    EXPECT_LT(written.size(), 1500u);
    for (std::size_t i = 0; i < written.size(); ++i) {
      EXPECT_EQ(written[i], "E" + std::to_string(i + 1));
    }
    const Tree after = TreeOf(working);
    for (const auto& [name, bytes] : before) {
      const std::string table = TableOf(name);
      if (table == "ASIGNOMT" || table == "PROFT") continue;
      EXPECT_TRUE(after.count(name) != 0 && after.at(name) == bytes) << "changed: " << name;
    }
    ExpectOneBackupOf(before, working);
    ExpectCleanAfterwards(working, {});
  }
  {
    SCOPED_TRACE("while copying the backup");
    const fs::path working = NewWorkingFolder();
    const Tree before = TreeOf(working);
    ASSERT_GT(fs::file_size(working / "ASIGT.DBF"), 16u * 1024);
    const Report report = FailingActionInChild(
        {16 * 1024, false},
        [&] {
          return Exportar({"--carpeta", working.string(), kGoodSchool.string()});
        },
        working, NewFolder("otra"));
    ExpectChildReport(report,
                      "ASIGT.DBF: el archivo supera el tamaño máximo permitido. No se ha borrado "
                      "ninguna tabla.");
    const Tree after = TreeOf(working);
    EXPECT_TRUE(after == before) << Differences(before, after);
    ExpectCleanAfterwards(working, {});
  }
  {
    SCOPED_TRACE("while saving the timetable document");
    const fs::path working = NewWorkingFolder();
    const Tree before = TreeOf(working);
    const Tree documents_before = TreeOf(documents_);
    const Report report = FailingActionInChild(
        {4 * 1024, false},
        [&] {
          return Importar({"--carpeta", working.string(), Document()});
        },
        working, NewFolder("otra"));
    ExpectChildReport(report,
                      "ResultadoOrvidahorario.xml: el archivo supera el tamaño máximo permitido");
    ExpectValidTables(working);
    EXPECT_TRUE(TreeOf(working) == before);
    const Tree documents_after = TreeOf(documents_);
    EXPECT_TRUE(documents_after == documents_before)
        << Differences(documents_before, documents_after);
    ExpectCleanAfterwards(working, {documents_});
  }
}

// ---------------------------------------------------------------------------------------------
// Large documents: `transorvida exportar` in a child process, its peak memory from the kernel.

struct Measured {
  int exit_code = -1;
  std::string err;
  long peak_kb = 0;
};

Measured RunTransorvida(const Strings& args, const fs::path& err_file) {
  const std::string program = std::string(ORVIDA_BINARY_DIR) + "/cli/transorvida";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Measured measured;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    const int err_fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_fd < 0 || err_fd < 0) ::_exit(126);
    ::dup2(null_fd, 1);
    ::dup2(err_fd, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
    measured.exit_code = WEXITSTATUS(status);
  }
  measured.peak_kb = usage.ru_maxrss;
  measured.err = ReadBytes(err_file);
  return measured;
}

TEST_F(BadInputCatalogue, LargeDocuments) {
  // 200 MB: a whole district many times over, written as it goes.
  const fs::path folder = NewFolder("grandes");
  const fs::path huge = folder / "doscientos.xml";
  {
    std::ofstream out(huge, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SERVICIO><BLOQUE_DATOS>\n"
           "<grupo_datos seq=\"EMPLEADOS\">\n";
    std::uint64_t size = 0;
    for (int i = 0; size < 200ull << 20; ++i) {
      const std::string n = std::to_string(i);
      const std::string record =
          "  <grupo_datos>\n    <dato nombre_dato=\"X_EMPLEADO\">" + n +
          "</dato>\n    <dato nombre_dato=\"F_TOMAPOS\">01/09/2024</dato>\n"
          "    <dato nombre_dato=\"X_PUESTO\">59</dato>\n"
          "    <dato nombre_dato=\"NOMBRE\">Apellido" +
          n +
          "</dato>\n"
          "    <dato nombre_dato=\"APELLIDO2\">Segundo</dato>\n"
          "    <dato nombre_dato=\"NOMBRE\">Nombre</dato>\n  </grupo_datos>\n";
      out << record;
      size += record.size();
    }
    out << "</grupo_datos>\n</BLOQUE_DATOS></SERVICIO>\n";
    ASSERT_TRUE(out.good());
  }
  [[maybe_unused]] const std::uintmax_t huge_size = fs::file_size(huge);
  const fs::path working = NewWorkingFolder();
  const Tree before = TreeOf(working);
  const Measured refused =
      RunTransorvida({"exportar", "--carpeta", working.string(), huge.string()}, folder / "err");
  EXPECT_EQ(refused.exit_code, kExitError) << refused.err;
  EXPECT_NE(refused.err.find(" MB; no se leen documentos de intercambio de más de 100 MB"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(TreeOf(working) == before);
  std::cout << "200 MB document: peak " << refused.peak_kb / 1024 << " MB\n";
#if !defined(ORVIDA_UNDER_SANITIZER)
  EXPECT_LT(refused.peak_kb * 1024.0, 10.0 * static_cast<double>(huge_size));
#endif
  // importar reads the same documents, and refuses it alike without writing anything.
  const Measured not_read =
      RunTransorvida({"importar", "--carpeta", working.string(), huge.string()}, folder / "err");
  EXPECT_EQ(not_read.exit_code, kExitError) << not_read.err;
  EXPECT_NE(not_read.err.find("no se leen documentos de intercambio de más de 100 MB"),
            std::string::npos)
      << not_read.err;
  EXPECT_FALSE(fs::exists(folder / "ResultadoOrvidadoscientos.xml"));
  EXPECT_TRUE(TreeOf(working) == before);
  fs::remove(huge);

  // Below the limit a district's document of about 35 MB converts. Its tree takes about seven
  // times its size (the file's bytes are never all in memory beside it) and the run's own
  // tables and notices about two more; reading the whole file first, and keeping every blank
  // between elements, took nearly fifteen.
#if defined(ORVIDA_UNDER_SANITIZER)
  GTEST_SKIP() << "the sanitizers' own memory would swamp the measurement";
#endif
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 writes the document";
  const fs::path district = folder / "distrito.xml";
  const std::string generate = "/usr/bin/python3 " + std::string(ORVIDA_SOURCE_DIR) +
                               "/bench/generate_exchange.py --preset district --scale 14 "
                               "--units 1000 --seed 7 -o " +
                               district.string();
  ASSERT_EQ(std::system(generate.c_str()), 0);
  const std::uintmax_t district_size = fs::file_size(district);
  const Measured converted = RunTransorvida(
      {"exportar", "--carpeta", working.string(), district.string()}, folder / "err");
  EXPECT_EQ(converted.exit_code, kExitOk) << converted.err;
  const double ratio = converted.peak_kb * 1024.0 / static_cast<double>(district_size);
  std::cout << "district document of " << district_size / (1 << 20) << " MB: peak "
            << converted.peak_kb / 1024 << " MB, " << ratio << " times its size\n";
  EXPECT_LT(ratio, 12.0);
  ExpectValidTables(working);
}

}  // namespace
}  // namespace orvida::cli
