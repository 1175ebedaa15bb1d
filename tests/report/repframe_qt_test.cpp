// The report window opened from the main window's menu and driven by keys
// and clicks sent to the main window: the scope form of the chosen report
// with its defaults and title, a print into the preview through the row's
// start function, the filters gone after every print, the scope reset, the
// option flags button, the printer's lines, F12's user reports, and a close
// in the middle of a run.
#include "report/repframe_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "data/company.h"
#include "data/company_fixture.h"
#include "data/filter.h"
#include "data/periods.h"
#include "qvtables.h"
#include "report/rwtdialogs_qt.h"
#include "report/rwtprnsetup.h"
#include "report/rwtreport.h"
#include "report/scopecallbacks.h"
#include "report/standardreports.h"
#include "report/userreports.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "forms/subscreen_qt.h"
#include "forms/templatedoors.h"
#include "support/files.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"
#include "support/reportwindow_qt.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& condition, int seconds = 5) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

// What the bound start function saw and does.
struct StartLog {
  int calls = 0;
  int answer = 0;
  bool armasFiltered = false;
};
StartLog g_start;

int KeepAll(void*) { return x4keep; }

// Filters ARMAS for the run, as the catalogue's start functions do.
int DepositStart(ReportScope& scope) {
  ++g_start.calls;
  CQVData& db = scope.ScopeTables();
  SetDbfFilter(db.ARMAS_data, &KeepAll, &scope);
  g_start.armasFiltered = db.ARMAS_data != nullptr && db.ARMAS_data->pFilter != nullptr;
  return g_start.answer;
}

// Closes the report window on its third line.
QPointer<CRepFrame> g_closing;
int g_lines = 0;
const void* CloseOnThirdLine(CRwtReport*, const char*) {
  if (++g_lines == 3 && g_closing) g_closing->close();
  return "";
}
const RwtCallback kClosingFamily[] = {{"c_close", &CloseOnThirdLine}, {nullptr, nullptr}};

const char* const kCustomers[] = {"C001", "C002", "C003", "C004", "C005", "C006"};

class ReportWindowTest : public CompanyFixture, public ReportWindowDriver {
 public:
  void SetUp() override {
    app();
    CompanyFixture::SetUp();
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, program + "/THAI/" + name,
                    fs::copy_options::overwrite_existing);
    for (const char* screen : {"APREP.SCN", "ARREP.SCN", "STREP.SCN", "GLRP.SCN", "FAREP.SCN", "ISREP.SCN", "NONE.scn"})
      fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + screen, program + "/THAI/" + screen);
    appendRecord(program + "/ISFLD.DBF", {});
    // A user without restrictions, working in English.
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"SECURE", "0"}, {"AUTHLEV", "9"}, {"LANGUAGE", "E"}});
    writeCompany();
    writePeriods();
    for (const char* c : kCustomers) appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", c}, {"CUSNAM", c}});
    appendRecord(data() + "/OESLM.DBF", {{"SLMCOD", "S1"}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "A"}, {"METHOD", "A"}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "ITEM"}, {"METHOD", "-"}});
    writeTemplate(false);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    ReloadPeriodTable(&qv);
    SetWorkingDate("20260315");
    ASSERT_NE(SelectSCUSER1(qv), nullptr);
    ASSERT_EQ(d4seek(qv.SCUSER_data, "UADMIN   "), 0);
    ASSERT_EQ(LoadUserProfile(&qv), 1);
    SetReportPathVariables(data(), program + "/SECURE");
    SetReportPreviewHook([this](const RwtPreviewRequest& r) {
      previews.push_back(ReadFile(r.path));
      mayPrint.push_back(r.mayPrint);
    });
    previous_ = GetScreenCallbackTable();
    g_start = StartLog{};
    g_lines = 0;
    RegisterReportStartFunction("ar_trnai", &DepositStart);
    RegisterReportWindow();
    messages.boxes.clear();
  }
  void TearDown() override {
    main.reset();
    ClearReportFunctions();
    RegisterReportFamilyTable(ReportFamily::kReceivables, nullptr);
    SetReportPreviewHook(nullptr);
    SetTemplateEditorHooks({});
    SetReportPathVariables("", "");
    SetScreenCallbackTable(previous_);
    ResetUserProfile();
    CompanyFixture::TearDown();
  }

  void writePeriods() {
    FieldValues p;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int n = 1; n <= 24; ++n) {
      const int year = 2026 + (n - 1) / 12, month = (n - 1) % 12 + 1;
      char beg[16], end[16], name[16];
      std::snprintf(beg, sizeof beg, "%04d%02d01", year, month);
      std::snprintf(end, sizeof end, "%04d%02d%02d", year, month, days[month - 1]);
      const char* next = n > 12 ? "NY" : "";
      std::snprintf(name, sizeof name, "BEG%d%s", (n - 1) % 12 + 1, next);
      p[name] = beg;
      std::snprintf(name, sizeof name, "END%d%s", (n - 1) % 12 + 1, next);
      p[name] = end;
    }
    appendRecord(data() + "/ISPRD.DBF", p);
  }

  // Lists every customer; with closing, each line also calls c_close.
  void writeTemplate(bool closing) {
    WriteFile(program + "/THAI/ARTRNAIN.RWT",
              std::string("[print options]\nOutput=Screen\nLines=0\nRight=30\n"
                          "[master file]\nFile=ARMAS\nSystem=DATA_PATH\nTag=ARMAS1\n[report frame]\n") +
                  (closing ? "Bo:~C~X\n" : "Bo:~C\n") + "[end frame]\n[data spec]\n~C: 10 \"\",\"CUSCOD\",\"\"\n" +
                  (closing ? "~X: 1 \"\",\"c_close()\",\"\"\n" : ""));
  }

  void open() { openReportWindow(true); }

  // Opens the report's form, every field of its dialog inside the scope
  // pane, none cut off.
  void openReport(const char* key, int id) {
    ReportWindowDriver::openReport(key, id);
    if (HasFatalFailure()) return;
    const QRect pane = view()->rect();
    for (auto& f : view()->fields)
      if (f->control != nullptr && f->control->isVisible())
        EXPECT_TRUE(pane.contains(QRect(view()->mapFrom(f->control->parentWidget(), f->control->pos()),
                                        f->control->size())))
            << id << " " << f->name;
  }
  // Clicks the toolbar button of command, which must be enabled.
  void press(int command) {
    frame->UpdateButtons();
    QToolButton* button = frame->ToolBar()->Button(command);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << command;
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(button, button->rect().center()));
    QCoreApplication::processEvents();
  }
  // Presses the Add button; the dialog it opens gets the code and the name
  // typed over what it offers, then OK. Whether the dialog came.
  bool addUserReport(const char* code, const char* name) {
    bool typed = false;
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [&] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr || !dlg->isVisible() || typed) return;
      auto* codeEdit = dlg->findChild<QLineEdit*>(QStringLiteral("FNAME"));
      auto* nameEdit = dlg->findChild<QLineEdit*>(QStringLiteral("DESC"));
      if (codeEdit == nullptr || nameEdit == nullptr) return;
      typed = true;
      for (auto [edit, text] : {std::pair{codeEdit, code}, std::pair{nameEdit, name}}) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
      }
      dlg->OnOK();
    });
    dialogs.start(20);
    press(kCmdAddUserReport);
    dialogs.stop();
    return typed;
  }
  QWidget* control(const char* name) {
    for (auto& f : view()->fields)
      if (f->name == name) return f->control;
    return nullptr;
  }
  QString shown(const char* name) {
    if (auto* edit = qobject_cast<QLineEdit*>(control(name))) return edit->text().trimmed();
    if (auto* label = qobject_cast<QLabel*>(control(name))) return label->text().trimmed();
    return QString();
  }
  std::string stored(const char* name) {
    std::string s = f4str(d4field(view()->formDb.ISFLD_data, name));
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(' ') - first + 1);
  }
  // No table of the form but ISACC keeps a record filter.
  std::vector<std::string> filtered() {
    std::vector<std::string> names;
    CQVData& d = view()->formDb;
#define QV_FILTERED(T) \
  if (d.T##_data != nullptr && d.T##_data->pFilter != nullptr) names.push_back(#T);
    QV_TABLE_LIST(QV_FILTERED)
#undef QV_FILTERED
    return names;
  }

  std::vector<std::string> previews;
  std::vector<int> mayPrint;

 private:
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(ReportWindowTest, OpensOnItsMenuCommandWithTheTreeBesideTheBlankForm) {
  open();
  EXPECT_EQ(FrameClassOf(frame), "CRepFrame");
  EXPECT_FALSE(frame->windowTitle().isEmpty());
  // Fits the client area, the tree left of the form, readable widths.
  const QRect room(QPoint(0, 0), main->mdiClient()->viewport()->size());
  EXPECT_TRUE(room.contains(frame->geometry())) << frame->geometry().width() << "x" << frame->geometry().height();
  EXPECT_EQ(frame->Splitter()->sizes().value(0), 350);
  EXPECT_GE(frame->Splitter()->sizes().value(1), 300);
  EXPECT_GE(frame->Tree()->visualItemRect(frame->Tree()->topLevelItem(0)).height(),
            frame->Tree()->fontMetrics().height());
  EXPECT_EQ(view()->ReportId(), kReportIdBlankForm);
  // Six buttons, each with its picture.
  int buttons = 0;
  for (int command : {kCmdScopePrint, kCmdScopeReset, kCmdAddUserReport, kCmdEditUserReport, kCmdEditUserReportScript,
                      kCmdDeleteUserReport}) {
    ASSERT_NE(frame->ToolBar()->Button(command), nullptr) << command;
    EXPECT_FALSE(frame->ToolBar()->Button(command)->icon().isNull()) << command;
    ++buttons;
  }
  EXPECT_EQ(buttons, 6);
  // The account sets of single items are hidden from the start.
  ASSERT_NE(view()->formDb.ISACC_data, nullptr);
  EXPECT_NE(view()->formDb.ISACC_data->pFilter, nullptr);
  std::vector<std::string> sets;
  DATA4* isacc = view()->formDb.ISACC_data;
  for (int rc = GoTopDbf(isacc); rc == 0 && !d4eof(isacc); rc = SkipDbf(isacc, 1)) {
    std::string code = f4str(d4field(isacc, "ACCCOD"));
    sets.push_back(code.substr(0, code.find(' ')));
  }
  EXPECT_EQ(sets, std::vector<std::string>{"A"});
  // The menu command again brings the same window forward.
  FindMenuCommand(main->menuBar(), kCmdReportWindow)->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(main->mdiClient()->subWindowList().size(), 1);
}

TEST_F(ReportWindowTest, TheChosenReportShowsItsDefaultsAndTitleAndPrintsThroughItsStartFunction) {
  open();
  openReport(QV_CP874("ร/ง111"), 6230);
  EXPECT_EQ(stored("TXT7"), "111. Deposit Receipts / Sort by Number");
  EXPECT_EQ(shown("TXT7"), "111. Deposit Receipts / Sort by Number");
  EXPECT_EQ(shown("CUSCOD2"), "C006");
  EXPECT_EQ(stored("DATE1"), "20260301");
  EXPECT_EQ(stored("DATE2"), "20260331");
  EXPECT_EQ(stored("PAGE2"), "9999");
  ASSERT_NE(control("CUSCOD1"), nullptr);
  EXPECT_EQ(control("STKCOD1"), nullptr);  // not on this report's dialog

  // A typed range prints: F5 from the form.
  control("CUSCOD1")->setFocus();
  QCoreApplication::processEvents();
  type("C002");
  ASSERT_EQ(QApplication::focusWidget(), control("CUSCOD2"));
  type("C004");
  previews.clear();
  key(Qt::Key_F5);
  EXPECT_EQ(g_start.calls, 1);
  EXPECT_TRUE(g_start.armasFiltered);
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_NE(previews[0].find("C001"), std::string::npos);  // the fixture template lists every customer
  EXPECT_EQ(filtered(), std::vector<std::string>{"ISACC"});
  EXPECT_EQ(view()->Report(), nullptr);

  // A start function that refuses: nothing printed, the filters gone all the same.
  g_start.answer = 1;
  previews.clear();
  key(Qt::Key_P, Qt::AltModifier);
  EXPECT_EQ(g_start.calls, 2);
  EXPECT_TRUE(previews.empty());
  EXPECT_EQ(filtered(), std::vector<std::string>{"ISACC"});

  // F5 with the focus in the tree prints nothing; the button is off.
  frame->Tree()->setFocus();
  QCoreApplication::processEvents();
  frame->UpdateButtons();
  EXPECT_FALSE(frame->ToolBar()->Button(kCmdScopePrint)->isEnabled());
  key(Qt::Key_F5);
  EXPECT_EQ(g_start.calls, 2);

  // The next report starts with the typed range.
  openReport(QV_CP874("ร/ง112"), 6230);
  EXPECT_EQ(shown("CUSCOD1"), "C002");
  EXPECT_EQ(shown("CUSCOD2"), "C004");
  // Ctrl+F2 refills every range and the title.
  view()->setFocus();
  key(Qt::Key_F2, Qt::ControlModifier);
  EXPECT_EQ(shown("CUSCOD2"), "C006");
  EXPECT_EQ(shown("CUSCOD1"), "");
  EXPECT_EQ(stored("TXT7"), "112. Deposit Receipts / Sort by Date");
}

// With the program's own print dialogs (the progress box shown while the
// report runs), the keys of the report window still reach it after a print:
// a second F5 prints again without the clerk clicking the window first.
TEST_F(ReportWindowTest, AfterAPrintTheWindowKeysReachTheReportWindowAgain) {
  QtReportDialogs dialogs;
  SetReportDialogs(&dialogs);
  open();
  openReport(QV_CP874("ร/ง111"), 6230);
  control("CUSCOD1")->setFocus();
  QCoreApplication::processEvents();
  previews.clear();
  for (int print = 1; print <= 2; ++print) {
    SCOPED_TRACE(print);
    key(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return previews.size() == static_cast<size_t>(print) && view()->Report() == nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return dialogs.waitDialog() == nullptr || !dialogs.waitDialog()->isVisible(); }));
    EXPECT_EQ(QApplication::activeWindow(), main.get());
    EXPECT_TRUE(view()->isAncestorOf(QApplication::focusWidget()));
  }
  EXPECT_EQ(g_start.calls, 2);
  SetReportDialogs(nullptr);
}

TEST_F(ReportWindowTest, AnUnboundRowSaysItsReportIsMissing) {
  ClearReportFunctions();
  open();
  openReport(QV_CP874("ร/ง111"), 6230);
  // Esc in the form goes back to the tree, and Ctrl+Esc too.
  ASSERT_EQ(QApplication::focusWidget(), control("DATE1"));
  key(Qt::Key_Escape);
  EXPECT_EQ(QApplication::focusWidget(), frame->Tree());
  control("DATE2")->setFocus();
  QCoreApplication::processEvents();
  key(Qt::Key_Escape, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), frame->Tree());
  control("DATE1")->setFocus();
  QCoreApplication::processEvents();
  previews.clear();
  key(Qt::Key_F5);
  EXPECT_TRUE(previews.empty());
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgReportNotAvailable});
}

TEST_F(ReportWindowTest, TheFlagsButtonTwiceRestoresAndThePrinterCommandPutsItsLines) {
  open();
  // A stock valuation report: its dialog has the button.
  const ReportRow* valuation = nullptr;
  for (ReportRow* r = ReportTableRows(); r->level >= 0; ++r)
    if (r->type == 6405) {
      valuation = r;
      break;
    }
  ASSERT_NE(valuation, nullptr);
  openReport(valuation->key, 6405);
  auto* button = qobject_cast<QAbstractButton*>(FindTemplateControl(view(), kScopeToggleButton));
  ASSERT_NE(button, nullptr);
  const std::vector<std::string> before = {stored("PRNLOT"), stored("PRNZERO"), stored("PRNLOC0"), stored("PRNLOC"),
                                           stored("NEGONLY")};
  QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(button, button->rect().center()));
  QCoreApplication::processEvents();
  EXPECT_EQ((std::vector<std::string>{stored("PRNLOT"), stored("PRNZERO"), stored("PRNLOC0"), stored("PRNLOC"),
                                      stored("NEGONLY")}),
            (std::vector<std::string>{"Y", "Y", "Y", "Y", "N"}));
  QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(button, button->rect().center()));
  QCoreApplication::processEvents();
  EXPECT_EQ((std::vector<std::string>{stored("PRNLOT"), stored("PRNZERO"), stored("PRNLOC0"), stored("PRNLOC"),
                                      stored("NEGONLY")}),
            before);

  f4assignInt(d4field(view()->formDb.ISFLD_data, "LINE"), 11);
  main->OnCommand(kCmdReportWindowPrinter);
  EXPECT_EQ(f4int(d4field(view()->formDb.ISFLD_data, "LINE")), PrinterPageLength());
  EXPECT_EQ(shown("LINE"), QString::number(PrinterPageLength()));
}

// The sales and purchase analysis rows open their own scope dialogs, every
// field inside the pane, with the fields their reports read.
TEST_F(ReportWindowTest, TheAnalysisRowsOpenTheirScopeDialogs) {
  open();
  struct Case {
    const char* key;
    int id;
    const char* field;
  } cases[] = {{QV_CP874("ร/ง761"), 6430, "NUM1"},      {QV_CP874("ร/ง7671"), 6428, "CUSTYP2"},
               {QV_CP874("ร/ง7672"), 6429, "SLMCOD1"},  {QV_CP874("ร/ง771"), 6419, "LOCCOD2"},
               {QV_CP874("ร/ง774"), 6420, "PERIOD2"},   {QV_CP874("ร/ง78A"), 6431, "ASPERIOD"},
               {QV_CP874("ร/ง851"), 6415, "SUPCOD1"},   {QV_CP874("ร/ง86C"), 6432, "WHICHPRI"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    openReport(c.key, c.id);
    EXPECT_NE(control(c.field), nullptr);
    // The department pattern, where the report tests the card's department.
    if (c.id != 6428 && c.id != 6429) EXPECT_NE(control("DEP1"), nullptr);
  }
}

TEST_F(ReportWindowTest, F12OpensTheUserReports) {
  open();
  key(Qt::Key_F12);
  QTreeWidgetItem* node = frame->Tree()->itemOf(QV_CP874("ร/ง91"));
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->isExpanded());
  ASSERT_EQ(node->childCount(), 1);
  EXPECT_EQ(node->child(0)->text(0), "No User Report");
  // Without a window F12 opens one.
  frame->close();
  ASSERT_TRUE(WaitFor([&] { return frame.isNull() || !frame->isVisible(); }));
  main->OnCommand(kCmdReportWindowUserReports);
  QCoreApplication::processEvents();
  auto* again = qobject_cast<CRepFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(again, nullptr);
  QTreeWidgetItem* node2 = again->Tree()->itemOf(QV_CP874("ร/ง91"));
  ASSERT_NE(node2, nullptr);
  EXPECT_TRUE(node2->isExpanded());
}

// With the user-report list open, a report added from a standard one shows
// in the list at once, and deleting it takes its row away: the list is
// built again, not left as it was before.
TEST_F(ReportWindowTest, AUserReportAddedWithTheListOpenShowsAtOnceAndItsRowGoesWhenDeleted) {
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/ISREPAD.G", program + "/THAI/ISREPAD.G");
  // The standard reports, as the installation lists them.
  ASSERT_NE(UseISREPORT(qv), nullptr);
  ASSERT_GT(FillStandardReportTable(qv.ISREPORT_data), 0);
  CloseISREPORT(qv);
  open();
  key(Qt::Key_F12);
  CMenuTree* tree = frame->Tree();
  QTreeWidgetItem* node = tree->itemOf(QV_CP874("ร/ง91"));
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->isExpanded());
  ASSERT_EQ(node->childCount(), 1);
  EXPECT_EQ(node->child(0)->text(0), "No User Report");
  auto listed = [node] {
    std::vector<std::string> rows;
    for (int i = 0; i < node->childCount(); ++i) rows.push_back(node->child(i)->text(0).toStdString());
    return rows;
  };
  // The deposit list by number, copied under a new code and name typed
  // into the dialog the Add button opens.
  openReport(QV_CP874("ร/ง111"), 6230);
  ASSERT_TRUE(node->isExpanded());
  ASSERT_TRUE(addUserReport("MYCOPY", "My copy"));
  EXPECT_TRUE(fs::exists(data() + "/MYCOPY.RWT"));
  EXPECT_TRUE(node->isExpanded());
  EXPECT_EQ(listed(), std::vector<std::string>{"MYCOPY.RWT  My copy"});

  // Chosen in the list and deleted, OK to the question: its row goes.
  QTreeWidgetItem* copy = node->child(0);
  tree->scrollToItem(copy);
  QCoreApplication::processEvents();
  QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(tree->viewport(), tree->visualItemRect(copy).center()));
  QCoreApplication::processEvents();
  messages.boxes.clear();
  messages.answers = {kButtonOk};
  press(kCmdDeleteUserReport);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgDeleteUserReport});
  EXPECT_FALSE(fs::exists(data() + "/MYCOPY.RWT"));
  node = tree->itemOf(QV_CP874("ร/ง91"));
  ASSERT_NE(node, nullptr);
  for (const std::string& row : listed()) EXPECT_EQ(row.find("MYCOPY"), std::string::npos) << row;
}

// A report that neither the standard reports nor the user reports list (a
// program folder whose report table does not list it yet) gives no report:
// the user is told why. The VAT registers by invoice date print only
// through the register run, so their rows are refused before the dialog,
// as the other tax reports are. Neither leaves a record, template or
// journal of the attempt.
TEST_F(ReportWindowTest, AddingFromAReportNoTableListsOrFromARegisterSaysWhyAndLeavesNothing) {
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/ISREPAD.G", program + "/THAI/ISREPAD.G");
  const auto files = [this] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = files();
  struct Case {
    const char* key;
    bool listed;        // the standard reports' table is filled
    bool dialog;        // the add dialog comes
    int message;
    const char* named;  // what the message names
  } cases[] = {{QV_CP874("ร/ง111"), false, true, kMsgNoSourceReport, "ARTRNAIN"},
               {QV_CP874("ร/ง6114"), true, false, kMsgNoCopyOfTaxReport, ""},
               {QV_CP874("ร/ง6124"), true, false, kMsgNoCopyOfTaxReport, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.listed) {
      ASSERT_NE(UseISREPORT(qv), nullptr);
      if (d4recCount(qv.ISREPORT_data) == 0) ASSERT_GT(FillStandardReportTable(qv.ISREPORT_data), 0);
      CloseISREPORT(qv);
    }
    open();
    clickRow(c.key);
    clickRow(c.key);
    ASSERT_EQ(frame->Tree()->currentRow()->key, std::string(c.key));
    messages.boxes.clear();
    EXPECT_EQ(addUserReport("VATCOPY", "VAT copy"), c.dialog);
    EXPECT_EQ(messages.numbers(), std::vector<int>{c.message});
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_NE(messages.boxes[0].text.find(c.named), std::string::npos) << messages.boxes[0].text;
    // Nor when the window closes and lets its tables go.
    frame->close();
    ASSERT_TRUE(WaitFor([&] { return frame.isNull() || !frame->isVisible(); }));
    main.reset();
    ASSERT_NE(UseISREP(qv), nullptr);
    EXPECT_EQ(d4recCount(qv.ISREP_data), 0);
    CloseISREP(qv);
    EXPECT_EQ(files(), before);
  }
}

TEST_F(ReportWindowTest, ClosingTheWindowDuringARunStopsItAndClosesAfterwards) {
  RegisterReportFamilyTable(ReportFamily::kReceivables, kClosingFamily);
  writeTemplate(true);
  open();
  openReport(QV_CP874("ร/ง111"), 6230);
  g_closing = frame;
  previews.clear();
  key(Qt::Key_F5);
  g_closing = nullptr;
  // The run stopped at the line that asked for the close ...
  EXPECT_EQ(g_lines, 3);
  // ... and the window went once it had unwound.
  ASSERT_TRUE(WaitFor([&] { return frame.isNull() || !frame->isVisible(); }));
  EXPECT_TRUE(main->mdiClient()->subWindowList().isEmpty() || frame.isNull() || !frame->isVisible());
}

TEST_F(ReportWindowTest, APreviewOnlyPrintRightGetsThePreviewWithoutPrinting) {
  // A clerk whose rights of the deposit list by number are preview only.
  appendRecord(program + "/SECURE/SCUSER.DBF",
               {{"RECTYP", "U"}, {"RECCOD", "CLERK"}, {"SECURE", "1"}, {"AUTHLEV", "5"}, {"LANGUAGE", "E"}});
  appendRecord(program + "/SECURE/SCACCLV.DBF",
               {{"FILENAME", QV_CP874("ร/ง")}, {"ACCESSID", "CLERK"}, {"RGTACCESS", "Y"}, {"RGTPRINT", "Y"}});
  appendRecord(program + "/SECURE/SCACCLV.DBF", {{"FILENAME", QV_CP874("ร/ง111")},
                                                  {"ACCESSID", "CLERK"},
                                                  {"SUBMOD", "artrnain"},
                                                  {"RGTACCESS", "Y"},
                                                  {"RGTPRINT", "S"}});
  CloseAllTables(&qv);
  ASSERT_NE(SelectSCUSER1(qv), nullptr);
  ASSERT_EQ(d4seek(qv.SCUSER_data, "UCLERK   "), 0);
  ASSERT_EQ(LoadUserProfile(&qv), 1);
  open();
  openReport(QV_CP874("ร/ง111"), 6230);
  previews.clear();
  key(Qt::Key_F5);
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(mayPrint, std::vector<int>{0});
}

TEST_F(ReportWindowTest, TheScriptEditorsReturnPrintsTheUserReport) {
  appendRecord(data() + "/ISREP.DBF", {{"FNAME", "MYLIST"}, {"DESC", "My list"}, {"REPID", "ar_trnai"}});
  WriteFile(data() + "/MYLIST.RWT", ReadFile(program + "/THAI/ARTRNAIN.RWT"));
  std::string opened;
  QPointer<QWidget> returnTo;
  int returnCommand = 0;
  TemplateEditorHooks hooks;
  hooks.open = [&](const std::string& path, void*, void* window, int command) {
    opened = path;
    returnTo = static_cast<QWidget*>(window);
    returnCommand = command;
    return true;
  };
  SetTemplateEditorHooks(hooks);
  open();
  key(Qt::Key_F12);
  QTreeWidgetItem* node = frame->Tree()->itemOf(QV_CP874("ร/ง91"));
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->childCount(), 1);
  EXPECT_EQ(node->child(0)->text(0).left(13), "MYLIST.RWT  M");
  // The row opens as the report it was made from.
  ASSERT_TRUE(WaitFor([&] { return view() != nullptr && view()->ReportId() == 6230 && view()->GetMode() == 4; }));
  QToolButton* script = frame->ToolBar()->Button(kCmdEditUserReportScript);
  ASSERT_NE(script, nullptr);
  frame->UpdateButtons();
  ASSERT_TRUE(script->isEnabled());
  QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, at(script, script->rect().center()));
  QCoreApplication::processEvents();
  EXPECT_EQ(fs::path(opened).filename(), "MYLIST.RWT");
  ASSERT_TRUE(returnTo);
  EXPECT_EQ(returnCommand, kCmdScopePrintAlt);
  // Saving in the editor sends its command back: the user report prints.
  previews.clear();
  bool answered = false;
  ASSERT_TRUE(QMetaObject::invokeMethod(returnTo.data(), "OnCommand", Q_RETURN_ARG(bool, answered),
                                        Q_ARG(int, returnCommand)));
  EXPECT_TRUE(answered);
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_NE(previews[0].find("C006"), std::string::npos);
  EXPECT_EQ(g_start.calls, 1);
}

TEST_F(ReportWindowTest, StatementsAndRegistersGoToTheirOwnPrintersAndSaySoWhileThereAreNone) {
  appendRecord(data() + "/GLREP.DBF", {{"REPCOD", "BS"}, {"REPNAM", "Balance sheet"}});
  open();
  // Without their printers: the missing report is named, nothing prints.
  for (auto [row, id] : {std::pair{QV_CP874("ร/ง59"), 6514}, std::pair{QV_CP874("ร/ง6114"), 6601},
                         std::pair{QV_CP874("ร/ง621"), 6602}}) {
    openReport(row, id);
    control("DATE1")->setFocus();
    QCoreApplication::processEvents();
    messages.boxes.clear();
    key(Qt::Key_F5);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgReportNotAvailable}) << id;
    EXPECT_TRUE(previews.empty());
  }

  // The VAT month's check, as the VAT subsystem gives it.
  static const CallbackEntry kVatMonth[] = {{"v_vatprd", [](CallbackCall&) { return 1; }}, {nullptr, nullptr}};
  InstallScopeCallbackFamilies({kScopeFieldCallbacks, kVatMonth});
  std::vector<std::string> calls;
  SetGlStatementPrintHook([&](CDataForm* form, const char*) {
    std::string code = f4str(d4field(form->formDb.GLREP_data, "REPCOD"));
    calls.push_back("statement " + code.substr(0, code.find(' ')));
    return 0;
  });
  SetVatRegisterPrintHook([&](CDataForm*, const std::string& path, const std::string& entry, int variant,
                              const char* side, int* form) {
    calls.push_back("vat " + fs::path(path).filename().string() + "|" + entry + "|" + std::to_string(variant) + "|" +
                    side + "|" + std::to_string(*form));
    *form = 2;
    return 0;
  });
  SetWhtRegisterPrintHook([&](CDataForm*, const std::string& path, const std::string& name, int variant,
                              const std::string& type, int*) {
    calls.push_back("wht " + fs::path(path).filename().string() + "|" + name + "|" + std::to_string(variant) + "|" +
                    type);
    return 0;
  });
  openReport(QV_CP874("ร/ง59"), 6514);
  EXPECT_EQ(stored("CFGNAM"), "BS");
  key(Qt::Key_F5);
  openReport(QV_CP874("ร/ง6114"), 6601);
  // Sorted by invoice date: no month is asked.
  EXPECT_EQ(stored("VATPRD"), "");
  control("DATE1")->setFocus();
  QCoreApplication::processEvents();
  key(Qt::Key_F5);
  key(Qt::Key_F5);
  openReport(QV_CP874("ร/ง621"), 6602);
  control("TAXTYP")->setFocus();
  QCoreApplication::processEvents();
  type("S53");
  ASSERT_EQ(QApplication::focusWidget(), control("TAXPRD"));
  key(Qt::Key_F5);
  EXPECT_EQ(calls, (std::vector<std::string>{"statement BS", "vat ISVATP.RF?, 4|ISVATP.RF?, 4|4|P|1",
                                             "vat ISVATP.RF?, 4|ISVATP.RF?, 4|4|P|2",
                                             "wht ISTXS53.RF?|ISTXS53.RF?|1|S53 "}));
  // The statement's start function never runs; the filters are gone.
  EXPECT_EQ(g_start.calls, 0);
  EXPECT_EQ(filtered(), std::vector<std::string>{"ISACC"});
  SetGlStatementPrintHook(nullptr);
  SetVatRegisterPrintHook(nullptr);
  SetWhtRegisterPrintHook(nullptr);
  VatRegisterFormNumber() = 1;
  InstallScopeCallbackFamilies({kScopeFieldCallbacks});
}


// A company that counts its years in the Buddhist era shows the withholding
// register's month as it shows its dates, and the month typed so is kept as
// the month of the Christian year the registers search.
TEST_F(ReportWindowTest, TheWithholdingMonthIsShownAndTypedInTheCompanysEra) {
  {
    Writer w;
    DATA4* company = w.open(data() + "/ISINFO.DBF");
    ASSERT_NE(company, nullptr);
    ASSERT_EQ(d4go(company, 1), 0);
    f4assign(d4field(company, "YEARTHAI"), "1");
    ASSERT_EQ(d4write(company, 1, 0), 0);
  }
  struct EraBack {
    ~EraBack() { SetBuddhistEra(0); }
  } eraBack;
  ASSERT_EQ(OpenCompanyData(&db), 0);
  ASSERT_EQ(IsBuddhistEra(), 1);
  open();
  openReport(QV_CP874("ร/ง621"), 6602);
  // The working date's month, 03/2026.
  EXPECT_EQ(stored("TAXPRD"), "202603");
  EXPECT_EQ(shown("TAXPRD"), "256903");
  control("TAXTYP")->setFocus();
  QCoreApplication::processEvents();
  type("S53");
  ASSERT_EQ(QApplication::focusWidget(), control("TAXPRD"));
  type("256902");
  EXPECT_EQ(stored("TAXPRD"), "202602");
  EXPECT_EQ(shown("TAXPRD"), "256902");
}

}  // namespace
}  // namespace qvtest
