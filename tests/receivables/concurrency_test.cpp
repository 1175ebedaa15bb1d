// Two processes numbering credit sales of one series at the same time, and
// a process that finds its customer held by another.
#include <gtest/gtest.h>

#include <set>

#include "ar_fixture.h"
#include "data/runno.h"
#include "receivables/arbalance.h"
#include "receivables/arheader.h"
#include "support/processes.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isrun.h"

namespace qvtest {
namespace {

class ArConcurrencyTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "IV"}, {"PREFIX", "IV"}, {"DOCNUM", "0000001"}});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "HS"}, {"PREFIX", "HS"}, {"DOCNUM", "0000001"}});
    setUpAr();
    addCustomer("C001", 0);
    addCustomer("C002", 0);
    // A number typed by hand earlier, inside the range the series will draw.
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000007"}});
    CloseAllTables(&db);
  }
  // One process's credit sales for its own customer.
  int addSales(int child, int count) {
    if (OpenCompanyData(&db) != 0 || UseARTRN(db) == nullptr || UseISRUN(db) == nullptr) return 3;
    for (int i = 0; i < count; ++i) {
      DATA4* docs = db.ARTRN_data;
      d4blank(docs);
      f4assign(d4field(docs, "RECTYP"), "3");
      f4assign(d4field(docs, "DOCNUM"), "IV**NEW** ");
      f4assign(d4field(docs, "CUSCOD"), child == 0 ? "C001" : "C002");
      f4assign(d4field(docs, "DOCDAT"), "20260215");
      if (AppendArDocumentHeader(&db, "IV") != 1) return 4;
    }
    return 0;
  }
};

TEST_F(ArConcurrencyTest, TwoProcessesNumberingOneSeriesNeverShareANumber) {
  constexpr int kEach = 500;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [this](int child) { return addSales(child, kEach); });
  ReleaseAndWait(go, children);

  Writer w;
  DATA4* d = w.open(data() + "/ARTRN.DBF");
  std::multiset<std::string> numbers;
  std::map<std::string, int> perCustomer;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (d4deleted(d)) continue;
    numbers.insert(f4str(d4field(d, "DOCNUM")));
    ++perCustomer[f4str(d4field(d, "CUSCOD"))];
  }
  EXPECT_EQ(numbers.size(), 2u * kEach + 1);
  for (const std::string& n : numbers) EXPECT_EQ(numbers.count(n), 1u) << n;
  EXPECT_EQ(perCustomer[PadText("C001", 10)], kEach);
  EXPECT_EQ(perCustomer[PadText("C002", 10)], kEach);
  // Every number of the series up to the last one drawn: none was lost.
  EXPECT_EQ(*numbers.rbegin(), PadText("IV" + std::string(7 - std::to_string(2 * kEach + 1).size(), '0') +
                                       std::to_string(2 * kEach + 1), 12));
}

TEST_F(ArConcurrencyTest, AProcessThatGivesUpOnAHeldCustomerKeepsNothing) {
  ASSERT_EQ(OpenCompanyData(&db), 0);
  for (DATA4* d : {UseARMAS(db), UseARTRN(db), UseISRUN(db)}) ASSERT_NE(d, nullptr);
  onCustomer("C001");
  const long customer = d4recNo(db.ARMAS_data);
  ASSERT_EQ(LockArCustomer(&db), 1);  // the first user's document holds C001
  const std::string before = tablesState({"ARMAS", "ARTRN", "ARBAL"});

  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 1, [this, customer](int) {
    CQVData second{};
    if (InitFormDatabase(second, nullptr) != 0 || OpenCompanyData(&second) != 0) return 3;
    DATA4* mas = UseARMAS(second);
    if (mas == nullptr || d4go(mas, customer) != 0) return 3;
    // It waits a while, then the user gives up: nothing is kept.
    lockWait.cancel = true;
    if (LockArCustomer(&second) != 0) return 4;
    if (lockWait.opened == 0) return 5;
    UnlockArCustomer(&second);
    CloseFormDatabase(second);
    return 0;
  });
  ReleaseAndWait(go, children);
  EXPECT_EQ(tablesState({"ARMAS", "ARTRN", "ARBAL"}), before);
  UnlockArCustomer(&db);
}

}  // namespace
}  // namespace qvtest
