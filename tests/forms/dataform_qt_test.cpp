// The data form driven as a user would: a module form on a small table of
// the demo company, keys typed into its controls, boxes answered by script.
#include "forms/dataform_qt.h"

#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <cctype>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <QTimer>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <sys/resource.h>
#include <gtest/gtest.h>

#include "base/messages.h"
#include "base/postedcommands.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "data/recordlock.h"
#include "engine/date4.h"
#include "forms/dateedit.h"
#include "forms/fieldedit_qt.h"
#include "forms/inplace_qt.h"
#include "forms/linklabel_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "support/boxes.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/supervisor.h"
#include "support/tempdir.h"
#include "support/modalboxes_qt.h"

namespace {

// Answers every box with its default button unless a message's answer is
// set; OK for the delete question, as a user deleting on purpose.
class ScriptedBoxes : public qvtest::ModalBoxes {
 public:
  int decide(const MessageBoxRequest& r) override {
    numbers.push_back(r.number);
    texts.push_back(r.text);
    captions.push_back(r.caption);
    if (auto it = answers.find(r.number); it != answers.end()) return it->second;
    return r.buttons.empty() ? 0 : r.buttons[r.defaultButton < 0 ? 0 : r.defaultButton];
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  void dropPendingSave() override { DropPendingSave(); }
  void clear() {
    numbers.clear();
    texts.clear();
    captions.clear();
  }
  std::vector<int> numbers;
  std::vector<std::string> texts;
  std::vector<std::string> captions;
  std::map<int, int> answers{{1313, kButtonOk}};
};

// Gives up at once, as a user pressing Cancel in the lock-wait window.
using CancelLockWait = qvtest::NoLockWait;

// Refuses a name beginning with 'X'.
int NoXName(CallbackCall& call) {
  if (!call.text->empty() && (*call.text)[0] == 'X') {
    ShowMessage(0, 601, "X");
    return 0;
  }
  return 1;
}
// A select list that picks "PICKED".
int PickList(CallbackCall& call) {
  *call.text = "PICKED";
  return 1;
}
// An entry check that never lets the field be entered.
int NeverEnter(CallbackCall&) { return 0; }
// Rewrites the typed text in capitals.
int Upper(CallbackCall& call) {
  for (char& c : *call.text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return 1;
}
// Refuses a check box being checked.
int NoFlag(CallbackCall& call) { return call.text->empty() || (*call.text)[0] != 'Y' ? 1 : 0; }
const CallbackEntry kTestCallbacks[] = {{"v_noxname", &NoXName}, {"sl_pick", &PickList}, {"e_never", &NeverEnter},
                                        {"v_upper", &Upper},      {"v_noflag", &NoFlag},  {nullptr, nullptr}};

class ItemForm : public CDataForm {
 public:
  explicit ItemForm(const std::string& data) {
    formDb.moduleCode = "ISTST";
    table = d4open(&formDb.cb4, (data + "/TSTITEM").c_str());
    i4open(table, nullptr);
    currentTable = table;
    SetKeyField(d4field(table, "CODE"));
  }
  void OpenSelectList(FieldDesc& desc, int key) override { selectLists.push_back(desc.name + ":" + std::to_string(key)); }
  void OnParamEsc() override { ++paramEscs; }
  void OnRecordInfo() override { ++recordInfos; }
  int OnEdit() override {
    ++edits;
    return CDataForm::OnEdit();
  }
  int edits = 0;
  DATA4* table = nullptr;
  int paramEscs = 0;
  int recordInfos = 0;
  std::vector<std::string> selectLists;
};

class DataFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    ASSERT_TRUE(install.ok());
    SetMessagePresenter(&boxes);
    SetLockWaitPresenter(&cancelWait);
    SetLanguageDir(lang.path().c_str());
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    std::ofstream(lang.file("TSTITEM.SCN"), std::ios::binary)
        << "[General]\nConfirmToSave=N\nContinueAddRecord=N\n[Field]\n"
           "CODE,,,1,,,,,,Code\nNAME,,,1,,,v_noxname,,,Name\nDATE,,,1,,,,,,Date\nAMOUNT,,,1,,,,,,Amount\n"
           "REF,,,1,,,,,!!-999,Ref\n";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    static const FIELD4INFO fields[] = {{"CODE", 'C', 6, 0, 0},
                                        {"NAME", 'C', 20, 0, 0},
                                        {"DATE", 'D', 8, 0, 0},
                                        {"AMOUNT", 'N', 12, 2, 0},
                                        {"KIND", 'C', 1, 0, 0},
                                        {"PAYBY", 'C', 1, 0, 0},
                                        {"REF", 'C', 6, 0, 0},
                                        {"RATE", 'B', 8, 2, 0},
                                        {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = d4create(&cb, (install.data() + "/TSTITEM").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    d4close(d);
    code4initUndo(&cb);
  }
  void TearDown() override {
    SetLockWaitPresenter(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
    SetDateEditEra(false);
    SetActiveResources(nullptr);
  }

  std::unique_ptr<ItemForm> OpenForm(const char* screen = "TSTITEM", int count = 5) {
    auto form = std::make_unique<ItemForm>(install.data());
    EXPECT_TRUE(form->FirstUpdate());
    EXPECT_EQ(form->LoadScreen(screen, kTestCallbacks), count);
    form->show();
    QApplication::setActiveWindow(form.get());
    return form;
  }
  static CFieldEdit* Edit(CDataForm& f, const char* name) {
    return qobject_cast<CFieldEdit*>(f.FindField(name)->control);
  }
  static void Type(CDataForm& f, const char* name, const char* text) {
    CFieldEdit* e = Edit(f, name);
    e->setFocus();
    QCoreApplication::processEvents();
    e->selectAll();
    QTest::keyClicks(e, text);
    QCoreApplication::processEvents();
  }
  static void Key(CDataForm& f, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f, key, mods);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  // Entries of the activity log for the test module, by message number.
  std::vector<int> LogEvents() {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    std::vector<int> out;
    if (DATA4* log = d4open(&cb, (install.secure() + "/ISLOG").c_str())) {
      FIELD4* mod = d4field(log, "MODULE");
      FIELD4* ev = d4field(log, "EVENT");
      for (int rc = d4top(log); rc == 0 && !d4eof(log); rc = d4skip(log, 1))
        if (mod && ev && std::string(f4str(mod)).rfind("ISTST", 0) == 0) out.push_back(atoi(f4str(ev)));
      d4close(log);
    }
    code4initUndo(&cb);
    return out;
  }
  static std::string Str(DATA4* d, const char* f) {
    std::string s = f4str(d4field(d, f));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  void WriteScreen(const std::string& name, const std::string& text) {
    std::ofstream(lang.file(name), std::ios::binary) << text;
  }
  // Dialog templates as the active resources; the set outlives the test.
  static void UseDialogs(const std::string& text) {
    static std::vector<std::unique_ptr<ResourceSet>> sets;
    sets.push_back(std::make_unique<ResourceSet>());
    sets.back()->Parse(ResourceKind::Dialogs, text, "dialogs.txt");
    ASSERT_TRUE(sets.back()->Errors().empty());
    SetActiveResources(sets.back().get());
  }
  static QRect Units(CDataForm& f, int x, int y, int w, int h) {
    return DialogUnitsToPixels(QRect(x, y, w, h), BaseUnitsOf(f.font()));
  }

  qvtest::Installation install;
  qvtest::TempDir lang;
  ScriptedBoxes boxes;
  CancelLockWait cancelWait;
};

TEST_F(DataFormTest, AddEditCancelDeleteAsTyped) {
  // A clerk whose adds, edits and deletes are logged.
  qvtest::UserSession session;
  qvtest::LogInWithRights("CLERK", "YLLLYYY");
  auto form = OpenForm();
  form->RecordAdd();
  ASSERT_EQ(form->GetMode(), 1);
  Type(*form, "CODE", "A1");
  Type(*form, "NAME", "Widget");
  Type(*form, "DATE", "15032024");
  Type(*form, "AMOUNT", "1234.5");
  // The picture makes the letters capitals and puts in its own dash.
  Type(*form, "REF", "ab123");
  Key(*form, Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0);
  DATA4* t = form->table;
  ASSERT_EQ(d4recCount(t), 1);
  d4go(t, 1);
  EXPECT_EQ(Str(t, "CODE"), "A1");
  EXPECT_EQ(Str(t, "NAME"), "Widget");
  EXPECT_EQ(Str(t, "DATE"), "20240315");
  EXPECT_DOUBLE_EQ(f4double(d4field(t, "AMOUNT")), 1234.5);
  EXPECT_EQ(Str(t, "REF"), "AB-123");

  form->RecordEdit();
  ASSERT_EQ(form->GetMode(), 2);
  Type(*form, "NAME", "Gadget");
  // A two-digit year typed in the Buddhist era: 67 is 2567, stored 2024.
  SetBuddhistEra(1);
  SetDateEditEra(true);
  Type(*form, "DATE", "010167");
  Key(*form, Qt::Key_F9);
  SetDateEditEra(false);
  SetBuddhistEra(0);
  EXPECT_EQ(form->GetMode(), 0);
  d4go(t, 1);
  EXPECT_EQ(Str(t, "NAME"), "Gadget");
  EXPECT_EQ(Str(t, "DATE"), "20240101");

  // Esc throws the typing away and shows the stored values again.
  form->RecordEdit();
  Type(*form, "NAME", "Changed");
  Key(*form, Qt::Key_Escape);
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(Edit(*form, "NAME")->GetWindowText().substr(0, 7), "Gadget ");
  d4go(t, 1);
  EXPECT_EQ(Str(t, "NAME"), "Gadget");

  form->RecordDelete();
  EXPECT_EQ(form->GetMode(), 0);
  d4go(t, 1);
  EXPECT_TRUE(d4deleted(t));
  EXPECT_EQ(LogEvents(), (std::vector<int>{60, 61, 63}));
}

TEST_F(DataFormTest, RightByteOneAllowsWithoutLogging) {
  // A clerk whose rights line allows everything without logging it.
  qvtest::UserSession session;
  qvtest::LogInWithRights("CLERK", "YYYYYYY");
  auto form = OpenForm();
  form->RecordAdd();
  Type(*form, "CODE", "R1");
  Key(*form, Qt::Key_F9);
  ASSERT_EQ(d4recCount(form->table), 1);
  form->RecordEdit();
  ASSERT_EQ(form->GetMode(), 2);
  Type(*form, "NAME", "Logged?");
  Key(*form, Qt::Key_F9);
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "NAME"), "Logged?");
  form->RecordDelete();
  d4go(form->table, 1);
  EXPECT_TRUE(d4deleted(form->table));
  EXPECT_TRUE(LogEvents().empty());
}

TEST_F(DataFormTest, RightByteZeroRefusesWithItsMessage) {
  qvtest::UserSession session;
  {
    auto form = OpenForm();
    form->RecordAdd();
    Type(*form, "CODE", "Z1");
    Type(*form, "NAME", "Kept");
    Key(*form, Qt::Key_F9);
    ASSERT_EQ(d4recCount(form->table), 1);
  }
  const std::vector<int> logged = LogEvents();
  // Clerks whose rights line denies one right and logs the others.
  struct Case {
    const char* user;
    const char* letters;
    int message;
    void (CDataForm::*command)();
  } cases[] = {{"NOADD", "YNLLYYY", 1020, &CDataForm::RecordAdd},
               {"NOEDIT", "YLNLYYY", 1021, &CDataForm::RecordEdit},
               {"NODELETE", "YLLNYYY", 1022, &CDataForm::RecordDelete}};
  for (const Case& c : cases) {
    qvtest::LogInWithRights(c.user, c.letters);
    auto form = OpenForm();
    form->GoLast();
    boxes.clear();
    (form.get()->*c.command)();
    EXPECT_EQ(form->GetMode(), 0) << c.message;
    EXPECT_EQ(boxes.numbers, (std::vector<int>{c.message}));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("in ISTST."), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(d4recCount(form->table), 1);
    d4go(form->table, 1);
    EXPECT_FALSE(d4deleted(form->table));
    EXPECT_EQ(Str(form->table, "NAME"), "Kept");
    EXPECT_EQ(LogEvents(), logged);
  }
  // The other rights are untouched by a refusal.
  qvtest::LogInUser("NOADD");
  auto form = OpenForm();
  form->GoLast();
  form->RecordEdit();
  EXPECT_EQ(form->GetMode(), 2);
  form->RecordCancel();
}

TEST_F(DataFormTest, FormKeysRunTheCycleAndMove) {
  qvtest::UserSession session;
  auto form = OpenForm();
  for (const char* code : {"K1", "K2", "K3"}) {
    Key(*form, Qt::Key_A, Qt::AltModifier);
    ASSERT_EQ(form->GetMode(), 1) << code;
    Type(*form, "CODE", code);
    Key(*form, Qt::Key_F9);
    ASSERT_EQ(form->GetMode(), 0) << code;
  }
  ASSERT_EQ(d4recCount(form->table), 3);
  auto shown = [&] { return Edit(*form, "CODE")->GetWindowText().substr(0, 2); };
  struct Move {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* code;
  } moves[] = {{Qt::Key_Home, Qt::ControlModifier, "K1"}, {Qt::Key_PageDown, Qt::NoModifier, "K2"},
               {Qt::Key_PageDown, Qt::NoModifier, "K3"}, {Qt::Key_PageDown, Qt::NoModifier, "K3"},
               {Qt::Key_PageUp, Qt::NoModifier, "K2"},   {Qt::Key_T, Qt::AltModifier, "K1"},
               {Qt::Key_PageUp, Qt::NoModifier, "K1"},   {Qt::Key_End, Qt::ControlModifier, "K3"},
               {Qt::Key_Home, Qt::ControlModifier, "K1"}, {Qt::Key_B, Qt::AltModifier, "K3"}};
  for (const Move& m : moves) {
    Key(*form, m.key, m.mods);
    EXPECT_EQ(shown(), m.code) << m.key;
  }

  // Space shows what another user stored meanwhile.
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* other = d4open(&cb, (install.data() + "/TSTITEM").c_str());
    ASSERT_NE(other, nullptr);
    d4go(other, 3);
    f4assign(d4field(other, "NAME"), "Elsewhere");
    d4write(other, 3, 1);
    d4close(other);
    code4initUndo(&cb);
  }
  Key(*form, Qt::Key_Space);
  EXPECT_EQ(Edit(*form, "NAME")->GetWindowText().substr(0, 9), "Elsewhere");

  // Alt+E edits; Shift+Tab cannot leave the first field backwards.
  Key(*form, Qt::Key_E, Qt::AltModifier);
  ASSERT_EQ(form->GetMode(), 2);
  ASSERT_EQ(QApplication::focusWidget(), form->FindField("CODE")->control);
  Key(*form, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), form->FindField("CODE")->control);
  Key(*form, Qt::Key_Escape);
  EXPECT_EQ(form->GetMode(), 0);

  // Refusals by key, in the window of a clerk who may not add: each message
  // once, nothing started.
  {
    qvtest::LogInWithRights("NOADD", "YNYYYYY");
    auto clerkForm = OpenForm();
    clerkForm->GoLast();
    boxes.clear();
    clerkForm->editAllowed = 0;
    Key(*clerkForm, Qt::Key_E, Qt::AltModifier);
    clerkForm->editAllowed = 1;
    Key(*clerkForm, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(clerkForm->GetMode(), 0);
    EXPECT_EQ(boxes.numbers, (std::vector<int>{5639, 1020}));
    EXPECT_EQ(d4recCount(clerkForm->table), 3);
  }
  qvtest::LogOut();
  QApplication::setActiveWindow(form.get());
  form->activateWindow();
  QCoreApplication::processEvents();

  // Alt+D deletes the record shown.
  Key(*form, Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(form->GetMode(), 0);
  d4go(form->table, 3);
  EXPECT_TRUE(d4deleted(form->table));

  // Esc in parameter entry is the module's.
  form->SetMode(4);
  Edit(*form, "NAME")->setFocus();
  Key(*form, Qt::Key_Escape);
  EXPECT_EQ(form->paramEscs, 1);
}

TEST_F(DataFormTest, RefusingValidatorKeepsTheFocus) {
  auto form = OpenForm();
  form->RecordAdd();
  Type(*form, "CODE", "B1");
  Type(*form, "NAME", "Xenon");
  boxes.numbers.clear();
  Key(*form, Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 1);
  EXPECT_EQ(QApplication::focusWidget(), form->FindField("NAME")->control);
  EXPECT_FALSE(boxes.numbers.empty());
  EXPECT_EQ(d4recCount(form->table), 0);
}

// Typed as a user types, every key to the form's window: a day the
// calendar does not have is refused with its message; a number keeps to
// the digits its field holds, and one the field cannot store is refused
// naming the field.
TEST_F(DataFormTest, ImpossibleDatesAndNumbersTooLargeForTheirFieldAreRefusedWithTheirMessage) {
  auto form = OpenForm();
  QWindow* window = form->windowHandle();
  ASSERT_NE(window, nullptr);
  auto keys = [&](const char* text) {
    for (const char* c = text; *c != 0; ++c) QTest::keyClick(window, *c);
    QCoreApplication::processEvents();
  };
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(window, k, mods);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  };
  SetBuddhistEra(1);
  SetDateEditEra(true);
  QTest::keyClick(window, Qt::Key_A, Qt::AltModifier);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(form->GetMode(), 1);
  ASSERT_EQ(QApplication::focusWidget(), form->FindField("CODE")->control);
  keys("C1");
  key(Qt::Key_Tab);
  keys("Name");
  key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form->FindField("DATE")->control);
  boxes.clear();
  keys("310269");
  key(Qt::Key_Tab);
  ASSERT_EQ(boxes.numbers, std::vector<int>{kLibNoSuchDate});
  EXPECT_NE(boxes.texts[0].find("31/02/"), std::string::npos) << boxes.texts[0];
  EXPECT_EQ(QApplication::focusWidget(), form->FindField("DATE")->control);
  boxes.clear();
  keys("280269");
  key(Qt::Key_Tab);
  EXPECT_TRUE(boxes.numbers.empty());
  ASSERT_EQ(QApplication::focusWidget(), form->FindField("AMOUNT")->control);

  // AMOUNT is N 12.2: nine integer digits. The tenth is not taken in.
  keys("1234567890");
  EXPECT_EQ(Edit(*form, "AMOUNT")->GetWindowText().find('*'), std::string::npos);
  key(Qt::Key_Tab);
  EXPECT_TRUE(boxes.numbers.empty());
  EXPECT_LT(f4double(d4field(form->table, "AMOUNT")), 1e9);
  EXPECT_GE(f4double(d4field(form->table, "AMOUNT")), 1e8);
  // With a minus the nine digits no longer fit the twelve places.
  key(Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), form->FindField("AMOUNT")->control);
  keys("-999999999");
  key(Qt::Key_Tab);
  ASSERT_EQ(boxes.numbers, std::vector<int>{1044});
  EXPECT_NE(boxes.texts[0].find("Amount"), std::string::npos) << boxes.texts[0];
  EXPECT_NE(boxes.texts[0].find("999999999.99"), std::string::npos) << boxes.texts[0];
  EXPECT_EQ(QApplication::focusWidget(), form->FindField("AMOUNT")->control);
  keys("-5");
  key(Qt::Key_F9);
  SetDateEditEra(false);
  SetBuddhistEra(0);
  EXPECT_EQ(form->GetMode(), 0);
  ASSERT_EQ(d4recCount(form->table), 1);
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "DATE"), "20260228");
  EXPECT_DOUBLE_EQ(f4double(d4field(form->table, "AMOUNT")), -5.0);
}

TEST_F(DataFormTest, SecondFormMeetsTheRecordLock) {
  auto first = OpenForm();
  first->RecordAdd();
  Type(*first, "CODE", "C1");
  Key(*first, Qt::Key_F9);
  ASSERT_EQ(d4recCount(first->table), 1);
  first->RecordEdit();
  ASSERT_EQ(first->GetMode(), 2);
  auto second = OpenForm();
  d4top(second->table);
  boxes.numbers.clear();
  second->RecordEdit();
  EXPECT_EQ(second->GetMode(), 0);
  EXPECT_EQ(boxes.numbers, (std::vector<int>{601}));
  first->RecordCancel();
  second->RecordEdit();
  EXPECT_EQ(second->GetMode(), 2);
  second->RecordCancel();
}

TEST_F(DataFormTest, TemplatePlaceholdersBecomeTheFieldControls) {
  UseDialogs(
      "dialog TSTITEM\n size 240 90\n"
      "  static 400 \"Code\" 5 5 40 10\n"
      "  static 1001 \"CODE\" 50 5 60 12 tabstop\n"
      "  static 1002 \"NAME\" 50 20 100 12 tabstop\n"
      "  static 1003 \"NOSUCH\" 50 35 60 12 tabstop\n"
      "  static 1004 \"DATE\" 50 50 60 12 tabstop\n"
      "  static 1005 \"AMOUNT\" 120 50 60 12 tabstop\n"
      "end\n");
  auto form = OpenForm();
  struct Case {
    const char* name;
    QRect units;
    int id;
  } cases[] = {{"CODE", {50, 5, 60, 12}, 500},
               {"NAME", {50, 20, 100, 12}, 501},
               {"DATE", {50, 50, 60, 12}, 502},
               {"AMOUNT", {120, 50, 60, 12}, 503}};
  for (const Case& c : cases) {
    CFieldEdit* edit = Edit(*form, c.name);
    ASSERT_NE(edit, nullptr) << c.name;
    EXPECT_EQ(edit->parentWidget(), form.get());
    EXPECT_EQ(edit->geometry(), Units(*form, c.units.x(), c.units.y(), c.units.width(), c.units.height())) << c.name;
    EXPECT_EQ(FindTemplateControl(form.get(), c.id), edit) << c.name;
  }
  // A name that is no field stays a label; the labels stay as they are.
  auto* stay = qobject_cast<QLabel*>(FindTemplateControl(form.get(), 1003));
  ASSERT_NE(stay, nullptr);
  EXPECT_EQ(stay->text(), "NOSUCH");
  EXPECT_NE(qobject_cast<QLabel*>(FindTemplateControl(form.get(), 400)), nullptr);

  // Enter follows the template's order; the record cycle is the same.
  form->RecordAdd();
  Type(*form, "CODE", "T1");
  Key(*form, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), form->FindField("NAME")->control);
  Type(*form, "NAME", "Placed");
  Type(*form, "AMOUNT", "7");
  Key(*form, Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0);
  ASSERT_EQ(d4recCount(form->table), 1);
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "CODE"), "T1");
  EXPECT_EQ(Str(form->table, "NAME"), "Placed");
  EXPECT_DOUBLE_EQ(f4double(d4field(form->table, "AMOUNT")), 7.0);
}

TEST_F(DataFormTest, ComboRadioAndButtonFieldsAsClicked) {
  WriteScreen("TSTOPT.SCN",
              "[General]\nConfirmToSave=N\nContinueAddRecord=N\n[Field]\n"
              "CODE,EditBt,,1,,,,,,Code\nNAME,EditBt2,,1,,,,,,Name\nKIND,ComboBox,,1,,,,,,Kind\n"
              "PAYBY,Radio,,1,,,,,,Pay\n[ComboBox]\nKIND,2,A,Alpha,B,Beta\n");
  UseDialogs(
      "dialog TSTOPT\n size 240 90\n"
      "  static 1001 \"CODE\" 5 5 60 12 tabstop\n"
      "  static 1002 \"NAME\" 5 20 60 12 tabstop\n"
      "  static 1003 \"KIND\" 5 35 60 40 tabstop\n"
      "  radio 1004 \"Cash,PAYBY,C\" 5 60 50 10 tabstop group\n"
      "  radio 1005 \"Transfer,PAYBY,T\" 60 60 50 10 tabstop\n"
      "end\n");
  auto form = OpenForm("TSTOPT", 4);
  auto* combo = qobject_cast<QComboBox*>(form->FindField("KIND")->control);
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(1), "Beta");
  // The second radio button is a copy of the field with the next id.
  FieldDesc* cash = form->FindFieldById(503);
  FieldDesc* transfer = form->FindFieldById(504);
  ASSERT_NE(cash, nullptr);
  ASSERT_NE(transfer, nullptr);
  EXPECT_EQ(transfer->name, "PAYBY");
  EXPECT_EQ(transfer->radioValue, 'T');
  auto* transferButton = qobject_cast<QRadioButton*>(transfer->control);
  ASSERT_NE(transferButton, nullptr);
  EXPECT_EQ(transferButton->text(), "Transfer");
  auto* drop = qobject_cast<CDropButton*>(form->FindField("CODE")->button);
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(drop->geometry().left(), form->FindField("CODE")->control->geometry().right() + 1);
  EXPECT_EQ(form->FindField("NAME")->button, nullptr);

  form->RecordAdd();
  Type(*form, "CODE", "K1");
  QTest::mouseClick(drop, Qt::LeftButton);
  QCoreApplication::processEvents();
  Type(*form, "NAME", "Opt");
  Key(*form, Qt::Key_F6);
  EXPECT_EQ(form->selectLists, (std::vector<std::string>{"CODE:135", "NAME:117"}));
  combo->setFocus();
  QCoreApplication::processEvents();
  // A new record selects nothing; Down goes to the first item, then the second.
  EXPECT_EQ(combo->currentIndex(), -1);
  QTest::keyClick(combo, Qt::Key_Down);
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(combo->currentIndex(), 1);
  QTest::mouseClick(transferButton, Qt::LeftButton);
  QCoreApplication::processEvents();
  Key(*form, Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0);
  ASSERT_EQ(d4recCount(form->table), 1);
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "KIND"), "B");
  EXPECT_EQ(Str(form->table, "PAYBY"), "T");

  // Shown back from the record; a value not in the list shows the error item.
  f4assign(d4field(form->table, "PAYBY"), "C");
  form->ShowRecord();
  EXPECT_TRUE(qobject_cast<QRadioButton*>(cash->control)->isChecked());
  EXPECT_FALSE(transferButton->isChecked());
  EXPECT_EQ(combo->currentText(), "Beta");
  f4assign(d4field(form->table, "KIND"), "Z");
  form->ShowRecord();
  form->ShowRecord();
  EXPECT_EQ(combo->currentText(), " *Error*");
  EXPECT_EQ(combo->count(), 3);
}

TEST_F(DataFormTest, BadScreenStillOpensWithItsGoodFields) {
  WriteScreen("TSTBAD.SCN", "[General]\nConfirmToSave=N\nContinueAddRecord=N\n[Nonsense]\nWhat=1\n[Field]\n"
                            "CODE,,,1,,,,,,Code\nNOFIELD,,,1,,,,,,Nothing\nAMOUNT,,,1,,,,,gone(2),Amount\n" +
                                std::string(600, 'X') + "\nNAME,,,1,,,,,,Name\n");
  auto form = OpenForm("TSTBAD", 2);
  EXPECT_NE(Edit(*form, "CODE"), nullptr);
  EXPECT_NE(Edit(*form, "NAME"), nullptr);
  EXPECT_EQ(form->FindField("AMOUNT"), nullptr);
  std::string all;
  for (const std::string& w : form->warnings) all += w + "\n";
  for (const char* where : {"TSTBAD.SCN:4:", "TSTBAD.SCN:8:", "TSTBAD.SCN:9:", "TSTBAD.SCN:10:"})
    EXPECT_NE(all.find(where), std::string::npos) << where << " in " << all;
  form->RecordAdd();
  Type(*form, "CODE", "G1");
  Type(*form, "NAME", "Good");
  Key(*form, Qt::Key_F9);
  ASSERT_EQ(d4recCount(form->table), 1);
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "NAME"), "Good");
}

bool IsNoRecordShown(CDataForm& f) { return f.IsNoRecord(); }

// Rows written straight into the form's table.
void AddRow(DATA4* t, const char* code, const char* kind = "", double amount = 0) {
  d4blank(t);
  f4assign(d4field(t, "CODE"), code);
  f4assign(d4field(t, "KIND"), kind);
  f4assignDouble(d4field(t, "AMOUNT"), amount);
  ASSERT_EQ(d4append(t), 0);
}

TEST_F(DataFormTest, ErrorItemOfAComboMustBeChosenAgain) {
  WriteScreen("TSTCMB.SCN", "[General]\nConfirmToSave=N\n[Field]\nCODE,,,1,,,,,,Code\nKIND,ComboBox,,1,,,,,,Kind\n"
                            "[ComboBox]\nKIND,2,A,Alpha,B,Beta\n");
  auto form = OpenForm("TSTCMB", 2);
  AddRow(form->table, "E1", "Z");
  form->GoFirst();
  auto* combo = qobject_cast<QComboBox*>(form->FindField("KIND")->control);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), " *Error*");
  form->RecordEdit();
  ASSERT_EQ(form->GetMode(), 2);
  EXPECT_EQ(combo->currentText(), " *Error*");
  Key(*form, Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(QApplication::focusWidget(), combo);
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "KIND"), "Z");
  combo->setCurrentIndex(1);
  Key(*form, Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0);
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "KIND"), "B");
}

TEST_F(DataFormTest, CheckBoxClicksStoreYesOrNoAndAValidatorCanRefuse) {
  WriteScreen("TSTCHK.SCN", "[General]\nConfirmToSave=N\nContinueAddRecord=N\n[Field]\nCODE,,,1,,,,,,Code\n"
                            "KIND,CheckBox,YT,1,,,,,,Kind\nPAYBY,CheckBox,Y,1,,,v_noflag,,,Pay\n");
  auto form = OpenForm("TSTCHK", 3);
  auto* kind = qobject_cast<CCheckButton*>(form->FindField("KIND")->control);
  auto* pay = qobject_cast<CCheckButton*>(form->FindField("PAYBY")->control);
  ASSERT_TRUE(kind && pay);
  form->RecordAdd();
  Type(*form, "CODE", "C1");
  for (int clicks = 0; clicks < 3; ++clicks) QTest::mouseClick(kind, Qt::LeftButton);
  QTest::mouseClick(pay, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(kind->GetCheck(), 1);
  EXPECT_EQ(pay->GetCheck(), 0);
  Key(*form, Qt::Key_F9);
  ASSERT_EQ(form->GetMode(), 0);
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "KIND"), "Y");
  EXPECT_EQ(Str(form->table, "PAYBY"), "");
  // In browse a click changes nothing.
  QTest::mouseClick(kind, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(Str(form->table, "KIND"), "Y");
  EXPECT_EQ(kind->GetCheck(), 1);
  // A click while editing makes the record dirty: Esc asks before dropping it.
  form->RecordEdit();
  QTest::mouseClick(kind, Qt::LeftButton);
  boxes.clear();
  form->RecordCancel();
  EXPECT_EQ(boxes.numbers, (std::vector<int>{1312}));
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "KIND"), "Y");
}

TEST_F(DataFormTest, EntryChecksAndLastFields) {
  // Edit state 3 saves without the question, 2 asks it; a field whose entry
  // check refuses is passed over.
  for (int last : {2, 3}) {
    SCOPED_TRACE(last);
    WriteScreen("TSTLAST.SCN", "[General]\nConfirmToSave=Y\nContinueAddRecord=N\n[Field]\nCODE,,,1,,,,,,Code\n"
                               "NAME,,,1,,,,e_never,,Name\nAMOUNT,,," + std::to_string(last) + ",,,,,,Amount\n");
    auto form = OpenForm("TSTLAST", 3);
    form->RecordAdd();
    Type(*form, "CODE", last == 2 ? "L2" : "L3");
    Key(*form, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), form->FindField("AMOUNT")->control);
    Type(*form, "AMOUNT", "5");
    boxes.clear();
    Key(*form, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->GetMode(), 0);
    EXPECT_EQ(boxes.numbers, last == 2 ? std::vector<int>{1311} : std::vector<int>{});
  }
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* t = d4open(&cb, (install.data() + "/TSTITEM").c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(d4recCount(t), 2);
  d4close(t);
  code4initUndo(&cb);
}

TEST_F(DataFormTest, AClickJumpingOverFieldsChecksThem) {
  auto form = OpenForm();
  form->RecordAdd();
  Type(*form, "CODE", "J1");
  // The name was filled in without being entered; the click on the amount
  // passes it by.
  Edit(*form, "NAME")->SetWindowText("Xray");
  boxes.clear();
  QTest::mouseClick(Edit(*form, "AMOUNT"), Qt::LeftButton);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), form->FindField("NAME")->control);
  EXPECT_EQ(boxes.numbers, (std::vector<int>{601}));
  form->RecordCancel();
}

TEST_F(DataFormTest, SelectListCallbackFillsTheFieldAndMovesOn) {
  WriteScreen("TSTSL.SCN", "[General]\nConfirmToSave=N\nContinueAddRecord=N\n[Field]\nCODE,EditBt,sl_pick,1,,,,,,Code\n"
                           "NAME,EditBt,sl_pick!,1,,,,,,Name\nAMOUNT,,,1,,,,,,Amount\n");
  auto form = OpenForm("TSTSL", 3);
  form->RecordAdd();
  Edit(*form, "CODE")->setFocus();
  QCoreApplication::processEvents();
  QTest::mouseClick(form->FindField("CODE")->button, Qt::LeftButton);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(Edit(*form, "CODE")->GetWindowText().substr(0, 6), "PICKED");
  EXPECT_EQ(QApplication::focusWidget(), form->FindField("NAME")->control);
  // '!' keeps the focus after the pick.
  Key(*form, Qt::Key_F24);
  EXPECT_EQ(QApplication::focusWidget(), form->FindField("NAME")->control);
  Key(*form, Qt::Key_F9);
  ASSERT_EQ(form->GetMode(), 0);
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "CODE"), "PICKED");
  EXPECT_EQ(Str(form->table, "NAME"), "PICKED");
  EXPECT_TRUE(form->selectLists.empty());
}

TEST_F(DataFormTest, ValidatorRewritingTheTextStopsSaveOnce) {
  WriteScreen("TSTUP.SCN", "[General]\nConfirmToSave=N\nContinueAddRecord=N\n[Field]\nCODE,,,1,,,,,,Code\n"
                           "NAME,,,1,,,v_upper,,,Name\nREF,,,1,,,v_upper,,!!-999,Ref\n");
  auto form = OpenForm("TSTUP", 3);
  form->RecordAdd();
  Type(*form, "CODE", "U1");
  // The name is typed but never left: Save meets it unchecked.
  Edit(*form, "NAME")->SetWindowText("quiet");
  Edit(*form, "CODE")->setFocus();
  Key(*form, Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 1);
  EXPECT_EQ(QApplication::focusWidget(), form->FindField("NAME")->control);
  EXPECT_EQ(Edit(*form, "NAME")->GetWindowText().substr(0, 5), "QUIET");
  EXPECT_EQ(d4recCount(form->table), 0);
  // The second Save stores it; the blank masked field does not stop it.
  Key(*form, Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0);
  ASSERT_EQ(d4recCount(form->table), 1);
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "NAME"), "QUIET");
}

TEST_F(DataFormTest, BrowseKeysParameterEntryAndDeletedRecord) {
  auto form = OpenForm();
  AddRow(form->table, "D1");
  AddRow(form->table, "D2");
  form->GoFirst();
  // Tab and Ctrl+I ask for the record information.
  form->setFocus();
  Key(*form, Qt::Key_Tab);
  Key(*form, Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(form->recordInfos, 2);
  // Fields are not entered in browse.
  Edit(*form, "NAME")->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), form.get());
  // Parameter entry: Edit, then mode 4; Esc is the module's.
  form->PostParamEntry();
  QCoreApplication::processEvents();
  EXPECT_EQ(form->GetMode(), 4);
  Key(*form, Qt::Key_Escape);
  EXPECT_EQ(form->paramEscs, 1);
  form->SetMode(0);
  d4unlock(form->table);
  // A record deleted elsewhere is told once, however often it is shown.
  d4go(form->table, 2);
  d4delete(form->table);
  ASSERT_EQ(d4write(form->table, 2, 0), 0);
  boxes.clear();
  form->ShowRecord();
  form->ShowRecord();
  EXPECT_EQ(boxes.numbers, (std::vector<int>{1040}));
}

TEST_F(DataFormTest, MovesPassOverFilteredRecords) {
  auto form = OpenForm();
  for (const char* code : {"F1", "F2", "F3", "F4"}) AddRow(form->table, code, "", code[1] == '2' || code[1] == '3' ? 1 : 0);
  // Records with an amount are not shown.
  ASSERT_EQ(SetDbfFilter(form->table,
                         [](void* t) {
                           return f4double(d4field(static_cast<DATA4*>(t), "AMOUNT")) != 0 ? x4skipRecord : x4keep;
                         },
                         form->table),
            0);
  auto shown = [&] { return Edit(*form, "CODE")->GetWindowText().substr(0, 2); };
  form->GoFirst();
  EXPECT_EQ(shown(), "F1");
  form->GoNext();
  EXPECT_EQ(shown(), "F4");
  form->GoPrevious();
  EXPECT_EQ(shown(), "F1");
}

TEST_F(DataFormTest, FrameClosesOnlyWhenTheFormAgrees) {
  QMdiArea area;
  auto* frame = new CDataFrame;
  auto* form = new ItemForm(install.data());
  ASSERT_TRUE(form->FirstUpdate());
  ASSERT_EQ(form->LoadScreen("TSTITEM", kTestCallbacks), 5);
  frame->SetForm(form);
  area.addSubWindow(frame);
  area.show();
  form->SetTitleText("ISTST", "Test items");
  EXPECT_EQ(frame->windowTitle(), "IS - Test items");
  // A dirty add: Cancel on the question keeps the frame open in mode 1.
  form->RecordAdd();
  Type(*form, "CODE", "W1");
  Edit(*form, "NAME")->setFocus();
  QCoreApplication::processEvents();
  form->dirty = 1;
  struct Refuse : ScriptedBoxes {
    int showBox(const MessageBoxRequest& r) override {
      numbers.push_back(r.number);
      return 0;
    }
  } refuse;
  SetMessagePresenter(&refuse);
  EXPECT_FALSE(frame->close());
  EXPECT_EQ(form->GetMode(), 1);
  EXPECT_EQ(refuse.numbers, (std::vector<int>{1312}));
  SetMessagePresenter(&boxes);
  // Minimised, the form checks no fields.
  frame->showMinimized();
  EXPECT_EQ(form->checksEnabled, 0);
  frame->showNormal();
  EXPECT_EQ(form->checksEnabled, 1);
  // In parameter entry the frame closes at once.
  form->RecordCancel();
  form->SetMode(4);
  EXPECT_TRUE(frame->close());
}

// A date in a static field reads as a date in the company's era, as the
// date edits show it; no date shows nothing.
TEST_F(DataFormTest, AStaticDateFieldShowsADate) {
  WriteScreen("TSTSDATE.SCN", "[General]\nConfirmToSave=N\n[Field]\nCODE,,,1,,,,,,Code\nDATE,Static,,0,,,,,,Date\n");
  struct Case {
    const char* stored;
    int buddhist;
    const char* shown;
  } cases[] = {{"20260131", 1, "31/01/69"}, {"20260131", 0, "31/01/26"}, {"", 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    auto form = OpenForm("TSTSDATE", 2);
    // The company's setting as it was read when the form opened.
    SetBuddhistEra(c.buddhist);
    d4blank(form->table);
    f4assign(d4field(form->table, "CODE"), "D1");
    f4assign(d4field(form->table, "DATE"), c.stored);
    ASSERT_EQ(d4append(form->table), 0);
    form->ShowRecord();
    auto* label = qobject_cast<QLabel*>(form->FindField("DATE")->control);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().trimmed().toStdString(), c.shown);
  }
  SetBuddhistEra(0);
  SetDateEditEra(false);
}

// A frame first opens at the size its screen wants, inside the area: the
// template's size, or the rows of a layout made for a screen without one.
// The made rows scroll in a window too small for them rather than being
// squeezed below a line of text; so does a template, whole, in its frame.
TEST_F(DataFormTest, AFrameOpensAtItsScreensSizeAndMadeRowsScroll) {
  struct Case {
    const char* name;
    const char* dialogs;  // none: the layout is made from the screen
    QSize units;          // the template's size in dialog units
    QSize area;
    bool fits;
  } cases[] = {
      {"made rows", nullptr, {}, {1000, 700}, true},
      {"made rows, small area", nullptr, {}, {400, 90}, false},
      {"template", "dialog TSTITEM\n size 300 200\n  static 1 \"CODE\" 50 10 60 12 tabstop\nend\n", {300, 200},
       {1000, 700}, true},
      {"template larger than the area", "dialog TSTITEM\n size 900 600\n  static 1 \"CODE\" 50 10 60 12 tabstop\nend\n",
       {900, 600}, {700, 500}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dialogs != nullptr) {
      UseDialogs(c.dialogs);
    } else {
      SetActiveResources(nullptr);
    }
    QMdiArea area;
    area.resize(c.area);
    area.show();
    auto* frame = new CDataFrame;
    auto* form = new ItemForm(install.data());
    ASSERT_TRUE(form->FirstUpdate());
    ASSERT_GT(form->LoadScreen("TSTITEM", kTestCallbacks), 0);
    frame->SetForm(form);
    area.addSubWindow(frame);
    frame->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->HasGeneratedLayout(), c.dialogs == nullptr);
    const QSize wanted = form->ScreenSize();
    ASSERT_TRUE(wanted.isValid());
    if (c.dialogs != nullptr) {
      EXPECT_EQ(wanted, Units(*form, 0, 0, c.units.width(), c.units.height()).size());
    }
    EXPECT_TRUE(area.viewport()->rect().contains(frame->geometry()));
    if (c.fits) {
      EXPECT_EQ(form->size(), wanted);
    } else if (c.dialogs == nullptr) {
      EXPECT_TRUE(form->width() < wanted.width() || form->height() < wanted.height());
    } else {
      // A template keeps its size; the frame scrolls to the rest of it.
      EXPECT_EQ(form->size(), wanted);
      auto* pane = qobject_cast<QScrollArea*>(frame->FormPane());
      ASSERT_NE(pane, nullptr);
      EXPECT_GT(pane->verticalScrollBar()->maximum(), 0);
      EXPECT_GT(pane->horizontalScrollBar()->maximum(), 0);
    }
    if (c.dialogs == nullptr) {
      for (const char* name : {"CODE", "NAME", "DATE", "AMOUNT", "REF"}) {
        QWidget* w = form->FindField(name)->control;
        EXPECT_GE(w->height(), w->fontMetrics().height()) << name;
      }
      for (QLabel* label : form->findChildren<QLabel*>())
        EXPECT_GE(label->height(), label->fontMetrics().height()) << label->text().toStdString();
      // The last row is reached by scrolling when it does not fit.
      auto* scroll = form->findChild<QScrollArea*>();
      ASSERT_NE(scroll, nullptr);
      EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, !c.fits);
    }
    delete frame;
  }
  SetActiveResources(nullptr);
}

TEST_F(DataFormTest, TemplatePanelsAnchorsAndLinks) {
  WriteScreen("TSTLOOK.SCN",
              "[General]\nConfirmToSave=N\n[Field]\n"
              "CODE,,,1,,,,,,Code,,,1,0,0,0,100\n"
              "KIND,CheckBox,Y,1,,,,,,Kind\n"
              "RATE,Static,,0,,,,,,Rate,,\"1,120\"\n"
              "NAME,EditBt,,1,,,,,0-0,Name\n"
              "[Text]\n401,0,100,0,100,0,0\n402,0,0,0,0,2,0\n");
  UseDialogs(
      "dialog TSTLOOK\n size 240 120\n"
      "  static 701 \"\" 0 0 120 60\n"
      "  checkbox 1001 \"Active,KIND\" 5 5 60 10 tabstop\n"
      "  static 401 \"Left\" 5 20 30 10\n"
      "  static 460 \"White\" 130 0 40 10\n"
      "  static 1002 \"CODE\" 50 70 60 12 tabstop\n"
      "  static 1003 \"RATE\" 50 85 60 12 tabstop\n"
      "  static 402 \"www.example.com\" 5 100 80 10\n"
      "  static 1004 \"NAME\" 130 70 60 12 tabstop\n"
      "end\n");
  auto form = OpenForm("TSTLOOK", 4);
  const QColor panel(166, 202, 240);
  FieldDesc* kind = form->FindField("KIND");
  ASSERT_NE(kind->control, nullptr);
  EXPECT_EQ(kind->panelColour, kPanelColour1);
  EXPECT_TRUE(kind->control->autoFillBackground());
  EXPECT_EQ(kind->control->palette().color(QPalette::Window), panel);
  QWidget* inside = FindTemplateControl(form.get(), 401);
  EXPECT_EQ(inside->palette().color(QPalette::Window), panel);
  EXPECT_EQ(FindTemplateControl(form.get(), 460)->palette().color(QPalette::Window), QColor(255, 255, 255));
  EXPECT_TRUE(FindTemplateControl(form.get(), 701)->autoFillBackground());
  // The white label ended the panel: the static field after it is plain.
  EXPECT_EQ(form->FindField("RATE")->panelColour, kNoColour);

  // A static field with a link style, and a label turned into a link.
  auto* rate = qobject_cast<CLinkLabel*>(form->FindField("RATE")->control);
  ASSERT_NE(rate, nullptr);
  EXPECT_NE(qobject_cast<CLinkLabel*>(FindTemplateControl(form.get(), 402)), nullptr);
  AddRow(form->table, "A1");
  f4assignDouble(d4field(form->table, "RATE"), 1234.5);
  d4write(form->table, 1, 0);
  form->GoFirst();
  EXPECT_EQ(rate->text(), "1,234.50");

  // Anchors: the code stretches with the form, the label moves with it.
  QWidget* code = form->FindField("CODE")->control;
  const QRect codeBefore = code->geometry();
  const QRect labelBefore = inside->geometry();
  form->resize(form->width() + 100, form->height() + 40);
  QCoreApplication::processEvents();
  EXPECT_EQ(code->geometry(), codeBefore.adjusted(0, 0, 100, 0));
  EXPECT_EQ(inside->geometry(), labelBefore.translated(100, 0));

  // A link field's two buttons are stacked right of the edit.
  FieldDesc* name = form->FindField("NAME");
  ASSERT_TRUE(name->button && name->linkButton);
  const QRect edit = name->control->geometry();
  EXPECT_EQ(name->button->geometry(), QRect(edit.right() + 1, edit.top(), 19, 20));
  EXPECT_EQ(name->linkButton->geometry(), QRect(edit.right() + 1, edit.top() + 20, 19, 11));

  // The entry starts in the template's first editable control; the field
  // with the focus is drawn on green.
  form->RecordEdit();
  ASSERT_EQ(form->GetMode(), 2);
  EXPECT_EQ(QApplication::focusWidget(), kind->control);
  code->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(code->palette().color(QPalette::Base), QColor(194, 253, 155));
  form->RecordCancel();
  EXPECT_EQ(code->palette().color(QPalette::Base), QColor(255, 255, 255));
}

TEST_F(DataFormTest, KeyRangeConfinesTheMoves) {
  {
    auto seed = OpenForm();
    for (const char* code : {"A1", "B3", "B1", "C1", "B2"}) AddRow(seed->table, code);
  }
  WriteScreen("TSTRNG.SCN", "[General]\nTitle=Range\nTag=CODE\nConfirmToSave=N\n[Field]\nCODE,,,1,,,,,,Code\n");
  auto form = std::make_unique<ItemForm>(install.data());
  ASSERT_TRUE(form->FirstUpdate());
  ASSERT_EQ(form->LoadScreen("TSTRNG", kTestCallbacks, "B", "B"), 1);
  auto shown = [&] { return IsNoRecordShown(*form) ? std::string("-") : Str(form->table, "CODE"); };
  EXPECT_EQ(shown(), "B1");  // opened on the range's first record
  struct Move {
    void (CDataForm::*move)();
    const char* code;
  } moves[] = {{&CDataForm::GoNext, "B2"},  {&CDataForm::GoNext, "B3"},     {&CDataForm::GoNext, "B3"},
               {&CDataForm::GoPrevious, "B2"}, {&CDataForm::GoFirst, "B1"}, {&CDataForm::GoPrevious, "B1"},
               {&CDataForm::GoLast, "B3"}};
  for (const Move& m : moves) {
    (form.get()->*m.move)();
    EXPECT_EQ(shown(), m.code);
  }
  // The range is the table's filter only while a move runs.
  EXPECT_EQ(form->table->pFilter, nullptr);

  // The table's own filter is asked inside the range, and is its filter again after.
  X4FilterRoutine noB2 = [](void* t) {
    return std::string(f4str(d4field(static_cast<DATA4*>(t), "CODE"))).rfind("B2", 0) == 0 ? x4skipRecord : x4keep;
  };
  ASSERT_EQ(SetDbfFilter(form->table, noB2, form->table), 0);
  form->SetKeyRange("B", "B");
  form->GoFirst();
  EXPECT_EQ(shown(), "B1");
  form->GoNext();
  EXPECT_EQ(shown(), "B3");
  form->GoPrevious();
  EXPECT_EQ(shown(), "B1");
  ASSERT_NE(form->table->pFilter, nullptr);
  EXPECT_EQ(form->table->pFilter->routine, noB2);
  ClearDbfFilter(form->table);

  // An empty range shows no record; a form may open on the last one.
  form->SetKeyRange("X", "X");
  form->GoFirst();
  EXPECT_TRUE(form->IsNoRecord());
  form->GoLast();
  EXPECT_TRUE(form->IsNoRecord());
  auto last = std::make_unique<ItemForm>(install.data());
  ASSERT_TRUE(last->FirstUpdate());
  ASSERT_EQ(last->LoadScreen("TSTRNG", kTestCallbacks, "A", "B", 0), 1);
  EXPECT_EQ(Str(last->table, "CODE"), "B3");
  EXPECT_EQ(last->GetTitle(), "Range");
}

TEST_F(DataFormTest, ParameterEntryChecksItsFieldsAndSavesThroughTheModule) {
  auto form = OpenForm();
  AddRow(form->table, "P1");
  form->GoFirst();
  form->PostParamEntry();
  QCoreApplication::processEvents();
  ASSERT_EQ(form->GetMode(), 4);
  Type(*form, "NAME", "Xray");
  boxes.clear();
  Key(*form, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->FindField("NAME")->control);
  EXPECT_EQ(boxes.numbers, (std::vector<int>{601}));
  Type(*form, "NAME", "Fine");
  Key(*form, Qt::Key_F9);
  EXPECT_EQ(form->edits, 1);
  EXPECT_EQ(form->GetMode(), 4);
  // The module keeps the parameters; the framework writes nothing.
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* t = d4open(&cb, (install.data() + "/TSTITEM").c_str());
  ASSERT_NE(t, nullptr);
  d4go(t, 1);
  EXPECT_EQ(Str(t, "NAME"), "");
  d4close(t);
  code4initUndo(&cb);
  form->SetMode(0);
}

// The delete question defaults to Cancel: Enter in the real box keeps the
// record; only OK deletes it.
TEST_F(DataFormTest, EnterOnTheDeleteQuestionKeepsTheRecord) {
  auto form = OpenForm();
  AddRow(form->table, "K1");
  form->GoFirst();
  QtMessagePresenter real;
  SetMessagePresenter(&real);
  // Answers the delete question as told, any other box (the deleted record
  // shown afterwards) with Enter.
  QTimer watch;
  bool pressOk = false;
  int questions = 0;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<CMsgBoxDlg*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    if (box->windowTitle() == "Message#. 1313" && pressOk) {
      ++questions;
      QTest::mouseClick(box->button(kButtonOk), Qt::LeftButton);
      return;
    }
    questions += box->windowTitle() == "Message#. 1313" ? 1 : 0;
    QTest::keyClick(box, Qt::Key_Return);
  });
  watch.start(10);
  auto answer = [&](bool ok) { pressOk = ok; };
  answer(false);
  form->RecordDelete();
  EXPECT_EQ(form->GetMode(), 0);
  d4go(form->table, 1);
  EXPECT_FALSE(d4deleted(form->table));
  answer(true);
  form->RecordDelete();
  d4go(form->table, 1);
  EXPECT_TRUE(d4deleted(form->table));
  EXPECT_EQ(questions, 2);
  watch.stop();
  SetMessagePresenter(&boxes);
}

// A save the data folder cannot take (the file may not grow) shows the
// engine's box, keeps the entry and leaves no error behind: the next save,
// once the cause is gone, stores the record.
TEST_F(DataFormTest, AFailedSaveShowsTheEngineErrorAndTheNextSaveWorks) {
  InstallEngineErrorBox(true);
  auto form = OpenForm();
  form->RecordAdd();
  Type(*form, "CODE", "F1");
  Type(*form, "NAME", "Full disk");
  const auto size = std::filesystem::file_size(install.data() + "/TSTITEM.DBF");
  struct rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit full = before;
  full.rlim_cur = static_cast<rlim_t>(size);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  boxes.clear();
  Key(*form, Qt::Key_F9);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, oldHandler);
  ASSERT_EQ(boxes.captions.size(), 1u);
  EXPECT_EQ(boxes.captions[0].rfind("Error No :", 0), 0u) << boxes.captions[0];
  EXPECT_EQ(form->GetMode(), 1);
  EXPECT_EQ(error4code(&form->formDb.cb4), 0);
  EXPECT_EQ(d4recCount(form->table), 0);
  EXPECT_EQ(Edit(*form, "NAME")->GetWindowText().substr(0, 9), "Full disk");

  boxes.clear();
  Key(*form, Qt::Key_F9);
  EXPECT_TRUE(boxes.numbers.empty());
  EXPECT_EQ(form->GetMode(), 0);
  ASSERT_EQ(d4recCount(form->table), 1);
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "NAME"), "Full disk");
  InstallEngineErrorBox(false);
}

// F9 typed while an error is on its way: the error stops that Save, and
// the entry stays for the user to look at.
TEST_F(DataFormTest, AnErrorDropsASaveAlreadyAskedFor) {
  auto form = OpenForm();
  AddRow(form->table, "S1");
  form->GoFirst();
  form->RecordEdit();
  ASSERT_EQ(form->GetMode(), 2);
  Type(*form, "NAME", "Typed ahead");
  form->PostCommand(kCmdSave);
  ShowMessage(kMsgError, 601, "TSTITEM");
  QCoreApplication::processEvents();
  EXPECT_EQ(form->GetMode(), 2);
  d4go(form->table, 1);
  EXPECT_NE(Str(form->table, "NAME"), "Typed ahead");
  // A Save asked for afterwards runs.
  form->PostCommand(kCmdSave);
  QCoreApplication::processEvents();
  EXPECT_EQ(form->GetMode(), 0);
  d4go(form->table, 1);
  EXPECT_EQ(Str(form->table, "NAME"), "Typed ahead");
}

}  // namespace
