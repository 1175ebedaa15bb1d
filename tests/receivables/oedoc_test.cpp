// Quotations and sales orders: the totals against worked figures, the line
// events keeping the back orders equal to the open order lines, the
// commands (approval, cancellation, back-order cancellation, auto adjust)
// and the conversion of a quotation, each all or nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "oe_fixture.h"
#include "receivables/arlines.h"
#include "receivables/arpickers.h"
#include "receivables/arsettle.h"
#include "receivables/oeprint.h"
#include "stock/linelookup.h"
#include "stock/order_cases.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "report/sharedcallbacks.h"
#include "support/cp874.h"
#include "support/files.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

// Adds nothing to OeFixture. The separate type only gives the tests that use it a suite name of
// their own in googletest.
class OeDocTest : public OeFixture {};

// The sales order as the shared order cases drive it: item "A1" on back
// order.
class OeOrderCases : public OeFixture, public OrderCaseSide {
 protected:
  // The base SetUp runs first because the rest builds on its fixture. The members set after it
  // tell the shared cases how a sales order differs from other orders: its number prefix, the
  // message numbers to expect and whether closing keeps the amount.
  void SetUp() override {
    OeFixture::SetUp();
    prefix = "SO";
    msgBelowDone = kMsgOutstandingBelowZero;
    msgAskPartlyDone = kMsgPartlyDelivered;
    closingKeepsAmount = true;
    doc_ = docOf(kOeSalesOrder);
  }
  // Each line is entered for item A1, so the shared cases can read one item's back orders and see
  // the sum of all their lines. The location is left at the default of OeLineSpec.
  void EnterOrder(const std::string& number, const std::vector<OrderCaseLine>& lines) override {
    std::vector<OeLineSpec> specs;
    for (const OrderCaseLine& l : lines) {
      OeLineSpec spec;
      spec.item = "A1";
      spec.qty = l.ordered;
      spec.factor = l.factor;
      spec.price = l.price;
      specs.push_back(spec);
    }
    enter(kOeSalesOrder, number, specs);
  }
  // Delivered: the outstanding quantity and the back orders down, as the
  // delivery's posting takes them.
  void MarkDone(const std::string& number, const std::string& seq, double qty) override {
    // The line and the back orders are written in two separate steps that must stay in balance.
    // The line counts in its own unit and the back orders in the stock unit: with a factor of 2,
    // delivering 3 takes 3 off REMQTY and 6 off the back orders.
    onOeLine(number, seq);
    OESOIT_FLD* it = GetFldOESOIT(db);
    f4assignDouble(it->remqty, f4double(it->remqty) - qty);
    ASSERT_EQ(d4write(db.OESOIT_data, d4recNo(db.OESOIT_data), 0), 0);
    // The quantity is negated because the call adds to the back orders. The keys are passed at
    // full width, the item padded to 20 characters and the location to 4.
    ASSERT_EQ(AddBackOrderQty(&db, PadText("A1", 20).c_str(), "01  ", -qty * f4double(it->tfactor)), 0);
  }
  // Selects the order's record and rebuilds doc_ for it. The shared cases must call this before
  // the commands below, which work on doc_ and ignore the OrderDoc they are handed.
  OrderDoc& OnOrder(const std::string& number) override {
    onOe(number);
    doc_ = docOf(kOeSalesOrder);
    return doc_;
  }
  void OnOrderLine(const std::string& number, const std::string& seq) override { onOeLine(number, seq); }
  OrderSide Side() override { return OeOrderSide(doc_); }
  int RememberLine(OrderDoc&) override { return RememberOeLine(doc_); }
  int ChangeLine(OrderDoc&) override { return ChangeOeLine(doc_); }
  int RemoveLine(OrderDoc&) override { return RemoveOeLine(doc_); }
  int EndLines(OrderDoc&) override { return EndOeLines(doc_); }
  int CancelDocument(OrderDoc&, int right) override { return CancelOeDocument(doc_, right); }
  int CancelOutstanding(OrderDoc&, const char* reason, const char* date, int right) override {
    return CancelOeBackOrder(doc_, reason, date, right);
  }
  double TakeLineAmount(double typed) override { return TakeOeLineAmount(&db, typed); }
  // TOTRES is the item's total over its locations, while OpenQtyAt01 reads LOCRES of location 01
  // alone. Back orders move both, so the cases can check that neither is forgotten.
  double OpenQty() override { return itemFields("A1", {"TOTRES"})["TOTRES"]; }
  double OpenQtyAt01() override { return locField("A1", "01", "LOCRES"); }
  std::string Header(const std::string& number, const char* field) override { return header(number, field); }
  std::string Line(const std::string& number, const std::string& seq, const char* field) override {
    // The key of a line is the number padded to 12 characters followed by the sequence number,
    // which is right-aligned in 3 characters, such as "  1".
    return stored("OESOIT", "OESOIT1", PadText(number, 12) + seq, field);
  }
  std::string TablesState() override { return tablesState({"OESO", "OESOIT", "STLOC", "STMAS", "ARTRNRM"}); }
  // Counts the log by walking the file through a handle of its own, leaving the tables under test
  // where they stand. A file that does not open starts the loop at -1 and so counts as 0 entries.
  size_t CancelLogEntries() override {
    size_t n = 0;
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    for (int rc = d ? d4top(d) : -1; rc == 0 && !d4eof(d); rc = d4skip(d, 1)) ++n;
    return n;
  }
  std::vector<int> Shown() override { return messages.numbers(); }
  void ClearShown() override { messages.boxes.clear(); }
  void Answer(int button) override { messages.answers.push_back(button); }
  void ExpectOpenMatchesLines() override { expectBackOrdersMatchLines(); }
  // A delivery's card line against the order line.
  void CardTakes(const std::string& number, const std::string& seq, double qty) override {
    // REFKEY is what ties a card line to its order line: the order number padded to 12, then the
    // line's sequence number. Without the padding the key would not line up with the order line's
    // own key.
    append(db.STCRD_data, {{"STKCOD", "A1"}, {"LOCCOD", "01"}, {"DOCNUM", "IV0000009"}, {"SEQNUM", "  1"},
                           {"POSOPR", "9"}, {"TRNQTY", Num(qty)}, {"REFKEY", PadText(number, 12) + seq}});
  }
  int AutoAdjust(OrderDoc&) override { return AutoAdjustBackOrder(doc_); }
  void Remark(const std::string& number) override {
    appendRecord(data() + "/ARTRNRM.DBF", {{"DOCNUM", number}, {"REMARK", "x"}});
  }
  CompanyFixture& Company() override { return *this; }
  // Opens the stock tables and then the order tables again, in the same order as the reopen step
  // of the killed conversion test further down.
  void Reopen() override {
    openStock();
    openOe();
  }

 private:
  // Held as a member because OnOrder returns a reference to it, which has to stay valid while a
  // shared case goes on using it.
  OeDoc doc_;
};

// These tests hold no steps of their own. Each passes the fixture to a shared runner that works
// only through the OrderCaseSide overrides, so a change to an override reaches every one of them.
TEST_F(OeOrderCases, LineEditsAndRemovalsMoveTheBackOrdersByTheOutstandingChange) { RunLineChangeCases(*this); }
TEST_F(OeOrderCases, CancellingAnOrderTakesOutItsOutstandingOrClosesIt) { RunCancelDocumentCases(*this); }
TEST_F(OeOrderCases, BackOrderCancellationCancelsWhatIsOutstanding) { RunCancelOutstandingCases(*this); }
TEST_F(OeOrderCases, ATypedAmountOnALineWithoutPriceGivesThePrice) { RunTypedAmountCases(*this); }
TEST_F(OeOrderCases, EachCommandIsWhollyDoneOrNotAtAll) { RunAllOrNothingCases(*this); }
TEST_F(OeOrderCases, AKilledCancellationLeavesTheTablesBeforeOrAfter) { RunKilledCommandCases(*this); }

// --- Totals ---------------------------------------------------------------

TEST_F(OeDocTest, TotalsFollowTheVatTypeDiscountAndZeroRatedLines) {
  // The rate, amount, zero-rated part, typed VAT and discount text are the input put on the
  // header. The numbers from discount onward are the results expected back.
  struct Case {
    const char* name;
    const char* vatType;
    double rate, amount, zeroRated, typedVat;
    const char* disc;
    double discount, total, vat, net, beforeVat, zeroShare, ratedShare;
  };
  // In the second case the discount of 10 leaves 990 of 1000, so the zero-rated 400 shrinks to 400
  // x 990 / 1000 = 396 and 594 stays rated. VAT is 7% of 594 = 41.58 and the net 1031.58. In the
  // first case the VAT lies inside the amount: 1070 x 7 / 107 = 70, which leaves 1000 before VAT.
  const Case cases[] = {
      {"VAT included", "1", 7, 1070, 0, 0, "", 0, 1070, 70, 1070, 1000, 0, 1070},
      {"VAT added with a fixed discount and zero-rated lines", "2", 7, 1000, 400, 0, "10", 10, 990, 41.58, 1031.58,
       990, 396, 594},
      {"a typed VAT at rate 0 stays", "2", 0, 1000, 0, 12.5, "", 0, 1000, 12.5, 1012.5, 1000, 0, 1000},
      {"no VAT", "0", 7, 500, 0, 9, "10%", 50, 450, 0, 450, 450, 0, 450},
      // Offsetting lines with a fixed discount: nothing to share out.
      {"a zero amount with a fixed discount", "2", 7, 0, 100, 0, "10", 10, -10, -7.7, -17.7, -10, 100, -110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Blanks the record buffer, so no field of the case before, such as its typed VAT, leaks into
    // this one.
    d4blank(db.OESO_data);
    OESO_FLD* o = GetFldOESO(db);
    f4assign(o->flgvat, c.vatType);
    f4assignDouble(o->vatrat, c.rate);
    f4assignDouble(o->amount, c.amount);
    f4assignDouble(o->amtnovat, c.zeroRated);
    f4assignDouble(o->vatamt, c.typedVat);
    f4assign(o->disc, c.disc);
    const OeShares shares = RecalcOeTotals(&db);
    // Spreading the discount in proportion to the amount would divide by zero in the last case.
    // There the zero-rated 100 has to stay whole and the rated share take the rest: -10 - 100 =
    // -110, with VAT of -7.7.
    for (double v : {f4double(o->discamt), f4double(o->total), f4double(o->vatamt), f4double(o->netamt)})
      EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(f4double(o->discamt), c.discount, 0.001);
    EXPECT_NEAR(f4double(o->total), c.total, 0.001);
    EXPECT_NEAR(f4double(o->vatamt), c.vat, 0.001);
    EXPECT_NEAR(f4double(o->netamt), c.net, 0.001);
    EXPECT_NEAR(f4double(o->befvat), c.beforeVat, 0.001);
    EXPECT_NEAR(shares.zeroRated, c.zeroShare, 0.001);
    EXPECT_NEAR(shares.vatRated, c.ratedShare, 0.001);
    // The shares for display come from a second function, called on the record just recalculated.
    // They must agree with the ones the recalculation returned, or the screen would show a split
    // other than the one the VAT was worked from.
    const OeShares shown = OeDisplayShares(&db);
    EXPECT_NEAR(shown.zeroRated, c.zeroShare, 0.001);
    EXPECT_NEAR(shown.vatRated, c.ratedShare, 0.001);
  }
}

// --- Line events ------------------------------------------------------------

TEST_F(OeDocTest, OrderLinesMoveTheBackOrdersQuotationLinesNever) {
  // The first line books 10 x 2 = 20 stock units but is worth 10 x 50 = 500, as the price is per
  // ordered unit. The second, with flag '0', is the zero-rated 30. That gives an amount of 530 and
  // VAT of 7% on 500 = 35.
  enter(kOeSalesOrder, "SO0000001", {{"A1", "01", 10, 2, 50}, {"B2", "02", 3, 1, 10, "", '0'}}, 30, "2");
  EXPECT_NEAR(locField("A1", "01", "LOCRES"), 20, 1e-6);
  EXPECT_NEAR(locField("B2", "02", "LOCRES"), 3, 1e-6);
  EXPECT_NEAR(headerNumber("SO0000001", "AMOUNT"), 530, 1e-6);
  EXPECT_NEAR(headerNumber("SO0000001", "AMTNOVAT"), 30, 1e-6);
  EXPECT_NEAR(headerNumber("SO0000001", "VATAMT"), 35, 1e-6);
  EXPECT_EQ(header("SO0000001", "NXTSEQ"), "  2");
  EXPECT_EQ(header("SO0000001", "DOCSTAT"), "N");
  // A quotation for 7 of the same item and location must leave the back orders at 20.
  enter(kOeQuotation, "QT0000001", {{"A1", "01", 7, 1, 50}});
  EXPECT_NEAR(locField("A1", "01", "LOCRES"), 20, 1e-6);

  // An edit: 10 -> 12 ordered with 1 cancelled.
  onOe("SO0000001");
  OeDoc doc = docOf(kOeSalesOrder);
  onOeLine("SO0000001", "  1");
  // Has to come before the fields are changed: ChangeOeLine moves the back orders by the
  // difference between the remembered line and the new one. Here that is from 10 x 2 = 20 to 11 x
  // 2 = 22.
  RememberOeLine(doc);
  OESOIT_FLD* it = GetFldOESOIT(db);
  f4assignDouble(it->ordqty, 12);
  f4assignDouble(it->canqty, 1);
  ApplyOeLineDiscount(&db);
  ASSERT_EQ(ChangeOeLine(doc), 1);
  EXPECT_NEAR(lineNumber("SO0000001", "  1", "REMQTY"), 11, 1e-6);
  EXPECT_NEAR(locField("A1", "01", "LOCRES"), 22, 1e-6);
  // 12 x 50 + 30 = 630. The cancelled unit leaves the outstanding quantity but stays in the
  // amount, which follows the ordered quantity.
  EXPECT_NEAR(f4double(GetFldOESO(db)->amount), 630, 1e-6);
  ASSERT_EQ(EndOeLines(doc), 1);
  expectBackOrdersMatchLines();

  // The quotation's line goes without touching anything of the order's.
  onOe("QT0000001");
  OeDoc quote = docOf(kOeQuotation);
  onOeLine("QT0000001", "  1");
  ASSERT_EQ(RemoveOeLine(quote), 1);
  EXPECT_NEAR(locField("A1", "01", "LOCRES"), 22, 1e-6);

  // The order's second line goes: its back orders and amount with it.
  onOe("SO0000001");
  onOeLine("SO0000001", "  2");
  ASSERT_EQ(RemoveOeLine(doc), 1);
  EXPECT_NEAR(locField("B2", "02", "LOCRES"), 0, 1e-6);
  // RemoveOeLine has already updated the header in the record buffer, and that is what is read
  // here. The stored header is compared only after EndOeLines below.
  EXPECT_NEAR(f4double(GetFldOESO(db)->amount), 600, 1e-6);
  EXPECT_NEAR(f4double(GetFldOESO(db)->amtnovat), 0, 1e-6);
  ASSERT_EQ(EndOeLines(doc), 1);
  EXPECT_NEAR(headerNumber("SO0000001", "AMOUNT"), 600, 1e-6);
  expectBackOrdersMatchLines();
}

TEST_F(OeDocTest, LeavingTheLinesSetsTheStatusAndCompletionDate) {
  // deliverFirst is taken off the first line's outstanding quantity before the lines are left, and
  // days is the validity or credit days of the header. The last three fields are what EndOeLines
  // should leave behind.
  struct Case {
    const char* name;
    OeDocKind kind;
    std::vector<OeLineSpec> lines;
    double deliverFirst;
    int days;
    const char* status;
    const char* completed;
    double outstandingAfter;
  };
  // With nothing outstanding an order becomes "M" and gets the completion date. With 2 of 5
  // delivered, 3 are open and it stays "N" with a blank date. The quotation starts at 0
  // outstanding, yet having no days it is put back to 5 - 0 = 5 and stays open.
  const Case cases[] = {
      {"no lines", kOeSalesOrder, {}, 0, 30, "M", "20260215", 0},
      {"all delivered", kOeSalesOrder, {{"A1", "01", 5}}, 5, 30, "M", "20260215", 0},
      {"open", kOeSalesOrder, {{"A1", "01", 5}}, 2, 30, "N", "        ", 3},
      // Without validity days a quotation reopens: outstanding = ordered - cancelled.
      {"quotation without days", kOeQuotation, {{"A1", "01", 5}}, 5, 0, "N", "        ", 5},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = "SO000010" + std::to_string(++n);
    enter(c.kind, number, c.lines, c.days);
    if (!c.lines.empty()) {
      onOeLine(number, "  1");
      // Writes the outstanding quantity straight to the line without moving the back orders. The
      // two no longer agree after this, so this test checks the status, the date and the line
      // only.
      f4assignDouble(GetFldOESOIT(db)->remqty, c.lines[0].qty - c.deliverFirst);
      ASSERT_EQ(d4write(db.OESOIT_data, d4recNo(db.OESOIT_data), 0), 0);
    }
    onOe(number);
    OeDoc doc = docOf(c.kind);
    ASSERT_EQ(EndOeLines(doc), 1);
    EXPECT_EQ(header(number, "DOCSTAT"), c.status);
    EXPECT_EQ(header(number, "CMPDAT"), c.completed);
    if (!c.lines.empty()) EXPECT_NEAR(lineNumber(number, "  1", "REMQTY"), c.outstandingAfter, 1e-6);
  }
}

TEST_F(OeDocTest, AFailedBackOrderUpdateLeavesNoLineBehind) {
  enter(kOeSalesOrder, "SO0000001", {});
  onOe("SO0000001");
  OeDoc doc = docOf(kOeSalesOrder);
  const std::string before = tablesState({"OESOIT", "STLOC", "STMAS"});
  // Static because the hook is a plain function without captures, and a lambda may use a static
  // local without capturing it.
  static int failAt;
  for (failAt = 1; failAt <= 3; ++failAt) {
    SCOPED_TRACE(failAt);
    // Returning -1 before the n-th change makes that write fail. Running n from 1 to 3 breaks the
    // adding of one line at each of its first three writes, and each time the line, location and
    // item tables must read as before.
    SetWriteScopeTestHook([](int n, WriteScopeStage s) -> int { return s == WriteScopeStage::BeforeChange && n == failAt ? -1 : 0; });
    EXPECT_EQ(addLine(doc, {"A1", "01", 4, 1, 10}), -1);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(tablesState({"OESOIT", "STLOC", "STMAS"}), before);
    // The next sequence number in the header buffer must go back too. If it stayed advanced, the
    // next line would skip a number.
    EXPECT_EQ(std::string(f4str(GetFldOESO(db)->nxtseq)), "   ");
  }
  // The same line goes in once the hook is gone, so the failed tries left nothing in the document
  // or the tables that blocks it.
  ASSERT_EQ(addLine(doc, {"A1", "01", 4, 1, 10}), 1);
  EXPECT_NEAR(locField("A1", "01", "LOCRES"), 4, 1e-6);
}

// --- Pricing a new line --------------------------------------------------------

TEST_F(OeDocTest, ANewLineTakesItsPriceInTheOrderThePriceLevelGives) {
  // The item: stocking and selling unit PC, price column 3 at 60, its last
  // sale at 48 in PC.
  onItem("A1");
  STMAS_FLD* m = GetFldSTMAS(db);
  f4assign(m->squcod, "PC");
  f4assignDouble(m->sfactor, 1);
  f4assignDouble(m->sellpr3, 60);
  f4assign(m->lsellqu, "PC");
  f4assignDouble(m->lsellpr, 48);
  f4assign(m->lseldat, "20260105");
  ASSERT_EQ(d4write(db.STMAS_data, d4recNo(db.STMAS_data), 0), 0);
  // A quotation of 10 to the customer at 77.
  enter(kOeQuotation, "QT0000009", {{"A1", "01", 10, 1, 77}});
  // level is the customer's price level: 0 looks at earlier sales, 3 is a column of the price
  // list. cardFactor, unit and factor decide whether an earlier sale fits the new line, and boxes
  // lists the exact messages expected.
  struct Case {
    const char* name;
    int level;
    const char* cardFactor;  // the customer's earlier invoice line ("" none)
    const char* unit;
    double factor, qty;
    double price;
    const char* disc;
    std::vector<int> boxes;
  };
  // At level 0 the customer's own sale at 55 counts only if its unit and factor match; otherwise
  // the item's last sale at 48 is taken with a message, and for a unit never sold the price stays
  // 0. At level 3 the quoted 77 holds from the quoted 10 upward, so 12 gets it and 8 gets the
  // list's 60. A unit of 12 costs 12 x 60 = 720.
  const Case cases[] = {
      {"last sale in the same unit and factor", 0, "1", "PC", 1, 5, 55, "5%", {}},
      {"a last sale of another factor is not taken", 0, "2", "PC", 1, 5, 48, "", {kMsgLastSalePriceTaken}},
      {"no sale in that unit", 0, "", "BX", 1, 5, 0, "", {kMsgNoPriceForCustomer}},
      {"quoted 10, ordered 12", 3, "", "PC", 1, 12, 77, "", {kMsgQuotedPrice}},
      {"quoted 10, ordered 8: the price list", 3, "", "PC", 1, 8, 60, "", {}},
      {"a unit of 12 without its own price", 3, "", "DZ", 12, 2, 720, "", {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    onCustomer("C001");
    f4assignLong(GetFldARMAS(db)->tabpr, c.level);
    ASSERT_EQ(d4write(db.ARMAS_data, d4recNo(db.ARMAS_data), 0), 0);
    const std::string invoice = "IV000010" + std::to_string(++n);
    if (c.cardFactor[0] != 0)
      append(db.STCRD_data, {{"STKCOD", "A1"}, {"LOCCOD", "01"}, {"DOCNUM", invoice}, {"SEQNUM", "  1"},
                             {"DOCDAT", "20260110"}, {"POSOPR", "9"}, {"PEOPLE", "C001"}, {"TRNQTY", "1"},
                             {"TQUCOD", "PC"}, {"TFACTOR", c.cardFactor}, {"UNITPR", "55"}, {"DISC", "5%"}});
    // The header is appended directly, so every case prices its line on a fresh order that has no
    // lines yet.
    append(db.OESO_data, {{"RECTYP", "0"}, {"SONUM", "SO000020" + std::to_string(n)}, {"SODAT", "20260215"},
                          {"DLVDAT", "20260220"}, {"CUSCOD", "C001"}, {"DOCSTAT", "N"}});
    onOe("SO000020" + std::to_string(n));
    onCustomer("C001");
    OeDoc doc = docOf(kOeSalesOrder);
    // The item, unit and factor have to be on the started line before it is priced, since the
    // price is chosen by them. The quantity goes in as an argument and not through the line.
    StartOeLine(doc);
    OESOIT_FLD* it = GetFldOESOIT(db);
    f4assign(it->stkcod, "A1");
    f4assign(it->tqucod, c.unit);
    f4assignDouble(it->tfactor, c.factor);
    // Drops any messages from the setup, so the comparison below sees only those the pricing
    // shows.
    messages.boxes.clear();
    PriceNewOeLine(doc, c.qty);
    EXPECT_NEAR(f4double(it->unitpr), c.price, 1e-6);
    EXPECT_EQ(Trimmed(f4str(it->disc)), c.disc);
    EXPECT_EQ(messages.numbers(), c.boxes);
    // The card line of this case only.
    if (c.cardFactor[0] != 0 && seekLine(invoice, "  1")) {
      // Left on file, the first case's sale at 55 with factor 1 could also price the second case,
      // which must find no fitting sale to the customer.
      ASSERT_EQ(d4delete(db.STCRD_data), 0);
    }
  }
}

// --- Commands ---------------------------------------------------------------

TEST_F(OeDocTest, CancellingAnOrderRemovesItsLinesAndBackOrders) {
  // 10 ordered with factor 2 puts 20 on back order. Cancelling has to bring both the location's
  // figure and the item's total back to 0, together with the header's amounts.
  enter(kOeSalesOrder, "SO0000001", {{"A1", "01", 10, 2, 50}}, 30, "2");
  onOe("SO0000001");
  OeDoc doc = docOf(kOeSalesOrder);
  ASSERT_EQ(CancelOeDocument(doc, 2), 1);
  EXPECT_EQ(header("SO0000001", "DOCSTAT"), "C");
  EXPECT_EQ(header("SO0000001", "CMPDAT"), "20260215");
  for (const char* f : {"AMOUNT", "TOTAL", "VATAMT", "NETAMT"}) EXPECT_NEAR(headerNumber("SO0000001", f), 0, 1e-6) << f;
  EXPECT_NEAR(locField("A1", "01", "LOCRES"), 0, 1e-6);
  EXPECT_NEAR(itemFields("A1", {"TOTRES"})["TOTRES"], 0, 1e-6);
  EXPECT_EQ(countRecords("OESOIT"), 0);
  // The line stays on file, removed and numbered "@@@".
  Writer w;
  // The count above leaves out deleted records, so the file is read through its own handle without
  // a tag. In record order CodeBase still reaches a record marked deleted, which stays in the file
  // until it is packed.
  DATA4* d = w.open(data() + "/OESOIT.DBF");
  ASSERT_EQ(d4top(d), 0);
  EXPECT_EQ(std::string(f4str(d4field(d, "SEQNUM"))), "@@@");
  EXPECT_EQ(d4deleted(d), 1);
  // The ordered quantity survives the cancellation as a trace of what was ordered, while the
  // line's value is cleared.
  EXPECT_DOUBLE_EQ(f4double(d4field(d, "ORDQTY")), 10);
  EXPECT_DOUBLE_EQ(f4double(d4field(d, "TRNVAL")), 0);
}

TEST_F(OeDocTest, AutoAdjustCountsTheCardAndMovesTheBackOrdersWithEachLine) {
  struct Case {
    const char* name;
    bool firstMarked;  // the 3 delivered is a set's component line
    double outstanding;
  };
  // 10 ordered less 2 cancelled leaves 8. The card holds deliveries of 3 and 5, and the one marked
  // with a set in PSTKCOD is not counted: 8 - 3 = 5 when the 5 is marked, 8 - 5 = 3 when the 3 is.
  const Case cases[] = {{"the 5 marked", false, 5}, {"the 3 marked", true, 3}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = "SO000000" + std::to_string(++n);
    enter(kOeSalesOrder, number, {{"A1", "01", 10, 2, 50}});
    onOeLine(number, "  1");
    f4assignDouble(GetFldOESOIT(db)->canqty, 2);
    f4assignDouble(GetFldOESOIT(db)->remqty, 8);
    ASSERT_EQ(d4write(db.OESOIT_data, d4recNo(db.OESOIT_data), 0), 0);
    // The line was edited directly above, so the back orders are brought along by hand: 2
    // cancelled x factor 2 = 4 stock units less. The adjustment then starts from figures that
    // agree.
    ASSERT_EQ(AddBackOrderQty(&db, PadText("A1", 20).c_str(), "01  ", -4), 0);
    const std::string ref = PadText(number, 12) + "  1";
    append(db.STCRD_data, {{"STKCOD", "A1"}, {"LOCCOD", "01"}, {"DOCNUM", "IV000000" + std::to_string(n)},
                           {"SEQNUM", "  1"}, {"POSOPR", "9"}, {"TRNQTY", "3"}, {"REFKEY", ref},
                           {"PSTKCOD", c.firstMarked ? "SET" : ""}});
    append(db.STCRD_data, {{"STKCOD", "A1"}, {"LOCCOD", "01"}, {"DOCNUM", "IV000000" + std::to_string(n)},
                           {"SEQNUM", "  2"}, {"POSOPR", "9"}, {"TRNQTY", "5"}, {"REFKEY", ref},
                           {"PSTKCOD", c.firstMarked ? "" : "SET"}});
    onOe(number);
    OeDoc doc = docOf(kOeSalesOrder);
    ASSERT_EQ(AutoAdjustBackOrder(doc), 1);
    EXPECT_DOUBLE_EQ(lineNumber(number, "  1", "REMQTY"), c.outstanding);
    // Units are still outstanding in both cases, so the adjustment must not date the order as
    // completed.
    EXPECT_EQ(header(number, "CMPDAT"), "        ");
  }
  // Each line's change moved its back orders: 2 x (5 + 3).
  EXPECT_NEAR(locField("A1", "01", "LOCRES"), 16, 1e-6);
  expectBackOrdersMatchLines();
  EXPECT_EQ(std::count(messages.numbers().begin(), messages.numbers().end(), 0), 0);
}

TEST_F(OeDocTest, ApprovalNeedsAnOpenDocumentAndARangeSkipsHeldOnes) {
  for (int i = 1; i <= 5; ++i) enter(kOeSalesOrder, "SO000000" + std::to_string(i), {{"A1", "01", 1}});
  onOe("SO0000005");
  // An order with status "O" is not open for approval: the call has to return 0, show one message
  // and leave the approval date blank.
  f4assign(GetFldOESO(db)->docstat, "O");
  ASSERT_EQ(d4write(db.OESO_data, d4recNo(db.OESO_data), 0), 0);
  OeDoc doc = docOf(kOeSalesOrder);
  messages.boxes.clear();
  EXPECT_EQ(ApproveOeDocument(doc, 1, false), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNotOpenForApproval});
  EXPECT_EQ(header("SO0000005", "APPROVE"), "        ");
  onOe("SO0000001");
  ASSERT_EQ(ApproveOeDocument(doc, 1, false), 1);
  EXPECT_NE(header("SO0000001", "APPROVE"), "        ");
  EXPECT_EQ(header("SO0000001", "AUTHID"), "ADMIN   ");
  // Taking the approval back also leaves the first order unapproved again, so the range run below
  // can count it.
  ASSERT_EQ(CancelOeApproval(doc, 1), 1);
  EXPECT_EQ(header("SO0000001", "APPROVE"), "        ");

  // Another user holds the third.
  Writer other;
  // A second handle locks the third order's record the way another user would. The lock lasts as
  // long as this Writer keeps the file open, so it must outlive the range run.
  DATA4* held = other.open(data() + "/OESO.DBF");
  d4tagSelect(held, d4tag(held, "OESO1"));
  ASSERT_EQ(d4seek(held, PadText("SO0000003", 12).c_str()), 0);
  ASSERT_EQ(d4lock(held, d4recNo(held)), 0);
  f4assign(GetFldOESO(db)->docstat, "N");
  // The fifth order goes back to "N", which makes the lock on the third the only reason for a
  // failure in the range.
  onOe("SO0000005");
  f4assign(GetFldOESO(db)->docstat, "N");
  ASSERT_EQ(d4write(db.OESO_data, d4recNo(db.OESO_data), 0), 0);
  onOe("SO0000002");
  messages.boxes.clear();
  int approved = 0, failed = 0;
  ApproveOeRange(doc, {"SO", "SO0000001", "SO0000009", "20260101", "20261231"}, false, &approved, &failed);
  // Orders 1, 2, 4 and 5 are approved and 3 is counted as failed. A held document is reported and
  // passed over, and the run goes on to the ones after it.
  EXPECT_EQ(approved, 4);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgRangeDocumentBusy, kMsgRangeApprovalDone}));
  EXPECT_EQ(header("SO0000003", "APPROVE"), "        ");
  EXPECT_NE(header("SO0000004", "APPROVE"), "        ");
  // The run walks through the orders but has to come back to the record that was current when it
  // started.
  EXPECT_EQ(Trimmed(f4str(GetFldOESO(db)->sonum)), "SO0000002");
}

// --- Conversion -------------------------------------------------------------

TEST_F(OeDocTest, AQuotationBecomesAnOrderKeptOrNot) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    const std::string quote = keep ? "QT0000001" : "QT0000002";
    enter(kOeQuotation, quote, {{"A1", "01", 10, 2, 50}, {"B2", "01", 3, 1, 10}});
    onOeLine(quote, "  1");
    // Brings the outstanding quantity down to 4 of the 10 quoted, to tell the two apart: the order
    // must take the 4 that remain.
    f4assignDouble(GetFldOESOIT(db)->remqty, 4);
    ASSERT_EQ(d4write(db.OESOIT_data, d4recNo(db.OESOIT_data), 0), 0);
    appendRecord(data() + "/ARTRNRM.DBF", {{"DOCNUM", quote}, {"REMARK", "Deliver before noon"}});
    const std::string quoteLines = tablesState({"OESOIT"});
    // Taken on each pass because the order made on the first pass keeps its back orders at
    // location 02. Only the difference belongs to this conversion.
    const double before = locField("A1", "02", "LOCRES");
    onOe(quote);
    // The record number is noted while the quotation is current. The edits below only fill the
    // header buffer with the new order's data, so the conversion needs it to know which record
    // they started from.
    const long rec = d4recNo(db.OESO_data);
    OESO_FLD* o = GetFldOESO(db);
    f4assign(o->lnknum, quote.c_str());
    // A placeholder number that asks the conversion to assign the next one. The number actually
    // given comes back through the last argument.
    f4assign(o->sonum, "SO**NEW** ");
    f4assign(o->sodat, "20260215");
    f4assign(o->dlvdat, "20260301");
    OeDoc doc = docOf(kOeQuotation);
    std::string order;
    ASSERT_EQ(ConvertQuoteToOrder(doc, {keep, "02", "SO"}, rec, &order), 1);
    EXPECT_EQ(header(order, "RECTYP"), "0");
    EXPECT_EQ(header(order, "LNKNUM"), PadText(quote, 12));
    EXPECT_DOUBLE_EQ(lineNumber(order, "  1", "ORDQTY"), 4);
    EXPECT_DOUBLE_EQ(lineNumber(order, "  1", "REMQTY"), 4);
    // The location handed to the conversion replaces the quoted 01 on the lines, and the new
    // header's ship date replaces theirs.
    EXPECT_EQ(stored("OESOIT", "OESOIT1", PadText(order, 12) + "  1", "LOCCOD"), "02  ");
    EXPECT_EQ(stored("OESOIT", "OESOIT1", PadText(order, 12) + "  2", "DLVDAT"), "20260301");
    // 4 outstanding x factor 2 = 8 stock units. The quotation itself never had back orders, so
    // they first arise here.
    EXPECT_NEAR(locField("A1", "02", "LOCRES") - before, 8, 1e-6);
    EXPECT_EQ(stored("ARTRNRM", "ARTRNRM1", PadText(order, 12), "REMARK").substr(0, 19), "Deliver before noon");
    if (keep) {
      EXPECT_EQ(header(quote, "LNKNUM"), PadText(order, 12));
      EXPECT_EQ(header(quote, "RECTYP"), "5");
      EXPECT_EQ(stored("ARTRNRM", "ARTRNRM1", PadText(quote, 12), "REMARK").substr(0, 19), "Deliver before noon");
      // Searched for within the new dump and not compared whole, because the order's lines now
      // stand in the same table.
      EXPECT_NE(tablesState({"OESOIT"}).find(quoteLines), std::string::npos);
    } else {
      // A quotation that is not kept is no longer found under its old number, neither its header
      // nor its lines.
      EXPECT_EQ(header(quote, "SONUM"), "<none>");
      EXPECT_EQ(stored("OESOIT", "OESOIT1", PadText(quote, 12) + "  1", "SONUM"), "<none>");
    }
  }
  expectBackOrdersMatchLines();
}

// An order whose lines carry their own ship dates keeps them when the
// header's ship date changes and when its lines are left; without the flag
// every line takes the header's.
TEST_F(OeDocTest, PerLineShipDatesStayWithTheirLines) {
  struct Case {
    const char* number;
    const char* perLine;
    const char* first;   // line 1, given its own date
    const char* second;  // line 2, dated as the header was
  };
  // The lines start at 25 and 20 February and the header moves to 5 March. With "Y" both lines
  // keep their dates; with a blank flag both become 20260305.
  for (const Case& c : {Case{"SO0000201", "Y", "20260225", "20260220"}, Case{"SO0000202", " ", "20260305", "20260305"}}) {
    SCOPED_TRACE(c.number);
    enter(kOeSalesOrder, c.number, {{"A1", "01", 2, 1, 10}, {"B2", "01", 1, 1, 5}});
    onOeLine(c.number, "  1");
    f4assign(GetFldOESOIT(db)->dlvdat, "20260225");
    ASSERT_EQ(d4write(db.OESOIT_data, d4recNo(db.OESOIT_data), 0), 0);
    onOe(c.number);
    f4assign(GetFldOESO(db)->dlvdat_it, c.perLine);
    ASSERT_EQ(d4write(db.OESO_data, d4recNo(db.OESO_data), 0), 0);
    OeDoc doc = docOf(kOeSalesOrder);
    // Must be taken before the ship date is changed, as the snapshot is what the save can compare
    // the edited header with.
    TakeOeSnapshot(doc);
    f4assign(GetFldOESO(db)->dlvdat, "20260305");
    ASSERT_EQ(SaveOeHeaderEdit(doc), 1);
    EXPECT_EQ(stored("OESOIT", "OESOIT1", PadText(c.number, 12) + "  1", "DLVDAT"), c.first);
    EXPECT_EQ(stored("OESOIT", "OESOIT1", PadText(c.number, 12) + "  2", "DLVDAT"), c.second);
    onOe(c.number);
    // Leaving the lines is checked as well as saving the header, since either step could overwrite
    // the lines' dates.
    ASSERT_EQ(EndOeLines(doc), 1);
    EXPECT_EQ(stored("OESOIT", "OESOIT1", PadText(c.number, 12) + "  1", "DLVDAT"), c.first);
    EXPECT_EQ(stored("OESOIT", "OESOIT1", PadText(c.number, 12) + "  2", "DLVDAT"), c.second);
  }
}

TEST_F(OeDocTest, ATypedOrderNumberOnFileRefusesTheConversion) {
  enter(kOeQuotation, "QT0000001", {{"A1", "01", 2}});
  enter(kOeSalesOrder, "SO0000007", {});
  const std::string before = tablesState({"OESO", "OESOIT", "STLOC"});
  onOe("QT0000001");
  const long rec = d4recNo(db.OESO_data);
  f4assign(GetFldOESO(db)->lnknum, "QT0000001");
  // A number typed in full, not the placeholder, is used as it stands and so must be free. As it
  // is already on file, the call returns 0 with one message and writes nothing.
  f4assign(GetFldOESO(db)->sonum, "SO0000007");
  OeDoc doc = docOf(kOeQuotation);
  messages.boxes.clear();
  EXPECT_EQ(ConvertQuoteToOrder(doc, {true, "01", "SO"}, rec, nullptr), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgOrderNumberExists});
  EXPECT_EQ(tablesState({"OESO", "OESOIT", "STLOC"}), before);
}

// --- Printing -------------------------------------------------------------

TEST_F(OeDocTest, TheTemplatesPrintTheDocumentInBothLanguages) {
  onCustomer("C001");
  f4assign(GetFldARMAS(db)->taxid, "0105556012341");
  ASSERT_EQ(d4write(db.ARMAS_data, d4recNo(db.ARMAS_data), 0), 0);
  // The lines come to 300, 2 x 50 less 10% = 90, and 20, together 410.00. VAT added at 7% is
  // 28.70, which makes the 438.70 looked for below.
  enter(kOeQuotation, "QT0000001", {{"A1", "01", 3, 1, 100}, {"B2", "01", 2, 1, 50, "10%"}, {"A1", "02", 1, 1, 20}}, 30,
        "2");
  // 4 x 25 = 100.00 with the VAT included, so the VAT printed is 100 x 7 / 107 = 6.54.
  enter(kOeSalesOrder, "SO0000001", {{"B2", "01", 4, 1, 25}}, 15, "1");
  SetReportPathVariables(data(), program + "/SECURE");
  const RwtCallback* global = GlobalReportCallbacks;
  GlobalReportCallbacks = kSharedReportCallbacks;
  struct Case {
    const char* lang;
    const char* file;
    // Texts that must appear somewhere in the output. Where they stand on the page is not checked.
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"ENG", "OESO.RL", {"SALES ORDER", "SO0000001", "Credit Days  15", "100.00", "6.54"}},
      {"THAI", "OESO.RL", {Cp874("ใบสั่งขาย"), "SO0000001", "100.00"}},
      {"ENG", "OEQT.RL", {"QUOTATION", "QT0000001", "Valid for  30 days", "0105556012341", "A1", "B2", "90.00", "410.00", "438.70"}},
      {"THAI", "OEQT.RL", {Cp874("ใบเสนอราคา"), "QT0000001", Cp874("ยืนราคา  30 วัน"), "438.70"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.file);
    const std::string path = program + "/" + c.lang + "-" + c.file;
    // The template is converted to code page 874 before it is run. The Thai texts expected go
    // through the same conversion, so the bytes in the output can be compared directly.
    WriteFile(path, Cp874(ReadFile(std::string(QV_SOURCE_DIR) + "/resources/lang/" + c.lang + "/" + c.file)));
    const std::string out = data() + "/OUT.TXT";
    auto report = std::make_unique<CRwtReport>(&db, nullptr, nullptr, kOePrintCallbacks);
    report->ForceOutputFile(out, 0);
    ASSERT_EQ(report->RunTemplate(path.c_str(), 0, 0), 0);
    const std::string text = ReadFile(out);
    for (const std::string& s : c.shown) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  }
  GlobalReportCallbacks = global;
}

// --- All or nothing ---------------------------------------------------------

// Only a quotation converts to an order; the commands both kinds of order
// have run from the shared table above. The n-th write of the conversion
// fails, for every n it makes: the tables stay as they were and the back
// orders match the lines; then a kill at every write leaves them before or
// after.
class OeSaveTest : public OeFixture {
 protected:
  std::string state() { return tablesState({"OESO", "OESOIT", "STLOC", "STMAS", "ARTRNRM"}); }
  // Hands the shared helper the tables to compare and a check that the back orders still match the
  // lines. The helper's argument to that check is not needed here.
  void expectEveryFailurePutBack(const std::function<int()>& call, int minWrites) {
    ExpectEveryFailedWritePutBack(call, minWrites, [this] { return state(); },
                                  [this](int) { expectBackOrdersMatchLines(); });
  }
};

TEST_F(OeSaveTest, AConversionIsWhollyDoneOrNotAtAll) {
  enter(kOeQuotation, "QT0000001", {{"A1", "01", 10, 2, 50}, {"B2", "02", 4, 1, 10}});
  appendRecord(data() + "/ARTRNRM.DBF", {{"DOCNUM", "QT0000001"}, {"REMARK", "x"}});
  // Run again for every write that is made to fail, so it selects the quotation and fills the
  // header buffer afresh each time instead of relying on what the last try left.
  auto convert = [this] {
    onOe("QT0000001");
    const long rec = d4recNo(db.OESO_data);
    f4assign(GetFldOESO(db)->lnknum, "QT0000001");
    f4assign(GetFldOESO(db)->sonum, "SO0000050");
    OeDoc doc = docOf(kOeQuotation);
    return ConvertQuoteToOrder(doc, {true, "01", "SO"}, rec, nullptr);
  };
  expectEveryFailurePutBack(convert, 6);
}

TEST_F(OeSaveTest, AKilledConversionLeavesTheTablesBeforeOrAfter) {
  // An order that takes no part in the conversion, so that there are back orders on file which
  // must come through each kill unchanged.
  enter(kOeSalesOrder, "SO0000001", {{"A1", "01", 10, 2, 50}, {"B2", "02", 4, 1, 10}});
  enter(kOeQuotation, "QT0000001", {{"A1", "02", 3, 1, 50}});
  auto state = [this] { return tablesState({"OESO", "OESOIT", "STLOC", "STMAS", "ARTRNRM"}); };
  auto reopen = [this] { openStock(); openOe(); };
  ExpectKilledAtEveryWriteBeforeOrAfter(
      *this, state, reopen,
      [this] {
        onOe("QT0000001");
        const long rec = d4recNo(db.OESO_data);
        f4assign(GetFldOESO(db)->lnknum, "QT0000001");
        f4assign(GetFldOESO(db)->sonum, "SO0000060");
        OeDoc doc = docOf(kOeQuotation);
        // Here the quotation is not kept, while the failing-write test above keeps it. Between
        // them both ways of converting are covered.
        return ConvertQuoteToOrder(doc, {false, "01", "SO"}, rec, nullptr);
      },
      3);
  // The company data is opened again before the tables, so that the last check reads what is
  // really on file after the kills.
  ASSERT_EQ(OpenCompanyData(&db), 0);
  reopen();
  expectBackOrdersMatchLines();
}

// --- The invariant over random sequences ------------------------------------

TEST_F(OeDocTest, RandomSequencesKeepTheBackOrdersEqualToTheOpenOrderLines) {
  // A fixed seed repeats the same run each time, so a failing step can be found again. The
  // standard fixes the numbers of mt19937 but not those of its distributions, which is why pick
  // takes a plain remainder.
  std::mt19937 rng(4711);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* items[] = {"A1", "B2"};
  const char* locs[] = {"01", "02"};
  std::vector<std::string> orders, quotes;
  int next = 0, invoices = 0;
  // Gives the record number of a random line still in use, or 0 if there is none, which works
  // because record numbers start at 1. It walks the lines in key order until the number changes,
  // leaving out deleted lines and those renumbered with "@". It moves the current line, so callers
  // go to the record themselves.
  auto anyLine = [&](const std::string& number) -> long {
    std::vector<long> recs;
    SelectOESOIT1(db);
    for (int rc = d4seek(db.OESOIT_data, PadText(number, 12).c_str()); rc == 0 && !d4eof(db.OESOIT_data);
         rc = d4skip(db.OESOIT_data, 1)) {
      if (Trimmed(f4str(GetFldOESOIT(db)->sonum)) != number) break;
      if (!d4deleted(db.OESOIT_data) && f4str(GetFldOESOIT(db)->seqnum)[0] != '@') recs.push_back(d4recNo(db.OESOIT_data));
    }
    return recs.empty() ? 0 : recs[static_cast<size_t>(pick(static_cast<int>(recs.size())))];
  };
  for (int step = 0; step < 120; ++step) {
    const int op = pick(9);
    SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
    // An answer queued for a message box that never came up would otherwise be taken by a box of a
    // later step.
    messages.answers.clear();
    // Documents are made until there is at least one of each kind. The picks below need this,
    // since choosing from an empty list would take a remainder by zero.
    if (op == 0 || orders.empty() || quotes.empty()) {
      const bool quote = pick(2) == 1;
      const std::string number = std::string(quote ? "QT" : "SO") + std::to_string(1000000 + ++next);
      std::vector<OeLineSpec> lines;
      for (int i = pick(3) + 1; i > 0; --i)
        lines.push_back({items[pick(2)], locs[pick(2)], double(pick(9) + 1), double(pick(3) + 1), 10});
      enter(quote ? kOeQuotation : kOeSalesOrder, number, lines);
      (quote ? quotes : orders).push_back(number);
      // Skips the checks at the end of the loop. What was entered is covered by the checks of the
      // next step that reaches them.
      continue;
    }
    const std::string order = orders[static_cast<size_t>(pick(static_cast<int>(orders.size())))];
    const std::string quote = quotes[static_cast<size_t>(pick(static_cast<int>(quotes.size())))];
    const bool onQuote = pick(4) == 0;
    const std::string number = onQuote ? quote : order;
    OeDoc doc = docOf(onQuote ? kOeQuotation : kOeSalesOrder);
    onOe(number);
    // Read now, while the document is current, because some of the operations select other records
    // before they need it.
    const char status = f4str(GetFldOESO(db)->docstat)[0];
    switch (op) {
      case 1: {  // add a line
        if (status == 'C') break;
        addLine(doc, {items[pick(2)], locs[pick(2)], double(pick(9) + 1), double(pick(3) + 1), 10});
        EndOeLines(doc);
        break;
      }
      case 2: {  // edit a line
        const long rec = anyLine(number);
        if (rec == 0) break;
        d4go(db.OESOIT_data, rec);
        // The line has to be remembered before the edit. The factor changes too, so the old back
        // orders must come out at the old factor and the new ones go in at the new one.
        RememberOeLine(doc);
        f4assignDouble(GetFldOESOIT(db)->ordqty, pick(12) + 1);
        // Up to 2 may be cancelled even when only 1 is ordered, so lines with more cancelled than
        // ordered also have to keep the back orders in step.
        f4assignDouble(GetFldOESOIT(db)->canqty, pick(3));
        f4assignDouble(GetFldOESOIT(db)->tfactor, pick(3) + 1);
        ChangeOeLine(doc);
        EndOeLines(doc);
        break;
      }
      case 3: {  // delete a line
        const long rec = anyLine(number);
        if (rec == 0) break;
        d4go(db.OESOIT_data, rec);
        RemoveOeLine(doc);
        EndOeLines(doc);
        break;
      }
      case 4:
        // Either answer is possible if the cancellation asks, and the back orders must match the
        // lines whether it goes ahead or is turned down.
        messages.answers.push_back(pick(2) ? kButtonOk : kButtonCancel);
        CancelOeDocument(doc, 0);
        break;
      case 5:
        if (!onQuote) CancelOeBackOrder(doc, "R1", "20260215", 0);
        break;
      case 6:
        AutoAdjustBackOrder(doc);
        break;
      case 7: {  // convert a quotation
        onOe(quote);
        const char qs = f4str(GetFldOESO(db)->docstat)[0];
        // Only a quotation with status "N" or "M" is converted. Any other is left alone for this
        // step.
        if (qs != 'N' && qs != 'M') break;
        const long rec = d4recNo(db.OESO_data);
        f4assign(GetFldOESO(db)->lnknum, quote.c_str());
        f4assign(GetFldOESO(db)->sonum, "SO**NEW** ");
        OeDoc q = docOf(kOeQuotation);
        std::string made;
        const bool keep = pick(2) == 1;
        if (ConvertQuoteToOrder(q, {keep, locs[pick(2)], "SO"}, rec, &made) == 1) {
          // Trimmed because anyLine compares with a trimmed number and would find no lines for a
          // padded one.
          orders.push_back(Trimmed(made));
          // A quotation that was not kept is gone from the file and must not be picked again. The
          // name here is a copy, so erasing the list's entry does not disturb it.
          if (!keep) quotes.erase(std::find(quotes.begin(), quotes.end(), quote));
        }
        break;
      }
      case 8: {  // invoice part of an order, or take an invoice line back
        if (onQuote) break;
        if (invoices > 0 && pick(2) == 0) {
          SelectSTCRD3(db);
          const std::string inv = "IV" + std::to_string(1000000 + pick(invoices) + 1);
          // The invoice picked may have had its line taken back in an earlier step, in which case
          // there is nothing to do.
          if (d4seek(db.STCRD_data, PadText(inv, 12).c_str()) != 0 || d4deleted(db.STCRD_data)) break;
          SelectARTRN1(db);
          ASSERT_EQ(d4seek(db.ARTRN_data, PadText(inv, 12).c_str()), 0);
          ArPosting p;
          ArDocSnapshot image;
          p.db = &db;
          p.image = &image;
          p.kind = kArCreditSale;
          SelectSTCRD3(db);
          // RemoveArSalesLine is given no line and works on the current records, so the invoice's
          // header and its card line both have to be selected before it is called.
          d4seek(db.STCRD_data, PadText(inv, 12).c_str());
          RemoveArSalesLine(p);
          break;
        }
        const long rec = anyLine(number);
        if (rec == 0 || status == 'C') break;
        d4go(db.OESOIT_data, rec);
        const double open = f4double(GetFldOESOIT(db)->remqty);
        if (open < 1) break;
        const std::string inv = "IV" + std::to_string(1000000 + ++invoices);
        // The invoice header names the order in SONUM and has to exist and be current before lines
        // are picked into it.
        append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", inv}, {"DOCDAT", "20260214"}, {"CUSCOD", "C001"},
                               {"SONUM", number}, {"FLGVAT", "0"}, {"DOCSTAT", "N"}});
        SelectARTRN1(db);
        ASSERT_EQ(d4seek(db.ARTRN_data, PadText(inv, 12).c_str()), 0);
        onOe(number);
        ArPosting p;
        ArDocSnapshot image;
        p.db = &db;
        p.image = &image;
        p.kind = kArCreditSale;
        const std::string loc = Trimmed(f4str(GetFldOESOIT(db)->loccod));
        // Invoices a little more than half of what is open, and at least 1: 5 open gives 3, 2
        // gives 2 and 1 gives 1. Orders thus become partly as well as fully delivered in the
        // course of the run.
        WritePickedOrderLines(p, {{rec, std::floor(open / 2) + 1 > open ? open : std::floor(open / 2) + 1, 10, "", loc,
                                   false}});
        break;
      }
      default:
        break;
    }
    expectBackOrdersMatchLines();
    expectLinesAddUp();
    // Stops at the first step that breaks the rule. Later steps would only repeat the failure,
    // while the trace names the step and operation that caused it.
    if (HasFailure()) return;
  }
  // The repair run rebuilds exactly what the events kept.
  const auto kept = storedBackOrders({"A1", "B2"}, {"01", "02"});
  for (const char* item : items) ASSERT_EQ(RecalcItemOrderQuantities(&db, PadText(item, 20).c_str()), 0);
  const auto rebuilt = storedBackOrders({"A1", "B2"}, {"01", "02"});
  // The stored figures are the sum of many small moves and the rebuilt ones are worked out in one
  // go, so a slightly wider tolerance allows for rounding.
  for (const auto& [key, value] : kept) EXPECT_NEAR(rebuilt.at(key), value, 1e-4) << key;
}

}  // namespace
}  // namespace qvtest
