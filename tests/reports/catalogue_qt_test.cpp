// The catalogue from the report window, offscreen: the receivables ageing
// summary by customer prints to the preview with the typed customer range,
// and no row of the payables and receivables families says its report is
// missing.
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
#include "forms/callbacks.h"
#include "forms/globaltables.h"
#include "forms/sharedlists.h"
#include "grid/masterlists_qt.h"
#include "report/scopecallbacks.h"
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

bool WaitFor(const std::function<bool()>& condition, int seconds = 5) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

// Each test drives the same path: open the window, open a report by its row key and type number,
// fill the scope form, press F5. The preview hook then puts the printed text in previews, and the
// message boxes the program raised are read through messages. A report's outcome is judged by
// these two together.
class CatalogueWindowTest : public StockFixture, public ReportWindowDriver {
 public:
  void SetUp() override {
    // Qt needs its application object before a widget is built, so this comes first.
    app();
    StockFixture::SetUp();
    // The English texts, forms and templates are laid over the THAI folder of the test program,
    // which is why the tests look for English titles. Without overwrite_existing the copy would
    // throw where a file of that name is already there.
    for (const char* name : {"IS.TXT", "LIB.TXT", "ARREP.SCN", "APREP.SCN", "ARAGING.RWT", "APAGING.RWT"})
      fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, program + "/THAI/" + name,
                    fs::copy_options::overwrite_existing);
    appendRecord(program + "/ISFLD.DBF", {});
    // RECTYP and RECCOD together make the key "UADMIN   " that is sought below, the code padded
    // with blanks to eight characters.
    appendRecord(program + "/SECURE/SCUSER.DBF",
                 {{"RECTYP", "U"}, {"RECCOD", "ADMIN"}, {"SECURE", "0"}, {"AUTHLEV", "9"}, {"LANGUAGE", "E"}});
    writeCompany();
    writePeriods();
    // Three customers with one invoice of 100 each: a range of C002 alone must then leave out a
    // neighbour on either side.
    for (const char* c : {"C001", "C002", "C003"}) {
      appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", c}, {"CUSNAM", std::string("Customer ") + c}, {"BALANCE", "100"}});
      // Within the working date's period, the forms' default date range.
      appendRecord(data() + "/ARTRN.DBF", {{"RECTYP", "3"}, {"DOCNUM", std::string("IV") + c}, {"DOCDAT", "20260310"},
                                           {"DUEDAT", "20260310"}, {"CUSCOD", c}, {"NETAMT", "100"},
                                           {"REMAMT", "100"}, {"DOCSTAT", "N"}});
    }
    appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S001"}, {"SUPNAM", "Supplier S001"}, {"BALANCE", "50"}});
    // Due on 10 January and so 64 days overdue on the working date of 15 March, which gives the
    // payables ageing something to print.
    appendRecord(data() + "/APTRN.DBF", {{"RECTYP", "3"}, {"DOCNUM", "RR0001"}, {"DOCDAT", "20260110"},
                                         {"DUEDAT", "20260110"}, {"SUPCOD", "S001"}, {"NETAMT", "50"},
                                         {"REMAMT", "50"}, {"DOCSTAT", "N"}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "A"}, {"METHOD", "A"}});
    // The records are appended before the company is opened. A failed ASSERT here makes gtest skip
    // the test body but still run TearDown.
    ASSERT_EQ(OpenCompanyData(&db), 0);
    ReloadPeriodTable(&qv);
    SetWorkingDate("20260315");
    ASSERT_NE(SelectSCUSER1(qv), nullptr);
    // The seek leaves the table on ADMIN's record before the profile is loaded; a result other
    // than 0 means that the record was not found.
    ASSERT_EQ(d4seek(qv.SCUSER_data, "UADMIN   "), 0);
    ASSERT_EQ(LoadUserProfile(&qv), 1);
    SetReportPathVariables(data(), program + "/SECURE");
    // The file is read inside the hook, so a test does not depend on the preview file staying on
    // disk. The hook captures this fixture and has to be removed before the fixture goes.
    SetReportPreviewHook([this](const RwtPreviewRequest& r) { previews.push_back(ReadFile(r.path)); });
    InstallReportCatalogue();
    RegisterReportWindow();
    // Boxes raised during the setup must not count in the tests that expect no message.
    messages.boxes.clear();
  }
  // The window goes first, while the catalogue and the company it works on are still in place. The
  // registrations, paths and profile are program-wide and would leak into the next test, and the
  // base fixture takes its own part down last.
  void TearDown() override {
    main.reset();
    ClearReportFunctions();
    SetScopeReportFactory(nullptr);
    RegisterReportFamilyTable(ReportFamily::kPayables, nullptr);
    RegisterReportFamilyTable(ReportFamily::kReceivables, nullptr);
    RegisterReportFamilyTable(ReportFamily::kFixedAssets, nullptr);
    RegisterReportFamilyTable(ReportFamily::kLedger, nullptr);
    // A hook left behind would push into the previews of a destroyed fixture.
    SetReportPreviewHook(nullptr);
    SetReportPathVariables("", "");
    ResetUserProfile();
    StockFixture::TearDown();
  }

  void open() { openReportWindow(); }

  // The text of the previews since the last clear, one entry for each report shown, so its size
  // tells how often F5 printed.
  std::vector<std::string> previews;
};

TEST_F(CatalogueWindowTest, TheAgeingSummaryByCustomerPrintsTheTypedRange) {
  open();
  openReport(QV_CP874("ร/ง1C1"), 6203);
  // The controls are checked before they are used, since the next lines call through the pointer.
  // ARNOTDUE1 shows that the form has the ageing limits as well as the customer range.
  ASSERT_NE(control("CUSCOD1"), nullptr);
  ASSERT_NE(control("ARNOTDUE1"), nullptr);
  control("CUSCOD1")->setFocus();
  // Lets the pending events run, so that the focus has settled before the keys arrive.
  QCoreApplication::processEvents();
  type("C002");
  // Typing the first code must end in CUSCOD2. With the focus elsewhere, the second C002 would
  // land in another field and the range would not be C002 to C002.
  ASSERT_EQ(QApplication::focusWidget(), control("CUSCOD2"));
  type("C002");
  // Cleared just before F5, so that the count of one below belongs to this key press.
  previews.clear();
  key(Qt::Key_F5);
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(messages.numbers());
  EXPECT_NE(previews[0].find("Ageing Summary by Customer"), std::string::npos) << previews[0];
  EXPECT_NE(previews[0].find("C002"), std::string::npos) << previews[0];
  // C001 would show up if the lower end of the range were ignored, and C003 if the upper end were.
  EXPECT_EQ(previews[0].find("C001"), std::string::npos) << previews[0];
  EXPECT_EQ(previews[0].find("C003"), std::string::npos) << previews[0];
  EXPECT_TRUE(messages.numbers().empty()) << ::testing::PrintToString(messages.numbers());
}

// New receivables scope forms open from their rows with their own fields
// and print their report to the preview.
TEST_F(CatalogueWindowTest, ReceivablesRowsOpenTheirFormAndPrint) {
  // The id is the report type that openReport takes along with the key. The field serves twice:
  // its presence shows that the right form opened, and it takes the focus before F5.
  const struct Case {
    const char* key;
    int id;
    const char* templateName;
    const char* field;  // a field of the form
    const char* title;  // printed
  } cases[] = {
      {QV_CP874("ร/ง144"), 6236, "ARTRNIVS.RWT", "SLMCOD1", "Credit Sales, Grouped by Salesman"},
      {QV_CP874("ร/ง1C3"), 6204, "ARAGISLM.RWT", "ARNOTDUE1", "Ageing Summary by Salesman"},
      {QV_CP874("ร/ง1H"), 6212, "ARCHECK.RWT", "ARIV", "Sales System Checking"},
      {QV_CP874("ร/ง1F1"), 6215, "ARMAST.RWT", "CUSTYP1", "Customers, Grouped by Customer Type"},
  };
  // The setup copies just the two ageing templates, so the ones used here are added before the
  // window opens.
  for (const Case& c : cases)
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + c.templateName,
                  program + "/THAI/" + c.templateName, fs::copy_options::overwrite_existing);
  open();
  for (const Case& c : cases) {
    openReport(c.key, c.id);
    ASSERT_NE(control(c.field), nullptr) << c.id;
    control(c.field)->setFocus();
    QCoreApplication::processEvents();
    previews.clear();
    key(Qt::Key_F5);
    ASSERT_EQ(previews.size(), 1u) << c.id << " " << ::testing::PrintToString(messages.numbers());
    EXPECT_NE(previews[0].find(c.title), std::string::npos) << previews[0];
    // C002 is the customer to look for because a form may still start with the C002 to C002 range
    // typed by the ageing test; it lies inside that range and inside a full one.
    EXPECT_NE(previews[0].find("C002"), std::string::npos) << previews[0];
    EXPECT_TRUE(messages.numbers().empty()) << c.id << " " << ::testing::PrintToString(messages.numbers());
    // Leaves the report before the next row is opened.
    key(Qt::Key_Escape);
  }
}

// Every receivables, order and quotation row runs from the window: none says
// its report is missing, and those with records print them.
TEST_F(CatalogueWindowTest, EveryReceivablesRowPrintsFromTheWindow) {
  for (const auto& entry : fs::directory_iterator(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG")) {
    const std::string name = entry.path().filename().string();
    // With a start position of 0, rfind can match at the beginning alone, so this is a test for
    // the prefix.
    if (entry.path().extension() == ".RWT" && (name.rfind("AR", 0) == 0 || name.rfind("OE", 0) == 0))
      fs::copy_file(entry.path(), program + "/THAI/" + name, fs::copy_options::overwrite_existing);
  }
  // The program keeps the scope record for the session; start from a blank
  // one, so that the defaults of this company's working date fill it.
  ASSERT_NE(UseISFLD(qv), nullptr);
  d4blank(qv.ISFLD_data);
  SaveIsfldRecord(&qv);
  // Marks the record buffer as unchanged, since it was saved just now, so that a later move or
  // close does not write it again.
  d4changed(qv.ISFLD_data, 0);
  open();
  int printed = 0;
  // The row table has no count; a negative level marks its end.
  for (const ReportRow* r = ReportTableRows(); r->level >= 0; ++r) {
    if (!r->isReport() || r->type < 6201 || r->type > 6299 || RowPrintOf(*r) != RowPrint::kTemplate) continue;
    openReport(r->key, r->type);
    // Cleared after the form has opened, so that what follows is the result of F5 alone.
    previews.clear();
    messages.boxes.clear();
    key(Qt::Key_F5);
    // A preview, or only "nothing to print" where the company has no such record.
    const std::vector<int> numbers = messages.numbers();
    // Two outcomes pass: a preview without a message, or no preview with kRwtEmpty as the single
    // message. Another number, or a second box, fails the row.
    if (previews.empty())
      EXPECT_EQ(numbers, std::vector<int>{kRwtEmpty}) << r->type << " " << r->templateName;
    else
      EXPECT_TRUE(numbers.empty()) << r->type << " " << r->templateName << " " << ::testing::PrintToString(numbers);
    EXPECT_LE(previews.size(), 1u) << r->type << " " << r->templateName;
    printed += static_cast<int>(previews.size());
    key(Qt::Key_Escape);
  }
  // An empty report passes the checks above, so this floor fails a run in which hardly a row finds
  // its records.
  EXPECT_GT(printed, 20);
}

TEST_F(CatalogueWindowTest, NoRowOfTheTwoFamiliesIsMissing) {
  for (const ReportRow* r = ReportTableRows(); r->level >= 0; ++r) {
    if (!r->isReport() || r->type < 6101 || r->type > 6311 || RowPrintOf(*r) != RowPrint::kTemplate) continue;
    // A row that names no start function passes through the left side without a lookup; a row that
    // names one must find it registered. The finish function is checked the same way.
    EXPECT_TRUE(!r->hasStart() || ReportStartFunction(*r) != nullptr) << r->startSlot;
    EXPECT_TRUE(!r->hasFinish() || ReportFinishFunction(*r) != nullptr) << r->finishSlot;
  }
  // The payables ageing prints from the window too, without LIB 5025. The
  // form starts with the range typed last in any form of the program run
  // (another company's supplier, perhaps): the supplier is typed here.
  open();
  openReport(QV_CP874("ร/ง2C1"), 6102);
  control("SUPCOD1")->setFocus();
  QCoreApplication::processEvents();
  type("S001");
  ASSERT_EQ(QApplication::focusWidget(), control("SUPCOD2"));
  type("S001");
  previews.clear();
  key(Qt::Key_F5);
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(messages.numbers());
  EXPECT_NE(previews[0].find("S001"), std::string::npos) << previews[0];
  // Other messages are tolerated here; the one that says the report is not available is not.
  for (int number : messages.numbers()) EXPECT_NE(number, kMsgReportNotAvailable);
}

// The scope form of every payables, purchase-order and cheque report opens
// from its row with each of its fields in view and readable.
TEST_F(CatalogueWindowTest, ThePayablesAndChequeScopeFormsFitTheirPane) {
  open();
  std::set<int> seen;
  for (const ReportRow* r = ReportTableRows(); r->level >= 0; ++r) {
    const bool mine = (r->type >= 6101 && r->type <= 6130) || (r->type >= 6301 && r->type <= 6311);
    // Rows can share a report type, and insert tells whether the type is new, so each form is
    // checked once. The insert stands last so that rows ruled out by the other conditions do not
    // enter the set that is counted at the end.
    if (!r->isReport() || !mine || !seen.insert(r->type).second) continue;
    openReport(r->key, r->type);
    ASSERT_FALSE(view()->fields.empty()) << r->type;
    const QRect pane = view()->rect();
    for (auto& f : view()->fields) {
      // A field may have no control, and then there is nothing to measure.
      QWidget* c = f->control;
      if (c == nullptr) continue;
      // A widget's position is relative to its parent, so it is mapped to the view before it is
      // compared with the pane.
      const QRect at(c->mapTo(view(), QPoint(0, 0)), c->size());
      EXPECT_TRUE(c->isVisible()) << r->type << " " << f->name;
      EXPECT_TRUE(pane.contains(at)) << r->type << " " << f->name;
      // A control lower than one line of its own font would cut its text.
      EXPECT_GE(c->height(), c->fontMetrics().height()) << r->type << " " << f->name;
    }
  }
  // 6101 to 6130 are 30 types and 6301 to 6311 are 11, so 41 means that each number of both ranges
  // has a row.
  EXPECT_EQ(seen.size(), 41u);
}

// A cheque report through its own scope form: the supplier range typed in
// the form decides which cheques print.
TEST_F(CatalogueWindowTest, TheChequesPaidBySupplierPrintTheTypedSupplier) {
  // A second supplier, so that the typed range has somebody to leave out.
  appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S002"}, {"SUPNAM", "Supplier S002"}});
  for (const char* s : {"S001", "S002"})
    appendRecord(data() + "/BKTRN.DBF", {{"BKTRNTYP", "QP"}, {"CHQNUM", std::string("QP0000") + s}, {"CHQDAT", "20260310"},
                                         {"GETDAT", "20260310"}, {"CUSCOD", s}, {"NAME", std::string("Payee ") + s},
                                         {"AMOUNT", "100"}, {"REMAMT", "100"}, {"CHQSTAT", "05"}, {"BNKACC", "01"}});
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/BKPCQSUP.RWT", program + "/THAI/BKPCQSUP.RWT",
                fs::copy_options::overwrite_existing);
  open();
  openReport(QV_CP874("ร/ง39"), 6305);
  ASSERT_NE(control("SUPCOD1"), nullptr);
  ASSERT_NE(control("REMDOCONLY"), nullptr);
  control("SUPCOD1")->setFocus();
  QCoreApplication::processEvents();
  type("S002");
  ASSERT_EQ(QApplication::focusWidget(), control("SUPCOD2"));
  type("S002");
  previews.clear();
  key(Qt::Key_F5);
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(messages.numbers());
  EXPECT_NE(previews[0].find("Cheques Paid by Supplier"), std::string::npos) << previews[0];
  // The payee name is stored with the cheques alone, so a match comes from a printed cheque and
  // not from a supplier code in the heading.
  EXPECT_NE(previews[0].find("Payee S002"), std::string::npos) << previews[0];
  EXPECT_EQ(previews[0].find("Payee S001"), std::string::npos) << previews[0];
  for (int number : messages.numbers()) EXPECT_NE(number, kMsgReportNotAvailable);
}

// Every ledger row runs from the window: its scope form shows each of its
// fields in view and readable, and F5 prints or finds nothing to print,
// never that the report is missing.
TEST_F(CatalogueWindowTest, EveryLedgerRowPrintsFromTheWindow) {
  for (const auto& entry : fs::directory_iterator(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG")) {
    const std::string name = entry.path().filename().string();
    if ((entry.path().extension() == ".RWT" && name.rfind("GL", 0) == 0) || name == "GLRP.SCN")
      fs::copy_file(entry.path(), program + "/THAI/" + name, fs::copy_options::overwrite_existing);
  }
  // The first pair gives the list its element type and the other braces follow it. GROUP is the
  // first digit of the account, "1" for 1110.
  for (const auto& [account, kind] : {std::pair{"1110", "0"}, {"3100", "0"}, {"3000", "1"}})
    appendRecord(data() + "/GLACC.DBF",
                 {{"ACCNUM", account}, {"ACCNAM2", std::string("Account ") + account}, {"ACCTYP", kind}, {"LEVEL", "1"},
                  {"GROUP", std::string(1, account[0])}});
  appendRecord(data() + "/GLJNL.DBF", {{"JNLTYP", "JV"}, {"VOUDAT", "20260310"}, {"VOUCHER", "JV2603-001"},
                                       {"TRNSTAT", "P"}, {"DOCSTAT", "N"}});
  // The voucher balances: 100 on side 0 of account 1110 and 100 on side 1 of account 3100.
  for (const auto& [account, side] : {std::pair{"1110", "0"}, {"3100", "1"}})
    appendRecord(data() + "/GLJNLIT.DBF", {{"VOUCHER", "JV2603-001"}, {"VOUDAT", "20260310"}, {"ACCNUM", account},
                                           {"SIDE", side}, {"AMOUNT", "100"}});
  ASSERT_NE(UseISFLD(qv), nullptr);
  // Ranges typed by an earlier test would otherwise carry over into the ledger forms.
  d4blank(qv.ISFLD_data);
  SaveIsfldRecord(&qv);
  d4changed(qv.ISFLD_data, 0);
  // The account fields check their accounts through the ledger's lists, as
  // in the program.
  struct Restore {
    // Read when restore is constructed, before the calls below replace the table.
    const CallbackEntry* screens = GetScreenCallbackTable();
    // Runs on each way out of the test, also when an ASSERT returns early, so that later tests do
    // not meet the ledger's lists.
    ~Restore() {
      SetScreenCallbackTable(screens);
      InstallScopeCallbackFamilies({kScopeFieldCallbacks});
    }
  } restore;
  InstallScopeCallbackFamilies({kScopeFieldCallbacks, kSharedListCallbacks, kMasterListCallbacks});
  InstallScreenCallbackFamilies({kMasterListCallbacks});
  open();
  std::set<int> seen;
  int rows = 0, printed = 0;
  for (const ReportRow* r = ReportTableRows(); r->level >= 0; ++r) {
    if (!r->isReport() || r->type < 6501 || r->type > 6549 || RowPrintOf(*r) != RowPrint::kTemplate) continue;
    // Compared as a string, because key is a character pointer and == on it would compare
    // addresses.
    if (std::string(r->key) == "XXX") continue;
    ++rows;
    openReport(r->key, r->type);
    // The layout is checked on the first row of a type, while the printing below is done for each
    // counted row.
    if (seen.insert(r->type).second) {
      ASSERT_FALSE(view()->fields.empty()) << r->type;
      const QRect pane = view()->rect();
      for (auto& f : view()->fields) {
        QWidget* c = f->control;
        if (c == nullptr) continue;
        const QRect at(c->mapTo(view(), QPoint(0, 0)), c->size());
        EXPECT_TRUE(c->isVisible()) << r->type << " " << f->name;
        EXPECT_TRUE(pane.contains(at)) << r->type << " " << f->name;
        EXPECT_GE(c->height(), c->fontMetrics().height()) << r->type << " " << f->name;
      }
    }
    // From the form's first field, as the user who has looked at the range.
    for (auto& f : view()->fields)
      if (f->control != nullptr && f->control->isVisible()) {
        f->control->setFocus();
        // The focus goes to the first visible control and no further.
        break;
      }
    QCoreApplication::processEvents();
    previews.clear();
    messages.boxes.clear();
    key(Qt::Key_F5);
    const std::vector<int> numbers = messages.numbers();
    if (previews.empty())
      EXPECT_EQ(numbers, std::vector<int>{kRwtEmpty}) << r->type << " " << r->templateName;
    else
      EXPECT_TRUE(numbers.empty()) << r->type << " " << r->templateName << " " << ::testing::PrintToString(numbers);
    printed += static_cast<int>(previews.size());
    key(Qt::Key_Escape);
  }
  // 25 rows share 13 scope forms, so a row or form that is added or dropped must be reflected in
  // these counts.
  EXPECT_EQ(rows, 25);
  EXPECT_EQ(seen.size(), 13u);
  EXPECT_GT(printed, 5);
}

}  // namespace
}  // namespace qvtest
