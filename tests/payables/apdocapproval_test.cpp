// Approving purchase documents, as the shared approval cases run them for
// both trading sides: credit purchases saved as the purchase document
// window saves them, cancelled by its command.
#include <gtest/gtest.h>

#include <string>

#include "ap_fixture.h"
#include "data/actlog.h"
#include "payables/apbalance.h"
#include "payables/apdockind.h"
#include "payables/apheader.h"
#include "payables/aplines.h"
#include "payables/apsnapshot.h"
#include "stock/tradeside.h"
#include "support/docapproval_cases.h"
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

class ApDocApprovalTest : public ApFixture, public DocApprovalSide {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpLedgerCompany(true, false, {{"VATRAT", "7"}});
    for (DATA4* d : {UseAPMAS(db), UseAPBAL(db), UseAPTRN(db), UseAPRCPIT(db), UseAPRCPCQ(db), UseISVAT(db),
                     UseISRUN(db), UseBKMAS(db), UseARTRNRM(db), UseGLJNL(db), UseGLJNLIT(db)})
      ASSERT_NE(d, nullptr);
    openStock();
    OpenApClones(&db, true);
    const double bf = 0;
    addSupplier("S1", 0, "", &bf);
    docsTable = "APTRN";
    series = "RR";
    otherSeries = "HP";
    kind = ApDocKindInfoOf(kApCreditPurchase).type;
    messages.boxes.clear();
  }
  // The header as the form starts a new one for the supplier (held for the
  // balance it moves), the number typed over it; appended, then leaving the
  // (empty) line grid ends it and lets the supplier and the document go.
  void Save(const std::string& number, const char* date, bool other) override {
    const ApDocKind docKind = other ? kApCashPurchase : kApCreditPurchase;
    const ApDocKindInfo& info = ApDocKindInfoOf(docKind);
    onSupplier("S1");
    DATA4* docs = db.APTRN_data;
    d4blank(docs);
    APTRN_FLD* f = GetFldAPTRN(db);
    f4assignN(f->rectyp, &info.type, 1);
    f4assign(f->docnum, number.c_str());
    f4assign(f->bilref, "~");
    f4assign(f->docdat, date);
    f4assign(f->duedat, date);
    f4assign(f->docstat, "N");
    f4assign(f->cmplapp, "N");
    f4assign(f->srv_vattyp, "-");
    f4assign(f->pvatprorat, "-");
    f4assign(f->flgvat, "2");
    f4assignDouble(f->vatrat, 7);
    f4assign(f->supcod, "S1");
    ASSERT_EQ(LockSupplierBalance(&db), 1);
    StampAptrnUser(&db);
    ASSERT_EQ(AppendApDocumentHeader(&db, info.docType), 1) << number;
    const long rec = d4recNo(docs);
    ApDocSnapshot fresh;
    fresh.vatRate = 7;
    const int ended = EndApLines(&db, docKind, fresh);
    UnlockSupplierBalance(&db);
    d4unlock(docs);
    if (db.APTRNX_data != nullptr) d4unlock(db.APTRNX_data);
    ASSERT_EQ(ended, 1) << number << ::testing::PrintToString(messages.numbers());
    ASSERT_EQ(d4go(docs, rec), 0);
  }
  void Cancel() override {
    ASSERT_EQ(CancelApDocument(&db, kApCreditPurchase, RememberApDocument(&db, kApCreditPurchase, 7)), 1)
        << ::testing::PrintToString(messages.numbers());
  }
  DocApprovalTable Table() override { return TradeApprovalTable(TradeSide::Payables, &db); }
  StockFixture& Company() override { return *this; }
};

TEST_F(ApDocApprovalTest, ApprovingTwiceTakesItBackAndLogsTheFirstApproval) { RunApprovingTwiceCase(*this); }
TEST_F(ApDocApprovalTest, ARangeApprovesWhatItMayAndCountsTheCancelledAndTheHeld) { RunRangeApprovalCase(*this); }

}  // namespace
}  // namespace qvtest
