// The stock year end: brought-forward figures of items and locations, the
// first-in first-out receipts kept as brought-forward cards, and the cards
// and transactions of the closed year removed.
#include "stock/yearclose.h"

#include <gtest/gtest.h>

#include "stock_fixture.h"
#include "qvtable_isprd.h"
#include "qvtable_stloc.h"

namespace qvtest {
namespace {

// Kept and its helpers are public because PrintTo, a free function outside the class, has to name
// the type.
class StockYearCloseTest : public StockFixture {
 public:
  // Periods 13 to 24 become the current year, as the year end's roll does.
  void rollPeriods() {
    DATA4* p = UseISPRD(db);
    ASSERT_EQ(d4top(p), 0);
    // A period takes three consecutive fields, so period k starts at field 3k - 2: period 1
    // (fields 1 to 3) is filled from period 13 (fields 37 to 39), and period 12 from period 24 (70
    // to 72). Source and target never overlap, and periods 13 to 24 keep their own dates. Each
    // value is copied into a string first because f4str hands back a buffer the library reuses.
    for (int k = 1; k <= 12; ++k)
      for (int f = 0; f < 3; ++f)
        f4assign(d4fieldJ(p, 3 * k - 2 + f), std::string(f4str(d4fieldJ(p, 3 * (k + 12) - 2 + f))).c_str());
    ASSERT_EQ(d4write(p, 1, 0), 0);
    d4unlock(p);
    CloseISPRD(db);
    // The periods held in memory are read again, as the change above went only to the table.
    ReloadPeriodTable(&qv);
  }
  struct Kept {
    std::string doc, mark;
    double qty, value;
    bool operator==(const Kept& o) const { return doc == o.doc && mark == o.mark && qty == o.qty && value == o.value; }
  };
  // Cards of one item in STCRD1 order, read through a separate engine so that the result is what
  // is on file. The code is padded to its full 20 characters, which keeps "F" from also matching a
  // longer code that starts with F. The walk ends at the first card of another item, and deleted
  // cards are stepped over.
  std::vector<Kept> liveCards(const std::string& item) {
    std::vector<Kept> out;
    Writer w;
    DATA4* d = w.open(data() + "/STCRD.DBF");
    d4tagSelect(d, d4tag(d, "STCRD1"));
    for (int rc = d4seek(d, PadText(item, 20).c_str()); rc >= 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (std::string(f4str(d4field(d, "STKCOD"))) != PadText(item, 20)) break;
      if (d4deleted(d)) continue;
      out.push_back({Trimmed(f4str(d4field(d, "DOCNUM"))), Trimmed(f4str(d4field(d, "BFMARK"))),
                     f4double(d4field(d, "XTRNQTY")), f4double(d4field(d, "XTRNVAL"))});
    }
    return out;
  }
};

// googletest finds this by argument lookup and prints a mismatch as, for example, P1/-BF-/5/50.
void PrintTo(const StockYearCloseTest::Kept& k, std::ostream* os) {
  *os << k.doc << "/" << k.mark << "/" << k.qty << "/" << k.value;
}

TEST_F(StockYearCloseTest, ItemsComeForwardAndFifoReceiptsStayAsBroughtForwardCards) {
  setUpCompany();
  addItem("F", "FIFO");
  addItem("A", "AVG");
  addItem("SVC", "AVG", {{"STKTYP", "2"}});
  // F receives 5 + 10 + 10 in the closing year and issues 10, so 15 stay. First in, first out uses
  // up P0 and half of P1, leaving 5 worth 50 and 10 worth 120, together 170. P4 is dated in the
  // next year and must keep its card unmarked and stay out of the opening figures.
  ASSERT_EQ(addLine("F", "P0", "20260102", '0', 5, 40), 0);
  ASSERT_EQ(addLine("F", "P1", "20260110", '0', 10, 100), 0);
  ASSERT_EQ(addLine("F", "P2", "20260210", '0', 10, 120), 0);
  ASSERT_EQ(addLine("F", "S1", "20260301", '9', 10, 0), 0);
  ASSERT_EQ(addLine("F", "P4", "20270115", '0', 3, 36), 0);
  // At average cost, 4 for 40 less 1 leaves 3 worth 30. That survives only as opening figures,
  // since neither card is kept.
  ASSERT_EQ(addLine("A", "A1", "20260115", '0', 4, 40), 0);
  ASSERT_EQ(addLine("A", "A2", "20260201", '9', 1, 0), 0);
  // A brought-forward card of an earlier year survives the purge.
  ASSERT_TRUE(seekLine("A1"));
  append(db.STCRD_data, {{"STKCOD", "A"}, {"LOCCOD", "01"}, {"DOCNUM", "OLD"}, {"SEQNUM", "001"},
                         {"DOCDAT", "20251231"}, {"POSOPR", "0"}, {"BFMARK", "-BF-"}});
  // One transaction on each side of the year end, so the purge is checked both for what it removes
  // and for what it leaves.
  appendRecord(data() + "/STTRN.DBF", {{"DOCNUM", "T-OLD"}, {"DOCDAT", "20260301"}});
  appendRecord(data() + "/STTRN.DBF", {{"DOCNUM", "T-NEW"}, {"DOCDAT", "20270201"}});
  rollPeriods();
  CloseAllTables(&db);

  ASSERT_EQ(CloseStockYear(&db, nullptr), 0) << ::testing::PrintToString(messages.numbers());

  // 15 left of receipts of 10 (newest) and 10: kept as 10 and 5.
  EXPECT_EQ(liveCards("F"), (std::vector<Kept>{{"P1", "-BF-", 5, 50}, {"P2", "-BF-", 10, 120}, {"P4", "", 3, 36}}));
  EXPECT_EQ(liveCards("A"), (std::vector<Kept>{{"OLD", "-BF-", 0, 0}}));
  auto f = itemFields("F", {"OPNBAL", "OPNVAL"});
  EXPECT_DOUBLE_EQ(f["OPNBAL"], 15);
  EXPECT_DOUBLE_EQ(f["OPNVAL"], 170);
  auto a = itemFields("A", {"OPNBAL", "OPNVAL"});
  EXPECT_DOUBLE_EQ(a["OPNBAL"], 3);
  EXPECT_DOUBLE_EQ(a["OPNVAL"], 30);
  EXPECT_DOUBLE_EQ(locField("F", "01", "OPNBAL"), 15);
  EXPECT_DOUBLE_EQ(locField("F", "01", "OPNVAL"), 170);
  EXPECT_DOUBLE_EQ(itemFields("SVC", {"OPNBAL"})["OPNBAL"], 0) << "a service brings nothing forward";
  Writer w;
  DATA4* t = w.open(data() + "/STTRN.DBF");
  std::vector<std::string> live;
  for (int rc = d4top(t); rc == 0 && !d4eof(t); rc = d4skip(t, 1))
    if (!d4deleted(t)) live.push_back(Trimmed(f4str(d4field(t, "DOCNUM"))));
  EXPECT_EQ(live, std::vector<std::string>{"T-NEW"});
}

TEST_F(StockYearCloseTest, AHeldTableKeepsTheStepFromStartingAndAFailedWriteChangesNothing) {
  setUpCompany();
  addItem("F", "FIFO");
  ASSERT_EQ(addLine("F", "P1", "20260110", '0', 10, 100), 0);
  ASSERT_EQ(addLine("F", "P2", "20260210", '0', 10, 120), 0);
  ASSERT_EQ(addLine("F", "S1", "20260301", '9', 5, 0), 0);
  rollPeriods();
  CloseAllTables(&db);
  {
    Writer other;
    DATA4* held = other.open(data() + "/STCRD.DBF");
    ASSERT_EQ(d4lockAll(held), 0);
    // Gives up the wait for the lock at once, so the step returns -1 with its message instead of
    // waiting on the other engine.
    lockWait.cancel = true;
    EXPECT_EQ(CloseStockYear(&db, nullptr), -1);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgStockCardsInUse});
    lockWait.cancel = false;
  }
  // Taken once the other engine is out of scope, as the state every failed run must return to.
  const std::string before = tablesState({"STMAS", "STLOC", "STCRD", "STTRN"});
  // The n-th write fails until the step has fewer: each failure leaves
  // every table as it was.
  static int failAt;
  SetWriteScopeTestHook(
      [](int n, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && n == failAt ? -1 : 0; });
  // Each pass fails one write later than the last. Once failAt is beyond the last write nothing
  // fails, the step returns 0 and the loop ends; the limit of 50 stops a step that never succeeds.
  for (failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    ASSERT_LT(failAt, 50);
    if (CloseStockYear(&db, nullptr) == 0) break;
    ASSERT_EQ(tablesState({"STMAS", "STLOC", "STCRD", "STTRN"}), before);
  }
  SetWriteScopeTestHook(nullptr);
  // The loop ends one past the last write, so this asks for at least four writes that were failed
  // and undone.
  EXPECT_GT(failAt, 4);
  // The run that went through must have changed something, or the comparisons above would prove
  // nothing.
  EXPECT_NE(tablesState({"STMAS", "STLOC", "STCRD", "STTRN"}), before);
}

TEST_F(StockYearCloseTest, AnItemsValueIsSpreadOverItsLocationsByQuantity) {
  setUpCompany();
  struct Case {
    const char* item;
    double qty, value;
    std::vector<std::pair<const char*, double>> locations;  // code, quantity
    std::vector<double> values;                             // afterwards, in code order
  } cases[] = {
      // 100 / 3 a unit: the cent rounding leaves goes to "01".
      {"THIRDS", 3, 100, {{"01", 1}, {"02", 1}, {"03", 1}}, {33.34, 33.33, 33.33}},
      // "01" holds nothing: the rest goes to the last location with stock.
      {"EMPTY01", 3, 100, {{"01", 0}, {"02", 2}, {"03", 1}}, {0, 66.67, 33.33}},
      {"NONE", 0, 0, {{"01", 0}, {"02", 0}}, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> codes;
    for (const auto& l : c.locations) codes.push_back(l.first);
    addItem(c.item, "AVG", {{"OPNBAL", Num(c.qty)}, {"OPNVAL", Num(c.value)}}, codes);
    for (const auto& [code, q] : c.locations) {
      SelectSTLOC1(db);
      ASSERT_EQ(d4seek(db.STLOC_data, (PadText(c.item, 20) + PadText(code, 4)).c_str()), 0);
      f4assignDouble(d4field(db.STLOC_data, "OPNBAL"), q);
      // A wrong figure on purpose: every location must be rewritten, including those without
      // stock, which have to end at 0.
      f4assignDouble(d4field(db.STLOC_data, "OPNVAL"), 999);
      ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0), 0);
      d4unlock(db.STLOC_data);
    }
  }
  // One run covers all three items, so a remainder carried from one item to the next would show.
  ASSERT_EQ(DistributeItemValue(&db), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    for (size_t i = 0; i < c.locations.size(); ++i)
      EXPECT_NEAR(locField(c.item, c.locations[i].first, "OPNVAL"), c.values[i], 1e-9) << c.locations[i].first;
  }
}

}  // namespace
}  // namespace qvtest
