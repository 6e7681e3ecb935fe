// Tables written by other programs: dBase III, dBase 7, FoxPro, python3-dbf, and broken ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/dbase/table.h"
#include "platform/os/error.h"
#include "tests/platform/dbase/dbase_test_support.h"

namespace orvida::dbase {
namespace {

using testing::Be;
using testing::Le;
using testing::RawField;
using testing::TempFolder;
using testing::WriteBytes;

// Walks the cursor from First until Eof and collects GetText of every field in Fields() order.
// Each expected table below has one inner vector per live row, because the cursor already leaves
// deleted rows out.
std::vector<std::vector<std::string>> ReadAllText(Table& table) {
  std::vector<std::vector<std::string>> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    std::vector<std::string> row;
    for (const FieldInfo& f : table.Fields()) row.push_back(table.GetText(f.name));
    rows.push_back(row);
  }
  return rows;
}

// Copies the double's bytes into an integer with memcpy, which is well defined where a pointer
// cast would not be. The tests then lay those bits out big- or little-endian themselves.
std::uint64_t DoubleBits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(TableReadTest, DbaseIIIWithDeletedRowAndEveryClassicType) {
  TempFolder folder;
  // Each record is 1 + 10 + 11 + 20 + 1 + 8 = 51 bytes: the deletion flag byte, then these fields
  // in this order.
  const std::vector<RawField> fields = {{"NOMBRE", 'C', 10},
                                        {"CNT", 'N', 11},
                                        {"AMT", 'F', 20, 6},
                                        {"FLAG", 'L', 1},
                                        {"DIA", 'D', 8}};
  // Builds one raw record. Text is padded on the right with spaces and numbers are right-aligned
  // by padding on the left. An empty cnt becomes 11 spaces, which the reader must give back as "".
  auto row = [](char flag, std::string name, std::string cnt, std::string amt, char logical,
                const std::string& date) {
    name.resize(10, ' ');
    cnt.insert(0, 11 - cnt.size(), ' ');
    amt.insert(0, 20 - amt.size(), ' ');
    return std::string(1, flag) + name + cnt + amt + logical + date;
  };
  const std::vector<std::string> records = {
      row(' ', "Ana", "1", "1.500000", 'T', "20240307"),
      row('*', "Borrada", "9", "9.000000", 'F', "        "),
      row(' ', "Zo\xEB \x80", "-2147483648", "-0.000123", 'f', "00000000"),
      row(' ', "m\xE1x", "2147483647", "12345678.875000", '?', "        "),
      row(' ', "", "", "", ' ', "        "),
  };
  // The header counts 5 records, including the one flagged '*', so RecordCount must drop that one
  // and give 4.
  WriteBytes(folder / "A.DBF", testing::ShortHeaderTable(0x03, fields, records, 5));
  Table table = Table::Open(folder / "A.DBF", OpenMode::kShared, "A.DBF");
  EXPECT_EQ(table.RecordCount(), 4);  // the deleted row is skipped
  ASSERT_EQ(table.Fields().size(), 5u);
  EXPECT_EQ(table.Fields()[2].type, 'F');
  EXPECT_EQ(table.Fields()[2].decimals, 6);
  // Trailing zeros of F values are dropped, so "1.500000" reads "1.5". 'f' reads as "F", while '?'
  // and ' ' read as "". Both the blank date and "00000000" read as "". Text bytes above 0x7F come
  // back unchanged.
  const std::vector<std::vector<std::string>> expected = {
      {"Ana", "1", "1.5", "T", "2024-03-07"},
      {"Zo\xEB \x80", "-2147483648", "-0.000123", "F", ""},
      {"m\xE1x", "2147483647", "12345678.875", "", ""},
      {"", "", "", "", ""},
  };
  EXPECT_EQ(ReadAllText(table), expected);
  // First and one Next reach the second live row, the one with the smallest 32-bit value; two more
  // Next calls reach the blank row.
  table.First();
  table.Next();
  EXPECT_EQ(table.GetInteger("CNT"), -2147483648);
  EXPECT_DOUBLE_EQ(table.GetFloat("AMT"), -0.000123);
  table.Next();
  table.Next();
  EXPECT_EQ(table.GetInteger("CNT"), 0);  // empty reads as 0
  EXPECT_EQ(table.GetFloat("AMT"), 0.0);
}

TEST(TableReadTest, Level7BinaryFields) {
  TempFolder folder;
  // The 21-character name is longer than the 11 bytes a short-header descriptor gives a name, so
  // only the level 7 layout can hold it.
  const std::vector<RawField> fields = {{"NOMBRE_LARGO_DE_CAMPO", 'C', 6},
                                        {"DIA", 'I', 4},
                                        {"IMPORTE", 'O', 8},
                                        {"NUMERO", '+', 4},
                                        {"CUANDO", '@', 8},
                                        {"HORA", 'N', 3}};
  // Encodes an 'O' value. Non-negative doubles get the sign bit set and negative ones have every
  // bit inverted, so the big-endian bytes sort as the numbers do. For 1.5 the bits
  // 0x3FF8000000000000 become 0xBFF8000000000000, whose first byte is the 0xBF checked below.
  auto sortable_double = [](double v) {
    std::uint64_t bits = DoubleBits(v);
    return Be(v < 0 ? ~bits : bits | 0x8000000000000000ull, 8);
  };
  // 1970-01-01 00:00:00 is 62 135 683 200 000 ms after the day before 0001-01-01.
  const std::string epoch = Be(DoubleBits(62135683200000.0), 8);
  // 19789 days after 1970-01-01 is 2024-03-07: 54 years with 13 leap days make 19723, plus 66 days
  // into 2024. 45296000 ms is 45296 s, which is 12:34:56. The '@' value is the raw double of
  // milliseconds, big-endian, with no sign flipping.
  const std::string later = Be(DoubleBits(62135683200000.0 + 86400000.0 * 19789 + 45296000), 8);
  // 'I' and '+' values are big-endian with the top bit flipped: 0x80000001 is 1, 0x7FFFFFFF is -1
  // and 0xFFFFFFFF is 2147483647. All-zero bytes in I, O and @ mean no value and read as "".
  const std::vector<std::string> records = {
      " Ana   " + Be(0x80000001, 4) + sortable_double(1.5) + Be(0x80000007, 4) + epoch + "  3",
      " Luis  " + Be(0x7FFFFFFF, 4) + sortable_double(-0.000123) + Be(0x80000008, 4) + later +
          " 10",
      " Nulo  " + std::string(4, '\0') + std::string(8, '\0') + Be(0x80000009, 4) +
          std::string(8, '\0') + "   ",
      " Bordes" + Be(0xFFFFFFFF, 4) + sortable_double(0.0) + Be(0x8000000A, 4) + epoch + "  0",
  };
  ASSERT_EQ(static_cast<unsigned char>(sortable_double(1.5)[0]), 0xBF);  // reference bytes
  WriteBytes(folder / "L7.DBF", testing::Level7Table(fields, records));
  Table table = Table::Open(folder / "L7.DBF", OpenMode::kShared, "L7.DBF");
  ASSERT_EQ(table.Fields().size(), 6u);
  EXPECT_EQ(table.Fields()[0].name, "NOMBRE_LARGO_DE_CAMPO");
  const std::vector<std::vector<std::string>> expected = {
      {"Ana", "1", "1.5", "7", "1970-01-01 00:00:00", "3"},
      {"Luis", "-1", "-0.000123", "8", "2024-03-07 12:34:56", "10"},
      {"Nulo", "", "", "9", "", ""},
      {"Bordes", "2147483647", "0", "10", "1970-01-01 00:00:00", "0"},
  };
  EXPECT_EQ(ReadAllText(table), expected);
  table.First();
  EXPECT_EQ(table.GetInteger("DIA"), 1);
  EXPECT_EQ(table.GetInteger("IMPORTE"), 2);  // 1.5 rounds away from zero
  EXPECT_EQ(table.GetInteger("NUMERO"), 7);
  table.Next();
  EXPECT_EQ(table.GetInteger("DIA"), -1);
  EXPECT_DOUBLE_EQ(table.GetFloat("IMPORTE"), -0.000123);
  table.Next();
  EXPECT_EQ(table.GetInteger("DIA"), 0);  // null
  // On this row CUANDO is all zero bytes, and its integer reading throws Error, while DIA on the
  // same row gives 0.
  EXPECT_THROW(table.GetInteger("CUANDO"), Error);
}

TEST(TableReadTest, VisualFoxProWithBacklinkAndLittleEndianIntegers) {
  TempFolder folder;
  // This layout stores I, B and Y little-endian. Y is an 8-byte integer with four implied
  // decimals, so 123456 reads "12.3456" and -5000 reads "-0.5".
  const std::vector<RawField> fields = {
      {"PROF", 'C', 4}, {"DIA", 'I', 4}, {"PRECIO", 'B', 8}, {"PAGO", 'Y', 8}, {"ACTIVO", 'L', 1}};
  const std::vector<std::string> records = {
      " P1  " + Le(1, 4) + Le(DoubleBits(1.5), 8) + Le(123456, 8) + "T",
      " P2  " + Le(static_cast<std::uint32_t>(-7), 4) + Le(DoubleBits(-2.25), 8) +
          Le(static_cast<std::uint64_t>(-5000), 8) + "F",
  };
  // The 263 zero bytes after the descriptors are the backlink area of the 0x30 layout. The last
  // argument is the byte the table reports as LanguageDriver, as a later test checks.
  WriteBytes(folder / "VFP.DBF",
             testing::ShortHeaderTable(0x30, fields, records, 2, std::string(263, '\0'), 0x03));
  Table table = Table::Open(folder / "VFP.DBF", OpenMode::kShared, "VFP.DBF");
  const std::vector<std::vector<std::string>> expected = {
      {"P1", "1", "1.5", "12.3456", "T"},
      {"P2", "-7", "-2.25", "-0.5", "F"},
  };
  EXPECT_EQ(ReadAllText(table), expected);
  table.First();
  table.Next();
  EXPECT_EQ(table.GetInteger("DIA"), -7);

  // A dBase III table with a binary I field, as some writers leave it: little-endian too.
  WriteBytes(folder / "E.DBF",
             testing::ShortHeaderTable(0x03, {{"DIA", 'I', 4}},
                                       {" " + Le(1, 4), " " + Le(0xFFFFFFF9, 4)}, 2));
  // Here 0xFFFFFFF9 stored little-endian is -7 as a plain two's complement value, with none of the
  // top-bit flipping of the level 7 'I' field.
  Table e = Table::Open(folder / "E.DBF", OpenMode::kShared, "E.DBF");
  EXPECT_EQ(ReadAllText(e), (std::vector<std::vector<std::string>>{{"1"}, {"-7"}}));
}

TEST(TableReadTest, BrokenHeadersAreRefusedWithTheReason) {
  TempFolder folder;
  // A valid table whose header is 32 + 2 * 32 + 1 = 97 bytes and whose record is 1 + 3 + 5 = 9
  // bytes. Each case below changes this file in one place or builds its own.
  const std::string good =
      testing::ShortHeaderTable(0x03, {{"A", 'C', 3}, {"B", 'N', 5}}, {" abc   12"}, 1);
  // Overwrites bytes.size() bytes at offset in a copy of the good file. The offsets used are 0 for
  // the version byte, 8 for the header length, 10 for the record length, 32 for the first
  // descriptor and 96 for the terminator.
  auto patched = [&](std::size_t offset, const std::string& bytes) {
    std::string file = good;
    file.replace(offset, bytes.size(), bytes);
    return file;
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::string reason;  // part of the message
  };
  // A header length of 50 lands inside the first descriptor (bytes 32 to 63), so the byte there is
  // not 0x0D. Offset 32 + 32 + 16 is the length byte of field B; writing 0x40 makes it 64, so the
  // fields sum to 68 while the header says 9.
  const std::vector<Case> cases = {
      {"empty file", "", "tiene 0 bytes"},
      {"short file", good.substr(0, 20), "tiene 20 bytes"},
      {"dBase II", patched(0, "\x02"), "dBase II"},
      {"unknown version", patched(0, "\x99"), "versión 0x99 desconocida"},
      {"record length 0", patched(10, std::string(2, '\0')), "longitud de registro es 0"},
      {"header beyond file", patched(8, Le(5000, 2)), "la cabecera declara 5000 bytes"},
      {"no terminator", patched(32 + 64, "X"), "no termina con el byte 0x0D"},
      {"header cut inside a descriptor", patched(8, Le(50, 2)), "no termina con el byte 0x0D"},
      {"record length too long", patched(10, Le(12, 2)), "no es la suma"},
      {"field beyond the record", patched(32 + 32 + 16, "\x40"), "no es la suma"},
      {"binary field of the wrong size",
       testing::ShortHeaderTable(0x03, {{"A", 'I', 3}}, {" abc"}, 1), "mide 3 bytes"},
      {"no fields", testing::ShortHeaderTable(0x03, {}, {}, 0), "no tiene campos"},
      {"field length 0",
       testing::ShortHeaderTable(0x03, {{"A", 'C', 0}, {"B", 'C', 2}}, {" ab"}, 1), "longitud 0"},
      {"nameless field", patched(32, std::string(1, '\0')), "no tiene un nombre válido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(folder / "R.DBF", c.bytes);
    try {
      // The third argument is only the name shown in messages. Every refusal must start with the
      // fixed prefix holding that name, then contain the case's reason.
      Table::Open(folder / "R.DBF", OpenMode::kShared, "C:\\KTEMP\\R.DBF");
      ADD_FAILURE() << "opened";
    } catch (const Error& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("La tabla C:\\KTEMP\\R.DBF no es una tabla dBase válida: ", 0), 0u)
          << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

// Reads everything a table offers, in every way the engine reads it.
void ReadEverything(Table& table) {
  // GetText is not guarded, so an Error from it ends the read and the caller counts the file as
  // refused. Integer and float readings are tried on every field and their Errors swallowed, since
  // some types have no such reading.
  for (table.First(); !table.Eof(); table.Next()) {
    for (const FieldInfo& f : table.Fields()) {
      table.GetText(f.name);
      try {
        table.GetInteger(f.name);
        table.GetFloat(f.name);
      } catch (const Error&) {
      }
    }
  }
}

// Damaged files of every kind: each either reads or is refused with an Error, never read out of
// bounds (the sanitizer build checks the "never").
TEST(TableReadTest, DamagedFilesAreReadOrRefusedNeverOverrun) {
  TempFolder folder;
  const std::vector<RawField> fields = {
      {"A", 'C', 3}, {"N", 'N', 5, 2}, {"I", 'I', 4}, {"D", 'D', 8}, {"L", 'L', 1}};
  const std::string row = " abc 1.50" + Le(7, 4) + "20240101T";
  const std::vector<std::string> originals = {
      testing::ShortHeaderTable(0x03, fields, {row, row}, 2),
      testing::Level7Table({{"A", 'C', 3}, {"I", 'I', 4}, {"O", 'O', 8}, {"T", '@', 8}},
                           {" abc" + std::string(20, '\x80')}),
  };
  // The fixed seed makes every run damage the same bytes, so a failure can be repeated.
  std::mt19937 random(20240517);
  int refused = 0;
  for (const std::string& original : originals) {
    for (int round = 0; round < 600; ++round) {
      std::string bytes = original;
      // Each round sets one to four bytes to random values; three times in four they fall within
      // the first 180 bytes.
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int c = 0; c < changes; ++c) {
        // Mostly the header, where the lengths and descriptors are.
        const std::size_t limit =
            random() % 4 == 0 ? bytes.size() : std::min<std::size_t>(bytes.size(), 180);
        bytes[random() % limit] = static_cast<char>(random() % 256);
      }
      // One round in eight also cuts the file to a random shorter length, which may be 0.
      if (random() % 8 == 0) bytes.resize(random() % bytes.size());
      WriteBytes(folder / "M.DBF", bytes);
      try {
        // Open itself may throw before any reading, and that also counts as a refusal.
        Table table = Table::Open(folder / "M.DBF", OpenMode::kShared, "M.DBF");
        ReadEverything(table);
      } catch (const Error&) {
        ++refused;
      }
    }
  }
  // At least one damaged file must be refused, so the loop is known to have reached the header
  // checks and not only the reading.
  EXPECT_GT(refused, 0);
}

TEST(TableReadTest, RecordCountBeyondTheFileReadsTheCompleteRows) {
  TempFolder folder;
  std::string bytes =
      testing::ShortHeaderTable(0x03, {{"A", 'C', 3}}, {" one", " two", " thr"}, 1000);
  bytes.resize(bytes.size() - 3);  // the last row cut short, no EOF mark
  WriteBytes(folder / "T.DBF", bytes);
  Table table = Table::Open(folder / "T.DBF", OpenMode::kShared, "T.DBF");
  // Only whole 4-byte rows are read, so the cut third row is not counted.
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(ReadAllText(table), (std::vector<std::vector<std::string>>{{"one"}, {"two"}}));
  // What the header claimed stays visible beside what was read, for the caller to report.
  EXPECT_EQ(table.DeclaredRecordCount(), 1000u);
  EXPECT_EQ(table.StoredRecordCount(), 2u);

  // Appending writes after the complete rows and fixes the count.
  table.Append();
  table.SetText("A", "new");
  table.Post();
  table.Close();
  Table again = Table::Open(folder / "T.DBF", OpenMode::kShared, "T.DBF");
  EXPECT_EQ(ReadAllText(again), (std::vector<std::vector<std::string>>{{"one"}, {"two"}, {"new"}}));
}

TEST(TableReadTest, DeclaredAndStoredCountsAgreeOnAWholeFile) {
  TempFolder folder;
  // A deleted row counts as stored; a header counting fewer rows than the file holds reads only
  // those it counts.
  const struct {
    // Each case gives the rows written, the header count, the expected StoredRecordCount and the
    // expected live RecordCount. The second case writes three rows under a header of 2.
    std::vector<std::string> records;
    std::uint32_t count;
    std::uint32_t stored;
    int live;
  } cases[] = {
      {{" one", "*two", " thr"}, 3, 3, 2},
      {{" one", " two", " thr"}, 2, 2, 2},
      {{}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    WriteBytes(folder / "T.DBF",
               testing::ShortHeaderTable(0x03, {{"A", 'C', 3}}, c.records, c.count));
    Table table = Table::Open(folder / "T.DBF", OpenMode::kShared, "T.DBF");
    EXPECT_EQ(table.DeclaredRecordCount(), c.count);
    EXPECT_EQ(table.StoredRecordCount(), c.stored);
    EXPECT_EQ(table.RecordCount(), c.live);
  }
}

TEST(TableReadTest, LanguageDriverAndMemoFieldsAsTheFileHasThem) {
  TempFolder folder;
  // Each value is written as the language driver byte and must come back as it is. The one-byte
  // text 0xA5 is returned unchanged under every driver.
  for (const std::uint8_t driver : {0x00, 0x02, 0x58, 0x65, 0xC9}) {
    WriteBytes(folder / "L.DBF",
               testing::ShortHeaderTable(0x03, {{"A", 'C', 1}}, {" \xA5"}, 1, "", driver));
    Table table = Table::Open(folder / "L.DBF", OpenMode::kShared, "L.DBF");
    EXPECT_EQ(table.LanguageDriver(), driver);
    EXPECT_EQ(table.GetText("A"), "\xA5");  // the engine never converts the text
  }

  // dBase memo block numbers are digits; FoxPro's are 4-byte integers. Blanks and zero mean
  // no memo; GetText gives "" for every memo field.
  WriteBytes(folder / "M.DBF",
             testing::ShortHeaderTable(0x8B, {{"NOTA", 'M', 10}, {"COD", 'C', 2}},
                                       {" " + std::string(9, ' ') + "1AB",
                                        " " + std::string(10, ' ') + "CD", " 0000000000EF"},
                                       3));
  // The three NOTA values are nine blanks followed by "1", ten blanks, and ten zeros, so only the
  // first holds a memo. A C field never holds one.
  Table memo = Table::Open(folder / "M.DBF", OpenMode::kShared, "M.DBF");
  std::vector<bool> holds;
  for (memo.First(); !memo.Eof(); memo.Next()) {
    holds.push_back(memo.HoldsMemo("NOTA"));
    EXPECT_EQ(memo.GetText("NOTA"), "");
    EXPECT_FALSE(memo.HoldsMemo("COD"));
  }
  EXPECT_EQ(holds, (std::vector<bool>{true, false, false}));

  // In the 0x30 layout the memo field is a 4-byte little-endian block number: 7 holds a memo and 0
  // does not.
  WriteBytes(folder / "F.DBF",
             testing::ShortHeaderTable(0x30, {{"NOTA", 'M', 4}}, {" " + Le(7, 4), " " + Le(0, 4)},
                                       2, std::string(263, '\0')));
  Table fox = Table::Open(folder / "F.DBF", OpenMode::kShared, "F.DBF");
  // No First is called: Open leaves the cursor on the first row.
  EXPECT_TRUE(fox.HoldsMemo("NOTA"));
  fox.Next();
  EXPECT_FALSE(fox.HoldsMemo("NOTA"));
}

TEST(TableReadTest, TablesWrittenByPythonDbf) {
  // Whether the dbf module imports decides the test; without it the test is skipped, not failed.
  if (std::system("/usr/bin/python3 -c 'import dbf' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-dbf is not installed (Debian package python3-dbf)";
  }
  TempFolder folder;
  const std::string script = R"(
import datetime, sys, dbf
folder = sys.argv[1]
t = dbf.Table(folder + '/PY3.DBF', 'NOMBRE C(12); NUM N(11,0); IMPORTE N(19,4); ACTIVO L; FECHA D',
              dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Zoë €uro', -5, 12.5, True, datetime.date(2024, 3, 7)))
t.append(('máx', 2147483647, -0.0001, False, None))
t.append(('borrada', 1, 1, None, None))
dbf.delete(t[2])
t.append(('', None, None, None, None))
t.close()
v = dbf.Table(folder + '/VFP.DBF', 'PROF C(4); DIA I; PRECIO B', dbf_type='vfp', codepage='cp1252')
v.open(dbf.READ_WRITE)
v.append(('P1', 1, 1.5))
v.append(('P2', -7, -2.25))
v.close()
)";
  testing::WriteBytes(folder / "make.py", script);
  const std::string command =
      "/usr/bin/python3 " + (folder / "make.py").string() + " " + folder.path().string();
  // The folder path is the script's sys.argv[1]. A non-zero exit stops the test before any
  // reading.
  ASSERT_EQ(std::system(command.c_str()), 0);

  Table table = Table::Open(folder / "PY3.DBF", OpenMode::kShared, "PY3.DBF");
  // The deleted row is skipped and the all-None row reads as empty strings. Text bytes are those
  // the script's code page produced, returned without conversion.
  const std::vector<std::vector<std::string>> expected = {
      {"Zo\xEB \x80uro", "-5", "12.5", "T", "2024-03-07"},
      {"m\xE1x", "2147483647", "-0.0001", "F", ""},
      {"", "", "", "", ""},
  };
  EXPECT_EQ(ReadAllText(table), expected);
  Table vfp = Table::Open(folder / "VFP.DBF", OpenMode::kShared, "VFP.DBF");
  EXPECT_EQ(ReadAllText(vfp),
            (std::vector<std::vector<std::string>>{{"P1", "1", "1.5"}, {"P2", "-7", "-2.25"}}));
}

}  // namespace
}  // namespace orvida::dbase
