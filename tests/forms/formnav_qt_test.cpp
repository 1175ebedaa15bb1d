// The browse commands of a form in its module frame: moves within a key
// range by toolbar and keys, the seek by key, the browse list and the
// inquiry through scripted stand-ins of their dialogs, and the command
// states that drive the toolbar and refuse a command however it is sent.
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <gtest/gtest.h>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "forms/callbacks.h"
#include "forms/fieldedit_qt.h"
#include "forms/moduleframe_qt.h"
#include "forms/nav_fixture.h"
#include "shell/resources_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/supervisor.h"
#include "support/tempdir.h"

namespace {

class ScriptedBoxes : public qvtest::ModalBoxes {
 public:
  ScriptedBoxes() { answers = {{1313, kButtonOk}}; }
};

class NavForm : public CDataForm {
 public:
  explicit NavForm(const std::string& data) {
    formDb.moduleCode = "ISTST";
    table = d4open(&formDb.cb4, (data + "/TSTNAV").c_str());
    i4open(table, nullptr);
    currentTable = table;
    currentTag = d4tag(table, "CODE");
    SetKeyField(d4field(table, "CODE"));
  }
  void OnPrintCommand(int command) override { prints.push_back(command); }
  DATA4* table = nullptr;
  std::vector<int> prints;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FormNavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    ASSERT_TRUE(install.ok());
    SetMessagePresenter(&boxes);
    SetLanguageDir(lang.path().c_str());
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    ASSERT_TRUE(navtest::WriteNavFixture(lang.path(), install.data(), {{"BB1", "Bolt", "9"}, {"AR2", "Nut", "7"}, {"AA1", "Axle", "1"}, {"AR3", "Gear", "2"}, {"AR1", "Pin", "8"}}));
    const std::string thai = std::string(QV_SOURCE_DIR) + "/resources/ui/THAI/";
    resources.Parse(ResourceKind::Accelerators, ReadFile(thai + "accelerators.txt"), "accelerators.txt");
    resources.Parse(ResourceKind::Strings, ReadFile(thai + "strings-commands.txt"), "strings-commands.txt");
    ASSERT_TRUE(resources.Errors().empty());
    SetActiveResources(&resources);
  }
  void TearDown() override {
    frame.reset();
    SetBrowseListRunner(nullptr);
    SetInquiryPrompt(nullptr);
    SetActiveResources(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
  }

  NavForm* Open(const char* low = nullptr, const char* high = nullptr, const int* buttons = kRecordToolbar,
               int buttonCount = kRecordToolbarCount) {
    frame = std::make_unique<CModuleFrame>();
    auto* form = new NavForm(install.data());
    EXPECT_TRUE(form->FirstUpdate());
    static const CallbackEntry none[] = {{nullptr, nullptr}};
    EXPECT_EQ(form->LoadScreen("TSTNAV", none, low, high), 2);
    frame->Create(form, buttons, buttonCount);
    frame->resize(700, 400);
    frame->show();
    QApplication::setActiveWindow(frame.get());
    form->setFocus();
    QCoreApplication::processEvents();
    return form;
  }
  void Click(int command) {
    frame->UpdateButtons();
    QToolButton* button = frame->ToolBar()->Button(command);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : frame->Form();
    QTest::keyClick(to, key, mods);
    Settle();
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  static std::string Code(NavForm* f) {
    if (f->IsNoRecord()) return "-";
    std::string s = f4str(d4field(f->table, "CODE"));
    return s.substr(0, s.find(' '));
  }
  // What the control shows, not only where the table is.
  static std::string Shown(NavForm* f) {
    std::string s = qobject_cast<CFieldEdit*>(f->FindField("CODE")->control)->GetWindowText();
    return s.substr(0, s.find(' '));
  }

  qvtest::Installation install;
  qvtest::TempDir lang;
  ScriptedBoxes boxes;
  ResourceSet resources;
  std::unique_ptr<CModuleFrame> frame;
};

TEST_F(FormNavTest, MovesStayInTheKeyRangeByToolbarAndKeys) {
  NavForm* form = Open("AR", "AR");
  EXPECT_EQ(Code(form), "AR1");
  struct Step {
    int command;  // 0: the key below
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* code;
  } steps[] = {
      {kCmdNext, Qt::Key_unknown, {}, "AR2"},
      {kCmdNext, Qt::Key_unknown, {}, "AR3"},
      {kCmdNext, Qt::Key_unknown, {}, "AR3"},  // next on the last stays
      {kCmdPrevious, Qt::Key_unknown, {}, "AR2"},
      {kCmdFirst, Qt::Key_unknown, {}, "AR1"},
      {kCmdPrevious, Qt::Key_unknown, {}, "AR1"},
      {kCmdLast, Qt::Key_unknown, {}, "AR3"},
      {0, Qt::Key_Home, Qt::ControlModifier, "AR1"},
      {0, Qt::Key_PageDown, Qt::NoModifier, "AR2"},
      {0, Qt::Key_B, Qt::AltModifier, "AR3"},
      {0, Qt::Key_PageUp, Qt::NoModifier, "AR2"},
      {0, Qt::Key_T, Qt::AltModifier, "AR1"},
      {0, Qt::Key_End, Qt::ControlModifier, "AR3"},
  };
  for (const Step& s : steps) {
    if (s.command != 0) {
      Click(s.command);
    } else {
      form->FindField("CODE")->control->setFocus();
      Key(s.key, s.mods);
    }
    EXPECT_EQ(Code(form), s.code) << s.command << " " << s.key;
    EXPECT_EQ(Shown(form), s.code);
  }
  EXPECT_EQ(form->table->pFilter, nullptr);
}

TEST_F(FormNavTest, SeekByKeyAsksForTheFollowingRecordAndRefusesOutsideTheRange) {
  NavForm* form = Open("AR", "AR");
  struct Case {
    const char* key;
    int answer1633;  // 0: not asked
    const char* code;
    std::vector<int> boxes;
  } cases[] = {
      {"AR2", 0, "AR2", {}},
      {"AR15", kButtonOk, "AR2", {1633}},       // absent: OK shows the following record
      {"AR25", kButtonCancel, "AR2", {1633}},   // Cancel keeps the record shown
      {"AS", 0, "AR2", {1031}},                 // the following record is outside the range
      {"ZZZ", 0, "AR2", {1031}},                // past the end
  };
  form->SeekRecord("AR1");
  for (const Case& c : cases) {
    form->SeekRecord("AR2");
    boxes.numbers.clear();
    if (c.answer1633 != 0) boxes.answers[1633] = c.answer1633;
    form->SeekRecord(c.key);
    EXPECT_EQ(Code(form), c.code) << c.key;
    EXPECT_EQ(Shown(form), c.code) << c.key;
    EXPECT_EQ(boxes.numbers, c.boxes) << c.key;
  }
  boxes.answers[1633] = kButtonOk;
  form->SeekRecord("AR25");
  EXPECT_EQ(Code(form), "AR3");
}

TEST_F(FormNavTest, BrowseListAndInquiryThroughTheirDialogs) {
  NavForm* form = Open();
  Click(kCmdFirst);
  ASSERT_EQ(Code(form), "AA1");

  // The list stand-in: notes the records it would list, then picks by name
  // with the second key, or cancels after moving the table.
  std::vector<std::string> listed;
  std::string pick;
  int runs = 0;
  SetBrowseListRunner([&](CDataForm&, LookupDesc& list, bool) {
    ++runs;
    DATA4* t = *list.table;
    listed.clear();
    for (int rc = GoTopDbf(t); rc == 0 && !d4eof(t); rc = SkipDbf(t, 1)) {
      std::string c = f4str(d4field(t, "CODE"));
      listed.push_back(c.substr(0, c.find(' ')));
    }
    list.keys->activeKey != nullptr ? *list.keys->activeKey = 2 : list.keys->ownActiveKey = 2;
    if (pick.empty()) {
      d4top(t);
      return 0;
    }
    d4seek(t, pick.c_str());
    d4tagSelect(t, d4tag(t, "CODE"));
    return 1;
  });
  pick = "AR3";
  Key(Qt::Key_L, Qt::AltModifier);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Code(form), "AR3");
  EXPECT_EQ(Shown(form), "AR3");
  EXPECT_EQ(form->currentTag, d4tag(form->table, "NAME"));  // the key the list ended on
  form->SelectTag(d4tag(form->table, "CODE"));
  EXPECT_EQ(form->activeKey, 1);
  pick.clear();
  Key(Qt::Key_L, Qt::AltModifier);
  EXPECT_EQ(Code(form), "AR3");  // Cancel: back where the table was

  // The inquiry: a logical condition lists only the records it holds for;
  // numeric or broken ones open no list and say so.
  std::string typed;
  std::vector<std::string> offered;
  SetInquiryPrompt([&](std::string& expression) {
    offered.push_back(expression);
    expression = typed;
    return true;
  });
  struct Case {
    const char* condition;
    bool listOpened;
    std::vector<std::string> listed;
    std::vector<int> boxes;
  } cases[] = {
      {"AMT > 5", true, {"AR1", "AR2", "BB1"}, {}},
      {"AMT + 1", false, {}, {9125}},
      {"AMT >", false, {}, {9125}},
      {"", true, {"AA1", "AR1", "AR2", "AR3", "BB1"}, {}},
  };
  for (const Case& c : cases) {
    typed = c.condition;
    runs = 0;
    listed.clear();
    boxes.numbers.clear();
    pick = c.listOpened ? "AR1" : "";
    form->SelectTag(d4tag(form->table, "CODE"));
    Key(Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(runs, c.listOpened ? 1 : 0) << c.condition;
    EXPECT_EQ(listed, c.listed) << c.condition;
    EXPECT_EQ(boxes.numbers, c.boxes) << c.condition;
    EXPECT_EQ(form->table->pFilter, nullptr) << c.condition;
    EXPECT_EQ(form->inquiryExpression, c.condition);
    if (c.listOpened) {
      EXPECT_EQ(Code(form), "AR1") << c.condition;
    }
  }
  EXPECT_EQ(offered.back(), "AMT >");  // the last condition is offered again
}

TEST_F(FormNavTest, CommandStatesByModeAndRightsDriveTheToolbarAndRefuseCommands) {
  // Each user's one rights line for the whole system leaves out (N) the
  // right the case is about; the form takes his rights as it opens.
  qvtest::UserSession session;
  std::set<std::string> added;
  auto logIn = [&](const char* user, const char* letters) -> NavForm* {
    if (added.insert(user).second)
      qvtest::LogInWithRights(user, letters);
    else
      qvtest::LogInUser(user);
    NavForm* form = Open();
    Click(kCmdFirst);
    return form;
  };
  const int all[] = {kCmdAdd, kCmdEdit, kCmdDelete, kCmdSave, kCmdFirst, kCmdNext, kCmdBrowseList,
                     kCmdInquiry, kCmdCancelDocument, kCmdPrint};
  struct Case {
    int mode;
    const char* user;
    const char* letters;  // access, add, edit, delete, print, cancel, approve
    bool record;
    std::vector<int> enabled;
  } cases[] = {
      {0, "ALL", "YYYYYYY", true, {kCmdAdd, kCmdEdit, kCmdDelete, kCmdFirst, kCmdNext, kCmdBrowseList, kCmdInquiry,
                                   kCmdCancelDocument, kCmdPrint}},
      {0, "ALL", "YYYYYYY", false, {kCmdAdd}},
      {0, "NOPRINT", "YYYYNYY", true, {kCmdAdd, kCmdEdit, kCmdDelete, kCmdFirst, kCmdNext, kCmdBrowseList,
                                       kCmdInquiry, kCmdCancelDocument}},
      {0, "NOCANCEL", "YYYYYNY", true, {kCmdAdd, kCmdEdit, kCmdDelete, kCmdFirst, kCmdNext, kCmdBrowseList,
                                        kCmdInquiry, kCmdPrint}},
      {0, "NOADD", "YNYYYYY", true, {kCmdEdit, kCmdDelete, kCmdFirst, kCmdNext, kCmdBrowseList, kCmdInquiry,
                                     kCmdCancelDocument, kCmdPrint}},
      {1, "ALL", "YYYYYYY", true, {kCmdAdd, kCmdSave}},
      {2, "ALL", "YYYYYYY", true, {kCmdEdit, kCmdSave}},
      {2, "NOEDIT", "YYNYYYY", true, {kCmdSave}},
      {3, "ALL", "YYYYYYY", true, {kCmdDelete}},
      {4, "ALL", "YYYYYYY", true, {kCmdSave}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + " user " + c.user + " record " +
                 (c.record ? "yes" : "no"));
    NavForm* form = logIn(c.user, c.letters);
    const long rec = d4recNo(form->table);
    form->SetMode(c.mode);
    d4go(form->table, c.record ? rec : 0);
    std::vector<int> enabled;
    for (int command : all)
      if (form->CommandEnabled(command)) enabled.push_back(command);
    EXPECT_EQ(enabled, c.enabled);
    frame->UpdateButtons();
    for (int command : {kCmdAdd, kCmdEdit, kCmdSave, kCmdFirst})
      EXPECT_EQ(frame->ToolBar()->Button(command)->isEnabled(), form->CommandEnabled(command)) << command;
    EXPECT_EQ(frame->ToolBar()->Button(kCmdAdd)->isChecked(), c.mode == 1);
    EXPECT_EQ(frame->ToolBar()->Button(kCmdEdit)->isChecked(), c.mode == 2);
  }

  // Off, the same commands do nothing however they come: from the frame
  // (toolbar, accelerators), posted, or by key.
  NavForm* form = logIn("ALL", "YYYYYYY");
  form->SetMode(2);
  const std::string before = Code(form);
  frame->OnFrameCommand(kCmdNext);
  frame->OnFrameCommand(kCmdLast);
  form->PostCommand(kCmdFirst);
  form->PostCommand(kCmdPrint);
  Settle();
  EXPECT_EQ(Code(form), before);
  EXPECT_TRUE(form->prints.empty());
  form->SetMode(0);
  // A user without the print right is told so and nothing prints.
  boxes.numbers.clear();
  form = logIn("NOPRINT", "YYYYNYY");
  form->PostCommand(kCmdPrint);
  Settle();
  EXPECT_TRUE(form->prints.empty());
  EXPECT_EQ(boxes.numbers, std::vector<int>{1023});  // a right of 0 says so
  form = logIn("ALL", "YYYYYYY");
  form->PostCommand(kCmdPrint);
  Settle();
  EXPECT_EQ(form->prints, std::vector<int>{kCmdPrintFirst});

  // A right of 0 is never passed by a key: Alt+D says so and deletes nothing.
  boxes.numbers.clear();
  form = logIn("NODELETE", "YYYNYYY");
  form->setFocus();
  Key(Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{1022});
  EXPECT_FALSE(d4deleted(form->table));

  // No record shown: the moves are off.
  d4go(form->table, 0);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Code(form), "-");
}

// The Print menu (Alt+Shift+P, 53538) drops the Print button's menu down in
// browse; its entry goes to the frame's owner. Outside browse nothing shows.
TEST_F(FormNavTest, PrintMenuDropsTheButtonsMenuInBrowseOnly) {
  resources.Parse(ResourceKind::Menus,
                  "menu 7800\n popup \"Print\"\n  item 53592 \"Document\"\n  item 53593 \"Labels\"\n end\nend\n",
                  "menus.txt");
  ASSERT_TRUE(resources.Errors().empty());
  // The built-in set is installed first, so that the menu is read from this one.
  UiResources();
  SetActiveResources(&resources);
  static const int buttons[] = {kCmdAdd, kCmdEdit, kCmdSave, kCmdFirst, kCmdPrint};
  NavForm* form = Open(nullptr, nullptr, buttons, static_cast<int>(std::size(buttons)));
  std::vector<int> chosen;
  frame->ToolBar()->AddDropDown([&](int command) { chosen.push_back(command); }, kCmdPrint, 7800);
  QStringList items;
  bool shown = false;
  QObject timers;  // no pick outlives the test
  auto pickSecond = [&] {
    QTimer::singleShot(50, &timers, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      if (menu->actions().size() < 2) {
        ADD_FAILURE() << "menu of " << menu->actions().size();
        menu->close();
        return;
      }
      shown = true;
      items.clear();
      for (QAction* a : menu->actions()) items << a->text();
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(menu->actions()[1]).center());
    });
  };
  pickSecond();
  Key(Qt::Key_P, Qt::AltModifier | Qt::ShiftModifier);
  Settle();
  EXPECT_TRUE(shown);
  EXPECT_EQ(items, (QStringList{"Document", "Labels"}));
  EXPECT_EQ(chosen, std::vector<int>{53593});

  shown = false;
  form->SetMode(2);
  pickSecond();
  Key(Qt::Key_P, Qt::AltModifier | Qt::ShiftModifier);
  QTest::qWait(100);
  EXPECT_FALSE(shown);
  EXPECT_EQ(chosen.size(), 1u);
  form->SetMode(0);
}

}  // namespace
