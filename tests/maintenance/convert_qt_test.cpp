// The 1.0 data conversion as the company list starts it: YES typed in its
// question converts the company; Cancel leaves it as it was.
#include "maintenance/convert_qt.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "data/company.h"
#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "maintenance/convert10.h"
#include "payables/ap_fixture.h"
#include "qvtable_isfld.h"
#include "shell/mainframe_qt.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

// Runs ConvertData10To15 under a real main window, with a timer playing the user in the modal
// question. SetUp leaves two GLJNL records in status P, and statuses() reads them back as a string
// such as "PP". answer() has to be called before the conversion, because the modal dialog keeps
// the test body waiting until the timer presses a button.
class Convert10WindowTest : public ApFixture {
 public:
  void SetUp() override {
    app();
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/ISYES.G", program + "/THAI/ISYES.G",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_NE(UseISFLD(db), nullptr);
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {{"METHOD", "N"}});
    CloseAllTables(&db);
    appendRecord(data() + "/GLJNL.DBF", {{"JNLTYP", "01"}, {"VOUCHER", "PV0000001"}, {"TRNSTAT", "P"}});
    appendRecord(data() + "/GLJNL.DBF", {{"JNLTYP", "03"}, {"VOUCHER", "JV0000001"}, {"TRNSTAT", "P"}});
    SetAuditMode(true);
  }
  void TearDown() override {
    // The window goes first, while the fixture it was opened over still stands.
    main.reset();
    SetAuditMode(false);
    ApFixture::TearDown();
  }
  std::string statuses() {
    Writer w;
    DATA4* d = w.open(data() + "/GLJNL.DBF");
    std::string out;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) out += f4str(d4field(d, "TRNSTAT"))[0];
    return out;
  }
  // Answers the YES question: the text typed, then the button pressed.
  void answer(const char* typed, int button) {
    QTimer::singleShot(50, [this, typed, button] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      // The question may not be up after 50 ms, so the timer is armed again and tries once more.
      // The pointer typed is kept across these tries, which suits the string literals passed here
      // but not a temporary string.
      if (dlg == nullptr) return answer(typed, button);
      EXPECT_FALSE(dlg->windowTitle().isEmpty());
      if (auto* edit = dlg->findChild<CFieldEdit*>()) {
        edit->setFocus();
        QTest::keyClicks(edit, typed);
      }
      // Button 1 accepts and button 2 cancels, as the cases below use them.
      if (auto* b = dlg->ControlAs<QPushButton>(button)) QTest::mouseClick(b, Qt::LeftButton);
    });
  }
  std::unique_ptr<CMainFrame> main;
};

TEST_F(Convert10WindowTest, YesConvertsAndCancelChangesNothing) {
  const struct {
    const char* name;
    const char* typed;
    int button;
    int rc;
    const char* after;
  } cases[] = {{"Cancel", "", 2, -1, "PP"}, {"YES typed", "yes", 1, 0, "UU"}};
  main = ShowMainWindow();
  // Cancel has to run first: it leaves "PP" for the second case, whereas a conversion turns the
  // records to U. The second case also shows that lower-case "yes" is accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.boxes.clear();
    answer(c.typed, c.button);
    EXPECT_EQ(ConvertData10To15(data()), c.rc) << ::testing::PrintToString(messages.numbers());
    EXPECT_EQ(statuses(), c.after);
  }
  // The boxes are cleared at the start of each pass, so this sees the messages of the last one,
  // the conversion that went through.
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgConverted10Done});
}

}  // namespace
}  // namespace qvtest
