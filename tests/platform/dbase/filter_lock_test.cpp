// Filters, and the locks that keep two programs from sharing a table the wrong way.
#include <gtest/gtest.h>

#include <memory>

#include "platform/dbase/table.h"
#include "platform/os/error.h"
#include "tests/platform/dbase/dbase_test_support.h"
#include "tests/support/other_process.h"

namespace orvida::dbase {
namespace {

using testing::TempFolder;

// The table has seven rows with DIA 1 to 7 in append order. Their PROF values differ only in case,
// trailing blanks, a leading blank or a quote, so that each filter case below can tell these
// apart.
std::filesystem::path MakeSoluc(const TempFolder& folder) {
  auto dbf = folder / "SOLUC.DBF";
  CreateTable(dbf, {{"PROF", FieldType::kText, 6}, {"DIA", FieldType::kInteger, 0}}, {},
              "SOLUC.DBF");
  // The handle is local and is released when the function returns, so each test opens the table
  // again on its own terms.
  Table table = Table::Open(dbf, OpenMode::kShared, "SOLUC.DBF");
  const char* profs[] = {"P1", "P1  ", "p1", "O'Neil", "P2", " P1", "P1"};
  int dia = 1;
  for (const char* prof : profs) {
    table.Append();
    table.SetText("PROF", prof);
    table.SetInteger("DIA", dia++);
    table.Post();
  }
  return dbf;
}

// Starts at the cursor's current row and leaves the cursor at Eof, so a caller that reads again
// must move it back first (see table.First() below).
std::vector<int> Days(Table& table) {
  std::vector<int> days;
  for (; !table.Eof(); table.Next()) days.push_back(table.GetInteger("DIA"));
  return days;
}

// For example, 'P1' matches rows 1, 2 and 7. Row 2's trailing blanks were not stored, row 3
// differs in case, and row 6 keeps its leading blank.
TEST(FilterTest, ExactCaseSensitiveMatchOfTheStoredText) {
  TempFolder folder;
  Table table = Table::Open(MakeSoluc(folder), OpenMode::kShared, "SOLUC.DBF");
  struct Case {
    std::string expression;
    std::vector<int> days;
  };
  const Case cases[] = {
      {"PROF= 'P1'", {1, 2, 7}},  // "P1  " is stored as "P1"
      {"PROF='p1'", {3}},
      {"prof  =  'O''Neil'  ", {4}},
      {"PROF= ' P1'", {6}},
      {"PROF= 'P1 '", {}},  // the literal keeps its blank; the stored text has none
      {"PROF= 'P3'", {}},
      {"DIA= '5'", {5}},  // numbers compare as their shortest text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    table.SetFilter(c.expression);
    table.SetFiltered(true);
    // While filtering is on, RecordCount counts only the matching rows.
    EXPECT_EQ(table.RecordCount(), static_cast<int>(c.days.size()));
    // Turning the filter on moves the cursor to the first match, so Eof is already true when
    // nothing matches.
    EXPECT_EQ(table.Eof(), c.days.empty());
    EXPECT_EQ(Days(table), c.days);
    // Turning the filter off after each case brings back all seven rows before the next expression
    // is set.
    table.SetFiltered(false);
    EXPECT_EQ(table.RecordCount(), 7);
  }
}

TEST(FilterTest, SwitchingAndChangingTheFilter) {
  TempFolder folder;
  Table table = Table::Open(MakeSoluc(folder), OpenMode::kShared, "SOLUC.DBF");
  table.SetFilter("PROF= 'P2'");  // not on yet
  EXPECT_EQ(table.RecordCount(), 7);
  table.SetFiltered(true);
  EXPECT_EQ(Days(table), std::vector<int>{5});
  table.SetFilter("PROF= 'P1'");  // while on: applied at once, from the first row
  EXPECT_EQ(table.GetInteger("DIA"), 1);
  EXPECT_EQ(table.RecordCount(), 3);
  // Posted rows are tested against the active filter as they are written.
  table.Append();  // a matching row joins the filtered rows
  table.SetText("PROF", "P1");
  table.SetInteger("DIA", 8);
  table.Post();
  table.Append();  // one that does not match stays out
  table.SetText("PROF", "P9");
  table.SetInteger("DIA", 9);
  table.Post();
  // The Days call above left the cursor at Eof.
  table.First();
  EXPECT_EQ(Days(table), (std::vector<int>{1, 2, 7, 8}));
  table.SetFilter("");  // no expression: every row
  EXPECT_EQ(table.RecordCount(), 9);
}

// Only the form field = 'quoted literal' is accepted. Missing quotes, a missing field, other
// operators and combined conditions are each refused.
TEST(FilterTest, MalformedExpressionsAreErrors) {
  TempFolder folder;
  Table table = Table::Open(MakeSoluc(folder), OpenMode::kShared, "SOLUC.DBF");
  for (const char* expression : {"PROF", "PROF='P1", "PROF=P1", "='P1'", "PROF='P1' AND DIA='1'",
                                 "PROF=='P1'", "PROF<>'P1'"}) {
    SCOPED_TRACE(expression);
    try {
      table.SetFilter(expression);
      // ADD_FAILURE, unlike FAIL, does not return, so the loop goes on to the next expression.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("no es válido"), std::string::npos) << e.what();
    }
  }
  try {
    table.SetFilter("PROFE= 'P1'");
    FAIL() << "accepted";
  } catch (const Error& e) {
    // A well-formed expression naming an unknown field gets its own message, which names the table
    // and the field.
    EXPECT_STREQ(e.what(), "La tabla SOLUC.DBF no tiene el campo PROFE");
  }
}

// PROF cycles through P0 to P499 over 20000 rows, so each filter must match exactly 40 rows.
// Adding up the rows seen over all 500 filters must give the whole table once.
TEST(FilterTest, ManyFiltersOnALargeTable) {
  TempFolder folder;
  const auto dbf = folder / "BIG.DBF";
  CreateTable(dbf, {{"PROF", FieldType::kText, 4}, {"DIA", FieldType::kInteger, 0}}, {}, "BIG");
  {
    Table table = Table::Open(dbf, OpenMode::kShared, "BIG");
    for (int i = 0; i < 20000; ++i) {
      table.Append();
      table.SetText("PROF", "P" + std::to_string(i % 500));
      table.SetInteger("DIA", i);
      table.Post();
    }
  }
  Table table = Table::Open(dbf, OpenMode::kExclusive, "BIG");
  long total = 0;
  for (int p = 0; p < 500; ++p) {
    // The filter is turned off before it is changed, so the new expression takes effect only when
    // filtering is turned back on.
    table.SetFiltered(false);
    table.SetFilter("PROF= 'P" + std::to_string(p) + "'");
    table.SetFiltered(true);
    ASSERT_EQ(table.RecordCount(), 40);
    for (; !table.Eof(); table.Next()) {
      EXPECT_EQ(table.GetInteger("DIA") % 500, p);
      ++total;
    }
  }
  EXPECT_EQ(total, 20000);
}

// The message uses the name passed to Open, not the temporary path, which is why Refused always
// opens with this name.
const std::string kInUse = "La tabla C:\\KTEMP\\SOLUC.DBF está abierta en otro programa";

// Opens the table in `mode` and reports whether it was refused as in use.
bool Refused(const std::filesystem::path& dbf, OpenMode mode) {
  try {
    // The returned Table is a temporary that is destroyed at the end of the statement, so a
    // successful probe does not keep the table held.
    Table::Open(dbf, mode, "C:\\KTEMP\\SOLUC.DBF");
    return false;
  } catch (const InUseError& e) {
    EXPECT_EQ(e.what(), kInUse);
    return true;
  }
}

// Shared handles can sit side by side, but an exclusive open is refused while any other handle is
// open, and an exclusive handle refuses every later open.
TEST(LockTest, ExclusiveExcludesEveryOtherHandle) {
  TempFolder folder;
  const auto dbf = MakeSoluc(folder);
  {
    Table shared = Table::Open(dbf, OpenMode::kShared, "S");
    EXPECT_FALSE(Refused(dbf, OpenMode::kShared));
    EXPECT_TRUE(Refused(dbf, OpenMode::kExclusive));
  }
  {
    Table exclusive = Table::Open(dbf, OpenMode::kExclusive, "S");
    EXPECT_TRUE(Refused(dbf, OpenMode::kShared));
    EXPECT_TRUE(Refused(dbf, OpenMode::kExclusive));
    Table moved = std::move(exclusive);  // the lock goes with the handle
    EXPECT_TRUE(Refused(dbf, OpenMode::kExclusive));
    // Close on the handle that now owns the lock releases it at once, and the moved-from handle
    // leaves nothing held when the scope ends.
    moved.Close();
    EXPECT_FALSE(Refused(dbf, OpenMode::kExclusive));
  }
  EXPECT_FALSE(Refused(dbf, OpenMode::kExclusive));
}

TEST(LockTest, AnotherProcessHoldingTheTable) {
  TempFolder folder;
  const auto dbf = MakeSoluc(folder);
  for (OpenMode child_mode : {OpenMode::kExclusive, OpenMode::kShared}) {
    // The lambda opens the table in the other process that HeldElsewhere runs, in each of the two
    // modes in turn.
    orvida::testing::HeldElsewhere holder(
        [&] { return std::make_shared<Table>(Table::Open(dbf, child_mode, "S")); });
    ASSERT_TRUE(holder.held());
    EXPECT_TRUE(Refused(dbf, OpenMode::kExclusive));
    // A shared hold in the other process still lets this process open the table shared; only an
    // exclusive hold refuses it.
    EXPECT_EQ(Refused(dbf, OpenMode::kShared), child_mode == OpenMode::kExclusive);
    EXPECT_TRUE(holder.Release());
    EXPECT_FALSE(Refused(dbf, OpenMode::kExclusive));  // released when the process ended
  }
}

}  // namespace
}  // namespace orvida::dbase
