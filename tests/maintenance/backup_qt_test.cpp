// The backup and restore dialogs opened through their menu commands and
// driven by clicks: a backup of the company and its restore, a test and a
// listing of the archive, and a backup cancelled midway.
#include "maintenance/backupdlg_qt.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <random>

#include "data/archive.h"
#include "data/company_fixture.h"
#include "data/periods.h"
#include "base/resources.h"
#include "shell/mainframe_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& condition, int seconds = 20) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BackupDialogTest : public CompanyFixture {
 public:
  void SetUp() override {
    app();
    CompanyFixture::SetUp();
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/IS.TXT", program + "/THAI/IS.TXT",
                  fs::copy_options::overwrite_existing);
    writeCompany();
    ASSERT_EQ(OpenCompanyData(&db), 0);
    RegisterBackupCommands();
    // A supervisor: backup and restore ask for levels 5 and 9.
    const_cast<UserProfile&>(CurrentUser()).level = 9;
    destination = dir.path() + "/backups";
    fs::create_directories(destination);
    messages.boxes.clear();
  }
  void TearDown() override {
    main.reset();
    ResetUserProfile();
    CompanyFixture::TearDown();
  }

  // Triggers the command from the menu; inside runs while its modal dialog
  // is up.
  template <class Dialog>
  void runCommand(unsigned command, const std::function<void(Dialog*)>& inside) {
    if (!main) main = ShowMainWindow();
    QAction* action = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    ASSERT_NE(action, nullptr) << command;
    bool ran = false;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      ran = dlg != nullptr;
      if (dlg == nullptr) return;
      inside(dlg);
      if (dlg->isVisible()) dlg->done(0);
    });
    action->trigger();
    EXPECT_TRUE(ran);
  }

  static void click(QWidget* dlg, const char* name) {
    auto* b = dlg->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  static void type(QWidget* dlg, const char* name, const std::string& text) {
    auto* e = dlg->findChild<QLineEdit*>(name);
    ASSERT_NE(e, nullptr) << name;
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, QString::fromStdString(text));
  }
  static bool visible(QWidget* dlg, const char* name) {
    auto* b = dlg->findChild<QPushButton*>(name);
    return b != nullptr && b->isVisible();
  }

  std::unique_ptr<CMainFrame> main;
  std::string destination;
};

TEST_F(BackupDialogTest, ABackupThroughItsCommandWritesTheArchiveAndARestoreBringsTheTablesBack) {
  const std::string before = readFile(data() + "/ISINFO.DBF");
  messages.answers = {kButtonOk, kButtonOk};  // 689 same disk, 27591 confirmation
  runCommand<CBackupDlg>(45044, [&](CBackupDlg* dlg) {
    type(dlg, "fileName", "DATA");
    type(dlg, "destination", destination);
    click(dlg, "proceed");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy() && visible(dlg, "done"); }));
    click(dlg, "done");
  });
  EXPECT_EQ(messages.numbers(), (std::vector<int>{689, 27591}));
  const std::string archive = destination + "/DATA.5";
  ASSERT_TRUE(fs::exists(archive));
  std::vector<backup::ListedEntry> entries;
  backup::Run lister(nullptr);
  ASSERT_EQ(backup::ListArchive(lister, archive, &entries), 0);
  EXPECT_GT(entries.size(), 10u);

  // Work after the backup, then the restore.
  CloseAllTables(&db);
  CloseAllTables(&qv);
  appendRecord(data() + "/ISINFO.DBF", {{"THINAM", "Later"}});
  ASSERT_NE(readFile(data() + "/ISINFO.DBF"), before);
  messages.boxes.clear();
  messages.answers = {kButtonOk};  // 27608
  runCommand<CRestoreDlg>(45047, [&](CRestoreDlg* dlg) {
    type(dlg, "archive", archive);
    click(dlg, "start");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy() && visible(dlg, "finish"); }));
    click(dlg, "finish");
  });
  EXPECT_EQ(messages.numbers(), std::vector<int>{27608});
  EXPECT_EQ(readFile(data() + "/ISINFO.DBF"), before);
  for (const auto& e : fs::directory_iterator(data())) EXPECT_FALSE(e.is_directory()) << e.path();

  // The test and the listing of the same archive.
  messages.boxes.clear();
  runCommand<CRestoreDlg>(45045, [&](CRestoreDlg* dlg) {
    type(dlg, "archive", archive);
    click(dlg, "start");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy(); }));
    EXPECT_TRUE(visible(dlg, "finish"));
  });
  EXPECT_TRUE(messages.boxes.empty());
  runCommand<CRestoreDlg>(45046, [&](CRestoreDlg* dlg) {
    type(dlg, "archive", archive);
    click(dlg, "start");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy(); }));
    auto* list = dlg->findChild<QListWidget*>("files");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), static_cast<int>(entries.size()) + 1);
    EXPECT_TRUE(list->item(0)->text().startsWith("1 - "));
  });
}

TEST_F(BackupDialogTest, CancelWhileATableIsCompressedAsksAndYesEndsTheArchiveCancelled) {
  // A large table keeps the compressor busy.
  std::mt19937 gen(5);
  std::string big(24 << 20, '\0');
  for (char& c : big) c = static_cast<char>('A' + gen() % 20);
  std::ofstream(data() + "/BIG.DBF", std::ios::binary) << big;
  const std::string archive = destination + "/corvane.5";
  std::ofstream(archive) << "the previous archive";
  messages.answers = {kButtonOk, kButtonOk, kButtonOk};  // 689, 27591, then Yes to 27594
  runCommand<CBackupDlg>(45044, [&](CBackupDlg* dlg) {
    type(dlg, "fileName", "corvane.5");
    type(dlg, "destination", destination);
    click(dlg, "proceed");
    ASSERT_TRUE(dlg->IsBusy());
    click(dlg, "cancel");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy(); }));
    EXPECT_TRUE(visible(dlg, "cancel"));
    EXPECT_FALSE(visible(dlg, "done"));
    auto* status = dlg->findChild<QLabel*>("status");
    ASSERT_NE(status, nullptr);
    // The result line ends with the "Cancelled" word of the user's language.
    EXPECT_TRUE(status->text().endsWith(FromCp874(LoadResourceString(9230)))) << status->text().toStdString();
  });
  EXPECT_EQ(messages.numbers(), (std::vector<int>{689, 27591, 27594}));
  // The cancelled run keeps the previous archive.
  EXPECT_EQ(readFile(archive), "the previous archive");

  // Answering No lets the backup finish.
  messages.boxes.clear();
  messages.answers = {kButtonOk, kButtonOk, kButtonCancel};
  runCommand<CBackupDlg>(45044, [&](CBackupDlg* dlg) {
    type(dlg, "fileName", "corvane.5");
    type(dlg, "destination", destination);
    click(dlg, "proceed");
    ASSERT_TRUE(dlg->IsBusy());
    click(dlg, "cancel");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy(); }));
    EXPECT_TRUE(visible(dlg, "done"));
    click(dlg, "done");
  });
  EXPECT_EQ(messages.numbers(), (std::vector<int>{689, 27591, 27594}));
  std::vector<backup::ListedEntry> entries;
  struct Told : backup::Observer {
    void Message(int number, const std::vector<std::string>& args) override {
      text += std::to_string(number) + " " + (args.empty() ? "" : args[0]) + "; ";
    }
    std::string text;
  } told;
  backup::Run lister(&told);
  ASSERT_EQ(backup::ListArchive(lister, archive, &entries), 0) << told.text;
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const backup::ListedEntry& e) {
    return e.header.name == "BIG.DBF" && e.header.method == 'Y';
  }));
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

TEST_F(BackupDialogTest, TheSecurityBackupWritesTheSecurityTablesAndACheckDiskShowsTheHeader) {
  messages.answers = {kButtonOk, kButtonOk};  // 689, 27591
  runCommand<CBackupDlg>(45367, [&](CBackupDlg* dlg) {
    type(dlg, "destination", destination);
    click(dlg, "proceed");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy() && visible(dlg, "done"); }));
    click(dlg, "done");
  });
  EXPECT_EQ(messages.numbers(), (std::vector<int>{689, 27591}));
  const std::string archive = destination + "/secure.5";
  std::vector<backup::ListedEntry> entries;
  backup::Run lister(nullptr);
  ASSERT_EQ(backup::ListArchive(lister, archive, &entries), 0);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.header.name);
  for (const char* table : {"SCUSER.DBF", "SCACCLV.DBF", "ISLOG.DBF"})
    EXPECT_NE(std::find(names.begin(), names.end(), table), names.end()) << table;

  runCommand<CRestoreDlg>(45048, [&](CRestoreDlg* dlg) {
    type(dlg, "archive", archive);
    click(dlg, "start");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy(); }));
    auto* list = dlg->findChild<QListWidget*>("files");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().endsWith("#1 (Y)")) << list->item(0)->text().toStdString();
  });
}

}  // namespace
}  // namespace qvtest
