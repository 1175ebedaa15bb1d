// The salesman file, the billing slips, the brought-forward invoices and
// the appointment to collection, opened from their menu entries in the
// main window of the demonstration company as a user opens them: each
// window titled and its form inside it, the demonstration slip printed to
// the preview, and the appointment list driven with Enter, Esc and F5.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QAbstractButton>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <tuple>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/resources.h"
#include "base/textutil.h"
#include "data/codechange.h"
#include "data/company.h"
#include "forms/custcheck.h"
#include "forms/templatedoors.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/subscreen_qt.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "forms/codetable.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "data/actlog.h"
#include "qvtable_arbal.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isfld.h"
#include "qvtable_isvat.h"
#include "qvtable_oeslm.h"
#include "qvtable_scuser.h"
#include "receivables/arapprove.h"
#include "receivables/arbalance.h"
#include "receivables/arbfdoc.h"
#include "receivables/arappoint_qt.h"
#include "receivables/arbf_qt.h"
#include "receivables/arbil_qt.h"
#include "receivables/arbill.h"
#include "receivables/armas_qt.h"
#include "receivables/oeslm_qt.h"
#include "receivables/salesmen.h"
#include "report/mastercallbacks.h"
#include "report/rwtdialogs.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "report/sharedcallbacks.h"
#include "shell/mainframe_qt.h"
#include "support/modalscript_qt.h"
#include "support/processes.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "support/mainwindow_qt.h"
#include "support/selectlistreader_qt.h"
#include "support/slipwindow_cases.h"
#include "support/supervisor.h"
#include "window_fixture.h"

namespace {

// Stands in for the user at the output question of a print: it picks choice 1 and reports the
// question as answered, so a print command runs through without a window waiting for input. SetUp
// hands it to the report code together with the preview hook, which collects the text that comes
// out.
class ToPreview : public RwtDialogs {
 public:
  // The choice goes back through the pointer, and the return value tells the caller that the
  // question was answered rather than cancelled.
  bool AskOutput(int* choice) override {
    *choice = 1;
    return true;
  }
};

// The fixture for the receivables windows. SetUp builds one slip, BS0000001, with two invoices on
// it; a test then opens a window with open, or drives a modal command with run, and checks the
// result on disk with storedBill, in the previews collected, or in the numbers of the message
// boxes shown.
class BillingWindowTest : public qvtest::ArWindowTest {
 protected:
  void SetUp() override {
    qvtest::ArWindowTest::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks});
    // Kept before the report families are installed, so that TearDown can put the former pointer
    // back and the next test doesn't inherit this one's callbacks.
    global_ = GlobalReportCallbacks;
    InstallReportCallbackFamilies({kSharedReportCallbacks, kMasterReportCallbacks});
    RegisterReceivablesFrames();
    // Several expected values hang on this day: the appointment date offered for a slip is
    // 20260131, and 45 credit days from it give 20260317. Changing it means changing them too.
    SetWorkingDate("20260131");
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    SetReportPathVariables(install.data(), install.secure());
    SetReportDialogs(&toPreview_);
    // The hook reads the whole print file at once and keeps its text, so each preview request adds
    // one entry to previews and a test can count prints as well as search them.
    SetReportPreviewHook([this](const RwtPreviewRequest& r) {
      std::ifstream in(r.path, std::ios::binary);
      previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    // The shop customer's two invoices brought forward, on one slip: 1,000.00
    // without VAT with 300.00 received, and 1,000.00 plus VAT.
    append("ARBIL", {{"BILNUM", "BS0000001"}, {"BILDAT", "20260125"}, {"CUSCOD", "C0005"}, {"DOCSTAT", "N"},
                     {"APPDAT", "20260128"}});
    // MakeBill takes record numbers, not document numbers. They are collected right after each
    // save, while ARTRN still stands on the invoice just written.
    std::vector<long> invoices;
    for (auto [number, date, vat, received] : {std::tuple{"IV0099001", "20251215", "0", 300.0},
                                               std::tuple{"IV0099002", "20260105", "2", 0.0}}) {
      // An ASSERT inside the helper leaves only the helper, so the failure has to be passed on
      // here; otherwise SetUp would go on with a record that was never saved.
      ASSERT_NO_FATAL_FAILURE(saveBroughtForward(number, date, vat, 1000, received));
      invoices.push_back(d4recNo(qv.ARTRN_data));
    }
    // MakeBill isn't told the slip's number, so ARBIL has to stand on BS0000001 before the call.
    // The key is padded to 12 characters, the width of the number in the index.
    DATA4* slips = UseARBIL(qv);
    ASSERT_NE(slips, nullptr);
    d4tagSelect(slips, d4tag(slips, "ARBIL1"));
    ASSERT_EQ(d4seek(slips, PadText("BS0000001", 12).c_str()), 0);
    ASSERT_EQ(MakeBill(&qv, invoices), 1);
  }
  // An invoice brought forward as its window saves it: the customer locked,
  // the amounts worked out, the balance moved in the same save.
  void saveBroughtForward(const char* number, const char* date, const char* vat, double amount, double received) {
    // Opens the tables the save works with before a field is touched; the fields below are reached
    // through the open ARTRN table.
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseARRCPIT, &UseARTRNRM, &UseISVAT})
      ASSERT_NE(use(qv), nullptr);
    DATA4* docs = qv.ARTRN_data;
    // Empties the record buffer first, so that a field not set below is blank instead of keeping
    // the value of the record the table stood on.
    d4blank(docs);
    ARTRN_FLD* f = GetFldARTRN(qv);
    f4assign(f->rectyp, "3");
    f4assign(f->docnum, number);
    f4assign(f->docdat, date);
    f4assign(f->vatdat, date);
    f4assign(f->duedat, date);
    f4assign(f->cuscod, "C0005");
    // The tilde marks a document that is on no slip yet; a document on a slip carries the slip's
    // number here.
    f4assign(f->bilref, "~");
    // The mark of an invoice without lines. The brought-forward window shows just these, so an
    // invoice with another value would not come up in it.
    f4assign(f->nxtseq, " -1");
    f4assign(f->docstat, "N");
    f4assign(f->flgvat, vat);
    // The rate must go with the type: type 0 has no VAT, and the other type used here, 2, adds 7
    // percent on top, so 1,000.00 becomes 1,070.00.
    f4assignDouble(f->vatrat, vat[0] == '0' ? 0 : 7);
    f4assignDouble(f->amount, amount);
    f4assignDouble(f->payamt, received);
    // Works the remaining amounts out of the type, rate, amount and received sum set above, so it
    // has to come after them and before the save.
    CalcBfAmounts(&qv);
    StampArtrnUser(&qv);
    DATA4* customers = qv.ARMAS_data;
    d4tagSelect(customers, d4tag(customers, "ARMAS1"));
    // The lock has no customer code passed to it, so the customer table must stand on C0005 before
    // it is asked for, and the lock must be held before the save moves that customer's balance.
    ASSERT_EQ(d4seek(customers, PadText("C0005", 10).c_str()), 0);
    ASSERT_EQ(LockArCustomer(&qv), 1);
    ASSERT_EQ(SaveBfDocument(&qv, kBfAdd, BfStored{}), 1);
  }
  void TearDown() override {
    // A test that never opened a window has no main window. Where there is one, its inner windows
    // are deleted while it still stands; the loop runs over a returned list, so deleting a window
    // doesn't disturb it.
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    // Takes the window factories out again by menu command number, so that a later test starts
    // without them. A window added to the registration in SetUp needs its command in this list as
    // well.
    for (unsigned c : {kCmdCustomerFile, kCmdSalesmanFile, kCmdBillingSlips, kCmdBroughtForward, 45018u, 45025u,
                       45017u, 45026u, 45021u, 45024u, 45028u})
      UnregisterFrameFactory(c);
    // The dialogs object is a member of this fixture and the hook captures the fixture itself, so
    // both are withdrawn before it goes away; a later print would otherwise call into a dead
    // object.
    SetReportDialogs(nullptr);
    SetReportPreviewHook(nullptr);
    SetReportPathVariables("", "");
    GlobalReportCallbacks = global_;
    ResetCodeChangeRegistry();
    ResetUserProfile();
    qvtest::ArWindowTest::TearDown();
  }
  template <typename Frame>
  Frame* open(unsigned command) {
    // The main window is handed over as the owning pointer, so the helper can create it on the
    // first call. Tests use main directly after an open.
    return qvtest::OpenFromMenu<Frame>(main, command);
  }
  // Runs the menu command; step gets each modal window as it comes up.
  void run(unsigned command, const std::function<void(QWidget*)>& step) {
    // The command blocks in the modal loop of the window it opens, so the steps can't simply
    // follow the trigger. A timer that ticks inside that loop looks for the modal window and
    // passes it to step.
    if (main == nullptr) main = qvtest::ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    ASSERT_NE(action, nullptr);
    QTimer driver;
    QWidget* last = nullptr;
    int same = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      // A window is passed on when it first comes to the front, and again if it is still there ten
      // ticks later, about 300 ms at 30 ms a tick. The second way keeps the script moving when a
      // key brought up no other window.
      if (modal == last && ++same < 10) return;
      last = modal;
      same = 0;
      // The window may be deleted between queuing and running the step, so it is held by a guarded
      // pointer and checked again before use.
      QPointer<QWidget> target(modal);
      // Step runs from its own event, not inside the tick. A key press in step can open another
      // modal window and stay in it; the timer has to go on ticking then, to find that window and
      // answer it.
      QTimer::singleShot(0, [target, &step] {
        if (target) step(target);
      });
    });
    driver.start(30);
    action->trigger();
    driver.stop();
    // Lets a step still queued run now, while the step function, which is held by reference, still
    // exists.
    QCoreApplication::processEvents();
  }
  std::string storedBill(const std::string& number, const char* field) {
    std::string out = "<none>";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ARBIL").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (TrimmedRight(f4str(d4field(d, "BILNUM"))) == number) out = Trimmed(f4str(d4field(d, field)));
    // Closes the table along with the connection, so no open file of this helper stays behind to
    // get in the way of the window under test.
    code4initUndo(&cb);
    return out;
  }

  // Null until the first open or run of a test, and owned here; the frames and forms the tests
  // hold are plain pointers that end with it.
  std::unique_ptr<CMainFrame> main;
  std::vector<std::string> previews;

 private:
  ToPreview toPreview_;
  const RwtCallback* global_ = nullptr;
};

TEST_F(BillingWindowTest, TheThreeWindowsOpenFromTheirMenuEntriesTitledWithTheirFormInside) {
  auto* salesmen = open<COeslmFrame>(kCmdSalesmanFile);
  ASSERT_NE(salesmen, nullptr);
  auto* bills = open<CArbilFrame>(kCmdBillingSlips);
  ASSERT_NE(bills, nullptr);
  auto* bf = open<CArtrnFrame>(kCmdBroughtForward);
  ASSERT_NE(bf, nullptr);
  // Pairs a frame with its form under their common base types, so that the same checks run over
  // three different windows.
  struct Window {
    CDataFrame* frame;
    CDataForm* form;
  };
  for (const Window& w : {Window{salesmen, salesmen->SalesmanForm()}, Window{bills, bills->BillForm()},
                          Window{bf, bf->BfForm()}}) {
    SCOPED_TRACE(w.frame->metaObject()->className());
    EXPECT_FALSE(w.frame->windowTitle().isEmpty());
    EXPECT_TRUE(w.form->isVisible());
    // Inside the frame, which scrolls to the rest of a form larger than it.
    auto* pane = qobject_cast<QScrollArea*>(w.frame->FormPane());
    ASSERT_NE(pane, nullptr);
    // The pane's corner is mapped into the frame's coordinates, because its own position counts
    // from its direct parent.
    EXPECT_TRUE(w.frame->rect().contains(QRect(pane->mapTo(w.frame, QPoint(0, 0)), pane->size())));
    // Either the form fits the visible part in this direction, or a scroll bar must be there to
    // reach the rest.
    EXPECT_TRUE(w.form->width() <= pane->viewport()->width() || pane->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(w.form->height() <= pane->viewport()->height() || pane->verticalScrollBar()->isVisible());
    EXPECT_FALSE(w.form->IsNoRecord());
  }
  // The brought-forward window shows only the invoices without lines.
  EXPECT_EQ(std::string(f4str(GetFldARTRN(*bf->BfForm()->db)->nxtseq)), " -1");
  // The form's title: the series and its name, then "(Balance B/F)".
  EXPECT_EQ(bf->BfForm()->title,
            "IV - Credit Sales (" + SplitCommandText(LoadResourceString(kStrBalanceBf)).prompt + ")");
}

TEST_F(BillingWindowTest, ASlipPrintsToThePreviewWithItsDocumentsAndTotal) {
  auto* frame = open<CArbilFrame>(kCmdBillingSlips);
  ASSERT_NE(frame, nullptr);
  CArbilForm* form = frame->BillForm();
  ASSERT_FALSE(form->IsNoRecord());
  // Taken from the record on screen before printing, so the last check compares the print with the
  // slip the window really showed.
  const std::string number = TrimmedRight(f4str(GetFldARBIL(*form->db)->bilnum));
  frame->OnFrameCommand(kCmdBillFirstPrint);
  Settle();
  // Exactly one print is expected. On a failure the numbers of the message boxes shown are
  // printed, which usually tell what stopped it.
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  // The total is what is still owed: 1,000.00 less 300.00 received is 700.00, and 1,000.00 plus 7
  // percent VAT is 1,070.00, together 1,770.00.
  for (const char* text : {"IV0099001", "IV0099002", "1,770.00"})
    EXPECT_NE(previews[0].find(text), std::string::npos) << text << "\n" << previews[0];
  EXPECT_NE(previews[0].find(number), std::string::npos);
}

// An invoice of 1,000.00 and a credit note of 200.00: 800.00, both on the
// slip, which takes the series' next number.
TEST_F(BillingWindowTest, ANewSlipPicksItsCustomersDocumentsAtOnce) {
  append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000901"}, {"DOCDAT", "20260110"}, {"DUEDAT", "20260210"},
                   {"CUSCOD", "C0003"}, {"DOCSTAT", "N"}, {"FLGVAT", "1"}, {"NETAMT", "1000"}, {"REMAMT", "1000"},
                   {"BILREF", "~"}});
  // The credit note's amounts are stored as positive numbers; it is the record type that makes the
  // slip subtract them, giving 800.00 and not 1,200.00.
  append("ARTRN", {{"RECTYP", "5"}, {"DOCNUM", "SR0000901"}, {"DOCDAT", "20260112"}, {"DUEDAT", "20260112"},
                   {"CUSCOD", "C0003"}, {"DOCSTAT", "N"}, {"FLGVAT", "1"}, {"NETAMT", "200"}, {"REMAMT", "200"},
                   {"BILREF", "~"}});
  auto* frame = open<CArbilFrame>(kCmdBillingSlips);
  ASSERT_NE(frame, nullptr);
  CArbilForm* form = frame->BillForm();
  qvtest::RunNewSlipPicksCase(main, frame, form, install.data(), boxes,
                              {"ARBIL", "ARTRN", "CUSCOD", "C0003", {"IV0000901", "SR0000901"}, "BS", "800.00"});
  // BS0000001 is taken by the slip from SetUp, so the new one must come out as the next.
  EXPECT_EQ(TrimmedRight(f4str(GetFldARBIL(*form->db)->bilnum)), "BS0000002");
}

// Dated in period 1: a credit sale and a receipt of the period.
TEST_F(BillingWindowTest, ABroughtForwardInvoiceTypedInMovesItsCustomersBalance) {
  qvtest::RunBfInvoiceTypedInCase<CArtrnFrame>(
      main, kCmdBroughtForward, install.data(), boxes,
      {"ARMAS", "ARBAL", "CUSCOD", "C0003", "ARTRN", "IV0099010", "IV1", "RE1"});
}

// The header's last field is the amount received; the VAT date stands in
// the middle.
TEST_F(BillingWindowTest, EnterSavesABroughtForwardInvoiceFromItsLastFieldOnly) {
  // Enter is tried in the three fields given, in the order of the list: in DISC and in VATDAT it
  // must not save, and in PAYAMT, the last field, it must.
  qvtest::RunBfEnterSavesFromLastFieldCase<CArtrnFrame>(
      main, kCmdBroughtForward, install.data(), boxes,
      {"ARMAS", "CUSCOD", "C0003", "ARTRN", "IV0099011", {"DISC", "VATDAT", "PAYAMT"}});
}

TEST_F(BillingWindowTest, ABroughtForwardInvoiceIsRefusedAsItsStateSays) {
  // The shared case is a free function and can't reach the fixture's append, so it gets it wrapped
  // in a lambda along with the table, customer and document numbers to use.
  qvtest::RunBfRefusalCases<CArtrnFrame>(
      main, kCmdBroughtForward, install.data(), boxes,
      [this](const char* t, const std::vector<std::pair<const char*, std::string>>& v) { append(t, v); },
      {"ARTRN", "CUSCOD", "C0003", "20260115", "ARRCPIT", "RE9000001",
       {"IV9000011", "IV9000012", "IV9000013", "IV9000014"}});
}

// A new brought-forward invoice takes the series' VAT type and rate; the
// credit days typed move the due date; the parts with and without VAT are
// shown as the amounts are typed and cleared by the save; the VAT type is
// checked and the amounts follow it.
TEST_F(BillingWindowTest, ABroughtForwardInvoiceTakesItsSeriesVatAndShowsItsTwoParts) {
  {
    // The series is changed on disk through a separate connection that is closed before the window
    // opens, so the form finds type 2 and rate 7 when it starts a new invoice.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* run = d4open(&cb, (install.data() + "/ISRUN").c_str());
    ASSERT_NE(run, nullptr);
    for (int rc = d4top(run); rc == 0 && !d4eof(run); rc = d4skip(run, 1))
      if (TrimmedRight(f4str(d4field(run, "PREFIX"))) == "IV") {
        f4assign(d4field(run, "FLGVAT"), "2");
        f4assignDouble(d4field(run, "VATRAT"), 7);
        ASSERT_EQ(d4write(run, d4recNo(run), 0), 0);
      }
    code4initUndo(&cb);
  }
  auto* frame = open<CArtrnFrame>(kCmdBroughtForward);
  ASSERT_NE(frame, nullptr);
  CArtrnForm* form = frame->BfForm();
  form->UpdateToolbar();
  QWindow* top = main->windowHandle();
  // Clicks go to the main window's own QWindow, so the widget's centre is turned into that
  // window's coordinates. The event then finds its target as a real click does, and moves the
  // focus with it.
  auto at = [top](QWidget* w) { return top->mapFromGlobal(w->mapToGlobal(w->rect().center())); };
  // Types as a user would: click into the field, select what is there, type over it and leave with
  // Tab. Leaving matters, because the checks and the amounts that depend on the field follow from
  // it.
  auto type = [&](const char* field, const char* text) {
    QWidget* c = form->findChild<QWidget*>(field);
    ASSERT_NE(c, nullptr) << field;
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, at(c));
    Settle();
    QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top, *p);
    QTest::keyClick(top, Qt::Key_Tab);
    Settle();
  };
  ARTRN_FLD* f = GetFldARTRN(*form->db);
  // The form keeps the two parts it displays in fields 20 and 21 of this table, not in the invoice
  // record, so they are read from there. The first is the part with VAT, the second the part
  // without.
  DATA4* scratch = form->db->APMAS_data;
  ASSERT_NE(scratch, nullptr);
  auto parts = [&] { return std::pair{f4double(d4fieldJ(scratch, 20)), f4double(d4fieldJ(scratch, 21))}; };
  QToolButton* add = frame->ToolBar()->Button(kCmdAdd);
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, at(add));
  Settle();
  ASSERT_EQ(form->GetMode(), 1);
  // Neither value is typed by the test, so they can only have come from the series set up above.
  EXPECT_EQ(std::string(f4str(f->flgvat)), "2");
  EXPECT_DOUBLE_EQ(f4double(f->vatrat), 7);
  type("DOCNUM", "IV0099011");
  type("CUSCOD", "C0003");
  type("PAYTRM", "45");
  // 45 days from 31 January 2026: 28 of them reach 28 February, and the other 17 reach 17 March.
  EXPECT_EQ(std::string(f4str(f->duedat)), "20260317");
  type("AMOUNT", "1000");
  type("AMTNOVAT", "200");
  // The parts are not relied on to be ready the moment the key is handled; the wait gives the
  // event loop time to bring them up to date.
  QTest::qWait(20);
  Settle();
  // Of the 1,000.00 typed, 200.00 is without VAT, which leaves 800.00 with it. VAT is 7 percent of
  // 800.00, so 56.00, and the net amount is 1,000.00 plus 56.00.
  EXPECT_EQ(parts(), (std::pair{800.0, 200.0}));
  EXPECT_DOUBLE_EQ(f4double(f->vatamt), 56);
  EXPECT_DOUBLE_EQ(f4double(f->netamt), 1056);
  // A type outside 0, 1 and 2 is refused; '0' takes the VAT off.
  type("FLGVAT", "5");
  // The refused 5 never reaches the record, which keeps the type it had.
  EXPECT_EQ(std::string(f4str(f->flgvat)), "2");
  type("FLGVAT", "0");
  QTest::qWait(20);
  Settle();
  // The amounts are worked out again from the new type: no VAT, and the net amount falls from
  // 1,056.00 back to 1,000.00.
  EXPECT_DOUBLE_EQ(f4double(f->vatamt), 0);
  EXPECT_DOUBLE_EQ(f4double(f->netamt), 1000);
  // The answer has to stand before F9 is pressed, since the question comes up while the key is
  // being handled.
  boxes.answers[1311] = kButtonOk;  // "Save this record?"
  QTest::keyClick(top, Qt::Key_F9);
  Settle();
  // The seek runs on the tag selected at the time, so the tag on the document number is chosen
  // first.
  SelectARTRN1(*form->db);
  ASSERT_EQ(d4seek(form->db->ARTRN_data, "IV0099011"), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(std::string(f4str(f->duedat)), "20260317");
  EXPECT_DOUBLE_EQ(f4double(f->netamt), 1000);
  EXPECT_EQ(parts(), (std::pair{0.0, 0.0}));
}

TEST_F(BillingWindowTest, F7CorrectsTheReceiptLinesOfABroughtForwardInvoice) {
  // The receipt line matches the 300.00 received that SetUp gave this invoice, so there is
  // something for F7 to correct.
  append("ARRCPIT", {{"RCPNUM", "RE0000901"}, {"DOCNUM", "IV0099001"}, {"RECTYP", "3"}, {"PAYAMT", "300"}});
  auto* frame = open<CArtrnFrame>(kCmdBroughtForward);
  ASSERT_NE(frame, nullptr);
  CArtrnForm* form = frame->BfForm();
  form->UpdateToolbar();
  // F7 works on the invoice shown, so the test first makes sure that it is the one with the
  // receipt line.
  ASSERT_EQ(TrimmedRight(f4str(GetFldARTRN(*form->db)->docnum)), "IV0099001");
  form->setFocus();
  Settle();
  QTest::keyClick(main->windowHandle(), Qt::Key_F7);
  Settle();
  // Correcting the receipt lines runs within the edit mode, so both must be on; Esc has to end
  // both, back to mode 0.
  EXPECT_TRUE(form->Correcting());
  EXPECT_EQ(form->GetMode(), 2);
  QTest::keyClick(main->windowHandle(), Qt::Key_Escape);
  Settle();
  QTest::qWait(50);
  Settle();
  EXPECT_FALSE(form->Correcting());
  EXPECT_EQ(form->GetMode(), 0);
}

TEST_F(BillingWindowTest, AppointmentsArePickedDatedAndWrittenWithF5) {
  // The only slip has its appointment already: told as news, not as a fault.
  run(kCmdAppointCollection, [](QWidget*) {});
  // Exactly one message, and no list: the slip from SetUp has its appointment of 20260128.
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgNoBillWithoutAppointment});
  EXPECT_EQ(boxes.iconOf[kMsgNoBillWithoutAppointment], kIconInformation);

  // Two slips without an appointment date, the only ones the list can offer now.
  append("ARBIL", {{"BILNUM", "BS0000901"}, {"BILDAT", "20260120"}, {"CUSCOD", "C0003"}, {"DOCSTAT", "N"}});
  append("ARBIL", {{"BILNUM", "BS0000902"}, {"BILDAT", "20260121"}, {"CUSCOD", "C0004"}, {"DOCSTAT", "N"}});
  boxes.numbers.clear();
  // Counts the visits to the list, not the windows seen. The date dialog doesn't advance it, so
  // its value also tells which pick a dialog belongs to.
  int step = 0;
  run(kCmdAppointCollection, [&](QWidget* modal) {
    if (auto* list = qobject_cast<CMultiSelectDlg*>(modal)) {
      CGridCtrl* grid = list->Grid();
      switch (step++) {
        case 0:  // the first slip: its date asked
          QTest::keyClick(grid, Qt::Key_Return);
          break;
        case 1:  // the second: its date cancelled, so it stays unpicked
          EXPECT_EQ(list->ItemCount(), 1);
          QTest::keyClick(grid, Qt::Key_Down);
          QTest::keyClick(grid, Qt::Key_Return);
          break;
        case 2:
          EXPECT_EQ(list->ItemCount(), 1);
          QTest::keyClick(grid, Qt::Key_F5);
          // Queued, so the handling of F5 is finished before the list is closed.
          QMetaObject::invokeMethod(list, "reject", Qt::QueuedConnection);
          break;
        default:
          QMetaObject::invokeMethod(list, "reject", Qt::QueuedConnection);
      }
      QCoreApplication::processEvents();
    } else if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
      // The counter has already moved on when the dialog comes: 1 after the first pick, which is
      // confirmed with button 1, and 2 after the second, which is cancelled with button 2.
      QTest::mouseClick(dlg->ControlAs<QPushButton>(step == 1 ? 1 : 2), Qt::LeftButton);
    }
  });
  EXPECT_EQ(storedBill("BS0000901", "APPDAT"), "20260131");
  EXPECT_EQ(storedBill("BS0000902", "APPDAT"), "");

  // The slip left: picked, dropped again (nothing written), picked, F5.
  step = 0;
  // Counts the date dialogs of this run, to show that a pick really asked for a date.
  int dates = 0;
  run(kCmdAppointCollection, [&](QWidget* modal) {
    if (auto* list = qobject_cast<CMultiSelectDlg*>(modal)) {
      CGridCtrl* grid = list->Grid();
      switch (step++) {
        case 0:
          QTest::keyClick(grid, Qt::Key_Return);
          break;
        case 1:
          EXPECT_EQ(list->ItemCount(), 1);
          // Back onto the picked row (a pick moves on), then dropped: no date asked.
          QTest::keyClick(grid, Qt::Key_Up);
          QTest::keyClick(grid, Qt::Key_Return);
          break;
        case 2:
          EXPECT_EQ(list->ItemCount(), 0);
          QTest::keyClick(grid, Qt::Key_Up);
          QTest::keyClick(grid, Qt::Key_Return);
          break;
        case 3:
          // Checked just before F5: picking a slip and giving its date must leave the file alone
          // until then.
          EXPECT_EQ(storedBill("BS0000902", "APPDAT"), "");
          EXPECT_EQ(list->ItemCount(), 1);
          QTest::keyClick(grid, Qt::Key_F5);
          QMetaObject::invokeMethod(list, "reject", Qt::QueuedConnection);
          break;
        default:
          QMetaObject::invokeMethod(list, "reject", Qt::QueuedConnection);
      }
      QCoreApplication::processEvents();
    } else if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
      ++dates;
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    }
  });
  EXPECT_GE(dates, 1);
  EXPECT_EQ(storedBill("BS0000902", "APPDAT"), "20260131");
  // None is left without an appointment.
  boxes.numbers.clear();
  run(kCmdAppointCollection, [](QWidget*) {});
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgNoBillWithoutAppointment});
}

// The appointment's own window stands, titled, while its list runs; the
// picked rows show their dates; F5 with a slip another user holds writes
// the other and names the held one, which stays without a date.
TEST_F(BillingWindowTest, AnAppointmentOverAHeldSlipWritesTheOtherAndNamesIt) {
  append("ARBIL", {{"BILNUM", "BS0000901"}, {"BILDAT", "20260120"}, {"CUSCOD", "C0003"}, {"DOCSTAT", "N"}});
  append("ARBIL", {{"BILNUM", "BS0000902"}, {"BILDAT", "20260121"}, {"CUSCOD", "C0004"}, {"DOCSTAT", "N"}});
  // The record number is needed to hold the slip, and it depends on what the file held before, so
  // it is looked up rather than assumed.
  long held = 0;
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ARBIL").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (TrimmedRight(f4str(d4field(d, "BILNUM"))) == "BS0000902") held = d4recNo(d);
    code4initUndo(&cb);
  }
  ASSERT_GT(held, 0);
  // Plays the other user: it keeps the record until the end of the test, so the slip is still held
  // when F5 tries to write it.
  qvtest::RecordHolder holder(install.data() + "/ARBIL.DBF", held);
  bool windowShown = false;
  std::vector<std::string> dates;
  int step = 0;
  boxes.numbers.clear();
  run(kCmdAppointCollection, [&](QWidget* modal) {
    if (auto* list = qobject_cast<CMultiSelectDlg*>(modal)) {
      // Looked for while the list is up, because the appointment's window is expected to stand
      // behind it and is found by its object name.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("appointToCollection") && w->isVisible() && !w->windowTitle().isEmpty())
          windowShown = true;
      CGridCtrl* grid = list->Grid();
      switch (step++) {
        // Both slips are picked with the same key. A pick moves on to the next row, so the second
        // needs no arrow key.
        case 0:
        case 1:
          QTest::keyClick(grid, Qt::Key_Return);
          break;
        case 2:
          // Row 0 is the heading. A row with something in column 1 is a picked one, and its date
          // stands in column 6.
          for (int row = 1; row < grid->GetRowCount(); ++row)
            if (!Trimmed(grid->GetItemText(row, 1)).empty()) dates.push_back(Trimmed(grid->GetItemText(row, 6)));
          QTest::keyClick(grid, Qt::Key_F5);
          QMetaObject::invokeMethod(list, "reject", Qt::QueuedConnection);
          break;
        default:
          QMetaObject::invokeMethod(list, "reject", Qt::QueuedConnection);
      }
      QCoreApplication::processEvents();
    } else if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    }
  });
  EXPECT_TRUE(windowShown);
  ASSERT_EQ(dates.size(), 2u);
  for (const std::string& d : dates) EXPECT_FALSE(d.empty());
  EXPECT_EQ(storedBill("BS0000901", "APPDAT"), "20260131");
  EXPECT_EQ(storedBill("BS0000902", "APPDAT"), "");
  // Searched for among all the messages, since others may come before or after it.
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kMsgBillsHeld), boxes.numbers.end())
      << ::testing::PrintToString(boxes.numbers);
}

// The salesman file driven from its toolbar and keys.
// Closing the slip and brought-forward windows asks their own open prints
// to be saved first; a refusal keeps the window; another form's print is
// left alone.
TEST_F(BillingWindowTest, ClosingAsksTheWindowsOwnOpenPrintsFirst) {
  auto* bills = open<CArbilFrame>(kCmdBillingSlips);
  ASSERT_NE(bills, nullptr);
  auto* bf = open<CArtrnFrame>(kCmdBroughtForward);
  ASSERT_NE(bf, nullptr);
  // One open print as the editor would report it. It refuses to be saved until told otherwise, and
  // counts how often it was asked.
  struct Open {
    std::string path;
    bool refuse = true;
    int asked = 0;
    bool closed = false;
  };
  // One print of the billing slips, one of the brought-forward invoices, and one that belongs to
  // neither window. The hooks below keep references to these elements, so the vector must not grow
  // afterwards.
  std::vector<Open> prints = {{"/tmp/p/ARBILBS.TXT"}, {"/tmp/p/ARTRNIV.TXT"}, {"/tmp/p/OESOSO.TXT"}};
  TemplateEditorHooks hooks;
  // The list is built anew at every call and leaves out closed prints, so a print that was saved
  // is not offered to the window a second time.
  hooks.openDocuments = [&prints] {
    std::vector<OpenDocumentWindow> open;
    for (Open& p : prints)
      if (!p.closed)
        open.push_back({p.path, [] {}, [&p] {
                          ++p.asked;
                          if (p.refuse) return false;
                          p.closed = true;
                          return true;
                        }});
    return open;
  };
  SetTemplateEditorHooks(hooks);
  for (QWidget* frame : {static_cast<QWidget*>(bills), static_cast<QWidget*>(bf)}) {
    SCOPED_TRACE(frame->metaObject()->className());
    // Counted in each round, because the round before has removed a window.
    const auto before = main->mdiClient()->subWindowList().size();
    frame->close();
    Settle();
    EXPECT_EQ(main->mdiClient()->subWindowList().size(), before) << "a refused save keeps the window";
    for (Open& p : prints) p.refuse = false;
    frame->close();
    Settle();
    EXPECT_EQ(main->mdiClient()->subWindowList().size(), before - 1);
    // The refusal is switched back on for the next window, whose first close must fail too.
    for (Open& p : prints) p.refuse = true;
  }
  // The hooks refer to the local vector, so they are taken away before it ends.
  SetTemplateEditorHooks({});
  // Asked once for the close that was refused and once for the one that went through.
  EXPECT_EQ(prints[0].asked, 2);
  EXPECT_EQ(prints[1].asked, 2);
  EXPECT_EQ(prints[2].asked, 0) << "another form's print is left alone";
}

// A series that approves only printed slips asks before an unprinted one:
// Cancel leaves it as it was, OK approves it.
TEST_F(BillingWindowTest, AnUnprintedSlipIsApprovedOnlyAfterTheQuestion) {
  {
    // The rule is written to the series BS on disk, and the connection closed, before the window
    // is opened.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* run = d4open(&cb, (install.data() + "/ISRUN").c_str());
    ASSERT_NE(run, nullptr);
    for (int rc = d4top(run); rc == 0 && !d4eof(run); rc = d4skip(run, 1))
      if (TrimmedRight(f4str(d4field(run, "PREFIX"))) == "BS") {
        f4assign(d4field(run, "APPROV_MET"), "1");
        ASSERT_EQ(d4write(run, d4recNo(run), 0), 0);
      }
    code4initUndo(&cb);
  }
  auto* bills = open<CArbilFrame>(kCmdBillingSlips);
  ASSERT_NE(bills, nullptr);
  boxes.answers[0] = kButtonOk;  // the approve question, shown by its text alone
  // Cancel comes first, while the slip is still unapproved; after OK there would be nothing left
  // to show that Cancel changes nothing.
  for (const int answer : {kButtonCancel, kButtonOk}) {
    SCOPED_TRACE(answer);
    boxes.numbers.clear();
    boxes.answers[kMsgArApproveUnprinted] = answer;
    bills->OnFrameCommand(53520);
    Settle();
    EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kMsgArApproveUnprinted), boxes.numbers.end());
    // One check for both rounds: the approval date is empty exactly when the answer was Cancel.
    EXPECT_EQ(storedBill("BS0000001", "APPROVE").empty(), answer == kButtonCancel) << ::testing::PrintToString(boxes.numbers);
  }
}

// Approve all from the toolbar over the days of a slip approved before: it
// is approved again, the new approver and today's date over the former
// ones (the others of the range "are approved as above"), and the run ends
// with its count (657).
TEST_F(BillingWindowTest, ApproveAllStampsAnApprovedSlipAgain) {
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ARBIL").c_str());
    ASSERT_NE(d, nullptr);
    // No tag is selected, so this is the first record in file order, taken to be BS0000001, the
    // slip read at the end.
    ASSERT_EQ(d4top(d), 0);
    f4assign(d4field(d, "AUTHID"), "CLERK");
    f4assign(d4field(d, "APPROVE"), "20260101");
    ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
    code4initUndo(&cb);
  }
  auto* bills = open<CArbilFrame>(kCmdBillingSlips);
  ASSERT_NE(bills, nullptr);
  bills->BillForm()->UpdateToolbar();
  boxes.numbers.clear();
  // The range offered: the series, dated the working day (the slip's).
  SetWorkingDate("20260125");
  // Set up before the click, because the click stays in the range dialog until the script has
  // answered it. Nothing is filled in, so the range offered is taken as it stands.
  qvtest::ModalScript script({qvtest::Fill({})});
  QToolButton* range = bills->ToolBar()->Button(53522);
  ASSERT_NE(range, nullptr);
  ASSERT_TRUE(range->isEnabled());
  QTest::mouseClick(range, Qt::LeftButton);
  ASSERT_TRUE(qvtest::WaitFor([&] { return script.done(); }));
  Settle();
  EXPECT_EQ(storedBill("BS0000001", "AUTHID"), "ADMIN") << ::testing::PrintToString(boxes.numbers);
  // Checks that the former date was replaced, without fixing what the new one is.
  EXPECT_NE(storedBill("BS0000001", "APPROVE"), "20260101");
  ASSERT_FALSE(boxes.numbers.empty());
  // The count must be the last message; others may come before it.
  EXPECT_EQ(boxes.numbers.back(), 657);
}

// The slip's remarks are typed and kept while it is not approved; once
// approved the editor only shows them.
TEST_F(BillingWindowTest, AnApprovedSlipsRemarksAreOnlyRead) {
  auto* bills = open<CArbilFrame>(kCmdBillingSlips);
  ASSERT_NE(bills, nullptr);
  // Collects the slip's remarks from the file. The first field is compared by its beginning only,
  // as it can hold more than the slip's number, and deleted records are passed over.
  auto remarks = [&] {
    std::vector<std::string> lines;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ARTRNRM").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && std::string(f4str(d4fieldJ(d, 1))).rfind("BS0000001", 0) == 0)
          lines.push_back(TrimmedRight(f4str(d4fieldJ(d, 3))));
    code4initUndo(&cb);
    return lines;
  };
  struct Case {
    const char* approved;
    const char* typed;
    std::vector<std::string> kept;
  };
  // The second case builds on the first: the remark kept from it must still be there, unchanged,
  // after typing into the editor of the approved slip.
  const Case cases[] = {{"", "CALL FIRST", {"CALL FIRST"}}, {"20260130", "CHANGED", {"CALL FIRST"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CArbilForm* form = bills->BillForm();
    // The approval is written straight into the form's record, and ShowRecord then lets the form
    // take notice of it before the editor is opened.
    f4assign(GetFldARBIL(*form->db)->approve, c.approved);
    ASSERT_EQ(d4write(form->currentTable, d4recNo(form->currentTable), 0), 0);
    form->ShowRecord();
    qvtest::ModalScript script({qvtest::Fill({{"ISFLD->TXT1", c.typed}})});
    bills->OnFrameCommand(53518);
    // Waits for the editor to be gone as well as for the script to end, so that the file is read
    // after the remarks were saved.
    ASSERT_TRUE(qvtest::WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }));
    Settle();
    EXPECT_EQ(remarks(), c.kept);
  }
}

// A slip of two documents: one taken off in its lines (the total follows),
// then the slip cancelled from the toolbar, which frees the other.
TEST_F(BillingWindowTest, ADocumentTakenOffASlipAndTheSlipCancelled) {
  // The slip's amount is the sum of its two documents, 700 and 300. With IV9000051 taken off,
  // 300.00 must remain.
  append("ARBIL", {{"BILNUM", "BS9000051"}, {"BILDAT", "20260125"}, {"CUSCOD", "C0003"}, {"NETAMT", "1000"},
                   {"DOCSTAT", "N"}});
  for (const auto& [number, amount] : {std::pair{"IV9000051", "700"}, std::pair{"IV9000052", "300"}})
    append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", number}, {"DOCDAT", "20260115"}, {"DUEDAT", "20260215"},
                     {"CUSCOD", "C0003"}, {"DOCSTAT", "N"}, {"FLGVAT", "0"}, {"NETAMT", amount}, {"REMAMT", amount},
                     {"BILREF", "BS9000051"}});
  auto* frame = open<CArbilFrame>(kCmdBillingSlips);
  ASSERT_NE(frame, nullptr);
  qvtest::RunSlipTakeOffAndCancelCase(
      main, frame, frame->BillForm(), install.data(), boxes,
      {"ARBIL", "ARTRN", "BS9000051", "IV9000051", "IV9000052", "300.00", kCmdBillEditLines, 0});
}

// F6 on the slip's lines, while they are edited: the card lines of the
// row's document, and no other document's (a document on no slip has a
// card line too).
TEST_F(BillingWindowTest, F6OnASlipLineListsItsDocumentsCardLines) {
  // The number of card lines F6 must list for each document on the slip.
  const std::map<std::string, int> onSlip = {{"IV0099001", 2}, {"IV0099002", 1}};
  std::map<std::string, int> lines = onSlip;
  // Gets a card line in the file but is not in the expected map, so a list that ignored the row's
  // document would show one line too many.
  lines["IV0000999"] = 1;
  // IV0099001 gets two lines, RIC-0001 with sequence 1 and SAU-0001 with sequence 2; the other
  // documents get the first of these alone.
  for (const auto& [doc, count] : lines)
    for (int n = 1; n <= count; ++n)
      append("STCRD", {{"STKCOD", n == 1 ? "RIC-0001" : "SAU-0001"}, {"LOCCOD", "01"}, {"DOCNUM", doc},
                       {"SEQNUM", "  " + std::to_string(n)}, {"DOCDAT", "20260105"}, {"POSOPR", "1"},
                       {"TRNQTY", "1"}, {"TFACTOR", "1"}, {"PEOPLE", "C0005"}});
  auto* bills = open<CArbilFrame>(kCmdBillingSlips);
  ASSERT_NE(bills, nullptr);
  CArbilForm* form = bills->BillForm();
  ASSERT_EQ(d4seek(form->currentTable, "BS0000001"), 0);
  form->ShowRecord();
  form->UpdateToolbar();
  Settle();
  qvtest::RunSlipRowF6Cases(main.get(), bills, form, kCmdBillEditLines, 0, onSlip);
}

// Adds the open salesman window to the billing fixture, with helpers that work its toolbar and
// fields by mouse and keyboard and read the salesman back from the file.
class SalesmanWindowTest : public BillingWindowTest {
 protected:
  void SetUp() override {
    BillingWindowTest::SetUp();
    frame = open<COeslmFrame>(kCmdSalesmanFile);
    ASSERT_NE(frame, nullptr);
    form = frame->SalesmanForm();
    form->UpdateToolbar();
    // Messages from opening the window are dropped, so that a test sees those of its own actions.
    boxes.numbers.clear();
  }
  QWindow* top() const { return main->windowHandle(); }
  QPoint at(QWidget* w) const { return top()->mapFromGlobal(w->mapToGlobal(w->rect().center())); }
  // Presses a toolbar button with a real click. The button must be enabled, since a click on a
  // disabled one would do nothing and the test would fail later, further from the cause.
  void clickButton(int command) {
    QToolButton* b = frame->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr) << command;
    ASSERT_TRUE(b->isEnabled()) << command;
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(b));
    Settle();
  }
  QWidget* control(const char* name) { return form->findChild<QWidget*>(QString::fromLatin1(name)); }
  // Types over a field and leaves it with Tab, which sets off its checks. A field that isn't
  // visible is taken to be on page 1, and that page is shown first, as a hidden field can't be
  // clicked.
  void type(const char* field, const char* text) {
    QWidget* c = control(field);
    ASSERT_NE(c, nullptr) << field;
    if (!c->isVisible()) form->ShowPage(1);
    Settle();
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(c));
    Settle();
    QTest::keyClick(top(), Qt::Key_A, Qt::ControlModifier);
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top(), *p);
    QTest::keyClick(top(), Qt::Key_Tab);
    Settle();
  }
  std::string storedSalesman(const std::string& code, const char* field) {
    std::string out = "<none>";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/OESLM").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "SLMCOD"))) == code) {
          out = TrimmedRight(f4str(d4field(d, field)));
          // Numbers stand at the right of their field, so the spaces in front are cut off: a
          // target of 1000 is compared as "1000.00". A blank field becomes an empty string.
          out.erase(0, out.find_first_not_of(' '));
        }
    code4initUndo(&cb);
    return out;
  }

  COeslmFrame* frame = nullptr;
  COeslmForm* form = nullptr;
};

TEST_F(SalesmanWindowTest, ANewSalesmanStartsAsACopyAndTheTotalsFollowEachTarget) {
  // Noted before Add, for comparing the new record with the salesman it was copied from.
  const std::string shown = TrimmedRight(f4str(GetFldOESLM(*form->db)->slmcod));
  const std::string position = TrimmedRight(f4str(GetFldOESLM(*form->db)->positn));
  ASSERT_FALSE(shown.empty());
  clickButton(kCmdAdd);
  ASSERT_EQ(form->GetMode(), 1);
  // Everything of the salesman on screen, the code included, is offered.
  EXPECT_EQ(TrimmedRight(f4str(GetFldOESLM(*form->db)->slmcod)), shown);
  EXPECT_EQ(TrimmedRight(f4str(GetFldOESLM(*form->db)->positn)), position);
  // The code offered is the one of the salesman on screen, so it has to be typed over for the new
  // salesman to get his own.
  type("SLMCOD", "SL99");
  type("SLMNAM", "New salesman");
  // Each target typed moves its year's total at once.
  struct Step {
    const char* field;
    const char* value;
  };
  for (const Step& st : {Step{"TARGET1", "1000"}, Step{"TARGET12", "2.5"}, Step{"TARGET1NY", "250"}}) {
    SCOPED_TRACE(st.field);
    type(st.field, st.value);
    double first = 0, second = 0;
    // The new salesman starts with copied targets, so the totals aren't fixed numbers; they are
    // summed afresh and compared with the two the form shows.
    SumSalesmanTargets(*form->db, &first, &second);
    EXPECT_DOUBLE_EQ(f4double(d4field(form->currentTable, st.field)), std::atof(st.value));
    EXPECT_DOUBLE_EQ(f4double(GetFldISFLD(*form->db)->amt1), first);
    EXPECT_DOUBLE_EQ(f4double(GetFldISFLD(*form->db)->amt2), second);
  }
  boxes.answers[1311] = kButtonOk;  // "Save this record?"
  QTest::keyClick(top(), Qt::Key_F9);
  Settle();
  // Saved; the form goes on adding, the next one a copy of the one saved.
  ASSERT_EQ(storedSalesman("SL99", "SLMCOD"), "SL99") << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(TrimmedRight(f4str(GetFldOESLM(*form->db)->slmcod)), "SL99");
  // The position was never typed, so in the file it can only have come from the copy.
  EXPECT_EQ(storedSalesman("SL99", "POSITN"), position);
  EXPECT_EQ(storedSalesman("SL99", "TARGET1"), "1000.00");
  // The salesman copied from must still be there under his own code: the save adds a record and
  // doesn't overwrite his.
  EXPECT_EQ(storedSalesman(shown, "SLMCOD"), shown);
}

TEST_F(SalesmanWindowTest, AltFourDoesNothingAndADeletedSalesmanTakesHisRemarks) {
  QTest::keyClick(top(), Qt::Key_4, Qt::AltModifier);
  Settle();
  // No print and no window: the key must have no effect at all.
  EXPECT_TRUE(previews.empty());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // With the delete right at level 9 the salesman goes with his remarks.
  const std::string shown = TrimmedRight(f4str(GetFldOESLM(*form->db)->slmcod));
  // Gives the salesman a remark under the key his remarks are filed by, so that the delete has
  // something to take along.
  append("ARTRNRM", {{"DOCNUM", SalesmanRemarkKey(shown)}, {"KEYTAIL", "@1"}, {"REMARK", "r"}});
  ASSERT_GE(GetUserLevel(), 9);
  clickButton(kCmdDelete);
  EXPECT_EQ(storedSalesman(shown, "SLMCOD"), "<none>");
  int remarks = 0;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, (install.data() + "/ARTRNRM").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      remarks += !d4deleted(d) && std::string(f4str(d4field(d, "DOCNUM"))) == SalesmanRemarkKey(shown);
  code4initUndo(&cb);
  EXPECT_EQ(remarks, 0);
}

TEST_F(SalesmanWindowTest, TheSalesmanReportGoesToThePreviewFromAltP) {
  // The report is searched for the code of the salesman on screen, which it must contain whatever
  // else it lists.
  const std::string shown = TrimmedRight(f4str(GetFldOESLM(*form->db)->slmcod));
  QTest::keyClick(top(), Qt::Key_P, Qt::AltModifier);
  Settle();
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  EXPECT_NE(previews[0].find(shown), std::string::npos) << previews[0];
}

TEST_F(SalesmanWindowTest, ChangeCodeRenamesTheSalesmanOnTheCustomersToo) {
  const std::string shown = TrimmedRight(f4str(GetFldOESLM(*form->db)->slmcod));
  // A customer who carries the code to be changed, to show that the new code reaches other tables
  // too.
  append("ARMAS", {{"CUSCOD", "D001"}, {"CUSNAM", "Customer D001"}, {"SLMCOD", shown}});
  bool answered = false;
  QTimer timer;
  timer.setInterval(20);
  // The key press below stays in the dialog until it is closed, so the dialog is answered from a
  // timer started beforehand.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    // The timer goes on ticking while the keys are being typed, so the flag is set before the
    // first of them and keeps the dialog from being filled in twice.
    if (answered || dlg == nullptr || !dlg->isVisible()) return;
    answered = true;
    auto* edit = dlg->findChild<CFieldEdit*>("ISFLD->SLMCOD2");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "SL77");
    // Leaves the field before the button is pressed, so the new code has been taken over when the
    // dialog is confirmed.
    QTest::keyClick(edit, Qt::Key_Tab);
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
  });
  timer.start();
  QTest::keyClick(top(), Qt::Key_G, Qt::ControlModifier);
  Settle();
  timer.stop();
  EXPECT_TRUE(answered);
  EXPECT_EQ(storedSalesman("SL77", "SLMCOD"), "SL77") << ::testing::PrintToString(boxes.numbers);
  // Renamed, not copied: nobody is left under the old code.
  EXPECT_EQ(storedSalesman(shown, "SLMCOD"), "<none>");
  // Stays empty if the customer isn't found, so a missing record fails the check just as an
  // unchanged code does.
  std::string onCustomer;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, (install.data() + "/ARMAS").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (TrimmedRight(f4str(d4field(d, "CUSCOD"))) == "D001") onCustomer = TrimmedRight(f4str(d4field(d, "SLMCOD")));
  code4initUndo(&cb);
  EXPECT_EQ(onCustomer, "SL77");
}

}  // namespace
