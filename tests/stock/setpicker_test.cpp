// The set-component pickers driven through their key callback as the list
// would: proposed quantities, the priced flag, F5 and F6, the line's stock
// or order-quantity step with its failure, the set rows left untouched, and
// the stock check of the sales details screen.
#include "stock/setpicker.h"

#include "forms/screendef.h"
#include "stock_fixture.h"
#include "qvtable_aptrn.h"
#include "qvtable_artrn.h"
#include "qvtable_isfld.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"

namespace qvtest {
namespace {

// Gives the pickers a form to be called with; SetUp points its db at the fixture's tables, and the
// callbacks of the details screen receive the same object.
class PickerForm : public FormScreen {};

// The step is installed as a plain function pointer and can't capture the fixture, so its scripted
// result and its call log are globals that SetUp resets for each test.
int g_stepResult = 0;
std::vector<int> g_stepModes;
// Stands in for the stock or order step of a line. It logs the mode of each call and fails on
// request in mode 1; other modes answer 0, so a scripted failure does not also break whatever the
// picker calls afterwards.
int ScriptedStep(FormScreen*, int mode, int) {
  g_stepModes.push_back(mode);
  return mode == 1 ? g_stepResult : 0;
}

class SetPickerTest : public StockFixture {
 public:
  // Builds set S from 2 X at 30 and 1 Y at 40, the numbers from which the expected quantities and
  // amounts below are worked out. The scripted step goes in for both receivables and payables, so
  // the tests decide whether a line's stock step succeeds.
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany({{"CHKNEGLEV", "1"}, {"ST_LT_REOP", "Y"}});
    for (DATA4* d : {UseARTRN(db), UseAPTRN(db), UseOESO(db), UseOESOIT(db), UsePOPR(db), UsePOPRIT(db),
                     UseISFLD(db), UseSTMIN(db)})
      ASSERT_NE(d, nullptr);
    form.db = &db;
    g_stepResult = 0;
    g_stepModes.clear();
    SetArStockLineStep(&ScriptedStep);
    SetApStockLineStep(&ScriptedStep);
    addItem("X", "AVG", {{"STKDES", "Thai X"}, {"STKDES2", "Part X"}, {"QUCOD", "EA"}});
    addItem("Y", "AVG", {{"STKDES2", "Part Y"}, {"QUCOD", "EA"}});
    addItem("S", "AVG", {{"STKTYP", "2"}});
    append(db.STBOM_data, {{"PSTKCOD", "S"}, {"SEQNUM", "  1"}, {"STKCOD", "X"}, {"BOMQTY", "2"}, {"SELLPR", "30"}});
    // The record number is taken right after the append, while the new row is still current; the
    // steps later use it to put the list on this row.
    rowX = d4recNo(db.STBOM_data);
    append(db.STBOM_data, {{"PSTKCOD", "S"}, {"SEQNUM", "  2"}, {"STKCOD", "Y"}, {"BOMQTY", "1"}, {"SELLPR", "40"}});
    rowY = d4recNo(db.STBOM_data);
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/RIVOZUVE.LU", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::ofstream(program + "/THAI/RIVOZUVE.LU", std::ios::binary) << text.str();
    // Cleared last, so that a test comparing message numbers sees just the boxes it caused itself.
    messages.boxes.clear();
  }
  // The hooks outlive a test, and the runners hold references to this fixture and to locals of
  // run(), so they are taken out before the fixture goes away.
  void TearDown() override {
    SetArStockLineStep(nullptr);
    SetApStockLineStep(nullptr);
    SetSetPickerListRunner(nullptr);
    SetSetPickerDetailsRunner(nullptr);
    StockFixture::TearDown();
  }

  // A sales document with its set line of 3 sets.
  void salesDocument(const std::string& table = "ARTRN") {
    // NXTSEQ equals the set line's own sequence, so the first component added gets "  2". The
    // total starts at 100, which lets a test tell an untouched total from one that has grown.
    append(table == "ARTRN" ? db.ARTRN_data : db.APTRN_data,
           {{"DOCNUM", "IV0000001"}, {"DOCDAT", "20260310"}, {table == "ARTRN" ? "CUSCOD" : "SUPCOD", "C1"},
            {"NXTSEQ", "  1"}, {"AMOUNT", "100"}});
    // Discount, department and SETREF are filled so that the component lines can be checked for
    // taking them over from the set line.
    append(db.STCRD_data, {{"STKCOD", "S"}, {"LOCCOD", "01"}, {"DOCNUM", "IV0000001"}, {"SEQNUM", "  1"},
                           {"TRNQTY", "3"}, {"TFACTOR", "1"}, {"DISC", "10%"}, {"DEPCOD", "D1"},
                           {"SETREF", "SETREF-1"}});
  }

  // The list as the user works it: Enter on rows (the details confirmed or
  // not), then F5 and F6.
  struct Step {
    int key;
    long row;  // the row the list stands on
    // Position of the row among the chosen rows, -1 when it is not chosen; Enter on a row with 0
    // here drops it instead of opening the details.
    int index;
    int count;
  };
  // Installs a list runner that plays the steps through the picker's own key callback, then calls
  // the picker of the kind. Returns the callback's answer per step, in order. The runners capture
  // the parameters and results by reference and stay installed after the return, so a picker must
  // not be started outside run() without replacing them.
  std::vector<int> run(SetPickerKind kind, const std::vector<Step>& steps, int priced) {
    std::vector<int> results;
    SetSetPickerListRunner([&](FormScreen* f, LookupDesc&, SetPickerNotify notify, SetPickerEntry*, int) {
      for (const Step& s : steps) {
        // Row 0 leaves the record where it is, for the keys that work on the chosen rows or the
        // whole set rather than on the current one.
        if (s.row > 0) d4go(db.STBOM_data, s.row);
        results.push_back(notify(f, s.key, s.index, s.count));
      }
      return 1;
    });
    // Takes a snapshot at the moment the details screen would open, because the working values in
    // the STBOM and OESOIT records are gone or changed by the time the picker returns.
    SetSetPickerDetailsRunner([&](FormScreen*, const char* screen, int dialog, const CallbackEntry* callbacks) {
      details.push_back({screen, dialog, callbacks != nullptr,
                         f4double(d4field(db.STBOM_data, "COSTPR")), f4double(d4field(db.STBOM_data, "SELLPR")),
                         Trimmed(f4str(d4field(db.OESOIT_data, "STKDES")))});
      return detailsAnswer;
    });
    FieldDesc desc;
    int r = 0;
    switch (kind) {
      case SetPickerKind::Sales: r = PickArSetComponents(&form, &desc, priced); break;
      case SetPickerKind::SalesOrder: r = PickSoSetComponents(&form, &desc, priced); break;
      // The purchase order picker has no priced flag, so the priced argument has no effect for
      // this kind.
      case SetPickerKind::PurchaseOrder: r = PickPoSetComponents(&form, &desc); break;
      case SetPickerKind::Payables: r = PickApSetComponents(&form, &desc, priced); break;
    }
    EXPECT_EQ(r, 1);
    return results;
  }

  struct Line {
    std::string item, seq;
    double qty, price, amount;
    // Compares the doubles exactly, which holds here because the expected quantities, prices and
    // amounts are whole numbers.
    bool operator==(const Line&) const = default;
  };
  // Reads the component lines of a document through an engine of its own, so it sees what was
  // written to the file and not the picker's record buffer. The line of set S is left out, and the
  // sequence keeps its leading blanks.
  std::vector<Line> cardLines(const std::string& doc) {
    std::vector<Line> out;
    Writer w;
    DATA4* d = w.open(data() + "/STCRD.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d) || Trimmed(f4str(d4field(d, "DOCNUM"))) != doc) continue;
      if (Trimmed(f4str(d4field(d, "STKCOD"))) == "S") continue;
      out.push_back({Trimmed(f4str(d4field(d, "STKCOD"))), f4str(d4field(d, "SEQNUM")),
                     f4double(d4field(d, "TRNQTY")), f4double(d4field(d, "UNITPR")),
                     f4double(d4field(d, "TRNVAL"))});
    }
    return out;
  }

  struct Details {
    std::string screen;
    int dialog;
    bool callbacks;
    // Read from COSTPR and SELLPR of the current STBOM row, which the picker borrows to hold the
    // proposed quantity and price while the details are open.
    double qtyHolder, priceHolder;
    std::string description;
  };
  PickerForm form;
  long rowX = 0, rowY = 0;
  // What the details screen answers: 1 confirms the row, 0 cancels it.
  int detailsAnswer = 1;
  std::vector<Details> details;
};

TEST_F(SetPickerTest, SalesPickerProposesAddsAndTotals) {
  salesDocument();
  // Taken before the run because the picker changes values in the STBOM record buffer; comparing
  // afterwards proves that none of them reached the table.
  const std::string setRows = tablesState({"STBOM"});
  const auto results = run(SetPickerKind::Sales,
                           {{kPickerEnter, rowX, -1, 0},
                            {kPickerShowRow, rowX, 0, 1},
                            {kPickerAddWholeSet, 0, -1, 1},
                            {kPickerAddSelected, 0, -1, 1}},
                           1);
  EXPECT_EQ(results, (std::vector<int>{1, 1, 1, 1}));
  // 3 sets × 2 = 6 proposed; the priced set gives the component no price;
  // the sales details run on dialog 2515 with their callbacks.
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].screen, "ARBOMMK");
  EXPECT_EQ(details[0].dialog, 2515);
  EXPECT_TRUE(details[0].callbacks);
  EXPECT_DOUBLE_EQ(details[0].qtyHolder, 6);
  EXPECT_DOUBLE_EQ(details[0].priceHolder, 0);
  // F6 the whole set, then F5 the chosen row once more.
  EXPECT_EQ(cardLines("IV0000001"), (std::vector<Line>{{"X", "  2", 6, 0, 0}, {"Y", "  3", 3, 0, 0},
                                                       {"X", "  4", 6, 0, 0}}));
  // One call in mode 1 for each of the three added lines, and none in another mode when the step
  // succeeds.
  EXPECT_EQ(g_stepModes, (std::vector<int>{1, 1, 1}));
  // F6 asks for confirmation once for the whole set; F5 adds its row without a question.
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgAddWholeSet});
  // The components of a priced set carry no amount, so the document total stays at its starting
  // 100.
  EXPECT_DOUBLE_EQ(f4double(d4field(db.ARTRN_data, "AMOUNT")), 100);
  // The set's rows as they were, the working record never written.
  EXPECT_EQ(tablesState({"STBOM"}), setRows);
  EXPECT_EQ(tablesState({"OESOIT"}), "");
}

TEST_F(SetPickerTest, UnpricedLinesCarryTheRowPriceAndTheSetDiscount) {
  salesDocument("APTRN");
  run(SetPickerKind::Payables, {{kPickerAddWholeSet, 0, -1, 0}}, 0);
  // X: 6 × 30 = 180 less 10 % = 162; Y: 3 × 40 = 120 less 10 % = 108.
  EXPECT_EQ(cardLines("IV0000001"), (std::vector<Line>{{"X", "  2", 6, 30, 162}, {"Y", "  3", 3, 40, 108}}));
  // With the flag off the components bring their own amounts, and the header total grows by the
  // discounted ones: 100 + 162 + 108 = 370.
  EXPECT_DOUBLE_EQ(f4double(d4field(db.APTRN_data, "AMOUNT")), 100 + 162 + 108);
  Writer w;
  DATA4* d = w.open(data() + "/STCRD.DBF");
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (Trimmed(f4str(d4field(d, "STKCOD"))) != "X") continue;
    EXPECT_EQ(std::string(f4str(d4field(d, "POSOPR"))), "0");
    EXPECT_EQ(Trimmed(f4str(d4field(d, "SETREF"))), "SETREF-1");
    EXPECT_EQ(Trimmed(f4str(d4field(d, "DEPCOD"))), "D1");
    // The line takes its PEOPLE from the supplier code in the document header, not from the set
    // line.
    EXPECT_EQ(Trimmed(f4str(d4field(d, "PEOPLE"))), "C1");
    EXPECT_EQ(Trimmed(f4str(d4field(d, "STKDES"))), "Thai X");
    EXPECT_EQ(Trimmed(f4str(d4field(d, "TQUCOD"))), "EA");
  }
}

TEST_F(SetPickerTest, AFailedStockStepLeavesNoLineAndNoTotal) {
  salesDocument();
  const std::string before = tablesState({"STCRD", "STBOM", "STMAS", "STLOC"});
  // Makes mode 1 fail, after which neither the line nor any change to the item, location or set
  // tables may remain.
  g_stepResult = -1;
  run(SetPickerKind::Sales, {{kPickerAddWholeSet, 0, -1, 0}}, 0);
  EXPECT_EQ(tablesState({"STCRD", "STBOM", "STMAS", "STLOC"}), before);
  EXPECT_DOUBLE_EQ(f4double(d4field(db.ARTRN_data, "AMOUNT")), 100);
  // Without a stock step installed nothing is added either.
  SetArStockLineStep(nullptr);
  run(SetPickerKind::Sales, {{kPickerAddWholeSet, 0, -1, 0}}, 0);
  EXPECT_EQ(tablesState({"STCRD", "STBOM", "STMAS", "STLOC"}), before);
}

TEST_F(SetPickerTest, OrderTwinsCountTheirQuantities) {
  append(db.POPR_data, {{"RECTYP", "0"}, {"PONUM", "PO0000001"}, {"RCVDAT", "20260320"}, {"SUPCOD", "V1"},
                        {"DEPCOD", "D2"}, {"AMOUNT", "0"}});
  append(db.POPRIT_data, {{"PONUM", "PO0000001"}, {"SEQNUM", "  1"}, {"STKCOD", "S"}, {"LOCCOD", "01"},
                          {"ORDQTY", "2"}, {"TFACTOR", "1"}});
  detailsAnswer = 0;  // a cancelled details screen chooses nothing
  // The cancelled row answers 0 and F6 still adds both components. The order line has 2 sets, so X
  // gets 2 × 2 = 4 and Y gets 2 × 1 = 2, in the item totals and at the location alike.
  const auto results = run(SetPickerKind::PurchaseOrder,
                           {{kPickerEnter, rowY, -1, 0}, {kPickerAddWholeSet, 0, -1, 0}}, 0);
  EXPECT_EQ(results, (std::vector<int>{0, 1}));
  EXPECT_EQ(details[0].screen, "POBOMMK");
  EXPECT_DOUBLE_EQ(itemFields("X", {"TOTREO"})["TOTREO"], 4);
  EXPECT_DOUBLE_EQ(itemFields("Y", {"TOTREO"})["TOTREO"], 2);
  EXPECT_DOUBLE_EQ(locField("X", "01", "LOCREO"), 4);
  EXPECT_DOUBLE_EQ(f4double(d4field(db.POPR_data, "AMOUNT")), 4 * 30 + 2 * 40);
  // A quotation's lines never count as back orders.
  append(db.OESO_data, {{"RECTYP", "5"}, {"SONUM", "QT0000001"}, {"SODAT", "20260310"}, {"CUSCOD", "C1"}});
  // One set would put 2 of X into TOTRES if record type 5 were counted like an order.
  append(db.OESOIT_data, {{"RECTYP", "5"}, {"SONUM", "QT0000001"}, {"SEQNUM", "  1"}, {"STKCOD", "S"},
                          {"LOCCOD", "01"}, {"ORDQTY", "1"}, {"TFACTOR", "1"}});
  run(SetPickerKind::SalesOrder, {{kPickerAddWholeSet, 0, -1, 0}}, 1);
  EXPECT_DOUBLE_EQ(itemFields("X", {"TOTRES"})["TOTRES"], 0);
}

TEST_F(SetPickerTest, EnterOnAChosenRowDropsIt) {
  salesDocument();
  // Index 0 with a count of 1 says that X is already chosen, so Enter takes it out again. The
  // details screen must not open for that, and no line is written.
  const auto results = run(SetPickerKind::Sales, {{kPickerEnter, rowX, 0, 1}, {kPickerShowRow, rowX, -1, 0}}, 1);
  EXPECT_EQ(results, (std::vector<int>{1, 1}));
  EXPECT_TRUE(details.empty());
  EXPECT_TRUE(cardLines("IV0000001").empty());
}

// Item X has 10 at the location, 8 of them reserved, and the line's factor is 2. A quantity of 6
// needs 12, more than the balance, so the item's policy decides. A quantity of 4 needs 8, which is
// there but cuts into the reserved stock, so it passes with a warning. A quantity of 1 needs 2,
// exactly what is free, and passes silently.
TEST_F(SetPickerTest, StockCheckOfTheDetailsQuantity) {
  append(db.ARTRN_data, {{"DOCNUM", "IV0000001"}, {"DOCDAT", "20260310"}});
  SelectSTLOC1(db);
  ASSERT_EQ(d4seek(db.STLOC_data, (PadText("X", 20) + PadText("01", 4)).c_str()), 0);
  f4assignDouble(d4field(db.STLOC_data, "LOCBAL"), 10);
  f4assignDouble(d4field(db.STLOC_data, "LOCRES"), 8);
  ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0), 0);
  // The check takes item, location and factor from the OESOIT working record, so it is filled in
  // the buffer without being appended.
  d4blank(db.OESOIT_data);
  f4assign(d4field(db.OESOIT_data, "STKCOD"), "X");
  f4assign(d4field(db.OESOIT_data, "LOCCOD"), "01");
  f4assignDouble(d4field(db.OESOIT_data, "TFACTOR"), 2);
  struct Case {
    const char* policy;
    const char* qty;
    // Buttons pressed in the message boxes, in order; empty where the box offers no choice that
    // matters to the result.
    std::deque<int> answers;
    int result;
    std::vector<int> boxes;
  };
  for (const Case& c : {Case{"N", "6", {}, 0, {kMsgShortageRefused}}, Case{"A", "6", {kButtonCancel}, 0, {kMsgShortageAuthorize}},
                        Case{"A", "6", {1}, 1, {kMsgShortageAuthorize}}, Case{"Y", "6", {}, 1, {kMsgStockShortage}},
                        Case{"N", "1", {}, 1, {}}, Case{"N", "4", {}, 1, {kMsgBackOrdersTakeIt}}}) {
    SCOPED_TRACE(std::string(c.policy) + " " + c.qty);
    SelectSTMAS1(db);
    ASSERT_EQ(d4seek(db.STMAS_data, PadText("X", 20).c_str()), 0);
    f4assign(d4field(db.STMAS_data, "NEGALLOW"), c.policy);
    ASSERT_EQ(d4write(db.STMAS_data, d4recNo(db.STMAS_data), 0), 0);
    messages.boxes.clear();
    messages.answers = c.answers;
    std::string text = c.qty;
    CallbackCall call;
    // The call holds a pointer to the typed text, so the string has to live until the callback has
    // returned.
    call.text = &text;
    call.form = &form;
    EXPECT_EQ(v_chkreoder(call), c.result);
    EXPECT_EQ(messages.numbers(), c.boxes);
  }
}

// With 10 in stock and a minimum of 9, taking 1 leaves exactly 9 and gives no warning, while
// taking 2 leaves 8 and does. The warning does not refuse the quantity: the result is 1 both
// times.
TEST_F(SetPickerTest, ReorderWarningWhenWhatIsLeftFallsBelowTheMinimum) {
  // Makes sure that ISFLD has a record and stands on it before the check runs.
  if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {});
  d4top(db.ISFLD_data);
  append(db.ARTRN_data, {{"DOCNUM", "IV0000001"}, {"DOCDAT", "20260310"}});
  append(db.STMIN_data, {{"STKCOD", "X"}, {"LOCCOD", "01"}, {"BEGDAY", "01/01"}, {"MINQTY", "9"}});
  SelectSTLOC1(db);
  ASSERT_EQ(d4seek(db.STLOC_data, (PadText("X", 20) + PadText("01", 4)).c_str()), 0);
  f4assignDouble(d4field(db.STLOC_data, "LOCBAL"), 10);
  ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0), 0);
  d4blank(db.OESOIT_data);
  f4assign(d4field(db.OESOIT_data, "STKCOD"), "X");
  f4assign(d4field(db.OESOIT_data, "LOCCOD"), "01");
  f4assignDouble(d4field(db.OESOIT_data, "TFACTOR"), 1);
  for (const auto& [qty, boxes] : std::vector<std::pair<std::string, std::vector<int>>>{
           {"1", {}}, {"2", {kMsgBelowReorderLevel}}}) {
    messages.boxes.clear();
    std::string text = qty;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    EXPECT_EQ(v_chkreoder(call), 1);
    EXPECT_EQ(messages.numbers(), boxes) << qty;
  }
}

}  // namespace
}  // namespace qvtest
