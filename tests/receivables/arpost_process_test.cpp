// Two processes posting credit sales of one customer at the same time: the
// customer's balance and statistics are the sum of every document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "ar_fixture.h"
#include "data/undofile.h"
#include "ledger/journal.h"
#include "receivables/arlines.h"
#include "support/dbfwhole.h"
#include "receivables/aramounts.h"
#include "receivables/arheader.h"
#include "receivables/arpost.h"
#include "support/processes.h"
#include "support/storedrecords.h"
#include "stock/tradeside.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isrun.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_glacc.h"
#include "qvtable_isacc.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stbom.h"
#include "qvtable_stloc.h"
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

// Two programs each saving credit sales of one item to one customer at
// once, in turn as the window saves them (the header, the line and the end
// of the lines, each a save of its own) and as one save, as another
// program would: every table the sales write is read whole by another
// xBase reader, with no end mark inside; every voucher balances; the
// customer's balance is the sum of the sales and the item's the sum of its
// card.
class ArSalesProcessTest : public ArFixture {
 protected:
  static constexpr int kEach = 150;
  void SetUp() override {
    ArFixture::SetUp();
    setUpLedgerCompany(true, false);
    ASSERT_TRUE(openAll());
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Customer"}, {"ACCNUM", "1300"}});
    addItem("A1", "AVS", {{"NEGALLOW", "Y"}});
    ASSERT_EQ(addLine("A1", "RR0000001", "20260105", '1', 3, 300), 0);
    CloseAllTables(&db);
    messages.boxes.clear();
  }
  bool openAll() {
    for (DATA4* (*use)(CQVData&) : {&UseSTMAS, &UseSTLOC, &UseSTCRD, &UseISACC, &UseSTBOM, &UseARMAS, &UseARBAL,
                                    &UseARTRN, &UseISVAT, &UseGLJNL, &UseGLJNLIT, &UseGLACC, &UseISRUN, &UseOESO,
                                    &UseOESOIT, &UseARRCPIT, &UseARTRNRM})
      if (use(db) == nullptr) return false;
    OpenStockClones(&db);
    return true;
  }
  // Sale number of 2 units at 100.00, VAT added (214.00): 0 when kept.
  int sell(const std::string& number, bool atOnce) {
    std::optional<LedgerSave> whole;
    if (atOnce) whole.emplace(&db);
    DATA4* docs = db.ARTRN_data;
    d4blank(docs);
    ARTRN_FLD* h = GetFldARTRN(db);
    f4assign(h->rectyp, "3");
    f4assign(h->docnum, number.c_str());
    f4assign(h->docdat, "20260210");
    f4assign(h->duedat, "20260210");
    f4assign(h->cuscod, "C001");
    f4assign(h->flgvat, "2");
    f4assignDouble(h->vatrat, 7);
    f4assign(h->srv_vattyp, "-");
    f4assign(h->docstat, "N");
    f4assign(h->cmplapp, "N");
    f4assign(h->bilref, "~");
    StampArtrnUser(&db);
    if (AppendArDocumentHeader(&db, "IV", !atOnce) != 1) return 4;
    ArDocSnapshot image;
    ArPosting p;
    p.db = &db;
    p.kind = kArCreditSale;
    p.image = &image;
    p.vatRate = 7;
    StartArLine(p, "01");
    STCRD_FLD* s = GetFldSTCRD(db);
    f4assign(s->stkcod, "A1");
    f4assign(s->tqucod, "PC");
    f4assignDouble(s->tfactor, 1);
    f4assign(s->vatcod, "1");
    f4assignDouble(s->trnqty, 2);
    f4assignDouble(s->unitpr, 100);
    f4assignDouble(s->trnval, 200);
    if (AddArSalesLine(p) != 1) {
      // Refused (a lock the other program held past a save's wait): the
      // header the window saved first goes as the window's next look at it
      // would drop it, and the clerk saves the sale again.
      if (!atOnce && TradeDocLinesNeverCame(TradeSide::Receivables, &db))
        DropEmptyTradeDoc(TradeSide::Receivables, &db, "IV");
      return 5;
    }
    // The end of the lines refused is pressed again, as F9 would be.
    for (int tries = 0; EndArLines(p) != 1; ++tries) {
      if (atOnce || tries == 20) return 6;
      usleep(50'000);
    }
    return whole && whole->Commit() != 1 ? 7 : 0;
  }
  // A sale refused for a lock the other program held is saved again.
  int sellAgainWhenRefused(const std::string& number, bool atOnce) {
    int rc = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
      rc = sell(number, atOnce);
      if (rc == 0 || rc < 4) return rc;
      usleep(50'000);
    }
    return rc;
  }
  int sellMany(int child) {
    alarm(300);  // a program that stops waiting ends the test, not hangs it
    if (OpenCompanyData(&db) != 0 || !openAll()) return 3;
    for (int i = 0; i < kEach; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "IV%d%06d", child + 1, i);
      if (const int rc = sellAgainWhenRefused(number, i % 2 == 1); rc != 0) return rc;
    }
    return 0;
  }
};

TEST_F(ArSalesProcessTest, TwoProgramsSavingSalesAtOnceLeaveEveryTableWholeAndTheBooksBalanced) {
  QV_REQUIRE_ORACLE(pythonOracle(), "python3 with dbf and dbfread");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [this](int child) { return sellMany(child); });
  ReleaseAndWait(go, children);

  for (const char* table : {"ARTRN", "STCRD", "STMAS", "STLOC", "ARMAS", "ARBAL", "GLJNL", "GLJNLIT", "ISVAT"}) {
    SCOPED_TRACE(table);
    const std::string file = data() + "/" + table + ".DBF";
    EXPECT_EQ(BreaksInRecordArea(file), std::vector<std::string>{});
    ExpectReadWholeByDbfread(file);
  }
  EXPECT_EQ(countRecords("ARTRN"), 2 * kEach);
  // Every voucher balances, every line has its voucher, each sale has one.
  EXPECT_EQ(ExpectEveryVoucherBalanced(data()), static_cast<size_t>(2 * kEach));
  EXPECT_NEAR(storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"), 2 * kEach * 214, 0.001);
  EXPECT_NEAR(storedNumber("STMAS", "STMAS1", "A1", "TOTBAL"), 3 - 2 * 2 * kEach, 0.001);
  EXPECT_NEAR(locField("A1", "01", "LOCBAL"), 3 - 2 * 2 * kEach, 0.001);
  EXPECT_TRUE(UnfinishedSaves(data().c_str()).empty());
}

}  // namespace
}  // namespace qvtest
