// The company list driven from its menu entry in the main window: a new
// company on a folder that holds one already (YES asked, the data used), a
// new folder cut to eight characters and filled by copying the demo, a
// folder name refused, and the delete rules.
#include "setup/iscomp_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "setup/companycreate.h"
#include "setup/frame_fixture.h"
#include "shell/companysel.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/supervisor.h"
#include "qvtable_scuser.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kCmdCompanies = 45386;

// Picks the first company offered.
class FirstCompany : public CompanyChooser {
 public:
  int choose(const std::vector<CompanyEntry>& companies) override { return companies.empty() ? -1 : 0; }
};

struct Company {
  std::string name, code, folder, deletable;
};

class CompanyListTest : public qvtest::SetupScreenTest {
 protected:
  void SetUp() override {
    qvtest::SetupScreenTest::SetUp();
    ASSERT_EQ(OpenCompanyData(&qv), 0);
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    // The supervisor himself authorises what his level allows.
    SetAuthorizingUser(CurrentUser().userId);
    RegisterCompanyListFrame();
    SetCompanyChooser(&chooser);
    main = qvtest::ShowMainWindow();
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(kCmdCompanies));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    Settle();
    frame = dynamic_cast<CIscompFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    form = frame->CompanyForm();
    form->UpdateToolbar();
    boxes.numbers.clear();
  }
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    SetCompanyChooser(nullptr);
    UnregisterFrameFactory(kCmdCompanies);
    ResetUserProfile();
    qvtest::SetupScreenTest::TearDown();
  }

  CGridCtrl* grid() const { return firstGrid(form); }

  // SCCOMP as stored.
  std::vector<Company> companies() const {
    std::vector<Company> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.secure() + "/SCCOMP").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d))
          out.push_back({TrimmedRight(f4str(d4field(d, "COMPNAM"))), TrimmedRight(f4str(d4field(d, "COMPCOD"))),
                         TrimmedRight(f4str(d4field(d, "DATAPATH"))), TrimmedRight(f4str(d4field(d, "DELFLG")))});
    code4initUndo(&cb);
    return out;
  }
  const Company* find(const std::string& name) const {
    static std::vector<Company> list;
    list = companies();
    auto it = std::find_if(list.begin(), list.end(), [&](const Company& c) { return c.name == name; });
    return it == list.end() ? nullptr : &*it;
  }
  // A copy of the installed company in a folder of the program folder.
  std::string copyOfCompany(const std::string& name) const {
    const std::string to = install.program() + "/" + name;
    fs::create_directory(to);
    for (const auto& e : fs::directory_iterator(install.data()))
      if (e.is_regular_file()) fs::copy_file(e.path(), to + "/" + e.path().filename().string());
    return to;
  }
  // Types the cells of a new row from the name on; the folder's Tab runs
  // the folder step, answered by the script.
  void typeNewRow(const std::vector<const char*>& cells) {
    form->RunCommand(kCmdAdd);
    Settle();
    CGridCtrl* g = grid();
    for (const char* text : cells) {
      ASSERT_NE(g->EditorWindow(), nullptr) << text;
      QTest::keyClicks(g->EditorWindow(), QString::fromLatin1(text));
      QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
      Settle();
    }
  }
  void save() {
    // Back in the main window once the boxes have gone.
    QApplication::setActiveWindow(main.get());
    Settle();
    if (CGridCtrl* g = grid(); g->EditorWindow() != nullptr) {
      g->EditorWindow()->setFocus();
      QTest::keyClick(g->EditorWindow(), Qt::Key_F9);
    } else {
      form->RunCommand(kCmdSave);
    }
    Settle();
  }
  bool told(int number) const {
    return std::find(boxes.numbers.begin(), boxes.numbers.end(), number) != boxes.numbers.end();
  }
  bool focusCompany(const std::string& name) {
    CGridCtrl* g = grid();
    for (int row = g->GetFixedRowCount(); row < g->GetRowCount(); ++row)
      for (int col = 0; col < g->GetColumnCount(); ++col)
        if (TrimmedRight(g->GetItemText(row, col)) == name) {
          g->SetFocusCell(row, col);
          g->SetSelectedRange(row, 0, row, g->GetColumnCount() - 1);
          g->setFocus();
          Settle();
          return true;
        }
    return false;
  }

  FirstCompany chooser;
  std::unique_ptr<CMainFrame> main;
  CIscompFrame* frame = nullptr;
  CIscompForm* form = nullptr;
};

TEST_F(CompanyListTest, AFolderHoldingACompanyIsTakenAfterYes) {
  const std::string folder = copyOfCompany("OLDCO");
  const size_t before = companies().size();
  qvtest::ModalScript script({qvtest::Fill({{"ISFLD->YESBUF", "yes"}})});
  typeNewRow({"Old Company", "", "OLDCO"});
  EXPECT_TRUE(qvtest::WaitFor([&] { return script.done(); }));
  save();
  EXPECT_EQ(script.seen, std::vector<std::string>{"CDataDlg"}) << "the warning only, no source asked";
  EXPECT_TRUE(told(kMsgCompanyCreated));
  const Company* added = find("Old Company");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(companies().size(), before + 1);
  EXPECT_EQ(added->folder, folder);
  EXPECT_EQ(added->code, "OLDCO");
  EXPECT_EQ(added->deletable, "Y");
  EXPECT_EQ(std::string(is_path), folder) << "the program goes on with the new company";
}

TEST_F(CompanyListTest, ANewFolderIsCutToEightAndFilledByACopy) {
  // The second source: a copy of a listed company (the demo).
  qvtest::ModalScript script({qvtest::Fill({{"ISFLD->GENDATA1", "2"}})});
  typeNewRow({"Copied Company", "", "NEWCOMPANY1"});
  EXPECT_TRUE(qvtest::WaitFor([&] { return script.done(); }));
  save();
  const std::string folder = install.program() + "/NEWCOMPA";
  EXPECT_TRUE(told(kMsgCopyDone));
  EXPECT_TRUE(fs::exists(folder + "/ISINFO.DBF") || fs::exists(folder + "/isinfo.dbf"));
  const Company* added = find("Copied Company");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->folder, folder);
  EXPECT_EQ(added->code, "NEWCOMPA");
  EXPECT_EQ(std::string(is_path), folder);
}

TEST_F(CompanyListTest, AFolderNameWithABlankIsRefusedAndNothingMade) {
  const size_t before = companies().size();
  typeNewRow({"Bad Company", "", "BAD NAME"});
  EXPECT_TRUE(told(kMsgBadFolderName));
  EXPECT_FALSE(fs::exists(install.program() + "/BAD NAME"));
  EXPECT_FALSE(fs::exists(install.program() + "/BAD"));
  form->RunCommand(kCmdCancel);
  Settle();
  EXPECT_EQ(companies().size(), before);
}

TEST_F(CompanyListTest, DeleteKeepsACompanyMarkedNAndTheFolderOfAnother) {
  // The demonstration company may not be deleted.
  const std::string demo = companies().front().name;
  ASSERT_TRUE(focusCompany(demo));
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_NE(find(demo), nullptr);
  // Another one goes from the list; its folder stays.
  const std::string folder = copyOfCompany("GONE");
  install.append("../SECURE/SCCOMP", {{"COMPNAM", "Gone Company"}, {"COMPCOD", "GONE"}, {"DATAPATH", folder},
                                      {"DELFLG", "Y"}});
  form->ReloadGrid(0, 1);
  Settle();
  ASSERT_TRUE(focusCompany("Gone Company"));
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_EQ(find("Gone Company"), nullptr);
  EXPECT_TRUE(fs::exists(folder + "/ISINFO.DBF") || fs::exists(folder + "/isinfo.dbf"));
}

// "Convert data v.1.0 to v.1.5" is offered only in browse mode while the
// installation runs in audit mode.
TEST_F(CompanyListTest, TheOldVersionConversionOnlyInBrowseWhileAuditing) {
  const bool auditing = AuditMode();
  struct Case {
    bool audit, adding, offered;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.audit) + std::to_string(c.adding));
    SetAuditMode(c.audit);
    if (c.adding) {
      form->RunCommand(kCmdAdd);
      Settle();
    }
    form->UpdateToolbar();
    QToolButton* button = frame->ToolBar()->Button(kCmdConvertVersion10);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isEnabled(), c.offered);
    if (c.adding) {
      form->RunCommand(kCmdCancel);
      Settle();
    }
  }
  SetAuditMode(auditing);
}

// Every column of the list shows its whole heading, and the columns fit
// the window as it opens.
TEST_F(CompanyListTest, TheListsColumnsShowTheirHeadingsAndFitTheWindow) {
  CGridCtrl* g = grid();
  const QFontMetrics metrics(g->font());
  int total = 0;
  for (int col = 0; col < g->GetColumnCount(); ++col) {
    total += g->GetColumnWidth(col);
    if (g->GetColumnWidth(col) == 0) continue;  // the hidden record column
    for (int row = 0; row < g->GetFixedRowCount(); ++row) {
      const QString heading = FromCp874(TrimmedRight(g->GetItemText(row, col)));
      EXPECT_LT(metrics.horizontalAdvance(heading), g->GetColumnWidth(col)) << heading.toStdString();
    }
  }
  EXPECT_LE(total, g->GetClientRect().Width());
}

// Closing the list after a company was added: the menus are rebuilt once
// the list has gone, with no question about closing it (664) and no
// refusal (665); another window open is only mentioned (666) before the
// rebuild offers to close it.
TEST_F(CompanyListTest, ClosingTheListAfterAnAdditionRebuildsTheMenusOnceItHasGone) {
  for (const bool otherWindow : {false, true}) {
    SCOPED_TRACE(otherWindow ? "another window open" : "the list alone");
    const std::string name = otherWindow ? "OLDCO2" : "OLDCO1";
    copyOfCompany(name);
    qvtest::ModalScript script({qvtest::Fill({{"ISFLD->YESBUF", "yes"}})});
    typeNewRow({otherWindow ? "Second Company" : "First Company", "", name.c_str()});
    EXPECT_TRUE(qvtest::WaitFor([&] { return script.done(); }));
    save();
    ASSERT_TRUE(told(kMsgCompanyCreated));
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList())
      if (w != frame) delete w;
    if (otherWindow) {
      main->OpenWorkingDateWindow();
      Settle();
      main->mdiClient()->setActiveSubWindow(frame);
    }
    const QMenu* menuBefore = main->menuBar()->actions().value(0)->menu();
    QPointer<QMdiSubWindow> list = frame;
    boxes.numbers.clear();
    frame->close();
    Settle();
    EXPECT_TRUE(list.isNull() || !list->isVisible());
    const std::vector<int> expected = otherWindow ? std::vector<int>{kMsgOtherWindowsOpen, 664} : std::vector<int>{};
    EXPECT_EQ(boxes.numbers, expected);
    EXPECT_NE(main->menuBar()->actions().value(0)->menu(), menuBefore) << "the menus are rebuilt";
    EXPECT_NE(FindMenuCommand(main->menuBar(), static_cast<int>(kCmdCompanies)), nullptr);
    // The list again for the next round.
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    FindMenuCommand(main->menuBar(), static_cast<int>(kCmdCompanies))->trigger();
    Settle();
    frame = dynamic_cast<CIscompFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    form = frame->CompanyForm();
    form->UpdateToolbar();
  }
}

}  // namespace
