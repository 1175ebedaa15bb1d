// The writer across processes: a document save killed at each of its
// writes leaves, after the next opening, the journal and the balances
// exactly as before or after it; two processes posting into the same
// voucher numbers while a third queries balances keep one header per
// number, balanced vouchers and balances equal to the journal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/undofile.h"
#include "data/writescope.h"
#include "ledger/balances.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "ledger_fixture.h"
#include "support/processes.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_glbal.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isrun.h"

namespace qvtest {
namespace {

class LedgerProcessTest : public LedgerFixture {
 public:
  // Journal and balances as one text.
  std::string state() {
    std::ostringstream out;
    for (const char* table : {"GLJNL", "GLJNLIT", "GLBAL"}) {
      Writer w;
      DATA4* d = w.open(data() + "/" + table + ".DBF");
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d)) out << table << " " << std::string(d4record(d), static_cast<size_t>(d4recWidth(d))) << "\n";
    }
    return out.str();
  }
  void restore(const std::map<std::string, std::string>& files) {
    CloseAllTables(&db);
    for (const auto& entry : std::filesystem::directory_iterator(data()))
      if (!files.count(entry.path().filename().string())) std::filesystem::remove(entry.path());
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
  }
  // Another program's save, stopped once its stopAt-th write is made (its
  // locks held) until the test kills it; work makes the save's writes.
  pid_t stoppedSave(int stopAt, const std::function<void(WriteScope&)>& work) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      static int readyFd, stopAfter;
      readyFd = ready[1];
      stopAfter = stopAt;
      SetWriteScopeTestHook([](int write, WriteScopeStage s) -> int {
        if (write == stopAfter && s == WriteScopeStage::AfterChange) {
          char c = 'r';
          if (::write(readyFd, &c, 1) != 1) _exit(2);
          pause();
        }
        return 0;
      });
      if (OpenCompanyData(&db) != 0) _exit(3);
      WriteScope save;
      work(save);
      _exit(5);
    }
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    return pid;
  }
  // A receipt changed: its old voucher deleted, the document's lines and a
  // cheque line merged, in one save.
  int changeReceipt() {
    LedgerSave save(&db);
    post(2, "RE0000001", "20260310", {});
    post(3, "RE0000001", "20260410", {L("1100", "", '0', 80), L("1200", "", '1', 80), L("1300", "", '0', 1)});
    post(3, "RE0000001", "20260410", {L("1140", "", '0', 20), L("1200", "", '1', 21)});
    return save.Commit();
  }
};

TEST_F(LedgerProcessTest, KilledAtEveryWriteOfASaveTheJournalIsBeforeOrAfter) {
  ASSERT_EQ(post(3, "RE0000001", "20260310", {L("1100", "", '0', 100), L("1200", "", '1', 100)}), 1);
  ASSERT_EQ(post(3, "RE0000002", "20260310", {L("1100", "", '0', 1), L("1300", "", '1', 1)}), 1);
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  CloseAllTables(&db);
  const auto files = snapshot(data());
  const std::string before = state();
  static int writes = 0;
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  ASSERT_EQ(changeReceipt(), 1);
  SetWriteScopeTestHook(nullptr);
  const std::string after = state();
  ASSERT_NE(before, after);
  const int total = writes;
  ASSERT_GT(total, 10);
  for (int n = 1; n <= total; ++n) {
    for (WriteScopeStage stage : {WriteScopeStage::BeforeChange, WriteScopeStage::AfterChange}) {
      SCOPED_TRACE("killed at write " + std::to_string(n) +
                   (stage == WriteScopeStage::BeforeChange ? " before" : " after") + " the change");
      restore(files);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        static int killAt;
        static WriteScopeStage killStage;
        killAt = n;
        killStage = stage;
        SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int {
          if (w == killAt && s == killStage) kill(getpid(), SIGKILL);
          return 0;
        });
        _exit(changeReceipt() == 1 ? 3 : 4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      ASSERT_EQ(OpenCompanyData(&db), 0);
      const std::string now = state();
      EXPECT_TRUE(now == before || now == after);
      EXPECT_EQ(now, before);
    }
  }
}

// A balance period another process made current between two saves of this
// one is marked stale again by the second save: what this process knew of
// the balance record under the first save's lock does not outlive it. A
// save that marks one period twice (a voucher deleted and posted again)
// leaves it stale as well.
TEST_F(LedgerProcessTest, APeriodAnotherProcessMadeCurrentIsMarkedAgainByTheNextSave) {
  const std::string cash = PadText("1100", 15) + "    ";
  ASSERT_EQ(post(3, "JV0000001", "20260110", {L("1100", "", '0', 100), L("1200", "", '1', 100)}), 1);
  ASSERT_NE(balances()[cash].status[0], '1');
  auto rebuildElsewhere = [&] {
    pid_t pid = fork();
    if (pid == 0) {
      CloseAllTables(&db);
      if (OpenCompanyData(&db) != 0) _exit(6);
      _exit(totals(cash, 1).first > 0 && balances()[cash].status[0] == '1' ? 0 : 5);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(rebuildElsewhere(), 0);
  ASSERT_EQ(balances()[cash].status[0], '1');
  ASSERT_EQ(post(3, "JV0000002", "20260115", {L("1100", "", '0', 50), L("1200", "", '1', 50)}), 1);
  EXPECT_NE(balances()[cash].status[0], '1');
  auto t = totals(cash, 1);
  EXPECT_TRUE(Near(t.first, 150) && Near(t.second, 0)) << t.first << " " << t.second;

  ASSERT_EQ(rebuildElsewhere(), 0);
  {
    LedgerSave save(&db);
    post(2, "JV0000002", "20260115", {});
    post(3, "JV0000002", "20260120", {L("1100", "", '0', 70), L("1200", "", '1', 70)});
    ASSERT_EQ(save.Commit(), 1);
  }
  EXPECT_NE(balances()[cash].status[0], '1');
  t = totals(cash, 1);
  EXPECT_TRUE(Near(t.first, 170) && Near(t.second, 0)) << t.first << " " << t.second;
}

// Another program's save stopped once it has changed a voucher's lines or a
// balance record (their locks held), then killed: the writer's locks taken
// together (the voucher's lines; a step's balance records) put it back
// before they read anything. The save that met it is refused (9941); the
// next one builds on what is on file.
TEST_F(LedgerProcessTest, ADeadSaveOverLinesOrBalancesIsPutBackBeforeTheirBatchReadsThem) {
  const std::string cash = PadText("1100", 15) + "    ";
  ASSERT_EQ(post(3, "JV0000001", "20260110", {L("1100", "", '0', 100), L("1200", "", '1', 100)}), 1);
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  ASSERT_EQ(balances()[cash].status[0], '1');
  CloseAllTables(&db);
  const auto files = snapshot(data());
  const std::string before = state();
  // A program that rewrites the GLJNLIT lines of JV0000001 (amount 1) or
  // the cash balance (period 1 current at 999) and stops after its second
  // or first write.
  auto stoppedRewrite = [&](bool lines) {
    return stoppedSave(lines ? 2 : 1, [&](WriteScope& save) {
      DATA4* d = lines ? UseGLJNLIT(db) : UseGLBAL(db);
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        const bool ours = lines ? std::string(f4str(d4field(d, "VOUCHER"))) == PadText("JV0000001", 12)
                                : std::string(f4str(d4field(d, "ACCNUM"))) + f4str(d4field(d, "DEPCOD")) == cash;
        if (!ours) continue;
        f4assignDouble(d4field(d, lines ? "AMOUNT" : "DEBIT1"), lines ? 1 : 999);
        if (save.Write(d, d4recNo(d)) != 0) _exit(4);
      }
    });
  };
  for (bool lines : {true, false}) {
    SCOPED_TRACE(lines ? "lines" : "balances");
    restore(files);
    const pid_t pid = stoppedRewrite(lines);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    messages.boxes.clear();
    if (lines) {
      // The header held first (as a form holds it), so the lines' batch is
      // the first lock of the save to look.
      ASSERT_EQ(CheckVoucherFree(&db, PadText("JV0000001", 12).c_str()), 0);
      kill(pid, SIGKILL);
      ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
      auto repost = [&] {
        LedgerSave save(&db);
        post(2, "JV0000001", "20260110", {});
        post(3, "JV0000001", "20260110", {L("1100", "", '0', 40), L("1300", "", '1', 40)});
        return save.Commit();
      };
      EXPECT_EQ(repost(), 0);
      EXPECT_EQ(state(), before);
      EXPECT_EQ(repost(), 1);
      ASSERT_EQ(linesOf("JV0000001").size(), 2u);
      EXPECT_NEAR(linesOf("JV0000001")[0].amount, 40, 1e-9);
    } else {
      kill(pid, SIGKILL);
      ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
      BalancePeriodMark mark{1, {}};
      std::memcpy(mark.key, cash.data(), 19);
      EXPECT_EQ(MarkBalancePeriodsStale(&db, &mark, 1), -1);
      EXPECT_EQ(state(), before);
      EXPECT_EQ(MarkBalancePeriodsStale(&db, &mark, 1), 0);
      EXPECT_EQ(balances()[cash].status[0], '0');
      EXPECT_NEAR(balances()[cash].debit[1], 100, 1e-9);
    }
    // The voucher's save says it was put back as a whole, too.
    const std::vector<int> shown = lines ? std::vector<int>{9941, kMsgVoucherSaveFailed} : std::vector<int>{9941};
    EXPECT_EQ(messages.numbers(), shown);
    EXPECT_TRUE(UnfinishedSaves(data().c_str()).empty());
    auto t = totals(cash, 1);
    EXPECT_TRUE(Near(t.first, lines ? 40 : 100) && Near(t.second, 0)) << t.first << " " << t.second;
  }
}

// Another program's save moved a journal line from one voucher to another
// and was killed before it ended. The writer, changing one of the two
// vouchers, names its lines from the index as the dead save left it; the
// lock it takes on them puts that save back, so a line it named no longer
// carries the voucher (it walks the voucher's lines again), or a line it
// did not name carries it again. Either way the change is refused (9941)
// and changes nothing; the next one takes exactly the voucher's own lines,
// and the balances follow.
TEST_F(LedgerProcessTest, ALineMovedByADeadSaveIsNotTakenForTheVouchersOwn) {
  ASSERT_EQ(post(3, "JV0000001", "20260110", {L("1100", "", '0', 100), L("1200", "", '1', 100)}), 1);
  ASSERT_EQ(post(3, "JV0000002", "20260210", {L("1100", "", '0', 7), L("1300", "", '1', 7)}), 1);
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  CloseAllTables(&db);
  const auto files = snapshot(data());
  const std::string before = state();
  const auto other = linesOf("JV0000002");

  struct Case {
    const char* name;
    const char* from;  // the dead save moves this voucher's 1300 or 1200 line ...
    const char* to;    // ... to this number
    int mode;
    std::vector<StoredJournalLine> after;  // JV0000001's live lines
  };
  const std::string cash = PadText("1100", 15) + "    ";
  const std::string sales = PadText("1200", 15) + "    ";
  const std::vector<Case> cases = {
      {"another voucher's line moved onto it, deleted", "JV0000002", "JV0000001", kJournalDelete, {}},
      {"another voucher's line moved onto it, cancelled", "JV0000002", "JV0000001", kJournalCancel,
       {{cash, '0', 0, "20260110"}, {sales, '1', 0, "20260110"}}},
      {"its own line moved away, deleted", "JV0000001", "JV0000009", kJournalDelete, {}},
      {"its own line moved away, cancelled", "JV0000001", "JV0000009", kJournalCancel,
       {{cash, '0', 0, "20260110"}, {sales, '1', 0, "20260110"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restore(files);
    // Moves the voucher's lines on 1200 and 1300 to c.to, stopped after the
    // first.
    const pid_t pid = stoppedSave(1, [&](WriteScope& save) {
      DATA4* d = UseGLJNLIT(db);
      GLJNLIT_FLD* f = GetFldGLJNLIT(db);
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        if (FieldBytes(f->voucher) != PadText(c.from, 12)) continue;
        if (FieldBytes(f->accnum) != PadText("1300", 15) && FieldBytes(f->accnum) != PadText("1200", 15)) continue;
        if (LockRecord(d, 0) != 0) _exit(4);
        f4assignN(f->voucher, PadText(c.to, 12).c_str(), 12);
        if (save.Write(d, d4recNo(d)) != 0) _exit(6);
      }
    });
    ASSERT_EQ(OpenCompanyData(&db), 0);
    // The dead save's move is on file: the voucher has three lines, or one.
    ASSERT_EQ(linesOf("JV0000001").size(), std::string(c.to) == "JV0000001" ? 3u : 1u);
    // The voucher held as its form holds it, so that the lines are the
    // first records of the change to be locked.
    ASSERT_EQ(CheckVoucherFree(&db, PadText("JV0000001", 12).c_str()), 0);
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    messages.boxes.clear();
    EXPECT_EQ(post(c.mode, "JV0000001", "20260110", {}), 0);
    EXPECT_EQ(messages.numbers(), (std::vector<int>{9941, kMsgVoucherSaveFailed}));
    EXPECT_EQ(state(), before);
    messages.boxes.clear();
    EXPECT_EQ(post(c.mode, "JV0000001", "20260110", {}), 1);
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(linesOf("JV0000001"), c.after);
    EXPECT_EQ(linesOf("JV0000002"), other);
    EXPECT_TRUE(linesOf("JV0000009").empty());
    UnlockJournal(&db);
    expectBalancesHoldTheJournal();
  }
}

TEST_F(LedgerProcessTest, TwoPostersAndAQueryKeepTheLedgerWhole) {
  constexpr int kDocuments = 500;
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // Child 0 and 1 post, child 2 queries until both have ended.
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  auto children = ForkWaiting(go, 3, [&](int child) -> int {
    close(done[0]);
    std::mt19937 rng(static_cast<unsigned>(child * 7919 + 1));
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* accounts[] = {"1100", "1200", "1300", "2100", "4200", "2200"};
    if (child == 2) {
      // Queries until the posters have finished (their pipe end closes).
      close(done[1]);
      int queries = 0;
      for (;;) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(done[0], &set);
        timeval tv{0, 0};
        if (select(done[0] + 1, &set, nullptr, nullptr, &tv) > 0) break;
        seekBalance(PadText(accounts[pick(6)], 15) + "    ");
        double d = 0, c = 0;
        GetPeriodTotals(&db, 1 + pick(3), &d, &c);
        ++queries;
      }
      return queries > 0 ? 0 : 5;
    }
    int failures = 0;
    for (int i = 0; i < kDocuments; ++i) {
      const std::string number =
          i % 5 == 0 ? "SH" + std::to_string(1000000 + i / 5) : "P" + std::to_string(child) + std::to_string(100000 + i);
      const double a = (1 + pick(100000)) / 100.0;
      char date[16];
      std::snprintf(date, sizeof date, "2026%02d%02d", 1 + pick(3), 1 + pick(28));
      for (int attempt = 0;; ++attempt) {
        LedgerSave save(&db);
        post(3, number.c_str(), date,
             {L(accounts[pick(6)], "", '0', a), L(accounts[pick(6)], "", '1', a - 0.01), L("1140", "", '1', 0.01)});
        if (save.Commit() == 1) break;
        ++failures;
        if (attempt > 50) return 6;
      }
    }
    return 0;
  });
  close(done[0]);
  // The query stops once both posters have ended.
  close(go[0]);
  const std::vector<char> bytes(children.size(), 'g');
  ASSERT_EQ(write(go[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(go[1]);
  for (size_t i = 0; i < 2; ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  close(done[1]);
  int status = 0;
  ASSERT_EQ(waitpid(children[2], &status, 0), children[2]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  ASSERT_EQ(OpenCompanyData(&db), 0);
  // One header per number, every voucher balanced.
  std::map<std::string, int> headers;
  {
    Writer w;
    DATA4* d = w.open(data() + "/GLJNL.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) ++headers[f4str(d4field(d, "VOUCHER"))];
  }
  EXPECT_EQ(headers.size(), static_cast<size_t>(2 * kDocuments - 2 * (kDocuments / 5) + kDocuments / 5));
  for (const auto& [number, count] : headers) {
    EXPECT_EQ(count, 1) << number;
    double d = 0, c = 0;
    SumVoucherSides(&db, number.c_str(), &d, &c);
    EXPECT_EQ(CompareAmounts(d, c), 0) << number;
  }
  // Balances flagged up to date equal the journal, and so do lazy answers.
  auto sums = journalSums();
  for (const auto& [key, b] : balances())
    for (int p = 1; p <= 3; ++p) {
      auto s = sums.count({key, p}) ? sums.at({key, p}) : std::pair<double, double>{0, 0};
      if (b.status[static_cast<size_t>(p - 1)] == '1') {
        EXPECT_TRUE(Near(b.debit[p], s.first) && Near(b.credit[p], s.second)) << key << " period " << p;
      }
      auto lazy = totals(key, p);
      EXPECT_TRUE(Near(lazy.first, s.first) && Near(lazy.second, s.second)) << key << " period " << p;
    }
}

// ---------------------------------------------------------------------------
// Documents of two programs into one company, one of them killed.

class KilledPosterTest : public LedgerProcessTest {
 public:
  void SetUp() override {
    LedgerProcessTest::SetUp();
    for (const char* c : {"C001", "C002"})
      appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", c}, {"CUSNAM", c}, {"ACCNUM", "1200"}});
    appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S001"}, {"SUPNAM", "Supplier"}, {"ACCNUM", "2100"}});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "ZZ"}});
  }

  static void setNumber(DATA4* d, const char* field, double value) { f4assignDouble(d4field(d, field), value); }
  static void setText(DATA4* d, const char* field, const std::string& value) { f4assign(d4field(d, field), value.c_str()); }

  // One document's save: the document, its customer's or supplier's
  // balance, its VAT entry and its voucher, or for a receipt its share of
  // the day's merged receipt voucher. 1 saved, 0 put back.
  int saveDocument(char kind, const std::string& number, long master, double net, const std::string& merged) {
    const double vat = std::round(net * 7) / 100, total = net + vat;
    DATA4* run = UseISRUN(db);
    if (run == nullptr || d4go(run, 1) != 0) return 0;
    LedgerSave save(&db);
    WriteScope& scope = save.scope();
    const bool payable = kind == 'P';
    DATA4* doc = payable ? UseAPTRN(db) : UseARTRN(db);
    DATA4* mas = payable ? UseAPMAS(db) : UseARMAS(db);
    if (doc == nullptr || mas == nullptr || d4go(mas, master) != 0 || LockRecord(mas, 0) != 0) {
      save.Fail();
      return save.Commit();
    }
    const double owed = kind == 'R' ? -net : total;
    setNumber(mas, "BALANCE", f4double(d4field(mas, "BALANCE")) + owed);
    if (scope.Write(mas, master) != 0) save.Fail();
    d4blank(doc);
    setText(doc, "RECTYP", kind == 'R' ? "9" : "3");
    setText(doc, "DOCNUM", number);
    setText(doc, "DOCDAT", "20260310");
    setText(doc, payable ? "SUPCOD" : "CUSCOD", f4str(d4field(mas, payable ? "SUPCOD" : "CUSCOD")));
    setText(doc, "YOUREF", merged);
    setText(doc, "FLGVAT", "1");
    if (kind == 'R') {
      setNumber(doc, "NETAMT", net);
    } else {
      setText(doc, "VATDAT", "20260310");
      setNumber(doc, "NETVAL", net);
      setNumber(doc, "VATAMT", vat);
      setNumber(doc, "NETAMT", total);
    }
    if (!save.failed() && scope.Append(doc) != 0) save.Fail();
    if (!save.failed()) {
      if (kind == 'S') {
        if (WriteSalesVat(&db, -1) != 1 || PostArVoucher(&db, 3, 15) != 1) save.Fail();
      } else if (kind == 'P') {
        if (WritePurchaseVat(&db, -1, nullptr) != 1 || PostApVoucher(&db, 3, 8) != 1) save.Fail();
      } else {
        VoucherHeader h = MakeVoucherHeader("02", "20260310", merged.c_str());
        JournalLine lines[] = {MakeJournalLine(1, "1100", "", '0', net), MakeJournalLine(2, "1200", "", '1', net)};
        if (WriteJournalVoucher(&db, kJournalMerge, &h, lines, 2, 1) != 1) save.Fail();
      }
    }
    return save.Commit();
  }

  // The child's loop: documents numbered by child, each save retried after
  // a refusal. A kill hook stops the child at one write of its saves.
  int poster(int child, int documents, unsigned seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < documents; ++i) {
      const char kind = "SPR"[i % 3];
      const std::string number = std::string(1, kind) + std::to_string(child) + std::to_string(10000 + i);
      const double net = (100 + static_cast<int>(rng() % 90000)) / 100.0;
      const long master = kind == 'P' ? 1 : 1 + static_cast<long>(rng() % 2);
      const std::string merged = "RV" + std::to_string(100 + i / 6);  // both children's receipts share it
      for (int attempt = 0; saveDocument(kind, number, master, net, merged) != 1; ++attempt)
        if (attempt > 50) return 6;
    }
    return 0;
  }

  // Every saved document has its voucher and VAT entry, every voucher
  // balances and has its header, balances equal their documents and the
  // merged vouchers equal their receipts, the journal's balances equal a
  // full rebuild, and no save is left to put back. Read without the program.
  void expectWhole(const std::string& when) {
    SCOPED_TRACE(when);
    for (const std::string& path : UnfinishedSaves(data().c_str())) ADD_FAILURE() << "save left: " << path;
    auto live = [&](const char* table, auto each) {
      Writer w;
      DATA4* d = w.open(data() + "/" + table + ".DBF");
      ASSERT_NE(d, nullptr);
      for (long rec = 1; rec <= d4recCount(d); ++rec) {
        ASSERT_EQ(d4go(d, rec), 0);
        if (!d4deleted(d)) each(d);
      }
    };
    auto text = [](DATA4* d, const char* f) {
      std::string v = f4str(d4field(d, f));
      return v.substr(0, v.find_last_not_of(' ') + 1);
    };
    auto cents = [](DATA4* d, const char* f) { return std::llround(f4double(d4field(d, f)) * 100); };
    std::map<std::string, int> headers;
    live("GLJNL", [&](DATA4* d) { ++headers[text(d, "VOUCHER")]; });
    std::map<std::string, std::pair<long long, long long>> sides;  // debit, credit
    std::map<std::string, long long> receivable;                   // account 1200 credits
    live("GLJNLIT", [&](DATA4* d) {
      const std::string v = text(d, "VOUCHER");
      EXPECT_EQ(headers.count(v), 1u) << "journal line without a header: " << v;
      (f4str(d4field(d, "SIDE"))[0] == '0' ? sides[v].first : sides[v].second) += cents(d, "AMOUNT");
      if (text(d, "ACCNUM") == "1200" && f4str(d4field(d, "SIDE"))[0] == '1') receivable[v] += cents(d, "AMOUNT");
    });
    for (const auto& [v, n] : headers) {
      EXPECT_EQ(n, 1) << v;
      EXPECT_EQ(sides[v].first, sides[v].second) << "voucher " << v;
    }
    std::set<std::string> vats;
    live("ISVAT", [&](DATA4* d) { vats.insert(text(d, "DOCNUM")); });
    std::map<std::string, long long> customers, receipts;
    long long supplier = 0;
    live("ARTRN", [&](DATA4* d) {
      const std::string n = text(d, "DOCNUM");
      if (f4str(d4field(d, "RECTYP"))[0] == '9') {
        customers[text(d, "CUSCOD")] -= cents(d, "NETAMT");
        receipts[text(d, "YOUREF")] += cents(d, "NETAMT");
        return;
      }
      customers[text(d, "CUSCOD")] += cents(d, "NETAMT");
      EXPECT_EQ(headers.count(n), 1u) << "document without its voucher: " << n;
      EXPECT_EQ(vats.count(n), 1u) << "document without its VAT entry: " << n;
    });
    live("APTRN", [&](DATA4* d) {
      const std::string n = text(d, "DOCNUM");
      supplier += cents(d, "NETAMT");
      EXPECT_EQ(headers.count(n), 1u) << "document without its voucher: " << n;
      EXPECT_EQ(vats.count(n), 1u) << "document without its VAT entry: " << n;
    });
    for (const auto& [v, total] : receipts) EXPECT_EQ(receivable[v], total) << "merged voucher " << v;
    live("ARMAS", [&](DATA4* d) { EXPECT_EQ(cents(d, "BALANCE"), customers[text(d, "CUSCOD")]) << text(d, "CUSCOD"); });
    live("APMAS", [&](DATA4* d) { EXPECT_EQ(cents(d, "BALANCE"), supplier); });
  }
};

// Two programs post receivable and payable documents (shared customers and
// supplier, merged receipt vouchers); one is killed at a different write
// each run while the other goes on. The survivor's next saves put the dead
// one back before building on it: whole while it still runs, and again
// after a reopening.
TEST_F(KilledPosterTest, ASurvivorPutsTheKilledSaveBackBeforeBuildingOnIt) {
  constexpr int kRuns = 6;
  CloseAllTables(&db);
  const auto files = snapshot(data());
  std::mt19937 rng(20260310);
  for (int run = 0; run < kRuns; ++run) {
    restore(files);
    // Each run's kill lands on a different write of the victim's saves.
    static int killAt;
    killAt = 5 + run * 23 + static_cast<int>(rng() % 20);
    SCOPED_TRACE("run " + std::to_string(run) + ", killed at write " + std::to_string(killAt));
    int victimDied[2], survivorDone[2], letGo[2];
    ASSERT_EQ(pipe(victimDied), 0);
    ASSERT_EQ(pipe(survivorDone), 0);
    ASSERT_EQ(pipe(letGo), 0);
    const unsigned seed = static_cast<unsigned>(rng());
    pid_t victim = fork();
    ASSERT_GE(victim, 0);
    if (victim == 0) {
      static int writes;
      writes = 0;
      SetWriteScopeTestHook([](int, WriteScopeStage stage) -> int {
        if (stage == WriteScopeStage::BeforeChange && ++writes == killAt) kill(getpid(), SIGKILL);
        return 0;
      });
      _exit(poster(0, 60, seed) == 0 ? 7 : 8);
    }
    pid_t survivor = fork();
    ASSERT_GE(survivor, 0);
    if (survivor == 0) {
      close(victimDied[1]);
      int rc = poster(1, 6, seed + 1);
      // Goes on after the kill, then stays open while it is checked.
      char byte;
      if (rc == 0 && read(victimDied[0], &byte, 1) == 1) rc = poster(2, 9, seed + 2);
      char done = rc == 0 ? 'y' : 'n';
      if (write(survivorDone[1], &done, 1) != 1 || read(letGo[0], &byte, 1) != 1) _exit(9);
      _exit(rc);
    }
    close(victimDied[0]);
    int status = 0;
    ASSERT_EQ(waitpid(victim, &status, 0), victim);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the victim ended by itself";
    ASSERT_EQ(write(victimDied[1], "k", 1), 1);
    char done = 0;
    ASSERT_EQ(read(survivorDone[0], &done, 1), 1);
    EXPECT_EQ(done, 'y');
    expectWhole("the survivor still running");
    ASSERT_EQ(write(letGo[1], "g", 1), 1);
    ASSERT_EQ(waitpid(survivor, &status, 0), survivor);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {victimDied[1], survivorDone[0], survivorDone[1], letGo[0], letGo[1]}) close(fd);

    ASSERT_EQ(OpenCompanyData(&db), 0);
    EXPECT_TRUE(messages.boxes.empty());
    // GLBAL equals the journal after a full rebuild.
    RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
    auto sums = journalSums();
    for (const auto& [key, b] : balances())
      for (int p = 1; p <= 3; ++p) {
        auto s = sums.count({key, p}) ? sums.at({key, p}) : std::pair<double, double>{0, 0};
        EXPECT_TRUE(Near(b.debit[p], s.first) && Near(b.credit[p], s.second)) << key << " period " << p;
      }
    CloseAllTables(&db);
    expectWhole("after reopening");
    messages.boxes.clear();
  }
}

}  // namespace
}  // namespace qvtest
