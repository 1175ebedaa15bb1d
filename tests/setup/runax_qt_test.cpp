// The collection methods driven as a user would: a delete decided on the
// code of the row being deleted after an edit begun on another row, a
// method in use kept, a free one deleted and a shipped one kept; a
// collection method switched to cheques losing its bank.
#include "setup/runax_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "frame_fixture.h"
#include "grid/masterlists_qt.h"
#include "grid/tablegrid_qt.h"
#include "qvdef.h"
#include "setup/series.h"
#include "shell/resources_qt.h"
#include "support/boxes.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

class RunAxTest : public qvtest::SetupFrameTest<CRunAxFrame> {
 protected:
  CRunAxForm* open(unsigned command = 45375u) {
    frame = std::make_unique<CRunAxFrame>(command);
    showFrame();
    CRunAxForm* f = frame->MethodForm();
    return f;
  }
  CGridCtrl* grid() {
    return firstGrid(frame->MethodForm());
  }
  bool hasMethod(const char* code) {
    bool found = false;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ISRUN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && std::string(f4ptr(d4field(d, "DOCTYP")), 2) == "ZR" &&
            std::string(f4ptr(d4field(d, "PREFIX")), 2) == code)
          found = true;
    code4initUndo(&cb);
    return found;
  }
  // Focuses the row of a method, from the last rows when it is not shown.
  bool focusBook(const char* code) {
    for (int pass = 0; pass < 2; ++pass) {
      CGridCtrl* g = grid();
      for (int row = g->GetFixedRowCount(); row < g->GetRowCount(); ++row)
        if (TrimmedRight(g->GetItemText(row, 1)) == code) {
          g->SetFocusCell(row, 1);
          g->SetSelectedRange(row, 0, row, g->GetColumnCount() - 1);
          g->setFocus();
          Settle();
          return true;
        }
      frame->MethodForm()->RunCommand(kCmdLast);
      Settle();
    }
    return false;
  }

};

TEST_F(RunAxTest, DeleteChecksTheRowBeingDeletedNotTheOneLastEdited) {
  append("ISRUN", {{"DOCTYP", "ZR"}, {"PREFIX", "X1"}, {"STATUS", "Y"}});
  append("ISRUN", {{"DOCTYP", "ZR"}, {"PREFIX", "X2"}, {"STATUS", "Y"}});
  append("ARRCPCQ", {{"RCPNUM", "RE0001"}, {"CHQNUM", "X1 0001"}});
  CRunAxForm* form = open();
  ASSERT_NE(grid(), nullptr);
  // An edit begun and left on the free method X2...
  ASSERT_TRUE(focusBook("X2"));
  form->RunCommand(kCmdEdit);
  Settle();
  form->RunCommand(kCmdCancel);
  Settle();
  EXPECT_EQ(form->remembered, "X2");
  // ...does not let X1, which a receipt's cheque line uses, go.
  ASSERT_TRUE(focusBook("X1"));
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_TRUE(hasMethod("X1"));
  // X2 goes; a method that came with the data stays.
  ASSERT_TRUE(focusBook("X2"));
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_FALSE(hasMethod("X2"));
  ASSERT_TRUE(focusBook("TX"));
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_TRUE(hasMethod("TX"));
}

// The code of a method: free on a user's method nobody uses; kept on one a
// cheque line names and on one that came with the data (the row edit
// starts past it).
TEST_F(RunAxTest, TheCodeOfAMethodInUseCannotChange) {
  append("ISRUN", {{"DOCTYP", "ZR"}, {"PREFIX", "X1"}, {"STATUS", "Y"}});
  append("ISRUN", {{"DOCTYP", "ZR"}, {"PREFIX", "X2"}, {"STATUS", "Y"}});
  append("ARRCPCQ", {{"RCPNUM", "RE0001"}, {"CHQNUM", "X1 0001"}});
  CRunAxForm* form = open();
  struct Case {
    const char* code;
    bool codeEnterable;
  };
  for (const Case c : {Case{"X2", true}, Case{"X1", false}, Case{"TX", false}}) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(focusBook(c.code));
    form->RunCommand(kCmdEdit);
    Settle();
    EXPECT_EQ(grid()->GetFocusCell().col == 1, c.codeEnterable);
    form->RunCommand(kCmdCancel);
    Settle();
  }
}

// A payment method paying through a bank without an account of its own
// shows the bank's ledger account; the bank's name beside it.
TEST_F(RunAxTest, ABankMethodShowsTheBanksAccount) {
  open(45373u);
  ASSERT_TRUE(focusBook("BP"));
  CGridCtrl* g = grid();
  const int row = g->GetFocusCell().row;
  EXPECT_EQ(TrimmedRight(g->GetItemText(row, 6)), "");
  EXPECT_EQ(TrimmedRight(g->GetItemText(row, 7)), "Kasikornbank - Current Account");
  EXPECT_NE(TrimmedRight(g->GetItemText(row, 8)), "");
  // Cash has no bank.
  ASSERT_TRUE(focusBook("PC"));
  EXPECT_EQ(TrimmedRight(g->GetItemText(g->GetFocusCell().row, 8)), "");
}

// With the ledger link on only a posting account is taken.
TEST_F(RunAxTest, OnlyPostingAccountsAreTaken) {
  InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks, kMasterListCallbacks});
  append("ISRUN", {{"DOCTYP", "ZP"}, {"PREFIX", "X3"}, {"STATUS", "Y"}, {"SRV_VATTYP", "N"}});
  CRunAxForm* form = open(45373u);
  ASSERT_TRUE(focusBook("X3"));
  form->RunCommand(kCmdEdit);
  Settle();
  CGridCtrl* g = grid();
  auto typeAccount = [&](const char* account) {
    for (int i = 0; i < 8 && g->GetFocusCell().col != 6; ++i) {
      ASSERT_NE(g->EditorWindow(), nullptr);
      QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
      Settle();
    }
    ASSERT_EQ(g->GetFocusCell().col, 6);
    ASSERT_NE(g->EditorWindow(), nullptr);
    QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(g->EditorWindow(), account);
    // The account list that opens for an account not taken is left.
    QTimer::singleShot(50, [] {
      if (QWidget* list = QApplication::activeModalWidget()) list->close();
    });
    QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
    Settle();
  };
  typeAccount("1110-00");  // a summary account: the entry stays on it
  EXPECT_NE(g->EditorWindow(), nullptr);
  EXPECT_NE(TrimmedRight(f4str(d4field(form->currentTable, "ACCNUM01"))), "1110-00");
  typeAccount("1111-00");  // the last field: the row is stored
  EXPECT_EQ(g->EditorWindow(), nullptr);
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "ACCNUM01"))), "1111-00");
}

// A method typed in a new row is stored by the methods' own save: the
// window's type, the status of a user's method and what was typed.
TEST_F(RunAxTest, AMethodTypedInANewRowIsStoredWithTheWindowsTypeAndAUsersStatus) {
  InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks, kMasterListCallbacks});
  CRunAxForm* form = open();
  form->RunCommand(kCmdAdd);
  Settle();
  CGridCtrl* g = grid();
  const std::pair<int, const char*> typed[] = {{1, "X7"}, {2, "Cash box"}, {3, "Cash box"}, {4, "N"}, {6, "1111-00"}};
  for (const auto& [column, text] : typed) {
    SCOPED_TRACE(text);
    for (int i = 0; i < 8 && g->GetFocusCell().col != column && g->EditorWindow() != nullptr; ++i) {
      QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
      Settle();
    }
    ASSERT_EQ(g->GetFocusCell().col, column);
    ASSERT_NE(g->EditorWindow(), nullptr);
    QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(g->EditorWindow(), text);
    QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
    Settle();
  }
  ASSERT_TRUE(hasMethod("X7"));
  std::map<std::string, std::string> stored;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, (install.data() + "/ISRUN").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "PREFIX"))) == "X7")
        for (const char* field : {"DOCTYP", "STATUS", "POSDES", "POSDES2", "SRV_VATTYP", "SHORTNAM", "ACCNUM01"})
          stored[field] = TrimmedRight(f4str(d4field(d, field)));
  code4initUndo(&cb);
  EXPECT_EQ(stored, (std::map<std::string, std::string>{{"DOCTYP", "ZR"},
                                                        {"STATUS", "Y"},
                                                        {"POSDES", "Cash box"},
                                                        {"POSDES2", "Cash box"},
                                                        {"SRV_VATTYP", "N"},
                                                        {"SHORTNAM", ""},
                                                        {"ACCNUM01", "1111-00"}}));
}

// A collection method switched to cheques loses its bank.
TEST_F(RunAxTest, ACollectionMethodByChequeLosesItsBank) {
  append("ISRUN", {{"DOCTYP", "ZR"}, {"PREFIX", "X1"}, {"STATUS", "Y"}, {"SHORTNAM", "B1"}});
  CRunAxForm* form = open();
  ASSERT_TRUE(focusBook("X1"));
  form->RunCommand(kCmdEdit);
  Settle();
  CGridCtrl* g = grid();
  for (int i = 0; i < 8 && g->GetFocusCell().col != 4; ++i) {
    ASSERT_NE(g->EditorWindow(), nullptr);
    QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
    Settle();
  }
  ASSERT_EQ(g->GetFocusCell().col, 4);
  ASSERT_NE(g->EditorWindow(), nullptr);
  QTest::keyClicks(g->EditorWindow(), "Y");
  QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
  Settle();
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "SHORTNAM"))), "");
}

}  // namespace
