// The report name and font windows opened from their menu entries: the name
// typed, trimmed and cleared again; the font sizes restored to the
// defaults, applied to the user himself (program and user record) and to
// every user whose sizes are not set, with the number changed told.
#include "setup/usersettings_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "engine/date4.h"
#include "forms/fieldedit_qt.h"
#include "report/outputname.h"
#include "report/rwtreport.h"
#include "setup/fonts.h"
#include "setup/fonts_qt.h"
#include "setup/frame_fixture.h"
#include "setup/users.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/programfonts_qt.h"
#include "shell/workingdate.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/supervisor.h"
#include "qvtable_scuser.h"

namespace {

class UserSettingWindowTest : public qvtest::SetupScreenTest {
 protected:
  void SetUp() override {
    qvtest::SetupScreenTest::SetUp();
    ASSERT_EQ(OpenCompanyData(&qv), 0);
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    SetAuthorizingUser(CurrentUser().userId);
    RegisterUserSettingFrames();
    keptDate = WorkingDate();
    SetOutputFileOverride(nullptr);
    keptFonts = ProgramFontChoices();
    main = qvtest::ShowMainWindow();
  }
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    UnregisterFrameFactory(kCmdSetReportName);
    UnregisterFrameFactory(kCmdAdjustFonts);
    UnregisterFrameFactory(kCmdWorkingDateMenu);
    SetWorkingDate(keptDate.c_str());
    SetOutputFileOverride(nullptr);
    ProgramFontChoices() = keptFonts;
    // Adjust Fonts makes the program's fonts, which the grids and the small
    // dialogs of every later test would take: back to none made.
    SetProgramFontSources(nullptr, nullptr);
    ResetUserProfile();
    qvtest::SetupScreenTest::TearDown();
  }

  // Opens the window from its menu entry and does what the user does in its
  // sub-screen; true when the window has closed again.
  bool openAndDo(unsigned command, std::function<void(CDataDlg&)> user) {
    return openAndAnswer(command, [user](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      user(*dlg);
    });
  }
  bool openAndAnswer(unsigned command, qvtest::ModalScript::Step step) {
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) return false;
    qvtest::ModalScript script({step});
    entry->trigger();
    return qvtest::WaitFor([&] { return script.done() && main->mdiClient()->subWindowList().isEmpty(); });
  }
  static CFieldEdit* edit(CDataDlg& dlg, const char* name) {
    return dlg.findChild<CFieldEdit*>(QLatin1String(name));
  }
  static std::string shown(CDataDlg& dlg, const char* name) {
    CFieldEdit* e = edit(dlg, name);
    return e == nullptr ? "<none>" : Trimmed(e->GetWindowText());
  }
  static void click(CDataDlg& dlg, int id) {
    QTest::mouseClick(dlg.ControlAs<QPushButton>(id), Qt::LeftButton);
    QTest::qWait(30);
  }
  // The font digits kept in a user's record.
  std::pair<int, int> digitsOf(const char* id) {
    DATA4* users = SelectSCUSER1(qv);
    std::string key = std::string("U") + id;
    key.resize(9, ' ');
    if (users == nullptr || d4seek(users, key.c_str()) != 0) return {-1, -1};
    int menu = 0, data = 0;
    FIELD4* f = d4field(users, "LASREPORT");
    ReadUserFontDigits(std::string(f4ptr(f), static_cast<size_t>(f4len(f))), &menu, &data);
    return {menu, data};
  }

  std::unique_ptr<CMainFrame> main;
  FontChoices keptFonts;
  std::string keptDate;
};

TEST_F(UserSettingWindowTest, TheReportNameIsTrimmedShownAgainAndClearedByABlank) {
  ASSERT_TRUE(openAndAnswer(kCmdSetReportName, qvtest::Fill({{"ISFLD->TXTA", "  month.txt  "}})));
  EXPECT_EQ(OutputFileOverride(), "month.txt");
  std::string offered;
  ASSERT_TRUE(openAndDo(kCmdSetReportName, [&](CDataDlg& dlg) {
    offered = shown(dlg, "ISFLD->TXTA");
    click(dlg, 2);
  }));
  EXPECT_EQ(offered, "month.txt");
  EXPECT_EQ(OutputFileOverride(), "month.txt");  // Cancel keeps it
  ASSERT_TRUE(openAndAnswer(kCmdSetReportName, qvtest::Fill({{"ISFLD->TXTA", " "}})));
  EXPECT_EQ(OutputFileOverride(), "");
  // Reports use their own names again.
  EXPECT_NE(MakeOutputPath("GLACC.TXT", "GLACC").find("GLACC"), std::string::npos);
}

TEST_F(UserSettingWindowTest, FontsRestoredAppliedToTheUserAndToEveryUserNotSet) {
  // A second user, no sizes set.
  ASSERT_NE(UseSCUSER(qv), nullptr);
  d4blank(qv.SCUSER_data);
  f4assign(GetFldSCUSER(qv)->reccod, "CLERK");
  f4assignChar(GetFldSCUSER(qv)->authlev, '2');
  f4assignChar(GetFldSCUSER(qv)->secure, '1');
  ASSERT_EQ(AppendSecurityRecord(qv, kUserRecord, "clerk77"), 0);
  ProgramFontChoices() = {7, 4};
  std::string menuCaption, menuShown, dataShown, menuDefault, dataDefault;
  std::vector<int> told;
  ASSERT_TRUE(openAndDo(kCmdAdjustFonts, [&](CDataDlg& dlg) {
    auto* caption = dlg.findChild<QLabel*>(QStringLiteral("ISFLD->FONTCAP1"));
    menuCaption = caption != nullptr ? caption->text().toStdString() : "<none>";
    menuShown = shown(dlg, "ISFLD->FONTMENU");
    dataShown = shown(dlg, "ISFLD->FONTDATA");
    click(dlg, 7036);
    menuDefault = shown(dlg, "ISFLD->FONTMENU");
    dataDefault = shown(dlg, "ISFLD->FONTDATA");
    // The user's own sizes: the program's fonts and his record.
    QTest::mouseClick(edit(dlg, "ISFLD->FONTMENU"), Qt::LeftButton);
    edit(dlg, "ISFLD->FONTMENU")->selectAll();
    QTest::keyClicks(edit(dlg, "ISFLD->FONTMENU"), QStringLiteral("6"));
    QTest::keyClick(edit(dlg, "ISFLD->FONTMENU"), Qt::Key_Tab);
    edit(dlg, "ISFLD->FONTDATA")->selectAll();
    QTest::keyClicks(edit(dlg, "ISFLD->FONTDATA"), QStringLiteral("2"));
    QTest::keyClick(edit(dlg, "ISFLD->FONTDATA"), Qt::Key_Tab);
    click(dlg, 7037);
    boxes.numbers.clear();
    click(dlg, 7038);
    told = boxes.numbers;
    click(dlg, 2);
  }));
  EXPECT_EQ(QString::fromStdString(menuCaption), ResourceString(47006).trimmed());
  EXPECT_EQ(menuShown, "7");
  EXPECT_EQ(dataShown, "4");
  EXPECT_EQ(menuDefault, "4");
  EXPECT_EQ(dataDefault, FontSmallScreen() ? "1" : "3");
  EXPECT_EQ(ProgramFontChoices().menu, 6);
  EXPECT_EQ(ProgramFontChoices().data, 2);
  EXPECT_EQ(ProgramMenuFont().pointSize(), 11);
  EXPECT_EQ(digitsOf("ADMIN"), std::make_pair(6, 2));
  // Every user not set: the second user only, and the count is told.
  EXPECT_EQ(told, std::vector<int>{kMsgFontsApplied});
  EXPECT_EQ(digitsOf("CLERK"), std::make_pair(6, 2));
}

TEST_F(UserSettingWindowTest, AWorkingDateOutsideThePeriodsIsRefusedAndSaysWhyOnceARun) {
  MarkWorkingDateAccepted(false);
  char first[9] = {}, last[9] = {};
  ASSERT_EQ(GetPeriodDates(1, first, nullptr), 0);
  ASSERT_EQ(GetPeriodDates(24, nullptr, last), 0);
  char outside[9] = {}, inside[9] = {};
  date4assign(outside, date4long(last) + 1);
  date4assign(inside, date4long(first) + 3);
  // Day, month and the year's last two digits in the company's era.
  auto typed = [](const char* date) {
    const int year = std::stoi(std::string(date, 4)) + (IsBuddhistEra() ? 543 : 0);
    return std::string(date + 6, 2) + std::string(date + 4, 2) + std::to_string(year).substr(2);
  };
  std::vector<std::vector<int>> told;
  std::string offered;
  // Shift+F3, as the main window gets it: the window of the set-up opens.
  qvtest::ModalScript script({[&](QWidget* w) {
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    offered = shown(*dlg, "ISFLD->ASDATE");
    for (const char* date : {outside, outside, inside}) {
      boxes.numbers.clear();
      CFieldEdit* e = edit(*dlg, "ISFLD->ASDATE");
      e->setFocus();
      e->selectAll();
      QTest::keyClick(e, Qt::Key_Home);
      QTest::keyClicks(e, QString::fromStdString(typed(date)));
      click(*dlg, 1);
      told.push_back(boxes.numbers);
    }
  }});
  main->OnCommand(kCommandWorkingDate);
  ASSERT_TRUE(qvtest::WaitFor([&] { return script.done() && main->mdiClient()->subWindowList().isEmpty(); }));
  ASSERT_EQ(told.size(), 3u);
  // Until a date is accepted every refusal also says why (71).
  EXPECT_EQ(told[0], (std::vector<int>{71, kMsgDateOutsidePeriods}));
  EXPECT_EQ(told[1], (std::vector<int>{71, kMsgDateOutsidePeriods}));
  EXPECT_TRUE(told[2].empty());
  EXPECT_EQ(std::string(WorkingDate(), 8), std::string(inside, 8));
  EXPECT_TRUE(WorkingDateAcceptedOnce());
  // Afterwards the range alone; Cancel keeps the date.
  std::vector<int> later;
  qvtest::ModalScript again({[&](QWidget* w) {
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    boxes.numbers.clear();
    CFieldEdit* e = edit(*dlg, "ISFLD->ASDATE");
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Home);
    QTest::keyClicks(e, QString::fromStdString(typed(outside)));
    click(*dlg, 1);
    later = boxes.numbers;
    click(*dlg, 2);
  }});
  main->OnCommand(kCommandWorkingDate);
  ASSERT_TRUE(qvtest::WaitFor([&] { return again.done() && main->mdiClient()->subWindowList().isEmpty(); }));
  EXPECT_EQ(later, std::vector<int>{kMsgDateOutsidePeriods});
  EXPECT_EQ(std::string(WorkingDate(), 8), std::string(inside, 8));
}

// Enter in the date field accepts the date typed, as OK does; a date the
// periods refuse keeps the window open on the field.
TEST_F(UserSettingWindowTest, EnterInTheWorkingDateFieldAcceptsIt) {
  MarkWorkingDateAccepted(true);
  char first[9] = {}, last[9] = {};
  ASSERT_EQ(GetPeriodDates(1, first, nullptr), 0);
  ASSERT_EQ(GetPeriodDates(24, nullptr, last), 0);
  char outside[9] = {}, inside[9] = {};
  date4assign(outside, date4long(last) + 1);
  date4assign(inside, date4long(first) + 5);
  auto typed = [](const char* date) {
    const int year = std::stoi(std::string(date, 4)) + (IsBuddhistEra() ? 543 : 0);
    return std::string(date + 6, 2) + std::string(date + 4, 2) + std::to_string(year).substr(2);
  };
  std::vector<std::vector<int>> told;
  std::vector<bool> openAfter;
  qvtest::ModalScript script({[&](QWidget* w) {
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    for (const char* date : {outside, inside}) {
      boxes.numbers.clear();
      CFieldEdit* e = edit(*dlg, "ISFLD->ASDATE");
      ASSERT_NE(e, nullptr);
      e->setFocus();
      QTest::keyClick(e, Qt::Key_Home);
      QTest::keyClicks(e, QString::fromStdString(typed(date)));
      QTest::keyClick(e, Qt::Key_Return);
      QTest::qWait(30);
      told.push_back(boxes.numbers);
      openAfter.push_back(dlg->isVisible() && e->hasFocus());
      if (!dlg->isVisible()) break;
    }
    if (dlg->isVisible()) click(*dlg, 2);  // still open: given up with Cancel
  }});
  QAction* entry = FindMenuCommand(main->menuBar(), kCommandWorkingDate);
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  ASSERT_TRUE(qvtest::WaitFor([&] { return script.done() && main->mdiClient()->subWindowList().isEmpty(); }));
  EXPECT_EQ(told, (std::vector<std::vector<int>>{{kMsgDateOutsidePeriods}, {}}));
  EXPECT_EQ(openAfter, (std::vector<bool>{true, false}));
  EXPECT_EQ(std::string(WorkingDate(), 8), std::string(inside, 8));
}

}  // namespace
