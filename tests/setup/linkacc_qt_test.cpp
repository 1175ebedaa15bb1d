// The link accounts and the payment methods take posting accounts only: a
// summary account typed there opens the select list, which lists posting
// accounts, and is not stored; a posting account is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "base/resources.h"
#include "base/textutil.h"
#include "forms/fieldedit_qt.h"
#include "frame_fixture.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "setup/isset_qt.h"
#include "setup/runax_qt.h"

namespace {

// Summary accounts: the last one is typed into the fields, and all three must be absent from the
// list that then opens.
constexpr const char* kSummary[] = {"1000-00", "1100-00", "1110-00"};
constexpr const char* kPosting = "1111-00";

// What a select list showed, and that it was there.
struct ListSeen {
  bool opened = false;
  std::vector<std::string> accounts;
};

// Closes the next select list with Cancel, noting its cells.
QTimer* CancelNextList(ListSeen* seen) {
  // Looked for until the list is up (it opens once the field is left).
  auto* poll = new QTimer(qApp);
  // Shared with the timer's handler, which runs after this function has returned. With a tick each
  // 10 ms and a stop once the count passes 50, the search lasts about half a second when no list
  // comes up.
  auto tries = std::make_shared<int>(0);
  // The handler keeps the raw pointer to the caller's ListSeen, so the timer must not outlive it.
  // Both callers hold the timer in a unique_ptr that is destroyed before their own caller's
  // ListSeen.
  QObject::connect(poll, &QTimer::timeout, [seen, poll, tries] {
    auto* list = qobject_cast<CSelectListDlg*>(QApplication::activeModalWidget());
    // A modal window of another class counts as no list too, and the wait goes on.
    if (list == nullptr) {
      if (++*tries > 50) poll->stop();
      return;
    }
    poll->stop();
    seen->opened = true;
    if (CGridCtrl* g = list->Grid())
      for (int row = g->GetFixedRowCount(); row < g->GetRowCount(); ++row)
        for (int col = 0; col < g->GetColumnCount(); ++col) seen->accounts.push_back(g->GetItemText(row, col));
    // Ends the list's modal loop; until then the key press that opened the list cannot return to
    // the test.
    list->done(0);
  });
  poll->start(10);
  return poll;
}

// A cell matches when its text starts with the account, so padding or more text after it does no
// harm: "1110-00  " matches 1110-00, while a cell with the number further in does not.
bool Listed(const ListSeen& seen, const char* account) {
  for (const std::string& text : seen.accounts)
    if (text.rfind(account, 0) == 0) return true;
  return false;
}

class LinkAccTest : public qvtest::SetupFrameTest<CLinkAccFrame> {
 protected:
  void SetUp() override {
    SetupFrameTest::SetUp();
    InstallScreenCallbackFamilies(
        {kSharedValidatorCallbacks, kSharedEntryCallbacks, kSelectListCallbacks, kMasterListCallbacks});
  }
  std::string company(const char* name) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ISINFO").c_str());
    std::string value = d != nullptr && d4top(d) == 0 ? TrimmedRight(f4str(d4field(d, name))) : "<none>";
    code4initUndo(&cb);
    return value;
  }
  // Types an account into a field and leaves it with Enter; a select list
  // that opens is noted and cancelled.
  void typeAccount(CDataForm& form, const char* field, const char* account, ListSeen* seen) {
    FieldDesc* d = form.FindField(field);
    ASSERT_NE(d, nullptr) << field;
    auto* e = qobject_cast<CFieldEdit*>(d->control);
    ASSERT_NE(e, nullptr) << field;
    e->setFocus();
    Settle();
    // The typed account must replace the old text, not be added to it.
    e->selectAll();
    QTest::keyClicks(e, QString::fromLatin1(account));
    // Started before Enter is sent, because a list opened by that key runs its modal loop inside
    // the key click and only a timer can act there.
    std::unique_ptr<QTimer> poll(CancelNextList(seen));
    QTimer guard;  // never left open, whatever happens
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
      while (QWidget* open = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "still open: " << open->metaObject()->className();
        // A window that is not a dialog cannot be closed with done, so the loop stops instead of
        // finding it again forever.
        if (auto* d = qobject_cast<QDialog*>(open)) d->done(0); else break;
      }
    });
    // Far longer than the half second of the poll, so it acts only on a window the poll did not
    // close.
    guard.start(5000);
    QTest::keyClick(e, Qt::Key_Return);
    Settle();
  }
};

TEST_F(LinkAccTest, ASummaryAccountIsNotTaken) {
  frame = std::make_unique<CLinkAccFrame>();
  showFrame();
  CIssetForm* form = frame->SettingsForm();
  form->RecordEditKey();
  Settle();
  ASSERT_EQ(form->GetMode(), 2);
  const std::string before = company("ACCNUM23");
  ListSeen seen;
  // The refused text is left in the field; the next call selects it all and types over it in the
  // same edit.
  typeAccount(*form, "ACCNUM23", kSummary[2], &seen);
  EXPECT_TRUE(seen.opened) << "the summary account was taken";
  EXPECT_TRUE(Listed(seen, kPosting));
  for (const char* summary : kSummary) EXPECT_FALSE(Listed(seen, summary)) << summary;
  // A posting account goes without a list, and is saved.
  ListSeen none;
  typeAccount(*form, "ACCNUM23", kPosting, &none);
  EXPECT_FALSE(none.opened);
  form->RecordSave();
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(company("ACCNUM23"), kPosting);
  // Shows that the save changed the account; had it been there from the start, the check on the
  // stored value would prove nothing.
  EXPECT_NE(before, kPosting);
}

class MethodAccountTest : public qvtest::SetupFrameTest<CRunAxFrame> {
 protected:
  void SetUp() override {
    SetupFrameTest::SetUp();
    InstallScreenCallbackFamilies(
        {kSharedValidatorCallbacks, kSharedEntryCallbacks, kSelectListCallbacks, kMasterListCallbacks});
  }
  void appendMethod() {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ISRUN").c_str());
    ASSERT_NE(d, nullptr);
    // Clears the record buffer, so ACCNUM01 starts blank and the account read at the end of the
    // test can only come from the grid.
    d4blank(d);
    f4assign(d4field(d, "DOCTYP"), "ZP");
    f4assign(d4field(d, "PREFIX"), "X1");
    f4assign(d4field(d, "STATUS"), "Y");
    f4assign(d4field(d, "SRV_VATTYP"), "N");
    ASSERT_EQ(d4append(d), 0);
    code4initUndo(&cb);
  }
  std::string account() {
    std::string out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    // Compares two characters by length, since f4ptr points into the record buffer, where a field
    // has no terminating null. A missing record and a blank account both give an empty string.
    if (DATA4* d = d4open(&cb, (install.data() + "/ISRUN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (std::string(f4ptr(d4field(d, "DOCTYP")), 2) == "ZP" && std::string(f4ptr(d4field(d, "PREFIX")), 2) == "X1")
          out = TrimmedRight(f4str(d4field(d, "ACCNUM01")));
    code4initUndo(&cb);
    return out;
  }
  // Types into the grid's open editor and leaves the cell with Tab.
  void typeCell(CGridCtrl* g, const char* text, ListSeen* seen) {
    QWidget* editor = g->EditorWindow();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QString::fromLatin1(text));
    // As with the single fields, the poll must be running before the key that leaves the cell.
    std::unique_ptr<QTimer> poll(CancelNextList(seen));
    QTest::keyClick(editor, Qt::Key_Tab);
    Settle();
  }
};

TEST_F(MethodAccountTest, ASummaryAccountIsNotTaken) {
  appendMethod();
  frame = std::make_unique<CRunAxFrame>(45373u);
  showFrame();
  CRunAxForm* form = frame->MethodForm();
  CGridCtrl* g = form->Grid(0)->Ctrl();
  form->RunCommand(kCmdLast);
  Settle();
  int row = -1;
  for (int r = g->GetFixedRowCount(); r < g->GetRowCount(); ++r)
    if (TrimmedRight(g->GetItemText(r, 1)) == "X1") row = r;
  ASSERT_GE(row, 0);
  g->SetFocusCell(row, 1);
  g->SetSelectedRange(row, 0, row, g->GetColumnCount() - 1);
  g->setFocus();
  Settle();
  form->RunCommand(kCmdEdit);
  Settle();
  // Tab moves through the row's editors until column 6, the account, has the focus; the limit of 8
  // ends the loop if it is never reached.
  for (int i = 0; i < 8 && g->GetFocusCell().col != 6; ++i) {
    ASSERT_NE(g->EditorWindow(), nullptr);
    QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
    Settle();
  }
  ASSERT_EQ(g->GetFocusCell().col, 6);
  ListSeen seen;
  typeCell(g, kSummary[2], &seen);
  EXPECT_TRUE(seen.opened) << "the summary account was taken";
  EXPECT_TRUE(Listed(seen, kPosting));
  for (const char* summary : kSummary) EXPECT_FALSE(Listed(seen, summary)) << summary;
  // The refused account keeps the focus on its cell, which the next typeCell relies on: it types
  // into whatever editor is open.
  EXPECT_EQ(g->GetFocusCell().col, 6);
  ListSeen none;
  typeCell(g, kPosting, &none);
  EXPECT_FALSE(none.opened);
  form->RunCommand(kCmdSave);
  Settle();
  EXPECT_EQ(account(), kPosting);
}

}  // namespace
