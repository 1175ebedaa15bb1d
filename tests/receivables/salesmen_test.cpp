// The salesman file without a window: the target totals, the new code
// check, and a code renamed on every document, customer, stock-card line,
// sales order and remark that holds it.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "data/codechange.h"
#include "forms/screendef.h"
#include "receivables/salesmen.h"
#include "qvtable_isfld.h"
#include "qvtable_oeslm.h"
#include "qvtable_oeso.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

// Every test starts with the same two salesmen, S01 and S02, so a change meant for one can be told
// from a change that spills over to the other.
class SalesmenTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpAr();
    for (DATA4* d : {UseOESLM(db), UseOESO(db), UseSTCRD(db), UseISFLD(db)}) ASSERT_NE(d, nullptr);
    append(db.OESLM_data, {{"SLMCOD", "S01"}, {"SLMNAM", "First"}});
    append(db.OESLM_data, {{"SLMCOD", "S02"}, {"SLMNAM", "Second"}});
  }
  // The seek key is padded to the full 10 characters of the code. The record found stays current,
  // and the functions under test work on that record, so this has to come after any setup that
  // might move the table.
  void onSalesman(const std::string& code) {
    SelectOESLM1(db);
    ASSERT_EQ(d4seek(db.OESLM_data, PadText(code, 10).c_str()), 0) << code;
  }
  // The codes of a field over the table, in record order.
  std::string codes(const char* table, const char* field) {
    // The table is read through a Writer of its own instead of db, so the test doesn't disturb the
    // record db stands on. Each code is followed by a semicolon: an empty table gives an empty
    // string, a single blank code gives ";".
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    std::string out;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      out += TrimmedRight(f4str(d4field(d, field))) + ";";
    return out;
  }
};

TEST_F(SalesmenTest, TheTargetTotalsFollowEachPeriod) {
  onSalesman("S01");
  FormScreen form;
  form.db = &db;
  CallbackCall call;
  call.form = &form;
  double first = 0;
  double second = 0;
  struct Step {
    const char* field;
    double value;
    double first, second;
  };
  // The values stay in the record from step to step, so the totals build up: 100, then 100 + 50.5
  // = 150.5. The NY fields go into the second total only, 7 + 3 = 10. Setting TARGET1 back to 0
  // leaves 50.5 in the first.
  const Step steps[] = {{"TARGET1", 100, 100, 0},      {"TARGET12", 50.5, 150.5, 0}, {"TARGET1NY", 7, 150.5, 7},
                        {"TARGET12NY", 3, 150.5, 10}, {"TARGET1", 0, 50.5, 10}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.field);
    f4assignDouble(d4field(db.OESLM_data, s.field), s.value);
    // Cleared in each step, or the request left by the step before would satisfy the check below.
    form.redisplayRequest = 0;
    EXPECT_EQ(TargetChanged(call), 1);
    EXPECT_EQ(form.redisplayRequest, 1);
    EXPECT_EQ(ShowSalesmanTargets(call), 1);
    EXPECT_DOUBLE_EQ(f4double(d4field(db.ISFLD_data, "AMT1")), s.first);
    EXPECT_DOUBLE_EQ(f4double(d4field(db.ISFLD_data, "AMT2")), s.second);
    SumSalesmanTargets(db, &first, &second);
    EXPECT_DOUBLE_EQ(first, s.first);
    EXPECT_DOUBLE_EQ(second, s.second);
  }
}

TEST_F(SalesmenTest, TheNewCodeMustBeFreeAndNotBlank) {
  onSalesman("S01");
  FormScreen form;
  form.db = &db;
  // S02 is on file and is refused with a message, blanks are refused silently, and S03 is free.
  for (auto [typed, ok] : {std::pair{"S02", 0}, {"          ", 0}, {"S03", 1}}) {
    SCOPED_TRACE(typed);
    messages.boxes.clear();
    std::string text = typed;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    EXPECT_EQ(NewSalesmanCodeCheck(call), ok);
    EXPECT_EQ(messages.numbers(), std::string(typed) == "S02" ? std::vector<int>{kMsgSalesmanCodeExists}
                                                              : std::vector<int>{});
    // Looking for S02 must not leave the salesman table on S02's record, since the edit is still
    // on S01.
    EXPECT_EQ(std::string(f4str(d4field(db.OESLM_data, "SLMCOD"))), PadText("S01", 10));
  }
}

TEST_F(SalesmenTest, ARenamedCodeReachesEveryTableThatHoldsIt) {
  append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV1"}, {"SLMCOD", "S01"}});
  append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV2"}, {"SLMCOD", "S02"}});
  append(db.ARTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "RE1"}, {"SLMCOD", "S01"}});
  append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"SLMCOD", "S01"}});
  append(db.ARMAS_data, {{"CUSCOD", "C002"}, {"SLMCOD", "S02"}});
  append(db.STCRD_data, {{"STKCOD", "A"}, {"DOCNUM", "IV1"}, {"SLMCOD", "S01"}});
  append(db.STCRD_data, {{"STKCOD", "B"}, {"DOCNUM", "IV2"}, {"SLMCOD", "S02"}});
  append(db.OESO_data, {{"SONUM", "SO1"}, {"SLMCOD", "S01"}});
  append(db.OESO_data, {{"SONUM", "SO2"}, {"SLMCOD", "S02"}});
  append(db.ARTRNRM_data, {{"DOCNUM", SalesmanRemarkKey("S01")}, {"KEYTAIL", "@1"}, {"REMARK", "r"}});
  // ChangeSalesmanCodeTo gets only the new code, so the salesman record made current here tells it
  // which code to replace.
  onSalesman("S01");
  std::vector<std::string> notDone;
  EXPECT_EQ(ChangeSalesmanCodeTo(&db, "N01", &notDone), kCascadeDone);
  EXPECT_TRUE(notDone.empty());
  EXPECT_EQ(codes("ARTRN", "SLMCOD"), "N01;S02;N01;");
  EXPECT_EQ(codes("ARMAS", "SLMCOD"), "N01;S02;");
  EXPECT_EQ(codes("STCRD", "SLMCOD"), "N01;S02;");
  EXPECT_EQ(codes("OESO", "SLMCOD"), "N01;S02;");
  EXPECT_EQ(codes("OESLM", "SLMCOD"), "N01;S02;");
  // A remark holds the code inside its key, behind the prefix I1, so the rename has to rebuild the
  // key and keep the prefix.
  EXPECT_EQ(codes("ARTRNRM", "DOCNUM"), "I1N01;");
}

}  // namespace
}  // namespace qvtest
