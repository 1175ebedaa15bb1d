// The item added from another form's item list: always a stock item with
// its main location, a code on file refused, item and location in one save.
#include "stock/quickadd.h"

#include <gtest/gtest.h>

#include "data/actlog.h"
#include "stock_fixture.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

// Saves items through the quick-add and quick-edit functions and checks the tables afterwards.
// typed() fills the STMAS record buffer the way the sub-screen would, the save function works from
// that buffer, and item() and locations() read the result through a separately opened table, so
// they see what was written and not what the buffer still holds. The company's code picture has a
// literal dash, which is what an alternative code left unfilled consists of.
class QuickAddItemTest : public StockFixture {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany({{"STPICT", "!!-!!!!!"}});
    openStock();
    addItem("OLD");
  }
  // The buffer as the sub-screen leaves it.
  void typed(FieldValues values) {
    d4blank(db.STMAS_data);
    for (const auto& [name, value] : values) f4assign(d4field(db.STMAS_data, name.c_str()), value.c_str());
  }
  std::string item(const std::string& code, const char* field) {
    Writer w;
    DATA4* d = w.open(data() + "/STMAS.DBF");
    d4tagSelect(d, d4tag(d, "STMAS1"));
    if (d4seek(d, PadText(code, 20).c_str()) != 0) return "(none)";
    return TrimmedRight(std::string(f4ptr(d4field(d, field)), f4len(d4field(d, field))));
  }
  // Walks the whole table and skips deleted records, so a doubled location shows up as 2, which a
  // seek would not reveal.
  int locations(const std::string& code) {
    Writer w;
    DATA4* d = w.open(data() + "/STLOC.DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "STKCOD"))) == code) ++n;
    return n;
  }
};

TEST_F(QuickAddItemTest, AddedItemIsAStockItemWithItsMainLocationAndStamps) {
  // Type "3" is typed on purpose: the save must turn it into "0".
  typed({{"STKCOD", "NEW1"}, {"STKTYP", "3"}, {"STKDES", "Tea"}, {"STKCODS", "  -     "}});
  ASSERT_EQ(SaveQuickAddedItem(&db), 0);
  EXPECT_EQ(item("NEW1", "STKTYP"), "0");
  EXPECT_EQ(item("NEW1", "STKDES"), "Tea");
  EXPECT_EQ(item("NEW1", "STKCODS"), "");  // only the picture's literal
  EXPECT_NE(item("NEW1", "USERID"), "");
  EXPECT_EQ(item("NEW1", "CREBY"), item("NEW1", "USERID"));
  EXPECT_EQ(item("NEW1", "CREDAT"), item("NEW1", "CHGDAT"));
  EXPECT_EQ(locField("NEW1", "01", "LOCBAL"), 0);
  EXPECT_EQ(locations("NEW1"), 1);

  // A real alternative code stays; a location "01" already on file is not
  // doubled.
  append(db.STLOC_data, {{"STKCOD", "NEW2"}, {"LOCCOD", "01"}});
  typed({{"STKCOD", "NEW2"}, {"STKCODS", "AB-12345"}});
  ASSERT_EQ(SaveQuickAddedItem(&db), 0);
  EXPECT_EQ(item("NEW2", "STKCODS"), "AB-12345");
  EXPECT_EQ(locations("NEW2"), 1);
}

TEST_F(QuickAddItemTest, CodeOnFileIsRefusedAndNothingWritten) {
  const std::string before = tablesState({"STMAS", "STLOC"});
  typed({{"STKCOD", "OLD"}, {"STKDES", "again"}});
  messages.boxes.clear();
  EXPECT_EQ(SaveQuickAddedItem(&db), -1);
  EXPECT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(tablesState({"STMAS", "STLOC"}), before);
}

TEST_F(QuickAddItemTest, FailedWriteLeavesNeitherItemNorLocation) {
  const std::string before = tablesState({"STMAS", "STLOC"});
  // Static, because the hook is a lambda without captures and can reach the counter in no other
  // way.
  static int failAt = 0;
  SetWriteScopeTestHook(
      [](int n, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && n == failAt ? -1 : 0; });
  // Fails the first change of the save, then the second. In the second round one change has
  // already been made, so the unchanged tables show that it was taken back.
  for (failAt = 1; failAt <= 2; ++failAt) {
    SCOPED_TRACE(failAt);
    typed({{"STKCOD", "NEW3"}});
    EXPECT_EQ(SaveQuickAddedItem(&db), -1);
    EXPECT_EQ(tablesState({"STMAS", "STLOC"}), before);
  }
  SetWriteScopeTestHook(nullptr);
  // The same code is accepted once the hook is off, so the failed attempts left no trace that
  // would make it count as already on file.
  typed({{"STKCOD", "NEW3"}});
  EXPECT_EQ(SaveQuickAddedItem(&db), 0);
  EXPECT_EQ(locations("NEW3"), 1);
}

TEST_F(QuickAddItemTest, ChangedItemBlanksALiteralAlternativeCodeAndStamps) {
  // The edit works on the current STMAS record, so the item must be found before its fields are
  // changed.
  SelectSTMAS1(db);
  ASSERT_EQ(d4seek(db.STMAS_data, PadText("OLD", 20).c_str()), 0);
  f4assign(d4field(db.STMAS_data, "STKDES"), "Changed");
  f4assign(d4field(db.STMAS_data, "STKCODS"), "  -");
  ASSERT_EQ(SaveQuickEditedItem(&db), 0);
  EXPECT_EQ(item("OLD", "STKDES"), "Changed");
  EXPECT_EQ(item("OLD", "STKCODS"), "");
  EXPECT_NE(item("OLD", "USERID"), "");
}

}  // namespace
}  // namespace qvtest
