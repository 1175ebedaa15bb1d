// Approving sales documents: the command toggles (a second approval takes
// it back), the withdrawal blanks it, and a range approves what it may,
// counting a cancelled document (76) and one another user holds (87).
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "data/company.h"
#include "receivables/arapprove.h"
#include "stock/tradeside.h"
#include "qvtable_artrn.h"

namespace qvtest {
namespace {

// Exercises approval on stored ARTRN rows: one document toggled and withdrawn, then a date range
// run over rows it has to skip. Documents are appended with their status, the approval is written
// through the form's database object, and the result is read back from the stored table by its
// ARTRN1 key. The single-document call works on the current record, so the test stands on the
// document before each call.
class ArApproveTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpAr();
    SetAuthorizingUser("BOSS");
  }
  void document(const std::string& number, const std::string& date, const char* status) {
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", number}, {"DOCDAT", date}, {"CUSCOD", "C001"},
                           {"DOCSTAT", status}});
  }
  std::string text(const std::string& number, const char* field) {
    // The number is padded to 12 characters to match the whole key, here and in on().
    return stored("ARTRN", "ARTRN1", Pad(number, 12), field);
  }
  void on(const std::string& number) {
    SelectARTRN1(db);
    ASSERT_EQ(d4seek(db.ARTRN_data, Pad(number, 12).c_str()), 0);
  }
};

TEST_F(ArApproveTest, ApprovingTwiceTakesTheApprovalBackAndTheWithdrawalBlanksIt) {
  document("IV0000001", "20260310", "N");
  on("IV0000001");
  ASSERT_EQ(WriteArApproval(&db, true, 1), 1);
  EXPECT_EQ(Trimmed(text("IV0000001", "AUTHID")), "BOSS");
  EXPECT_NE(Trimmed(text("IV0000001", "APPROVE")), "");
  on("IV0000001");
  ASSERT_EQ(WriteArApproval(&db, true, 1), 1);
  // A second approval clears the user along with the mark, so no name is left on an unapproved
  // document.
  EXPECT_EQ(Trimmed(text("IV0000001", "AUTHID")), "");
  EXPECT_EQ(Trimmed(text("IV0000001", "APPROVE")), "");
  on("IV0000001");
  ASSERT_EQ(WriteArApproval(&db, true, 1), 1);
  on("IV0000001");
  ASSERT_EQ(WriteArApproval(&db, false, 1), 1);
  EXPECT_EQ(Trimmed(text("IV0000001", "APPROVE")), "");
  on("IV0000001");
  ASSERT_EQ(WriteArApproval(&db, false, 1), 1);  // stays withdrawn
  EXPECT_EQ(Trimmed(text("IV0000001", "APPROVE")), "");
}

TEST_F(ArApproveTest, ARangeApprovesWhatItMayAndCountsTheCancelledAndTheHeld) {
  document("IV0000001", "20260301", "N");
  document("IV0000002", "20260305", "C");
  // Status M is approved like N; of the statuses used here C alone is refused.
  document("IV0000003", "20260306", "M");
  document("IV0000004", "20260310", "N");
  document("IV0000005", "20260420", "N");  // after the range
  // The date lies in the range, but the record type is 9 and the range asks for 3, so the receipt
  // is neither approved nor counted as failed.
  append(db.ARTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "RE0000001"}, {"DOCDAT", "20260305"}, {"DOCSTAT", "N"}});
  // Another user holds the fourth invoice.
  Writer other;
  DATA4* theirs = other.open(data() + "/ARTRN.DBF");
  // Records are numbered in the order they were appended, so number 4 is IV0000004.
  ASSERT_EQ(d4go(theirs, 4), 0);
  ASSERT_EQ(d4lock(theirs, 4), 0);
  DocApprovalRange r;
  r.type = '3';
  r.date1 = "20260301";
  r.date2 = "20260331";
  int approved = 0, failed = 0;
  messages.boxes.clear();
  ApproveDocumentRange(&db, TradeApprovalTable(TradeSide::Receivables, &db), r, &approved, &failed);
  d4unlock(theirs);
  // IV0000001 and IV0000003 are approved; the cancelled IV0000002 and the held IV0000004 are the
  // two failures. IV0000005 is dated after the range and counts as neither.
  EXPECT_EQ(approved, 2);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgArNotApprovable, kMsgArRangeInUse, kMsgArRangeApproved}));
  for (const auto& [number, expected] : std::vector<std::pair<std::string, bool>>{{"IV0000001", true},
                                                                                  {"IV0000002", false},
                                                                                  {"IV0000003", true},
                                                                                  {"IV0000004", false},
                                                                                  {"IV0000005", false},
                                                                                  {"RE0000001", false}})
    EXPECT_EQ(Trimmed(text(number, "APPROVE")).empty(), !expected) << number;
}

}  // namespace
}  // namespace qvtest
