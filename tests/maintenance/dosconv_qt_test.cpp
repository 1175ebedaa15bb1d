// The DOS 4.x conversion as the company list starts it, with its own
// progress window: Start in the confirmation, then Cancel pressed in the
// progress window while the customers' row is converting. The row ends,
// the run stops with 2723 and a "Close" button, and every table converted
// so far is whole and found through its indexes; the later rows' tables are
// as they were.
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include "base/progress.h"
#include "base/resources.h"
#include "data/qvdata.h"
#include "forms/subscreen_qt.h"
#include "maintenance/convert_qt.h"
#include "maintenance/convertdlg_qt.h"
#include "maintenance/dbmanage_qt.h"
#include "maintenance/upgrade.h"
#include "payables/ap_fixture.h"
#include "qvtable_scuser.h"
#include "shell/mainframe_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/rights.h"
#include "support/installation.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Runs the DOS conversion through its own dialogs. The fixture fills a company's program and data
// folders from an installation, loads an administrator's profile and names an empty DOS folder,
// which the test fills table by table. ConvertDos4Data does not return until the run has ended, so
// a timer does the user's part from inside the event loop, first pressing Start and later Cancel.
// The outcome is then read from the target's files on disk, by index and by record count, and from
// the window that stays open.
class DosConvertWindowTest : public ApFixture {
 public:
  void SetUp() override {
    app();
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    {
      Installation install;
      ASSERT_TRUE(install.ok());
      fs::copy_file(install.program() + "/DBINF.DBF", program + "/DBINF.DBF", fs::copy_options::overwrite_existing);
      // Data files the company already has are kept, so what the ledger setup wrote is not
      // overwritten by the installation's tables.
      for (const auto& e : fs::directory_iterator(install.data()))
        if (!fs::exists(data() + "/" + e.path().filename().string()))
          fs::copy_file(e.path(), data() + "/" + e.path().filename().string());
    }
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/ISCONV.G", program + "/THAI/ISCONV.G",
                  fs::copy_options::overwrite_existing);
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"AUTHLEV", "9"}, {"LANGUAGE", "T"}, {"SECURE", "0"}});
    DATA4* users = UseSCUSER(qv);
    ASSERT_NE(users, nullptr);
    d4top(users);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    RegisterDbManageCommands();
    CloseAllTables(&db);
    dos = dir.path() + "/QV4/DAT";
    fs::create_directories(dos);
    // ConvertDos4Data is given the target folder alone, so the DOS folder is set here before a
    // test starts the run.
    std::snprintf(stlot_path, kPathSize, "%s", dos.c_str());
    SetProgressCancelFlag(0);
  }
  void TearDown() override {
    delete CConvertDlg::Instance();
    main.reset();
    SetProgressCancelFlag(0);
    ResetUserProfile();
    ApFixture::TearDown();
  }

  // A DOS table in the program's own layout (file name in lower case, as
  // the DOS program left them), holding the rows given.
  void dosTable(const std::string& name, const std::vector<FieldValues>& rows) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    fs::copy_file(program + "/" + name + ".DBF", dos + "/" + lower + ".dbf", fs::copy_options::overwrite_existing);
    if (fs::exists(program + "/" + name + ".CDX"))
      fs::copy_file(program + "/" + name + ".CDX", dos + "/" + lower + ".cdx", fs::copy_options::overwrite_existing);
    for (const FieldValues& r : rows) appendRecord(dos + "/" + lower + ".dbf", r);
  }

  bool foundByTag(const char* table, const char* code) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    if (d == nullptr) return false;
    // The first tag is named after the table, so ARMAS is searched through ARMAS1. The seek
    // succeeds only if the index holds the code, which a plain walk over the records would not
    // show.
    d4tagSelect(d, d4tag(d, (std::string(table) + "1").c_str()));
    return d4seek(d, code) == 0;
  }
  long count(const char* table) {
    Writer w;
    // The index stays closed and the records are taken by number, so the count does not depend on
    // the state of the index. Deleted records are left out.
    w.cb.autoOpen = 0;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    long n = 0;
    for (long r = 1; d != nullptr && r <= d4recCount(d); ++r)
      if (d4go(d, r) == 0 && !d4deleted(d)) ++n;
    return n;
  }

  std::unique_ptr<CMainFrame> main;
  std::string dos;
};

TEST_F(DosConvertWindowTest, CancelInTheProgressWindowStopsAfterTheRowWithItsTablesWholeAndIndexed) {
  dosTable("ISINFO", {{{"THINAM", "DOS Co"}, {"ONLINE", "Y"}}});
  dosTable("ISTAB", {});
  dosTable("ISRUN", {});
  dosTable("ISSN", {});
  dosTable("ISSNIT", {});
  dosTable("ISVAT", {});
  dosTable("APMAS", {{{"SUPCOD", "S1"}}, {{"SUPCOD", "S2"}}});
  dosTable("ARMAS", {{{"CUSCOD", "C1"}}, {{"CUSCOD", "C2"}}, {{"CUSCOD", "C3"}}});
  // Rows after the customers: their DOS tables would empty the target's.
  dosTable("STMAS", {{{"STKCOD", "DOSITEM"}}});
  // KEPT exists in the target alone and DOSITEM in the DOS folder alone, so the record found later
  // tells whether the stock row ran.
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "KEPT"}, {"STKTYP", "1"}});
  main = ShowMainWindow();

  QString confirmTitle, windowTitle;
  bool windowFits = false, cancelPressed = false;
  // With an interval of 0 the timer fires whenever events are handled. Its handler holds
  // references to the locals here, so it is stopped before they are used for the checks.
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    // The confirmation: Start.
    if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget()); dlg != nullptr && dlg->isVisible()) {
      confirmTitle = dlg->windowTitle();
      if (auto* start = dlg->ControlAs<QPushButton>(1)) QTest::mouseClick(start, Qt::LeftButton);
      return;
    }
    // The progress window: Cancel once the customers' row shows.
    CConvertDlg* window = CConvertDlg::Instance();
    if (window == nullptr || cancelPressed) return;
    QListWidget* list = window->progressList();
    bool customers = false;
    for (int i = 0; i < list->count(); ++i) customers |= list->item(i)->text().contains("armas.dbf");
    if (!customers) return;
    windowTitle = window->windowTitle();
    windowFits = true;
    // Only direct children are measured, because a widget's geometry is given in its parent's
    // coordinates and can be compared with the window's rectangle for them alone.
    for (QWidget* w : window->findChildren<QWidget*>())
      if (w->isVisible() && w->parentWidget() == window && !window->rect().contains(w->geometry())) windowFits = false;
    // Set before the click, since the click can run further events and bring the timer back here.
    // The answer for the confirmation question must be queued by then too.
    cancelPressed = true;
    messages.answers = {kButtonOk};
    QTest::mouseClick(window->ControlAs<QPushButton>(2), Qt::LeftButton);
  });
  driver.start(0);
  messages.boxes.clear();
  EXPECT_EQ(ConvertDos4Data(data()), -1);
  driver.stop();

  EXPECT_FALSE(confirmTitle.isEmpty());
  ASSERT_TRUE(cancelPressed) << "the run pumped no events during the customers' row";
  EXPECT_FALSE(windowTitle.isEmpty());
  EXPECT_TRUE(windowFits);
  const std::vector<int> shown = messages.numbers();
  EXPECT_NE(std::find(shown.begin(), shown.end(), kMsgConfirmCancel), shown.end());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), kMsgConversionStopped);

  CConvertDlg* window = CConvertDlg::Instance();
  ASSERT_NE(window, nullptr) << "the window stays until its button closes it";
  // Control 2 was Cancel during the run. The same button now carries the Close caption, so it is
  // fetched and checked again.
  QPushButton* button = window->ControlAs<QPushButton>(2);
  EXPECT_EQ(button->text(), FromCp874(LoadResourceString(kStrConvertClose)));
  EXPECT_TRUE(button->isEnabled());

  const struct {
    const char* table;
    const char* code;
    bool found;
  } cases[] = {{"APMAS", "S2", true}, {"ARMAS", "C1", true},     {"ARMAS", "C3", true},
               {"ARBAL", "C3", true}, {"STMAS", "KEPT", true}, {"STMAS", "DOSITEM", false}};
  for (const auto& c : cases) EXPECT_EQ(foundByTag(c.table, c.code), c.found) << c.table << " " << c.code;
  EXPECT_EQ(count("ARMAS"), 3) << "the row being converted when Cancel was pressed finished";
  EXPECT_EQ(count("STMAS"), 1) << "the next row never began";

  QPointer<CConvertDlg> alive(window);
  QTest::mouseClick(button, Qt::LeftButton);
  // An object given to deleteLater goes away only when its deferred event is handled. No event
  // loop runs here, so that event is sent by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

}  // namespace
}  // namespace qvtest
