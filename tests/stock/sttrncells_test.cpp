// The cells of a stock document's lines called as the grid calls them: the
// quantity's on-hand check under each negative-stock policy and stock-check
// mode, the reorder warnings, the price of the line's unit, the entry
// checks, the reference line and value of a cost adjustment, and the
// document totals from its lines.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/runno.h"
#include "forms/screendef.h"
#include "qvtable_artrn.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "qvtable_sttrn.h"
#include "stock/stockio.h"
#include "stock/sttrncells.h"
#include "stock/sttrnpost.h"
#include "stock_fixture.h"

namespace qvtest {
namespace {

class CellForm : public FormScreen, public StockDocumentCellHost {
 public:
  int GridRowEditState(const FieldDesc&) const override { return state; }
  int GetLastKey() const override { return key; }
  StockDocumentPosting& CellPosting() override { return posting; }
  int RunUnitSubScreen() override {
    ++unitScreens;
    return unitAnswer;
  }
  StockDocumentPosting posting;
  int state = 1, key = 13, unitScreens = 0, unitAnswer = 1;
};

class SttrnCellsTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany({{"CHKNEGLEV", "1"}});
    ASSERT_NE(UseSTTRN(db), nullptr);
    ASSERT_NE(UseISFLD(db), nullptr);
    ASSERT_NE(UseSTMIN(db), nullptr);
    ASSERT_NE(UseISTAB(db), nullptr);
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {});
    d4top(db.ISFLD_data);
    form.db = &db;
    form.posting.db = &db;
  }

  // A company switch changed and the company read again.
  void setting(const char* name, const std::string& value) {
    {
      Writer w;
      DATA4* d = w.open(data() + "/ISINFO.DBF");
      ASSERT_NE(d, nullptr);
      d4top(d);
      f4assign(d4field(d, name), value.c_str());
      ASSERT_EQ(d4write(d, 1, 0), 0);
    }
    ASSERT_EQ(OpenCompanyData(&db), 0);
  }
  void document(const std::string& doc, char kind, const std::string& date = "20260310") {
    append(db.STTRN_data, {{"DOCNUM", doc}, {"DOCDAT", date}, {"POSOPR", std::string(1, kind)},
                           {"LOCCOD", "01"}, {"DOCSTAT", "N"}});
    form.posting.kind = kind;
    StartStockDocumentLine(form.posting, false);
  }
  void newLine(const std::string& item, double factor = 1, const std::string& unit = "PC") {
    StartStockDocumentLine(form.posting, false);
    STCRD_FLD* s = GetFldSTCRD(db);
    f4assign(s->stkcod, item.c_str());
    f4assign(s->tqucod, unit.c_str());
    f4assignDouble(s->tfactor, factor);
  }
  int cell(const char* name, const std::string& typed, int state = 1) {
    ScreenCallback f = StockDocumentCell(name);
    EXPECT_NE(f, nullptr) << name;
    if (f == nullptr) return -9;
    form.state = state;
    text = typed;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    call.desc = &desc;
    return f(call);
  }
  void onHand(const std::string& item, double qty) {
    SelectSTLOC1(db);
    ASSERT_EQ(d4seek(db.STLOC_data, (PadText(item, 20) + PadText("01", 4)).c_str()), 0);
    f4assignDouble(d4field(db.STLOC_data, "LOCBAL"), qty);
    ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0), 0);
    SelectSTMAS1(db);
    ASSERT_EQ(d4seek(db.STMAS_data, PadText(item, 20).c_str()), 0);
    f4assignDouble(d4field(db.STMAS_data, "TOTBAL"), qty);
    ASSERT_EQ(d4write(db.STMAS_data, d4recNo(db.STMAS_data), 0), 0);
  }

  CellForm form;
  FieldDesc desc;
  std::string text;
};

// An issue of 5 with 2 on hand: the stock-check mode decides whether it is
// checked, the item's policy what a shortage does; what is on hand or a
// line bringing goods in is never refused.
TEST_F(SttrnCellsTest, TheQuantityIsCheckedAgainstWhatIsOnHand) {
  struct Case {
    const char* mode;
    const char* policy;
    char kind;
    const char* qty;
    std::deque<int> answers;
    int result;
    std::vector<int> boxes;
  };
  const Case cases[] = {
      {"0", "N", '6', "5", {}, 1, {}},
      {"1", "N", '6', "5", {}, 0, {kMsgStockShortageNotAllowed, kMsgStockShortageRefused}},
      {"2", "N", '6', "5", {}, 0, {kMsgStockShortageNotAllowed, kMsgStockShortageRefused}},
      {"1", "A", '6', "5", {kButtonCancel}, 0, {kMsgStockAuthoriseShortage, kMsgStockShortageRefused}},
      {"2", "A", '6', "5", {1}, 1, {kMsgStockAuthoriseShortage}},
      {"1", "Y", '6', "5", {}, 1, {kMsgStockShortagePasses}},
      {"1", "N", '6', "2", {}, 1, {}},
      {"1", "N", '8', "5", {}, 1, {}},
      {"1", "N", '8', "-5", {}, 0, {kMsgStockShortageNotAllowed, kMsgStockShortageRefused}},
      {"1", "N", '4', "5", {}, 0, {kMsgStockShortageNotAllowed, kMsgStockShortageRefused}},
      {"1", "N", '6', "0", {}, 0, {kMsgStockZeroQuantity}},
      {"1", "N", '6', "-1", {}, 0, {kMsgStockZeroQuantity}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string item = "Q" + std::to_string(++n);
    SCOPED_TRACE(item + " mode " + c.mode + " policy " + c.policy + " kind " + c.kind + " qty " + c.qty);
    setting("CHKNEGLEV", c.mode);
    addItem(item, "AVG", {{"NEGALLOW", c.policy}, {"STNPR", "3"}});
    onHand(item, 2);
    document("DC" + std::to_string(n), c.kind);
    newLine(item);
    messages.boxes.clear();
    messages.answers = c.answers;
    EXPECT_EQ(cell("v_trnqty", c.qty), c.result);
    EXPECT_EQ(messages.numbers(), c.boxes);
  }
}

// A quantity that leaves less than the reorder minimum (plus the safety
// stock) warns, with the transfer's own message; it is accepted.
TEST_F(SttrnCellsTest, ReorderWarningAfterTheLine) {
  setting("ST_LT_REOP", "Y");
  addItem("R", "AVG", {{"STNPR", "3"}});
  onHand("R", 10);
  append(db.STMIN_data, {{"STKCOD", "R"}, {"LOCCOD", "01"}, {"BEGDAY", "01/01"}, {"MINQTY", "6"}, {"SAFEQTY", "1"}});
  struct Case {
    char kind;
    const char* qty;
    std::vector<int> boxes;
  };
  for (const Case& c : {Case{'6', "3", {}}, Case{'6', "4", {kMsgReorderAfterLine}},
                        Case{'4', "4", {}}, Case{'8', "-4", {kMsgReorderAfterLine}}}) {
    SCOPED_TRACE(std::string(1, c.kind) + " " + c.qty);
    document("RD0000001", c.kind);
    newLine("R");
    messages.boxes.clear();
    EXPECT_EQ(cell("v_trnqty", c.qty), 1);
    EXPECT_EQ(messages.numbers(), c.boxes);
  }
  // The transfer keeps the goods in the company: only a minimum above what
  // is on hand warns it.
  append(db.STMIN_data, {{"STKCOD", "R"}, {"LOCCOD", "01"}, {"BEGDAY", "02/01"}, {"MINQTY", "12"}});
  document("RD0000002", '4');
  newLine("R");
  messages.boxes.clear();
  EXPECT_EQ(cell("v_trnqty", "1"), 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgReorderAfterTransfer});
}

// The cost price of the line's unit: the base unit's, the second unit's
// times its factor, another unit's only at factor 1. With the unit asked
// for, the sub-screen runs on Enter and its Cancel refuses the quantity.
TEST_F(SttrnCellsTest, PriceOfTheLinesUnitAndTheUnitSubScreen) {
  addItem("U", "AVG", {{"STNPR", "2.5"}, {"CQUCOD", "BX"}, {"CFACTOR", "12"}});
  onHand("U", 100);
  document("UN0000001", '6');
  struct Case {
    const char* unit;
    double factor;
    double price, value;
  };
  for (const Case& c : {Case{"PC", 1, 2.5, 7.5}, Case{"BX", 12, 30, 90}, Case{"KG", 1, 2.5, 7.5},
                        Case{"KG", 6, 0, 0}}) {
    SCOPED_TRACE(c.unit + std::to_string(c.factor));
    newLine("U", c.factor, c.unit);
    EXPECT_EQ(cell("v_trnqty", "3"), 1);
    EXPECT_DOUBLE_EQ(f4double(GetFldSTCRD(db)->unitpr), c.price);
    EXPECT_DOUBLE_EQ(f4double(GetFldSTCRD(db)->trnval), c.value);
  }
  setting("TEDITQU", "Y");
  newLine("U");
  form.unitAnswer = 0;
  EXPECT_EQ(cell("v_trnqty", "3"), 0);
  form.unitAnswer = 1;
  form.key = 27;
  EXPECT_EQ(cell("v_trnqty", "3"), 1);
  EXPECT_EQ(form.unitScreens, 1);
}

// The entry checks of the factor, a negative quantity and the expense
// columns by the item's type and the company's switch.
TEST_F(SttrnCellsTest, EntryChecksOfTheColumns) {
  addItem("S", "AVG");
  addItem("E", "AVG", {{"STKTYP", "5"}});
  document("EC0000001", '8');
  newLine("S");
  EXPECT_EQ(cell("f_expense", ""), 0);
  EXPECT_EQ(cell("f_tfactor", ""), 1);
  f4assignDouble(GetFldSTCRD(db)->trnqty, -2);
  EXPECT_EQ(cell("f_trnqty_neg", ""), 0);
  newLine("E");
  f4assignDouble(GetFldSTCRD(db)->trnqty, -2);
  EXPECT_EQ(cell("f_trnqty_neg", ""), 1);
  EXPECT_EQ(cell("f_expense", ""), 1);
  setting("TEDITFAC", "N");
  EXPECT_EQ(cell("f_tfactor", ""), 0);
  f4assignDouble(GetFldSTCRD(db)->tfactor, 0);
  EXPECT_EQ(cell("f_tfactor", ""), 1);
  // A typed price gives the value; a price of zero changes nothing.
  f4assignDouble(GetFldSTCRD(db)->trnqty, 3);
  EXPECT_EQ(cell("v_unitpr", "1.25"), 1);
  EXPECT_DOUBLE_EQ(f4double(GetFldSTCRD(db)->trnval), 3.75);
  EXPECT_EQ(cell("v_unitpr", "0"), 1);
  EXPECT_DOUBLE_EQ(f4double(GetFldSTCRD(db)->trnval), 3.75);
}

// The reference line of a FIFO item's cost adjustment: a line of the item
// that is not a transfer out, not after the document, not from before the
// next year when the document is in it; an edited row keeps a bad one
// after the message, a new row does not. The value is never zero, and a
// negative one never more than the referenced line has left.
TEST_F(SttrnCellsTest, CostAdjustmentReferenceAndValue) {
  addItem("F", "FIFO");
  ASSERT_EQ(addLine("F", "RR0000001", "20260301", '0', 10, 100), 0);
  ASSERT_EQ(addLine("F", "RR0000002", "20261215", '0', 10, 100), 0);
  struct Case {
    const char* date;
    const char* ref;
    int state;
    int result;
    std::vector<int> boxes;
  };
  const Case cases[] = {
      {"20260310", "RR0000001   001", 1, 1, {}},
      {"20260310", "RR0000009   001", 1, 0, {}},
      {"20260310", "RR0000009   001", 2, 1, {kMsgCostReferenceMissing}},
      {"20260228", "RR0000001   001", 1, 0, {kMsgCostReferenceLater}},
      {"20260228", "RR0000001   001", 2, 1, {kMsgCostReferenceLater}},
      {"20270105", "RR0000001   001", 1, 0, {kMsgCostReferenceLastYear}},
      {"20270105", "RR0000002   001", 1, 0, {kMsgCostReferenceLastYear}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.ref + " " + std::to_string(c.state));
    document("CA000000" + std::to_string(++n), '5', c.date);
    newLine("F");
    messages.boxes.clear();
    EXPECT_EQ(cell("f_rdocnum_ca", ""), 1);
    EXPECT_EQ(cell("v_rdocnum_ca", c.ref, c.state), c.result);
    EXPECT_EQ(messages.numbers(), c.boxes);
  }
  document("CA0000010", '5', "20260310");
  newLine("F");
  ASSERT_EQ(cell("v_rdocnum_ca", "RR0000001   001"), 1);
  messages.boxes.clear();
  EXPECT_EQ(cell("v_trnval5", "0.001"), 0);
  EXPECT_EQ(cell("v_trnval5", "-100.01"), 0);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgCostValueZero, kMsgCostBelowRemaining}));
  EXPECT_EQ(cell("v_trnval5", "-100"), 1);
  EXPECT_EQ(cell("v_trnval5", "250"), 1);
  // An average item takes no reference and any value.
  addItem("V", "AVG");
  newLine("V");
  EXPECT_EQ(cell("f_rdocnum_ca", ""), 0);
  EXPECT_EQ(cell("v_rdocnum_ca", "XX", 1), 1);
  EXPECT_EQ(cell("v_trnval5", "-5000"), 1);
}

// The totals shown in the header: a set line counts nothing, a missing item
// warns once and counts; the line table keeps its record and buffer.
TEST_F(SttrnCellsTest, DocumentTotalsFromItsLines) {
  addItem("A", "AVG");
  addItem("B", "FIFO");
  addItem("S", "AVG", {{"STKTYP", "1"}});
  append(db.STTRN_data, {{"DOCNUM", "JU0000001"}, {"DOCDAT", "20260310"}, {"POSOPR", "8"}});
  int seq = 0;
  for (const auto& [item, value] : std::vector<std::pair<std::string, double>>{
           {"A", 10}, {"B", 20}, {"S", 40}, {"GONE1", 80}, {"GONE2", 160}}) {
    char number[4];
    std::snprintf(number, sizeof number, "%03d", ++seq);
    append(db.STCRD_data, {{"STKCOD", item}, {"LOCCOD", "01"}, {"DOCNUM", "JU0000001"}, {"SEQNUM", number},
                           {"DOCDAT", "20260310"}, {"POSOPR", "8"}, {"XTRNVAL", Num(value)},
                           {"RETVAL", Num(value / 10)}});
  }
  append(db.STCRD_data, {{"STKCOD", "A"}, {"DOCNUM", "JU0000002"}, {"SEQNUM", "001"}, {"XTRNVAL", "1000"}});
  const long rec = d4recNo(db.STCRD_data);
  f4assign(GetFldSTCRD(db)->stkdes, "typed");
  SelectSTTRN1(db);
  ASSERT_EQ(d4seek(db.STTRN_data, PadText("JU0000001", 12).c_str()), 0);
  ASSERT_NE(UseARTRN(db), nullptr);
  messages.boxes.clear();
  EXPECT_EQ(cell("w_sttrn_trnval", ""), 1);
  EXPECT_DOUBLE_EQ(f4double(GetFldSTTRN(db)->trnval), 270);
  EXPECT_DOUBLE_EQ(f4double(GetFldARTRN(db)->amount), 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgStockLineItemMissing});
  EXPECT_EQ(d4recNo(db.STCRD_data), rec);
  EXPECT_EQ(std::string(f4str(GetFldSTCRD(db)->stkdes)).substr(0, 5), "typed");
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The description column: with the company's setting off it shows the
// item's name in the user's language and is never typed into; on, the
// line keeps a description of its own, typed over the item's.
TEST_F(SttrnCellsTest, TheDescriptionColumnFollowsTheCompanySetting) {
  const char language = SessionLanguage();
  addItem("PEN", "AVG", {{"STKDES", "Pen thai"}, {"STKDES2", "Pen"}});
  document("OU0000001", '6');
  newLine("PEN");
  FIELD4* scratch = GetFldISFLD(db)->desc;
  STCRD_FLD* s = GetFldSTCRD(db);
  struct Case {
    const char* setting;
    char language;
    int state;  // 1 adding a row, 2 editing one, 0 shown
    std::string own;
    std::string shown, enterable;
  };
  const Case cases[] = {
      {"N", 'E', 0, "", "Pen", "0"},          {"N", 'T', 0, "", "Pen thai", "0"},
      {"N", 'E', 0, "Old text", "Pen", "0"},  {"Y", 'E', 0, "", "Pen", "1"},
      {"Y", 'E', 2, "Red pen", "Red pen", "1"}, {"Y", 'T', 0, "Red pen", "Red pen", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.language + " '" + c.own + "'");
    setting("RESERVE1", c.setting);
    SetSessionUser("ADMIN", 9, c.language);
    f4assign(s->stkdes, c.own.c_str());
    f4assign(scratch, "");
    EXPECT_EQ(cell("wit_stkdes", "", c.state), 1);
    EXPECT_EQ(Trimmed(text), c.shown);
    EXPECT_EQ(Trimmed(FieldBytes(scratch)), c.shown);
    EXPECT_EQ(std::to_string(cell("fit_stkdes", "", c.state)), c.enterable);
    EXPECT_EQ(std::to_string(cell("br_noEditStkdes", "", c.state)), c.enterable);
  }
  // A row being added shows nothing of an item without the setting, until
  // the row is written.
  setting("RESERVE1", "N");
  f4assign(scratch, "");
  EXPECT_EQ(cell("wit_stkdes", "", 1), 1);
  EXPECT_EQ(Trimmed(FieldBytes(scratch)), "");
  // Typed with the setting: the line keeps it; without: the line's text
  // stays as it was.
  setting("RESERVE1", "Y");
  SetSessionUser("ADMIN", 9, 'E');
  f4assign(s->stkdes, "");
  EXPECT_EQ(cell("vit_stkdes", "Blue pen", 2), 1);
  EXPECT_EQ(Trimmed(FieldBytes(s->stkdes)), "Blue pen");
  EXPECT_EQ(cell("wit_stkdes", "", 0), 1);
  EXPECT_EQ(Trimmed(text), "Blue pen");
  setting("RESERVE1", "N");
  EXPECT_EQ(cell("vit_stkdes", "Other", 2), 1);
  EXPECT_EQ(Trimmed(FieldBytes(s->stkdes)), "Blue pen");
  // The next row starts without the description the last one showed, and a
  // new row being drawn shows none.
  EXPECT_EQ(cell("wit_stkdes", "", 0), 1);
  ASSERT_EQ(Trimmed(FieldBytes(scratch)), "Pen");
  newLine("");
  EXPECT_EQ(Trimmed(FieldBytes(scratch)), "");
  EXPECT_EQ(cell("wit_stkdes", "", 1), 1);
  EXPECT_EQ(Trimmed(text), "");
  SetSessionUser("", 0, language);
}

}  // namespace
}  // namespace qvtest
