// The lines of purchase documents: the spreading of the document's value
// over its lines, lines typed and ended as the grid does (the worked credit
// purchase), order-linked lines against their order line and the on-order
// totals, the journal comparison's re-post of a purchase, and a failure at
// each write of the end of line entry.
#include "payables/aplines.h"

#include "payables/apcells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "ap_fixture.h"
#include "data/killed_writes.h"
#include "data/writescope.h"
#include "support/linessave_cases.h"
#include "support/processes.h"
#include "ledger/journal.h"
#include "payables/apamounts.h"
#include "payables/appayment.h"
#include "payables/appost.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "forms/globaltables.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "stock/linecells.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_glacc.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

double Sum(const std::vector<double>& v, const std::vector<ApSpreadLine>& lines, int exempt) {
  double s = 0;
  for (size_t i = 0; i < v.size(); ++i)
    if (exempt < 0 || (lines[i].exempt == (exempt == 1) && lines[i].amount >= 0)) s += v[i];
  return std::round(s * 100) / 100;
}

TEST(ApSpreadValues, EachClassAndTheWholeAddUpToTheSatang) {
  struct Case {
    const char* name;
    ApSpreadHeader h;
    std::vector<ApSpreadLine> lines;
    std::vector<double> expected;  // empty: only the sums checked
    double exemptValue, taxValue;  // -1: not checked
  };
  ApSpreadHeader worked;
  worked.afterDiscount = 882;
  worked.discount = 18;
  worked.vat = 61.74;
  worked.netValue = 882;
  // Three lines of 100.00 less 10.00 discount: 90.00 shared 30/30/30.
  ApSpreadHeader thirds;
  thirds.afterDiscount = thirds.netValue = 90;
  thirds.discount = 10;
  // 100.00 outside VAT and 200.00 + 100.00 inside, 3% off: 97.00 and 291.00.
  ApSpreadHeader classes;
  classes.afterDiscount = classes.netValue = 388;
  classes.discount = 12;
  // Prices with VAT (107.00 + 214.00) and a deposit of 53.50 applied.
  ApSpreadHeader included;
  included.vatType = '1';
  included.afterDiscount = 321;
  included.deposit = 53.5;
  included.vat = 17.5;
  included.netValue = 250;
  // A negative line of -50.00 beside 200.00, 10.00 discount.
  ApSpreadHeader negative;
  negative.afterDiscount = negative.netValue = 140;
  negative.discount = 10;
  const Case cases[] = {
      {"worked", worked, {{180, false}, {720, false}}, {176.40, 705.60}, -1, 882},
      {"thirds", thirds, {{33.33, false}, {33.33, false}, {33.34, false}}, {}, -1, 90},
      {"classes", classes, {{100, true}, {200, false}, {100, false}}, {97, 194, 97}, 97, 291},
      {"included", included, {{100, false}, {200, false}}, {}, -1, 300},
      {"negative", negative, {{200, false}, {-50, false}}, {190, -50}, -1, -1},
      {"none", worked, {}, {}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> v = ApSpreadValues(c.h, c.lines);
    ASSERT_EQ(v.size(), c.lines.size());
    if (c.lines.empty()) continue;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(v[i], c.expected[i], 0.001) << i;
    double deposit = c.h.deposit;
    if (c.h.vatType == '1') deposit = std::round(deposit * 100 / 107 * 100) / 100;
    EXPECT_NEAR(Sum(v, c.lines, -1), c.h.netValue + deposit, 0.001);
    if (c.exemptValue >= 0) EXPECT_NEAR(Sum(v, c.lines, 1), c.exemptValue, 0.001);
    if (c.taxValue >= 0) EXPECT_NEAR(Sum(v, c.lines, 0), c.taxValue, 0.001);
  }
  // Both classes at nothing: every value blank.
  ApSpreadHeader zero;
  zero.afterDiscount = zero.netValue = 0;
  EXPECT_EQ(ApSpreadValues(zero, {{0, false}, {0, true}}), (std::vector<double>{0, 0}));
}

class ApLinesTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    FieldValues company = {{"CHKNEGLEV", "1"}};
    for (const auto& [k, v] : moreCompany) company[k] = v;
    setUpLedgerCompany(true, false, company);
    for (DATA4* d : {UseAPMAS(db), UseAPBAL(db), UseAPTRN(db), UseAPRCPIT(db), UseAPRCPCQ(db), UseISVAT(db),
                     UseISRUN(db), UseBKMAS(db), UsePOPR(db), UsePOPRIT(db)})
      ASSERT_NE(d, nullptr);
    openStock();
    OpenApClones(&db, true);
    const double bf = 0;
    addSupplier("V1", 0, "", &bf);
    addItem("A");
    addItem("B");
    messages.boxes.clear();
  }
  void TearDown() override {
    SetWriteScopeTestHook(nullptr);
    ApFixture::TearDown();
  }
  void header(const char* type, const std::string& number, FieldValues more = {}) {
    FieldValues v = {{"RECTYP", type},    {"DOCNUM", number}, {"DOCDAT", "20260310"}, {"SUPCOD", "V1"},
                     {"FLGVAT", "2"},     {"VATRAT", "7"},    {"DOCSTAT", "N"},       {"SRV_VATTYP", "1"},
                     {"PVATPRORAT", "-"}, {"BILREF", "~"}};
    for (const auto& [k, x] : more) v[k] = x;
    append(db.APTRN_data, v);
    current(number);
  }
  // The company opened again (by this or another program): the tables a
  // purchase's saves use, on the document.
  void reopenOn(const std::string& number) {
    for (DATA4* d : {UseAPMAS(db), UseAPBAL(db), UseAPTRN(db), UseAPRCPIT(db), UseAPRCPCQ(db), UseISVAT(db),
                     UseISRUN(db), UseBKMAS(db), UsePOPR(db), UsePOPRIT(db)})
      ASSERT_NE(d, nullptr);
    openStock();
    OpenApClones(&db, true);
    current(number);
  }
  void current(const std::string& number) {
    SelectAPTRN1(db);
    ASSERT_EQ(d4seek(db.APTRN_data, PadText(number, 12).c_str()), 0) << number;
  }
  double get(const char* field) { return f4double(d4field(db.APTRN_data, field)); }
  // A line typed into the grid: prepared, filled, added, appended.
  void typeLine(ApDocKind kind, const std::string& item, double qty, double price, FieldValues more = {}) {
    ApLineEdit edit;
    StartApLine(&db, kind, edit, nullptr);
    FieldValues v = {{"STKCOD", item}, {"TRNQTY", Num(qty)}, {"TFACTOR", "1"}, {"TQUCOD", "PC"},
                     {"UNITPR", Num(price)}, {"TRNVAL", Num(qty * price)}, {"VATCOD", "1"}};
    for (const auto& [k, x] : more) v[k] = x;
    for (const auto& [k, x] : v) f4assign(d4field(db.STCRD_data, k.c_str()), x.c_str());
    ASSERT_EQ(AddApLine(&db, kind), 1);
    ASSERT_EQ(d4append(db.STCRD_data), 0);
  }
  double lineField(const std::string& doc, const std::string& seq, const char* field) {
    EXPECT_TRUE(seekLine(doc, seq));
    return f4double(d4field(db.STCRD_data, field));
  }
  static double sides(const std::map<std::string, double>& j, bool debit) {
    double s = 0;
    for (const auto& [a, v] : j) s += (v > 0) == debit ? std::fabs(v) : 0;
    return std::round(s * 100) / 100;
  }
  ApDocSnapshot fresh() {
    ApDocSnapshot s;
    s.vatRate = 7;
    return s;
  }
  double onOrder(const std::string& item) { return number("STMAS", "STMAS1", item, "TOTREO"); }
  FieldValues moreCompany;
};

// Ending the lines of the worked credit purchase (943.74) warns with 4055
// when the supplier's balance passes its credit line; within the line, or
// without one, nothing is said.
TEST_F(ApLinesTest, EndingTheLinesWarnsWhenTheSupplierPassesItsCreditLine) {
  struct Case {
    const char* name;
    double creditLine;
    int warnings;
  };
  const Case cases[] = {{"within the line", 1000, 0}, {"past the line", 900, 1}, {"no line", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    onSupplier("V1");
    f4assignDouble(d4field(db.APMAS_data, "CRLINE"), c.creditLine);
    ASSERT_EQ(d4write(db.APMAS_data, d4recNo(db.APMAS_data), 1), 0);
    header("3", "RR0000001", {{"DISC", "2%"}});
    typeLine(kApCreditPurchase, "A", 2, 90);
    typeLine(kApCreditPurchase, "B", 8, 90);
    messages.boxes.clear();
    ASSERT_EQ(EndApLines(&db, kApCreditPurchase, fresh()), 1);
    const auto shown = messages.numbers();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 4055), c.warnings) << ::testing::PrintToString(shown);
  }
}

// Two lines typed, "2%", Esc: the worked credit purchase end to end.
TEST_F(ApLinesTest, TheWorkedCreditPurchaseTypedAndEnded) {
  header("3", "RR0000001", {{"DISC", "2%"}});
  typeLine(kApCreditPurchase, "A", 2, 90);
  typeLine(kApCreditPurchase, "B", 8, 90);
  EXPECT_DOUBLE_EQ(get("AMOUNT"), 900);
  ASSERT_EQ(EndApLines(&db, kApCreditPurchase, fresh()), 1) << ::testing::PrintToString(messages.numbers());
  current("RR0000001");
  EXPECT_DOUBLE_EQ(get("DISCAMT"), 18.00);
  EXPECT_DOUBLE_EQ(get("VATAMT"), 61.74);
  EXPECT_DOUBLE_EQ(get("NETAMT"), 943.74);
  EXPECT_DOUBLE_EQ(lineField("RR0000001", "  1", "NETVAL"), 176.40);
  EXPECT_DOUBLE_EQ(lineField("RR0000001", "  2", "NETVAL"), 705.60);
  const auto j = journal("RR0000001");
  EXPECT_DOUBLE_EQ(sides(j, true), 943.74);
  EXPECT_DOUBLE_EQ(sides(j, false), 943.74);
  EXPECT_DOUBLE_EQ(number("APMAS", "APMAS1", "V1", "BALANCE"), 943.74);
  EXPECT_DOUBLE_EQ(number("APBAL", "APBAL1", "V1", "RR3"), 943.74);
  // The stock cards took the lines at their values.
  EXPECT_DOUBLE_EQ(locField("A", "01", "LOCBAL"), 2);
  EXPECT_DOUBLE_EQ(locField("B", "01", "LOCBAL"), 8);

  // The journal comparison's re-post gives the same voucher back.
  {
    LedgerSave save(&db);
    ASSERT_EQ(PostApDocumentForJournal(&db, CompareModule::Payables, 8, kJournalDelete), 1);
    ASSERT_EQ(PostApDocumentForJournal(&db, CompareModule::Payables, 8, kJournalMerge), 1);
    ASSERT_EQ(save.Commit(), 1);
  }
  EXPECT_EQ(journal("RR0000001"), j);

  // Re-posted (53519): the lines spread again, the same voucher and VAT
  // entry, the balance untouched.
  current("RR0000001");
  ASSERT_EQ(RepostApDocument(&db, kApCreditPurchase), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(journal("RR0000001"), j);
  EXPECT_DOUBLE_EQ(lineField("RR0000001", "  1", "NETVAL"), 176.40);
  EXPECT_DOUBLE_EQ(number("APMAS", "APMAS1", "V1", "BALANCE"), 943.74);
  {
    Writer w;
    DATA4* d = w.open(data() + "/ISVAT.DBF");
    double vat = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "DOCNUM"))) == PadText("RR0000001", 12))
        vat += f4double(d4field(d, "VAT01")) + f4double(d4field(d, "VAT02"));
    EXPECT_DOUBLE_EQ(vat, 61.74);
  }
  // A cancelled document is not re-posted (30).
  current("RR0000001");
  f4assign(d4field(db.APTRN_data, "DOCSTAT"), "C");
  messages.boxes.clear();
  EXPECT_EQ(RepostApDocument(&db, kApCreditPurchase), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{30});
}

// A purchase dated before the first period or after the last is refused by
// the line's save itself, as the window refuses the date (70), and nothing
// is written. The sales line's save is a routine of its own
// (AddArSalesLine), so ArLinesTest checks it apart.
TEST_F(ApLinesTest, ADateOutsideThePeriodsIsRefusedByTheLineSave) {
  for (const char* date : {"20251215", "20280105"}) {
    SCOPED_TRACE(date);
    const std::string number = std::string("RR") + date;
    header("3", number.substr(0, 9), {{"DOCDAT", date}});
    const std::string before = tablesState({"STCRD", "STMAS", "STLOC", "APTRN", "GLJNLIT"});
    ApLineEdit edit;
    StartApLine(&db, kApCreditPurchase, edit, nullptr);
    for (const auto& [k, x] : FieldValues{{"STKCOD", "A"}, {"TRNQTY", "1"}, {"TFACTOR", "1"}, {"TQUCOD", "PC"},
                                          {"UNITPR", "90"}, {"TRNVAL", "90"}, {"VATCOD", "1"}})
      f4assign(d4field(db.STCRD_data, k.c_str()), x.c_str());
    messages.boxes.clear();
    EXPECT_EQ(AddApLine(&db, kApCreditPurchase), 0);
    EXPECT_EQ(messages.numbers(), std::vector<int>{70});
    EXPECT_EQ(tablesState({"STCRD", "STMAS", "STLOC", "APTRN", "GLJNLIT"}), before);
  }
}

// What the window refuses at the header and in the quantity columns, the
// line's save refuses itself with the window's message, writing nothing: a
// supplier not on file (2); a negative quantity (13) on a purchase, and on
// a return's line with an item (a return's line without one takes any).
// The sales line's save is a routine of its own, checked in ArLinesTest.
TEST_F(ApLinesTest, ASupplierNotOnFileAndANegativeQuantityAreRefusedByTheLineSave) {
  struct Case {
    const char* name;
    const char* type;
    ApDocKind kind;
    const char* supplier;
    const char* item;
    const char* qty;
    int answer, message;
  };
  const Case cases[] = {
      {"a supplier not on file", "3", kApCreditPurchase, "V9", "A", "1", 0, 2},
      {"a purchase of a negative quantity", "3", kApCreditPurchase, "V1", "A", "-1", 0, 13},
      {"a return of a negative quantity", "5", kApReturn, "V1", "A", "-1", 0, 13},
      {"a return's line without an item", "5", kApReturn, "V1", "", "-1", 1, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = "RR000009" + std::to_string(++n);
    header(c.type, number, {{"SUPCOD", c.supplier}});
    const std::string before = tablesState({"STCRD", "STMAS", "STLOC", "APMAS", "GLJNLIT"});
    ApLineEdit edit;
    StartApLine(&db, c.kind, edit, nullptr);
    for (const auto& [k, x] : FieldValues{{"STKCOD", c.item}, {"TRNQTY", c.qty}, {"TFACTOR", "1"}, {"TQUCOD", "PC"},
                                          {"UNITPR", "90"}, {"TRNVAL", "-90"}, {"VATCOD", "1"}})
      f4assign(d4field(db.STCRD_data, k.c_str()), x.c_str());
    messages.boxes.clear();
    EXPECT_EQ(AddApLine(&db, c.kind), c.answer);
    EXPECT_EQ(messages.numbers(), c.message != 0 ? std::vector<int>{c.message} : std::vector<int>{});
    EXPECT_EQ(tablesState({"STCRD", "STMAS", "STLOC", "APMAS", "GLJNLIT"}), before);
  }
}

// A document renumbered while editing: its VAT entry under the old number
// goes within the save, the new number's is written.
TEST_F(ApLinesTest, ARenumberedDocumentKeepsOneVatEntry) {
  header("3", "RR0000001");
  typeLine(kApCreditPurchase, "A", 1, 100);
  ASSERT_EQ(EndApLines(&db, kApCreditPurchase, fresh()), 1);
  auto vatOf = [&](const std::string& number) {
    Writer w;
    DATA4* d = w.open(data() + "/ISVAT.DBF");
    double sum = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "DOCNUM"))) == PadText(number, 12))
        sum += f4double(d4field(d, "VAT01")) + f4double(d4field(d, "VAT02"));
    return sum;
  };
  ASSERT_DOUBLE_EQ(vatOf("RR0000001"), 7);
  current("RR0000001");
  const ApDocSnapshot old = RememberApDocument(&db, kApCreditPurchase, 7);
  ASSERT_TRUE(seekLine("RR0000001", "  1"));
  f4assign(d4field(db.STCRD_data, "DOCNUM"), "RR0000002");
  ASSERT_EQ(StockWrite(db.STCRD_data), 0);
  f4assign(d4field(db.APTRN_data, "DOCNUM"), "RR0000002");
  ASSERT_EQ(SaveApDocumentWithLines(&db, kApCreditPurchase, old), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_DOUBLE_EQ(vatOf("RR0000001"), 0);
  EXPECT_DOUBLE_EQ(vatOf("RR0000002"), 7);
}

// A line received from an order: lowering it gives the order line and the
// on-order total back the difference; above the outstanding it is refused
// with nothing changed; its removal gives back at most what was ordered
// less cancelled; the order's completion follows.
TEST_F(ApLinesTest, AnOrderLinkedLineMovesItsOrderLine) {
  append(db.POPR_data, {{"RECTYP", "0"}, {"PONUM", "PO0000001"}, {"SUPCOD", "V1"}, {"DOCSTAT", "N"}});
  append(db.POPRIT_data, {{"RECTYP", "0"}, {"PONUM", "PO0000001"}, {"SEQNUM", "001"}, {"STKCOD", "A"},
                          {"ORDQTY", "10"}, {"CANQTY", "1"}, {"REMQTY", "0"}, {"TFACTOR", "1"}});
  // 9 received of the 10 ordered (1 cancelled): nothing outstanding.
  const std::string ref = PadText("PO0000001", 12) + "001";
  header("3", "RR0000001");
  typeLine(kApCreditPurchase, "A", 9, 10, {{"REFKEY", ref}});
  ASSERT_EQ(EndApLines(&db, kApCreditPurchase, fresh()), 1);
  ASSERT_EQ(UpdatePurchaseOrderCompletion(&db, "PO0000001"), 1);
  auto poText = [&](const char* f) { return text("POPR", "POPR1", "PO0000001", f); };
  auto remaining = [&] {
    Writer w;
    DATA4* d = w.open(data() + "/POPRIT.DBF");
    d4tagSelect(d, d4tag(d, "POPRIT1"));
    d4seek(d, ref.c_str());
    return f4double(d4field(d, "REMQTY"));
  };
  EXPECT_EQ(poText("DOCSTAT"), "M");
  const double onOrderBefore = onOrder("A");

  // Lowered to 6: 3 outstanding again, 3 on order, the order open.
  current("RR0000001");
  ASSERT_TRUE(seekLine("RR0000001", "  1"));
  ApLineEdit edit;
  RememberApLine(&db, edit);
  f4assignDouble(d4field(db.STCRD_data, "TRNQTY"), 6);
  f4assignDouble(d4field(db.STCRD_data, "TRNVAL"), 60);
  ASSERT_EQ(ChangeApLine(&db, kApCreditPurchase, edit), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_DOUBLE_EQ(remaining(), 3);
  EXPECT_DOUBLE_EQ(onOrder("A"), onOrderBefore + 3);
  EXPECT_EQ(poText("DOCSTAT"), "N");
  // The header's new amount waits in its buffer for the end of the lines;
  // the file keeps what was posted.
  EXPECT_DOUBLE_EQ(get("AMOUNT"), 60);
  current("RR0000001");
  EXPECT_DOUBLE_EQ(get("AMOUNT"), 90);

  // Raised to 10 (4 more than the 3 outstanding): refused, nothing moved.
  const std::string before = tablesState({"POPRIT", "POPR", "STMAS", "STCRD", "APTRN"});
  ASSERT_TRUE(seekLine("RR0000001", "  1"));
  RememberApLine(&db, edit);
  f4assignDouble(d4field(db.STCRD_data, "TRNQTY"), 10);
  messages.boxes.clear();
  EXPECT_EQ(ChangeApLine(&db, kApCreditPurchase, edit), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgAboveOutstanding});
  EXPECT_EQ(tablesState({"POPRIT", "POPR", "STMAS", "STCRD", "APTRN"}), before);

  // Removed: the 6 go back, but only up to 10 ordered less 1 cancelled.
  current("RR0000001");
  ASSERT_TRUE(seekLine("RR0000001", "  1"));
  f4assignDouble(d4field(db.APTRN_data, "AMOUNT"), 60);
  ASSERT_EQ(RemoveApLine(&db, kApCreditPurchase, kCardRemove), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_DOUBLE_EQ(remaining(), 9);
  EXPECT_DOUBLE_EQ(onOrder("A"), onOrderBefore + 9);
  EXPECT_FALSE(seekLine("RR0000001", "  1"));
  EXPECT_DOUBLE_EQ(locField("A", "01", "LOCBAL"), 0);
  EXPECT_DOUBLE_EQ(get("AMOUNT"), 0);
}

// The n-th write of the end of line entry refused, for every n: every table
// as before; the next end posts the document once.
TEST_F(ApLinesTest, AFailureAtEachWriteOfTheEndChangesNothing) {
  const std::initializer_list<const char*> tables = {"APMAS", "APBAL", "APTRN", "GLJNL", "GLJNLIT",
                                                     "ISVAT", "STCRD", "STLOC", "STMAS"};
  header("3", "RR0000001", {{"DISC", "2%"}});
  typeLine(kApCreditPurchase, "A", 2, 90);
  typeLine(kApCreditPurchase, "B", 8, 90);
  ASSERT_EQ(StockWrite(db.APTRN_data), 0);
  const std::string before = tablesState(tables);
  static int failAt;
  int rc = 0;
  for (failAt = 1; failAt <= 60; ++failAt) {
    SCOPED_TRACE(failAt);
    SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0; });
    messages.boxes.clear();
    current("RR0000001");
    rc = EndApLines(&db, kApCreditPurchase, fresh());
    SetWriteScopeTestHook(nullptr);
    if (rc == 1) break;
    EXPECT_EQ(tablesState(tables), before);
  }
  ASSERT_EQ(rc, 1);
  EXPECT_GT(failAt, 5);
  EXPECT_DOUBLE_EQ(number("APMAS", "APMAS1", "V1", "BALANCE"), 943.74);
  EXPECT_DOUBLE_EQ(sides(journal("RR0000001"), true), 943.74);
  EXPECT_DOUBLE_EQ(locField("B", "01", "LOCBAL"), 8);
}


// A posted credit purchase whose department changes is posted again whole
// with the save: every line takes the new department, the voucher still
// balances and the balance is unchanged; saved again unchanged, nothing
// moves.
TEST_F(ApLinesTest, AChangedDepartmentReachesEveryLineWithTheSave) {
  header("3", "RR0000001", {{"DISC", "2%"}, {"DEPCOD", "D1"}});
  typeLine(kApCreditPurchase, "A", 2, 90);
  typeLine(kApCreditPurchase, "B", 8, 90);
  ASSERT_EQ(EndApLines(&db, kApCreditPurchase, fresh()), 1);
  current("RR0000001");
  EXPECT_FALSE(RepostDueToHeaderChange(&db, kApCreditPurchase, RememberApDocument(&db, kApCreditPurchase, 7)));
  const ApDocSnapshot posted = RememberApDocument(&db, kApCreditPurchase, 7);
  f4assign(d4field(db.APTRN_data, "DEPCOD"), "D2");
  EXPECT_TRUE(RepostDueToHeaderChange(&db, kApCreditPurchase, posted));
  ASSERT_EQ(SaveApDocumentWithLines(&db, kApCreditPurchase, posted), 1) << ::testing::PrintToString(messages.numbers());
  for (const char* seq : {"  1", "  2"}) {
    ASSERT_TRUE(seekLine("RR0000001", seq)) << seq;
    EXPECT_EQ(std::string(f4str(d4field(db.STCRD_data, "DEPCOD"))).substr(0, 2), "D2") << seq;
  }
  EXPECT_DOUBLE_EQ(number("APMAS", "APMAS1", "V1", "BALANCE"), 943.74);
  EXPECT_DOUBLE_EQ(sides(journal("RR0000001"), true), 943.74);
  EXPECT_DOUBLE_EQ(sides(journal("RR0000001"), false), 943.74);
  // The prorating changed on a document the edit began as new: no re-post.
  ApDocSnapshot fresh = posted;
  std::fill(std::begin(fresh.number) + 2, std::end(fresh.number) - 1, ' ');
  current("RR0000001");
  f4assign(d4field(db.APTRN_data, "PVATPRORAT"), "A");
  EXPECT_FALSE(RepostDueToHeaderChange(&db, kApCreditPurchase, fresh));
  EXPECT_TRUE(RepostDueToHeaderChange(&db, kApCreditPurchase, posted));
}

// The end of line entry and the cancellation as the shared cases run them:
// the worked credit purchase (two lines, "2%" off, 7 % VAT).
class ApLinesSaveCases : public ApLinesTest, public LinesSaveSide {
 protected:
  void SetUp() override {
    ApLinesTest::SetUp();
    postedBalance = 943.74;
  }
  void DocumentWithLines() override {
    header("3", "RR0000001", {{"DISC", "2%"}});
    typeLine(kApCreditPurchase, "A", 2, 90);
    typeLine(kApCreditPurchase, "B", 8, 90);
    ASSERT_EQ(StockWrite(db.APTRN_data), 0);
  }
  int EndLines() override { return EndApLines(&db, kApCreditPurchase, fresh()); }
  int Cancel() override {
    return CancelApDocument(&db, kApCreditPurchase, RememberApDocument(&db, kApCreditPurchase, 7));
  }
  std::string State() override {
    return tablesState({"APMAS", "APBAL", "APTRN", "GLJNL", "GLJNLIT", "ISVAT", "STCRD", "STLOC", "STMAS"});
  }
  void Reopen() override { reopenOn("RR0000001"); }
  CompanyFixture& Company() override { return *this; }
  double PartyBalance() override { return number("APMAS", "APMAS1", "V1", "BALANCE"); }
};

TEST_F(ApLinesSaveCases, AnEndOfLinesOrACancelKilledAtAnyWriteLeavesBeforeOrAfter) { RunLinesSaveKilledCases(*this); }

// A process killed right after each write of a line's change (the line,
// its card and order in one save) and of the purchase posted again after
// it: the company opened again holds every table wholly as before or as
// after each. A sales line's change is written by the grid, so only this
// side has the case.
TEST_F(ApLinesTest, ALineChangeAndItsRepostKilledAtAnyWriteLeaveBeforeOrAfter) {
  const auto state = [&] {
    return tablesState({"APMAS", "APBAL", "APTRN", "GLJNL", "GLJNLIT", "ISVAT", "STCRD", "STLOC", "STMAS"});
  };
  const auto reopen = [&] { reopenOn("RR0000001"); };
  const auto step = [&](const std::function<int()>& call, int minWrites = 2) {
    const std::string before = state();
    ExpectKilledAtEveryWriteBeforeOrAfter(*this, state, reopen, call, minWrites);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    reopen();
    if (state() == before) ASSERT_EQ(call(), 1);
  };
  header("3", "RR0000001", {{"DISC", "2%"}});
  typeLine(kApCreditPurchase, "A", 2, 90);
  typeLine(kApCreditPurchase, "B", 8, 90);
  ASSERT_EQ(StockWrite(db.APTRN_data), 0);
  ASSERT_EQ(EndApLines(&db, kApCreditPurchase, fresh()), 1);
  EXPECT_DOUBLE_EQ(number("APMAS", "APMAS1", "V1", "BALANCE"), 943.74);
  // B's quantity lowered to 4 (the line, its card and order in one save),
  // then the document posted again against what was posted.
  const ApDocSnapshot posted = RememberApDocument(&db, kApCreditPurchase, 7);
  step([&] {
    if (!seekLine("RR0000001", "  2")) return -1;
    ApLineEdit edit;
    RememberApLine(&db, edit);
    f4assignDouble(GetFldSTCRD(db)->trnqty, 4);
    f4assignDouble(GetFldSTCRD(db)->trnval, 360);
    return ChangeApLine(&db, kApCreditPurchase, edit);
  }, 1);
  step([&] { return EndApLines(&db, kApCreditPurchase, posted); });
  EXPECT_DOUBLE_EQ(locField("B", "01", "LOCBAL"), 4);
  step([&] { return CancelApDocument(&db, kApCreditPurchase, RememberApDocument(&db, kApCreditPurchase, 7)); });
  EXPECT_DOUBLE_EQ(number("APMAS", "APMAS1", "V1", "BALANCE"), 0);
  EXPECT_DOUBLE_EQ(locField("B", "01", "LOCBAL"), 0);
}

// A posted purchase whose line is changed, or removed, by a program killed
// before the lines ended: the header keeps what was posted, so the
// purchase is found unfinished; finished as leaving its lines does, its
// amounts, the supplier's balance, the voucher and the item's stock follow
// its lines, and nothing is left unfinished.
TEST_F(ApLinesTest, ALineChangedOrRemovedByAKilledProgramIsFoundAndFinished) {
  header("3", "RR0000001");
  typeLine(kApCreditPurchase, "A", 2, 100);
  typeLine(kApCreditPurchase, "B", 8, 100);
  ASSERT_EQ(EndApLines(&db, kApCreditPurchase, fresh()), 1);
  ASSERT_DOUBLE_EQ(number("APMAS", "APMAS1", "V1", "BALANCE"), 1070);
  struct Case {
    const char* what;
    std::function<int()> line;  // in the killed program
    double amount, stockA, stockB;
  };
  const Case cases[] = {
      {"B lowered to 4",
       [&] {
         if (!seekLine("RR0000001", "  2")) return 0;
         ApLineEdit edit;
         RememberApLine(&db, edit);
         f4assignDouble(GetFldSTCRD(db)->trnqty, 4);
         f4assignDouble(GetFldSTCRD(db)->trnval, 400);
         return ChangeApLine(&db, kApCreditPurchase, edit);
       },
       600, 2, 4},
      {"A removed",
       [&] {
         if (!seekLine("RR0000001", "  1")) return 0;
         return RemoveApLine(&db, kApCreditPurchase, kCardRemove);
       },
       400, 0, 4},
  };
  const auto reopen = [&] { reopenOn("RR0000001"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseAllTables(&db);
    const std::string done = RunThenKill([&]() -> std::string {
      if (OpenCompanyData(&db) != 0) return {};
      reopen();
      return c.line() == 1 ? "saved" : "";
    });
    ASSERT_EQ(done, "saved");
    ASSERT_EQ(OpenCompanyData(&db), 0);
    reopen();
    EXPECT_TRUE(ApDocumentUnfinished(&db, kApCreditPurchase));
    ASSERT_EQ(FinishApDocument(&db, kApCreditPurchase, RememberApDocument(&db, kApCreditPurchase, 7)), 1)
        << ::testing::PrintToString(messages.numbers());
    const double net = std::round(c.amount * 107) / 100;
    current("RR0000001");
    EXPECT_DOUBLE_EQ(get("AMOUNT"), c.amount);
    EXPECT_DOUBLE_EQ(get("NETAMT"), net);
    EXPECT_FALSE(ApDocumentUnfinished(&db, kApCreditPurchase));
    EXPECT_DOUBLE_EQ(number("APMAS", "APMAS1", "V1", "BALANCE"), net);
    EXPECT_DOUBLE_EQ(sides(journal("RR0000001"), true), net);
    EXPECT_DOUBLE_EQ(sides(journal("RR0000001"), false), net);
    EXPECT_DOUBLE_EQ(locField("A", "01", "LOCBAL"), c.stockA);
    EXPECT_DOUBLE_EQ(locField("B", "01", "LOCBAL"), c.stockB);
  }
}

// The worked credit purchase cancelled (53515): refused while paid (4039);
// then the n-th write refused for every n leaves every table as it was, and
// the cancel that lands takes the stock, the balance and the voucher back.
TEST_F(ApLinesTest, ACancelIsAllOrNothingAndTakesEverythingBack) {
  const std::initializer_list<const char*> tables = {"APMAS", "APBAL", "APTRN", "GLJNL", "GLJNLIT",
                                                     "ISVAT", "STCRD", "STLOC", "STMAS"};
  header("3", "RR0000001", {{"DISC", "2%"}});
  typeLine(kApCreditPurchase, "A", 2, 90);
  typeLine(kApCreditPurchase, "B", 8, 90);
  ASSERT_EQ(EndApLines(&db, kApCreditPurchase, fresh()), 1);
  current("RR0000001");
  f4assignDouble(d4field(db.APTRN_data, "PAYAMT"), 100);
  messages.boxes.clear();
  EXPECT_EQ(CancelApDocument(&db, kApCreditPurchase, RememberApDocument(&db, kApCreditPurchase, 7)), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgPaidNoCancel});
  const std::string before = tablesState(tables);
  static int failAt;
  int rc = 0;
  for (failAt = 1; failAt <= 80; ++failAt) {
    SCOPED_TRACE(failAt);
    current("RR0000001");
    const ApDocSnapshot old = RememberApDocument(&db, kApCreditPurchase, 7);
    SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0; });
    messages.boxes.clear();
    rc = CancelApDocument(&db, kApCreditPurchase, old);
    SetWriteScopeTestHook(nullptr);
    if (rc == 1) break;
    EXPECT_EQ(tablesState(tables), before);
  }
  ASSERT_EQ(rc, 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_GT(failAt, 3);
  current("RR0000001");
  EXPECT_EQ(std::string(f4str(d4field(db.APTRN_data, "DOCSTAT"))), "C");
  EXPECT_DOUBLE_EQ(number("APMAS", "APMAS1", "V1", "BALANCE"), 0);
  EXPECT_DOUBLE_EQ(locField("A", "01", "LOCBAL"), 0);
  EXPECT_DOUBLE_EQ(locField("B", "01", "LOCBAL"), 0);
  EXPECT_FALSE(seekLine("RR0000001", "  1"));
  EXPECT_EQ(journal("RR0000001"), (std::map<std::string, double>{}));
}

// A line cell called as the grid calls it: the row's state and the key.
class CellForm : public FormScreen {
 public:
  int GridRowEditState(const FieldDesc&) const override { return state; }
  int GetLastKey() const override { return key; }
  int state = 1, key = 13;
};

class ApCellsTest : public ApLinesTest {
 protected:
  int cell(ScreenCallback f, const std::string& typed, int state = 1) {
    form.db = &db;
    form.state = state;
    text = typed;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    call.desc = &desc;
    return f(call);
  }
  void newLine(ApDocKind kind) {
    ApLineEdit edit;
    StartApLine(&db, kind, edit, nullptr);
    f4assign(GetFldSTCRD(db)->docdat, "20260310");
    f4assignDouble(GetFldSTCRD(db)->tfactor, 1);
  }
  STCRD_FLD* line() { return GetFldSTCRD(db); }
  CellForm form;
  FieldDesc desc;
  std::string text;
};

// The amount cells: a discount text, an amount typed without a price, the
// price rounded up with the rest as discount.
TEST_F(ApCellsTest, TheLineAmountAndItsPrice) {
  header("3", "RR0000001");
  const int decimals = GetCompanyPriceDecimals();
  SetCompanyPriceDecimals(2);
  struct Case {
    double qty, price;
    const char* disc;
    ScreenCallback cell;
    const char* typed;
    double amount, unitPrice, discount;
  };
  const Case cases[] = {
      {3, 100, "", &vIT_disc, "10%", 270, 100, 30},
      {3, 0, "", &apcell::LineAmount, "270.00", 270, 90, 0},
      {3, 0, "", &apcell::LineAmount, "100.00", 100, 33.34, 0.02},
      // The typed discount taken back first: 270.00 after "10%" is 100.00 each.
      {3, 0, "10%", &apcell::LineAmount, "270.00", 270, 100, 30},
      {3, 100, "", &apcell::UnitPrice, "90", 270, 90, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + c.disc);
    newLine(kApCreditPurchase);
    f4assignDouble(line()->trnqty, c.qty);
    f4assignDouble(line()->unitpr, c.price);
    f4assign(line()->disc, c.disc);
    EXPECT_EQ(cell(c.cell, c.typed, 2), 1);
    EXPECT_NEAR(f4double(line()->trnval), c.amount, 0.00001);
    EXPECT_NEAR(f4double(line()->unitpr), c.unitPrice, 0.00001);
    EXPECT_NEAR(f4double(line()->discamt), c.discount, 0.00001);
  }
  SetCompanyPriceDecimals(decimals);
}

// The item of a line: an income item refused, other expenses take only
// expense items, a new line priced from the item's last purchase (4108) or
// an expense item's standard cost.
TEST_F(ApCellsTest, TheItemOfAPurchaseLine) {
  addItem("INC", "AVG", {{"STKTYP", "4"}});
  addItem("EXP", "AVS", {{"STKTYP", "5"}, {"STNPR", "55"}});
  addItem("LAST", "AVG", {{"PQUCOD", "PC"}, {"PFACTOR", "1"}, {"LPURPR", "12.5"}, {"LPURDAT", "20260105"}});
  header("3", "RR0000001");
  header("7", "OE0000001");
  struct Case {
    const char* document;
    const char* item;
    int answer;
    int box;  // 0 none
    double price;
  };
  const Case cases[] = {{"RR0000001", "INC", 0, kMsgIncomeItemRefused, 0},
                        {"RR0000001", "LAST", 1, kMsgLastPurchasePrice, 12.5},
                        {"OE0000001", "A", 0, 0, 0},
                        {"OE0000001", "EXP", 1, 0, 55}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.document) + " " + c.item);
    current(c.document);
    newLine(ApKindOfDocument(&db));
    messages.boxes.clear();
    EXPECT_EQ(cell(&apcell::ItemCode, c.item), c.answer);
    if (c.box != 0) EXPECT_EQ(messages.numbers(), std::vector<int>{c.box});
    if (c.answer == 1) EXPECT_DOUBLE_EQ(f4double(line()->unitpr), c.price);
  }
}

// The department of an expense line by its account's department flag.
TEST_F(ApCellsTest, TheDepartmentOfAnExpenseLine) {
  UseGLACC(db);
  append(db.GLACC_data, {{"ACCNUM", "5101"}, {"USEDEP", "M"}});
  append(db.GLACC_data, {{"ACCNUM", "5102"}, {"USEDEP", "Y"}});
  append(db.GLACC_data, {{"ACCNUM", "5103"}, {"USEDEP", "N"}});
  append(db.ISACC_data, {{"SETTYP", "S"}, {"ACCCOD", "EXM"}, {"ACCNUM01", "5101"}});
  append(db.ISACC_data, {{"SETTYP", "S"}, {"ACCCOD", "EXY"}, {"ACCNUM01", "5102"}});
  append(db.ISACC_data, {{"SETTYP", "S"}, {"ACCCOD", "EXN"}, {"ACCNUM01", "5103"}});
  append(db.ISACC_data, {{"SETTYP", "S"}, {"ACCCOD", "EX0"}, {"ACCNUM01", "5999"}});
  for (const char* set : {"EXM", "EXY", "EXN", "EX0"}) addItem(set, set, {{"STKTYP", "5"}});
  header("7", "OE0000001");
  struct Case {
    const char* item;
    const char* department;
    int answer;
    int box;
  };
  const Case cases[] = {{"EXM", "", 0, 0},    {"EXY", "", 1, 0},  {"EXN", "D1", 0, kMsgAccountTakesNoDepartment},
                        {"EXN", "", 1, 0},    {"EX0", "", 0, kMsgAccountSetWithoutAccount}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " '" + c.department + "'");
    newLine(kApOtherExpense);
    f4assign(line()->stkcod, c.item);
    messages.boxes.clear();
    EXPECT_EQ(cell(&apcell::ExpenseDepartment, c.department), c.answer);
    if (c.box != 0) EXPECT_EQ(messages.numbers(), std::vector<int>{c.box});
  }
}

// A returned quantity beyond the stock on hand, by the item's setting.
TEST_F(ApCellsTest, AReturnedQuantityBeyondTheStock) {
  header("5", "DN0000001");
  struct Case {
    const char* policy;
    int answer;
    int box;
  };
  const Case cases[] = {{"N", 0, 4224}, {"Y", 1, 605}, {"A", 0, kMsgStockAskAuthorisation}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    const std::string item = "R" + std::to_string(++n);
    addItem(item, "AVG", {{"NEGALLOW", c.policy}});
    ASSERT_EQ(addLine(item, "RR000000" + std::to_string(n), "20260305", '0', 2, 20), 0);
    current("DN0000001");
    newLine(kApReturn);
    f4assign(line()->stkcod, item.c_str());
    f4assignDouble(line()->unitpr, 10);
    messages.boxes.clear();
    EXPECT_EQ(cell(&apcell::ReturnedQuantity, "5"), c.answer);
    const std::vector<int> shown = messages.numbers();
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.box), shown.end());
  }
  // A negative quantity is refused; zero clears the price.
  newLine(kApReturn);
  f4assign(line()->stkcod, "R2");
  f4assignDouble(line()->unitpr, 10);
  EXPECT_EQ(cell(&apcell::ReturnedQuantity, "-1"), 0);
  EXPECT_EQ(cell(&apcell::ReturnedQuantity, "0"), 1);
  EXPECT_DOUBLE_EQ(f4double(line()->unitpr), 0);
}

// Negative lines come from their price, never their quantity: a purchase
// quantity must be above zero (the shared check) and a note's may not be
// negative; a rebate line on a credit note carries a negative price. The
// note posts with it: the lines total nets, the negative line keeps its
// own value, the values add up to the value before VAT and the voucher
// balances.
TEST_F(ApCellsTest, ANegativeLineComesFromItsPriceNotItsQuantity) {
  InstallScreenCallbackFamilies({kSharedValidatorCallbacks});
  header("3", "RR0000001");
  newLine(kApCreditPurchase);
  f4assign(line()->stkcod, "A");
  EXPECT_EQ(cell(&apcell::ReceivedQuantity, "-2"), 0);
  header("4", "CP0000001", {{"DNTYP", "2"}});
  struct Typed {
    const char* item;
    const char* qty;
    const char* price;
  };
  for (const Typed& t : {Typed{"A", "2", "100"}, Typed{"B", "1", "-50"}}) {
    SCOPED_TRACE(t.item);
    current("CP0000001");
    newLine(kApCreditNote);
    f4assign(line()->stkcod, t.item);
    f4assign(line()->tqucod, "PC");
    f4assign(line()->vatcod, "1");
    EXPECT_EQ(cell(&apcell::ReturnedQuantity, std::string("-") + t.qty), 0);
    ASSERT_EQ(cell(&apcell::ReturnedQuantity, t.qty), 1);
    ASSERT_EQ(cell(&apcell::UnitPrice, t.price), 1);
    ASSERT_EQ(AddApLine(&db, kApCreditNote), 1);
    ASSERT_EQ(d4append(db.STCRD_data), 0);
  }
  current("CP0000001");
  ASSERT_EQ(EndApLines(&db, kApCreditNote, fresh()), 1) << ::testing::PrintToString(messages.numbers());
  current("CP0000001");
  EXPECT_DOUBLE_EQ(get("AMOUNT"), 150);
  EXPECT_DOUBLE_EQ(get("VATAMT"), 10.50);
  EXPECT_DOUBLE_EQ(get("NETAMT"), 160.50);
  EXPECT_DOUBLE_EQ(lineField("CP0000001", "  2", "NETVAL"), -50);
  EXPECT_DOUBLE_EQ(lineField("CP0000001", "  1", "NETVAL") + lineField("CP0000001", "  2", "NETVAL"), 150);
  const auto j = journal("CP0000001");
  EXPECT_GT(sides(j, true), 0);
  EXPECT_DOUBLE_EQ(sides(j, true), sides(j, false));
  InstallScreenCallbackFamilies({});
}

// The sub-screens a quantity opens, recorded instead of shown.
std::vector<std::string> g_opened;
int g_subScreenAnswer = 1;
int RecordSubScreen(FormScreen* form, const char* name, int dialog) {
  g_opened.push_back(std::string(name) + " " + std::to_string(dialog));
  if (std::string(name) == "APRETSTK" && g_subScreenAnswer == 1) f4assign(GetFldSTCRD(*form->db)->retstk, "Y");
  return g_subScreenAnswer;
}

class ApQuantityDetailTest : public ApCellsTest {
 protected:
  ApQuantityDetailTest() { moreCompany = {{"PEDITQU", "Y"}}; }
  void SetUp() override {
    ApCellsTest::SetUp();
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks});
    SetApLineSubScreen(&RecordSubScreen);
  }
  void TearDown() override {
    SetApLineSubScreen(nullptr);
    InstallScreenCallbackFamilies({});
    ApCellsTest::TearDown();
  }
};

// With the company asking for the quantity's unit, a positive quantity left
// forward opens GPQU and must be confirmed; a purchase return of a stocked
// item asks on APRETSTK whether the goods leave the stock, and a cancel
// there keeps the line's mark.
TEST_F(ApQuantityDetailTest, TheQuantityAsksForItsUnitAndAReturnForItsGoods) {
  addItem("SRV", "AVG", {{"STKTYP", "3"}});
  ASSERT_EQ(addLine("A", "RR0000009", "20260305", '0', 50, 20), 0);
  header("3", "RR0000001");
  header("5", "DN0000001");
  header("4", "CP0000001");
  struct Case {
    const char* document;
    const char* item;
    bool returned;  // v_retqty, else v_rcvqty
    const char* typed;
    int key, answer, result;
    const char* opened;  // the sub-screens, in order
    char mark;           // the line's goods mark afterwards
  };
  const Case cases[] = {
      {"RR0000001", "A", false, "5", 13, 1, 1, "GPQU 1510;", ' '},
      {"RR0000001", "A", false, "5", 9, 1, 1, "GPQU 1510;", ' '},
      {"RR0000001", "A", false, "5", 13, 0, 0, "GPQU 1510;", ' '},
      // Left by a click or Shift+Tab: nothing asked; a quantity the
      // shared check refuses asks nothing either.
      {"RR0000001", "A", false, "5", 0, 0, 1, "", ' '},
      {"RR0000001", "A", false, "-2", 13, 1, 0, "", ' '},
      {"DN0000001", "A", true, "5", 13, 1, 1, "GPQU 1510;APRETSTK 1528;", 'Y'},
      {"DN0000001", "A", true, "5", 0, 1, 1, "APRETSTK 1528;", 'Y'},
      {"DN0000001", "A", true, "5", 0, 0, 0, "APRETSTK 1528;", 'x'},
      {"DN0000001", "A", true, "0", 13, 1, 1, "", 'N'},
      {"DN0000001", "SRV", true, "1", 0, 1, 1, "", 'x'},
      {"CP0000001", "A", true, "5", 0, 1, 1, "", 'x'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.document) + " " + c.item + " " + c.typed + " key " + std::to_string(c.key) +
                 " answer " + std::to_string(c.answer));
    current(c.document);
    newLine(ApKindOfDocument(&db));
    f4assign(line()->stkcod, c.item);
    f4assign(line()->retstk, "x");
    f4assignDouble(line()->unitpr, 10);
    form.key = c.key;
    g_subScreenAnswer = c.answer;
    g_opened.clear();
    EXPECT_EQ(cell(c.returned ? &apcell::ReturnedQuantity : &apcell::ReceivedQuantity, c.typed), c.result);
    std::string opened;
    for (const std::string& o : g_opened) opened += o + ";";
    EXPECT_EQ(opened, c.opened);
    if (c.returned) EXPECT_EQ(f4ptr(line()->retstk)[0], c.mark);
  }
}

// Without the company's setting the quantity asks nothing.
TEST_F(ApCellsTest, WithoutTheSettingAQuantityAsksForNoUnit) {
  InstallScreenCallbackFamilies({kSharedValidatorCallbacks});
  SetApLineSubScreen(&RecordSubScreen);
  header("3", "RR0000001");
  newLine(kApCreditPurchase);
  f4assign(line()->stkcod, "A");
  g_opened.clear();
  EXPECT_EQ(cell(&apcell::ReceivedQuantity, "5"), 1);
  EXPECT_TRUE(g_opened.empty());
  SetApLineSubScreen(nullptr);
  InstallScreenCallbackFamilies({});
}

// The order picker's confirmation: a partial line, then F6 takes what is
// left of every line; the order turns 'M'; a quantity above what another
// clerk left outstanding refuses the whole pick; a cancelled order (4041)
// offers nothing.
TEST_F(ApLinesTest, PickedOrderLinesAreReceivedInOneSave) {
  append(db.POPR_data, {{"RECTYP", "0"}, {"PONUM", "PO0000001"}, {"SUPCOD", "V1"}, {"DOCSTAT", "N"}});
  append(db.POPRIT_data, {{"RECTYP", "0"}, {"PONUM", "PO0000001"}, {"SEQNUM", "001"}, {"STKCOD", "A"},
                          {"ORDQTY", "6"}, {"REMQTY", "6"}, {"TFACTOR", "12"}, {"UNITPR", "10"}, {"ITEMVAT", "1"}});
  append(db.POPRIT_data, {{"RECTYP", "0"}, {"PONUM", "PO0000001"}, {"SEQNUM", "002"}, {"STKCOD", "B"},
                          {"ORDQTY", "5"}, {"REMQTY", "5"}, {"TFACTOR", "1"}, {"UNITPR", "36"}, {"ITEMVAT", "1"}});
  append(db.POPR_data, {{"RECTYP", "0"}, {"PONUM", "PO0000002"}, {"SUPCOD", "V1"}, {"DOCSTAT", "C"}});
  for (const char* item : {"A", "B"}) {
    Writer w;
    DATA4* d = w.open(data() + "/STMAS.DBF");
    d4tagSelect(d, d4tag(d, "STMAS1"));
    ASSERT_EQ(d4seek(d, PadText(item, 20).c_str()), 0);
    f4assignDouble(d4field(d, "TOTREO"), item[0] == 'A' ? 72 : 5);
    ASSERT_EQ(d4write(d, d4recNo(d), 1), 0);
  }
  const auto remaining = [&](const char* seq) {
    Writer w;
    DATA4* d = w.open(data() + "/POPRIT.DBF");
    d4tagSelect(d, d4tag(d, "POPRIT1"));
    d4seek(d, (PadText("PO0000001", 12) + seq).c_str());
    return f4double(d4field(d, "REMQTY"));
  };
  header("3", "RR0000001", {{"PONUM", "PO0000002"}});
  messages.boxes.clear();
  EXPECT_EQ(CheckApPickOrder(&db), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgOrderCancelled});
  f4assign(d4field(db.APTRN_data, "PONUM"), "PO0000001");
  ASSERT_EQ(CheckApPickOrder(&db), 1);

  // 2 of line 1 first.
  std::vector<ApOrderLinePick> all = AllOpenApOrderLines(&db, "PO0000001", "01");
  ASSERT_EQ(all.size(), 2u);
  std::vector<ApOrderLinePick> first = {all[0]};
  first[0].qty = 2;
  current("RR0000001");
  ASSERT_EQ(WritePickedApOrderLines(&db, kApCreditPurchase, first), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_DOUBLE_EQ(remaining("001"), 4);
  EXPECT_DOUBLE_EQ(onOrder("A"), 48);
  EXPECT_DOUBLE_EQ(get("AMOUNT"), 20);
  EXPECT_EQ(text("POPR", "POPR1", "PO0000001", "DOCSTAT"), "N");

  // Another clerk receives 3 more meanwhile: taking all 4 is refused whole.
  {
    Writer w;
    DATA4* d = w.open(data() + "/POPRIT.DBF");
    ASSERT_EQ(d4go(d, all[0].lineRec), 0);
    f4assignDouble(d4field(d, "REMQTY"), 1);
    ASSERT_EQ(d4write(d, all[0].lineRec, 1), 0);
  }
  const std::string before = tablesState({"POPRIT", "POPR", "STMAS", "STCRD", "APTRN"});
  current("RR0000001");
  all[0].qty = 4;
  messages.boxes.clear();
  EXPECT_EQ(WritePickedApOrderLines(&db, kApCreditPurchase, all), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgPickAboveOutstanding});
  EXPECT_EQ(tablesState({"POPRIT", "POPR", "STMAS", "STCRD", "APTRN"}), before);
  EXPECT_DOUBLE_EQ(get("AMOUNT"), 20);

  // F6: whatever is outstanding now, every line.
  current("RR0000001");
  ASSERT_EQ(WritePickedApOrderLines(&db, kApCreditPurchase, AllOpenApOrderLines(&db, "PO0000001", "01")), 1);
  EXPECT_DOUBLE_EQ(remaining("001"), 0);
  EXPECT_DOUBLE_EQ(remaining("002"), 0);
  EXPECT_DOUBLE_EQ(onOrder("A"), 48 - 12);
  EXPECT_DOUBLE_EQ(onOrder("B"), 0);
  EXPECT_DOUBLE_EQ(get("AMOUNT"), 20 + 10 + 180);
  EXPECT_EQ(text("POPR", "POPR1", "PO0000001", "DOCSTAT"), "M");
  EXPECT_TRUE(AllOpenApOrderLines(&db, "PO0000001", "01").empty());
}


// The receipt picker's confirmation: the picked received lines become the
// note's lines ('7' on a return, '5' on a credit note) with the values
// picked and the received line's reference (dropped when the note falls in
// the next year, so it never points at another year's lots); the lines
// total follows. A failure at any write leaves every table as it was.
// Notes on credit purchase RR0000009 (ten of item A at 50.00, no VAT),
// each with its line of item A, ended as the grid ends them.
class ApNoteTest : public ApLinesTest {
 protected:
  void SetUp() override {
    ApLinesTest::SetUp();
    header("3", "RR0000009", {{"FLGVAT", "0"}});
    typeLine(kApCreditPurchase, "A", 10, 50);
    ASSERT_EQ(EndApLines(&db, kApCreditPurchase, fresh()), 1) << ::testing::PrintToString(messages.numbers());
    messages.boxes.clear();
  }
  // A new note of one A at amount, answered as given; its lines ended.
  int note(ApDocKind kind, const std::string& number, const char* type, double amount, const std::vector<int>& answers) {
    header(kind == kApReturn ? "5" : "4", number, {{"PONUM", "RR0000009"}, {"DNTYP", type}, {"FLGVAT", "0"}});
    typeLine(kind, "A", 1, amount);
    current(number);
    messages.boxes.clear();
    messages.answers.assign(answers.begin(), answers.end());
    const int rc = EndApLines(&db, kind, fresh());
    current(number);
    return rc;
  }
  double amountOf(const std::string& doc, const char* field) { return number("APTRN", "APTRN1", doc, field); }
  std::string textOf(const std::string& doc, const char* field) {
    return TrimmedRight(text("APTRN", "APTRN1", doc, field));
  }
  double balance() { return number("APMAS", "APMAS1", "V1", "BALANCE"); }
};

// What each settlement does to the note, its receiving document and the
// supplier's balance (500.00 owed for the purchase).
TEST_F(ApNoteTest, NotesSettleByTheirType) {
  struct Case {
    ApDocKind kind;
    const char* type;
    double amount;
    std::vector<int> answers;  // the settlement questions' buttons
    std::vector<int> shown;    // message numbers
    const char* decided;       // DNTYP stored
    double receivingOpen;      // REMAMT of RR0000009 after
    double balance;            // the supplier's balance after
    double notePaid;
  };
  const Case cases[] = {
      // applied: the receiving document pays 100
      {kApReturn, "1", 100, {}, {}, "1", 400, 400, 100},
      // cash: settled at once, no balance share
      {kApReturn, "3", 50, {}, {}, "3", 400, 400, 50},
      // a new credit note asks; kept for a payment: a further debt
      {kApCreditNote, "2", 70, {28444}, {4619}, "2", 400, 470, 0},
      // a new credit note paid in cash: settled at once
      {kApCreditNote, "2", 30, {28443}, {4619}, "3", 400, 470, 30},
      // more than the receiving document's open amount: asked anew, kept
      // for a payment
      {kApReturn, "1", 600, {kButtonOk, 28442}, {4031, 4611}, "2", 400, -130, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string number = std::string(c.kind == kApReturn ? "DN" : "CP") + "000000" + std::to_string(++n);
    SCOPED_TRACE(number);
    ASSERT_EQ(note(c.kind, number, c.type, c.amount, c.answers), 1) << ::testing::PrintToString(messages.numbers());
    EXPECT_EQ(messages.numbers(), c.shown);
    EXPECT_EQ(textOf(number, "DNTYP"), c.decided);
    EXPECT_DOUBLE_EQ(amountOf(number, "NETAMT"), c.amount);
    EXPECT_DOUBLE_EQ(amountOf("RR0000009", "REMAMT"), c.receivingOpen);
    EXPECT_DOUBLE_EQ(balance(), c.balance);
    EXPECT_DOUBLE_EQ(amountOf(number, "PAYAMT"), c.notePaid);
    EXPECT_EQ(textOf(number, "CMPLAPP"), c.notePaid != 0 ? "Y" : "N");
  }
  // Only the applied note is linked to its receiving document by an item,
  // so the payment checks find the receiving document's paid amount.
  EXPECT_EQ(paymentItems(), std::vector<std::string>{"DN0000001>RR0000009 3 100.00"});
  // A type '1' note changed to '3' takes its application back and its share off.
  current("DN0000001");
  const ApDocSnapshot old = RememberApDocument(&db, kApReturn, 7);
  f4assign(d4field(db.APTRN_data, "DNTYP"), "3");
  messages.boxes.clear();
  ASSERT_EQ(SaveApDocumentWithLines(&db, kApReturn, old), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_DOUBLE_EQ(amountOf("RR0000009", "REMAMT"), 500);
  EXPECT_DOUBLE_EQ(balance(), -30);
  EXPECT_EQ(paymentItems(), std::vector<std::string>{});
}

// A new return is spread over its lines by its own posting: the line's
// stock value is the note's value.
TEST_F(ApNoteTest, AReturnsPostingSpreadsItsValueOverItsLines) {
  header("5", "DN0000001", {{"PONUM", "RR0000009"}, {"DNTYP", "1"}, {"FLGVAT", "0"}, {"DISC", "10%"}});
  typeLine(kApReturn, "A", 2, 50);
  current("DN0000001");
  ASSERT_EQ(PostReturnDocument(&db, kApReturn, fresh(), kApPostSave), 1) << ::testing::PrintToString(messages.numbers());
  EXPECT_DOUBLE_EQ(amountOf("DN0000001", "NETAMT"), 90);
  EXPECT_DOUBLE_EQ(lineField("DN0000001", "  1", "NETVAL"), 90);
  EXPECT_DOUBLE_EQ(amountOf("RR0000009", "REMAMT"), 410);
}

// Cancelling notes (53515): a note open for payment (type '2') that a
// payment paid is refused (4090); an applied return gives its receiving
// document and the supplier's balance their amounts back and stands
// cancelled.
TEST_F(ApNoteTest, ACancelledNoteTakesItsApplicationAndShareBack) {
  ASSERT_EQ(note(kApCreditNote, "CP0000001", "2", 70, {28444}), 1);
  append(db.APTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "PS0000001"}, {"DOCDAT", "20260312"}, {"DUEDAT", "20260312"},
                         {"SUPCOD", "V1"}, {"DOCSTAT", "R"}, {"CMPLAPP", "N"}, {"ADVNUM", "AE"}});
  current("CP0000001");
  const long noteRec = d4recNo(db.APTRN_data);
  current("PS0000001");
  ASSERT_EQ(WritePickedApDocuments(&db, {{noteRec, 70, 0}}), 1) << ::testing::PrintToString(messages.numbers());
  current("CP0000001");
  messages.boxes.clear();
  EXPECT_EQ(CancelApDocument(&db, kApCreditNote, RememberApDocument(&db, kApCreditNote, 7)), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNotePaidNoCancel});

  ASSERT_EQ(note(kApReturn, "DN0000001", "1", 100, {}), 1);
  ASSERT_DOUBLE_EQ(amountOf("RR0000009", "REMAMT"), 400);
  ASSERT_DOUBLE_EQ(balance(), 470);
  ASSERT_EQ(paymentItems(), (std::vector<std::string>{"DN0000001>RR0000009 3 100.00", "PS0000001>CP0000001 4 70.00"}));
  current("DN0000001");
  messages.boxes.clear();
  ASSERT_EQ(CancelApDocument(&db, kApReturn, RememberApDocument(&db, kApReturn, 7)), 1)
      << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(textOf("DN0000001", "DOCSTAT"), "C");
  EXPECT_DOUBLE_EQ(amountOf("RR0000009", "REMAMT"), 500);
  EXPECT_DOUBLE_EQ(balance(), 570);
  EXPECT_EQ(paymentItems(), std::vector<std::string>{"PS0000001>CP0000001 4 70.00"});
  EXPECT_EQ(journal("DN0000001"), (std::map<std::string, double>{}));
}

TEST_F(ApLinesTest, PickedReceivedLinesBecomeTheNotesLinesInOneSave) {
  header("3", "RR0000001");
  typeLine(kApCreditPurchase, "A", 10, 50);
  typeLine(kApCreditPurchase, "B", 2, 30);
  ASSERT_TRUE(seekLine("RR0000001", "  1"));
  const long first = d4recNo(db.STCRD_data);
  ASSERT_TRUE(seekLine("RR0000001", "  2"));
  const long second = d4recNo(db.STCRD_data);
  std::vector<ApReturnLinePick> picks(2);
  picks[0].lineRec = first;
  picks[0].item = "A";
  picks[0].qty = 4;
  picks[0].price = 50;
  picks[0].amount = 200;
  picks[0].location = "01";
  picks[0].unit = "PC";
  picks[0].description = "returned A";
  picks[0].backToStock = 'Y';
  picks[1].lineRec = second;
  picks[1].item = "B";
  picks[1].qty = 2;
  picks[1].price = 30;
  picks[1].disc = "10%";
  picks[1].discount = 6;
  picks[1].amount = 54;
  picks[1].location = "01";
  picks[1].backToStock = 'N';
  struct Case {
    const char* name;
    const char* type;
    const char* number;
    ApDocKind kind;
    const char* date;
    char movement;
    bool keepsReference;
  };
  const Case cases[] = {{"return", "5", "DN0000001", kApReturn, "20260320", '7', true},
                        {"credit note", "4", "CP0000001", kApCreditNote, "20260320", '5', true},
                        {"return in the next year", "5", "DN0000002", kApReturn, "20270105", '7', false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    header(c.type, c.number, {{"DOCDAT", c.date}, {"PONUM", "RR0000001"}, {"DEPCOD", "D1"}, {"REFNUM", "INV-7"}});
    ASSERT_EQ(WritePickedApReturnLines(&db, c.kind, picks), 1) << ::testing::PrintToString(messages.numbers());
    current(c.number);
    EXPECT_DOUBLE_EQ(get("AMOUNT"), 254);
    ASSERT_TRUE(seekLine(c.number, "  1"));
    STCRD_FLD* s = GetFldSTCRD(db);
    EXPECT_EQ(f4ptr(s->posopr)[0], c.movement);
    EXPECT_DOUBLE_EQ(f4double(s->trnqty), 4);
    EXPECT_DOUBLE_EQ(f4double(s->trnval), 200);
    EXPECT_EQ(f4str(s->refkey), c.keepsReference ? PadText("RR0000001", 12) + "  1" : std::string(15, ' '));
    EXPECT_EQ(TrimmedRight(f4str(s->depcod)), "D1");
    EXPECT_EQ(TrimmedRight(f4str(s->people)), "V1");
    EXPECT_EQ(TrimmedRight(f4str(s->refnum)), "INV-7");
    EXPECT_EQ(TrimmedRight(f4str(s->stkdes)), "returned A");
    EXPECT_EQ(f4ptr(s->retstk)[0], 'Y');
    ASSERT_TRUE(seekLine(c.number, "  2"));
    EXPECT_EQ(TrimmedRight(f4str(s->disc)), "10%");
    EXPECT_DOUBLE_EQ(f4double(s->discamt), 6);
    EXPECT_DOUBLE_EQ(f4double(s->trnval), 54);
    EXPECT_EQ(f4ptr(s->retstk)[0], 'N');
  }

  const std::initializer_list<const char*> tables = {"APTRN", "STCRD", "STLOC", "STMAS"};
  header("4", "CP0000003", {{"PONUM", "RR0000001"}});
  const std::string before = tablesState(tables);
  static int failAt;
  int rc = 0;
  for (failAt = 1; failAt <= 20; ++failAt) {
    SCOPED_TRACE(failAt);
    SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0; });
    current("CP0000003");
    rc = WritePickedApReturnLines(&db, kApCreditNote, picks);
    SetWriteScopeTestHook(nullptr);
    if (rc == 1) break;
    EXPECT_EQ(tablesState(tables), before);
  }
  ASSERT_EQ(rc, 1);
  EXPECT_GT(failAt, 2);
  current("CP0000003");
  EXPECT_DOUBLE_EQ(get("AMOUNT"), 254);
}

}  // namespace
}  // namespace qvtest
