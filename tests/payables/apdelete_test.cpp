// Deleting a cancelled purchase document, as the shared deletion cases run
// it for both trading sides: a credit purchase posted by its save and
// cancelled by its command.
#include "payables/apdelete.h"

#include <gtest/gtest.h>

#include <string>

#include "ap_fixture.h"
#include "payables/apamounts.h"
#include "payables/aplines.h"
#include "payables/appost.h"
#include "payables/apsnapshot.h"
#include "support/docdelete_cases.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bkmas.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"

namespace qvtest {
namespace {

// Supplies the payables side of deletion cases shared by both trading sides. The class is at once
// the company fixture and the DeleteCaseSide the cases call: CancelledDocument saves and cancels
// RR0000001 through the program's own functions, Delete removes it, Reopen opens the tables again
// and Company hands over the fixture. SetUp opens the tables and adds supplier V1 first, since the
// document is posted against that supplier.
class ApDeleteTest : public ApFixture, public DeleteCaseSide {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpLedgerCompany(true, false, {{"VATRAT", "7"}});
    openTables();
    const double bf = 0;
    addSupplier("V1", 0, "", &bf);
    docsTable = "APTRN";
    docNumber = "RR0000001";
  }
  void openTables() {
    for (DATA4* d : {UseAPMAS(db), UseAPBAL(db), UseAPTRN(db), UseAPRCPIT(db), UseAPRCPCQ(db), UseISVAT(db),
                     UseISRUN(db), UseBKMAS(db), UseARTRNRM(db), UseGLJNL(db), UseGLJNLIT(db)})
      ASSERT_NE(d, nullptr);
    openStock();
    OpenApClones(&db, true);
  }
  // Seeks by number again before each step instead of relying on where the previous one left
  // APTRN; the key is padded to 12 characters.
  void current() {
    SelectAPTRN1(db);
    ASSERT_EQ(d4seek(db.APTRN_data, PadText("RR0000001", 12).c_str()), 0);
  }
  void CancelledDocument() override {
    append(db.APTRN_data, {{"RECTYP", "3"},    {"DOCNUM", "RR0000001"}, {"DOCDAT", "20260310"}, {"SUPCOD", "V1"},
                           {"FLGVAT", "2"},     {"VATRAT", "7"},         {"DOCSTAT", "N"},       {"SRV_VATTYP", "1"},
                           {"PVATPRORAT", "-"}, {"NXTSEQ", "002"},       {"BILREF", "~"},        {"AMOUNT", "1000"}});
    current();
    // Only AMOUNT was filled in, so the other amounts must be worked out before the save posts
    // them.
    CalcApDocAmounts(kApCreditPurchase, &db);
    // A snapshot with nothing but the VAT rate stands for a document that had no earlier figures.
    ApDocSnapshot fresh;
    fresh.vatRate = 7;
    ASSERT_EQ(SaveApDocument(&db, kApCreditPurchase, fresh), 1) << ::testing::PrintToString(messages.numbers());
    // Gives the document a remark record, so the deletion has one to take along.
    append(db.ARTRNRM_data, {{"DOCNUM", "RR0000001"}, {"KEYTAIL", "@1"}, {"REMARK", "deliver Monday"}});
    current();
    ASSERT_EQ(CancelApDocument(&db, kApCreditPurchase, RememberApDocument(&db, kApCreditPurchase, 7)), 1)
        << ::testing::PrintToString(messages.numbers());
    ASSERT_EQ(text("APTRN", "APTRN1", "RR0000001", "DOCSTAT"), "C");
    // Drops the boxes of the save and the cancel, leaving the shared case only those of the
    // deletion.
    messages.boxes.clear();
  }
  int Delete() override {
    current();
    return DeleteCancelledApDocument(&db, "ADMIN");
  }
  void Reopen() override { openTables(); }
  StockFixture& Company() override { return *this; }
};

TEST_F(ApDeleteTest, TheDocumentGoesWithItsVoucherVatEntryAndRemarks) { RunDeleteGoesWithEverythingCase(*this); }
TEST_F(ApDeleteTest, AVoucherHeldByAnotherUserKeepsEverything) { RunDeleteOfAHeldVoucherCase(*this); }
TEST_F(ApDeleteTest, AFailedWriteAnywhereKeepsEverything) { RunDeleteFailedWriteCase(*this); }
TEST_F(ApDeleteTest, KilledAtAnyWriteTheDocumentIsWhollyThereOrGone) { RunDeleteKilledCase(*this); }

}  // namespace
}  // namespace qvtest
