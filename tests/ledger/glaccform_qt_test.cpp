// The chart of accounts driven as a user drives it: adds by the caret with
// typing and F9, a summary account dragged to another parent and the drop
// undone twice, a drop that would pass level 9, name order, and deletes.
#include "ledger/glaccform_qt.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <sstream>

#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "shell/logindlg_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "shell/uitext_qt.h"

#include "chart_fixture.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/qt_app.h"
#include "support/supervisor.h"
#include "qvtable_scuser.h"

namespace qvtest {
namespace {

// Answers the modal windows as they open, one step per window, in order;
// keeps the windows it saw.
class ChartFormTest : public ChartFixture {
 public:
  // Builds the folders, screens and chart before the window opens, since opening reads them. The
  // tree is 1000 > {1100 > {1110, 1120}, 1200 > 1210 > 1211} and 2000 > 2100 > 2110: ten accounts,
  // four levels deep.
  void SetUp() override {
    app();
    ChartFixture::SetUp();
    for (const char* name : {"GLACC.SCN", "GGLFIX.G"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name,
                                 program + "/THAI/" + name);
    account("1000", "", true, '1');
    account("1100", "1000", true);
    account("1110", "1100", false);
    account("1120", "1100", false);
    account("1200", "1000", true);
    account("1210", "1200", true);
    account("1211", "1210", false);
    account("2000", "", true, '2');
    account("2100", "2000", true);
    account("2110", "2100", false);
    // The callback table is global to the program, so the one found here is kept and put back in
    // TearDown for later tests.
    previous_ = GetScreenCallbackTable();
    SetScreenCallbackTable(kAccountCallbacks);
    // Virtual, so a derived fixture can bring the window up another way and still use the rest of
    // this setup.
    open();
    ASSERT_NE(frame, nullptr);
    form = frame->AccForm();
    tree = form->Tree();
    QCoreApplication::processEvents();
    // Whatever was shown while opening is dropped, so a test may compare the whole list of
    // messages.
    messages.boxes.clear();
  }
  virtual void open() {
    frame = new CGLAccFrame;
    frame->resize(900, 600);
    frame->show();
  }
  // The frame goes first, while the callbacks and data it uses are still in place. The login
  // prompt is reset because a test may have installed one that lived on its own stack.
  void TearDown() override {
    delete frame;
    main.reset();
    SetScreenCallbackTable(previous_);
    SetLoginPrompt(nullptr);
    ResetUserProfile();
    ChartFixture::TearDown();
  }

  // A user of the security folder: level, whether his rights are checked
  // ('1') or not ('0'), and status 'S' for one whose actions are logged.
  void addUser(const char* id, const char* password, int level, char secure, char status) {
    DATA4* d = UseSCUSER(qv);
    ASSERT_NE(d, nullptr);
    SCUSER_FLD* f = GetFldSCUSER(qv);
    d4blank(d);
    f4assign(f->rectyp, "U");
    f4assign(f->reccod, id);
    f4assignChar(f->secure, secure);
    f4assignChar(f->status, status);
    f4assignChar(f->language, 'T');
    // The level is stored as a digit character: level 5 becomes '5'.
    f4assignChar(f->authlev, static_cast<char>('0' + level));
    f4assign(f->pwddat, "20260105");
    // The record holds the encoded password, so the login window can be tested by typing the plain
    // one.
    ASSERT_EQ(CodePassword(kPasswordStore, password, f->passwd), 1);
    ASSERT_EQ(d4append(d), 0);
  }
  // The chart opened again by a level-9 user whose rights line for the
  // whole system is letters: the window takes his rights.
  void reopenAs(const char* id, const char* letters) {
    // The login comes before the new window because a window takes the rights at opening. The form
    // and tree pointers are then fetched again, since the old ones went with the deleted frame.
    LogInWithRights(id, letters, 9, 'T');
    delete frame;
    open();
    ASSERT_NE(frame, nullptr);
    form = frame->AccForm();
    tree = form->Tree();
    QCoreApplication::processEvents();
  }
  void loginAs(const char* id) {
    DATA4* users = SelectSCUSER1(qv);
    ASSERT_NE(users, nullptr);
    // User records are found by their type letter followed by the code, here "U" and the id. The
    // seek leaves the file on the record the profile is loaded from.
    ASSERT_EQ(d4seek(users, (std::string("U") + id).c_str()), 0);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    // The user authorises his own actions until a supervisor signs in for him.
    SetAuthorizingUser(CurrentUser().userId);
  }
  // The entries of the activity log: event, key, authorising user.
  std::vector<std::tuple<std::string, std::string, std::string>> logEntries() {
    std::vector<std::tuple<std::string, std::string, std::string>> out;
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    // A log that cannot be opened starts the loop with -1, so the list comes back empty.
    for (int rc = d != nullptr ? d4top(d) : -1; rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      out.emplace_back(Trim(f4str(d4field(d, "EVENT"))), Trim(f4str(d4field(d, "RECKEY"))),
                       Trim(f4str(d4field(d, "AUTHID"))));
    return out;
  }
  // Live GLBAL records of the account.
  int balanceRecords(const std::string& account) {
    Writer w;
    DATA4* d = w.open(data() + "/GLBAL.DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && Trim(f4str(d4field(d, "ACCNUM"))) == account) ++n;
    return n;
  }
  std::string shownNumber() {
    // An empty string comes back when the control is not a line edit, so a comparison fails
    // instead of crashing.
    auto* edit = qobject_cast<QLineEdit*>(control("ACCNUM"));
    return edit != nullptr ? Trim(edit->text().toStdString()) : std::string();
  }
  std::string caretNumber() {
    AccItemRecord* r = tree->FindRecord(tree->Caret());
    return r != nullptr ? Trim(r->accnum) : std::string();
  }
  // Ctrl+G on the tree, as the user presses it.
  void pressChangeCode() {
    // Key shortcuts and focus depend on the active window, so the frame is made active before the
    // tree gets the focus.
    QApplication::setActiveWindow(frame);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_G, Qt::ControlModifier);
    QCoreApplication::processEvents();
  }
  // The steps of the "GGLFIX" screen: the old number shown, the new one
  // typed, then OK.
  static ModalScript::Step TypeNewNumber(const char* old, const char* fresh) {
    // Returns a step that runs later, when the dialog is already open. Only the two pointers are
    // captured, so the texts passed must outlive the call, as string literals do.
    return [old, fresh](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      auto* shown = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->ACCNUM1"));
      auto* edit = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->ACCNUM2"));
      ASSERT_NE(shown, nullptr);
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(Trim(shown->text().toStdString()), old);
      edit->setFocus();
      QCoreApplication::processEvents();
      // The field may already hold text, so all of it is selected and the typing replaces it.
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromLatin1(fresh));
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    };
  }

  // Opens the path down to the account, which also loads branches not yet read. FindItem, by
  // contrast, finds only what the tree already holds.
  QTreeWidgetItem* item(const std::string& number) { return tree->ExpandTo(number); }
  void click(QTreeWidgetItem* i, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // An item's rectangle is relative to the viewport, so it must be scrolled into view before its
    // centre can be clicked.
    tree->scrollToItem(i);
    const QPoint at = tree->visualItemRect(i).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, keys, at);
  }
  QWidget* control(const char* name) { return form->findChild<QWidget*>(QString::fromLatin1(name)); }
  void type(const char* field, const char* text) {
    QWidget* c = control(field);
    ASSERT_NE(c, nullptr) << field;
    c->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(c)) edit->selectAll();
    QTest::keyClicks(c, QString::fromLatin1(text));
  }
  // Drags the item's label onto another item (null: below the last one).
  void drag(QTreeWidgetItem* from, QTreeWidgetItem* onto) {
    // Only the dragged item is scrolled into view. A test must see to it that the target is on
    // screen, for example by opening its branch first.
    tree->scrollToItem(from);
    const QPoint start = tree->visualItemRect(from).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // The first move only goes far enough to count as the start of a drag. The second one goes to
    // the target.
    QTest::mouseMove(tree->viewport(), start + QPoint(0, 12));
    QPoint end;
    if (onto != nullptr) {
      end = tree->visualItemRect(onto).center();
    } else {
      end = QPoint(start.x(), tree->viewport()->height() - 3);
    }
    QTest::mouseMove(tree->viewport(), end);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, end);
    QCoreApplication::processEvents();
  }

  const CallbackEntry* previous_ = nullptr;
  std::unique_ptr<CMainFrame> main;
  CGLAccFrame* frame = nullptr;
  CGLAccForm* form = nullptr;
  CDragTreeCtrl* tree = nullptr;
};

TEST_F(ChartFormTest, AddsAChildOfASummaryAndASiblingOfAPostingAccount) {
  ASSERT_GE(tree->topLevelItemCount(), 2);
  // The caret is on a summary account, so the new account becomes a child of 1100 at level 3. Only
  // the number and name are typed; parent and level come from the caret.
  click(item("1100"));
  form->RecordAdd();
  ASSERT_EQ(form->GetMode(), 1);
  type("ACCNUM", "1130");
  type("ACCNAM", "Deposits");
  QTest::keyClick(control("ACCNAM"), Qt::Key_F9);
  QCoreApplication::processEvents();
  auto c = chart();
  ASSERT_EQ(c.count("1130"), 1u);
  EXPECT_EQ(c["1130"].parent, "1100");
  EXPECT_EQ(c["1130"].level, 3);
  // The new account is already in the tree, with no refill by the test.
  EXPECT_NE(tree->FindItem("1130"), nullptr);

  // The caret is on a posting account, so the new one is its sibling: parent 2100, level 3, with
  // the group and side of that branch.
  click(item("2110"));
  form->RecordAdd();
  ASSERT_EQ(form->GetMode(), 1);
  type("ACCNUM", "2120");
  QTest::keyClick(control("ACCNUM"), Qt::Key_F9);
  QCoreApplication::processEvents();
  c = chart();
  ASSERT_EQ(c.count("2120"), 1u);
  EXPECT_EQ(c["2120"].parent, "2100");
  EXPECT_EQ(c["2120"].level, 3);
  EXPECT_EQ(c["2120"].group, '2');
  EXPECT_EQ(c["2120"].side, '1');
  EXPECT_EQ(treeFaults(), "");
}

TEST_F(ChartFormTest, ADamagedChartWithAnAccountUnderItselfStillExpandsFully) {
  // A second "1000" record filed under 1100: its children would be 1100's
  // parent's children again, without end.
  appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", "1000"}, {"PARENT", "1100"}, {"LEVEL", "3"}, {"GROUP", "1"},
                                        {"ACCTYP", "1"}, {"NATURE", "0"}});
  // The record went straight into the table, so the tree is emptied and filled again. Fifteen
  // blanks as the parent ask for the top level; ExpandAll reads the rest.
  tree->Empty();
  tree->FillLevel(std::string(15, ' '), nullptr);
  tree->ExpandAll(true);
  int shown = 0;
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) ++shown;
  // The ten accounts of the fixture and no more: the second 1000 is not shown again under 1100,
  // which keeps its two real children, 1110 and 1120.
  EXPECT_EQ(shown, 10);
  QTreeWidgetItem* i1100 = tree->FindItem("1100");
  ASSERT_NE(i1100, nullptr);
  EXPECT_TRUE(i1100->isExpanded());
  EXPECT_EQ(i1100->childCount(), 2);
}

TEST_F(ChartFormTest, DraggingABranchMovesItAndUndoGoesBackAndForth) {
  // Opening 2100 also opens 2000 above it, so the target has a row on screen before the drag
  // starts.
  item("2100")->setExpanded(true);
  click(item("1200"));
  drag(item("1200"), item("2100"));
  auto c = chart();
  EXPECT_EQ(c["1200"].parent, "2100");
  for (const char* n : {"1200", "1210", "1211"}) {
    EXPECT_EQ(c[n].group, '2') << n;
    EXPECT_EQ(c[n].side, '1') << n;
  }
  // 1200 goes from under a level 1 account to under a level 2 one, so the whole branch sinks by
  // one: 1211 goes from 4 to 5.
  EXPECT_EQ(c["1211"].level, 5);
  EXPECT_EQ(treeFaults(), "");

  QToolButton* undo = frame->ToolBar()->Button(kCmdUndoDrop);
  ASSERT_NE(undo, nullptr);
  // The first click takes the drop back, with the old group and levels. The second takes back the
  // undo, so the branch is under 2100 again.
  QTest::mouseClick(undo, Qt::LeftButton);
  c = chart();
  EXPECT_EQ(c["1200"].parent, "1000");
  EXPECT_EQ(c["1211"].level, 4);
  EXPECT_EQ(c["1211"].group, '1');
  // The item has moved back in the tree as well, not only in the stored chart.
  EXPECT_EQ(tree->FindItem("1200")->parent(), tree->FindItem("1000"));
  QTest::mouseClick(undo, Qt::LeftButton);
  c = chart();
  EXPECT_EQ(c["1200"].parent, "2100");
  EXPECT_EQ(c["1211"].level, 5);
  EXPECT_EQ(treeFaults(), "");
}

TEST_F(ChartFormTest, ADropReachingLevelTenChangesNothing) {
  std::string parent = "2100";
  // 2100 is at level 2, so L3 to L9 fill the levels down to the last one allowed. 1200 dropped on
  // L9 would be at 10 and its own branch deeper still.
  for (int level = 3; level <= 9; ++level) {
    const std::string n = "L" + std::to_string(level);
    account(n, parent, true);
    parent = n;
  }
  const auto before = chart();
  QTreeWidgetItem* deep = item("L9");
  ASSERT_NE(deep, nullptr);
  click(item("1200"));
  drag(item("1200"), deep);
  const auto after = chart();
  for (const auto& [n, a] : before) EXPECT_EQ(after.at(n).level, a.level) << n;
  // The box is looked for by its text among all those shown, whatever else was reported.
  bool told = false;
  for (const auto& b : messages.boxes) told = told || b.text == "Level greater than 9";
  EXPECT_TRUE(told);
}

TEST_F(ChartFormTest, InNameOrderNothingMovesAndTheParentCannotBeEntered) {
  // The buttons are looked up by command id among the form's controls.
  auto* byName = qobject_cast<QAbstractButton*>(FindTemplateControl(form, kCmdSortByName));
  auto* byNumber = qobject_cast<QAbstractButton*>(FindTemplateControl(form, kCmdSortByNumber));
  ASSERT_NE(byName, nullptr);
  ASSERT_NE(byNumber, nullptr);
  QTest::mouseClick(byName, Qt::LeftButton);
  // order is 1 by name and 0 by number.
  EXPECT_EQ(tree->order, 1);
  const auto before = chart();
  // The items are taken with FindItem, since in name order no path has to be opened to reach an
  // account.
  drag(tree->FindItem("1200"), tree->FindItem("2100"));
  EXPECT_FALSE(tree->Dragging());
  EXPECT_EQ(chart().at("1200").parent, before.at("1200").parent);
  // Editing: the parent field passes the focus on.
  QApplication::setActiveWindow(frame);
  click(tree->FindItem("1210"));
  form->RecordEdit();
  ASSERT_EQ(form->GetMode(), 2);
  // Setting the focus is allowed but does not stay: once the events are handled it must be on some
  // other control.
  control("PARENT")->setFocus();
  QCoreApplication::processEvents();
  EXPECT_NE(QApplication::focusWidget(), control("PARENT"));
  form->RecordCancel();
  CallbackCall call;
  call.form = form;
  // The entry callback of the parent field is what turns the focus away: 0 in name order, 1 once
  // the chart is back in number order.
  EXPECT_EQ(FindCallback(kChartFormCallbacks, "f_parent")(call), 0);
  QTest::mouseClick(byNumber, Qt::LeftButton);
  EXPECT_EQ(tree->order, 0);
  EXPECT_EQ(FindCallback(kChartFormCallbacks, "f_parent")(call), 1);
  // Changing the order keeps the caret on the same account.
  EXPECT_EQ(caretNumber(), "1210");
}

TEST_F(ChartFormTest, DraggingOverAForbiddenTargetShowsTheNoDropCursorAndReleasingThereChangesNothing) {
  QTreeWidgetItem* from = item("1110");
  tree->scrollToItem(from);
  const QPoint start = tree->visualItemRect(from).center();
  QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, start);
  QTest::mouseMove(tree->viewport(), start + QPoint(0, 8));
  ASSERT_TRUE(tree->Dragging());
  // Its own parent: refused.
  const QPoint parent = tree->visualItemRect(item("1100")).center();
  // 1110 is already a child of 1100, so a drop there would change nothing and is shown as
  // forbidden. The cursor is then a picture of its own, not a standard shape.
  QTest::mouseMove(tree->viewport(), parent);
  EXPECT_EQ(tree->cursor().shape(), Qt::BitmapCursor);
  EXPECT_FALSE(tree->cursor().pixmap().isNull());
  // Another summary account: allowed, the arrow.
  QTest::mouseMove(tree->viewport(), tree->visualItemRect(item("2100")).center());
  EXPECT_EQ(tree->cursor().shape(), Qt::ArrowCursor);
  // The mouse goes back to the forbidden target before the release, so the allowed one passed in
  // between must not be remembered.
  QTest::mouseMove(tree->viewport(), parent);
  QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, parent);
  QCoreApplication::processEvents();
  EXPECT_FALSE(tree->Dragging());
  EXPECT_EQ(chart().at("1110").parent, "1100");
  EXPECT_EQ(caretNumber(), "1110");
  // The refused drop leaves a single selected item, the caret, and no trace of the targets passed
  // over.
  EXPECT_EQ(tree->SelectedItems(), std::vector<QTreeWidgetItem*>{tree->Caret()});
}

TEST_F(ChartFormTest, KeysMoveTheCaretOnlyWhileBrowsingAndNotDragging) {
  item("1100");  // 1000 open
  click(item("1000"));
  tree->setFocus();
  // While browsing, the key moves the caret and the form follows to the new account.
  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(caretNumber(), "1100");
  EXPECT_EQ(shownNumber(), "1100");
  form->RecordEdit();
  ASSERT_EQ(form->GetMode(), 2);
  // In edit mode the same key is ignored. Otherwise the tree would leave the account whose record
  // is open for editing.
  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(caretNumber(), "1100");
  form->RecordCancel();
  ASSERT_EQ(form->GetMode(), 0);
  const QPoint start = tree->visualItemRect(item("1100")).center();
  QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, start);
  QTest::mouseMove(tree->viewport(), start + QPoint(0, 8));
  ASSERT_TRUE(tree->Dragging());
  // A key during a drag must not move the caret either, because the caret is on the account being
  // dragged.
  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(caretNumber(), "1100");
  // Released where it was pressed: the account is over itself and nothing moves.
  QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, start);
  EXPECT_EQ(chart().at("1100").parent, "1000");
}

TEST_F(ChartFormTest, ADropWhileAnotherUserEditsAnAccountOfTheBranchIsRefusedAndChangesNothing) {
  item("2100")->setExpanded(true);
  const auto before = chart();
  // Another program holds 1211, deep in the dragged branch.
  Writer other;
  DATA4* held = other.open(data() + "/GLACC.DBF");
  ASSERT_NE(held, nullptr);
  // Stops on 1211, so the lock below takes exactly that record, two steps below the dragged
  // account.
  for (int rc = d4top(held); rc == 0 && !d4eof(held); rc = d4skip(held, 1))
    if (Trim(f4str(d4field(held, "ACCNUM"))) == "1211") break;
  ASSERT_EQ(d4lock(held, d4recNo(held)), 0);
  click(item("1200"));
  drag(item("1200"), item("2100"));
  // One box for the whole refused drop. The comparison after it covers parent, level and group of
  // the accounts outside the branch too.
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgRecordInUse});
  const auto after = chart();
  for (const auto& [n, a] : before) {
    EXPECT_EQ(after.at(n).parent, a.parent) << n;
    EXPECT_EQ(after.at(n).level, a.level) << n;
    EXPECT_EQ(after.at(n).group, a.group) << n;
  }
  // The tree has to agree with the table, so the item is still under its old parent.
  EXPECT_EQ(tree->FindItem("1200")->parent(), tree->FindItem("1000"));
  EXPECT_EQ(caretNumber(), "1200");
  // Nothing to take back.
  QTest::mouseClick(frame->ToolBar()->Button(kCmdUndoDrop), Qt::LeftButton);
  EXPECT_EQ(chart().at("1200").parent, "1000");
  // Once the other user is done the drop goes through.
  d4unlock(held);
  // The same drag works once the record is free, so the refusal left no lock or drag state behind.
  drag(item("1200"), item("2100"));
  EXPECT_EQ(chart().at("1200").parent, "2100");
  EXPECT_EQ(treeFaults(), "");
}

TEST_F(ChartFormTest, DeleteIsRefusedWithChildrenOrPostingsAndTakesAZeroOpening) {
  appendRecord(data() + "/GLJNLIT.DBF", {{"ACCNUM", "1110"}, {"VOUCHER", "JV1"}, {"AMOUNT", "10"}});
  appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", "1120"}, {"BEGLY", "0"}});
  // The letters are rights in a fixed order. The L in fourth place lets the user delete and has
  // each delete logged.
  reopenAs("CLERK", "YYYLYYY");  // deletes are logged
  click(item("1100"));
  // Each delete asks first, so an OK is queued before it. The refusal is then the last message
  // shown.
  messages.answers = {kButtonOk};
  form->RecordDelete();
  EXPECT_EQ(messages.numbers().back(), kMsgAccountHasChildren);
  click(item("1110"));
  messages.answers = {kButtonOk};
  form->RecordDelete();
  EXPECT_EQ(messages.numbers().back(), kMsgAccountHasPostings);
  EXPECT_EQ(chart().count("1110"), 1u);
  ASSERT_EQ(balanceRecords("1120"), 1);
  click(item("1120"));
  messages.answers = {kButtonOk};
  form->RecordDelete();
  EXPECT_EQ(chart().count("1120"), 0u);
  EXPECT_EQ(tree->FindItem("1120"), nullptr);
  EXPECT_EQ(balanceRecords("1120"), 0);  // the zero opening went with it
  EXPECT_EQ(balanceRecords("1110"), 0);
  EXPECT_EQ(chart().count("1100"), 1u);
  // Only the delete that was made is logged; the caret went to the sibling.
  const auto log = logEntries();
  // The two refused deletes leave no entry, so the log holds 1120 alone.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::get<1>(log[0]), "1120");
  // 1120 was the last child of 1100, so the caret goes back to the sibling before it and the form
  // shows that account.
  EXPECT_EQ(caretNumber(), "1110");
  EXPECT_EQ(shownNumber(), "1110");
}

TEST_F(ChartFormTest, PickerStartsAtTheNextAccountAndShowsSummaryAccountsOnly) {
  // The picker is given a number that is not on file, to see where its caret lands.
  CAccSelectDlg picker(form->db, "1150", true, false);
  QTreeWidgetItem* caret = picker.Tree()->currentItem();
  ASSERT_NE(caret, nullptr);
  EXPECT_TRUE(caret->text(0).startsWith(QStringLiteral("1200")));  // 1150 is no account: the next one
  QTreeWidgetItem* branch = picker.Tree()->FindItem("1100");
  ASSERT_NE(branch, nullptr);
  branch->setExpanded(true);
  // 1110 and 1120 are posting accounts and are left out, so the expanded branch is empty.
  EXPECT_EQ(branch->childCount(), 0);  // only posting accounts below: no button once expanded
  EXPECT_EQ(picker.Tree()->FindItem("1110"), nullptr);
  // 1210 may not have been read yet, because 1200 has not been opened. ExpandTo then loads it.
  picker.Tree()->setCurrentItem(picker.Tree()->FindItem("1210") != nullptr ? picker.Tree()->FindItem("1210")
                                                                          : picker.Tree()->ExpandTo("1210"));
  // Accepting takes the account under the caret as the choice.
  picker.accept();
  EXPECT_EQ(Trim(picker.Chosen()), "1210");
}

TEST_F(ChartFormTest, TheChartsOwnButtonsShowTheirPicturesAndTipsInBothLanguages) {
  CModuleToolBar* bar = frame->ToolBar();
  ASSERT_NE(bar, nullptr);
  std::vector<QImage> pictures;
  for (int command : {kCmdRemark, kCmdExpandChart, kCmdCollapseChart, kCmdUndoDrop}) {
    QToolButton* button = bar->Button(command);
    ASSERT_NE(button, nullptr) << command;
    const QImage picture = button->icon().pixmap(24, 24).toImage();
    EXPECT_FALSE(picture.isNull()) << command;
    // Each picture is compared with those before it, so no two buttons can share one and a missing
    // or repeated image shows up at once.
    for (const QImage& other : pictures) EXPECT_NE(picture, other) << command;
    pictures.push_back(picture);
  }
  // The report commands that share the ids 45301 to 45303 keep their own
  // texts; the chart's buttons show the chart's.
  const std::pair<int, const char*> thai[] = {
      {kCmdExpandChart, "ขยายผังบัญชี   <Ctrl+L>"}, {kCmdCollapseChart, "ย่อผังบัญชี"},
      {kCmdUndoDrop, "ยกเลิกการลากวางครั้งล่าสุด"},   {kCmdRemark, "เพิ่ม/แก้ไขหมายเหตุ  <Alt+R>"},
      {kCmdChangeCode, "เปลี่ยนรหัส  <Ctrl+G>"}};
  for (const auto& [command, tip] : thai) EXPECT_EQ(bar->Button(command)->toolTip(), QString::fromUtf8(tip)) << command;
  // The plain resource text of this id is still the one of the report command, which shows that
  // the button takes its tip from elsewhere.
  EXPECT_TRUE(ResourceString(kCmdExpandChart).contains(QString::fromUtf8("เงินสดย่อย")));

  ASSERT_TRUE(LoadLanguageLibrary(QV_LNGPACK_DIR, false));
  // A second frame is opened while the English library is loaded, since the first was built with
  // the Thai texts. It is deleted again before the library is freed.
  auto* english = new CGLAccFrame;
  const std::pair<int, const char*> tips[] = {{kCmdExpandChart, "Expands Chart   <Ctrl+L>"},
                                              {kCmdCollapseChart, "Collapses Chart"},
                                              {kCmdUndoDrop, "Cancel Lastest Drag-Drop"},
                                              {kCmdRemark, "Add/Edit Remark  <Alt+R>"},
                                              {kCmdChangeCode, "Change Code  <Ctrl+G>"}};
  for (const auto& [command, tip] : tips)
    EXPECT_EQ(english->ToolBar()->Button(command)->toolTip(), QString::fromLatin1(tip)) << command;
  delete english;
  FreeLanguageLibrary();
}

TEST_F(ChartFormTest, CtrlLAndTheButtonsExpandAndCollapseTheChart) {
  QApplication::setActiveWindow(frame);
  tree->setFocus();
  // The shortcut goes to the tree, which has the focus, as it would for a user browsing the chart.
  QTest::keyClick(tree, Qt::Key_L, Qt::ControlModifier);
  QCoreApplication::processEvents();
  // 1211 is at the deepest level, so finding it proves that branches not yet opened were read too.
  QTreeWidgetItem* deep = tree->FindItem("1211");
  ASSERT_NE(deep, nullptr);  // loaded by expanding every level
  for (const char* n : {"1000", "1100", "1200", "1210", "2000", "2100"})
    EXPECT_TRUE(tree->FindItem(n)->isExpanded()) << n;
  QTest::mouseClick(frame->ToolBar()->Button(kCmdCollapseChart), Qt::LeftButton);
  // These cover a top account, one below it and the other top account, so closing is not limited
  // to the branch under the caret.
  for (const char* n : {"1000", "1200", "2000"}) EXPECT_FALSE(tree->FindItem(n)->isExpanded()) << n;
  QTest::mouseClick(frame->ToolBar()->Button(kCmdExpandChart), Qt::LeftButton);
  EXPECT_TRUE(tree->FindItem("1210")->isExpanded());
}

TEST_F(ChartFormTest, ChangeCodeBelowLevelNineAsksASupervisorThenTheScreenAndLogsIt) {
  // CLERK is at level 5 with his rights checked, so he needs an authorisation. BOSS is at level 9
  // and can give it; his status 'S' has his actions logged.
  addUser("CLERK", "clerk1", 5, '1', ' ');
  addUser("BOSS", "boss1", 9, '0', 'S');
  loginAs("CLERK");
  // The real login window is used here, so the script can type into it.
  QtLoginPrompt prompt(frame);
  SetLoginPrompt(&prompt);
  click(item("1120"));
  ASSERT_EQ(shownNumber(), "1120");

  // Cancelled at the authorisation: no screen, nothing changes.
  {
    // The script is set up before the key is pressed, because the modal window keeps
    // pressChangeCode from returning until it is closed.
    ModalScript script({[](QWidget* w) {
      auto* login = qobject_cast<CLoginDlg*>(w);
      ASSERT_NE(login, nullptr) << w->metaObject()->className();
      login->reject();
    }});
    pressChangeCode();
    EXPECT_TRUE(script.done());
    // Only the login window opened, so the number screen is not reached without an authorisation.
    EXPECT_EQ(script.seen, std::vector<std::string>{"CLoginDlg"});
  }
  EXPECT_EQ(chart().count("1120"), 1u);
  EXPECT_TRUE(logEntries().empty());

  // The supervisor authorises; the new number goes in on "GGLFIX".
  ModalScript script({[](QWidget* w) {
                        auto* login = qobject_cast<CLoginDlg*>(w);
                        ASSERT_NE(login, nullptr) << w->metaObject()->className();
                        QTest::keyClicks(login->userIdEdit(), "BOSS");
                        QTest::keyClicks(login->passwordEdit(), "boss1");
                        QTest::mouseClick(login->okButton(), Qt::LeftButton);
                      },
                      TypeNewNumber("1120", "1125")});
  // Both windows open within this one key press: the login first, then the number screen, each
  // handled by the next step of the script.
  pressChangeCode();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.seen, (std::vector<std::string>{"CLoginDlg", "CDataDlg"}));
  const auto c = chart();
  EXPECT_EQ(c.count("1120"), 0u);
  ASSERT_EQ(c.count("1125"), 1u);
  EXPECT_EQ(c.at("1125").parent, "1100");
  ASSERT_NE(tree->FindItem("1125"), nullptr);
  // The item shows the new number at the start of its label, and the old number can no longer be
  // found.
  EXPECT_TRUE(tree->FindItem("1125")->text(0).startsWith(QStringLiteral("1125")));
  EXPECT_EQ(tree->FindItem("1120"), nullptr);
  EXPECT_EQ(shownNumber(), "1125");
  // Entry 559 (event 59) under the old number, authorised by the supervisor.
  const auto log = logEntries();
  ASSERT_EQ(log.size(), 1u);
  // CLERK made the change but BOSS is named as the one who authorised it.
  EXPECT_EQ(log[0], std::make_tuple(std::string("59"), std::string("1120"), std::string("BOSS")));
}

TEST_F(ChartFormTest, ChangeCodeAtLevelNineRefusesANumberOnFileAndLogsOnlyWhenTheRightSaysSo) {
  addUser("BOSS", "boss1", 9, '0', ' ');
  loginAs("BOSS");
  click(item("1110"));
  // A number on file: message 4, the screen stays; Cancel changes nothing.
  {
    ModalScript script({[this](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      auto* edit = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->ACCNUM2"));
      ASSERT_NE(edit, nullptr);
      edit->setFocus();
      QCoreApplication::processEvents();
      edit->selectAll();
      QTest::keyClicks(edit, "1120");
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
      // The events are handled twice, so that work queued by the click, and work queued by that in
      // turn, is done before the checks.
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
      EXPECT_TRUE(dlg->isVisible());
      // The focus is back in the field with the refused number, ready for another one.
      EXPECT_EQ(QApplication::focusWidget(), edit);
      EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgCodeExists});  // one click, one box
      auto* cancel = dlg->ControlAs<QPushButton>(2);
      ASSERT_NE(cancel, nullptr);
      QTest::mouseClick(cancel, Qt::LeftButton);
    }});
    pressChangeCode();
    EXPECT_TRUE(script.done());
    // A level 9 user is not asked for an authorisation, so the number screen is the only window.
    EXPECT_EQ(script.seen, std::vector<std::string>{"CDataDlg"});  // no authorisation at level 9
  }
  EXPECT_EQ(chart().count("1110"), 1u);
  EXPECT_EQ(chart().count("1120"), 1u);

  // The right without logging: changed, not logged.
  {
    // BOSS now has a blank status, so the same change goes through without an entry in the log.
    ModalScript script({TypeNewNumber("1110", "1115")});
    pressChangeCode();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(chart().count("1115"), 1u);
  EXPECT_TRUE(logEntries().empty());
  // The right that logs.
  reopenAs("AUDITED", "YYYYYYL");
  click(item("1115"));
  {
    ModalScript script({TypeNewNumber("1115", "1116")});
    pressChangeCode();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(chart().count("1116"), 1u);
  const auto log = logEntries();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::get<0>(log[0]), "59");
  // The entry is filed under the number the account had before the change, 1115.
  EXPECT_EQ(std::get<1>(log[0]), "1115");
}

TEST_F(ChartFormTest, AChangeStoppedByAHeldCustomerIsNotLoggedAndASecondRunFinishesIt) {
  reopenAs("AUDITED", "YYYYYYL");  // changes of code are logged
  // The change of number has to reach other files that use the account: here customer C1, whose
  // record names 1110.
  appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C1"}, {"ACCNUM", "1110"}});
  Writer other;
  DATA4* held = other.open(data() + "/ARMAS.DBF");
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(d4lock(held, 1), 0);
  // The fixture answers the wait for a locked record by cancelling, so the change gives up at the
  // held customer.
  lockWait.cancel = true;
  click(item("1110"));
  {
    ModalScript script({TypeNewNumber("1110", "1115")});
    pressChangeCode();
    EXPECT_TRUE(script.done());
  }
  bool named = false;
  // The user is told which file stopped the change.
  for (const auto& box : messages.boxes) named = named || box.text.find("ARMAS") != std::string::npos;
  EXPECT_TRUE(named);
  // The account keeps its old number while a file still refers to it. The log, the form and the
  // tree must agree that nothing was completed.
  EXPECT_EQ(chart().count("1110"), 1u);  // the old number stays valid
  EXPECT_TRUE(logEntries().empty());
  EXPECT_EQ(shownNumber(), "1110");
  EXPECT_TRUE(tree->FindItem("1110")->text(0).startsWith(QStringLiteral("1110")));

  d4unlock(held);
  // With the record free and waiting no longer cancelled, the same change is simply made again
  // from the old number.
  lockWait.cancel = false;
  {
    ModalScript script({TypeNewNumber("1110", "1115")});
    pressChangeCode();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(chart().count("1110"), 0u);
  EXPECT_EQ(chart().count("1115"), 1u);
  const auto log = logEntries();
  // One entry for two attempts: only the one that finished is logged.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::get<1>(log[0]), "1110");
  EXPECT_EQ(shownNumber(), "1115");
  ASSERT_NE(tree->FindItem("1115"), nullptr);
  EXPECT_TRUE(tree->FindItem("1115")->text(0).startsWith(QStringLiteral("1115")));
}

TEST_F(ChartFormTest, ChangingTheDepartmentUseOfASummaryAccountAsksWhetherToPassItOn) {
  struct Case {
    const char* account;
    const char* useDep;
    int answer;  // 0: not asked
    std::vector<std::pair<const char*, char>> after;
  };
  // The cases run in order on the same chart. The first is answered No, so 1110 and 1120 stay
  // blank. The second passes 'M' to the whole branch of 1000 and leaves 2110 alone. The third
  // changes a posting account, which has nothing below it to ask about; 1120 still shows the 'M'
  // of the second case.
  const Case cases[] = {
      {"1100", "Y", kButtonNo, {{"1100", 'Y'}, {"1110", ' '}, {"1120", ' '}}},
      {"1000", "M", kButtonYes, {{"1000", 'M'}, {"1100", 'M'}, {"1110", 'M'}, {"1211", 'M'}, {"2110", ' '}}},
      {"1110", "N", 0, {{"1110", 'N'}, {"1120", 'M'}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.account);
    messages.boxes.clear();
    click(item(k.account));
    form->RecordEdit();
    ASSERT_EQ(form->GetMode(), 2);
    // An answer is queued only where the question is expected.
    if (k.answer != 0) messages.answers = {k.answer};
    type("USEDEP", k.useDep);
    QTest::keyClick(control("USEDEP"), Qt::Key_F9);
    QCoreApplication::processEvents();
    // Back to browsing means the record was saved, not that the entry is still waiting.
    EXPECT_EQ(form->GetMode(), 0);
    const std::vector<int> asked = messages.numbers();
    // The question must come exactly once for a summary account and not at all for the posting
    // one. Other messages do not matter here.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), kMsgPassDepartmentUse), k.answer != 0 ? 1 : 0);
    const auto c = chart();
    for (const auto& [n, useDep] : k.after) EXPECT_EQ(c.at(n).useDep, useDep) << n;
    messages.answers.clear();
  }
}

TEST_F(ChartFormTest, HoldingADragOverACollapsedSummaryAccountExpandsItOnceTheTimerFires) {
  // The path to 1200 is opened but not 1200 itself, so its children are not read yet.
  QTreeWidgetItem* target = item("1200");
  ASSERT_FALSE(target->isExpanded());
  QTreeWidgetItem* from = item("1110");
  tree->scrollToItem(from);
  const QPoint start = tree->visualItemRect(from).center();
  QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, start);
  QTest::mouseMove(tree->viewport(), start + QPoint(0, 8));
  ASSERT_TRUE(tree->Dragging());
  const QPoint over = tree->visualItemRect(target).center();
  QTest::mouseMove(tree->viewport(), over);
  EXPECT_FALSE(target->isExpanded());  // not before the timer has fired
  // Waits for the state itself instead of a fixed time, so the test does not depend on the timer's
  // exact length.
  EXPECT_TRUE(WaitFor([&] { return target->isExpanded(); }));
  EXPECT_NE(tree->FindItem("1210"), nullptr);  // its children were read
  // The rectangle is taken afresh, because expanding the branch may have moved the rows since the
  // mouse was placed.
  QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(target).center());
  QCoreApplication::processEvents();
  EXPECT_FALSE(tree->Dragging());
  EXPECT_EQ(chart().at("1110").parent, "1200");
  EXPECT_EQ(treeFaults(), "");
}

TEST_F(ChartFormTest, HoldingADragNearAnEdgeScrollsTheTreeThatWay) {
  // Sixty more posting accounts make the tree taller than its window, so there is something to
  // scroll. The assertion on the bar's maximum makes sure of it.
  for (int i = 10; i < 70; ++i) account("2A" + std::to_string(i), "2100", false);
  // The accounts were written to the table only, so the tree is filled again to show them.
  tree->Empty();
  tree->FillLevel(std::string(15, ' '), nullptr);
  tree->ExpandAll(true);
  QCoreApplication::processEvents();
  QScrollBar* bar = tree->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(0);
  QTreeWidgetItem* from = tree->FindItem("1110");
  const QPoint start = tree->visualItemRect(from).center();
  QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, start);
  QTest::mouseMove(tree->viewport(), start + QPoint(0, 8));
  ASSERT_TRUE(tree->Dragging());
  // Five pixels inside the bottom edge: down, a line at a time.
  const int bottom = tree->viewport()->height() - 5;
  QTest::mouseMove(tree->viewport(), QPoint(start.x(), bottom));
  // Two lines or more show that the scrolling goes on while the mouse stays still. One move of the
  // mouse could account for a single line.
  EXPECT_TRUE(WaitFor([&] { return bar->value() >= 2; }));
  // Five pixels inside the top edge: back up.
  const int reached = bar->value();
  QTest::mouseMove(tree->viewport(), QPoint(start.x(), 5));
  EXPECT_TRUE(WaitFor([&] { return bar->value() < reached; }));
  // The right button ends the drag; nothing moved.
  QTest::mousePress(tree->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(start.x(), 5));
  QTest::mouseRelease(tree->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(start.x(), 5));
  EXPECT_FALSE(tree->Dragging());
  const int still = bar->value();
  // Long enough for a running timer to have moved the bar again; the value must stay the same.
  QTest::qWait(300);
  EXPECT_EQ(bar->value(), still);  // the timer has stopped
  // The left button is still down after the cancelled drag, and its release must not count as a
  // drop.
  QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(start.x(), 5));
  EXPECT_EQ(chart().at("1110").parent, "1100");
}

TEST_F(ChartFormTest, DeletingSeveralAccountsLeavesTheCaretOnTheParentOrByNameOnTheNextAccount) {
  // 1111 has a journal line: passed over without a word.
  account("1111", "1100", false);
  appendRecord(data() + "/GLJNLIT.DBF", {{"ACCNUM", "1111"}, {"VOUCHER", "JV1"}, {"AMOUNT", "10"}});
  tree->Empty();
  tree->FillLevel(std::string(15, ' '), nullptr);
  reopenAs("CLERK", "YYYLYYY");  // deletes are logged
  click(item("1110"));
  // Ctrl adds to the selection, which must hold all three accounts before the delete.
  click(item("1111"), Qt::ControlModifier);
  click(item("1120"), Qt::ControlModifier);
  ASSERT_EQ(tree->SelectedItems().size(), 3u);
  messages.boxes.clear();
  messages.answers = {kButtonOk};
  form->RecordDelete();
  QCoreApplication::processEvents();
  auto c = chart();
  EXPECT_EQ(c.count("1110"), 0u);
  EXPECT_EQ(c.count("1120"), 0u);
  EXPECT_EQ(c.count("1111"), 1u);
  // In a delete of several accounts, one that cannot go is left out without a box of its own.
  for (int n : messages.numbers()) EXPECT_NE(n, kMsgAccountHasPostings);
  // The caret goes to the parent of the deleted accounts, though 1111 is still there.
  EXPECT_EQ(caretNumber(), "1100");
  EXPECT_EQ(tree->SelectedItems(), std::vector<QTreeWidgetItem*>{tree->Caret()});
  EXPECT_EQ(shownNumber(), "1100");
  // One entry 563 (event 63) per account deleted, under its own number.
  const auto log = logEntries();
  // 1110 and 1120 are logged in the order of the chart; 1111 was kept and has no entry.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(std::get<0>(log[0]), "63");
  EXPECT_EQ(std::get<1>(log[0]), "1110");
  EXPECT_EQ(std::get<1>(log[1]), "1120");

  // Name order: after the last selected, else before the first.
  account("1130", "1100", false);
  account("1140", "1100", false);
  account("2120", "2100", false);
  {
    Writer w;
    DATA4* d = w.open(data() + "/GLACC.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      // Each account is named "N" and its number, so name order is the same as number order and
      // the expected neighbours can be read off the numbers.
      f4assign(d4field(d, "ACCNAM"), ("N" + Trim(f4str(d4field(d, "ACCNUM")))).c_str());
      ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
    }
  }
  // After 1130 and 1140 the next account by name is 1200. In the second case 2120 is the last of
  // the chart, so the caret goes to the account before the first selected one: 1210, before 1211.
  for (auto [names, caret] : {std::pair<std::vector<const char*>, const char*>{{"1130", "1140"}, "1200"},
                              {{"1211", "2120"}, "1210"}}) {
    // Switching to number order and back has the list read again, so it shows the accounts and
    // names written straight to the table.
    form->OnCommand(kCmdSortByNumber);
    form->OnCommand(kCmdSortByName);
    ASSERT_EQ(tree->order, 1);
    click(tree->FindItem(names[0]));
    click(tree->FindItem(names[1]), Qt::ControlModifier);
    ASSERT_EQ(tree->SelectedItems().size(), 2u);
    messages.answers = {kButtonOk};
    form->RecordDelete();
    QCoreApplication::processEvents();
    c = chart();
    for (const char* n : names) EXPECT_EQ(c.count(n), 0u) << n;
    EXPECT_EQ(caretNumber(), caret);
    EXPECT_EQ(shownNumber(), caret);
  }
}

// The chart opened from the main window's menu command, and everything the
// user does sent to the main window at screen positions, as the window
// system delivers it: the widgets' own routing (grabs, focus) is part of
// what is tested.
class ChartWindowTest : public ChartFormTest {
 public:
  // Runs inside the base SetUp, after the chart is written. The screens opened here need the
  // shared callbacks as well as the account ones, and the chart's command must be registered
  // before it is used.
  void open() override {
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks, kAccountCallbacks});
    RegisterChartOfAccounts();
    main = ShowMainWindow();
    // The menu entry is triggered if the menu has it. Otherwise the command goes straight to the
    // main window.
    if (QAction* action = FindMenuCommand(main->menuBar(), kCmdChartAccounts))
      action->trigger();
    else
      main->OnCommand(kCmdChartAccounts);
    QCoreApplication::processEvents();
    // If something else was opened the cast gives null, and the assertion in SetUp stops the test.
    frame = qobject_cast<CGLAccFrame*>(main->mdiClient()->activeSubWindow());
  }
  void TearDown() override {
    // The main window owns the frame.
    frame = nullptr;
    ChartFormTest::TearDown();
  }

  QWindow* top() const { return main->windowHandle(); }
  // A point of a widget as a position in the main window.
  QPoint at(QWidget* w, QPoint local) const { return top()->mapFromGlobal(w->mapToGlobal(local)); }
  QPoint on(QTreeWidgetItem* i) {
    tree->scrollToItem(i);
    return at(tree->viewport(), tree->visualItemRect(i).center());
  }
  void clickAt(QPoint p) {
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, p);
    QCoreApplication::processEvents();
  }
  void clickItem(const std::string& number) { clickAt(on(item(number))); }
  void clickButton(int command) {
    QToolButton* b = frame->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr) << command;
    // A click on a disabled button does nothing, so this is checked here instead of showing up
    // later as a puzzling failure.
    ASSERT_TRUE(b->isEnabled()) << command;
    clickAt(at(b, b->rect().center()));
    QCoreApplication::processEvents();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(top(), k, mods);
    // Two rounds, so that work queued while handling the key is done as well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  void keys(const char* text) {
    // The characters go to the main window, which passes them to whichever widget has the focus. A
    // wrong focus therefore makes the test fail.
    for (const char* c = text; *c != 0; ++c) QTest::keyClick(top(), *c);
    QCoreApplication::processEvents();
  }
  // The drag image or the drop marker still on screen.
  static int dragWindowsShown() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && (dynamic_cast<CTreeDragWnd*>(w) != nullptr || dynamic_cast<CTreeDropWnd*>(w) != nullptr)) ++n;
    return n;
  }
  // A drag from the item's label: pressed, moved past the start distance,
  // then over the target.
  void dragTo(const std::string& from, QPoint over) {
    // The button is left down: the caller ends the drag with a release or another way.
    const QPoint start = on(item(from));
    QTest::mousePress(top(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(top(), start + QPoint(0, 12));
    QTest::mouseMove(top(), over);
    QCoreApplication::processEvents();
  }
};

TEST_F(ChartWindowTest, ADropEndsTheDragAndLaterClicksWorkEscapeCancelsADrag) {
  ASSERT_NE(top(), nullptr);
  item("2100")->setExpanded(true);
  clickItem("1200");
  ASSERT_EQ(caretNumber(), "1200");
  // Taken before the drag, because working out a position may scroll the tree.
  const QPoint target = on(item("2100"));
  dragTo("1200", target);
  ASSERT_TRUE(tree->Dragging());
  // The drag image and the drop marker, one window each.
  EXPECT_EQ(dragWindowsShown(), 2);
  QTest::mouseRelease(top(), Qt::LeftButton, Qt::NoModifier, target);
  QCoreApplication::processEvents();
  EXPECT_FALSE(tree->Dragging());
  // A mouse grab left behind would send all later clicks to the tree, and the toolbar would seem
  // dead.
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(dragWindowsShown(), 0);
  EXPECT_EQ(chart().at("1200").parent, "2100");
  EXPECT_EQ(treeFaults(), "");

  // Clicks reach the tree and the toolbar again.
  clickItem("1110");
  EXPECT_EQ(caretNumber(), "1110");
  EXPECT_EQ(shownNumber(), "1110");
  clickButton(kCmdCollapseChart);
  EXPECT_FALSE(tree->FindItem("2000")->isExpanded());
  clickButton(kCmdExpandChart);
  EXPECT_TRUE(tree->FindItem("2000")->isExpanded());

  // Escape: the drag ends where it is, nothing moves, the release after it
  // is an ordinary one.
  const QPoint other = on(item("2100"));
  dragTo("1110", other);
  ASSERT_TRUE(tree->Dragging());
  key(Qt::Key_Escape);
  EXPECT_FALSE(tree->Dragging());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(dragWindowsShown(), 0);
  // The left button was still down when Escape ended the drag. Its release over 2100 must not be
  // taken for a drop.
  QTest::mouseRelease(top(), Qt::LeftButton, Qt::NoModifier, other);
  QCoreApplication::processEvents();
  EXPECT_EQ(chart().at("1110").parent, "1100");
  EXPECT_EQ(caretNumber(), "1110");
  // The drag leaves the selection as it was, with the caret alone.
  EXPECT_EQ(tree->SelectedItems(), std::vector<QTreeWidgetItem*>{tree->Caret()});
  clickItem("1120");
  EXPECT_EQ(caretNumber(), "1120");
}

TEST_F(ChartWindowTest, AddStartsFromTheAccountOnShowAfterAnEditAndADelete) {
  // clickButton insists on an enabled button, so the toolbar is brought up to date before the
  // first click.
  form->UpdateToolbar();
  // An edit of 1120 left with Cancel, then 1120 deleted.
  clickItem("1120");
  // Cancelling an edit and deleting the same account could both leave something behind in the
  // record or the form. The Add that follows must not pick any of it up.
  clickButton(kCmdEdit);
  ASSERT_EQ(form->GetMode(), 2);
  clickButton(kCmdCancel);
  ASSERT_EQ(form->GetMode(), 0);
  messages.answers = {kButtonOk};
  clickButton(kCmdDelete);
  ASSERT_EQ(chart().count("1120"), 0u);
  // Another account on show; Add starts from it.
  clickItem("2110");
  ASSERT_EQ(shownNumber(), "2110");
  clickButton(kCmdAdd);
  ASSERT_EQ(form->GetMode(), 1);
  // The new entry starts as a copy of the account on show, so its number and group 2 are still
  // there until typed over.
  EXPECT_EQ(shownNumber(), "2110");
  auto* group = qobject_cast<QLineEdit*>(control("GROUP"));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->text(), QStringLiteral("2"));
  QWidget* number = control("ACCNUM");
  ASSERT_EQ(QApplication::focusWidget(), number);
  // Selects the old number, so that the typing replaces it instead of adding to it.
  key(Qt::Key_A, Qt::ControlModifier);
  keys("2120");
  key(Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0);
  const auto c = chart();
  ASSERT_EQ(c.count("2120"), 1u);  // stored, not marked deleted
  EXPECT_EQ(c.at("2120").parent, "2100");
  EXPECT_EQ(c.at("2120").group, '2');
  EXPECT_NE(tree->FindItem("2120"), nullptr);
  EXPECT_EQ(treeFaults(), "");
}

// The program's own message boxes, answered as a user answers them: each
// box that opens gets the next key of the script (Enter takes its default
// button); once the script is used up, Escape. Notes each box's number and
// how many boxes were open at once.
class AnsweredBoxes : public MessagePresenter {
 public:
  // Puts itself in place of the current presenter for as long as it lives. The destructor restores
  // the previous one, so its scope decides which boxes it answers.
  explicit AnsweredBoxes(std::vector<Qt::Key> keys) : keys_(keys.begin(), keys.end()) {
    previous_ = GetMessagePresenter();
    SetMessagePresenter(this);
  }
  ~AnsweredBoxes() override { SetMessagePresenter(previous_); }
  int showBox(const MessageBoxRequest& r) override {
    numbers.push_back(r.number);
    ++open_;
    // open_ counts the boxes now on screen; most keeps the highest value, and 2 would mean that
    // one box opened over another.
    most = std::max(most, open_);
    if (numbers.size() > 12) {  // a loop: the test ends it
      --open_;
      return kButtonCancel;
    }
    // Taken before the box opens, so a second box opening over this one gets the next key and not
    // the same one.
    const Qt::Key key = keys_.empty() ? Qt::Key_Escape : keys_.front();
    if (!keys_.empty()) keys_.pop_front();
    // The timer has to be set first, because showing the box does not return until it is answered.
    // The key is captured by value, since this call's variables may not be relied on later.
    QTimer::singleShot(30, [key] {
      QWidget* box = QApplication::activeModalWidget();
      if (box != nullptr && box->windowHandle() != nullptr) QTest::keyClick(box->windowHandle(), key);
    });
    const int answer = real_.showBox(r);
    --open_;
    return answer;
  }
  void setStatusText(const std::string&) override {}
  void beep() override { ++beeps; }
  std::vector<int> numbers;
  int most = 0;
  int beeps = 0;

 private:
  std::deque<Qt::Key> keys_;
  QtMessagePresenter real_;
  MessagePresenter* previous_ = nullptr;
  int open_ = 0;
};

TEST_F(ChartWindowTest, EscapeOrCancelOnARefusedTypeAsksOnceAndLeaves) {
  form->UpdateToolbar();
  {
    Writer w;
    DATA4* d = w.open(data() + "/GLACC.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      f4assign(d4field(d, "ACCNAM"), ("N" + Trim(f4str(d4field(d, "ACCNUM")))).c_str());
      ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
    }
  }
  // Both ways of leaving run the same steps; they differ in that a click on the button takes
  // another path through the focus than a key.
  for (bool button : {false, true}) {
    SCOPED_TRACE(button ? "Cancel button" : "Escape");
    clickItem("1100");
    clickButton(kCmdEdit);
    ASSERT_EQ(form->GetMode(), 2);
    ASSERT_EQ(QApplication::focusWidget(), control("ACCNAM"));
    // Changes the name, so there is something to lose and leaving has to ask.
    keys("X");
    // 1100 has sub-accounts: the posting type is refused (1026).
    AnsweredBoxes boxes({Qt::Key_Return, Qt::Key_Return});
    // Tabs towards the type field, at most six times, so a broken tab order fails at the assertion
    // below instead of looping.
    for (int i = 0; i < 6 && QApplication::focusWidget() != control("ACCTYP"); ++i) key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), control("ACCTYP"));
    keys("0");
    // Leaving the field runs its check, and the box that refuses it is answered by the first
    // Enter.
    key(Qt::Key_Tab);
    QTest::qWait(100);
    ASSERT_EQ(boxes.numbers, std::vector<int>{kMsgSummaryHasChildren});
    EXPECT_EQ(QApplication::focusWidget(), control("ACCTYP"));
    // Leaving: one question, answered OK, and the entry is over.
    if (button)
      clickButton(kCmdCancel);
    else
      key(Qt::Key_Escape);
    QTest::qWait(200);
    // The refused value is still in the field, yet leaving must not check it again: only the
    // question 1312 is added to the list.
    EXPECT_EQ(boxes.numbers, (std::vector<int>{kMsgSummaryHasChildren, 1312}));
    EXPECT_EQ(boxes.most, 1);
    EXPECT_EQ(form->GetMode(), 0);
    const auto c = chart();
    // The stored type is untouched, so the entry was really given up.
    EXPECT_EQ(c.at("1100").type, '1');
    EXPECT_EQ(shownNumber(), "1100");
    // If the entry is still open after a failure, the checks are turned off and it is cancelled,
    // so the second pass starts from browsing.
    if (form->GetMode() != 0) {
      form->checksEnabled = 0;
      form->RecordCancel();
    }
  }
}

// The picture of the chart for the documentation: the demonstration
// company's chart in Thai, expanded, saved where QV_CHART_PICTURE says
// (nothing is saved without it).
class ChartPictureTest : public ChartFixture {};

TEST_F(ChartPictureTest, ThaiChartPicture) {
  const char* target = std::getenv("QV_CHART_PICTURE");
  if (target == nullptr) GTEST_SKIP() << "QV_CHART_PICTURE not set";
  app();
  // Reads the file as raw bytes, so no character or line end is changed before the conversion.
  auto utf8File = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The sources are kept in UTF-8, while the program reads its screens in code page 874, so the
  // text is converted on the way.
  std::ofstream(program + "/THAI/GLACC.SCN", std::ios::binary)
      << ToCp874(QString::fromStdString(utf8File(std::string(QV_SOURCE_DIR) + "/resources/lang/THAI/GLACC.SCN")));
  std::istringstream seed(utf8File(std::string(QV_SOURCE_DIR) + "/resources/seed/DAT/GLACC.tsv"));
  std::string line;
  std::vector<std::string> names;
  while (std::getline(seed, line)) {
    // Empty lines and those starting with '#' are not data.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream row(line);
    std::string cell;
    while (std::getline(row, cell, '\t')) cells.push_back(cell);
    // The first row that counts gives the field names for all the rows after it.
    if (names.empty()) {
      names = cells;
      continue;
    }
    FieldValues v;
    // A row with fewer cells than names sets only the fields it has; extra cells are ignored.
    for (size_t i = 0; i < cells.size() && i < names.size(); ++i) v[names[i]] = ToCp874(QString::fromStdString(cells[i]));
    appendRecord(data() + "/GLACC.DBF", v);
  }
  SetSessionUser("ADMIN", 9, 'T');
  SetScreenCallbackTable(kAccountCallbacks);
  auto* frame = new CGLAccFrame;
  frame->resize(980, 640);
  frame->show();
  frame->AccForm()->ExpandChart(true);
  // Selects one account, so the picture shows the form filled in beside the chart.
  frame->AccForm()->Tree()->SelectOnly(frame->AccForm()->Tree()->FindItem("1113-01"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame->grab().save(QString::fromLocal8Bit(target), "PNG"));
  delete frame;
  SetScreenCallbackTable(nullptr);
}

TEST(ChartContent, EveryNameOfTheChartScreensResolves) {
  const CallbackEntry* previous = GetScreenCallbackTable();
  // Names are looked up in the same three families that the chart's window installs, so a name
  // that resolves here does so for the user too.
  InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks, kAccountCallbacks});
  int files = 0;
  for (const char* language : {"THAI", "ENG"})
    for (const char* name : {"GLACC.SCN", "GLACCADD.SCN", "GGLFIX.G"}) {
      const auto path = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language / name;
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      ++files;
      // The add screen is tried without the chart form's own table, so all its names must be found
      // in the installed families.
      const CallbackEntry* own = std::string(name) == "GLACCADD.SCN" ? nullptr : kChartFormCallbacks;
      for (const NameUse& use : CallbackNames(path)) {
        ScreenCallback f = ResolveCallback(own, use.name);
        EXPECT_NE(f, nullptr) << use.where << " " << use.name;
        // A callback that stands for an unavailable function resolves as well, so being found is
        // not enough.
        EXPECT_FALSE(f != nullptr && IsUnavailableScreenCallback(f)) << use.where << " " << use.name;
      }
    }
  // Three screens in two languages: 2 x 3 = 6. The count guards against a loop that checks
  // nothing.
  EXPECT_EQ(files, 6);
  SetScreenCallbackTable(previous);
}

}  // namespace
}  // namespace qvtest
