// The program's start-up driven through its dialogs on an installation in
// a scratch folder: the login and its three attempts, the menu greyed by
// the user's rights, the English user, the broken installations that end
// the start-up with a message and write nothing, and the exit stamp.
#include "shell/qvapp_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/postedcommands.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "qvtable_islog.h"
#include "qvtable_scacclv.h"
#include "qvtable_sccomp.h"
#include "qvtable_scprn.h"
#include "qvtable_scuser.h"
#include "shell/launcher_qt.h"
#include "shell/lockwait_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/startup.h"
#include "shell/uitext_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"

namespace {

namespace fs = std::filesystem;

// Answers whatever dialog is on top, as a user would, and writes down what
// it saw: "login" (or "login: <caption>" for another caption than the
// login's), "box <number>", "companies <codes>", "message <text>".
// Each dialog is answered from a fresh turn of the event loop, so the
// dialogs it opens run their own loops while it goes on watching.
class DialogDriver : public QObject {
 public:
  DialogDriver() {
    connect(&timer_, &QTimer::timeout, this, &DialogDriver::poll);
    timer_.start(5);
  }

  std::deque<std::pair<QString, QString>> logins;  // typed one per login dialog; none left: Cancel
  std::deque<int> companies;                        // the row to choose; none left: Cancel
  std::map<int, int> buttons;                       // message number: the button to press, else the default
  std::vector<std::string> seen;

 private:
  void poll() {
    QWidget* top = QApplication::activeModalWidget();
    if (top == last_) return;
    last_ = top;
    if (top != nullptr) schedule(top);
  }

  // Once per turn: a dialog that stays on top after an answer (a refused
  // authorisation) is answered again, one that came back on top only once.
  void schedule(QWidget* w) {
    if (scheduled_ == w) return;
    scheduled_ = w;
    QPointer<QWidget> target = w;
    QTimer::singleShot(0, this, [this, target] {
      scheduled_ = nullptr;
      answer(target);
      if (target != nullptr && target == QApplication::activeModalWidget()) schedule(target);
    });
  }

  void answer(QPointer<QWidget> w) {
    if (w == nullptr || w != QApplication::activeModalWidget()) return;
    if (auto* login = qobject_cast<CLoginDlg*>(w)) {
      const QString caption = login->windowTitle();
      seen.push_back(caption == "เข้าสู่ระบบ" ? "login" : "login: " + caption.toStdString());
      if (logins.empty()) {
        QTest::mouseClick(login->ControlAs<QPushButton>(2), Qt::LeftButton);
        return;
      }
      auto [id, password] = logins.front();
      logins.pop_front();
      login->userIdEdit()->clear();
      QTest::keyClicks(login->userIdEdit(), id);
      login->passwordEdit()->clear();
      QTest::keyClicks(login->passwordEdit(), password);
      QTest::mouseClick(login->okButton(), Qt::LeftButton);
    } else if (auto* box = qobject_cast<CMsgBoxDlg*>(w)) {
      const int number = box->windowTitle().section(QLatin1Char(' '), 1).toInt();
      seen.push_back("box " + std::to_string(number));
      if (buttons.count(number) != 0 && box->button(buttons[number]) != nullptr) {
        QTest::mouseClick(box->button(buttons[number]), Qt::LeftButton);
        return;
      }
      QTest::keyClick(box, Qt::Key_Return);  // the default button
    } else if (auto* list = qobject_cast<CCompanySelDlg*>(w)) {
      std::string codes = "companies";
      for (int i = 0; i < list->list()->topLevelItemCount(); ++i)
        codes += " " + list->list()->topLevelItem(i)->text(0).toStdString();
      seen.push_back(codes);
      if (companies.empty()) {
        QTest::mouseClick(list->ControlAs<QPushButton>(2), Qt::LeftButton);
        return;
      }
      list->list()->setCurrentItem(list->list()->topLevelItem(companies.front()));
      companies.pop_front();
      QTest::mouseClick(list->ControlAs<QPushButton>(1), Qt::LeftButton);
    } else if (auto* message = qobject_cast<QMessageBox*>(w)) {
      seen.push_back("message " + message->text().toStdString());
      message->accept();
    } else {
      seen.push_back(std::string("other ") + w->metaObject()->className());
      w->close();
    }
  }

  QTimer timer_;
  QPointer<QWidget> last_;
  QPointer<QWidget> scheduled_;
};

// Every file of a folder with its content.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    files[entry.path().string()] = content.str();
  }
  return files;
}

// The files that differ between two snapshots, added and removed ones too.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [name, content] : before) {
    auto it = after.find(name);
    if (it == after.end() || it->second != content) changed.push_back(name);
  }
  for (const auto& [name, content] : after)
    if (!before.count(name)) changed.push_back(name);
  return changed;
}

struct User {
  std::string id;
  std::string password = "pass12";
  char level = '2';
  char secure = '1';
  char language = 'T';
};

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(profile_.path()));
    fresh();
  }
  void TearDown() override {
    if (!exited_) app_->ExitInstance();
    app_.reset();
    ResetUserProfile();
    SetCurrentCompanyCode("");
    SetCurrentCommand(0);
    SetMenuDocType(nullptr);
    ResetCompanyValues();
  }

  // A new installation, as the installer makes it with its message files,
  // and the English library in its program folder.
  void fresh() {
    if (app_ && !exited_) app_->ExitInstance();
    install_.reset();  // it puts the folder settings back as they were before it
    install_ = std::make_unique<qvtest::Installation>();
    ASSERT_TRUE(install_->ok());
    app_ = std::make_unique<CAccountingApp>();
    exited_ = false;
    for (const char* language : {"THAI", "ENG"}) {
      for (const char* file : {"IS.TXT", "LIB.TXT", "MODULES.TXT"}) {
        // The English names of the modules are English only.
        if (std::string(file) == "MODULES.TXT" && std::string(language) != "ENG") continue;
        QFile in(QStringLiteral(QV_SOURCE_DIR "/resources/lang/%1/%2").arg(language, file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        std::ofstream(install_->program() + "/" + language + "/" + file, std::ios::binary)
            << ToCp874(QString::fromUtf8(in.readAll()));
      }
    }
    ASSERT_TRUE(QFile::copy(QV_LNGPACK_DIR "/LNGPACK.rcc", QString::fromStdString(install_->program() + "/LNGPACK.rcc")));
    program_ = install_->program() + "/qvmain";
  }

  bool start(const std::vector<std::string>& extra = {}) {
    args_ = {program_};
    args_.insert(args_.end(), extra.begin(), extra.end());
    argv_.clear();
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    return app_->InitInstance(static_cast<int>(args_.size()), argv_.data());
  }
  void exit() {
    app_->ExitInstance();
    exited_ = true;
  }

  // Records written through an engine of the test's own.
  template <class Fill>
  void append(DATA4* (*use)(CQVData&), Fill fill) {
    CQVData db;
    ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
    DATA4* d = use(db);
    ASSERT_NE(d, nullptr);
    d4blank(d);
    fill(db);
    ASSERT_EQ(d4append(d), 0);
    CloseFormDatabase(db);
  }
  void addUser(const User& u) {
    append(UseSCUSER, [&](CQVData& db) {
      SCUSER_FLD* f = GetFldSCUSER(db);
      f4assign(f->rectyp, "U");
      f4assign(f->reccod, u.id.c_str());
      f4assignChar(f->secure, u.secure);
      f4assignChar(f->language, u.language);
      f4ptr(f->authlev)[0] = u.level;  // as stored, also when damaged
      f4assign(f->pwddat, "20260105");
      ASSERT_EQ(CodePassword(kPasswordStore, u.password.c_str(), f->passwd), 1);
    });
  }
  // letters: access, add, edit, delete, print, cancel, approve.
  void addRights(const char* company, const char* module, const char* id, const char* letters) {
    append(UseSCACCLV, [&](CQVData& db) {
      SCACCLV_FLD* f = GetFldSCACCLV(db);
      f4assign(f->compcod, company);
      f4assign(f->filename, module);
      f4assign(f->accessid, id);
      FIELD4* rights[] = {f->rgtaccess, f->rgtadd, f->rgtedit, f->rgtdelete, f->rgtprint, f->rgtcancel, f->rgtapprove};
      for (int i = 0; i < 7 && letters[i] != 0; ++i) f4assignChar(rights[i], letters[i]);
    });
  }
  // The date of the user's last exit.
  std::string lastExitDate(const char* id) {
    CQVData db;
    EXPECT_EQ(InitFormDatabase(db, nullptr), 0);
    DATA4* d = SelectSCUSER1(db);
    std::string date = "missing";
    std::string key = "U" + std::string(id);
    key.resize(9, ' ');
    if (d != nullptr && d4seek(d, key.c_str()) == 0)
      date = std::string(f4ptr(GetFldSCUSER(db)->lasusedat), 8);
    CloseFormDatabase(db);
    return date;
  }

  // The event numbers of the activity log.
  std::vector<std::string> eventsLogged() {
    CQVData db;
    EXPECT_EQ(InitFormDatabase(db, nullptr), 0);
    std::vector<std::string> events;
    if (DATA4* d = UseISLOG(db))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        events.emplace_back(f4ptr(GetFldISLOG(db)->event), 2);
    CloseFormDatabase(db);
    return events;
  }

  CMainFrame* frame() const { return app_->MainFrame(); }
  QMenu* topMenu(int index) const { return frame()->menuBar()->actions().at(index)->menu(); }
  static QAction* entry(QMenu* menu, const QString& start) {
    for (QAction* a : menu->actions())
      if (a->text().startsWith(start)) return a;
    return nullptr;
  }

  qvtest::TempDir profile_;
  std::unique_ptr<qvtest::Installation> install_;
  std::unique_ptr<CAccountingApp> app_;
  bool exited_ = false;
  std::string program_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

TEST_F(StartUpTest, ThreeWrongPasswordsEndTheStartUpAndWriteNothing) {
  const auto before = Snapshot(install_->program());
  DialogDriver driver;
  driver.logins = {{"ADMIN", "wrong1"}, {"ADMIN", "secret"}, {"NOBODY", "secret1"}};
  EXPECT_FALSE(start());
  exit();
  EXPECT_EQ(driver.seen, (std::vector<std::string>{"login", "box 97", "login", "box 97", "login", "box 97"}));
  EXPECT_TRUE(driver.logins.empty());
  EXPECT_EQ(Changed(before, Snapshot(install_->program())), std::vector<std::string>{});
}

TEST_F(StartUpTest, TheMenuIsGreyedAsTheUsersRightsSay) {
  addUser({.id = "CLERK"});
  addRights("", QV_CP874("ขาย"), "CLERK", "YYYYYYY");
  addRights("", QV_CP874("อื่นๆ2"), "CLERK", "Y");
  addRights("DAT", "", "CLERK", "Y");  // the company
  DialogDriver driver;
  driver.logins = {{"CLERK", "pass12"}};
  ASSERT_TRUE(start());
  EXPECT_EQ(driver.seen, std::vector<std::string>{"login"});  // one company: no list

  QList<QAction*> tops = frame()->menuBar()->actions();
  ASSERT_EQ(tops.size(), 8);
  std::vector<bool> enabled;
  for (QAction* a : tops) enabled.push_back(a->isEnabled());
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, false, false, false, false, true}));

  // Sales: every entry; the document commands became their books' entries.
  QMenu* sales = topMenu(1);
  int salesEntries = 0;
  for (QAction* a : sales->actions()) {
    if (a->isSeparator()) continue;
    ++salesEntries;
    EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  }
  EXPECT_EQ(salesEntries, 11);
  for (const char* document : {"1.", "2.", "3.", "4.", "5.", "A."})
    EXPECT_GE(MenuCommand(entry(sales, document)), static_cast<int>(kUserMenuFirst)) << document;
  EXPECT_EQ(MenuCommand(entry(sales, "6.")), 45020);

  QMenu* others = topMenu(7);
  struct Expected {
    const char* start;
    bool enabled;
  } expected[] = {
      {"1.", false}, {"2.", true},  {"3.", false}, {"4.", false}, {"5.", false}, {"6.", false},
      {"7.", false}, {"8.", false}, {"9.", false}, {"A.", false}, {"B.", true},  {"เกี่ยวกับ", true},
      {"ออกจากโปรแกรม", true},
  };
  for (const Expected& e : expected) {
    QAction* a = entry(others, QString::fromUtf8(e.start));
    ASSERT_NE(a, nullptr) << e.start;
    EXPECT_EQ(a->isEnabled(), e.enabled) << e.start;
  }

  // The company is open: working-date window, background panel, status bar.
  ASSERT_EQ(frame()->mdiClient()->subWindowList().size(), 1);
  EXPECT_NE(qobject_cast<CWorkDateWindow*>(frame()->mdiClient()->subWindowList()[0]->widget()), nullptr);
  EXPECT_TRUE(frame()->mdiClient()->Started());
  const QStringList lines = frame()->mdiClient()->PanelLines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "บริษัท ตัวอย่าง จำกัด");
  EXPECT_EQ(lines[1], "ที่เก็บข้อมูล = " + QString::fromStdString(install_->data()) + "    DB_ver=1.23");
  EXPECT_EQ(lines[2], "รุ่น =  1.0.1.23");
  EXPECT_TRUE(lines[3].endsWith("รหัสผู้ใช้  =  CLERK")) << lines[3].toStdString();
  EXPECT_EQ(frame()->statusPane(CMainFrame::kPaneUser)->text(), "CLERK");
  EXPECT_EQ(frame()->statusPane(CMainFrame::kPaneCompany)->text(), "บริษัท ตัวอย่าง จำกัด");
  EXPECT_EQ(frame()->statusPane(CMainFrame::kPaneInsert)->text(), "OVR");

  // A module whose window is not built yet says so, and opens nothing.
  entry(sales, "6.")->trigger();
  EXPECT_EQ(frame()->statusPane(CMainFrame::kPaneMessage)->text(), "คำสั่ง 45020 ยังไม่มีหน้าต่างให้เปิด");
  EXPECT_EQ(frame()->mdiClient()->subWindowList().size(), 1);

  // The exit stamps the user's record.
  char today[9] = {};
  date4today(today);
  EXPECT_EQ(lastExitDate("CLERK"), "        ");
  exit();
  EXPECT_EQ(lastExitDate("CLERK"), std::string(today, 8));
}

TEST_F(StartUpTest, TheSupervisorChoosesAmongCompaniesWhateverTheCommandLineSaid) {
  // A second company, so that the list is shown.
  fs::copy(install_->data(), install_->program() + "/BRANCH");
  append(UseSCCOMP, [](CQVData& db) {
    SCCOMP_FLD* f = GetFldSCCOMP(db);
    f4assign(f->compnam, "Branch");
    f4assign(f->compcod, "BRANCH");
    f4assign(f->datapath, "BRANCH");
  });
  DialogDriver driver;
  driver.logins = {{"ADMIN", qvtest::Installation::kPassword}};
  driver.companies = {0};
  ASSERT_TRUE(start({"-d" + install_->data()}));
  EXPECT_EQ(driver.seen, (std::vector<std::string>{"login", "companies BRANCH DAT"}));
  EXPECT_EQ(std::string(is_path), install_->program() + "/BRANCH");
  EXPECT_STREQ(CurrentCompanyCode(), "BRANCH  ");

  // Rights not checked: every entry of the menu.
  for (QAction* top : frame()->menuBar()->actions()) {
    EXPECT_TRUE(top->isEnabled()) << top->text().toStdString();
    for (QAction* a : top->menu()->actions()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  }

  // Closing the program with the working-date window open asks once; the
  // default answer keeps everything open.
  frame()->close();
  EXPECT_EQ(driver.seen.back(), "box 664");
  EXPECT_TRUE(frame()->isVisible());
  ASSERT_EQ(frame()->mdiClient()->subWindowList().size(), 1);

  // Changing the company closes the module windows first, with the user's
  // consent; the change is logged.
  driver.buttons[664] = kButtonOk;
  driver.companies = {1};
  const size_t before = driver.seen.size();
  entry(topMenu(7), QString::fromUtf8("8."))->trigger();
  EXPECT_EQ(std::vector<std::string>(driver.seen.begin() + static_cast<long>(before), driver.seen.end()),
            (std::vector<std::string>{"box 664", "companies BRANCH DAT"}));
  QApplication::processEvents();
  EXPECT_TRUE(frame()->mdiClient()->subWindowList().isEmpty());
  EXPECT_EQ(std::string(is_path), install_->data());
  EXPECT_STREQ(CurrentCompanyCode(), "DAT     ");
  EXPECT_EQ(frame()->mdiClient()->PanelLines()[0], "บริษัท ตัวอย่าง จำกัด");
  EXPECT_EQ(frame()->statusPane(CMainFrame::kPaneMenuCode)->text(), "รหัสเมนู   ---");
  EXPECT_EQ(eventsLogged(), std::vector<std::string>{"30"});

  // The window's place is kept in the profile when the program closes.
  frame()->setGeometry(40, 30, 700, 500);
  ASSERT_TRUE(frame()->close());
  std::unique_ptr<QSettings> profile = OpenProfile();
  EXPECT_TRUE(profile->fileName().startsWith(QString::fromStdString(profile_.path())));
  WindowPlacement kept;
  ASSERT_TRUE(ParseWindowPlacement(profile->value("Settings/WindowPlacement").toString().toStdString(), &kept));
  EXPECT_EQ(kept.show, 1);
  EXPECT_EQ(kept.right - kept.left, 700);
  EXPECT_EQ(kept.bottom - kept.top, 500);
}

TEST_F(StartUpTest, ACommandAboveTheUsersLevelAsksASupervisor) {
  addUser({.id = "CLERK"});
  addRights("", QV_CP874("ซื้อ"), "CLERK", "YYYYYYY");
  addRights("DAT", "", "CLERK", "Y");
  DialogDriver driver;
  driver.logins = {{"CLERK", "pass12"}};
  ASSERT_TRUE(start());
  driver.logins = {{"CLERK", "pass12"}, {"ADMIN", qvtest::Installation::kPassword}};
  entry(topMenu(0), "8.")->trigger();  // A/P recalculation: level 9
  EXPECT_EQ(driver.seen, (std::vector<std::string>{"login", "login: อนุมัติระดับ 9", "login: อนุมัติระดับ 9"}));
  EXPECT_EQ(frame()->statusPane(CMainFrame::kPaneMessage)->text(), "คำสั่ง 45013 ยังไม่มีหน้าต่างให้เปิด");
  EXPECT_EQ(CurrentCommand(), 45013u);
}

// The status bar names the module of the command at hand in the user's
// language: a Thai user reads its code, an English one its English name,
// never the Thai code.
TEST_F(StartUpTest, TheStatusBarNamesTheModuleInTheUsersLanguage) {
  struct Case {
    const char* user;
    char language;
    QString shown;
  };
  const Case cases[] = {{"CLERK", 'T', QStringLiteral("รหัสเมนู   ซื้อ8")},
                        {"JOHN", 'E', QStringLiteral("Menu Code   A/P Recalculate")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    fresh();
    addUser({.id = c.user, .language = c.language});
    addRights("", QV_CP874("ซื้อ"), c.user, "YYYYYYY");
    addRights("DAT", "", c.user, "Y");
    DialogDriver driver;
    driver.logins = {{c.user, "pass12"}};
    ASSERT_TRUE(start());
    driver.logins = {{c.user, "pass12"}, {"ADMIN", qvtest::Installation::kPassword}};
    entry(topMenu(0), "8.")->trigger();  // A/P recalculation: level 9, above the user's
    ASSERT_EQ(CurrentCommand(), 45013u);
    frame()->RefreshStatusPanes();
    EXPECT_EQ(frame()->statusPane(CMainFrame::kPaneMenuCode)->text(), c.shown);
    exit();
  }
}

TEST_F(StartUpTest, ABooksMenuEntryOpensTheWindowOfThatBookOnce) {
  // A registered module window for the credit sales, a document per book.
  RegisterFrameFactory(45026, [] { return new QMdiSubWindow; });
  DialogDriver driver;
  driver.logins = {{"ADMIN", qvtest::Installation::kPassword}};
  ASSERT_TRUE(start());
  QAction* credit = entry(topMenu(1), "4.");
  ASSERT_NE(credit, nullptr);
  ASSERT_GE(MenuCommand(credit), static_cast<int>(kUserMenuFirst));  // the book's entry
  const qsizetype before = frame()->mdiClient()->subWindowList().size();
  credit->trigger();
  credit->trigger();
  QList<QMdiSubWindow*> windows = frame()->mdiClient()->subWindowList(QMdiArea::CreationOrder);
  ASSERT_EQ(windows.size(), before + 1);
  EXPECT_EQ(FrameClassOf(windows.back()), "CArivcFrame");
  EXPECT_EQ(FrameKeyOf(windows.back()), "IV");
  EXPECT_EQ(CurrentCommand(), 45026u);
  EXPECT_EQ(CAccountingApp::ActivateOpenFrame("CArivcFrame", "IV"), windows.back());
  UnregisterFrameFactory(45026);
}

TEST_F(StartUpTest, AnEnglishSpeakingUserGetsTheEnglishMenu) {
  addUser({.id = "JOHN", .language = 'E'});
  addRights("", QV_CP874("ทุกระบบ"), "JOHN", "YYYYYYY");
  addRights("DAT", "", "JOHN", "Y");
  DialogDriver driver;
  driver.logins = {{"JOHN", "pass12"}};
  ASSERT_TRUE(start());
  EXPECT_EQ(driver.seen, std::vector<std::string>{"login"});
  EXPECT_TRUE(IsLanguageLibraryLoaded());

  QStringList titles;
  for (QAction* a : frame()->menuBar()->actions()) {
    titles << a->text();
    EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  }
  EXPECT_EQ(titles, (QStringList{"Purchases", "Sales", "Finance", "Stock", "Ledger", "Reports", "Setup", "Others"}));
  ASSERT_NE(entry(topMenu(7), "8. Change Company"), nullptr);
  EXPECT_TRUE(entry(topMenu(7), "8. Change Company")->isEnabled());
  EXPECT_EQ(entry(topMenu(1), "4.")->text(), "4. Credit Sales");  // its one book keeps the entry's text
  EXPECT_TRUE(frame()->mdiClient()->PanelLines()[1].startsWith("Data Path = "));

  exit();
  EXPECT_FALSE(IsLanguageLibraryLoaded());
  EXPECT_EQ(ResourceString(28416), "ตกลง");
}

TEST_F(StartUpTest, ABrokenInstallationEndsTheStartUpWithAMessageAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    std::deque<std::pair<QString, QString>> logins;
    std::vector<std::string> seen;
  };
  const std::vector<Case> cases = {
      {"security folder missing",
       [&] { fs::rename(install_->secure(), install_->program() + "/SECURE.OLD"); },
       {},
       {"box 1"}},
      {"user table damaged",
       [&] { std::ofstream(install_->secure() + "/SCUSER.DBF", std::ios::binary) << "not a table"; },
       {},
       {"box 313"}},
      {"version file missing", [&] { fs::remove(install_->program() + "/DB_FILES/DB_VER.REF"); }, {}, {"box 1"}},
      {"version file without a version",
       [&] { std::ofstream(install_->program() + "/DB_FILES/DB_VER.REF") << "version one\n"; },
       {},
       {"box 21"}},
      {"user of an unknown language",
       [&] { addUser({.id = "ODD", .language = 'X'}); },
       {{"ODD", "pass12"}},
       {"login", "box 80", "login"}},
      {"user of an unknown level",
       [&] { addUser({.id = "ODD", .level = '*'}); },
       {{"ODD", "pass12"}},
       {"login", "box 80", "login"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    c.breakIt();
    const auto before = Snapshot(install_->program());
    DialogDriver driver;
    driver.logins = c.logins;
    EXPECT_FALSE(start());
    exit();
    EXPECT_EQ(driver.seen, c.seen);
    EXPECT_EQ(Changed(before, Snapshot(install_->program())), std::vector<std::string>{});
  }
}

// The button of a window with the text of a string resource.
QPushButton* button(QWidget* window, int stringId) {
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == ResourceString(stringId)) return b;
  return nullptr;
}

// A key as the user types it: to the control with the focus, or to the
// active window when none has it.
void typeKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
  QTest::keyClick(target, key, modifiers);
  QApplication::processEvents();
}

TEST_F(StartUpTest, TheWorkingDateWindowAndTheMainWindowKeys) {
  DialogDriver driver;
  driver.logins = {{"ADMIN", qvtest::Installation::kPassword}};
  ASSERT_TRUE(start());
  EXPECT_TRUE(frame()->isMaximized());  // no place kept yet: the whole screen
  QMdiArea* area = frame()->mdiClient();
  ASSERT_EQ(area->subWindowList().size(), 1);
  auto* dates = qobject_cast<CWorkDateWindow*>(area->subWindowList()[0]->widget());
  ASSERT_NE(dates, nullptr);
  const std::string today = WorkingDate();

  // A date outside the company's periods is refused, the first time with
  // what the working date is for.
  for (int round = 0; round < 2; ++round) {
    dates->dateEdit()->setText("01/01/1990");
    driver.seen.clear();
    QTest::mouseClick(button(dates, 28416), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(driver.seen, (std::vector<std::string>{"box 71", "box 70"}));
    EXPECT_EQ(WorkingDate(), today);
    ASSERT_EQ(area->subWindowList().size(), 1);
  }

  // Cancel closes that window alone; the program goes on, nothing asked.
  driver.seen.clear();
  QTest::mouseClick(button(dates, 28419), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(area->subWindowList().isEmpty());
  EXPECT_TRUE(frame()->isVisible());
  EXPECT_TRUE(driver.seen.empty());

  // With no module window, the main window's keys still work.
  QApplication::setActiveWindow(frame());
  QApplication::processEvents();
  typeKey(frame(), Qt::Key_Insert);
  EXPECT_EQ(frame()->statusPane(CMainFrame::kPaneInsert)->text(), "INS");
  typeKey(frame(), Qt::Key_Insert);
  EXPECT_EQ(frame()->statusPane(CMainFrame::kPaneInsert)->text(), "OVR");
  frame()->SetStatusMessage("");
  typeKey(frame(), Qt::Key_F2, Qt::ShiftModifier);  // the calculator: none installed here
  EXPECT_EQ(frame()->statusPane(CMainFrame::kPaneMessage)->text(), "CALCPAD");
  typeKey(frame(), Qt::Key_F3, Qt::ShiftModifier);
  ASSERT_EQ(area->subWindowList().size(), 1);
  dates = qobject_cast<CWorkDateWindow*>(area->subWindowList()[0]->widget());
  ASSERT_NE(dates, nullptr);

  // A date inside the periods is taken; the background shows it in the
  // company's date picture.
  char first[9] = {};
  ASSERT_EQ(GetPeriodDates(1, first, nullptr), 0);
  char typed[16] = {};
  date4format(first, typed, "DD/MM/YYYY");
  dates->dateEdit()->setText(QString::fromLatin1(typed));
  driver.seen.clear();
  QTest::mouseClick(button(dates, 28416), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(driver.seen.empty());
  EXPECT_EQ(WorkingDate(), std::string(first, 8));
  EXPECT_TRUE(area->subWindowList().isEmpty());
  code4dateFormatSet(&qv.cb4, "DD/MM/CCYY");
  frame()->RefreshPanel();
  char shown[16] = {};
  date4format(first, shown, "DD/MM/CCYY");
  EXPECT_TRUE(frame()->mdiClient()->PanelLines()[3].contains(QString::fromLatin1(shown)))
      << frame()->mdiClient()->PanelLines()[3].toStdString();
  typeKey(frame(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(area->subWindowList().size(), 1);
}

// A place kept off the screen (another monitor, now gone) comes back inside
// it, the title bar reachable.
TEST_F(StartUpTest, AKeptPlaceOffTheScreenComesBackInside) {
  OpenProfile()->setValue("Settings/WindowPlacement", "0,1,-3000,-2000,-2300,-1500");
  DialogDriver driver;
  driver.logins = {{"ADMIN", qvtest::Installation::kPassword}};
  ASSERT_TRUE(start());
  EXPECT_FALSE(frame()->isMaximized());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(frame()->geometry())) << frame()->geometry().x() << "," << frame()->geometry().y();
  EXPECT_EQ(frame()->width(), std::min(700, screen.width()));
}

// The profile lives under the program's own names; one the first releases
// kept under the class library's wizard name is carried over, once.
TEST_F(StartUpTest, TheProfileIsKeptUnderTheProgramsOwnName) {
  {
    QSettings earlier(QSettings::IniFormat, QSettings::UserScope,
                      QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("qvmain"));
    earlier.setValue("Settings/WindowPlacement", "0,1,10,20,710,520");
  }
  std::unique_ptr<QSettings> profile = OpenProfile();
  EXPECT_EQ(profile->fileName(), QString::fromStdString(profile_.path()) + QStringLiteral("/QV/qvmain.ini"));
  EXPECT_EQ(profile->value("Settings/WindowPlacement").toString(), QStringLiteral("0,1,10,20,710,520"));
  profile->setValue("Settings/WindowPlacement", "0,1,0,0,640,480");
  profile.reset();
  EXPECT_EQ(OpenProfile()->value("Settings/WindowPlacement").toString(), QStringLiteral("0,1,0,0,640,480"));
}

// A user without rights in "others" still reaches Exit (and the window
// list) and leaves the program from the menu.
TEST_F(StartUpTest, ARestrictedUserCanExitFromTheMenu) {
  addUser({.id = "CLERK"});
  addRights("", QV_CP874("ขาย"), "CLERK", "YYYYYYY");
  addRights("DAT", "", "CLERK", "Y");
  DialogDriver driver;
  driver.logins = {{"CLERK", "pass12"}};
  ASSERT_TRUE(start());
  QAction* others = frame()->menuBar()->actions().at(7);
  EXPECT_TRUE(others->isEnabled());
  EXPECT_FALSE(entry(topMenu(7), "8.")->isEnabled());
  QAction* windows = entry(topMenu(7), "B.");
  ASSERT_NE(windows, nullptr);
  EXPECT_TRUE(windows->isEnabled());
  for (QAction* a : windows->menu()->actions()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  QAction* quit = entry(topMenu(7), QString::fromUtf8("ออกจากโปรแกรม"));
  ASSERT_NE(quit, nullptr);
  ASSERT_TRUE(quit->isEnabled());
  driver.buttons[664] = kButtonOk;  // the working-date window is closed with it
  quit->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(frame()->isVisible());
}

// A user who may open no company is told so, and the start-up ends.
TEST_F(StartUpTest, AUserWithoutCompaniesIsToldAndTheStartUpEnds) {
  addUser({.id = "CLERK"});
  addRights("", QV_CP874("ขาย"), "CLERK", "YYYYYYY");
  DialogDriver driver;
  driver.logins = {{"CLERK", "pass12"}};
  EXPECT_FALSE(start());
  exit();
  EXPECT_EQ(driver.seen, (std::vector<std::string>{"login", "box 81"}));
}

// Engine failures reach the user in the engine's box, and an error shown
// drops a Save the user already asked for.
TEST_F(StartUpTest, EngineErrorsAndTypedAheadSavesAreHandledFromTheStart) {
  DialogDriver driver;
  driver.logins = {{"ADMIN", qvtest::Installation::kPassword}};
  ASSERT_TRUE(start());
  driver.seen.clear();
  CQVData db;
  ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
  error4describe(&db.cb4, e4index, 0, "Index file is damaged:", "ARMAS.CDX");
  CloseFormDatabase(db);
  QApplication::processEvents();
  EXPECT_EQ(driver.seen, std::vector<std::string>{"box 0"});  // "Error No : -310 (0)"

  const long save = QueuePostedCommand(kPostedSave);
  ShowMessage(kMsgError, 601, "ARMAS");
  EXPECT_FALSE(TakePostedCommand(save));
}

// A damaged company met when changing company is reported; the program
// comes back to the company that was open and can change again.
TEST_F(StartUpTest, ChangingToADamagedCompanyComesBackToTheOpenOne) {
  fs::copy(install_->data(), install_->program() + "/BRANCH");
  std::ofstream(install_->program() + "/BRANCH/ISRUN.CDX", std::ios::binary | std::ios::trunc)
      << std::string(1024, 'Z');
  append(UseSCCOMP, [](CQVData& db) {
    SCCOMP_FLD* f = GetFldSCCOMP(db);
    f4assign(f->compnam, "Branch");
    f4assign(f->compcod, "BRANCH");
    f4assign(f->datapath, "BRANCH");
  });
  DialogDriver driver;
  driver.logins = {{"ADMIN", qvtest::Installation::kPassword}};
  driver.companies = {1};
  ASSERT_TRUE(start());
  ASSERT_EQ(std::string(is_path), install_->data());
  driver.buttons[664] = kButtonOk;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    driver.companies = {0};
    driver.seen.clear();
    frame()->ChangeCompany();
    QApplication::processEvents();
    ASSERT_GE(driver.seen.size(), 2u);
    EXPECT_EQ(driver.seen.back(), "box 0");  // the engine's box on the damaged index
    EXPECT_EQ(std::string(is_path), install_->data());
    EXPECT_STREQ(CurrentCompanyCode(), "DAT     ");
    EXPECT_EQ(error4code(&qv.cb4), 0);
    EXPECT_EQ(frame()->mdiClient()->PanelLines()[0], "บริษัท ตัวอย่าง จำกัด");
  }
}

// A damaged security index is rebuilt at start-up; while another user holds
// one of the tables the start-up waits behind the lock-wait window, without
// spinning (the window counts the tries: one per retry interval at most),
// and Cancel ends it with a message.
TEST_F(StartUpTest, AStartUpWaitsForASecurityTableBehindTheLockWaitWindow) {
  std::ofstream(install_->secure() + "/SCUSER.CDX", std::ios::binary | std::ios::trunc) << std::string(1024, 'Z');
  CQVData holder;
  ASSERT_EQ(InitFormDatabase(holder, nullptr), 0);
  DATA4* held = UseSCPRN(holder);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(d4lockAll(held), 0);

  DialogDriver driver;
  QElapsedTimer clock;
  qint64 shownAt = -1, waited = -1;
  int triesShown = 0, triesWaiting = -1;
  QString table;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (frame() == nullptr) return;
    CLockWaitDlg* wait = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = qobject_cast<CLockWaitDlg*>(w); dlg != nullptr && dlg->isVisible()) wait = dlg;
    if (wait == nullptr) return;
    if (shownAt < 0) {
      shownAt = clock.elapsed();
      triesShown = wait->countField()->text().toInt();
      table = wait->aliasField()->text();
      return;
    }
    if (clock.elapsed() - shownAt < 1000) return;
    EXPECT_TRUE(wait->cancelButton()->isEnabled());
    waited = clock.elapsed() - shownAt;
    triesWaiting = wait->countField()->text().toInt() - triesShown;
    watch.stop();
    QTest::mouseClick(wait->cancelButton(), Qt::LeftButton);

  });
  watch.start(20);
  clock.start();
  EXPECT_FALSE(start());
  exit();
  d4unlock(held);
  CloseFormDatabase(holder);

  ASSERT_GE(shownAt, 0) << "no lock-wait window";
  EXPECT_EQ(table, "SCPRN");
  // The retry interval is 100 ms: a wait that spun would try far more often.
  ASSERT_GE(triesWaiting, 0);
  EXPECT_LE(triesWaiting, static_cast<double>(waited) / 100.0 + 1) << waited << " ms";
  EXPECT_EQ(driver.seen, std::vector<std::string>{"box 5015"});
}

TEST(MainWindowBackground, PanelSizedByTheCompanyNameAndPlacedAboveTheBottom) {
  struct Case {
    QSize client;
    int text;
    bool small;
    QRect panel;
  } cases[] = {
      {{1000, 700}, 300, false, {250, 480, 500, 120}},
      {{1000, 700}, 400, false, {250, 480, 500, 120}},
      {{1000, 700}, 401, false, {249, 480, 501, 120}},
      {{1000, 700}, 700, false, {125, 480, 750, 120}},
      {{600, 700}, 300, true, {50, 530, 500, 120}},
      {{450, 700}, 300, false, {0, 480, 450, 120}},
  };
  for (const Case& c : cases) EXPECT_EQ(CMdiClient::PanelRect(c.client, c.text, c.small), c.panel) << c.text;
  const QRect panel(250, 480, 500, 120);
  EXPECT_EQ(CMdiClient::StripRect(panel, 0), QRect(294, 500, 412, 20));
  EXPECT_EQ(CMdiClient::StripRect(panel, 3), QRect(294, 563, 412, 20));
}

}  // namespace
