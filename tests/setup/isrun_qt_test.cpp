// The document running numbers driven as a user would: a series added on
// the row it is modelled on with a prefix of its own, edits written at
// once, shipped series kept on delete, the layout of every type with the
// accounts it takes from elsewhere, and a second process issuing numbers
// or taking a prefix while the series is on screen.
#include "setup/isrun_qt.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/textutil.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "forms/callbacks.h"
#include "forms/codetable.h"
#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "frame_fixture.h"
#include "grid/masterlists_qt.h"
#include "setup/glbook_qt.h"
#include "setup/series.h"
#include "shell/textdlg_qt.h"
#include "qvtable_isrun.h"

namespace {

// The lock-wait window of a user who waits: every attempt a moment later.
class PatientLockWait : public LockWaitPresenter {
 public:
  void open(void*, const char*, long) override {}
  void nextAttempt(int) override {}
  bool isCancelled() override { return false; }
  void close() override {}
  void beep() override {}
  void pause(int) override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
};

class IsrunTest : public qvtest::SetupFrameTest<CIsrunFrame> {
 protected:
  // The families the sub-screens name: code checks, code tables, lists.
  void SetUp() override {
    qvtest::SetupFrameTest<CIsrunFrame>::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kMasterListCallbacks});
  }
  CIsrunForm* open() {
    frame = std::make_unique<CIsrunFrame>();
    showFrame();
    CIsrunForm* f = frame->SeriesForm();
    return f;
  }
  CIsrunForm* form() { return frame->SeriesForm(); }
  CGridCtrl* grid() {
    return firstGrid(form());
  }
  // The grid row of a series, paging on when it is not shown.
  bool focusSeries(const std::string& type, const std::string& prefix) {
    form()->RunCommand(kCmdFirst);
    Settle();
    for (int page = 0; page < 10; ++page) {
      CGridCtrl* g = grid();
      for (int row = g->GetFixedRowCount(); row < g->GetRowCount(); ++row)
        if (TrimmedRight(g->GetItemText(row, 1)) == type && TrimmedRight(g->GetItemText(row, 2)) == prefix) {
          g->SetFocusCell(row, 1);
          g->SetSelectedRange(row, 0, row, g->GetColumnCount() - 1);
          g->setFocus();
          Settle();
          return true;
        }
      const int last = g->GetRowCount() - 1;
      if (last < g->GetFixedRowCount()) return false;
      g->SetFocusCell(last, 1);
      QTest::keyClick(g, Qt::Key_PageDown);
      Settle();
    }
    return false;
  }
  // What the user does in the sub-screen once it is up; true when one came.
  bool withSubScreen(int command, std::function<void(CDataDlg&)> user) {
    bool came = false;
    // Polled: a box the command shows before its sub-screen runs events
    // of its own, as a real box does, before the sub-screen is there.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [this, user, &came, &poll] {
      CDataDlg* dlg = OpenSubScreen(*form());
      if (dlg == nullptr || !dlg->isVisible() || QApplication::activeModalWidget() != dlg) return;
      poll.stop();
      came = true;
      QApplication::setActiveWindow(dlg);
      Settle();
      user(*dlg);
    });
    // Whatever sub-screen the command still has open long after it began
    // (the first, or one it opened again) is closed, so that a user who
    // stopped acting fails the test instead of leaving it waiting.
    QElapsedTimer began;
    began.start();
    QTimer deadline;
    deadline.setInterval(500);
    QObject::connect(&deadline, &QTimer::timeout, [this, &began] {
      if (began.elapsed() < 60000) return;
      CDataDlg* open = OpenSubScreen(*form());
      if (open == nullptr || !open->isVisible()) return;
      QWidget* focus = QApplication::focusWidget();
      ADD_FAILURE() << "the sub-screen was left open on "
                    << (focus != nullptr ? focus->objectName().toStdString() : std::string("nothing"));
      open->done(2);
    });
    poll.start();
    deadline.start();
    form()->RunCommand(command);
    poll.stop();
    deadline.stop();
    Settle();
    return came;
  }
  static QWidget* control(CDataDlg& dlg, const char* name) {
    return dlg.findChild<QWidget*>(QString::fromLatin1(name));
  }
  static std::string text(CDataDlg& dlg, const char* name) {
    auto* e = qobject_cast<CFieldEdit*>(control(dlg, name));
    return e != nullptr ? e->GetWindowText() : std::string("<none>");
  }
  static void type(CDataDlg& dlg, const char* name, const char* value) {
    auto* e = qobject_cast<CFieldEdit*>(control(dlg, name));
    ASSERT_NE(e, nullptr) << name;
    typeInto(e, value);
  }
  // ISRUN as stored: one record's field, by type and prefix.
  std::string stored(const char* type, const char* prefix, const char* field) {
    std::string out = "<missing>";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ISRUN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "DOCTYP"))) == type &&
            TrimmedRight(f4str(d4field(d, "PREFIX"))) == prefix)
          out = TrimmedRight(f4str(d4field(d, field)));
    code4initUndo(&cb);
    return out;
  }
  int countPrefix(const char* prefix) {
    int n = 0;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ISRUN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        n += !d4deleted(d) && TrimmedRight(f4str(d4field(d, "PREFIX"))) == prefix ? 1 : 0;
    code4initUndo(&cb);
    return n;
  }
  long recordOf(const char* type, const char* prefix) {
    long rec = 0;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ISRUN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (TrimmedRight(f4str(d4field(d, "DOCTYP"))) == type && TrimmedRight(f4str(d4field(d, "PREFIX"))) == prefix)
          rec = d4recNo(d);
    code4initUndo(&cb);
    return rec;
  }
  void setCompany(const char* field, const char* value) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ISINFO").c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4go(d, 1), 0);
    f4assign(d4field(d, field), value);
    ASSERT_EQ(d4write(d, 1, 0), 0);
    code4initUndo(&cb);
  }
  // The accounts a series' sub-screen shows blank after every one was set.
  std::vector<int> blankAccounts(const char* type) {
    std::vector<int> blank;
    DATA4* d = form()->currentTable;
    form()->HideOtherModules(false);
    if (d4go(d, recordOf(type, type)) != 0) return {-1};
    for (int n = 1; n <= 10; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "ACCNUM%02d", n);
      f4assign(d4field(d, name), "1111-00");
    }
    QTimer::singleShot(0, [&] {
      CDataDlg* dlg = OpenSubScreen(*form());
      if (dlg == nullptr) return;
      for (int n = 1; n <= 10; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "ACCNUM%02d", n);
        if (control(*dlg, name) != nullptr && TrimmedRight(text(*dlg, name)).empty()) blank.push_back(n);
      }
      dlg->done(2);
    });
    RunSeriesSetup(*form(), false);
    form()->HideOtherModules(true);
    return blank;
  }
  void appendSeries(const char* type, const char* prefix, const char* status) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ISRUN").c_str());
    ASSERT_NE(d, nullptr);
    d4blank(d);
    f4assign(d4field(d, "DOCTYP"), type);
    f4assign(d4field(d, "PREFIX"), prefix);
    f4assign(d4field(d, "STATUS"), status);
    f4assign(d4field(d, "DOCNUM"), "0000001");
    ASSERT_EQ(d4append(d), 0);
    code4initUndo(&cb);
  }
};

TEST_F(IsrunTest, ListsTheSeriesOnlyAndOpensOnItsCommand) {
  open();
  ASSERT_NE(grid(), nullptr);
  EXPECT_TRUE(form()->warnings.empty()) << form()->warnings.front();
  EXPECT_TRUE(focusSeries("IV", "IV"));
  EXPECT_TRUE(focusSeries("QP", "QP"));
  // Books and methods have modules of their own.
  EXPECT_FALSE(focusSeries("GL", "JV"));
  EXPECT_FALSE(focusSeries("ZP", "QP"));
  EXPECT_FALSE(focusSeries("ZR", "CH"));
}

// A second invoice series: modelled on the invoices, its own prefix (the
// invoices' refused with 1029), numbering from 1, added by the user.
TEST_F(IsrunTest, AddsASeriesModelledOnTheRowWithAPrefixOfItsOwn) {
  open();
  ASSERT_TRUE(focusSeries("IV", "IV"));
  std::string number, prefixBefore;
  const bool came = withSubScreen(kCmdAdd, [&](CDataDlg& dlg) {
    prefixBefore = text(dlg, "PREFIX");
    number = text(dlg, "DOCNUM");
    type(dlg, "PREFIX", "IV");
    EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kLibMsgPrefixInUse), boxes.numbers.end());
    type(dlg, "PREFIX", "I2");
    type(dlg, "POSDES2", "Credit Sales 2");
    press(dlg, 1);
  });
  ASSERT_TRUE(came);
  EXPECT_EQ(TrimmedRight(prefixBefore), "");
  EXPECT_EQ(number, "0000001");
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kLibMsgPrefixInUse), boxes.numbers.end());
  EXPECT_EQ(stored("IV", "I2", "STATUS"), "Y");
  EXPECT_EQ(stored("IV", "I2", "DOCNUM"), "0000001");
  EXPECT_EQ(stored("IV", "I2", "POSDES2"), "Credit Sales 2");
  EXPECT_EQ(stored("IV", "I2", "JNLTYP"), stored("IV", "IV", "JNLTYP"));  // modelled on the invoices
  EXPECT_EQ(stored("IV", "IV", "POSDES2"), "Credit Sales");                 // the model itself unchanged
  EXPECT_EQ(stored("IV", "IV", "STATUS"), "N");
  EXPECT_TRUE(focusSeries("IV", "I2"));
}

TEST_F(IsrunTest, ACodeCounterCannotBeCopied) {
  open();
  CGridCtrl* g = grid();
  ASSERT_NE(g, nullptr);
  // The counters sort first (blank type).
  form()->RunCommand(kCmdFirst);
  g->SetFocusCell(g->GetFixedRowCount(), 1);
  Settle();
  ASSERT_EQ(TrimmedRight(g->GetItemText(g->GetFixedRowCount(), 1)), "");
  EXPECT_FALSE(withSubScreen(kCmdAdd, [](CDataDlg& dlg) { dlg.done(2); }));
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kMsgAddOnCounter), boxes.numbers.end());
}

// An edit is written at once on OK and not at all on Cancel.
TEST_F(IsrunTest, EditWritesOnOkOnly) {
  open();
  ASSERT_TRUE(focusSeries("RE", "RE"));
  ASSERT_TRUE(withSubScreen(kCmdEdit, [&](CDataDlg& dlg) {
    type(dlg, "POSDES2", "Official Receipts");
    type(dlg, "DOCNUM", "25");
    press(dlg, 1);
  }));
  EXPECT_EQ(stored("RE", "RE", "POSDES2"), "Official Receipts");
  EXPECT_EQ(stored("RE", "RE", "DOCNUM"), "0000025");
  ASSERT_TRUE(focusSeries("RE", "RE"));
  ASSERT_TRUE(withSubScreen(kCmdEdit, [&](CDataDlg& dlg) {
    type(dlg, "POSDES2", "Thrown away");
    press(dlg, 2);
  }));
  EXPECT_EQ(stored("RE", "RE", "POSDES2"), "Official Receipts");
  // A shipped series keeps its prefix: the field is passed by.
  ASSERT_TRUE(focusSeries("RE", "RE"));
  ASSERT_TRUE(withSubScreen(kCmdEdit, [&](CDataDlg& dlg) {
    QWidget* prefix = control(dlg, "PREFIX");
    ASSERT_NE(prefix, nullptr);
    prefix->setFocus();
    Settle();
    EXPECT_NE(QApplication::focusWidget(), prefix);
    press(dlg, 2);
  }));
}

TEST_F(IsrunTest, ShippedSeriesAreKeptOnDeleteAndTheUsersGo) {
  appendSeries("IV", "I5", "Y");
  open();
  ASSERT_TRUE(focusSeries("IV", "IV"));
  form()->RunCommand(kCmdDelete);
  Settle();
  EXPECT_EQ(stored("IV", "IV", "STATUS"), "N");
  ASSERT_TRUE(focusSeries("IV", "I5"));
  form()->RunCommand(kCmdDelete);
  Settle();
  EXPECT_EQ(stored("IV", "I5", "STATUS"), "<missing>");
  EXPECT_EQ(stored("IV", "IV", "STATUS"), "N");
}

// Every type on its own layout: the fields it shows, and the accounts it
// takes from elsewhere blank (perpetual stock records are on).
TEST_F(IsrunTest, EachTypeHasItsLayout) {
  struct Case {
    const char* type;
    const char* prefix;
    int layout;
    std::vector<const char*> fields;  // besides the names, PREFIX and DOCNUM
    std::vector<int> elsewhere;       // accounts shown blank
  };
  const std::vector<const char*> book = {"JNLTYP", "DEPCOD", "JNLEXP"};
  const std::vector<const char*> approval = {"APPROV_LEV", "APPROV_MET", "REPRN_LEV"};
  auto with = [&](std::vector<const char*> own, bool posting = true, bool approve = true) {
    std::vector<const char*> all = posting ? book : std::vector<const char*>{};
    all.insert(all.end(), own.begin(), own.end());
    if (approve) all.insert(all.end(), approval.begin(), approval.end());
    return all;
  };
  const std::vector<Case> cases = {
      {"AE", "AE", 7119, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "ACCNUM06", "PVATPRORAT"}), {4}},
      {"AI", "AI", 7120, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "FLGVAT", "VATRAT"}), {2}},
      {"HP", "HP", 7121, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "ACCNUM06", "ACCNUM07",
                               "ACCNUM08", "VAT_INITEM", "LOCCOD", "PVATPRORAT"}), {5, 7}},
      {"RR", "RR", 7122, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "ACCNUM06", "VAT_INITEM",
                               "LOCCOD", "PVATPRORAT"}), {4}},
      {"OE", "OE", 7123, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "ACCNUM06", "ACCNUM07",
                               "ACCNUM08", "PVATPRORAT"}), {5}},
      {"BD", "BD", 7124, with({"ACCNUM01", "ACCNUM02"}), {1}},
      {"BQ", "BQ", 7125, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05"}), {1, 4}},
      {"BR", "BR", 7126, with({"DEPCOD"}, false), {}},
      {"BS", "BS", 7127, with({"DEPCOD"}, false), {}},
      {"BT", "BT", 7128, with({"ACCNUM01", "ACCNUM02", "ACCNUM03"}), {1, 2}},
      {"BU", "BU", 7129, with({"ACCNUM01", "ACCNUM02"}), {1}},
      {"BV", "BV", 7130, with({"ACCNUM01", "ACCNUM02"}), {2}},
      {"BW", "BW", 7131, with({"ACCNUM01", "ACCNUM02"}), {2}},
      {"CA", "CA", 7132, with({"ACCNUM01", "ACCNUM02"}), {1}},
      {"CN", "CN", 7133, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "ACCNUM06", "FLGVAT",
                               "VATRAT", "VAT_INITEM", "LOCCOD"}), {4, 5}},
      {"CP", "CP", 7134, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "VAT_INITEM",
                               "PVATPRORAT"}), {}},
      {"DN", "DN", 7135, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "VAT_INITEM",
                               "PVATPRORAT"}), {}},
      {"DR", "DR", 7136, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "FLGVAT", "VATRAT", "VAT_INITEM"}), {}},
      {"HS", "HS", 7137, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "ACCNUM06", "ACCNUM07",
                               "ACCNUM08", "ACCNUM09", "FLGVAT", "VATRAT", "VAT_INITEM", "LOCCOD"}), {2, 4, 8, 9}},
      {"IV", "IV", 7138, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "ACCNUM06", "FLGVAT",
                               "VATRAT", "VAT_INITEM", "LOCCOD", "SRV_VATTYP"}), {2, 5, 6}},
      {"JU", "JU", 7139, with({"ACCNUM01", "ACCNUM02", "LOCCOD"}), {1}},
      {"OI", "OI", 7140, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "ACCNUM06", "ACCNUM07",
                               "FLGVAT", "VATRAT"}), {2}},
      {"OU", "OU", 7141, with({"ACCNUM01", "ACCNUM02", "LOCCOD"}), {2}},
      {"PO", "PO", 7142, with({"VAT_INITEM", "LOCCOD"}, false), {}},
      {"PS", "PS", 7143, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "ACCNUM06", "ACCNUM07",
                               "ACCNUM08", "ACCNUM09", "ACCNUM10", "PVATPRORAT"}), {4}},
      {"QP", "QP", 7144, with({"ACCNUM01", "ACCNUM02"}), {2}},
      {"QT", "QT", 7145, with({"FLGVAT", "VATRAT", "VAT_INITEM", "LOCCOD"}, false), {}},
      {"RE", "RE", 7146, with({"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "ACCNUM06", "ACCNUM07",
                               "ACCNUM08", "ACCNUM09"}), {2}},
      {"RL", "RL", 7197, with({"ACCNUM01", "ACCNUM02", "RESERVE1"}), {}},
      {"SO", "SO", 7148, with({"FLGVAT", "VATRAT", "VAT_INITEM", "LOCCOD"}, false), {}},
      {"VR", "VR", 7149, {"JNLTYP"}, {}},
      {"DP", "DP", 7150, {}, {}},
      {"", "\xF9\xF9", 7151, {}, {}},
      {"GL", "JV", 7167, {"DOCCOD", "APPROV_LEV", "APPROV_MET", "REPRN_LEV", "SRV_VATTYP"}, {}},
  };
  const std::vector<std::string> universe = {
      "JNLTYP",   "DEPCOD",   "JNLEXP",   "ACCNUM01", "ACCNUM02", "ACCNUM03",   "ACCNUM04",   "ACCNUM05",
      "ACCNUM06", "ACCNUM07", "ACCNUM08", "ACCNUM09", "ACCNUM10", "VAT_INITEM", "FLGVAT",     "VATRAT",
      "PVATPRORAT", "SRV_VATTYP", "LOCCOD", "RESERVE1", "APPROV_LEV", "APPROV_MET", "REPRN_LEV", "DOCCOD"};
  CIsrunForm* f = open();
  DATA4* d = f->currentTable;
  f->HideOtherModules(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.layout));
    const long rec = recordOf(c.type, c.prefix[0] == '\xF9' ? "\xF9\xF9" : c.prefix);
    ASSERT_GT(rec, 0);
    ASSERT_EQ(d4go(d, rec), 0);
    for (int n = 1; n <= 10; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "ACCNUM%02d", n);
      f4assign(d4field(d, name), "1111-00");
    }
    EXPECT_EQ(SeriesSetupScreen(c.type, c.prefix).layout, c.layout);
    std::vector<std::string> shown;
    std::vector<int> blank;
    std::string title;
    bool came = false;
    QTimer::singleShot(0, [&] {
      CDataDlg* dlg = OpenSubScreen(*f);
      if (dlg == nullptr) return;
      came = true;
      title = dlg->windowTitle().toStdString();
      for (const char* n : {"POSDES", "PREFIX", "DOCNUM"}) EXPECT_NE(control(*dlg, n), nullptr) << n;
      // A journal book shows its name in the user's language only (Thai here).
      EXPECT_EQ(control(*dlg, "POSDES2") != nullptr, c.layout != 7167);
      for (const std::string& n : universe)
        if (control(*dlg, n.c_str()) != nullptr) shown.push_back(n);
      for (int n = 1; n <= 10; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "ACCNUM%02d", n);
        const bool shownAccount = control(*dlg, name) != nullptr;
        if (shownAccount && TrimmedRight(text(*dlg, name)).empty()) blank.push_back(n);
        // Beside an account entered here its name; beside one taken from
        // elsewhere the note where from.
        char txt[16];
        std::snprintf(txt, sizeof txt, n == 10 ? "ISFLD->TXTA" : "ISFLD->TXT%d", n);
        const bool elsewhere = std::find(c.elsewhere.begin(), c.elsewhere.end(), n) != c.elsewhere.end();
        EXPECT_EQ(control(*dlg, txt) != nullptr, shownAccount && !elsewhere) << txt;
      }
      EXPECT_EQ(control(*dlg, "ISFLD->LOOKTXT1") != nullptr, control(*dlg, "JNLTYP") != nullptr);
      EXPECT_EQ(control(*dlg, "ISFLD->LOOKTXT2") != nullptr, control(*dlg, "DEPCOD") != nullptr);
      dlg->done(2);
    });
    EXPECT_EQ(RunSeriesSetup(*f, false), 0);  // cancelled
    ASSERT_TRUE(came);
    std::vector<std::string> want(c.fields.begin(), c.fields.end());
    std::sort(want.begin(), want.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, want);
    EXPECT_EQ(blank, c.elsewhere);
    EXPECT_FALSE(title.empty());
  }
  EXPECT_TRUE(f->warnings.empty()) << f->warnings.front();
  f->HideOtherModules(true);
}

// Without perpetual stock records the adjustments and internal issues
// carry both their accounts.
TEST_F(IsrunTest, StockAccountsAreEnteredWithPeriodicRecords) {
  setCompany("ISPERPETUA", "N");
  open();
  for (const char* type : {"CA", "JU", "OU"}) EXPECT_EQ(blankAccounts(type), std::vector<int>{}) << type;
  EXPECT_EQ(blankAccounts("IV"), (std::vector<int>{2, 5, 6}));
}

// The journal books' extended information is the series set-up on the
// book's own layout: OK lets the grid write, Cancel refuses.
TEST_F(IsrunTest, TheJournalBookUpdateRunsTheBookLayout) {
  CGlbookFrame books;
  books.resize(800, 500);
  books.show();
  Settle();
  CGlbookForm* form = books.BookForm();
  DATA4* d = form->currentTable;
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4go(d, recordOf("GL", "JV")), 0);
  for (int button : {1, 2}) {
    bool bookLayout = false;
    QTimer::singleShot(0, [&] {
      CDataDlg* dlg = OpenSubScreen(*form);
      if (dlg == nullptr) return;
      bookLayout = control(*dlg, "DOCCOD") != nullptr && control(*dlg, "SRV_VATTYP") != nullptr &&
                   control(*dlg, "JNLTYP") == nullptr;
      press(*dlg, button);
    });
    CallbackCall call;
    call.form = form;
    EXPECT_EQ(glbook_Update(call), button == 1 ? 0 : -1);
    EXPECT_TRUE(bookLayout);
  }
}

// Search: the series of a typed prefix.
TEST_F(IsrunTest, SearchFindsTheSeriesOfAPrefix) {
  open();
  form()->RunCommand(kCmdFirst);
  Settle();
  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<CTextInputDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr) return;
    dlg->Editor()->setText(QStringLiteral("re"));
    dlg->accept();
  });
  EXPECT_TRUE(frame->OnFrameCommand(kCmdFindKey));
  Settle();
  CGridCtrl* g = grid();
  const int row = g->GetFocusCell().row;
  ASSERT_GE(row, g->GetFixedRowCount());
  EXPECT_EQ(TrimmedRight(g->GetItemText(row, 1)), "RE");
  EXPECT_EQ(TrimmedRight(g->GetItemText(row, 2)), "RE");
}

TEST_F(IsrunTest, AMissingSubScreenFileIsSaid) {
  CIsrunForm* f = open();
  std::filesystem::remove(lang.file("ISRUN.G"));
  ASSERT_TRUE(focusSeries("IV", "IV"));
  EXPECT_FALSE(withSubScreen(kCmdEdit, [](CDataDlg& dlg) { dlg.done(2); }));
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kMsgSubScreenMissing), boxes.numbers.end());
  EXPECT_EQ(stored("IV", "IV", "POSDES2"), "Credit Sales");
  (void)f;
}

// Another process issues 1,000 invoice numbers while the user edits the
// invoice series again and again: every number once, the counter never
// set back by an edit.
TEST_F(IsrunTest, EditingWhileAnotherProcessIssuesNumbers) {
  constexpr int kNumbers = 1000;
  PatientLockWait patient;
  SetLockWaitPresenter(&patient);
  const long rec = recordOf("IV", "IV");
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out[0]);
    close(go[1]);
    char start;
    if (read(go[0], &start, 1) != 1) _exit(2);
    SetLockWaitPresenter(nullptr);
    static CQVData db;
    std::memset(static_cast<void*>(&db), 0, sizeof db);
    if (InitDatabase(&db.cb4) != 0 || UseISRUN(db) == nullptr) _exit(3);
    for (int i = 0; i < kNumbers; ++i) {
      char number[13] = {};
      if (NextRunningNumberAt(&db, number, rec) != 0) _exit(4);
      if (write(out[1], number, 12) != 12) _exit(5);
      usleep(500);  // a document a moment
    }
    _exit(0);
  }
  close(out[1]);
  close(go[0]);
  open();
  ASSERT_TRUE(focusSeries("IV", "IV"));
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  int edits = 0;
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 100 && done == 0; ++i) {
    ASSERT_TRUE(focusSeries("IV", "IV"));
    const bool came = withSubScreen(kCmdEdit, [&](CDataDlg& dlg) {
      type(dlg, "POSDES2", ("Credit Sales " + std::to_string(i)).c_str());
      // The user takes a moment; the other process waits meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      press(dlg, 1);
    });
    edits += came ? 1 : 0;
    done = waitpid(child, &status, WNOHANG);
  }
  if (done == 0) done = waitpid(child, &status, 0);
  ASSERT_EQ(done, child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::set<std::string> seen;
  char number[12];
  while (read(out[0], number, 12) == 12) EXPECT_TRUE(seen.insert(std::string(number, 12)).second);
  close(out[0]);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kNumbers));
  EXPECT_GT(edits, 5);
  EXPECT_EQ(stored("IV", "IV", "DOCNUM"), "0001001");
  EXPECT_EQ(stored("IV", "IV", "POSDES2").rfind("Credit Sales ", 0), 0u);
}

// The prefix typed is free, but another user takes it before OK: it is
// checked again under the append lock and refused, and the entry comes
// back as typed for another prefix.
TEST_F(IsrunTest, APrefixTakenMeanwhileIsRefusedOnOk) {
  open();
  ASSERT_TRUE(focusSeries("IV", "IV"));
  std::string reopened;
  ASSERT_TRUE(withSubScreen(kCmdAdd, [&](CDataDlg& dlg) {
    type(dlg, "PREFIX", "I9");
    type(dlg, "POSDES2", "Second invoices");
    ASSERT_TRUE(boxes.numbers.empty());
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
      static CQVData db;
      std::memset(static_cast<void*>(&db), 0, sizeof db);
      if (InitDatabase(&db.cb4) != 0) _exit(3);
      DATA4* d = UseISRUN(db);
      if (d == nullptr) _exit(3);
      d4blank(d);
      f4assign(d4field(d, "DOCTYP"), "IV");
      f4assign(d4field(d, "PREFIX"), "I9");
      _exit(AppendSeries(&db) == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The entry is kept as typed, for another prefix.
    auto* poll = new QTimer(form());
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [this, &reopened, poll, waited] {
      CDataDlg* again = OpenSubScreen(*form());
      if (++*waited > 3000) {
        poll->stop();
        if (again != nullptr) again->done(2);
        ADD_FAILURE() << "the entry did not come back, or did not take the new prefix";
        return;
      }
      // Refused with 1029 (on the prefix's own check, or by the save after
      // it), the entry stays or comes back as typed.
      if (std::find(boxes.numbers.begin(), boxes.numbers.end(), kLibMsgPrefixInUse) == boxes.numbers.end()) return;
      if (again == nullptr) {
        // Gone after the new prefix: the series was added.
        if (!reopened.empty()) poll->stop();
        return;
      }
      // The clerk types again once the box that said so is closed and the
      // entry is his window again.
      if (!again->isVisible() || QApplication::activeModalWidget() != again) return;
      if (TrimmedRight(text(*again, "PREFIX")) != "I9") return;
      QApplication::setActiveWindow(again);
      Settle();
      reopened = text(*again, "POSDES2");
      type(*again, "PREFIX", "I8");
      press(*again, 1);
    });
    poll->start(10);
    press(dlg, 1);
  }));
  EXPECT_EQ(countPrefix("I9"), 1);
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kLibMsgPrefixInUse), boxes.numbers.end());
  EXPECT_EQ(TrimmedRight(reopened), "Second invoices");
  EXPECT_EQ(stored("IV", "I8", "POSDES2"), "Second invoices");
}

}  // namespace
