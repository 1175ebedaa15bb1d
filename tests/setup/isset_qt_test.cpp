// The company settings driven as a user would: the prorating rates, the
// credit-line ladder, the reorder-warning questions, the switches that
// share their field with markers of other programs, and the log entry of
// a changed ledger link.
#include "setup/isset_qt.h"
#include "setup/iscomp_qt.h"
#include "setup/security_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QTest>
#include <QGuiApplication>
#include <QClipboard>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/company.h"
#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "forms/custcheck.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/glacc.h"
#include "ledger/glaccform_qt.h"
#include "qvtable_gltpl.h"
#include "setup/cmpjnl_qt.h"
#include "setup/glbook_qt.h"
#include "setup/isacc_qt.h"
#include "setup/isprd_qt.h"
#include "setup/isprn_qt.h"
#include "setup/isrun_qt.h"
#include "setup/istab_qt.h"
#include "setup/runax_qt.h"
#include "setup/setuprules.h"
#include "setup/usersettings_qt.h"
#include "shell/resources_qt.h"
#include "support/callback_names.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/supervisor.h"
#include "support/tempdir.h"
#include "support/modalboxes_qt.h"

namespace {

// Answers message boxes without a user. A box's number and text are recorded, then the front of
// the answers queue is returned and removed; with the queue empty the box gets its default button.
// A test therefore scripts answers just where the default would take the wrong path.
class Boxes : public qvtest::ModalBoxes {
 public:
  int decide(const MessageBoxRequest& r) override {
    numbers.push_back(r.number);
    texts.push_back(r.text);
    if (!answers.empty()) {
      int a = answers.front();
      answers.erase(answers.begin());
      return a;
    }
    // A negative default index means the first button, and a box without buttons returns 0, so the
    // vector is not indexed out of range here.
    return r.buttons.empty() ? 0 : r.buttons[r.defaultButton < 0 ? 0 : static_cast<size_t>(r.defaultButton)];
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<int> numbers;
  std::vector<std::string> texts;
  std::vector<int> answers;
};

// Runs the settings forms against an installation and a language directory of the test's own. A
// test writes the company record with setCompany, opens a form with open, drives it with type, key
// and toggle, and then reads back the boxes with shown, the record buffer with field or the file
// with company.
class IssetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    InstallBuiltInResources();
    ASSERT_TRUE(install.ok());
    SetMessagePresenter(&boxes);
    SetLanguageDir(lang.path().c_str());
    // The English language files are copied into the temporary directory, so the program works on
    // copies and not on the source tree's own.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG"))
      std::filesystem::copy_file(entry.path(), lang.file(entry.path().filename().string()));
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kLinkMessageCallbacks, kSharedListCallbacks,
                                   kCodeTableEventCallbacks, kSelectListCallbacks, kMasterCallbacks,
                                   kCustomerCheckCallbacks, kRemarkCallbacks, kMasterListCallbacks});
    // qv is global and outlives a test, so it is zeroed to keep one test's state from reaching the
    // next. This must come before InitDatabase, whose set-up of qv.cb4 it would otherwise wipe
    // out.
    std::memset(static_cast<void*>(&qv), 0, sizeof qv);
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
    qvtest::LogInSupervisor();
  }
  // The order matters: the forms go while their tables are still open, the presenter is detached
  // before boxes is destroyed, and the tables are closed before the engine they belong to is
  // undone. GoogleTest runs this after a failed ASSERT in SetUp too.
  void TearDown() override {
    frame.reset();
    form.reset();
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
    CloseAllTables(&qv);
    code4initUndo(&qv.cb4);
    ResetUserProfile();
  }

  // The company record's fields, written as another program would.
  void setCompany(const std::vector<std::pair<const char*, const char*>>& values) {
    // A separate engine session with its own handle on ISINFO: the write bypasses qv.cb4 and any
    // open form, which then holds whatever it read earlier.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ISINFO").c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4top(d), 0);
    for (const auto& [name, value] : values) f4assign(d4field(d, name), value);
    // The fields were assigned in the record buffer only; this writes them to record 1.
    ASSERT_EQ(d4write(d, 1, 0), 0);
    code4initUndo(&cb);
  }
  std::string company(const char* name) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ISINFO").c_str());
    // f4str returns a pointer into the engine's own memory, so the text is copied into a string
    // before code4initUndo releases that memory.
    std::string value = d != nullptr && d4top(d) == 0 ? f4str(d4field(d, name)) : "<none>";
    code4initUndo(&cb);
    return value;
  }
  // Counts the log records of one message. EVENT holds the message number less 500, so message 572
  // is looked for as 72. A log that can't be opened or is empty counts as 0.
  int logEntries(int msg) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    int n = 0;
    if (DATA4* log = d4open(&cb, (install.secure() + "/ISLOG").c_str()))
      for (int rc = d4top(log); rc == 0 && !d4eof(log); rc = d4skip(log, 1))
        if (std::atoi(f4str(d4field(log, "EVENT"))) == msg - 500) ++n;
    code4initUndo(&cb);
    return n;
  }

  // The form as its frame makes it, on a window of its own.
  CIssetForm* open(unsigned command) {
    // The previous form is destroyed before its successor is built, so pointers from an earlier
    // call to open are dead from here on. The returned pointer belongs to the fixture and is valid
    // until the next open or TearDown.
    form.reset();
    form = std::make_unique<CIssetForm>(command);
    form->SetTemplateName(std::to_string(CIssetForm::LayoutOf(command)));
    form->resize(900, 900);
    form->show();
    // Qt reports a focus widget only within the active window, and key() and the focus checks
    // depend on it.
    QApplication::setActiveWindow(form.get());
    // On failure the form's first warning goes into the test output and the caller gets null,
    // which it has to check before using the form.
    const bool opened = form->InitialUpdate();
    EXPECT_TRUE(opened) << (form->warnings.empty() ? std::string() : form->warnings[0]);
    if (!opened) return nullptr;
    QCoreApplication::processEvents();
    return form.get();
  }
  // Gives null both for an unknown field name and for a field whose control is not a CFieldEdit,
  // such as a check box.
  static CFieldEdit* edit(CDataForm& f, const char* name) {
    FieldDesc* d = f.FindField(name);
    return d != nullptr ? qobject_cast<CFieldEdit*>(d->control) : nullptr;
  }
  // Replaces the field's text but does not leave the field. The checks made on leaving come with
  // the key() call that follows, so a test normally pairs the two.
  static void type(CDataForm& f, const char* name, const char* text) {
    CFieldEdit* e = edit(f, name);
    ASSERT_NE(e, nullptr) << name;
    e->setFocus();
    QCoreApplication::processEvents();
    // Without the selection the keys would be added to the old text instead of replacing it.
    e->selectAll();
    QTest::keyClicks(e, text);
    QCoreApplication::processEvents();
    last() = e;
  }
  // The widget type() used last, held in a function static so that the static helpers can share
  // it. key() falls back on it when Qt reports no focus widget.
  static QWidget*& last() {
    static QWidget* w = nullptr;
    return w;
  }
  static void key(CDataForm& f, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : last();
    QTest::keyClick(to != nullptr ? to : &f, k, mods);
    // Handling a key can post further events, such as a focus change or a box, so the queue is run
    // several times before the test looks at the result.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  // Works the button from the keyboard: a focused Qt button takes the space key as a click.
  static void toggle(QAbstractButton* box) {
    box->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(box, Qt::Key_Space);
    QCoreApplication::processEvents();
  }
  static std::string field(CDataForm& f, const char* name) {
    return f4str(d4field(f.currentTable, name));
  }
  // Hands over the box numbers and empties the list, so an expectation sees just the boxes since
  // the previous call. The texts and the scripted answers are left as they are.
  std::vector<int> shown() {
    std::vector<int> s = boxes.numbers;
    boxes.numbers.clear();
    return s;
  }

  // Members are destroyed in reverse order, so the installation and language directories, declared
  // first, outlast the boxes, frame and form that depend on them.
  qvtest::Installation install;
  qvtest::TempDir lang;
  Boxes boxes;
  std::unique_ptr<CIssetFrame> frame;
  std::unique_ptr<CIssetForm> form;
};

// Opens the screens through their frame, as the program does, and checks that the fields described
// by the layout were bound to a table field.
TEST_F(IssetTest, EveryScreenLoadsWithoutAWarning) {
  for (unsigned command : {45377u, 45378u, 45394u, 45374u, 45372u, 45376u, 45382u, 45381u, 45383u, 45388u}) {
    // The new frame is built before the assignment destroys the old one, so two frames exist for a
    // moment.
    frame = std::make_unique<CIssetFrame>(command);
    CIssetForm* form = frame->SettingsForm();
    ASSERT_NE(form, nullptr);
    // GoogleTest evaluates the streamed part only when the check fails, so warnings[0] is not read
    // from an empty list.
    EXPECT_TRUE(form->warnings.empty()) << CIssetForm::ScreenOf(command) << ": " << form->warnings[0];
    EXPECT_GT(form->fields.size(), 2u) << CIssetForm::ScreenOf(command);
    for (const auto& d : form->fields) EXPECT_NE(d->field, nullptr) << d->name;
  }
}

// The account-set forms: both screens load; sets without a kind are
// removed at the opening and sets marked '-' stay out of the list.
TEST_F(IssetTest, AccountSetsShowTheirKindOnly) {
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ISACC").c_str());
    ASSERT_NE(d, nullptr);
    // One record for each outcome: ZZ01 is listed under S, ZZ02 is hidden by its '-', ZZ03 has no
    // kind and must be removed, and ZZ04 is listed under F.
    for (auto [kind, code, method] : {std::tuple{"S", "ZZ01", "A"}, std::tuple{"S", "ZZ02", "-"},
                                      std::tuple{" ", "ZZ03", "A"}, std::tuple{"F", "ZZ04", " "}}) {
      // Empties the record buffer so that nothing from the record before it is carried into the
      // append.
      d4blank(d);
      f4assign(d4field(d, "SETTYP"), kind);
      f4assign(d4field(d, "ACCCOD"), code);
      f4assign(d4field(d, "METHOD"), method);
      ASSERT_EQ(d4append(d), 0);
    }
    code4initUndo(&cb);
  }
  for (char kind : {'S', 'F'}) {
    CIsaccFrame frame(kind);
    CIsaccForm* form = frame.SetForm();
    EXPECT_TRUE(form->warnings.empty()) << form->warnings[0];
    std::vector<std::string> codes;
    form->GoFirst();
    // The limit of 200 ends the walk even if the form never reports its end; normally it stops
    // when GoNext leaves the record number unchanged.
    for (int i = 0; i < 200 && !form->IsNoRecord(); ++i) {
      // f4ptr points straight into the record buffer, where fields follow one another without a
      // terminating zero, so the length has to be given.
      codes.push_back(std::string(f4ptr(d4field(form->currentTable, "ACCCOD")), 4));
      EXPECT_EQ(*f4ptr(d4field(form->currentTable, "SETTYP")), kind);
      const long rec = d4recNo(form->currentTable);
      form->GoNext();
      if (d4recNo(form->currentTable) == rec) break;
    }
    const auto has = [&](const char* c) { return std::find(codes.begin(), codes.end(), c) != codes.end(); };
    EXPECT_EQ(has("ZZ01"), kind == 'S');
    EXPECT_FALSE(has("ZZ02"));
    EXPECT_FALSE(has("ZZ03"));
    EXPECT_EQ(has("ZZ04"), kind == 'F');
  }
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (install.data() + "/ISACC").c_str());
  int blank = 0;
  // Deleted records stay in the file with a mark until it is packed, so they are passed over and
  // only live records without a kind are counted.
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
    if (!d4deleted(d) && *f4ptr(d4field(d, "SETTYP")) == ' ') ++blank;
  code4initUndo(&cb);
  EXPECT_EQ(blank, 0);
}

// The journal-template list's lookup loads on a field of a form.
TEST_F(IssetTest, TheTemplateListLoads) {
  CIssetForm* form = open(45382);
  ASSERT_NE(form, nullptr);
  ASSERT_NE(UseGLTPL(form->formDb), nullptr);
  FieldDesc* desc = form->FindField("GLPICT");
  ASSERT_NE(desc, nullptr);
  // The form may already carry warnings from its own loading; comparing the counts shows whether
  // the lookup added one.
  const size_t before = form->warnings.size();
  LookupDesc* lookup = form->LoadLookup("GLTPLSL", *desc, 1);
  ASSERT_NE(lookup, nullptr);
  EXPECT_EQ(form->warnings.size(), before) << form->warnings.back();
  ASSERT_NE(lookup->table, nullptr);
  // The lookup keeps the address of a table handle, not the handle itself, so it is dereferenced
  // to compare it with the form's GLTPL table.
  EXPECT_EQ(*lookup->table, form->formDb.GLTPL_data);
}

// Follows the pair of rates through its states: 60 + 30 = 90 is refused with 93, 60 + 40 = 100
// passes, and 0 + 0 is allowed and sets PVATPRORAT to N.
TEST_F(IssetTest, ProratingRatesMustMakeAHundred) {
  setCompany({{"PVATPRORAT", "Y"}, {"PVAT_RF", "0"}, {"PVAT_NRF", "0"}});
  CIssetForm* form = open(45378);
  ASSERT_NE(form, nullptr);
  form->RecordEditKey();
  // Mode 2 is editing; the form is back at 0 after a save.
  ASSERT_EQ(form->GetMode(), 2);
  // 60 and then 30: refused when the second rate is left.
  type(*form, "PVAT_RF", "60");
  key(*form, Qt::Key_Return);
  // Leaving the first rate forwards raises no box, although 60 + 0 is not a hundred, because the
  // second rate is still to come.
  EXPECT_TRUE(shown().empty());
  type(*form, "PVAT_NRF", "30");
  key(*form, Qt::Key_Return);
  EXPECT_EQ(shown(), std::vector<int>{93});
  type(*form, "PVAT_NRF", "40");
  key(*form, Qt::Key_Return);
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(field(*form, "PVATPRORAT"), "Y");
  // Both rates zero turn prorating off, without a word.
  type(*form, "PVAT_RF", "0");
  key(*form, Qt::Key_Backtab);
  EXPECT_EQ(shown(), std::vector<int>{93});  // leaving backwards checks the pair at once
  type(*form, "PVAT_NRF", "0");
  key(*form, Qt::Key_Return);
  type(*form, "PVAT_RF", "0");
  key(*form, Qt::Key_Backtab);
  EXPECT_EQ(field(*form, "PVATPRORAT"), "N");
}

// The VAT rate, typed into the form's window: the edit takes the two
// integer digits its field holds, a negative rate is refused (99), and a
// pasted rate that does not fit is refused naming the field; what is stored
// reads back as typed, never as asterisks.
TEST_F(IssetTest, TheVatRateKeepsToWhatItsFieldHolds) {
  setCompany({{"VATRAT", "7"}});
  CIssetForm* form = open(45378);
  ASSERT_NE(form, nullptr);
  // Keys go to the native window and not to the edit itself, so Qt routes them by focus as it does
  // for a user. The window handle exists because open() has already shown the form.
  QWindow* window = form->windowHandle();
  ASSERT_NE(window, nullptr);
  auto press = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(window, k, mods);
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  };
  auto keys = [&](const char* text) {
    for (const char* c = text; *c != 0; ++c) QTest::keyClick(window, *c);
    QCoreApplication::processEvents();
  };
  CFieldEdit* rate = edit(*form, "VATRAT");
  ASSERT_NE(rate, nullptr);
  press(Qt::Key_E, Qt::AltModifier);
  ASSERT_EQ(form->GetMode(), 2);
  // A click on the rate, as the user reaches it.
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(rate->mapToGlobal(rate->rect().center())));
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), rate);
  // Throws away any boxes raised so far, so that the cases start from an empty list.
  shown();
  struct Case {
    const char* typed;
    int message;  // 0: taken
    const char* stored;
  };
  // The cases run in order on one field. Typing 150 ends as 15.00 because the edit has room for
  // two integer digits; -5 is refused, so the 15.00 of the case before is still stored; 99.99
  // fills the field.
  const Case cases[] = {{"150", 0, "15.00"}, {"-5", kMsgVatRateRange, "15.00"}, {"99.99", 0, "99.99"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    press(Qt::Key_A, Qt::ControlModifier);
    keys(c.typed);
    EXPECT_EQ(rate->GetWindowText().find('*'), std::string::npos);
    press(Qt::Key_Tab);
    EXPECT_EQ(shown(), c.message == 0 ? std::vector<int>{} : std::vector<int>{c.message});
    if (c.message != 0) EXPECT_EQ(QApplication::focusWidget(), rate);
    EXPECT_EQ(Trimmed(field(*form, "VATRAT")), c.stored);
    // An accepted rate lets Tab move on, so the focus is brought back for the next case; after a
    // refusal it never left.
    if (QApplication::focusWidget() != rate) press(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), rate);
  }
  // Pasted, 150 is more than the edit shows: refused, naming the field.
  QGuiApplication::clipboard()->setText(QStringLiteral("150"));
  press(Qt::Key_A, Qt::ControlModifier);
  press(Qt::Key_V, Qt::ControlModifier);
  // shown() clears just the numbers, so the texts are emptied here to make texts[0] belong to the
  // box raised by the next Tab.
  boxes.texts.clear();
  press(Qt::Key_Tab);
  ASSERT_EQ(shown(), std::vector<int>{1044});
  EXPECT_NE(boxes.texts[0].find("VAT Rate"), std::string::npos) << boxes.texts[0];
  EXPECT_EQ(QApplication::focusWidget(), rate);
  // Nothing is selected first, yet 8.00 is expected in the file: after the refusal the typed digit
  // has to replace the pasted 150, not join it.
  keys("8");
  press(Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(Trimmed(company("VATRAT")), "8.00");
}

// The other direction of the prorating rule: here the switch is typed and the rates follow, where
// the test above lets zero rates turn the switch off.
TEST_F(IssetTest, TypingNClearsBothRates) {
  setCompany({{"PVATPRORAT", "Y"}, {"PVAT_RF", "60"}, {"PVAT_NRF", "40"}});
  CIssetForm* form = open(45378);
  ASSERT_NE(form, nullptr);
  form->RecordEditKey();
  type(*form, "PVATPRORAT", "N");
  key(*form, Qt::Key_Return);
  EXPECT_EQ(field(*form, "PVATPRORAT"), "N") << form->GetMode();
  EXPECT_EQ(f4double(d4field(form->currentTable, "PVAT_RF")), 0.0);
  EXPECT_EQ(f4double(d4field(form->currentTable, "PVAT_NRF")), 0.0);
}

TEST_F(IssetTest, CreditLineCases) {
  struct Case {
    const char* field;
    const char* text;
    std::vector<int> messages;
  };
  setCompany({{"CRLINE_A", "1000"}, {"CRLINE_A_L", "3"}, {"CRLINE_B", "0"}, {"CRLINE_C", "0"}});
  CIssetForm* form = open(45374);
  ASSERT_NE(form, nullptr);
  form->RecordEditKey();
  ASSERT_EQ(form->GetMode(), 2);
  // The order is part of the test, since a case starts from what the earlier ones left. The levels
  // compare with A's 3 and need the 2000 accepted for B just before: 2 is below 3 and refused, 9
  // passes with a warning, 4 passes silently.
  const Case cases[] = {
      {"CRLINE_C", "500", {90}},   // C while B is empty
      {"CRLINE_C", "0", {}},
      {"CRLINE_B", "-5", {89}},
      {"CRLINE_B", "900", {91}},   // B must exceed A
      {"CRLINE_B", "1000", {91}},
      {"CRLINE_B", "2000", {}},
      {"CRLINE_B_L", "2", {92}},   // lower than A's level while B has an amount
      {"CRLINE_B_L", "9", {94}},   // accepted with a warning
      {"CRLINE_B_L", "4", {}},
  };
  for (const Case& c : cases) {
    type(*form, c.field, c.text);
    key(*form, Qt::Key_Return);
    EXPECT_EQ(shown(), c.messages) << c.field << " " << c.text;
  }
  // Clearing B's amount blanks its level.
  type(*form, "CRLINE_B", "0");
  key(*form, Qt::Key_Return);
  // The level field is one character wide and f4str does not trim, so a cleared level reads as a
  // single blank.
  EXPECT_EQ(field(*form, "CRLINE_B_L"), " ");
}

TEST_F(IssetTest, ReorderWarningAndCheckingLevelAskEachOther) {
  // Starts from a pair that agrees, level 2 with the warning on, so that changing either one
  // brings up the question about the other.
  setCompany({{"CHKNEGLEV", "2"}, {"ST_LT_REOP", "Y"}});
  CIssetForm* form = open(45394);
  ASSERT_NE(form, nullptr);
  form->RecordEditKey();
  // 660: Cancel keeps the level refused, OK turns the warning off.
  boxes.answers = {kButtonCancel};
  type(*form, "CHKNEGLEV", "1");
  key(*form, Qt::Key_Return);
  EXPECT_EQ(shown(), std::vector<int>{660});
  EXPECT_EQ(field(*form, "CHKNEGLEV"), "2");
  boxes.answers = {kButtonOk};
  type(*form, "CHKNEGLEV", "1");
  key(*form, Qt::Key_Return);
  EXPECT_EQ(shown(), std::vector<int>{660});
  EXPECT_EQ(field(*form, "CHKNEGLEV"), "1");
  EXPECT_EQ(field(*form, "ST_LT_REOP"), "N");
  // 661: the warning asks for level 2.
  boxes.answers = {kButtonOk};
  type(*form, "ST_LT_REOP", "Y");
  key(*form, Qt::Key_Return);
  EXPECT_EQ(shown(), std::vector<int>{661});
  EXPECT_EQ(field(*form, "CHKNEGLEV"), "2");
  EXPECT_EQ(field(*form, "ST_LT_REOP"), "Y");
}

// SWITCHES is one string in which a position stands for a switch: ARBI is at 17 and CHQSTAT1 at
// 27. The rest, such as $RPY at 20 to 23, must come through a save unchanged.
TEST_F(IssetTest, SwitchesRoundTripAndOtherMarkersSurvive) {
  //                      0123456789012345678901234567890
  setCompany({{"SWITCHES", "                    $RPY YY S "}});
  CIssetForm* form = open(45374);
  ASSERT_NE(form, nullptr);
  form->RecordEditKey();
  // Another program writes a marker after the form was opened.
  setCompany({{"SWITCHES", "                    $RPY YY S5"}});
  // Cancelling and editing again makes the form take up the record as it now is in the file. A
  // save from the older copy would put a blank back at position 29 in place of the 5.
  form->RecordCancel();
  form->RecordEditKey();
  auto* box = qobject_cast<QAbstractButton*>(form->FindField("ISFLD->ARBI")->control);
  ASSERT_NE(box, nullptr);
  toggle(box);
  auto* chq = qobject_cast<QAbstractButton*>(form->FindField("ISFLD->CHQSTAT1")->control);
  ASSERT_NE(chq, nullptr);
  toggle(chq);
  QCoreApplication::processEvents();
  form->RecordSave();
  EXPECT_EQ(form->GetMode(), 0);
  const std::string s = company("SWITCHES");
  // The highest position read below is 29, so a shorter string stops the test here.
  ASSERT_GE(s.size(), 30u) << s;
  SCOPED_TRACE("[" + s + "]");
  EXPECT_EQ(s[17], 'Y');
  EXPECT_EQ(s[27], 'Y');
  EXPECT_EQ(s.substr(20, 4), "$RPY");
  EXPECT_EQ(s.substr(25, 2), "YY");
  EXPECT_EQ(s[29], '5');
  // The neighbour of ARBI's position must stay blank, which would catch a switch written one place
  // off.
  EXPECT_EQ(s[16], ' ');
  // And back off.
  form->RecordEditKey();
  toggle(box);
  QCoreApplication::processEvents();
  form->RecordSave();
  EXPECT_EQ(company("SWITCHES")[17], ' ');
  // Turning ARBI off again must not touch CHQSTAT1, which was saved in the round before.
  EXPECT_EQ(company("SWITCHES")[27], 'Y');
}

// Counts the entries of message 572 around three saves: a changed VAT rate adds none, LINKGL going
// from Y to N adds one, and a save without changes adds none.
TEST_F(IssetTest, OneLogEntryPerLedgerLinkChange) {
  setCompany({{"LINKGL", "Y"}});
  CIssetForm* form = open(45378);
  ASSERT_NE(form, nullptr);
  // The count is taken relative to this value, so entries already in the installation's log do not
  // matter.
  const int before = logEntries(572);
  form->RecordEditKey();
  type(*form, "VATRAT", "7");
  key(*form, Qt::Key_Return);
  form->RecordSave();
  EXPECT_EQ(logEntries(572), before);
  // The switch is typed on the posting-books screen.
  CIssetForm* books = open(45388);
  ASSERT_NE(books, nullptr);
  books->RecordEditKey();
  type(*books, "LINKGL", "N");
  key(*books, Qt::Key_Return);
  books->RecordSave();
  EXPECT_EQ(books->GetMode(), 0);
  EXPECT_EQ(logEntries(572), before + 1);
  books->RecordEditKey();
  books->RecordSave();
  EXPECT_EQ(logEntries(572), before + 1);
  EXPECT_EQ(company("LINKGL"), "N");
  // Checks the company settings held in memory as well as the file, since a save has to bring both
  // up to date.
  EXPECT_FALSE(Company().ledgerLink);
}

}  // namespace


namespace {

// Every name the set-up screens use resolves in the form's table or in the
// global one the program installs.
TEST(SetupScreenNames, EveryNameResolves) {
  InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                 kCodeTableCallbacks, kLinkMessageCallbacks, kSharedListCallbacks,
                                 kCodeTableEventCallbacks, kSelectListCallbacks, kMasterCallbacks,
                                 kCustomerCheckCallbacks, kRemarkCallbacks, kMasterListCallbacks,
                                 kAccountCallbacks});
  // Maps a screen's resource name to the callback table of the form that shows it. Names not found
  // there are left to the global families installed above.
  std::map<std::string, const CallbackEntry*> tables;
  tables["GLACC.SCN"] = kChartFormCallbacks;
  tables["GGLFIX.G"] = kChartFormCallbacks;
  for (const char* n : {"01", "02", "03", "04", "05", "06", "07", "08"})
    tables[std::string("ISSET") + n + ".SCN"] = CIssetForm::kCallbacks;
  tables["ISPERIOD.SCN"] = CIsprdForm::kCallbacks;
  tables["ISLINKGL.SCN"] = CIssetForm::kBookCallbacks;
  // A table holding nothing but the end marker, for screens whose form brings no callbacks of its
  // own; their names have to resolve globally.
  static const CallbackEntry none[] = {{nullptr, nullptr}};
  tables["ISLINKAC.SCN"] = none;
  for (const char* f : {"ISACCST.SCN", "ISACCFA.SCN", "GSTACC.G", "GFAACC.G"}) tables[f] = CIsaccForm::kCallbacks;
  tables["ISLOCK.SCN"] = none;
  for (const char* f : {"GLBOOK.SCN", "GISFIXGL.G"}) tables[f] = CGlbookForm::kCallbacks;
  for (const char* f : {"ISRUNAP.SCN", "ISRUNAR.SCN"}) tables[f] = CRunAxForm::kCallbacks;
  for (const char* f : {"ISRUN.SCN", "ISRUN.G", "ISRUNGL.G"}) tables[f] = CIsrunForm::kCallbacks;
  for (const char* f : {"ISTAB.SCN", "ISTAB2.SCN", "ISTAB4.SCN", "ISTABQU.SCN", "ISTABL.SCN", "ISTABDEP.SCN",
                        "GISFIX.G", "GISFIX1.G", "GSTLOC.G"})
    tables[f] = CIstabForm::kCallbacks;
  for (const char* f : {"ISCOMP.SCN", "SCCOMOWR.G", "GENDATA.G"}) tables[f] = CIscompForm::kCallbacks;
  for (const char* f : {"SCUSER.SCN", "SCUSER_1.SCN", "SCUSER_2.SCN", "SCGROUP.SCN", "SCGROUP_1.SCN"})
    tables[f] = CScusrForm::kCallbacks;
  for (const char* f : {"SCMODUL.SCN", "SCMODUL_1.SCN"}) tables[f] = CScmodForm::kCallbacks;
  tables["ISLOG.SCN"] = none;
  tables["CMPJNL.G"] = CCmpjnlForm::kCallbacks;
  tables["ISWRKDAT.G"] = CIswrkdatForm::kCallbacks;
  tables["ISMSG.SCN"] = CIsmsgForm::kCallbacks;
  tables["ISPRN.SCN"] = CIsprnForm::kCallbacks;
  for (const char* f : {"SKIN.G", "SETTXT.G", "ISFORM.G", "ISLOGDET.G"}) tables[f] = none;
  EXPECT_GE(qvtest::CheckContentCallbacks(tables, {}), 20);
  // The callback table is shared by the whole process, so it is cleared for the tests that run
  // later; the fixture installs its own in SetUp.
  SetScreenCallbackTable(nullptr);
}

}  // namespace

// The decimals take no more digits than the stored prices (7), quantities
// and unit factors (6) keep; a refused digit leaves the stored one.
TEST_F(IssetTest, DecimalsStayWithinTheStoredFields) {
  setCompany({{"DSIMLPRI", "2"}, {"DSIMLQTY", "2"}, {"DSIMLFAC", "2"}});
  CIssetForm* form = open(45394);
  ASSERT_NE(form, nullptr);
  form->RecordEditKey();
  ASSERT_EQ(form->GetMode(), 2);
  struct Case {
    const char* field;
    const char* text;
    const char* kept;
  };
  // The three fields start at 2, so a kept 2 shows that the typed digit was refused: 8 is over the
  // limit of 7 for prices, 7 and 9 are over the 6 for quantities and factors. The limit itself is
  // then typed and must be taken.
  const Case cases[] = {
      {"DSIMLPRI", "8", "2"}, {"DSIMLPRI", "7", "7"}, {"DSIMLQTY", "7", "2"},
      {"DSIMLQTY", "6", "6"}, {"DSIMLFAC", "9", "2"}, {"DSIMLFAC", "6", "6"},
  };
  for (const Case& c : cases) {
    type(*form, c.field, c.text);
    key(*form, Qt::Key_Return);
    EXPECT_EQ(field(*form, c.field), c.kept) << c.field << " " << c.text;
  }
}
