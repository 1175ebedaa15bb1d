// The balance recalculation window opened from the main window's menu and
// driven by keys and clicks sent to the main window: the period range it
// starts with, the periods it refuses, and a run that makes the balances
// those of the journal again.
#include "ledger/glrecalc_qt.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "forms/globaltables.h"
#include "forms/runlog.h"
#include "forms/sharedcallbacks.h"
#include "ledger_fixture.h"
#include "report/formhooks_qt.h"
#include "report/rwtpreview.h"
#include "report/rwtpreview_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

// Key of a balance row: the account filled to 15 characters, then the department to 4. An account
// without department therefore ends in four blanks.
std::string K(const char* acc, const char* dep = "") { return PadText(acc, 15) + PadText(dep, 4); }

// Polls every 20 ms and lets Qt handle events in between, without which the window could not get
// on with its work. The last look after the time is up catches a condition that came true during
// the final wait.
bool WaitFor(const std::function<bool()>& condition, int seconds = 5) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

class GlRecalcWindowTest : public LedgerFixture {
 public:
  void SetUp() override {
    // Qt needs its application object before any widget is made, so this comes first.
    app();
    LedgerFixture::SetUp();
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/GLRECALC.SCN",
                               program + "/THAI/GLRECALC.SCN");
    // The parameter table as shipped: one blank record.
    appendRecord(program + "/ISFLD.DBF", {});
    // The callback table is shared by the whole process; the one found here is put back in
    // TearDown so that later tests see it unchanged.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks});
    RegisterGlRecalc();
  }
  void TearDown() override {
    // The window goes first, while the callbacks and the company data it works with are still in
    // place.
    main.reset();
    SetScreenCallbackTable(previous_);
    LedgerFixture::TearDown();
  }

  void open() {
    main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), kCmdGlRecalc);
    ASSERT_NE(action, nullptr);
    action->trigger();
    QCoreApplication::processEvents();
    frame = qobject_cast<CGLRecalcFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    form = frame->RecalcForm();
    // Parameter entry starts by itself, on the first period field.
    ASSERT_TRUE(WaitFor([&] { return form->GetMode() == 4; }));
    QCoreApplication::processEvents();
  }

  // Keys and clicks are sent to this top-level window, and Qt passes them on to the focused or
  // clicked widget as it does for real input.
  QWindow* top() const { return main->windowHandle(); }
  QWidget* control(const char* name) {
    for (auto& f : form->fields)
      if (f->name == name) return f->control;
    return nullptr;
  }
  // Text on the screen, which may not have been accepted yet; stored() reads what has reached the
  // ISFLD record.
  QString shown(const char* name) {
    auto* edit = qobject_cast<QLineEdit*>(control(name));
    return edit != nullptr ? edit->text().trimmed() : QString();
  }
  int stored(const char* name) { return f4int(d4field(form->formDb.ISFLD_data, name)); }
  void key(Qt::Key k) {
    QTest::keyClick(top(), k);
    QCoreApplication::processEvents();
  }
  // Replaces what the focused field holds, then presses Enter.
  void type(const char* text, bool enter = true) {
    // Four backspaces from the end empty a field of up to four characters, enough for a two-digit
    // period. Without Enter the text stays in the field and the focus doesn't move.
    key(Qt::Key_End);
    for (int i = 0; i < 4; ++i) key(Qt::Key_Backspace);
    for (const char* c = text; *c != 0; ++c) QTest::keyClick(top(), *c);
    if (enter) key(Qt::Key_Return);
  }

  std::unique_ptr<CMainFrame> main;
  // Becomes null by itself when the window is deleted, which is how the tests see it close. The
  // form below is a plain pointer and must not be used after that.
  QPointer<CGLRecalcFrame> frame;
  CGLRecalcForm* form = nullptr;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(GlRecalcWindowTest, StartsAtPeriodOneAndRefusesPeriodsOutsideTheYear) {
  open();
  // Centred in the client area.
  const QSize room = main->mdiClient()->viewport()->size();
  // Halving whole pixels rounds down, hence the tolerance of 1.
  EXPECT_NEAR(frame->x() + frame->width() / 2, room.width() / 2, 1);
  EXPECT_NEAR(frame->y() + frame->height() / 2, room.height() / 2, 1);
  EXPECT_EQ(shown("PERIOD1"), "1");
  EXPECT_EQ(stored("PERIOD1"), 1);
  ASSERT_EQ(QApplication::focusWidget(), control("PERIOD1"));
  // The values just outside 1 to 24. A refused one keeps the focus where it is and leaves the
  // stored period at 1.
  for (const char* refused : {"0", "25"}) {
    type(refused);
    EXPECT_EQ(QApplication::focusWidget(), control("PERIOD1")) << refused;
    EXPECT_EQ(stored("PERIOD1"), 1) << refused;
  }
  type("3");
  EXPECT_EQ(stored("PERIOD1"), 3);
  EXPECT_EQ(QApplication::focusWidget(), control("PERIOD2"));
  for (const char* refused : {"0", "25"}) {
    type(refused);
    EXPECT_EQ(QApplication::focusWidget(), control("PERIOD2")) << refused;
  }
  // Refusing a period must not close the window.
  EXPECT_TRUE(frame);
}

TEST_F(GlRecalcWindowTest, ProceedMakesTheBalancesThoseOfTheJournal) {
  ASSERT_EQ(post(0, "P1", "20260110", {L("1100", "", '0', 100.25), L("4200", "", '1', 100.25)}), 1);
  ASSERT_EQ(post(0, "P2", "20260315", {L("1100", "", '1', 40), L("4100", "D1", '1', 60), L("5100", "D2", '0', 100)}),
            1);
  ASSERT_EQ(post(0, "P3", "20260520", {L("1200", "", '0', 7.5), L("1100", "", '1', 7.5)}), 1);
  // A cached figure gone wrong, marked up to date: only a rebuild mends it.
  ASSERT_TRUE(seekBalance(K("1100")));
  DATA4* b = db.GLBAL_data;
  // The journal gives 100.25 for the first field and 40 for the second. With '1' in all 24 places
  // of PRDSTAT the wrong figures count as current.
  f4assignDouble(d4field(b, "DEBIT1"), 999);
  f4assignDouble(d4field(b, "CREDIT3"), 1);
  f4assign(d4field(b, "PRDSTAT"), std::string(24, '1').c_str());
  ASSERT_EQ(d4write(b, d4recNo(b), 0), 0);
  d4unlock(b);
  // The test lets go of its tables before the window works on the same files.
  CloseAllTables(&db);

  open();
  ASSERT_EQ(QApplication::focusWidget(), control("PERIOD1"));
  type("1");
  ASSERT_EQ(QApplication::focusWidget(), control("PERIOD2"));
  // The button takes what the field holds.
  type("12", false);
  EXPECT_TRUE(messages.numbers().empty());
  auto* proceed = qobject_cast<QAbstractButton*>(FindTemplateControl(form, 5011));
  ASSERT_NE(proceed, nullptr);
  // The click goes to the top window, so the button's centre is converted through screen
  // coordinates into that window's own.
  QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier,
                    top()->mapFromGlobal(proceed->mapToGlobal(proceed->rect().center())));
  // The window closes by itself when the run is done; it may be deleted already or only hidden.
  ASSERT_TRUE(WaitFor([&] { return frame.isNull() || !frame->isVisible(); }));
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgRebuildPurged});

  const auto sums = journalSums();
  auto after = balances();
  for (const char* key : {"1100", "1200", "4200"}) {
    for (int p = 1; p <= 12; ++p) {
      // A period missing from the sums has no journal lines and must show zero: 1200 has 7.5 in
      // period 5 and nothing in the other eleven.
      const auto s = sums.count({K(key), p}) ? sums.at({K(key), p}) : std::pair<double, double>{0, 0};
      EXPECT_TRUE(Near(after[K(key)].debit[p], s.first) && Near(after[K(key)].credit[p], s.second)) << key << " " << p;
      // The status string counts from 0 and the periods from 1, so period 1 is at place 0.
      EXPECT_EQ(after[K(key)].status[static_cast<size_t>(p - 1)], '1') << key << " " << p;
    }
  }
  // Fixed figures besides the comparison, so that an error shared by both sides of it would still
  // show: 999 is back to 100.25 and 1 to 40.
  EXPECT_DOUBLE_EQ(after[K("1100")].debit[1], 100.25);
  EXPECT_DOUBLE_EQ(after[K("1100")].credit[3], 40);
  EXPECT_DOUBLE_EQ(after[K("4100", "D1")].credit[3], 60);
  EXPECT_DOUBLE_EQ(after[K("5100", "D2")].debit[3], 100);
}

// A journal line whose voucher is gone: the rebuild of periods 1 to 24 from
// the window writes 1937 in a run log of its own, which opens in the
// preview at the end.
TEST_F(GlRecalcWindowTest, ALineWithoutItsVoucherIsShownInTheRunLogPreview) {
  ASSERT_EQ(post(0, "P1", "20260110", {L("1100", "", '0', 100), L("4200", "", '1', 100)}), 1);
  appendRecord(data() + "/GLJNLIT.DBF", {{"VOUCHER", "LOST"}, {"VOUDAT", "20260105"}, {"ACCNUM", "1100"},
                                         {"SIDE", "0"}, {"AMOUNT", "5"}});
  CloseAllTables(&db);
  // The program's run log for the rebuild, taken off again however the test ends.
  struct Installed {
    // Held by an object because a failed ASSERT returns from the test at once; the destructor
    // still runs, and does so before TearDown.
    Installed() {
      SetBalanceRunLogSink(&BalanceRunLogToRunLog);
      SetBalanceRunLogEnd(&EndBalanceRunLog);
    }
    ~Installed() {
      SetBalanceRunLogSink(nullptr);
      SetBalanceRunLogEnd(nullptr);
      SetRunLogHooks({});
    }
  } installed;
  open();
  InstallFormReportHooks([this]() -> QWidget* { return main.get(); });
  // Previews may already be open, so the test waits for the count to grow and then reads the last
  // one.
  const size_t before = ReportPreviews().size();
  type("1");
  type("24", false);
  auto* proceed = qobject_cast<QAbstractButton*>(FindTemplateControl(form, 5011));
  ASSERT_NE(proceed, nullptr);
  QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier,
                    top()->mapFromGlobal(proceed->mapToGlobal(proceed->rect().center())));
  ASSERT_TRUE(WaitFor([&] { return ReportPreviews().size() > before; }));
  std::string shown;
  for (const std::string& line : ReportPreviews().back()->Doc().m_lines) shown += line + "\n";
  EXPECT_NE(shown.find("Voucher LOST"), std::string::npos) << shown;
  EXPECT_FALSE(IsRunLogOpen());
  // The 5 of the line without voucher is left out of the balance: 100, not 105.
  EXPECT_DOUBLE_EQ(balances()[K("1100")].debit[1], 100);
}

// With the program's run log, the run's log is shown (when it holds
// anything) and closed before 1602 says the run is done; a log with
// nothing in it is dropped without the empty-log notice.
TEST_F(GlRecalcWindowTest, TheRunLogComesBeforeTheDoneMessageAndNeverAsAnEmptyNotice) {
  struct Case {
    const char* name;
    bool lostVoucher;
  };
  // The order matters: both passes share one journal, and the stray line added in the second would
  // spoil the first.
  const Case cases[] = {{"a journal in order", false}, {"a line without its voucher", true}};
  ASSERT_EQ(post(0, "P1", "20260110", {L("1100", "", '0', 100), L("4200", "", '1', 100)}), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.lostVoucher)
      appendRecord(data() + "/GLJNLIT.DBF", {{"VOUCHER", "LOST"}, {"VOUDAT", "20260105"}, {"ACCNUM", "1100"},
                                             {"SIDE", "0"}, {"AMOUNT", "5"}});
    CloseAllTables(&db);
    // The boxes already shown each time the log is shown.
    static std::vector<size_t>* logShown = nullptr;
    std::vector<size_t> shownAt;
    logShown = &shownAt;
    static ScriptedMessages* boxes = nullptr;
    boxes = &messages;
    // Declared after shownAt and so destroyed before it: the hook is gone by the time the vector
    // it writes to ends.
    struct Installed {
      Installed() {
        SetBalanceRunLogSink(&BalanceRunLogToRunLog);
        SetBalanceRunLogEnd(&EndBalanceRunLog);
        SetRunLogHooks({nullptr, [](const std::string&) { logShown->push_back(boxes->boxes.size()); }});
      }
      ~Installed() {
        SetBalanceRunLogSink(nullptr);
        SetBalanceRunLogEnd(nullptr);
        SetRunLogHooks({});
      }
    } installed;
    open();
    type("1");
    type("24", false);
    // Emptied just before the click, so the number the hook notes counts only boxes of this run.
    messages.boxes.clear();
    auto* proceed = qobject_cast<QAbstractButton*>(FindTemplateControl(form, 5011));
    ASSERT_NE(proceed, nullptr);
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier,
                      top()->mapFromGlobal(proceed->mapToGlobal(proceed->rect().center())));
    ASSERT_TRUE(WaitFor([&] { return frame.isNull() || !frame->isVisible(); }, 30));
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgRebuildPurged});
    // A single 0 means the log was shown once, with no box up yet. A 1 would mean that the done
    // message came first.
    EXPECT_EQ(shownAt, c.lostVoucher ? std::vector<size_t>{0} : std::vector<size_t>{});
    EXPECT_FALSE(IsRunLogOpen());
    // Each pass opens a main window of its own.
    main.reset();
  }
}

TEST(GlRecalcContent, EveryNameOfItsScreenResolvesInItsOwnTable) {
  int files = 0;
  for (const char* language : {"THAI", "ENG"}) {
    const auto path = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language / "GLRECALC.SCN";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    ++files;
    for (const NameUse& use : CallbackNames(path)) {
      ScreenCallback f = ResolveCallback(CGLRecalcForm::kCallbacks, use.name);
      EXPECT_NE(f, nullptr) << use.where << " " << use.name;
      EXPECT_FALSE(f != nullptr && IsUnavailableScreenCallback(f)) << use.where << " " << use.name;
    }
  }
  EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace qvtest
