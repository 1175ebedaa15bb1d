// Supplier balances: where each kind of document lands by its date, sign 0
// of the recalculation, a failed write at each write, the balance record a
// first posting makes (once, with two processes posting), and the supplier
// lock.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "ap_fixture.h"
#include "data/writescope.h"
#include "payables/apbalance.h"
#include "support/processes.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"

namespace qvtest {
namespace {

class ApBalanceTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
  }
  double bal(const char* field, const std::string& code) { return number("APBAL", "APBAL1", code, field); }
  double balance(const std::string& code) { return number("APMAS", "APMAS1", code, "BALANCE"); }
};

// Every group at every kind of date, on a supplier owed 100.00 with 50.00
// brought forward, last purchase 1 Feb 2026.
TEST_F(ApBalanceTest, EachGroupLandsByTheDate) {
  struct Kind {
    const char* name;
    int group, sign;
    const char* prefix;
    bool purchase, cash;
  };
  const Kind kinds[] = {{"cash purchase", kApGroupCashPurchase, 1, "HP", true, true},
                        {"credit purchase", kApGroupCreditPurchase, 1, "RR", true, false},
                        {"credit note", kApGroupCreditNote, 1, "CP", false, false},
                        {"return", kApGroupReturn, -1, "GR", false, false},
                        {"payment", kApGroupPayment, -1, "PS", false, false},
                        {"recalculation", kApGroupCreditPurchase, 0, "RR", true, false}};
  struct When {
    const char* date;
    int period;  // 0 before period 1, -1 refused
  };
  const When dates[] = {{"20251231", 0}, {"20260101", 1}, {"20271231", 24}, {"20280101", -1}};
  int serial = 0;
  for (const Kind& k : kinds) {
    for (const When& w : dates) {
      SCOPED_TRACE(std::string(k.name) + " " + w.date);
      const std::string code = "S" + std::to_string(++serial);
      const double bf = 50;
      addSupplier(code, 100, "20260201", &bf);
      onSupplier(code);
      ASSERT_EQ(LockSupplierBalance(&db), 1);
      const int rc = UpdateApBalance(&db, k.group, k.sign, 1000, w.date, "RR0000001");
      UnlockSupplierBalance(&db);

      double begbal = 50, owed = 100;
      std::string last = "20260201";
      std::string periodField;
      if (w.period < 0) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgApDateOutsideYear});
      } else {
        EXPECT_EQ(rc, 1);
        EXPECT_TRUE(messages.boxes.empty());
        if (w.period == 0 && !k.cash) begbal += k.sign * 1000;
        if (w.period > 0)
          periodField = std::string(k.prefix) + std::to_string((w.period - 1) % 12 + 1) + (w.period > 12 ? "NY" : "");
        if (!k.cash) owed += k.sign * 1000;
        if (k.purchase && std::string(w.date) > last) last = w.date;
      }
      EXPECT_DOUBLE_EQ(bal("BEGBAL", code), begbal);
      EXPECT_DOUBLE_EQ(balance(code), owed);
      EXPECT_EQ(text("APMAS", "APMAS1", code, "LASPUR"), last);
      for (const char* prefix : {"HP", "RR", "CP", "GR", "PS"})
        for (int p = 1; p <= 24; ++p) {
          const std::string name = std::string(prefix) + std::to_string((p - 1) % 12 + 1) + (p > 12 ? "NY" : "");
          EXPECT_DOUBLE_EQ(bal(name.c_str(), code), name == periodField ? 1000 : 0) << name;
        }
      messages.boxes.clear();
    }
  }
}

// A write refused at each write of the posting, with and without a balance
// record on file: the supplier and the balance records stay as they were.
TEST_F(ApBalanceTest, AFailureAtEachWriteChangesNothing) {
  const double bf = 0;
  addSupplier("S001", 100, "20260101", &bf);
  addSupplier("S002", 100, "20260101");
  // With a balance record: the supplier and it; without: its append first.
  for (const auto& [code, writes] : {std::pair<const char*, int>{"S001", 2}, {"S002", 3}}) {
    const std::string before = tablesState({"APMAS", "APBAL"});
    for (int failAt = 1; failAt <= writes; ++failAt) {
      SCOPED_TRACE(std::string(code) + " write " + std::to_string(failAt));
      static int n;
      n = failAt;
      SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == n ? -1 : 0; });
      onSupplier(code);
      ASSERT_EQ(LockSupplierBalance(&db), 1);
      EXPECT_EQ(UpdateApBalance(&db, kApGroupCreditPurchase, 1, 1000, "20260310", "RR0000001"), 0);
      UnlockSupplierBalance(&db);
      SetWriteScopeTestHook(nullptr);
      EXPECT_EQ(tablesState({"APMAS", "APBAL"}), before);
    }
  }
}

TEST_F(ApBalanceTest, TheCallersFailedSaveTakesThePostingBack) {
  addSupplier("S001", 100);
  const std::string before = tablesState({"APMAS", "APBAL"});
  onSupplier("S001");
  ASSERT_EQ(LockSupplierBalance(&db), 1);
  {
    WriteScope save;
    ASSERT_EQ(UpdateApBalance(&db, kApGroupCreditPurchase, 1, 1000, "20260310", "RR0000001"), 1);
    ASSERT_EQ(UpdateApBalance(&db, kApGroupPayment, -1, 300, "20260311", "PS0000001"), 1);
    save.Fail();
    EXPECT_EQ(save.Commit(), -1);
  }
  UnlockSupplierBalance(&db);
  EXPECT_EQ(tablesState({"APMAS", "APBAL"}), before);
}

// Two processes post 500 credit purchases each to one supplier that has no
// balance record yet: one record is made and every amount counts.
TEST_F(ApBalanceTest, TwoProcessesPostingToANewSupplierMakeOneBalanceRecord) {
  constexpr int kEach = 500;
  addSupplier("S001", 0);
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [this](int child) {
    if (OpenCompanyData(&db) != 0 || UseAPMAS(db) == nullptr || UseAPBAL(db) == nullptr) return 3;
    SelectAPMAS1(db);
    if (d4seek(db.APMAS_data, Pad("S001", 10).c_str()) != 0) return 3;
    const double amount = child == 0 ? 1.25 : 2.50;
    for (int i = 0; i < kEach; ++i) {
      if (LockSupplierBalance(&db) != 1) return 4;
      if (UpdateApBalance(&db, kApGroupCreditPurchase, 1, amount, "20260310", "RR0000001") != 1) return 5;
      UnlockSupplierBalance(&db);
    }
    return 0;
  });
  ReleaseAndWait(go, children);
  EXPECT_EQ(live("APBAL"), 1);
  EXPECT_DOUBLE_EQ(bal("RR3", "S001"), kEach * 3.75);
  EXPECT_DOUBLE_EQ(balance("S001"), kEach * 3.75);
}

TEST_F(ApBalanceTest, TheSupplierLockHoldsOffOtherUsersUntilReleased) {
  addSupplier("S001", 0);
  onSupplier("S001");
  Writer other;
  DATA4* theirs = other.open(data() + "/APMAS.DBF");
  ASSERT_EQ(d4lock(theirs, 1), 0);
  lockWait.cancel = true;
  EXPECT_EQ(LockSupplierBalance(&db), 0);
  d4unlock(theirs);
  lockWait.cancel = false;
  ASSERT_EQ(LockSupplierBalance(&db), 1);
  EXPECT_NE(d4lock(theirs, 1), 0);
  EXPECT_EQ(UnlockSupplierBalance(&db), 1);
  EXPECT_EQ(d4lock(theirs, 1), 0);
  d4unlock(theirs);
}

}  // namespace
}  // namespace qvtest
