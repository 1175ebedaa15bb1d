// Purchase orders: the totals against worked figures, the line events
// keeping the on-order quantities equal to the open order lines, the
// commands (approval, cancellation, cancellation of the goods on order,
// auto adjust), the numbering of two programs, the print callbacks, and
// every command all or nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ap_fixture.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/killed_writes.h"
#include "data/writescope.h"
#include "ledger/docappend.h"
#include "payables/aplines.h"
#include "payables/podoc.h"
#include "payables/poprint.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "report/sharedcallbacks.h"
#include "stock/docapproval.h"
#include "stock/order_cases.h"
#include "stock/orderqty.h"
#include "stock/stockitems.h"
#include "support/cp874.h"
#include "support/files.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

// Enters purchase orders through the same line events the program uses, then changes, receives,
// cancels, approves, numbers and prints them. PoLineSpec describes a line, PoFixture turns it into
// stored records and reads the results back, and PoOrderCases lends that fixture to the order
// cases shared with other documents. The state under test is spread over the header, its lines and
// the on-order totals per item and per location, which must agree after each command. The usual
// order of calls is header, lines, end of lines, and only then a command on a fresh PoDoc.
struct PoLineSpec {
  std::string item;
  double qty = 1;
  // Stock units in one ordered unit. A line of 10 with factor 12 puts 120 on order.
  double factor = 1;
  double price = 100;
  std::string disc;
  // Part of qty that was cancelled, in the ordered unit. It must not exceed qty.
  double cancelled = 0;
  std::string location = "01";
  char vat = ' ';
};

// Keeps one company with supplier S1 and items A and B, each stocked at locations 01 and 02. The
// helpers named on... place db on a record, while stored and what builds on it read the file
// through a handle of their own and leave db where it stands.
class PoFixture : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp({{"DSIMLPRI", "2"}, {"DSIMLQTY", "2"}});
    openPo();
    addSupplier("S1", 0);
    addItem("A", "AVG", {{"PQUCOD", "BX"}, {"PFACTOR", "12"}}, {"01", "02"});
    addItem("B", "AVG", {{"PQUCOD", "EA"}, {"PFACTOR", "1"}}, {"01", "02"});
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "PO"}, {"DOCTYP", "PO"}});
    // Both values come back in the results: the working date as the CMPDAT of a completed order,
    // and BOSS as the AUTHID of an approved one.
    SetWorkingDate("20260215");
    SetAuthorizingUser("BOSS");
    // Boxes raised during set-up are dropped, so a test that compares message numbers sees only
    // its own.
    messages.boxes.clear();
  }
  // Kept apart from SetUp because the shared cases open the tables again through Reopen.
  void openPo() {
    for (DATA4* d : {UsePOPR(db), UsePOPRIT(db), UseARTRNRM(db), UseISRUN(db), UseISTAB(db), UseAPMAS(db)})
      ASSERT_NE(d, nullptr);
    SelectPOPR1(db);
  }
  // Each call gives an empty PoDoc. What one event keeps in it for the next, such as a remembered
  // line or a header snapshot, is lost if the two events are given different ones.
  PoDoc doc() {
    PoDoc d;
    d.db = &db;
    return d;
  }
  // A header appended as the form's add does, then its lines through the
  // line events and line entry ended. Stands POPR on it.
  void enter(const std::string& number, const std::vector<PoLineSpec>& lines, const std::string& flgvat = "2",
             const std::string& date = "20260210") {
    append(db.POPR_data, {{"RECTYP", "0"}, {"PONUM", number}, {"PODAT", date}, {"RCVDAT", "20260220"},
                          {"SUPCOD", "S1"}, {"FLGVAT", flgvat}, {"VATRAT", "7"}, {"DOCSTAT", "N"}});
    onPo(number);
    PoDoc d = doc();
    // A failed ASSERT in a helper leaves only the helper. The calling test runs on, so the first
    // failure reported is the one to read.
    for (const PoLineSpec& l : lines) ASSERT_EQ(addLine(d, l), 1) << l.item;
    // Ending line entry belongs to entering an order: the tests read the header's AMOUNT, VATAMT,
    // NETAMT and NXTSEQ from the file right after this.
    ASSERT_EQ(EndPoLines(d), 1);
  }
  // The steps have a fixed order: StartPoLine prepares the record, the fields are typed into it,
  // the discount is worked out from them, and AddPoLine stores the line and puts it on order.
  // Returns AddPoLine's result, 1 when the line was added.
  int addLine(PoDoc& d, const PoLineSpec& l) {
    StartPoLine(d);
    POPRIT_FLD* it = GetFldPOPRIT(db);
    f4assign(it->stkcod, l.item.c_str());
    f4assign(it->loccod, l.location.c_str());
    f4assignDouble(it->ordqty, l.qty);
    f4assignDouble(it->canqty, l.cancelled);
    // The full quantity goes in even when part is cancelled, and AddPoLine takes the cancelled
    // part off. With 10 ordered and 4 cancelled the stored REMQTY is 6.
    f4assignDouble(it->remqty, l.qty);
    f4assignDouble(it->tfactor, l.factor);
    f4assignDouble(it->unitpr, l.price);
    f4assign(it->tqucod, l.factor == 1 ? "EA" : "BX");
    f4assign(it->disc, l.disc.c_str());
    // A single char has no terminating zero, so its length is given.
    f4assignN(it->itemvat, &l.vat, 1);
    // Must come before AddPoLine, which stores the amounts. For 5 at 40 less 10% they are DISCAMT
    // 20 and TRNVAL 180.
    ApplyPoLineDiscount(&db);
    return AddPoLine(d);
  }
  void onItem(const std::string& item) {
    SelectSTMAS1(db);
    ASSERT_EQ(d4seek(db.STMAS_data, PadText(item, 20).c_str()), 0) << item;
  }
  // Index keys have a fixed width, so the number is padded to 12 before the seek. The selected tag
  // stays POPR1 afterwards.
  void onPo(const std::string& number) {
    SelectPOPR1(db);
    ASSERT_EQ(d4seek(db.POPR_data, PadText(number, 12).c_str()), 0) << number;
  }
  // The key is the order number padded to 12 followed by the sequence right-aligned in three
  // places, so the first line is "  1" and not "1".
  void onLine(const std::string& number, const std::string& seq) {
    SelectPOPRIT1(db);
    ASSERT_EQ(d4seek(db.POPRIT_data, (PadText(number, 12) + seq).c_str()), 0) << number << seq;
  }
  std::string stored(const char* table, const char* tag, const std::string& key, const char* field) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    d4tagSelect(d, d4tag(d, tag));
    if (d4seek(d, key.c_str()) != 0 || d4eof(d)) return "<none>";
    return f4str(d4field(d, field));
  }
  std::string header(const std::string& number, const char* field) {
    return stored("POPR", "POPR1", PadText(number, 12), field);
  }
  double headerNumber(const std::string& number, const char* field) {
    return std::atof(header(number, field).c_str());
  }
  double lineNumber(const std::string& number, const std::string& seq, const char* field) {
    return std::atof(stored("POPRIT", "POPRIT1", PadText(number, 12) + seq, field).c_str());
  }
  // Without a location this is the item's own total, with one the quantity kept for that location.
  // The two are stored separately and can drift apart, so tests check both.
  double onOrder(const std::string& item, const std::string& loc = "") {
    return loc.empty() ? itemFields(item, {"TOTREO"})["TOTREO"] : locField(item, loc, "LOCREO");
  }
  // A receipt line of the stock card against an order line: qty in a unit
  // of factor stock units; a cancelled document's lines are gone.
  void received(const std::string& number, const std::string& seq, const std::string& item, double qty,
                double factor, bool cancelled = false) {
    // REFKEY ties the receipt to its order line and is built just like the line's POPRIT1 key.
    // XTRNQTY is the quantity in stock units, so 3 boxes of 12 give 36.
    append(db.STCRD_data, {{"STKCOD", item}, {"LOCCOD", "01"}, {"DOCNUM", "RR0000009"}, {"SEQNUM", "  1"},
                           {"DOCDAT", "20260212"}, {"POSOPR", "0"}, {"TRNQTY", Num(qty)}, {"TFACTOR", Num(factor)},
                           {"XTRNQTY", Num(qty * factor)}, {"REFKEY", PadText(number, 12) + seq}});
    // d4delete only marks the record. The write after it carries the mark to the file, where other
    // handles can see it.
    if (cancelled) d4delete(db.STCRD_data);
    d4write(db.STCRD_data, d4recNo(db.STCRD_data), 0);
  }
  // The receipt as the purchase side takes it from the order line.
  void receive(const std::string& number, const std::string& seq, double qty) {
    onLine(number, seq);
    POPRIT_FLD* it = GetFldPOPRIT(db);
    // Item, factor and location are copied out first, because f4str returns a buffer that later
    // calls reuse and the calls below may move the record.
    const std::string item = Trimmed(f4str(it->stkcod));
    const double factor = f4double(it->tfactor);
    // f4ptr points straight into the record, where the field has no terminating zero, so the
    // length of 4 is given.
    const std::string location(f4ptr(it->loccod), 4);
    // REMQTY falls in the ordered unit and the on-order quantity in stock units: receiving 2 boxes
    // of 12 takes 2 off the line and 24 off the item. Dropping either step breaks the match that
    // expectOnOrderMatchesLines checks.
    f4assignDouble(it->remqty, f4double(it->remqty) - qty);
    ASSERT_EQ(d4write(db.POPRIT_data, d4recNo(db.POPRIT_data), 0), 0);
    ASSERT_EQ(AddOnOrderQty(&db, PadText(item, 20).c_str(), location.c_str(), -qty * factor), 0);
    received(number, seq, item, qty, factor);
    // The header's completion is updated inside a write scope, and the receipt counts as done only
    // once Commit returns 0.
    WriteScope save;
    ASSERT_EQ(UpdatePurchaseOrderCompletion(&db, PadText(number, 12).c_str()), 1);
    ASSERT_EQ(save.Commit(), 0);
  }
  // The on-order quantities the stored lines imply: factor x outstanding
  // over the live order lines, by item + location and by item.
  std::map<std::string, double> impliedOnOrder() {
    std::map<std::string, double> out;
    Writer w;
    DATA4* d = w.open(data() + "/POPRIT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      // A scan of the file still meets records marked deleted, and a removed line must not count.
      if (d4deleted(d)) continue;
      const std::string item = Trimmed(f4str(d4field(d, "STKCOD")));
      const std::string loc = Trimmed(f4str(d4field(d, "LOCCOD")));
      // With factor 12 and 6 outstanding the line implies 72 stock units.
      const double q = f4double(d4field(d, "TFACTOR")) * f4double(d4field(d, "REMQTY"));
      out[item + "/" + loc] += q;
      out[item + "/"] += q;
    }
    return out;
  }
  void expectOnOrderMatchesLines() {
    // Not const on purpose: looking up an item or location without lines inserts 0, which is just
    // what the stored quantity should then be.
    auto implied = impliedOnOrder();
    for (const std::string item : {"A", "B"}) {
      EXPECT_NEAR(onOrder(item), implied[item + "/"], 0.0001) << item;
      for (const std::string loc : {"01", "02"})
        EXPECT_NEAR(onOrder(item, loc), implied[item + "/" + loc], 0.0001) << item << "/" << loc;
    }
  }
  std::vector<std::string> log() {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    // If the log cannot be opened, rc starts at -1 and the result is an empty list, the same as
    // for a log without entries.
    for (int rc = d ? d4top(d) : -1; rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      out.push_back(Trimmed(f4str(d4field(d, "MSGTEXT"))));
    return out;
  }
  // The tables an all or nothing check compares before and after a command. The activity log is
  // not among them and is read through log().
  std::string state() { return tablesState({"POPR", "POPRIT", "STLOC", "STMAS", "ARTRNRM"}); }
};

class PoDocTest : public PoFixture {};

// The purchase order as the shared order cases drive it: item "A" (a box of
// 12) on order.
class PoOrderCases : public PoFixture, public OrderCaseSide {
 protected:
  void SetUp() override {
    PoFixture::SetUp();
    prefix = "PO";
    msgBelowDone = kMsgPoBelowReceived;
    msgAskPartlyDone = kMsgPoPartlyReceived;
    closingKeepsAmount = false;
  }
  void EnterOrder(const std::string& number, const std::vector<OrderCaseLine>& lines) override {
    std::vector<PoLineSpec> specs;
    for (const OrderCaseLine& l : lines) {
      PoLineSpec spec;
      // Every line is for item A at the default location 01, which is why OpenQty and OpenQtyAt01
      // need to look at nothing else.
      spec.item = "A";
      spec.qty = l.ordered;
      spec.factor = l.factor;
      spec.price = l.price;
      specs.push_back(spec);
    }
    enter(number, specs);
  }
  void MarkDone(const std::string& number, const std::string& seq, double qty) override { receive(number, seq, qty); }
  // The document is kept in doc_ so the reference stays good after the return. The overrides below
  // ignore the OrderDoc they are passed and use doc_, so a case must call this before its events,
  // and the latest call decides the order they work on.
  OrderDoc& OnOrder(const std::string& number) override {
    onPo(number);
    doc_ = doc();
    return doc_;
  }
  void OnOrderLine(const std::string& number, const std::string& seq) override { onLine(number, seq); }
  OrderSide Side() override { return PoOrderSide(&db); }
  int RememberLine(OrderDoc&) override { return RememberPoLine(doc_); }
  int ChangeLine(OrderDoc&) override { return ChangePoLine(doc_); }
  int RemoveLine(OrderDoc&) override { return RemovePoLine(doc_); }
  int EndLines(OrderDoc&) override { return EndPoLines(doc_); }
  int CancelDocument(OrderDoc&, int right) override { return CancelPoDocument(doc_, right); }
  int CancelOutstanding(OrderDoc&, const char* reason, const char* date, int right) override {
    return CancelPoGoods(doc_, reason, date, right);
  }
  double TakeLineAmount(double typed) override { return TakePoLineAmount(&db, typed); }
  double OpenQty() override { return onOrder("A"); }
  double OpenQtyAt01() override { return onOrder("A", "01"); }
  std::string Header(const std::string& number, const char* field) override { return header(number, field); }
  std::string Line(const std::string& number, const std::string& seq, const char* field) override {
    return stored("POPRIT", "POPRIT1", PadText(number, 12) + seq, field);
  }
  std::string TablesState() override { return state(); }
  size_t CancelLogEntries() override { return log().size(); }
  std::vector<int> Shown() override { return messages.numbers(); }
  void ClearShown() override { messages.boxes.clear(); }
  void Answer(int button) override { messages.answers.push_back(button); }
  void ExpectOpenMatchesLines() override { expectOnOrderMatchesLines(); }
  // Writes only the stock card. Unlike MarkDone it leaves REMQTY and the on-order quantity alone,
  // which gives AutoAdjust a difference to put right.
  void CardTakes(const std::string& number, const std::string& seq, double qty) override {
    received(number, seq, "A", qty, StoredNumber(Line(number, seq, "TFACTOR")));
  }
  int AutoAdjust(OrderDoc&) override { return AutoAdjustPo(doc_); }
  void Remark(const std::string& number) override {
    appendRecord(data() + "/ARTRNRM.DBF", {{"DOCNUM", number}, {"REMARK", "x"}});
  }
  CompanyFixture& Company() override { return *this; }
  void Reopen() override {
    openStock();
    openPo();
  }

 private:
  PoDoc doc_;
};

// The steps and checks of these six tests live in the shared case functions, which reach the
// purchase order only through the overrides above.
TEST_F(PoOrderCases, LineEditsAndRemovalsMoveOnOrderByTheOutstandingChange) { RunLineChangeCases(*this); }
TEST_F(PoOrderCases, CancellingAnOrderTakesOutItsOutstandingOrClosesIt) { RunCancelDocumentCases(*this); }
TEST_F(PoOrderCases, CancellingTheGoodsOnOrderCancelsWhatIsOutstanding) { RunCancelOutstandingCases(*this); }
TEST_F(PoOrderCases, ATypedAmountOnALineWithoutPriceGivesThePrice) { RunTypedAmountCases(*this); }
TEST_F(PoOrderCases, EachCommandIsWhollyDoneOrNotAtAll) { RunAllOrNothingCases(*this); }
TEST_F(PoOrderCases, AKilledCancellationLeavesTheTablesBeforeOrAfter) { RunKilledCommandCases(*this); }

// --- Totals ---------------------------------------------------------------

TEST_F(PoDocTest, TotalsFollowThePriceTypeDiscountAndLinesOutsideVat) {
  struct Case {
    const char* name;
    const char* vatType;
    double rate, amount, outside;
    const char* disc;
    double discount, total, vat, net, beforeVat;
  };
  // In the shared discount, 10% of 1000 leaves 900. The 400 outside VAT shrinks in proportion to
  // 360, so VAT is 7% of 540, or 37.80. In "5%+2%" the second rate applies to what the first
  // leaves: 500, then 475, then 465.50. In each row beforeVat equals net less vat.
  const Case cases[] = {
      {"the worked order: VAT added", "2", 7, 1380, 0, "", 0, 1380, 96.60, 1476.60, 1380},
      {"prices include VAT", "1", 7, 107, 0, "", 0, 107, 7, 107, 100},
      {"VAT added to 100", "2", 7, 100, 0, "", 0, 100, 7, 107, 100},
      {"a discount shared with lines outside VAT", "2", 7, 1000, 400, "10%", 100, 900, 37.80, 937.80, 900},
      {"no VAT", "0", 7, 500, 0, "5%+2%", 34.5, 465.5, 0, 465.5, 465.5},
      // Lines that offset to nothing with a fixed discount: no share to take.
      {"offsetting lines", "2", 7, 0, 100, "10", 10, -10, -7.7, -17.7, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Blanking the record keeps one case's totals from passing for the next one's.
    d4blank(db.POPR_data);
    POPR_FLD* o = GetFldPOPR(db);
    f4assign(o->flgvat, c.vatType);
    f4assignDouble(o->vatrat, c.rate);
    f4assignDouble(o->amount, c.amount);
    f4assignDouble(o->amtnovat, c.outside);
    f4assign(o->disc, c.disc);
    RecalcPoTotals(&db);
    // In the last case AMOUNT is 0, and a discount share found by dividing by it would not be a
    // finite number. The 100 outside VAT then stays whole, so VAT is 7% of -10 - 100, or -7.70.
    for (FIELD4* f : {o->discamt, o->total, o->vatamt, o->netamt, o->befvat}) EXPECT_TRUE(std::isfinite(f4double(f)));
    EXPECT_NEAR(f4double(o->discamt), c.discount, 0.001);
    EXPECT_NEAR(f4double(o->total), c.total, 0.001);
    EXPECT_NEAR(f4double(o->vatamt), c.vat, 0.001);
    EXPECT_NEAR(f4double(o->netamt), c.net, 0.001);
    EXPECT_NEAR(f4double(o->befvat), c.beforeVat, 0.001);
  }
}

TEST_F(PoDocTest, TheWorkedOrderPutsItsLinesOnOrder) {
  // The figures by hand: 10 x 120 = 1200 and 5 x 40 less 10% = 180, together 1380. VAT at 7% adds
  // 96.60 for a net 1476.60.
  enter("PO0000001", {{"A", 10, 12, 120}, {"B", 5, 1, 40, "10%"}});
  EXPECT_NEAR(lineNumber("PO0000001", "  1", "TRNVAL"), 1200, 1e-6);
  EXPECT_NEAR(lineNumber("PO0000001", "  2", "TRNVAL"), 180, 1e-6);
  EXPECT_NEAR(lineNumber("PO0000001", "  2", "DISCAMT"), 20, 1e-6);
  EXPECT_NEAR(headerNumber("PO0000001", "AMOUNT"), 1380, 1e-6);
  EXPECT_NEAR(headerNumber("PO0000001", "VATAMT"), 96.60, 1e-6);
  EXPECT_NEAR(headerNumber("PO0000001", "NETAMT"), 1476.60, 1e-6);
  EXPECT_NEAR(headerNumber("PO0000001", "BEFVAT"), 1380, 1e-6);
  // NXTSEQ holds the last sequence number in use, not the next free one: two lines leave "  2".
  EXPECT_EQ(header("PO0000001", "NXTSEQ"), "  2");
  EXPECT_EQ(header("PO0000001", "DOCSTAT"), "N");
  EXPECT_NEAR(onOrder("A"), 120, 1e-6);
  EXPECT_NEAR(onOrder("A", "01"), 120, 1e-6);
  EXPECT_NEAR(onOrder("B"), 5, 1e-6);
  expectOnOrderMatchesLines();
}

// --- Line events ------------------------------------------------------------

// A product set: the components come in through the pick; kept, the set's
// own line stands before them unpriced and puts nothing on order itself.
TEST_F(PoDocTest, ASetLineKeptOrNotAfterItsComponents) {
  addItem("S", "AVG", {{"STKTYP", "2"}});
  struct Case {
    const char* name;
    bool keep;
    int picked;
    int answer;
    std::vector<std::string> items;  // in line order
  };
  // The components are 2 boxes of 12 at 10 and 4 pieces at 5. That puts 24 of A on order and makes
  // the header's amount 20 + 20 = 40, whether or not the set's own line is kept.
  const Case cases[] = {
      {"kept", true, 1, 1, {"S", "A", "B"}},
      {"not kept", false, 1, 1, {"A", "B"}},
      {"nothing picked", true, 0, -1, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = "PO000000" + std::to_string(++n);
    enter(number, {});
    // The orders of earlier cases stay in the tables, so what is on order is compared as a
    // difference.
    const double before = onOrder("A");
    onPo(number);
    PoDoc d = doc();
    StartPoLine(d);
    f4assign(GetFldPOPRIT(db)->stkcod, "S");
    f4assignDouble(GetFldPOPRIT(db)->ordqty, 2);
    f4assignDouble(GetFldPOPRIT(db)->remqty, 2);
    f4assignDouble(GetFldPOPRIT(db)->tfactor, 1);
    f4assignDouble(GetFldPOPRIT(db)->unitpr, 99);
    ApplyPoLineDiscount(&db);
    // The callback stands in for the pick. It adds its lines through the same PoDoc and the same
    // POPRIT buffer, so what was typed for the set is overwritten while it runs. Returning 0 means
    // nothing was picked, and then no line may be stored, not even the set's.
    const int rc = AddPoSetLine(d, c.keep, [&] {
      if (c.picked == 0) return 0;
      // The picker adds each component with its own on-order step.
      EXPECT_EQ(addLine(d, {"A", 2, 12, 10}), 1);
      EXPECT_EQ(addLine(d, {"B", 4, 1, 5}), 1);
      return 1;
    });
    EXPECT_EQ(rc, c.answer);
    std::vector<std::string> items;
    // Only the order of the lines counts here. A sequence without a record is passed over.
    for (const char* seq : {"  1", "  2", "  3"}) {
      const std::string item = stored("POPRIT", "POPRIT1", PadText(number, 12) + seq, "STKCOD");
      if (item != "<none>") items.push_back(Trimmed(item));
    }
    EXPECT_EQ(items, c.items);
    if (c.keep && c.answer == 1) {
      // The set was typed at 99, yet its kept line must carry neither a price nor a value, or the
      // components would be charged twice.
      EXPECT_NEAR(lineNumber(number, "  1", "TRNVAL"), 0, 1e-6);
      EXPECT_NEAR(lineNumber(number, "  1", "UNITPR"), 0, 1e-6);
    }
    EXPECT_NEAR(onOrder("A") - before, c.answer == 1 ? 24 : 0, 1e-6);
    if (c.answer == 1) EXPECT_NEAR(headerNumber(number, "AMOUNT"), 40, 1e-6);
  }
}

TEST_F(PoDocTest, ACancelledQuantityIsNeverOnOrder) {
  // Typed with the new line: outstanding is what is left.
  enter("PO0000001", {{"A", 10, 12, 120, "", 4}});
  EXPECT_NEAR(lineNumber("PO0000001", "  1", "REMQTY"), 6, 1e-6);
  // Of 10 boxes ordered 4 are cancelled, so 6 x 12 = 72 is on order and not 120.
  EXPECT_NEAR(onOrder("A"), 72, 1e-6);
  // Removed: only its outstanding part leaves the on-order quantity.
  onPo("PO0000001");
  PoDoc d = doc();
  onLine("PO0000001", "  1");
  // Taking off the ordered 120 here instead of the outstanding 72 would leave -48 on order.
  ASSERT_EQ(RemovePoLine(d), 1);
  EXPECT_NEAR(onOrder("A"), 0, 1e-6);
  EXPECT_NEAR(onOrder("A", "01"), 0, 1e-6);
  ASSERT_EQ(EndPoLines(d), 1);
  // With its only line gone, the header's last used sequence goes back to blank.
  EXPECT_EQ(header("PO0000001", "NXTSEQ"), "   ");
  EXPECT_NEAR(headerNumber("PO0000001", "AMOUNT"), 0, 1e-6);
}

TEST_F(PoDocTest, AHeaderEditCarriesTheReceiveDateIntoLinesWithoutTheirOwn) {
  for (const char* own : {"N", "Y"}) {
    SCOPED_TRACE(own);
    const std::string number = std::string("PO000000") + (own[0] == 'Y' ? "2" : "1");
    enter(number, {{"A", 2, 12, 10}, {"B", 1, 1, 10}});
    onPo(number);
    PoDoc d = doc();
    // The snapshot must be taken before the assignments, while the buffer still holds the header
    // as it stood.
    TakePoSnapshot(d);
    f4assign(GetFldPOPR(db)->rcvdat_it, own);
    f4assign(GetFldPOPR(db)->rcvdat, "20260301");
    f4assign(GetFldPOPR(db)->depcod, "D2");
    ASSERT_EQ(SavePoHeaderEdit(d), 1);
    // The lines were entered under a header date of 20260220. With RCVDAT_IT "Y" they keep it,
    // with "N" they follow the header to 20260301. The department reaches the lines in both cases.
    const std::string expected = own[0] == 'Y' ? "20260220" : "20260301";
    for (const char* seq : {"  1", "  2"}) {
      EXPECT_EQ(stored("POPRIT", "POPRIT1", PadText(number, 12) + seq, "RCVDAT"), expected) << seq;
      EXPECT_EQ(Trimmed(stored("POPRIT", "POPRIT1", PadText(number, 12) + seq, "DEPCOD")), "D2") << seq;
    }
    EXPECT_EQ(header(number, "DOCSTAT"), "N");
  }
}

// --- Commands ---------------------------------------------------------------

TEST_F(PoDocTest, AutoAdjustCountsLiveReceiptsInTheLinesUnit) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> receipts;  // quantity, factor
    int cancelledReceipt;                             // index, or -1
    double outstanding;
  };
  // Each line has 10 ordered and 2 cancelled, so 8 are left to receive. The first case counts only
  // the live 3 and leaves 5. In the second, 24 stock units make 2 boxes and leave 6. In the third,
  // 13 boxes exceed the 8, and outstanding stops at 0.
  const Case cases[] = {
      {"receipts of 3 and 1, the second cancelled", {{3, 12}, {1, 12}}, 1, 5},
      {"a receipt in stock units", {{24, 1}}, -1, 6},
      {"over-received", {{9, 12}, {4, 12}}, -1, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = "PO000000" + std::to_string(++n);
    enter(number, {{"A", 10, 12, 120, "", 2}});
    for (size_t i = 0; i < c.receipts.size(); ++i)
      received(number, "  1", "A", c.receipts[i].first, c.receipts[i].second, static_cast<int>(i) == c.cancelledReceipt);
    onPo(number);
    PoDoc d = doc();
    ASSERT_EQ(AutoAdjustPo(d), 1);
    EXPECT_NEAR(lineNumber(number, "  1", "REMQTY"), c.outstanding, 1e-6);
    // A completed order is stamped with the working date, and one with goods outstanding keeps a
    // blank date.
    EXPECT_EQ(header(number, "CMPDAT"), c.outstanding > 0 ? "        " : "20260215");
    onLine(number, "  1");
    // The received quantity is not capped as the outstanding one is. The expression gives 3, 2
    // and, for the over-received line, 8 + 5 = 13.
    EXPECT_NEAR(ReceivedOnOrderLine(&db), 10 - 2 - c.outstanding + (c.outstanding == 0 ? 5 : 0), 1e-6);
  }
  expectOnOrderMatchesLines();
  // The order rebuild counts receipts the same way.
  onItem("A");
  // The rebuild works the quantities out again, so a different way of counting receipts would show
  // up as a change in the 5 left on the first order.
  ASSERT_EQ(RecalcItemOrderQuantities(&db, PadText("A", 20).c_str()), 0);
  expectOnOrderMatchesLines();
  EXPECT_NEAR(lineNumber("PO0000001", "  1", "REMQTY"), 5, 1e-6);
}

TEST_F(PoDocTest, ReapprovalStampsTheNewApproverAndARangeCountsTheHeld) {
  for (int i = 1; i <= 3; ++i) enter("PO000000" + std::to_string(i), {{"B", 1}});
  onPo("PO0000001");
  // An earlier approval is written straight into the header, so the approval below has an old date
  // and approver to replace and to log.
  f4assign(GetFldPOPR(db)->authid, "OLDBOSS");
  f4assign(GetFldPOPR(db)->approve, "20260101");
  ASSERT_EQ(d4write(db.POPR_data, d4recNo(db.POPR_data), 0), 0);
  d4unlock(db.POPR_data);
  ASSERT_EQ(WriteDocumentApproval(&db, PoApprovalTable(&db), true, 2), 1);
  EXPECT_EQ(Trimmed(header("PO0000001", "AUTHID")), "BOSS");
  EXPECT_NE(header("PO0000001", "APPROVE"), "20260101");
  EXPECT_NE(header("PO0000001", "APPROVE"), "        ");
  std::vector<std::string> entries = log();
  ASSERT_EQ(entries.size(), 1u);
  // The log entry must name the approval that was replaced, its date before its approver.
  EXPECT_NE(entries[0].find("01/01/26"), std::string::npos) << entries[0];
  EXPECT_NE(entries[0].find("OLDBOSS"), std::string::npos) << entries[0];
  EXPECT_LT(entries[0].find("01/01/26"), entries[0].find("OLDBOSS")) << entries[0];
  // Withdrawn.
  onPo("PO0000001");
  ASSERT_EQ(WriteDocumentApproval(&db, PoApprovalTable(&db), false, 2), 1);
  EXPECT_EQ(header("PO0000001", "APPROVE"), "        ");
  EXPECT_EQ(log().size(), 2u);

  // A range of three, one held by another user.
  Writer other;
  DATA4* held = other.open(data() + "/POPR.DBF");
  d4tagSelect(held, d4tag(held, "POPR1"));
  ASSERT_EQ(d4seek(held, PadText("PO0000002", 12).c_str()), 0);
  // The lock is taken through a second handle, so to the command the record looks held by another
  // user.
  ASSERT_EQ(d4lock(held, d4recNo(held)), 0);
  messages.boxes.clear();
  DocApprovalRange r;
  r.type = '0';
  r.doc1 = "PO0000001";
  r.doc2 = "PO0000003";
  r.date1 = "20260101";
  r.date2 = "20261231";
  int approved = 0, failed = 0;
  ApproveDocumentRange(&db, PoApprovalTable(&db), r, &approved, &failed);
  EXPECT_EQ(approved, 2);
  EXPECT_EQ(failed, 1);
  // The held order does not stop the range. It is reported as in use, the other two are approved,
  // and the closing message comes last.
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgDocRangeInUse, kMsgDocRangeApproved}));
  EXPECT_EQ(header("PO0000002", "APPROVE"), "        ");
  EXPECT_NE(header("PO0000003", "APPROVE"), "        ");
}

// --- Numbering ---------------------------------------------------------------

TEST_F(PoDocTest, TwoProgramsNumberingFromOneSeriesNeverTakeANumberTwice) {
  constexpr int kEach = 500;
  // A forked child shares its parent's open file descriptors. The tables are closed first so that
  // each child opens its own and competes as a separate program would.
  CloseAllTables(&db);
  std::vector<pid_t> children;
  for (int c = 0; c < 2; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // _exit leaves the child at once, without running the test program's exit handlers a second
      // time. The code names the step that failed: 5 for the company data, 6 for the tables, 7 for
      // an append.
      if (OpenCompanyData(&db) != 0) _exit(5);
      if (UsePOPR(db) == nullptr || UseISRUN(db) == nullptr) _exit(6);
      for (int i = 0; i < kEach; ++i) {
        d4blank(db.POPR_data);
        f4assign(GetFldPOPR(db)->rectyp, "0");
        // Both programs put in the same placeholder number, so a distinct number in the file can
        // only have come from AppendDocumentHeader.
        f4assign(GetFldPOPR(db)->ponum, "PO**NEW** ");
        if (AppendDocumentHeader(&db, db.POPR_data, GetFldPOPR(db)->ponum, "POPR1", "PO") != 1) _exit(7);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  Writer w;
  DATA4* d = w.open(data() + "/POPR.DBF");
  std::set<std::string> numbers;
  int count = 0;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    ++count;
    numbers.insert(f4str(d4field(d, "PONUM")));
  }
  // The count shows that no append was lost, the set that no number was given twice. Both must be
  // 1000.
  EXPECT_EQ(count, 2 * kEach);
  EXPECT_EQ(numbers.size(), static_cast<size_t>(2 * kEach));
}

// --- Printing ---------------------------------------------------------------

TEST_F(PoDocTest, TheTaxIdCallbackNamesTheBillingSupplier) {
  append(db.APMAS_data, {{"SUPCOD", "S2"}, {"SUPNAM", "Bills"}, {"TAXID", "1234567890123"}});
  append(db.APMAS_data, {{"SUPCOD", "S3"}, {"SUPNAM", "Zeros"}, {"TAXID", "0000000000000"}});
  const RwtCallback* taxId = nullptr;
  // The callback table ends with an entry whose name is null.
  for (const RwtCallback* c = kPoPrintCallbacks; c->name != nullptr; ++c)
    if (std::string(c->name) == "TAXID") taxId = c;
  ASSERT_NE(taxId, nullptr);
  struct Case {
    const char* supplier;
    const char* billBy;
    const char* shown;
  };
  // An ID of zeros prints blank only where the company allows a blank one.
  const char* zeros = Company().blankTaxIdAllowed ? "" : "0000000000000";
  // The billing supplier in BILLBE takes precedence over the order's own supplier. A code that is
  // not on file prints "***", and a blank one falls back to the supplier.
  const Case cases[] = {
      {"S1", "S2", "1234567890123"},
      {"S1", "NOSUCH", "***"},
      {"S3", "", zeros},
      {"S2", "", "1234567890123"},
  };
  CRwtReport report(&db, nullptr, nullptr, kPoPrintCallbacks);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.supplier) + "/" + c.billBy);
    d4blank(db.POPR_data);
    f4assign(GetFldPOPR(db)->supcod, c.supplier);
    f4assign(GetFldPOPR(db)->billbe, c.billBy);
    const char* out = static_cast<const char*>(taxId->function(&report, ""));
    EXPECT_EQ(Trimmed(out), c.shown);
  }
}

// The four templates of an order in both languages print the worked order:
// the supplier's tax ID, the lines, the VAT and the net amount; the forms
// with the approver show who approved.
TEST_F(PoDocTest, TheTemplatesPrintTheWorkedOrderInBothLanguages) {
  onSupplier("S1");
  f4assign(GetFldAPMAS(db)->taxid, "0105556012341");
  ASSERT_EQ(d4write(db.APMAS_data, d4recNo(db.APMAS_data), 0), 0);
  enter("PO0000001", {{"A", 10, 12, 120}, {"B", 5, 1, 40, "10%"}});
  onPo("PO0000001");
  f4assign(GetFldPOPR(db)->authid, "BOSS");
  f4assign(GetFldPOPR(db)->approve, "20260212");
  ASSERT_EQ(d4write(db.POPR_data, d4recNo(db.POPR_data), 0), 0);
  SetReportPathVariables(data(), program + "/SECURE");
  // The shared callbacks are a process-wide setting, so the old value is kept and put back at the
  // end for the tests that follow.
  const RwtCallback* global = GlobalReportCallbacks;
  GlobalReportCallbacks = kSharedReportCallbacks;
  for (const char* lang : {"ENG", "THAI"})
    for (const char* ext : {"RL", "RN", "RLX", "RNX"}) {
      const std::string file = std::string("POPR.") + ext;
      SCOPED_TRACE(std::string(lang) + " " + file);
      const std::string path = program + "/" + lang + "-" + file;
      // The template is converted to code page 874 before it is run, so the Thai title looked for
      // in the output has to be converted as well.
      WriteFile(path, Cp874(ReadFile(std::string(QV_SOURCE_DIR) + "/resources/lang/" + lang + "/" + file)));
      const std::string out = data() + "/OUT.TXT";
      auto report = std::make_unique<CRwtReport>(&db, nullptr, nullptr, kPoPrintCallbacks);
      report->ForceOutputFile(out, 0);
      ASSERT_EQ(report->RunTemplate(path.c_str(), 0, 0), 0);
      const std::string text = ReadFile(out);
      std::vector<std::string> shown = {"PO0000001", "0105556012341", "1,200.00", "180.00", "96.60", "1,476.60"};
      shown.push_back(std::string(lang) == "ENG" ? "PURCHASE ORDER" : Cp874("ใบสั่งซื้อ"));
      // ext[2] can be read for the two-letter extensions too, as it is then the terminating zero.
      // Only the RLX and RNX forms show the approver.
      if (ext[2] == 'X') shown.push_back("BOSS");
      for (const std::string& s : shown) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    }
  GlobalReportCallbacks = global;
}

// A billing slip's four templates in both languages: the supplier, each
// document billed with what remains, and the total.
TEST_F(PoDocTest, TheSlipTemplatesPrintTheDocumentsBilled) {
  ASSERT_NE(UseAPBIL(db), nullptr);
  // BILREF is what ties a document to its slip. Both documents carry BA0000001.
  append(db.APTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "RR0000001"}, {"DOCDAT", "20260301"}, {"SUPCOD", "S1"},
                         {"REFNUM", "INV-77"}, {"NETAMT", "1000"}, {"REMAMT", "1000"}, {"BILREF", "BA0000001"}});
  append(db.APTRN_data, {{"RECTYP", "5"}, {"DOCNUM", "DN0000001"}, {"DOCDAT", "20260302"}, {"SUPCOD", "S1"},
                         {"NETAMT", "150"}, {"REMAMT", "150"}, {"BILREF", "BA0000001"}});
  // The slip's total takes the second document off the first: 1000 - 150 = 850.
  append(db.APBIL_data, {{"BILNUM", "BA0000001"}, {"BILDAT", "20260310"}, {"SUPCOD", "S1"}, {"NETAMT", "850"},
                         {"DOCSTAT", "N"}, {"AUTHID", "BOSS"}, {"APPROVE", "20260311"}});
  SetReportPathVariables(data(), program + "/SECURE");
  const RwtCallback* global = GlobalReportCallbacks;
  GlobalReportCallbacks = kSharedReportCallbacks;
  for (const char* lang : {"ENG", "THAI"})
    for (const char* ext : {"RL", "RN", "RLX", "RNX"}) {
      const std::string file = std::string("APBIL.") + ext;
      SCOPED_TRACE(std::string(lang) + " " + file);
      const std::string path = program + "/" + lang + "-" + file;
      WriteFile(path, Cp874(ReadFile(std::string(QV_SOURCE_DIR) + "/resources/lang/" + lang + "/" + file)));
      const std::string out = data() + "/OUT.TXT";
      // The slip is run without a callback table of its own, so only the shared callbacks are at
      // hand.
      auto report = std::make_unique<CRwtReport>(&db, nullptr, nullptr, nullptr);
      report->ForceOutputFile(out, 0);
      ASSERT_EQ(report->RunTemplate(path.c_str(), 0, 0), 0);
      const std::string text = ReadFile(out);
      std::vector<std::string> shown = {"BA0000001", "RR0000001", "DN0000001", "INV-77", "1,000.00", "150.00", "850.00"};
      shown.push_back(std::string(lang) == "ENG" ? "BILLING ACKNOWLEDGEMENT" : Cp874("ใบวางบิล"));
      if (ext[2] == 'X') shown.push_back("BOSS");
      for (const std::string& t : shown) EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
    }
  GlobalReportCallbacks = global;
}

// --- The invariant over random sequences ------------------------------------

TEST_F(PoDocTest, RandomSequencesKeepTheOrderLinesAndOnOrderInStep) {
  // A fixed seed gives the same sequence on every run, so a failure can be repeated. Taking the
  // remainder instead of using a library distribution keeps the draws the same on every platform.
  std::mt19937 rng(20261216);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<std::string> orders;
  for (int step = 0; step < 120; ++step) {
    // The first step has to enter an order, as the other steps need one to work on.
    const int what = orders.empty() ? 0 : pick(6);
    if (what == 0) {
      // The running number is padded to seven digits, so the twelfth order is PO0000012.
      const std::string number = "PO" + std::string(7 - std::to_string(orders.size() + 1).size(), '0') +
                                 std::to_string(orders.size() + 1);
      std::vector<PoLineSpec> lines;
      for (int i = 0, k = 1 + pick(3); i < k; ++i)
        lines.push_back({pick(2) ? "A" : "B", double(1 + pick(9)), pick(2) ? 12.0 : 1.0, 10, "", double(pick(2)),
                         pick(2) ? "01" : "02"});
      enter(number, lines);
      orders.push_back(number);
      continue;
    }
    const std::string number = orders[static_cast<size_t>(pick(static_cast<int>(orders.size())))];
    onPo(number);
    // An order with status C or E takes no further events, and the step is simply spent.
    if (header(number, "DOCSTAT") == "C" || header(number, "DOCSTAT") == "E") continue;
    const std::string seq = "  " + std::to_string(1 + pick(3));
    PoDoc d = doc();
    SelectPOPRIT1(db);
    const bool hasLine = d4seek(db.POPRIT_data, (PadText(number, 12) + seq).c_str()) == 0;
    // Assigning rather than appending drops an answer the previous step did not use. Either button
    // may come up, so both confirmed and refused commands are covered.
    messages.answers = {pick(2) ? kButtonOk : kButtonCancel};
    switch (what) {
      case 1:  // a receipt of part of what is outstanding
        if (hasLine && lineNumber(number, seq, "REMQTY") >= 1) receive(number, seq, 1);
        break;
      case 2:  // an edit of the ordered and cancelled quantities
        if (hasLine) {
          // The line is remembered before its quantities change. ChangePoLine's result is not
          // checked, since a refused edit is a valid outcome: the checks after the loop must hold
          // either way.
          RememberPoLine(d);
          f4assignDouble(GetFldPOPRIT(db)->ordqty, 1 + pick(9));
          f4assignDouble(GetFldPOPRIT(db)->canqty, pick(3));
          if (f4double(GetFldPOPRIT(db)->canqty) > f4double(GetFldPOPRIT(db)->ordqty)) continue;
          ApplyPoLineDiscount(&db);
          ChangePoLine(d);
          onPo(number);
          EndPoLines(d);
        }
        break;
      case 3:
        if (hasLine) {
          RemovePoLine(d);
          // The position goes back to the order's header before line entry is ended, as after an
          // edit.
          onPo(number);
          EndPoLines(d);
        }
        break;
      case 4: CancelPoGoods(d, "R1", "20260214", 0); break;
      case 5: CancelPoDocument(d, 0); break;
    }
  }
  // Every line within its bounds; on order as the lines say; the status as
  // the outstanding quantities say.
  Writer w;
  DATA4* lines = w.open(data() + "/POPRIT.DBF");
  std::map<std::string, bool> open;
  for (int rc = d4top(lines); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (d4deleted(lines)) continue;
    const double ordered = f4double(d4field(lines, "ORDQTY")), cancelled = f4double(d4field(lines, "CANQTY"));
    const double outstanding = f4double(d4field(lines, "REMQTY"));
    EXPECT_GE(outstanding, -1e-9);
    EXPECT_LE(cancelled + outstanding, ordered + 1e-9);
    // The key is the stored number with its padding to 12, which is why the lookup below pads too.
    if (outstanding > 1e-6) open[f4str(d4field(lines, "PONUM"))] = true;
  }
  expectOnOrderMatchesLines();
  for (const std::string& number : orders) {
    const std::string status = header(number, "DOCSTAT");
    if (status == "C" || status == "E") continue;
    // N stands for something outstanding and M for nothing. An order without an open line is not
    // in the map and reads as false.
    EXPECT_EQ(status, open[PadText(number, 12)] ? "N" : "M") << number;
  }
  // Taken before the rebuild, as the measure it is held to: recalculating must not move quantities
  // that were already right. at() throws for an item without a live line, so the sequence has to
  // leave lines of both A and B.
  const auto implied = impliedOnOrder();
  for (const std::string item : {"A", "B"}) {
    onItem(item);
    ASSERT_EQ(RecalcItemOrderQuantities(&db, PadText(item, 20).c_str()), 0);
  }
  expectOnOrderMatchesLines();
  for (const std::string item : {"A", "B"}) EXPECT_NEAR(onOrder(item), implied.at(item + "/"), 1e-6) << item;
}

}  // namespace
}  // namespace qvtest
