// The stock reports from the report window, offscreen: every stock row
// opens its scope form, which fits its pane, and prints to the preview (or
// says there is nothing to print) without a report said to be missing.
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "data/company.h"
#include "data/periods.h"
#include "qvtable_isfld.h"
#include "qvtable_scuser.h"
#include "report/repframe_qt.h"
#include "report/rwtreport.h"
#include "reports/catreport.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "stock/stock_fixture.h"
#include "support/files.h"
#include "support/mainwindow_qt.h"
#include "support/qt_app.h"
#include "support/reportwindow_qt.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Builds a small company with one stock item, then drives the report window with keystrokes over
// the rows that StockRow accepts from the report table. A print reaches the tests in two ways: the
// preview hook stores its text in previews, and message boxes collect in messages. One test judges
// each row by these two records, the other measures the scope form of each row type. The fixture
// must register the catalogue and the report window before a test calls open.
bool WaitFor(const std::function<bool()>& condition, int seconds = 5) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

// Joins the database side of StockFixture with the window driver. SetUp prepares files and records
// first and opens the company afterwards, and the hooks it installs are process-wide, so TearDown
// has to undo them for the next test.
class StockWindowTest : public StockFixture, public ReportWindowDriver {
 public:
  void SetUp() override {
    app();
    StockFixture::SetUp();
    // Puts the English texts and the ST templates into the THAI folder under their own names.
    // Without overwrite_existing, copy_file would throw on a name already present there.
    for (const auto& entry : fs::directory_iterator(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG")) {
      const std::string name = entry.path().filename().string();
      if (name == "IS.TXT" || name == "LIB.TXT" || name == "STREP.SCN" || name == "ARREP.SCN" || name == "APREP.SCN" ||
          (entry.path().extension() == ".RWT" && name.rfind("ST", 0) == 0))
        fs::copy_file(entry.path(), program + "/THAI/" + name, fs::copy_options::overwrite_existing);
    }
    appendRecord(program + "/ISFLD.DBF", {});
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"SECURE", "0"}, {"AUTHLEV", "9"}, {"LANGUAGE", "E"}});
    writeCompany({{"LOC_COST", "N"}});
    writePeriods();
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "AVG"}, {"METHOD", "A"}});
    appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "A-100"}, {"STKDES", "Widget"}, {"STKDES2", "Widget"},
                                         {"ACCCOD", "AVG"}, {"STKTYP", "0"}, {"QUCOD", "PC"}});
    // The opening balance of 4 at 40 and the movement of 2 at 20 below both cost 10 a unit.
    appendRecord(data() + "/STLOC.DBF", {{"STKCOD", "A-100"}, {"LOCCOD", "01"}, {"OPNBAL", "4"}, {"OPNVAL", "40"}});
    // Within the working date's period, the forms' default date range.
    appendRecord(data() + "/STCRD.DBF", {{"STKCOD", "A-100"}, {"LOCCOD", "01"}, {"DOCNUM", "RR0001"},
                                         {"SEQNUM", "001"}, {"DOCDAT", "20260310"}, {"POSOPR", "0"},
                                         {"XTRNQTY", "2"}, {"XTRNVAL", "20"}});
    ASSERT_EQ(OpenCompanyData(&db), 0);
    ReloadPeriodTable(&qv);
    SetWorkingDate("20260315");
    ASSERT_NE(SelectSCUSER1(qv), nullptr);
    // The key is the record type U followed by the code padded to eight characters, hence the
    // three trailing blanks.
    ASSERT_EQ(d4seek(qv.SCUSER_data, "UADMIN   "), 0);
    ASSERT_EQ(LoadUserProfile(&qv), 1);
    SetReportPathVariables(data(), program + "/SECURE");
    // The lambda holds this fixture's address, so the hook must be cleared before the fixture is
    // destroyed.
    SetReportPreviewHook([this](const RwtPreviewRequest& r) { previews.push_back(ReadFile(r.path)); });
    InstallReportCatalogue();
    RegisterReportWindow();
    messages.boxes.clear();
  }
  void TearDown() override {
    // The window goes first, while the report tables, the hook and the database are still in
    // place.
    main.reset();
    ClearReportFunctions();
    SetScopeReportFactory(nullptr);
    RegisterReportFamilyTable(ReportFamily::kPayables, nullptr);
    RegisterReportFamilyTable(ReportFamily::kReceivables, nullptr);
    RegisterReportFamilyTable(ReportFamily::kFixedAssets, nullptr);
    RegisterReportFamilyTable(ReportFamily::kStock, nullptr);
    SetReportPreviewHook(nullptr);
    SetReportPathVariables("", "");
    ResetUserProfile();
    StockFixture::TearDown();
  }

  void open() { openReportWindow(); }

  // The contents of each previewed file, read at the moment of the request.
  std::vector<std::string> previews;
};

// Accepts types 6401 to 6433 inclusive, less some report names. The rfind calls at position 0 are
// prefix tests: a name beginning with st_pr is turned down unless it is exactly st_pri.
bool StockRow(const ReportRow& r) {
  if (!r.isReport() || r.type < 6401 || r.type > 6433 || r.reportName == nullptr) return false;
  const std::string report = r.reportName;
  return !(report.rfind("st_top", 0) == 0 || report.rfind("st_reptop", 0) == 0 ||
           (report.rfind("st_pr", 0) == 0 && report != "st_pri") || report == "st_sal" || report == "st_saltg" ||
           report == "st_pur");
}

TEST_F(StockWindowTest, EveryStockRowPrintsFromTheWindow) {
  ASSERT_NE(UseISFLD(qv), nullptr);
  d4blank(qv.ISFLD_data);
  // The no-movement reports' own date, which the user types.
  f4assign(d4field(qv.ISFLD_data, "APPDAT"), "20260315");
  SaveIsfldRecord(&qv);
  // Resets the changed flag, so CodeBase does not write this buffer back to the table by itself.
  d4changed(qv.ISFLD_data, 0);
  open();
  int printed = 0, rows = 0;
  // A row with a negative level ends the table.
  for (const ReportRow* r = ReportTableRows(); r->level >= 0; ++r) {
    if (!StockRow(*r) || r->key == nullptr || std::string(r->key).rfind("XXX", 0) == 0) continue;
    ++rows;
    openReport(r->key, r->type);
    // Cleared after the form has opened, so that only what F5 causes is judged.
    previews.clear();
    messages.boxes.clear();
    key(Qt::Key_F5);
    const std::vector<int> numbers = messages.numbers();
    for (int n : numbers) EXPECT_NE(n, kMsgReportNotAvailable) << r->templateName;
    const std::string report = r->reportName;
    const bool separated = report == "st_crdlv" || report == "st_ball" || report == "st_ballac" ||
                           report == "st_balla" || report == "st_sumla" || report == "st_aglotl";
    if (separated) {
      // Costing by location is off: the separated reports refuse.
      EXPECT_TRUE(previews.empty()) << r->templateName;
      EXPECT_EQ(numbers, std::vector<int>{86}) << r->templateName;
    } else if (previews.empty()) {
      // A row without data may give the single nothing-to-print message or stay silent; any other
      // number fails.
      EXPECT_TRUE(numbers == std::vector<int>{kRwtEmpty} || numbers.empty()) << r->templateName << " "
                                                                             << ::testing::PrintToString(numbers);
    } else {
      EXPECT_TRUE(numbers.empty()) << r->templateName << " " << ::testing::PrintToString(numbers) << " "
                                   << (messages.boxes.empty() ? "" : messages.boxes[0].text);
    }
    // Counts previews, not rows.
    printed += static_cast<int>(previews.size());
    key(Qt::Key_Escape);
  }
  EXPECT_EQ(rows, 58);
  // An empty result passes above, so this floor keeps the test from succeeding when hardly
  // anything prints.
  EXPECT_GT(printed, 30);
}

TEST_F(StockWindowTest, TheStockScopeFormsFitTheirPane) {
  open();
  std::set<int> seen;
  for (const ReportRow* r = ReportTableRows(); r->level >= 0; ++r) {
    // The insert stands last, so a type is marked as seen only by a row that passed the other
    // checks, and later rows of that type are skipped.
    if (!StockRow(*r) || r->key == nullptr || std::string(r->key).rfind("XXX", 0) == 0 ||
        !seen.insert(r->type).second)
      continue;
    openReport(r->key, r->type);
    // With no fields the loop below would check nothing and pass.
    ASSERT_FALSE(view()->fields.empty()) << r->type;
    const QRect pane = view()->rect();
    for (auto& f : view()->fields) {
      QWidget* c = f->control;
      if (c == nullptr) continue;
      // Position in the view's own coordinates, which also holds for a control nested in another
      // widget.
      const QRect at(c->mapTo(view(), QPoint(0, 0)), c->size());
      EXPECT_TRUE(c->isVisible()) << r->type << " " << f->name;
      EXPECT_TRUE(pane.contains(at)) << r->type << " " << f->name;
      // A control lower than one line of its font would cut off its text.
      EXPECT_GE(c->height(), c->fontMetrics().height()) << r->type << " " << f->name;
    }
  }
  EXPECT_EQ(seen.size(), 25u);
}

}  // namespace
}  // namespace qvtest
