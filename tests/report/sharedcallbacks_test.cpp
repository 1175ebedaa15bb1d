// The shared print callbacks, each called as a template calls it, with the
// edge cases of amounts in words, rounding, company and branch texts,
// periods, range values and the documents of receipt and payment lines;
// and a template over ARTRN that looks up other ARTRN documents while it
// walks them, which keeps its place.
#include "report/sharedcallbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/amountwords.h"
#include "base/cp874literal.h"
#include "data/company.h"
#include "data/company_fixture.h"
#include "data/periods.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_glacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "report/rwtreport.h"
#include "support/files.h"

namespace {

// Checks the shared print callbacks against a small company whose records are known to the test.
// SetUp writes the DBF records, opens the tables in db and loads a tiny template, so that report
// has tables on which callback arguments can be evaluated. Call then looks a callback up by name
// and turns its value into text. Range values go into the ISFLD record through Param, and the
// receipt and payment callbacks read the current ARRCPIT or APRCPIT record, so a test that moves
// those tables changes what the callbacks return.
class SharedCallbacksTest : public qvtest::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    OpenCompany('T', 0);
    qvtest::FieldValues periods;
    // Each period runs from the 1st to the 28th of its month, so n = 3 gives BEG3 = 20260301 and
    // END3 = 20260328.
    for (int n = 1; n <= 12; ++n) {
      char beg[16], end[16], name[16];
      std::snprintf(beg, sizeof beg, "2026%02d01", n);
      std::snprintf(end, sizeof end, "2026%02d28", n);
      std::snprintf(name, sizeof name, "BEG%d", n);
      periods[name] = beg;
      std::snprintf(name, sizeof name, "END%d", n);
      periods[name] = end;
    }
    appendRecord(data() + "/ISPRD.DBF", periods);
    // The company was opened before the ISPRD record was written, so the period table has to be
    // read again.
    ReloadPeriodTable(&qv);
    appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", "1100"}, {"ACCNAM", "Cash Thai"}, {"ACCNAM2", "Cash"}});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "GL"}, {"DOCCOD", "JV"}, {"POSDES", "General journal"}});
    // Documents: IV1 on 5 March (order SO1), IV2 its note, SO1 on 1 March.
    appendRecord(data() + "/ARTRN.DBF", {{"DOCNUM", "IV0000001"}, {"DOCDAT", "20260305"}, {"SONUM", "SO0000001"},
                                         {"DUEDAT", "20260405"}, {"YOUREF", "PO-77"}, {"NETAMT", "107.00"},
                                         {"CMPLAPP", "N"}});
    appendRecord(data() + "/ARTRN.DBF", {{"DOCNUM", "IV0000002"}, {"DOCDAT", "20260310"}, {"SONUM", "IV0000001"},
                                         {"NETAMT", "50.00"}, {"CMPLAPP", "Y"}});
    appendRecord(data() + "/ARTRN.DBF", {{"DOCNUM", "SO0000001"}, {"DOCDAT", "20260301"}});
    appendRecord(data() + "/ARRCPIT.DBF", {{"RCPNUM", "RE0000001"}, {"DOCNUM", "IV0000001"}, {"RECTYP", "3"},
                                           {"PAYAMT", "107.00"}});
    appendRecord(data() + "/APTRN.DBF", {{"DOCNUM", "RR0000001"}, {"DOCDAT", "20260302"}, {"REFNUM", "INV-9"},
                                         {"YOUREF", "Q-1"}, {"NETAMT", "20.00"}, {"CMPLAPP", "Y"}});
    appendRecord(data() + "/APRCPIT.DBF", {{"RCPNUM", "PS0000001"}, {"DOCNUM", "RR0000001"}, {"RECTYP", "3"},
                                           {"PAYAMT", "25.00"}});
    for (auto use : {UseISFLD, UseGLACC, UseISRUN, UseARTRN, UseARRCPIT, UseAPTRN, UseAPRCPIT})
      ASSERT_NE(use(db), nullptr);
    // Param assigns to the current ISFLD record, so there must be one; an empty table gets a blank
    // record, which then stays current.
    d4top(db.ISFLD_data);
    if (d4eof(db.ISFLD_data)) {
      d4blank(db.ISFLD_data);
      ASSERT_EQ(d4append(db.ISFLD_data), 0);
    }
    // The callbacks work from the current record: this puts ARRCPIT on RE0000001 and APRCPIT on
    // PS0000001.
    for (DATA4* d : {db.ARRCPIT_data, db.APRCPIT_data, db.ARTRN_data, db.APTRN_data}) d4top(d);
    db.moduleCode = "ARRE";
    report = std::make_unique<CRwtReport>(&db, rights, nullptr, kSharedReportCallbacks);
    // Arguments are evaluated on the report's tables, as in a run.
    SetReportPathVariables(data(), program + "/SECURE");
    // The template prints next to nothing; it is loaded only so that OpenTables has a master file,
    // ARRCPIT, to open.
    const std::string tpl = "[print options]\nLines=0\n[master file]\nFile=ARRCPIT\nSystem=DATA_PATH\n"
                            "[report frame]\nBo:x\n[end frame]\n[data spec]\n";
    ASSERT_EQ(report->LoadTemplateText(tpl, (data() + "/C.RWT").c_str(), ReportPathVariables()), 0);
    ASSERT_EQ(report->OpenTables(), 0);
  }
  void TearDown() override {
    // The report was built on db and its tables, so it goes before the base fixture takes those
    // down.
    report.reset();
    SetReportPathVariables("", "");
    CompanyFixture::TearDown();
  }
  // Replaces the company record and opens the company again, so a test can switch language or
  // branch midway; report keeps its pointer to db and sees the new values without being rebuilt. A
  // failed ASSERT in here only leaves this helper, and the calling test runs on.
  void OpenCompany(char language, int branch) {
    {
      // ISINFO is emptied first so that the record written below is the only one. The inner block
      // ends the Writer before the company is opened.
      Writer w;
      w.cb.safety = 0;
      DATA4* info = w.open(data() + "/ISINFO.DBF");
      ASSERT_NE(info, nullptr);
      d4zap(info, 1, d4recCount(info));
    }
    SetSessionUser("CLERK", 5, language);
    writeCompany({{"ADDR01", "12 Silom Road"}, {"ADDR02", "Bangkok 10500"}, {"ADDR01ENG", "12 Silom Road"},
                  {"ADDR02ENG", "Bangkok 10500"}, {"TELNUM", "02-123"}, {"TAXID", "0105551234567"},
                  {"ORGNUM", std::to_string(branch)}, {"ORGSTR", "BKK"}});
    ASSERT_EQ(OpenCompanyData(&db), 0);
  }
  // Sets a range value in the record buffer of ISFLD, where the callbacks find it. The value stays
  // until the next Param for that field.
  void Param(const char* field, const char* value) { f4assign(d4field(db.ISFLD_data, field), value); }

  // A callback called as the report writer calls it: texts as they are,
  // numbers with ten decimals.
  std::string Call(const char* name, const char* argument = "") {
    for (const RwtCallback* c = kSharedReportCallbacks; c->name != nullptr; ++c) {
      if (std::strcmp(c->name, name) != 0) continue;
      const void* r = c->function(report.get(), argument);
      if (r == nullptr) return "<null>";
      // The first letter of the name decides the type: a callback starting with 'n' returns a
      // double, the others a char text. A text callback named with an 'n' would be misread here.
      // %.10g drops trailing zeros, so 107.00 becomes "107".
      if (name[0] == 'n') {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.10g", *static_cast<const double*>(r));
        return buf;
      }
      return static_cast<const char*>(r);
    }
    ADD_FAILURE() << "no callback " << name;
    return "";
  }

  unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  std::unique_ptr<CRwtReport> report;
};

// Takes the expected words from the formatter itself, so the cases check what a callback puts
// around the words and not the wording.
std::string Baht(double v) {
  char out[kAmountWordsSize];
  return FormatBahtText(out, v);
}
// Like Baht, but cuts trailing blanks, because the expected texts close the bracket right after
// the last word.
std::string Words(double v, const char* unit, const char* cents) {
  char out[kAmountWordsSize];
  std::string s = FormatAmountWords(out, v, unit, cents);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(SharedCallbacksTest, AmountsRoundingAndWords) {
  struct Case {
    const char* name;
    const char* argument;
    std::string value;
  };
  // Rounding goes away from zero at a half, for negative amounts too. A missing number of decimals
  // means two, and so does 7: 1.23456 gives 1.23. The double nearest to 1.005 lies just below it,
  // so plain rounding would give 1.00 where 1.01 is expected. In d_baht a named currency replaces
  // the whole "US$:", colon included. The literal in cvt_blank is split after \xA0 because the B
  // that follows is itself a hex digit and would be read into the escape.
  const Case cases[] = {
      {"n_round", "2.345, 2", "2.35"},
      {"n_round", "-2.345, 2", "-2.35"},
      {"n_round", "2.4, 0", "2"},
      {"n_round", "1.23456, 4", "1.2346"},
      {"n_round", "1.23456, 7", "1.23"},
      {"n_round", " 1.005", "1.01"},
      {"t_baht", "0", "(" + Baht(0) + ")."},
      {"tx_baht", "1250.50", Baht(1250.50)},
      {"e_baht", "21.05", "(" + Words(21.05, "BAHT", "STANG") + ")."},
      {"ex_baht", "21", Words(21, "BAHT", "STANG")},
      {"d_baht", "125.05", "US$:(" + Words(125.05, "", "/100") + ")."},
      {"d_baht", "125.05, EUR", "EUR(" + Words(125.05, "", "/100") + ")."},
      {"dx_baht", "7 GBP", "GBP" + Words(7, "", "/100")},
      {"cvt_blank", "'A\xA0" "B'", "A B"},
      {"format_date", "'20260305', DD/MM/YYYY", "05/03/2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.name, c.argument), c.value) << c.name << "(" << c.argument << ")";
  EXPECT_EQ(Call("d_baht", "125.05").substr(0, 5), "US$:(");
}

TEST_F(SharedCallbacksTest, CompanyBranchSessionAndRunValues) {
  // Company values stand at their field's width; line 1 of the address
  // loses its trailing blanks before the no-break space.
  EXPECT_EQ(Call("p_addr"), "12 Silom Road\xA0" "Bangkok 10500" + std::string(37, ' '));
  // The 13 characters of the address and 37 blanks make the field's width of 50.
  EXPECT_EQ(Call("p_addr1"), "12 Silom Road" + std::string(37, ' '));
  EXPECT_EQ(Call("p_telnum"), "02-123         ");
  // Each character is followed by a no-break space, the field's trailing blanks as well.
  std::string taxid;
  for (char c : std::string("0105551234567    ")) taxid += std::string(1, c) + "\xA0";
  EXPECT_EQ(Call("p_taxid_x"), taxid);
  // 40 characters are asked for but 30 come back, each with its no-break space, which makes 60
  // bytes; the two-letter text is padded up to that length.
  const std::string spaced = Call("p_expandBlank", "'AB', 40");
  EXPECT_EQ(spaced.size(), 60u);
  EXPECT_EQ(spaced.substr(0, 4), "A\xA0" "B\xA0");
  EXPECT_EQ(Call("p_expandBlank", "'ABCDEF', 3"), "A\xA0" "B\xA0" "C\xA0");
  EXPECT_EQ(Call("p_orgtxt"), QV_CP874("สำนักงานใหญ่"));
  EXPECT_EQ(Call("p_orgnum"), "");
  EXPECT_EQ(Call("p_orgstr"), "BKK            ");
  EXPECT_EQ(Call("p_orgnum_00009", "12"), "00012");
  // Boxes from earlier calls are dropped, so the check below can only see the one raised by the
  // expression that cannot be evaluated.
  messages.boxes.clear();
  EXPECT_EQ(Call("p_orgnum_00009", "NOFIELD+"), "");
  EXPECT_FALSE(messages.numbers().empty());
  EXPECT_EQ(Call("p_userid"), "CLERK");
  EXPECT_EQ(Call("p_module"), "ARRE");
  OpenCompany('E', 0);
  EXPECT_EQ(Call("p_orgtxt"), " Head office");
  OpenCompany('E', 7);
  EXPECT_EQ(Call("p_orgtxt"), "Branch No. 00007");
  EXPECT_EQ(Call("p_orgnum"), "00007");
  OpenCompany('T', 7);
  EXPECT_EQ(Call("p_orgtxt"), std::string(QV_CP874("สาขาที่.")) + "00007");
  EXPECT_EQ(Call("n_prncnt"), "0");  // the report has no owner form
}

TEST_F(SharedCallbacksTest, AccountsPeriodsAndRangeValues) {
  EXPECT_EQ(Call("p_accnam", "'1100'"), "Cash Thai" + std::string(41, ' '));
  EXPECT_EQ(Call("p_accnam2", "'1100'"), "Cash" + std::string(46, ' '));
  EXPECT_EQ(Call("p_accnam", "'9999'"), "");
  // A positive argument of p_month names the period itself, while zero or less counts from
  // ASPERIOD: 1 + 0 is January, and 1 - 1 = 0 wraps round to December.
  Param("ASPERIOD", "1");
  EXPECT_EQ(Call("p_month", "3"), QV_CP874("มี.ค."));
  EXPECT_EQ(Call("p_month", "-1"), QV_CP874("ธ.ค."));  // period 12, counted back from period 1
  EXPECT_EQ(Call("p_month", "30"), "N/A");
  OpenCompany('E', 0);
  EXPECT_EQ(Call("p_month", "0"), "Jan");
  // DEP2 is left unset on purpose: Dep2 is expected to answer with the value of DEP1. BOOK2 holds
  // a code that ISRUN does not have, so its description must be blank.
  Param("DOCNUM1", "IV0000001");
  Param("DATE1", "20260305");
  Param("DEP1", "D1");
  Param("PERIOD1", "3");
  Param("BOOK1", "JV");
  Param("BOOK2", "XX");
  Param("POSDAT2", "20261231");
  EXPECT_EQ(Call("Doc1"), "IV0000001   ");
  EXPECT_EQ(Call("Date1"), "20260305");
  EXPECT_EQ(Call("Date1n").substr(0, 5), "05/03");
  EXPECT_EQ(Call("Dep1"), "D1  ");
  EXPECT_EQ(Call("Dep2"), "D1  ");
  EXPECT_EQ(Call("Period1"), " 3");
  EXPECT_EQ(Call("dPosDat2"), "20261231");
  EXPECT_EQ(Call("Book1s").substr(0, 15), "General journal");
  EXPECT_EQ(Call("Book2s").find_first_not_of(' '), std::string::npos);
}

TEST_F(SharedCallbacksTest, DocumentsOfReceiptAndPaymentLinesKeepTheirTablesPlace) {
  // ARTRN stands on SO0000001 with no tag selected, while the callbacks look up IV0000001. The
  // record number and the tag are checked after the lookups, since each callback must put both
  // back.
  ASSERT_EQ(d4go(db.ARTRN_data, 3), 0);
  d4tagSelect(db.ARTRN_data, nullptr);
  EXPECT_EQ(Call("arrcpit_get_duedat").substr(0, 5), "05/04");
  EXPECT_EQ(Call("arrcpit_get_sonum"), "SO0000001   ");
  EXPECT_EQ(Call("arrcpit_get_youref").substr(0, 5), "PO-77");
  EXPECT_EQ(Call("n_arrcpit_get_iv_data", "NETAMT"), "107");
  EXPECT_EQ(Call("arrcpit_get_re_data", "DOCDAT").find_first_not_of(' '), std::string::npos);  // RE1 not on file
  EXPECT_EQ(Call("arrcpit_get_iv_data", "NOSUCH"), "");
  EXPECT_EQ(d4recNo(db.ARTRN_data), 3);
  EXPECT_EQ(d4tagSelected(db.ARTRN_data), nullptr);
  EXPECT_EQ(Call("aprcpit_get_refnum").substr(0, 5), "INV-9");
  EXPECT_EQ(Call("aprcpit_get_rcvdat").substr(0, 5), "02/03");
  EXPECT_EQ(Call("n_aprcpit_get_rr_data", "NETAMT"), "20");
  // Completeness marks: the applied amount equals IV1's but IV1 is open.
  EXPECT_EQ(Call("arrcpit_chk_cmplapp"), "!");
  // Paid 25 against a document of 20.
  EXPECT_EQ(Call("aprcpit_chk_cmplapp"), "?");
  // A line of type '0' is never marked.
  f4assign(d4field(db.ARRCPIT_data, "RECTYP"), "0");
  EXPECT_EQ(Call("arrcpit_chk_cmplapp"), " ");
}

TEST_F(SharedCallbacksTest, ATemplateOverARTRNLooksUpOtherDocumentsAndKeepsItsWalk) {
  // The family as the global report table, as start-up installs it.
  const RwtCallback* global = GlobalReportCallbacks;
  // The report below gets no callback table of its own, so the names in its template can only
  // resolve through this global one.
  GlobalReportCallbacks = kSharedReportCallbacks;
  report = std::make_unique<CRwtReport>(&db, rights, nullptr, nullptr);
  // get_ivcdat prints the date of the document named in SONUM: IV0000001 names SO0000001 of 1
  // March, and IV0000002 names IV0000001 of 5 March. The lookup moves the very table the report is
  // walking; without the way back, the one for IV0000001 would end on SO0000001 and IV0000002
  // would never print.
  const std::string tpl =
      "[print options]\nOutput=File\nFile Name=OUT,TXT\nTop=0\nLines=0\nRight=40\n"
      "[master file]\nFile=ARTRN\nSystem=DATA_PATH\nTag=ARTRN1\n"
      "[report frame]\nBo:~D        ~R      \n[end frame]\n[data spec]\n"
      "~D: 9 \"\",\"DOCNUM\",\"\"\n~R: 8 \"\",\"get_ivcdat()\",\"\"\n";
  report->ForceOutputFile(data() + "/OUT.TXT", 0);
  ASSERT_EQ(report->LoadTemplateText(tpl, (data() + "/T.RWT").c_str(), ReportPathVariables()), 0);
  ASSERT_EQ(report->Run(), 0);
  EXPECT_EQ(qvtest::ReadFile(data() + "/OUT.TXT"),
            "IV0000001 01/03/26\r\nIV0000002 05/03/26\r\nSO0000001\r\n");
  GlobalReportCallbacks = global;
}

// Called with "@", a date callback's value is formatted as a date; the
// range text Doc1 and the words of dx_baht stay texts.
TEST_F(SharedCallbacksTest, AReceiptTemplatePrintsTheCallbacksWithTheirTypes) {
  const RwtCallback* global = GlobalReportCallbacks;
  GlobalReportCallbacks = kSharedReportCallbacks;
  report = std::make_unique<CRwtReport>(&db, rights, nullptr, nullptr);
  // The range values live in db's ISFLD record and not in the report, so they can be set after the
  // report is built.
  Param("DOCNUM1", "IV0000001");
  Param("POSDAT1", "20261231");
  // Room for the widest value, the 30 characters of ~D.
  const std::string pad(30, ' ');
  // A blank between the arguments of n_round works like the comma used elsewhere. The picture
  // 9999.99 sets 2.35 right-aligned in seven characters, and dx_baht without a currency falls back
  // to "US$:".
  const std::string tpl =
      "[print options]\nOutput=File\nFile Name=OUT,TXT\nTop=0\nLines=0\nRight=60\n"
      "[master file]\nFile=ARRCPIT\nSystem=DATA_PATH\n"
      "[report frame]\nBo:~A" + pad + "\nBo:~B" + pad + "\nBo:~C" + pad + "\nBo:~D" + pad + "\nBo:~E" + pad +
      "\nBo:~F" + pad + "\n[end frame]\n[data spec]\n"
      "~A: 8 \"9999.99\",\"@n_round(2.345 2)\",\"\"\n"
      "~B: 12 \"\",\"@Doc1()\",\"\"\n"
      "~C: 8 \"\",\"@dPosDat1()\",\"\"\n"
      "~D: 30 \"\",\"@dx_baht(7)\",\"\"\n"
      "~E: 12 \"\",\"arrcpit_get_sonum()\",\"\"\n"
      "~F: 1 \"\",\"arrcpit_chk_cmplapp()\",\"\"\n";
  report->ForceOutputFile(data() + "/OUT.TXT", 0);
  ASSERT_EQ(report->LoadTemplateText(tpl, (data() + "/R.RWT").c_str(), ReportPathVariables()), 0);
  EXPECT_EQ(report->Run(), 0);
  EXPECT_EQ(qvtest::ReadFile(data() + "/OUT.TXT"),
            "   2.35\r\nIV0000001\r\n31/12/26\r\nUS$:SEVEN AND 00/100\r\nSO0000001\r\n!\r\n");
  GlobalReportCallbacks = global;
}

}  // namespace
