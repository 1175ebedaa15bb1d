// The salesman file, the billing slips, the brought-forward invoices and
// the appointment to collection, opened from their menu entries in the
// main window of the demonstration company as a user opens them: each
// window titled and its form inside it, the demonstration slip printed to
// the preview, and the appointment list driven with Enter, Esc and F5.
#include <gtest/gtest.h>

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

#include <fstream>
#include <tuple>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/resources.h"
#include "base/textutil.h"
#include "data/codechange.h"
#include "data/company.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "forms/codetable.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "qvtables.h"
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
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "support/mainwindow_qt.h"
#include "window_fixture.h"

namespace {

class ToPreview : public RwtDialogs {
 public:
  bool AskOutput(int* choice) override {
    *choice = 1;
    return true;
  }
};

class BillingWindowTest : public qvtest::ArWindowTest {
 protected:
  void SetUp() override {
    qvtest::ArWindowTest::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks});
    global_ = GlobalReportCallbacks;
    InstallReportCallbackFamilies({kSharedReportCallbacks, kMasterReportCallbacks});
    RegisterReceivablesFrames();
    SetWorkingDate("20260131");
    DATA4* users = SelectSCUSER1(qv);
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(d4seek(users, "UADMIN"), 0);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    SetSessionUser("ADMIN", GetUserLevel(), 'E');
    SetReportPathVariables(install.data(), install.secure());
    SetReportDialogs(&toPreview_);
    SetReportPreviewHook([this](const RwtPreviewRequest& r) {
      std::ifstream in(r.path, std::ios::binary);
      previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    // The shop customer's two invoices brought forward, on one slip.
    for (auto [number, date, net, open] : {std::tuple{"IV0099001", "20251215", "1000", "700"},
                                           std::tuple{"IV0099002", "20260105", "1070", "1070"}})
      append("ARTRN", {{"RECTYP", "3"}, {"DOCNUM", number}, {"DOCDAT", date}, {"DUEDAT", date},
                       {"CUSCOD", "C0005"}, {"NXTSEQ", " -1"}, {"DOCSTAT", "N"}, {"FLGVAT", "0"}, {"AMOUNT", net},
                       {"NETAMT", net}, {"REMAMT", open}, {"BILREF", "BS0000001"}});
    append("ARBIL", {{"BILNUM", "BS0000001"}, {"BILDAT", "20260125"}, {"CUSCOD", "C0005"}, {"NETAMT", "1770"},
                     {"DOCSTAT", "N"}, {"APPDAT", "20260128"}});
  }
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    for (unsigned c : {kCmdCustomerFile, kCmdSalesmanFile, kCmdBillingSlips, kCmdBroughtForward, 45018u, 45025u,
                       45017u, 45026u, 45021u, 45024u, 45028u})
      UnregisterFrameFactory(c);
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
    if (main == nullptr) main = qvtest::ShowMainWindow();
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    EXPECT_NE(entry, nullptr) << command;
    if (entry == nullptr) return nullptr;
    entry->trigger();
    Settle();
    auto* frame = dynamic_cast<Frame*>(main->mdiClient()->activeSubWindow());
    EXPECT_NE(frame, nullptr) << command;
    if (frame != nullptr) {
      frame->showMaximized();
      Settle();
    }
    return frame;
  }
  // Runs the menu command; step gets each modal window as it comes up.
  void run(unsigned command, const std::function<void(QWidget*)>& step) {
    if (main == nullptr) main = qvtest::ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    ASSERT_NE(action, nullptr);
    QTimer driver;
    QWidget* last = nullptr;
    int same = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      if (modal == last && ++same < 10) return;
      last = modal;
      same = 0;
      QPointer<QWidget> target(modal);
      QTimer::singleShot(0, [target, &step] {
        if (target) step(target);
      });
    });
    driver.start(30);
    action->trigger();
    driver.stop();
    QCoreApplication::processEvents();
  }
  std::string storedBill(const std::string& number, const char* field) {
    std::string out = "<none>";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ARBIL").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (TrimmedRight(f4str(d4field(d, "BILNUM"))) == number) out = TrimmedRight(f4str(d4field(d, field)));
    code4initUndo(&cb);
    return out;
  }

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
  struct Window {
    QWidget* frame;
    CDataForm* form;
  };
  for (const Window& w : {Window{salesmen, salesmen->SalesmanForm()}, Window{bills, bills->BillForm()},
                          Window{bf, bf->BfForm()}}) {
    SCOPED_TRACE(w.frame->metaObject()->className());
    EXPECT_FALSE(w.frame->windowTitle().isEmpty());
    EXPECT_TRUE(w.form->isVisible());
    EXPECT_TRUE(w.frame->rect().contains(w.form->geometry()));
    EXPECT_FALSE(w.form->IsNoRecord());
  }
  // The brought-forward window shows only the invoices without lines.
  EXPECT_EQ(std::string(f4str(GetFldARTRN(*bf->BfForm()->db)->nxtseq)), " -1");
  // The form's title: the series and its name, then "(Balance B/F)".
  EXPECT_EQ(bf->BfForm()->title,
            "IV - Credit Sales " + SplitCommandText(LoadResourceString(kStrBalanceBf)).prompt);
}

TEST_F(BillingWindowTest, ASlipPrintsToThePreviewWithItsDocumentsAndTotal) {
  auto* frame = open<CArbilFrame>(kCmdBillingSlips);
  ASSERT_NE(frame, nullptr);
  CArbilForm* form = frame->BillForm();
  form->rights.fill(1);
  ASSERT_FALSE(form->IsNoRecord());
  const std::string number = TrimmedRight(f4str(GetFldARBIL(*form->db)->bilnum));
  frame->OnFrameCommand(kCmdBillFirstPrint);
  Settle();
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  for (const char* text : {"IV0099001", "IV0099002", "1,770.00"})
    EXPECT_NE(previews[0].find(text), std::string::npos) << text << "\n" << previews[0];
  EXPECT_NE(previews[0].find(number), std::string::npos);
}

TEST_F(BillingWindowTest, AppointmentsArePickedDatedAndWrittenWithF5) {
  // The only slip has its appointment already.
  run(kCmdAppointCollection, [](QWidget*) {});
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgNoBillWithoutAppointment});

  append("ARBIL", {{"BILNUM", "BS0000901"}, {"BILDAT", "20260120"}, {"CUSCOD", "C0003"}, {"DOCSTAT", "N"}});
  append("ARBIL", {{"BILNUM", "BS0000902"}, {"BILDAT", "20260121"}, {"CUSCOD", "C0004"}, {"DOCSTAT", "N"}});
  boxes.numbers.clear();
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
          QMetaObject::invokeMethod(list, "reject", Qt::QueuedConnection);
          break;
        default:
          QMetaObject::invokeMethod(list, "reject", Qt::QueuedConnection);
      }
      QCoreApplication::processEvents();
    } else if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
      QTest::mouseClick(dlg->ControlAs<QPushButton>(step == 1 ? 1 : 2), Qt::LeftButton);
    }
  });
  EXPECT_EQ(storedBill("BS0000901", "APPDAT"), "20260131");
  EXPECT_EQ(storedBill("BS0000902", "APPDAT"), "");
}

}  // namespace
