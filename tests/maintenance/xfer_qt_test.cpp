// The branch-transfer modules opened from the main window's menu: a
// configuration added, saved and deleted through the toolbar; the
// recalculation declined at its question or never reached without the
// module's right; the merge confirmed with YES and its description chosen;
// an export stopped.
#include "maintenance/xfer_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "data/archive.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "maintenance/backupdlg_qt.h"
#include "maintenance/xfer.h"
#include "payables/ap_fixture.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/modules.h"
#include "shell/msgbox_qt.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"
#include "support/supervisor.h"
#include "qvtable_isfld.h"
#include "qvtable_scuser.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Keeps the event loop running between checks, 20 ms at a time, so timers and windows can make
// progress; 5 seconds are 250 waits. The condition is tried once more after the last wait, so a
// change during it still counts.
bool WaitFor(const std::function<bool()>& condition, int seconds = 20) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

// Runs the modules inside a real main window over a small ledger company, with an ADMIN user
// logged in. Tests reach a module by its menu command, as a user would, and read the result from
// its form, the data folder and the scripted message boxes.
class TransferWindowTest : public ApFixture {
 public:
  // app() comes first because Qt needs its application object before any widget is made. The user
  // record must exist before the profile is loaded from it.
  void SetUp() override {
    app();
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    // The user's language is T, so the screens are put into the THAI folder, though their texts
    // are the English ones.
    for (const char* name : {"XCFG.SCN", "XBR2D.SCN", "XD2B.SCN", "XFERRECL.SCN", "XFERCMD.G", "ISYES.G"})
      fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, program + "/THAI/" + name,
                    fs::copy_options::overwrite_existing);
    ASSERT_NE(UseISFLD(db), nullptr);
    // The transfer screens work on a record of ISFLD, so the table gets one when it is empty.
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {{"METHOD", "N"}});
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"AUTHLEV", "9"}, {"LANGUAGE", "T"}, {"SECURE", "0"}});
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    d4top(users);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    // The callback table is shared by the whole program, so the earlier one is kept for TearDown
    // to put back.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks});
    RegisterTransferFrames();
    // The tables opened for the preparation are closed, so that a module starts by opening its
    // own.
    CloseAllTables(&db);
  }
  // The window goes first, while the profile, the callbacks and the database its frames may use
  // are still there.
  void TearDown() override {
    main.reset();
    ResetUserProfile();
    SetScreenCallbackTable(previous_);
    SetTransferFileChooser(nullptr);
    ApFixture::TearDown();
  }
  // Makes the main window on first use, triggers the menu command and waits up to 5 seconds for a
  // frame of the wanted form. It returns null if none came, so callers must check. EXPECT and a
  // plain return stand where ASSERT can't, as the function returns a value.
  template <class Form>
  CTransferFrame<Form>* open(int command) {
    if (!main) main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), static_cast<unsigned>(command));
    EXPECT_NE(action, nullptr);
    if (action == nullptr) return nullptr;
    action->trigger();
    CTransferFrame<Form>* frame = nullptr;
    WaitFor([&] {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList())
        if (auto* f = dynamic_cast<CTransferFrame<Form>*>(w)) frame = f;
      return frame != nullptr;
    }, 5);
    return frame;
  }
  // A click on a disabled button does nothing, so that is checked here and not left to show up as
  // a later timeout.
  void click(CModuleFrame* frame, int command) {
    QToolButton* button = frame->ToolBar()->Button(command);
    ASSERT_NE(button, nullptr) << command;
    ASSERT_TRUE(button->isEnabled()) << command;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Opens the merge from the menu with the transfer description chosen,
  // typing YES into its question; `typed` says whether the question came.
  CTransferFrame<CXD2BForm>* openMergeAnsweringYes(const std::string& description, bool& typed) {
    SetTransferFileChooser([description](QWidget*) { return description; });
    typed = false;
    // The question is modal and holds up open() until it is answered. The timer still fires inside
    // the dialog's own event loop and can type there.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      // `typed` keeps later ticks from typing into the box again.
      if (dlg == nullptr || typed) return;
      if (auto* edit = dlg->findChild<CFieldEdit*>()) {
        edit->setFocus();
        QTest::keyClicks(edit, "YES");
        // Set before the click, since the click may run events in which the timer fires once more.
        typed = true;
        if (auto* ok = dlg->ControlAs<QPushButton>(1)) QTest::mouseClick(ok, Qt::LeftButton);
      }
    });
    answer.start(50);
    auto* frame = open<CXD2BForm>(kCmdTransferMerge);
    answer.stop();
    return frame;
  }

  // Empty until open() or a test makes it. Tests that need a window built afresh, as for another
  // language, reset it first.
  std::unique_ptr<CMainFrame> main;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(TransferWindowTest, AConfigurationIsAddedUnderTheProposedNameSavedAndDeleted) {
  // With BRANCH1 taken, the name proposed for a new configuration must be BRANCH2.
  std::ofstream(data() + "/BRANCH1.cfg") << "[DESCRIPTN]\nDesc=first\nDate=01/03/2026-31/03/2026\n";
  auto* frame = open<CXCfgForm>(kCmdTransferConfig);
  ASSERT_NE(frame, nullptr);
  CXCfgForm* form = frame->TransferForm();
  QComboBox* names = form->NameBox();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->count(), 1);
  // The window fits its screen and says what it is.
  EXPECT_FALSE(frame->windowTitle().isEmpty());
  EXPECT_GE(form->width(), form->ScreenSize().width() - 2);

  // The form's mode shows when a command has taken effect: 1 while a configuration is being added,
  // 0 when it is back at rest.
  click(frame, 53504);  // Add
  ASSERT_TRUE(WaitFor([&] { return form->GetMode() == 1; }, 5)) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(names->currentText(), QString("BRANCH2"));
  click(frame, 53507);  // Save
  EXPECT_TRUE(WaitFor([&] { return fs::exists(data() + "/BRANCH2.cfg"); }, 5));
  EXPECT_EQ(names->count(), 2);
  EXPECT_EQ(names->currentText(), QString("BRANCH2"));
  // Delete is clicked only after the form has left the adding mode, which may come later than the
  // file on disk.
  ASSERT_TRUE(WaitFor([&] { return form->GetMode() == 0; }, 5));

  messages.answers = {kButtonOk, kButtonOk, kButtonOk};
  click(frame, 53506);  // Delete
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(data() + "/BRANCH2.cfg"); }, 5));
  EXPECT_EQ(names->count(), 1);
  // Deleting takes the configuration shown and leaves the other one.
  EXPECT_TRUE(fs::exists(data() + "/BRANCH1.cfg"));
}

TEST_F(TransferWindowTest, NoToTheRecalculationQuestionClosesTheWindowWithNothingChanged) {
  const auto before = snapshot(data());
  messages.answers = {kButtonCancel};  // question 2856
  // The menu command is triggered directly, because open() would wait for a frame that closes
  // itself after the answer.
  main = ShowMainWindow();
  QAction* action = FindMenuCommand(main->menuBar(), kCmdTransferRecalc);
  ASSERT_NE(action, nullptr);
  action->trigger();
  // An empty window list is also true before the module has started, so the wait asks for a
  // message as well.
  EXPECT_TRUE(WaitFor([&] { return main->mdiClient()->subWindowList().isEmpty() && !messages.numbers().empty(); }));
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgTransferRecalcAsk});
  EXPECT_EQ(snapshot(data()), before);
}

TEST_F(TransferWindowTest, WithoutTheModulesRightTheRecalculationNeverAsks) {
  // The window is made while ADMIN is logged in and the menu action is fetched then; the clerk
  // logs in afterwards. The right must therefore be checked when the command runs.
  main = ShowMainWindow();
  QAction* action = FindMenuCommand(main->menuBar(), kCmdTransferRecalc);
  ASSERT_NE(action, nullptr);
  // A clerk whose rights record denies him this module.
  const ModuleRecord* module = FindModuleByCommand(kCmdTransferRecalc);
  ASSERT_NE(module, nullptr);
  qvtest::AddUser({"CLERK"});
  qvtest::AddRights(module->code, "CLERK", "NNNNNNN");
  // Drops ADMIN's profile, so that the rights in force are the clerk's.
  ResetUserProfile();
  qvtest::LogInUser("CLERK", 'T');
  action->trigger();
  EXPECT_TRUE(WaitFor([&] { return main->mdiClient()->subWindowList().isEmpty(); }));
  // The list may have been empty from the start, so a late question gets another 200 ms to appear
  // before the messages are checked.
  QTest::qWait(200);
  EXPECT_TRUE(messages.numbers().empty()) << ::testing::PrintToString(messages.numbers());
}

// 45441: Start, then Stop answered Yes: the export ends with no archive
// and leaves no work folder in the data folder.
TEST_F(TransferWindowTest, AnExportStoppedWithYesLeavesNoArchiveAndNoWorkFolder) {
  std::ofstream(data() + "/BRANCH1.cfg")
      << "[DESCRIPTN]\nDesc=north\nDate=01/03/2026-31/03/2026\n\n[DOC_SELECT]\nARIV Credit sales   0 items\n";
  {
    Writer w;  // a month long enough to be stopped in
    DATA4* d = w.open(data() + "/ARTRN.DBF");
    ASSERT_NE(d, nullptr);
    char number[16], date[16];
    for (int i = 0; i < 3000; ++i) {
      std::snprintf(number, sizeof number, "IV%07d", i);
      // Days run from 01 to 28 and start again: i = 27 gives 20260328, i = 28 gives 20260301. All
      // 3000 dates are valid and lie within the month the configuration asks for.
      std::snprintf(date, sizeof date, "202603%02d", 1 + i % 28);
      d4blank(d);
      f4assign(d4field(d, "RECTYP"), "3");
      f4assign(d4field(d, "DOCNUM"), number);
      f4assign(d4field(d, "DOCDAT"), date);
      f4assign(d4field(d, "CUSCOD"), "C1");
      ASSERT_EQ(d4append(d), 0);
    }
  }
  auto* frame = open<CXBR2DForm>(kCmdTransferExport);
  ASSERT_NE(frame, nullptr);
  CXBR2DForm* form = frame->TransferForm();
  auto* start = qobject_cast<QPushButton*>(FindTemplateControl(form, 1003));
  auto* stop = qobject_cast<QPushButton*>(FindTemplateControl(form, 1009));
  ASSERT_NE(start, nullptr);
  ASSERT_NE(stop, nullptr);
  messages.answers = {kButtonOk};  // 28000: yes, stop
  QTest::mouseClick(start, Qt::LeftButton);
  // Stop being visible shows that the export has begun and that the click on Start came back while
  // it was under way.
  ASSERT_TRUE(stop->isVisible());
  QTest::mouseClick(stop, Qt::LeftButton);
  // Start showing again marks the end of the run, so the checks on leftovers wait for it.
  ASSERT_TRUE(WaitFor([&] { return start->isVisible(); })) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgTransferStop});
  // The form reports no archive, and below neither a folder in the data folder nor an archive file
  // in the current one may remain.
  EXPECT_TRUE(form->LastArchive().empty());
  for (const auto& e : fs::directory_iterator(data())) EXPECT_FALSE(e.is_directory()) << e.path();
  EXPECT_FALSE(fs::exists(fs::current_path() / "BRANCH1.5"));
}

TEST_F(TransferWindowTest, TheMergeAsksForYesAndThenShowsTheChosenDescription) {
  // However long the folder, the line keeps the description.
  const std::string folder = dir.path() + "/" + std::string(60, 'd');
  fs::create_directories(folder);
  const std::string description = folder + "/NORTH.5BR";
  std::ofstream(description) << "[DESCRIPTN]\nDesc=North branch\nFrom=North Co\nDataDir=/n\n"
                                "Date=01/03/2026-31/03/2026\n\n[DOC_SELECT]\nAPHP Cash purchase      1 items\n";
  bool typed = false;
  auto* frame = openMergeAnsweringYes(description, typed);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(typed);
  DATA4* isfld = frame->TransferForm()->formDb.ISFLD_data;
  ASSERT_NE(isfld, nullptr);
  // The form's record is filled from the description file: the From line goes to FROM, and the end
  // of the Date line, 31/03/2026, to DATE2 as 20260331.
  EXPECT_EQ(TrimmedRight(f4str(d4field(isfld, "FROM"))), "North Co");
  EXPECT_EQ(TrimmedRight(f4str(d4field(isfld, "DATE2"))), "20260331");
  // A document type listed under DOC_SELECT is marked Y; ARIV is not listed and is marked N.
  EXPECT_EQ(f4str(d4field(isfld, "APHP"))[0], 'Y');
  EXPECT_EQ(f4str(d4field(isfld, "ARIV"))[0], 'N');
  const std::string line = TrimmedRight(f4str(d4field(isfld, "TXT2")));
  // The path is cut at its front, so the file name and the description survive. The expected tail
  // is 27 characters long: 9 for the file name, 2 spaces and 16 for the description with its
  // brackets.
  EXPECT_EQ(line.substr(0, 3), "...");
  EXPECT_EQ(line.substr(line.size() - 27), "NORTH.5BR  ( North branch )");
}

// The merge window shows the data folder, the transfer file, the company
// and its folder where their names stood, in both languages.
TEST_F(TransferWindowTest, TheMergeWindowShowsTheTransfersFolderFileAndCompanyInBothLanguages) {
  const std::string description = dir.path() + "/NORTH.5BR";
  std::ofstream(description) << "[DESCRIPTN]\nDesc=North branch\nFrom=North Co\nDataDir=/branch/north\n"
                                "Date=01/03/2026-31/03/2026\n\n[DOC_SELECT]\nAPHP Cash purchase      1 items\n";
  // Thai runs first on what SetUp prepared; English needs its language library loaded before the
  // window is made.
  for (char language : {'T', 'E'}) {
    SCOPED_TRACE(language);
    if (language == 'E') ASSERT_TRUE(LoadLanguageLibrary(QV_LNGPACK_DIR, false));
    // A window keeps the texts it was built with, so each language gets a new one.
    main.reset();
    bool typed = false;
    auto* frame = openMergeAnsweringYes(description, typed);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(typed);
    QCoreApplication::processEvents();
    // Finds a control by its field's name and reads it whether it is an edit box or a label. Edit
    // text is trimmed because a field's value may carry padding. A control that is missing gives a
    // text that matches none of the expected values.
    auto shown = [&](const char* field) {
      QWidget* control = frame->findChild<QWidget*>(field);
      if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text().trimmed().toStdString();
      if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdString();
      return std::string("(no control)");
    };
    EXPECT_EQ(shown("TXT1"), data());
    EXPECT_NE(shown("TXT2").find("NORTH.5BR  ( North branch )"), std::string::npos) << shown("TXT2");
    EXPECT_EQ(shown("FROM"), "North Co");
    EXPECT_EQ(shown("DATADIR"), "/branch/north");
    for (QLabel* label : frame->findChildren<QLabel*>())
      for (const char* name : {"TXT1", "TXT2", "FROM", "DATADIR"})
        EXPECT_NE(label->text().toStdString(), name) << "a label shows the field's name";
    // The frame and the main window go before the language library is freed, so no window outlives
    // the texts it was built from.
    frame->close();
    main.reset();
    if (language == 'E') FreeLanguageLibrary();
  }
}

// The question about an existing document shown as the program's own box
// and answered by a click on the button the test picks for its text; every
// other box goes to the fixture's script.
class ClickedReplaceBoxes : public MessagePresenter {
 public:
  explicit ClickedReplaceBoxes(std::function<int(const std::string&)> choose)
      : previous_(GetMessagePresenter()), choose_(std::move(choose)) {
    SetMessagePresenter(this);
  }
  ~ClickedReplaceBoxes() override { SetMessagePresenter(previous_); }
  int showBox(const MessageBoxRequest& r) override {
    // The question is known by its button 28457, which the other boxes are taken not to have;
    // those are passed on.
    if (std::find(r.buttons.begin(), r.buttons.end(), 28457) == r.buttons.end()) return previous_->showBox(r);
    asked.push_back(r.text);
    // Set before the box opens, because showBox does not return until a button is clicked, and the
    // test's timer needs to know which one by then.
    pending = choose_(r.text);
    return real_.showBox(r);
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}

  // 0 when no click is due. The timer clears it as it clicks, so one box gets one click.
  int pending = 0;  // the button to click on the box now open
  std::vector<std::string> asked;

 private:
  MessagePresenter* previous_;
  std::function<int(const std::string&)> choose_;
  QtMessagePresenter real_;
};

// Drops the messages of the backup run that packs the archive, so they don't mix with those the
// merge is checked for.
class SilentObserver : public backup::Observer {
 public:
  void Message(const MessageArgs&) override {}
};

// 45442 to its end: a branch's month exported and packed into a transfer
// archive; the merge confirmed with YES, its description picked in the
// file dialog, the archive restored in the restore dialog; the purchase
// the head office holds already rejected, the sale replaced, both by
// clicks on the question's buttons.
TEST_F(TransferWindowTest, AMergeChosenAndRestoredThroughItsDialogsTakesTheAnsweredDocuments) {
  const std::string branch = program + "/BR";
  fs::create_directories(branch);
  // The branch starts as a copy of the head office's tables and indexes, taken before either side
  // gets its own records, so both have the same layout.
  for (const auto& e : fs::directory_iterator(data()))
    if (e.path().extension() == ".DBF" || e.path().extension() == ".CDX")
      fs::copy_file(e.path(), branch + "/" + e.path().filename().string());
  auto add = [](const std::string& folder, const char* table, const FieldValues& values) {
    appendRecord(folder + "/" + table + ".DBF", values);
  };
  // The two sides share supplier S1, purchase HP0000001 and sale IV0000001, with different names,
  // dates and stock codes, so the end result tells whose record won. HP0000002 exists at the
  // branch alone.
  add(branch, "APMAS", {{"SUPCOD", "S1"}, {"SUPNAM", "Branch's name"}});
  add(branch, "ARMAS", {{"CUSCOD", "C1"}, {"CUSNAM", "Customer one"}});
  add(branch, "APTRN", {{"RECTYP", "1"}, {"DOCNUM", "HP0000001"}, {"DOCDAT", "20260305"}, {"SUPCOD", "S1"}});
  add(branch, "STCRD", {{"STKCOD", "NEW-A"}, {"DOCNUM", "HP0000001"}, {"SEQNUM", "001"}, {"DOCDAT", "20260305"}});
  add(branch, "APTRN", {{"RECTYP", "1"}, {"DOCNUM", "HP0000002"}, {"DOCDAT", "20260306"}, {"SUPCOD", "S1"}});
  add(branch, "STCRD", {{"STKCOD", "NEW-B"}, {"DOCNUM", "HP0000002"}, {"SEQNUM", "001"}, {"DOCDAT", "20260306"}});
  add(branch, "ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260310"}, {"CUSCOD", "C1"}});
  add(branch, "STCRD", {{"STKCOD", "NEW-C"}, {"DOCNUM", "IV0000001"}, {"SEQNUM", "001"}, {"DOCDAT", "20260310"}});
  add(data(), "APMAS", {{"SUPCOD", "S1"}, {"SUPNAM", "Head office's name"}});
  add(data(), "APTRN", {{"RECTYP", "1"}, {"DOCNUM", "HP0000001"}, {"DOCDAT", "20260301"}, {"SUPCOD", "S0"}});
  add(data(), "STCRD", {{"STKCOD", "OLD-A"}, {"DOCNUM", "HP0000001"}, {"SEQNUM", "001"}, {"DOCDAT", "20260301"}});
  add(data(), "ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260301"}, {"CUSCOD", "C0"}});
  add(data(), "STCRD", {{"STKCOD", "OLD-C"}, {"DOCNUM", "IV0000001"}, {"SEQNUM", "001"}, {"DOCDAT", "20260301"}});

  // The branch's export and its archive, made by the program's routines.
  const std::string archive = dir.path() + "/BRANCH1.5";
  // The description has the archive's name with BR added, here BRANCH1.5BR, so the merge can find
  // one from the other.
  const std::string description = archive + "BR";
  {
    DATA4* isfld = UseISFLD(db);
    ASSERT_NE(isfld, nullptr);
    d4top(isfld);
    TransferCommands commands;
    ASSERT_EQ(LoadTransferCommands(isfld, &commands), 0);
    SetNewTransferDefaults(isfld, commands);
    // The description and the dates go into the record before TransferValuesFrom reads it, and
    // after the defaults, which could overwrite them.
    f4assign(d4field(isfld, "DESC"), "North branch");
    f4assign(d4field(isfld, "DATE1"), "20260301");
    f4assign(d4field(isfld, "DATE2"), "20260331");
    TransferRunValues values = TransferValuesFrom(isfld, commands);
    // The database is open on the head office, so the export is pointed at the branch's folder by
    // hand.
    values.dataFolder = branch;
    const std::string work = MakeTransferWorkFolder(dir.path(), "XT");
    ASSERT_FALSE(work.empty());
    ASSERT_EQ(ExportDocuments(nullptr, isfld, values, work, &commands), 0) << ::testing::PrintToString(messages.numbers());
    ASSERT_EQ(SaveTransferDescription(isfld, commands, archive), 0);
    SilentObserver observer;
    backup::Run run(&observer);
    // The work folder is removed only after it has been packed, as the archive is made from the
    // files in it.
    ASSERT_EQ(backup::WriteArchive(run, true, archive, work, backup::StandardPatterns()), 0);
    RemoveTransferWorkFolder(work);
    // Clears what the export left in the record, so the values the merge shows must come from the
    // description file.
    d4blank(isfld);
    d4write(isfld, d4recNo(isfld), 0);
    CloseAllTables(&db);
  }
  ASSERT_TRUE(fs::exists(description));

  // The rule goes by the document's number in the question: the purchase is rejected, any other
  // document replaced.
  ClickedReplaceBoxes boxes([](const std::string& text) {
    return text.find("HP0000001") != std::string::npos ? 28457 : 28458;  // reject : replace
  });
  messages.answers = {kButtonOk};  // the restore's "merge into" confirmation
  bool typed = false, chosen = false, restoreStarted = false, restoreFinished = false;
  QTimer driver;
  // One timer serves all the modal windows of the run, in whatever order they come. Each tick
  // looks at the one on top and does at most one thing to it; the flags keep a step from being
  // done twice.
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    if (auto* box = qobject_cast<CMsgBoxDlg*>(modal)) {
      // The box may not be up yet when `pending` is set, so the click waits until the button is
      // there.
      if (boxes.pending != 0 && box->button(boxes.pending) != nullptr) {
        QPushButton* button = box->button(boxes.pending);
        // Cleared before the click, as the click can open the next question, which sets `pending`
        // anew.
        boxes.pending = 0;
        QTest::mouseClick(button, Qt::LeftButton);
      }
    } else if (auto* dlg = qobject_cast<CDataDlg*>(modal); dlg != nullptr && !typed) {
      if (auto* edit = dlg->findChild<CFieldEdit*>()) {
        edit->setFocus();
        QTest::keyClicks(edit, "YES");
        typed = true;
        if (auto* ok = dlg->ControlAs<QPushButton>(1)) QTest::mouseClick(ok, Qt::LeftButton);
      }
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      // The path pasted into the name box, then Enter; again while the
      // dialog is still loading its folder and lets the Enter pass.
      auto* name = files->findChild<QLineEdit*>("fileNameEdit");
      // The name box isn't there yet; a later tick tries again.
      if (name == nullptr) return;
      chosen = true;
      name->setFocus();
      name->setText(QString::fromStdString(description));
      QTest::keyClick(name, Qt::Key_Return);
    } else if (modal->objectName() == "CRestoreDlg") {
      auto* start = modal->findChild<QPushButton*>("start");
      auto* finish = modal->findChild<QPushButton*>("finish");
      // Start is clicked once, when it can be used. Finish is clicked when it becomes visible,
      // which ends the restore dialog and lets the merge go on.
      if (!restoreStarted && start != nullptr && start->isVisible() && start->isEnabled()) {
        restoreStarted = true;
        QTest::mouseClick(start, Qt::LeftButton);
      } else if (!restoreFinished && finish != nullptr && finish->isVisible()) {
        restoreFinished = true;
        QTest::mouseClick(finish, Qt::LeftButton);
      }
    }
  });
  // Started before the menu command, since open() is held up by the YES question and the file
  // dialog until the timer has answered them.
  driver.start(30);
  auto* frame = open<CXD2BForm>(kCmdTransferMerge);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(typed);
  EXPECT_TRUE(chosen);
  CXD2BForm* form = frame->TransferForm();
  auto* start = qobject_cast<QPushButton*>(FindTemplateControl(form, 1018));
  ASSERT_NE(start, nullptr);
  QTest::mouseClick(start, Qt::LeftButton);
  // The merge closes its window when it is done, so an empty window list marks the end. It gets 30
  // seconds because restoring and merging both run in that time.
  ASSERT_TRUE(WaitFor([&] { return main->mdiClient()->subWindowList().isEmpty(); }, 30))
      << ::testing::PrintToString(messages.numbers());
  driver.stop();
  EXPECT_TRUE(restoreStarted);
  EXPECT_TRUE(restoreFinished);
  // Two questions, for HP0000001 and IV0000001, which the head office already holds; HP0000002 is
  // new there and must come in without one.
  ASSERT_EQ(boxes.asked.size(), 2u) << ::testing::PrintToString(boxes.asked);
  const std::vector<int> shown = messages.numbers();
  EXPECT_NE(std::find(shown.begin(), shown.end(), kMsgTransferMerged), shown.end()) << ::testing::PrintToString(shown);

  // The live records of a table, each as the named fields joined by '|',
  // sorted.
  auto Rows = [](const std::string& path, std::vector<const char*> fields) {
    Writer w;
    DATA4* d = w.open(path);
    std::vector<std::string> out;
    if (d == nullptr) return out;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      // A deleted record stays in a .DBF file until it is packed, so the old lines of a replaced
      // document could otherwise still be counted.
      if (d4deleted(d)) continue;
      std::string row;
      for (const char* f : fields) row += TrimmedRight(f4str(d4field(d, f))) + "|";
      out.push_back(row);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(Rows(data() + "/APTRN.DBF", {"DOCNUM", "DOCDAT", "SUPCOD"}),
            (std::vector<std::string>{"HP0000001|20260301|S0|", "HP0000002|20260306|S1|"}))
      << "the rejected purchase is the head office's own, the new one arrives";
  // The sale was replaced whole: date and customer are the branch's, and the old record is gone
  // and not kept beside it.
  EXPECT_EQ(Rows(data() + "/ARTRN.DBF", {"DOCNUM", "DOCDAT", "CUSCOD"}),
            (std::vector<std::string>{"IV0000001|20260310|C1|"}));
  EXPECT_EQ(Rows(data() + "/STCRD.DBF", {"DOCNUM", "STKCOD"}),
            (std::vector<std::string>{"HP0000001|OLD-A|", "HP0000002|NEW-B|", "IV0000001|NEW-C|"}))
      << "a rejected document's lines stay out, a replaced one's old lines go";
  // A supplier the head office already has keeps its name there, although the branch sent another.
  EXPECT_EQ(Rows(data() + "/APMAS.DBF", {"SUPCOD", "SUPNAM"}), (std::vector<std::string>{"S1|Head office's name|"}));
  // A customer that is new to the head office comes in with the sale that uses it.
  EXPECT_EQ(Rows(data() + "/ARMAS.DBF", {"CUSCOD", "CUSNAM"}), (std::vector<std::string>{"C1|Customer one|"}));
  // The merge must also clear away the folder it worked in.
  for (const auto& e : fs::directory_iterator(data())) EXPECT_FALSE(e.is_directory()) << e.path();
}

}  // namespace
}  // namespace qvtest
