// Approving a billing slip of either trading side (ARBIL, APBIL) through
// the shared approval routine: a slip's approval command stamps the new
// approver over the former one and the withdrawal blanks it; a slip range
// takes every slip of its numbers and dates (each side's slip range over
// cancelled, held and approved slips is tested beside that side's slip
// saves, and the sales and purchase documents' approvals beside their
// saves).
#include "stock/docapproval.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "engine/date4.h"
#include "ledger/docappend.h"
#include "stock/tradeside.h"
#include "stock/tradeslip.h"
#include "stock_fixture.h"
#include "qvtable_apbil.h"
#include "qvtable_arbil.h"

namespace qvtest {
namespace {

// One side's slips: their table, fields and party, the series the range
// approves and another prefix.
struct ApprovalKind {
  TradeSide side;
  const char* name;
  const char* docs;
  const char* number;
  const char* date;
  const char* party;
  const char* partyCode;
  const char* credit;  // the series the range approves
  const char* paying;  // another prefix
};

void PrintTo(const ApprovalKind& kind, std::ostream* out) { *out << kind.name; }

const ApprovalKind kSalesBillingSlips = {TradeSide::Receivables, "SalesBillingSlips", "ARBIL", "BILNUM", "BILDAT",
                                        "CUSCOD", "C001", "BS", "XS"};
const ApprovalKind kSupplierBillingSlips = {TradeSide::Payables, "SupplierBillingSlips", "APBIL", "BILNUM", "BILDAT",
                                            "SUPCOD", "S1", "BR", "XR"};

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
  DATA4* docs() { return kind().side == TradeSide::Receivables ? UseARBIL(db) : UseAPBIL(db); }
  // The slips as their forms approve them.
  DocApprovalTable table() { return SlipApprovalTable(kind().side, &db); }
  // The kind's number: its series and a running number.
  std::string number(const char* series, int n) const {
    char text[16];
    std::snprintf(text, sizeof text, "%s%07d", series, n);
    return text;
  }
  // A slip of the kind's party, approved by CLERK on approved when that is
  // given.
  void document(const std::string& number, const std::string& date, const char* status,
                const std::string& approved = "") {
    FieldValues values = {{kind().number, number}, {kind().date, date}, {kind().party, kind().partyCode},
                          {"DOCSTAT", status}};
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

class SlipApprovalTest : public ApprovalFixture {};
class SlipRangeApprovalTest : public ApprovalFixture {};

// A slip approved again, on another day or the same, takes the new
// approver and today's date over the former ones and logs them (567); the
// withdrawal blanks it and logs that (568), twice over.
TEST_P(SlipApprovalTest, ApprovingAnApprovedSlipStampsTheNewApproverAndLogsTheFormer) {
  const std::string slip = number(kind().credit, 1);
  document(slip, "20260310", "N", "20260101");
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

// The former approval's date in the log is read in the company's era: the
// Buddhist year for a company that keeps it.
TEST_P(SlipApprovalTest, TheFormerApprovalDateIsLoggedInTheCompanysEra) {
  const int era = IsBuddhistEra();
  const struct {
    int buddhist;
    const char *shown, *other;
  } cases[] = {{0, "01/01/26", "01/01/69"}, {1, "01/01/69", "01/01/26"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buddhist);
    SetBuddhistEra(c.buddhist);
    const std::string slip = number(kind().credit, ++n);
    document(slip, "20260310", "N", "20260101");
    on(slip);
    ASSERT_EQ(WriteDocumentApproval(&db, table(), true, 2), 1);
    const std::vector<std::string> entries = log();
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries.back().find(c.shown), std::string::npos) << entries.back();
    EXPECT_EQ(entries.back().find(c.other), std::string::npos) << entries.back();
  }
  SetBuddhistEra(era);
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

INSTANTIATE_TEST_SUITE_P(OnEachSide, SlipApprovalTest, ::testing::Values(kSalesBillingSlips, kSupplierBillingSlips),
                         &KindName);
INSTANTIATE_TEST_SUITE_P(OnEachSide, SlipRangeApprovalTest,
                         ::testing::Values(kSalesBillingSlips, kSupplierBillingSlips), &KindName);

}  // namespace
}  // namespace qvtest
