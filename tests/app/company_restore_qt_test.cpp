// A company made from a backup as a user makes it: the company's data
// backed up through its menu command, then the company list from its menu
// entry, a new row whose folder asks for the source, the first source
// chosen; the restore dialog opens on the installation's starting archive,
// the user types the backup instead and proceeds. The new company is the
// one in use afterwards and holds that backup's tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/messages.h"
#include "data/archive.h"
#include "data/company.h"
#include "forms/subscreen_qt.h"
#include "maintenance/backupdlg_qt.h"
#include "qvdef.h"
#include "setup/companycreate.h"
#include "setup/frame_fixture.h"
#include "setup/iscomp_qt.h"
#include "shell/companysel.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/supervisor.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kCmdCompanies = 45386;
constexpr unsigned kCmdBackup = 45044;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CompanyFromBackupTest : public qvtest::SetupScreenTest {
 protected:
  void SetUp() override {
    qvtest::SetupScreenTest::SetUp();
    InstallProgramParts();
    ASSERT_EQ(OpenCompanyData(&qv), 0);
    qvtest::LogInSupervisor('E');
  }
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    ReleaseProgramParts();
    ResetUserProfile();
    qvtest::SetupScreenTest::TearDown();
  }
  static QPushButton* button(QWidget* dlg, const char* name) { return dlg->findChild<QPushButton*>(name); }
  static void type(QWidget* dlg, const char* name, const std::string& text) {
    auto* e = dlg->findChild<QLineEdit*>(name);
    ASSERT_NE(e, nullptr) << name;
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, QString::fromStdString(text));
  }

  // What adding a company from an archive showed.
  struct Made {
    bool done = false;               // the modal script ran to its end
    std::vector<std::string> seen;   // the modal windows, in order
    std::string proposed;            // the archive the restore dialog offered
    bool restored = false;           // the restore ended with Finish offered
  };
  // The company list from its menu entry, a new row with the name and the
  // folder typed, the first source chosen; the restore dialog takes the
  // archive typed over the one it offers and proceeds; the working date
  // the new company asks for afterwards is taken as proposed.
  void addCompanyFrom(const std::string& archive, const char* name, const char* folder, Made* made) {
    FindMenuCommand(main->menuBar(), static_cast<int>(kCmdCompanies))->trigger();
    Settle();
    auto* frame = dynamic_cast<CIscompFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    CIscompForm* form = frame->CompanyForm();
    form->UpdateToolbar();
    boxes.answers[27608] = kButtonOk;  // restore into the new folder?
    qvtest::ModalScript script({qvtest::Fill({{"ISFLD->GENDATA1", "1"}}), [&](QWidget* w) {
                                  auto* dlg = qobject_cast<CRestoreDlg*>(w);
                                  ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
                                  made->proposed = dlg->findChild<QLineEdit*>("archive")->text().toStdString();
                                  type(dlg, "archive", archive);
                                  QTest::mouseClick(button(dlg, "start"), Qt::LeftButton);
                                  // A run ends with Finish (done) or Cancel (stopped) shown.
                                  const bool ended = qvtest::WaitFor(
                                      [&] {
                                        return !dlg->IsBusy() && (button(dlg, "finish")->isVisible() ||
                                                                  button(dlg, "cancel")->isVisible());
                                      },
                                      60);
                                  made->restored = ended && button(dlg, "finish")->isVisible();
                                  QTest::mouseClick(button(dlg, made->restored ? "finish" : "cancel"),
                                                    Qt::LeftButton);
                                }});
    QTimer workingDate;
    workingDate.setInterval(20);
    QObject::connect(&workingDate, &QTimer::timeout, [&] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (!script.done() || dlg == nullptr || !dlg->isVisible()) return;
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    });
    workingDate.start();
    form->RunCommand(kCmdAdd);
    Settle();
    CGridCtrl* g = firstGrid(form);
    for (const char* text : {name, "", folder}) {
      ASSERT_NE(g->EditorWindow(), nullptr) << text;
      QTest::keyClicks(g->EditorWindow(), QString::fromLatin1(text));
      QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
      Settle();
    }
    made->done = qvtest::WaitFor([&] { return script.done(); }, 60);
    workingDate.stop();
    made->seen = script.seen;
  }

  std::unique_ptr<CMainFrame> main;
};

TEST_F(CompanyFromBackupTest, ANewCompanyFromABackupOpensWithThatBackupsData) {
  main = qvtest::ShowMainWindow();
  // The company's backup, written by its own command.
  const std::string backups = install.program() + "/BACKUPS";
  fs::create_directories(backups);
  boxes.answers[689] = kButtonOk;
  boxes.answers[27591] = kButtonOk;
  bool backedUp = false;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<CBackupDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    type(dlg, "fileName", "MONDAY");
    type(dlg, "destination", backups);
    QTest::mouseClick(button(dlg, "proceed"), Qt::LeftButton);
    backedUp = qvtest::WaitFor([&] { return !dlg->IsBusy() && button(dlg, "done")->isVisible(); }, 60);
    QTest::mouseClick(button(dlg, "done"), Qt::LeftButton);
  });
  FindMenuCommand(main->menuBar(), static_cast<int>(kCmdBackup))->trigger();
  ASSERT_TRUE(backedUp) << ::testing::PrintToString(boxes.numbers);
  const std::string archive = backups + "/MONDAY.5";
  ASSERT_TRUE(fs::exists(archive));
  const std::string items = ReadFile(install.data() + "/STMAS.DBF");
  const std::string settings = ReadFile(install.data() + "/ISINFO.DBF");

  // The company list: a new row, its folder, the first source.
  Made made;
  ASSERT_NO_FATAL_FAILURE(addCompanyFrom(archive, "Restored Company", "MONDAYCO", &made));
  EXPECT_TRUE(made.done);
  EXPECT_EQ(made.seen, (std::vector<std::string>{"CDataDlg", "CRestoreDlg"}));
  EXPECT_EQ(made.proposed, install.program() + "/" + kSampleArchive) << "the starting archive is offered first";
  EXPECT_TRUE(made.restored) << ::testing::PrintToString(boxes.numbers);

  const std::string folder = install.program() + "/MONDAYCO";
  EXPECT_EQ(std::string(is_path), folder) << "the program goes on with the new company";
  EXPECT_EQ(ReadFile(folder + "/STMAS.DBF"), items);
  EXPECT_EQ(ReadFile(folder + "/ISINFO.DBF"), settings);
  EXPECT_TRUE(IsCompleteCompanyFolder(folder, install.program()));
}

// Another company's backup (its archive names that company) made into a
// new company: the new folder takes its tables without a question about
// the company in use, which the restore does not touch.
TEST_F(CompanyFromBackupTest, AnotherCompanysBackupMakesANewCompanyWithoutAskingAboutTheCompanyInUse) {
  main = qvtest::ShowMainWindow();
  const std::string backups = install.program() + "/BACKUPS";
  fs::create_directories(backups);
  const std::string archive = backups + "/NORTHERN.5";
  {
    // Written by the backup's own archive writer, as the other company's
    // backup command writes it: its header names that company.
    struct Quiet : backup::Observer {
      void Message(const MessageArgs& m) override { ADD_FAILURE() << m.number; }
    } quiet;
    backup::Run run(&quiet);
    run.company = "NORTHERN RICE TRADING";
    ASSERT_EQ(backup::WriteArchive(run, true, archive, install.data(), backup::StandardPatterns()), 0);
  }
  const std::string items = ReadFile(install.data() + "/STMAS.DBF");
  ASSERT_NE(std::string(Company().englishName), "NORTHERN RICE TRADING");

  Made made;
  ASSERT_NO_FATAL_FAILURE(addCompanyFrom(archive, "Northern Rice", "NORTHERN", &made));
  EXPECT_TRUE(made.done);
  EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), backup::kMsgOtherCompany), 0)
      << ::testing::PrintToString(boxes.numbers);
  EXPECT_TRUE(made.restored) << ::testing::PrintToString(boxes.numbers);
  const std::string folder = install.program() + "/NORTHERN";
  EXPECT_EQ(std::string(is_path), folder) << "the program goes on with the new company";
  EXPECT_TRUE(ReadFile(folder + "/STMAS.DBF") == items) << "the items are the backup's";
  EXPECT_TRUE(IsCompleteCompanyFolder(folder, install.program()));
}

}  // namespace
