// Two programs sell the last 5 units of one item at the same time, each on
// its own credit sale, under the policy that refuses a shortage: one line
// is accepted and posted when its lines end, the other refused, and the
// stock never goes below zero.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "ar_fixture.h"
#include "receivables/arlines.h"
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
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

constexpr int kSold = 10;
constexpr int kRefused = 11;

class ArLinesProcessTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpLedgerCompany(true, false, {{"CHKNEGLEV", "1"}});
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db)}) ASSERT_NE(d, nullptr);
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Customer"}, {"ACCNUM", "1300"}});
    addItem("A1", "AVG", {{"NEGALLOW", "N"}});
    ASSERT_EQ(addLine("A1", "RR0000001", "20260105", '1', 5, 500), 0);
    for (const char* number : {"IV0000001", "IV0000002"})
      append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", number}, {"DOCDAT", "20260210"}, {"CUSCOD", "C001"},
                             {"FLGVAT", "2"}, {"VATRAT", "7"}, {"SRV_VATTYP", "-"}, {"DOCSTAT", "N"}});
    CloseAllTables(&db);
    messages.boxes.clear();
  }

  // One program: its own sale, a line of 5, the end of line entry.
  int sellFive(int child) {
    if (OpenCompanyData(&db) != 0) return 3;
    for (DATA4* (*use)(CQVData&) : {&UseSTMAS, &UseSTLOC, &UseSTCRD, &UseISACC, &UseSTBOM, &UseARMAS, &UseARBAL,
                                    &UseARTRN, &UseISVAT, &UseGLJNL, &UseGLJNLIT, &UseGLACC, &UseISRUN, &UseOESO,
                                    &UseOESOIT, &UseARRCPIT, &UseARTRNRM})
      if (use(db) == nullptr) return 3;
    OpenStockClones(&db);
    SelectARTRN1(db);
    if (d4seek(db.ARTRN_data, PadText(child == 0 ? "IV0000001" : "IV0000002", 12).c_str()) != 0) return 4;
    ArDocSnapshot image;
    ArPosting p;
    p.db = &db;
    p.kind = kArCreditSale;
    p.image = &image;
    StartArLine(p, "01");
    STCRD_FLD* s = GetFldSTCRD(db);
    f4assign(s->stkcod, "A1");
    f4assign(s->tqucod, "PC");
    f4assignDouble(s->tfactor, 1);
    f4assignDouble(s->trnqty, 5);
    f4assignDouble(s->unitpr, 100);
    f4assignDouble(s->trnval, 500);
    const int added = AddArSalesLine(p);
    if (added == -1) return kRefused;
    if (added != 1) return 5;
    return EndArLines(p) == 1 ? kSold : 6;
  }
};

// Each save takes the item before any of its card lines, so neither program
// meets a card line the other holds: whichever comes second is refused
// whole, and the other's sale posts.
TEST_F(ArLinesProcessTest, TwoProgramsSellingTheLastFiveUnitsOneIsRefused) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char start;
      _exit(read(go[0], &start, 1) == 1 ? sellFive(child) : 2);
    }
    children.push_back(pid);
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  close(go[1]);
  std::vector<int> outcomes;
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    outcomes.push_back(WEXITSTATUS(status));
  }
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<int>{kSold, kRefused}));

  // The stock is gone, not below zero, and only the sold document posted.
  EXPECT_NEAR(locField("A1", "01", "LOCBAL"), 0, 0.001);
  EXPECT_NEAR(itemFields("A1", {"TOTBAL"})["TOTBAL"], 0, 0.001);
  const double first = storedNumber("ARTRN", "ARTRN1", "IV0000001", "NETAMT");
  const double second = storedNumber("ARTRN", "ARTRN1", "IV0000002", "NETAMT");
  EXPECT_NEAR(first + second, 535, 0.001) << first << " " << second;
  EXPECT_NEAR(first * second, 0, 0.001) << "one of them sold nothing";
  EXPECT_NEAR(storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"), 535, 0.001);
}

}  // namespace
}  // namespace qvtest
