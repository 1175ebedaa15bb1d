// Approving a document through the shared approval routine, on purchase
// documents: the command toggles (a second approval takes it back and logs
// the first approver and date), the withdrawal blanks it, and a range
// approves what it may, counting a cancelled document (76) and one another
// user holds (87).
#include "stock/docapproval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "stock/tradeside.h"
#include "stock_fixture.h"
#include "qvtable_aptrn.h"

namespace qvtest {
namespace {

class DocApprovalTest : public StockFixture {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    ASSERT_NE(UseAPTRN(db), nullptr);
    SetAuthorizingUser("BOSS");
    messages.boxes.clear();
  }
  // The purchase documents as their forms approve them.
  DocApprovalTable table() { return TradeApprovalTable(TradeSide::Payables, &db); }
  void document(const std::string& number, const std::string& date, const char* status, const char* type = "3") {
    append(db.APTRN_data, {{"RECTYP", type}, {"DOCNUM", number}, {"DOCDAT", date}, {"SUPCOD", "S1"},
                           {"DOCSTAT", status}});
  }
  void on(const std::string& number) {
    d4tagSelect(db.APTRN_data, d4tag(db.APTRN_data, "APTRN1"));
    ASSERT_EQ(d4seek(db.APTRN_data, Pad(number, 12).c_str()), 0) << number;
  }
  std::string field(const std::string& number, const char* name) {
    Writer w;
    DATA4* d = w.open(data() + "/APTRN.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (std::string(f4str(d4field(d, "DOCNUM"))) == Pad(number, 12)) return Trimmed(f4str(d4field(d, name)));
    return "<none>";
  }
  std::vector<std::string> log() {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    for (int rc = d ? d4top(d) : -1; rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      out.push_back(Trimmed(f4str(d4field(d, "MSGTEXT"))));
    return out;
  }
};

TEST_F(DocApprovalTest, ApprovingTwiceTakesItBackAndLogsTheFirstApproval) {
  document("RR0000001", "20260310", "N");
  on("RR0000001");
  ASSERT_EQ(WriteDocumentApproval(&db, table(), true, 2), 1);
  EXPECT_EQ(field("RR0000001", "AUTHID"), "BOSS");
  EXPECT_EQ(field("RR0000001", "APPROVE").size(), 8u);
  // Approved before on another day: the second approval takes it back and
  // names the first.
  on("RR0000001");
  f4assign(GetFldAPTRN(db)->approve, "20260101");
  ASSERT_EQ(d4write(db.APTRN_data, d4recNo(db.APTRN_data), 0), 0);
  d4unlock(db.APTRN_data);
  ASSERT_EQ(WriteDocumentApproval(&db, table(), true, 2), 1);
  EXPECT_EQ(field("RR0000001", "AUTHID"), "");
  EXPECT_EQ(field("RR0000001", "APPROVE"), "");
  const std::vector<std::string> entries = log();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_NE(entries.back().find("BOSS"), std::string::npos) << entries.back();
  EXPECT_NE(entries.back().find("01/01/26"), std::string::npos) << entries.back();
  // A withdrawal leaves it blank, twice over.
  on("RR0000001");
  ASSERT_EQ(WriteDocumentApproval(&db, table(), true, 1), 1);
  for (int i = 0; i < 2; ++i) {
    on("RR0000001");
    ASSERT_EQ(WriteDocumentApproval(&db, table(), false, 1), 1);
    EXPECT_EQ(field("RR0000001", "APPROVE"), "");
  }
}

TEST_F(DocApprovalTest, ARangeApprovesWhatItMayAndCountsTheCancelledAndTheHeld) {
  document("RR0000001", "20260301", "N");
  document("RR0000002", "20260305", "C");
  document("RR0000003", "20260306", "M");
  document("RR0000004", "20260310", "N");
  document("RR0000005", "20260420", "N");       // after the range
  document("PS0000001", "20260305", "N", "9");  // another kind
  Writer other;
  DATA4* theirs = other.open(data() + "/APTRN.DBF");
  ASSERT_EQ(d4go(theirs, 4), 0);
  ASSERT_EQ(d4lock(theirs, 4), 0);
  DocApprovalRange r;
  r.type = '3';
  r.date1 = "20260301";
  r.date2 = "20260331";
  int approved = 0, failed = 0;
  ApproveDocumentRange(&db, table(), r, &approved, &failed);
  d4unlock(theirs);
  EXPECT_EQ(approved, 2);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgDocNotApprovable, kMsgDocRangeInUse, kMsgDocRangeApproved}));
  const std::vector<std::pair<std::string, bool>> expected = {{"RR0000001", true},  {"RR0000002", false},
                                                              {"RR0000003", true},  {"RR0000004", false},
                                                              {"RR0000005", false}, {"PS0000001", false}};
  for (const auto& [number, on] : expected) EXPECT_EQ(field(number, "APPROVE").empty(), !on) << number;
}

}  // namespace
}  // namespace qvtest
