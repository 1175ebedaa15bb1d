// The petty cash windows opened from the main window's menu: a
// reimbursement added gathers the open disbursements through its range
// prompt and is cancelled, freeing them; every name of their screens
// resolves.
#include "ledger/pettycash_qt.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bank_fixture.h"
#include "base/textutil.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/tablegrid_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/paylines.h"
#include "ledger/pettycash.h"
#include "ledger/taxforms_qt.h"
#include "report/rwtreport.h"
#include "shell/mainframe_qt.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

// Drives the petty cash windows through menu, keys and mouse, then checks the tables. Each test
// calls open once, which fills main, frame and form for the steps that follow.
class PettyCashWindowTest : public BankFixture {
 public:
  // The application object has to exist before any widget, so app() comes first; the base set-up
  // follows because the paths used below belong to it.
  void SetUp() override {
    app();
    BankFixture::SetUp();
    // The English files are put in the THAI folder, replacing any already there; the print test
    // relies on this when it looks for an English title.
    for (const char* file : {"GLPTT.SCN", "GLPTT1.SCN", "GLPTT2.SCN", "GLPTTVR.SCN", "GLPTTGEN.G", "GPVAT.G",
                             "GTAX.G", "GLPTT.RL", "RIVOZUVE.LU"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + file,
                                 program + "/THAI/" + file, std::filesystem::copy_options::overwrite_existing);
    appendRecord(program + "/ISFLD.DBF", {});
    appendRecord(data() + "/ISFLD.DBF", {});
    // Both document types start their numbering at 0000001, which is why the reimbursement added
    // in the first test is VR0000001.
    for (const char* type : {"DP", "VR"})
      appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", type}, {"PREFIX", type}, {"DOCNUM", "0000001"}});
    // Two open disbursements with the same date, account and department: a reimbursement of both
    // should total 140 on a single line.
    for (const auto& [number, account, amount] :
         {std::tuple{"DP0000001", "5100", "100"}, std::tuple{"DP0000002", "5100", "40"}}) {
      appendRecord(data() + "/GLPTT.DBF", {{"RECTYP", "1"}, {"DOCNUM", number}, {"DOCDAT", "20260305"},
                                           {"DOCSTAT", "N"}, {"AMOUNT", amount}});
      appendRecord(data() + "/GLPTTIT.DBF",
                   {{"DOCNUM", number}, {"ACCNUM", account}, {"DEPCOD", "D1"}, {"AMOUNT", amount}});
    }
    // The table in force has to be saved before the families are installed, since TearDown puts it
    // back for the tests that run next.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kMasterListCallbacks, kSelectListCallbacks, kPaymentLineCallbacks});
    RegisterPettyCashWindows();
    RegisterTableGrid();
    CloseAllTables(&db);
  }
  // The main window goes first, while the grid factory and callbacks its forms use are still
  // installed; the base fixture is taken down last.
  void TearDown() override {
    main.reset();
    SetFormGridFactory(nullptr);
    SetScreenCallbackTable(previous_);
    BankFixture::TearDown();
  }

  void open(int command) {
    main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), command);
    ASSERT_NE(action, nullptr);
    action->trigger();
    // The window is opened through its menu command, and pending events run before the active
    // sub-window is asked for.
    QCoreApplication::processEvents();
    frame = qobject_cast<CGlpttFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    form = frame->PettyForm();
  }
  // Runs body with every sub-screen that comes up ended by OK, then lets
  // what the form posted to itself run.
  void withSubScreensOk(const std::function<void()>& body) {
    // A modal dialog holds up body until it is closed, so the clicking is done from a timer, which
    // goes on firing in the dialog's own event loop.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
        // The click is put off until the timer's handler has returned. Several ticks can queue a
        // click for the same dialog; once it is destroyed the guarded pointer is null and the
        // leftover clicks do nothing.
        QPointer<CDataDlg> target(dlg);
        QTimer::singleShot(0, [target] {
          if (target) QTest::mouseClick(target->ControlAs<QPushButton>(1), Qt::LeftButton);
        });
      }
    });
    driver.start(30);
    body();
    // At least 400 ms (20 rounds of 20 ms) for posted work. The driver is still running, so a
    // sub-screen that comes up late is answered too.
    for (int i = 0; i < 20; ++i) {
      QTest::qWait(20);
      QCoreApplication::processEvents();
    }
    driver.stop();
  }

  std::unique_ptr<CMainFrame> main;
  // Becomes null by itself when the window is destroyed. The form below is a plain pointer taken
  // from this frame and must not be used after it.
  QPointer<CGlpttFrame> frame;
  CGlpttForm* form = nullptr;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(PettyCashWindowTest, AReimbursementGathersTheDisbursementsAndIsCancelled) {
  open(kCmdPettyReimbursement);
  // The two disbursements are in the same table, yet this window has to start with no record.
  ASSERT_TRUE(form->IsNoRecord());
  withSubScreensOk([&] {
    // Alt+A starts a new document (mode 1) and F9 saves it; the range prompt that comes up is
    // answered by the driver.
    QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
    QCoreApplication::processEvents();
    ASSERT_EQ(form->GetMode(), 1);
    QTest::keyClick(main->windowHandle(), Qt::Key_F9);
  });
  // Back in mode 0 means the save went through; otherwise the numbers of the messages shown are
  // printed.
  ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(messages.numbers());
  const Row r = row("GLPTT", "DOCNUM", "VR0000001");
  // 100 from DP0000001 plus 40 from DP0000002. Each of them then carries the reimbursement's
  // number in REFNUM.
  EXPECT_DOUBLE_EQ(r.num("AMOUNT"), 140);
  EXPECT_EQ(r["DOCSTAT"], "R");
  for (const char* taken : {"DP0000001", "DP0000002"}) EXPECT_EQ(row("GLPTT", "DOCNUM", taken)["REFNUM"], "VR0000001");
  int lines = 0;
  for (const Row& l : rows("GLPTTIT")) lines += l["DOCNUM"] == "VR0000001" ? 1 : 0;
  EXPECT_EQ(lines, 1);  // one account and department

  // Cancelling keeps the reimbursement's record with status C and empties REFNUM on both
  // disbursements.
  frame->OnFrameCommand(kCmdPettyCancelReimbursement);
  QCoreApplication::processEvents();
  EXPECT_EQ(row("GLPTT", "DOCNUM", "VR0000001")["DOCSTAT"], "C");
  for (const char* freed : {"DP0000001", "DP0000002"}) EXPECT_EQ(row("GLPTT", "DOCNUM", freed)["REFNUM"], "");
}

// A disbursement's VAT page adds the purchase VAT of its receipts dated by
// the document; a certificate needs a slip; the document prints on form 1
// alone.
TEST_F(PettyCashWindowTest, ADisbursementsVatPageCertificateAndPrint) {
  std::vector<std::string> previews;
  SetReportPathVariables(data(), program + "/SECURE");
  // The hook reads the report file at once and keeps its text. It holds a reference to the local
  // vector, so it has to be removed before the test ends.
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    std::ifstream in(r.path, std::ios::binary);
    previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  open(kCmdPettyDisbursement);
  ASSERT_FALSE(form->IsNoRecord());
  form->GoFirst();
  // The field is padded, so only the nine characters of the number are compared.
  ASSERT_EQ(std::string(f4str(d4field(form->currentTable, "DOCNUM"))).substr(0, 9), "DP0000001");

  frame->OnFrameCommand(kCmdPettyVatPage);
  QCoreApplication::processEvents();
  EXPECT_EQ(form->ActiveGrid(), 1);
  // The receipt's invoice number, seller and amounts typed, then OK.
  QTimer::singleShot(50, [] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    QApplication::setActiveWindow(dlg);
    QCoreApplication::processEvents();
    for (const auto& [field, text] : {std::pair{"ISVAT->REFNUM", "R-100"}, std::pair{"ISVAT->DESCRP", "Corner Shop"},
                                      std::pair{"ISVAT->AMT01", "100"}, std::pair{"ISVAT->VAT01", "7"}}) {
      auto* edit = dlg->findChild<CFieldEdit*>(QString::fromLatin1(field));
      ASSERT_NE(edit, nullptr) << field;
      edit->setFocus();
      QCoreApplication::processEvents();
      // Selecting everything first makes the typed text replace whatever the field was filled
      // with.
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromLatin1(text));
      QTest::keyClick(edit, Qt::Key_Tab);
      QCoreApplication::processEvents();  // the field's check, once the focus has moved on
    }
    // Null once OK has destroyed the dialog. If it is still the active modal window, button 2 is
    // clicked to close it.
    QPointer<CDataDlg> open(dlg);
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    // A refused entry must not leave the test waiting on the dialog.
    if (open && QApplication::activeModalWidget() == open) QTest::mouseClick(open->ControlAs<QPushButton>(2), Qt::LeftButton);
  });
  {
    // The add callback is looked up by name in the form's own table and called with nothing but
    // the form set.
    CallbackCall c;
    c.form = form;
    ResolveCallback(form->callbacks, "glpttvat_BeforeAdd")(c);
  }
  // Fatal, because the next line takes the first row without checking.
  ASSERT_EQ(rows("ISVAT").size(), 1u);
  const Row vat = rows("ISVAT")[0];
  EXPECT_EQ(vat["VATTYP"], "P");
  EXPECT_EQ(vat["DOCNUM"], "DP0000001");
  // The date is the document's, 20260305, and the VAT period is the first day of that month,
  // 20260301; neither was typed in the dialog.
  EXPECT_EQ(vat["VATDAT"], "20260305");
  EXPECT_EQ(vat["VATPRD"], "20260301");
  // Escape leaves the VAT page; the form has to be back in mode 0 before the print commands.
  QTest::keyClick(main->windowHandle(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  ASSERT_EQ(form->GetMode(), 0);

  messages.boxes.clear();
  frame->OnFrameCommand(kCmdWhtCertificate1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNoWhtSlipToPrint});

  messages.boxes.clear();
  frame->OnFrameCommand(kCmdPettyPrintFirst);
  QCoreApplication::processEvents();
  // Printing must raise no message and give exactly one preview, holding the title, number,
  // account and amount.
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
  ASSERT_EQ(previews.size(), 1u);
  for (const char* text : {"PETTY CASH DISBURSEMENT", "DP0000001", "5100", "100.00"})
    EXPECT_NE(previews[0].find(text), std::string::npos) << text << "\n" << previews[0];
  // The other disbursement must not appear: only the current document is printed.
  EXPECT_EQ(previews[0].find("DP0000002"), std::string::npos);
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// Ctrl+F6 on a line's account lists the expense items; the one chosen
// gives the line the account of its set and its name as the description,
// and the line is stored so once the grid is left.
TEST_F(PettyCashWindowTest, CtrlF6OnALinesAccountTakesAnExpenseItem) {
  // Two items that differ in type and lead to different accounts: PARKING has set E1 and so 5300,
  // FUEL has set S1 and so 1500. Offering or taking the wrong one shows in the results.
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "FUEL"}, {"STKTYP", "0"}, {"STKDES", "Fuel stock"},
                                       {"STKDES2", "Fuel stock"}, {"ACCCOD", "S1"}});
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "PARKING"}, {"STKTYP", "5"}, {"STKDES", "Parking fee"},
                                       {"STKDES2", "Parking fee"}, {"ACCCOD", "E1"}});
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "E1"}, {"ACCNUM01", "5300"}});
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "S1"}, {"ACCNUM01", "1500"}});
  // The account reached through E1 needs a chart record with ACCTYP 0, or the check that no
  // account list follows would not hold.
  appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", "5300"}, {"ACCNAM", "Parking"}, {"ACCTYP", "0"}});
  open(kCmdPettyDisbursement);
  form->GoFirst();
  ASSERT_EQ(std::string(f4str(d4field(form->currentTable, "DOCNUM"))).substr(0, 9), "DP0000001");
  QToolButton* lines = frame->ToolBar()->Button(kCmdPettyLines);
  ASSERT_NE(lines, nullptr);
  QTest::mouseClick(lines, Qt::LeftButton);
  QCoreApplication::processEvents();
  CGridCtrl* g = form->Grid(0)->Ctrl();
  ASSERT_NE(g, nullptr);
  QTest::keyClick(g, Qt::Key_E, Qt::AltModifier);  // the first line edited
  QCoreApplication::processEvents();
  ASSERT_NE(g->EditorWindow(), nullptr);
  // The editor has to stand in the account column, since the key is tested on that field.
  ASSERT_EQ(g->ColumnDesc(g->GetFocusCell().col)->name, "ACCNUM");

  std::vector<std::string> offered;
  bool picked = false;
  int later = 0;  // lists after the first
  QTimer chooser;
  // The list is modal, so it is worked from a timer. The first one seen has its rows noted and its
  // current row taken with Return; any later one is counted and escaped, so the test can't hang on
  // it.
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto* list = qobject_cast<CSelectListDlg*>(QApplication::activeModalWidget());
    if (list == nullptr || !list->isVisible()) return;
    if (picked) {
      ++later;
      QTest::keyClick(list->Grid(), Qt::Key_Escape);
      return;
    }
    // Set before Return is sent, so that later ticks count further lists instead of choosing
    // again.
    picked = true;
    CGridCtrl* rows = list->Grid();
    // Row 0 is the heading, and rows that stand for no record are passed over.
    for (int r = 1; r < rows->GetRowCount(); ++r)
      if (rows->RowRecord(r) != 0) offered.push_back(TrimmedRight(rows->GetItemText(r, 1)));
    QTest::keyClick(rows, Qt::Key_Return);
  });
  chooser.start(20);
  QApplication::setActiveWindow(main.get());
  g->EditorWindow()->setFocus();
  QCoreApplication::processEvents();
  QTest::keyClick(g->EditorWindow(), Qt::Key_F6, Qt::ControlModifier);
  // Waits at most about two seconds, and stops as soon as a choice was made and no modal window is
  // left.
  for (int i = 0; i < 100 && !(picked && QApplication::activeModalWidget() == nullptr); ++i) QTest::qWait(20);
  chooser.stop();
  ASSERT_TRUE(picked);
  EXPECT_EQ(offered, std::vector<std::string>{"PARKING"}) << "expense items only";
  EXPECT_EQ(later, 0) << "the item's account is a posting account: no account list follows";
  // The row ended and the grid left: the line is stored.
  for (int i = 0; i < 8 && g->EditorWindow() != nullptr; ++i) {
    QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
    QCoreApplication::processEvents();
  }
  QTest::keyClick(main->windowHandle(), Qt::Key_Escape);
  for (int i = 0; i < 10; ++i) {
    QTest::qWait(20);
    QCoreApplication::processEvents();
  }
  // DP0000001 began with one line on 5100 and no description. Exactly one pair is expected, which
  // shows that the line was changed and not a second one added.
  std::vector<std::pair<std::string, std::string>> stored;
  for (const Row& l : rows("GLPTTIT"))
    if (l["DOCNUM"] == "DP0000001") stored.emplace_back(l["ACCNUM"], l["DESCRP"]);
  EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{{"5300", "Parking fee"}}))
      << ::testing::PrintToString(messages.numbers());
}

// Needs no window or company data: it reads the six screen files of both languages straight from
// the source tree. The families installed are those the window tests use.
TEST(PettyCashContent, EveryNameOfThePettyCashScreensResolves) {
  const CallbackEntry* previous = GetScreenCallbackTable();
  InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                 kMasterListCallbacks, kSelectListCallbacks, kPaymentLineCallbacks});
  for (const char* language : {"THAI", "ENG"})
    for (const char* screen : {"GLPTT.SCN", "GLPTT1.SCN", "GLPTT2.SCN", "GLPTTVR.SCN", "GLPTTGEN.G", "GPVAT.G"}) {
      const auto path = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language / screen;
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      // EXPECT lets the loop go on, so one run reports every unresolved name with its file and
      // place.
      for (const NameUse& use : CallbackNames(path))
        EXPECT_NE(ResolveCallback(CGlpttForm::Callbacks(), use.name), nullptr)
            << path << " " << use.where << " " << use.name;
    }
  // The callback table outlives the test, so the earlier one is put back.
  SetScreenCallbackTable(previous);
}

}  // namespace
}  // namespace qvtest
