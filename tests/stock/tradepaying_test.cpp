// Paying documents (receipts on the customer side, payments on the supplier
// side), run alike for both: one that settles documents and pays nothing
// for them, and the empty one dropped at the end of its entry unless
// anything holds it (an amount, an item, a payment line, the cancelled
// mark) or taking back its voucher fails.
#include <gtest/gtest.h>

#include "stock/stock_fixture.h"
#include "stock/tradeside.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"

namespace qvtest {
namespace {

struct Side {
  TradeSide side;
  const char* name;
  const char *docs, *items, *lines;
  const char *documents, *cash, *cheques;
};

const Side kSides[] = {
    {TradeSide::Receivables, "Receivables", "ARTRN", "ARRCPIT", "ARRCPCQ", "IVCAMT", "CSHRCV", "CHQRCV"},
    {TradeSide::Payables, "Payables", "APTRN", "APRCPIT", "APRCPCQ", "RCVAMT", "CSHPAY", "CHQPAY"},
};

class TradePayingTest : public StockFixture, public ::testing::WithParamInterface<Side> {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    for (DATA4* d : {UseARTRN(db), UseARRCPIT(db), UseARRCPCQ(db), UseAPTRN(db), UseAPRCPIT(db), UseAPRCPCQ(db),
                     UseARTRNRM(db)})
      ASSERT_NE(d, nullptr);
    messages.boxes.clear();
  }
  const Side& side() const { return GetParam(); }
  DATA4* table(const char* name) { return code4data(&db.cb4, name); }
  PayingDocFields fields() { return TradePayingDocFields(side().side, &db); }
  // A paying document on file, the document table standing on it.
  void payingDocument(const std::string& number, FieldValues more = {}) {
    FieldValues v = {{"RECTYP", "9"}, {"DOCNUM", number}, {"DOCDAT", "20260310"}};
    for (const auto& [k, x] : more) v[k] = x;
    append(table(side().docs), v);
  }
};

TEST_P(TradePayingTest, SettlingDocumentsWithoutPayingAnything) {
  struct Case {
    const char* name;
    double documents, net, deposit;
    bool nothing;
  };
  const Case cases[] = {{"documents settled, nothing paid", 1070, 0, 0, true},
                        {"paid in full", 1070, 1070, 0, false},
                        {"a deposit applied", 1070, 0, 1070, false},
                        {"a deposit and a net that cancel out", 1070, -100, 100, true},
                        {"under half a satang paid", 1070, 0.004, 0, true},
                        {"no documents", 0, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d4blank(table(side().docs));
    f4assignDouble(d4field(table(side().docs), side().documents), c.documents);
    f4assignDouble(d4field(table(side().docs), "NETAMT"), c.net);
    f4assignDouble(d4field(table(side().docs), "ADVAMT"), c.deposit);
    EXPECT_EQ(PayingDocPaysNothing(fields()), c.nothing);
  }
}

TEST_P(TradePayingTest, AnEmptyPayingDocumentIsDroppedUnlessSomethingHoldsIt) {
  struct Case {
    const char* name;
    FieldValues header;
    const char* holder;  // a table with a record under the number
    bool unposted;       // taking back its voucher succeeds
    bool dropped;
  };
  const Case cases[] = {
      {"empty", {}, nullptr, true, true},
      {"cancelled", {{"DOCSTAT", "C"}}, nullptr, true, false},
      {"documents settled", {{side().documents, "10"}}, nullptr, true, false},
      {"a net", {{"NETAMT", "10"}}, nullptr, true, false},
      {"cash", {{side().cash, "10"}}, nullptr, true, false},
      {"cheques", {{side().cheques, "10"}}, nullptr, true, false},
      {"withholding tax", {{"TAX", "10"}}, nullptr, true, false},
      {"a deposit applied", {{"ADVAMT", "10"}}, nullptr, true, false},
      {"an item", {}, side().items, true, false},
      {"a payment line", {}, side().lines, true, false},
      {"its voucher cannot be taken back", {}, nullptr, false, false},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = "PY000000" + std::to_string(++serial);
    if (c.holder != nullptr) append(table(c.holder), {{"RCPNUM", number}});
    payingDocument(number, c.header);
    const int before = countRecords(side().docs);
    int unposts = 0;
    const int rc = DropEmptyPayingDoc(fields(), &db, [&] {
      ++unposts;
      return c.unposted ? 1 : 0;
    });
    EXPECT_EQ(rc, c.dropped ? 1 : 0);
    EXPECT_EQ(countRecords(side().docs), before - (c.dropped ? 1 : 0));
    // Nothing that holds something reaches the voucher.
    EXPECT_EQ(unposts, c.header.empty() && c.holder == nullptr ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(OnEachSide, TradePayingTest, ::testing::ValuesIn(kSides),
                         [](const ::testing::TestParamInfo<Side>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvtest
