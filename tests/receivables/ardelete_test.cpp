// Deleting a cancelled sales document, as the shared deletion cases run it
// for both trading sides.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "receivables/ardelete.h"
#include "receivables/arpost.h"
#include "support/docdelete_cases.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"

namespace qvtest {
namespace {

// A cancelled credit sale as the shared deletion cases run it.
class ArDeleteTest : public ArFixture, public DeleteCaseSide {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpLedgerCompany(true, false, {{"VATRAT", "7"}});
    // The tables must be open before the customer is added, and the same override serves both this
    // first opening and a later one.
    Reopen();
    addCustomer("C001", 0);
    docsTable = "ARTRN";
    // Must match the number that CancelledDocument gives its document.
    docNumber = "IV0000001";
  }
  // The credit sale posted as its save posts it, then cancelled by its
  // command.
  void CancelledDocument() override {
    // The amounts agree with each other: 7 percent of 1000 is 70, and 1000 plus 70 gives the net
    // amount of 1070.
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260310"}, {"VATDAT", "20260310"},
                           {"CUSCOD", "C001"}, {"FLGVAT", "2"}, {"VATRAT", "7"}, {"AMOUNT", "1000"},
                           {"TOTAL", "1000"}, {"NETVAL", "1000"}, {"VATAMT", "70"}, {"NETAMT", "1070"}});
    document_ = d4recNo(db.ARTRN_data);
    onCustomer("C001");
    ASSERT_EQ(SeekRunningNumber(&db, "IV", nullptr), 0);
    // Posting works on the current records, so the document is made current again by its record
    // number, next to the customer and the IV series.
    ASSERT_EQ(d4go(db.ARTRN_data, document_), 0);
    {
      // The voucher and the VAT entry share one save, which is committed and closed before the
      // remark is added and the cancel begins.
      LedgerSave save(&db);
      ASSERT_EQ(PostArVoucher(&db, 3, ArPostingType('3')), 1);
      ASSERT_EQ(WriteSalesVat(&db, -1), 1);
      ASSERT_EQ(save.Commit(), 1);
    }
    append(db.ARTRNRM_data, {{"DOCNUM", "IV0000001"}, {"KEYTAIL", "@1"}, {"REMARK", "deliver Monday"}});
    ASSERT_EQ(d4go(db.ARTRN_data, document_), 0);
    ArDocSnapshot image;
    ArPosting cancel;
    cancel.db = &db;
    cancel.kind = kArCreditSale;
    cancel.image = &image;
    // The posting holds only a pointer to the image, so the snapshot can be filled after the
    // pointer is set, but it must be taken before the cancel changes the document.
    TakeArDocSnapshot(&db, &image);
    ASSERT_EQ(CancelArDocument(cancel), 1) << ::testing::PrintToString(messages.numbers());
    ASSERT_EQ(stored("ARTRN", "ARTRN1", "IV0000001", "DOCSTAT"), "C");
    // Messages from the cancel are dropped, leaving the list empty for the deletion.
    messages.boxes.clear();
  }
  // Puts document and customer back in place first, since other steps may have moved the tables,
  // and hands the result back unchecked.
  int Delete() override {
    d4go(db.ARTRN_data, document_);
    onCustomer("C001");
    return DeleteCancelledArDocument(&db, "ADMIN");
  }
  void Reopen() override {
    for (DATA4* d : {UseARMAS(db), UseARTRN(db), UseARTRNRM(db), UseISVAT(db), UseISRUN(db)}) ASSERT_NE(d, nullptr);
    ASSERT_EQ(SeekRunningNumber(&db, "IV", nullptr), 0);
  }
  StockFixture& Company() override { return *this; }

  // Record number set by CancelledDocument and used by Delete; 0 until then.
  long document_ = 0;
};

TEST_F(ArDeleteTest, TheDocumentGoesWithItsVoucherVatEntryAndRemarks) { RunDeleteGoesWithEverythingCase(*this); }
TEST_F(ArDeleteTest, AVoucherHeldByAnotherUserKeepsEverything) { RunDeleteOfAHeldVoucherCase(*this); }
TEST_F(ArDeleteTest, AFailedWriteAnywhereKeepsEverything) { RunDeleteFailedWriteCase(*this); }
TEST_F(ArDeleteTest, KilledAtAnyWriteTheDocumentIsWhollyThereOrGone) { RunDeleteKilledCase(*this); }

}  // namespace
}  // namespace qvtest
