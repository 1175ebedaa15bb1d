// A blank data-entry form printed from its window: the number of copies
// asked first (one when none was kept), the code lines in the company's
// pattern, Cancel printing nothing, and every template loading in both
// languages.
#include "setup/isform_qt.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "report/rwtreport.h"
#include "setup/entryforms.h"
#include "setup/frame_fixture.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "shell/uitext_qt.h"
#include "support/files.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/supervisor.h"
#include "qvtable_scuser.h"

namespace {

// Drives blank entry forms from the main window's menu through to the finished report. The fixture
// logs in, registers the form commands and installs a preview hook that keeps the text of the
// reports handed to it. print() triggers one menu command, lets a script answer the modal box and
// waits until the command's window has gone; the tests then judge the result from printed. That
// list grows through a test, so it is cleared before a further print is checked.
class EntryFormWindowTest : public qvtest::SetupScreenTest {
 protected:
  void SetUp() override {
    qvtest::SetupScreenTest::SetUp();
    ASSERT_EQ(OpenCompanyData(&qv), 0);
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    RegisterEntryFormFrames();
    SetReportPathVariables(install.data(), install.secure());
    // The file is read while the hook runs, so the checks work on text and not on a path. The
    // lambda captures this, so the hook must not outlive the fixture.
    SetReportPreviewHook([this](const RwtPreviewRequest& r) { printed.push_back(qvtest::ReadFile(r.path)); });
    main = qvtest::ShowMainWindow();
  }
  void TearDown() override {
    // main is still null when an ASSERT stops SetUp early; TearDown runs even then.
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    for (unsigned c = kCmdFirstEntryForm; c <= kCmdLastEntryForm; ++c) UnregisterFrameFactory(c);
    SetReportPreviewHook(nullptr);
    SetReportPathVariables("", "");
    ResetUserProfile();
    qvtest::SetupScreenTest::TearDown();
  }
  // Opens the command's window; the sub-screen is answered by step.
  bool print(unsigned command, qvtest::ModalScript::Step step) {
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) return false;
    // The script exists before the trigger, so it can answer a box that opens while trigger() is
    // still running.
    qvtest::ModalScript script({step});
    entry->trigger();
    // Both are needed: the box answered and no child window left. A window that stays open makes
    // this false, and the calling test stops.
    return qvtest::WaitFor([&] { return script.done() && main->mdiClient()->subWindowList().isEmpty(); });
  }

  std::vector<std::string> printed;
  std::unique_ptr<CMainFrame> main;
};

TEST_F(EntryFormWindowTest, TheCopiesAreAskedAndTheCodeLinesShowTheCompanysPattern) {
  std::string offered;
  ASSERT_TRUE(print(45534, [&offered](QWidget* w) {
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    auto* copies = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->NUM1"));
    ASSERT_NE(copies, nullptr);
    offered = Trimmed(copies->GetWindowText());
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
  }));
  EXPECT_EQ(offered, "1");
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_NE(printed[0].find("CHART OF ACCOUNTS ENTRY FORM"), std::string::npos) << printed[0];
  const std::string pattern = WritingPattern(Company().accountPicture);
  // An empty pattern would reduce the search below to a colon and a blank, which unrelated text
  // could satisfy.
  ASSERT_FALSE(pattern.empty());
  EXPECT_NE(printed[0].find(": " + pattern), std::string::npos) << pattern << "\n" << printed[0];
  // Cancel prints nothing.
  printed.clear();
  ASSERT_TRUE(print(45543, [](QWidget* w) {
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    QTest::mouseClick(dlg->ControlAs<QPushButton>(2), Qt::LeftButton);
  }));
  EXPECT_TRUE(printed.empty());
}

TEST_F(EntryFormWindowTest, EveryTemplatePrintsInBothLanguages) {
  for (const char* language : {"ENG", "THAI"}) {
    for (unsigned command = kCmdFirstEntryForm; command <= kCmdLastEntryForm; ++command) {
      const std::string name = std::string(EntryFormTemplate(command)) + ".RWT";
      SCOPED_TRACE(std::string(language) + " " + name);
      const std::string utf8 = qvtest::ReadFile(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/" + name);
      // The source template is UTF-8 and is written in code page 874 under the same name for both
      // languages, so the THAI round replaces the ENG file.
      qvtest::WriteFile(lang.file(name), ToCp874(QString::fromUtf8(utf8.c_str())));
      printed.clear();
      boxes.numbers.clear();
      ASSERT_TRUE(print(command, qvtest::Fill({})));
      EXPECT_TRUE(boxes.numbers.empty());
      EXPECT_EQ(printed.size(), 1u);
    }
  }
}

}  // namespace
