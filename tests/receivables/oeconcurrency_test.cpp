// Two processes entering and changing sales orders of the same item and
// location at once: the back orders end equal to the lines; and a process
// converting a quotation the other holds waits, then finds it converted.
#include <gtest/gtest.h>

#include "oe_fixture.h"
#include "receivables/oecommands.h"
#include "support/processes.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"

namespace qvtest {
namespace {

class OeConcurrencyTest : public OeFixture {
 protected:
  // One process's order: lines added, each changed, every other removed.
  int enterOrder(int child, int lines) {
    if (OpenCompanyData(&db) != 0) return 3;
    openStock();
    openOe();
    if (HasFailure()) return 3;
    const std::string number = "SO000010" + std::to_string(child);
    onOe(number);
    if (HasFailure()) return 4;
    OeDoc doc = docOf(kOeSalesOrder);
    for (int i = 0; i < lines; ++i)
      if (addLine(doc, {"A1", "01", double(i % 5 + 1), double(child + 1), 10}) != 1) return 5;
    SelectOESOIT1(db);
    for (int i = 1; i <= lines; ++i) {
      char seq[4];
      std::snprintf(seq, sizeof seq, "%3d", i);
      if (d4seek(db.OESOIT_data, (PadText(number, 12) + seq).c_str()) != 0) return 6;
      RememberOeLine(doc);
      f4assignDouble(GetFldOESOIT(db)->ordqty, f4double(GetFldOESOIT(db)->ordqty) + 2);
      if (ChangeOeLine(doc) != 1) return 7;
      if (i % 2 == 0) {
        if (d4seek(db.OESOIT_data, (PadText(number, 12) + seq).c_str()) != 0) return 8;
        if (RemoveOeLine(doc) != 1) return 9;
      }
    }
    return EndOeLines(doc) == 1 ? 0 : 10;
  }
};

TEST_F(OeConcurrencyTest, TwoProcessesChangingOrdersOfOneItemKeepTheBackOrdersEqualToTheLines) {
  enter(kOeSalesOrder, "SO0000100", {});
  enter(kOeSalesOrder, "SO0000101", {});
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [this](int child) { return enterOrder(child, 40); });
  ReleaseAndWait(go, children);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  openStock();
  openOe();
  expectBackOrdersMatchLines();
  EXPECT_GT(locField("A1", "01", "LOCRES"), 0);
}

// One process holds the quotation for its conversion and converts it; the
// other, converting the same quotation, waits for it and then finds it
// converted: one order, the second refused with 76, the back orders right.
TEST_F(OeConcurrencyTest, TwoProcessesConvertingOneQuotationMakeOneOrder) {
  enter(kOeQuotation, "QT0000100", {{"A1", "01", 5, 1, 10}});
  onOe("QT0000100");
  const long rec = d4recNo(db.OESO_data);
  CloseAllTables(&db);
  int locked[2];
  ASSERT_EQ(pipe(locked), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(locked[0]);
    if (OpenCompanyData(&db) != 0) _exit(3);
    openStock();
    openOe();
    if (LockQuoteForConversion(&db, rec) != 1) _exit(4);
    if (write(locked[1], "L", 1) != 1) _exit(5);
    usleep(200000);  // the other process is waiting for the lock by now
    OESO_FLD* o = GetFldOESO(db);
    f4assign(o->lnknum, "QT0000100");
    f4assign(o->sonum, "SO**NEW** ");
    OeDoc doc = docOf(kOeQuotation);
    std::string order;
    const int rc = ConvertQuoteToOrder(doc, {false, "01", "SO"}, rec, &order);
    d4unlock(db.OESO_data);
    _exit(rc == 1 && !HasFailure() ? 0 : 6);
  }
  close(locked[1]);
  char byte = 0;
  ASSERT_EQ(read(locked[0], &byte, 1), 1);
  close(locked[0]);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  openStock();
  openOe();
  messages.boxes.clear();
  EXPECT_EQ(LockQuoteForConversion(&db, rec), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNotOpenForApproval});
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(header("QT0000100", "SONUM"), "<none>");
  int orders = 0;
  for (int r = d4top(db.OESO_data); r == 0 && !d4eof(db.OESO_data); r = d4skip(db.OESO_data, 1))
    if (f4str(GetFldOESO(db)->lnknum) == std::string("QT0000100   ")) ++orders;
  EXPECT_EQ(orders, 1);
  expectBackOrdersMatchLines();
}

}  // namespace
}  // namespace qvtest
