// The sales documents printed from their windows in the demonstration
// company: the Print button's menu is the kind's; a credit sale goes to the
// preview, which may not print it under the type's print control; an
// incomplete document is never printed and one over the credit limit never
// reaches the printer; a re-print under print control is logged with its
// copy number and the previous printing; Alt+5 prints form 5 where the kind
// has nine forms and nothing where it has three; a receipt prints as a
// receipt or a receipt / tax invoice; the withholding-tax certificate
// prints from credit notes only. And the bill-to customer a credit sale may
// name (its tax ID is required from 1 January 2014), and the page edit of a
// paid document.
#include "receivables/ardocform_qt.h"
#include "receivables/arprint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/codechange.h"
#include "data/company.h"
#include "data/writescope.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/fieldedit.h"
#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "forms/templatedoors.h"
#include "shell/textdlg_qt.h"
#include "ledger/journal.h"
#include "ledger/taxforms_qt.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "qvtable_isinfo.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_arbal.h"
#include "qvtable_arrcpit.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isvat.h"
#include "qvtable_bktrn.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_isrun.h"
#include "qvtable_scuser.h"
#include "receivables/armas_qt.h"
#include "report/mastercallbacks.h"
#include "report/rwtdialogs.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "report/sharedcallbacks.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "shell/uitext_qt.h"
#include "support/mainwindow_qt.h"
#include "support/docprint_cases.h"
#include "support/storedrecords.h"
#include "tools/qvdemo/demo.h"
#include "tools/qvdemo/documents.h"
#include "receivables/window_fixture.h"

namespace {

constexpr unsigned kCmdCreditSales = 45026;
constexpr unsigned kCmdDebitNotes = 45017;
constexpr unsigned kCmdReceipts = 45024;
constexpr unsigned kCmdCreditNotes = 45028;

class SalesDocumentPrintTest : public qvtest::DocumentPrintCases<CArDocFrame> {
 protected:
  SalesDocumentPrintTest() : DocumentPrintCases("ARTRN") {}
  void SetUp() override {
    DocumentPrintCases::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks});
    RegisterReceivablesFrames();
    ASSERT_NO_FATAL_FAILURE(SaveSales());
    LogInAndCatchOutput();
    if (HasFatalFailure()) return;
  }
  void TearDown() override { TearDownWith({kCmdCustomerFile, 45018u, 45025u, 45017u, 45026u, 45021u, 45024u, 45028u}); }
  // The documents saved as their windows save them, through the
  // generator's saves: two credit sales, the second after the customer's
  // credit limit was lowered below it, a debit note and a receipt settling
  // the first sale.
  void SaveSales() {
    ASSERT_NO_FATAL_FAILURE(SaveDocuments([this](qvdemo::DemoContext& c) { return Save(c); },
                                          {&printed_, &overLimit_, &debitNote_, &receipt_, &partPaid_}));
    ASSERT_EQ(stored(overLimit_.c_str(), "DOCSTAT"), "O");
    // No save leaves a document incomplete: a save is all or nothing, so an
    // other-income document whose lines cannot all be posted is put back
    // whole. Status "I" comes only with documents converted from the older
    // version's data (its status 3): this one is written as that data
    // leaves it.
    document("3", "IV0000903", "I");
  }
  bool Save(qvdemo::DemoContext& c) {
    CQVData* db = c.db;
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseARRCPIT, &UseARRCPCQ, &UseARTRNRM,
                                    &UseISVAT, &UseBKTRN, &UseSTCRD, &UseSTLOC, &UseSTMAS, &UseISRUN})
      if (use(*db) == nullptr) return false;
    OpenArClones(db, true);
    OpenStockClones(db);
    if (!qvdemo::SaveArDocument(c, {kArCreditSale, "C0001", 10, '2', ""}, {{kItem, "01", 10, 100.00}}, &printed_))
      return false;
    DATA4* customers = db->ARMAS_data;
    d4tagSelect(customers, d4tag(customers, "ARMAS1"));
    if (d4seek(customers, "C0001     ") != 0) return false;
    {
      LedgerSave save(db);
      f4assignDouble(GetFldARMAS(*db)->crline, 1.00);
      if (save.scope().Write(customers, d4recNo(customers)) != 0) save.Fail();
      if (save.Commit() != 1) return false;
    }
    if (!qvdemo::SaveArDocument(c, {kArCreditSale, "C0001", 10, '2', ""}, {{kItem, "01", 10, 100.00}}, &overLimit_) ||
        !qvdemo::SaveArDocument(c, {kArDebitNote, "C0001", 10, '2', ""}, {{kItem, "01", 1, 100.00}}, &debitNote_))
      return false;
    const long receipt = qvdemo::SaveReceipt(c, "C0001", 12, {{printed_, 1070.00}}, {{"CH", "", 0}});
    if (receipt == 0 || d4go(db->ARTRN_data, receipt) != 0) return false;
    receipt_ = TrimmedRight(f4str(GetFldARTRN(*db)->docnum));
    // Another customer's credit sale, half of it received.
    if (!qvdemo::SaveArDocument(c, {kArCreditSale, "C0002", 10, '2', ""}, {{kItem, "01", 10, 100.00}}, &partPaid_) ||
        qvdemo::SaveReceipt(c, "C0002", 12, {{partPaid_, 500.00}}, {{"CH", "", 0}}) == 0)
      return false;
    partPaid_ = TrimmedRight(partPaid_);
    printed_ = TrimmedRight(printed_);
    overLimit_ = TrimmedRight(overLimit_);
    debitNote_ = TrimmedRight(debitNote_);
    return true;
  }
  qvtest::DocPrintSide creditSales() const {
    return {.nineForms = kCmdCreditSales,
            .type = "3",
            .series = "IV",
            .firstForm = 42817,
            .printed = printed_.c_str(),
            .other = overLimit_.c_str(),
            .incomplete = "IV0000903",
            .overLimit = overLimit_.c_str(),
            .partyField = "CUSCOD",
            .shows = {"TAX INVOICE", kItem, "1,070.00"}};
  }
  static constexpr const char* kItem = "RIC-0001";
  std::string printed_, overLimit_, debitNote_, receipt_, partPaid_;
  void document(const char* type, const char* number, const char* status) {
    append("ARTRN", {{"RECTYP", type}, {"DOCNUM", number}, {"CUSCOD", "C0001"}, {"DOCDAT", "20260310"},
                     {"DOCSTAT", status}, {"AMOUNT", "1000"}, {"VATAMT", "70"}, {"NETAMT", "1070"}});
    append("STCRD", {{"DOCNUM", number}, {"SEQNUM", "001"}, {"STKCOD", "W-100"}, {"STKDES", "Blue widget"},
                     {"TRNQTY", "10"}, {"UNITPR", "100"}, {"TRNVAL", "1000"}, {"DOCDAT", "20260310"}});
  }
};

TEST_F(SalesDocumentPrintTest, ACreditSaleGoesToThePreviewFromItsPrintMenu) { RunPrintMenuCase(creditSales()); }

TEST_F(SalesDocumentPrintTest, IncompleteAndOverTheCreditLimitAreNotPrinted) { RunNotPrintedCases(creditSales()); }

TEST_F(SalesDocumentPrintTest, EachPrintIsCountedAndAReprintLoggedWithItsCopyNumber) {
  RunReprintCases(creditSales());
}

// Alt+5 prints form 5 of a credit sale (nine forms); on a debit note
// (three forms) it does nothing at all, where Alt+P prints its form 1.
TEST_F(SalesDocumentPrintTest, AltFivePrintsFormFiveOnlyWhereTheKindHasIt) {
  const std::string sale = "3" + printed_, note = "4" + debitNote_;
  RunPrintKeyCases({{"credit sale", kCmdCreditSales, sale.c_str(), Qt::Key_5, "ARIVC.RL", "ARIVCIV.RF5", {printed_.c_str()}},
                    {"debit note", kCmdDebitNotes, note.c_str(), Qt::Key_5, "ARDN.RL", "ARDNDR.RF5"},
                    {"debit note, form 1", kCmdDebitNotes, note.c_str(), Qt::Key_P, nullptr, nullptr, {"DEBIT NOTE"}}});
}

// A receipt prints as a receipt on Alt+P and as a receipt / tax invoice on
// Ctrl+P, each listing the invoice it settles.
TEST_F(SalesDocumentPrintTest, AReceiptPrintsAsAReceiptOrAsAReceiptTaxInvoice) {
  CArDocFrame* frame = open(kCmdReceipts);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->ToolBar()->Button(kCmdArPrintReceiptVat), nullptr);
  show(frame->DocForm(), ("9" + receipt_).c_str());
  key(Qt::Key_P, Qt::AltModifier);
  key(Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(previews.size(), 2u) << ::testing::PrintToString(boxes.numbers);
  EXPECT_NE(previews[0].find("RECEIPT"), std::string::npos) << previews[0];
  EXPECT_EQ(previews[0].find("TAX INVOICE"), std::string::npos) << previews[0];
  EXPECT_NE(previews[1].find("RECEIPT / TAX INVOICE"), std::string::npos) << previews[1];
  for (const std::string& p : previews) EXPECT_NE(p.find(printed_), std::string::npos) << p;
}

// The document's bill-to check as its field calls it: a customer without a
// tax ID may be billed on a VAT invoice dated 31 December 2013, not on one
// dated 1 January 2014 (4316); a code not on file is refused (2); clearing
// the code asks (4694) before the document takes the customer's own branch.
TEST_F(SalesDocumentPrintTest, TheBillToCustomerAroundTheFirstOfJanuary2014) {
  append("ARMAS", {{"CUSCOD", "C9001"}, {"CUSNAM", "No tax ID"}, {"ORGNUM", "3"}});
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  // The rule holds where the company asks every VAT customer for a tax ID;
  // the demo company takes its walk-in customer without one. Its switch is
  // turned off as the settings window saves it, and read again.
  {
    DATA4* info = UseISINFO(*form->db);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(d4go(info, 1), 0);
    FIELD4* switches = d4field(info, "SWITCHES");
    ASSERT_NE(switches, nullptr);
    f4ptr(switches)[16] = ' ';
    WriteScope save;
    if (save.Write(info, 1) != 0) save.Fail();
    ASSERT_EQ(save.Commit(), 0);
    ASSERT_EQ(OpenCompanyData(form->db), 0);
    ASSERT_FALSE(Company().blankTaxIdAllowed);
  }
  ScreenCallback check = nullptr;
  for (const CallbackEntry* e = CArDocForm::kCallbacks; e->name != nullptr; ++e)
    if (std::string(e->name) == "v_billto") check = e->function;
  ASSERT_NE(check, nullptr);
  auto billTo = [&](const char* code) {
    std::string text = code;
    CallbackCall call;
    call.text = &text;
    call.form = form;
    return check(call);
  };
  struct Case {
    const char* date;
    const char* code;
    int accepted;
    std::vector<int> shown;
  };
  const Case cases[] = {{"20131231", "C9001", 1, {}},
                        {"20140101", "C9001", 0, {4316}},
                        {"20140101", "C0001", 1, {}},
                        {"20140101", "NOSUCH", 0, {2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.code);
    show(form, ("3" + printed_).c_str());
    ARTRN_FLD* f = GetFldARTRN(*form->db);
    f4assign(f->docdat, c.date);
    f4assign(f->flgvat, "2");
    boxes.numbers.clear();
    EXPECT_EQ(billTo(c.code), c.accepted);
    EXPECT_EQ(boxes.numbers, c.shown);
    // Accepted, the document takes the bill-to customer's branch.
    if (c.accepted == 1 && std::string(c.code) == "C9001") {
      EXPECT_EQ(f4long(f->orgnum), 3);
    }
  }
  show(form, ("3" + printed_).c_str());
  ARTRN_FLD* f = GetFldARTRN(*form->db);
  const long own = f4long(GetFldARMAS(*form->db)->orgnum);
  f4assignLong(f->orgnum, own + 7);
  boxes.answers[4694] = kButtonOk;
  boxes.numbers.clear();
  EXPECT_EQ(billTo(""), 1);
  EXPECT_EQ(boxes.numbers, std::vector<int>{4694});
  EXPECT_EQ(f4long(f->orgnum), own);
  // Already the customer's: nothing asked.
  boxes.numbers.clear();
  EXPECT_EQ(billTo(""), 1);
  EXPECT_TRUE(boxes.numbers.empty());
}

// A credit sale partly paid is not edited as a whole (4051); Ctrl+E shows
// its page and edits it all the same. Pressed while editing, the page
// command only says so; Esc ends the page edit; a save writes the header
// with its amounts as they were.
TEST_F(SalesDocumentPrintTest, APaidCreditSaleIsEditedThroughItsPageOnly) {
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  show(form, ("3" + partPaid_).c_str());
  boxes.numbers.clear();
  form->RunCommand(kCmdEditKey);
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{4051});

  boxes.numbers.clear();
  key(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
  EXPECT_TRUE(form->PageEdit());
  boxes.numbers.clear();
  form->BeginPageEdit(false);
  EXPECT_EQ(boxes.numbers.size(), 1u);  // "Press this button in view mode only"
  EXPECT_EQ(form->GetMode(), 2);
  form->OnEsc();
  EXPECT_FALSE(form->PageEdit());
  form->RunCommand(kCmdCancel);
  Settle();

  // Saved, the header is written as it stands and nothing is posted again.
  key(Qt::Key_E, Qt::ControlModifier);
  ASSERT_EQ(form->GetMode(), 2);
  boxes.numbers.clear();
  form->RunCommand(kCmdSave);
  Settle();
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_FALSE(form->PageEdit());
  EXPECT_EQ(Trimmed(stored(partPaid_.c_str(), "PAYAMT")), "500.00");
  EXPECT_EQ(Trimmed(stored(partPaid_.c_str(), "NETAMT")), "1070.00");
}

// The withholding-tax certificate prints from a credit note, its slip found
// by the note's number; on a credit sale the commands do nothing.
TEST_F(SalesDocumentPrintTest, TheWithholdingCertificatePrintsFromACreditNoteOnly) {
  document("5", "CN0000901", "N");
  append("ISTAX", {{"REFNUM", "CN0000901"}, {"TAXNUM", "01/0009"}, {"TAXDAT", "20260310"}, {"NAME", "Khun Somchai"},
                   {"TAXID", "3100500123456"}, {"AMOUNT", "10000"}, {"TAXRAT", "3"}, {"TAXAMT", "300"},
                   {"TAXTYP", "S53"}});
  CArDocFrame* invoices = open(kCmdCreditSales);
  ASSERT_NE(invoices, nullptr);
  show(invoices->DocForm(), ("3" + printed_).c_str());
  boxes.numbers.clear();
  invoices->OnFrameCommand(kCmdWhtCertificate1);
  invoices->OnFrameCommand(kCmdArWhtVoucher);
  Settle();
  EXPECT_TRUE(previews.empty());
  EXPECT_TRUE(boxes.numbers.empty()) << ::testing::PrintToString(boxes.numbers);

  CArDocFrame* notes = open(kCmdCreditNotes);
  ASSERT_NE(notes, nullptr);
  show(notes->DocForm(), "5CN0000901");
  notes->OnFrameCommand(kCmdArWhtVoucher);
  Settle();
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  EXPECT_NE(previews[0].find("10,000.00"), std::string::npos) << previews[0];
  EXPECT_NE(previews[0].find("3100500123456"), std::string::npos) << previews[0];
}

// Search finds a credit sale by its number; the remark typed for it is kept
// under its number and the credit sales' key "93".
TEST_F(SalesDocumentPrintTest, ADocumentIsFoundByItsNumberAndItsRemarkKeptUnderItsKind) {
  CArDocFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CArDocForm* form = frame->DocForm();
  show(form, ("3" + printed_).c_str());
  QTimer::singleShot(0, [this] {
    auto* dlg = qobject_cast<CTextInputDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->Editor()->setText(QString::fromLatin1(overLimit_.c_str()));
    dlg->accept();
  });
  EXPECT_TRUE(frame->OnFrameCommand(kCmdFindKey));
  Settle();
  EXPECT_EQ(TrimmedRight(f4str(GetFldARTRN(*form->db)->docnum)), overLimit_);

  ASSERT_EQ(typeRemark(frame, kCmdArRemark, "paid by transfer"), 1)
      << "the remark editor did not open " << ::testing::PrintToString(boxes.numbers);
  const std::vector<std::string> kept = remarks(overLimit_.c_str());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("93|"), std::string::npos) << kept[0];
  EXPECT_NE(kept[0].find("paid by transfer"), std::string::npos) << kept[0];
}

// Closing a document window closes the previews it printed first, its
// receipt / tax-invoice previews too for receipts, and no one else's; a
// preview the user keeps open keeps the window open.
TEST_F(SalesDocumentPrintTest, ClosingTheWindowClosesItsOwnPreviewsFirst) {
  struct HooksReset {
    ~HooksReset() { SetTemplateEditorHooks({}); }
  } reset;
  const std::vector<std::string> windowsOpen = {"/out/ARIVCIV.TXT", "/out/ARRCPRE.TXT", "/out/ARRCPVRE.TXT",
                                         "/out/GLJNL.TXT"};
  std::vector<std::string> asked;
  bool refuse = false;
  TemplateEditorHooks hooks;
  hooks.openDocuments = [&] {
    std::vector<OpenDocumentWindow> windows;
    for (const std::string& path : windowsOpen)
      windows.push_back({path, nullptr, [&asked, &refuse, path] {
                           asked.push_back(path);
                           return !refuse;
                         }});
    return windows;
  };
  SetTemplateEditorHooks(hooks);
  struct Case {
    unsigned command;
    bool refuse;
    std::vector<std::string> asked;
    bool closed;
  };
  const Case cases[] = {
      {kCmdCreditSales, true, {"/out/ARIVCIV.TXT"}, false},
      {kCmdCreditSales, false, {"/out/ARIVCIV.TXT"}, true},
      {kCmdReceipts, false, {"/out/ARRCPRE.TXT", "/out/ARRCPVRE.TXT"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + (c.refuse ? " refused" : ""));
    QPointer<CArDocFrame> frame = open(c.command);
    ASSERT_NE(frame, nullptr);
    asked.clear();
    refuse = c.refuse;
    frame->close();
    Settle();
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(frame == nullptr || !frame->isVisible(), c.closed);
    delete frame.data();
    Settle();
  }
}

}  // namespace
