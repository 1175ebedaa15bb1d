// The structure upgrade as a user starts it: the company list from its menu
// entry, the upgrade's toolbar button on the installed company whose data
// is at 1.22 with the supplier file in its older layout, Start pressed in
// the confirmation; the progress window lists the tables and ends on
// "Done", the company's tables and version are new and their indexes built.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/startup.h"
#include "data/company.h"
#include "forms/fieldedit_qt.h"
#include "forms/screendef.h"
#include "forms/subscreen_qt.h"
#include "maintenance/convertdlg_qt.h"
#include "maintenance/dosconv.h"
#include "maintenance/upgrade.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/resources.h"
#include "qvdef.h"
#include "shell/msgbox_qt.h"
#include "shell/progress_qt.h"
#include "shell/resources_qt.h"
#include "setup/frame_fixture.h"
#include "setup/iscomp_qt.h"
#include "shell/companysel.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"
#include "support/supervisor.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kCmdCompanies = 45386;

class FirstCompany : public CompanyChooser {
 public:
  int choose(const std::vector<CompanyEntry>& companies) override { return companies.empty() ? -1 : 0; }
};

class UpgradeWindowTest : public qvtest::SetupScreenTest {
 protected:
  void SetUp() override {
    qvtest::SetupScreenTest::SetUp();
    InstallProgramParts();
    ASSERT_EQ(OpenCompanyData(&qv), 0);
    qvtest::LogInSupervisor('E');
    SetCompanyChooser(&chooser);
    SetProgramDbVersion(1.23);
  }
  void TearDown() override {
    if (CConvertDlg* w = CConvertDlg::Instance()) delete w;
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    SetCompanyChooser(nullptr);
    qvtest::SetupScreenTest::TearDown();
  }

  // The supplier file made again without its last field, a supplier in it.
  void olderSupplierFile() {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.safety = 0;
    cb.autoOpen = 0;
    const std::string path = install.data() + "/APMAS.DBF";
    DATA4* d = d4open(&cb, path.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    std::vector<FIELD4INFO> fields;
    for (int j = 1; j < d4numFields(d); ++j) names.emplace_back(f4name(d4fieldJ(d, j)));
    for (int j = 1; j < d4numFields(d); ++j) {
      FIELD4* f = d4fieldJ(d, j);
      fields.push_back({names[static_cast<size_t>(j - 1)].c_str(), f4type(f), static_cast<unsigned short>(f4len(f)),
                        static_cast<unsigned short>(f4decimals(f)), 0});
    }
    fields.push_back({nullptr, 0, 0, 0, 0});
    newFields = d4numFields(d);
    d4close(d);
    fs::remove(path);
    fs::remove(install.data() + "/APMAS.CDX");
    DATA4* old = d4create(&cb, path.c_str(), fields.data(), nullptr);
    ASSERT_NE(old, nullptr);
    d4blank(old);
    f4assign(d4field(old, "SUPCOD"), "S-OLD");
    f4assign(d4field(old, "SUPNAM"), "Old layout supplier");
    d4append(old);
    code4initUndo(&cb);
    std::ofstream(install.data() + "/DB_VER.REF") << "1.22\n";
  }

  // Presses OK on the confirmation once it is up.
  void confirmWhenShown() {
    QTimer::singleShot(50, [this] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr || !dlg->isVisible()) return confirmWhenShown();
      QTimer::singleShot(100, [this, dlg] { confirm(dlg); });
    });
  }
  void confirm(CDataDlg* dlg) {
    confirmTitle = dlg->windowTitle();
    auto* start = dlg->ControlAs<QPushButton>(1);
    confirmButton = start != nullptr ? start->text() : QString();
    confirmFits = true;
    for (QWidget* w : dlg->findChildren<QWidget*>())
      if (w->isVisible() && w->parentWidget() == dlg && !dlg->rect().contains(w->geometry())) confirmFits = false;
    if (start != nullptr) QTest::mouseClick(start, Qt::LeftButton);
  }

  // A DOS folder holding a file for every row of the conversion (the
  // program's layout; the journal's from its lines), one supplier in it.
  std::string dosFolder() {
    const std::string dos = install.program() + "/DOS4";
    fs::create_directories(dos);
    for (const ConvertRow* row = kDosConvertTable; row->table != nullptr; ++row) {
      std::string lower = row->table;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::string model = std::string(row->table) == "GLJNL" ? "GLJNLIT" : row->table;
      if (!fs::exists(dos + "/" + lower + ".dbf")) fs::copy_file(install.data() + "/" + model + ".DBF", dos + "/" + lower + ".dbf");
    }
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.autoOpen = 0;
    DATA4* d = d4open(&cb, (dos + "/apmas.dbf").c_str());
    EXPECT_NE(d, nullptr);
    if (d != nullptr) {
      d4blank(d);
      f4assign(d4field(d, "SUPCOD"), "S-DOS");
      f4assign(d4field(d, "SUPNAM"), "From DOS");
      d4append(d);
    }
    code4initUndo(&cb);
    return dos;
  }

  // The company list's DOS conversion button, the folder typed into the
  // confirmation and Start pressed; back when the run has ended. The
  // folder is typed relative to the company's data folder, as one that
  // does not fit the field is: the test holds for any temporary folder.
  void runDosConversion(const std::string& folder) {
    const std::string dos = fs::path(folder).lexically_relative(install.data()).generic_string();
    boxes.answers[kMsgTargetHoldsRecords] = kButtonOk;
    main = qvtest::ShowMainWindow();
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(kCmdCompanies));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    Settle();
    auto* frame = dynamic_cast<CIscompFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    frame->CompanyForm()->UpdateToolbar();
    QToolButton* button = frame->ToolBar()->Button(kCmdConvertDos40);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    boxes.numbers.clear();
    std::function<void()> typeFolder = [&] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr || !dlg->isVisible()) return void(QTimer::singleShot(50, typeFolder));
      confirmTitle = dlg->windowTitle();
      for (QWidget* w : dlg->findChildren<QWidget*>()) {
        FieldDesc* f = dlg->FieldOf(w);
        if (f == nullptr || f->name.find("TXT3") == std::string::npos || f->editState == 0) continue;
        typeInto(qobject_cast<CFieldEdit*>(w), dos.c_str());
        typed = true;
      }
      press(*dlg, 1);
    };
    QTimer::singleShot(50, typeFolder);
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
  }

  static std::string progressLines(CConvertDlg* window) {
    std::string lines;
    for (int i = 0; i < window->progressList()->count(); ++i)
      lines += window->progressList()->item(i)->text().toStdString() + "\n";
    return lines;
  }

  FirstCompany chooser;
  std::unique_ptr<CMainFrame> main;
  int newFields = 0;
  QString confirmTitle, confirmButton;
  bool confirmFits = false;
  bool typed = false;
};

TEST_F(UpgradeWindowTest, TheCompanyListsUpgradeConvertsAndRebuildsTheIndexes) {
  olderSupplierFile();
  main = qvtest::ShowMainWindow();
  QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(kCmdCompanies));
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  Settle();
  auto* frame = dynamic_cast<CIscompFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(frame, nullptr);
  frame->CompanyForm()->UpdateToolbar();
  QToolButton* button = frame->ToolBar()->Button(kCmdUpgradeStructure);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  boxes.numbers.clear();
  confirmWhenShown();
  QTest::mouseClick(button, Qt::LeftButton);
  Settle();

  // The resources of the session: their captions, whichever language.
  EXPECT_EQ(confirmTitle, QString::fromStdString(UiResources().FindDialog(913)->caption));
  EXPECT_FALSE(confirmButton.isEmpty());
  EXPECT_TRUE(confirmFits);
  CConvertDlg* window = CConvertDlg::Instance();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString::fromStdString(UiResources().FindDialog(914)->caption));
  EXPECT_EQ(window->ControlAs<QPushButton>(2)->text(), FromCp874(LoadResourceString(kStrConvertDone)));
  ASSERT_NE(window->progressList(), nullptr);
  EXPECT_GE(window->progressList()->count(), 12) << "a line per table and the closing one";
  EXPECT_TRUE(main->rect().contains(window->geometry().center() - main->geometry().topLeft()) ||
              main->geometry().contains(window->geometry().center()));
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kMsgConversionFinished), boxes.numbers.end());

  std::ifstream version(install.data() + "/DB_VER.REF");
  std::string v;
  std::getline(version, v);
  EXPECT_EQ(v, "1.23");
  EXPECT_FALSE(fs::exists(install.data() + "/" + kUpgradeWorkFolder));
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (install.data() + "/APMAS.DBF").c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d4numFields(d), newFields);
  ASSERT_NE(d4tag(d, "APMAS1"), nullptr) << "the index was built by the automatic rebuild";
  d4tagSelect(d, d4tag(d, "APMAS1"));
  EXPECT_EQ(d4seek(d, "S-OLD"), 0);
  EXPECT_EQ(std::string(f4str(d4field(d, "STATUS"))), "A");
  code4initUndo(&cb);

  QTest::mouseClick(window->ControlAs<QPushButton>(2), Qt::LeftButton);
  Settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CConvertDlg::Instance(), nullptr) << "Done closes the window";
}

// The DOS conversion from the same list: the DOS folder typed into its
// confirmation, Start pressed; the DOS supplier arrives, the window ends on
// "Done" with the completion message.
TEST_F(UpgradeWindowTest, TheCompanyListsDosConversionTakesTheTypedFolder) {
  const std::string dos = dosFolder();
  runDosConversion(dos);

  EXPECT_TRUE(typed) << "the DOS folder's field is there to type in";
  EXPECT_EQ(confirmTitle, QString::fromStdString(UiResources().FindDialog(901)->caption));
  CConvertDlg* window = CConvertDlg::Instance();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString::fromStdString(UiResources().FindDialog(911)->caption));
  EXPECT_EQ(window->ControlAs<QPushButton>(2)->text(), FromCp874(LoadResourceString(kStrConvertDone)))
      << ::testing::PrintToString(boxes.numbers) << " " << progressLines(window);
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kMsgConversionFinished), boxes.numbers.end());
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (install.data() + "/APMAS.DBF").c_str());
  ASSERT_NE(d, nullptr);
  d4tagSelect(d, d4tag(d, "APMAS1"));
  EXPECT_EQ(d4seek(d, "S-DOS"), 0);
  code4initUndo(&cb);
}

// The same conversion with Cancel pressed, and confirmed, in the
// "Reindex..." dialog of the index rebuild that follows the rows: the run
// stops there with its message and a "Close" button, and the balances are
// not recalculated over half-built indexes; the converted rows stay.
TEST_F(UpgradeWindowTest, ACancelledIndexRebuildStopsTheDosConversionBeforeTheRecalculations) {
  const std::string dos = dosFolder();
  bool cancelPressed = false;
  QString asked;
  // The click asks first; the answer comes from a timer of its own.
  std::function<void()> answerYes = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return void(QTimer::singleShot(20, answerYes));
    asked = box->text();
    box->button(QMessageBox::Yes)->click();
  };
  QTimer reindexWatch;
  QObject::connect(&reindexWatch, &QTimer::timeout, [&] {
    if (cancelPressed) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* progress = qobject_cast<CProgressDlg*>(w);
      if (progress == nullptr || !progress->isVisible()) continue;
      cancelPressed = true;
      EXPECT_EQ(progress->windowTitle(), FromCp874(ProgressCaption(1)));
      QTimer::singleShot(0, [progress, &answerYes] {
        QTimer::singleShot(20, answerYes);
        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
      });
      return;
    }
  });
  reindexWatch.start(0);
  runDosConversion(dos);
  reindexWatch.stop();

  ASSERT_TRUE(cancelPressed) << "the rebuild's dialog never showed";
  EXPECT_FALSE(asked.isEmpty()) << "Cancel was confirmed";
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kMsgDosNotReindexed), boxes.numbers.end())
      << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(std::find(boxes.numbers.begin(), boxes.numbers.end(), kMsgConversionFinished), boxes.numbers.end());
  CConvertDlg* window = CConvertDlg::Instance();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->ControlAs<QPushButton>(2)->text(), FromCp874(LoadResourceString(kStrConvertClose)));
  const std::string lines = progressLines(window);
  for (int step : {kMsgApRecalc, kMsgArRecalc, kMsgStockRecalc, kMsgLedgerRebuild})
    EXPECT_EQ(lines.find(MessageText(MessageFileKind::Application, step)), std::string::npos) << step << lines;
  EXPECT_NE(lines.find(MessageText(MessageFileKind::Application, kMsgDosNotReindexed)), std::string::npos) << lines;

  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  cb.autoOpen = 0;
  DATA4* d = d4open(&cb, (install.data() + "/APMAS.DBF").c_str());
  ASSERT_NE(d, nullptr);
  bool converted = false;
  for (long r = 1; r <= d4recCount(d); ++r)
    if (d4go(d, r) == 0) converted |= std::string(f4str(d4field(d, "SUPCOD"))).rfind("S-DOS", 0) == 0;
  EXPECT_TRUE(converted) << "the rows stay converted";
  code4initUndo(&cb);
}

}  // namespace
