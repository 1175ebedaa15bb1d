// Approving sales documents, as the shared approval cases run them for both
// trading sides: credit sales saved as the sales document window saves
// them, cancelled by its command.
#include <gtest/gtest.h>

#include <string>

#include "ar_fixture.h"
#include "data/actlog.h"
#include "receivables/ardockind.h"
#include "receivables/arheader.h"
#include "receivables/arlines.h"
#include "receivables/arpost.h"
#include "stock/tradeside.h"
#include "support/docapproval_cases.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"

namespace qvtest {
namespace {

class ArDocApprovalTest : public ArFixture, public DocApprovalSide {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpLedgerCompany(true, false, {{"VATRAT", "7"}});
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db), UseARTRNRM(db), UseISVAT(db), UseISRUN(db)})
      ASSERT_NE(d, nullptr);
    openStock();
    addCustomer("C001", 0);
    docsTable = "ARTRN";
    series = "IV";
    otherSeries = "HS";
    kind = ArDocKindInfoOf(kArCreditSale).type;
    messages.boxes.clear();
  }
  // The header as the form prepares a new one for the customer, the number
  // typed over it; appended, then leaving the (empty) line grid ends it.
  void Save(const std::string& number, const char* date, bool other) override {
    const ArDocKind docKind = other ? kArCashSale : kArCreditSale;
    const ArDocKindInfo& info = ArDocKindInfoOf(docKind);
    onCustomer("C001");
    DATA4* docs = db.ARTRN_data;
    d4blank(docs);
    ARTRN_FLD* f = GetFldARTRN(db);
    f4assignN(f->rectyp, &info.type, 1);
    f4assign(f->docnum, number.c_str());
    f4assign(f->bilref, "~");
    f4assign(f->docdat, date);
    f4assign(f->duedat, date);
    f4assign(f->flgvat, "2");
    f4assignDouble(f->vatrat, 7);
    f4assign(f->docstat, "N");
    f4assign(f->srv_vattyp, "-");
    f4assign(f->cmplapp, "N");
    f4assign(f->cuscod, "C001");
    StampArtrnUser(&db);
    ASSERT_EQ(AppendArDocumentHeader(&db, info.docType), 1) << number;
    const long rec = d4recNo(docs);
    ArDocSnapshot image;
    ArPosting p;
    p.db = &db;
    p.kind = docKind;
    p.image = &image;
    p.vatRate = 7;
    ASSERT_EQ(EndArLines(p), 1) << number << ::testing::PrintToString(messages.numbers());
    ASSERT_EQ(d4go(docs, rec), 0);
  }
  void Cancel() override {
    ArDocSnapshot image;
    ArPosting p;
    p.db = &db;
    p.kind = kArCreditSale;
    p.image = &image;
    p.vatRate = 7;
    TakeArDocSnapshot(&db, &image);
    ASSERT_EQ(CancelArDocument(p), 1) << ::testing::PrintToString(messages.numbers());
  }
  DocApprovalTable Table() override { return TradeApprovalTable(TradeSide::Receivables, &db); }
  StockFixture& Company() override { return *this; }
};

TEST_F(ArDocApprovalTest, ApprovingTwiceTakesItBackAndLogsTheFirstApproval) { RunApprovingTwiceCase(*this); }
TEST_F(ArDocApprovalTest, ARangeApprovesWhatItMayAndCountsTheCancelledAndTheHeld) { RunRangeApprovalCase(*this); }

}  // namespace
}  // namespace qvtest
