// Approving a document through the shared approval routine, for each kind
// of document that approves over the trading sides' table (sales documents
// on ARTRN, purchase documents on APTRN): the command toggles (a second
// approval takes it back and logs the first approver and date), the
// withdrawal blanks it, and a range approves what it may, counting a
// cancelled document (76) and one another user holds (87).
#include "stock/docapproval.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "stock/tradeside.h"
#include "stock_fixture.h"
#include "qvtable_aptrn.h"
#include "qvtable_artrn.h"

namespace qvtest {
namespace {

// One kind of document: its table and party, the series of its credit
// documents and of the receipts or payments that settle them.
struct ApprovalKind {
  TradeSide side;
  const char* name;
  const char* docs;
  const char* party;
  const char* partyCode;
  const char* credit;  // the series the range approves (type 3)
  const char* paying;  // another kind in the same dates (type 9)
};

void PrintTo(const ApprovalKind& kind, std::ostream* out) { *out << kind.name; }

const ApprovalKind kApprovalKinds[] = {
    {TradeSide::Receivables, "SalesDocuments", "ARTRN", "CUSCOD", "C001", "IV", "RE"},
    {TradeSide::Payables, "PurchaseDocuments", "APTRN", "SUPCOD", "S1", "RR", "PS"},
};

class DocApprovalTest : public StockFixture, public ::testing::WithParamInterface<ApprovalKind> {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    ASSERT_NE(docs(), nullptr);
    SetAuthorizingUser("BOSS");
    messages.boxes.clear();
  }
  const ApprovalKind& kind() const { return GetParam(); }
  DATA4* docs() { return kind().side == TradeSide::Receivables ? UseARTRN(db) : UseAPTRN(db); }
  // The documents as their forms approve them.
  DocApprovalTable table() { return TradeApprovalTable(kind().side, &db); }
  // The kind's number: its series and a running number.
  std::string number(const char* series, int n) const {
    char text[16];
    std::snprintf(text, sizeof text, "%s%07d", series, n);
    return text;
  }
  void document(const std::string& number, const std::string& date, const char* status, const char* type = "3") {
    append(docs(), {{"RECTYP", type}, {"DOCNUM", number}, {"DOCDAT", date}, {kind().party, kind().partyCode},
                    {"DOCSTAT", status}});
  }
  void on(const std::string& number) {
    d4tagSelect(docs(), d4tag(docs(), (std::string(kind().docs) + "1").c_str()));
    ASSERT_EQ(d4seek(docs(), PadText(number, 12).c_str()), 0) << number;
  }
  std::string field(const std::string& number, const char* name) {
    Writer w;
    DATA4* d = w.open(data() + "/" + kind().docs + ".DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (std::string(f4str(d4field(d, "DOCNUM"))) == PadText(number, 12)) return Trimmed(f4str(d4field(d, name)));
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

TEST_P(DocApprovalTest, ApprovingTwiceTakesItBackAndLogsTheFirstApproval) {
  const std::string doc = number(kind().credit, 1);
  document(doc, "20260310", "N");
  on(doc);
  ASSERT_EQ(WriteDocumentApproval(&db, table(), true, 2), 1);
  EXPECT_EQ(field(doc, "AUTHID"), "BOSS");
  EXPECT_EQ(field(doc, "APPROVE").size(), 8u);
  // Approved again the same day: taken back.
  on(doc);
  ASSERT_EQ(WriteDocumentApproval(&db, table(), true, 1), 1);
  EXPECT_EQ(field(doc, "AUTHID"), "");
  EXPECT_EQ(field(doc, "APPROVE"), "");
  on(doc);
  ASSERT_EQ(WriteDocumentApproval(&db, table(), true, 2), 1);
  // Approved before on another day: the second approval takes it back and
  // names the first.
  on(doc);
  f4assign(d4field(docs(), "APPROVE"), "20260101");
  ASSERT_EQ(d4write(docs(), d4recNo(docs()), 0), 0);
  d4unlock(docs());
  ASSERT_EQ(WriteDocumentApproval(&db, table(), true, 2), 1);
  EXPECT_EQ(field(doc, "AUTHID"), "");
  EXPECT_EQ(field(doc, "APPROVE"), "");
  const std::vector<std::string> entries = log();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_NE(entries.back().find("BOSS"), std::string::npos) << entries.back();
  EXPECT_NE(entries.back().find("01/01/26"), std::string::npos) << entries.back();
  // A withdrawal leaves it blank, twice over.
  on(doc);
  ASSERT_EQ(WriteDocumentApproval(&db, table(), true, 1), 1);
  for (int i = 0; i < 2; ++i) {
    on(doc);
    ASSERT_EQ(WriteDocumentApproval(&db, table(), false, 1), 1);
    EXPECT_EQ(field(doc, "AUTHID"), "");
    EXPECT_EQ(field(doc, "APPROVE"), "");
  }
}

TEST_P(DocApprovalTest, ARangeApprovesWhatItMayAndCountsTheCancelledAndTheHeld) {
  struct Doc {
    const char* series;
    int n;
    const char* date;
    const char* status;
    const char* type;
    bool approved;
  };
  const Doc documents[] = {
      {kind().credit, 1, "20260301", "N", "3", true},
      {kind().credit, 2, "20260305", "C", "3", false},  // cancelled
      {kind().credit, 3, "20260306", "M", "3", true},
      {kind().credit, 4, "20260310", "N", "3", false},  // held by another user
      {kind().credit, 5, "20260420", "N", "3", false},  // after the range
      {kind().paying, 1, "20260305", "N", "9", false},  // another kind
  };
  for (const Doc& d : documents) document(number(d.series, d.n), d.date, d.status, d.type);
  Writer other;
  DATA4* theirs = other.open(data() + "/" + kind().docs + ".DBF");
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
  for (const Doc& d : documents) {
    const std::string doc = number(d.series, d.n);
    EXPECT_EQ(field(doc, "APPROVE").empty(), !d.approved) << doc;
    EXPECT_EQ(field(doc, "AUTHID"), d.approved ? "BOSS" : "") << doc;
  }
}

INSTANTIATE_TEST_SUITE_P(OnEachSide, DocApprovalTest, ::testing::ValuesIn(kApprovalKinds),
                         [](const ::testing::TestParamInfo<ApprovalKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvtest
