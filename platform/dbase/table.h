#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/file_lock.h"

namespace orvida::dbase {

// 8-bit text as stored in the tables (Windows-1252).
using AnsiString = std::string;

// The field types a table is created with.
enum class FieldType {
  kText,     // C, n characters
  kInteger,  // N 11.0
  kFloat,    // N 20.4
  kLogical,  // L
};

struct FieldDef {
  std::string name;  // at most 10 ASCII characters
  FieldType type = FieldType::kText;
  int size = 0;  // characters, for kText only
};

// One tag of the production index (<NAME>.MDX); the key is the value of `field`, ascending,
// not unique.
struct IndexDef {
  std::string name;
  std::string field;
};

// A field as found in a table on disk (any dBase level or FoxPro variant the reader knows).
struct FieldInfo {
  std::string name;
  char type = 'C';  // the type letter on disk: C N F L D I O + @ ...
  int length = 0;
  int decimals = 0;
};

// The lock is taken on the .DBF and stands for its .MDX too. On a POSIX system it is advisory (an
// open file description lock): it excludes this engine's handles in any process, not a program
// that opens the files without asking, such as a host running under Wine. On Windows it is the
// open's share mode, which every Windows program's opens respect.
enum class OpenMode {
  kShared,     // several handles may read and write; refused while someone holds it exclusive
  kExclusive,  // refused at once while any other handle, in this or another process, holds it
};

// Creates a new empty table file `dbf` (dBase IV layout: version 0x03, language driver 0x58,
// Windows-1252) with `fields`, and its production index <NAME>.MDX when `indexes` is not empty,
// replacing any file of that name. `shown_name` names the table in messages. `held`, when given,
// is the existing `dbf` held exclusively by the caller: the new table takes its place through
// that hold, so that no other program can open the file in between.
void CreateTable(const std::filesystem::path& dbf, const std::vector<FieldDef>& fields,
                 const std::vector<IndexDef>& indexes, const std::string& shown_name,
                 os::LockedFile* held = nullptr);

// An open table. Reading: first/next/eof over the rows in natural order, in the order of an
// index tag, or through a filter. Writing: Append, Set..., Post; every Post leaves a valid file
// on disk (header count = rows written, 0x1A after the last row, the index up to date).
//
// A table of up to kRowWindowBytes of rows is read into memory when it is opened; of a larger one
// the handle keeps a window of consecutive rows and reads any other row from the file when it is
// asked for, so that its memory does not grow with the table (rows are only ever appended, so a
// row read later is the row that was there at open; a file shortened meanwhile by another
// program is an Error). A shared handle that posts first takes in the rows other handles
// appended meanwhile, so that no row is overwritten.
//
// Every failure throws orvida::Error with a Spanish message that names the table (its shown
// name) and, where it applies, the field: a missing field, a malformed header, a table held by
// another program (InUseError: "La tabla C:\KTEMP\X.DBF está abierta en otro programa").
class Table {
 public:
  // A field resolved once by name, for the Get... and Set... calls of the table that gave it:
  // a loop over many rows then looks no name up per field. A handle of another table, or of
  // this one after it was closed, is an Error.
  class FieldHandle {
   public:
    FieldHandle() = default;

   private:
    friend class Table;
    FieldHandle(const void* owner, std::size_t index) : owner_(owner), index_(index) {}
    const void* owner_ = nullptr;
    std::size_t index_ = 0;
  };

  // The most a handle keeps of its table's rows in memory.
  static constexpr std::size_t kRowWindowBytes = std::size_t{8} << 20;

  static Table Open(const std::filesystem::path& dbf, OpenMode mode, const std::string& shown_name);
  Table(Table&& other) noexcept;
  Table& operator=(Table&& other) noexcept;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table();  // closes (and releases the lock)

  void Close();
  bool IsOpen() const;
  const std::string& shown_name() const;

  const std::vector<FieldInfo>& Fields() const;
  bool HasField(std::string_view name) const;  // names compare ignoring ASCII case
  // The field named `name` (ignoring ASCII case); a missing field is an Error naming it.
  FieldHandle Handle(std::string_view name) const;

  // Rows: in natural order, in index order once SetIndexOrder is called, and only the
  // matching rows while a filter is on. Rows marked deleted are skipped. Opening stands on the
  // first row. Next on the last row sets Eof and stays on that row, so the fields still read
  // it; on an empty table the fields read as empty.
  // What the file said when the table was opened: the row count its header declared, and the
  // rows read, which are the complete rows it held up to that count (deleted ones included). A
  // header that counts more than were read means rows lost from the end of the file.
  std::uint32_t DeclaredRecordCount() const;
  std::uint32_t StoredRecordCount() const;
  // Byte 29 of the header, the language driver: the code page the table declares for its text
  // (see CodePageOfLanguageDriver). The engine reads and writes the text as it is, whatever
  // this says.
  std::uint8_t LanguageDriver() const;

  void First();
  void Next();
  bool Eof() const;
  int RecordCount() const;

  // Text without trailing blanks. Numbers in shortest decimal form (" 1" -> "1",
  // "4.0000" -> "4", "-0.5000" -> "-0.5"); logical as "T", "F" or ""; dates as AAAA-MM-DD or "";
  // timestamps as AAAA-MM-DD HH:MM:SS; memo fields (kept in another file) as "".
  AnsiString GetText(FieldHandle field) const;
  AnsiString GetText(std::string_view field) const;
  // An empty field reads as 0. A character field has blanks removed at both ends and is then
  // converted by the platform's integer conversion ("'x' no es un valor entero válido"). A
  // number with decimals is rounded to the nearest whole number, halves away from zero. A
  // logical, date or memo field is an Error.
  std::int32_t GetInteger(FieldHandle field) const;
  std::int32_t GetInteger(std::string_view field) const;
  // Whether the field of the current row refers to text in a memo file (which GetText leaves
  // out): a memo field that is not empty.
  bool HoldsMemo(FieldHandle field) const;
  bool HoldsMemo(std::string_view field) const;
  double GetFloat(FieldHandle field) const;
  double GetFloat(std::string_view field) const;

  // Filter of the form  FIELD= 'literal'  (single quotes, doubled inside): compares the stored
  // text without trailing blanks, exact and case-sensitive; an empty expression filters nothing.
  // SetFiltered(true) moves to the first matching row, SetFiltered(false) to the first row. The
  // rows of each value are gathered once per open, so a filter costs only its matches.
  void SetFilter(std::string_view expression);
  void SetFiltered(bool on);

  // Scans in the order of the production index tag named `tag` (equal keys in natural order),
  // read from the .MDX, from the first row. A missing or damaged index is an Error.
  void SetIndexOrder(std::string_view tag);

  // Adds a row at the end; the Set... calls fill it (and the Get... calls read it); Post writes
  // it and stands on it. A row not posted is dropped by the next Append, First, Next, filter or
  // Close. A number that does not fit its field is an Error, never stored as asterisks.
  void Append();
  // The row is built in place in a buffer the handle reuses from row to row.
  void SetText(FieldHandle field, std::string_view value);  // cut to the field size
  void SetInteger(FieldHandle field, std::int32_t value);
  void SetFloat(FieldHandle field, double value);
  void SetLogical(FieldHandle field, bool value);
  void SetText(std::string_view field, std::string_view value);
  void SetInteger(std::string_view field, std::int32_t value);
  void SetFloat(std::string_view field, double value);
  void SetLogical(std::string_view field, bool value);
  void Post();

  // Write-behind, for filling a table in one go through an exclusive handle: Post keeps up to
  // `rows` new rows in memory (and never more than kWriteBehindBytes of them) and writes them
  // together (the rows, then the header that counts them, then the index) once that many wait,
  // and on Flush, SetIndexOrder, Close and destruction, also while an error unwinds. The file is
  // valid at every moment and counts the rows written so far. 0, the default, writes every row at
  // its Post. A shared handle refuses it, since another handle could append in between.
  static constexpr std::size_t kWriteBehindBytes = std::size_t{1} << 20;
  void SetWriteBehind(int rows);
  void Flush();
  // Called by every Post before it writes its row: what `check` throws leaves that row out and
  // stops the filling there, the rows posted before it kept (a stop requested by the user).
  void SetBeforePost(std::function<void()> check);

 private:
  struct Impl;
  explicit Table(std::unique_ptr<Impl> impl);
  Impl& Live() const;                            // throws Error for a moved-from handle
  std::size_t IndexOf(FieldHandle field) const;  // the field's layout index, checked
  // The same, for a Set... call: also checks that a row is being appended.
  std::size_t IndexToSet(FieldHandle field);
  std::unique_ptr<Impl> impl_;
};

// What a table's header counts that its file does not hold: "la cabecera cuenta 5 filas, pero
// el archivo solo contiene 3 completas"; empty when the file holds every row the header counts.
std::string DescribeMissingRows(const Table& table);

}  // namespace orvida::dbase
