// Tables written by the engine: their bytes, and what reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/dbase/table.h"
#include "platform/os/error.h"
#include "tests/platform/dbase/dbase_test_support.h"
#include "tests/support/system.h"

namespace orvida::dbase {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::U16;
using testing::U32;

// These fields are stored as C(4), N(11,0), N(20,4) and L(1), as the descriptor check below shows.
// Each record is therefore 1 + 4 + 11 + 20 + 1 = 37 bytes and the header 32 + 4 * 32 + 1 = 161.
const std::vector<FieldDef> kSmallFields = {
    {"COD", FieldType::kText, 4},
    {"ORDEN", FieldType::kInteger, 0},
    {"HORAS", FieldType::kFloat, 0},
    {"ESTAREA", FieldType::kLogical, 0},
};

TEST(TableWriteTest, SmallTableHasTheDocumentedBytes) {
  TempFolder folder;
  const auto dbf = folder / "X.DBF";
  // The empty braces are the index list; passing {{"ORDEN", "ORDEN"}} instead makes an X.MDX, as a
  // later test shows.
  CreateTable(dbf, kSmallFields, {}, "X.DBF");
  {
    Table table = Table::Open(dbf, OpenMode::kShared, "X.DBF");
    table.Append();
    table.SetText("COD", "ABCDEF");  // cut to 4
    table.SetInteger("ORDEN", -42);
    table.SetFloat("HORAS", 1.5);
    table.SetLogical("ESTAREA", true);
    table.Post();
    table.Append();  // nothing set: every field stays empty
    table.Post();
  }
  // The file is read only after the table has left its scope.
  const std::string b = ReadBytes(dbf);
  const std::size_t header_length = 32 + 32 * 4 + 1;
  const std::size_t record_length = 1 + 4 + 11 + 20 + 1;
  // The file is the header, two records and a single 0x1A end mark.
  ASSERT_EQ(b.size(), header_length + 2 * record_length + 1);
  EXPECT_EQ(static_cast<std::uint8_t>(b[0]), 0x03);
  EXPECT_GE(static_cast<std::uint8_t>(b[1]), 100);  // year - 1900, so 2000 or later
  EXPECT_GE(b[2], 1);
  EXPECT_LE(b[2], 12);
  EXPECT_GE(b[3], 1);
  EXPECT_LE(b[3], 31);
  EXPECT_EQ(U32(b, 4), 2u);
  EXPECT_EQ(U16(b, 8), header_length);
  EXPECT_EQ(U16(b, 10), record_length);
  EXPECT_EQ(b[28], 0x00);  // no production index
  EXPECT_EQ(static_cast<std::uint8_t>(b[29]), 0x58);
  EXPECT_EQ(b.substr(12, 16), std::string(16, '\0'));

  struct Descriptor {
    std::string name;
    char type;
    int length;
    int decimals;
  };
  const Descriptor expected[] = {
      {"COD", 'C', 4, 0}, {"ORDEN", 'N', 11, 0}, {"HORAS", 'N', 20, 4}, {"ESTAREA", 'L', 1, 0}};
  for (int i = 0; i < 4; ++i) {
    // Each descriptor is 32 bytes, following the 32-byte main header. The name is null-padded to
    // 11 bytes, the type sits at 11, the length at 16 and the decimals at 17.
    const std::string d = b.substr(32 + 32 * i, 32);
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(d.substr(0, 11), expected[i].name + std::string(11 - expected[i].name.size(), '\0'));
    EXPECT_EQ(d[11], expected[i].type);
    EXPECT_EQ(d[16], expected[i].length);
    EXPECT_EQ(d[17], expected[i].decimals);
    EXPECT_EQ(d[31], 0x00);
  }
  EXPECT_EQ(b[header_length - 1], 0x0D);
  // ' ' marks the row live, the text is cut to four, -42 is right-aligned in 11 and 1.5 is
  // right-aligned in 20 with the field's four decimals, followed by 'T'.
  EXPECT_EQ(b.substr(header_length, record_length), " ABCD        -42              1.5000T");
  // A row with nothing set is all spaces, the deletion flag included.
  EXPECT_EQ(b.substr(header_length + record_length, record_length),
            std::string(record_length, ' '));
  EXPECT_EQ(b.back(), 0x1A);
}

TEST(TableWriteTest, EveryPostLeavesAFileOtherHandlesRead) {
  TempFolder folder;
  const auto dbf = folder / "X.DBF";
  CreateTable(dbf, kSmallFields, {}, "X.DBF");
  EXPECT_EQ(ReadBytes(dbf).back(), 0x1A);  // even the empty table ends with the EOF mark
  Table writer = Table::Open(dbf, OpenMode::kShared, "X.DBF");
  // After each Post the header count, the size 161 + 37 * i + 1 and the end mark are already on
  // disk, and a handle opened at that moment counts i rows.
  for (int i = 1; i <= 3; ++i) {
    writer.Append();
    writer.SetInteger("ORDEN", i);
    writer.Post();
    const std::string b = ReadBytes(dbf);
    EXPECT_EQ(U32(b, 4), static_cast<std::uint32_t>(i));
    EXPECT_EQ(b.size(), 161u + 37u * i + 1u);
    EXPECT_EQ(b.back(), 0x1A);
    Table reader = Table::Open(dbf, OpenMode::kShared, "X.DBF");
    EXPECT_EQ(reader.RecordCount(), i);
  }
}

TEST(TableWriteTest, ValuesReadBackAsTextIntegerAndFloat) {
  TempFolder folder;
  const auto dbf = folder / "X.DBF";
  CreateTable(dbf, kSmallFields, {}, "X.DBF");
  struct Row {
    std::string cod;
    std::int32_t orden;
    double horas;
    std::optional<bool> tarea;
    std::string cod_text, orden_text, horas_text, tarea_text;
  };
  // Leading spaces in text are kept and trailing ones dropped, so "  A " reads "  A". Floats read
  // without trailing zeros, and an unset logical reads "". Bytes above 0x7F pass through
  // unchanged.
  const Row rows[] = {
      {"  A ", 1, 4.0, true, "  A", "1", "4", "T"},
      {"\xD1"
       "a\x80",
       -2147483648, -0.5, false,
       "\xD1"
       "a\x80",
       "-2147483648", "-0.5", "F"},
      {"", 2147483647, 123456789012.3456, std::nullopt, "", "2147483647", "123456789012.3456", ""},
      {"12", 0, 0.00004, std::nullopt, "12", "0", "0", ""},  // 0.00004 rounds to 0.0000
  };
  {
    Table table = Table::Open(dbf, OpenMode::kShared, "X.DBF");
    for (const Row& r : rows) {
      table.Append();
      table.SetText("COD", r.cod);
      table.SetInteger("ORDEN", r.orden);
      table.SetFloat("HORAS", r.horas);
      if (r.tarea) table.SetLogical("ESTAREA", *r.tarea);
      table.Post();
    }
  }
  Table table = Table::Open(dbf, OpenMode::kExclusive, "X.DBF");
  ASSERT_EQ(table.RecordCount(), 4);
  table.First();
  for (const Row& r : rows) {
    ASSERT_FALSE(table.Eof());
    SCOPED_TRACE(r.orden_text);
    EXPECT_EQ(table.GetText("COD"), r.cod_text);
    EXPECT_EQ(table.GetText("orden"), r.orden_text);  // field names ignore case
    EXPECT_EQ(table.GetInteger("ORDEN"), r.orden);
    EXPECT_EQ(table.GetText("HORAS"), r.horas_text);
    // The field keeps four decimals, so the value read may differ from the one set by up to half
    // of 0.0001.
    EXPECT_NEAR(table.GetFloat("HORAS"), r.horas, 5e-5);
    EXPECT_EQ(table.GetText("ESTAREA"), r.tarea_text);
    table.Next();
  }
  EXPECT_TRUE(table.Eof());
}

TEST(TableWriteTest, IntegerReadingOfTextAndNumbers) {
  TempFolder folder;
  const auto dbf = folder / "X.DBF";
  CreateTable(dbf, {{"T", FieldType::kText, 12}, {"F", FieldType::kFloat, 0}}, {}, "X.DBF");
  // Each case pairs a text for T with a number for F. A blank text reads 0 and surrounding spaces
  // are allowed, while an inner space or letters are a conversion error.
  struct Case {
    std::string text;
    double number;
    std::optional<std::int32_t> text_value;  // nullopt: conversion error
    std::int32_t number_value;
  };
  // Numbers with decimals round to the nearest whole number, halves away from zero.
  const Case cases[] = {
      {"", 2.5, 0, 3},
      {"  17  ", -2.5, 17, -3},
      {"-8", 2.4999, -8, 2},
      {"1 2", -0.5, std::nullopt, -1},
      {"abc", 0.49, std::nullopt, 0},
  };
  {
    Table table = Table::Open(dbf, OpenMode::kShared, "X.DBF");
    for (const Case& c : cases) {
      table.Append();
      table.SetText("T", c.text);
      table.SetFloat("F", c.number);
      table.Post();
    }
  }
  // No First before the loop: Open leaves the cursor on the first row.
  Table table = Table::Open(dbf, OpenMode::kShared, "X.DBF");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.text_value) {
      EXPECT_EQ(table.GetInteger("T"), *c.text_value);
    } else {
      try {
        table.GetInteger("T");
        ADD_FAILURE() << "no error";
      } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + c.text + "' no es un valor entero válido");
      }
    }
    // Traced through the cases: 2.5 gives 3, -2.5 gives -3, -0.5 gives -1, 2.4999 gives 2 and 0.49
    // gives 0.
    EXPECT_EQ(table.GetInteger("F"), c.number_value);
    table.Next();
  }
}

TEST(TableWriteTest, MistakesAreErrorsNamingTableAndField) {
  TempFolder folder;
  const auto dbf = folder / "X.DBF";
  CreateTable(dbf, kSmallFields, {}, "C:\\KTEMP\\X.DBF");
  Table table = Table::Open(dbf, OpenMode::kShared, "C:\\KTEMP\\X.DBF");
  try {
    table.GetText("DIA");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "La tabla C:\\KTEMP\\X.DBF no tiene el campo DIA");
  }
  EXPECT_FALSE(table.HasField("DIA"));
  EXPECT_TRUE(table.HasField("cod"));
  // Setting a field or posting needs a pending Append.
  EXPECT_THROW(table.SetText("COD", "x"), Error);  // no Append before
  EXPECT_THROW(table.Post(), Error);
  table.Append();
  EXPECT_THROW(table.SetText("DIA", "x"), Error);
  // Non-finite values are refused by SetFloat.
  EXPECT_THROW(table.SetFloat("HORAS", std::numeric_limits<double>::infinity()), Error);
  EXPECT_THROW(table.SetFloat("HORAS", 1e16), Error);  // 16 digits + 4 decimals do not fit
  // A logical value into the N field, or an integer reading of the L field, is a type mismatch and
  // throws.
  EXPECT_THROW(table.SetLogical("ORDEN", true), Error);
  EXPECT_THROW(table.GetInteger("ESTAREA"), Error);
  table.Close();
  EXPECT_FALSE(table.IsOpen());
  EXPECT_THROW(table.First(), Error);
  // The Append made before Close was never posted, so no row reached the file.
  EXPECT_EQ(Table::Open(dbf, OpenMode::kShared, "X").RecordCount(), 0);  // nothing was posted

  // The 20-character name is longer than the 11-byte name slot of a descriptor.
  EXPECT_THROW(
      CreateTable(folder / "Y.DBF", {{"NOMBREDEMASIADOLARGO", FieldType::kText, 4}}, {}, "Y"),
      Error);
  // A text length of 255 is refused; the large-table test shows 254 is accepted.
  EXPECT_THROW(CreateTable(folder / "Y.DBF", {{"A", FieldType::kText, 255}}, {}, "Y"), Error);
  // An index entry naming B, which the table does not have, makes CreateTable throw.
  EXPECT_THROW(CreateTable(folder / "Y.DBF", {{"A", FieldType::kText, 4}}, {{"I", "B"}}, "Y"),
               Error);
  try {
    Table::Open(folder / "SOLUC.DBF", OpenMode::kShared, "C:\\KTEMP\\SOLUC.DBF");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "No existe la tabla C:\\KTEMP\\SOLUC.DBF");
  }
}

// Handles resolve a field once; what they write and read must be what the names do, in any
// letter case, and a handle must stay with the table that gave it.
TEST(TableWriteTest, FieldHandlesWriteAndReadAsTheNamesDo) {
  TempFolder folder;
  struct Row {
    std::string cod;
    std::int32_t orden;
    double horas;
    bool estarea;
  };
  const std::vector<Row> rows = {
      {"ABCDEF", -42, 1.5, true}, {"", 0, 0.0, false}, {"Z", 7, -2.25, true}};
  CreateTable(folder / "N.DBF", kSmallFields, {}, "N.DBF");
  CreateTable(folder / "H.DBF", kSmallFields, {}, "H.DBF");
  {
    Table by_name = Table::Open(folder / "N.DBF", OpenMode::kExclusive, "N.DBF");
    for (const Row& row : rows) {
      by_name.Append();
      by_name.SetText("COD", row.cod);
      by_name.SetInteger("ORDEN", row.orden);
      by_name.SetFloat("HORAS", row.horas);
      by_name.SetLogical("ESTAREA", row.estarea);
      by_name.Post();
    }
    by_name.Append();  // a row left empty after rows that filled every field
    by_name.Post();
    Table by_handle = Table::Open(folder / "H.DBF", OpenMode::kExclusive, "H.DBF");
    // Only this table uses write-behind. The byte comparison at the end shows that it changes when
    // rows reach the file, not what is written.
    by_handle.SetWriteBehind(2);
    // Handles resolve names in any letter case, such as "cod" and "Orden".
    const Table::FieldHandle cod = by_handle.Handle("cod");
    const Table::FieldHandle orden = by_handle.Handle("Orden");
    const Table::FieldHandle horas = by_handle.Handle("HORAS");
    const Table::FieldHandle estarea = by_handle.Handle("ESTAREA");
    for (const Row& row : rows) {
      by_handle.Append();
      by_handle.SetText(cod, row.cod);
      by_handle.SetInteger(orden, row.orden);
      by_handle.SetFloat(horas, row.horas);
      by_handle.SetLogical(estarea, row.estarea);
      by_handle.Post();
    }
    by_handle.Append();
    by_handle.Post();

    // First returns to the first posted row, whose text was cut to four characters on the way in.
    by_handle.First();
    EXPECT_EQ(by_handle.GetText(cod), "ABCD");
    EXPECT_EQ(by_handle.GetInteger(orden), -42);
    EXPECT_EQ(by_handle.GetFloat(horas), 1.5);
    EXPECT_FALSE(by_handle.HoldsMemo(cod));

    // A handle of another table, or of a table since closed, is refused, not read blindly.
    EXPECT_THROW(by_name.GetText(cod), Error);
    by_name.Append();
    EXPECT_THROW(by_name.SetText(cod, "x"), Error);
    try {
      by_handle.Handle("DIA");
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "La tabla H.DBF no tiene el campo DIA");
    }
    by_handle.Close();
    EXPECT_THROW(by_handle.GetText(cod), Error);
  }
  // Byte for byte the same file, apart from the date of the last update (bytes 1-3).
  std::string named = ReadBytes(folder / "N.DBF");
  std::string handled = ReadBytes(folder / "H.DBF");
  ASSERT_EQ(named.size(), handled.size());
  // Bytes 1 to 3 hold the update date, which can differ between the two writes, so both copies
  // zero them before comparing.
  named.replace(1, 3, 3, '\0');
  handled.replace(1, 3, 3, '\0');
  EXPECT_EQ(named, handled);
}

// Rows wait in memory up to a byte bound however many rows write-behind allows, and a table
// larger than one read block reads back whole.
TEST(TableWriteTest, LargeTablesAreWrittenAndReadInBlocks) {
  TempFolder folder;
  const auto dbf = folder / "L.DBF";
  CreateTable(dbf, {{"TEXTO", FieldType::kText, 254}}, {}, "L.DBF");
  const std::size_t record_length = 255;
  // The number of 255-byte rows needed to reach kWriteBehindBytes, rounded up. The first flush
  // happens once the pending rows reach that many bytes, even though write-behind allows a million
  // rows.
  const std::size_t per_block =
      (Table::kWriteBehindBytes + record_length - 1) / record_length;  // the first write
  // Two full blocks plus 10 rows, so the last rows reach the file only when the table closes.
  const std::size_t total = 2 * per_block + 10;
  // What has reached the file: the rows, and the header that counts them. Windows lets nobody
  // read a table held exclusively, so there only the file's size shows the rows.
  const std::uintmax_t empty_size = std::filesystem::file_size(dbf);
  // Checks that exactly rows rows have reached the file, by its size and, where the file can be
  // read while held, by the header count.
  const auto expect_written = [&](std::size_t rows) {
    EXPECT_EQ(std::filesystem::file_size(dbf), empty_size + rows * record_length);
    if (!orvida::testing::kOnWindows) {
      EXPECT_EQ(U32(ReadBytes(dbf).substr(0, 8), 4), rows);
    }
  };
  {
    Table table = Table::Open(dbf, OpenMode::kExclusive, "L.DBF");
    table.SetWriteBehind(1'000'000);
    const Table::FieldHandle texto = table.Handle("TEXTO");
    for (std::size_t i = 0; i < total; ++i) {
      table.Append();
      table.SetText(texto, std::to_string(i) + std::string(200, 'x'));
      table.Post();
      // After per_block - 1 posts nothing is written yet. The post that completes the block writes
      // all per_block rows and the header.
      if (i + 2 == per_block) expect_written(0);
      if (i + 1 == per_block) expect_written(per_block);
    }
  }
  const std::string bytes = ReadBytes(dbf);
  // Closing wrote the remaining 10 rows, the final count and the end mark.
  EXPECT_EQ(U32(bytes, 4), total);
  EXPECT_EQ(bytes.back(), 0x1A);
  Table reader = Table::Open(dbf, OpenMode::kShared, "L.DBF");
  ASSERT_EQ(reader.RecordCount(), static_cast<int>(total));
  const Table::FieldHandle texto = reader.Handle("TEXTO");
  std::size_t i = 0;
  for (reader.First(); !reader.Eof(); reader.Next(), ++i) {
    ASSERT_EQ(reader.GetText(texto), std::to_string(i) + std::string(200, 'x')) << "row " << i;
  }
  EXPECT_EQ(i, total);
}

// A table larger than the rows a handle keeps in memory: the rest is read from the file as the
// cursor or a filter reaches it, across the boundaries of the blocks read.
TEST(TableWriteTest, TablesLargerThanTheWindowReadTheirRowsFromTheFile) {
  TempFolder folder;
  const auto dbf = folder / "W.DBF";
  CreateTable(dbf, {{"GRUPO", FieldType::kText, 4}, {"TEXTO", FieldType::kText, 250}}, {}, "W.DBF");
  const std::size_t record_length = 255;
  // 5000 rows more than kRowWindowBytes holds, so most rows exist only in the file.
  const std::size_t total = Table::kRowWindowBytes / record_length + 5000;
  // Each text is the row number followed by i % 230 x's, at most 229, which stays within the
  // 250-byte field. The group cycles through 97 values.
  const auto text_of = [](std::size_t i) { return std::to_string(i) + std::string(i % 230, 'x'); };
  const auto group_of = [](std::size_t i) { return std::to_string(i % 97); };
  {
    Table table = Table::Open(dbf, OpenMode::kExclusive, "W.DBF");
    table.SetWriteBehind(1'000'000);
    const Table::FieldHandle grupo = table.Handle("GRUPO");
    const Table::FieldHandle texto = table.Handle("TEXTO");
    for (std::size_t i = 0; i < total; ++i) {
      table.Append();
      table.SetText(grupo, group_of(i));
      table.SetText(texto, text_of(i));
      table.Post();
      // The row just posted reads back, whether the handle still keeps it or not.
      if (i % 10007 == 0) {
        ASSERT_EQ(table.GetText(texto), text_of(i)) << "row " << i;
      }
    }
  }
  // A row past the window marked deleted by another program is skipped.
  const std::size_t deleted = total - 3;
  {
    std::string bytes = ReadBytes(dbf);
    // Row deleted's flag byte sits at the header length (U16 at offset 8) plus deleted * 255. The
    // file is rewritten after the writer has closed it.
    bytes[U16(bytes, 8) + deleted * record_length] = '*';
    testing::WriteBytes(dbf, bytes);
  }
  Table reader = Table::Open(dbf, OpenMode::kShared, "W.DBF");
  ASSERT_EQ(reader.RecordCount(), static_cast<int>(total - 1));
  const Table::FieldHandle texto = reader.Handle("TEXTO");
  std::size_t i = 0;
  for (reader.First(); !reader.Eof(); reader.Next(), ++i) {
    // The cursor skips the deleted row, so the expected index jumps over it.
    if (i == deleted) ++i;
    ASSERT_EQ(reader.GetText(texto), text_of(i)) << "row " << i;
  }
  EXPECT_EQ(i, total);
  // A filter's matches are spread over the whole file: every 97th row, read out of order.
  for (const std::size_t group : {5, 96}) {
    // SetFiltered(true) leaves the cursor on the first match, so the loop needs no First. The
    // matches are rows group, group + 97 and so on, stepping over the deleted row if it is one of
    // them.
    reader.SetFilter("GRUPO= '" + std::to_string(group) + "'");
    reader.SetFiltered(true);
    std::size_t expected = group;
    for (; !reader.Eof(); reader.Next(), expected += 97) {
      if (expected == deleted) expected += 97;
      ASSERT_EQ(reader.GetText(texto), text_of(expected)) << "group " << group;
    }
    // expected ends 97 past the last match read. This bound checks that the walk was not cut off
    // long before the end of the file.
    EXPECT_GE(expected + 97, total);
    reader.SetFiltered(false);
  }
  // Shortened by another program while open: a row no longer in the file is an error, never
  // another row's bytes.
  std::filesystem::resize_file(dbf, U16(ReadBytes(dbf), 8) + 10 * record_length);
  reader.First();
  EXPECT_EQ(reader.GetText(texto), text_of(0));  // still in the file
  try {
    for (; !reader.Eof(); reader.Next()) (void)reader.GetText(texto);
    FAIL() << "a row past the end of the file was read";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "La tabla W.DBF ha sido truncada por otro programa");
  }
}

TEST(TableWriteTest, CreateReplacesTheTableAndItsIndex) {
  TempFolder folder;
  const auto dbf = folder / "X.DBF";
  // The ORDEN index makes CreateTable write X.MDX beside the table.
  CreateTable(dbf, kSmallFields, {{"ORDEN", "ORDEN"}}, "X.DBF");
  ASSERT_TRUE(std::filesystem::exists(folder / "X.MDX"));
  {
    Table table = Table::Open(dbf, OpenMode::kShared, "X.DBF");
    table.Append();
    table.Post();
  }
  // Recreating with no indexes removes the old MDX; the table starts with no rows and only the new
  // field.
  CreateTable(dbf, {{"OTRO", FieldType::kText, 3}}, {}, "X.DBF");
  EXPECT_FALSE(std::filesystem::exists(folder / "X.MDX"));
  Table table = Table::Open(dbf, OpenMode::kShared, "X.DBF");
  EXPECT_EQ(table.RecordCount(), 0);
  ASSERT_EQ(table.Fields().size(), 1u);
  EXPECT_EQ(table.Fields()[0].name, "OTRO");
}

TEST(TableWriteTest, TwoSharedWritersNeverOverwriteEachOther) {
  TempFolder folder;
  const auto dbf = folder / "X.DBF";
  CreateTable(dbf, kSmallFields, {{"ORDEN", "ORDEN"}}, "X.DBF");
  Table a = Table::Open(dbf, OpenMode::kShared, "X.DBF");
  Table b = Table::Open(dbf, OpenMode::kShared, "X.DBF");
  int next = 30;
  // Two handles on the same file post in turn a, b, a, b, b with ORDEN 30, 25, 20, 15, 10.
  for (Table* writer : {&a, &b, &a, &b, &b}) {
    writer->Append();
    writer->SetInteger("ORDEN", next);
    writer->Post();
    next -= 5;
  }
  a.Close();
  b.Close();
  Table table = Table::Open(dbf, OpenMode::kExclusive, "X.DBF");
  std::vector<int> natural;
  for (; !table.Eof(); table.Next()) natural.push_back(table.GetInteger("ORDEN"));
  // The natural order is the posting order, so each Post went after the rows the other handle had
  // added. No First is needed because Open leaves the cursor on the first row.
  EXPECT_EQ(natural, (std::vector<int>{30, 25, 20, 15, 10}));
  // The index, updated by both writers, yields ascending order. SetIndexOrder leaves the cursor on
  // its first entry, where the loop starts.
  table.SetIndexOrder("ORDEN");
  std::vector<int> ordered;
  for (; !table.Eof(); table.Next()) ordered.push_back(table.GetInteger("ORDEN"));
  EXPECT_EQ(ordered, (std::vector<int>{10, 15, 20, 25, 30}));
}

}  // namespace
}  // namespace orvida::dbase
