// Journal Entries opened from the main window's menu and driven as an
// accountant types a voucher: Add, the header saved, lines typed in the
// grid with F2 balancing the last one, Esc writing the balanced voucher;
// an unbalanced voucher left with OK to 1010 writes nothing; cancelling and
// deleting; approval; Change status to POST; the voucher of a document.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "forms/codetable.h"
#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "forms/globaltables.h"
#include "forms/questions_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "grid/tablegrid_qt.h"
#include "ledger/balances.h"
#include "ledger/bank_qt.h"
#include "ledger/glacc.h"
#include "ledger/glentry_qt.h"
#include "ledger/gltplform_qt.h"
#include "ledger/paymethod.h"
#include "ledger/taxforms_qt.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "report/rwtreport.h"
#include "report/sharedcallbacks.h"
#include "shell/launcher.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/pagetab_qt.h"
#include "shell/resources_qt.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/qt_app.h"
#include "support/supervisor.h"
#include "tax_fixture.h"
#include "support/modalboxes_qt.h"

namespace qvtest {
namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(10);
  }
}

// A sub-screen opened over another modal window checks (and takes) what is
// typed only while it is the active window, as it is for the user.
ModalScript::Step Active(ModalScript::Step step) {
  return [step](QWidget* w) {
    QApplication::setActiveWindow(w);
    w->activateWindow();
    QCoreApplication::processEvents();
    step(w);
  };
}

class JournalWindowTest : public TaxFixture {
 public:
  void SetUp() override {
    app();
    TaxFixture::SetUp();
    namespace fs = std::filesystem;
    for (const char* f : {"GLENTRY.SCN", "GLBATCH.SCN", "GLTPL.SCN", "RIVOZUVE.LU", "GAPPROVE.G", "LIB.TXT",
                          "GLENTRY1.SCN", "GLENTRY2.SCN", "GLENTRY3.SCN", "GLENTRY4.SCN", "GLENTRY5.SCN",
                          "GSVATX.G", "GLREFMK.G", "GLPCHQ.G", "GLRCHQ.G"})
      if (fs::exists(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + f))
        fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + f, program + "/THAI/" + f,
                      fs::copy_options::overwrite_existing);
    appendRecord(data() + "/ISRUN.DBF",
                 {{"DOCTYP", "GL"}, {"DOCCOD", "03"}, {"PREFIX", "JV"}, {"POSDES2", "General Journal"},
                  {"POSDES", "General Journal"}, {"TPLCOD", "RENT"}});
    {
      Writer w;
      DATA4* info = w.open(data() + "/ISINFO.DBF");
      ASSERT_NE(info, nullptr);
      ASSERT_EQ(d4go(info, 1), 0);
      f4assign(d4field(info, "GLRUNNING"), "1");
      ASSERT_EQ(d4write(info, 1, 0), 0);
    }
    SetWorkingDate("20260315");
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kSelectListCallbacks,
                                   kMasterListCallbacks, kAccountCallbacks});
    RegisterTableGrid();
    RegisterJournalEntryWindows();
    RegisterJournalTemplateWindow();
    CloseAllTables(&db);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
    CloseAllTables(&db);
    SetMenuDocType("JV");
    AuthorityHooks hooks;
    hooks.userLevel = [] { return 9; };
    SetAuthorityHooks(hooks);
    main = ShowMainWindow();
  }
  void TearDown() override {
    for (QWidget* open = QApplication::activeModalWidget(); open != nullptr; open = QApplication::activeModalWidget())
      if (auto* d = qobject_cast<QDialog*>(open)) d->done(2); else break;
    main.reset();
    Settle();
    SetScreenCallbackTable(previous_);
    SetAuditMode(false);
    SetAuthorityHooks(AuthorityHooks{});
    LogOut();
    TaxFixture::TearDown();
  }

  CGLEntForm* open() {
    if (QAction* action = FindMenuCommand(main->menuBar(), kCmdJournalEntries))
      action->trigger();
    else
      main->OnCommand(kCmdJournalEntries);
    Settle();
    frame_ = dynamic_cast<CGLEntFrameBase*>(main->mdiClient()->activeSubWindow());
    if (frame_.isNull()) return nullptr;
    CGLEntForm* form = frame_->EntryForm();
    return form;
  }
  // Types into the open cell of the lines grid and leaves it with key.
  void cell(CDataForm* form, const char* text, Qt::Key key = Qt::Key_Tab) {
    CGridCtrl* g = form->Grid(0)->Ctrl();
    ASSERT_NE(g->EditorWindow(), nullptr) << text;
    QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(g->EditorWindow(), Qt::Key_Backspace);
    QTest::keyClicks(g->EditorWindow(), QString::fromLatin1(text));
    QTest::keyClick(g->EditorWindow(), key);
    Settle();
  }
  void typeField(CDataForm* form, const char* name, const char* text) {
    FieldDesc* d = form->FindField(name);
    ASSERT_NE(d, nullptr) << name;
    auto* edit = qobject_cast<CFieldEdit*>(d->control);
    ASSERT_NE(edit, nullptr) << name;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
  }
  // A bank account as a user adds it in the bank account window, opened
  // from the menu: Add, its code, name and ledger account typed, Save; the
  // window closed.
  void addBankAccount(const char* code, const char* name, const char* account) {
    namespace fs = std::filesystem;
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/BKMAS.SCN", program + "/THAI/BKMAS.SCN",
                  fs::copy_options::overwrite_existing);
    RegisterBankWindows();
    QAction* action = FindMenuCommand(main->menuBar(), kCmdBankAccounts);
    ASSERT_NE(action, nullptr);
    action->trigger();
    Settle();
    QPointer<CBKMasFrame> accounts = qobject_cast<CBKMasFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_FALSE(accounts.isNull());
    CBKMasForm* form = accounts->AccountForm();
    QApplication::setActiveWindow(main.get());
    main->mdiClient()->setActiveSubWindow(accounts);
    Settle();
    form->RunCommand(kCmdAdd);
    Settle();
    ASSERT_EQ(form->GetMode(), 1);
    std::vector<std::string> modals;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        modals.push_back(d->metaObject()->className() + std::string(" ") + d->windowTitle().toStdString());
        d->done(2);
      }
    });
    watchdog.start(500);
    for (auto [field, text] : {std::pair{"BNKACC", code}, std::pair{"BNKNAM", name}}) {
      typeField(form, field, text);
      QTest::keyClick(form->FindField(field)->control, Qt::Key_Tab);
      Settle();
    }
    typeField(form, "ACCNUM", account);
    // The window asks before it saves (1311): OK.
    messages.answers.push_back(kButtonOk);
    form->RunCommand(kCmdSave);
    Settle();
    watchdog.stop();
    EXPECT_TRUE(modals.empty()) << ::testing::PrintToString(modals);
    const std::vector<std::string> codes = column("BKMAS.DBF", "BNKACC");
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
    // The window goes on to a next account: Cancel leaves it.
    form->RunCommand(kCmdCancel);
    Settle();
    EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(messages.numbers());
    accounts->close();
    Settle();
    delete accounts.data();
    Settle();
  }
  // A new voucher with its header saved; the grid is adding its first line.
  void addHeader(CGLEntForm* form, const char* description) {
    form->RunCommand(kCmdAdd);
    Settle();
    typeField(form, "DESCRP", description);
    form->RunCommand(kCmdSave);
    Settle();
  }
  // One line: account, the description left to the voucher's, then the
  // amount in the debit column (a negative one is a credit).
  void line(CGLEntForm* form, const char* account, const char* debit) {
    cell(form, account);
    cell(form, "");
    cell(form, debit);
  }
  void press(CDataForm* form, Qt::Key key) {
    CGridCtrl* g = form->Grid(0)->Ctrl();
    ASSERT_NE(g->EditorWindow(), nullptr);
    QTest::keyClick(g->EditorWindow(), key);
    Settle();
  }
  // Esc in the grid; an unbalanced voucher's question 1010 answered.
  void leaveLines(CDataForm* form, int answer = 0) {
    if (answer != 0) messages.answers.push_back(answer);
    CGridCtrl* g = form->Grid(0)->Ctrl();
    for (int i = 0; i < 2 && form->GetMode() != 0; ++i) {
      QWidget* target = g->EditorWindow() != nullptr ? g->EditorWindow() : form->Grid(0)->Window();
      QTest::keyClick(target, Qt::Key_Escape);
      Settle();
    }
  }

  // A cheque page's new cheque with F6 on its number: the list's codes, top
  // to bottom; the first row taken; the number (once it begins with prefix)
  // and the bank account the cheque then holds; the sub-screen cancelled.
  struct ChequeListSeen {
    std::vector<std::string> rows;
    QString number;
    std::string bank;
  };
  void takeFirstChequeAccount(CGLEntForm* form, int grid, const QString& prefix, ChequeListSeen* seen) {
    ModalScript script({
        Active([](QWidget* w) {
          auto* edit = w->findChild<CFieldEdit*>(QStringLiteral("BKTRN->CHQNUM"));
          ASSERT_NE(edit, nullptr);
          edit->setFocus();
          QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_F6); });
        }),
        [seen](QWidget* w) {
          auto* list = qobject_cast<CSelectListDlg*>(w);
          ASSERT_NE(list, nullptr) << w->metaObject()->className();
          CGridCtrl* g = list->Grid();
          for (int r = g->GetFixedRowCount(); r < g->GetRowCount(); ++r)
            seen->rows.push_back(Trimmed(g->GetItemText(r, 1)));
          QTimer::singleShot(0, list, [list] { QTest::keyClick(list->Grid(), Qt::Key_Return); });
        },
        [form, prefix, seen](QWidget* w) {
          // The number's prefix is the account's, its digits still to be
          // typed. The sub-screen is active again before the list's choice
          // has been put in: look until it is there (or a while has passed).
          auto* poll = new QTimer(w);
          auto tries = std::make_shared<int>(0);
          QObject::connect(poll, &QTimer::timeout, w, [form, prefix, seen, w, poll, tries] {
            auto* edit = w->findChild<CFieldEdit*>(QStringLiteral("BKTRN->CHQNUM"));
            if (edit != nullptr) seen->number = edit->text();
            if (!seen->number.startsWith(prefix) && ++*tries < 100) return;
            poll->stop();
            seen->bank = Trimmed(f4str(d4field(form->formDb.BKTRN_data, "BNKACC")));
            if (auto* dlg = qobject_cast<CDataDlg*>(w)) dlg->OnCancel();
          });
          poll->start(20);
        },
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      for (QWidget* open = QApplication::activeModalWidget(); open != nullptr;
           open = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "left open: " << open->metaObject()->className() << " after " << script.seen.size();
        if (auto* d = qobject_cast<QDialog*>(open)) d->done(2); else break;
      }
    });
    watchdog.start(8000);
    messages.boxes.clear();
    form->GridAddRow(grid);
    ASSERT_TRUE(WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }));
    Settle();
  }

  std::unique_ptr<CMainFrame> main;
  QPointer<CGLEntFrameBase> frame_;
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(JournalWindowTest, ABalancedVoucherIsWrittenAndAnUnbalancedOneIsNot) {
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(FrameClassOf(frame_.data()), "CGLEntFrame");
  addHeader(form, "office rent");
  ASSERT_EQ(headersOf("JV6031501").size(), 1u);
  EXPECT_EQ(form->activeGrid, 0);
  line(form, "1100", "250");
  line(form, "5200", "100.50");
  // F2 in the debit column takes what balances the voucher: a credit here.
  cell(form, "2100");
  cell(form, "");
  press(form, Qt::Key_F2);
  press(form, Qt::Key_Tab);
  press(form, Qt::Key_Tab);
  EXPECT_TRUE(ComputeVoucherTotals(form->Voucher().lines).balanced());
  leaveLines(form);
  EXPECT_EQ(linesOf("JV6031501"),
            (std::vector<StoredJournalLine>{{PadText("1100", 19), '0', 250, "20260315"},
                                            {PadText("2100", 19), '1', 350.5, "20260315"},
                                            {PadText("5200", 19), '0', 100.5, "20260315"}}));
  // The period of the voucher is stale now.
  EXPECT_EQ(balances()[PadText("1100", 19)].status[2], '0');

  // A new date typed over the header moves the stored lines with it.
  form->GoToVoucher("JV6031501");
  form->RunCommand(kCmdEdit);
  Settle();
  ASSERT_EQ(form->GetMode(), 2);
  typeField(form, "VOUDAT", "160369");  // the Buddhist era: 2569
  messages.answers = {kButtonOk};
  form->RunCommand(kCmdSave);
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  ASSERT_EQ(headersOf("JV6031501").size(), 1u);
  EXPECT_EQ(headersOf("JV6031501")[0].date, "20260316");
  for (const StoredJournalLine& l : linesOf("JV6031501")) EXPECT_EQ(l.date, "20260316");

  // An unbalanced voucher left with OK to 1010 leaves its lines unwritten.
  messages.boxes.clear();
  addHeader(form, "unbalanced");
  messages.boxes.clear();
  ASSERT_EQ(headersOf("JV6031502").size(), 1u);
  line(form, "1100", "10");
  leaveLines(form, kButtonOk);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgUnbalancedLeave});
  EXPECT_TRUE(linesOf("JV6031502").empty());
}

// The keys of a new voucher, pressed in the main window as an accountant
// presses them: Tab out of the description saves the header and enters the
// lines; a new blank line shows nothing (no 1014) before an account is
// typed; Tab passes an empty debit on to the credit; F9 on an unbalanced
// voucher asks 1010 once each time, Cancel keeping the lines open; left
// unbalanced, the new voucher keeps no number.
TEST_F(JournalWindowTest, TheKeysOfANewVoucher) {
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  QWindow* window = main->windowHandle();
  auto key = [&](Qt::Key k) {
    QTest::keyClick(window, k);
    Settle();
  };
  CGridCtrl* g = form->Grid(0)->Ctrl();
  auto column = [&] { return g->GetFocusCell().col; };
  form->RunCommand(kCmdAdd);
  Settle();
  typeField(form, "DESCRP", "keys");
  messages.boxes.clear();
  key(Qt::Key_Tab);
  EXPECT_EQ(headersOf("JV6031501").size(), 1u);
  EXPECT_EQ(form->activeGrid, 0);
  ASSERT_NE(g->EditorWindow(), nullptr);
  EXPECT_EQ(messages.numbers(), std::vector<int>{1311});  // the header's save
  messages.boxes.clear();
  const int accountColumn = column();
  cell(form, "1100");
  cell(form, "");
  const int debitColumn = column();
  cell(form, "");  // no debit: on to the credit
  EXPECT_EQ(column(), debitColumn + 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
  cell(form, "40");
  // The next line is new and blank: nothing is said about its account.
  ASSERT_NE(g->EditorWindow(), nullptr);
  EXPECT_EQ(column(), accountColumn);
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
  line(form, "1200", "25");
  EXPECT_EQ(messages.numbers(), std::vector<int>{});

  for (const int answer : {kButtonCancel, kButtonOk}) {
    messages.boxes.clear();
    messages.answers = {answer};
    key(Qt::Key_F9);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgUnbalancedLeave}) << answer;
    if (answer == kButtonCancel) EXPECT_EQ(form->activeGrid, 0);
  }
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_TRUE(linesOf("JV6031501").empty());
  EXPECT_TRUE(headersOf("JV6031501").empty());
}

// An account not on file opens the account list instead of refusing with
// 1014: a choice fills the line, Esc in the list leaves the cell to be
// typed again. A Tab out of a new line left empty says nothing.
TEST_F(JournalWindowTest, AnAccountNotOnFileIsChosenFromTheList) {
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  form->RunCommand(kCmdAdd);
  Settle();
  typeField(form, "DESCRP", "list");
  QTest::keyClick(main->windowHandle(), Qt::Key_Tab);
  Settle();
  CGridCtrl* g = form->Grid(0)->Ctrl();
  ASSERT_NE(g->EditorWindow(), nullptr);
  const int accountColumn = g->GetFocusCell().col;

  for (const Qt::Key answer : {Qt::Key_Escape, Qt::Key_Return}) {
    SCOPED_TRACE(answer == Qt::Key_Escape ? "list given up" : "account chosen");
    messages.boxes.clear();
    int lists = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* list = qobject_cast<CSelectListDlg*>(QApplication::activeModalWidget()); list != nullptr && list->isVisible()) {
        ++lists;
        QTest::keyClick(list->Grid(), answer);
      }
    });
    poll.start(20);
    cell(form, "9999");
    for (int i = 0; i < 100 && lists == 0; ++i) QTest::qWait(20);
    poll.stop();
    Settle();
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(messages.numbers(), std::vector<int>{});
    ASSERT_NE(g->EditorWindow(), nullptr);
    const std::string account = Trimmed(f4str(GetFldGLJNLIT(form->formDb)->accnum));
    if (answer == Qt::Key_Escape) {
      EXPECT_EQ(g->GetFocusCell().col, accountColumn);
    } else {
      EXPECT_GT(g->GetFocusCell().col, accountColumn);
      EXPECT_NE(account, "9999");
      EXPECT_FALSE(account.empty());
    }
  }
  // The chosen account's line, then a new line left by Tab: no 1014.
  cell(form, "");
  cell(form, "30");
  messages.boxes.clear();
  ASSERT_NE(g->EditorWindow(), nullptr);
  EXPECT_EQ(g->GetFocusCell().col, accountColumn);
  press(form, Qt::Key_Tab);
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
}

TEST_F(JournalWindowTest, CancelThenDeleteAndPostFromTheWindow) {
  {
    CGLEntForm* form = open();
    ASSERT_NE(form, nullptr);
    addHeader(form, "to cancel");
    line(form, "1100", "40");
    line(form, "1200", "-40");
    leaveLines(form);
    ASSERT_EQ(linesOf("JV6031501").size(), 2u);
    form->GoToVoucher("JV6031501");
    // Delete before cancelling is refused with 36, before any question.
    messages.boxes.clear();
    messages.answers = {kButtonOk};
    form->RunCommand(kCmdDelete);
    Settle();
    EXPECT_EQ(headersOf("JV6031501").size(), 1u);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgDeleteVoucherFirst});
    messages.answers.clear();
    // Cancel (617 answered OK): the lines keep their records with no amount.
    messages.boxes.clear();
    frame_->OnFrameCommand(kCmdCancelDocument);
    Settle();
    ASSERT_EQ(headersOf("JV6031501").size(), 1u);
    EXPECT_EQ(headersOf("JV6031501")[0].docstat, 'C');
    for (const StoredJournalLine& l : linesOf("JV6031501")) EXPECT_EQ(l.amount, 0);
    messages.answers = {kButtonOk};
    form->RunCommand(kCmdDelete);
    Settle();
    EXPECT_TRUE(headersOf("JV6031501").empty());
    EXPECT_TRUE(linesOf("JV6031501").empty());
  }
  // Under audit mode new vouchers start unposted elsewhere; Change status to
  // POST posts them all.
  ASSERT_EQ(OpenCompanyData(&db), 0);
  VoucherEdit v;
  v.book.prefix = "JV";
  v.book.code = "03";
  v.date = "20260316";
  v.number = PadText("JV", 12);
  for (auto [acc, side] : {std::pair{"1100", '0'}, std::pair{"4200", '1'}}) {
    VoucherLineSlot s;
    s.account = PadText(acc, 15);
    s.department = PadText("", 4);
    s.side = side;
    s.amount = 75;
    s.description = PadText(kVoucherDescriptionMarker, 50);
    v.lines.push_back(s);
  }
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'U'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, v), 1);
  CloseAllTables(&db);
  ASSERT_EQ(headersOf(v.number)[0].status, 'U');
  frame_->OnFrameCommand(kCmdVoucherChangeToPost);
  Settle();
  EXPECT_EQ(headersOf(v.number)[0].status, 'P');

  // The voucher of a document: 45570 shows it in the window.
  PrepareVoucherView(&db, "03", Trimmed(v.number).c_str());
  CloseAllTables(&db);
  main->OnCommand(kCmdJournalVoucherView);
  Settle();
  EXPECT_EQ(Trimmed(f4str(GetFldGLJNL(frame_->EntryForm()->formDb)->voucher)), Trimmed(v.number));
}

// A template typed in the Template File: its lines (a side left open is a
// debit) come into a new voucher of the book, whose Add fills them with
// the template's description; the template deleted takes its lines along. Under audit mode Journal Entries
// refuses Add.
TEST_F(JournalWindowTest, TemplatesFillANewVoucherAndGoWithTheirLines) {
  {
    QAction* action = FindMenuCommand(main->menuBar(), kCmdTemplateFile);
    if (action != nullptr)
      action->trigger();
    else
      main->OnCommand(kCmdTemplateFile);
    Settle();
  }
  auto* tplFrame = dynamic_cast<CGLTplFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(tplFrame, nullptr);
  CGLTplForm* tpl = tplFrame->TemplateForm();
  tpl->RunCommand(kCmdAdd);
  Settle();
  typeField(tpl, "TPLCOD", "RENT");
  typeField(tpl, "DESCRP", "monthly rent");
  tpl->RunCommand(kCmdSave);
  Settle();
  ASSERT_EQ(column("GLTPL.DBF", "TPLCOD"), std::vector<std::string>{"RENT"});
  ASSERT_EQ(tpl->activeGrid, 0);
  cell(tpl, "5200");
  cell(tpl, "");   // department
  cell(tpl, "");   // description: the voucher's
  cell(tpl, "");   // side left open
  cell(tpl, "1200");
  cell(tpl, "1200");
  cell(tpl, "");
  cell(tpl, "");
  cell(tpl, "");
  cell(tpl, "1200");
  leaveLines(tpl);
  EXPECT_EQ(column("GLTPLIT.DBF", "SIDE"), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(column("GLTPLIT.DBF", "TPLCOD"), (std::vector<std::string>{"RENT", "RENT"}));

  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  addHeader(form, "");
  ASSERT_EQ(form->Voucher().lines.size(), 2u);
  EXPECT_EQ(Trimmed(form->Voucher().lines[1].account), "1200");
  EXPECT_EQ(Trimmed(form->Voucher().description), "monthly rent");
  // Both template lines are debits: leaving asks 1010 and writes no line;
  // the new voucher, left without lines, keeps no number.
  messages.boxes.clear();
  leaveLines(form, kButtonOk);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgUnbalancedLeave});
  EXPECT_TRUE(linesOf("JV6031501").empty());
  EXPECT_TRUE(headersOf("JV6031501").empty());

  tplFrame->setFocus();
  main->mdiClient()->setActiveSubWindow(tplFrame);
  tpl->GoFirst();
  messages.answers = {kButtonOk};
  tpl->RunCommand(kCmdDelete);
  Settle();
  EXPECT_TRUE(column("GLTPL.DBF", "TPLCOD").empty());
  EXPECT_TRUE(column("GLTPLIT.DBF", "TPLCOD").empty());

  // Under audit mode Journal Entries takes no new vouchers.
  frame_->close();
  Settle();
  SetAuditMode(true);
  form = open();
  ASSERT_NE(form, nullptr);
  form->RunCommand(kCmdAdd);
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
}

// Under audit mode the posted vouchers' window adjusts a posted voucher:
// the lines added are flagged 'Y' and the stored ones stay as they were.
TEST_F(JournalWindowTest, AdjustPostedVoucherAddsFlaggedLinesOnly) {
  ASSERT_EQ(OpenCompanyData(&db), 0);
  VoucherEdit v;
  v.book.prefix = "JV";
  v.book.code = "03";
  v.date = "20260316";
  v.number = PadText("JV", 12);
  for (auto [acc, side] : {std::pair<const char*, char>{"1100", '0'}, std::pair<const char*, char>{"4200", '1'}}) {
    VoucherLineSlot s;
    s.account = PadText(acc, 15);
    s.department = PadText("", 4);
    s.side = side;
    s.amount = 75;
    s.description = PadText(kVoucherDescriptionMarker, 50);
    v.lines.push_back(s);
  }
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, v), 1);
  CloseAllTables(&db);
  SetAuditMode(true);
  main->OnCommand(kCmdJournalPostedVouchers);
  Settle();
  auto* frame = dynamic_cast<CGLPostFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(frame, nullptr);
  CGLEntForm* form = frame->EntryForm();
  form->GoToVoucher(Trimmed(v.number));
  frame->OnFrameCommand(kCmdVoucherAdjustPosted);
  Settle();
  ASSERT_EQ(form->GetMode(), 2);
  line(form, "1300", "20");
  line(form, "1200", "-20");
  leaveLines(form);
  Writer w;
  DATA4* d = w.open(data() + "/GLJNLIT.DBF");
  std::vector<std::string> flags;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
    if (!d4deleted(d) && Trimmed(f4str(d4field(d, "VOUCHER"))) == Trimmed(v.number))
      flags.push_back(Trimmed(f4str(d4field(d, "ACCNUM"))) + "/" + Trimmed(f4str(d4field(d, "ADJFLAG"))) + "/" +
                      f4str(d4field(d, "AMOUNT")));
  std::sort(flags.begin(), flags.end());
  EXPECT_EQ(flags, (std::vector<std::string>{"1100//          75.00", "1200/Y/          20.00",
                                             "1300/Y/          20.00", "4200//          75.00"}));
}

// A voucher printed from the window: the preview shows its lines and
// totals; under the book's reprint control the preview may not print; Alt+P
// goes on as form 1; a voucher of status 'I' is refused with 4239.
TEST_F(JournalWindowTest, PrintShowsTheVoucherAndReprintControlKeepsThePreviewFromPrinting) {
  namespace fs = std::filesystem;
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/GLJNL.RL", program + "/THAI/GLJNL.RL",
                fs::copy_options::overwrite_existing);
  {
    Writer w;
    DATA4* run = w.open(data() + "/ISRUN.DBF");
    ASSERT_NE(run, nullptr);
    for (int rc = d4top(run); rc == 0 && !d4eof(run); rc = d4skip(run, 1))
      if (std::string(f4str(d4field(run, "DOCTYP"))) == "GL") {
        f4assign(d4field(run, "REPRN_LEV"), "1");
        ASSERT_EQ(d4write(run, d4recNo(run), 0), 0);
      }
  }
  struct Preview {
    std::string text;
    int mayPrint;
  };
  std::vector<Preview> previews;
  SetReportPathVariables(data(), program + "/SECURE");
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    std::ifstream in(r.path, std::ios::binary);
    previews.push_back({std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), r.mayPrint});
  });
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  addHeader(form, "office rent");
  line(form, "1100", "1250");
  line(form, "5200", "-1250");
  leaveLines(form);
  ASSERT_EQ(linesOf("JV6031501").size(), 2u);
  form->GoToVoucher("JV6031501");
  messages.boxes.clear();
  frame_->OnFrameCommand(kCmdVoucherPrintFirst);
  Settle();
  EXPECT_EQ(messages.numbers(), std::vector<int>{});
  ASSERT_EQ(previews.size(), 1u);
  for (const char* text : {"JOURNAL VOUCHER", "JV6031501", "office rent", "1100", "5200", "1,250.00"})
    EXPECT_NE(previews[0].text.find(text), std::string::npos) << text << "\n" << previews[0].text;
  // The debit and credit totals each print whole under their own heading.
  {
    const std::string& t = previews[0].text;
    const size_t total = t.find("Total");
    ASSERT_NE(total, std::string::npos) << t;
    const std::string line = t.substr(total, t.find('\n', total) - total);
    const size_t debit = line.find("1,250.00");
    ASSERT_NE(debit, std::string::npos) << line;
    EXPECT_NE(line.find("1,250.00", debit + 8), std::string::npos) << line;
  }
  EXPECT_EQ(previews[0].mayPrint, 0);
  frame_->OnFrameCommand(kCmdPrintFirst);
  Settle();
  EXPECT_EQ(previews.size(), 2u);

  {
    Writer w;
    DATA4* h = w.open(data() + "/GLJNL.DBF");
    ASSERT_EQ(d4top(h), 0);
    f4assign(d4field(h, "DOCSTAT"), "I");
    ASSERT_EQ(d4write(h, d4recNo(h), 0), 0);
  }
  form->RereadRecord();
  messages.boxes.clear();
  frame_->OnFrameCommand(kCmdVoucherPrintFirst);
  Settle();
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVoucherNotPrintable});
  EXPECT_EQ(previews.size(), 2u);
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// Ctrl+F6 on the number of a new voucher lists the vouchers of every book;
// the one chosen comes in with its lines, date and description under this
// book's prefix, and leaving the lines writes them.
TEST_F(JournalWindowTest, CtrlF6CopiesAVoucherOfAnotherBook) {
  ASSERT_EQ(OpenCompanyData(&db), 0);
  VoucherEdit cd;
  cd.book.prefix = "CD";
  cd.book.code = "05";
  cd.date = "20260305";
  cd.description = PadText("supplies", 50);
  cd.number = PadText("CD", 12);
  for (auto [acc, side] : {std::pair<const char*, char>{"5200", '0'}, std::pair<const char*, char>{"1100", '1'}}) {
    VoucherLineSlot s;
    s.account = PadText(acc, 15);
    s.department = PadText("", 4);
    s.side = side;
    s.amount = 42.5;
    s.description = PadText(kVoucherDescriptionMarker, 50);
    cd.lines.push_back(s);
  }
  ASSERT_EQ(AppendNewVoucher(&db, cd, 1, 'P'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, cd), 1);
  CloseAllTables(&db);
  ASSERT_EQ(Trimmed(cd.number), "CD6030501");

  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  form->RunCommand(kCmdAdd);
  Settle();
  ASSERT_EQ(form->GetMode(), 1);
  bool shown = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* list = qobject_cast<CSelectListDlg*>(w); list != nullptr && list->isVisible() && !shown) {
        shown = true;
        QTest::keyClick(list->Grid(), Qt::Key_Return);
      }
  });
  poll.start(20);
  FieldDesc* number = form->FindField("VOUCHER");
  ASSERT_NE(number, nullptr);
  number->control->setFocus();
  QTest::keyClick(number->control, Qt::Key_F6, Qt::ControlModifier);
  for (int i = 0; i < 100 && !shown; ++i) QTest::qWait(20);
  poll.stop();
  Settle();
  ASSERT_TRUE(shown);
  EXPECT_EQ(Trimmed(form->Voucher().number), "JV6030501");
  ASSERT_EQ(form->Voucher().lines.size(), 2u);
  EXPECT_EQ(form->Voucher().lines[0].rec, 0);
  EXPECT_EQ(Trimmed(f4str(GetFldGLJNL(form->formDb)->descrp)), "supplies");
  form->RunCommand(kCmdSave);
  Settle();
  const std::vector<StoredHeader> h = headersOf("JV6030501");
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].date, "20260305");
  leaveLines(form);
  EXPECT_EQ(linesOf("JV6030501"),
            (std::vector<StoredJournalLine>{{PadText("1100", 19), '1', 42.5, "20260305"},
                                            {PadText("5200", 19), '0', 42.5, "20260305"}}));
  EXPECT_EQ(linesOf("CD6030501").size(), 2u);
}

// A new voucher's Purchase Tax line opens its purchase VAT entry with the
// base its other line gives; its post-dated cheque line opens a paid
// cheque with the line's amount. Both are written on OK, under the
// voucher's number.
TEST_F(JournalWindowTest, ANewVouchersTaxAndChequeLinesOpenTheirEntries) {
  namespace fs = std::filesystem;
  for (const char* f : {"GPVATGL.G", "GLPCHQ.G"})
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + f, program + "/THAI/" + f,
                  fs::copy_options::overwrite_existing);
  addBankAccount("01", "Current account", "1100");
  std::vector<std::string> opened;
  double proposedBase = -1, proposedVat = -1, chequeAmount = -1;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dlg = qobject_cast<CDataDlg*>(modal);
    if (dlg == nullptr || !dlg->isVisible()) {
      if (auto* other = qobject_cast<QDialog*>(modal)) {
        opened.push_back(other->metaObject()->className());
        other->done(2);
      }
      return;
    }
    CQVData& fdb = frame_->EntryForm()->formDb;
    if (opened.empty()) {
      opened.push_back("vat");
      proposedBase = f4double(d4field(fdb.ISVAT_data, "AMT01"));
      proposedVat = f4double(d4field(fdb.ISVAT_data, "VAT01"));
    } else if (opened.size() == 1) {
      opened.push_back("cheque");
      chequeAmount = f4double(d4field(fdb.BKTRN_data, "AMOUNT"));
      // The cheque number and the bank account, as typed.
      for (auto [field, text] : {std::pair{"BKTRN->CHQNUM", "QP00004711"}, std::pair{"BKTRN->BNKACC", "01"}}) {
        auto* edit = dlg->findChild<CFieldEdit*>(QString::fromLatin1(field));
        if (edit == nullptr) continue;
        edit->setFocus();
        QCoreApplication::processEvents();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
        QCoreApplication::processEvents();
      }
    } else {
      // A sub-screen that did not close on OK: its check refused a field.
      opened.push_back("again");
      dlg->OnCancel();
      return;
    }
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
  });
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  addHeader(form, "office supplies");
  line(form, "5200", "1000");
  line(form, "L106", "70");
  line(form, "L108", "-1070");
  poll.start(30);
  messages.boxes.clear();
  leaveLines(form);
  for (int i = 0; i < 50 && opened.size() < 2; ++i) QTest::qWait(20);
  QTest::qWait(100);
  poll.stop();
  Settle();
  EXPECT_EQ(opened, (std::vector<std::string>{"vat", "cheque"})) << ::testing::PrintToString(messages.numbers());
  EXPECT_DOUBLE_EQ(proposedVat, 70);
  EXPECT_DOUBLE_EQ(proposedBase, 1000);
  EXPECT_DOUBLE_EQ(chequeAmount, 1070);
  EXPECT_EQ(column("ISVAT.DBF", "DOCNUM"), std::vector<std::string>{"JV6031501"});
  EXPECT_EQ(column("ISVAT.DBF", "AMT01"), std::vector<std::string>{"        1000.00"});
  EXPECT_EQ(column("BKTRN.DBF", "RCPNUM"), std::vector<std::string>{"JV6031501"});
  EXPECT_EQ(column("BKTRN.DBF", "CHQNUM"), std::vector<std::string>{"QP00004711"});
  EXPECT_EQ(column("BKTRN.DBF", "GETDAT"), std::vector<std::string>{"20260315"});
  EXPECT_EQ(linesOf("JV6031501").size(), 3u);
}

// A voucher another module posted, shown in the book's window: editing its
// lines with the logged edit right leaves entry 561; deleting it names it
// in the status bar (692) before the delete's own checks.
TEST_F(JournalWindowTest, AnotherModulesVoucherIsEditedUnderItsRightAndLogged) {
  ASSERT_EQ(OpenCompanyData(&db), 0);
  VoucherEdit iv;
  iv.book.prefix = "JV";
  iv.book.code = "03";
  iv.date = "20260305";
  iv.description = PadText("sale", 50);
  iv.number = PadText("IV6900001", 12);
  for (auto [acc, side] : {std::pair<const char*, char>{"1100", '0'}, std::pair<const char*, char>{"4200", '1'}}) {
    VoucherLineSlot s;
    s.account = PadText(acc, 15);
    s.department = PadText("", 4);
    s.side = side;
    s.amount = 99;
    s.description = PadText(kVoucherDescriptionMarker, 50);
    iv.lines.push_back(s);
  }
  ASSERT_EQ(AppendNewVoucher(&db, iv, 1, 'P'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, iv), 1);
  CloseAllTables(&db);
  // A user whose every action is logged (status S).
  AddUser({"AUDITED", 9, '0', 'S'});
  LogInUser("AUDITED", 'T');
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  form->GoToVoucher("IV6900001");
  ASSERT_EQ(Trimmed(f4str(GetFldGLJNL(form->formDb)->voucher)), "IV6900001");
  auto logged = [&] {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    for (int rc = d != nullptr ? d4top(d) : -1; rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      out.push_back(TrimmedRight(f4str(d4field(d, "EVENT"))) + ":" + TrimmedRight(f4str(d4field(d, "MSGTEXT"))));
    return out;
  };
  const size_t before = logged().size();
  frame_->OnFrameCommand(kCmdVoucherLinesGrid);
  Settle();
  EXPECT_EQ(form->GetMode(), 2);
  const std::vector<std::string> after = logged();
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back().substr(0, 3), "61:");
  EXPECT_NE(after.back().find("IV6900001"), std::string::npos) << after.back();
  leaveLines(form);
  ASSERT_EQ(form->GetMode(), 0);

  messages.boxes.clear();
  ClearStatusMessage();
  messages.answers = {kButtonOk};
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_NE(StatusMessage().find("another module"), std::string::npos) << StatusMessage();
  EXPECT_EQ(headersOf("IV6900001").size(), 1u);
}

// The voucher's attachment pages: Ctrl+F8 enters the paid cheques, a row
// added there goes through the cheque sub-screen; a cleared cheque can be
// neither changed (7002) nor taken off the voucher (7012).
TEST_F(JournalWindowTest, AttachmentPagesTakeChequesAndKeepACleared) {
  addBankAccount("01", "Current account", "1100");
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  addHeader(form, "supplier paid");
  line(form, "5200", "500");
  line(form, "1100", "-500");
  leaveLines(form);
  ASSERT_EQ(linesOf("JV6031501").size(), 2u);
  EXPECT_EQ(form->gridCount, 6);
  ASSERT_NE(form->TabControl(), nullptr);
  form->GoToVoucher("JV6031501");

  frame_->OnFrameCommand(kCmdVoucherGridCtrlF8);
  Settle();
  ASSERT_EQ(form->activeGrid, kPaidChequeGrid);
  ModalScript script({Active(Fill({{"BKTRN->CHQNUM", "QP00000042"}, {"BKTRN->BNKACC", "01"}, {"BKTRN->AMOUNT", "500"}}))});
  form->GridAddRow(kPaidChequeGrid);
  ASSERT_TRUE(WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }));
  Settle();
  EXPECT_EQ(column("BKTRN.DBF", "RCPNUM"), std::vector<std::string>{"JV6031501"});
  EXPECT_EQ(column("BKTRN.DBF", "CHQNUM"), std::vector<std::string>{"QP00000042"});
  EXPECT_EQ(column("BKTRN.DBF", "BKTRNTYP"), std::vector<std::string>{"QP"});
  EXPECT_EQ(column("BKTRN.DBF", "GETDAT"), std::vector<std::string>{"20260315"});

  // The bank clears it meanwhile.
  {
    DATA4* b = form->formDb.BKTRN_data;
    ASSERT_EQ(d4go(b, 1), 0);
    f4assign(d4field(b, "CHQSTAT"), "10");
    ASSERT_EQ(d4write(b, 1, 0), 0);
  }
  form->ReloadGrid(kPaidChequeGrid, 0);
  messages.boxes.clear();
  form->GridEditRow(kPaidChequeGrid);
  Settle();
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgClearedChequeNoEdit});
  messages.boxes.clear();
  messages.answers = {kButtonOk};
  CGridCtrl* cheques = form->Grid(kPaidChequeGrid)->Ctrl();
  cheques->setFocus();
  cheques->SetFocusCell(1, 1);
  QTest::keyClick(cheques, Qt::Key_D, Qt::AltModifier);
  Settle();
  const std::vector<int> shown = messages.numbers();
  EXPECT_NE(std::find(shown.begin(), shown.end(), kMsgClearedChequeBlocks), shown.end())
      << ::testing::PrintToString(shown);
  EXPECT_EQ(column("BKTRN.DBF", "CHQNUM"), std::vector<std::string>{"QP00000042"});
  QTest::keyClick(cheques, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_FALSE(form->LinesBeingEdited());
}

// Reference marking: Enter marks a voucher and asks its reference, F5
// writes the marks; the vouchers not marked keep theirs.
TEST_F(JournalWindowTest, ReferenceMarkingWritesTheMarkedVouchers) {
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  for (const char* text : {"first", "second"}) {
    addHeader(form, text);
    line(form, "5200", "10");
    line(form, "1100", "-10");
    leaveLines(form);
  }
  ASSERT_EQ(headersOf("JV6031502").size(), 1u);
  form->GoToVoucher("JV6031501");
  int step = 0;
  ModalScript script({
      [&](QWidget* w) {
        auto* list = qobject_cast<CMultiSelectDlg*>(w);
        ASSERT_NE(list, nullptr) << w->metaObject()->className();
        ++step;
        // Later: the sub-screen Enter opens must find the script's timer free.
        QTimer::singleShot(0, list, [list] { QTest::keyClick(list->Grid(), Qt::Key_Return); });
      },
      Active(Fill({{"GLJNL->REFNUM", "INV-77"}})),
      [&](QWidget* w) {
        auto* list = qobject_cast<CMultiSelectDlg*>(w);
        ASSERT_NE(list, nullptr) << w->metaObject()->className();
        ++step;
        EXPECT_EQ(list->ItemCount(), 1);
        EXPECT_EQ(form->ReferenceMarks().size(), 1u);
        QTest::keyClick(list->Grid(), Qt::Key_F5);
      },
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    for (QWidget* open = QApplication::activeModalWidget(); open != nullptr; open = QApplication::activeModalWidget()) {
      ADD_FAILURE() << "left open: " << open->metaObject()->className() << " after " << script.seen.size();
      if (auto* d = qobject_cast<QDialog*>(open)) d->done(2); else break;
    }
  });
  watchdog.start(8000);
  frame_->OnFrameCommand(kCmdVoucherReference);
  ASSERT_TRUE(WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }));
  Settle();
  EXPECT_EQ(step, 2);
  EXPECT_EQ(Trimmed(readField(data() + "/GLJNL.DBF", "REFNUM", 1)), "INV-77");
  EXPECT_EQ(Trimmed(readField(data() + "/GLJNL.DBF", "REFNUM", 2)), "");
  EXPECT_EQ(form->GetMode(), 0);
}

// F6 on a cheque's number lists the cheque accounts whose cheque switch is
// on; the one taken gives the number its prefix and the cheque its bank,
// the digits left to be typed.
TEST_F(JournalWindowTest, AChequeAccountGivesThePrefixAndTheBank) {
  addBankAccount("02", "Savings", "1140");
  // A payment method by cheque through the bank, saved as its set-up
  // window saves a new row.
  ASSERT_EQ(OpenCompanyData(&db), 0);
  ASSERT_EQ(AddPaymentMethod(&db, {"ZP", "KB", "KBank", "KBank", 'Y', "02", ""}), 1);
  CloseAllTables(&db);
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  addHeader(form, "paid by cheque");
  line(form, "5200", "80");
  line(form, "1100", "-80");
  leaveLines(form);
  form->GoToVoucher("JV6031501");
  frame_->OnFrameCommand(kCmdVoucherGridCtrlF8);
  Settle();
  ChequeListSeen seen;
  ASSERT_NO_FATAL_FAILURE(takeFirstChequeAccount(form, kPaidChequeGrid, QStringLiteral("KB"), &seen));
  EXPECT_TRUE(seen.number.startsWith(QStringLiteral("KB"))) << seen.number.toStdString();
  EXPECT_EQ(seen.bank, "02");
  EXPECT_TRUE(messages.numbers().empty()) << ::testing::PrintToString(messages.numbers());
  // Cancelled: nothing written.
  EXPECT_TRUE(column("BKTRN.DBF", "CHQNUM").empty());
}


// The cheque accounts a cheque page's F6 offers: the methods of its own
// kind (paid or received) whose cheque switch is on, by their code; the
// row chosen gives the number its prefix and a paid cheque its bank.
TEST_F(JournalWindowTest, TheChequeAccountListsOfferTheirKindsChequeMethodsByCode) {
  addBankAccount("01", "Current", "1100");
  addBankAccount("02", "Savings", "1140");
  ASSERT_EQ(OpenCompanyData(&db), 0);
  // Saved as the payment and collection methods' window saves new rows, in
  // this order. A collection method by cheque has no bank: its window
  // clears the bank when the cheque switch is turned on.
  for (const PaymentMethod& m :
       {PaymentMethod{"ZP", "QP", "QP", "QP", 'Y', "01", ""}, PaymentMethod{"ZP", "CA", "CA", "CA", 'N', "", ""},
        PaymentMethod{"ZR", "QR", "QR", "QR", 'Y', "", ""}, PaymentMethod{"ZP", "KB", "KB", "KB", 'Y', "02", ""},
        PaymentMethod{"ZR", "CH", "CH", "CH", 'N', "", ""}, PaymentMethod{"ZR", "BB", "BB", "BB", 'Y', "", ""}})
    ASSERT_EQ(AddPaymentMethod(&db, m), 1) << m.code;
  CloseAllTables(&db);
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  addHeader(form, "cheques");
  line(form, "5200", "80");
  line(form, "1100", "-80");
  leaveLines(form);
  form->GoToVoucher("JV6031501");
  struct Case {
    int command, grid;
    std::vector<std::string> rows;  // the list's codes, top to bottom
    const char* prefix;             // of the first row, taken
    const char* bank;               // the cheque's bank account afterwards
  };
  const Case cases[] = {{kCmdVoucherGridCtrlF8, kPaidChequeGrid, {"KB", "QP"}, "KB", "02"},
                        {kCmdVoucherGridCtrlF10, kReceivedChequeGrid, {"BB", "QR"}, "BB", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    frame_->OnFrameCommand(c.command);
    Settle();
    ChequeListSeen seen;
    ASSERT_NO_FATAL_FAILURE(takeFirstChequeAccount(form, c.grid, QString::fromLatin1(c.prefix), &seen));
    EXPECT_EQ(seen.rows, c.rows);
    EXPECT_TRUE(seen.number.startsWith(QString::fromLatin1(c.prefix))) << seen.number.toStdString();
    EXPECT_EQ(seen.bank, c.bank);
    EXPECT_TRUE(messages.numbers().empty()) << ::testing::PrintToString(messages.numbers());
  }
  // Both cancelled: nothing written.
  EXPECT_TRUE(column("BKTRN.DBF", "CHQNUM").empty());
}

void Confirm(QWidget* w) {
  auto* dlg = qobject_cast<CDataDlg*>(w);
  ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
  dlg->OnOK();
}

// The program's message boxes answered by the test, which also reads the
// range screen at the moment each box shows.
class PeekingBoxes : public qvtest::ModalBoxes {
 public:
  explicit PeekingBoxes(std::function<int(const MessageBoxRequest&)> on) : on_(std::move(on)), previous_(GetMessagePresenter()) {
    SetMessagePresenter(this);
  }
  ~PeekingBoxes() override { SetMessagePresenter(previous_); }
  int decide(const MessageBoxRequest& r) override {
    numbers.push_back(r.number);
    return on_(r);
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<int> numbers;

 private:
  std::function<int(const MessageBoxRequest&)> on_;
  MessagePresenter* previous_;
};

// Range approval in a book that approves after printing: each unprinted
// voucher asks 8601 first; the range screen shows the voucher at hand and
// the counts so far after each voucher; 657 ends the run.
TEST_F(JournalWindowTest, RangeApprovalAsksBeforeUnprintedVouchersAndCountsAsItGoes) {
  {
    Writer w;
    DATA4* run = w.open(data() + "/ISRUN.DBF");
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(d4go(run, 1), 0);
    f4assign(d4field(run, "APPROV_MET"), "1");
    ASSERT_EQ(d4write(run, 1, 0), 0);
  }
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  for (const char* text : {"first", "second", "third"}) {
    addHeader(form, text);
    line(form, "5200", "10");
    line(form, "1100", "-10");
    leaveLines(form);
  }
  ASSERT_EQ(headersOf("JV6031503").size(), 1u);
  // What the range screen shows: the voucher, approved, not approved.
  auto shown = [&] {
    CDataDlg* dlg = OpenSubScreen(*form);
    std::vector<std::string> out;
    for (const char* name : {"ISFLD->CHQNUM1", "ISFLD->AMT1", "ISFLD->AMT2"}) {
      auto* edit = dlg != nullptr ? dlg->findChild<CFieldEdit*>(QString::fromLatin1(name)) : nullptr;
      out.push_back(edit != nullptr ? Trimmed(edit->text().toStdString()) : std::string("?"));
    }
    return out;
  };
  std::vector<std::vector<std::string>> atQuestions;
  std::vector<std::string> atEnd;
  int asked = 0;
  PeekingBoxes boxes([&](const MessageBoxRequest& r) {
    if (r.number == kMsgApproveBeforePrint) {
      atQuestions.push_back(shown());
      // The second voucher is not approved.
      return ++asked == 2 ? kButtonCancel : kButtonOk;
    }
    if (r.number == kMsgApprovedCount) atEnd = shown();
    return kButtonOk;
  });
  ModalScript script({Confirm});
  frame_->OnFrameCommand(kCmdVoucherRangeApprove);
  ASSERT_TRUE(WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }));
  Settle();
  EXPECT_EQ(boxes.numbers, (std::vector<int>{kMsgApproveBeforePrint, kMsgApproveBeforePrint, kMsgApproveBeforePrint,
                                             kMsgApprovedCount}));
  EXPECT_EQ(atQuestions, (std::vector<std::vector<std::string>>{
                             {"JV6031501", "0", "0"}, {"JV6031502", "1", "0"}, {"JV6031503", "1", "1"}}));
  EXPECT_EQ(atEnd, (std::vector<std::string>{"JV6031503", "2", "1"}));
  auto approver = [&](int rec) { return Trimmed(readField(data() + "/GLJNL.DBF", "APPROVE", rec)); };
  EXPECT_NE(approver(1), "");
  EXPECT_EQ(approver(2), "");
  EXPECT_NE(approver(3), "");
}

// The Approve button on an unprinted voucher of a book that approves after
// printing: 8601 first; Cancel leaves the voucher as it was, OK goes on to
// the approval's own question and approves.
TEST_F(JournalWindowTest, TheApproveButtonAsksBeforeAnUnprintedVoucher) {
  {
    Writer w;
    DATA4* run = w.open(data() + "/ISRUN.DBF");
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(d4go(run, 1), 0);
    f4assign(d4field(run, "APPROV_MET"), "1");
    ASSERT_EQ(d4write(run, 1, 0), 0);
  }
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  addHeader(form, "first");
  line(form, "5200", "10");
  line(form, "1100", "-10");
  leaveLines(form);
  form->GoToVoucher("JV6031501");
  ASSERT_EQ(form->GetMode(), 0);
  // A main window wide enough for the whole toolbar.
  main->resize(1600, 900);
  frame_->showMaximized();
  Settle();
  auto approver = [&] { return Trimmed(readField(data() + "/GLJNL.DBF", "APPROVE", 1)); };
  // Cancel: nothing more; OK: the approval's own confirmation, then approved.
  for (const int answer : {kButtonCancel, kButtonOk}) {
    SCOPED_TRACE(answer);
    const bool yes = answer == kButtonOk;
    PeekingBoxes boxes([&](const MessageBoxRequest& r) { return r.number == kMsgApproveBeforePrint ? answer : kButtonOk; });
    frame_->UpdateButtons();
    QToolButton* button = frame_->ToolBar()->Button(kCmdVoucherApprove);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    ASSERT_TRUE(button->isVisible());
    QWindow* top = main->windowHandle();
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFromGlobal(button->mapToGlobal(button->rect().center())));
    Settle();
    Settle();
    ASSERT_FALSE(boxes.numbers.empty());
    EXPECT_EQ(boxes.numbers[0], kMsgApproveBeforePrint);
    // After OK the approval asks its own question.
    EXPECT_EQ(boxes.numbers.size(), yes ? 2u : 1u);
    EXPECT_EQ(approver() != "", yes);
  }
}

// The lines grid takes what the window gives; the totals under it and the
// attachment pages under them stay in view, and so does every toolbar
// button, on a small and a common screen, in a window of its own size and
// maximised.
TEST_F(JournalWindowTest, TheTotalsThePagesAndEveryButtonStayInViewAtEachSize) {
  struct Case {
    int width, height;
    bool maximised;
  };
  const Case cases[] = {{1024, 768, false}, {1024, 768, true}, {1280, 800, false}, {1280, 800, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.maximised ? " maximised" : ""));
    main->resize(c.width, c.height);
    Settle();
    CGLEntForm* form = open();
    ASSERT_NE(form, nullptr);
    if (c.maximised)
      frame_->showMaximized();
    else
      frame_->showNormal();
    Settle();
    auto placed = [form](const QWidget* w) { return QRect(w->mapTo(form, QPoint(0, 0)), w->size()); };
    ASSERT_NE(form->Grid(0), nullptr);
    const QRect lines = placed(form->Grid(0)->Window());
    QLabel* total = nullptr;
    for (QLabel* label : form->findChildren<QLabel*>())
      if (label->isVisible() && (label->text().trimmed() == "Total" || label->text().trimmed() == QString::fromUtf8("รวม")))
        total = label;
    ASSERT_NE(total, nullptr);
    ASSERT_NE(form->TabControl(), nullptr);
    const QRect pages = placed(form->TabControl());
    for (const char* name : {"ISFLD->AMT3", "ISFLD->AMT4"}) {
      const QRect amount = placed(form->FindField(name)->control);
      EXPECT_GT(amount.top(), lines.bottom()) << name;
      EXPECT_LT(amount.bottom(), pages.top()) << name;
      EXPECT_TRUE(amount.intersects(QRect(0, placed(total).top(), form->width(), placed(total).height()))) << name;
    }
    EXPECT_GT(placed(total).top(), lines.bottom());
    EXPECT_TRUE(form->rect().contains(pages));
    EXPECT_TRUE(frame_->rect().contains(QRect(form->mapTo(frame_, QPoint(0, 0)), form->size())));
    // Two lines at least in view.
    CGridCtrl* grid = form->Grid(0)->Ctrl();
    EXPECT_GE((grid->height() - grid->GetFixedRowHeight()) / grid->GetDefaultCell(false, false)->GetHeight(), 2);
    for (QAction* a : frame_->ToolBar()->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      QToolButton* button = frame_->ToolBar()->Button(a->data().toInt());
      ASSERT_NE(button, nullptr);
      EXPECT_TRUE(button->isVisible()) << a->data().toInt();
      EXPECT_TRUE(frame_->rect().contains(QRect(button->mapTo(frame_, QPoint(0, 0)), button->size())))
          << a->data().toInt();
    }
    frame_->close();
    Settle();
  }
}

// The remark button follows the voucher: off while adding and without the
// add and edit rights; on a printed voucher it needs the edit right. Each
// case a clerk whose rights line gives those rights, in the window opened
// from the menu.
TEST_F(JournalWindowTest, TheRemarkCommandFollowsTheRightsAndThePrintCount) {
  qvtest::LogInWithRights("MAKER", "YYYYYYY", 9);
  main->BuildMenuFromRights();  // the menu the login gives him
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->CommandEnabled(kCmdVoucherRemark));  // no voucher yet
  form->RunCommand(kCmdAdd);
  Settle();
  EXPECT_FALSE(form->CommandEnabled(kCmdVoucherRemark));
  typeField(form, "DESCRP", "remarked");
  form->RunCommand(kCmdSave);
  Settle();
  line(form, "5200", "10");
  line(form, "1100", "-10");
  leaveLines(form);
  form->GoToVoucher("JV6031501");
  ASSERT_EQ(form->GetMode(), 0);
  const struct {
    const char* user;
    const char* letters;  // access, add, edit, delete, print, cancel, approve
    int printed;
    bool enabled;
  } cases[] = {{"BOTH", "YYYYYYY", 0, true},    {"EDITONLY", "YNYYYYY", 0, true}, {"ADDONLY", "YYNYYYY", 0, true},
               {"NEITHER", "YNNYYYY", 0, false}, {"PRNBOTH", "YYYYYYY", 1, true}, {"PRNADD", "YYNYYYY", 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    qvtest::LogInWithRights(c.user, c.letters, 9);
    main->BuildMenuFromRights();
    frame_.clear();
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
    form = open();
    ASSERT_NE(form, nullptr);
    form->GoToVoucher("JV6031501");
    ASSERT_EQ(form->GetMode(), 0);
    f4assignDouble(d4field(form->currentTable, "PRNCNT"), c.printed);
    EXPECT_EQ(form->CommandEnabled(kCmdVoucherRemark), c.enabled);
    frame_->UpdateButtons();
    QToolButton* button = frame_->ToolBar()->Button(kCmdVoucherRemark);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isEnabled(), c.enabled);
  }
}

// Ctrl+F11 enters the voucher's withholding-tax page from browse.
TEST_F(JournalWindowTest, CtrlF11EntersTheSlipPage) {
  // A slip of the voucher about to be typed, and one of another voucher.
  appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", "JV6031501"}, {"TAXDAT", "20260315"}, {"TAXPRD", "20260301"},
                                       {"NAME", "Siam Logistics"}, {"TAXDES", "Transport"}, {"AMOUNT", "10000"},
                                       {"TAXRAT", "3"}, {"TAXAMT", "300"}, {"TAXTYP", "S53"}, {"TAXCOND", "1"}});
  appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", "JV6031499"}, {"TAXDAT", "20260301"}, {"TAXPRD", "20260301"},
                                       {"NAME", "Other Voucher Payee"}, {"TAXTYP", "S53"}, {"TAXCOND", "1"}});
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  addHeader(form, "transport paid");
  line(form, "5200", "10000");
  line(form, "1100", "-10000");
  leaveLines(form);
  form->GoToVoucher("JV6031501");
  ASSERT_EQ(form->GetMode(), 0);
  QTest::keyClick(form, Qt::Key_F11, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(form->activeGrid, kWhtGrid);
  QTest::keyClick(form->Grid(kWhtGrid)->Ctrl(), Qt::Key_Escape);
  Settle();
  ASSERT_EQ(form->GetMode(), 0);
}

// The withholding-tax page: a slip added there through "GTAX.G" is written
// under the voucher's number; the certificate printed from the voucher
// holds the voucher's slip alone and counts its print, whether the slip was
// added on the page or on file before the window opened.
TEST_F(JournalWindowTest, SlipsFromTheirPageAndACertificateFromTheVoucher) {
  namespace fs = std::filesystem;
  // The report functions the program installs at start-up (the tax in words).
  struct SharedReportFunctions {
    const RwtCallback* kept = GlobalReportCallbacks;
    SharedReportFunctions() { GlobalReportCallbacks = kSharedReportCallbacks; }
    ~SharedReportFunctions() { GlobalReportCallbacks = kept; }
  } shared;
  // The folders the templates name, as the company's opening sets them.
  struct PathVariables {
    explicit PathVariables(const std::string& data) { SetReportPathVariables(data, data); }
    ~PathVariables() { SetReportPathVariables("", ""); }
  } paths(data());
  for (const char* f : {"GTAX.G", "ISTAX.RL2"})
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + f, program + "/THAI/" + f,
                  fs::copy_options::overwrite_existing);
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "55"}, {"TYPCOD", "S53"}});
  appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S001"}, {"SUPNAM", "Siam Logistics"}});
  // The certificate goes to the printer.
  std::string certificate;
  {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/ISTAX.RL2", std::ios::binary);
    certificate.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  certificate.replace(certificate.find("Output=Screen"), 13, "Output=Printer");
  {
    std::ofstream out(data() + "/ISTAX.RF1", std::ios::binary);
    out << certificate;
  }
  for (const bool onFile : {false, true}) {
    SCOPED_TRACE(onFile ? "slip on file" : "slip added on the page");
    if (onFile) {
      frame_->close();
      Settle();
      // Another voucher's slip first, then this voucher's.
      appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", "JV6031502"}, {"TAXDAT", "20260316"}, {"TAXPRD", "20260301"},
                                           {"NAME", "Chiang Mai Freight"}, {"TAXDES", "Transport"},
                                           {"AMOUNT", "5000"}, {"TAXRAT", "3"}, {"TAXAMT", "150"},
                                           {"TAXTYP", "S53"}, {"TAXCOND", "1"}});
    }
    CGLEntForm* form = open();
    ASSERT_NE(form, nullptr);
    const char* voucher = onFile ? "JV6031502" : "JV6031501";
    addHeader(form, "transport paid");
    line(form, "5200", "10000");
    line(form, "1100", "-10000");
    leaveLines(form);
    form->GoToVoucher(voucher);
    ASSERT_EQ(form->GetMode(), 0);
    if (!onFile) {
      QTest::keyClick(form, Qt::Key_F11, Qt::ControlModifier);
      Settle();
      ASSERT_EQ(form->activeGrid, kWhtGrid);
      ModalScript script({Active(Fill({{"ISTAX->PEOPLE", "S001"},
                                       {"ISFLD->DESC", "Transport"},
                                       {"ISFLD->AMT1", "10000"},
                                       {"ISTAX->TAXRAT", "3"},
                                       {"ISTAX->TAXCOND", "1"},
                                       {"ISTAX->TAXTYP", "S53"}}))});
      form->GridAddRow(kWhtGrid);
      ASSERT_TRUE(WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }))
          << ::testing::PrintToString(messages.numbers());
      Settle();
      EXPECT_EQ(column("ISTAX.DBF", "REFNUM"), std::vector<std::string>{"JV6031501"});
      EXPECT_EQ(column("ISTAX.DBF", "NAME"), std::vector<std::string>{"Siam Logistics"});
      EXPECT_EQ(Trimmed(column("ISTAX.DBF", "TAXAMT")[0]), "300.00");
      QTest::keyClick(form->Grid(kWhtGrid)->Ctrl(), Qt::Key_Escape);
      Settle();
      ASSERT_EQ(form->GetMode(), 0);
    }
    std::string printed;
    SetReportPrinterHooks({[](const std::string&) { return true; },
                           [&printed](const char* b, size_t n) {
                             printed.append(b, n);
                             return true;
                           },
                           [] { return true; }, nullptr});
    messages.boxes.clear();
    frame_->OnFrameCommand(kCmdWhtCertificate1);
    Settle();
    SetReportPrinterHooks({});
    EXPECT_TRUE(messages.numbers().empty()) << ::testing::PrintToString(messages.numbers());
    const std::vector<std::string> names = column("ISTAX.DBF", "NAME");
    const std::vector<std::string> counts = column("ISTAX.DBF", "PRNCNT");
    for (size_t i = 0; i < names.size(); ++i) {
      const bool ours = column("ISTAX.DBF", "REFNUM")[i] == voucher;
      EXPECT_EQ(printed.find(Trimmed(names[i])) != std::string::npos, ours) << names[i] << "\n" << printed;
      EXPECT_EQ(Trimmed(counts[i]), ours ? "1" : onFile ? "1" : "") << names[i];
    }
  }
}

// A purchase VAT entry of the voucher edited from its page (F7): the
// entry's sub-screen opens on it, and OK rewrites it with the voucher's date
// as its document date.
TEST_F(JournalWindowTest, AVatEntryIsEditedFromItsPage) {
  namespace fs = std::filesystem;
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/GPVATGL.G", program + "/THAI/GPVATGL.G",
                fs::copy_options::overwrite_existing);
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", "JV6031501"}, {"REFNUM", "TI-1"},
                                       {"VATDAT", "20260310"}, {"DOCDAT", "20260301"}, {"VATPRD", "20260301"},
                                       {"DESCRP", "Office Supplier"}, {"AMT01", "1000"}, {"VAT01", "70"},
                                       {"SELFADD", "N"}});
  CGLEntForm* form = open();
  ASSERT_NE(form, nullptr);
  addHeader(form, "supplies");
  line(form, "5200", "1000");
  line(form, "1100", "-1000");
  leaveLines(form);
  form->GoToVoucher("JV6031501");
  ASSERT_EQ(form->GetMode(), 0);
  QTest::keyClick(form, Qt::Key_F7);
  Settle();
  ASSERT_EQ(form->activeGrid, kPurchaseVatGrid);
  double shownBase = -1;
  ModalScript script({Active([&](QWidget* w) {
    shownBase = f4double(d4field(form->formDb.ISVAT_data, "AMT01"));
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    for (auto [name, text] : {std::pair{"ISVAT->AMT01", "2000"}, std::pair{"ISVAT->VAT01", "140"}}) {
      auto* edit = dlg->findChild<CFieldEdit*>(QString::fromLatin1(name));
      ASSERT_NE(edit, nullptr) << name;
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, QString::fromLatin1(text));
      QTest::keyClick(edit, Qt::Key_Tab);
      QCoreApplication::processEvents();
    }
    dlg->OnOK();
  })});
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    for (QWidget* open = QApplication::activeModalWidget(); open != nullptr; open = QApplication::activeModalWidget()) {
      ADD_FAILURE() << "left open: " << open->metaObject()->className() << " "
                    << ::testing::PrintToString(messages.numbers());
      if (auto* d = qobject_cast<QDialog*>(open)) d->done(2); else break;
    }
  });
  watchdog.start(8000);
  form->GridEditRow(kPurchaseVatGrid);
  ASSERT_TRUE(WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }));
  Settle();
  EXPECT_DOUBLE_EQ(shownBase, 1000);
  EXPECT_EQ(Trimmed(column("ISVAT.DBF", "AMT01")[0]), "2000.00");
  EXPECT_EQ(Trimmed(column("ISVAT.DBF", "VAT01")[0]), "140.00");
  EXPECT_EQ(column("ISVAT.DBF", "DOCDAT"), std::vector<std::string>{"20260315"});
}

}  // namespace
}  // namespace qvtest
