// Approving a document through the shared approval routine, for each kind
// of document that approves over the trading sides' tables (sales documents
// on ARTRN, purchase documents on APTRN, the billing slips of both sides on
// ARBIL and APBIL): a document's approval command toggles (a second
// approval takes it back and logs the first approver and date), a slip's
// stamps the new approver over the former one; the withdrawal blanks it,
// and a range approves what it may, counting a cancelled document (76) and
// one another user holds (87); a slip range takes every slip of its
// numbers and dates (each side's slip range over cancelled, held and
// approved slips is tested beside that side's slip saves).
#include "stock/docapproval.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "ledger/docappend.h"
#include "stock/tradeside.h"
#include "stock/tradeslip.h"
#include "stock_fixture.h"
#include "qvtable_apbil.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbil.h"
#include "qvtable_artrn.h"

namespace qvtest {
namespace {

// One kind of document: its table, fields and party, the series the range
// approves and another series in the same dates it must pass over.
struct ApprovalKind {
  TradeSide side;
  const char* name;
  DocApprovalTable (*table)(TradeSide, CQVData*);
  const char* docs;
  const char* number;
  const char* date;
  const char* party;
  const char* partyCode;
  const char* credit;  // the series the range approves
  char creditType;     // its record kind (slips have none)
  const char* paying;  // another series in the same dates
  char payingType;
};

void PrintTo(const ApprovalKind& kind, std::ostream* out) { *out << kind.name; }

const ApprovalKind kSalesDocuments = {TradeSide::Receivables, "SalesDocuments", &TradeApprovalTable, "ARTRN", "DOCNUM",
                                      "DOCDAT", "CUSCOD", "C001", "IV", '3', "RE", '9'};
const ApprovalKind kPurchaseDocuments = {TradeSide::Payables, "PurchaseDocuments", &TradeApprovalTable, "APTRN",
                                         "DOCNUM", "DOCDAT", "SUPCOD", "S1", "RR", '3', "PS", '9'};
// Slips have no record kind: another series is another prefix.
const ApprovalKind kSalesBillingSlips = {TradeSide::Receivables, "SalesBillingSlips", &SlipApprovalTable, "ARBIL",
                                        "BILNUM", "BILDAT", "CUSCOD", "C001", "BS", 'B', "XS", 'X'};
const ApprovalKind kSupplierBillingSlips = {TradeSide::Payables, "SupplierBillingSlips", &SlipApprovalTable, "APBIL",
                                            "BILNUM", "BILDAT", "SUPCOD", "S1", "BR", 'B', "XR", 'X'};

class ApprovalFixture : public StockFixture, public ::testing::WithParamInterface<ApprovalKind> {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    ASSERT_NE(docs(), nullptr);
    SetAuthorizingUser("BOSS");
    messages.boxes.clear();
  }
  const ApprovalKind& kind() const { return GetParam(); }
  DATA4* docs() {
    const std::string t = kind().docs;
    if (t == "ARTRN") return UseARTRN(db);
    if (t == "APTRN") return UseAPTRN(db);
    if (t == "ARBIL") return UseARBIL(db);
    return UseAPBIL(db);
  }
  // The documents as their forms approve them.
  DocApprovalTable table() { return kind().table(kind().side, &db); }
  // The kind's number: its series and a running number.
  std::string number(const char* series, int n) const {
    char text[16];
    std::snprintf(text, sizeof text, "%s%07d", series, n);
    return text;
  }
  // A document of the kind (type 0: of its range's series), approved by
  // CLERK on approved when that is given.
  void document(const std::string& number, const std::string& date, const char* status, char type = 0,
                const std::string& approved = "") {
    if (type == 0) type = kind().creditType;
    FieldValues values = {{kind().number, number}, {kind().date, date}, {kind().party, kind().partyCode},
                          {"DOCSTAT", status}};
    if (hasKind()) values["RECTYP"] = std::string(1, type);
    if (!approved.empty()) {
      values["AUTHID"] = "CLERK";
      values["APPROVE"] = approved;
    }
    append(docs(), values);
  }
  // A slip of the kind's party as the side's slip window adds it: the
  // number and date typed over the header the add prepares, the user
  // stamped, the header appended under the series' numbering.
  void saveSlip(const std::string& number, const std::string& date) {
    DATA4* d = docs();
    d4blank(d);
    f4assign(d4field(d, kind().number), number.c_str());
    f4assign(d4field(d, kind().date), date.c_str());
    f4assign(d4field(d, kind().party), kind().partyCode);
    f4assign(d4field(d, "DOCSTAT"), "N");
    const bool sales = kind().side == TradeSide::Receivables;
    if (sales) f4assign(d4field(d, "BILOUT"), date.c_str());  // a customer's slip goes out on its date
    (sales ? StampArbilUser : StampApbilUser)(&db);
    ASSERT_EQ(AppendDocumentHeader(&db, d, d4field(d, kind().number), sales ? "ARBIL1" : "APBIL1", kind().credit), 1)
        << number;
  }
  // Slips carry no record kind of their own.
  bool hasKind() const { return std::string(kind().number) == "DOCNUM"; }
  void on(const std::string& number) {
    for (int rc = d4top(docs()); rc == 0 && !d4eof(docs()); rc = d4skip(docs(), 1))
      if (FieldBytes(d4field(docs(), kind().number)) == PadText(number, 12)) return;
    FAIL() << number;
  }
  std::string field(const std::string& number, const char* name) {
    Writer w;
    DATA4* d = w.open(data() + "/" + kind().docs + ".DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (std::string(f4str(d4field(d, kind().number))) == PadText(number, 12)) return Trimmed(f4str(d4field(d, name)));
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

class DocApprovalTest : public ApprovalFixture {};
class SlipApprovalTest : public ApprovalFixture {};
class SlipRangeApprovalTest : public ApprovalFixture {};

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

// A range over March approves the open documents of the kind's series,
// refusing a cancelled one (76) and one another user holds (87), and passes
// over one approved before, one after the range and one of another series.
TEST_P(DocApprovalTest, ARangeApprovesWhatItMayAndCountsTheCancelledAndTheHeld) {
  struct Doc {
    const char* series;
    int n;
    const char* date;
    const char* status;
    char type;
    const char* approvedBefore;
    bool approved;
  };
  const ApprovalKind& k = kind();
  const Doc documents[] = {
      {k.credit, 1, "20260301", "N", k.creditType, "", true},
      {k.credit, 2, "20260305", "C", k.creditType, "", false},  // cancelled
      {k.credit, 3, "20260306", "M", k.creditType, "", true},
      {k.credit, 4, "20260310", "N", k.creditType, "", false},  // held by another user
      {k.credit, 5, "20260420", "N", k.creditType, "", false},  // after the range
      {k.paying, 1, "20260305", "N", k.payingType, "", false},  // another series
      {k.credit, 6, "20260312", "N", k.creditType, "20260302", false},
  };
  for (const Doc& d : documents) document(number(d.series, d.n), d.date, d.status, d.type, d.approvedBefore);
  Writer other;
  DATA4* theirs = other.open(data() + "/" + k.docs + ".DBF");
  ASSERT_EQ(d4go(theirs, 4), 0);
  ASSERT_EQ(d4lock(theirs, 4), 0);
  DocApprovalRange r;
  r.type = k.creditType;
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
    const bool approvedBefore = d.approvedBefore[0] != 0;
    EXPECT_EQ(field(doc, "APPROVE").empty(), !d.approved && !approvedBefore) << doc;
    EXPECT_EQ(field(doc, "AUTHID"), d.approved ? "BOSS" : approvedBefore ? "CLERK" : "") << doc;
  }
}

// A slip approved again, on another day or the same, takes the new
// approver and today's date over the former ones and logs them (567); the
// withdrawal blanks it and logs that (568), twice over.
TEST_P(SlipApprovalTest, ApprovingAnApprovedSlipStampsTheNewApproverAndLogsTheFormer) {
  const std::string slip = number(kind().credit, 1);
  document(slip, "20260310", "N", 0, "20260101");
  on(slip);
  ASSERT_EQ(WriteDocumentApproval(&db, table(), true, 2), 1);
  EXPECT_EQ(field(slip, "AUTHID"), "BOSS");
  const std::string today = field(slip, "APPROVE");
  ASSERT_EQ(today.size(), 8u);
  EXPECT_NE(today, "20260101");
  std::vector<std::string> entries = log();
  ASSERT_FALSE(entries.empty());
  EXPECT_NE(entries.back().find("CLERK"), std::string::npos) << entries.back();
  EXPECT_NE(entries.back().find("01/01/26"), std::string::npos) << entries.back();
  // The same day, by another approver: stamped again, not taken back.
  SetAuthorizingUser("CHIEF");
  on(slip);
  ASSERT_EQ(WriteDocumentApproval(&db, table(), true, 2), 1);
  EXPECT_EQ(field(slip, "AUTHID"), "CHIEF");
  EXPECT_EQ(field(slip, "APPROVE"), today);
  entries = log();
  EXPECT_NE(entries.back().find("BOSS"), std::string::npos) << entries.back();
  for (int i = 0; i < 2; ++i) {
    on(slip);
    ASSERT_EQ(WriteDocumentApproval(&db, table(), false, 2), 1);
    EXPECT_EQ(field(slip, "AUTHID"), "");
    EXPECT_EQ(field(slip, "APPROVE"), "");
  }
  EXPECT_EQ(log().size(), entries.size() + 2);
}

// A range takes every slip of its numbers and dates: numbers typed over two
// prefixes take the slips of both, and none past the last number.
TEST_P(SlipRangeApprovalTest, NumbersOverTwoPrefixesTakeTheSlipsOfBoth) {
  const ApprovalKind& k = kind();
  const std::string first = number(k.credit, 1), second = number(k.paying, 1), past = number("ZZ", 1);
  for (const std::string& slip : {first, second, past}) ASSERT_NO_FATAL_FAILURE(saveSlip(slip, "20260310"));
  DocApprovalRange r;
  r.doc1 = PadText(k.credit, 12);
  r.doc2 = k.paying + std::string(10, '\xF9');
  r.date1 = "20260301";
  r.date2 = "20260331";
  int approved = 0, failed = 0;
  ApproveDocumentRange(&db, table(), r, &approved, &failed);
  EXPECT_EQ(approved, 2);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(field(first, "AUTHID"), "BOSS");
  EXPECT_EQ(field(second, "AUTHID"), "BOSS");
  EXPECT_EQ(field(past, "AUTHID"), "");
}

std::string KindName(const ::testing::TestParamInfo<ApprovalKind>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(OnEachSide, DocApprovalTest, ::testing::Values(kSalesDocuments, kPurchaseDocuments),
                         &KindName);
INSTANTIATE_TEST_SUITE_P(OnEachSide, SlipApprovalTest, ::testing::Values(kSalesBillingSlips, kSupplierBillingSlips),
                         &KindName);
INSTANTIATE_TEST_SUITE_P(OnEachSide, SlipRangeApprovalTest,
                         ::testing::Values(kSalesBillingSlips, kSupplierBillingSlips), &KindName);

}  // namespace
}  // namespace qvtest
