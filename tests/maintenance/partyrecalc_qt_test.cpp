// The two recalculation windows opened from the main window's menu: the
// deposit check on and the correction off at the start, the range typed,
// Proceed recalculating only that range with the findings in the run log,
// and the window closing at the end.
#include "maintenance/partyrecalc_qt.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "maintenance/partyrecalc.h"
#include "payables/ap_fixture.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isfld.h"
#include "qvtable_scuser.h"

namespace qvtest {
namespace {

// Polls every 20 ms, by default for 10 seconds or 500 rounds. QTest::qWait keeps handling events,
// so the window can go on with the work being waited for; a plain sleep would stall it. The last
// call catches a condition met during the final wait, and with 0 seconds it is the one test made.
bool WaitFor(const std::function<bool()>& condition, int seconds = 10) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

// Runs the windows as a user would: open picks the menu command and waits for the form,
// proceedOver fills in the range and clicks, and the tests compare the tables and the log
// afterwards. Both windows share the form type, so one set of helpers serves suppliers and
// customers.
class PartyRecalcWindowTest : public ApFixture {
 public:
  void SetUp() override {
    // Qt needs its application object before any widget is made, so this comes ahead of the rest.
    app();
    ApFixture::SetUp();
    setUpAp();
    // The English screens are placed in the THAI folder of the program directory. copy_file throws
    // when the target exists, so the directory must not already hold them.
    for (const char* name : {"APRECALC.SCN", "ARRECALC.SCN"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name,
                                 program + "/THAI/" + name);
    ASSERT_NE(UseISFLD(db), nullptr);
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {{"METHOD", "N"}});
    // The supervisor as the installation writes him: rights not checked.
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"SECURE", "0"}, {"AUTHLEV", "9"}, {"LANGUAGE", "T"}});
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    d4top(users);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    // The callback table is shared by the whole program. It is remembered before the families are
    // installed, since afterwards the earlier one could no longer be put back.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks});
    RegisterPartyRecalcFrames();
  }
  // The main window goes first, while the tables, the profile and the callbacks its forms may use
  // are still there. The ISFLD record is then blanked and saved, so the switches and range of one
  // test do not reach the next.
  void TearDown() override {
    main.reset();
    if (UseISFLD(db) != nullptr) {
      d4blank(db.ISFLD_data);
      SaveIsfldRecord(&db);
    }
    ResetUserProfile();
    SetScreenCallbackTable(previous_);
    ApFixture::TearDown();
  }

  // Returns null after recording a failure, because ASSERT cannot be used in a function that
  // returns a value; callers must test the result. The tables are closed first, so the window
  // starts by opening its own.
  CPartyRecalcForm* open(unsigned command) {
    CloseAllTables(&db);
    main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), command);
    EXPECT_NE(action, nullptr);
    if (action == nullptr) return nullptr;
    action->trigger();
    QCoreApplication::processEvents();
    frame = qobject_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
    EXPECT_NE(frame, nullptr) << ::testing::PrintToString(messages.numbers());
    if (frame == nullptr) return nullptr;
    // The cast is chosen by the command alone and is not checked at run time, so open must be
    // given one of the two recalculation commands.
    auto* form = command == kCmdApRecalc ? static_cast<CAprecalcFrame*>(frame.data())->RecalcForm()
                                         : static_cast<CArrecalcFrame*>(frame.data())->RecalcForm();
    EXPECT_TRUE(WaitFor([&] { return form->GetMode() == 4; }));
    QCoreApplication::processEvents();
    return form;
  }
  static QWidget* control(CPartyRecalcForm* form, const char* name) {
    for (auto& f : form->fields)
      if (f->name == name) return f->control;
    return nullptr;
  }
  // The click goes to the top-level window at the button's mapped position, and Qt finds the
  // widget under that point. The button must therefore be visible and uncovered, and the main
  // window already shown.
  void click(QWidget* w) {
    QWindow* top = main->windowHandle();
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFromGlobal(w->mapToGlobal(w->rect().center())));
  }
  // The default switches checked, the range from..to typed into the two
  // fields, then Proceed until the window is gone.
  void proceedOver(CPartyRecalcForm* form, const char* from, const char* to, const char* code) {
    auto* method = qobject_cast<CCheckButton*>(control(form, "METHOD"));
    auto* roundup = qobject_cast<CCheckButton*>(control(form, "ROUNDUP"));
    ASSERT_TRUE(method != nullptr && roundup != nullptr);
    EXPECT_EQ(method->GetCheck(), 1);
    EXPECT_EQ(roundup->GetCheck(), 0);
    for (const char* name : {from, to}) {
      // A field's control may hold its line edit as a child or be the line edit itself, so both
      // are tried.
      auto* edit = control(form, name)->findChild<QLineEdit*>();
      if (edit == nullptr) edit = qobject_cast<QLineEdit*>(control(form, name));
      ASSERT_NE(edit, nullptr) << name;
      edit->setText(code);
      // Setting the text from code is not typing, and QLineEdit does not emit textEdited for it.
      // The record behind the form is therefore given the same code directly.
      f4assign(d4field(form->formDb.ISFLD_data, name), code);
    }
    ClearLog();
    click(FindTemplateControl(form, 28546));
    // A closed frame may be deleted or just hidden. The QPointer turns null in the first case, and
    // the visibility test covers the second.
    ASSERT_TRUE(WaitFor([&] { return frame.isNull() || !frame->isVisible(); }));
  }

  std::unique_ptr<CMainFrame> main;
  QPointer<CModuleFrame> frame;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(PartyRecalcWindowTest, ProceedRecalculatesTheTypedSuppliersLogsWhatItFoundAndCloses) {
  addSupplier("S1", 999);
  addSupplier("S2", 555);
  // S1 and S2 get the same cancelled purchase of 300 and differ in their starting balances. S1
  // must fall from 999 to 0, while S2 keeps 555 because the range runs from S1 to S1.
  for (const char* code : {"S1", "S2"})
    append(db.APTRN_data, {{"RECTYP", "3"}, {"DOCNUM", std::string("RR") + code}, {"DOCDAT", "20260210"},
                           {"SUPCOD", code}, {"NETAMT", "300"}, {"DOCSTAT", "C"}, {"REMAMT", "300"}});
  // This deposit of 40, dated February, is looked for in HP2 of APBAL. It does not enter the
  // supplier's balance, which still ends at 0.
  append(db.APTRN_data, {{"RECTYP", "1"}, {"DOCNUM", "HP1"}, {"DOCDAT", "20260210"}, {"SUPCOD", "S1"},
                         {"NETAMT", "40"}});
  CPartyRecalcForm* form = open(kCmdApRecalc);
  ASSERT_NE(form, nullptr);
  auto* stop = FindTemplateControl(form, 28547);
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(stop->isVisible());
  proceedOver(form, "SUPCOD1", "SUPCOD2", "S1");
  // A failed ASSERT inside proceedOver ends that helper alone, so the test has to stop itself
  // before judging tables that were perhaps never recalculated.
  if (HasFatalFailure()) return;
  EXPECT_EQ(number("APMAS", "APMAS1", "S1", "BALANCE"), 0) << "the cancelled purchase posts nothing";
  EXPECT_EQ(number("APBAL", "APBAL1", "S1", "HP2"), 40);
  EXPECT_EQ(number("APMAS", "APMAS1", "S2", "BALANCE"), 555) << "outside the range";
  EXPECT_NE(LogText().find("327\t"), std::string::npos) << LogText();
}

TEST_F(PartyRecalcWindowTest, TheCustomerWindowSaysWhichTableAnotherProgramHoldsAndChangesNothing) {
  append(db.ARMAS_data == nullptr ? UseARMAS(db) : db.ARMAS_data,
         {{"CUSCOD", "C1"}, {"BALANCE", "123"}});
  CPartyRecalcForm* form = open(kCmdArRecalc);
  ASSERT_NE(form, nullptr);
  Writer other;
  DATA4* held = other.open(data() + "/ARMAS.DBF");
  // The whole table is locked through a second opening, as another program would hold it, until
  // the window has closed. Cancel is set before the click so that the wait for the lock is given
  // up and message 4200 appears.
  ASSERT_EQ(d4lockAll(held), 0);
  lockWait.cancel = true;
  click(FindTemplateControl(form, 28546));
  ASSERT_TRUE(WaitFor([&] { return frame.isNull() || !frame->isVisible(); }));
  lockWait.cancel = false;
  const std::vector<int> shown = messages.numbers();
  EXPECT_NE(std::find(shown.begin(), shown.end(), 4200), shown.end()) << ::testing::PrintToString(shown);
  d4unlock(held);
  // C1 has no sales here, so a recalculation that went ahead would not have left 123.
  EXPECT_EQ(number("ARMAS", "ARMAS1", "C1", "BALANCE"), 123);
}

TEST_F(PartyRecalcWindowTest, TheCustomerWindowRecalculatesItsRangeAndLogsWhatItFound) {
  ASSERT_NE(UseARMAS(db), nullptr);
  ASSERT_NE(UseARTRN(db), nullptr);
  for (const char* code : {"C1", "C2"}) {
    append(db.ARMAS_data, {{"CUSCOD", code}, {"BALANCE", "555"}});
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", std::string("IV") + code}, {"DOCDAT", "20260210"},
                           {"CUSCOD", code}, {"NETAMT", "300"}, {"DOCSTAT", "C"}, {"REMAMT", "300"}});
    // The sale of 70 in March is the one that counts: C1 goes from 555 to 70, not 370, and the
    // same 70 stands in IV3 of ARBAL. C2 has equal documents, so its unchanged 555 can come from
    // the range alone.
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", std::string("IW") + code}, {"DOCDAT", "20260310"},
                           {"CUSCOD", code}, {"NETAMT", "70"}, {"AMOUNT", "70"}});
  }
  CPartyRecalcForm* form = open(kCmdArRecalc);
  ASSERT_NE(form, nullptr);
  proceedOver(form, "CUSCOD1", "CUSCOD2", "C1");
  if (HasFatalFailure()) return;
  EXPECT_EQ(number("ARMAS", "ARMAS1", "C1", "BALANCE"), 70) << "the cancelled sale posts nothing";
  EXPECT_EQ(number("ARBAL", "ARBAL1", "C1", "IV3"), 70);
  EXPECT_EQ(number("ARMAS", "ARMAS1", "C2", "BALANCE"), 555) << "outside the range";
  EXPECT_NE(LogText().find("327\t"), std::string::npos) << LogText();
}

}  // namespace
}  // namespace qvtest
