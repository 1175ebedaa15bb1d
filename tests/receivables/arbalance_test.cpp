// Customer balances: where each kind of document lands by its date, the
// balance record made on a first posting, a refused lock, a failed write,
// and the customer lock of a document form.
#include <gtest/gtest.h>

#include <cmath>

#include "ar_fixture.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "receivables/arbalance.h"

namespace qvtest {
namespace {

// Posts amounts to a customer and checks where they land: the balance and latest sale date in
// ARMAS, the brought-forward or period field in ARBAL. A posting stands on the customer, locks it
// and then calls UpdateArBalance. The first test compares with figures worked out in the test
// itself; those for a refused lock, a failed write and an abandoned save compare snapshots of both
// tables. The last one tries the customer lock against a second user.
class ArBalanceTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpAr();
  }
  double bal(const char* field, const std::string& code = "C001") {
    return storedNumber("ARBAL", "ARBAL1", code, field);
  }
  double balance(const std::string& code = "C001") { return storedNumber("ARMAS", "ARMAS1", code, "BALANCE"); }
  std::string lastSale(const std::string& code = "C001") { return stored("ARMAS", "ARMAS1", code, "LASIVC"); }
};

// Every kind at every kind of date, on a customer owing 100.00 with 50.00
// brought forward and 10.00 of credit sales in March, last sale 1 Feb 2026.
TEST_F(ArBalanceTest, EachKindLandsInItsGroupByTheDate) {
  struct Kind {
    const char* name;
    int group, sign;
    const char* prefix;  // of the period fields
    bool sale, cash;
  };
  const Kind kinds[] = {{"cash sale", kArGroupCashSale, 0, "HS", true, true},
                        {"credit sale", kArGroupCreditSale, 1, "IV", true, false},
                        {"debit note", kArGroupDebitNote, 1, "DR", false, false},
                        {"credit note", kArGroupCreditNote, -1, "SR", false, false},
                        {"receipt", kArGroupReceipt, -1, "RE", false, false}};
  struct When {
    const char* date;
    int period;  // 0 before period 1, -1 refused
  };
  const When dates[] = {{"20251231", 0}, {"20260101", 1}, {"20260331", 3}, {"20271231", 24},
                        {"20280101", -1}, {"20260505", -1}};
  // Makes 5 May 2026 fall in no period, which is why that date is refused although it lies within
  // the company's 24 months.
  leaveGapBeforePeriod5();
  int serial = 0;
  for (const Kind& k : kinds) {
    for (const When& w : dates) {
      SCOPED_TRACE(std::string(k.name) + " " + w.date);
      // A customer of its own for each case.
      const std::string code = "C" + std::to_string(++serial);
      const double bf = 50;
      addCustomer(code, 100, "20260201", &bf, 10);
      onCustomer(code);
      ASSERT_EQ(LockArCustomer(&db), 1);
      const int rc = UpdateArBalance(&db, k.group, k.sign, 1000, w.date, "IV0000001");
      UnlockArCustomer(&db);

      // Independent figures: what a clerk would post by hand.
      double begbal = 50, balanceAfter = 100;
      std::string sale = "20260201";
      std::map<std::string, double> periods;
      periods["IV3"] = 10;
      // A refused date changes nothing, so the expected figures stay at their opening values.
      if (w.period < 0) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgArDateOutsideYear});
      } else {
        EXPECT_EQ(rc, 1);
        EXPECT_TRUE(messages.boxes.empty());
        // A date before period 1 has no period field, so the amount goes into the brought-forward
        // balance. A cash sale is never owed and moves neither BEGBAL nor BALANCE.
        if (w.period == 0 && !k.cash) begbal += k.sign * 1000;
        if (w.period > 0) {
          // Periods 13 to 24 reuse the numbers 1 to 12 with NY behind them: period 24 gives (24 -
          // 1) % 12 + 1 = 12, so a credit sale goes to IV12NY.
          std::string name = std::string(k.prefix) + std::to_string((w.period - 1) % 12 + 1) + (w.period > 12 ? "NY" : "");
          periods[name] += 1000;
        }
        if (!k.cash) balanceAfter += k.sign * 1000;
        // Dates are yyyymmdd text, so comparing strings compares days. A sale of 20260101 leaves
        // 20260201 standing; one of 20260331 replaces it.
        if (k.sale && std::string(w.date) > sale) sale = w.date;
      }
      EXPECT_DOUBLE_EQ(bal("BEGBAL", code), begbal);
      EXPECT_DOUBLE_EQ(balance(code), balanceAfter);
      EXPECT_EQ(lastSale(code), sale);
      // All 120 period fields are read, so an amount in a wrong period or group is caught. IV3
      // opens at 10, so a credit sale in March leaves 1010 there.
      for (const char* prefix : {"HS", "IV", "DR", "SR", "RE"})
        for (int p = 1; p <= 24; ++p) {
          std::string name = std::string(prefix) + std::to_string((p - 1) % 12 + 1) + (p > 12 ? "NY" : "");
          EXPECT_DOUBLE_EQ(bal(name.c_str(), code), periods.count(name) ? periods[name] : 0) << name;
        }
      messages.boxes.clear();
    }
  }
}

TEST_F(ArBalanceTest, AFirstPostingMakesTheBalanceRecordAndAReversalTakesItBack) {
  addCustomer("C001", 0);
  onCustomer("C001");
  ASSERT_EQ(LockArCustomer(&db), 1);
  ASSERT_EQ(UpdateArBalance(&db, kArGroupCreditSale, 1, 1000, "20260315", "IV0000001"), 1);
  EXPECT_EQ(countRecords("ARBAL"), 1);
  EXPECT_DOUBLE_EQ(bal("IV3"), 1000);
  EXPECT_DOUBLE_EQ(balance(), 1000);
  // Deleting the sale: the amount negated, the latest sale left where it is.
  ASSERT_EQ(UpdateArBalance(&db, kArGroupCreditSale, 1, -1000, "20260315", "IV0000001"), 1);
  EXPECT_EQ(countRecords("ARBAL"), 1);
  EXPECT_DOUBLE_EQ(bal("IV3"), 0);
  EXPECT_DOUBLE_EQ(balance(), 0);
  EXPECT_EQ(lastSale(), "20260315");
}

TEST_F(ArBalanceTest, ABalanceRecordHeldElsewhereChangesNothingWhenTheWaitIsCancelled) {
  const double bf = 0;
  addCustomer("C001", 100, "", &bf);
  const std::string before = tablesState({"ARMAS", "ARBAL"});
  Writer other;
  DATA4* held = other.open(data() + "/ARBAL.DBF");
  ASSERT_EQ(d4lock(held, 1), 0);
  // Answers the wait for the held record with a cancel. The customer lock still succeeds, as the
  // other user holds only the ARBAL record.
  lockWait.cancel = true;
  onCustomer("C001");
  ASSERT_EQ(LockArCustomer(&db), 1);
  EXPECT_EQ(UpdateArBalance(&db, kArGroupReceipt, -1, 400, "20260310", "RE0000001"), 0);
  UnlockArCustomer(&db);
  d4unlock(held);
  EXPECT_EQ(tablesState({"ARMAS", "ARBAL"}), before);
}

TEST_F(ArBalanceTest, AFailedWriteLeavesBothRecordsAsTheyWere) {
  const double bf = 0;
  addCustomer("C001", 100, "20260101", &bf);
  const std::string before = tablesState({"ARMAS", "ARBAL"});
  for (int failAt : {1, 2}) {
    SCOPED_TRACE(failAt);
    // The hook lambda captures nothing, so the number of the write to fail reaches it through a
    // static.
    static int n;
    n = failAt;
    // Fails write 1, then write 2, before it changes anything. With 2 the first write has already
    // gone through and has to be put back.
    SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == n ? -1 : 0; });
    onCustomer("C001");
    ASSERT_EQ(LockArCustomer(&db), 1);
    EXPECT_EQ(UpdateArBalance(&db, kArGroupCreditSale, 1, 1000, "20260310", "IV0000001"), 0);
    UnlockArCustomer(&db);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(tablesState({"ARMAS", "ARBAL"}), before);
  }
}

TEST_F(ArBalanceTest, WritesJoinTheCallersSaveAndGoBackWithIt) {
  const double bf = 0;
  addCustomer("C001", 100, "", &bf);
  const std::string before = tablesState({"ARMAS", "ARBAL"});
  onCustomer("C001");
  ASSERT_EQ(LockArCustomer(&db), 1);
  {
    // The outer scope makes both postings part of one save: each reports success by itself, yet
    // both are undone when the scope fails.
    WriteScope save;
    ASSERT_EQ(UpdateArBalance(&db, kArGroupCreditSale, 1, 1000, "20260310", "IV0000001"), 1);
    ASSERT_EQ(UpdateArBalance(&db, kArGroupReceipt, -1, 300, "20260311", "RE0000001"), 1);
    save.Fail();  // a later step of the caller's save failed
    EXPECT_EQ(save.Commit(), -1);
  }
  UnlockArCustomer(&db);
  EXPECT_EQ(tablesState({"ARMAS", "ARBAL"}), before);
}

TEST_F(ArBalanceTest, TheCustomerLockHoldsOffOtherUsersUntilReleased) {
  addCustomer("C001", 0);
  onCustomer("C001");
  Writer other;
  DATA4* theirs = other.open(data() + "/ARMAS.DBF");
  ASSERT_EQ(d4lock(theirs, 1), 0);
  lockWait.cancel = true;
  EXPECT_EQ(LockArCustomer(&db), 0);
  d4unlock(theirs);
  lockWait.cancel = false;
  ASSERT_EQ(LockArCustomer(&db), 1);
  // The other user's d4lock now fails, which shows the lock is on the file's record and not merely
  // noted in this program.
  EXPECT_NE(d4lock(theirs, 1), 0);
  EXPECT_EQ(UnlockArCustomer(&db), 1);
  EXPECT_EQ(d4lock(theirs, 1), 0);
  d4unlock(theirs);
}

}  // namespace
}  // namespace qvtest
