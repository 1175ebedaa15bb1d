// Sub-screens over a data form, typed into as a user would: values kept
// for the form's save, Cancel, the keys that close them, nesting, and a
// process routine that the user stops.
#include "forms/subscreen_qt.h"
#include "forms/subscreenstay_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/recordlock.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "shell/resources_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

// Boxes answered as scripted; the module and status texts noted.
class Boxes : public qvtest::ModalBoxes {
 public:
  void setStatusText(const std::string& text) override { status = text; }
  void setModuleText(const std::string& text) override { module = text; }
  std::string status;
  std::string module;
};

using NoLockWait = qvtest::NoLockWait;

class ItemForm : public CDataForm {
 public:
  explicit ItemForm(const std::string& data) {
    formDb.moduleCode = "ISTST";
    table = d4open(&formDb.cb4, (data + "/TSTITEM").c_str());
    i4open(table, nullptr);
    currentTable = table;
    SetKeyField(d4field(table, "CODE"));
  }
  void PostCommand(int command) override {
    posted.push_back(command);
    CDataForm::PostCommand(command);
  }
  void OpenHelp(const std::string& topic) override { helpTopics.push_back(topic); }
  DATA4* table = nullptr;
  std::vector<int> posted;
  std::vector<std::string> helpTopics;
};

// The link list: a chosen file name.
int LinkList(CallbackCall& call) {
  *call.text = "LNK1";
  return 1;
}
const CallbackEntry kLinkCallbacks[] = {{"islnksl", &LinkList}, {nullptr, nullptr}};

// The nested sub-screen a callback of the first one opens, cancelled.
int g_nested_result = 0;
size_t g_nested_fields = 0;
int OpenNested(CallbackCall& call) {
  auto& form = static_cast<CDataForm&>(*call.form);
  QTimer::singleShot(0, [&form] {
    CDataDlg* dlg = OpenSubScreen(form);
    QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, Qt::Key_Escape);
  });
  g_nested_result = RunSubScreen(form, "TSTNEST", 0, nullptr, 0, nullptr, nullptr, 0);
  g_nested_fields = form.fields.size();
  return 1;
}
const CallbackEntry kSubCallbacks[] = {{"v_nested", &OpenNested}, {nullptr, nullptr}};

int g_runs = 0;
std::string g_cancel_text;
bool g_cancel_enabled = true;
// A long routine: the user asks to stop and presses OK again meanwhile.
void LongRoutine(CDataForm& form) {
  ++g_runs;
  CDataDlg* dlg = OpenSubScreen(form);
  ASSERT_NE(dlg, nullptr);
  QTimer::singleShot(0, [dlg] {
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);  // a second OK
    QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, Qt::Key_F9);
    QTest::mouseClick(dlg->ControlAs<QPushButton>(2), Qt::LeftButton);
  });
  for (int step = 0; step < 1000 && !dlg->CheckStopRequest(); ++step) QTest::qWait(1);
  g_cancel_text = dlg->ControlAs<QPushButton>(2)->text().toStdString();
  g_cancel_enabled = dlg->ControlAs<QPushButton>(2)->isEnabled();
}

// A routine that leaves the dialog open after it (a run the user may look
// over and repeat); with g_stop_run the user stops it meanwhile.
bool g_stop_run = false;
void StayingRoutine(CDataForm& form) {
  ++g_runs;
  CDataDlg* dlg = OpenSubScreen(form);
  ASSERT_NE(dlg, nullptr);
  if (g_stop_run) {
    QTimer::singleShot(0, [dlg] { QTest::mouseClick(dlg->ControlAs<QPushButton>(2), Qt::LeftButton); });
    for (int step = 0; step < 1000 && !dlg->CheckStopRequest(); ++step) QTest::qWait(1);
  }
  KeepSubScreenOpen(*dlg);
}

class SubScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    ASSERT_TRUE(install.ok());
    SetMessagePresenter(&boxes);
    SetLockWaitPresenter(&noWait);
    SetLanguageDir(lang.path().c_str());
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    Write("TSTITEM.SCN", "[General]\nConfirmToSave=N\nContinueAddRecord=N\n[Field]\nCODE,,,1,,,,,,Code\n");
    // NAME is entered first (state 1), AMOUNT ends the entry (state 2).
    Write("TSTSUB.G", "[Field]\nNAME,,,1,,,,,,Name\nAMOUNT,,,2,,,,,,Amount\n");
    Write("TSTOUTER.G", "[Field]\nNAME,,,1,,,v_nested,,,Name\nREF,,,2,,,,,,Ref\n");
    Write("TSTNEST.G", "[Field]\nREF,,,1,,,,,,Ref\n");
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    static const FIELD4INFO fields[] = {{"CODE", 'C', 6, 0, 0},
                                        {"NAME", 'C', 20, 0, 0},
                                        {"AMOUNT", 'N', 12, 2, 0},
                                        {"REF", 'C', 6, 0, 0},
                                        {"KIND", 'C', 1, 0, 0},
                                        {"FLAG", 'C', 1, 0, 0},
                                        {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = d4create(&cb, (install.data() + "/TSTITEM").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    d4blank(d);
    f4assign(d4field(d, "CODE"), "A1");
    f4assign(d4field(d, "NAME"), "Old name");
    f4assign(d4field(d, "KIND"), "B");
    f4assign(d4field(d, "FLAG"), "N");
    ASSERT_EQ(d4append(d), 0);
    d4close(d);
    code4initUndo(&cb);
    form = std::make_unique<ItemForm>(install.data());
    ASSERT_TRUE(form->FirstUpdate());
    ASSERT_EQ(form->LoadScreen("TSTITEM", nullptr), 1);
    form->show();
    QApplication::setActiveWindow(form.get());
    form->RecordEdit();
    ASSERT_EQ(form->GetMode(), 2);
  }
  void TearDown() override {
    form.reset();
    SetLockWaitPresenter(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(lang.file(name), std::ios::binary) << text;
  }
  // Runs the sub-screen with what the user does once it is up.
  int Run(const char* name, std::function<void(CDataDlg&)> user, SubScreenProcess process = nullptr,
          const CallbackEntry* callbacks = nullptr, int templateId = 0) {
    QTimer::singleShot(0, [this, user] {
      CDataDlg* dlg = OpenSubScreen(*form);
      ASSERT_NE(dlg, nullptr);
      QApplication::setActiveWindow(dlg);
      QCoreApplication::processEvents();
      QPointer<CDataDlg> guard(dlg);
      // A dialog the user's keys did not close is closed here, as a failure.
      QTimer::singleShot(3000, [guard] {
        if (guard.isNull() || !guard->isVisible()) return;
        ADD_FAILURE() << "still open";
        guard->done(2);
      });
      user(*dlg);
    });
    return RunSubScreen(*form, name, templateId, process, 0, callbacks, nullptr, 0);
  }
  static CFieldEdit* Edit(CDataDlg& dlg, const char* name) {
    return dlg.findChild<CFieldEdit*>(QString::fromLatin1(name));
  }
  static void Type(CDataDlg& dlg, const char* name, const char* text) {
    CFieldEdit* e = Edit(dlg, name);
    ASSERT_NE(e, nullptr) << name;
    e->setFocus();
    QCoreApplication::processEvents();
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  // A key to the dialog's focused control (the dialog need not be the
  // active window offscreen).
  static void Key(CDataDlg& dlg, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = dlg.focusWidget() != nullptr ? dlg.focusWidget() : &dlg;
    QTest::keyClick(target, key, mods);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  // A key to a field's control.
  static void KeyOn(CDataDlg& dlg, const char* name, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(Edit(dlg, name), key, mods);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  std::string Stored(const char* field) {
    std::string s = f4str(d4field(form->table, field));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The table as another reader sees it.
  std::string OnFile(const char* field) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/TSTITEM").c_str());
    d4top(d);
    std::string s = f4str(d4field(d, field));
    d4close(d);
    code4initUndo(&cb);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  qvtest::Installation install;
  qvtest::TempDir lang;
  Boxes boxes;
  NoLockWait noWait;
  std::unique_ptr<ItemForm> form;
};

TEST_F(SubScreenTest, ConfirmedValuesAreSavedWithTheForm) {
  const int answer = Run("TSTSUB", [](CDataDlg& dlg) {
    Type(dlg, "NAME", "New name");
    Key(dlg, Qt::Key_Tab);
    Type(dlg, "AMOUNT", "12.50");
    QTest::mouseClick(dlg.ControlAs<QPushButton>(1), Qt::LeftButton);
  });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(Stored("NAME"), "New name");
  EXPECT_EQ(OnFile("NAME"), "Old name");  // nothing reaches the table before the save
  form->RecordSave();
  QCoreApplication::processEvents();
  EXPECT_EQ(OnFile("NAME"), "New name");
  EXPECT_EQ(OnFile("AMOUNT"), "       12.50");
}

// The table's open files in this process, each reopened with the given
// access in place (a disk that refuses writes, and back).
void ReopenTable(const std::string& path, int access) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (ec || target != std::filesystem::path(path)) continue;
    const int fd = std::stoi(entry.path().filename().string());
    const int again = ::open(path.c_str(), access | O_CLOEXEC);
    ASSERT_GE(again, 0);
    ASSERT_GE(::dup2(again, fd), 0);
    ::close(again);
  }
}

TEST_F(SubScreenTest, AFailedSaveKeepsTheSubScreensValuesInTheForm) {
  ASSERT_EQ(Run("TSTSUB",
                [](CDataDlg& dlg) {
                  Type(dlg, "NAME", "New name");
                  Key(dlg, Qt::Key_Tab);
                  Type(dlg, "AMOUNT", "12.50");
                  QTest::mouseClick(dlg.ControlAs<QPushButton>(1), Qt::LeftButton);
                }),
            1);
  const std::string amountBefore = OnFile("AMOUNT");
  const std::string dbf = std::filesystem::canonical(install.data() + "/TSTITEM.DBF").string();
  ReopenTable(dbf, O_RDONLY);
  form->RecordSave();
  QCoreApplication::processEvents();
  ReopenTable(dbf, O_RDWR);
  // Refused: still editing, the typed values in the form, none on file.
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(Stored("NAME"), "New name");
  EXPECT_EQ(Stored("AMOUNT"), "       12.50");
  EXPECT_EQ(OnFile("NAME"), "Old name");
  EXPECT_EQ(OnFile("AMOUNT"), amountBefore);
  // The next try stores them.
  form->RecordSave();
  QCoreApplication::processEvents();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(OnFile("NAME"), "New name");
  EXPECT_EQ(OnFile("AMOUNT"), "       12.50");
}

TEST_F(SubScreenTest, KeysThatCloseAndKeysThatDoNot) {
  struct Case {
    const char* what;
    std::function<void(CDataDlg&)> user;
    int result;
  } cases[] = {
      {"Esc cancels",
       [](CDataDlg& dlg) {
         Type(dlg, "NAME", "Dropped");
         Key(dlg, Qt::Key_Escape);
       },
       2},
      {"Tab out of the edit-state-2 field is OK",
       [](CDataDlg& dlg) {
         Type(dlg, "AMOUNT", "3");
         KeyOn(dlg, "AMOUNT", Qt::Key_Tab);
       },
       1},
      {"Shift+Tab there is not",
       [](CDataDlg& dlg) {
         Type(dlg, "AMOUNT", "3");
         KeyOn(dlg, "AMOUNT", Qt::Key_Tab, Qt::ShiftModifier);
         EXPECT_TRUE(dlg.isVisible());
         Key(dlg, Qt::Key_Escape);
       },
       2},
      {"F9 answered Cancel cancels the sub-screen",
       [this](CDataDlg& dlg) {
         boxes.answers[1311] = kButtonCancel;
         Type(dlg, "NAME", "Dropped");
         KeyOn(dlg, "NAME", Qt::Key_F9);
       },
       2},
      {"F5 confirms",
       [](CDataDlg& dlg) {
         Type(dlg, "NAME", "F5 name");
         KeyOn(dlg, "NAME", Qt::Key_F5);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.answers.clear();
    const size_t fields = form->fields.size();
    EXPECT_EQ(Run("TSTSUB", c.user), c.result);
    EXPECT_EQ(form->fields.size(), fields);
    EXPECT_EQ(form->GetMode(), 2);
  }
  EXPECT_EQ(OnFile("NAME"), "Old name");
}

TEST_F(SubScreenTest, NestedCancelLeavesTheFormAsItWas) {
  const size_t fields = form->fields.size();
  const int page = form->subScreenPage;
  const CallbackEntry* table = form->callbacks;
  g_nested_result = 0;
  const int answer = Run(
      "TSTOUTER",
      [](CDataDlg& dlg) {
        Type(dlg, "NAME", "Outer");
        Key(dlg, Qt::Key_Tab);  // the check opens the nested sub-screen, which is cancelled
        QTest::mouseClick(dlg.ControlAs<QPushButton>(2), Qt::LeftButton);
      },
      nullptr, kSubCallbacks);
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(g_nested_result, 2);
  EXPECT_EQ(g_nested_fields, fields + 2);  // the outer sub-screen's fields, the nested ones gone
  EXPECT_EQ(form->fields.size(), fields);
  EXPECT_EQ(form->subScreenPage, page);
  EXPECT_EQ(form->callbacks, table);
  EXPECT_EQ(OpenSubScreen(*form), nullptr);
}

TEST_F(SubScreenTest, ProcessRoutineStopsOnConfirmedCancelAndRunsOnce) {
  boxes.answers[34] = kButtonOk;
  g_runs = 0;
  const int answer = Run(
      "TSTSUB", [](CDataDlg& dlg) { QTest::mouseClick(dlg.ControlAs<QPushButton>(1), Qt::LeftButton); },
      &LongRoutine);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(g_runs, 1);  // neither the second OK nor F9 ran it again
  EXPECT_EQ(g_cancel_text, "Wait");
  EXPECT_FALSE(g_cancel_enabled);
  EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), 34), 1);
}

TEST_F(SubScreenTest, ARoutineThatStaysOpenEndsOnlyWithCancelOrAStop) {
  boxes.answers[34] = kButtonOk;
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "ran to its end");
    g_runs = 0;
    g_stop_run = stop;
    boxes.numbers.clear();
    bool openAfterRun = false;
    const int answer = Run(
        "TSTSUB",
        [&openAfterRun](CDataDlg& dlg) {
          QTest::mouseClick(dlg.ControlAs<QPushButton>(1), Qt::LeftButton);
          QCoreApplication::processEvents();
          openAfterRun = dlg.isVisible();
          if (!openAfterRun) return;
          // OK is spent: neither it nor F9 runs the routine again; Cancel
          // leaves without asking to stop anything.
          EXPECT_FALSE(dlg.ControlAs<QPushButton>(1)->isEnabled());
          dlg.OnOK();
          Key(dlg, Qt::Key_F9);
          EXPECT_TRUE(dlg.isVisible());
          QTest::mouseClick(dlg.ControlAs<QPushButton>(2), Qt::LeftButton);
        },
        &StayingRoutine);
    EXPECT_EQ(g_runs, 1);
    EXPECT_EQ(openAfterRun, !stop);
    EXPECT_EQ(answer, stop ? 1 : 2);
    EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), 34), stop ? 1 : 0);
  }
  g_stop_run = false;
}

TEST_F(SubScreenTest, MissingFileIsCancelWithItsMessage) {
  const size_t fields = form->fields.size();
  EXPECT_EQ(RunSubScreen(*form, "NOSUCH", 0, nullptr, 0, nullptr, nullptr, 0), 2);
  ASSERT_FALSE(boxes.numbers.empty());
  EXPECT_EQ(boxes.numbers.back(), 313);
  EXPECT_EQ(form->fields.size(), fields);
  // The form goes on working.
  EXPECT_EQ(Run("TSTSUB", [](CDataDlg& dlg) { Key(dlg, Qt::Key_F5); }), 1);
}

// A sub-screen on its own dialog template: a list and a radio field show the
// record and take the user's choice, the panel colours its labels and
// buttons, F1 asks for the sub-screen's help page at the field's anchor, F7
// runs the link list, Enter on a plain button moves on, and the buttons the
// form answers reach it.
TEST_F(SubScreenTest, TemplateFieldsPanelsAndKeys) {
  Write("TSTOPT.G",
        "[General]\nHelpFile=items.htm\n[Field]\nKIND,ComboBox,,1,,,,,,Kind,kinds\nFLAG,Radio,,1,,,,,,Flag\n"
        "REF,,,2,,,,,0-0,Ref\n[ComboBox]\nKIND,2,A,Alpha,B,Beta\n");
  static ResourceSet dialogs;
  dialogs.Parse(ResourceKind::Dialogs,
                "dialog 9001\n size 240 120\n"
                "  static 701 \"\" 2 2 236 60\n"
                "  static 1001 \"KIND\" 10 8 80 12 tabstop\n"
                "  radio 1002 \"Yes,FLAG,Y\" 10 24 60 12 tabstop group\n"
                "  radio 1003 \"No,FLAG,N\" 80 24 60 12 tabstop\n"
                "  static 1004 \"Note\" 150 24 40 12\n"
                "  static 1005 \"REF\" 10 70 80 12 tabstop\n"
                "  button 600 \"Go\" 100 70 40 14 tabstop\n"
                "  button 7036 \"Extra\" 150 70 40 14 tabstop\n"
                "  button 1 \"OK\" 10 95 40 14 tabstop default\n"
                "  button 2 \"Cancel\" 60 95 40 14 tabstop\n"
                "end\n",
                "dialogs.txt");
  ASSERT_TRUE(dialogs.Errors().empty()) << dialogs.Errors()[0].Text();
  // The built-in set is made first, so that it does not replace this one,
  // and is put back afterwards.
  struct Kept {
    const ResourceSet* set = &UiResources();
    ~Kept() { SetActiveResources(set); }
  } kept;
  SetActiveResources(&dialogs);
  const QColor panel(166, 202, 240);
  const int answer = Run(
      "TSTOPT",
      [&](CDataDlg& dlg) {
        auto* kinds = dlg.findChild<QComboBox*>("KIND");
        ASSERT_NE(kinds, nullptr);
        EXPECT_EQ(kinds->currentText(), "Beta");
        auto radios = dlg.findChildren<QRadioButton*>();
        ASSERT_EQ(radios.size(), 2);
        QRadioButton* yes = radios[0];
        QRadioButton* no = radios[1];
        EXPECT_EQ(yes->text(), "Yes");
        EXPECT_FALSE(yes->isChecked());
        EXPECT_TRUE(no->isChecked());
        for (QWidget* w : {dlg.Control(701), dlg.Control(1004), static_cast<QWidget*>(yes)})
          EXPECT_EQ(w->palette().color(QPalette::Window), panel) << w->objectName().toStdString();

        kinds->setFocus();
        QTest::keyClick(kinds, Qt::Key_Up);
        QTest::keyClick(kinds, Qt::Key_F1);
        QTest::mouseClick(yes, Qt::LeftButton, {}, QPoint(6, yes->height() / 2));  // on its circle
        QCoreApplication::processEvents();

        CFieldEdit* ref = Edit(dlg, "REF");
        ref->setFocus();
        QTest::keyClick(ref, Qt::Key_F7);  // nothing left yet: only marks the field
        EXPECT_EQ(ref->GetWindowText().find_first_not_of(' '), std::string::npos);
        QTest::keyClick(ref, Qt::Key_F7);
        EXPECT_EQ(ref->GetWindowText().substr(0, 4), "LNK1");

        auto* go = dlg.ControlAs<QPushButton>(600);
        go->setFocus();
        QTest::keyClick(go, Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_FALSE(go->hasFocus());
        QTest::mouseClick(dlg.ControlAs<QPushButton>(7036), Qt::LeftButton);
        QTest::mouseClick(dlg.ControlAs<QPushButton>(1), Qt::LeftButton);
      },
      nullptr, kLinkCallbacks, 9001);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(form->helpTopics, (std::vector<std::string>{"::/items.htm#kinds"}));
  EXPECT_EQ(std::count(form->posted.begin(), form->posted.end(), 7036), 1);
  EXPECT_EQ(Stored("KIND"), "A");
  EXPECT_EQ(Stored("FLAG"), "Y");
  EXPECT_EQ(Stored("REF"), "LNK1");
  EXPECT_TRUE(form->helpPage.empty());  // the form's own again
  form->RecordSave();
  QCoreApplication::processEvents();
  EXPECT_EQ(OnFile("KIND") + OnFile("FLAG") + OnFile("REF"), "AYLNK1");
}

// A field whose check refuses what was typed: pressing Cancel leaves the
// field unchecked (no refusal holds the dialog) and cancels.
int g_badChecks = 0;
int RefuseBad(CallbackCall& call) {
  ++g_badChecks;
  return call.text->rfind("Bad", 0) == 0 ? 0 : 1;
}
const CallbackEntry kRefuseCallbacks[] = {{"v_bad", &RefuseBad}, {nullptr, nullptr}};

TEST_F(SubScreenTest, CancelPressedLeavesTheFieldUnchecked) {
  Write("TSTBAD.G", "[Field]\nNAME,,,1,,,v_bad,,,Name\nAMOUNT,,,2,,,,,,Amount\n");
  const int answer = Run(
      "TSTBAD",
      [](CDataDlg& dlg) {
        Type(dlg, "NAME", "Bad name");
        g_badChecks = 0;
        auto* cancel = dlg.ControlAs<QPushButton>(2);
        QTest::mousePress(cancel, Qt::LeftButton);
        QCoreApplication::processEvents();  // what runs between press and release
        QCoreApplication::processEvents();
        QTest::mouseRelease(cancel, Qt::LeftButton);
      },
      nullptr, kRefuseCallbacks);
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(g_badChecks, 0);
  EXPECT_EQ(Stored("NAME"), "Old name");
}

// The code-change screens' check: a code on file is refused with message 4.
// A name "ASK" is kept only when the user says so.
constexpr int kMsgCodeOnFile = 4;
constexpr int kMsgKeepName = 34;
int RefuseOnFile(CallbackCall& call) {
  if (TrimmedRight(*call.text) != "ONFILE") return 1;
  ShowMessage(kMsgError, kMsgCodeOnFile, "ONFILE");
  return 0;
}
int AskToKeep(CallbackCall& call) { return TrimmedRight(*call.text) != "ASK" || AskMessage(kMsgKeepName) ? 1 : 0; }
const CallbackEntry kOnFileCallbacks[] = {{"v_onfile", &RefuseOnFile}, {"v_ask", &AskToKeep}, {nullptr, nullptr}};

// One click on OK, one box: the check of the field the click leaves and OK's
// check of every field do not both report one refused value, nor ask one
// question twice, whichever of them runs first (a click is pressed and
// released at once, or the field's check runs between press and release).
// OK stays open on the refused field; a second click is a second attempt; a
// value changed after the refusal is checked again.
TEST_F(SubScreenTest, OneClickOnOkReportsARefusedValueOnce) {
  Write("TSTFIX.G", "[Field]\nNAME,,,1,,,v_ask,,,Name\nREF,,,2,,,v_onfile,,,Ref\n");
  using User = std::function<void(CDataDlg&)>;
  auto click = [](CDataDlg& dlg) {
    QTest::mouseClick(dlg.ControlAs<QPushButton>(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  };
  auto slowClick = [](CDataDlg& dlg) {
    QTest::mousePress(dlg.ControlAs<QPushButton>(1), Qt::LeftButton);
    QCoreApplication::processEvents();  // what runs between press and release
    QCoreApplication::processEvents();
    QTest::mouseRelease(dlg.ControlAs<QPushButton>(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  };
  struct Case {
    const char* what;
    const char* ref;  // on the record when the screen opens
    int keepAnswer;
    User user;
    std::vector<int> boxes;
    const char* focus;  // the field left with the focus; null: the screen closed
  } cases[] = {
      {"a click", "", kButtonOk, [&](CDataDlg& d) { Type(d, "REF", "ONFILE"); click(d); }, {kMsgCodeOnFile}, "REF"},
      {"a slow click", "", kButtonOk, [&](CDataDlg& d) { Type(d, "REF", "ONFILE"); slowClick(d); },
       {kMsgCodeOnFile}, "REF"},
      {"a second click", "", kButtonOk, [&](CDataDlg& d) { Type(d, "REF", "ONFILE"); click(d); click(d); },
       {kMsgCodeOnFile, kMsgCodeOnFile}, "REF"},
      {"Tab again on the refused value", "", kButtonCancel,
       [&](CDataDlg& d) { Type(d, "NAME", "ASK"); click(d); Key(d, Qt::Key_Tab); }, {kMsgKeepName, kMsgKeepName},
       "NAME"},
      {"a question declined", "", kButtonCancel, [&](CDataDlg& d) { Type(d, "NAME", "ASK"); click(d); },
       {kMsgKeepName}, "NAME"},
      {"a question declined, slow click", "", kButtonCancel,
       [&](CDataDlg& d) { Type(d, "NAME", "ASK"); slowClick(d); }, {kMsgKeepName}, "NAME"},
      {"a question answered, the next field refused", "ONFILE", kButtonOk,
       [&](CDataDlg& d) { Type(d, "NAME", "ASK"); click(d); }, {kMsgKeepName, kMsgCodeOnFile}, "REF"},
      {"changed after the refusal", "", kButtonOk,
       [&](CDataDlg& d) { Type(d, "REF", "ONFILE"); click(d); Type(d, "REF", "FREE"); click(d); },
       {kMsgCodeOnFile}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.numbers.clear();
    boxes.answers = {{kMsgKeepName, c.keepAnswer}};
    f4assign(d4field(form->table, "NAME"), "Old name");
    f4assign(d4field(form->table, "REF"), c.ref);
    std::vector<int> shown;
    bool open = false;
    QWidget* focus = nullptr;
    QWidget* expected = nullptr;
    const int answer = Run(
        "TSTFIX",
        [&](CDataDlg& dlg) {
          QCoreApplication::sendPostedEvents();  // the rows the layout shows late
          c.user(dlg);
          shown = boxes.numbers;
          open = dlg.isVisible();
          // Back from a box, once the sub-screen is active again.
          if (open) QTest::qWaitForWindowActive(&dlg, 1000);
          focus = QApplication::focusWidget();
          if (c.focus != nullptr) expected = Edit(dlg, c.focus);
          if (open) QTest::mouseClick(dlg.ControlAs<QPushButton>(2), Qt::LeftButton);
        },
        nullptr, kOnFileCallbacks);
    EXPECT_EQ(shown, c.boxes);
    if (c.focus != nullptr) {
      EXPECT_TRUE(open);
      EXPECT_EQ(focus, expected);
      EXPECT_EQ(answer, 2);
    } else {
      EXPECT_EQ(answer, 1);
      EXPECT_EQ(Stored("REF"), "FREE");
    }
  }
}

// A view-only sub-screen: no Cancel, every field read-only, OK closes it.
TEST_F(SubScreenTest, ViewOnlyOffersOnlyOk) {
  QTimer::singleShot(0, [this] {
    CDataDlg* dlg = OpenSubScreen(*form);
    ASSERT_NE(dlg, nullptr);
    QPointer<CDataDlg> guard(dlg);
    QTimer::singleShot(3000, [guard] {
      if (!guard.isNull() && guard->isVisible()) guard->done(2);
    });
    EXPECT_TRUE(dlg->Control(2)->isHidden());
    CFieldEdit* name = Edit(*dlg, "NAME");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->isReadOnly());
    QTest::keyClicks(name, "Typed");
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
  });
  EXPECT_EQ(RunSubScreen(*form, "TSTSUB", 0, nullptr, 0, nullptr, nullptr, 1), 1);
  EXPECT_EQ(Stored("NAME"), "Old name");
}

// OK with a value its check completes: the dialog stays open on the next
// field so that the user sees the completed value; a second OK closes it.
// A name with an extension of its own is read as given.
int CompleteName(CallbackCall& call) {
  if (TrimmedRight(*call.text) == "a") *call.text = "Alpha";
  return 1;
}
const CallbackEntry kCompleteCallbacks[] = {{"v_complete", &CompleteName}, {nullptr, nullptr}};

TEST_F(SubScreenTest, OkWithARewrittenValueStopsAtTheNextField) {
  Write("TSTDONE.SCN", "[Field]\nNAME,,,1,,,v_complete,,,Name\nAMOUNT,,,2,,,,,,Amount\n");
  bool stayed = false;
  std::string shown;
  const int answer = Run(
      "TSTDONE.SCN",
      [&](CDataDlg& dlg) {
        Type(dlg, "NAME", "a");
        QTest::mouseClick(dlg.ControlAs<QPushButton>(1), Qt::LeftButton);
        QCoreApplication::processEvents();
        stayed = dlg.isVisible();
        shown = Edit(dlg, "NAME")->GetWindowText();
        EXPECT_EQ(QApplication::focusWidget(), Edit(dlg, "AMOUNT"));
        QTest::mouseClick(dlg.ControlAs<QPushButton>(1), Qt::LeftButton);
      },
      nullptr, kCompleteCallbacks);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(shown.substr(0, 5), "Alpha");
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(Stored("NAME"), "Alpha");
}

// A field typed again after it was once checked, then OK clicked without
// leaving it: OK takes what it shows now, however the field was reached.
TEST_F(SubScreenTest, OkTakesAFieldTypedAgainAfterItsFirstCheck) {
  Write("TSTAGAIN.G", "[Field]\nNAME,,,1,,,,,,Name\nREF,,,1,,,,,,Ref\nAMOUNT,,,2,,,,,,Amount\n");
  using Back = std::function<void(CDataDlg&)>;
  const struct {
    const char* what;
    Back back;  // from REF to NAME
  } cases[] = {
      {"a click", [](CDataDlg& d) { QTest::mouseClick(Edit(d, "NAME"), Qt::LeftButton); }},
      {"Shift+Tab", [](CDataDlg& d) { Key(d, Qt::Key_Backtab, Qt::ShiftModifier); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f4assign(d4field(form->table, "NAME"), "Old name");
    f4assign(d4field(form->table, "REF"), "");
    const int answer = Run("TSTAGAIN", [&](CDataDlg& dlg) {
      Type(dlg, "NAME", "First");
      Key(dlg, Qt::Key_Tab);
      Type(dlg, "REF", "R1");
      c.back(dlg);
      QCoreApplication::processEvents();
      CFieldEdit* name = Edit(dlg, "NAME");
      name->selectAll();
      QTest::keyClicks(name, "Second");
      QTest::mouseClick(dlg.ControlAs<QPushButton>(1), Qt::LeftButton);
    });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(Stored("NAME"), "Second");
    EXPECT_EQ(Stored("REF"), "R1");
  }
}

// A field whose entry check refuses it is passed: the focus goes on to the
// next field.
int NoEntry(CallbackCall&) { return 0; }
const CallbackEntry kNoEntryCallbacks[] = {{"e_never", &NoEntry}, {nullptr, nullptr}};

TEST_F(SubScreenTest, AFieldItsEntryCheckRefusesIsPassed) {
  Write("TSTSKIP.G", "[Field]\nNAME,,,1,,,,,,Name\nREF,,,1,,,,e_never,,Ref\nAMOUNT,,,2,,,,,,Amount\n");
  QWidget* landed = nullptr;
  CFieldEdit* amount = nullptr;
  const int answer = Run(
      "TSTSKIP",
      [&](CDataDlg& dlg) {
        Type(dlg, "NAME", "Named");
        Key(dlg, Qt::Key_Tab);
        QCoreApplication::processEvents();
        landed = QApplication::focusWidget();
        amount = Edit(dlg, "AMOUNT");
        Key(dlg, Qt::Key_Escape);
      },
      nullptr, kNoEntryCallbacks);
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(landed, amount);
}

// The active sub-screen shows its form's module and the prompt of the field
// being entered; while another window is active no field is checked.
TEST_F(SubScreenTest, ActivationModuleAndPromptTexts) {
  std::string module, prompt;
  int checksAway = -1, checksBack = -1;
  const int answer = Run("TSTSUB", [&](CDataDlg& dlg) {
    module = boxes.module;
    Edit(dlg, "NAME")->setFocus();
    QCoreApplication::processEvents();
    prompt = boxes.status;
    QApplication::setActiveWindow(form.get());
    QCoreApplication::processEvents();
    checksAway = form->checksEnabled;
    QApplication::setActiveWindow(&dlg);
    QCoreApplication::processEvents();
    checksBack = form->checksEnabled;
    Key(dlg, Qt::Key_Escape);
  });
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(module, "ISTST");
  EXPECT_EQ(prompt, "Name");
  EXPECT_EQ(checksAway, 0);
  EXPECT_EQ(checksBack, 1);
}

}  // namespace

#include <QLabel>

#include "forms/recinfo_qt.h"

namespace {

TEST_F(SubScreenTest, TabAndCtrlIInBrowseShowTheRecordInformation) {
  form->RecordCancel();
  ASSERT_EQ(form->GetMode(), 0);
  for (auto [key, mods] : {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers()}, {Qt::Key_I, Qt::ControlModifier}}) {
    std::string shown;
    bool opened = false;
    QTimer::singleShot(50, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = qobject_cast<CRecInfoDlg*>(w); dlg && dlg->isVisible()) {
          opened = true;
          shown = (dlg->ControlAs<QLabel>(28429)->text() + "|" + dlg->ControlAs<QLabel>(28432)->text() + "|" +
                   dlg->ControlAs<QLabel>(28441)->text() + "|" + dlg->ControlAs<QLabel>(28442)->text())
                      .toStdString();
          dlg->done(1);
        }
    });
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(target, key, mods);
    for (int i = 0; i < 20 && !opened; ++i) QTest::qWait(10);
    EXPECT_TRUE(opened);
    EXPECT_EQ(shown, "TSTITEM|TSTITEM|1|1");
  }
}

// One field list for several layouts: a template styled "placedonly"
// shows (and checks) only the fields it places; without the style the rest
// join in a plain layout.
TEST_F(SubScreenTest, APlacedOnlyTemplateShowsOnlyWhatItPlaces) {
  struct Kept {
    const ResourceSet* set = &UiResources();
    ~Kept() { SetActiveResources(set); }
  } kept;
  Write("TSTTPL.G", "[General]\n[Field]\nNAME,,,1,,,,,,Name\nAMOUNT,,,1,,,,,,Amount\n");
  for (bool only : {true, false}) {
    SCOPED_TRACE(only ? "placed fields only" : "every field");
    static ResourceSet dialogs[2];
    ResourceSet& set = dialogs[only ? 1 : 0];
    set.Parse(ResourceKind::Dialogs,
              std::string("dialog 9002\n size 200 60\n") + (only ? " style popup caption placedonly\n" : "") +
                  "  static 1001 \"NAME\" 10 8 120 12 tabstop\n"
                  "  button 1 \"OK\" 10 40 40 14 tabstop default\n"
                  "  button 2 \"Cancel\" 60 40 40 14 tabstop\n"
                  "end\n",
              "dialogs.txt");
    ASSERT_TRUE(set.Errors().empty()) << set.Errors()[0].Text();
    SetActiveResources(&set);
    bool name = false, amount = false;
    const int answer = Run(
        "TSTTPL",
        [&](CDataDlg& dlg) {
          name = dlg.findChild<QWidget*>("NAME") != nullptr;
          amount = dlg.findChild<QWidget*>("AMOUNT") != nullptr;
          dlg.done(2);
        },
        nullptr, nullptr, 9002);
    EXPECT_EQ(answer, 2);
    EXPECT_TRUE(name);
    EXPECT_EQ(amount, !only);
  }
}

}  // namespace
