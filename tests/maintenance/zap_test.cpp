// Clearing of files: with no master ticked every transaction goes and the
// masters stay with their balances blank; a ticked master goes with the
// tables that hang on it; a table another program holds stops the run
// before anything changes; a second run after a failed one completes it.
#include "maintenance/zap.h"

#include <gtest/gtest.h>

#include "data/writescope.h"
#include "ledger/journal.h"
#include "payables/ap_fixture.h"
#include "qvdef.h"
#include "support/processes.h"

namespace qvtest {
namespace {

class ZapTest : public ApFixture {
 public:
  void SetUp() override {
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    addItem("F", "FIFO");
    // The stock line and the voucher go through the program's own writing functions, which fill
    // the stock and ledger tables together. The records further down are appended straight to the
    // files.
    ASSERT_EQ(addLine("F", "P1", "20260110", '0', 10, 100), 0);
    std::vector<JournalLine> lines = {MakeJournalLine(1, "1300", "", '0', 100),
                                      MakeJournalLine(2, "4100", "", '1', 100)};
    VoucherHeader h = MakeVoucherHeader("03", "20260115", "JV0000001");
    ASSERT_EQ(WriteJournalVoucher(&db, 0, &h, lines.data(), 2, 1), 1);
    CloseAllTables(&db);
    const std::string d = data() + "/";
    appendRecord(d + "ARMAS.DBF", {{"CUSCOD", "C1"}, {"BALANCE", "500"}, {"CHQRCV", "20"}, {"LASIVC", "20260105"}});
    // C2 deliberately has no ARBAL record, so a run has to add one for it.
    appendRecord(d + "ARMAS.DBF", {{"CUSCOD", "C2"}, {"BALANCE", "70"}});
    appendRecord(d + "ARBAL.DBF", {{"CUSCOD", "C1"}, {"BEGBAL", "300"}});
    appendRecord(d + "APMAS.DBF", {{"SUPCOD", "S1"}, {"BALANCE", "900"}});
    appendRecord(d + "APBAL.DBF", {{"SUPCOD", "S1"}, {"BEGBAL", "800"}});
    appendRecord(d + "ARTRN.DBF", {{"DOCNUM", "IV0000001"}, {"CUSCOD", "C1"}});
    appendRecord(d + "APTRN.DBF", {{"DOCNUM", "RR0000001"}, {"SUPCOD", "S1"}});
    appendRecord(d + "BKMAS.DBF", {{"BNKACC", "B1"}});
    appendRecord(d + "BKTRN.DBF", {{"CHQNUM", "Q1"}});
    appendRecord(d + "ISSN.DBF", {{"SERIAL", "SN1"}});
    appendRecord(d + "ISSNIT.DBF", {{"SERIAL", "SN1"}});
    // A stock-specific account link. It is the one that must disappear when the stock master is
    // ticked.
    appendRecord(d + "ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "X"}, {"METHOD", "-"}});
    // 42 is neither the restart value 1 nor the 15 given to the others, so a number that was
    // wrongly reset or wrongly kept shows up.
    appendRecord(d + "ISRUN.DBF", {{"DOCTYP", "GL"}, {"PREFIX", "JV"}, {"DOCNUM", "0000042"}});
    // Running numbers of the set-up's documents move on too.
    {
      Writer w;
      DATA4* run = w.open(d + "ISRUN.DBF");
      for (int rc = d4top(run); rc == 0 && !d4eof(run); rc = d4skip(run, 1)) {
        // Only the first two characters are compared, because f4str returns the field padded to
        // its full width.
        if (std::string(f4str(d4field(run, "DOCTYP"))).compare(0, 2, "GL") == 0) continue;
        f4assign(d4field(run, "DOCNUM"), "0000015");
        d4write(run, d4recNo(run), 0);
      }
    }
    // A remark of the document (gone with it) and one of a kept customer.
    appendRecord(d + "ARTRNRM.DBF", {{"DOCNUM", "IV0000001"}, {"KEYTAIL", ""}});
    appendRecord(d + "ARTRNRM.DBF", {{"DOCNUM", "C1"}, {"KEYTAIL", ""}});
    messages.boxes.clear();
  }

  // Counts live records through a separate Writer; records marked as deleted but still in the file
  // do not count.
  long count(const char* table) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    long n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) ++n;
    return n;
  }
  // Field values of the live records of a table, in record order.
  std::vector<std::string> values(const char* table, const char* field) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    std::vector<std::string> out;
    // Goes by record number instead of by tag, so lists read from two fields of the same table
    // line up index by index.
    for (long r = 1; r <= d4recCount(d); ++r)
      if (d4go(d, r) == 0 && !d4deleted(d)) out.emplace_back(Trim(f4str(d4field(d, field))));
    return out;
  }
  // A blanked field comes back as an empty string, which is what the tests compare with.
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // Closes the tables the fixture has open before the run starts. The default choices tick no
  // master.
  int run(ZapChoices choices = {}) {
    CloseAllTables(&db);
    return RunZap(&db, choices, nullptr);
  }
};

TEST_F(ZapTest, WithNoMasterTickedTransactionsGoAndMastersStayBlanked) {
  ASSERT_EQ(run(), 0) << ::testing::PrintToString(messages.numbers());
  EXPECT_TRUE(messages.boxes.empty());
  for (const char* table : {"ARTRN", "APTRN", "BKTRN", "STCRD", "STTRN", "GLJNL", "GLJNLIT", "GLBAL", "GLBUD",
                            "ISVAT", "ISTAX"})
    EXPECT_EQ(count(table), 0) << table;
  EXPECT_EQ(values("ARMAS", "CUSCOD"), (std::vector<std::string>{"C1", "C2"}));
  for (const char* field : {"BALANCE", "CHQRCV", "LASIVC"})
    EXPECT_EQ(values("ARMAS", field), (std::vector<std::string>{"", ""})) << field;
  // C1's balance record blanked with its code kept; C2 gets one.
  EXPECT_EQ(values("ARBAL", "CUSCOD"), (std::vector<std::string>{"C1", "C2"}));
  // The first blank is C1's 300 cleared, the second belongs to the record newly made for C2.
  EXPECT_EQ(values("ARBAL", "BEGBAL"), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(values("APBAL", "SUPCOD"), (std::vector<std::string>{"S1"}));
  EXPECT_EQ(values("APMAS", "BALANCE"), (std::vector<std::string>{""}));
  EXPECT_EQ(count("STMAS"), 1);
  EXPECT_EQ(count("BKMAS"), 1);
  EXPECT_EQ(count("ISSN"), 1);
  EXPECT_GT(count("GLACC"), 0);
  // Running numbers start again, the journal's stay.
  auto types = values("ISRUN", "DOCTYP"), numbers = values("ISRUN", "DOCNUM");
  // Types and numbers were read in two passes, so equal lengths are checked before they are paired
  // by index.
  ASSERT_EQ(types.size(), numbers.size());
  for (size_t i = 0; i < types.size(); ++i)
    EXPECT_EQ(numbers[i], types[i] == "GL" ? "0000042" : "0000001") << types[i];
  EXPECT_EQ(values("ARTRNRM", "DOCNUM"), (std::vector<std::string>{"C1"}));
}

TEST_F(ZapTest, ATickedMasterGoesWithTheTablesThatHangOnIt) {
  struct Case {
    ZapMaster master;
    std::vector<const char*> emptied, kept;
  };
  const Case cases[] = {
      {kZapArmas, {"ARMAS", "ARBAL"}, {"APMAS", "APBAL", "STMAS"}},
      {kZapStmas, {"STMAS", "STLOC", "STBOM", "STMIN", "STPRI"}, {"ARMAS", "ISSN"}},
      {kZapIssn, {"ISSN", "ISSNIT"}, {"STMAS", "BKMAS"}},
      {kZapGlacc, {"GLACC"}, {"ARMAS"}},
  };
  const auto files = snapshot(data());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.master);
    // Each case starts from the same files. The previous run has already emptied its master and
    // all transactions, so without this the kept tables could be empty for the wrong reason.
    for (const auto& [name, bytes] : files) {
      std::ofstream out(data() + "/" + name, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    ZapChoices choices{};
    // One master per case, so a table that is emptied can be put down to that master alone.
    choices[c.master] = true;
    ASSERT_EQ(run(choices), 0) << ::testing::PrintToString(messages.numbers());
    for (const char* table : c.emptied) EXPECT_EQ(count(table), 0) << table;
    for (const char* table : c.kept) EXPECT_GT(count(table), 0) << table;
    if (c.master == kZapStmas) {
      // The link to account X is gone and the four that belong to the costing methods remain.
      EXPECT_EQ(values("ISACC", "ACCCOD"), (std::vector<std::string>{"AVS", "AVN", "AVG", "FIFO"}))
          << "the stock-specific account links go with the items";
    }
  }
}

TEST_F(ZapTest, ATableAnotherProgramHoldsStopsTheRunBeforeAnyChange) {
  const auto before = snapshot(data());
  {
    // The holder sits in a second process, as locks taken within one process might not get in each
    // other's way.
    RecordHolder other(data() + "/GLJNL.DBF", 1);
    EXPECT_EQ(run(), -1);
    other.letGo();
  }
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgZapTableInUse});
  // Compares every file byte for byte, so even a table handled before GLJNL must be untouched.
  EXPECT_EQ(snapshot(data()), before);
  // The refused opening must not leave an error code behind, or the next run on the same engine
  // would start with it.
  EXPECT_EQ(error4code(&db.cb4), 0);
  // Once it is free the run goes through.
  messages.boxes.clear();
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(count("GLJNL"), 0);
}

// Plain globals, because the hook is a bare function and can carry no state of its own.
int g_failAt = 0, g_writes = 0;
int FailNthWrite(int, WriteScopeStage stage) {
  // The counter moves only at the BeforeChange stage, since the left side of && is tested first.
  // With g_failAt at 3, the first two changes pass and the third gets -1.
  return stage == WriteScopeStage::BeforeChange && ++g_writes == g_failAt ? -1 : 0;
}

TEST_F(ZapTest, ARunStoppedByAFailedRowIsCompletedByASecondRun) {
  const std::initializer_list<const char*> tables = {"ARMAS", "ARBAL", "APMAS", "APBAL", "BKMAS", "STMAS",
                                                     "STLOC", "ISRUN", "GLINV", "ARTRN", "GLJNL", "ARTRNRM"};
  CloseAllTables(&db);
  const auto files = snapshot(data());
  // An undisturbed run gives the reference that every repaired run has to match.
  ASSERT_EQ(run(), 0);
  const std::string clean = tablesState(tables);
  // Fails one write further on each time and ends with the first run that meets no failure. If a
  // run makes 5 changes, rounds 1 to 5 fail and round 6 leaves the loop.
  for (g_failAt = 1;; ++g_failAt) {
    SCOPED_TRACE(g_failAt);
    for (const auto& [name, bytes] : files) {
      std::ofstream out(data() + "/" + name, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    messages.boxes.clear();
    // The count is per run, so it starts again before each one.
    g_writes = 0;
    SetWriteScopeTestHook(&FailNthWrite);
    const int first = run();
    // Taken out before the second run, which has to work on what the failed one left behind with
    // no interference.
    SetWriteScopeTestHook(nullptr);
    if (first == 0) break;
    EXPECT_EQ(messages.numbers().back(), kMsgZapRowFailed);
    ASSERT_EQ(run(), 0) << ::testing::PrintToString(messages.numbers());
    EXPECT_EQ(tablesState(tables), clean);
  }
  // Leaving the loop at 4 or later means that at least three different writes failed and were made
  // good.
  EXPECT_GT(g_failAt, 3) << "the rows' record steps write through one save each";
}

}  // namespace
}  // namespace qvtest
