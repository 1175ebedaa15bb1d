// The codes the main posting test leaves out: sales returns (2), purchase
// returns (7, with the cost variance under perpetual posting), sales of a
// non-stock line (12), ledger-only sales (13) and code 14; the accounts of
// a non-stock item; every voucher balanced. Then the removers and the
// value added to one card line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/runno.h"
#include "ledger/journal.h"
#include "stock/setexplode.h"
#include "stock/stockpost.h"
#include "stock_fixture.h"
#include "qvtable_stcrd.h"
#include "qvtable_sttrn.h"

namespace qvtest {
namespace {

using Net = std::map<std::string, double>;

double Sum(const Net& n) {
  double s = 0;
  for (const auto& [a, v] : n) s += v;
  return s;
}

std::string Dump(const Net& n) {
  std::string s;
  for (const auto& [a, v] : n) s += a + "=" + std::to_string(v) + " ";
  return s;
}

class CodePostingTest : public StockFixture, public ::testing::WithParamInterface<bool> {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpLedgerCompany(true, GetParam());
  }
};

// Each case: a purchase of 10 for 100 first, then the line under test.
TEST_P(CodePostingTest, ReturnsAndOtherCodes) {
  const bool perpetual = GetParam();
  struct Case {
    const char* set;
    char code;
    const char* doc;
    double qty, amount;
    Net expected;
    FieldValues more = {};
    const char* type = "0";
  };
  const Net none;
  const Case cases[] = {
      // Sales return: the sales-return account against the document type's
      // account, else the Sales Returns slot.
      {"AVS", '2', "IV", 2, 60, Net{{"4200", 60}, {"L113", -60}}},
      {"AVN", '2', "IV", 2, 60, none},
      // Goods back in stock: perpetual, also inventory against cost of sales at the average.
      {"AVS", '2', "IV", 2, 60,
       perpetual ? Net{{"1300", 20}, {"5100", -20}, {"4200", 60}, {"L113", -60}} : Net{{"4200", 60}, {"L113", -60}},
       {{"RETSTK", "Y"}}},
      // A non-stock item (type 3) takes the accounts of its set.
      {"AVS", '9', "IV", 1, 40, Net{{"4100", -40}, {"4110", 40}}, {}, "3"},
      {"AVS", '=', "IV", 1, 40, Net{{"4100", -40}, {"L112", 40}}, {}, "3"},
      {"AVS", '7', "RR", 1, 30, perpetual ? Net{{"1300", -30}, {"L117", 30}} : Net{{"1300", -30}, {"L119", 30}}, {}, "3"},
      {"AVS", '>', "RR", 1, 15, Net{{"1300", 15}, {"L124", -15}}, {}, "3"},
      {"AVS", '0', "RR", 1, 15, Net{{"1300", 15}, {"L118", -15}}, {}, "3"},
      {"AVS", '2', "IV", 1, 15, Net{{"4200", 15}, {"L113", -15}}, {}, "3"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string item = "C" + std::to_string(++n), tag = std::to_string(n);
    SCOPED_TRACE(std::string(c.set) + " type " + c.type + " code " + c.code);
    addItem(item, c.set, {{"STKTYP", c.type}});
    ASSERT_EQ(addLine(item, "RR0" + tag, "20260301", '0', 10, 100), 0);
    std::string doc = c.doc + std::string("9") + tag;
    ASSERT_EQ(addLine(item, doc, "20260310", c.code, c.qty, c.amount, c.more), 0);
    Net j = journal(doc);
    EXPECT_EQ(j, c.expected) << Dump(j);
    EXPECT_NEAR(Sum(j), 0, 1e-9) << Dump(j);
  }
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
}

// Perpetual posting: a purchase return without goods leaves at its
// entered amount; with goods it leaves inventory at the average cost (10)
// and the difference to the entered amount goes to cost of sales. The line
// keeps the posted base (remaining value and variance) and each change posts
// only its difference against it; an unchanged one nothing.
TEST_P(CodePostingTest, PurchaseReturnCostVariance) {
  if (!GetParam()) GTEST_SKIP() << "perpetual posting only";
  int n = 0;
  for (bool goods : {false, true}) {
    SCOPED_TRACE(goods ? "goods" : "no goods");
    std::string item = "P" + std::to_string(++n), doc = "RR9" + std::to_string(n);
    addItem(item, "AVS");
    ASSERT_EQ(addLine(item, "RR0" + std::to_string(n), "20260301", '0', 10, 100), 0);
    bool first = true;
    for (double amount : {45.0, 60.0, 60.0, 30.0, 24.0}) {
      SCOPED_TRACE(amount);
      if (first) ASSERT_EQ(addLine(item, doc, "20260310", '7', 3, amount, {{"RETSTK", goods ? "Y" : "N"}}), 0);
      else ASSERT_EQ(changeLine(doc, 3, amount), 0);
      first = false;
      double cost = goods ? 30 : amount;
      Net expected = {{"L117", amount}, {"1300", -cost}};
      if (goods && amount != cost) expected["5100"] = cost - amount;
      Net j = journal(doc);
      EXPECT_EQ(j, expected) << Dump(j);
      EXPECT_NEAR(Sum(j), 0, 1e-9);
      ASSERT_TRUE(seekLine(doc));
      EXPECT_NEAR(f4double(GetFldSTCRD(db)->remval), amount, 1e-9);
      EXPECT_NEAR(f4double(GetFldSTCRD(db)->remunitpr), cost - amount, 1e-9);
    }
  }
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Perpetual, CodePostingTest, ::testing::Bool());

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

class RemoverTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpLedgerCompany(true, true);
  }
  int liveLines(const std::string& doc) {
    Writer w;
    DATA4* d = w.open(data() + "/STCRD.DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "DOCNUM"))) == PadText(doc, 12)) ++n;
    return n;
  }
};

// Every line of the document goes, the neighbours stay, the tag is kept.
TEST_F(RemoverTest, DeleteDocumentCardLines) {
  addItem("D");
  ASSERT_EQ(addLine("D", "RR1", "20260301", '0', 10, 100), 0);
  ASSERT_EQ(addLine("D", "OU1", "20260302", '6', 1, 0), 0);
  ASSERT_EQ(addLine("D", "OU1", "20260302", '6', 2, 0, {{"SEQNUM", "002"}}), 0);
  ASSERT_EQ(addLine("D", "OU2", "20260303", '6', 1, 0), 0);
  d4tagSelect(db.STCRD_data, d4tag(db.STCRD_data, "STCRD1"));
  TAG4* before = d4tagSelected(db.STCRD_data);
  EXPECT_EQ(DeleteDocumentCardLines(&db, "OU1"), 0);
  EXPECT_EQ(d4tagSelected(db.STCRD_data), before);
  EXPECT_EQ(liveLines("OU1"), 0);
  EXPECT_EQ(liveLines("OU2"), 1);
  EXPECT_EQ(liveLines("RR1"), 1);
  EXPECT_EQ(DeleteDocumentCardLines(&db, "XX9"), 0);  // none: nothing to do
}

// A cancelled line's voucher is marked cancelled; the transfer header's
// voucher is removed. Other vouchers stay.
TEST_F(RemoverTest, VoucherRemovers) {
  addItem("V", "AVS");
  ASSERT_EQ(addLine("V", "RR1", "20260301", '0', 10, 100), 0);
  ASSERT_EQ(addLine("V", "IV1", "20260310", '9', 2, 50), 0);
  ASSERT_EQ(addLine("V", "OU1", "20260311", '6', 1, 0), 0);
  ASSERT_FALSE(journal("IV1").empty());
  ASSERT_FALSE(journal("OU1").empty());

  ASSERT_TRUE(seekLine("IV1"));
  StockCardRecord r;
  LoadCardRecord(&db, &r);
  ASSERT_EQ(SeekRunningNumber(&db, "IV", nullptr), 0);
  EXPECT_EQ(ClearMovementVoucher(&db, &r), 0);
  EXPECT_EQ(GetVoucherStatus(&db, PadText("IV1", 12).c_str()), 'C');

  ASSERT_NE(UseSTTRN(db), nullptr);
  append(db.STTRN_data, {{"DOCNUM", "OU1"}, {"DOCDAT", "20260311"}});
  ASSERT_EQ(SeekRunningNumber(&db, "OU", nullptr), 0);
  EXPECT_EQ(DeleteTransferVoucher(&db), 0);
  EXPECT_EQ(GetVoucherStatus(&db, PadText("OU1", 12).c_str()), -1);
  EXPECT_TRUE(journal("OU1").empty());
  EXPECT_FALSE(journal("RR1").empty());
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
}

// The amount lands on the one line of that key and item, rounded; the
// entered value follows for the codes whose value is the cost.
TEST_F(RemoverTest, AddCardLineValue) {
  addItem("A");
  addItem("B");
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 100), 0);
  ASSERT_EQ(addLine("A", "OU1", "20260302", '1', 4, 40), 0);
  ASSERT_EQ(addLine("B", "OU1", "20260302", '1', 4, 40, {{"SEQNUM", "002"}}), 0);
  struct Case {
    const char* item;
    const char* key;
    double add;
    bool changes, entered;
  };
  const Case cases[] = {
      {"A", "RR1         001", 5.555, true, false},
      {"A", "OU1         001", -2.004, true, true},
      {"B", "OU1         001", 7, false, false},  // key of another item's line
      {"A", "ZZ1         001", 7, false, false},  // no such line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.key);
    std::string doc = std::string(c.key, 12), seq = std::string(c.key + 12, 3);
    double value = 0, entered = 0;
    if (seekLine(doc, seq)) {
      value = f4double(GetFldSTCRD(db)->xtrnval);
      entered = f4double(GetFldSTCRD(db)->trnval);
    }
    EXPECT_EQ(AddCardLineValue(&db, PadText(c.item, 20).c_str(), c.key, c.add), 0);
    if (!seekLine(doc, seq)) continue;
    STCRD_FLD* f = GetFldSTCRD(db);
    if (std::string(f4str(f->stkcod)) != PadText(c.item, 20)) {
      EXPECT_DOUBLE_EQ(f4double(f->xtrnval), value);
      continue;
    }
    double want = c.changes ? Round2(value + c.add) : value;
    EXPECT_NEAR(f4double(f->xtrnval), want, 1e-9);
    EXPECT_NEAR(f4double(f->xunitpr), std::round(want / f4double(f->xtrnqty) * 10000) / 10000, 1e-9);
    EXPECT_NEAR(f4double(f->trnval), c.entered ? want : entered, 1e-9);
  }
}

}  // namespace
}  // namespace qvtest
