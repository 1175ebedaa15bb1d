// The conversion of 1.0 data: vouchers of every book end unposted, the
// company is marked and the balances rebuilt; a second run, a program
// outside audit mode and a journal held elsewhere change nothing; a failure
// at any write leaves the journal and the company as they were.
#include "maintenance/convert10.h"

#include <gtest/gtest.h>

#include "data/company.h"
#include "data/writescope.h"
#include "ledger/balances.h"
#include "ledger/journal.h"
#include "payables/ap_fixture.h"
#include "qvdef.h"
#include "support/boxes.h"
#include "support/processes.h"

namespace qvtest {
namespace {

// Runs ConvertJournalTo15 on a small ledger company and compares table contents before and after.
// SetUp writes three vouchers, then forces their status to P and the company's ONLINE to Y, so a U
// or an N found later comes from a run. run() counts the confirmations in asked and closes the
// tables, after which column() and balances() read the files through a Writer of their own. The
// two counters here belong to the failure hook, so a test sets both before installing it.
int g_failAt = 0, g_writes = 0;
// Stages other than BeforeChange return 0 without being counted, because the && stops there. With
// g_failAt at 2, the first change gets 0, the second gets -1 and later ones get 0 again.
int FailNthWrite(int, WriteScopeStage stage) {
  return stage == WriteScopeStage::BeforeChange && ++g_writes == g_failAt ? -1 : 0;
}

class Convert10Test : public ApFixture {
 public:
  void SetUp() override {
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    const struct {
      const char* book;
      const char* number;
      double amount;
    } vouchers[] = {{"01", "PV0000001", 100}, {"03", "JV0000001", 250}, {"05", "SV0000001", 40}};
    for (const auto& v : vouchers) {
      std::vector<JournalLine> lines = {MakeJournalLine(1, "1300", "", '0', v.amount),
                                        MakeJournalLine(2, "4100", "", '1', v.amount)};
      VoucherHeader h = MakeVoucherHeader(v.book, "20260115", v.number);
      // A failed ASSERT leaves SetUp at once; gtest then skips the test body but still calls
      // TearDown.
      ASSERT_EQ(WriteJournalVoucher(&db, 0, &h, lines.data(), 2, 1), 1);
    }
    // db lets go of its files here, since the edits below go through the Writer's handles.
    CloseAllTables(&db);
    Writer w;
    DATA4* jnl = w.open(data() + "/GLJNL.DBF");
    for (int rc = d4top(jnl); rc == 0 && !d4eof(jnl); rc = d4skip(jnl, 1)) {
      f4assign(d4field(jnl, "TRNSTAT"), "P");
      d4write(jnl, d4recNo(jnl), 0);
    }
    DATA4* info = w.open(data() + "/ISINFO.DBF");
    d4top(info);
    f4assign(d4field(info, "ONLINE"), "Y");
    d4write(info, 1, 0);
    SetAuditMode(true);
    // Drops whatever the preparation showed, because the tests compare the complete list of
    // message numbers.
    messages.boxes.clear();
  }
  // Audit mode and the write hook are set through free functions, not held in the fixture, so they
  // would carry over into the next test if they were not put back.
  void TearDown() override {
    SetAuditMode(false);
    SetWriteScopeTestHook(nullptr);
    ApFixture::TearDown();
  }
  // asked restarts at 0 on each call, so it tells whether this run got as far as the question. The
  // tables are closed before returning so that the readers below see the files as written.
  int run(bool confirm = true) {
    asked = 0;
    const int rc = ConvertJournalTo15(&db, data(), [&] {
      ++asked;
      return confirm;
    });
    CloseAllTables(&db);
    return rc;
  }
  // Takes the first character of the field from each undeleted record, in record order: three
  // vouchers in status P give "PPP". A blank field adds a space.
  std::string column(const char* table, const char* field) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    std::string out;
    for (long r = 1; r <= d4recCount(d); ++r)
      if (d4go(d, r) == 0 && !d4deleted(d)) out += std::string(f4str(d4field(d, field))).substr(0, 1);
    return out;
  }
  // Every GLBAL record's bytes, in record order.
  std::string balances() {
    Writer w;
    DATA4* d = w.open(data() + "/GLBAL.DBF");
    std::string out;
    // Unlike column(), this keeps deleted records too, so two equal strings mean the same records
    // in the same places.
    for (long r = 1; r <= d4recCount(d); ++r)
      if (d4go(d, r) == 0) out += std::string(d4record(d), d4recWidth(d)) + "\n";
    return out;
  }
  int asked = 0;
};

TEST_F(Convert10Test, VouchersOfEveryBookEndUnpostedAndTheBalancesAreRebuilt) {
  // Fills GLBAL from the vouchers first, so there are nonzero figures to spoil.
  ASSERT_EQ(RebuildGlBalances(&db, nullptr), 0);
  CloseAllTables(&db);
  {
    // The amounts of the posted vouchers gone wrong since.
    Writer w;
    DATA4* bal = w.open(data() + "/GLBAL.DBF");
    for (int rc = d4top(bal); rc == 0 && !d4eof(bal); rc = d4skip(bal, 1)) {
      for (int j = 1; j <= d4numFields(bal); ++j) {
        FIELD4* f = d4fieldJ(bal, j);
        // Numeric fields holding zero are passed over; the others become 7, which none of the
        // voucher amounts 100, 250 and 40 equals.
        if ((f4type(f) == 'N' || f4type(f) == 'B') && f4double(f) != 0) f4assignDouble(f, 7);
      }
      d4write(bal, d4recNo(bal), 0);
    }
  }
  const std::string wrong = balances();
  ASSERT_EQ(column("GLJNL", "TRNSTAT"), "PPP");
  ASSERT_EQ(run(), 0) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(column("GLJNL", "TRNSTAT"), "UUU");
  EXPECT_EQ(column("ISINFO", "ONLINE"), "N");
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgConverted10Done});
  // The balances are those of the journal as it now stands.
  const std::string after = balances();
  // Without this check, a run that left the spoiled figures alone would be noticed later and less
  // plainly.
  EXPECT_NE(after, wrong);
  // A second rebuild from the unchanged journal must reproduce the same bytes, which shows that
  // the run had already brought the balances up to date.
  ASSERT_EQ(RebuildGlBalances(&db, nullptr), 0);
  CloseAllTables(&db);
  EXPECT_EQ(balances(), after);
}

TEST_F(Convert10Test, RefusalsChangeNothing) {
  const struct {
    const char* name;
    std::function<void(Convert10Test&)> before;
    bool confirm;
    int rc;
    std::vector<int> shown;
    // Shows where a refusal happens: 0 means the audit mode check comes before the question, 1
    // that the check for an earlier conversion comes after YES.
    int asked;
  } cases[] = {
      {"outside audit mode", [](Convert10Test&) { SetAuditMode(false); }, true, kMsgNotAuditMode,
       {kMsgNotAuditMode}, 0},
      {"no YES", [](Convert10Test&) {}, false, -1, {}, 1},
      {"converted before",
       [](Convert10Test& t) {
         Writer w;
         DATA4* info = w.open(t.data() + "/ISINFO.DBF");
         d4top(info);
         f4assign(d4field(info, "ONLINE"), "N");
         d4write(info, 1, 0);
       },
       true, kMsgAlreadyConverted10, {kMsgAlreadyConverted10}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case turns audit mode off, so it is restored for the next. The ONLINE edit of the
    // last case is not undone, which is why that case stands last.
    SetAuditMode(true);
    c.before(*this);
    // Read after the case's own preparation: it is Y for the first two cases and N for the third.
    const std::string online = column("ISINFO", "ONLINE");
    messages.boxes.clear();
    EXPECT_EQ(run(c.confirm), c.rc);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(messages.numbers(), c.shown);
    EXPECT_EQ(column("GLJNL", "TRNSTAT"), "PPP");
    EXPECT_EQ(column("ISINFO", "ONLINE"), online);
  }
}

TEST_F(Convert10Test, AJournalHeldElsewhereStopsTheRunBeforeTheQuestion) {
  NoLockWait giveUp;
  SetLockWaitPresenter(&giveUp);
  {
    RecordHolder other(data() + "/GLJNL.DBF", 2);
    EXPECT_EQ(run(), kMsgJournalInUse);
    other.letGo();
  }
  // The presenter points at the local giveUp, so it is unset before that object goes out of scope.
  SetLockWaitPresenter(nullptr);
  // The journal is claimed before the user is asked, so nobody confirms a run that cannot start.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgJournalInUse});
  EXPECT_EQ(column("GLJNL", "TRNSTAT"), "PPP");
}

TEST_F(Convert10Test, AFailureAtAnyWriteLeavesTheJournalAndTheCompanyAsTheyWere) {
  // Three vouchers and the company record: four writes.
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    g_failAt = n;
    // The hook goes on counting across runs, so a count left from the previous pass would miss the
    // chosen write. With n at 3, two changes have passed the hook before the failure, and "PPP"
    // requires both to be taken back.
    g_writes = 0;
    SetWriteScopeTestHook(&FailNthWrite);
    messages.boxes.clear();
    EXPECT_EQ(run(), kMsgConvert10Failed);
    // Removed before the checks, so that the hook is out of the way of the next pass and of the
    // last run.
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgConvert10Failed});
    EXPECT_EQ(column("GLJNL", "TRNSTAT"), "PPP");
    EXPECT_EQ(column("ISINFO", "ONLINE"), "Y");
  }
  messages.boxes.clear();
  // Four failed runs in a row must leave nothing behind, such as a lock or a half-made mark, that
  // would stop this one.
  EXPECT_EQ(run(), 0) << "a later run goes through";
  EXPECT_EQ(column("GLJNL", "TRNSTAT"), "UUU");
}

}  // namespace
}  // namespace qvtest
