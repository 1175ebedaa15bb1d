// The journal comparison over a company whose receivable documents were
// posted through the posting routines (a stand-in for the documents' own
// saves, reached through the pass hook as the program's would be): nothing
// to report, then each kind of tampering named by its code; the capture's
// image against the stored one; the re-post mending a tampered journal.
#include "ledger/jnlcompare.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "ledger/bank.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "ledger_fixture.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_isfld.h"
#include "qvtable_isvat.h"
namespace qvtest {
namespace {

// The last report text the comparison handed to the viewer, and how many times it was called.
// run() clears the text but not the count, so a test that runs twice counts views over both runs
// unless it sets g_viewed back to 0 itself.
std::string g_report;
int g_viewed = 0;
void Viewer(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  g_report = s.str();
  ++g_viewed;
}

// The receivables' save as the pass reaches it.
int PostReceivable(CQVData* db, CompareModule, int type, int mode) { return PostArVoucher(db, mode, type); }

// A test first posts documents with sale() or company(), which leaves a journal that agrees with
// them, then edits the files behind the program's back and calls run(). The outcome is read from
// the message boxes, g_viewed and g_report.
class JournalCompareTest : public LedgerFixture {
 public:
  // The base comes first because it sets up the company folder the records go into. Customer C001
  // and the prefixes IV and HS must exist before sale(), which seeks both. The date range covers
  // 2026 and 2027 and every receivable kind is on, so no test document is left out by the options.
  void SetUp() override {
    LedgerFixture::SetUp();
    appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C001"}, {"CUSNAM", "Khun A"}, {"ACCNUM", "1200"}});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "AR"}, {"PREFIX", "IV"}, {"JNLTYP", "03"}});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "AR"}, {"PREFIX", "HS"}, {"JNLTYP", "03"}});
    SetDocumentPostingHook(CompareModule::Receivables, &PostReceivable);
    SetCompareReportViewer(&Viewer);
    g_report.clear();
    g_viewed = 0;
    CompareOptions o;
    o.from = "20260101";
    o.to = "20271231";
    for (bool& b : o.receivables) b = true;
    SetCompareOptions(o);
    SetSessionUser("ADMIN", 9, 'E');
  }
  // The hook, the viewer and the capture outlive the fixture object, so they are dropped here,
  // before the base closes down. EndCapture also covers a test that left early between
  // StartCapture and its own EndCapture.
  void TearDown() override {
    SetDocumentPostingHook(CompareModule::Receivables, nullptr);
    SetCompareReportViewer(nullptr);
    EndCapture();
    LedgerFixture::TearDown();
  }

  // A credit sale ('3', type 15) or a cash sale ('1', type 0), posted as its save would.
  void sale(const std::string& number, const std::string& date, double net, char kind = '3') {
    // VAT at 7 percent, rounded to two decimals: net 100 gives 700 / 100 = 7.00, and net 33.33
    // gives 233.31, rounded to 233, so 2.33.
    const double vat = std::round(net * 7) / 100;
    appendRecord(data() + "/ARTRN.DBF", {{"RECTYP", std::string(1, kind)}, {"DOCNUM", number}, {"DOCDAT", date},
                                         {"CUSCOD", "C001"}, {"DOCSTAT", "N"}, {"NETVAL", std::to_string(net)},
                                         {"VATAMT", std::to_string(vat)}, {"NETAMT", std::to_string(net + vat)},
                                         {"CSHRCV", std::to_string(net + vat)}});
    // The posting call is given no document number, so it works from the records the tables stand
    // on. The document, its running number (found by the first two letters, such as IV) and the
    // customer must all be positioned before the save begins.
    DATA4* d = SelectARTRN1(db);
    ASSERT_EQ(d4seek(d, PadText(number, 12).c_str()), 0);
    ASSERT_EQ(SeekRunningNumber(&db, number.substr(0, 2).c_str(), nullptr), 0);
    d4seek(SelectARMAS1(db), PadText("C001", 10).c_str());
    LedgerSave save(&db);
    const int type = kind == '3' ? 15 : 0;
    // The old voucher is removed before the lines are merged in, the same order a re-post has to
    // follow. Both steps belong to one LedgerSave, so they are committed together.
    PostReceivable(&db, CompareModule::Receivables, type, kJournalDelete);
    PostReceivable(&db, CompareModule::Receivables, type, kJournalMerge);
    ASSERT_EQ(save.Commit(), 1);
  }
  // Every third document, starting with the first, is a cash sale: HS2600001, IV2600002,
  // IV2600003, HS2600004 and so on. Tests name these vouchers directly, so the pattern must not
  // change. Days stop at 28 to be valid in every month, and net amounts run from 0.01 to
  // 10,000.00.
  void company(int documents, unsigned seed = 7) {
    std::mt19937 rng(seed);
    for (int i = 0; i < documents; ++i) {
      char number[16], date[16];
      std::snprintf(number, sizeof number, "%s26%05d", i % 3 ? "IV" : "HS", i + 1);
      std::snprintf(date, sizeof date, "2026%02d%02d", 1 + static_cast<int>(rng() % 6), 1 + static_cast<int>(rng() % 28));
      sale(number, date, (1 + rng() % 1000000) / 100.0, i % 3 ? '3' : '1');
    }
  }
  // Rewrites GLJNLIT lines of a voucher through an engine of its own.
  template <typename Change>
  void tamper(const std::string& number, Change change) {
    // Only the first undeleted line of the voucher is changed, and the callback must write the
    // record itself with d4write. VOUCHER is compared with the number padded to 12 because the
    // field's text includes its trailing blanks.
    Writer w;
    DATA4* d = w.open(data() + "/GLJNLIT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "VOUCHER"))) == PadText(number, 12)) {
        change(d);
        return;
      }
    // Reached when no line matched, so a tampering that changed nothing cannot go unnoticed. FAIL
    // leaves only this function; the calling test carries on.
    FAIL() << number;
  }
  int run() {
    messages.boxes.clear();
    g_report.clear();
    return RunJournalCompare(&db, nullptr);
  }
  // Both halves matter: no report was shown since g_viewed was last zeroed, and the run gave
  // exactly one message. A further box, such as the one for a locked period, makes this false.
  bool nothingFound() {
    return g_viewed == 0 && messages.numbers() == std::vector<int>{kMsgCompareNothingFound};
  }
};

// Sixty documents make 20 cash sales and 40 credit sales, so both posting types are compared.
TEST_F(JournalCompareTest, AGeneratedCompanyComparesEqual) {
  company(60);
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(nothingFound()) << g_report;
}

// One way of spoiling the company and what the comparison must say about it. The tolerance flag is
// copied into accountTolerance just before the run.
struct TamperCase {
  const char* name;
  std::function<void(JournalCompareTest&)> change;
  const char* code;  // null: passes
  bool tolerance = false;
};

TEST_F(JournalCompareTest, EachTamperingIsReportedByItsCode) {
  const std::vector<TamperCase> cases = {
      {"a changed amount", [](JournalCompareTest& t) {
         t.tamper("IV2600002", [](DATA4* d) { f4assignDouble(d4field(d, "AMOUNT"), f4double(d4field(d, "AMOUNT")) + 1); d4write(d, d4recNo(d), 1); });
       }, "ERR: AMT"},
      {"a deleted line", [](JournalCompareTest& t) {
         t.tamper("IV2600002", [](DATA4* d) { d4delete(d); d4write(d, d4recNo(d), 1); });
       }, "ERR: ALL"},
      {"an account renamed in the journal form", [](JournalCompareTest& t) {
         // The old account is kept in PREVACC while ACCNUM changes. This case and the next make
         // the same edit, so the tolerance option alone decides between ERR: ACC and no report.
         t.tamper("IV2600002", [](DATA4* d) {
           f4assign(d4field(d, "PREVACC"), f4str(d4field(d, "ACCNUM")));
           f4assign(d4field(d, "ACCNUM"), "1300");
           d4write(d, d4recNo(d), 1);
         });
       }, "ERR: ACC"},
      {"the renamed account passes with the tolerance", [](JournalCompareTest& t) {
         t.tamper("IV2600002", [](DATA4* d) {
           f4assign(d4field(d, "PREVACC"), f4str(d4field(d, "ACCNUM")));
           f4assign(d4field(d, "ACCNUM"), "1300");
           d4write(d, d4recNo(d), 1);
         });
       }, nullptr, true},
      {"a cancelled document whose voucher is live", [](JournalCompareTest& t) {
         // Here the document is changed and the journal left alone: ARTRN says cancelled while the
         // voucher still has its lines.
         Writer w;
         DATA4* d = w.open(t.data() + "/ARTRN.DBF");
         for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
           if (std::string(f4str(d4field(d, "DOCNUM"))) == PadText("IV2600002", 12)) {
             f4assign(d4field(d, "DOCSTAT"), "C");
             d4write(d, d4recNo(d), 1);
           }
       }, "Canceled"},
  };
  for (const TamperCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an untouched company, so the fixture is taken down and built again by hand.
    // The calls stay balanced: the framework's own SetUp precedes the first TearDown here, and its
    // TearDown follows the last SetUp.
    TearDown();
    SetUp();
    company(6);
    c.change(*this);
    // The options are read after SetUp, which resets them; a tolerance set earlier would be lost.
    CompareOptions o = GetCompareOptions();
    o.accountTolerance = c.tolerance;
    SetCompareOptions(o);
    ASSERT_EQ(run(), 0);
    if (c.code == nullptr) {
      EXPECT_TRUE(nothingFound()) << g_report;
    } else {
      EXPECT_EQ(g_viewed, 1);
      EXPECT_NE(g_report.find(c.code), std::string::npos) << g_report;
      EXPECT_NE(g_report.find("IV2600002"), std::string::npos);
      // IV2600003 was posted in the same way and not touched, so finding it would mean the report
      // takes in vouchers that agree.
      EXPECT_EQ(g_report.find("IV2600003"), std::string::npos) << "only the tampered voucher";
    }
  }
}

TEST_F(JournalCompareTest, TheReportOfOneDifferenceReadsAsExpected) {
  sale("IV2600001", "20260310", 100);
  // The sale posts 107.00 to account 1200 against 7.00 and 100.00. The first stored line is the
  // one for 1200, so the stored image shows 50.00 where the captured one shows 107.00, and the
  // other two lines agree.
  tamper("IV2600001", [](DATA4* d) { f4assignDouble(d4field(d, "AMOUNT"), 50); d4write(d, d4recNo(d), 1); });
  ASSERT_EQ(run(), 0);
  // When the text is not found, npos + 1 wraps round to 0, which is what the next check tests for.
  // Otherwise the 1 skips the newline, and the body starts at ERR.
  const size_t at = g_report.find("\nERR: ") + 1;
  ASSERT_NE(at, 0u) << g_report;
  const std::string body = g_report.substr(at, g_report.find(MessageText(MessageFileKind::Application, kMsgCompareEnd)) - at);
  // The stored and captured images side by side, sorted by side and amount.
  const std::string expected =
      "ERR: AMT\n"
      "Book: 03 IV2600001    20260310                       \n"
      "Book: 03 IV2600001    20260310\n"
      "\n"
      "1200                          50.00                  1200                         107.00               \n"
      "L110                                          7.00   L110                                          7.00\n"
      "L112                                        100.00   L112                                        100.00\n"
      "\n";
  EXPECT_EQ(body, expected);
}

TEST_F(JournalCompareTest, LockedPeriodsAreSkippedWithOneMessage) {
  sale("IV2600001", "20260310", 100);
  sale("IV2600002", "20260311", 200);
  sale("IV2600003", "20260410", 300);
  // The spoiled voucher is dated in March, the period locked below, so its difference must not be
  // reported. Two March documents must still give a single lock message, while the April sale is
  // compared as usual.
  tamper("IV2600001", [](DATA4* d) { f4assignDouble(d4field(d, "AMOUNT"), 1); d4write(d, d4recNo(d), 1); });
  {
    Writer w;
    DATA4* d = w.open(data() + "/ISPRD.DBF");
    d4top(d);
    f4assign(d4field(d, "LOCK3"), "Y");
    d4write(d, d4recNo(d), 1);
  }
  // The lock was written to the file by a separate engine, so the period table the program already
  // holds has to be read again before the run can see it.
  ReloadPeriodTable(&qv);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgComparePeriodLocked, kMsgCompareNothingFound}));
}

TEST_F(JournalCompareTest, CapturedImageOfRandomPostingsEqualsTheStoredOne) {
  std::mt19937 rng(99);
  const char* accounts[] = {"1100", "1200", "1300", "2100", "4200", "5100"};
  for (int voucher = 0; voucher < 40; ++voucher) {
    const std::string number = "RV" + std::to_string(100000 + voucher);
    std::vector<std::vector<JournalLine>> calls;
    for (int c = 0, n = 1 + static_cast<int>(rng() % 3); c < n; ++c) {
      std::vector<JournalLine> lines;
      for (int l = 0, m = 1 + static_cast<int>(rng() % 6); l < m; ++l) {
        // Amounts run from -500.00 to 1,500.00 in steps of 0.01: the draw is 0 to 200000, less
        // 50000, divided by 100. The subtraction is done unsigned, and the cast to int brings the
        // negative values back.
        double a = static_cast<int>(rng() % 200001 - 50000) / 100.0;
        lines.push_back(L(accounts[rng() % 6], rng() % 2 ? "D1" : "", rng() % 2 ? '0' : '1', a));
      }
      // A voucher gets one to three merge calls of one to six lines each. With up to 18 lines over
      // six accounts, the same account often comes up again, within a call and across calls.
      calls.push_back(lines);
    }
    // The save: delete, then merges.
    {
      LedgerSave save(&db);
      post(2, number.c_str(), "20260315", {});
      for (auto& lines : calls) post(3, number.c_str(), "20260315", lines);
      ASSERT_EQ(save.Commit(), 1);
    }
    // The same delete and merges are repeated under capture once the stored voucher is committed,
    // so both images come from identical calls. The capture ends inside the loop to keep it away
    // from the next voucher's real save.
    StartCapture(&db);
    post(2, number.c_str(), "20260315", {});
    for (auto& lines : calls) post(3, number.c_str(), "20260315", lines);
    std::string report;
    EXPECT_EQ(CompareCapturedVoucher(&db, number.c_str(), &report), 0) << report;
    EndCapture();
  }
}

TEST_F(JournalCompareTest, TheRepostKeepsAConsistentJournalAndMendsATamperedOne) {
  company(30);
  // Voucher numbers come from the undeleted GLJNL headers and the lines from linesOf, so a voucher
  // gained or lost shows up as a difference just as a changed line does.
  auto journal = [&] {
    std::map<std::string, std::vector<StoredJournalLine>> all;
    Writer w;
    DATA4* d = w.open(data() + "/GLJNL.DBF");
    std::vector<std::string> numbers;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) numbers.push_back(f4str(d4field(d, "VOUCHER")));
    for (const auto& n : numbers) all[n] = linesOf(n);
    return all;
  };
  const auto before = journal();
  ASSERT_EQ(RepostJournalByModules(&db, nullptr), 0);
  EXPECT_EQ(journal(), before);

  tamper("IV2600002", [](DATA4* d) { f4assignDouble(d4field(d, "AMOUNT"), 1); d4write(d, d4recNo(d), 1); });
  tamper("HS2600004", [](DATA4* d) { d4delete(d); d4write(d, d4recNo(d), 1); });
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(g_viewed, 1);
  // run() leaves the view count alone, so it is zeroed here for the nothingFound() check after the
  // re-post.
  g_viewed = 0;
  ASSERT_EQ(RepostJournalByModules(&db, nullptr), 0);
  EXPECT_EQ(journal(), before);
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(nothingFound()) << g_report;

  // A stop ends the run at once and answers -1.
  CompareProgress stop;
  stop.stopRequested = [] { return true; };
  EXPECT_EQ(RepostJournalByModules(&db, &stop), -1);
  EXPECT_EQ(RunJournalCompare(&db, &stop), -1);
}

TEST_F(JournalCompareTest, DefaultsAreSetOnceAfterARequest) {
  DATA4* d = UseISFLD(db);
  ASSERT_NE(d, nullptr);
  SetWorkingDate("20260415");
  RequestCompareDefaults();
  SetCompareDefaults(&db);
  EXPECT_EQ(std::string(f4str(d4field(d, "DATE1"))), "20260401");
  EXPECT_EQ(std::string(f4str(d4field(d, "DATE2"))), "20260430");
  EXPECT_EQ(f4str(d4field(d, "ARIV"))[0], 'Y');
  EXPECT_EQ(f4str(d4field(d, "STCA"))[0], 'Y');
  EXPECT_EQ(f4str(d4field(d, "IGNOREUSER"))[0], 'N');
  // A choice that differs from the default shows whether the second call writes the defaults
  // again. ARIV is read into receivables[2], so that flag turns false while its neighbour [1]
  // stays true.
  f4assign(d4field(d, "ARIV"), "N");
  SetCompareDefaults(&db);  // not asked again: the choice stays
  ReadCompareOptions(&db);
  EXPECT_FALSE(GetCompareOptions().receivables[2]);
  EXPECT_TRUE(GetCompareOptions().receivables[1]);
  EXPECT_FALSE(GetCompareOptions().accountTolerance);
  EXPECT_EQ(GetCompareOptions().from, "20260401");

  // Another company: its first opening offers the defaults again, and so
  // does the first one back in this company.
  const std::string company = is_path;
  for (const std::string folder : {company + "/OTHER", company}) {
    // Only the path changes; the ISFLD record stays the same one. ARIV is set to N each time, so a
    // Y proves the defaults were written again. The last round puts the original path back.
    std::snprintf(is_path, kPathSize, "%s", folder.c_str());
    f4assign(d4field(d, "ARIV"), "N");
    SetCompareDefaults(&db);
    EXPECT_EQ(f4str(d4field(d, "ARIV"))[0], 'Y') << folder;
  }
}

// The re-post failed at each of its writes: it stops there, and every
// voucher is whole, either as it was or as the document posts it.
int g_failAt = 0;
// A nonzero answer makes the write fail. It is given before the change is made, and only for the
// write numbered g_failAt.
int FailAt(int write, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && write == g_failAt; }

TEST_F(JournalCompareTest, ARepostFailedAtAnyWriteLeavesEveryVoucherWhole) {
  company(4);
  auto image = [&] {
    std::map<std::string, std::vector<StoredJournalLine>> all;
    for (const char* n : {"HS2600001", "IV2600002", "IV2600003", "HS2600004"}) all[n] = linesOf(n);
    return all;
  };
  const auto good = image();
  for (const char* n : {"IV2600002", "HS2600004"})
    tamper(n, [](DATA4* d) { f4assignDouble(d4field(d, "AMOUNT"), 1); d4write(d, d4recNo(d), 1); });
  const auto tampered = image();
  // Failed at each write in turn until the re-post makes fewer writes.
  for (g_failAt = 1;; ++g_failAt) {
    SCOPED_TRACE("failed at write " + std::to_string(g_failAt));
    SetWriteScopeTestHook(FailAt);
    const int rc = RepostJournalByModules(&db, nullptr);
    SetWriteScopeTestHook(nullptr);
    for (const auto& [number, lines] : image())
      EXPECT_TRUE(lines == good.at(number) || lines == tampered.at(number)) << number;
    // Success means g_failAt has passed the last write, so nothing was failed. The limit of 100
    // below ends the loop if that never happens.
    if (rc == 0) break;
    EXPECT_EQ(rc, -1);
    ASSERT_LT(g_failAt, 100);
  }
  EXPECT_GT(g_failAt, 5);
  EXPECT_EQ(image(), good);
}

// A credit purchase and its purchase entry: the check lists a stored entry
// that differs from the one the document writes now.
int PostPayable(CQVData* db, CompareModule, int type, int mode) {
  if (mode != kJournalMerge) return PostApVoucher(db, mode, type);
  // The entry filled afresh in the buffer is the one the posting reads.
  DATA4* v = UseISVAT(*db);
  // Filling the entry overwrites the ISVAT record buffer, so its bytes are kept and put back after
  // the posting. Clearing the changed flag then stops the engine from writing the buffer to the
  // file when it moves to another record.
  const std::string before(d4record(v), static_cast<size_t>(d4recWidth(v)));
  FillPurchaseVatRecord(db);
  const int rc = PostApVoucher(db, kJournalMerge, type);
  std::memcpy(d4record(v), before.data(), before.size());
  d4changed(v, 0);
  return rc;
}

TEST_F(JournalCompareTest, APurchaseEntryThatDiffersListsTheOldAndTheNew) {
  appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S001"}, {"SUPNAM", "Supplier"}, {"ACCNUM", "2100"}});
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "AP"}, {"PREFIX", "RR"}, {"JNLTYP", "02"}});
  appendRecord(data() + "/APTRN.DBF", {{"RECTYP", "3"}, {"DOCNUM", "RR2600001"}, {"DOCDAT", "20260310"},
                                       {"SUPCOD", "S001"}, {"DOCSTAT", "N"}, {"FLGVAT", "2"}, {"VATDAT", "20260310"},
                                       {"REFNUM", "INV-1"}, {"NETVAL", "100"}, {"VATAMT", "7"}, {"NETAMT", "107"}});
  SetDocumentPostingHook(CompareModule::Payables, &PostPayable);
  d4seek(SelectAPTRN1(db), PadText("RR2600001", 12).c_str());
  d4seek(SelectAPMAS1(db), PadText("S001", 10).c_str());
  ASSERT_EQ(SeekRunningNumber(&db, "RR", nullptr), 0);
  {
    LedgerSave save(&db);
    // The purchase entry is written between the delete and the merge, all in one save, so the
    // journal and the stored entry come from the same document.
    PostPayable(&db, CompareModule::Payables, 8, kJournalDelete);
    ASSERT_EQ(WritePurchaseVat(&db, -1, nullptr), 1);
    PostPayable(&db, CompareModule::Payables, 8, kJournalMerge);
    ASSERT_EQ(save.Commit(), 1);
  }
  CompareOptions o = GetCompareOptions();
  o.payables[2] = true;  // credit purchases
  o.checkPurchaseVat = true;
  SetCompareOptions(o);
  ASSERT_EQ(run(), 0);
  // The untouched company must pass first; only then can the later report be put down to the
  // edited entry.
  EXPECT_TRUE(nothingFound()) << g_report;

  {
    Writer w;
    DATA4* d = w.open(data() + "/ISVAT.DBF");
    ASSERT_EQ(d4top(d), 0);
    // The stored VAT goes from 7 to 9 while the journal stays as posted, so the entry check alone
    // can find the difference. The 9.00 looked for in the report is the stored figure.
    f4assignDouble(d4field(d, "VAT01"), 9);
    d4write(d, d4recNo(d), 1);
  }
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(g_viewed, 1);
  EXPECT_NE(g_report.find("VATOLD: PRR2600001"), std::string::npos) << g_report;
  EXPECT_NE(g_report.find("   NEW: PRR2600001"), std::string::npos) << g_report;
  EXPECT_NE(g_report.find("9.00"), std::string::npos);
  // The fixture's TearDown clears the receivables hook only, so this test removes the payables
  // hook it set.
  SetDocumentPostingHook(CompareModule::Payables, nullptr);
}

// A deposit slip's fee with its VAT: the bank pass checks the slip's
// purchase entry as the payables pass checks a purchase's.
TEST_F(JournalCompareTest, ADepositSlipsFeeEntryThatDiffersListsTheOldAndTheNew) {
  appendRecord(data() + "/BKMAS.DBF", {{"BNKACC", "01"}, {"BNKNAM", "Bank"}, {"ACCNUM", "1140"}});
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "BQ"}, {"PREFIX", "BQ"}, {"JNLTYP", "02"}});
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "QR"}, {"PREFIX", "QR"}, {"ACCNUM01", "1300"}});
  appendRecord(data() + "/BKTRN.DBF", {{"BKTRNTYP", "QR"}, {"CHQNUM", "QR00000011"}, {"CHQSTAT", "10"},
                                       {"AMOUNT", "3000"}, {"BNKACC", "01"}, {"REFDOC", "BQ2600001"},
                                       {"TRNDAT", "20260305"}});
  appendRecord(data() + "/BKTRNIT.DBF", {{"DOCNUM", "BQ2600001"}, {"CHQNUM", "QR00000011"}});
  // The slip's figures agree: 3000 less the charge of 10 and its VAT of 0.70 leaves 2989.30.
  appendRecord(data() + "/BKTRN.DBF", {{"BKTRNTYP", "BQ"}, {"CHQNUM", "BQ2600001"}, {"CHQSTAT", "10"},
                                       {"AMOUNT", "3000"}, {"CHARGE", "10"}, {"VATAMT", "0.7"},
                                       {"NETAMT", "2989.3"}, {"BNKACC", "01"}, {"TRNDAT", "20260312"},
                                       {"VATDAT", "20260312"}, {"REFNUM", "FEE-1"}, {"NAME", "Bank"}});
  DATA4* bktrn = UseBKTRN(db);
  // The slip was appended after the cheque, so it is the last record of BKTRN, and the calls below
  // work from that position.
  d4go(bktrn, d4recCount(bktrn));
  ASSERT_EQ(SeekRunningNumber(&db, "BQ", nullptr), 0);
  {
    LedgerSave save(&db);
    ASSERT_EQ(PostReceivedCheque(&db), 1);
    ASSERT_EQ(PostDepositSlipCheques(&db), 1);
    ASSERT_EQ(WriteBankVat(&db, 0), 1);
    ASSERT_EQ(save.Commit(), 1);
  }
  CompareOptions o = GetCompareOptions();
  for (bool& b : o.receivables) b = false;
  o.bank[0] = true;  // received cheques and deposit slips
  o.checkPurchaseVat = true;
  SetCompareOptions(o);
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(nothingFound()) << g_report << ::testing::PrintToString(messages.numbers());

  {
    Writer w;
    DATA4* d = w.open(data() + "/ISVAT.DBF");
    ASSERT_EQ(d4top(d), 0);
    f4assignDouble(d4field(d, "VAT01"), 9);
    d4write(d, d4recNo(d), 1);
  }
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(g_viewed, 1);
  EXPECT_NE(g_report.find("VATOLD: PBQ2600001"), std::string::npos) << g_report;
  EXPECT_NE(g_report.find("   NEW: PBQ2600001"), std::string::npos) << g_report;
  EXPECT_NE(g_report.find("0.70"), std::string::npos) << g_report;

  // Without the check the same company reports nothing.
  o.checkPurchaseVat = false;
  SetCompareOptions(o);
  g_viewed = 0;
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(nothingFound()) << g_report;
}

// The re-post killed at each of its writes in a program of its own: after
// the next opening every voucher is whole, as it was or as the document
// posts it, and a second re-post finishes the job.
TEST_F(JournalCompareTest, ARepostKilledAtAnyWriteLeavesEveryVoucherWhole) {
  company(3);
  const std::vector<std::string> numbers = {"HS2600001", "IV2600002", "IV2600003"};
  auto image = [&] {
    std::map<std::string, std::vector<StoredJournalLine>> all;
    for (const std::string& n : numbers) all[n] = linesOf(n);
    return all;
  };
  const auto good = image();
  for (const char* n : {"IV2600002", "IV2600003"})
    tamper(n, [](DATA4* d) { f4assignDouble(d4field(d, "AMOUNT"), 1); d4write(d, d4recNo(d), 1); });
  const auto tampered = image();
  // The tables are closed before the snapshot so that the files hold everything written so far.
  // These bytes are the common starting point of every round.
  CloseAllTables(&db);
  const auto files = snapshot(data());
  // The hook is a lambda without captures and cannot reach locals, hence the static. It is zeroed
  // separately because a static keeps its value if the test is repeated in one process.
  static int writes = 0;
  writes = 0;
  ASSERT_EQ(OpenCompanyData(&db), 0);
  // A trial run that fails nothing and notes the highest write number, which tells the loop below
  // how many writes there are to be killed at.
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  ASSERT_EQ(RepostJournalByModules(&db, nullptr), 0);
  SetWriteScopeTestHook(nullptr);
  const int total = writes;
  ASSERT_GT(total, 2);
  for (int n = 1; n <= total; ++n) {
    for (WriteScopeStage stage : {WriteScopeStage::BeforeChange, WriteScopeStage::AfterChange}) {
      SCOPED_TRACE("killed at write " + std::to_string(n));
      CloseAllTables(&db);
      // Files that are not in the snapshot, such as any a killed run left behind, are removed
      // before the rest are written back. Otherwise one round could affect the next opening.
      for (const auto& entry : std::filesystem::directory_iterator(data()))
        if (!files.count(entry.path().filename().string())) std::filesystem::remove(entry.path());
      for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
      ASSERT_EQ(OpenCompanyData(&db), 0);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        static int killAt;
        static WriteScopeStage killStage;
        killAt = n;
        killStage = stage;
        SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int {
          // SIGKILL cannot be caught, so the child ends with no destructors, no flushing and no
          // closing of tables.
          if (w == killAt && s == killStage) kill(getpid(), SIGKILL);
          return 0;
        });
        // Reached only if the kill never came. _exit keeps the child from running the parent's
        // test cleanup, and a normal exit with 3 or 4 then fails the WIFSIGNALED check.
        _exit(RepostJournalByModules(&db, nullptr) == 0 ? 3 : 4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      // The parent opened its tables before the fork and knows nothing of the child's writes. It
      // closes and opens them again so that the images are read from what the child left on disk.
      CloseAllTables(&db);
      ASSERT_EQ(OpenCompanyData(&db), 0);
      for (const auto& [number, lines] : image())
        EXPECT_TRUE(lines == good.at(number) || lines == tampered.at(number)) << number;
      ASSERT_EQ(RepostJournalByModules(&db, nullptr), 0);
      EXPECT_EQ(image(), good);
    }
  }
}

}  // namespace
}  // namespace qvtest
