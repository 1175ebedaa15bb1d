// The code tables driven as a user would: every type on its command with
// its own codes and buttons, adding and deleting codes by the rules of the
// types, the ratio question on units, Change Code through the type's own
// sub-screen and its authorisation, the location-group check on closing
// the locations, and the printed lists.
#include "setup/istab_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/codechange.h"
#include "data/company.h"
#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "frame_fixture.h"
#include "grid/tablegrid_qt.h"
#include "qvdef.h"
#include "report/rwtreport.h"
#include "setup/codetypes.h"
#include "setup/setuprules.h"
#include "shell/launcher_qt.h"
#include "shell/uitext_qt.h"
#include "support/files.h"

namespace {

using Values = std::vector<std::pair<const char*, std::string>>;

class IstabTest : public qvtest::SetupFrameTest<CIstabFrame> {
 protected:
  void SetUp() override {
    qvtest::SetupFrameTest<CIstabFrame>::SetUp();
    RegisterSetupCodeChangeOpeners();
  }
  void TearDown() override {
    SetCodeChangeAuthorizer(nullptr);
    SetReportPreviewHook(nullptr);
    qvtest::SetupFrameTest<CIstabFrame>::TearDown();
  }
  CIstabForm* open(unsigned command) {
    const CodeTypeInfo* info = CodeTypeOfCommand(command);
    if (info != nullptr && info->width > 0)
      frame = std::make_unique<CIstabxFrame>(command);
    else
      frame = std::make_unique<CIstabFrame>(command);
    showFrame();
    CIstabForm* f = frame->TableForm();
    return f;
  }
  CGridCtrl* grid() {
    return firstGrid(frame->TableForm());
  }
  // The codes of a grid, in its rows.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    CGridCtrl* g = grid();
    for (int row = g->GetFixedRowCount(); row < g->GetRowCount(); ++row)
      out.push_back(TrimmedRight(g->GetItemText(row, 1)));
    return out;
  }
  bool focusCode(const char* code, int col = 1) {
    CGridCtrl* g = grid();
    for (int row = g->GetFixedRowCount(); row < g->GetRowCount(); ++row)
      if (TrimmedRight(g->GetItemText(row, 1)) == code) {
        g->SetFocusCell(row, col);
        g->SetSelectedRange(row, 0, row, g->GetColumnCount() - 1);
        g->setFocus();
        Settle();
        return true;
      }
    return false;
  }
  void type(const std::string& text) {
    CGridCtrl* g = grid();
    ASSERT_NE(g->EditorWindow(), nullptr);
    QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(g->EditorWindow(), QString::fromStdString(text));
    QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
    Settle();
  }

  // The rest of a new row's columns passed with Tab: the last stores it;
  // the next row's add is cancelled.
  void finishRow() {
    CGridCtrl* g = grid();
    const long before = d4recCount(frame->TableForm()->currentTable);
    for (int i = 0; i < 12 && d4recCount(frame->TableForm()->currentTable) == before && g->EditorWindow() != nullptr; ++i) {
      QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
      Settle();
    }
    frame->TableForm()->RunCommand(kCmdCancel);
    Settle();
  }

  // Records on disk.
  template <class Fn>
  void eachRecord(const char* table, Fn fn) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d)) fn(d);
    code4initUndo(&cb);
  }
  static std::string field(DATA4* d, const char* name) { return TrimmedRight(f4str(d4field(d, name))); }
  std::vector<std::string> codes(const std::string& tabtyp) {
    std::vector<std::string> out;
    eachRecord("ISTAB", [&](DATA4* d) {
      if (field(d, "TABTYP") == tabtyp) out.push_back(field(d, "TYPCOD"));
    });
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string codeField(const std::string& tabtyp, const std::string& code, const char* name) {
    std::string out = "<none>";
    eachRecord("ISTAB", [&](DATA4* d) {
      if (field(d, "TABTYP") == tabtyp && field(d, "TYPCOD") == code) out = field(d, name);
    });
    return out;
  }
  // Sets fields of the records of a table that match one field.
  void update(const char* table, const char* key, const std::string& value, const Values& values) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str());
    ASSERT_NE(d, nullptr);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (key != nullptr && field(d, key) != value) continue;
      for (const auto& [name, v] : values) f4assign(d4field(d, name), v.c_str());
      ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
    }
    code4initUndo(&cb);
  }
  std::vector<std::string> column(const char* table, const char* name) {
    std::vector<std::string> out;
    eachRecord(table, [&](DATA4* d) { out.push_back(field(d, name)); });
    return out;
  }
  bool shown(int number) const {
    return std::find(boxes.numbers.begin(), boxes.numbers.end(), number) != boxes.numbers.end();
  }

  // Runs Change Code with the user's steps in its sub-screen (null: the
  // sub-screen must not open). The names of the dialog's fields come back.
  std::vector<std::string> changeCode(const std::function<void(CDataDlg&)>& user) {
    std::vector<std::string> names;
    bool opened = false;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr) return;
      opened = true;
      for (QWidget* w : dlg->findChildren<QWidget*>())
        if (w->objectName().startsWith(QStringLiteral("ISFLD->"))) names.push_back(w->objectName().toStdString());
      std::sort(names.begin(), names.end());
      if (user) user(*dlg); else dlg->OnCancel();
    });
    // A timer of this call's own: it must not fire later in another test
    // and close that test's dialog.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      while (QWidget* open = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "still open: " << open->metaObject()->className();
        if (auto* d = qobject_cast<QDialog*>(open)) d->done(2); else break;
      }
    });
    watchdog.start(5000);
    frame->OnFrameCommand(kCmdChangeCode);
    Settle();
    EXPECT_EQ(opened, static_cast<bool>(user)) << "the sub-screen";
    return names;
  }
  static void typeNewCode(CDataDlg& dlg, const char* field, const char* code) {
    auto* edit = dlg.findChild<CFieldEdit*>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromLatin1(code));
    dlg.OnOK();
  }
};

TEST_F(IstabTest, EveryTypeOpensOnItsCommandWithItsOwnCodes) {
  RegisterCodeTableFrames();
  for (const CodeTypeInfo& t : CodeTypes()) {
    SCOPED_TRACE(t.type);
    EXPECT_TRUE(HasFrameFactory(t.command));
    append("ISTAB", {{"TABTYP", t.type}, {"TYPCOD", "ZZ"}});
    CIstabForm* form = open(t.command);
    EXPECT_TRUE(form->warnings.empty()) << form->warnings[0];
    EXPECT_EQ(form->Type(), t.type);
    ASSERT_NE(grid(), nullptr);
    // The grid's page of rows: the type's first codes in order, no other's.
    std::vector<std::string> shownCodes = rows();
    shownCodes.erase(std::remove(shownCodes.begin(), shownCodes.end(), ""), shownCodes.end());
    const std::vector<std::string> own = codes(t.type);
    ASSERT_FALSE(shownCodes.empty());
    EXPECT_EQ(shownCodes, std::vector<std::string>(own.begin(), own.begin() + static_cast<long>(shownCodes.size())));
    // The title is the menu text, which starts with the type; departments
    // keep their screen's.
    if (std::string(t.type) == "50")
      EXPECT_EQ(form->GetTitle(), "7. Department");
    else
      EXPECT_EQ(form->GetTitle().substr(0, 3), std::string(t.type) + "-");
    EXPECT_EQ(frame->ToolBar()->Button(kCmdChangeCode) != nullptr, t.width > 0);
    frame.reset();
  }
  for (const CodeTypeInfo& t : CodeTypes()) UnregisterFrameFactory(t.command);
}

// What a new code must be, where the types differ in their code's width.
TEST_F(IstabTest, NewCodesFollowTheirTypesWidthAndMayNotRepeatWithinTheType) {
  struct Case {
    unsigned command;
    const char* typed;
    std::vector<int> messages;  // shown when the code is left
    const char* stored;         // null: refused
  } cases[] = {
      {45400, "T123", {}, "T123"},   // territories: four characters
      {45405, "C123", {}, "C1"},     // customer types: two
      {45405, "01", {1029}, nullptr},  // exists as a customer type
      {45405, " ", {1015}, nullptr},   // blank
      {45400, "01", {}, "01"},       // a customer type's code is free as a territory
      {45397, "W9", {}, "W9"},       // locations
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " on " + std::to_string(c.command));
    const std::string tabtyp = CodeTypeOfCommand(c.command)->type;
    const std::vector<std::string> before = codes(tabtyp);
    CIstabForm* form = open(c.command);
    boxes.numbers.clear();
    form->RunCommand(kCmdAdd);
    Settle();
    type(c.typed);
    EXPECT_EQ(boxes.numbers, c.messages);
    if (c.stored != nullptr) {
      EXPECT_EQ(grid()->GetFocusCell().col, 2) << "moved on to the names";
      type("Name");
      finishRow();
      EXPECT_EQ(codeField(tabtyp, c.stored, "SHORTNAM"), "Name");
      EXPECT_EQ(codes(tabtyp).size(), before.size() + 1);
    } else {
      EXPECT_EQ(grid()->GetFocusCell().col, 1) << "kept on the code";
      form->RunCommand(kCmdCancel);
      Settle();
      EXPECT_EQ(codes(tabtyp), before);
    }
    frame.reset();
  }
}

// The Cancel button (or Esc) on a new row, clicked as a user clicks it on
// the frame's window: the row goes at once, empty or after its code was
// refused, with no check of the row on the way out.
TEST_F(IstabTest, CancelLeavesANewRowEmptyOrRefusedAtOnce) {
  struct Case {
    const char* name;
    std::vector<Qt::Key> typed;  // before leaving
    std::vector<int> messages;   // all the boxes shown
    bool escape;                 // Esc instead of the button
  };
  const Case cases[] = {
      {"empty row, button", {}, {}, false},
      {"refused blank code, button", {Qt::Key_Space, Qt::Key_Tab}, {1015}, false},
      {"empty row, Esc", {}, {}, true},
      {"refused blank code, Esc", {Qt::Key_Space, Qt::Key_Tab}, {1015}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = codes("01");
    CIstabForm* form = open(45405);
    QWindow* window = frame->windowHandle();
    ASSERT_NE(window, nullptr);
    auto clickButton = [&](int command) {
      QToolButton* b = frame->ToolBar()->Button(command);
      ASSERT_NE(b, nullptr);
      frame->UpdateButtons();
      ASSERT_TRUE(b->isEnabled()) << command;
      QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(b->mapToGlobal(b->rect().center())));
      Settle();
    };
    boxes.numbers.clear();
    clickButton(kCmdAdd);
    ASSERT_EQ(form->GetGridEditState(0), 1);
    ASSERT_NE(grid()->EditorWindow(), nullptr);
    for (Qt::Key k : c.typed) QTest::keyClick(window, k);
    Settle();
    ASSERT_EQ(form->GetMode(), 1);
    if (c.escape)
      QTest::keyClick(window, Qt::Key_Escape);
    else
      clickButton(kCmdCancel);
    Settle();
    EXPECT_EQ(boxes.numbers, c.messages);
    EXPECT_EQ(form->GetMode(), 0);
    EXPECT_EQ(form->GetGridEditState(0), 0);
    EXPECT_EQ(grid()->EditorWindow(), nullptr);
    EXPECT_EQ(codes("01"), before);
    frame.reset();
  }
}

TEST_F(IstabTest, ADeletedCodeLeavesAndCanBeGivenAgain) {
  // No supplier is of the type any more.
  update("APMAS", "SUPTYP", "01", {{"SUPTYP", "02"}});
  CIstabForm* form = open(45406);
  ASSERT_TRUE(focusCode("01"));
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_TRUE(shown(kAskDelete));
  const std::vector<std::string> left = codes("46");
  EXPECT_EQ(std::count(left.begin(), left.end(), "01"), 0);
  // The deleted record keeps no code, so the code is free again at once.
  boxes.numbers.clear();
  form->RunCommand(kCmdAdd);
  Settle();
  type("01");
  EXPECT_TRUE(boxes.numbers.empty());
  type("Again");
  finishRow();
  EXPECT_EQ(codeField("46", "01", "SHORTNAM"), "Again");
}

// A code that a file uses is not deleted: the delete is refused naming the
// code and the file, and the code stays.
TEST_F(IstabTest, ACodeInUseIsNotDeleted) {
  ASSERT_FALSE(column("APMAS", "SUPCOD").empty());
  update("APMAS", nullptr, "", {{"SUPTYP", "01"}});
  CIstabForm* form = open(45406);
  ASSERT_TRUE(focusCode("01"));
  boxes.numbers.clear();
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_TRUE(shown(9986)) << ::testing::PrintToString(boxes.numbers);
  const std::vector<std::string> left = codes("46");
  EXPECT_EQ(std::count(left.begin(), left.end(), "01"), 1);
}

// A unit's ratio changed from one above zero to another asks first.
TEST_F(IstabTest, ChangingAUnitsRatioAsksWhenBothAreAboveZero) {
  struct Case {
    const char* unit;
    const char* typed;
    int answer;
    bool asked;
    double stored;
  } cases[] = {
      {"DZ", "10", kButtonOk, true, 10},      // 12 to 10, confirmed
      {"DZ", "6", kButtonCancel, true, 10},   // refused: stays
      {"CT", "24", kButtonOk, false, 24},     // from none
      {"CT", "0", kButtonOk, false, 0},       // to none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " to " + c.typed);
    CIstabForm* form = open(45396);
    const int ratioCol = [&] {
      CGridCtrl* g = grid();
      for (int col = 1; col < g->GetColumnCount(); ++col)
        if (g->GetItemText(0, col).find("Ratio") != std::string::npos) return col;
      return -1;
    }();
    ASSERT_GT(ratioCol, 0);
    boxes.numbers.clear();
    boxes.answers[kMsgRatioQuestion] = c.answer;
    ASSERT_TRUE(focusCode(c.unit));
    form->RunCommand(kCmdEdit);
    Settle();
    CGridCtrl* g = grid();
    for (int i = 0; i < 8 && g->GetFocusCell().col != ratioCol && g->EditorWindow() != nullptr; ++i) {
      QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
      Settle();
    }
    ASSERT_EQ(g->GetFocusCell().col, ratioCol);
    type(c.typed);
    EXPECT_EQ(shown(kMsgRatioQuestion), c.asked);
    if (c.answer == kButtonOk) form->RunCommand(kCmdSave);
    form->RunCommand(kCmdCancel);
    Settle();
    EXPECT_DOUBLE_EQ(std::atof(codeField("20", c.unit, "RATIO").c_str()), c.stored);
    frame.reset();
  }
}

// Change Code shows the type's own pair of codes and renames the code in
// every place its list names.
TEST_F(IstabTest, ChangeCodeRunsTheTypesSubScreenAndItsList) {
  struct Case {
    unsigned command;
    const char* old;
    const char* typed;
    std::vector<std::string> dialogFields;
    const char* table;  // a place of the type's list
    const char* column;
  } cases[] = {
      {45397, "01", "09", {"ISFLD->LOCCOD1", "ISFLD->LOCCOD2"}, "STCRD", "LOCCOD"},
      {45400, "BKK", "BX", {"ISFLD->AREACOD1", "ISFLD->AREACOD2"}, "ARMAS", "AREACOD"},
      {45405, "01", "07", {"ISFLD->CUSTYP1", "ISFLD->CUSTYP2"}, "ARMAS", "CUSTYP"},
      {45396, "KG", "KI", {"ISFLD->SUPTYP1", "ISFLD->SUPTYP2"}, "STCRD", "TQUCOD"},
      {45399, "01", "05", {"ISFLD->CHQSTAT1", "ISFLD->CHQSTAT2"}, "STMAS", "STKLEV"},
      {45379, "ADM", "D9", {"ISFLD->DEPCOD1", "ISFLD->DEPCOD2"}, "GLJNLIT", "DEPCOD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command));
    const std::string tabtyp = CodeTypeOfCommand(c.command)->type;
    if (codeField(tabtyp, c.old, "TYPCOD") == "<none>") append("ISTAB", {{"TABTYP", tabtyp}, {"TYPCOD", c.old}});
    append(c.table, {{c.column, c.old}});
    const std::vector<std::string> before = column(c.table, c.column);
    open(c.command);
    ASSERT_TRUE(focusCode(c.old));
    const std::vector<std::string> fields =
        changeCode([&](CDataDlg& dlg) { typeNewCode(dlg, c.dialogFields[1].c_str(), c.typed); });
    EXPECT_EQ(fields, c.dialogFields);
    EXPECT_TRUE(boxes.numbers.empty());
    EXPECT_EQ(codeField(tabtyp, c.old, "TYPCOD"), "<none>");
    EXPECT_EQ(codeField(tabtyp, c.typed, "TYPCOD"), c.typed);
    const std::vector<std::string> held = column(c.table, c.column);
    EXPECT_EQ(std::count(held.begin(), held.end(), c.old), 0);
    EXPECT_EQ(std::count(held.begin(), held.end(), c.typed), std::count(before.begin(), before.end(), c.old));
    // The grid shows the new code.
    EXPECT_TRUE(focusCode(c.typed));
    frame.reset();
  }
}

// Every type's change-code layout shows the type's own pair of codes, the
// old one filled in, and its sub-screen loads without a warning.
TEST_F(IstabTest, EveryChangeCodeLayoutPlacesItsOwnPair) {
  for (const CodeTypeInfo& t : CodeTypes()) {
    if (t.width == 0) continue;
    SCOPED_TRACE(t.type);
    append("ISTAB", {{"TABTYP", t.type}, {"TYPCOD", "!A"}});
    CIstabForm* form = open(t.command);
    ASSERT_TRUE(focusCode("!A"));
    std::string oldShown;
    const std::vector<std::string> fields = changeCode([&](CDataDlg& dlg) {
      if (auto* old = dlg.findChild<QWidget*>(QStringLiteral("ISFLD->") + QString::fromLatin1(t.oldField)))
        if (auto* label = qobject_cast<QLabel*>(old)) oldShown = label->text().trimmed().toStdString();
      if (auto* edit = dlg.findChild<CFieldEdit*>(QStringLiteral("ISFLD->") + QString::fromLatin1(t.newField)))
        oldShown += "|" + edit->GetWindowText();
      dlg.OnCancel();
    });
    EXPECT_EQ(fields, (std::vector<std::string>{std::string("ISFLD->") + t.oldField, std::string("ISFLD->") + t.newField}));
    EXPECT_EQ(TrimmedRight(oldShown), "!A|!A");
    EXPECT_TRUE(form->warnings.empty()) << form->warnings[0];
    EXPECT_EQ(codeField(t.type, "!A", "TYPCOD"), "!A");
    frame.reset();
  }
}

TEST_F(IstabTest, ChangeCodeRefusalsLeaveEverythingAsItWas) {
  append("ARMAS", {{"CUSCOD", "C1"}, {"AREACOD", "BKK"}});
  const std::vector<std::string> before = column("ARMAS", "AREACOD");
  std::vector<std::string> renamed = before;
  std::replace(renamed.begin(), renamed.end(), std::string("BKK"), std::string("BN"));
  // A new code that exists under the type is refused with 4, and Cancel
  // leaves the code alone.
  open(45400);
  ASSERT_TRUE(focusCode("BKK"));
  changeCode([&](CDataDlg& dlg) {
    typeNewCode(dlg, "ISFLD->AREACOD2", "CEN");
    EXPECT_EQ(boxes.numbers.back(), kMsgNewCodeExistsForType);
    dlg.OnCancel();
  });
  EXPECT_EQ(codeField("40", "BKK", "TYPCOD"), "BKK");
  EXPECT_EQ(column("ARMAS", "AREACOD"), before);

  // Below level 9 a supervisor decides; refused, the sub-screen never opens.
  SetSessionUser("CLERK", 5, 'E');
  static int asked = 0;
  asked = 0;
  SetCodeChangeAuthorizer([](CQVData*) { return ++asked, -1; });
  changeCode(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(codeField("40", "BKK", "TYPCOD"), "BKK");
  // Granted, the change runs.
  SetCodeChangeAuthorizer([](CQVData*) { return ++asked, 1; });
  changeCode([&](CDataDlg& dlg) { typeNewCode(dlg, "ISFLD->AREACOD2", "BN"); });
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(column("ARMAS", "AREACOD"), renamed);
  frame.reset();

  // The reserved customer type cannot change: 96, no sub-screen.
  SetSessionUser("ADMIN", 9, 'E');
  open(45405);
  ASSERT_TRUE(focusCode("\xF9\xF9"));
  boxes.numbers.clear();
  changeCode(nullptr);
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgReservedCustomerType});
}

// A record another program holds stops the change before the code itself
// is renamed, and the box names the table; run again, the change completes.
TEST_F(IstabTest, AHeldRecordStopsTheChangeAndARunAgainCompletesIt) {
  struct Texts : qvtest::ModalBoxes {
    int showBox(const MessageBoxRequest& r) override {
      texts.push_back(r.text);
      return ModalBoxes::showBox(r);
    }
    std::vector<std::string> texts;
  } texts;
  SetMessagePresenter(&texts);
  append("STMAS", {{"STKCOD", "A"}, {"STKGRP", "G001"}});
  append("ISTAB", {{"TABTYP", "22"}, {"TYPCOD", "G001"}});
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/STMAS").c_str());
    if (d == nullptr || d4lockAll(d) != 0) _exit(3);
    char c = 'h';
    if (write(held[1], &c, 1) != 1) _exit(4);
    if (read(release[0], &c, 1) != 1) _exit(5);
    _exit(0);
  }
  close(held[1]);
  close(release[0]);
  // However the test ends, the other program lets go and is waited for.
  bool released = false;
  const auto letGo = [&] {
    if (released) return;
    released = true;
    EXPECT_EQ(write(release[1], "g", 1), 1);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  };
  struct Guard {
    std::function<void()> f;
    ~Guard() { f(); }
  } guard{[&] {
    letGo();
    SetMessagePresenter(&boxes);
  }};
  char c;
  ASSERT_EQ(read(held[0], &c, 1), 1);
  open(45398);
  ASSERT_TRUE(focusCode("G001"));
  changeCode([&](CDataDlg& dlg) { typeNewCode(dlg, "ISFLD->STKGRP2", "G002"); });
  ASSERT_FALSE(texts.numbers.empty());
  EXPECT_EQ(texts.numbers.back(), 5037);
  EXPECT_NE(texts.texts.back().find("STMAS"), std::string::npos) << texts.texts.back();
  EXPECT_EQ(codeField("22", "G001", "TYPCOD"), "G001");
  std::vector<std::string> groups = column("STMAS", "STKGRP");
  EXPECT_EQ(std::count(groups.begin(), groups.end(), "G001"), 1);
  letGo();
  ASSERT_TRUE(focusCode("G001"));
  changeCode([&](CDataDlg& dlg) { typeNewCode(dlg, "ISFLD->STKGRP2", "G002"); });
  EXPECT_EQ(codeField("22", "G002", "TYPCOD"), "G002");
  groups = column("STMAS", "STKGRP");
  EXPECT_EQ(std::count(groups.begin(), groups.end(), "G001"), 0);
  EXPECT_EQ(std::count(groups.begin(), groups.end(), "G002"), 1);
  frame.reset();
}

// Closing the location list: the groups of the locations against the
// company's switch.
TEST_F(IstabTest, ClosingTheLocationsChecksTheirGroups) {
  struct Case {
    std::vector<const char*> groups;  // of the locations 01, 02 (and more)
    const char* before;
    int answer;
    bool closes;
    std::vector<int> messages;
    const char* after;
  } cases[] = {
      {{"D1", ""}, "N", kButtonOk, false, {84}, "N"},
      {{"", ""}, "Y", kButtonOk, true, {655}, "N"},
      {{"", ""}, "Y", kButtonCancel, false, {655}, "Y"},
      {{"D1", "D2"}, "N", kButtonOk, true, {656}, "Y"},
      {{"D1", "D2"}, "N", kButtonCancel, false, {656}, "N"},
      {{"D1", "D2"}, "Y", kButtonOk, true, {}, "Y"},
      {{"", ""}, "N", kButtonOk, true, {}, "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.groups[0]) + "/" + c.groups[1] + " switch " + c.before);
    update("ISTAB", "TYPCOD", "01", {{"DEPCOD", c.groups[0]}});
    update("ISTAB", "TYPCOD", "02", {{"DEPCOD", c.groups[1]}});
    update("ISINFO", nullptr, "", {{"LOC_GROUP", c.before}});
    open(45397);
    boxes.numbers.clear();
    boxes.answers[kMsgQuestionGroupsOff] = c.answer;
    boxes.answers[kMsgQuestionGroupsOn] = c.answer;
    EXPECT_EQ(frame->close(), c.closes);
    EXPECT_EQ(boxes.numbers, c.messages);
    EXPECT_EQ(column("ISINFO", "LOC_GROUP"), std::vector<std::string>{c.after});
    frame.reset();
  }
  // Other lists close without looking at groups.
  update("ISTAB", "TYPCOD", "01", {{"DEPCOD", "D1"}});
  open(45398);
  boxes.numbers.clear();
  EXPECT_TRUE(frame->close());
  EXPECT_TRUE(boxes.numbers.empty());
}

// Print lists the codes of the form's type under its title; departments
// have a list of their own.
TEST_F(IstabTest, PrintListsTheCodesOfTheType) {
  SetReportPathVariables(install.data(), install.secure());
  std::vector<std::string> printed;
  SetReportPreviewHook([&](const RwtPreviewRequest& r) { printed.push_back(qvtest::ReadFile(r.path)); });
  struct Case {
    unsigned command;
    std::vector<const char*> present, absent;
  } cases[] = {
      {45396, {"20-", "Dozen", "Kilogram", "Description (Thai)"}, {"Main Warehouse", "Department"}},
      {45379, {"7. Department", "Department  "}, {"Dozen", "Main Warehouse"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command));
    printed.clear();
    CIstabForm* form = open(c.command);
    form->RunCommand(kCmdPrint);
    Settle();
    ASSERT_EQ(printed.size(), 1u) << boxes.numbers.size();
    for (const char* text : c.present) EXPECT_NE(printed[0].find(text), std::string::npos) << text;
    for (const char* text : c.absent) EXPECT_EQ(printed[0].find(text), std::string::npos) << text;
    frame.reset();
  }
  // The Thai templates print as well.
  for (const char* name : {"ISTAB.RWT", "ISDEP.RWT"}) {
    const std::string utf8 = qvtest::ReadFile(std::string(QV_SOURCE_DIR) + "/resources/lang/THAI/" + name);
    qvtest::WriteFile(lang.file(name), ToCp874(QString::fromUtf8(utf8.c_str())));
  }
  for (unsigned command : {45396u, 45379u}) {
    SCOPED_TRACE(std::to_string(command));
    printed.clear();
    boxes.numbers.clear();
    open(command)->RunCommand(kCmdPrint);
    Settle();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(boxes.numbers.empty());
    EXPECT_NE(printed[0].find(ToCp874(QStringLiteral("คำอธิบาย (ไทย)"))), std::string::npos);
    EXPECT_NE(printed[0].find(command == 45396u ? "Dozen" : "Accounting"), std::string::npos);
    frame.reset();
  }
  SetReportPathVariables("", "");
}

}  // namespace
