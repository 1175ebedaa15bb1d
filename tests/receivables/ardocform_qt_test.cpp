// The sales document windows opened from their menu entries in the
// demonstration company: each opens its own screen and shows only the
// documents of its series, credit sales without those brought forward;
// F9 numbers a new header past a number typed earlier; a failed append
// keeps the header typed and holds nothing; an open document is not
// deleted.
#include "receivables/ardocform_qt.h"
#include "receivables/ardocheader_qt.h"
#include "receivables/arpickers.h"
#include "receivables/arrcppick_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/codechange.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/vatreg.h"
#include "ledger/wht.h"
#include "receivables/arquickadd_qt.h"
#include "stock/itemcallbacks.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_artrn.h"
#include "qvtable_isacc.h"
#include "qvtable_isrun.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_scuser.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "receivables/arbalance.h"
#include "receivables/arheader.h"
#include "receivables/arlines.h"
#include "receivables/armas_qt.h"
#include "receivables/arpost.h"
#include "window_fixture.h"
#include "shell/mainframe_qt.h"
#include "stock/setpicker.h"
#include "stock/setpicker_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "shell/uitext_qt.h"
#include "support/mainwindow_qt.h"
#include "support/userinput_qt.h"
#include "support/modalscript_qt.h"
#include "support/processes.h"
#include "support/selectlistreader_qt.h"
#include "support/intolines_cases.h"
#include "support/killedlines_cases.h"
#include "support/typedlines_cases.h"
#include "support/docwindow_cases.h"
#include "support/storedrecords.h"
#include "support/supervisor.h"
#include "support/tradewindow_fixture.h"

namespace {

constexpr unsigned kCmdCreditSales = 45026;
constexpr unsigned kCmdCashSales = 45025;
constexpr unsigned kCmdDebitNotes = 45017;
constexpr unsigned kCmdOtherIncome = 45021;
constexpr unsigned kCmdCreditNotes = 45028;

// The customer the sales are typed for: his credit sales' group of period
// balances and his ledger account.
const qvtest::TradeParty kCustomerC0003 = {"ARMAS", "ARBAL", "CUSCOD", "C0003", kArGroupCreditSale, "1121-00"};

class SalesDocumentTest : public qvtest::TradeWindowTest {
 protected:
  void SetUp() override {
    qvtest::TradeWindowTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SetUpTradeWindows(RegisterReceivablesFrames, qvtest::kReceivablesWindowCommands));
    appendSeries({"ARTRN", "CUSCOD", "IV0000001", "IV0000005", "IV0000003", "HS0000001", "XX0000001", "C0001",
                  "C0002"});
  }
  void document(const char* type, const char* number, const char* customer, const char* lines = "") {
    appendDocument("ARTRN", "CUSCOD", type, number, customer, lines);
  }
  CArDocFrame* open(unsigned command) { return qvtest::OpenTradeWindow<CArDocFrame>(main, command); }
  // The numbers the form browses, first to last.
  static std::vector<std::string> browsed(CArDocForm* form) { return qvtest::BrowsedNumbers(form, "DOCNUM"); }
  QWindow* top() const { return main->windowHandle(); }
  qvtest::UserInput user() const { return qvtest::UserInput(main.get()); }
  QPoint at(QWidget* w) const { return user().at(w); }
  void clickButton(CArDocFrame* frame, int command) { user().pressButton(frame->ToolBar(), command); }
  void type(CArDocForm* form, const char* field, const char* text) { user().type(form, field, text); }
  void key(Qt::Key k) { user().key(k); }
  int countDocuments(const std::string& number) {
    return qvtest::CountStored(install.data() + "/ARTRN", "DOCNUM", number);
  }
};

TEST_F(SalesDocumentTest, EachWindowOpensItsScreenAndBrowsesItsOwnSeries) {
  qvtest::RunOwnSeriesCases<CArDocFrame>(main, boxes,
                                         {{kCmdCreditSales, "ARIVC", {"IV0000001", "IV0000005"}},
                                          {kCmdCashSales, "ARCSH", {"HS0000001"}},
                                          {45018, "ARADV", {}},
                                          {45017, "ARDN", {}},
                                          {45021, "AROTH", {}},
                                          {45024, "ARRCP", {}},
                                          {45028, "ARRET", {}}},
                                         [this] {
                                           UseThaiTexts();
                                           SetSessionUser("ADMIN", GetUserLevel(), 'T');
                                         });
}

// The names the document screens share with other screens (the customer's
// withholding slip, the VAT line, a customer or an item added on the way)
// run, in every sales document window, the checks those screens run
// everywhere else; a name no screen uses is not carried.
TEST_F(SalesDocumentTest, TheNamesSharedWithOtherScreensRunTheirOwnChecks) {
  struct Case {
    const CallbackEntry* table;  // where the name is the other screens'
    std::vector<const char*> names;
  };
  const Case cases[] = {
      {kWhtSlipCallbacks,
       {"v_taxdat", "f_refnum", "v_cuscod", "v_taxdes", "f_savamt1", "v_amt1", "f_taxrat", "v_taxrat", "f_taxcond",
        "v_taxcond", "f_amount", "v_amount", "v_taxamt"}},
      {kVatLineCallbacks, {"v_taxprd", "v_descrp", "v_refdup"}},
      {kCustomerQuickAddScreenCallbacks, {"v_custyp", "v_chgCrLine"}},
      {kStockItemCallbacks, {"v_stkcod_dup", "barcod_chkdup", "vST_qucod", "vST_cfactor", "STqutabsl"}},
  };
  for (unsigned command : {kCmdCreditSales, 45028u}) {
    CArDocFrame* frame = open(command);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    for (const Case& c : cases)
      for (const char* name : c.names) {
        const ScreenCallback own = FindCallback(c.table, name);
        ASSERT_NE(own, nullptr) << name;
        EXPECT_EQ(form->ResolveCallback(name), own) << command << " " << name;
      }
    EXPECT_EQ(FindCallback(CArDocForm::kCallbacks, "f_taxamt"), nullptr);
    delete frame;
  }
}

TEST_F(SalesDocumentTest, TheAlternativeFormOfASeriesOpensTheZeroScreen) {
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* run = d4open(&cb, (install.data() + "/ISRUN").c_str());
  ASSERT_NE(run, nullptr);
  for (int rc = d4top(run); rc == 0 && !d4eof(run); rc = d4skip(run, 1))
    if (std::string(f4ptr(d4field(run, "DOCTYP")), 2) == "HS") {
      f4assign(d4field(run, "VAT_INITEM"), "Y");
      ASSERT_EQ(d4write(run, d4recNo(run), 1), 0);
    }
  code4initUndo(&cb);
  CArDocFrame* frame = open(kCmdCashSales);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->DocForm()->ScreenName(), "ARCSH0");
  EXPECT_EQ(browsed(frame->DocForm()), std::vector<std::string>{"HS0000001"});
}

TEST_F(SalesDocumentTest, F9NumbersANewHeaderPastANumberTypedEarlier) {
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  ASSERT_EQ(form->GetMode(), 1);
  type(form, "CUSCOD", "C0003");
  key(Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0) << (boxes.numbers.empty() ? 0 : boxes.numbers.front());
  // The series stood at 1, which is on file: the next free number is taken.
  EXPECT_EQ(countDocuments("IV0000002"), 1);
  EXPECT_EQ(countDocuments("IV0000001"), 1);
}

TEST_F(SalesDocumentTest, AFailedAppendKeepsTheHeaderAndHoldsNothing) {
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0003");
  SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == 1 ? -1 : 0; });
  key(Qt::Key_F9);
  SetWriteScopeTestHook(nullptr);
  EXPECT_EQ(form->GetMode(), 1);
  EXPECT_FALSE(boxes.numbers.empty());  // the failure was told
  EXPECT_EQ(TrimmedRight(std::string(f4str(d4field(form->currentTable, "CUSCOD")))), "C0003");
  EXPECT_EQ(countDocuments("IV0000002"), 0);
  // Another user may append and take the customer.
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  cb.lockAttempts = 1;
  DATA4* docs = d4open(&cb, (install.data() + "/ARTRN").c_str());
  ASSERT_NE(docs, nullptr);
  EXPECT_EQ(d4lockAppend(docs), 0);
  DATA4* customers = d4open(&cb, (install.data() + "/ARMAS").c_str());
  ASSERT_NE(customers, nullptr);
  for (int rc = d4top(customers); rc == 0 && !d4eof(customers); rc = d4skip(customers, 1))
    if (TrimmedRight(f4str(d4field(customers, "CUSCOD"))) == "C0003") {
      EXPECT_EQ(d4lock(customers, d4recNo(customers)), 0);
    }
  code4initUndo(&cb);
  // The header typed, with the number drawn for it, is saved by the next F9.
  key(Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(countDocuments("IV0000002"), 1);
}

// A credit sale for a customer over its credit line: with over-credit sales
// allowed the clerk is warned and goes on; otherwise a refused authorisation
// refuses the customer and nothing is saved.
TEST_F(SalesDocumentTest, TheCreditCheckWarnsOrRefusesByTheCompanysSetting) {
  auto setField = [&](const char* table, const char* keyField, const char* key, const char* field, const char* value) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str());
    ASSERT_NE(d, nullptr);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (keyField == nullptr || TrimmedRight(f4str(d4field(d, keyField))) == key) {
        f4assign(d4field(d, field), value);
        ASSERT_EQ(d4write(d, d4recNo(d), 1), 0);
      }
    code4initUndo(&cb);
  };
  setField("ARMAS", "CUSCOD", "C0003", "CRLINE", "1000");
  setField("ARMAS", "CUSCOD", "C0003", "BALANCE", "5000");
  struct Case {
    const char* allowed;
    int answer;
    bool saved;
  };
  for (const Case& c : {Case{"Y", kButtonOk, true}, Case{"N", kButtonCancel, false}}) {
    SCOPED_TRACE(c.allowed);
    setField("ISINFO", nullptr, "", "OVRCRALLOW", c.allowed);
    CArDocFrame* frame = open(kCmdCreditSales);
    ASSERT_NE(frame, nullptr);
    CArDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    boxes.numbers.clear();
    boxes.answers[4003] = c.answer;
    type(form, "CUSCOD", "C0003");
    key(Qt::Key_F9);
    EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), 4003), boxes.numbers.end());
    EXPECT_EQ(form->GetMode() == 0, c.saved);
    if (form->GetMode() != 0) form->RecordCancel();
    Settle();
    delete frame;
    Settle();
  }
  EXPECT_EQ(countDocuments("IV0000002"), 1);
  EXPECT_EQ(countDocuments("IV0000004"), 0);
}

// Delete, by the button or by Alt+D, on a document that is not cancelled
// says so (36) before any question to delete.
TEST_F(SalesDocumentTest, AnOpenDocumentIsNotDeleted) {
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Alt+D" : "button");
    form->GoFirst();
    Settle();
    boxes.numbers.clear();
    if (byKey) {
      QTest::keyClick(top(), Qt::Key_D, Qt::AltModifier);
      Settle();
    } else {
      clickButton(frame, kCmdDelete);
    }
    EXPECT_EQ(countDocuments("IV0000001"), 1);
    EXPECT_EQ(boxes.numbers, std::vector<int>{36});
    EXPECT_EQ(form->GetMode(), 0);
  }
}

// Stored text of a document's field ("" when the document is not on file).
std::string StoredField(const std::string& data, const char* number, const char* field) {
  std::string out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, (data + "/ARTRN").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "DOCNUM"))) == number) {
        out = Trimmed(f4str(d4field(d, field)));
        out.erase(0, out.find_first_not_of(' '));
      }
  code4initUndo(&cb);
  return out;
}

// A credit note names the invoice it refers to: another customer's or a
// cancelled invoice is refused with its message; the customer's own gives
// its salesman and VAT, and its value is confirmed (here changed) on the
// old invoice's sub-screen before the note is saved.
TEST_F(SalesDocumentTest, ACreditNoteTakesItsInvoiceOrSaysWhyNot) {
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000007"}, {"CUSCOD", "C0001"}, {"DOCDAT", "20260305"},
                   {"DOCSTAT", "C"}});
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000008"}, {"CUSCOD", "C0001"}, {"DOCDAT", "20260305"},
                   {"DOCSTAT", "N"}, {"SLMCOD", "SL02"}, {"FLGVAT", "2"}, {"VATRAT", "7"}, {"TOTAL", "1200"}});
  CArDocFrame* frame = open(45028);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  ASSERT_EQ(form->GetMode(), 1);
  type(form, "CUSCOD", "C0001");
  key(Qt::Key_Tab);
  struct Case {
    const char* number;
    int message;
  };
  for (const Case& c : {Case{"IV0000005", 4016}, Case{"IV0000007", 4042}}) {
    SCOPED_TRACE(c.number);
    boxes.numbers.clear();
    type(form, "SONUM", c.number);
    key(Qt::Key_Tab);
    EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), c.message), boxes.numbers.end());
    EXPECT_EQ(QApplication::focusWidget(), form->FindField("SONUM")->control);
  }
  bool confirmed = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr || !dlg->isVisible() || confirmed) return;
    auto* value = dlg->findChild<CFieldEdit*>(QStringLiteral("IVCAMT"));
    if (value == nullptr) return;
    confirmed = true;
    EXPECT_DOUBLE_EQ(std::atof(value->GetWindowText().c_str()), 1200);
    value->SetWindowText("1150");
    dlg->OnOK();
  });
  answer.start(20);
  type(form, "SONUM", "IV0000008");
  key(Qt::Key_Tab);
  answer.stop();
  EXPECT_TRUE(confirmed);
  key(Qt::Key_F9);
  ASSERT_EQ(form->GetMode(), 0) << (boxes.numbers.empty() ? 0 : boxes.numbers.back());
  EXPECT_EQ(StoredField(install.data(), "CN0000001", "SONUM"), "IV0000008");
  EXPECT_EQ(StoredField(install.data(), "CN0000001", "SLMCOD"), "SL02");
  EXPECT_EQ(StoredField(install.data(), "CN0000001", "VATRAT"), "7.00");
  EXPECT_EQ(StoredField(install.data(), "CN0000001", "IVCAMT"), "1150.00");
}

// A receipt's customer needs a document on file (4045); one with documents
// is taken and held.
TEST_F(SalesDocumentTest, AReceiptsCustomerNeedsADocumentOnFile) {
  CArDocFrame* frame = open(45024);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  ASSERT_EQ(form->GetMode(), 1);
  boxes.numbers.clear();
  type(form, "CUSCOD", "C0003");
  key(Qt::Key_Tab);
  EXPECT_EQ(boxes.numbers, std::vector<int>{4045});
  EXPECT_EQ(form->LockedCustomer(), "");
  boxes.numbers.clear();
  type(form, "CUSCOD", "C0002");
  key(Qt::Key_Tab);
  EXPECT_TRUE(boxes.numbers.empty()) << boxes.numbers.front();
  EXPECT_EQ(form->LockedCustomer(), "C0002     ");
  form->RecordCancel();
  Settle();
}

// A credit sale applies a deposit of its customer: another kind of
// document is refused (4235); the deposit's open amount is taken; that
// amount is accepted, one satang more refused (4070).
TEST_F(SalesDocumentTest, ACreditSaleAppliesADepositUpToWhatIsLeft) {
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  ASSERT_EQ(form->GetMode(), 1);
  const std::string vat(f4ptr(d4field(form->currentTable, "FLGVAT")), 1);
  append("ARTRN", {{"RECTYP", "0"}, {"DOCNUM", "AI0000004"}, {"CUSCOD", "C0001"}, {"DOCDAT", "20260301"},
                   {"DOCSTAT", "N"}, {"CMPLAPP", "N"}, {"FLGVAT", vat}, {"NETAMT", "800"}, {"REMAMT", "500"}});
  type(form, "CUSCOD", "C0001");
  key(Qt::Key_Tab);
  // A number of another kind is no deposit.
  boxes.numbers.clear();
  type(form, "ADVNUM", "IV1");
  key(Qt::Key_Tab);
  EXPECT_EQ(boxes.numbers, std::vector<int>{4235});
  EXPECT_DOUBLE_EQ(f4double(d4field(form->currentTable, "ADVAMT")), 0);
  boxes.numbers.clear();
  type(form, "ADVNUM", "AI4");
  key(Qt::Key_Tab);
  EXPECT_TRUE(boxes.numbers.empty()) << boxes.numbers.front();
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "ADVNUM"))), "AI0000004");
  EXPECT_DOUBLE_EQ(f4double(d4field(form->currentTable, "ADVAMT")), 500);
  type(form, "ADVAMT", "500.01");
  key(Qt::Key_Tab);
  EXPECT_EQ(boxes.numbers, std::vector<int>{4070});
  boxes.numbers.clear();
  type(form, "ADVAMT", "500");
  key(Qt::Key_Tab);
  EXPECT_TRUE(boxes.numbers.empty()) << boxes.numbers.front();
  form->RecordCancel();
  Settle();
}

// The list button of a note's invoice lists only the customer's open credit sales and
// takes the one chosen.
TEST_F(SalesDocumentTest, TheListOfANotesInvoiceHoldsTheCustomersOpenCreditSales) {
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000011"}, {"CUSCOD", "C0001"}, {"DOCDAT", "20260301"},
                   {"CMPLAPP", "N"}, {"DOCSTAT", "N"}});
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000012"}, {"CUSCOD", "C0001"}, {"DOCDAT", "20260302"},
                   {"CMPLAPP", "Y"}, {"DOCSTAT", "N"}});
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000013"}, {"CUSCOD", "C0002"}, {"DOCDAT", "20260303"},
                   {"CMPLAPP", "N"}, {"DOCSTAT", "N"}});
  RegisterFormBrowseList();  // the program's select lists
  CArDocFrame* frame = open(45017);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0001");
  key(Qt::Key_Tab);
  type(form, "SONUM", "");
  qvtest::SelectListReader reader(1, Qt::Key_Return);
  // The field's list button.
  auto* button = form->FindField("SONUM")->button;
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(button));
  reader.wait();
  reader.stop();
  Settle();
  ASSERT_TRUE(reader.shown) << (boxes.numbers.empty() ? 0 : boxes.numbers.back());
  EXPECT_EQ(reader.listed, std::vector<std::string>{"IV0000011"});
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "SONUM"))), "IV0000011");
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "CUSCOD"))), "C0001");
  form->RecordCancel();
  Settle();
  SetSelectListRunner(nullptr);
}

// Editing a saved document: a cancelled one (30), a paid credit sale
// (4051) and one whose customer is gone (4058) are refused; an open one is
// edited with its customer held and its values kept for the save.
TEST_F(SalesDocumentTest, EditingASavedDocumentIsRefusedWhereItsRecordSaysSo) {
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000021"}, {"CUSCOD", "C0001"}, {"DOCDAT", "20260310"},
                   {"DOCSTAT", "C"}});
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000022"}, {"CUSCOD", "C0001"}, {"DOCDAT", "20260310"},
                   {"DOCSTAT", "N"}, {"PAYAMT", "100"}});
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000023"}, {"CUSCOD", "GONE"}, {"DOCDAT", "20260310"},
                   {"DOCSTAT", "N"}});
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000024"}, {"CUSCOD", "C0002"}, {"DOCDAT", "20260310"},
                   {"DOCSTAT", "N"}, {"SONUM", "SO0000009"}, {"NETAMT", "321"}});
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  struct Case {
    const char* number;
    std::vector<int> messages;
    int mode;
  };
  const Case cases[] = {{"IV0000021", {30}, 0}, {"IV0000022", {4051}, 0}, {"IV0000023", {4058}, 0}, {"IV0000024", {}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    ASSERT_EQ(form->SeekRecord((std::string("3") + c.number).c_str()), 0);
    form->ShowRecord();
    Settle();
    boxes.numbers.clear();
    clickButton(frame, kCmdEdit);
    EXPECT_EQ(boxes.numbers, c.messages);
    EXPECT_EQ(form->GetMode(), c.mode);
    EXPECT_EQ(form->LockedCustomer(), c.mode == 2 ? "C0002     " : "");
  }
  EXPECT_EQ(std::string(form->Snapshot().reference), "SO0000009   ");
  EXPECT_DOUBLE_EQ(form->Snapshot().net, 321);
  form->RecordCancel();
  Settle();
  EXPECT_EQ(form->LockedCustomer(), "");
}

// A credit sale named after its sales order takes the order's terms; a
// quotation of another customer is warned about (4618) and taken.
TEST_F(SalesDocumentTest, ACreditSaleTakesTheTermsOfItsSalesOrder) {
  append("OESO", {{"RECTYP", "1"}, {"SONUM", "SO0000001"}, {"SODAT", "20260301"}, {"CUSCOD", "C0001"},
                  {"FLGVAT", "1"}, {"SLMCOD", "S02"}, {"PAYTRM", "45"}, {"DISC", "5%"}, {"YOUREF", "PO-77"},
                  {"VATRAT", "7"}, {"DOCSTAT", "N"}});
  append("OESO", {{"RECTYP", "5"}, {"SONUM", "QT0000002"}, {"SODAT", "20260301"}, {"CUSCOD", "C0002"},
                  {"FLGVAT", "2"}, {"SLMCOD", "S03"}, {"PAYTRM", "10"}, {"VATRAT", "7"}, {"DOCSTAT", "N"}});
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0001");
  key(Qt::Key_Tab);
  boxes.numbers.clear();
  type(form, "SONUM", "SO1");
  key(Qt::Key_Tab);
  EXPECT_TRUE(boxes.numbers.empty()) << boxes.numbers.front();
  auto text = [&](const char* field) { return TrimmedRight(f4str(d4field(form->currentTable, field))); };
  EXPECT_EQ(text("SONUM"), "SO0000001");
  EXPECT_EQ(text("SLMCOD"), "S02");
  EXPECT_EQ(text("FLGVAT"), "1");
  EXPECT_EQ(text("DISC"), "5%");
  EXPECT_EQ(text("YOUREF"), "PO-77");
  EXPECT_DOUBLE_EQ(f4double(d4field(form->currentTable, "PAYTRM")), 45);
  // Due 45 days after 15 March.
  EXPECT_EQ(text("DUEDAT"), "20260429");
  type(form, "SONUM", "QT2");
  key(Qt::Key_Tab);
  EXPECT_EQ(boxes.numbers, std::vector<int>{4618});
  EXPECT_EQ(text("SLMCOD"), "S03");
  // A quotation leaves the credit days of the order before.
  EXPECT_DOUBLE_EQ(f4double(d4field(form->currentTable, "PAYTRM")), 45);
  form->RecordCancel();
  Settle();
}

// Another customer billed for a credit sale, typed in its header: one
// without a tax ID is refused on a VAT document (4316), an unknown code is
// not on file (2); the one taken shows its name and address under the code
// and gives the document its branch.
TEST_F(SalesDocumentTest, ACreditSaleIsBilledToAnotherCustomerTypedInItsHeader) {
  append("ARMAS", {{"CUSCOD", "C9001"}, {"CUSNAM", "No tax ID"}, {"ORGNUM", "3"}});
  append("ARMAS", {{"CUSCOD", "C9002"}, {"CUSNAM", "Billed Elsewhere Co."}, {"ADDR01", "12 Silom Road"},
                   {"TAXID", "0105536000003"}, {"ORGNUM", "4"}});
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0001");
  key(Qt::Key_Tab);
  f4assign(d4field(form->currentTable, "FLGVAT"), "1");
  auto stored = [&](const char* field) { return TrimmedRight(f4str(d4field(form->currentTable, field))); };
  auto shown = [&](const char* field) {
    auto* c = form->findChild<QLineEdit*>(QString::fromLatin1(field));
    return c != nullptr ? c->text().trimmed() : QStringLiteral("<none>");
  };
  struct Case {
    const char* code;
    std::vector<int> boxes;
    const char* billTo;
    const char* name;
  };
  const Case cases[] = {{"C9001", {4316}, "", ""},
                        {"NOSUCH", {2}, "", ""},
                        {"C9002", {}, "C9002", "Billed Elsewhere Co."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    boxes.numbers.clear();
    type(form, "BILLTO", c.code);
    key(Qt::Key_Tab);
    EXPECT_EQ(boxes.numbers, c.boxes);
    EXPECT_EQ(stored("BILLTO"), c.billTo);
    EXPECT_EQ(shown("ISFLD->BILLNAM"), QString::fromLatin1(c.name));
  }
  EXPECT_EQ(shown("ISFLD->BILLADR1"), "12 Silom Road");
  EXPECT_EQ(f4long(d4field(form->currentTable, "ORGNUM")), 4);
  form->RecordCancel();
  Settle();
}

// The header names the document's own customer, whoever it is billed to:
// typing another customer as the one billed (refused or taken) leaves the
// name of the customer the sale is for.
TEST_F(SalesDocumentTest, TheHeaderNamesItsOwnCustomerWhoeverIsBilled) {
  append("ARMAS", {{"CUSCOD", "C9001"}, {"CUSNAM", "No tax ID"}, {"ORGNUM", "3"}});
  append("ARMAS", {{"CUSCOD", "C9002"}, {"CUSNAM", "Billed Elsewhere Co."}, {"ADDR01", "12 Silom Road"},
                   {"TAXID", "0105536000003"}, {"ORGNUM", "4"}});
  std::string own;
  qvtest::ForEachStoredRecord(install.data() + "/ARMAS", [&](DATA4* d) {
    if (TrimmedRight(f4str(d4field(d, "CUSCOD"))) == "C0001") own = Trimmed(f4str(d4field(d, "CUSNAM")));
  });
  ASSERT_FALSE(own.empty());
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0001");
  key(Qt::Key_Tab);
  f4assign(d4field(form->currentTable, "FLGVAT"), "1");
  auto name = [&] {
    auto* c = form->findChild<QWidget*>(QStringLiteral("ARMAS->CUSNAM"));
    return c != nullptr ? Trimmed(ToCp874(c->property("text").toString())) : std::string("<none>");
  };
  EXPECT_EQ(name(), own);
  for (const char* billed : {"C9001", "NOSUCH", "C9002", ""}) {
    SCOPED_TRACE(billed);
    type(form, "BILLTO", billed);
    key(Qt::Key_Tab);
    EXPECT_EQ(name(), own);
  }
  form->RecordCancel();
  Settle();
}

// Sales documents typed line by line in their lines grid, as a clerk does:
// the header saved with Save-and-resume opens the grid; each line is an item,
// its quantity (the unit and factor confirmed on their sub-screen) and its
// price; Esc posts the whole document. Stock may go below zero with a
// warning (company policy 'Y').
class SalesLinesWindowTest : public SalesDocumentTest {
 protected:
  void SetUp() override {
    SalesDocumentTest::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks, kMasterListCallbacks});
    setStored("ISINFO", nullptr, "", "NEGALLOW", "Y");
  }
  void setStored(const char* table, const char* keyField, const char* key, const char* field, const char* value) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str());
    ASSERT_NE(d, nullptr);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (keyField == nullptr || TrimmedRight(f4str(d4field(d, keyField))) == key) {
        f4assign(d4field(d, field), value);
        ASSERT_EQ(d4write(d, d4recNo(d), 1), 0);
      }
    code4initUndo(&cb);
  }
  // Opens the credit sales window on sale number and presses Edit: its form,
  // or null where the window or the sale is missing.
  CDataForm* editCreditSale(CArDocFrame*& frame, const std::string& number) {
    frame = open(kCmdCreditSales);
    if (frame == nullptr) return nullptr;
    CArDocForm* form = frame->DocForm();
    std::string key = "3" + number;
    key.resize(13, ' ');
    if (d4seek(form->currentTable, key.c_str()) != 0) return nullptr;
    form->ShowRecord();
    Settle();
    clickButton(frame, kCmdEdit);
    return form;
  }
  // Types into the open cell of the lines grid (nothing: the cell keeps what
  // it shows) and leaves it with key; a sub-screen the cell opens is ended
  // with OK.
  void cell(CArDocForm* form, const char* text, Qt::Key key = Qt::Key_Tab) {
    subScreens = 0;
    qvtest::TypeIntoCell(form->Grid(form->LinesGrid())->Ctrl(), text, key, [this](CDataDlg*) { ++subScreens; });
  }
  // One line: item, description and location as they come, quantity, unit
  // and factor as they come, the price, the discount and amount as worked out.
  void line(CArDocForm* form, const char* item, const char* qty, const char* price) {
    cell(form, item);
    cell(form, "");
    cell(form, "01");
    cell(form, qty);
    EXPECT_EQ(subScreens, 1) << item;  // the unit and factor of the quantity
    for (int i = 0; i < 2; ++i) cell(form, "");
    cell(form, price);
    for (int i = 0; i < 3; ++i) cell(form, "");
  }
  // A new credit sale of the customer, VAT included, its header saved:
  // the lines are open; null when they are not.
  CArDocForm* newCreditSale(const char* customer) {
    CArDocFrame* frame = open(kCmdCreditSales);
    if (frame == nullptr) return nullptr;
    CArDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    type(form, "CUSCOD", customer);
    type(form, "FLGVAT", "1");
    form->RunCommand(kCmdSaveResume);
    Settle();
    return form->activeGrid == form->LinesGrid() ? form : nullptr;
  }
  void leaveLines(CArDocForm* form) { qvtest::LeaveGrid(form, form->LinesGrid()); }
  // The stored lines of a document: item, quantity, amount.
  std::vector<std::string> lines(const std::string& number) {
    return qvtest::DocumentCards(install.data(), number, "TRNQTY", 0, "TRNVAL");
  }
  int subScreens = 0;
};

TEST_F(SalesLinesWindowTest, ACreditSaleIsTypedLineByLineAndPostedWhenTheLinesEnd) {
  // 350.00 with 7% VAT included (22.90).
  const qvtest::TypedLinesSide sales = {.documents = "ARTRN",
                                        .party = kCustomerC0003,
                                        .partyMoved = 350,
                                        .accountMoved = 350,
                                        .amounts = {{"AMOUNT", "350.00"}, {"VATAMT", "22.90"}, {"NETAMT", "350.00"}},
                                        .cards = {"RIC-0001 2 200.00", "SAU-0001 3 150.00"},
                                        .vat = "22.90"};
  const auto typeAndPost = [this]() -> std::string {
    CArDocFrame* frame = open(kCmdCreditSales);
    if (frame == nullptr) return {};
    CArDocForm* form = frame->DocForm();
    EXPECT_GE(form->LinesGrid(), 0);
    clickButton(frame, kCmdAdd);
    type(form, "CUSCOD", "C0003");
    type(form, "FLGVAT", "1");
    form->RunCommand(kCmdSaveResume);
    Settle();
    const std::string number = "IV0000002";
    if (countDocuments(number) != 1 || form->GetMode() != 2 || form->activeGrid != form->LinesGrid()) {
      ADD_FAILURE() << "the lines did not open: mode " << form->GetMode() << ::testing::PrintToString(boxes.numbers);
      return {};
    }
    line(form, "RIC-0001", "2", "100");
    line(form, "SAU-0001", "3", "50");
    // Each line is stored as it is typed.
    EXPECT_EQ(lines(number), (std::vector<std::string>{"RIC-0001 2 200.00", "SAU-0001 3 150.00"}));
    leaveLines(form);
    EXPECT_EQ(form->GetMode(), 0);
    return number;
  };
  qvtest::RunTypedLinesCase(install.data(), sales,
                            {.typeAndPost = typeAndPost, .cards = [this](const std::string& n) { return lines(n); }});
  // Stock went out at once: both items stand below zero.
  EXPECT_LT(std::atof(stored("STMAS", "STKCOD", "RIC-0001", "TOTBAL").c_str()), 0);
}

// A new credit sale of C0003 dated 15/03/2026 with VAT added, blank in
// ARTRN's buffer of d as the window starts it.
ARTRN_FLD* BlankCreditSaleHeader(CQVData& d) {
  d4blank(d.ARTRN_data);
  ARTRN_FLD* h = GetFldARTRN(d);
  f4assign(h->rectyp, "3");
  f4assign(h->docnum, (std::string("IV") + kNewDocNumber).c_str());
  f4assign(h->docdat, "20260315");
  f4assign(h->duedat, "20260315");
  f4assign(h->cuscod, "C0003");
  f4assign(h->flgvat, "1");
  f4assignDouble(h->vatrat, 7);
  f4assign(h->srv_vattyp, "-");
  f4assign(h->docstat, "N");
  f4assign(h->cmplapp, "N");
  f4assign(h->bilref, "~");
  StampArtrnUser(&d);
  return h;
}

ArPosting CreditSalePosting(CQVData& d, ArDocSnapshot& image) {
  ArPosting p;
  p.db = &d;
  p.kind = kArCreditSale;
  p.image = &image;
  p.vatRate = 7;
  return p;
}

// A line of 2 units of RIC-0001 at 100.00 started at location 01.
void StartTwoUnitsOfRice(ArPosting& p) {
  StartArLine(p, "01");
  STCRD_FLD* s = GetFldSTCRD(*p.db);
  f4assign(s->stkcod, "RIC-0001");
  f4assign(s->tqucod, "PC");
  f4assignDouble(s->tfactor, 1);
  f4assign(s->vatcod, "1");
  f4assignDouble(s->trnqty, 2);
  f4assignDouble(s->unitpr, 100);
  f4assignDouble(s->trnval, 200);
}

// Another program sells 2 units of RIC-0001 to C0003 on credit as the
// window saves the sale (the header with its lines to follow, then the
// line with its card) and is killed before the lines end: nothing posted
// the sale yet. Its number.
std::string SellAndDie() {
  return qvtest::RunThenKill([]() -> std::string {
    static CQVData d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    // The company as it stands now: negative stock allowed.
    if (InitDatabase(&d.cb4) != 0 || OpenCompanyData(&d) != 0) return {};
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARTRN, &UseISRUN, &UseSTMAS, &UseSTLOC, &UseSTCRD, &UseISACC})
      if (use(d) == nullptr) return {};
    OpenStockClones(&d);
    ARTRN_FLD* h = BlankCreditSaleHeader(d);
    if (AppendArDocumentHeader(&d, "IV", true) != 1) return {};
    const std::string number = TrimmedRight(f4str(h->docnum));
    ArDocSnapshot image;
    ArPosting p = CreditSalePosting(d, image);
    StartTwoUnitsOfRice(p);
    if (AddArSalesLine(p) != 1) return {};
    return number;
  });
}

// Another program's credit sale to C0003 as the window saves it: the
// header with its lines to follow (none when stopAt is 0: the header saved
// on its own), then 2 units of RIC-0001, killed inside that line's save
// after its stopAt-th write (RunKilledInsideSave). Its number.
std::string SellAndDieInFirstLine(int stopAt) {
  return qvtest::RunKilledInsideSave(stopAt, [stopAt](auto arm) {
    static CQVData d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    if (InitDatabase(&d.cb4) != 0 || OpenCompanyData(&d) != 0) return;
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARTRN, &UseISRUN, &UseSTMAS, &UseSTLOC, &UseSTCRD, &UseISACC})
      if (use(d) == nullptr) return;
    OpenStockClones(&d);
    ARTRN_FLD* h = BlankCreditSaleHeader(d);
    if (AppendArDocumentHeader(&d, "IV", stopAt > 0) != 1) return;
    arm(TrimmedRight(f4str(h->docnum)));
    ArDocSnapshot image;
    ArPosting p = CreditSalePosting(d, image);
    StartTwoUnitsOfRice(p);
    AddArSalesLine(p);
  });
}

// Another program's credit sale to C0003 of its open order SO0000777 as the window
// saves it: the header with its lines to follow (from the order's picker),
// then the order's line taken in one save, killed after its stopAt-th
// write (RunKilledInsideSave). Its number.
std::string SellFromTheOrderAndDieInThePick(int stopAt) {
  return qvtest::RunKilledInsideSave(stopAt, [](auto arm) {
    static CQVData d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    if (InitDatabase(&d.cb4) != 0 || OpenCompanyData(&d) != 0) return;
    for (DATA4* (*use)(CQVData&) :
         {&UseARMAS, &UseARTRN, &UseISRUN, &UseSTMAS, &UseSTLOC, &UseSTCRD, &UseISACC, &UseOESO, &UseOESOIT})
      if (use(d) == nullptr) return;
    OpenStockClones(&d);
    ARTRN_FLD* h = BlankCreditSaleHeader(d);
    f4assign(h->sonum, "SO0000777");
    if (AppendArDocumentHeader(&d, "IV", true) != 1) return;
    d4tagSelect(d.OESO_data, d4tag(d.OESO_data, "OESO1"));
    if (d4seek(d.OESO_data, "SO0000777") != 0) return;
    long line = 0;
    for (int rc = d4top(d.OESOIT_data); rc == 0 && !d4eof(d.OESOIT_data); rc = d4skip(d.OESOIT_data, 1))
      if (TrimmedRight(f4str(d4field(d.OESOIT_data, "SONUM"))) == "SO0000777") line = d4recNo(d.OESOIT_data);
    if (line == 0) return;
    arm(TrimmedRight(f4str(h->docnum)));
    ArDocSnapshot image;
    ArPosting p = CreditSalePosting(d, image);
    WritePickedOrderLines(p, {{line, 2, 100, "", "01", false}});
  });
}

// A new credit sale handed to its order's picker says its lines follow
// while the picker is up; the picker left with nothing taken keeps it as
// one saved on its own (opened again, it is edited). One whose program
// was killed inside the picker's save is dropped by Edit in its window
// with its number given back, the order and the stock as they were.
TEST_F(SalesLinesWindowTest, ASaleHandedToItsOrdersPickerSaysItsLinesFollowUntilThePickerEnds) {
  // An open sales order of C0003 for 2 units of RIC-0001 at 100.00.
  append("OESO", {{"RECTYP", "0"}, {"SONUM", "SO0000777"}, {"SODAT", "20260310"}, {"CUSCOD", "C0003"},
                  {"FLGVAT", "1"}, {"VATRAT", "7"}, {"DOCSTAT", "N"}});
  append("OESOIT", {{"RECTYP", "0"}, {"SONUM", "SO0000777"}, {"SEQNUM", "001"}, {"SODAT", "20260310"},
                    {"CUSCOD", "C0003"}, {"STKCOD", "RIC-0001"}, {"LOCCOD", "01"}, {"TQUCOD", "PC"},
                    {"ORDQTY", "2"}, {"REMQTY", "2"}, {"TFACTOR", "1"}, {"UNITPR", "100"}, {"TRNVAL", "200"}});
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0003");
  type(form, "FLGVAT", "1");
  type(form, "SONUM", "SO0000777");
  std::string number, whileUp = "<no picker>";
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QPointer<QWidget> list = qobject_cast<CMultiSelectDlg*>(QApplication::activeModalWidget());
    if (list == nullptr || whileUp != "<no picker>") return;
    number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
    whileUp = stored("ARTRN", "DOCNUM", number, "NXTSEQ");
    QTimer::singleShot(0, [list] {
      if (list) QTest::keyClick(list.data(), Qt::Key_Escape);
    });
  });
  closer.start(20);
  form->RunCommand(kCmdSaveResume);
  ASSERT_TRUE(qvtest::WaitFor([&] { return !number.empty() && QApplication::activeModalWidget() == nullptr; }))
      << ::testing::PrintToString(boxes.numbers);
  closer.stop();
  Settle();
  EXPECT_EQ(Trimmed(whileUp), "0");
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "NXTSEQ"), "");
  EXPECT_EQ(qvtest::CountStored(install.data() + "/ARTRN", "DOCNUM", number), 1);
  delete frame;
  Settle();

  const qvtest::KilledLinesSide sales = {.documents = "ARTRN", .party = kCustomerC0003, .item = "RIC-0001"};
  const auto editInWindow = [this, &frame](const std::string& number) { return editCreditSale(frame, number); };
  for (int stopAt : {1, 2}) {
    SCOPED_TRACE("killed after write " + std::to_string(stopAt));
    qvtest::RunKilledInFirstLineCase(install.data(), boxes, sales, "IV",
                                     {.dieInFirstLine = &SellFromTheOrderAndDieInThePick, .editInWindow = editInWindow},
                                     stopAt);
    EXPECT_EQ(Trimmed(qvtest::StoredField(install.data() + "/OESOIT", "SONUM", "SO0000777", "REMQTY")), "2.000000");
    delete frame;
    frame = nullptr;
    Settle();
  }
  // The one kept before is edited.
  CDataForm* again = editInWindow(number);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
  again->RunCommand(kCmdCancel);
  Settle();
  delete frame;
  Settle();
}

// A credit sale whose entry never kept a line, killed at the first and at
// a later write of its first line's save, is dropped by Edit in its window
// with its number given back; one saved on its own by the plain Save is
// kept and edited.
TEST_F(SalesLinesWindowTest, ASaleKilledInItsFirstLinesSaveIsDroppedWhenOpenedInItsWindow) {
  const qvtest::KilledLinesSide sales = {.documents = "ARTRN", .party = kCustomerC0003, .item = "RIC-0001"};
  CArDocFrame* frame = nullptr;
  const auto editInWindow = [this, &frame](const std::string& number) { return editCreditSale(frame, number); };
  for (int stopAt : {0, 1, 3}) {
    SCOPED_TRACE("killed after write " + std::to_string(stopAt));
    qvtest::RunKilledInFirstLineCase(install.data(), boxes, sales, "IV",
                                     {.dieInFirstLine = &SellAndDieInFirstLine, .editInWindow = editInWindow},
                                     stopAt);
    delete frame;
    frame = nullptr;
    Settle();
  }
  // One its clerk kept with no line (F9 on its lines) no longer says its
  // lines follow: opened again, it is edited.
  CArDocForm* own = newCreditSale("C0003");
  ASSERT_NE(own, nullptr);
  const std::string kept = TrimmedRight(f4str(d4field(own->currentTable, "DOCNUM")));
  EXPECT_EQ(Trimmed(stored("ARTRN", "DOCNUM", kept, "NXTSEQ")), "0");  // its lines follow
  key(Qt::Key_Escape);  // the empty new row
  key(Qt::Key_F9);
  ASSERT_EQ(own->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("ARTRN", "DOCNUM", kept, "NXTSEQ"), "");
  for (QWidget* w = own; w != nullptr; w = w->parentWidget())
    if (auto* ownFrame = qobject_cast<CArDocFrame*>(w)) {
      delete ownFrame;
      break;
    }
  Settle();
  CDataForm* again = editInWindow(kept);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetMode(), 2);
  EXPECT_EQ(qvtest::CountStored(install.data() + "/ARTRN", "DOCNUM", kept), 1);
  again->RunCommand(kCmdCancel);
  Settle();
}

// A credit sale killed between its lines, finished when opened to edit in
// its window.
TEST_F(SalesLinesWindowTest, ASaleKilledBeforeItsLinesEndedIsFinishedWhenOpenedInItsWindow) {
  const qvtest::KilledLinesSide sales = {.documents = "ARTRN",
                                         .party = kCustomerC0003,
                                         .item = "RIC-0001",
                                         .itemMoved = -2,
                                         .movedByTheLine = true,
                                         .amount = "200.00",
                                         .net = "200.00",
                                         .partyMoved = 200,
                                         .accountMoved = 200};
  const auto editInWindow = [this](const std::string& number) {
    CArDocFrame* frame = nullptr;
    return editCreditSale(frame, number);
  };
  qvtest::RunKilledBetweenLinesCase(install.data(), boxes, sales,
                                    {.dieBetweenLines = &SellAndDie, .editInWindow = editInWindow});
}

// The total a header field shows ("AMOUNT"), as a number.
double ShownTotal(CArDocForm* form, const char* field) {
  auto* c = form->findChild<QLineEdit*>(QString::fromLatin1(field));
  return c != nullptr ? c->text().remove(QLatin1Char(',')).trimmed().toDouble() : -1;
}

// A credit sale typed line by line: the header's total follows each line
// as it is stored. Esc, as the keyboard gives it to the window, leaving the
// lines of the new sale asks 1311 before the sale is completed and posted:
// Cancel keeps the lines open with nothing posted, OK posts it.
TEST_F(SalesLinesWindowTest, TheTotalFollowsEachLineAndEscAsksBeforeANewSaleIsPosted) {
  const double balanceBefore = std::atof(stored("ARMAS", "CUSCOD", "C0003", "BALANCE").c_str());
  CArDocForm* form = newCreditSale("C0003");
  ASSERT_NE(form, nullptr);
  line(form, "RIC-0001", "2", "100");
  EXPECT_DOUBLE_EQ(ShownTotal(form, "AMOUNT"), 200.00);
  line(form, "SAU-0001", "3", "50");
  EXPECT_DOUBLE_EQ(ShownTotal(form, "AMOUNT"), 350.00);
  line(form, "OIL-0001", "1", "60");
  EXPECT_DOUBLE_EQ(ShownTotal(form, "AMOUNT"), 410.00);

  boxes.numbers.clear();
  boxes.answers[1311] = kButtonCancel;
  key(Qt::Key_Escape);  // the empty new row
  key(Qt::Key_Escape);  // the lines
  EXPECT_EQ(boxes.numbers, std::vector<int>{1311});
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(form->activeGrid, form->LinesGrid());
  EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", "C0003", "BALANCE").c_str()), balanceBefore, 0.001);

  boxes.numbers.clear();
  boxes.answers[1311] = kButtonOk;
  key(Qt::Key_Escape);
  ASSERT_FALSE(boxes.numbers.empty());
  EXPECT_EQ(boxes.numbers.front(), 1311);  // then what the posting says
  EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), 1311), 1);
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(stored("ARTRN", "DOCNUM", "IV0000002", "NETAMT"), "410.00");
  EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", "C0003", "BALANCE").c_str()), balanceBefore + 410.00, 0.001);
}

// F9 on the lines (the new row given up with Esc) saves the document: the
// sale is completed and posted at once, without the question Esc asks.
TEST_F(SalesLinesWindowTest, F9OnTheLinesSavesAndPostsTheSale) {
  const double balanceBefore = std::atof(stored("ARMAS", "CUSCOD", "C0003", "BALANCE").c_str());
  CArDocForm* form = newCreditSale("C0003");
  ASSERT_NE(form, nullptr);
  line(form, "RIC-0001", "2", "100");
  line(form, "SAU-0001", "3", "50");
  key(Qt::Key_Escape);  // the empty new row
  ASSERT_EQ(form->GetMode(), 2);
  boxes.numbers.clear();
  key(Qt::Key_F9);
  EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), 1311), 0);
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(lines("IV0000002"), (std::vector<std::string>{"RIC-0001 2 200.00", "SAU-0001 3 150.00"}));
  EXPECT_EQ(stored("ARTRN", "DOCNUM", "IV0000002", "NETAMT"), "350.00");
  EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", "C0003", "BALANCE").c_str()), balanceBefore + 350.00, 0.001);
}

// F9 typed in the item cell of the empty new row under the lines saves
// the sale as from anywhere in it, however the row was opened: by the
// line before it, by Alt+A, by a double click on the empty row. The empty row is given up, no list
// opens, the two lines are posted. A window that opens anyway is closed
// and counted, so that the test fails rather than waits.
TEST_F(SalesLinesWindowTest, F9InTheEmptyNewRowSavesAndPostsTheSale) {
  enum class Opened { kByTheLineBefore, kByAltA, kByADoubleClick };
  for (Opened how : {Opened::kByTheLineBefore, Opened::kByAltA, Opened::kByADoubleClick}) {
    SCOPED_TRACE(static_cast<int>(how));
    boxes.numbers.clear();
    const double balanceBefore = std::atof(stored("ARMAS", "CUSCOD", "C0003", "BALANCE").c_str());
    CArDocForm* form = newCreditSale("C0003");
    ASSERT_NE(form, nullptr);
    const std::string sale = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
    line(form, "RIC-0001", "2", "100");
    line(form, "SAU-0001", "3", "50");
    CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
    const int empty = g->GetFocusCell().row;
    if (how != Opened::kByTheLineBefore) {
      key(Qt::Key_Escape);
      ASSERT_EQ(g->GetEditState(), 0);
      if (how == Opened::kByAltA) {
        QTest::keyClick(g, Qt::Key_A, Qt::AltModifier);
      } else {
        GridRect r;
        g->GetCellRect(empty, 1, &r);
        QTest::mouseDClick(g, Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 4, r.top + 4));
      }
      Settle();
    }
    ASSERT_NE(g->EditorWindow(), nullptr) << sale << " state " << g->GetEditState() << " mode " << form->GetMode()
                                          << ::testing::PrintToString(boxes.numbers);
    ASSERT_EQ(g->GetEditState(), 1);
    int opened = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++opened;
        modal->reject();
      }
    });
    closer.start(50);
    boxes.numbers.clear();
    key(Qt::Key_F9);
    closer.stop();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), 1311), 0);
    EXPECT_EQ(form->GetMode(), 0);
    EXPECT_EQ(lines(sale), (std::vector<std::string>{"RIC-0001 2 200.00", "SAU-0001 3 150.00"}));
    EXPECT_EQ(stored("ARTRN", "DOCNUM", sale, "NETAMT"), "350.00");
    EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", "C0003", "BALANCE").c_str()), balanceBefore + 350.00, 0.001);
    delete main->mdiClient()->activeSubWindow();
    Settle();
  }
}

// A new sales document's header goes on into its lines by the keys a clerk
// uses, on every sales document with lines: Enter on the header's last
// field (the ship-to, or the discount where nothing follows it) or Tab out
// of it open them at a new row; F9 saves the header alone, the window
// browsing it, and F8 then enters its lines, where Alt+A starts the first.
// A line typed there is stored with the document when the lines are left
// (other income takes income items only, of which the company has none:
// its lines are left empty).
TEST_F(SalesLinesWindowTest, TheLastHeaderFieldF9AndF8TakeANewSaleIntoItsLines) {
  const qvtest::IntoLinesSide sales = {"ARTRN",
                                       "DOCNUM",
                                       {{"CUSCOD", "C0003"}, {"FLGVAT", "1"}},
                                       {{"credit sale", kCmdCreditSales, "SHIPTO"},
                                        {"cash sale", kCmdCashSales, "SHIPTO"},
                                        {"debit note", kCmdDebitNotes, "SHIPTO"},
                                        {"credit note", kCmdCreditNotes, "SHIPTO"},
                                        {"other income", kCmdOtherIncome, "DISC", nullptr, false}}};
  qvtest::IntoLinesCases<CArDocForm>(main, boxes, install.data())
      .Run(
          sales, [this](CArDocForm* form) { line(form, "RIC-0001", "2", "100"); },
          [this](const qvtest::IntoLinesKind& kind) -> qvtest::IntoLinesCases<CArDocForm>::Check {
            const double balanceBefore = std::atof(stored("ARMAS", "CUSCOD", "C0003", "BALANCE").c_str());
            return [this, kind, balanceBefore](const std::string& number) {
              EXPECT_EQ(lines(number), std::vector<std::string>{"RIC-0001 2 200.00"});
              if (kind.command != kCmdCreditSales) return;
              EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "NETAMT"), "200.00");
              EXPECT_NEAR(std::atof(stored("ARMAS", "CUSCOD", "C0003", "BALANCE").c_str()), balanceBefore + 200.00,
                          0.001);
            };
          });
}

// A new sales document left with no lines is not kept unless the clerk
// saves it: Esc asks to cancel (1312) and drops it, its number used again
// by the next; F9 keeps it.
TEST_F(SalesLinesWindowTest, ANewSaleLeftWithoutLinesIsDroppedUnlessSaved) {
  const qvtest::IntoLinesSide sales = {"ARTRN",
                                       "DOCNUM",
                                       {{"CUSCOD", "C0003"}, {"FLGVAT", "1"}},
                                       {{"credit sale", kCmdCreditSales, "SHIPTO"},
                                        {"cash sale", kCmdCashSales, "SHIPTO"},
                                        {"debit note", kCmdDebitNotes, "SHIPTO"},
                                        {"credit note", kCmdCreditNotes, "SHIPTO"},
                                        {"other income", kCmdOtherIncome, "DISC"}}};
  qvtest::IntoLinesCases<CArDocForm>(main, boxes, install.data()).RunLeftEmpty(sales);
}

// A cash sale of one line, cancelled from its window (617 answered OK): the
// document stands cancelled and the goods are back on hand.
TEST_F(SalesLinesWindowTest, ACashSaleCancelledFromItsWindowPutsTheStockBack) {
  const double onHand = std::atof(stored("STMAS", "STKCOD", "OIL-0001", "TOTBAL").c_str());
  CArDocFrame* frame = open(kCmdCashSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0001");
  form->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers) << form->GetMode();
  line(form, "OIL-0001", "4", "60");
  leaveLines(form);
  ASSERT_EQ(form->GetMode(), 0);
  const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  ASSERT_EQ(lines(number), std::vector<std::string>{"OIL-0001 4 240.00"});
  EXPECT_NEAR(std::atof(stored("STMAS", "STKCOD", "OIL-0001", "TOTBAL").c_str()), onHand - 4, 1e-6);
  boxes.answers[kMsgAskCancelDocument] = kButtonOk;
  frame->OnFrameCommand(kCmdCancelDocument);
  Settle();
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "DOCSTAT"), "C");
  EXPECT_NEAR(std::atof(stored("STMAS", "STKCOD", "OIL-0001", "TOTBAL").c_str()), onHand, 1e-6);
}

// The picture for the manual: a credit sale with its lines, in Thai, written
// to the folder QV_AR_PICTURES names.
class ThaiSalePictureTest : public SalesLinesWindowTest {
 protected:
  void SetUp() override {
    folder_ = std::getenv("QV_AR_PICTURES") != nullptr ? std::getenv("QV_AR_PICTURES") : "";
    if (folder_.empty()) GTEST_SKIP() << "QV_AR_PICTURES not set";
    SalesLinesWindowTest::SetUp();
    UseThaiTexts();
    SetSessionUser("ADMIN", GetUserLevel(), 'T');
  }
  std::string folder_;
};

TEST_F(ThaiSalePictureTest, CreditSaleWithItsLines) {
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0001");
  type(form, "FLGVAT", "2");
  form->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(form->activeGrid, form->LinesGrid());
  line(form, "RIC-0001", "10", "215");
  line(form, "SAU-0001", "24", "35");
  line(form, "OIL-0001", "12", "52");
  leaveLines(form);
  ASSERT_EQ(form->GetMode(), 0);
  Settle();
  EXPECT_TRUE(main->grab().save(QString::fromStdString(folder_ + "/credit-sale-lines-thai.png"), "PNG"));
}


// A receipt picks its customer's open invoice from the list: Enter asks the
// amount (all of it, OK) and the row shows it, Proceed writes it: the
// invoice is settled, the receipt carries it.
TEST_F(SalesLinesWindowTest, AReceiptPicksAnOpenInvoiceFromItsCustomersList) {
  append("ARMAS", {{"CUSCOD", "C0099"}, {"CUSNAM", "Picker"}});
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000099"}, {"CUSCOD", "C0099"}, {"DOCDAT", "20260305"},
                   {"DOCSTAT", "N"}, {"NETAMT", "1000"}, {"REMAMT", "1000"}, {"CMPLAPP", "N"}, {"FLGVAT", "0"}});
  CArDocFrame* frame = open(45024);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0099");
  key(Qt::Key_Tab);
  form->RunCommand(kCmdSave);
  Settle();
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::string receipt = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  ASSERT_EQ(receipt.substr(0, 2), "RE");
  int lists = 0, details = 0;
  std::string taken;  // the row's amount taken, as the list shows it once picked
  QTimer driver;
  // Each step runs on its own turn of the event loop, so that the timer
  // fires again while a step's dialog is open.
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    if (auto* list = qobject_cast<CMultiSelectDlg*>(modal.data())) {
      if (lists++ > 0) return;
      QTimer::singleShot(0, [list, modal, &taken] {
        if (!modal) return;
        QTest::keyClick(list->Grid(), Qt::Key_Return);
        QCoreApplication::processEvents();
        if (!modal) return;
        CGridCtrl* g = list->Grid();
        for (int c = 0; c < g->GetColumnCount(); ++c)
          if (Trimmed(g->GetItemText(0, c)) == "Amount Taken") taken = Trimmed(g->GetItemText(1, c));
        if (modal) QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton);
      });
    } else if (auto* dlg = qobject_cast<CDataDlg*>(modal.data())) {
      ++details;
      QTimer::singleShot(0, [this, dlg, modal] {
        if (modal) press(*dlg, 1);
      });
    }
  });
  driver.start(30);
  const int picked = PickOutstandingDocuments(*form);
  driver.stop();
  Settle();
  EXPECT_EQ(picked, 1);
  EXPECT_EQ(details, 1);
  EXPECT_EQ(taken, "1,000.00");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", "IV0000099", "PAYAMT"), "1000.00");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", "IV0000099", "CMPLAPP"), "Y");
  EXPECT_EQ(stored("ARTRN", "DOCNUM", receipt, "IVCAMT"), "1000.00");
  EXPECT_EQ(stored("ARRCPIT", "RCPNUM", receipt, "DOCNUM"), "IV0000099");
}


// The deposit list of a credit sale offers the customer's deposits not
// fully used, and the chosen one goes into the field.
TEST_F(SalesDocumentTest, TheDepositListOffersTheCustomersOpenDeposits) {
  append("ARMAS", {{"CUSCOD", "C0098"}, {"CUSNAM", "Deposits"}, {"TAXID", "0105551234567"}});
  append("ARTRN", {{"RECTYP", "0"}, {"DOCNUM", "AI0000098"}, {"CUSCOD", "C0098"}, {"DOCDAT", "20260301"},
                   {"DOCSTAT", "N"}, {"CMPLAPP", "Y"}, {"NETAMT", "100"}, {"PAYAMT", "100"}});
  append("ARTRN", {{"RECTYP", "0"}, {"DOCNUM", "AI0000099"}, {"CUSCOD", "C0098"}, {"DOCDAT", "20260302"},
                   {"DOCSTAT", "N"}, {"CMPLAPP", "N"}, {"NETAMT", "300"}, {"REMAMT", "300"}});
  RegisterFormBrowseList();  // the program's select lists
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0098");
  key(Qt::Key_Tab);
  qvtest::SelectListReader reader(1, Qt::Key_Return);
  std::string text = "AI";
  CallbackCall call;
  call.form = form;
  call.desc = form->FindField("ADVNUM");
  call.text = &text;
  ASSERT_NE(call.desc, nullptr);
  EXPECT_EQ(DepositList(call), 1);
  reader.stop();
  Settle();
  EXPECT_TRUE(reader.shown);
  EXPECT_EQ(reader.listed, std::vector<std::string>{"AI0000099"});
  EXPECT_EQ(TrimmedRight(text), "AI0000099");
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "CUSCOD"))), "C0098");
  form->RecordCancel();
  Settle();
  SetSelectListRunner(nullptr);
}


// The change calculator of a cash sale: 1,000.00 and 1,000.01 received
// against the sale's cash part give the change to the satang.
TEST_F(SalesLinesWindowTest, TheChangeCalculatorGivesTheChangeToTheSatang) {
  CArDocFrame* frame = open(kCmdCashSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0001");
  form->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(form->activeGrid, form->LinesGrid());
  line(form, "OIL-0001", "4", "60");
  leaveLines(form);
  ASSERT_EQ(form->GetMode(), 0);
  const double cash = f4double(d4field(form->currentTable, "CSHRCV"));
  ASSERT_GT(cash, 0);
  for (const char* received : {"1000.00", "1000.01"}) {
    SCOPED_TRACE(received);
    QTimer::singleShot(50, [this, received] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr) return;
      typeInto(dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->AMT1")), received);
      press(*dlg, 1);
    });
    EXPECT_EQ(form->CalculateChange(), 1);
    EXPECT_NEAR(f4double(d4fieldJ(form->db->ISFLD_data, 53)), std::atof(received) - cash, 0.0001);
  }
}

// A set sold by picking its components, typed as its line: when the row
// ends the picker lists the set's rows, F6 adds the whole set (443
// answered OK) and the list is closed without confirming it. The
// components stay, out of stock, without prices (a priced set carries its
// price on its own line, which only a confirmed pick adds); Esc posts them.
TEST_F(SalesLinesWindowTest, ASetLineAddsItsComponentsThroughThePicker) {
  RegisterLineLookupWidgets();
  SetArStockLineStep([](FormScreen* f, int mode, int quiet) {
    return ApplyArStockLineOfDocument(f != nullptr ? f->db : nullptr, mode, quiet);
  });
  append("STMAS", {{"STKCOD", "SET-0002"}, {"STKTYP", "2"}, {"STKLEV", "02"}, {"STKDES", "Rice set"},
                   {"ACCCOD", "ST01"}, {"QUCOD", "PC"}, {"SQUCOD", "PC"}, {"SFACTOR", "1"}, {"VATCOD", "1"},
                   {"SELLPR1", "520"}, {"NUMELEM", "2"}});
  append("STLOC", {{"STKCOD", "SET-0002"}, {"LOCCOD", "01"}, {"LOCSTAT", "A"}});
  append("STBOM", {{"PSTKCOD", "SET-0002"}, {"SEQNUM", "  1"}, {"STKCOD", "RIC-0001"}, {"BOMQTY", "1"},
                   {"SELLPR", "215"}});
  append("STBOM", {{"PSTKCOD", "SET-0002"}, {"SEQNUM", "  2"}, {"STKCOD", "RIC-0002"}, {"BOMQTY", "2"},
                   {"SELLPR", "140"}});
  boxes.answers[kMsgAddWholeSet] = kButtonOk;
  const double rice = std::atof(stored("STMAS", "STKCOD", "RIC-0001", "TOTBAL").c_str());
  const double white = std::atof(stored("STMAS", "STKCOD", "RIC-0002", "TOTBAL").c_str());
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0003");
  type(form, "FLGVAT", "1");
  form->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
  const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  // The picker, once it shows: F6 on its list, then its OK button.
  int pickers = 0;
  QTimer picker;
  QObject::connect(&picker, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CSetPickerDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr || !dlg->isVisible() || dlg->Grid() == nullptr || pickers > 0) return;
    ++pickers;
    QTest::keyClick(dlg->Grid(), Qt::Key_F6);
    QTest::keyClick(dlg->Grid(), Qt::Key_Escape);
  });
  picker.start(20);
  // The set's line as the others, but its quantity asks no unit.
  CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
  auto where = [&] {
    const FieldDesc* d = g->ColumnDesc(g->GetFocusCell().col);
    return d != nullptr ? d->name : std::string("?");
  };
  for (const char* text : {"SET-0002", "", "01", "1", "", "", "520", "", "", ""}) {
    if (pickers > 0) break;
    ASSERT_NE(where(), "") << text;
    cell(form, text);
  }
  ASSERT_TRUE(qvtest::WaitFor([&] { return pickers > 0 && QApplication::activeModalWidget() == nullptr; }))
      << pickers << ::testing::PrintToString(boxes.numbers) << ::testing::PrintToString(lines(number));
  picker.stop();
  Settle();
  EXPECT_EQ(pickers, 1);
  EXPECT_EQ(lines(number), (std::vector<std::string>{"RIC-0001 1 0.00", "RIC-0002 2 0.00"}));
  EXPECT_NEAR(std::atof(stored("STMAS", "STKCOD", "RIC-0001", "TOTBAL").c_str()), rice - 1, 1e-6);
  EXPECT_NEAR(std::atof(stored("STMAS", "STKCOD", "RIC-0002", "TOTBAL").c_str()), white - 2, 1e-6);
  leaveLines(form);
  ASSERT_EQ(form->GetMode(), 0);
  EXPECT_EQ(stored("ARTRN", "DOCNUM", number, "NETAMT"), "0.00");
  EXPECT_EQ(lines(number), (std::vector<std::string>{"RIC-0001 1 0.00", "RIC-0002 2 0.00"}));
  SetArStockLineStep(nullptr);
}

// The details of a set component, on each document that picks them: the
// dialog without the description places its own fields only, so the
// description is not offered there; the one with it shows it. Each
// dialog is titled and its fields lie inside it.
TEST_F(SalesLinesWindowTest, ASetComponentsDetailsOfferTheDescriptionOnlyOnTheDialogThatHasIt) {
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  const struct {
    const char* screen;
    int dialog;
    bool description;
  } cases[] = {{"ARBOMMK", 2514, true},  {"ARBOMMK", 2515, false}, {"ARBOMMK", 2003, true},
               {"ARBOMMK", 2004, false}, {"POBOMMK", 1003, true},  {"POBOMMK", 1004, false},
               {"APBOMMK", 1514, true},  {"APBOMMK", 1515, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    bool seen = false, description = true, quantity = false, inside = true;
    QString title;
    qvtest::ModalScript script({[&](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      seen = true;
      title = dlg->windowTitle();
      auto shown = [dlg](const char* name) {
        auto* e = dlg->findChild<CFieldEdit*>(QString::fromLatin1(name));
        return e != nullptr && e->isVisible();
      };
      description = shown("OESOIT->STKDES");
      quantity = shown("STBOM->COSTPR");
      for (CFieldEdit* e : dlg->findChildren<CFieldEdit*>())
        if (e->isVisible() && !dlg->rect().contains(QRect(e->mapTo(dlg, QPoint(0, 0)), e->size())))
          inside = false;
      dlg->done(2);
    }});
    RunSubScreen(*form, c.screen, c.dialog, nullptr, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(script.done());
    ASSERT_TRUE(seen);
    EXPECT_EQ(description, c.description);
    EXPECT_TRUE(quantity);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(title.trimmed().isEmpty());
  }
}

// A credit note's line typed in its window with its goods put back into
// stock: the stock rises as the line is added. Once those goods are sold,
// the line's removal under the item's policy 'N' is refused and the note,
// its line and the stock stay as they were.
TEST_F(SalesLinesWindowTest, AReturnGoesBackIntoStockAndItsRemovalUnderPolicyNIsRefused) {
  append("STMAS", {{"STKCOD", "RET-0001"}, {"STKTYP", "0"}, {"STKDES", "Returned rice"}, {"ACCCOD", "ST01"},
                   {"QUCOD", "PC"}, {"SQUCOD", "PC"}, {"SFACTOR", "1"}, {"VATCOD", "1"}, {"SELLPR1", "60"},
                   {"NEGALLOW", "N"}});
  append("STLOC", {{"STKCOD", "RET-0001"}, {"LOCCOD", "01"}, {"LOCSTAT", "A"}});
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000008"}, {"CUSCOD", "C0001"}, {"DOCDAT", "20260305"},
                   {"DOCSTAT", "N"}, {"FLGVAT", "2"}, {"VATRAT", "7"}, {"TOTAL", "600"}});
  CArDocFrame* notes = open(45028);
  ASSERT_NE(notes, nullptr);
  CArDocForm* note = notes->DocForm();
  clickButton(notes, kCmdAdd);
  type(note, "CUSCOD", "C0001");
  key(Qt::Key_Tab);
  // Every sub-screen is confirmed; the return one says the goods come back.
  int returnAsked = 0;
  QTimer confirm;
  QObject::connect(&confirm, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr || !dlg->isVisible()) return;
    if (auto* back = dlg->findChild<CFieldEdit*>(QStringLiteral("STCRD->RETSTK"))) {
      ++returnAsked;
      back->SetWindowText("Y");
    }
    dlg->OnOK();
  });
  confirm.start(20);
  type(note, "SONUM", "IV0000008");
  key(Qt::Key_Tab);
  {
    // Saved, the note offers its invoice's lines; none taken, F8 enters
    // its own.
    bool offered = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      QPointer<QWidget> list = qobject_cast<CMultiSelectDlg*>(QApplication::activeModalWidget());
      if (list == nullptr || offered) return;
      offered = true;
      QTimer::singleShot(0, [list] {
        if (list) QTest::keyClick(list.data(), Qt::Key_Escape);
      });
    });
    closer.start(20);
    note->RunCommand(kCmdSaveResume);
    ASSERT_TRUE(qvtest::WaitFor([&] { return offered && QApplication::activeModalWidget() == nullptr; }));
    closer.stop();
    Settle();
  }
  ASSERT_EQ(note->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  // The window system gives the main window back its activation when a
  // list closes; the offscreen platform does not.
  QApplication::setActiveWindow(main.get());
  Settle();
  key(Qt::Key_F8);
  ASSERT_EQ(note->activeGrid, note->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
  QTest::keyClick(note->Grid(note->LinesGrid())->Window(), Qt::Key_A, Qt::ControlModifier);
  Settle();
  const std::string number = TrimmedRight(f4str(d4field(note->currentTable, "DOCNUM")));
  CGridCtrl* g = note->Grid(note->LinesGrid())->Ctrl();
  for (const char* text : {"RET-0001", "", "01", "3", "", "", "60", "", "", ""}) {
    ASSERT_NE(g->EditorWindow(), nullptr) << text;
    if (*text != 0) {
      QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(g->EditorWindow(), Qt::Key_Backspace);
      QTest::keyClicks(g->EditorWindow(), QString::fromLatin1(text));
    }
    QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
    ASSERT_TRUE(qvtest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    Settle();
  }
  confirm.stop();
  EXPECT_EQ(returnAsked, 1);
  EXPECT_EQ(lines(number), std::vector<std::string>{"RET-0001 3 180.00"});
  EXPECT_EQ(stored("STCRD", "DOCNUM", number, "RETSTK"), "Y");
  // The returned goods are costed into stock as the lines end.
  leaveLines(note);
  ASSERT_EQ(note->GetMode(), 0);
  EXPECT_NEAR(std::atof(stored("STMAS", "STKCOD", "RET-0001", "TOTBAL").c_str()), 3, 1e-6);

  // The three units sold over the counter.
  CArDocFrame* cash = open(kCmdCashSales);
  ASSERT_NE(cash, nullptr);
  CArDocForm* sale = cash->DocForm();
  clickButton(cash, kCmdAdd);
  type(sale, "CUSCOD", "C0001");
  sale->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(sale->activeGrid, sale->LinesGrid());
  line(sale, "RET-0001", "3", "60");
  leaveLines(sale);
  ASSERT_EQ(sale->GetMode(), 0);
  ASSERT_NEAR(std::atof(stored("STMAS", "STKCOD", "RET-0001", "TOTBAL").c_str()), 0, 1e-6);

  // Back on the note: its lines again, and F15 on the returned line.
  main->mdiClient()->setActiveSubWindow(notes);
  QApplication::setActiveWindow(main.get());
  Settle();
  auto state = [&] {
    return ::testing::PrintToString(lines(number)) + stored("STMAS", "STKCOD", "RET-0001", "TOTBAL") + "/" +
           stored("STLOC", "STKCOD", "RET-0001", "LOCBAL") + "/" + stored("ARTRN", "DOCNUM", number, "AMOUNT");
  };
  const std::string before = state();
  clickButton(notes, kCmdEdit);
  note->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(note->activeGrid, note->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
  int row = -1;
  for (int r = g->GetFixedRowCount(); r < g->GetRowCount() && row < 0; ++r)
    if (Trimmed(g->GetItemText(r, 0)) == "RET-0001" || Trimmed(g->GetItemText(r, 1)) == "RET-0001") row = r;
  ASSERT_GE(row, 0);
  g->SetFocusCell(row, 1);
  boxes.numbers.clear();
  QTest::keyClick(note->Grid(note->LinesGrid())->Window(), Qt::Key_F15);
  Settle();
  EXPECT_EQ(state(), before) << ::testing::PrintToString(boxes.numbers);
  // The removal was asked for and the card said no.
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kAskDelete), boxes.numbers.end());
  leaveLines(note);
  EXPECT_EQ(note->GetMode(), 0);
  EXPECT_EQ(state(), before);
}

// Remarks from the keyboard: Alt+R on a credit sale edits the document's
// remarks; F7 on a line of its lines grid edits that line's own.
TEST_F(SalesLinesWindowTest, AltRAndF7EditTheRemarksOfTheDocumentAndOfALine) {
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0003");
  form->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(form->activeGrid, form->LinesGrid());
  line(form, "RIC-0001", "2", "100");
  leaveLines(form);
  ASSERT_EQ(form->GetMode(), 0);
  // The window system gives the main window back its activation when a
  // sub-screen closes; the offscreen platform does not.
  QApplication::setActiveWindow(main.get());
  Settle();
  const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  // The editor, when it shows: one line typed, OK.
  auto remark = [](const char* text) {
    return [text](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      auto* e = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->TXT1"));
      ASSERT_NE(e, nullptr);
      e->setFocus();
      e->selectAll();
      QTest::keyClicks(e, QString::fromLatin1(text));
      QTimer::singleShot(0, dlg->ControlAs<QPushButton>(1), &QPushButton::click);
    };
  };
  {
    qvtest::ModalScript script({remark("for the whole sale")});
    QTest::keyClick(top(), Qt::Key_R, Qt::AltModifier);
    ASSERT_TRUE(qvtest::WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }));
  }
  QApplication::setActiveWindow(main.get());
  Settle();
  {
    // The line, chosen in the grid as a click does, then F7.
    CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
    QWidget* grid = form->Grid(form->LinesGrid())->Window();
    GridRect cell{};
    ASSERT_TRUE(g->GetCellRect(g->GetFixedRowCount(), 1, &cell));
    const QPoint inCell((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, top()->mapFromGlobal(grid->mapToGlobal(inCell)));
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    qvtest::ModalScript script({remark("for the rice")});
    QTest::keyClick(top(), Qt::Key_F7);
    ASSERT_TRUE(qvtest::WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }));
  }
  // Each under its own key: the document's under the credit sale's kind,
  // the line's under its line key and "00".
  std::vector<std::string> keys;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, (install.data() + "/ARTRNRM").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "DOCNUM"))).rfind(number, 0) == 0)
        keys.push_back(Trimmed(f4str(d4field(d, "DOCNUM"))) + "|" + Trimmed(f4str(d4field(d, "KEYTAIL"))) + "|" +
                       TrimmedRight(f4str(d4field(d, "REMARK"))));
  code4initUndo(&cb);
  EXPECT_EQ(keys, (std::vector<std::string>{number + "|@93|for the whole sale", number + "|1|for the rice"}));
}

// The sales document's location check of a working line (the set picker's
// component): a stock item needs its location on file, else the sales
// location list decides; a set or group item needs a location code; a
// service may stay without one.
TEST_F(SalesLinesWindowTest, AComponentsLocationIsCheckedForItsOwnItem) {
  append("STMAS", {{"STKCOD", "SRV-0009"}, {"STKTYP", "3"}, {"STKDES", "Delivery"}, {"ACCCOD", "ST01"}});
  append("STMAS", {{"STKCOD", "SET-0009"}, {"STKTYP", "2"}, {"STKDES", "Rice set"}, {"ACCCOD", "ST01"}});
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  ScreenCallback check = form->ResolveCallback("vso_loccod");
  ASSERT_NE(check, nullptr);
  DATA4* work = UseOESOIT(*form->db);
  ASSERT_NE(work, nullptr);
  // The lines grid's location column stands for the picker's field.
  CGridCtrl* g = form->Grid(form->LinesGrid())->Ctrl();
  FieldDesc* column = nullptr;
  for (int c = 0; c < g->GetColumnCount() && column == nullptr; ++c)
    if (FieldDesc* d = g->ColumnDesc(c); d != nullptr && d->name == "LOCCOD") column = d;
  ASSERT_NE(column, nullptr);
  struct Case {
    const char* item;
    const char* location;
    int result;
    int lists;  // lists opened (each closed without a choice)
  };
  const Case cases[] = {
      {"RIC-0001", "01", 1, 0}, {"RIC-0001", "02", 1, 0}, {"RIC-0001", "09", 0, 1}, {"RIC-0001", "", 0, 1},
      {"SRV-0009", "", 1, 0},   {"SET-0009", "01", 1, 0}, {"SET-0009", "ZZ", 0, 0}, {"NOT-THERE", "01", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " at '" + c.location + "'");
    f4assign(d4field(work, "STKCOD"), c.item);
    int lists = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d != nullptr && d->isVisible()) {
        ++lists;
        d->reject();
      }
    });
    closer.start(10);
    std::string text = c.location;
    text.resize(4, ' ');
    CallbackCall call;
    call.text = &text;
    call.field = d4field(work, "LOCCOD");
    call.form = form;
    call.desc = column;
    EXPECT_EQ(check(call), c.result);
    closer.stop();
    EXPECT_EQ(lists, c.lists);
  }
}

// Alt+J on a credit sale whose voucher went missing: Cancel on the posting
// question writes nothing, OK writes the voucher again as the save wrote it.
TEST_F(SalesLinesWindowTest, RePostingACreditSaleWritesItsVoucherAgain) {
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "CUSCOD", "C0003");
  form->RunCommand(kCmdSaveResume);
  Settle();
  ASSERT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
  line(form, "RIC-0001", "2", "100");
  leaveLines(form);
  ASSERT_EQ(form->GetMode(), 0);
  const std::string number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
  // The voucher's lines as the save wrote them, then taken away.
  auto voucher = [&] {
    std::vector<std::string> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/GLJNLIT").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "VOUCHER"))) == number)
          out.push_back(TrimmedRight(f4str(d4field(d, "ACCNUM"))) + " " + f4str(d4field(d, "SIDE")) + " " +
                        Trimmed(f4str(d4field(d, "AMOUNT"))));
    code4initUndo(&cb);
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> posted = voucher();
  ASSERT_FALSE(posted.empty());
  for (const char* table : {"GLJNL", "GLJNLIT"}) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str());
    ASSERT_NE(d, nullptr);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (TrimmedRight(f4str(d4field(d, "VOUCHER"))) == number) {
        d4delete(d);
        ASSERT_EQ(d4write(d, d4recNo(d), 1), 0);
      }
    code4initUndo(&cb);
  }
  ASSERT_TRUE(voucher().empty());
  // The posting question is shown by its text alone.
  boxes.answers[0] = kButtonCancel;
  frame->OnFrameCommand(kCmdArRepost);
  Settle();
  EXPECT_TRUE(voucher().empty()) << "cancelled";
  boxes.answers[0] = kButtonOk;
  frame->OnFrameCommand(kCmdArRepost);
  Settle();
  EXPECT_EQ(voucher(), posted) << ::testing::PrintToString(boxes.numbers);
}


// The tax grids of a sales document, entered from a saved document as a
// clerk does: a VAT line typed into the VAT grid is stored as a sales line
// of the document added by hand; a withholding-tax slip of a credit note is
// typed on the customer's slip dialog and stored against the note and its
// customer.
class SalesTaxGridTest : public SalesLinesWindowTest {
 protected:
  void gridCell(CArDocForm* form, int grid, const char* text) {
    CGridCtrl* g = form->Grid(grid)->Ctrl();
    ASSERT_NE(g->EditorWindow(), nullptr) << text;
    if (*text != 0) {
      QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(g->EditorWindow(), Qt::Key_Backspace);
      QTest::keyClicks(g->EditorWindow(), QString::fromLatin1(text));
    }
    QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
    Settle();
  }
  void leaveGrid(CArDocForm* form, int grid) { qvtest::LeaveGrid(form, grid); }
  // The stored records of a table whose field holds key: field values.
  std::vector<std::string> column(const char* table, const char* keyField, const std::string& key,
                                  const char* field) {
    std::vector<std::string> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, keyField))) == key)
          out.push_back(Trimmed(f4str(d4field(d, field))));
    code4initUndo(&cb);
    return out;
  }
};

TEST_F(SalesTaxGridTest, AVatLineTypedInTheGridIsStoredAsTheDocumentsSalesLine) {
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  form->GoFirst();
  ASSERT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))), "IV0000001");
  const int grid = form->GridOfSection("IVCVAT");
  ASSERT_GE(grid, 0);
  const size_t before = column("ISVAT", "DOCNUM", "IV0000001", "VATTYP").size();
  form->BeginGridEdit(grid, 1);
  Settle();
  ASSERT_EQ(form->activeGrid, grid);
  form->GridAddRow(grid);
  Settle();
  // Date and number as the document gives them; name, base and VAT typed.
  for (const char* text : {"", "", "Walk-in buyer", "1000", "70"}) gridCell(form, grid, text);
  leaveGrid(form, grid);
  EXPECT_EQ(form->GetMode(), 0);
  const std::vector<std::string> names = column("ISVAT", "DOCNUM", "IV0000001", "DESCRP");
  ASSERT_EQ(names.size(), before + 1) << ::testing::PrintToString(boxes.numbers);
  const size_t ours = static_cast<size_t>(std::find(names.begin(), names.end(), "Walk-in buyer") - names.begin());
  ASSERT_LT(ours, names.size());
  auto field = [&](const char* name) { return column("ISVAT", "DOCNUM", "IV0000001", name)[ours]; };
  EXPECT_EQ(field("VATTYP"), "S");
  EXPECT_EQ(field("RECTYP"), "3");
  EXPECT_EQ(field("VATPRD"), "20260301");
  EXPECT_EQ(field("VATDAT"), "20260310");
  EXPECT_EQ(field("REFNUM"), "IV0000001");
  EXPECT_EQ(field("AMT01"), "1000.00");
  EXPECT_EQ(field("VAT01"), "70.00");
  EXPECT_EQ(field("SELFADD"), "Y");
  EXPECT_EQ(field("SELFEDIT"), "");
}

TEST_F(SalesTaxGridTest, ACreditNotesWithholdingSlipIsTypedOnTheCustomersSlipDialog) {
  append("ISTAB", {{"TABTYP", "55"}, {"TYPCOD", "Z53"}});
  document("5", "CN0000009", "C0001");
  CArDocFrame* frame = open(45028);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  form->GoFirst();
  ASSERT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))), "CN0000009");
  const int grid = form->GridOfSection("ARRETTAX");
  ASSERT_GE(grid, 0);
  form->BeginGridEdit(grid, 1);
  Settle();
  ASSERT_EQ(form->activeGrid, grid);
  {
    qvtest::ModalScript script({qvtest::Fill({{"ISTAX->TAXDES", "Services"},
                                              {"ISFLD->AMT1", "1000"},
                                              {"ISTAX->TAXRAT", "3"},
                                              {"ISTAX->TAXCOND", "1"},
                                              {"ISTAX->TAXTYP", "Z53"}})});
    form->GridAddRow(grid);
    ASSERT_TRUE(qvtest::WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }))
        << ::testing::PrintToString(boxes.numbers);
    Settle();
  }
  EXPECT_EQ(column("ISTAX", "REFNUM", "CN0000009", "PEOPLE"), std::vector<std::string>{"C0001"});
  EXPECT_EQ(column("ISTAX", "REFNUM", "CN0000009", "TAXTYP"), std::vector<std::string>{"Z53"});
  EXPECT_EQ(column("ISTAX", "REFNUM", "CN0000009", "TAXDAT"), std::vector<std::string>{"20260315"});
  EXPECT_EQ(column("ISTAX", "REFNUM", "CN0000009", "TAXAMT"), std::vector<std::string>{"30.00"});
  // A dialog given up writes nothing.
  {
    qvtest::ModalScript script({[](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr);
      dlg->OnCancel();
    }});
    form->GridAddRow(grid);
    ASSERT_TRUE(qvtest::WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }));
    Settle();
  }
  EXPECT_EQ(column("ISTAX", "REFNUM", "CN0000009", "TAXAMT").size(), 1u);
  leaveGrid(form, grid);
}

// A slip in the credit note's withholding grid, changed and then removed
// as a clerk does: the row chosen, the grid's Alt+E opens the customer's
// slip dialog (the grid itself stays read-only) and OK writes the change;
// Alt+D and the confirmation remove the slip. A dialog given up changes nothing.
TEST_F(SalesTaxGridTest, ACreditNotesWithholdingSlipIsChangedOnItsDialogAndRemovedFromTheGrid) {
  append("ISTAB", {{"TABTYP", "55"}, {"TYPCOD", "Z53"}});
  document("5", "CN0000009", "C0001");
  append("ISTAX", {{"REFNUM", "CN0000009"}, {"PEOPLE", "C0001"}, {"TAXDAT", "20260315"}, {"TAXPRD", "20260301"},
                   {"TAXTYP", "Z53"}, {"TAXCOND", "1"}, {"TAXDES", "Services"}, {"AMOUNT", "1000"},
                   {"TAXRAT", "3"}, {"TAXAMT", "30"}});
  CArDocFrame* frame = open(45028);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  form->GoFirst();
  ASSERT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM"))), "CN0000009");
  const int grid = form->GridOfSection("ARRETTAX");
  ASSERT_GE(grid, 0);
  form->BeginGridEdit(grid, 1);
  Settle();
  ASSERT_EQ(form->activeGrid, grid);
  CGridCtrl* g = form->Grid(grid)->Ctrl();
  const int row = g->GetFixedRowCount();
  ASSERT_EQ(TrimmedRight(g->GetItemText(row, 3)), "Services");
  auto onRow = [&](Qt::Key key) {
    g->setFocus();
    g->SetFocusCell(row, 1);
    g->SetSelectedRange(row, 0, row, g->GetColumnCount() - 1);
    QTest::keyClick(form->Grid(grid)->Window(), key, Qt::AltModifier);
  };
  auto slip = [&](const char* field) { return column("ISTAX", "REFNUM", "CN0000009", field); };
  const struct {
    const char* name;
    bool ok;
    std::vector<std::string> rate, tax;
  } edits[] = {{"given up", false, {"3.00"}, {"30.00"}}, {"confirmed", true, {"5.00"}, {"50.00"}}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    bool shown = false;
    qvtest::ModalScript script({[&](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      auto* rate = dlg->findChild<CFieldEdit*>(QStringLiteral("ISTAX->TAXRAT"));
      ASSERT_NE(rate, nullptr);
      shown = rate->text().trimmed().toDouble() == 3;
      if (e.ok)
        qvtest::Fill({{"ISTAX->TAXRAT", "5"}})(w);
      else
        dlg->OnCancel();
    }});
    onRow(Qt::Key_E);
    ASSERT_TRUE(qvtest::WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }))
        << ::testing::PrintToString(boxes.numbers);
    Settle();
    EXPECT_TRUE(shown);
    EXPECT_EQ(slip("TAXRAT"), e.rate);
    EXPECT_EQ(slip("TAXAMT"), e.tax);
    EXPECT_EQ(slip("PEOPLE"), std::vector<std::string>{"C0001"});
  }
  // Removed: the grid asks (its delete question), then the slip goes
  // without its dialog.
  boxes.answers[1313] = kButtonOk;
  bool dialogOnDelete = false;
  QTimer guard;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
      dialogOnDelete = true;
      dlg->OnCancel();
    }
  });
  guard.start(50);
  onRow(Qt::Key_D);
  Settle();
  guard.stop();
  EXPECT_FALSE(dialogOnDelete);
  EXPECT_TRUE(slip("TAXAMT").empty()) << ::testing::PrintToString(boxes.numbers);
  leaveGrid(form, grid);
}

}  // namespace
