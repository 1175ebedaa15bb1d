// The print callbacks of remarks and master files on a stand-in report over
// a company's tables: remark lines by field or literal key, a document
// type's texts, an item's description and unit, and a skip.
#include "report/mastercallbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/company_fixture.h"
#include "forms/remarks.h"
#include "qvtable_artrn.h"
#include "qvtable_stmas.h"

namespace {

using qvtest::CompanyFixture;

// Writes a small company, then calls the print callbacks directly with the argument text a
// template would pass, comparing the returned text and the tables' positions. Results depend on
// state left between calls: the current ARTRN record, the item last looked up and the session
// language. The records are appended before ARTRN and STMAS are opened, and ARTRN starts at its
// top record, IV0000001.
class ReportCallbackTest : public CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    writeCompany();
    appendRecord(data() + "/ARTRNRM.DBF", {{"DOCNUM", "IV0000001"}, {"KEYTAIL", "@1"}, {"REMARK", "first line"}});
    appendRecord(data() + "/ARTRNRM.DBF", {{"DOCNUM", "IV0000001"}, {"KEYTAIL", "@2"}, {"REMARK", "second line"}});
    appendRecord(data() + "/ARTRN.DBF", {{"DOCNUM", "IV0000001"}});
    appendRecord(data() + "/ARTRN.DBF", {{"DOCNUM", "IV0000002"}});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "AR"}, {"PREFIX", "IV"}, {"SHORTNAM", "INV"},
                                         {"POSDES", "Thai invoice text"}, {"POSDES2", "Sales invoice"}});
    appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "P001"}, {"STKDES", "Thai name"}, {"STKDES2", "Pen"},
                                         {"QUCOD", "01"}});
    appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "20"}, {"TYPCOD", "01"}, {"TYPDES", "Thai unit"},
                                         {"TYPDES2", "Box"}});
    ASSERT_NE(UseARTRN(db), nullptr);
    ASSERT_NE(UseSTMAS(db), nullptr);
    d4top(db.ARTRN_data);
  }
  static std::string Text(const void* r) { return static_cast<const char*>(r); }
};

TEST_F(ReportCallbackTest, RemarkLinesByFieldOrKey) {
  CRwtReport report(&db, nullptr, nullptr, kMasterReportCallbacks);
  struct Case {
    const char* argument;
    const char* line;
    int found;
  } cases[] = {
      {"ARTRN->DOCNUM, 1", "first line", 1},
      {"ARTRN->DOCNUM,2", "second line", 1},
      {"ARTRN->DOCNUM 3", "", 1},
      {"IV0000009, 1", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    std::string text = Text(PrintRemarkLine(&report, c.argument));
    ASSERT_EQ(text.size(), 50u);
    EXPECT_EQ(text, std::string(c.line) + std::string(50 - std::strlen(c.line), ' '));
    EXPECT_EQ(ReportRemarkFound(&report), c.found);
  }
  // IV0000002 has no remarks, so the same argument now gives blanks: the field is read from the
  // current record at the call.
  d4skip(db.ARTRN_data, 1);
  EXPECT_EQ(Text(PrintRemarkLine(&report, "ARTRN->DOCNUM, 1")), std::string(50, ' '));
}

TEST_F(ReportCallbackTest, DocumentTypeItemAndSkip) {
  CRwtReport report(&db, nullptr, nullptr, kMasterReportCallbacks);
  // Language E selects the second texts: POSDES2, STKDES2 and TYPDES2.
  SetSessionUser("ADMIN", 9, 'E');
  EXPECT_EQ(Text(PrintRunTypeText(&report, "'IV', AR, 0, 0")).substr(0, 3), "INV");
  // The last argument is the width: "Sales invoice" cut to 5 is "Sales".
  EXPECT_EQ(Text(PrintRunTypeText(&report, "'IV', AR, 1, 5")), "Sales");
  EXPECT_EQ(Text(PrintRunTypeText(&report, "'XX', AR, 1, 5")), "");
  EXPECT_EQ(Text(PrintItemDescription(&report, "'P001'")).substr(0, 4), "Pen ");
  // With no argument the unit is that of the item just described: P001 has QUCOD 01, which ISTAB
  // type 20 names "Box", padded to 8.
  EXPECT_EQ(Text(PrintItemUnit(&report, "")), "Box     ");
  EXPECT_EQ(Text(PrintItemDescription(&report, "'NONE'")), std::string(50, ' '));
  // The failed lookup of NONE must not leave the unit of P001 behind.
  EXPECT_EQ(Text(PrintItemUnit(&report, "")), std::string(8, ' '));
  EXPECT_EQ(d4recNo(db.ARTRN_data), 1);
  // Without a count the skip moves one record, and it prints nothing.
  EXPECT_EQ(Text(SkipReportTable(&report, "ARTRN")), "");
  EXPECT_EQ(d4recNo(db.ARTRN_data), 2);
  SkipReportTable(&report, "GLJNL, 3");  // not open: nothing moves
  EXPECT_EQ(d4recNo(db.ARTRN_data), 2);
}

}  // namespace
