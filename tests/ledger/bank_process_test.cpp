// Bank saves across processes: a transfer killed at every write of its save
// is there whole or not at all, two clerks clearing the same cheque clear
// it once, and two clerks adding transfers get distinct numbers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bank_fixture.h"
#include "data/writescope.h"
#include "ledger/balances.h"
#include "support/processes.h"

namespace qvtest {
namespace {

// Runs bank saves in forked processes on the same company files and checks what remains in the
// tables. Two tests count the writes of one good save, then repeat it from a restored snapshot in
// a child that kills itself at each write, before and after the change, and the parent reopens the
// data and compares it. The other two hold two children at a pipe, release them together and check
// that their saves did not collide. Each process opens the company for itself, so the parent
// closes its tables before forking.
class BankProcessTest : public BankFixture {
 public:
  // Bank records and the journal as one text.
  std::string state() {
    std::ostringstream out;
    for (const char* table : {"BKTRN", "GLJNL", "GLJNLIT"}) {
      Writer w;
      DATA4* d = w.open(data() + "/" + table + ".DBF");
      // Whole records are compared byte for byte, blanks included, which is stricter than the
      // trimmed fields of bankState.
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d)) out << table << " " << std::string(d4record(d), static_cast<size_t>(d4recWidth(d))) << "\n";
    }
    return out.str();
  }
  int addTransfer(const char* amount) {
    // The number typed is the same placeholder each time, so distinct numbers can come only from
    // the save. The answer is 1 when the save succeeds.
    typeTransaction("BT", {{"BNKACC", "01"}, {"BNKCOD", "02"}, {"AMOUNT", amount}, {"CHARGE", "15"}});
    return AddBankTransaction(&db, true);
  }
  // Exit codes of the children once released.
  static std::vector<int> releaseAndCollect(int go[2], const std::vector<pid_t>& children) {
    close(go[0]);
    // One byte for each child, so that one waiting child cannot use up the release of another.
    const std::vector<char> bytes(children.size(), 'g');
    EXPECT_EQ(write(go[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(go[1]);
    std::vector<int> codes;
    for (pid_t pid : children) {
      int status = 0;
      EXPECT_EQ(waitpid(pid, &status, 0), pid);
      // A child ended by a signal gives -1, which no exit code can equal. The codes keep the order
      // of the children.
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return codes;
  }
};

TEST_F(BankProcessTest, ATransferKilledAtEveryWriteIsWholeOrAbsent) {
  // A first transfer goes into the snapshot, so the kills also have to leave existing records and
  // postings untouched.
  ASSERT_EQ(addTransfer("100"), 1);
  CloseAllTables(&db);
  const auto files = snapshot(data());
  ASSERT_EQ(OpenCompanyData(&db), 0);
  const std::string before = state();
  // Holds the highest write number the hook sees, which is the number of writes in one good save
  // and the bound of the loop below.
  static int writes = 0;
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  ASSERT_EQ(addTransfer("1000"), 1);
  SetWriteScopeTestHook(nullptr);
  ASSERT_NE(state(), before);
  const int total = writes;
  ASSERT_GE(total, 4);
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
        // Set after the fork, so only the child's copy changes; the hook has no captures and reads
        // them as statics.
        killAt = n;
        killStage = stage;
        if (OpenCompanyData(&db) != 0) _exit(5);
        SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int {
          if (w == killAt && s == killStage) kill(getpid(), SIGKILL);
          return 0;
        });
        _exit(addTransfer("1000") == 1 ? 3 : 4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      ASSERT_EQ(OpenCompanyData(&db), 0);
      // Only the old state passes, even for a kill after the last write's change;
      // expectAllOrNothing would accept the finished save as well.
      EXPECT_EQ(state(), before);
      // The balances rebuilt from what is left equal the journal.
      RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
      const auto sums = journalSums();
      for (const auto& [key, b] : balances()) {
        // The transfers are dated March, hence period 3. An account without journal lines in that
        // period must have a rebuilt balance of zero on both sides.
        const auto s = sums.count({key, 3}) ? sums.at({key, 3}) : std::pair<double, double>{0, 0};
        EXPECT_DOUBLE_EQ(b.debit[3], s.first) << key;
        EXPECT_DOUBLE_EQ(b.credit[3], s.second) << key;
      }
    }
  }
}

TEST_F(BankProcessTest, AClearingKilledAtEveryWriteIsWholeOrAbsent) {
  // The receipt R1 is tied to the invoice IV1 through ARRCPIT and to the cheque through ARRCPCQ,
  // so the clearing has related records to update besides the cheque and the journal.
  appendRecord(data() + "/ARTRN.DBF", {{"RECTYP", "9"}, {"DOCNUM", "R1"}, {"DOCDAT", "20260305"},
                                       {"CHQRCV", "1000"}, {"CHQCLR", "0"}, {"CMPLAPP", "N"}});
  appendRecord(data() + "/ARTRN.DBF", {{"RECTYP", "3"}, {"DOCNUM", "IV1"}, {"DOCDAT", "20260301"}, {"CMPLAPP", "Y"}});
  appendRecord(data() + "/ARRCPIT.DBF", {{"RCPNUM", "R1"}, {"DOCNUM", "IV1"}, {"PAYAMT", "1000"}});
  appendRecord(data() + "/ARRCPCQ.DBF", {{"RCPNUM", "R1"}, {"CHQNUM", "QR00000001"}, {"RCVAMT", "1000"}});
  const long rec = addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", "QR00000001"}, {"CHQSTAT", "00"}, {"AMOUNT", "1000"},
                              {"REMAMT", "0"}, {"CUSCOD", "C001"}, {"CHQDAT", "20260301"}, {"REFDOC", "~"}});
  // Adds the receipt and customer tables to state, since a clearing left half done could show
  // there while BKTRN and the journal look right.
  auto everything = [&] {
    std::string all = state();
    for (const char* table : {"ARTRN", "ARMAS"}) {
      Writer w;
      DATA4* d = w.open(data() + "/" + table + ".DBF");
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d)) all += std::string(d4record(d), static_cast<size_t>(d4recWidth(d))) + "\n";
    }
    return all;
  };
  // The cheque is named by its record number, which stays valid in every round because restore
  // puts the files back byte for byte.
  const std::vector<ReceivedChequeMark> batch = {{rec, "01", "20260310", "20260312", 10}};
  CloseAllTables(&db);
  const auto files = snapshot(data());
  ASSERT_EQ(OpenCompanyData(&db), 0);
  const std::string before = everything();
  static int writes = 0;
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  ASSERT_EQ(ClearReceivedCheques(&db, batch), 1);
  SetWriteScopeTestHook(nullptr);
  ASSERT_NE(everything(), before);
  const int total = writes;
  // With fewer writes the save would not be reaching all the tables this test means to interrupt.
  ASSERT_GE(total, 5);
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
        if (OpenCompanyData(&db) != 0) _exit(5);
        SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int {
          if (w == killAt && s == killStage) kill(getpid(), SIGKILL);
          return 0;
        });
        _exit(ClearReceivedCheques(&db, batch) == 1 ? 3 : 4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      ASSERT_EQ(OpenCompanyData(&db), 0);
      // As with the transfer, a kill at any write must leave the uncleared cheque and its receipt
      // as they were.
      EXPECT_EQ(everything(), before);
    }
  }
}

TEST_F(BankProcessTest, TwoClerksClearingOneChequeClearItOnce) {
  appendRecord(data() + "/ARTRN.DBF", {{"RECTYP", "9"}, {"DOCNUM", "R1"}, {"DOCDAT", "20260305"},
                                       {"CHQRCV", "1000"}, {"CHQCLR", "0"}, {"CMPLAPP", "N"}});
  appendRecord(data() + "/ARRCPCQ.DBF", {{"RCPNUM", "R1"}, {"CHQNUM", "QR00000001"}, {"RCVAMT", "1000"}});
  const long rec = addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", "QR00000001"}, {"CHQSTAT", "00"}, {"AMOUNT", "1000"},
                              {"REMAMT", "0"}, {"CUSCOD", "C001"}, {"CHQDAT", "20260301"}, {"REFDOC", "~"}});
  {
    Writer w;
    DATA4* d = w.open(data() + "/ARMAS.DBF");
    d4go(d, 1);
    // Raised from the 0 of SetUp to the cheque's amount, so one clearing brings it to exactly 0
    // and a second would leave -1000.
    f4assignDouble(d4field(d, "CHQRCV"), 1000);
    d4write(d, 1, 1);
  }
  // Closed before the fork, so the children do not inherit open tables from the parent.
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [&](int) -> int {
    if (OpenCompanyData(&db) != 0) return 99;
    return ClearReceivedCheques(&db, {{rec, "01", "20260310", "20260312", 0}});
  });
  const auto codes = releaseAndCollect(go, children);
  ASSERT_EQ(codes.size(), 2u);
  // One clerk answers 1 and the other 0. Two clearings would add up to 2, and a child that could
  // not open the data answers 99.
  EXPECT_EQ(codes[0] + codes[1], 1);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_EQ(row("ARMAS", "CUSCOD", "C001").num("CHQRCV"), 0);
  EXPECT_EQ(row("ARTRN", "DOCNUM", "R1").num("CHQCLR"), 1000);
  // The bank side is account 1140 of bank 01, the other side account 1300 of the QR series. A
  // second posting would add lines here or a header below.
  EXPECT_EQ(voucher("QR00000001"), sorted({{K("1140"), '0', 1000}, {K("1300"), '1', 1000}}));
  EXPECT_EQ(headersOf("QR00000001").size(), 1u);
}

TEST_F(BankProcessTest, TwoClerksAddingTransfersGetDistinctNumbers) {
  constexpr int kEach = 15;
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [&](int) -> int {
    if (OpenCompanyData(&db) != 0) return 99;
    // The count of failed saves becomes the exit code; it is at most 15, so it cannot be mistaken
    // for the 99 above.
    int failed = 0;
    for (int i = 0; i < kEach; ++i)
      if (addTransfer("100") != 1) ++failed;
    return failed;
  });
  const auto codes = releaseAndCollect(go, children);
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  ASSERT_EQ(OpenCompanyData(&db), 0);
  // A multiset keeps repeats: a number given to both clerks would hold BT and Bx twice each, where
  // a set would hide it.
  std::map<std::string, std::multiset<std::string>> byNumber;
  for (const Row& r : rows("BKTRN")) byNumber[r["CHQNUM"]].insert(r["BKTRNTYP"]);
  // Two clerks with 15 transfers each must leave 30 different numbers.
  EXPECT_EQ(byNumber.size(), static_cast<size_t>(2 * kEach));
  for (const auto& [number, kinds] : byNumber) {
    EXPECT_EQ(kinds, (std::multiset<std::string>{"BT", "Bx"})) << number;
    EXPECT_EQ(headersOf(number).size(), 1u) << number;
    // The amount of 100 and the charge of 15 together equal the 115 taken from bank 01, so each
    // voucher balances by itself.
    EXPECT_EQ(voucher(number), sorted({{K("1100"), '0', 100}, {K("L122"), '0', 15}, {K("1140"), '1', 115}}))
        << number;
  }
}

}  // namespace
}  // namespace qvtest
