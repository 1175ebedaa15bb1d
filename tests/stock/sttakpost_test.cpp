// The physical count: a worksheet made twice adds no line, a replacement
// removes only the lines of its ranges; the count rule over packs and loose
// units; the posting of the differences into one count document per
// location and date, its 999th line ending it, a stopped run finished by a
// second one, a count equal to the book posted as ':' with nothing; a line
// taken back; a line's posting all or nothing at every write.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <set>
#include <vector>

#include "data/killed_writes.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_stloc.h"
#include "qvtable_sttak.h"
#include "qvtable_sttrn.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "stock/stockio.h"
#include "stock/sttakpost.h"
#include "stock_fixture.h"
#include "support/processes.h"

namespace qvtest {
namespace {

class PhysicalCountTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "TK"}, {"DOCNUM", "0000001"}});
    setUpCompany();
    ASSERT_NE(UseSTTAK(db), nullptr);
    ASSERT_NE(UseSTTRN(db), nullptr);
    ASSERT_NE(UseISRUN(db), nullptr);
  }
  void reopen() {
    openStock();
    ASSERT_NE(UseSTTAK(db), nullptr);
    ASSERT_NE(UseSTTRN(db), nullptr);
    ASSERT_NE(UseISRUN(db), nullptr);
  }

  int generate(bool replace = false, CountRange r = {}) {
    WorksheetConditions c;
    c.range = r;
    c.countDate = "20260331";
    c.replace = replace;
    return GenerateCountWorksheet(&db, c);
  }
  // The worksheet's lines: "location item state total".
  std::vector<std::string> worksheet() {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/STTAK.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      char buf[96];
      std::snprintf(buf, sizeof buf, "%s %s %s %g", Trim(f4str(d4field(d, "LOCCOD"))).c_str(),
                    Trim(f4str(d4field(d, "STKCOD"))).c_str(), f4str(d4field(d, "TAKFLG")),
                    f4double(d4field(d, "TOTQTY")));
      out.push_back(buf);
    }
    return out;
  }
  // Counts item at location: packs of the second unit and loose units.
  void count(const std::string& location, const std::string& item, double packs, double loose) {
    DATA4* d = db.STTAK_data;
    d4tagSelect(d, d4tag(d, "STTAK1"));
    ASSERT_EQ(d4seek(d, (PadText(location, 4) + PadText(item, 20)).c_str()), 0);
    f4assignDouble(d4field(d, "CTAKQTY"), packs);
    f4assignDouble(d4field(d, "TAKQTY"), loose);
    ASSERT_EQ(ApplyCountLineRule(&db), 0);
    ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
    d4unlock(d);
  }
  int post(CountPosting& p) {
    p.db = &db;
    return PostPhysicalCount(p);
  }
  // Count documents: "number location total lines".
  std::vector<std::string> countDocuments() {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/STTRN.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      char buf[96];
      std::snprintf(buf, sizeof buf, "%s %s %.2f %g", Trim(f4str(d4field(d, "DOCNUM"))).c_str(),
                    Trim(f4str(d4field(d, "LOCCOD"))).c_str(), f4double(d4field(d, "TRNVAL")),
                    f4double(d4field(d, "NXTSEQ")));
      out.push_back(buf);
    }
    return out;
  }
  // Each posted count line has its card line, and each document's total is
  // the sum of its lines.
  void expectLinesAndTotalsAgree() {
    Writer w;
    DATA4* cards = w.open(data() + "/STCRD.DBF");
    std::map<std::string, double> sums;
    std::set<std::string> keys;
    for (int rc = d4top(cards); rc == 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
      if (d4deleted(cards)) continue;
      const std::string doc = f4str(d4field(cards, "DOCNUM"));
      if (doc.rfind("TK", 0) != 0) continue;
      sums[doc] += f4double(d4field(cards, "TRNVAL"));
      keys.insert(doc + f4str(d4field(cards, "SEQNUM")));
    }
    Writer w2;
    DATA4* lines = w2.open(data() + "/STTAK.DBF");
    for (int rc = d4top(lines); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
      if (!d4deleted(lines) && f4str(d4field(lines, "TAKFLG"))[0] == '6') {
        EXPECT_EQ(keys.count(std::string(f4str(d4field(lines, "DOCNUM"))) + f4str(d4field(lines, "SEQNUM"))), 1u);
      }
    }
    Writer w3;
    DATA4* docs = w3.open(data() + "/STTRN.DBF");
    for (int rc = d4top(docs); rc == 0 && !d4eof(docs); rc = d4skip(docs, 1)) {
      if (!d4deleted(docs)) {
        EXPECT_NEAR(f4double(d4field(docs, "TRNVAL")), sums[f4str(d4field(docs, "DOCNUM"))], 0.005);
      }
    }
  }
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

// A second generation adds nothing; a replacement of one location's range
// leaves the other location's counted line alone; a set is never counted.
TEST_F(PhysicalCountTest, WorksheetGenerationAndReplacement) {
  addItem("A", "AVG", {{"CQUCOD", "BX"}, {"CFACTOR", "12"}}, {"01", "02"});
  addItem("B", "AVG", {}, {"01"});
  addItem("S", "AVG", {{"STKTYP", "1"}}, {"01"});
  EXPECT_EQ(generate(), 3);
  EXPECT_EQ(generate(), 0);
  EXPECT_EQ(worksheet(), (std::vector<std::string>{"01 A 1 -1", "01 B 1 -1", "02 A 1 -1"}));
  count("02", "A", 1, 0);
  EXPECT_EQ(generate(true, {"01", "01", "", ""}), 2);
  EXPECT_EQ(worksheet(), (std::vector<std::string>{"02 A 3 12", "01 A 1 -1", "01 B 1 -1"}));
}

// Packs times their factor plus loose units; either alone; nothing counted
// turns the line back to '1'; a posted line is refused.
TEST_F(PhysicalCountTest, TheCountRule) {
  addItem("A", "AVG", {{"CQUCOD", "BX"}, {"CFACTOR", "12"}});
  ASSERT_EQ(generate(), 1);
  struct Case {
    double packs, loose;
    const char* line;
  };
  for (const Case& c : {Case{2, 5, "01 A 3 29"}, Case{-1, 5, "01 A 3 5"}, Case{3, -1, "01 A 3 36"},
                        Case{-1, -1, "01 A 1 -1"}}) {
    SCOPED_TRACE(c.line);
    count("01", "A", c.packs, c.loose);
    EXPECT_EQ(worksheet(), std::vector<std::string>{c.line});
  }
  f4assignChar(d4field(db.STTAK_data, "TAKFLG"), '6');
  f4assignDouble(d4field(db.STTAK_data, "TAKQTY"), 4);
  messages.boxes.clear();
  EXPECT_EQ(ApplyCountLineRule(&db), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgCountPostedLine});
}

// Two locations give two documents; the differences reach the cards and
// balances; a count equal to the book is a ':' line of nothing; a line
// taken back leaves the card as before it.
TEST_F(PhysicalCountTest, PostingByLocationAndTakingBack) {
  addItem("A", "AVG", {{"STNPR", "5"}}, {"01", "02"});
  addItem("B", "AVG", {{"STNPR", "2"}}, {"01"});
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  ASSERT_EQ(addLine("B", "RR2", "20260301", '0', 4, 8), 0);
  ASSERT_EQ(generate(), 3);
  count("01", "A", -1, 7);   // 3 short
  count("02", "A", -1, 2);   // 2 found
  count("01", "B", -1, 4);   // as the book
  CountPosting p;
  ASSERT_EQ(post(p), 1);
  EXPECT_EQ(p.posted, 3);
  EXPECT_EQ(countDocuments().size(), 2u);
  EXPECT_EQ(worksheet(), (std::vector<std::string>{"01 A 6 7", "01 B 6 4", "02 A 6 2"}));
  EXPECT_NEAR(locField("A", "01", "LOCBAL"), 7, 1e-9);
  EXPECT_NEAR(locField("A", "02", "LOCBAL"), 2, 1e-9);
  EXPECT_NEAR(itemFields("A", {"TOTBAL"})["TOTBAL"], 9, 1e-9);
  EXPECT_NEAR(itemFields("B", {"TOTBAL"})["TOTBAL"], 4, 1e-9);
  const auto b = card("B");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1].code, ':');
  EXPECT_NEAR(b[1].qty, 0, 1e-9);
  EXPECT_NEAR(b[1].value, 0, 1e-9);
  expectLinesAndTotalsAgree();

  // Take the shortage back.
  DATA4* d = db.STTAK_data;
  d4tagSelect(d, d4tag(d, "STTAK1"));
  ASSERT_EQ(d4seek(d, (PadText("01", 4) + PadText("A", 20)).c_str()), 0);
  ASSERT_EQ(UndoPostedCountLine(&db), 1);
  EXPECT_EQ(worksheet()[0], "01 A 3 7");
  EXPECT_NEAR(locField("A", "01", "LOCBAL"), 10, 1e-9);
}

// A stop after the first line leaves the rest counted; a second run posts
// them. A document holds 999 lines: the next line starts another.
TEST_F(PhysicalCountTest, StopThenASecondRunAndTheFullDocument) {
  for (const char* item : {"A", "B", "C"}) addItem(item, "AVG", {{"STNPR", "1"}});
  ASSERT_EQ(generate(), 3);
  for (const char* item : {"A", "B", "C"}) count("01", item, -1, 3);
  // A count document of this location and date with 997 lines already.
  append(db.STTRN_data, {{"DOCNUM", "TK0000900"}, {"DOCDAT", "20260331"}, {"LOCCOD", "01"}, {"POSOPR", ":"},
                         {"NXTSEQ", "997"}});
  CountPosting p;
  p.documentRec = d4recNo(db.STTRN_data);
  int asked = 0;
  p.stopRequested = [&] { return ++asked > 1; };
  EXPECT_EQ(post(p), 0);
  EXPECT_EQ(p.posted, 1);
  EXPECT_EQ(worksheet(), (std::vector<std::string>{"01 A 6 3", "01 B 3 3", "01 C 3 3"}));
  p.stopRequested = nullptr;
  EXPECT_EQ(post(p), 1);
  EXPECT_EQ(p.posted, 3);
  const auto docs = countDocuments();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0], "TK0000900 01 6.00 999");
  EXPECT_EQ(docs[1].substr(docs[1].size() - 2), " 1");
  expectLinesAndTotalsAgree();
}

// Every write of a line's posting may fail: the line stays counted, with
// no card line, balance, count date or document left of it, and a later
// run posts it as one never failed.
TEST_F(PhysicalCountTest, EveryFailedWritePutsTheLineBack) {
  addItem("A", "AVG", {{"STNPR", "5"}});
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  ASSERT_EQ(generate(), 1);
  count("01", "A", -1, 7);
  auto state = [&] { return tablesState({"STTAK", "STCRD", "STLOC", "STMAS", "STTRN"}); };
  const std::string before = state();
  static int failAt = 0;
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE(n);
    failAt = n;
    SetWriteScopeTestHook(
        [](int w, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0; });
    messages.boxes.clear();
    // The tables as a new session finds them after the put back.
    CloseAllTables(&db);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    reopen();
    CountPosting p;
    post(p);
    SetWriteScopeTestHook(nullptr);
    if (p.posted == 1) break;
    ASSERT_EQ(p.failed, 1);
    ASSERT_EQ(state(), before);
    ASSERT_LT(n, 200);
  }
  EXPECT_GT(n, 5);
  EXPECT_EQ(worksheet(), std::vector<std::string>{"01 A 6 7"});
  EXPECT_NEAR(locField("A", "01", "LOCBAL"), 7, 1e-9);
  expectLinesAndTotalsAgree();
}

// Two processes post the counts of two locations of the same items at the
// same time: every counted line is posted once with its card line, the
// documents' totals are their lines and the items hold what was counted.
TEST_F(PhysicalCountTest, TwoProcessesCountTwoLocations) {
  const std::vector<std::string> items = {"A", "B", "C", "D", "E", "F"};
  for (const std::string& item : items) {
    addItem(item, "AVG", {{"STNPR", "2"}}, {"01", "02"});
    ASSERT_EQ(addLine(item, "RR" + item, "20260301", '0', 10, 20), 0);
  }
  ASSERT_EQ(generate(), 12);
  for (const std::string& item : items) {
    count("01", item, -1, 7);
    count("02", item, -1, 4);
  }
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [&](int child) -> int {
    if (OpenCompanyData(&db) != 0) return 5;
    reopen();
    const std::string location = child == 0 ? "01" : "02";
    int posted = 0;
    for (int attempt = 0; posted < 6 && attempt < 200; ++attempt) {
      CountPosting p;
      p.range = {location, location, "", ""};
      post(p);
      posted += p.posted;
      error4set(&db.cb4, 0);
      if (posted < 6) {
        usleep(2000 + 2000 * (attempt % 10));
        CloseAllTables(&db);
        if (OpenCompanyData(&db) != 0) return 5;
        reopen();
      }
    }
    return posted == 6 ? 0 : 6;
  });
  ReleaseAndWait(go, children);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  reopen();
  for (const std::string& item : items) {
    SCOPED_TRACE(item);
    EXPECT_NEAR(itemFields(item, {"TOTBAL"})["TOTBAL"], 11, 1e-9);
  }
  // One document a location, and another for each retry a busy lock made
  // a child start again (a new run starts its own document).
  EXPECT_GE(countDocuments().size(), 2u);
  expectLinesAndTotalsAgree();
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

int g_granted = 0;
int g_asked = 0;
int Supervisor(CQVData*) {
  ++g_asked;
  return g_granted;
}

// Who may take posted count lines back: the approve right at level 5 at
// once, anyone else with a supervisor (2655 first, 301 when refused); the
// pass holds for the user in the company, a later line showing 2656, and
// ends with another user or another company.
TEST_F(PhysicalCountTest, TakeBackPassEndsWithTheUserOrCompany) {
  ForgetCountTakeBackPasses();
  struct Step {
    const char* user;
    const char* company;
    int right, level, granted;
    int result;
    std::vector<int> boxes;
    int asked;
  };
  const std::string folder = is_path;
  const Step steps[] = {
      {"CLERK", "A", 0, 3, 0, 0, {kMsgCountTakeBackNeedsApproval, kMsgCountTakeBackRefused}, 1},
      {"CLERK", "A", 1, 4, 1, 1, {kMsgCountTakeBackNeedsApproval}, 1},
      {"CLERK", "A", 0, 3, 0, 1, {kMsgCountPostedLine}, 0},
      {"BOSS", "A", 1, 5, 0, 1, {}, 0},
      {"CLERK", "A", 0, 3, 0, 0, {kMsgCountTakeBackNeedsApproval, kMsgCountTakeBackRefused}, 1},
      {"BOSS", "B", 0, 9, 0, 0, {kMsgCountTakeBackNeedsApproval, kMsgCountTakeBackRefused}, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.user) + " in " + s.company);
    SetSessionUser(s.user, s.level, 'E');
    std::snprintf(is_path, kPathSize, "%s/%s", folder.c_str(), s.company);
    g_granted = s.granted;
    g_asked = 0;
    messages.boxes.clear();
    EXPECT_EQ(MayTakeBackCountLines(s.right, s.level, &Supervisor, &db), s.result);
    EXPECT_EQ(messages.numbers(), s.boxes);
    EXPECT_EQ(g_asked, s.asked);
  }
  std::snprintf(is_path, kPathSize, "%s", folder.c_str());
  ForgetCountTakeBackPasses();
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The count reports' callbacks: the as-of date is the count line's date,
// and the location's balance at that date shows in the buffer only; the
// tables stay as they were.
TEST_F(PhysicalCountTest, ReportCallbacksShowTheBalanceAtTheCountDate) {
  ASSERT_NE(UseISFLD(db), nullptr);
  if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {});
  d4top(db.ISFLD_data);
  addItem("B", "AVG", {}, {"01"});
  ASSERT_EQ(addLine("B", "RR1", "20260301", '0', 10, 50), 0);
  ASSERT_EQ(addLine("B", "RR2", "20260320", '0', 5, 30), 0);
  append(db.STTAK_data, {{"LOCCOD", "01"}, {"STKCOD", "B"}, {"TAKDAT", "20260310"}, {"TAKFLG", "3"}});
  SelectSTLOC1(db);
  ASSERT_EQ(d4seek(db.STLOC_data, (PadText("B", 20) + PadText("01", 4)).c_str()), 0);
  const std::string before = tablesState({"STLOC", "STTAK", "STMAS", "STCRD"});
  const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  CRwtReport report(&db, rights, nullptr, kCountReportCallbacks);
  ASSERT_STREQ(kCountReportCallbacks[0].name, "set_asdate");
  ASSERT_STREQ(kCountReportCallbacks[1].name, "stloc_locbald");
  kCountReportCallbacks[0].function(&report, "");
  EXPECT_EQ(std::string(f4str(GetFldISFLD(db)->asdate)), "20260310");
  kCountReportCallbacks[1].function(&report, "");
  EXPECT_DOUBLE_EQ(f4double(GetFldSTLOC(db)->locbal), 10);
  EXPECT_DOUBLE_EQ(f4double(GetFldSTLOC(db)->locval), 50);
  EXPECT_DOUBLE_EQ(f4double(GetFldSTLOC(db)->locunitpr), 5);
  d4skip(db.STLOC_data, 1);
  d4skip(db.STLOC_data, -1);
  EXPECT_EQ(tablesState({"STLOC", "STTAK", "STMAS", "STCRD"}), before);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// A count run killed at any write: each line is posted whole or still
// counted, each posted line has its card line, the documents' totals equal
// their lines and the locations' balances follow the lines posted.
TEST_F(PhysicalCountTest, AKilledRunLeavesEachLineWholeOrCounted) {
  addItem("A", "AVG", {{"STNPR", "5"}}, {"01", "02"});
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  ASSERT_EQ(generate(), 2);
  count("01", "A", -1, 7);
  count("02", "A", -1, 2);
  CloseAllTables(&db);
  const auto files = snapshot(data());
  static int writes = 0;
  writes = 0;
  ASSERT_EQ(OpenCompanyData(&db), 0);
  reopen();
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  CountPosting all;
  ASSERT_EQ(post(all), 1);
  SetWriteScopeTestHook(nullptr);
  ASSERT_GT(writes, 6);
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    CloseAllTables(&db);
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      qvtest::KillAtWrite(n);
      if (OpenCompanyData(&db) != 0) _exit(5);
      reopen();
      CountPosting p;
      _exit(post(p) == 1 ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(OpenCompanyData(&db), 0);
    reopen();
    CloseAllTables(&db);
    expectLinesAndTotalsAgree();
    const auto lines = worksheet();
    ASSERT_EQ(lines.size(), 2u);
    const bool first = lines[0] == "01 A 6 7", second = lines[1] == "02 A 6 2";
    EXPECT_TRUE(first || lines[0] == "01 A 3 7") << lines[0];
    EXPECT_TRUE(second || lines[1] == "02 A 3 2") << lines[1];
    EXPECT_NEAR(locField("A", "01", "LOCBAL"), first ? 7 : 10, 1e-9);
    EXPECT_NEAR(locField("A", "02", "LOCBAL"), second ? 2 : 0, 1e-9);
  }
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The shipped count reports load in both languages; the worksheet prints
// the lines of the ranges, and the reconciliation each counted total
// beside the book quantity at its count date.
TEST_F(PhysicalCountTest, CountReportsPrintTheRanges) {
  namespace fs = std::filesystem;
  const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  for (const char* lang : {"ENG", "THAI"})
    for (const char* form : {"STTAKF.RL", "STTAKR.RL", "STTAKD.RL"}) {
      SCOPED_TRACE(std::string(lang) + "/" + form);
      fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/" + lang + "/" + form, program + "/" + form,
                    fs::copy_options::overwrite_existing);
      CRwtReport probe(&db, rights, nullptr, kCountReportCallbacks);
      EXPECT_EQ(probe.LoadTemplate((program + "/" + form).c_str(), {}), 0);
    }
  for (const char* form : {"STTAKF.RL", "STTAKD.RL"})
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + form, program + "/THAI/" + form,
                  fs::copy_options::overwrite_existing);
  ASSERT_NE(UseISFLD(db), nullptr);
  if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {});
  d4top(db.ISFLD_data);
  f4assign(d4field(db.ISFLD_data, "LOCCOD1"), "01");
  f4assign(d4field(db.ISFLD_data, "LOCCOD2"), "01");
  addItem("A", "AVG", {{"STNPR", "5"}, {"STKDES2", "Apples"}}, {"01", "02"});
  addItem("B", "AVG", {{"STNPR", "2"}, {"STKDES2", "Bananas"}}, {"01"});
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  ASSERT_EQ(addLine("A", "RR2", "20260401", '0', 5, 25), 0);
  ASSERT_EQ(generate(), 3);
  count("01", "A", -1, 7);
  auto print = [&](int command) {
    SetReportPathVariables(data(), program + "/SECURE");
    const std::string out = data() + "/OUT.TXT";
    EXPECT_EQ(PrintCountReport(&db, command, rights, nullptr, out), 0);
    SetReportPathVariables("", "");
    std::ifstream file(out, std::ios::binary);
    std::istringstream in(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    std::vector<std::string> body;
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      while (!l.empty() && l.back() == ' ') l.pop_back();
      if (l.find("01   ") != std::string::npos) body.push_back(l);
    }
    return body;
  };
  // Location 02 lies outside the range.
  EXPECT_EQ(print(44254), (std::vector<std::string>{
                              "01   A                    Apples                                  31/03/26 "
                              "____________      ____________",
                              "01   B                    Bananas                                 31/03/26 "
                              "____________      ____________"}));
  // The book at the count date leaves out the receipt after it; B is not
  // counted (-1).
  EXPECT_EQ(print(44272), (std::vector<std::string>{
                              "      01   A                    Apples                         31/03/26      7.0000"
                              "      10.0000      -3.0000",
                              "      01   B                    Bananas                        31/03/26     -1.0000"
                              "       0.0000      -1.0000"}));
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

constexpr int kNothingToPrint = 9106;

// Counts posted in two locations and two dates: three TK documents.
class PostedCountReportTest : public PhysicalCountTest {
 public:
  void SetUp() override {
    PhysicalCountTest::SetUp();
    ForgetPostedCountPreset();
    ASSERT_NE(UseISFLD(db), nullptr);
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {});
    d4top(db.ISFLD_data);
    addItem("A", "AVG", {{"STNPR", "5"}, {"STKDES", "Apples"}, {"STKDES2", "Apples"}}, {"01", "02"});
    addItem("B", "AVG", {{"STNPR", "2"}, {"STKDES", "Bananas"}, {"STKDES2", "Bananas"}}, {"01"});
    EXPECT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
    EXPECT_EQ(addLine("B", "RR2", "20260301", '0', 4, 8), 0);
    EXPECT_EQ(generate(), 3);
    count("01", "A", 0, 7);
    count("02", "A", -1, 2);
    CountPosting p;
    EXPECT_EQ(post(p), 1);
    // B counted later, on another date.
    DATA4* d = db.STTAK_data;
    d4tagSelect(d, d4tag(d, "STTAK1"));
    EXPECT_EQ(d4seek(d, (PadText("01", 4) + PadText("B", 20)).c_str()), 0);
    f4assign(d4field(d, "TAKDAT"), "20260415");
    d4write(d, d4recNo(d), 0);
    count("01", "B", -1, 5);
    EXPECT_EQ(post(p), 1);
    // The lines were changed on a day of their own, not today.
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      f4assign(d4field(d, "CHGDAT"), "20260416");
      d4write(d, d4recNo(d), 0);
    }
    d4unlock(d);
    // The documents are of departments SALE (the first) and STOR.
    DATA4* docs = db.STTRN_data;
    int n = 0;
    for (int rc = d4top(docs); rc == 0 && !d4eof(docs); rc = d4skip(docs, 1)) {
      f4assign(d4field(docs, "DEPCOD"), n++ == 0 ? "SALE" : "STOR");
      d4write(docs, d4recNo(docs), 0);
    }
    d4unlock(docs);
  }
  // Prints a template over the count lines as the command does, into a
  // file: its text.
  std::string printWith(const std::string& path, int command) {
    const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    SetReportPathVariables(data(), program + "/SECURE");
    const std::string out = data() + "/OUT.TXT";
    std::filesystem::remove(out);
    CRwtReport report(&db, rights, nullptr, kCountReportCallbacks);
    EXPECT_TRUE(PrepareCountReport(&db, command, &report));
    EXPECT_EQ(report.LoadTemplate(path.c_str(), ReportPathVariables()), 0) << path;
    report.ForceOutputFile(out, 0);
    const int rc = report.Run();
    EXPECT_TRUE(rc == 0 || rc == kNothingToPrint) << path << " " << rc;
    EndCountReport();
    SetReportPathVariables("", "");
    return ReadText(out);
  }
  // The lines of a printed report that begin with a TK document number.
  static std::vector<std::string> DocumentLines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      while (!l.empty() && l.back() == ' ') l.pop_back();
      if (l.rfind("TK", 0) == 0) out.push_back(l);
    }
    return out;
  }
  void scope(const std::string& doc1, const std::string& doc2, const std::string& date1, const std::string& date2,
             const std::string& dep) {
    DATA4* p = db.ISFLD_data;
    f4assign(d4field(p, "DOCNUM1"), doc1.c_str());
    f4assign(d4field(p, "DOCNUM2"), doc2.c_str());
    f4assign(d4field(p, "DATE1"), date1.c_str());
    f4assign(d4field(p, "DATE2"), date2.c_str());
    f4assign(d4field(p, "DEP1"), dep.c_str());
  }
};

// The posted-count report prints the posted lines of the documents of its
// number, date and department scope, by document and line; the scope
// starts on every TK document only the first time.
TEST_F(PostedCountReportTest, PrintsThePostedLinesOfItsScope) {
  const std::string english = std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/STTAKX.RWT";
  const std::vector<std::string> docs = countDocuments();
  ASSERT_EQ(docs.size(), 3u);
  PresetPostedCountScope(&db);
  EXPECT_EQ(FieldBytes(d4field(db.ISFLD_data, "DOCNUM1")), PadText("TK", 12));
  EXPECT_EQ(FieldBytes(d4field(db.ISFLD_data, "DOCNUM2")), "TK" + std::string(10, '\xF9'));
  struct Case {
    const char* what;
    std::string doc1, doc2, date1, date2, dep;
    std::vector<std::string> lines;
  };
  const std::string a1 = "TK0000001      1 31/03/26 01   A                    Apples                              7.0000"
                         "      -3.0000";
  const std::string a2 = "TK0000002      1 31/03/26 02   A                    Apples                              2.0000"
                         "       2.0000";
  const std::string b1 = "TK0000003      1 15/04/26 01   B                    Bananas                             5.0000"
                         "       1.0000";
  const Case cases[] = {
      {"every TK document", "TK", "TK" + std::string(10, '\xF9'), "", "", "", {a1, a2, b1}},
      {"one document", "TK0000002", "TK0000002", "", "", "", {a2}},
      {"dates of April", "TK", "", "20260401", "20260430", "", {b1}},
      {"department pattern", "", "", "", "", "STO*", {a2, b1}},
      {"no match", "", "", "", "", "X*", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scope(c.doc1, c.doc2, c.date1, c.date2, c.dep);
    EXPECT_EQ(DocumentLines(printWith(english, kCmdPostedCountPrint)), c.lines);
  }
  // Later windows keep the last scope.
  scope("TK0000002", "TK0000002", "", "", "");
  PresetPostedCountScope(&db);
  EXPECT_EQ(FieldBytes(d4field(db.ISFLD_data, "DOCNUM1")), PadText("TK0000002", 12));
  // A count line taken back is no longer in the report.
  DATA4* d = db.STTAK_data;
  d4tagSelect(d, d4tag(d, "STTAK1"));
  ASSERT_EQ(d4seek(d, (PadText("02", 4) + PadText("A", 20)).c_str()), 0);
  ASSERT_EQ(UndoPostedCountLine(&db), 1);
  EXPECT_EQ(DocumentLines(printWith(english, kCmdPostedCountPrint)), std::vector<std::string>{});
}

// Every shipped count template, printed over the fixture in both
// languages, gives its expected file (QV_STOCK_EXPECTED_DUMP=DIR writes
// them there); the tables are unchanged by the prints.
TEST_F(PostedCountReportTest, EveryShippedCountTemplatePrintsItsExpectedFile) {
  scope("TK", "", "", "", "");
  const char* dump = std::getenv("QV_STOCK_EXPECTED_DUMP");
  const std::pair<const char*, int> templates[] = {
      {"STTAKF.RL", 44254},  {"STTAKF.RLX", 44254}, {"STTAKR.RL", 44263}, {"STTAKR.RLX", 44263},
      {"STTAKD.RL", 44272},  {"STTAKD.RLX", 44272}, {"STTAKX.RWT", kCmdPostedCountPrint}};
  CloseAllTables(&db);
  const std::string before = ReadText(data() + "/STTAK.DBF") + ReadText(data() + "/STLOC.DBF") +
                             ReadText(data() + "/STCRD.DBF") + ReadText(data() + "/STTRN.DBF");
  reopen();
  ASSERT_NE(UseISFLD(db), nullptr);
  d4top(db.ISFLD_data);
  scope("TK", "", "", "", "");
  for (const char* language : {"ENG", "THAI"})
    for (const auto& [name, command] : templates) {
      std::string file = std::string(name) + "." + language + ".txt";
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      SCOPED_TRACE(file);
      const std::string text =
          printWith(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/" + name, command);
      EXPECT_NE(text.find("Bananas"), std::string::npos);
      if (dump != nullptr) std::ofstream(std::string(dump) + "/" + file, std::ios::binary) << text;
      EXPECT_EQ(text, ReadText(std::string(QV_SOURCE_DIR) + "/tests/stock/expected/" + file));
    }
  CloseAllTables(&db);
  EXPECT_EQ(ReadText(data() + "/STTAK.DBF") + ReadText(data() + "/STLOC.DBF") + ReadText(data() + "/STCRD.DBF") +
                ReadText(data() + "/STTRN.DBF"),
            before);
}

}  // namespace
}  // namespace qvtest
