// The data form driven as a user would: a module form on a small table of
// the demo company, keys typed into its controls, boxes answered by script.
#include "forms/dataform_qt.h"

#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "data/recordlock.h"
#include "forms/dateedit.h"
#include "forms/fieldedit_qt.h"
#include "shell/messages.h"
#include "shell/textutil.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

class ScriptedBoxes : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& r) override {
    numbers.push_back(r.number);
    return r.buttons.empty() ? 0 : r.buttons[r.defaultButton < 0 ? 0 : r.defaultButton];
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<int> numbers;
};

// Gives up at once, as a user pressing Cancel in the lock-wait window.
class CancelLockWait : public LockWaitPresenter {
 public:
  void open(void*, const char*, long) override {}
  void nextAttempt(int) override {}
  bool isCancelled() override { return true; }
  void close() override {}
  void beep() override {}
  void pause(int) override {}
};

// Refuses a name beginning with 'X'.
int NoXName(CallbackCall& call) {
  if (!call.text->empty() && (*call.text)[0] == 'X') {
    ShowMessage(0, 601, "X");
    return 0;
  }
  return 1;
}
const CallbackEntry kTestCallbacks[] = {{"v_noxname", &NoXName}, {nullptr, nullptr}};

class ItemForm : public CDataForm {
 public:
  explicit ItemForm(const std::string& data) {
    rights[kRightAdd] = rights[kRightEdit] = rights[kRightDelete] = 2;
    formDb.moduleCode = "ISTST";
    table = d4open(&formDb.cb4, (data + "/TSTITEM").c_str());
    currentTable = table;
    SetKeyField(d4field(table, "CODE"));
  }
  DATA4* table = nullptr;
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
           "CODE,,,1,,,,,,Code\nNAME,,,1,,,v_noxname,,,Name\nDATE,,,1,,,,,,Date\nAMOUNT,,,1,,,,,,Amount\n";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    static const FIELD4INFO fields[] = {{"CODE", 'C', 6, 0, 0},
                                        {"NAME", 'C', 20, 0, 0},
                                        {"DATE", 'D', 8, 0, 0},
                                        {"AMOUNT", 'N', 12, 2, 0},
                                        {nullptr, 0, 0, 0, 0}};
    DATA4* d = d4create(&cb, (install.data() + "/TSTITEM").c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr);
    d4close(d);
    code4initUndo(&cb);
  }
  void TearDown() override {
    SetLockWaitPresenter(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
    SetDateEditEra(false);
  }

  std::unique_ptr<ItemForm> OpenForm() {
    auto form = std::make_unique<ItemForm>(install.data());
    EXPECT_TRUE(form->FirstUpdate());
    EXPECT_EQ(form->LoadScreen("TSTITEM", kTestCallbacks), 4);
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
  static void Key(CDataForm& f, Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f, key);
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

  qvtest::Installation install;
  qvtest::TempDir lang;
  ScriptedBoxes boxes;
  CancelLockWait cancelWait;
};

TEST_F(DataFormTest, AddEditCancelDeleteAsTyped) {
  auto form = OpenForm();
  form->RecordAdd();
  ASSERT_EQ(form->GetMode(), 1);
  Type(*form, "CODE", "A1");
  Type(*form, "NAME", "Widget");
  Type(*form, "DATE", "15032024");
  Type(*form, "AMOUNT", "1234.5");
  Key(*form, Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0);
  DATA4* t = form->table;
  ASSERT_EQ(d4recCount(t), 1);
  d4go(t, 1);
  EXPECT_EQ(Str(t, "CODE"), "A1");
  EXPECT_EQ(Str(t, "NAME"), "Widget");
  EXPECT_EQ(Str(t, "DATE"), "20240315");
  EXPECT_DOUBLE_EQ(f4double(d4field(t, "AMOUNT")), 1234.5);

  form->RecordEdit();
  ASSERT_EQ(form->GetMode(), 2);
  Type(*form, "NAME", "Gadget");
  Key(*form, Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0);
  d4go(t, 1);
  EXPECT_EQ(Str(t, "NAME"), "Gadget");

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

}  // namespace
