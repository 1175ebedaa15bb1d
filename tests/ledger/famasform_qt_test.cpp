// The fixed assets window opened from the main window's menu and driven by
// clicks and keys: a new asset (salvage 1.00 and the working date offered,
// the purchase date moving the start), an edit of its cost, a sale, a code
// change that keeps the remarks, and the recalculation of every asset.
#include "ledger/famasform_qt.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "forms/subscreen_qt.h"
#include "ledger_fixture.h"
#include "qvtable_famas.h"
#include "qvtable_scuser.h"
#include "shell/mainframe_qt.h"
#include "shell/pagetab_qt.h"
#include "shell/resources_qt.h"
#include "shell/uitext_qt.h"
#include "shell/rights.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/qt_app.h"
#include "support/supervisor.h"

namespace qvtest {
namespace {

// Fixture that drives the window through a real main window: open() brings the frame up, then
// click(), type() and save() act on it as a user would. Results are read back two ways, from the
// form's controls and, through stored() and voucherDebit(), from the tables on disk, so an
// expectation can tell what is displayed from what was saved.
class FixedAssetWindowTest : public LedgerFixture {
 public:
  // The order matters: the Qt application must exist before any widget, and the tables are filled
  // before OpenCompanyData opens the company on them.
  void SetUp() override {
    app();
    LedgerFixture::SetUp();
    // The Thai screens as the installer leaves them, in code page 874.
    for (const char* name : {"FAMAS.SCN", "FAMAS_PG1.SCN", "FAMAS_PG2.SCN", "FASOLD.G", "GISFIXFA.G"}) {
      // Binary mode on both sides keeps the line ends as they are; only the encoding changes.
      std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/THAI/" + name, std::ios::binary);
      const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream(program + "/THAI/" + name, std::ios::binary) << ToCp874(QString::fromUtf8(utf8.c_str()));
    }
    // A blank ISFLD record; the code change dialog's entry field, ISFLD->FASCOD2, belongs to this
    // table.
    appendRecord(program + "/ISFLD.DBF", {});
    // Account set OF: depreciation is debited to 5100 and credited to 1300.
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "F"}, {"ACCCOD", "OF"}, {"ACCDES", "Office"},
                                         {"ACCNUM02", "5100"}, {"ACCNUM03", "1300"}});
    {
      // The inner block ends this writer before the company is opened on the same table.
      Writer w;
      DATA4* d = w.open(data() + "/ISINFO.DBF");
      d4top(d);
      f4assign(d4field(d, "FADPRJNL"), "09");
      f4assign(d4field(d, "FADPRMONLY"), "Y");
      f4assign(d4field(d, "FADPRAUTO"), "Y");
      f4assign(d4field(d, "FAPICT"), "!!!!!!!!!!");
      d4write(d, d4recNo(d), 1);
    }
    ASSERT_EQ(OpenCompanyData(&db), 0);
    SetWorkingDate("20260415");
    // The callback table is shared by the process, so the one in force is kept for TearDown to put
    // back.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks, kSharedListCallbacks});
    RegisterFixedAssetFrame();
  }
  // The window goes first, while the profile, the callbacks and the open tables it works with are
  // still there.
  void TearDown() override {
    main.reset();
    ResetUserProfile();
    SetScreenCallbackTable(previous_);
    LedgerFixture::TearDown();
  }

  // Leaves main, frame and form set for the other helpers, so a test calls it first. The events
  // are run before the active subwindow is asked for, and a form that loaded with warnings fails
  // here with the first of them.
  void open() {
    AddAndLogInSupervisor();
    main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), kCmdFixedAssets);
    ASSERT_NE(action, nullptr);
    action->trigger();
    QCoreApplication::processEvents();
    frame = qobject_cast<CFamasFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    form = frame->Form();
    ASSERT_TRUE(form->warnings.empty()) << form->warnings[0];
  }
  void click(int command) {
    QToolButton* b = frame->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr) << command;
    QTest::mouseClick(b, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  // Null when the form has no such field. A name may carry its table, as in "ISACC->ACCDES".
  QWidget* control(const char* name) {
    FieldDesc* d = form->FindField(name);
    return d != nullptr ? d->control : nullptr;
  }
  // Reads line edits only: a label or an unknown name gives an empty string. textOf() also reads
  // labels.
  QString shown(const char* name) {
    auto* edit = qobject_cast<QLineEdit*>(control(name));
    return edit != nullptr ? edit->text().trimmed() : QString();
  }
  QString textOf(const char* name) {
    QWidget* w = control(name);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().trimmed();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text().trimmed();
    return QString();
  }
  void type(const char* name, const char* text) {
    QWidget* e = control(name);
    ASSERT_NE(e, nullptr) << name;
    QTest::mouseClick(e, Qt::LeftButton);
    e->setFocus();
    QCoreApplication::processEvents();
    // The field's text selected and typed over; a date is typed over in place.
    if (auto* edit = qobject_cast<CFieldEdit*>(e)) edit->selectAll();
    // Six characters for a date field are day, month and two-digit Buddhist year: "010169" is 1
    // January 2569, stored as 20260101. Home puts the cursor on the first digit, so that the
    // typing runs over the whole date.
    if (std::strlen(text) == 6 && form->FindField(name)->type == 'D') QTest::keyClick(e, Qt::Key_Home);
    QTest::keyClicks(e, QString::fromLatin1(text));
    // Return ends the entry; several rounds of events let the work it sets off, such as the start
    // date following the purchase date, finish before the next field.
    QTest::keyClick(e, Qt::Key_Return);
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  // The key goes to the main window's QWindow, not to a chosen widget, so Qt delivers it as a key
  // press from the platform.
  void save() {
    QTest::keyClick(main->windowHandle(), Qt::Key_F9);
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  // The stored asset (through an engine of its own).
  std::string stored(const char* code, const char* name) {
    Writer w;
    DATA4* d = w.open(data() + "/FAMAS.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "FASCOD"))) == PadText(code, 15))
        return f4str(d4field(d, name));
    return "<none>";
  }
  double storedAmount(const char* code, const char* name) { return std::atof(stored(code, name).c_str()); }
  // The amount of the expense line of a period voucher.
  double voucherDebit(const char* number) {
    double sum = 0;
    // Side '0' is the debit. A voucher without lines sums to 0.
    for (const auto& l : linesOf(number))
      if (l.side == '0') sum += l.amount;
    return sum;
  }
  // Adds FA-001: (12,001 - 1) over 5 years is 2,400.00 a year. The rate and the salvage are not
  // typed; the form supplies them. Mode 1 is adding, and mode 0 after the save shows that it was
  // accepted.
  void addAsset() {
    click(kCmdAdd);
    ASSERT_EQ(form->GetMode(), 1);
    type("FASCOD", "FA-001");
    type("ACCCOD", "OF");
    type("PURDAT", "010169");
    type("COSVAL", "12001");
    type("METHOD", "1");
    type("LIFE", "5");
    save();
    ASSERT_EQ(form->GetMode(), 0) << ::testing::PrintToString(messages.numbers());
  }

  std::unique_ptr<CMainFrame> main;
  // Becomes null by itself when the frame is destroyed.
  QPointer<CFamasFrame> frame;
  CFamasForm* form = nullptr;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(FixedAssetWindowTest, ANewAssetIsDepreciatedAndPosted) {
  open();
  click(kCmdAdd);
  // What a new asset starts with.
  EXPECT_EQ(shown("SALVAG"), "1.00");
  // Read from the form's record buffer, since nothing is saved yet.
  EXPECT_EQ(std::string(f4str(GetFldFAMAS(form->formDb)->purdat)), "20260415");
  click(kCmdCancel);
  addAsset();
  EXPECT_EQ(stored("FA-001", "STRDAT"), "20260101");  // moved with the purchase date
  EXPECT_DOUBLE_EQ(storedAmount("FA-001", "SALVAG"), 1.0);
  // 100 / 5 years, worked out from the life.
  EXPECT_DOUBLE_EQ(storedAmount("FA-001", "RATE"), 20.0);
  // January has 31 of 365 days: 31 * 2,400 / 365 = 203.84. December takes what the eleven rounded
  // months leave, 2,400.00 - 2,196.19 = 203.81.
  EXPECT_DOUBLE_EQ(storedAmount("FA-001", "DEPR1"), 203.84);
  EXPECT_DOUBLE_EQ(storedAmount("FA-001", "DEPR12"), 203.81);
  EXPECT_DOUBLE_EQ(voucherDebit("FA26010001"), 203.84);
  // The asset's pages, and the account set's name beside its code.
  auto* tabs = form->findChild<CPageTabCtrl*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->GetItemCount(), 2);
  EXPECT_EQ(textOf("ISACC->ACCDES"), "Office");
  // The period amounts are on the second page, the cost on the first.
  EXPECT_TRUE(tabs->GetPage(1)->isAncestorOf(control("DEPR1")));
  EXPECT_TRUE(tabs->GetPage(0)->isAncestorOf(control("COSVAL")));
  // A picture of the window for the documentation, when asked for.
  if (const char* keep = std::getenv("QV_FAMAS_GRAB")) {
    frame->resize(1000, 720);
    QCoreApplication::processEvents();
    frame->grab().save(QString::fromLocal8Bit(keep));
  }
}

// One asset goes through all the steps, so each part starts from what the part before it stored.
TEST_F(FixedAssetWindowTest, AnEditASaleAndACodeChangeKeepTheVouchersAndRemarks) {
  open();
  addAsset();
  // Edit: the cost doubles, the vouchers follow.
  click(kCmdEdit);
  ASSERT_EQ(form->GetMode(), 2);
  // 24,000 at 20 % is 4,800.00 a year, and 31 / 365 of it is 407.67.
  type("COSVAL", "24001");
  save();
  ASSERT_EQ(form->GetMode(), 0);
  EXPECT_DOUBLE_EQ(storedAmount("FA-001", "DEPR1"), 407.67);
  EXPECT_DOUBLE_EQ(voucherDebit("FA26010001"), 407.67);

  // Sale on 16 May: nothing after the sale is left on the vouchers.
  {
    // The script must stand ready before the click, because the dialog it fills is modal. 160569
    // is 16 May 2569, that is 2026.
    ModalScript script({Fill({{"SALDAT", "160569"}, {"SALAMT", "20000"}})});
    click(kCmdSellAsset);
    ASSERT_TRUE(WaitFor([&] { return script.done(); }));
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(stored("FA-001", "SALDAT"), "20260516");
  EXPECT_DOUBLE_EQ(storedAmount("FA-001", "DEPR6"), 0);
  // FA-001 is the sole asset, so its June voucher must end with no lines at all.
  EXPECT_TRUE(linesOf("FA26060001").empty());
  EXPECT_DOUBLE_EQ(voucherDebit("FA26040001"), storedAmount("FA-001", "DEPR4"));

  // A remark of the asset, then the code change: the remark follows.
  appendRecord(data() + "/ARTRNRM.DBF", {{"DOCNUM", "FA-001"}, {"KEYTAIL", "   @1"}, {"REMARK", "Head office"}});
  {
    ModalScript script({Fill({{"ISFLD->FASCOD2", "FA-100"}})});
    // Earlier messages are dropped so that a failure prints those of the code change alone.
    messages.boxes.clear();
    click(kCmdAssetChangeCode);
    ASSERT_TRUE(WaitFor([&] { return script.done(); })) << ::testing::PrintToString(messages.numbers());
    QCoreApplication::processEvents();
  }
  // The sale date found under the new code shows that the asset's data moved along, and the old
  // code must be gone.
  EXPECT_EQ(stored("FA-100", "SALDAT"), "20260516");
  EXPECT_EQ(stored("FA-001", "SALDAT"), "<none>");
  Writer w;
  DATA4* r = w.open(data() + "/ARTRNRM.DBF");
  ASSERT_EQ(d4top(r), 0);
  // DOCNUM is 12 characters wide, not 15 like FASCOD.
  EXPECT_EQ(std::string(f4str(d4field(r, "DOCNUM"))), PadText("FA-100", 12));
  EXPECT_EQ(std::string(f4str(d4field(r, "REMARK"))).substr(0, 11), "Head office");
}

TEST_F(FixedAssetWindowTest, RecalculatingEveryAssetEndsWithItsNotice) {
  open();
  addAsset();
  // The stored amounts made wrong behind the window's back.
  {
    Writer w;
    DATA4* d = w.open(data() + "/FAMAS.DBF");
    d4top(d);
    // January becomes 1.00 instead of 203.84 while its voucher stays as posted, so the
    // recalculation has something to mend.
    f4assignDouble(d4field(d, "DEPR1"), 1);
    d4write(d, d4recNo(d), 1);
  }
  messages.boxes.clear();
  messages.answers = {kButtonOk};
  click(kCmdRecalcAssets);
  // The question comes first and the notice last; the second box therefore marks the end of the
  // work, and the tables can be read.
  ASSERT_TRUE(WaitFor([&] { return messages.boxes.size() >= 2; }));
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgRepostAssetsQuestion, kMsgAssetsRecalculated}));
  EXPECT_DOUBLE_EQ(storedAmount("FA-001", "DEPR1"), 203.84);
  EXPECT_DOUBLE_EQ(voucherDebit("FA26010001"), 203.84);
}

}  // namespace
}  // namespace qvtest
