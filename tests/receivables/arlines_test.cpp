// The line events of a credit sale on a stock item with 3 units on hand:
// a line of 5 under each shortage policy, a change, a removal, and the end
// of line entry posting the document.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "ledger/posting.h"
#include "receivables/aramounts.h"
#include "receivables/arlines.h"

namespace qvtest {
namespace {

class ArLinesTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpLedgerCompany(true, false);
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db), UseISVAT(db), UseGLJNL(db), UseGLJNLIT(db),
                     UseGLACC(db), UseISRUN(db), UseOESO(db), UseOESOIT(db), UseARRCPIT(db), UseARTRNRM(db)})
      ASSERT_NE(d, nullptr);
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Customer"}, {"ACCNUM", "1300"}});
  }
  void makeSale(char policy) {
    addItem("A1", "AVG", {{"NEGALLOW", std::string(1, policy)}});
    ASSERT_EQ(addLine("A1", "RR0000001", "20260105", '1', 3, 300), 0);
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260210"}, {"CUSCOD", "C001"},
                           {"FLGVAT", "2"}, {"VATRAT", "7"}, {"SRV_VATTYP", "-"}, {"DOCSTAT", "N"}});
    SelectARTRN1(db);
    ASSERT_EQ(d4seek(db.ARTRN_data, Pad("IV0000001", 12).c_str()), 0);
    p.db = &db;
    p.kind = kArCreditSale;
    p.image = &image;
  }
  int addSale(double qty, double price) {
    StartArLine(p, "01");
    STCRD_FLD* s = GetFldSTCRD(db);
    f4assign(s->stkcod, "A1");
    f4assign(s->tqucod, "PC");
    f4assignDouble(s->tfactor, 1);
    f4assignDouble(s->trnqty, qty);
    f4assignDouble(s->unitpr, price);
    f4assignDouble(s->trnval, qty * price);
    return AddArSalesLine(p);
  }
  ArPosting p;
  ArDocSnapshot image;
};

TEST_F(ArLinesTest, FiveSoldWithThreeOnHandUnderEachPolicy) {
  struct Case {
    char policy;
    int answer;
  };
  for (Case c : {Case{'N', -1}, Case{'A', 1}, Case{'Y', 1}}) {
    SCOPED_TRACE(c.policy);
    TearDown();
    SetUp();
    makeSale(c.policy);
    const std::string before = tablesState({"STCRD", "STMAS", "STLOC", "GLJNLIT"});
    EXPECT_EQ(addSale(5, 100), c.answer);
    if (c.answer < 0) {
      EXPECT_EQ(tablesState({"STCRD", "STMAS", "STLOC", "GLJNLIT"}), before);
      EXPECT_NEAR(f4double(GetFldARTRN(db)->amount), 0, 0.001);
    } else {
      EXPECT_NEAR(locField("A1", "01", "LOCBAL"), -2, 0.001);
      EXPECT_NEAR(f4double(GetFldARTRN(db)->amount), 500, 0.001);
    }
  }
}

TEST_F(ArLinesTest, ChangeRemoveAndEndOfEntry) {
  makeSale('Y');
  ASSERT_EQ(addSale(2, 100), 1);
  ASSERT_EQ(addSale(1, 50), 1);
  EXPECT_EQ(FieldText(GetFldARTRN(db)->nxtseq), "  2");
  ASSERT_TRUE(seekLine("IV0000001", "  1"));
  RememberArLine(p);
  f4assignDouble(GetFldSTCRD(db)->trnqty, 1);
  f4assignDouble(GetFldSTCRD(db)->trnval, 100);
  ASSERT_EQ(ChangeArSalesLine(p), 0);
  EXPECT_NEAR(locField("A1", "01", "LOCBAL"), 1, 0.001);
  EXPECT_NEAR(f4double(GetFldARTRN(db)->amount), 150, 0.001);
  ASSERT_TRUE(seekLine("IV0000001", "  2"));
  ASSERT_EQ(RemoveArSalesLine(p), 0);
  ASSERT_EQ(d4delete(db.STCRD_data), 0);
  EXPECT_NEAR(locField("A1", "01", "LOCBAL"), 2, 0.001);
  EXPECT_NEAR(f4double(GetFldARTRN(db)->amount), 100, 0.001);

  ASSERT_EQ(EndArLines(p), 1);
  EXPECT_NEAR(storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"), 107, 0.001);
  EXPECT_NEAR(storedNumber("ARTRN", "ARTRN1", "IV0000001", "NETAMT"), 107, 0.001);
  ASSERT_TRUE(seekLine("IV0000001", "  1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->netval), 100, 0.001);
  // Saved again without a change: nothing moves.
  const std::string once = tablesState({"ARMAS", "ARBAL", "GLJNLIT", "STCRD", "STLOC"});
  ASSERT_EQ(EndArLines(p), 1);
  EXPECT_EQ(tablesState({"ARMAS", "ARBAL", "GLJNLIT", "STCRD", "STLOC"}), once);
}

}  // namespace
}  // namespace qvtest
