// A sale killed in the middle of its save while another program buys the
// same item on the same date: the buyer's card pass re-costs the sale's
// line at the new average, so it meets what the dead sale wrote. Whatever write the sale was
// stopped after, the tables agree with themselves afterwards: no card line
// without its document, every voucher balanced, every item's balances
// equal to its card.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/actlog.h"
#include "data/undofile.h"
#include "data/writescope.h"
#include "ledger/journal.h"
#include "payables/ap_fixture.h"
#include "payables/apbalance.h"
#include "payables/apheader.h"
#include "payables/aplines.h"
#include "stock/stockio.h"
#include "support/shards.h"
#include "support/storedrecords.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isacc.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDate = "20260210";

}  // namespace

// The dead program's sale (deadsave_sale.cpp).
int SellThreeAsOneSave(CQVData& db, const char* date);

namespace {



class DeadSaveProcessTest : public ApFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpLedgerCompany(true, false);
    ASSERT_TRUE(openAll(db));
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Customer"}, {"ACCNUM", "1300"}});
    append(db.APMAS_data, {{"SUPCOD", "V1"}, {"SUPNAM", "Supplier"}});
    addItem("A1");
    ASSERT_EQ(addLine("A1", "RR0000001", "20260105", '1', 10, 1000), 0);
    // The buyer's document, open in its window before the sale began.
    ASSERT_TRUE(header(db));
    CloseAllTables(&db);
    messages.boxes.clear();
  }
  void TearDown() override {
    SetWriteScopeTestHook(nullptr);
    SetStockLockTestHook(nullptr);
    ApFixture::TearDown();
  }

  static bool openAll(CQVData& d) {
    for (DATA4* (*use)(CQVData&) :
         {&UseSTMAS, &UseSTLOC, &UseSTCRD, &UseISACC, &UseSTBOM, &UseARMAS, &UseARBAL, &UseARTRN, &UseISVAT,
          &UseGLJNL, &UseGLJNLIT, &UseGLACC, &UseISRUN, &UseOESO, &UseOESOIT, &UseARRCPIT, &UseARTRNRM,
          &UseAPMAS, &UseAPBAL, &UseAPTRN, &UseAPRCPIT, &UsePOPR, &UsePOPRIT})
      if (use(d) == nullptr) return false;
    OpenStockClones(&d);
    OpenApClones(&d, true);
    return true;
  }

  // The buyer's credit purchase RR0000002 from V1, its header appended
  // as its window appends it.
  static bool header(CQVData& d) {
    DATA4* docs = d.APTRN_data;
    d4blank(docs);
    APTRN_FLD* f = GetFldAPTRN(d);
    f4assign(f->rectyp, "3");
    f4assign(f->docnum, "RR0000002");
    f4assign(f->docdat, kDate);
    f4assign(f->supcod, "V1");
    f4assign(f->flgvat, "2");
    f4assignDouble(f->vatrat, 7);
    f4assign(f->srv_vattyp, "-");
    f4assign(f->pvatprorat, "-");
    f4assign(f->docstat, "N");
    f4assign(f->bilref, "~");
    StampAptrnUser(&d);
    return AppendApDocumentHeader(&d, "RR") == 1;
  }

  // The dead program's sale, IV0000001 of 3 units at 150.00, as one save.
  // 0 when it was kept.
  int sell() {
    if (OpenCompanyData(&db) != 0 || !openAll(db)) return 3;
    return SellThreeAsOneSave(db, kDate);
  }

  // The buyer's line, 4 units at 80.00 (below the average of 100.00), typed
  // and put on its card as the line grid does, then the lines ended; a save
  // refused because a dead save was put back under it goes again, as the
  // user would.
  bool buy() {
    if (!openAll(db)) return false;
    auto again = [&](auto step) {
      for (int tries = 0; tries < 3; ++tries) {
        messages.boxes.clear();
        if (step()) return true;
        const auto shown = messages.numbers();
        if (std::find(shown.begin(), shown.end(), 9941) == shown.end()) return false;
      }
      return false;
    };
    SelectAPTRN1(db);
    if (d4seek(db.APTRN_data, PadText("RR0000002", 12).c_str()) != 0) return false;
    const long doc = d4recNo(db.APTRN_data);
    SelectAPMAS1(db);
    if (d4seek(db.APMAS_data, PadText("V1", 10).c_str()) != 0 || LockSupplierBalance(&db) != 1) return false;
    const bool bought =
        again([&] {
          if (d4go(db.APTRN_data, doc) != 0) return false;
          SelectSTMAS1(db);
          if (d4seek(db.STMAS_data, PadText("A1", 20).c_str()) != 0) return false;
          ApLineEdit edit;
          StartApLine(&db, kApCreditPurchase, edit, "01");
          STCRD_FLD* s = GetFldSTCRD(db);
          f4assign(s->stkcod, "A1");
          f4assign(s->loccod, "01");
          f4assign(s->tqucod, "PC");
          f4assignDouble(s->tfactor, 1);
          f4assign(s->vatcod, "1");
          f4assignDouble(s->trnqty, 4);
          f4assignDouble(s->unitpr, 80);
          f4assignDouble(s->trnval, 320);
          if (AddApLine(&db, kApCreditPurchase) != 1) return false;
          LedgerSave save(&db);
          if (save.scope().Append(db.STCRD_data) != 0) save.Fail();
          if (!save.failed() && ApplyApStockLineOfDocument(&db, kCardAdd, 1) != 0) save.Fail();
          return save.Commit() == 1;
        }) &&
        again([&] {
          if (d4go(db.APTRN_data, doc) != 0) return false;
          ApDocSnapshot fresh;
          fresh.vatRate = 7;
          return EndApLines(&db, kApCreditPurchase, fresh) == 1;
        });
    UnlockSupplierBalance(&db);
    d4unlock(db.APTRN_data);
    return bought;
  }

  // Documents live in the receivables and payables.
  std::set<std::string> documents() {
    std::set<std::string> out;
    for (const char* table : {"ARTRN", "APTRN"}) {
      Writer w;
      DATA4* d = w.open(data() + "/" + table + ".DBF");
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d)) out.insert(f4str(d4field(d, "DOCNUM")));
    }
    return out;
  }

  // Checks the tables against sums of their own records.
  void expectConsistent(bool saleKept) {
    const std::set<std::string> docs = documents();
    EXPECT_EQ(docs.count(PadText("IV0000001", 12)), saleKept ? 1u : 0u);
    EXPECT_EQ(docs.count(PadText("RR0000002", 12)), 1u);
    // Every card line has its document; the item's balances are its card's.
    double qty = 0, value = 0;
    std::map<std::string, int> lines;
    {
      Writer w;
      DATA4* d = w.open(data() + "/STCRD.DBF");
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        if (d4deleted(d)) continue;
        const std::string number = f4str(d4field(d, "DOCNUM"));
        ++lines[number];
        // (The opening receipt of the fixture stands without a document.)
        if (number != PadText("RR0000001", 12))
          EXPECT_EQ(docs.count(number), 1u) << "card line without its document: " << number;
        // Purchases, receipts, returns, transfers and counts in add.
        const bool out = std::string("0123:").find(f4str(d4field(d, "POSOPR"))[0]) == std::string::npos;
        qty += (out ? -1 : 1) * f4double(d4field(d, "XTRNQTY"));
        value += (out ? -1 : 1) * f4double(d4field(d, "XTRNVAL"));
      }
    }
    EXPECT_EQ(lines[PadText("IV0000001", 12)], saleKept ? 1 : 0);
    EXPECT_EQ(lines[PadText("RR0000002", 12)], 1);
    EXPECT_NEAR(qty, saleKept ? 11 : 14, 1e-6);
    const auto item = itemFields("A1", {"TOTBAL", "TOTVAL"});
    EXPECT_NEAR(item.at("TOTBAL"), qty, 1e-6);
    EXPECT_NEAR(item.at("TOTVAL"), value, 0.005);
    EXPECT_NEAR(locField("A1", "01", "LOCBAL"), qty, 1e-6);
    // Every voucher balances, and every voucher line has its voucher.
    ExpectEveryVoucherBalanced(data());
    EXPECT_NEAR(number("ARMAS", "ARMAS1", "C001", "BALANCE"), saleKept ? 481.5 : 0, 0.005);
    EXPECT_NEAR(number("APMAS", "APMAS1", "V1", "BALANCE"), 342.4, 0.005);
  }

  // The undo files holding a save recovery would put back.
  std::vector<std::string> undoFiles() {
    std::vector<std::string> out;
    for (const std::string& path : UnfinishedSaves(data().c_str())) out.push_back(fs::path(path).filename().string());
    return out;
  }
};

void killSeller();

// The buyer's lock-wait window: the other program dies while it is
// open (a program the user left hanging, ended).
class KillingLockWait : public LockWaitPresenter {
 public:
  void open(void*, const char*, long) override { killSeller(); }
  void nextAttempt(int n) override { attempts = n; }
  bool isCancelled() override { return attempts > 2000; }
  void close() override {}
  void beep() override {}
  void pause(int) override { usleep(500); }
  int attempts = 0;
};

int g_stopAt = 0;
int g_written = 0;
int g_readyFd = -1;
pid_t g_seller = 0;

void killSeller() {
  if (g_seller <= 0) return;
  kill(g_seller, SIGKILL);
  waitpid(g_seller, nullptr, 0);
  g_seller = 0;
}

// The kill points run in parts at once (support/shards.h).
constexpr int kSaleKillParts = 4;

TEST_P(DeadSaveProcessTest, ASaleKilledAtEveryWriteWhileAnotherProgramBuysTheItemLeavesNoPartOfItBehind) {
  const auto files = CompanyFixture::snapshot(data());
  // The sale's writes, counted in a program that finishes it.
  int counted[2];
  ASSERT_EQ(pipe(counted), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SetWriteScopeTestHook([](int, WriteScopeStage s) {
      if (s == WriteScopeStage::AfterChange) ++g_written;
      return 0;
    });
    const int rc = sell();
    _exit(rc == 0 && write(counted[1], &g_written, sizeof g_written) == sizeof g_written ? 0 : 10 + rc);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  int writes = 0;
  ASSERT_EQ(read(counted[0], &writes, sizeof writes), static_cast<ssize_t>(sizeof writes));
  close(counted[0]);
  close(counted[1]);
  ASSERT_GE(writes, 5);

  const std::vector<int> share = ShareOfCases(writes, GetParam(), kSaleKillParts);
  ASSERT_FALSE(share.empty());
  std::cout << ShareLine(share, writes, GetParam(), kSaleKillParts) << '\n';
  for (int at : share) {
    const int n = at + 1;
    SCOPED_TRACE("sale stopped after write " + std::to_string(n) + " of " + std::to_string(writes));
    CloseAllTables(&db);
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    g_seller = fork();
    ASSERT_GE(g_seller, 0);
    if (g_seller == 0) {
      close(ready[0]);
      // Killed by the test; ends by itself should the test stop first.
      alarm(300);
      g_readyFd = ready[1];
      g_stopAt = n;
      g_written = 0;
      // Stops holding what it locked, as a program the user left hanging.
      SetWriteScopeTestHook([](int, WriteScopeStage s) {
        if (s == WriteScopeStage::AfterChange && ++g_written == g_stopAt) {
          char c = 'r';
          if (write(g_readyFd, &c, 1) != 1) _exit(2);
          for (;;) pause();
        }
        return 0;
      });
      _exit(sell());
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);

    // The seller dies while the buyer waits for the item it holds: the
    // buyer's card pass then meets what the dead sale wrote.
    ASSERT_EQ(OpenCompanyData(&db), 0);
    SetStockLockTestHook([](int) {
      killSeller();
      return 0;
    });
    KillingLockWait window;
    SetLockWaitPresenter(&window);
    const bool bought = buy();
    SetLockWaitPresenter(&lockWait);
    SetStockLockTestHook(nullptr);
    killSeller();
    ASSERT_TRUE(bought) << ::testing::PrintToString(messages.numbers());
    CloseAllTables(&db);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    CloseAllTables(&db);
    EXPECT_TRUE(undoFiles().empty()) << ::testing::PrintToString(undoFiles());
    expectConsistent(false);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, DeadSaveProcessTest, ShardNumbers(kSaleKillParts));

}  // namespace
}  // namespace qvtest
