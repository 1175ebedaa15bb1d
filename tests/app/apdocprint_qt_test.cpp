// The purchase documents printed from their windows in the demonstration
// company: the Print button's menu is the kind's; a goods received note goes
// to the preview with its supplier and lines, only the document on show; an
// incomplete document is never printed; a re-print under the type's print
// control is logged with its copy number; Alt+n prints form n only where the
// kind has it; a payment voucher lists the documents it paid.
#include "payables/apdocform_qt.h"
#include "payables/apprint.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QPushButton>
#include <QTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QAbstractButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "receivables/window_fixture.h"
#include "data/codechange.h"
#include "data/company.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/wht.h"
#include "payables/wht_register.h"
#include "payables/apmas_qt.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_scuser.h"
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
#include "tools/qvdemo/documents.h"
#include "stock/stockio.h"
#include "payables/apbalance.h"
#include "payables/appayment.h"
#include "payables/apsnapshot.h"

namespace {

constexpr unsigned kCmdCreditPurchases = 45010;
constexpr unsigned kCmdPayments = 45008;
constexpr unsigned kCmdCashPurchases = 45009;

class PurchaseDocumentPrintTest : public qvtest::DocumentPrintCases<CApDocFrame> {
 protected:
  PurchaseDocumentPrintTest() : DocumentPrintCases("APTRN") {}
  void SetUp() override {
    DocumentPrintCases::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks, kMasterListCallbacks});
    RegisterPayablesFrames();
    ASSERT_NO_FATAL_FAILURE(SaveDocuments([this](qvdemo::DemoContext& c) { return Save(c); },
                                          {&printed_, &other_, &payment_}));
    LogInAndCatchOutput();
    if (HasFatalFailure()) return;
    // No save leaves a document incomplete: a save is all or nothing, so
    // lines that cannot all be posted put the whole save back. Status "I"
    // comes only with documents converted from the older version's data
    // (its status 3): this one is written as that data leaves it.
    document("3", "RR0000903", "I");
  }
  // Two credit purchases of the supplier's invoice INV-77, typed as the
  // clerk types them.
  bool Save(qvdemo::DemoContext& c) {
    CQVData* db = c.db;
    for (DATA4* (*use)(CQVData&) : {&UseAPMAS, &UseAPBAL, &UseAPTRN, &UseAPRCPIT, &UseAPRCPCQ, &UseISVAT, &UseBKTRN,
                                    &UseISRUN, &UseSTCRD, &UseSTLOC, &UseSTMAS, &UseBKMAS})
      if (use(*db) == nullptr) return false;
    OpenApClones(db, true);
    OpenStockClones(db);
    for (std::string* number : {&printed_, &other_}) {
      if (!qvdemo::NewApDocument(c, kApCreditPurchase, "V0001", 10, "")) return false;
      f4assign(GetFldAPTRN(*db)->refnum, "INV-77");
      if (!qvdemo::AddApTypedLine(db, kApCreditPurchase, {kItem, "01", 10, 100.00}) ||
          !qvdemo::EndApDocument(db, kApCreditPurchase, number))
        return false;
      *number = TrimmedRight(*number);
    }
    // The first paid in full by a cheque, as the payment window picks it
    // and ends its cheques.
    DATA4* docs = db->APTRN_data;
    d4tagSelect(docs, d4tag(docs, "APTRN1"));
    if (d4seek(docs, PadText(printed_, 12).c_str()) != 0) return false;
    const long bought = d4recNo(docs);
    const double owed = f4double(d4field(docs, "REMAMT"));
    if (!qvdemo::NewApDocument(c, kApPayment, "V0001", 24, "")) return false;
    const long payment = d4recNo(docs);
    const ApDocSnapshot before = RememberApDocument(db, kApPayment, 7);
    if (WritePickedApDocuments(db, {{bought, owed, 0}}) != 1 || d4go(docs, payment) != 0) return false;
    d4blank(db->BKTRN_data);
    f4assign(d4field(db->BKTRN_data, "CHQDAT"), c.Day(24).c_str());
    if (AddApChequeLine(db, kApPayment, {"QP" + PadText("0000101", 10), owed, true}) != 1 ||
        d4go(docs, payment) != 0 || EndPaymentCheques(db, before) != 1)
      return false;
    payment_ = TrimmedRight(f4str(GetFldAPTRN(*db)->docnum));
    UnlockSupplierBalance(db);
    return true;
  }
  qvtest::DocPrintSide creditPurchases() const {
    return {.nineForms = kCmdCreditPurchases,
            .type = "3",
            .series = "RR",
            .firstForm = 41817,
            .printed = printed_.c_str(),
            .other = other_.c_str(),
            .incomplete = "RR0000903",
            .partyField = "SUPCOD",
            .shows = {"GOODS RECEIVED NOTE", "INV-77", kItem, "1,070.00"}};
  }
  static constexpr const char* kItem = "SAU-0001";
  std::string printed_, other_, payment_;
  void TearDown() override {
    TearDownWith({kCmdSupplierFile, 45009, 45010, 45007, 45004, 45008, 45012, 45003});
  }
  void document(const char* type, const char* number, const char* status) {
    append("APTRN", {{"RECTYP", type},      {"DOCNUM", number},  {"SUPCOD", "V0001"}, {"DOCDAT", "20260310"},
                     {"DOCSTAT", status},   {"AMOUNT", "1000"},  {"AFTDISC", "1000"}, {"VATAMT", "70"},
                     {"NETAMT", "1070"},    {"REFNUM", "INV-77"}});
    if (type[0] != '9')
      append("STCRD", {{"DOCNUM", number}, {"SEQNUM", "001"}, {"STKCOD", "W-100"}, {"STKDES", "Blue widget"},
                       {"TRNQTY", "10"}, {"UNITPR", "100"}, {"TRNVAL", "1000"}, {"DOCDAT", "20260310"}});
  }
};

TEST_F(PurchaseDocumentPrintTest, AGoodsReceivedNoteGoesToThePreviewFromItsPrintMenu) {
  RunPrintMenuCase(creditPurchases());
}

TEST_F(PurchaseDocumentPrintTest, AnIncompleteDocumentIsNeverPrinted) { RunNotPrintedCases(creditPurchases()); }

TEST_F(PurchaseDocumentPrintTest, EachPrintIsCountedAndAReprintLoggedWithItsCopyNumber) {
  RunReprintCases(creditPurchases());
}

// Alt+3 prints form 3 of a payment (three forms), a voucher listing the
// documents it paid, and nothing on a cash purchase (one form).
TEST_F(PurchaseDocumentPrintTest, AltThreePrintsFormThreeOnlyWhereTheKindHasIt) {
  const std::string payment = "9" + payment_;
  RunPrintKeyCases({{"payment", kCmdPayments, payment.c_str(), Qt::Key_3, "APRCP.RL", "APRCPPS.RF3",
                     {"PAYMENT VOUCHER", payment_.c_str(), printed_.c_str(), "1,070.00"}},
                    {"cash purchase", kCmdCashPurchases, nullptr, Qt::Key_3}});
  EXPECT_EQ(ApPrintCommandFor(kApCashPurchase, kCmdApPrintKeyFirst + 2), 0);
  EXPECT_EQ(ApPrintCommandFor(kApPayment, kCmdApPrintKeyFirst + 2), 41867);
}

// The remark command keeps a credit purchase's remark under its number and
// the credit purchases' code "83".
TEST_F(PurchaseDocumentPrintTest, TheRemarkOfADocumentIsKeptUnderItsKind) {
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  show(form, ("3" + other_).c_str());
  ASSERT_EQ(typeRemark(frame, kCmdApRemark, "delivered late"), 1) << ::testing::PrintToString(boxes.numbers);
  std::vector<std::string> kept = remarks(other_.c_str());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("83"), std::string::npos) << kept[0];
  EXPECT_NE(kept[0].find("delivered late"), std::string::npos) << kept[0];
}


// F7 on a line of the lines grid, the row clicked as the window system
// would, opens the line's own remarks: kept under the document and the
// line's key, not under the kind's code as the document's own.
TEST_F(PurchaseDocumentPrintTest, F7OnALineKeepsTheLinesOwnRemark) {
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  show(form, ("3" + other_).c_str());
  FormGrid* lines = form->Grid(form->LinesGrid());
  ASSERT_NE(lines, nullptr);
  CGridCtrl* grid = lines->Ctrl();
  GridRect rect{};
  ASSERT_TRUE(grid->GetCellRect(grid->GetFixedRowCount(), 1, &rect));
  QWindow* top = main->windowHandle();
  const QPoint at = top->mapFromGlobal(grid->mapToGlobal(QPoint(rect.left + 3, rect.top + 3)));
  const int opened = typeRemark(frame, 0, "two cartons damaged", [&] {
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
    QTest::keyClick(top, Qt::Key_F7);
  });
  ASSERT_EQ(opened, 1) << ::testing::PrintToString(boxes.numbers);
  const std::vector<std::string> kept = remarks(other_.c_str());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], "  1|two cartons damaged");
}


// The P/O remark button beside the order number of a credit purchase:
// laid out clear of the field, and a click asks for the order's remarks
// once (4073 here: the order has none).
TEST_F(PurchaseDocumentPrintTest, ThePurchaseOrderRemarkButtonStandsBesideTheOrderNumber) {
  append("POPR", {{"RECTYP", "0"}, {"PONUM", "PO0000902"}, {"SUPCOD", "V0001"}, {"DOCSTAT", "N"}});
  append("APTRN", {{"RECTYP", "3"}, {"DOCNUM", "RR0000905"}, {"SUPCOD", "V0001"}, {"DOCDAT", "20260310"},
                   {"DOCSTAT", "N"}, {"PONUM", "PO0000902"}});
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  show(form, "3RR0000905");
  auto* button = form->findChild<QAbstractButton*>(QStringLiteral("1503"));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  QWidget* order = form->findChild<QWidget*>(QStringLiteral("PONUM"));
  ASSERT_NE(order, nullptr);
  EXPECT_FALSE(button->geometry().intersects(order->geometry()));
  EXPECT_TRUE(form->rect().contains(button->geometry()));
  EXPECT_GE(button->width(), button->sizeHint().width() - 4) << button->text().toStdString();
  boxes.numbers.clear();
  QWindow* top = main->windowHandle();
  QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier,
                    top->mapFromGlobal(button->mapToGlobal(button->rect().center())));
  Settle();
  EXPECT_EQ(boxes.numbers, std::vector<int>{4073});
}

// The withholding-tax certificate of a purchase document from its window:
// the certificate button (53546) drops the menu of forms 1 to 3, and the
// button, the menu's first entry and Ctrl+P each print the certificate of
// the document's slip to the preview; the second form (the company's own)
// is reached from its entry and Ctrl+2.
TEST_F(PurchaseDocumentPrintTest, TheCertificateButtonItsMenuAndKeysPrintTheDocumentsSlip) {
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  show(form, ("3" + printed_).c_str());
  // The slip as the program writes it for the document.
  SupplierWhtSlip slip;
  slip.base = 12345.67;
  slip.rate = 3;
  slip.type = "S53";
  slip.condition = '1';
  ASSERT_EQ(SaveSupplierWhtSlip(form->db, slip), 1);
  show(form, ("3" + printed_).c_str());

  QToolButton* certificate = frame->ToolBar()->Button(kCmdApWhtCertificate);
  ASSERT_NE(certificate, nullptr);
  // Wide enough for the whole toolbar (narrower, its end folds away).
  main->resize(1600, 900);
  Settle();
  ASSERT_TRUE(certificate->isVisible());
  ASSERT_NE(certificate->menu(), nullptr);
  emit certificate->menu()->aboutToShow();
  std::vector<QAction*> items;
  for (QAction* a : certificate->menu()->actions())
    if (!a->isSeparator()) items.push_back(a);
  ASSERT_EQ(items.size(), 3u);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(MenuCommand(items[static_cast<size_t>(n)]), 53547 + n);

  boxes.numbers.clear();
  QWindow* top = main->windowHandle();
  QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier,
                    top->mapFromGlobal(certificate->mapToGlobal(certificate->rect().center())));
  Settle();
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  emit certificate->menu()->triggered(items[0]);
  Settle();
  key(Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(previews.size(), 3u) << ::testing::PrintToString(boxes.numbers);
  EXPECT_TRUE(boxes.numbers.empty()) << ::testing::PrintToString(boxes.numbers);
  // Form 2 is the company's own: without one, the entry and Ctrl+2 say so.
  emit certificate->menu()->triggered(items[1]);
  Settle();
  key(Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(boxes.numbers, (std::vector<int>{40, 40}));
  EXPECT_EQ(previews.size(), 3u);
  for (const std::string& printed : previews) {
    EXPECT_NE(printed.find("12,345.67"), std::string::npos) << printed;
    EXPECT_NE(printed.find("370.37"), std::string::npos) << printed;
  }
}

// A payment that withholds 3 % of 2,000.00 (60.00), entered from its
// window: the header saved with its cash and tax opens the slip dialog,
// accepted as the clerk fills it in; the credit purchase is picked in full.
// The slip is in the month's PND 53 register and on the certificate printed
// from the payment's window.
TEST_F(PurchaseDocumentPrintTest, AWithholdingPaymentStartsItsCertificate) {
  append("APTRN", {{"RECTYP", "3"}, {"DOCNUM", "RR0000911"}, {"SUPCOD", "V0002"}, {"DOCDAT", "20260305"},
                   {"DUEDAT", "20260305"}, {"DOCSTAT", "N"}, {"CMPLAPP", "N"}, {"FLGVAT", "0"}, {"NXTSEQ", "001"},
                   {"AMOUNT", "2000"}, {"AFTDISC", "2000"}, {"TOTAL", "2000"}, {"NETVAL", "2000"},
                   {"NETAMT", "2000"}, {"REMAMT", "2000"}, {"SRV_VATTYP", "1"}});
  CApDocFrame* frame = open(kCmdPayments);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  boxes.answers[4066] = kButtonOk;
  // The modal windows, in turn: the documents to pay (the credit purchase
  // marked, its amount taken), then the slip.
  QTimer driver;
  bool marked = false;
  int slips = 0;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (CDataDlg* dlg = OpenSubScreen(*form);
        dlg != nullptr && dlg->isVisible() && QApplication::activeModalWidget() == dlg) {
      if (dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->AMT1")) == nullptr) {
        QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
        return;
      }
      if (slips++ > 0) {
        ADD_FAILURE() << "the slip was not accepted: " << ::testing::PrintToString(boxes.numbers);
        dlg->done(2);
        return;
      }
      for (const auto& [field, value] : std::vector<std::pair<const char*, const char*>>{
               {"ISTAX->TAXTYP", "S53"}, {"ISFLD->DESC", "Packing service"}, {"ISFLD->AMT1", "2000"},
               {"ISTAX->TAXRAT", "3"}, {"ISTAX->TAXCOND", "1"}})
        typeInto(dlg->findChild<CFieldEdit*>(QString::fromLatin1(field)), value);
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
      return;
    }
    auto* list = qobject_cast<CMultiSelectDlg*>(QApplication::activeModalWidget());
    if (list == nullptr || list->Grid() == nullptr) return;
    if (!marked) {
      marked = true;
      QWidget* rows = list->Grid();
      QTimer::singleShot(0, rows, [rows] { QTest::keyClick(rows, Qt::Key_Return); });
      return;
    }
    QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton);
  });
  driver.start(50);
  QWindow* top = main->windowHandle();
  auto click = [&](QWidget* w) {
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFromGlobal(w->mapToGlobal(w->rect().center())));
    Settle();
  };
  auto type = [&](const char* field, const char* text) {
    QWidget* c = form->findChild<QWidget*>(QString::fromLatin1(field));
    ASSERT_NE(c, nullptr) << field;
    click(c);
    QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top, *p);
    QTest::keyClick(top, Qt::Key_Tab);
    Settle();
  };
  click(frame->ToolBar()->Button(kCmdAdd));
  ASSERT_EQ(form->GetMode(), 1);
  type("SUPCOD", "V0002");
  type("CSHPAY", "1940");
  type("TAX", "60");
  key(Qt::Key_F9, Qt::NoModifier);
  EXPECT_EQ(slips, 1) << ::testing::PrintToString(boxes.numbers);
  // The credit purchase picked in full.
  frame->OnFrameCommand(41505);
  Settle();
  driver.stop();
  ASSERT_TRUE(marked) << ::testing::PrintToString(boxes.numbers);
  ASSERT_EQ(slips, 1) << ::testing::PrintToString(boxes.numbers);

  const std::string payment = TrimmedRight(std::string(f4str(d4field(form->currentTable, "DOCNUM"))));
  ASSERT_EQ(payment.substr(0, 2), "PS");
  EXPECT_EQ(Trimmed(stored(payment.c_str(), "NETAMT")), "2000.00");
  EXPECT_EQ(Trimmed(stored(payment.c_str(), "TAX")), "60.00");
  EXPECT_EQ(Trimmed(stored("RR0000911", "REMAMT")), "0.00");
  // The slip, read as the month's PND 53 register reads it: what the clerk
  // typed, not the supplier's defaults put back as the dialog closed.
  const std::vector<qvtest::RegisterSlip> slipped = qvtest::SlipsInRegister("202603", "S53 ", payment);
  ASSERT_EQ(slipped.size(), 1u);
  EXPECT_DOUBLE_EQ(slipped[0].amount, 2000);
  EXPECT_DOUBLE_EQ(slipped[0].tax, 60);
  EXPECT_DOUBLE_EQ(slipped[0].rate, 3);
  EXPECT_EQ(slipped[0].description, "Packing service");
  EXPECT_EQ(slipped[0].payee, "V0002");

  // The certificate from the payment's window.
  main->resize(1600, 900);
  Settle();
  previews.clear();
  click(frame->ToolBar()->Button(kCmdApWhtCertificate));
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  EXPECT_NE(previews[0].find("2,000.00"), std::string::npos) << previews[0];
  EXPECT_NE(previews[0].find("60.00"), std::string::npos) << previews[0];
}

}  // namespace
