// The line events of a credit sale on a stock item with 3 units on hand:
// a line of 5 under each shortage policy, a change, a removal, and the end
// of line entry posting the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "ar_fixture.h"
#include "base/rounding.h"
#include "forms/screendef.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "stock/linecells.h"
#include "stock/setpicker.h"
#include "stock/stockitems.h"
#include "receivables/aramounts.h"
#include "receivables/arcells.h"
#include "receivables/arheader.h"
#include "receivables/arlines.h"
#include "data/filter.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "support/cp874.h"
#include "support/linessave_cases.h"

namespace qvtest {
namespace {

ArPosting* current = nullptr;

class ArLinesTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpLedgerCompany(true, false, {{"CHKNEGLEV", "1"}});
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db), UseISVAT(db), UseGLJNL(db), UseGLJNLIT(db),
                     UseGLACC(db), UseISRUN(db), UseOESO(db), UseOESOIT(db), UseARRCPIT(db), UseARTRNRM(db)})
      ASSERT_NE(d, nullptr);
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Customer"}, {"ACCNUM", "1300"}});
  }
  void makeSale(char policy) {
    addItem("A1", "AVG", {{"NEGALLOW", std::string(1, policy)}});
    ASSERT_EQ(addLine("A1", "RR0000001", "20260105", '1', 3, 300), 0);
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260210"}, {"CUSCOD", "C001"},
                           {"FLGVAT", "2"}, {"VATRAT", "7"}, {"SRV_VATTYP", "-"}, {"DOCSTAT", "N"}});
    SelectARTRN1(db);
    ASSERT_EQ(d4seek(db.ARTRN_data, PadText("IV0000001", 12).c_str()), 0);
    p.db = &db;
    p.kind = kArCreditSale;
    p.image = &image;
  }
  int addSale(double qty, double price) {
    StartArLine(p, "01");
    STCRD_FLD* s = GetFldSTCRD(db);
    f4assign(s->stkcod, "A1");
    f4assign(s->tqucod, "PC");
    f4assignDouble(s->tfactor, 1);
    f4assignDouble(s->trnqty, qty);
    f4assignDouble(s->unitpr, price);
    f4assignDouble(s->trnval, qty * price);
    return AddArSalesLine(p);
  }
  std::string linesState() {
    return tablesState({"STCRD", "STMAS", "STLOC", "ARTRN", "ARMAS", "ARBAL", "GLJNL", "GLJNLIT", "ISVAT"});
  }
  // The company opened again (by this or another program), on the sale.
  void reopen() {
    for (DATA4* (*use)(CQVData&) : {&UseSTMAS, &UseSTLOC, &UseSTCRD, &UseISACC, &UseSTBOM, &UseARMAS, &UseARBAL,
                                    &UseARTRN, &UseISVAT, &UseGLJNL, &UseGLJNLIT, &UseGLACC, &UseISRUN, &UseOESO,
                                    &UseOESOIT, &UseARRCPIT, &UseARTRNRM})
      use(db);
    OpenStockClones(&db);
    SelectARTRN1(db);
    d4seek(db.ARTRN_data, PadText("IV0000001", 12).c_str());
    CalcArDocAmounts(kArCreditSale, &db);
    image = ArDocSnapshot{};
    p.linesChanged = false;
  }
  // An other-income document of 10 February on item A1 (policy given; three
  // bought on 5 January, five sold on 15 February) with one line of 250.00,
  // saved as its window saves the header and its grid appends the line, not
  // yet posted. Its number.
  std::string startOtherIncome(char policy) {
    image = ArDocSnapshot{};  // a new document: nothing posted before
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "OI"}, {"DOCTYP", "OI"}, {"JNLTYP", "03"}, {"DOCNUM", "0000001"}});
    addItem("A1", "AVS", {{"NEGALLOW", std::string(1, policy)}});
    EXPECT_EQ(addLine("A1", "RR0000001", "20260105", '1', 3, 300), 0);
    EXPECT_EQ(addLine("A1", "HS0000001", "20260215", '9', 5, 500), policy == 'Y' ? 0 : 605);
    // The header as the window saves it, then the line the grid appends.
    DATA4* docs = db.ARTRN_data;
    d4blank(docs);
    ARTRN_FLD* f = GetFldARTRN(db);
    f4assign(f->rectyp, "7");
    f4assign(f->docnum, (std::string("OI") + kNewDocNumber).c_str());
    f4assign(f->docdat, "20260210");
    f4assign(f->duedat, "20260210");
    f4assign(f->cuscod, "C001");
    f4assign(f->flgvat, "0");
    f4assign(f->docstat, "N");
    f4assign(f->srv_vattyp, "-");
    f4assign(f->cmplapp, "N");
    EXPECT_EQ(AppendArDocumentHeader(&db, "OI"), 1);
    const std::string number = Trimmed(f4str(f->docnum));
    p.db = &db;
    p.kind = kArOtherIncome;
    p.image = &image;
    p.vatRate = 7;
    StartArLine(p, "01");
    STCRD_FLD* s = GetFldSTCRD(db);
    f4assign(s->stkcod, "A1");
    f4assign(s->tqucod, "PC");
    f4assignDouble(s->tfactor, 1);
    f4assignDouble(s->trnqty, 1);
    f4assignDouble(s->unitpr, 250);
    f4assignDouble(s->trnval, 250);
    EXPECT_EQ(AddArSalesLine(p), 0);
    {
      LedgerSave save(&db);
      if (save.scope().Append(db.STCRD_data) != 0) save.Fail();
      EXPECT_EQ(save.Commit(), 1);
    }
    return number;
  }
  ArPosting p;
  ArDocSnapshot image;
};

TEST_F(ArLinesTest, FiveSoldWithThreeOnHandUnderEachPolicy) {
  struct Case {
    char policy;
    int answer;
  };
  for (Case c : {Case{'N', -1}, Case{'A', 1}, Case{'Y', 1}}) {
    SCOPED_TRACE(c.policy);
    TearDown();
    SetUp();
    makeSale(c.policy);
    const std::string before = tablesState({"STCRD", "STMAS", "STLOC", "GLJNLIT"});
    EXPECT_EQ(addSale(5, 100), c.answer);
    if (c.answer < 0) {
      EXPECT_EQ(tablesState({"STCRD", "STMAS", "STLOC", "GLJNLIT"}), before);
      EXPECT_NEAR(f4double(GetFldARTRN(db)->amount), 0, 0.001);
    } else {
      EXPECT_NEAR(locField("A1", "01", "LOCBAL"), -2, 0.001);
      EXPECT_NEAR(f4double(GetFldARTRN(db)->amount), 500, 0.001);
    }
  }
}

// A sale dated before the first period or after the last is refused by the
// line's save itself, as the window refuses the date (70), and nothing is
// written: not the card, not the opening balances. The purchase line's save
// is a routine of its own (AddApLine), so ApLinesTest checks it apart.
TEST_F(ArLinesTest, ADateOutsideThePeriodsIsRefusedByTheLineSave) {
  for (const char* date : {"20251215", "20280105"}) {
    SCOPED_TRACE(date);
    TearDown();
    SetUp();
    makeSale('Y');
    f4assign(d4field(db.ARTRN_data, "DOCDAT"), date);
    const std::string before = tablesState({"STCRD", "STMAS", "STLOC", "ARTRN", "GLJNLIT"});
    messages.boxes.clear();
    EXPECT_EQ(addSale(1, 150), -1);
    EXPECT_EQ(messages.numbers(), std::vector<int>{70});
    EXPECT_EQ(tablesState({"STCRD", "STMAS", "STLOC", "ARTRN", "GLJNLIT"}), before);
  }
}

// What the window refuses at the header and in the quantity column, the
// line's save refuses itself with the window's message, writing nothing:
// a customer not on file (2), a negative quantity (13). The purchase
// line's save, its own routine with its returns' rule, is ApLinesTest's.
TEST_F(ArLinesTest, ACustomerNotOnFileAndANegativeQuantityAreRefusedByTheLineSave) {
  struct Case {
    const char* name;
    const char* customer;
    double qty;
    int message;
  };
  const Case cases[] = {{"a customer not on file", "C999", 1, 2}, {"a negative quantity", "C001", -1, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    makeSale('Y');
    f4assign(d4field(db.ARTRN_data, "CUSCOD"), c.customer);
    const std::string before = tablesState({"STCRD", "STMAS", "STLOC", "ARTRN", "ARMAS", "GLJNLIT"});
    messages.boxes.clear();
    EXPECT_EQ(addSale(c.qty, 150), -1);
    EXPECT_EQ(messages.numbers(), std::vector<int>{c.message});
    EXPECT_EQ(tablesState({"STCRD", "STMAS", "STLOC", "ARTRN", "ARMAS", "GLJNLIT"}), before);
  }
}

TEST_F(ArLinesTest, ChangeRemoveAndEndOfEntry) {
  makeSale('Y');
  ASSERT_EQ(addSale(2, 100), 1);
  ASSERT_EQ(addSale(1, 50), 1);
  EXPECT_EQ(FieldBytes(GetFldARTRN(db)->nxtseq), "  2");
  ASSERT_TRUE(seekLine("IV0000001", "  1"));
  RememberArLine(p);
  f4assignDouble(GetFldSTCRD(db)->trnqty, 1);
  f4assignDouble(GetFldSTCRD(db)->trnval, 100);
  ASSERT_EQ(ChangeArSalesLine(p), 0);
  EXPECT_NEAR(locField("A1", "01", "LOCBAL"), 1, 0.001);
  EXPECT_NEAR(f4double(GetFldARTRN(db)->amount), 150, 0.001);
  ASSERT_TRUE(seekLine("IV0000001", "  2"));
  ASSERT_EQ(RemoveArSalesLine(p), 0);
  ASSERT_EQ(d4delete(db.STCRD_data), 0);
  EXPECT_NEAR(locField("A1", "01", "LOCBAL"), 2, 0.001);
  EXPECT_NEAR(f4double(GetFldARTRN(db)->amount), 100, 0.001);

  ASSERT_EQ(EndArLines(p), 1);
  EXPECT_NEAR(storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"), 107, 0.001);
  EXPECT_NEAR(storedNumber("ARTRN", "ARTRN1", "IV0000001", "NETAMT"), 107, 0.001);
  ASSERT_TRUE(seekLine("IV0000001", "  1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->netval), 100, 0.001);
  // Saved again without a change: nothing moves.
  const std::string once = tablesState({"ARMAS", "ARBAL", "GLJNLIT", "STCRD", "STLOC"});
  ASSERT_EQ(EndArLines(p), 1);
  EXPECT_EQ(tablesState({"ARMAS", "ARBAL", "GLJNLIT", "STCRD", "STLOC"}), once);
}

// A line taken from a sales order (5 ordered, 2 still open, 3 on this
// sale): fewer units give the order and the back orders the difference; more
// than is open is refused with 4048 and changes nothing; a line whose order
// has gone asks 4062 and, on OK, goes without touching any order; a line
// already taken out ('@') is left alone.
TEST_F(ArLinesTest, LinesFromASalesOrder) {
  static int statusUpdates;
  statusUpdates = 0;
  ArSettlementHooks hooks;
  hooks.updateSalesOrderStatus = [](ArPosting&, const char*) {
    ++statusUpdates;
    return 1;
  };
  SetArSettlementHooks(hooks);
  makeSale('Y');
  append(db.OESO_data, {{"RECTYP", "1"}, {"SONUM", "SO0000001"}, {"CUSCOD", "C001"}, {"DOCSTAT", "N"}});
  append(db.OESOIT_data, {{"RECTYP", "1"}, {"SONUM", "SO0000001"}, {"SEQNUM", "001"}, {"STKCOD", "A1"},
                          {"LOCCOD", "01"}, {"ORDQTY", "5"}, {"REMQTY", "2"}, {"TFACTOR", "1"}});
  ASSERT_EQ(FindItemLocation(&db, PadText("A1", 20).c_str(), "01  "), 0);
  f4assignDouble(GetFldSTLOC(db)->locres, 2);
  ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0), 0);
  const std::string ref = PadText("SO0000001", 12) + "001";
  StartArLine(p, "01");
  STCRD_FLD* s = GetFldSTCRD(db);
  f4assign(s->stkcod, "A1");
  f4assign(s->tqucod, "PC");
  f4assign(s->refkey, ref.c_str());
  f4assignDouble(s->tfactor, 1);
  f4assignDouble(s->trnqty, 3);
  f4assignDouble(s->unitpr, 100);
  f4assignDouble(s->trnval, 300);
  ASSERT_EQ(AddArSalesLine(p), 1);
  auto remaining = [&] { return storedNumber("OESOIT", "OESOIT1", ref, "REMQTY"); };
  auto change = [&](double qty) {
    EXPECT_TRUE(seekLine("IV0000001", "  1"));
    RememberArLine(p);
    f4assignDouble(GetFldSTCRD(db)->trnqty, qty);
    f4assignDouble(GetFldSTCRD(db)->trnval, qty * 100);
    return ChangeArSalesLine(p);
  };
  EXPECT_EQ(change(2), 0);
  EXPECT_NEAR(remaining(), 3, 1e-6);
  EXPECT_NEAR(locField("A1", "01", "LOCRES"), 3, 1e-6);
  EXPECT_EQ(statusUpdates, 1);

  const std::string before = tablesState({"OESOIT", "STLOC", "STCRD", "STMAS"});
  messages.boxes.clear();
  EXPECT_EQ(change(6), -1);  // 4 more with 3 open
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgMoreThanOrdered});
  EXPECT_EQ(tablesState({"OESOIT", "STLOC", "STCRD", "STMAS"}), before);

  // The order goes; removing the line asks first.
  SelectOESO1(db);
  ASSERT_EQ(d4seek(db.OESO_data, PadText("SO0000001", 12).c_str()), 0);
  ASSERT_EQ(d4delete(db.OESO_data), 0);
  ASSERT_EQ(d4write(db.OESO_data, d4recNo(db.OESO_data), 0), 0);
  for (int answer : {kButtonCancel, kButtonOk}) {
    SCOPED_TRACE(answer);
    ASSERT_TRUE(seekLine("IV0000001", "  1"));
    const std::string kept = tablesState({"OESOIT", "STLOC", "STCRD"});
    messages.boxes.clear();
    messages.answers = {answer};
    const int rc = RemoveArSalesLine(p);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgRemoveLineWithoutOrder});
    if (answer == kButtonCancel) {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(tablesState({"OESOIT", "STLOC", "STCRD"}), kept);
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_NEAR(remaining(), 3, 1e-6);  // the order line as it was
      EXPECT_NEAR(locField("A1", "01", "LOCBAL"), 3, 1e-6);  // the goods back
    }
  }
  // A line taken out already: nothing to do, nothing asked.
  StartArLine(p, "01");
  f4assign(GetFldSTCRD(db)->seqnum, "@@@");
  f4assign(GetFldSTCRD(db)->refkey, ref.c_str());
  messages.boxes.clear();
  EXPECT_EQ(RemoveSalesStockLine(p, kCardRemove), 1);
  EXPECT_TRUE(messages.boxes.empty());
  SetArSettlementHooks({});
}

class PlainForm : public FormScreen {};

// The quantity and the return sub-screens load in both languages with the
// line cells bound.
TEST_F(ArLinesTest, LineSubScreensLoadInBothLanguages) {
  struct Screen {
    const char* name;
    size_t fields;
  };
  // The pictures of quantities and factors come from the program's shared
  // callbacks, as in a document window.
  const CallbackEntry* before = GetScreenCallbackTable();
  InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks});
  for (const char* language : {"THAI", "ENG"})
    for (Screen s : {Screen{"GSQU.G", 5}, Screen{"ARRETSTK.G", 4}}) {
      SCOPED_TRACE(std::string(language) + " " + s.name);
      std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/" + s.name, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      const std::string bytes = Cp874(text.str());
      ASSERT_FALSE(bytes.empty());
      std::ofstream(program + "/THAI/" + s.name, std::ios::binary) << bytes;
      PlainForm form;
      form.db = &db;
      form.currentTable = db.STCRD_data;
      ASSERT_GE(form.LoadScreenFile(s.name, kStockLineCallbacks), 0);
      for (const std::string& w : form.warnings) ADD_FAILURE() << w;
      EXPECT_EQ(form.FieldCount(), s.fields);
    }
  SetScreenCallbackTable(before);
}

// The line amount from quantity, price and discount text; a factor of zero
// or below is refused.
TEST_F(ArLinesTest, DiscountTextAndFactor) {
  struct Case {
    double qty, price;
    const char* disc;
    double discount, amount;
  };
  for (Case c : {Case{3, 33.34, "", 0, 100.02}, Case{3, 33.34, "0.02", 0.02, 100}, Case{10, 100, "10+5%", 145, 855},
                 Case{2, 50, "", 0, 100}}) {
    SCOPED_TRACE(c.disc);
    d4blank(db.STCRD_data);
    STCRD_FLD* s = GetFldSTCRD(db);
    f4assignDouble(s->trnqty, c.qty);
    f4assignDouble(s->unitpr, c.price);
    f4assign(s->disc, c.disc);
    EXPECT_NEAR(ApplyStockLineDiscount(&db), c.amount, 0.001);
    EXPECT_NEAR(f4double(s->discamt), c.discount, 0.001);
    EXPECT_NEAR(f4double(s->trnval), c.amount, 0.001);
  }
  EXPECT_EQ(CheckLineUnitFactor(12), 1);
  EXPECT_EQ(CheckLineUnitFactor(0), 0);
  EXPECT_EQ(CheckLineUnitFactor(-1), 0);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgValueNotAboveZero, kMsgValueNotAboveZero}));
}

// A process killed at any write of a line add: the next opening finds the
// tables as before the call or as after it. A sales line posts its card as
// it is added; a purchase line is written by the grid, so only this side
// has the case.
TEST_F(ArLinesTest, ALineAddKilledAtAnyWriteLeavesBeforeOrAfter) {
  makeSale('Y');
  ExpectKilledAtEveryWriteBeforeOrAfter(*this, [&] { return linesState(); }, [&] { reopen(); },
                                        [&] { return addSale(2, 100) == 1 ? 1 : 0; }, 2);
}

// The end of line entry and the cancellation as the shared cases run them:
// the credit sale of 2 x 100.00 at 7 % VAT.
class ArLinesSaveCases : public ArLinesTest, public LinesSaveSide {
 protected:
  void SetUp() override {
    ArLinesTest::SetUp();
    postedBalance = 214;
    endWrites = 3;
  }
  void DocumentWithLines() override {
    makeSale('Y');
    ASSERT_EQ(addSale(2, 100), 1);
  }
  int EndLines() override { return EndArLines(p); }
  int Cancel() override {
    TakeArDocSnapshot(&db, &image);
    return CancelArDocument(p);
  }
  std::string State() override { return linesState(); }
  void Reopen() override { reopen(); }
  CompanyFixture& Company() override { return *this; }
  double PartyBalance() override { return storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"); }
};

TEST_F(ArLinesSaveCases, AnEndOfLinesOrACancelKilledAtAnyWriteLeavesBeforeOrAfter) { RunLinesSaveKilledCases(*this); }

// An end of line entry refused at any of its writes puts everything back;
// ending the lines again then posts the sale once, as a first try would.
TEST_F(ArLinesTest, AnEndOfLinesRefusedAtAnyWriteIsWhollyBackAndTheNextEndPostsOnce) {
  static int writes, failAt;
  const auto state = [&] {
    return tablesState({"STCRD", "STMAS", "STLOC", "ARTRN", "ARMAS", "ARBAL", "GLJNL", "GLJNLIT", "ISVAT"});
  };
  makeSale('Y');
  ASSERT_EQ(addSale(2, 100), 1);
  writes = 0;
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  ASSERT_EQ(EndArLines(p), 1);
  SetWriteScopeTestHook(nullptr);
  const std::string posted = state();
  const int total = writes;
  ASSERT_GE(total, 3);
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE("refused at write " + std::to_string(n));
    TearDown();
    SetUp();
    p = ArPosting{};
    image = ArDocSnapshot{};
    makeSale('Y');
    ASSERT_EQ(addSale(2, 100), 1);
    const std::string before = state();
    failAt = n;
    SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0; });
    EXPECT_EQ(EndArLines(p), 0);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(state(), before);
    ASSERT_EQ(EndArLines(p), 1);
    EXPECT_EQ(state(), posted);
    EXPECT_NEAR(storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"), 214, 0.001);
  }
}

// A return put back into stock whose removal the policy 'N' refuses: the
// cancellation keeps the note, its line and the card as they were.
TEST_F(ArLinesTest, ACancellationThatCannotRemoveALineChangesNothing) {
  makeSale('Y');
  ASSERT_EQ(addLine("A1", "SR0000001", "20260212", '2', 5, 500, {{"RETSTK", "Y"}}), 0);
  append(db.ARTRN_data, {{"RECTYP", "5"}, {"DOCNUM", "SR0000001"}, {"DOCDAT", "20260212"}, {"CUSCOD", "C001"},
                         {"FLGVAT", "0"}, {"AMOUNT", "500"}, {"NXTSEQ", "001"}, {"SRV_VATTYP", "-"},
                         {"DOCSTAT", "N"}});
  SelectARTRN1(db);
  ASSERT_EQ(d4seek(db.ARTRN_data, PadText("SR0000001", 12).c_str()), 0);
  CalcArDocAmounts(kArCreditNote, &db);
  p.kind = kArCreditNote;
  messages.answers.push_back(28438);
  ASSERT_EQ(PostArNote(p, 2, 0), 1);
  EXPECT_NEAR(storedNumber("ARMAS", "ARMAS1", "C001", "BALANCE"), -500, 0.001);
  // The 8 units on hand are sold; then no shortage is allowed.
  ASSERT_EQ(addLine("A1", "IV0000002", "20260213", '9', 8, 800), 0);
  ASSERT_EQ(SeekStockItem(&db, PadText("A1", 20).c_str()), 0);
  f4assign(GetFldSTMAS(db)->negallow, "N");
  ASSERT_EQ(d4write(db.STMAS_data, d4recNo(db.STMAS_data), 0), 0);
  d4unlock(db.STMAS_data);
  const std::string before =
      tablesState({"STCRD", "STMAS", "STLOC", "ARTRN", "ARMAS", "ARBAL", "GLJNL", "GLJNLIT", "ISVAT"});
  SelectARTRN1(db);
  ASSERT_EQ(d4seek(db.ARTRN_data, PadText("SR0000001", 12).c_str()), 0);
  TakeArDocSnapshot(&db, &image);
  EXPECT_EQ(CancelArDocument(p), 0);
  EXPECT_EQ(tablesState({"STCRD", "STMAS", "STLOC", "ARTRN", "ARMAS", "ARBAL", "GLJNL", "GLJNLIT", "ISVAT"}),
            before);
  EXPECT_EQ(stored("ARTRN", "ARTRN1", "SR0000001", "DOCSTAT"), "N");
}

// Other income puts its lines on the stock card only when it is saved; a
// line moves no quantity, but its card pass runs over the item's later
// lines. Three units bought on 5 January and five sold on 15 February:
// under policy 'Y' an other-income line of 10 February is posted ('N');
// under 'A' and 'N' its pass meets the running quantity below zero (605),
// and the save stays on file, the document with its card line, marked 'I'
// so that it is not printed until the stock is put right. The status only
// refuses the printing: the voucher is written all the same.
TEST_F(ArLinesTest, OtherIncomeWhoseCardPassRunsShortIsKeptMarkedIncomplete) {
  struct Case {
    char policy;
    const char* status;
    std::vector<int> boxes;
  };
  for (const Case& c : {Case{'Y', "N", {}}, Case{'A', "I", {605}}, Case{'N', "I", {605}}}) {
    SCOPED_TRACE(c.policy);
    TearDown();
    SetUp();
    const std::string number = startOtherIncome(c.policy);
    ASSERT_FALSE(HasFailure());
    messages.boxes.clear();
    EXPECT_EQ(EndArLines(p), 1);
    EXPECT_EQ(messages.numbers(), c.boxes);
    EXPECT_EQ(stored("ARTRN", "ARTRN1", number, "DOCSTAT"), c.status);
    EXPECT_NEAR(storedNumber("ARTRN", "ARTRN1", number, "NETAMT"), 250, 0.001);
    ASSERT_TRUE(seekLine(number, "  1"));
    EXPECT_EQ(std::string(f4str(GetFldSTCRD(db)->docdat)), "20260210");
    EXPECT_NEAR(locField("A1", "01", "LOCBAL"), -2, 0.001);
    // The ledger has the document whatever its status: the takings on the
    // cash link account, the income on the other-income link account.
    const double net = 1 * 250.0;
    double debit = 0, credit = 0;
    ASSERT_EQ(SumVoucherSides(&db, PadText(number, 12).c_str(), &debit, &credit), 0);
    EXPECT_NEAR(debit, net, 0.001);
    EXPECT_NEAR(credit, net, 0.001);
    const auto link = [](int slot) { return "L" + std::to_string(100 + slot); };
    EXPECT_EQ(journal(number), (std::map<std::string, double>{{link(0), net}, {link(24), -net}}));
  }
}

// The other-income line step under each line mode, on a posted line: 2 (the
// grid's delete) and 4 (a cancelled document) take the line off the card;
// 3 changes it and leaves it there.
TEST_F(ArLinesTest, OtherIncomeLineModesRunTheirCardPass) {
  struct Case {
    int lineMode;
    bool keptOnCard;
  };
  for (const Case& c : {Case{2, false}, Case{3, true}, Case{4, false}}) {
    SCOPED_TRACE(c.lineMode);
    TearDown();
    SetUp();
    const std::string number = startOtherIncome('Y');
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(EndArLines(p), 1);
    ASSERT_TRUE(seekLine(number, "  1"));
    const long rec = d4recNo(db.STCRD_data);
    EXPECT_EQ(ApplyOtherIncomeLine(p, c.lineMode), 1);
    EXPECT_EQ(d4go(db.STCRD_data, rec), 0);
    EXPECT_EQ(d4deleted(db.STCRD_data) == 0, c.keptOnCard);
    EXPECT_NEAR(locField("A1", "01", "LOCBAL"), -2, 0.001);
  }
}

// A line cell called as the grid calls it: the row's state and the key.
class CellForm : public FormScreen {
 public:
  int GridRowEditState(const FieldDesc&) const override { return state; }
  int GetLastKey() const override { return key; }
  int state = 1, key = 13;
};

TEST_F(ArLinesTest, CellCases) {
  makeSale('Y');
  CellForm form;
  form.db = &db;
  FieldDesc desc;
  auto cell = [&](ScreenCallback f, const std::string& typed) {
    std::string text = typed;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    call.desc = &desc;
    return f(call);
  };
  StartArLine(p, "01");
  f4assign(GetFldSTCRD(db)->stkcod, "A1");
  f4assign(GetFldSTCRD(db)->docdat, "20260210");
  f4assignDouble(GetFldSTCRD(db)->tfactor, 1);
  // 5 units with 3 on hand, under each policy of the item (a row being
  // edited that held nothing: no pricing).
  form.state = 2;
  p.savedQty = 0;
  SetArPostingOfForm([](FormScreen*) -> ArPosting* { return current; });
  current = &p;
  struct Policy {
    char policy;
    int answer;
    int box;
  };
  for (Policy c : {Policy{'N', 0, kMsgShortageRefused}, Policy{'Y', 1, 605}}) {
    SCOPED_TRACE(c.policy);
    ASSERT_EQ(SeekStockItem(&db, PadText("A1", 20).c_str()), 0);
    f4assign(GetFldSTMAS(db)->negallow, std::string(1, c.policy).c_str());
    messages.boxes.clear();
    EXPECT_EQ(cell(&v_dlvqty, "5"), c.answer);
    EXPECT_EQ(messages.numbers(), std::vector<int>{c.box});
  }
  // 5 -> 4 on a row being edited checks nothing.
  p.savedQty = 5;
  p.savedFactor = 1;
  ASSERT_EQ(SeekStockItem(&db, PadText("A1", 20).c_str()), 0);
  f4assign(GetFldSTMAS(db)->negallow, "N");
  messages.boxes.clear();
  EXPECT_EQ(cell(&v_dlvqty, "4"), 1);
  EXPECT_TRUE(messages.boxes.empty());
  SetArPostingOfForm(nullptr);
  // 100.00 typed over 3 units without a price, at two price decimals.
  STCRD_FLD* s = GetFldSTCRD(db);
  const int decimals = GetCompanyPriceDecimals();
  SetCompanyPriceDecimals(2);
  f4assignDouble(s->trnqty, 3);
  f4assignDouble(s->unitpr, 0);
  EXPECT_EQ(cell(&v_netamt, "100.00"), 1);
  EXPECT_NEAR(f4double(s->unitpr), 33.34, 0.00001);
  EXPECT_NEAR(f4double(s->discamt), 0.02, 0.00001);
  EXPECT_NEAR(f4double(s->trnval), 100, 0.00001);
  SetCompanyPriceDecimals(decimals);
  // F8 with no quotation picked: the price stays and the cell refuses.
  form.key = 119;
  EXPECT_EQ(cell(&v_unitpr, "50"), 0);
  EXPECT_NEAR(f4double(s->unitpr), 33.34, 0.00001);
  // Pricing of a new line: level 0 without an earlier sale in the unit takes
  // the item's price; a price level above 0 with nothing on the list clears it.
  form.key = 13;
  form.state = 1;
  ASSERT_EQ(SeekStockItem(&db, PadText("A1", 20).c_str()), 0);
  f4assign(GetFldSTMAS(db)->negallow, "Y");
  f4assign(GetFldSTMAS(db)->squcod, "PC");
  f4assignDouble(GetFldSTMAS(db)->sellpr1, 120);
  f4assign(s->tqucod, "PC");
  SelectARMAS1(db);
  ASSERT_EQ(d4seek(db.ARMAS_data, PadText("C001", 10).c_str()), 0);
  EXPECT_EQ(cell(&v_dlvqty, "2"), 1);
  EXPECT_NEAR(f4double(s->unitpr), 120, 0.00001);
  EXPECT_NEAR(f4double(s->trnval), 240, 0.00001);
  f4assignDouble(GetFldARMAS(db)->tabpr, 2);
  EXPECT_EQ(cell(&v_dlvqty, "2"), 1);
  EXPECT_NEAR(f4double(s->unitpr), 0, 0.00001);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// With enough on hand a line still warns: of the location's back orders it
// eats into (4083) and of the reorder minimum it passes (4114, when the
// company asks for it). 3 units on hand; the line sells the quantity given.
class ArLineWarningsTest : public ArLinesTest {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpLedgerCompany(true, false, {{"CHKNEGLEV", "1"}, {"ST_LT_REOP", "Y"}});
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db), UseISFLD(db), UseSTMIN(db), UseOESO(db),
                     UseOESOIT(db), UseISTAB(db)})
      ASSERT_NE(d, nullptr);
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Customer"}, {"ACCNUM", "1300"}});
  }
};

TEST_F(ArLineWarningsTest, EnoughOnHandStillWarnsOfBackOrdersAndTheReorderMinimum) {
  makeSale('Y');
  struct Case {
    double backOrdered, minimum;
    const char* qty;
    std::vector<int> boxes;
  };
  const Case cases[] = {
      {0, 0, "2", {}},
      {2, 0, "2", {kMsgBackOrdersTakeIt}},  // 3 on hand, 2 promised: 1 free
      {0, 2, "2", {kMsgBelowReorderLevel}},  // 1 left, below 2
      {0, 2, "1", {}},                       // 2 left: not below
      {2, 2, "2", {kMsgBackOrdersTakeIt, kMsgBelowReorderLevel}},
  };
  CellForm form;
  form.db = &db;
  form.state = 2;
  FieldDesc desc;
  SetArPostingOfForm([](FormScreen*) -> ArPosting* { return current; });
  current = &p;
  p.savedQty = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.backOrdered) + " " + std::to_string(c.minimum) + " " + c.qty);
    ASSERT_EQ(FindItemLocation(&db, PadText("A1", 20).c_str(), "01  "), 0);
    f4assignDouble(GetFldSTLOC(db)->locres, c.backOrdered);
    ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0), 0);
    if (d4recCount(db.STMIN_data) == 0)
      append(db.STMIN_data, {{"STKCOD", "A1"}, {"LOCCOD", "01"}, {"BEGDAY", "01/01"}});
    ASSERT_EQ(d4go(db.STMIN_data, 1), 0);
    f4assignDouble(GetFldSTMIN(db)->minqty, c.minimum);
    ASSERT_EQ(d4write(db.STMIN_data, 1, 0), 0);
    StartArLine(p, "01");
    STCRD_FLD* s = GetFldSTCRD(db);
    f4assign(s->stkcod, "A1");
    f4assign(s->docdat, "20260210");
    f4assignDouble(s->tfactor, 1);
    std::string text = c.qty;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    call.desc = &desc;
    messages.boxes.clear();
    EXPECT_EQ(v_dlvqty(call), 1);
    EXPECT_EQ(messages.numbers(), c.boxes);
  }
  SetArPostingOfForm(nullptr);
}

// The department of an income line, by the department use of the item's
// sales account (4100): 'M' needs one, 'Y' allows one, 'N' refuses one with
// 1034; a code not on file goes to the department list (none here: refused);
// an account not in the chart refuses with 4217.
TEST_F(ArLineWarningsTest, AnIncomeLinesDepartmentFollowsItsAccount) {
  append(db.ISTAB_data, {{"TABTYP", "50"}, {"TYPCOD", "D1"}});
  addItem("I1", "AVS", {{"STKTYP", "4"}});
  addItem("I2", "ZZZ", {{"STKTYP", "4"}});
  addItem("I3", "AVN", {{"STKTYP", "4"}});  // its set names no sales account
  CellForm form;
  form.db = &db;
  FieldDesc desc;
  struct Case {
    const char* item;
    char use;
    const char* department;
    int answer;
    std::vector<int> boxes;
  };
  const Case cases[] = {
      {"I1", 'M', "", 0, {}},      {"I1", 'M', "D1", 1, {}}, {"I1", 'M', "XX", 0, {}},
      {"I1", 'Y', "", 1, {}},      {"I1", 'Y', "D1", 1, {}}, {"I1", 'N', "", 1, {}},
      {"I1", 'N', "D1", 0, {1034}}, {"I1", ' ', "D1", 0, {1034}},
      {"I2", 'Y', "D1", 0, {2109}},  // an account set that is not on file
      {"I3", 'Y', "D1", 0, {4217}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.use + " " + c.department);
    SelectGLACC1(db);
    ASSERT_EQ(d4seek(db.GLACC_data, PadText("4100", 15).c_str()), 0);
    f4assign(GetFldGLACC(db)->usedep, std::string(1, c.use).c_str());
    ASSERT_EQ(d4write(db.GLACC_data, d4recNo(db.GLACC_data), 0), 0);
    d4blank(db.STCRD_data);
    f4assign(GetFldSTCRD(db)->stkcod, c.item);
    std::string text = c.department;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    call.desc = &desc;
    messages.boxes.clear();
    EXPECT_EQ(vOI_depcod(call), c.answer);
    EXPECT_EQ(messages.numbers(), c.boxes);
  }
}

// The item list of the sales lines shows every item but the expense ones
// while it is open; afterwards the lines' checks see them all again.
TEST_F(ArLinesTest, TheItemListLeavesOutExpenseItemsWhileItIsOpen) {
  addItem("A1", "AVG");
  addItem("E1", "AVG", {{"STKTYP", "5"}});
  addItem("S1", "AVG", {{"STKTYP", "3"}});
  static std::vector<std::string> listed;
  listed.clear();
  static const CallbackEntry kList[] = {{"stmassl",
                                         [](CallbackCall& call) {
                                           DATA4* items = call.form->db->STMAS_data;
                                           for (int rc = GoTopDbf(items); rc == 0 && !d4eof(items);
                                                rc = SkipDbf(items, 1))
                                             listed.push_back(TrimmedRight(f4str(d4field(items, "STKCOD"))));
                                           return 1;
                                         }},
                                        {nullptr, nullptr}};
  const CallbackEntry* before = GetScreenCallbackTable();
  InstallScreenCallbackFamilies({kList});
  CellForm form;
  form.db = &db;
  CallbackCall call;
  call.form = &form;
  EXPECT_EQ(stmassl_not5(call), 1);
  EXPECT_EQ(listed, (std::vector<std::string>{"A1", "S1"}));
  listed.clear();
  ScreenCallback plain = kList[0].function;
  plain(call);
  EXPECT_EQ(listed, (std::vector<std::string>{"A1", "E1", "S1"}));
  SetScreenCallbackTable(before);
}

}  // namespace
}  // namespace qvtest
