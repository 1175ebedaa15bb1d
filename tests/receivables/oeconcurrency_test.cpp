// Two processes entering and changing sales orders of the same item and
// location at once: the back orders end equal to the lines; and a process
// converting a quotation the other holds waits, then finds it converted.
#include <gtest/gtest.h>

#include "oe_fixture.h"
#include "support/processes.h"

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
      if (d4seek(db.OESOIT_data, (Pad(number, 12) + seq).c_str()) != 0) return 6;
      RememberOeLine(doc);
      f4assignDouble(GetFldOESOIT(db)->ordqty, f4double(GetFldOESOIT(db)->ordqty) + 2);
      if (ChangeOeLine(doc) != 1) return 7;
      if (i % 2 == 0) {
        if (d4seek(db.OESOIT_data, (Pad(number, 12) + seq).c_str()) != 0) return 8;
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

}  // namespace
}  // namespace qvtest
