// The system information dialog shows the session as it stands.
#include "setup/sysinfo_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "base/textutil.h"
#include "data/company.h"
#include "engine/date4.h"
#include "setup/frame_fixture.h"
#include "shell/launcher_qt.h"
#include "shell/rights.h"
#include "qvtable_scuser.h"

namespace {

using qvtest::SetupScreenTest;

// Opens the real system information dialog and reads its fields by control number, after setting
// the session state they reflect: user profile, era and working date. Era and profile outlive a
// dialog, so TearDown resets both before the fixture closes down. The command test runs the same
// dialog modally and closes it from a timer.
class SysInfoTest : public SetupScreenTest {
 protected:
  void TearDown() override {
    SetBuddhistEra(0);
    ResetUserProfile();
    SetupScreenTest::TearDown();
  }
  // The profile of a user of level 5 whose rights are checked.
  void loadChief(char secure) {
    DATA4* d = UseSCUSER(qv);
    ASSERT_NE(d, nullptr);
    SCUSER_FLD* f = GetFldSCUSER(qv);
    d4blank(d);
    f4assign(f->rectyp, "U");
    f4assign(f->reccod, "CHIEF");
    f4assignChar(f->authlev, '5');
    f4assignChar(f->secure, secure);
    f4assignChar(f->language, 'E');
    ASSERT_EQ(d4append(d), 0);
    ASSERT_EQ(LoadUserProfile(&qv), 1);
  }
};

TEST_F(SysInfoTest, ShowsTheWorkingDateInTheEraAndTheLevelWithItsCheck) {
  ASSERT_EQ(OpenCompanyData(&qv), 0);
  loadChief('1');
  SetBuddhistEra(1);
  const std::string saved = WorkingDate();
  SetWorkingDate("20140630");
  {
    CSysInfoDlg dialog;
    // The era adds 543 to the year: 2014 is shown as 2557.
    EXPECT_EQ(dialog.Value(7024), "30/06/2557");
    EXPECT_EQ(dialog.Value(7035), "5 (rights checked)");
    EXPECT_EQ(dialog.Value(28433), "CHIEF");
    // The first letter, Y or N for the ledger link, is left open here.
    EXPECT_EQ(dialog.Value(7031).mid(1), ",PERPETUAL");
    EXPECT_EQ(dialog.Value(7021), QString::fromLocal8Bit(is_path));
    EXPECT_EQ(dialog.Value(7026), "Report");
    EXPECT_EQ(dialog.Value(7032).size(), 10) << "the program file's date";
    EXPECT_FALSE(dialog.Value(7020).isEmpty());
  }
  SetBuddhistEra(0);
  ResetUserProfile();
  loadChief('0');
  {
    CSysInfoDlg dialog;
    EXPECT_EQ(dialog.Value(7024), "30/06/2014");
    EXPECT_EQ(dialog.Value(7035), "5 (rights not checked)");
  }
  SetWorkingDate(saved.c_str());
}

TEST_F(SysInfoTest, ItsThreeCommandsRunIt) {
  RegisterSysInfoCommands();
  for (unsigned command : {45437u, 53629u, 53612u}) {
    static bool shown;
    shown = false;
    // RunCommandHandler does not return while the dialog is modal, so the check is queued first
    // and runs in the dialog's own event loop. Whatever modal window is up gets closed, or the
    // call would never come back.
    QTimer::singleShot(0, [] {
      QWidget* w = QApplication::activeModalWidget();
      shown = qobject_cast<CSysInfoDlg*>(w) != nullptr;
      if (w != nullptr) w->close();
    });
    EXPECT_TRUE(RunCommandHandler(command)) << command;
    EXPECT_TRUE(shown) << command;
  }
}

}  // namespace
