// The backup and restore dialogs opened through their menu commands and
// driven by clicks: a backup of the company and its restore, a test and a
// listing of the archive, and a backup cancelled midway.
#include "maintenance/backupdlg_qt.h"
#include "maintenance/backuppaths.h"
#include "maintenance/diskette_qt.h"
#include "maintenance/folderchooser_qt.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <random>
#include <ctime>

#include "data/archive.h"
#include "data/company_fixture.h"
#include "data/periods.h"
#include "engine/xbase.h"
#include "base/resources.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "support/installation.h"
#include "support/mainwindow_qt.h"
#include "support/modalboxes_qt.h"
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
  // The log's entries of the run name the backup's module; the session's
  // module is back afterwards.
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* log = d4open(&cb, (std::string(sec_path) + "/ISLOG").c_str());
    ASSERT_NE(log, nullptr);
    std::map<std::string, std::string> moduleOf;
    for (int rc = d4top(log); rc == 0 && !d4eof(log); rc = d4skip(log, 1))
      moduleOf[std::string(f4str(d4field(log, "EVENT")))] = f4str(d4field(log, "MODULE"));
    code4initUndo(&cb);
    const ModuleRecord* row = FindModuleByCommand(45044);
    ASSERT_NE(row, nullptr);
    std::string code = row->code;
    code.resize(8, ' ');
    EXPECT_EQ(moduleOf["10"], code);
    EXPECT_EQ(moduleOf["15"], code);
  }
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
    // The list says when the index rebuild starts and ends and ends with
    // a result line in the user's language.
    auto* list = dlg->findChild<QListWidget*>("files");
    ASSERT_NE(list, nullptr);
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    const int starting = static_cast<int>(lines.indexOf(FromCp874(LoadResourceString(9233))));
    const int ended = static_cast<int>(lines.indexOf(FromCp874(LoadResourceString(9234))));
    EXPECT_GE(starting, 0) << lines.join("|").toStdString();
    EXPECT_GT(ended, starting);
    for (const QString& line : lines) EXPECT_FALSE(line.contains("QVSTAGE")) << line.toStdString();
    EXPECT_TRUE(lines.last().startsWith(dlg->windowTitle() + " ")) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().endsWith(" " + FromCp874(LoadResourceString(9231)))) << lines.last().toStdString();
    click(dlg, "finish");
  });
  EXPECT_EQ(messages.numbers(), std::vector<int>{27608});
  // The activity log notes the restore's start with the backup's date,
  // time and company.
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* log = d4open(&cb, (std::string(sec_path) + "/ISLOG").c_str());
    ASSERT_NE(log, nullptr);
    std::vector<std::string> started;
    for (int rc = d4top(log); rc == 0 && !d4eof(log); rc = d4skip(log, 1))
      if (std::string(f4str(d4field(log, "EVENT"))) == "20") started.push_back(f4str(d4field(log, "MSGTEXT")));
    code4initUndo(&cb);
    ASSERT_EQ(started.size(), 1u);
    std::vector<backup::VolumeHeader> header(1);
    ASSERT_EQ(backup::ReadVolumeHeader(archive, &header[0]), 0);
    const time_t when = static_cast<time_t>(header[0].time);
    struct tm t{};
    localtime_r(&when, &t);
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    EXPECT_NE(started[0].find(date), std::string::npos) << started[0];
    EXPECT_NE(started[0].find(header[0].company), std::string::npos) << started[0];
  }
  EXPECT_EQ(readFile(data() + "/ISINFO.DBF"), before);
  for (const auto& e : fs::directory_iterator(data())) EXPECT_FALSE(e.is_directory()) << e.path();

  // The test and the listing of the same archive.
  messages.boxes.clear();
  runCommand<CRestoreDlg>(45048, [&](CRestoreDlg* dlg) {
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

// The dialog lists the files it will archive by their real paths, before
// and while it archives them: each line names a file that exists.
TEST_F(BackupDialogTest, TheListNamesTheFilesByTheirRealPaths) {
  messages.answers = {kButtonOk, kButtonOk};  // 689 same disk, 27591 confirmation
  runCommand<CBackupDlg>(45044, [&](CBackupDlg* dlg) {
    auto* list = dlg->findChild<QListWidget*>("files");
    ASSERT_NE(list, nullptr);
    auto paths = [list] {
      std::vector<std::string> out;
      for (int i = 0; i < list->count(); ++i) {
        const std::string line = list->item(i)->text().trimmed().toStdString();
        if (line.find('/') != std::string::npos) out.push_back(line);
      }
      return out;
    };
    const std::vector<std::string> listed = paths();
    ASSERT_GT(listed.size(), 10u);
    for (const std::string& path : listed) EXPECT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_NE(std::find(listed.begin(), listed.end(), data() + "/ISINFO.DBF"), listed.end());
    type(dlg, "fileName", "DATA");
    type(dlg, "destination", destination);
    click(dlg, "proceed");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy() && visible(dlg, "done"); }));
    const std::vector<std::string> archived = paths();
    EXPECT_GT(archived.size(), listed.size());
    for (const std::string& path : archived) EXPECT_TRUE(fs::is_regular_file(path)) << path;
    click(dlg, "done");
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
  messages.answers = {kButtonOk, kButtonOk, kButtonOk, kButtonOk};  // 689, 9983 replace, 27591, then Yes to 27594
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
  EXPECT_EQ(messages.numbers(), (std::vector<int>{689, 9983, 27591, 27594}));
  // The cancelled run keeps the previous archive.
  EXPECT_EQ(readFile(archive), "the previous archive");

  // Answering No lets the backup finish.
  messages.boxes.clear();
  messages.answers = {kButtonOk, kButtonOk, kButtonOk, kButtonCancel};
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
  EXPECT_EQ(messages.numbers(), (std::vector<int>{689, 9983, 27591, 27594}));
  std::vector<backup::ListedEntry> entries;
  struct Told : backup::Observer {
    void Message(const MessageArgs& m) override {
      text += std::to_string(m.number) + " " + (m.args.empty() ? "" : m.args[0]) + "; ";
    }
    std::string text;
  } told;
  backup::Run lister(&told);
  ASSERT_EQ(backup::ListArchive(lister, archive, &entries), 0) << told.text;
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const backup::ListedEntry& e) {
    return e.header.name == "BIG.DBF" && e.header.method == 'Y';
  }));
}

// A backup proposes a file of its own, asks before it replaces an archive,
// and never replaces the one new companies are made from.
TEST_F(BackupDialogTest, ABackupNeverReplacesAFileUnasked) {
  const std::string starting = program + "/corvane.5";
  std::ofstream(starting) << "the starting company";
  const std::string older = destination + "/OLD.5";
  std::ofstream(older) << "an older backup";
  const std::string proposed = ProposedArchiveName(data(), std::time(nullptr));
  EXPECT_EQ(proposed.substr(proposed.size() - 11, 2), "-2") << proposed;

  struct Case {
    const char* what;
    std::string folder, name;
    std::vector<int> answers, asked;
  } cases[] = {
      {"the starting archive", program, "corvane.5", {kButtonOk}, {689, 9982}},
      {"an older backup, kept", destination, "OLD.5", {kButtonOk, kButtonCancel}, {689, 9983}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.boxes.clear();
    messages.answers.assign(c.answers.begin(), c.answers.end());
    runCommand<CBackupDlg>(45044, [&](CBackupDlg* dlg) {
      auto* name = dlg->findChild<QLineEdit*>("fileName");
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->text().toStdString(), proposed);
      type(dlg, "fileName", c.name);
      type(dlg, "destination", c.folder);
      click(dlg, "proceed");
      EXPECT_FALSE(dlg->IsBusy());
      EXPECT_TRUE(visible(dlg, "proceed"));
    });
    EXPECT_EQ(messages.numbers(), c.asked);
  }
  EXPECT_EQ(readFile(starting), "the starting company");
  EXPECT_EQ(readFile(older), "an older backup");
}

// "Test Backup Data" reads every member: one spoilt byte in the middle of a
// backup names its member and counts one error; a restore of the same
// archive would stop there.
TEST_F(BackupDialogTest, TestBackupDataNamesTheDamagedMember) {
  // A large table of little repetition fills the middle of the archive.
  std::mt19937 gen(7);
  std::string big(1 << 20, '\0');
  for (char& c : big) c = static_cast<char>(gen());
  std::ofstream(data() + "/BIG.DBF", std::ios::binary) << big;
  CloseAllTables(&db);
  CloseAllTables(&qv);
  const std::string archive = destination + "/DATA.5";
  {
    backup::Run run(nullptr);
    ASSERT_EQ(backup::WriteArchive(run, true, archive, data(), backup::StandardPatterns()), 0);
  }
  std::string bytes = readFile(archive);
  bytes[bytes.size() / 2] ^= 0x5A;
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

  messages.boxes.clear();
  runCommand<CRestoreDlg>(45048, [&](CRestoreDlg* dlg) {
    type(dlg, "archive", archive);
    click(dlg, "start");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy(); }));
    auto* list = dlg->findChild<QListWidget*>("files");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> damaged;
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().startsWith("Checksum error in ")) damaged.push_back(list->item(i)->text().toStdString());
    EXPECT_EQ(damaged, std::vector<std::string>{"Checksum error in BIG.DBF."});
  });
  EXPECT_EQ(messages.numbers(), std::vector<int>{2741});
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

  runCommand<CRestoreDlg>(45045, [&](CRestoreDlg* dlg) {
    type(dlg, "archive", archive);
    click(dlg, "start");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy(); }));
    auto* list = dlg->findChild<QListWidget*>("files");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->item(0)->text().startsWith("Backup disk 1 of company ")) << list->item(0)->text().toStdString();
    EXPECT_TRUE(list->item(1)->text().startsWith("Backed up on ")) << list->item(1)->text().toStdString();
    EXPECT_EQ(list->item(2)->text(), "This is the last disk of its set.");
  });
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Removable media stood in for by a folder named in the profile: a box
// asking for a disk is answered by taking the disk in the drive out (its
// files onto a shelf) and putting in the one the test holds ready.
class MediaTest : public BackupDialogTest {
 public:
  void SetUp() override {
    BackupDialogTest::SetUp();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir.path() + "/profile"));
    medium = dir.path() + "/mediumA";
    shelf = dir.path() + "/shelf";
    fs::create_directories(medium);
    fs::create_directories(shelf);
    OpenProfile()->setValue("Diskette/A", QString::fromStdString(medium));
    OpenProfile()->setValue("Diskette/VolumeSize", 4096);
    SetMessagePresenter(&presenter);
  }
  void TearDown() override {
    SetMessagePresenter(&messages);
    OpenProfile()->remove("Diskette");
    BackupDialogTest::TearDown();
  }

  // The disk in the drive goes onto the shelf as disk `number`.
  void takeOut(int number) {
    const fs::path slot = fs::path(shelf) / std::to_string(number);
    fs::create_directories(slot);
    for (const auto& e : fs::directory_iterator(medium)) fs::rename(e.path(), slot / e.path().filename());
  }
  // Disk `number` from the shelf goes into the (emptied) drive.
  void putIn(int number) {
    for (const auto& e : fs::directory_iterator(medium)) fs::remove(e.path());
    const fs::path slot = fs::path(shelf) / std::to_string(number);
    for (const auto& e : fs::directory_iterator(slot)) fs::copy_file(e.path(), fs::path(medium) / e.path().filename());
  }

  struct Presenter : MessagePresenter {
    int showBox(const MessageBoxRequest& r) override {
      seen.push_back(r.number != 0 ? std::to_string(r.number) : "text: " + r.text);
      if (answer) return answer(r);
      return r.defaultButton >= 0 ? r.buttons[static_cast<size_t>(r.defaultButton)] : kButtonOk;
    }
    void setStatusText(const std::string&) override {}
    void beep() override {}
    std::vector<std::string> seen;
    std::function<int(const MessageBoxRequest&)> answer;
  } presenter;
  std::string medium, shelf;
};

TEST_F(MediaTest, ABackupOnRemovableMediaSpansDisksAndComesBackFromThemInOrder) {
  const std::string before = readFile(data() + "/ISINFO.DBF");
  int disksAsked = 0;
  presenter.answer = [&](const MessageBoxRequest& r) {
    if (r.number == 2728) {
      // Disk n asked: the full disk before it is taken out, a blank one goes in.
      if (disksAsked > 0) takeOut(disksAsked);
      ++disksAsked;
    }
    return kButtonOk;
  };
  runCommand<CBackupDlg>(45044, [&](CBackupDlg* dlg) {
    type(dlg, "fileName", "corvane.5");  // the name the disks are looked at by
    auto* driveA = dlg->findChild<QRadioButton*>("driveA");
    ASSERT_NE(driveA, nullptr);
    type(dlg, "destination", "/somewhere/typed");
    QTest::mouseClick(driveA, Qt::LeftButton, {}, QPoint(5, driveA->height() / 2));
    auto* destination = dlg->findChild<QLineEdit*>("destination");
    EXPECT_EQ(destination->text(), "A:\\");
    EXPECT_TRUE(destination->isReadOnly());
    EXPECT_EQ(dlg->findChild<QLabel*>("disks")->text(), "1");
    click(dlg, "proceed");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy(); }, 60));
    EXPECT_TRUE(visible(dlg, "done"));
    click(dlg, "done");
  });
  takeOut(disksAsked);
  ASSERT_GE(disksAsked, 3) << "the cap makes a set of several disks";
  EXPECT_EQ(presenter.seen.front(), "27591");
  EXPECT_EQ(std::count(presenter.seen.begin(), presenter.seen.end(), "2728"), disksAsked);
  // Each disk: its volume, within the cap, 'N' but the last, one set label.
  std::string label;
  for (int n = 1; n <= disksAsked; ++n) {
    SCOPED_TRACE(n);
    const fs::path volume = fs::path(shelf) / std::to_string(n) / "corvane.5";
    ASSERT_TRUE(fs::exists(volume));
    EXPECT_LE(fs::file_size(volume), 4096u);
    backup::VolumeHeader header;
    ASSERT_EQ(backup::ReadVolumeHeader(volume.string(), &header), 0);
    EXPECT_EQ(header.volume, n);
    EXPECT_EQ(header.status, n == disksAsked ? 'Y' : 'N');
    const std::string disk = readFile((fs::path(shelf) / std::to_string(n) / kDisketteLabelName).string());
    EXPECT_EQ(disk.rfind("DIZIR_", 0), 0u) << disk;
    if (n == 1) label = disk;
    EXPECT_EQ(disk, label);
  }

  // Work after the backup; then the restore, given disk 3 when disk 2 is
  // asked for: it says so and asks again.
  CloseAllTables(&db);
  CloseAllTables(&qv);
  appendRecord(data() + "/ISINFO.DBF", {{"THINAM", "Later"}});
  presenter.seen.clear();
  int wrongOnce = 0;
  presenter.answer = [&](const MessageBoxRequest& r) {
    if (r.number == 2728) {
      const int n = std::stoi(r.text.substr(r.text.find("disk ") + 5));
      putIn(n == 2 && wrongOnce++ == 0 ? 3 : n);
    } else if (r.number == 0 && r.text.find("Insert disk 2 again") != std::string::npos) {
      putIn(2);
    }
    return kButtonOk;
  };
  putIn(1);
  runCommand<CRestoreDlg>(45047, [&](CRestoreDlg* dlg) {
    type(dlg, "archive", "A:\\corvane.5");
    click(dlg, "start");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy(); }, 60)) << ::testing::PrintToString(presenter.seen);
    EXPECT_TRUE(visible(dlg, "finish"));
    click(dlg, "finish");
  });
  EXPECT_EQ(readFile(data() + "/ISINFO.DBF"), before);
  const auto wrong = std::find_if(presenter.seen.begin(), presenter.seen.end(),
                                  [](const std::string& s) { return s.rfind("text: This is disk 3", 0) == 0; });
  EXPECT_NE(wrong, presenter.seen.end()) << ::testing::PrintToString(presenter.seen);
  EXPECT_EQ(std::count(presenter.seen.begin(), presenter.seen.end(), "2728"), disksAsked);

  // The last disk checked: its number and the end of the set.
  presenter.seen.clear();
  presenter.answer = [&](const MessageBoxRequest& r) {
    if (r.number == 27599) putIn(disksAsked);
    return kButtonOk;
  };
  runCommand<CRestoreDlg>(45045, [&](CRestoreDlg* dlg) {
    type(dlg, "archive", "A:\\corvane.5");
    click(dlg, "start");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy(); }, 60));
    auto* list = dlg->findChild<QListWidget*>("files");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text().toStdString().substr(0, 14), "Backup disk " + std::to_string(disksAsked) + " ");
    EXPECT_EQ(list->item(2)->text(), "This is the last disk of its set.");
  });
  EXPECT_EQ(presenter.seen, std::vector<std::string>{"27599"});
}

TEST_F(MediaTest, ADiskOfTheSameSetIsRefusedAndCancelStopsTheBackupCancelled) {
  // The first disk offered again for disk 2: 27607, then Cancel.
  int asked = 0;
  presenter.answer = [&](const MessageBoxRequest& r) {
    if (r.number == 2728) ++asked;
    if (r.number == 27607) return kButtonCancel;
    return kButtonOk;
  };
  runCommand<CBackupDlg>(45044, [&](CBackupDlg* dlg) {
    type(dlg, "fileName", "corvane.5");  // the name the disks are looked at by
    QTest::mouseClick(dlg->findChild<QRadioButton*>("driveA"), Qt::LeftButton, {}, QPoint(5, 5));
    click(dlg, "proceed");
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy(); }, 60));
    EXPECT_TRUE(visible(dlg, "cancel"));
    EXPECT_FALSE(visible(dlg, "done"));
  });
  EXPECT_EQ(asked, 2);
  EXPECT_NE(std::find(presenter.seen.begin(), presenter.seen.end(), "27607"), presenter.seen.end());
  backup::VolumeHeader header;
  ASSERT_EQ(backup::ReadVolumeHeader(medium + "/corvane.5", &header), 0);
  // The first disk was full and finished before the second was asked for:
  // it says the set goes on, and no disk says the set is complete.
  EXPECT_EQ(header.status, 'N');
  // Nothing but the medium's own files was touched: no work folder is left.
  for (const auto& e : fs::directory_iterator(medium))
    EXPECT_TRUE(e.path().filename() == "corvane.5" || e.path().filename() == kDisketteLabelName) << e.path();
}

TEST_F(MediaTest, DestinationsAreCheckedAndMadeFull) {
  const std::string cwd = fs::current_path().string();
  const struct {
    const char* path;
    bool valid;
    std::string full;
  } cases[] = {
      {"A:", true, medium},
      {"a:\\", true, medium},
      {"A:NAME", true, medium + "/NAME"},
      {"A:\\SUB\\DIR", true, medium + "/SUB/DIR"},
      {"A:SUB\\DIR", false, ""},
      {"B:\\", false, ""},
      {"C:\\DATA", false, ""},
      {"/tmp/backups", true, "/tmp/backups"},
      {"rel/dir", true, cwd + "/rel/dir"},
      {"/tmp/a*b", false, ""},
      {"/tmp/ lead", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    std::string full;
    EXPECT_EQ(CheckArchivePath(c.path, &full), c.valid) << c.path;
    if (c.valid) EXPECT_EQ(full, c.full) << c.path;
  }
  EXPECT_TRUE(IsDriveReady('A'));
  EXPECT_FALSE(IsDriveReady('B'));
  EXPECT_TRUE(IsDriveReady('C'));
  fs::remove_all(medium);
  EXPECT_FALSE(IsDriveReady('a'));
  EXPECT_EQ(FilterListFromText("Backup (*.5)|*.5|All Files (*.*)|*.*||"),
            (QStringList{"Backup (*.5)", "All Files (*.*)"}));
}

TEST_F(MediaTest, TheFolderChooserShowsThePathOfTheSelectionAndAnswersIt) {
  fs::create_directories(dir.path() + "/pick/inner");
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<CFolderChooser*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), "Title");
    auto* path = chooser->findChild<QLineEdit*>("path");
    EXPECT_EQ(path->text().toStdString(), dir.path() + "/pick");
    path->setText(QString::fromStdString(dir.path() + "/pick/inner"));
    QTest::mouseClick(chooser->findChild<QPushButton*>("ok"), Qt::LeftButton);
  });
  CFolderChooser chooser("Title", "Prompt", QString::fromStdString(dir.path() + "/pick/"));
  EXPECT_EQ(chooser.DoModal(), 1);
  EXPECT_EQ(chooser.Path().toStdString(), dir.path() + "/pick/inner");
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The backup and restore commands with the program's own boxes, answered
// by keys as the clerk answers them.
class BackupBoxesTest : public BackupDialogTest {
 public:
  void SetUp() override {
    BackupDialogTest::SetUp();
    SetMessagePresenter(&boxes);
    // The codec's temporary files go to a folder of the test's own.
    temp = dir.path() + "/temp";
    fs::create_directories(temp);
    const char* t = std::getenv("TMPDIR");
    keptTemp = t != nullptr ? std::optional<std::string>(t) : std::nullopt;
    ::setenv("TMPDIR", temp.c_str(), 1);
  }
  void TearDown() override {
    if (keptTemp) ::setenv("TMPDIR", keptTemp->c_str(), 1);
    else ::unsetenv("TMPDIR");
    SetMessagePresenter(&messages);
    BackupDialogTest::TearDown();
  }

  // A company backup through its command into the test's destination;
  // true when it finished done.
  bool backUp(const std::string& name) {
    bool done = false;
    runCommand<CBackupDlg>(45044, [&](CBackupDlg* dlg) {
      type(dlg, "fileName", name);
      type(dlg, "destination", destination);
      click(dlg, "proceed");
      ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy() && (visible(dlg, "done") || visible(dlg, "cancel")); }));
      done = visible(dlg, "done");
      click(dlg, done ? "done" : "cancel");
    });
    return done;
  }
  // The folder backed up by the archive writer into archive, then restored
  // through the menu into a new folder NEWCO the clerk types, the question
  // about an empty folder answered OK; that folder, or "" when the restore
  // never ended. finished says whether it ended at its Finish button.
  std::string restoreIntoNewFolder(const std::string& archive, const std::string& folder, bool* finished) {
    {
      backup::Run run(nullptr);
      EXPECT_EQ(backup::WriteArchive(run, true, archive, folder, backup::StandardPatterns()), 0);
    }
    const std::string target = dir.path() + "/NEWCO";
    fs::create_directories(target);
    boxes.answers = {{27608, kButtonOk}};
    bool ended = false;
    runCommand<CRestoreDlg>(45047, [&](CRestoreDlg* dlg) {
      type(dlg, "archive", archive);
      type(dlg, "destination", target);
      click(dlg, "start");
      ended = WaitFor([&] { return !dlg->IsBusy() && (visible(dlg, "finish") || visible(dlg, "cancel")); });
      *finished = ended && visible(dlg, "finish");
    });
    return ended ? target : std::string();
  }

  ModalBoxes boxes;
  std::string temp;
  std::optional<std::string> keptTemp;
};

// A data folder holding one table under two spellings: the backup says so
// with the folder and both names, leaves no file behind, and the program
// goes on (the next backup, once one spelling is gone, is written).
TEST_F(BackupBoxesTest, AFolderSpellingATableTwiceIsToldWithBothNamesAndTheProgramGoesOn) {
  fs::copy_file(data() + "/ARMAS.DBF", data() + "/armas.dbf");
  boxes.answers = {{689, kButtonOk}, {27591, kButtonOk}};
  EXPECT_FALSE(backUp("DATA"));
  EXPECT_EQ(boxes.numbers, (std::vector<int>{689, 27591, 9981}));
  const std::string told = boxes.textOf[9981];
  for (const std::string& part : {data(), std::string("ARMAS.DBF"), std::string("armas.dbf")})
    EXPECT_NE(told.find(part), std::string::npos) << part << " in " << told;
  EXPECT_EQ(boxes.iconOf[9981], kIconError);
  for (const auto& e : fs::directory_iterator(temp)) ADD_FAILURE() << "left behind: " << e.path();
  for (const auto& e : fs::directory_iterator(destination)) ADD_FAILURE() << "left behind: " << e.path();

  fs::remove(data() + "/armas.dbf");
  boxes.numbers.clear();
  EXPECT_TRUE(backUp("DATA"));
  EXPECT_EQ(boxes.numbers, (std::vector<int>{689, 27591}));
  EXPECT_TRUE(fs::exists(destination + "/DATA.5"));
  for (const auto& e : fs::directory_iterator(temp)) ADD_FAILURE() << "left behind: " << e.path();
}

// Test, Check and Restore propose the archive the last backup wrote, never
// the installation's starting archive; Enter in Test Backup Data tests that
// backup.
TEST_F(BackupBoxesTest, TestCheckAndRestoreProposeTheLastBackupAndEnterTestsIt) {
  std::ofstream(program + "/corvane.5") << "the starting company";
  auto proposed = [&](unsigned command) {
    std::string shown = "(no dialog)";
    runCommand<CRestoreDlg>(command, [&](CRestoreDlg* dlg) {
      shown = dlg->findChild<QLineEdit*>("archive")->text().toStdString();
    });
    return shown;
  };
  for (unsigned command : {45048u, 45045u, 45047u}) EXPECT_EQ(proposed(command), "") << command;

  boxes.answers = {{689, kButtonOk}, {27591, kButtonOk}};
  ASSERT_TRUE(backUp("DATA"));
  const std::string archive = destination + "/DATA.5";
  for (unsigned command : {45048u, 45045u, 45047u}) EXPECT_EQ(proposed(command), archive) << command;

  boxes.numbers.clear();
  runCommand<CRestoreDlg>(45048, [&](CRestoreDlg* dlg) {
    QTest::qWait(50);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // Any other window Enter opens fails the test and goes.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [dlg] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == dlg || qobject_cast<CMsgBoxDlg*>(modal) != nullptr) return;
      ADD_FAILURE() << "Enter opened " << modal->metaObject()->className();
      modal->close();
    });
    guard.start(500);
    QTest::keyClick(focus, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy() && visible(dlg, "finish"); }));
    auto* list = dlg->findChild<QListWidget*>("files");
    ASSERT_NE(list, nullptr);
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    EXPECT_TRUE(lines.filter("ISINFO.DBF").size() == 1) << lines.join("|").toStdString();
    EXPECT_TRUE(lines.last().endsWith(" " + FromCp874(LoadResourceString(9231)))) << lines.last().toStdString();
  });
  EXPECT_EQ(boxes.numbers, std::vector<int>{});

  // The starting archive is restored over a company only when the clerk
  // names it: typed, it is asked about like any archive (and declined).
  boxes.numbers.clear();
  boxes.answers[27608] = kButtonCancel;
  runCommand<CRestoreDlg>(45047, [&](CRestoreDlg* dlg) {
    type(dlg, "archive", program + "/corvane.5");
    click(dlg, "start");
    EXPECT_FALSE(dlg->IsBusy());
  });
  EXPECT_EQ(boxes.numbers, std::vector<int>{27608});
}

// An archive our backup wrote from a folder of small-letter files, restored
// through the menu into an empty folder the clerk types: every table opens
// there with its index, under the name the program opens, and the log names
// that folder.
TEST_F(BackupBoxesTest, ASmallLetterArchiveRestoredIntoAnEmptyFolderOpensEveryTable) {
  {
    // The dictionary an installation ships, which the rebuild reads.
    Installation shipped;
    ASSERT_TRUE(shipped.ok());
    fs::copy_file(shipped.program() + "/DBINF.DBF", program + "/DBINF.DBF", fs::copy_options::overwrite_existing);
  }
  std::set<std::string> dictionary, tagged;
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.autoOpen = 0;
    DATA4* dbinf = d4open(&cb, (program + "/DBINF.DBF").c_str());
    ASSERT_NE(dbinf, nullptr);
    for (int rc = d4top(dbinf); rc == 0 && !d4eof(dbinf); rc = d4skip(dbinf, 1)) {
      std::string name = f4str(d4fieldJ(dbinf, 1));
      name.erase(name.find_last_not_of(' ') + 1);
      name = name.find('.') == std::string::npos ? name + ".DBF" : name;
      dictionary.insert(name);
      if (f4long(d4field(dbinf, "TAGNUM")) > 0) tagged.insert(name);
    }
    code4initUndo(&cb);
  }
  const std::string small = dir.path() + "/small";
  fs::create_directories(small);
  std::vector<std::string> indexed;
  for (const auto& e : fs::directory_iterator(data())) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".DBF" || name == "DBINF.DBF" || name == "STLOT.DBF") continue;
    if (dictionary.count(name) > 0) indexed.push_back(name);
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fs::copy_file(e.path(), small + "/" + lower);
  }
  ASSERT_GT(indexed.size(), 10u);
  bool finished = false;
  const std::string target = restoreIntoNewFolder(destination + "/SMALL.5", small, &finished);
  ASSERT_FALSE(target.empty());
  EXPECT_TRUE(finished);
  EXPECT_EQ(boxes.numbers, std::vector<int>{27608});
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  for (const std::string& name : indexed) {
    EXPECT_TRUE(fs::exists(target + "/" + name)) << name;
    DATA4* table = d4open(&cb, (target + "/" + name).c_str());
    EXPECT_NE(table, nullptr) << name;
    if (table == nullptr) {
      error4set(&cb, 0);
      continue;
    }
    if (tagged.count(name) > 0) EXPECT_NE(d4tagDefault(table), nullptr) << name;
    d4close(table);
  }
  // The log's restore entry names the folder restored into.
  DATA4* log = d4open(&cb, (std::string(sec_path) + "/ISLOG").c_str());
  ASSERT_NE(log, nullptr);
  std::string restored;
  for (int rc = d4top(log); rc == 0 && !d4eof(log); rc = d4skip(log, 1))
    if (std::string(f4str(d4field(log, "EVENT"))) == "25") restored = f4str(d4field(log, "MSGTEXT"));
  code4initUndo(&cb);
  EXPECT_NE(restored.find(target), std::string::npos) << restored;
}

// An archive holding a damaged table, restored through the menu into a
// folder the clerk types: the boxes name that folder and the table, never
// the folder the restore works in.
TEST_F(BackupBoxesTest, ADamagedTableInARestoreIsToldInTheFolderRestoredInto) {
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/LIB.TXT", program + "/THAI/LIB.TXT",
                fs::copy_options::overwrite_existing);
  {
    Installation shipped;
    ASSERT_TRUE(shipped.ok());
    fs::copy_file(shipped.program() + "/DBINF.DBF", program + "/DBINF.DBF", fs::copy_options::overwrite_existing);
  }
  const std::string source = dir.path() + "/damaged";
  fs::create_directories(source);
  for (const auto& e : fs::directory_iterator(data()))
    if (e.path().extension() == ".DBF" && e.path().filename() != "DBINF.DBF") fs::copy_file(e.path(), fs::path(source) / e.path().filename());
  {
    // The record length no longer matches the fields.
    std::fstream table(source + "/ARMAS.DBF", std::ios::in | std::ios::out | std::ios::binary);
    table.seekp(10);
    table.put('\x07');
  }
  bool finished = false;
  const std::string target = restoreIntoNewFolder(destination + "/DAMAGED.5", source, &finished);
  ASSERT_FALSE(target.empty());
  // The engine refuses the table; nothing is restored.
  ASSERT_EQ(boxes.textOf.count(5001), 1u) << ::testing::PrintToString(boxes.numbers);
  EXPECT_NE(boxes.textOf[5001].find(target + "/ARMAS"), std::string::npos) << boxes.textOf[5001];
  for (const auto& [number, text] : boxes.textOf) EXPECT_EQ(text.find("QVSTAGE"), std::string::npos) << number << " " << text;
  EXPECT_FALSE(fs::exists(target + "/ARMAS.DBF"));
}

// The restore dialog names its two edits, in both languages; the folder's
// only where a restore writes into it.
TEST_F(BackupBoxesTest, TheRestoreDialogLabelsBothEditsInBothLanguages) {
  for (bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Thai");
    if (english) ASSERT_TRUE(LoadLanguageLibrary(QV_LNGPACK_DIR, false));
    main.reset();
    for (unsigned command : {45047u, 45048u}) {
      runCommand<CRestoreDlg>(command, [&](CRestoreDlg* dlg) {
        for (const char* name : {"archive", "destination"}) {
          auto* edit = dlg->findChild<QLineEdit*>(name);
          ASSERT_NE(edit, nullptr) << name;
          QLabel* label = nullptr;
          for (QLabel* l : dlg->findChildren<QLabel*>())
            if (l->buddy() == edit) label = l;
          ASSERT_NE(label, nullptr) << name;
          const QString text = label->text();
          EXPECT_FALSE(text.trimmed().isEmpty()) << name;
          const bool thai = std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F; });
          EXPECT_EQ(thai, !english) << name << " " << text.toStdString();
          EXPECT_TRUE(label->isVisible()) << name;
          EXPECT_EQ(label->isEnabled(), edit->isEnabled()) << name << " " << command;
        }
      });
    }
    main.reset();
    if (english) FreeLanguageLibrary();
  }
}

}  // namespace
}  // namespace qvtest
