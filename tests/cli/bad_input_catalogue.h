#pragma once

// The bad-input catalogue: broken and unusual documents, tables and folders handed to
// `transorvida exportar` and `importar`, each with the outcome it must have. An error gives exit
// 1 and "error: <Spanish message>" on stderr, and leaves the working folder byte for byte as it
// was, or with exactly the tables rebuilt before the error (and the backup made before the first
// of them); an input that is valid, however odd, converts. After every case no table stays
// locked, no temporary file is left behind and a second exportar in the same process works.
//
// The cases run in-process where they can. A child process (tests/support/other_process.h)
// stands in for another program that holds a table, for a full disk and for a user who may not
// write. This header holds what every area's table of cases checks with.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/dbase/table.h"
#include "tests/support/cli_runner.h"
#include "tests/support/convert_test_support.h"
#include "tests/support/other_process.h"

namespace orvida::cli::bad_input {

namespace fs = std::filesystem;
using orvida::testing::CliOutcome;
using Strings = std::vector<std::string>;

inline const fs::path kData = fs::path(ORVIDA_TEST_DATA) / "bad_input";
inline const fs::path kSample = fs::path(ORVIDA_SOURCE_DIR) / "samples" / "instituto_ejemplo.xml";
inline const fs::path kGoodSchool = kData / "good_school.xml";
// The text of the local file a hostile document names; no message may show it.
inline const std::string kSecret = "CONTENIDO-SECRETO-DEL-DISCO-LOCAL";
inline const Strings kCatalogue = {"ASIGNOMT", "PROFT", "AULAT",      "CURSOST",
                                   "GRUPOST",  "ASIGT", "DIASHORAST", "DIASHORAST2"};

// `transorvida exportar|importar <args...>` in-process, with a drive C that does not exist, so
// that only --carpeta names a working folder.
CliOutcome Exportar(const Strings& args);
CliOutcome Importar(const Strings& args);

// Every file below `folder` (named relative to it) with its bytes; every folder with a '/'.
using Tree = std::map<std::string, std::string>;
Tree TreeOf(const fs::path& folder);
// The names whose bytes differ between two trees, for failure messages.
std::string Differences(const Tree& before, const Tree& after);
// The working table a file of the working folder belongs to ("ASIGT" for "ASIGT.DBF" and
// "asigt.mdx"), or an empty text.
std::string TableOf(const std::string& file_name);
// The working tables that have files in `folder`.
std::set<std::string> TablesIn(const fs::path& folder);

std::uint32_t ReadLe(const std::string& bytes, std::size_t at, int size);
void WriteLe(std::string& bytes, std::size_t at, int size, std::uint32_t value);

// The good school's document with the first `from` replaced by `to`.
std::string GoodSchoolWith(const std::string& from, const std::string& to);
// One field of every row of a table, as UTF-8 text.
Strings ColumnOf(const fs::path& folder, const std::string& table, const std::string& field);

// No table of `folder` stays locked (empty) or the tables held, as their messages say.
std::string LockedTables(const fs::path& folder);
// Temporary files left below any of `folders`.
std::string TemporaryFiles(const std::vector<fs::path>& folders);

// What every case must leave behind: no table locked, no temporary file below the working folder
// or `other_folders`, and a second exportar in the same process that works.
void ExpectCleanAfterwards(const fs::path& working, const std::vector<fs::path>& other_folders);
// An error: exit 1, one line "error: ...<message>..." on stderr, no success, no secret shown.
void ExpectError(const CliOutcome& outcome, const std::string& message);
// The folder holds exactly one backup, and it holds every table file of `before` as it was.
void ExpectOneBackupOf(const Tree& before, const fs::path& working);
// Every .DBF of `folder` reads, with a header that counts only rows the file holds.
void ExpectValidTables(const fs::path& folder);
// After an error inside the run: the tables in `rebuilt` hold what they hold in `reference`,
// where the same run was made in an empty folder (the failing step's table keeps the rows
// posted before the error), every other file is byte for byte as before, and the backup made
// before the first table went holds the tables as they were.
void ExpectExactlyRebuilt(const Tree& before, const fs::path& working, const Strings& rebuilt,
                          const fs::path& reference);

// A failing action run in a child under `limits`, then in that same child what must hold
// afterwards: no table of `working` locked, and a second exportar (into `spare`) that works.
orvida::testing::ChildResult FailingActionInChild(const orvida::testing::ChildLimits& limits,
                                                  const std::function<CliOutcome()>& action,
                                                  const fs::path& working, const fs::path& spare);
// The child's action failed with `message` and what followed it held.
void ExpectChildReport(const orvida::testing::ChildResult& result, const std::string& message);

// What a child process runs to hold `dbf` open in `mode`, as another program would.
std::function<std::shared_ptr<void>()> OpenTable(const fs::path& dbf, dbase::OpenMode mode);

// Makes `folder` and everything in it belong to the user a child without root runs as.
using orvida::testing::HandOver;

class BadInputCatalogue : public ::testing::Test {
 protected:
  // Last term's working folder: the sample school's tables, and a SOLUC with three placed
  // periods of the first teacher; beside it a folder of documents with an earlier timetable
  // document.
  void SetUp() override;

  // A new copy of last term's working folder.
  fs::path NewWorkingFolder();
  // A new empty folder.
  fs::path NewFolder(const std::string& name);
  std::string Document() const { return (documents_ / "horario.xml").string(); }

  convert::testing::ScratchFolder root_;
  fs::path template_;
  fs::path documents_;
  int folders_ = 0;
};

}  // namespace orvida::cli::bad_input
