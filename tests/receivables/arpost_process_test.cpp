// Two processes posting credit sales of one customer at the same time: the
// customer's balance and statistics are the sum of every document.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "receivables/aramounts.h"
#include "receivables/arheader.h"
#include "receivables/arpost.h"
#include "support/processes.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

class ArPostProcessTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "IV"}, {"PREFIX", "IV"}, {"DOCNUM", "0000001"}});
    setUpAr();
    addCustomer("C001", 0);
    CloseAllTables(&db);
  }
  static double Amount(int child, int i) { return 100 * (child + 1) + i + 0.25; }
  int postSales(int child, int count) {
    if (OpenCompanyData(&db) != 0) return 3;
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseISRUN, &UseISVAT, &UseSTCRD, &UseSTMAS})
      if (use(db) == nullptr) return 3;
    for (int i = 0; i < count; ++i) {
      DATA4* docs = db.ARTRN_data;
      d4blank(docs);
      ARTRN_FLD* f = GetFldARTRN(db);
      f4assign(f->rectyp, "3");
      f4assign(f->docnum, "IV**NEW** ");
      f4assign(f->cuscod, "C001");
      f4assign(f->docdat, "20260215");
      f4assign(f->flgvat, "0");
      f4assign(f->srv_vattyp, "-");
      f4assignDouble(f->amount, Amount(child, i));
      CalcArDocAmounts(kArCreditSale, &db);
      if (AppendArDocumentHeader(&db, "IV") != 1) return 4;
      ArDocSnapshot image;
      ArPosting p;
      p.db = &db;
      p.kind = kArCreditSale;
      p.image = &image;
      if (PostArSalesDocument(p, 2) != 1) return 5;
    }
    return 0;
  }
};

TEST_F(ArPostProcessTest, TwoProcessesPostingForOneCustomerAddUp) {
  constexpr int kEach = 200;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [this](int child) { return postSales(child, kEach); });
  ReleaseAndWait(go, children);
  double sum = 0;
  for (int child = 0; child < 2; ++child)
    for (int i = 0; i < kEach; ++i) sum += Amount(child, i);
  EXPECT_NEAR(storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"), sum, 0.001);
  EXPECT_NEAR(storedNumber("ARBAL", "ARBAL1", "C001", "IV2"), sum, 0.001);
  EXPECT_EQ(countRecords("ARTRN"), 2 * kEach);
}

}  // namespace
}  // namespace qvtest
