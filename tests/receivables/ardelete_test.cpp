// Deleting a cancelled sales document: its voucher, VAT entry and remarks
// go with it in one save; a voucher another user holds keeps everything,
// and so does any write of the save that fails.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "receivables/ardelete.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"

namespace qvtest {
namespace {

class ArDeleteTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpLedgerCompany(true, false, {{"VATRAT", "7"}});
    for (DATA4* d : {UseARMAS(db), UseARTRN(db), UseARTRNRM(db), UseISVAT(db), UseISRUN(db)}) ASSERT_NE(d, nullptr);
    addCustomer("C001", 0);
    // A credit sale posted as its save posts it, then cancelled.
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260310"}, {"VATDAT", "20260310"},
                           {"CUSCOD", "C001"}, {"FLGVAT", "2"}, {"VATRAT", "7"}, {"AMOUNT", "1000"},
                           {"TOTAL", "1000"}, {"NETVAL", "1000"}, {"VATAMT", "70"}, {"NETAMT", "1070"}});
    document_ = d4recNo(db.ARTRN_data);
    onCustomer("C001");
    ASSERT_EQ(SeekRunningNumber(&db, "IV", nullptr), 0);
    ASSERT_EQ(d4go(db.ARTRN_data, document_), 0);
    {
      LedgerSave save(&db);
      ASSERT_EQ(PostArVoucher(&db, 3, ArPostingType('3')), 1);
      ASSERT_EQ(WriteSalesVat(&db, -1), 1);
      ASSERT_EQ(save.Commit(), 1);
    }
    append(db.ARTRNRM_data, {{"DOCNUM", "IV0000001"}, {"KEYTAIL", "@1"}, {"REMARK", "deliver Monday"}});
    ASSERT_EQ(d4go(db.ARTRN_data, document_), 0);
    f4assign(d4field(db.ARTRN_data, "DOCSTAT"), "C");
    ASSERT_EQ(d4write(db.ARTRN_data, document_, 1), 0);
    ASSERT_FALSE(journal("IV0000001").empty());
    ASSERT_EQ(countRecords("ISVAT"), 1);
    messages.boxes.clear();
  }
  std::string state() { return tablesState({"ARTRN", "ARTRNRM", "ISVAT", "GLJNL", "GLJNLIT"}); }
  int deleteIt() {
    d4go(db.ARTRN_data, document_);
    onCustomer("C001");
    return DeleteCancelledArDocument(&db, "ADMIN");
  }
  long document_ = 0;
};

TEST_F(ArDeleteTest, TheDocumentGoesWithItsVoucherVatEntryAndRemarks) {
  ASSERT_EQ(deleteIt(), 1);
  EXPECT_EQ(countRecords("ARTRN"), 0);
  EXPECT_TRUE(journal("IV0000001").empty());
  EXPECT_EQ(countRecords("ISVAT"), 0);
  EXPECT_EQ(countRecords("ARTRNRM"), 0);
}

TEST_F(ArDeleteTest, AVoucherHeldByAnotherUserKeepsEverything) {
  const std::string before = state();
  Writer other;
  DATA4* theirs = other.open(data() + "/GLJNL.DBF");
  ASSERT_EQ(d4lock(theirs, 1), 0);
  lockWait.cancel = true;
  EXPECT_EQ(deleteIt(), 0);
  d4unlock(theirs);
  EXPECT_EQ(state(), before);
}

TEST_F(ArDeleteTest, AFailedWriteAnywhereKeepsEverything) {
  const std::string before = state();
  static int failAt;
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE(n);
    failAt = n;
    SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0; });
    const int rc = deleteIt();
    SetWriteScopeTestHook(nullptr);
    if (rc == 1) break;
    ASSERT_EQ(state(), before);
    ASSERT_LT(n, 50);
  }
  EXPECT_GT(n, 4);  // voucher, its lines, the VAT entry, the remark, the document
  EXPECT_EQ(countRecords("ARTRN"), 0);
}

TEST_F(ArDeleteTest, KilledAtAnyWriteTheDocumentIsWhollyThereOrGone) {
  ExpectKilledAtEveryWriteBeforeOrAfter(
      *this, [this] { return state(); },
      [this] {
        for (DATA4* d : {UseARMAS(db), UseARTRN(db), UseARTRNRM(db), UseISVAT(db), UseISRUN(db)})
          ASSERT_NE(d, nullptr);
        ASSERT_EQ(SeekRunningNumber(&db, "IV", nullptr), 0);
      },
      [this] { return deleteIt(); }, 5);
}

}  // namespace
}  // namespace qvtest
