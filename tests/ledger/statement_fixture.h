// A ledger for the statement tests: a chart with groups and a three-level
// tree, departments, last year's figures, budgets and ending inventory, and
// the run parameters of the scope record.
#pragma once

#include <string>

#include "ledger/glkeywords.h"
#include "ledger_fixture.h"
#include "qvtable_glbud.h"
#include "qvtable_glinv.h"
#include "qvtable_isfld.h"
namespace qvtest {

// Builds a company on disk whose ledger, budget and inventory figures are known in advance, then
// opens it for the statement code. SetUp fills the tables before it opens the company and posts no
// vouchers. A test that needs balances calls postLedger afterwards, and setRun to put the run
// parameters in the open ISFLD record. RunningStatement works beside the fixture on one
// process-wide context, so it must stay in scope while the code under test reads that context.
class StatementFixture : public LedgerFixture {
 public:
  struct ChartAccount {
    const char* number;
    const char* parent;
    char group;
    bool summary;
    const char* useDep;
    const char* name;
  };
  // The tree exists only in the parent numbers: 1151 reaches 1000 through 1150 and 1100. SetUp
  // writes LEVEL 1 for each account whatever its depth.
  static std::vector<ChartAccount> chart() {
    return {
        {"1000", "", '1', true, "", "Assets"},          {"1100", "1000", '1', true, "", "Cash"},
        {"1110", "1100", '1', false, "", "Petty cash"},  {"1120", "1100", '1', false, "", "Bank"},
        {"1150", "1100", '1', true, "", "Deposits"},     {"1151", "1150", '1', false, "", "Fixed deposit"},
        {"1200", "1000", '1', false, "", "Inventory"},   {"2100", "", '2', false, "", "Payables"},
        {"3100", "", '3', false, "", "Capital"},         {"4100", "", '4', false, "Y", "Sales"},
        {"5100", "", '5', false, "M", "Wages"},          {"5200", "", '5', false, "Y", "Rent"},
    };
  }

  void SetUp() override {
    // Goes straight to CompanyFixture and passes over LedgerFixture::SetUp, so the company record,
    // periods and accounts have to be written here.
    CompanyFixture::SetUp();
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/IS.TXT", program + "/THAI/IS.TXT",
                               std::filesystem::copy_options::overwrite_existing);
    writeCompany({{"LINKGL", "Y"}});
    writePeriods();
    for (const ChartAccount& a : chart())
      appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", a.number},
                                           {"PARENT", a.parent},
                                           {"GROUP", std::string(1, a.group)},
                                           {"ACCTYP", a.summary ? "1" : "0"},
                                           {"USEDEP", a.useDep},
                                           {"ACCNAM", a.name},
                                           {"ACCNAM2", a.name},
                                           {"LEVEL", "1"}});
    // A9B, A1C and B1B each differ from A1B in a single position, so a pattern that ignores the
    // second position matches A1B and A9B but not A1C.
    for (const char* d : {"D1", "A1B", "A9B", "A1C", "B1B"})
      appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "50"}, {"TYPCOD", d}, {"SHORTNAM", d}});
    appendRecord(data() + "/GLBUD.DBF", {{"ACCNUM", "4100"}, {"AMT4", "10"}, {"AMT5", "20"}, {"AMT6", "30"}});
    // ENDVAL01 and ENDVAL04 are left out, so the inventory has months without a figure between
    // months that have one.
    appendRecord(data() + "/GLINV.DBF", {{"ACCNUM", "1200"},
                                         {"BEGLAS", "500"},
                                         {"LYEND03", "530"},
                                         {"BEGVAL", "800"},
                                         {"ENDVAL02", "850"},
                                         {"ENDVAL03", "900"},
                                         {"ENDVAL05", "950"},
                                         {"ENDVAL06", "970"}});
    ASSERT_EQ(OpenCompanyData(&db), 0);
    ReloadPeriodTable(&qv);
    ASSERT_NE(UseISFLD(db), nullptr);
    ASSERT_NE(UseGLBUD(db), nullptr);
    ASSERT_NE(UseGLINV(db), nullptr);
    messages.boxes.clear();
  }

  // The ledger the keyword tables read: this year's postings (periods 1, 3,
  // 4, 5, 6), last year's figures of 1110, and departments of 4100/5200.
  void postLedger() {
    // Account 1110 receives 100, 40, 20 and 7, which is 167 for the year and 60 for April and May
    // together.
    ASSERT_EQ(post(0, "V1", "20260115", {L("1110", "", '0', 100), L("3100", "", '1', 100)}), 1);
    ASSERT_EQ(post(0, "V2", "20260301", {L("1120", "", '0', 1000), L("2100", "", '1', 1000)}), 1);
    ASSERT_EQ(post(0, "V3", "20260410", {L("1110", "", '0', 40), L("1151", "", '0', 5), L("3100", "", '1', 45)}), 1);
    ASSERT_EQ(post(0, "V4", "20260520", {L("1110", "", '0', 20), L("3100", "", '1', 20)}), 1);
    ASSERT_EQ(post(0, "V5", "20260605", {L("1110", "", '0', 7), L("3100", "", '1', 7)}), 1);
    ASSERT_EQ(post(0, "V6", "20260210",
                   {L("5200", "A1B", '0', 500), L("5200", "A9B", '1', 300), L("4100", "", '1', 60),
                    L("4100", "D1", '1', 40), L("5100", "D1", '0', 25), L("3100", "", '0', 125)}),
              1);
    ASSERT_TRUE(seekBalance(K("1110")));
    DATA4* b = db.GLBAL_data;
    // Last year's net for 1110 comes to 1000 + 50 + 300 - 100 = 1250. The assignments change only
    // the record buffer until d4write stores them.
    f4assignDouble(d4field(b, "BEGLY"), 1000);
    f4assignDouble(d4field(b, "DEBIT1LY"), 50);
    f4assignDouble(d4field(b, "DEBIT12LY"), 300);
    f4assignDouble(d4field(b, "CREDIT12LY"), 100);
    ASSERT_EQ(d4write(b, d4recNo(b), 0), 0);
    d4unlock(b);
  }

  // The account takes 15 characters and the department 4, so a key must keep this 19-character
  // layout to find its record.
  static std::string K(const char* acc, const char* dep = "") { return PadText(acc, 15) + PadText(dep, 4); }

  // Changes the open record's buffer without writing it, so the values hold only while that record
  // stays loaded.
  void setRun(int period, const char* from, const char* to, const char* dept = "*") {
    ISFLD_FLD* f = GetFldISFLD(db);
    f4assignDouble(f->asperiod, period);
    f4assign(f->date1, from);
    f4assign(f->date2, to);
    f4assign(f->dep1, dept);
  }
};

// Sets the statement flags for a scope and clears them after.
struct RunningStatement {
  explicit RunningStatement(bool on = true, int inventory = 0) {
    GlStatementContext() = StatementRunContext{};
    GlStatementContext().running = on;
    GlStatementContext().inventoryMode = inventory;
  }
  // Resets to a default context, not to the one found at construction, so an inner guard that ends
  // also clears the flags of an outer one.
  ~RunningStatement() { GlStatementContext() = StatementRunContext{}; }
};

}  // namespace qvtest
