// The party records, run alike for customers (ARMAS, ARBAL) and suppliers
// (APMAS, APBAL): the party file's new party under the automatic code (a
// failed write at each write, a kill at any), its edited opening balance
// and the new code of a code change; where each balance group lands by the
// document's date,
// sign 0 of the recalculation, the balance record a first posting makes
// (once, with two processes posting), a balance record held elsewhere, a
// failed write at each write, the caller's failed save, the party lock, the
// tax ID a printed document shows for its party, and the party file's print
// over an incomplete document.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "data/killed_writes.h"
#include "data/writescope.h"
#include "forms/callbacks.h"
#include "forms/partyfile.h"
#include "forms/screendef.h"
#include "stock/stock_fixture.h"
#include "stock/tradeprint.h"
#include "stock/tradeside.h"
#include "support/processes.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isrun.h"

namespace qvtest {
namespace {

// The names by which a side's tables and fields differ; the groups of the
// balance record by the prefix of their period fields.
struct Side {
  TradeSide side;
  const char* name;
  const char *master, *balances, *code, *partyName, *lastDate;
  int msgOutsideYear;
  const char* prefixes[5];  // groups 3, 27, 51, 75, 99
};

const Side kSides[] = {
    {TradeSide::Receivables, "Receivables", "ARMAS", "ARBAL", "CUSCOD", "CUSNAM", "LASIVC", kMsgArDateOutsideYear,
     {"HS", "IV", "DR", "SR", "RE"}},
    {TradeSide::Payables, "Payables", "APMAS", "APBAL", "SUPCOD", "SUPNAM", "LASPUR", kMsgApDateOutsideYear,
     {"HP", "RR", "CP", "GR", "PS"}},
};

constexpr int kGroups[] = {kPartyGroupCash, kPartyGroupCredit, 51, 75, 99};

std::string PeriodField(const char* prefix, int period) {
  return std::string(prefix) + std::to_string((period - 1) % 12 + 1) + (period > 12 ? "NY" : "");
}

class TradePartyTest : public StockFixture, public ::testing::WithParamInterface<Side> {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseAPMAS(db), UseAPBAL(db)}) ASSERT_NE(d, nullptr);
    messages.boxes.clear();
  }
  const Side& side() const { return GetParam(); }
  TradeSide which() const { return side().side; }
  DATA4* master() { return side().side == TradeSide::Receivables ? db.ARMAS_data : db.APMAS_data; }
  DATA4* balances() { return side().side == TradeSide::Receivables ? db.ARBAL_data : db.APBAL_data; }
  std::string tag(const char* table) const { return std::string(table) + "1"; }

  // A party with a balance and a latest trading date, and its balance
  // record when bf is given (brought forward, and period 3 of the credit
  // group).
  void addParty(const std::string& code, double balance, const std::string& last = "", const double* bf = nullptr,
                double credit3 = 0) {
    append(master(), {{side().code, code}, {side().partyName, "Party " + code}, {"BALANCE", Num(balance)},
                      {side().lastDate, last}});
    if (bf != nullptr)
      append(balances(), {{side().code, code}, {"BEGBAL", Num(*bf)}, {PeriodField(side().prefixes[1], 3), Num(credit3)}});
  }
  // Stands the master table on the party.
  void onParty(const std::string& code) {
    d4tagSelect(master(), d4tag(master(), tag(side().master).c_str()));
    ASSERT_EQ(d4seek(master(), PadText(code, 10).c_str()), 0) << code;
  }
  int post(int group, int sign, double amount, const char* date, const char* ref) {
    return UpdateTradePartyBalance(which(), &db, group, sign, amount, date, ref);
  }
  double bal(const std::string& field, const std::string& code) {
    return storedNumber(side().balances, tag(side().balances).c_str(), PadText(code, 10), field.c_str());
  }
  double balance(const std::string& code) {
    return storedNumber(side().master, tag(side().master).c_str(), PadText(code, 10), "BALANCE");
  }
  std::string last(const std::string& code) {
    return stored(side().master, tag(side().master).c_str(), PadText(code, 10), side().lastDate);
  }
  std::string state() { return tablesState({side().master, side().balances}); }

  // The party file's records of the side, as its window saves them.
  PartyFileRecords records() { return TradePartyFileRecords(which(), &db); }
  // The running numbers of the party codes: the suppliers' first, the
  // customers' second, each next at 0000003.
  void addCounters() {
    DATA4* counters = UseISRUN(db);
    ASSERT_NE(counters, nullptr);
    append(counters, {{"PREFIX", "SU"}, {"DOCNUM", "0000003"}});
    append(counters, {{"PREFIX", "CU"}, {"DOCNUM", "0000003"}});
  }
  std::string codePrefix() const { return which() == TradeSide::Receivables ? "CU" : "SU"; }
  // The new party typed on the file's window: code, name, and the opening
  // balance typed into the balance record's field.
  void typeNewParty(const std::string& code, double opening) {
    d4blank(master());
    f4assign(d4field(master(), side().code), code.c_str());
    f4assign(d4field(master(), side().partyName), "New party");
    d4blank(balances());
    f4assignDouble(d4field(balances(), "BEGBAL"), opening);
  }
  int liveBalanceRecords(const std::string& code) {
    Writer w;
    DATA4* d = w.open(data() + "/" + side().balances + ".DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      n += !d4deleted(d) && TrimmedRight(f4str(d4field(d, side().code))) == code ? 1 : 0;
    return n;
  }
};

// "**NEW** " after the prefix takes the side's counter, passing over codes
// on file, and the balance record holds the opening balance; a balance
// record left behind under a typed code is used, not doubled; a typed code
// on file is refused and nothing is written.
TEST_P(TradePartyTest, ANewPartyTakesTheNextFreeCodeWithItsOpeningBalance) {
  addCounters();
  addParty(codePrefix() + "0000003", 0);
  addParty(codePrefix() + "0000004", 0);
  typeNewParty(codePrefix() + "**NEW** ", 1250.50);
  ASSERT_EQ(SaveNewParty(&db, records()), 1);
  const std::string code = codePrefix() + "0000005";
  EXPECT_EQ(stored(side().master, tag(side().master).c_str(), PadText(code, 10), side().partyName),
            PadText("New party", 60));
  EXPECT_DOUBLE_EQ(balance(code), 1250.50);
  EXPECT_DOUBLE_EQ(bal("BEGBAL", code), 1250.50);
  EXPECT_EQ(stored(side().master, tag(side().master).c_str(), PadText(code, 10), "CREBY"), PadText("ADMIN", 8));
  EXPECT_EQ(liveBalanceRecords(code), 1);

  append(balances(), {{side().code, "P900"}, {PeriodField(side().prefixes[1], 1), "10"}});
  typeNewParty("P900", 0);
  ASSERT_EQ(SaveNewParty(&db, records()), 1);
  EXPECT_EQ(liveBalanceRecords("P900"), 1);

  const std::string before = state();
  typeNewParty("P900", 100);
  EXPECT_EQ(SaveNewParty(&db, records()), -1);
  EXPECT_EQ(state(), before);
}

TEST_P(TradePartyTest, ANewPartyWhoseSaveFailsAtEachWriteLeavesNothingAndKeepsTheTyping) {
  const std::string before = state();
  for (int failAt : {1, 2}) {
    SCOPED_TRACE(failAt);
    static int n;
    n = failAt;
    SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == n ? -1 : 0; });
    typeNewParty("P100", 300);
    EXPECT_EQ(SaveNewParty(&db, records()), -1);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(std::string(f4str(d4field(master(), side().code))), PadText("P100", 10));
    EXPECT_EQ(std::string(f4str(d4field(master(), side().partyName))), PadText("New party", 60));
  }
  ASSERT_EQ(SaveNewParty(&db, records()), 1);
  EXPECT_DOUBLE_EQ(bal("BEGBAL", "P100"), 300);
}

// A child killed after any write of the save: the next opening finds the
// party and its balance record, or neither.
TEST_P(TradePartyTest, ANewPartyKilledAtAnyWriteIsWhollyThereOrNotAtAll) {
  addCounters();
  ExpectKilledAtEveryWriteBeforeOrAfter(
      *this, [this] { return state(); },
      [this] {
        for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseAPMAS(db), UseAPBAL(db), UseISRUN(db)}) ASSERT_NE(d, nullptr);
      },
      [this] {
        typeNewParty(codePrefix() + "**NEW** ", 500);
        return SaveNewParty(&db, records());
      },
      2);
}

// The opening balance typed over the stored one moves the balance by the
// difference; an unchanged one leaves it alone.
TEST_P(TradePartyTest, AChangedOpeningBalanceMovesTheBalanceByTheDifference) {
  const double bf = 400;
  addParty("P001", 1000, "", &bf);  // 400 opening + 600 of documents
  struct Step {
    double stored, typed, balance;
  };
  for (const Step& s : {Step{400, 550, 1150}, Step{550, 550, 1150}, Step{550, 0, 600}}) {
    SCOPED_TRACE(s.typed);
    onParty("P001");
    d4tagSelect(balances(), d4tag(balances(), tag(side().balances).c_str()));
    ASSERT_EQ(d4seek(balances(), "P001"), 0);
    f4assignDouble(d4field(balances(), "BEGBAL"), s.typed);
    ASSERT_EQ(SaveEditedParty(records(), s.stored, "ADMIN"), 1);
    EXPECT_DOUBLE_EQ(bal("BEGBAL", "P001"), s.typed);
    EXPECT_DOUBLE_EQ(balance("P001"), s.balance);
  }
}

// The new code of a code change: free on file, not blank; the party on
// show stays current.
TEST_P(TradePartyTest, TheNewCodeMustBeFreeAndNotBlank) {
  addParty("P001", 0);
  addParty("P002", 0);
  onParty("P001");
  FormScreen form;
  form.db = &db;
  for (auto [typed, ok] : {std::pair{"P003", 1}, {"P002", 0}, {"", 0}, {"   ", 0}, {"          ", 0}}) {
    SCOPED_TRACE(typed);
    messages.boxes.clear();
    std::string text = typed;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    EXPECT_EQ(NewPartyCodeCheck(call, master(), tag(side().master).c_str()), ok);
    EXPECT_EQ(messages.numbers(), std::string(typed) == "P002" ? std::vector<int>{kMsgPartyCodeExists}
                                                               : std::vector<int>{});
    EXPECT_EQ(std::string(f4str(d4field(master(), side().code))), PadText("P001", 10));
  }
}

// Every group at every kind of date, on a party with 100.00 outstanding,
// 50.00 brought forward and 10.00 in period 3 of the credit group, last
// traded 1 Feb 2026; 1 to 9 May lie in no period.
TEST_P(TradePartyTest, EachGroupLandsByTheDate) {
  struct Kind {
    const char* name;
    int group;  // index into kGroups
    int sign;
  };
  const Kind kinds[] = {{"cash", 0, 1},          {"cash, no sign", 0, 0}, {"credit", 1, 1},
                        {"third group", 2, 1},   {"fourth group", 3, -1}, {"paying", 4, -1},
                        {"recalculation", 1, 0}};
  struct When {
    const char* date;
    int period;  // 0 before period 1, -1 refused
  };
  const When dates[] = {{"20251231", 0},  {"20260101", 1},  {"20260331", 3},
                        {"20271231", 24}, {"20280101", -1}, {"20260505", -1}};
  leaveGapBeforePeriod5();
  int serial = 0;
  for (const Kind& k : kinds) {
    for (const When& w : dates) {
      SCOPED_TRACE(std::string(k.name) + " " + w.date);
      const bool cash = k.group == 0;
      const bool trading = k.group <= 1;
      // A party of its own for each case.
      const std::string code = "P" + std::to_string(++serial);
      const double bf = 50;
      addParty(code, 100, "20260201", &bf, 10);
      onParty(code);
      ASSERT_EQ(LockTradeParty(which(), &db), 1);
      const int rc = post(kGroups[k.group], k.sign, 1000, w.date, "XX0000001");
      UnlockTradeParty(which(), &db);

      // Independent figures: what a clerk would post by hand.
      double begbal = 50, owed = 100;
      std::string lastDate = "20260201";
      std::map<std::string, double> periods;
      periods[PeriodField(side().prefixes[1], 3)] = 10;
      if (w.period < 0) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(messages.numbers(), std::vector<int>{side().msgOutsideYear});
      } else {
        EXPECT_EQ(rc, 1);
        EXPECT_TRUE(messages.boxes.empty());
        if (w.period == 0 && !cash) begbal += k.sign * 1000;
        if (w.period > 0) periods[PeriodField(side().prefixes[k.group], w.period)] += 1000;
        if (!cash) owed += k.sign * 1000;
        if (trading && std::string(w.date) > lastDate) lastDate = w.date;
      }
      EXPECT_DOUBLE_EQ(bal("BEGBAL", code), begbal);
      EXPECT_DOUBLE_EQ(balance(code), owed);
      EXPECT_EQ(last(code), lastDate);
      for (const char* prefix : side().prefixes)
        for (int p = 1; p <= 24; ++p) {
          const std::string name = PeriodField(prefix, p);
          EXPECT_DOUBLE_EQ(bal(name, code), periods.count(name) ? periods[name] : 0) << name;
        }
      messages.boxes.clear();
    }
  }
}

TEST_P(TradePartyTest, AFirstPostingMakesTheBalanceRecordAndAReversalTakesItBack) {
  addParty("P001", 0);
  onParty("P001");
  const std::string credit3 = PeriodField(side().prefixes[1], 3);
  ASSERT_EQ(LockTradeParty(which(), &db), 1);
  ASSERT_EQ(post(kPartyGroupCredit, 1, 1000, "20260315", "XX0000001"), 1);
  EXPECT_EQ(countRecords(side().balances), 1);
  EXPECT_DOUBLE_EQ(bal(credit3, "P001"), 1000);
  EXPECT_DOUBLE_EQ(balance("P001"), 1000);
  // Deleting the document: the amount negated, the latest date left where it is.
  ASSERT_EQ(post(kPartyGroupCredit, 1, -1000, "20260315", "XX0000001"), 1);
  UnlockTradeParty(which(), &db);
  EXPECT_EQ(countRecords(side().balances), 1);
  EXPECT_DOUBLE_EQ(bal(credit3, "P001"), 0);
  EXPECT_DOUBLE_EQ(balance("P001"), 0);
  EXPECT_EQ(last("P001"), "20260315");
}

TEST_P(TradePartyTest, ABalanceRecordHeldElsewhereChangesNothingWhenTheWaitIsCancelled) {
  const double bf = 0;
  addParty("P001", 100, "", &bf);
  const std::string before = state();
  Writer other;
  DATA4* held = other.open(data() + "/" + side().balances + ".DBF");
  ASSERT_EQ(d4lock(held, 1), 0);
  lockWait.cancel = true;
  onParty("P001");
  ASSERT_EQ(LockTradeParty(which(), &db), 1);
  EXPECT_EQ(post(99, -1, 400, "20260310", "XX0000001"), 0);
  UnlockTradeParty(which(), &db);
  d4unlock(held);
  EXPECT_EQ(state(), before);
}

// A write refused at each write of the posting, with and without a balance
// record on file: the party and the balance records stay as they were.
TEST_P(TradePartyTest, AFailureAtEachWriteChangesNothing) {
  const double bf = 0;
  addParty("P001", 100, "20260101", &bf);
  addParty("P002", 100, "20260101");
  // With a balance record: the party and it; without: its append first.
  for (const auto& [code, writes] : {std::pair<const char*, int>{"P001", 2}, {"P002", 3}}) {
    const std::string before = state();
    for (int failAt = 1; failAt <= writes; ++failAt) {
      SCOPED_TRACE(std::string(code) + " write " + std::to_string(failAt));
      static int n;
      n = failAt;
      SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == n ? -1 : 0; });
      onParty(code);
      ASSERT_EQ(LockTradeParty(which(), &db), 1);
      EXPECT_EQ(post(kPartyGroupCredit, 1, 1000, "20260310", "XX0000001"), 0);
      UnlockTradeParty(which(), &db);
      SetWriteScopeTestHook(nullptr);
      EXPECT_EQ(state(), before);
    }
  }
}

// The writes join the caller's save and go back with it, whether the
// balance record was on file or made by the first posting.
TEST_P(TradePartyTest, TheCallersFailedSaveTakesThePostingBack) {
  const double bf = 0;
  addParty("P001", 100, "", &bf);
  addParty("P002", 100);
  for (const char* code : {"P001", "P002"}) {
    SCOPED_TRACE(code);
    const std::string before = state();
    onParty(code);
    ASSERT_EQ(LockTradeParty(which(), &db), 1);
    {
      WriteScope save;
      ASSERT_EQ(post(kPartyGroupCredit, 1, 1000, "20260310", "XX0000001"), 1);
      ASSERT_EQ(post(99, -1, 300, "20260311", "XX0000002"), 1);
      save.Fail();  // a later step of the caller's save failed
      EXPECT_EQ(save.Commit(), -1);
    }
    UnlockTradeParty(which(), &db);
    EXPECT_EQ(state(), before);
  }
}

// Two processes post 500 credit documents each to one party that has no
// balance record yet: one record is made and every amount counts.
TEST_P(TradePartyTest, TwoProcessesPostingToANewPartyMakeOneBalanceRecord) {
  constexpr int kEach = 500;
  addParty("P001", 0);
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [this](int child) {
    if (OpenCompanyData(&db) != 0 || UseARMAS(db) == nullptr || UseARBAL(db) == nullptr ||
        UseAPMAS(db) == nullptr || UseAPBAL(db) == nullptr)
      return 3;
    d4tagSelect(master(), d4tag(master(), tag(side().master).c_str()));
    if (d4seek(master(), PadText("P001", 10).c_str()) != 0) return 3;
    const double amount = child == 0 ? 1.25 : 2.50;
    for (int i = 0; i < kEach; ++i) {
      if (LockTradeParty(which(), &db) != 1) return 4;
      if (post(kPartyGroupCredit, 1, amount, "20260310", "XX0000001") != 1) return 5;
      UnlockTradeParty(which(), &db);
    }
    return 0;
  });
  ReleaseAndWait(go, children);
  EXPECT_EQ(countRecords(side().balances), 1);
  EXPECT_DOUBLE_EQ(bal(PeriodField(side().prefixes[1], 3), "P001"), kEach * 3.75);
  EXPECT_DOUBLE_EQ(balance("P001"), kEach * 3.75);
}

TEST_P(TradePartyTest, ThePartyLockHoldsOffOtherUsersUntilReleased) {
  addParty("P001", 0);
  onParty("P001");
  Writer other;
  DATA4* theirs = other.open(data() + "/" + side().master + ".DBF");
  ASSERT_EQ(d4lock(theirs, 1), 0);
  lockWait.cancel = true;
  EXPECT_EQ(LockTradeParty(which(), &db), 0);
  d4unlock(theirs);
  lockWait.cancel = false;
  ASSERT_EQ(LockTradeParty(which(), &db), 1);
  EXPECT_NE(d4lock(theirs, 1), 0);
  EXPECT_EQ(UnlockTradeParty(which(), &db), 1);
  EXPECT_EQ(d4lock(theirs, 1), 0);
  d4unlock(theirs);
}

// The tax ID a document prints: the party's, a billed party's, "***" for a
// billed code gone from the file, blank for a walk-in party's zeros when
// the company allows blank IDs. The party table stays where it stood.
TEST_P(TradePartyTest, ThePrintedTaxIdOfThePartyOrTheBilledParty) {
  append(master(), {{side().code, "C001"}, {side().partyName, "Chiang Mai Traders"}, {"TAXID", "0505559000123"}});
  append(master(), {{side().code, "C002"}, {side().partyName, "Walk-in"}, {"TAXID", "0000000000000"}});
  struct Case {
    const char* party;
    const char* billTo;
    const char* expected;
  };
  const Case cases[] = {{"C001", "", "0505559000123"},
                        {"C002", "C001", "0505559000123"},
                        {"C001", "C999", "***"},
                        {"C999", "", ""}};
  for (const Case& c : cases) {
    onParty("C002");
    const long before = d4recNo(master());
    EXPECT_EQ(Trimmed(PrintedPartyTaxId(which(), &db, c.party, c.billTo)), c.expected) << c.party << "/" << c.billTo;
    EXPECT_EQ(d4recNo(master()), before);
  }
  onParty("C002");
  const bool allowed = Company().blankTaxIdAllowed;
  EXPECT_EQ(Trimmed(PrintedPartyTaxId(which(), &db, "C002", "")), allowed ? "" : "0000000000000");
}

// The party file prints over the party's document on show only when that
// document is complete: an incomplete one (status 'I') is refused (4239).
// With no document on show it prints.
TEST_P(TradePartyTest, ThePartyFilePrintsOnlyOverACompleteDocument) {
  DATA4* docs = which() == TradeSide::Receivables ? UseARTRN(db) : UseAPTRN(db);
  ASSERT_NE(docs, nullptr);
  EXPECT_TRUE(PartyDocumentPrintable(which(), &db));
  EXPECT_TRUE(messages.numbers().empty());
  struct Case {
    const char* status;
    bool printable;
    std::vector<int> boxes;
  };
  const Case cases[] = {{"I", false, {4239}}, {"N", true, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    messages.boxes.clear();
    append(docs, {{"RECTYP", "3"}, {"DOCNUM", std::string("IV000000") + c.status}, {side().code, "C001"},
                  {"DOCSTAT", c.status}});
    EXPECT_EQ(PartyDocumentPrintable(which(), &db), c.printable);
    EXPECT_EQ(messages.numbers(), c.boxes);
  }
}

INSTANTIATE_TEST_SUITE_P(OnEachSide, TradePartyTest, ::testing::ValuesIn(kSides),
                         [](const ::testing::TestParamInfo<Side>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvtest
