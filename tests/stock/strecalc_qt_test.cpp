// The stock recalculation command and the stock balance inquiry opened
// from the main window's menu: the range and the unchecked unit check the
// recalculation starts with, a run that makes the item's totals those of
// its card again and closes the window, Stop asked outside a run; the
// inquiry's item typed and printed to the preview.
#include "stock/strecalc_qt.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <functional>

#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "grid/masterlists_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "stock/recalcstock.h"
#include "stock/stinq_qt.h"
#include "report/rwtreport.h"
#include <fstream>
#include <sstream>
#include "stock_fixture.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"
#include "qvtable_isfld.h"
#include "qvtable_scuser.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

// Drives two stock windows the way a user does, through the main window's menu, against a company
// made afresh for each test. The fixture logs a supervisor in and puts screen files and callback
// tables in place; open() then triggers the command and waits until the form takes input. Tests
// write records first, close their tables, work the window, and read the stored result or the
// captured print. The last test needs no window: it only resolves the callback names of the
// shipped screens.
bool WaitFor(const std::function<bool()>& condition, int seconds = 10) {
  // Counts nominal steps of 20 ms, so 10 seconds is 500 polls; time spent in the condition or in
  // event handling comes on top.
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  // A last look after the final wait; with seconds at 0 it is the only one.
  return condition();
}

class StockRecalcWindowTest : public StockFixture {
 public:
  void SetUp() override {
    app();
    StockFixture::SetUp();
    setUpCompany();
    for (const char* language : {"ENG"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/STRECALC.SCN",
                                 program + "/THAI/STRECALC.SCN");
    ASSERT_NE(UseISFLD(db), nullptr);
    // An empty table gets a record with METHOD "Y", the opposite of what the window must start
    // with, so the "N" checked later cannot be the stored value.
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {{"METHOD", "Y"}});
    // A supervisor logged in: the command asks for level 9.
    // The supervisor as the installation writes him: rights not checked.
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"SECURE", "0"}, {"AUTHLEV", "9"}, {"LANGUAGE", "T"}});
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    d4top(users);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    // Read before the families are installed, since TearDown puts this table back for whatever
    // runs next.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks});
    RegisterStockDocumentFrames();
  }
  void TearDown() override {
    // The window goes first, while the tables, profile and callbacks it was opened with are still
    // there.
    main.reset();
    // The session keeps the last parameters for the next window: the next
    // test starts from blank ones.
    if (UseISFLD(db) != nullptr) {
      d4blank(db.ISFLD_data);
      SaveIsfldRecord(&db);
    }
    ResetUserProfile();
    SetScreenCallbackTable(previous_);
    StockFixture::TearDown();
  }

  void open() {
    // Lets go of the tables the test filled before the main window comes up.
    CloseAllTables(&db);
    main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), kCmdStockRecalc);
    ASSERT_NE(action, nullptr);
    action->trigger();
    QCoreApplication::processEvents();
    frame = qobject_cast<CStrecalcFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr) << ::testing::PrintToString(messages.numbers()) << " "
                              << (messages.boxes.empty() ? "" : messages.boxes[0].text);
    form = frame->RecalcForm();
    // The menu action returns before the form is ready; mode 4 is the state in which these tests
    // find it open for entry.
    ASSERT_TRUE(WaitFor([&] { return form->GetMode() == 4; }));
    QCoreApplication::processEvents();
  }
  QWidget* control(const char* name) {
    for (auto& f : form->fields)
      if (f->name == name) return f->control;
    return nullptr;
  }
  // Clicks through the top window at the control's mapped centre, so Qt delivers the click to
  // whatever lies there, as with a real mouse.
  void click(QWidget* w) {
    QWindow* top = main->windowHandle();
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFromGlobal(w->mapToGlobal(w->rect().center())));
  }

  std::unique_ptr<CMainFrame> main;
  // Turns null by itself when the window is deleted, which is how the first test sees it close;
  // form below is a plain pointer and does not.
  QPointer<CStrecalcFrame> frame;
  CStrecalcForm* form = nullptr;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(StockRecalcWindowTest, ProceedRecalculatesTheRangeAndCloses) {
  addItem("A");
  ASSERT_EQ(addLine("A", "RR0000001", "20260110", '0', 10, 100), 0);
  ASSERT_EQ(addLine("A", "IV0000001", "20260120", '9', 4, 0, {{"SEQNUM", "001"}}), 0);
  // A total gone wrong: only a recalculation mends it.
  SelectSTMAS1(db);
  ASSERT_EQ(d4seek(db.STMAS_data, PadText("A", 20).c_str()), 0);
  f4assignDouble(d4field(db.STMAS_data, "TOTBAL"), 999);
  ASSERT_EQ(d4write(db.STMAS_data, d4recNo(db.STMAS_data), 0), 0);
  // Gives up the lock on the item's record, which the recalculation has to write.
  d4unlock(db.STMAS_data);

  open();
  // The unit check always starts unchecked.
  auto* box = qobject_cast<QAbstractButton*>(control("METHOD"));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isChecked());
  // The box and the field behind it are checked apart, as the run could read either.
  EXPECT_EQ(std::string(f4str(d4field(form->formDb.ISFLD_data, "METHOD"))), "N");
  auto* stop = qobject_cast<QAbstractButton*>(FindTemplateControl(form, 28547));
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(stop->isEnabled());
  auto* proceed = qobject_cast<QAbstractButton*>(FindTemplateControl(form, 28546));
  ASSERT_NE(proceed, nullptr);
  click(proceed);
  ASSERT_TRUE(WaitFor([&] { return frame.isNull() || !frame->isVisible(); }));
  // The card has 10 in and 4 out, so the planted 999 must become 6.
  EXPECT_DOUBLE_EQ(itemFields("A", {"TOTBAL"})["TOTBAL"], 6);
  EXPECT_FALSE(StockRecalcStopRequested());
}

TEST_F(StockRecalcWindowTest, StopOutsideARunAsksNothing) {
  open();
  // Called directly, because the button is disabled while no run is on.
  form->Stop();
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_FALSE(StockRecalcStopRequested());
}

TEST_F(StockRecalcWindowTest, TheInquiryPrintsTheTypedItem) {
  addItem("A", "AVG", {{"STKDES2", "Bolt"}}, {"01", "02"});
  // The 12 received here is the "12.00" looked for in the print.
  ASSERT_EQ(addLine("A", "RR0000001", "20260110", '0', 12, 120), 0);
  for (const char* name : {"STINQ.SCN", "STLOCQ.RWT", "STLOCQB.RWT", "STSETQ.RWT"})
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, program + "/THAI/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  SetReportPathVariables(data(), program + "/SECURE");
  std::string printed;
  SetReportPreviewHook([&](const RwtPreviewRequest& request) {
    std::ifstream in(request.path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    printed = text.str();
  });
  CloseAllTables(&db);
  main = ShowMainWindow();
  QAction* action = FindMenuCommand(main->menuBar(), kCmdStockInquiry);
  ASSERT_NE(action, nullptr);
  action->trigger();
  QCoreApplication::processEvents();
  auto* inquiry = qobject_cast<CStinqFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(inquiry, nullptr);
  CStinqForm* f = inquiry->InquiryForm();
  ASSERT_TRUE(WaitFor([&] { return f->GetMode() == 4; }, 2)) << ::testing::PrintToString(messages.numbers()) << f->GetMode() << " " << int(f->rights[3]) << int(f->rights[1]);
  QWidget* item = nullptr;
  for (auto& d : f->fields)
    if (d->name == "INQ_STKCOD") item = d->control;
  ASSERT_NE(item, nullptr);
  // The keys below go to the main window and reach the focused control, so the item field must
  // already have the focus.
  ASSERT_EQ(QApplication::focusWidget(), item);
  QTest::keyClick(main->windowHandle(), 'A');
  QTest::keyClick(main->windowHandle(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_TRUE(inquiry->OnFrameCommand(kCmdPrintInquiry));
  EXPECT_EQ(std::string(f4str(d4field(f->formDb.ISFLD_data, "INQ_STKCOD"))), PadText("A", 20))
      << ::testing::PrintToString(messages.numbers()) << (messages.boxes.empty() ? "" : messages.boxes[0].text);
  EXPECT_NE(printed.find("Bolt"), std::string::npos) << printed;
  EXPECT_NE(printed.find("12.00"), std::string::npos) << printed;
  // The hook writes to the local string printed and must not outlive it.
  SetReportPreviewHook(nullptr);
}

TEST(StockRecalcContent, EveryNameOfItsScreenResolvesInItsOwnTable) {
  int files = 0;
  for (const char* language : {"THAI", "ENG"}) {
    for (const auto& [screen, table] : {std::pair{"STRECALC.SCN", CStrecalcForm::kCallbacks},
                                        std::pair{"STINQ.SCN", CStinqForm::kCallbacks}}) {
      const auto path = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language / screen;
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      ++files;
      for (const NameUse& use : CallbackNames(path)) {
        ScreenCallback f = ResolveCallback(table, use.name);
        EXPECT_NE(f, nullptr) << use.where << " " << use.name;
      }
    }
  }
  // Two languages with two screens each; the count shows that the loops did not pass by checking
  // nothing.
  EXPECT_EQ(files, 4);
}

}  // namespace
}  // namespace qvtest
