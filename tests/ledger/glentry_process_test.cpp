// Journal entry saves across processes: a line save killed at each of its
// writes leaves, after the next opening, the journal and the balances as
// before or as after; two programs adding vouchers to one book draw
// distinct numbers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/killed_writes.h"
#include "base/rounding.h"
#include "data/writescope.h"
#include "ledger/glentry.h"
#include "ledger_fixture.h"
#include "support/processes.h"

namespace qvtest {
namespace {

// Checks voucher commands by running them in forked child processes and reading the table files
// back in the parent. The kill tests share one cycle: run the command once uninterrupted to count
// its writes, then for each write restore the snapshot of the data folder, fork a child that dies
// there, reopen the company data and compare table dumps. Tables are closed before files are
// copied back and before a fork, so neither the parent's buffers nor its open handles carry over.
// The remaining test lets two children add vouchers at once and then checks the headers they
// stored.
class GlEntryProcessTest : public LedgerFixture {
 public:
  // Dumps the raw bytes of each undeleted record, table by table, so two states can be compared as
  // plain strings. Record order and unused field bytes count too, not just amounts.
  std::string state() {
    std::ostringstream out;
    for (const char* table : tables_) {
      Writer w;
      DATA4* d = w.open(data() + "/" + table + ".DBF");
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d)) out << table << " " << std::string(d4record(d), static_cast<size_t>(d4recWidth(d))) << "\n";
    }
    return out.str();
  }
  // A test that touches more tables replaces this list before its first state() call; a dump
  // covers only what is listed here.
  std::vector<const char*> tables_ = {"GLJNL", "GLJNLIT", "GLBAL"};
  // Puts the folder back exactly as in the snapshot. Files created since then are removed as well,
  // so nothing left by a killed child reaches the next round.
  void restore(const std::map<std::string, std::string>& files) {
    CloseAllTables(&db);
    for (const auto& entry : std::filesystem::directory_iterator(data()))
      if (!files.count(entry.path().filename().string())) std::filesystem::remove(entry.path());
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
  }
  VoucherEdit newVoucher(const char* date, double amount) {
    VoucherEdit v;
    v.book.prefix = "JV";
    v.book.code = "03";
    v.book.lineNumbering = true;
    v.date = date;
    v.number = "JV" + std::string(kNewVoucherPlaceholder);
    // Equal amounts on side '0' and side '1' keep the voucher balanced.
    for (auto [acc, side] : {std::pair{"1100", '0'}, std::pair{"1200", '1'}}) {
      VoucherLineSlot s;
      s.account = PadText(acc, 15);
      s.department = PadText("", 4);
      s.side = side;
      s.amount = amount;
      v.lines.push_back(s);
    }
    return v;
  }
  // The stored voucher edited: amounts, a deleted line, a new line, a new date.
  int editVoucher(const std::string& number) {
    VoucherEdit e = newVoucher("20260310", 0);
    e.number = number;
    LoadVoucherLines(&db, e);
    // The old date is kept beside the new one because the edit moves the voucher from March to
    // April, so the balances of two periods are involved.
    e.savedDate = "20260310";
    e.date = "20260405";
    e.lines[0].amount = 75;
    e.lines[1].deleted = true;
    // Copied after the amount is set, so the new line carries 75 on side '1' against 75 on the
    // first line, and the voucher still balances without the deleted line.
    VoucherLineSlot n = e.lines[0];
    // With no record number and no loaded key, the copy counts as a new line rather than a second
    // edit of the first one.
    n.rec = 0;
    n.loadedKey.clear();
    n.side = '1';
    n.account = PadText("1300", 15);
    e.lines.push_back(n);
    return SaveVoucherLines(&db, e);
  }
};

TEST_F(GlEntryProcessTest, LineSaveKilledAtEveryWriteIsBeforeOrAfter) {
  VoucherEdit v = newVoucher("20260310", 40);
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, v), 1);
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  CloseAllTables(&db);
  const auto files = snapshot(data());
  const std::string before = state();
  // Static, so that the hook's lambda can reach it without a capture.
  static int writes = 0;
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  ASSERT_EQ(editVoucher(v.number), 1);
  SetWriteScopeTestHook(nullptr);
  const int total = writes;
  // Keeps the loop below from passing with few or no kill points.
  ASSERT_GT(total, 4);
  for (int n = 1; n <= total; ++n) {
    for (WriteScopeStage stage : {WriteScopeStage::BeforeChange, WriteScopeStage::AfterChange}) {
      SCOPED_TRACE("killed at write " + std::to_string(n));
      restore(files);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        qvtest::KillAtWrite(n, stage);
        // Reached only if the kill did not happen. Either exit code then fails the WIFSIGNALED
        // check, and _exit keeps the child from running the parent's test teardown.
        _exit(editVoucher(v.number) == 1 ? 3 : 4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      ASSERT_EQ(OpenCompanyData(&db), 0);
      // Only the earlier state is accepted here, even for a kill after the last counted write.
      EXPECT_EQ(state(), before);
    }
  }
}

TEST_F(GlEntryProcessTest, TwoProgramsAddingToOneBookDrawDistinctNumbers) {
  constexpr int kEach = 300;
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [&](int child) -> int {
    for (int i = 0; i < kEach; ++i) {
      // Amounts vary by child and by round, for example 1.25 for child 0 at i = 25.
      VoucherEdit v = newVoucher("20260312", 1 + child + i / 100.0);
      if (AppendNewVoucher(&db, v, 3, 'P') != 1) return 5;
      if (SaveVoucherLines(&db, v) != 1) return 6;
    }
    return 0;
  });
  ReleaseAndWait(go, children);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  // Sorted by voucher number, which the last check relies on to find the highest one.
  std::map<std::string, int> headers;
  {
    Writer w;
    DATA4* d = w.open(data() + "/GLJNL.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) ++headers[f4str(d4field(d, "VOUCHER"))];
  }
  // Two children with 300 vouchers each must give 600 different keys; a number drawn twice would
  // merge two headers into one key with a count of 2.
  EXPECT_EQ(headers.size(), static_cast<size_t>(2 * kEach));
  for (const auto& [number, count] : headers) {
    EXPECT_EQ(count, 1) << number;
    EXPECT_EQ(number.substr(0, 6), "JV2603") << number;
    double d = 0, c = 0;
    ASSERT_EQ(SumVoucherSides(&db, number.c_str(), &d, &c), 0) << number;
    EXPECT_EQ(CompareAmounts(d, c), 0) << number;
  }
  // With 600 distinct numbers, a highest run of 0600 also shows that no number was skipped,
  // counting from 0001.
  EXPECT_EQ(headers.rbegin()->first, PadText("JV26030600", 12));
}

// A voucher's cancel and its delete killed at each write: after the next
// opening the journal, balances, VAT entries, cheques and slips are all as
// before or all as after.
TEST_F(GlEntryProcessTest, CancelAndDeleteKilledAtEveryWriteAreBeforeOrAfter) {
  tables_ = {"GLJNL", "GLJNLIT", "GLBAL", "ISVAT", "BKTRN", "ISTAX"};
  VoucherEdit v = newVoucher("20260310", 40);
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, v), 1);
  CloseAllTables(&db);
  // These entries carry the voucher's number in DOCNUM, RCPNUM or REFNUM, which ties them to the
  // voucher being cancelled and deleted.
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", v.number}, {"AMT01", "700"}, {"VAT01", "49"}});
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "S"}, {"DOCNUM", v.number}, {"AMT01", "100"}, {"VAT01", "7"}});
  appendRecord(data() + "/BKTRN.DBF", {{"BKTRNTYP", "QP"}, {"RCPNUM", v.number}, {"CHQSTAT", "05"}, {"CHQNUM", "QP1"}});
  appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", v.number}, {"TAXAMT", "30"}});
  ASSERT_EQ(OpenCompanyData(&db), 0);
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  CloseAllTables(&db);
  const std::string number = v.number;
  using Command = int (*)(CQVData*, const std::string&);
  // The order matters: delete starts from the files that cancel left behind.
  const std::pair<const char*, Command> commands[] = {
      {"cancel", [](CQVData* d, const std::string& n) { return CancelVoucher(d, n.c_str(), false, "JV"); }},
      {"delete", [](CQVData* d, const std::string& n) { return DeleteVoucher(d, n.c_str(), false, "JV"); }},
  };
  for (const auto& [name, command] : commands) {
    SCOPED_TRACE(name);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    const auto files = snapshot(data());
    const std::string before = state();
    static int writes = 0;
    // A static is initialised only once, so it is reset for each command. Otherwise delete could
    // inherit a higher count from cancel and wait for a kill at a write it never makes.
    writes = 0;
    SetWriteScopeTestHook([](int w, WriteScopeStage) {
      writes = std::max(writes, w);
      return 0;
    });
    // This uninterrupted run supplies both the write count and the finished state that killed runs
    // are compared with.
    ASSERT_EQ(command(&db, number), 1);
    SetWriteScopeTestHook(nullptr);
    CloseAllTables(&db);
    const std::string after = state();
    const auto afterFiles = snapshot(data());
    const int total = writes;
    ASSERT_GT(total, 3);
    for (int n = 1; n <= total; ++n) {
      SCOPED_TRACE("killed at write " + std::to_string(n));
      restore(files);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        qvtest::KillAtWrite(n);
        _exit(command(&db, number) == 1 ? 3 : 4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      ASSERT_EQ(OpenCompanyData(&db), 0);
      CloseAllTables(&db);
      const std::string now = state();
      // Either complete state passes; a mixture, such as a cancelled header with its VAT entries
      // untouched, matches neither dump.
      EXPECT_TRUE(now == before || now == after);
    }
    // The next command starts from this one's end.
    restore(afterFiles);
  }
}

}  // namespace
}  // namespace qvtest
