// What the sales and the purchase document forms do alike, run for each
// side (ARTRN and ARMAS, APTRN and APMAS): the party a new document's save
// holds (once, not for a blank party or a kind that takes none, not when
// another user holds it), the new document's header as it is first saved,
// and the range the approval sub-screen asks, approved with its counts put
// back for the sub-screen to show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "stock/docapproval.h"
#include "stock/stock_fixture.h"
#include "stock/tradeside.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"

namespace qvtest {
namespace {

struct DocSide {
  TradeSide side;
  const char* name;
  const char *docs, *master, *party, *order;
};

const DocSide kDocSides[] = {
    {TradeSide::Receivables, "Receivables", "ARTRN", "ARMAS", "CUSCOD", "SONUM"},
    {TradeSide::Payables, "Payables", "APTRN", "APMAS", "SUPCOD", "PONUM"},
};

class TradeDocFormTest : public StockFixture, public ::testing::WithParamInterface<DocSide> {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    for (DATA4* d : {UseARMAS(db), UseARTRN(db), UseAPMAS(db), UseAPTRN(db), UseISFLD(db)}) ASSERT_NE(d, nullptr);
    SetAuthorizingUser("BOSS");
    messages.boxes.clear();
  }
  const DocSide& side() const { return GetParam(); }
  TradeSide which() const { return side().side; }
  DATA4* docs() { return which() == TradeSide::Receivables ? db.ARTRN_data : db.APTRN_data; }
  DATA4* master() { return which() == TradeSide::Receivables ? db.ARMAS_data : db.APMAS_data; }
  std::string text(const char* field) { return std::string(f4str(d4field(docs(), field))); }

  // The party's record current, as the document's relation stands it.
  void onParty(const std::string& code) {
    append(master(), {{side().party, code}});
    d4tagSelect(master(), d4tag(master(), (std::string(side().master) + "1").c_str()));
    ASSERT_EQ(d4seek(master(), PadText(code, 10).c_str()), 0);
  }
  // A new document's header as typed on the form.
  void typeHeader(const std::string& party) {
    d4blank(docs());
    f4assign(d4field(docs(), side().party), party.c_str());
  }
  bool lockedElsewhere(Writer& other) {
    DATA4* theirs = other.open(data() + "/" + side().master + ".DBF");
    const bool locked = d4lock(theirs, 1) != 0;
    if (!locked) d4unlock(theirs);
    return locked;
  }
};

TEST_P(TradeDocFormTest, ANewDocumentsSaveHoldsItsPartyOnce) {
  onParty("P001");
  struct Case {
    const char* party;
    bool takesParty;
    const char* heldBefore;
    const char* heldAfter;
    bool locked;
  };
  const Case cases[] = {{"P001", true, "", "P001", true},
                        {"P001", true, "P001", "P001", false},  // held by the failed save before
                        {"", true, "", "", false},
                        {"P001", false, "", "", false}};
  for (const Case& c : cases) {
    typeHeader(c.party);
    std::string held = c.heldBefore;
    EXPECT_TRUE(HoldTradeDocumentParty(which(), &db, docs(), c.takesParty, &held)) << c.party << c.takesParty;
    EXPECT_EQ(Trimmed(held), c.heldAfter);
    Writer other;
    EXPECT_EQ(lockedElsewhere(other), c.locked) << c.party << c.takesParty;
    UnlockTradeParty(which(), &db);
  }
  // Another user holds the party: the user gives up waiting and nothing is
  // held.
  Writer other;
  DATA4* theirs = other.open(data() + "/" + side().master + ".DBF");
  ASSERT_EQ(d4lock(theirs, 1), 0);
  lockWait.cancel = true;
  typeHeader("P001");
  std::string held;
  EXPECT_FALSE(HoldTradeDocumentParty(which(), &db, docs(), true, &held));
  EXPECT_EQ(held, "");
  lockWait.cancel = false;
  d4unlock(theirs);
}

// The party typed is held by its own record even where the document's
// relation could not stand the party file on it (a new header is not on
// file yet); a party another user took out of the file after it was typed
// is refused with the side's message, and nothing is held.
TEST_P(TradeDocFormTest, ANewDocumentsSaveHoldsThePartyTypedOrSaysItIsGone) {
  onParty("P001");
  onParty("P002");  // the party file stands on another party
  typeHeader("P001");
  std::string held;
  EXPECT_TRUE(HoldTradeDocumentParty(which(), &db, docs(), true, &held));
  EXPECT_EQ(Trimmed(held), "P001");
  {
    Writer other;
    EXPECT_TRUE(lockedElsewhere(other)) << "P001's record is held";
  }
  UnlockTradeParty(which(), &db);

  messages.boxes.clear();
  typeHeader("P009");
  held.clear();
  EXPECT_FALSE(HoldTradeDocumentParty(which(), &db, docs(), true, &held));
  EXPECT_EQ(held, "");
  EXPECT_EQ(messages.numbers(),
            std::vector<int>{which() == TradeSide::Receivables ? kMsgTradeCustomerMissing : kMsgTradeSupplierMissing});
  Writer other;
  EXPECT_FALSE(lockedElsewhere(other));
}

TEST_P(TradeDocFormTest, ANewDocumentsHeaderAsItIsFirstSaved) {
  struct Case {
    bool paying, dueOnDate;
    const char *order, *deposit;
    // Expected: status, date, due date, order and deposit numbers.
    const char *status, *date, *due, *orderAfter, *depositAfter;
  };
  const Case cases[] = {
      // A receipt or payment: settled nothing yet, dated on its due date,
      // its numbers as typed.
      {true, false, "OR", "DP", "R", "20260331", "20260331", "OR", "DP"},
      // A credit document: a number that is only its prefix goes.
      {false, false, "OR", "DP0000004", "N", "20260310", "20260331", "", "DP0000004"},
      {false, false, "OR0000007", "DP", "N", "20260310", "20260331", "OR0000007", ""},
      // Paid at once: due on its date.
      {false, true, "OR", "DP", "N", "20260310", "20260310", "", ""},
  };
  for (const Case& c : cases) {
    typeHeader("P001");
    for (const auto& [field, value] : std::vector<std::pair<const char*, const char*>>{
             {"DOCSTAT", "N"}, {"DOCDAT", "20260310"}, {"DUEDAT", "20260331"}, {"CMPLAPP", "Y"},
             {side().order, c.order}, {"ADVNUM", c.deposit}})
      f4assign(d4field(docs(), field), value);
    PrepareNewTradeDocument(which(), &db, c.paying, c.dueOnDate);
    const std::string where = std::string(c.paying ? "paying " : "") + c.order + "/" + c.deposit;
    EXPECT_EQ(text("CMPLAPP"), "N") << where;
    EXPECT_EQ(text("DOCSTAT"), c.status) << where;
    EXPECT_EQ(text("DOCDAT"), c.date) << where;
    EXPECT_EQ(text("DUEDAT"), c.due) << where;
    EXPECT_EQ(Trimmed(text(side().order)), c.orderAfter) << where;
    EXPECT_EQ(Trimmed(text("ADVNUM")), c.depositAfter) << where;
  }
}

// A new document's header, whoever saves it, is refused before its number
// is drawn when its party is not in its file (the side's message, as the
// window says it) or its date lies outside the periods (70): nothing on
// file, the series' counter as it was. Saved with its lines to follow, its
// line counter says so, which tells it, while no line is kept, from one
// saved empty on purpose.
TEST_P(TradeDocFormTest, ANewDocumentsHeaderIsRefusedBeforeItsNumberAndOneWhoseLinesFollowSaysSo) {
  ASSERT_NE(UseISRUN(db), nullptr);
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "XX"}, {"PREFIX", "XX"}, {"DOCNUM", "0000005"}});
  onParty("P001");
  const int missing = which() == TradeSide::Receivables ? kMsgTradeCustomerMissing : kMsgTradeSupplierMissing;
  struct Case {
    const char* party;
    const char* date;
    bool linesFollow;
    int result;
    std::vector<int> messages;
    const char* counter;  // the stored line counter; null: nothing stored
    bool neverCame;
    const char* next;  // the series' counter afterwards
  };
  const Case cases[] = {
      {"P009", "20260310", true, -1, {missing}, nullptr, false, "0000005"},
      {"P009", "20260310", false, -1, {missing}, nullptr, false, "0000005"},
      {"P001", "20251215", true, -1, {70}, nullptr, false, "0000005"},
      {"P001", "20280105", false, -1, {70}, nullptr, false, "0000005"},
      {"P001", "20260310", true, 1, {}, "  0", true, "0000006"},
      {"P001", "20260310", false, 1, {}, "   ", false, "0000007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.party) + " " + c.date + (c.linesFollow ? " lines follow" : " on its own"));
    const int before = countRecords(side().docs);
    typeHeader(c.party);
    f4assign(d4field(docs(), "DOCNUM"), "XX**NEW** ");
    f4assign(d4field(docs(), "DOCDAT"), c.date);
    messages.boxes.clear();
    EXPECT_EQ(AppendTradeDocumentHeader(which(), &db, "XX", c.linesFollow), c.result);
    EXPECT_EQ(messages.numbers(), c.messages);
    EXPECT_EQ(countRecords(side().docs), before + (c.counter != nullptr ? 1 : 0));
    if (c.counter != nullptr) {
      const std::string number = text("DOCNUM");
      EXPECT_EQ(stored(side().docs, (std::string(side().docs) + "1").c_str(), number, "NXTSEQ"), c.counter);
      EXPECT_EQ(TradeDocLinesNeverCame(which(), &db), c.neverCame);
    }
    EXPECT_EQ(stored("ISRUN", "ISRUN2", "XX", "DOCNUM"), c.next);
  }
}

// The sub-screen's range: numbers and dates as the user left them; the
// documents of the form's type in it approved, the cancelled one counted
// as refused, the counts shown where the sub-screen reads them.
TEST_P(TradeDocFormTest, TheAskedRangeIsApprovedAndItsCountsGoBack) {
  auto document = [&](const char* number, const char* date, const char* status, const char* type = "3") {
    append(docs(), {{"RECTYP", type}, {"DOCNUM", number}, {"DOCDAT", date}, {side().party, "P001"},
                    {"DOCSTAT", status}});
  };
  document("IV0000001", "20260302", "N");
  document("IV0000002", "20260303", "C");
  document("IV0000003", "20260304", "N");
  document("IV0000004", "20260305", "N");  // beyond the last number
  document("IV0000005", "20260306", "N", "5");
  DATA4* params = db.ISFLD_data;
  for (const auto& [field, value] : std::vector<std::pair<const char*, const char*>>{
           {"DOCNUM1", "IV0000001"}, {"DOCNUM2", "IV0000003"}, {"DATE1", "20260301"}, {"DATE2", "20260331"},
           {"AMT1", "9"}, {"AMT2", "9"}})
    f4assign(d4field(params, field), value);
  ApproveAskedRange(&db, params, TradeApprovalTable(which(), &db), '3', false);
  EXPECT_EQ(f4double(d4field(params, "AMT1")), 2);
  EXPECT_EQ(f4double(d4field(params, "AMT2")), 1);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgDocNotApprovable, kMsgDocRangeApproved}));
  const std::string tag = std::string(side().docs) + "1";
  for (const auto& [number, approved] : std::vector<std::pair<const char*, bool>>{{"IV0000001", true},
                                                                                  {"IV0000002", false},
                                                                                  {"IV0000003", true},
                                                                                  {"IV0000004", false},
                                                                                  {"IV0000005", false}}) {
    EXPECT_EQ(Trimmed(stored(side().docs, tag.c_str(), PadText(number, 12), "AUTHID")), approved ? "BOSS" : "")
        << number;
  }
}

INSTANTIATE_TEST_SUITE_P(OnEachSide, TradeDocFormTest, ::testing::ValuesIn(kDocSides),
                         [](const ::testing::TestParamInfo<DocSide>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvtest
