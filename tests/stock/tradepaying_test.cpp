// Paying documents (receipts on the customer side, payments on the supplier
// side), run alike for both: one that settles documents and pays nothing
// for them; the empty one dropped at the end of its entry unless anything
// holds it (an amount, an item, a payment line, the cancelled mark) or
// taking back its voucher fails; what the documents it settles add up to,
// as a whole and as picked documents added to it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/textutil.h"

#include "data/writescope.h"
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
  // Every live item on file, read through an engine of its own.
  void ForEachItem(const std::function<void(DATA4*)>& each) {
    Writer w;
    DATA4* d = w.open(data() + "/" + side().items + ".DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) each(d);
  }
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

// Credit documents and notes that add to what is owed count up, returns
// and deposits down; the deposits are applied and the last one named.
TEST_P(TradePayingTest, TheSettledDocumentsAddUpByKind) {
  struct Item {
    char kind;
    const char* doc;
    double paid, vat, base, exempt;
  };
  const Item items[] = {{'3', "IV0000001", 1070, 70, 1000, 0}, {'4', "DR0000001", 107, 7, 100, 0},
                        {'5', "CN0000001", 53.50, 3.50, 50, 0}, {'0', "AD0000001", 200, 0, 0, 0},
                        {'0', "AD0000002", 100, 0, 0, 0},       {'3', "IV0000002", 300, 0, 0, 300}};
  DATA4* docs = table(side().docs);
  for (bool deposits : {true, false}) {
    SCOPED_TRACE(deposits ? "with deposits" : "without deposits");
    PaidTotals totals;
    for (const Item& i : items)
      if (deposits || i.kind != '0') totals.Add(i.kind, i.doc, i.paid, i.vat, i.base, i.exempt);
    d4blank(docs);
    f4assign(d4field(docs, "ADVNUM"), "AD0000009");
    SetPaidTotals(fields(), totals);
    // 1,070 + 107 - 53.50 (- 200 - 100) + 300; VAT 70 + 7 - 3.50 on 1,000 + 100 - 50.
    EXPECT_DOUBLE_EQ(f4double(d4field(docs, side().documents)), deposits ? 1123.50 : 1423.50);
    EXPECT_DOUBLE_EQ(f4double(d4field(docs, "TOTAL")), 1050);
    EXPECT_DOUBLE_EQ(f4double(d4field(docs, "NETVAL")), 1050);
    EXPECT_DOUBLE_EQ(f4double(d4field(docs, "AMTNOVAT")), 300);
    EXPECT_DOUBLE_EQ(f4double(d4field(docs, "VATAMT")), 73.50);
    EXPECT_DOUBLE_EQ(f4double(d4field(docs, "ADVAMT")), deposits ? 300 : 0);
    EXPECT_EQ(std::string(f4str(d4field(docs, "ADVNUM"))), deposits ? PadText("AD0000002", 12) : PadText("AD", 12));
  }
}

// Picked documents go on top of what the paying document settled already,
// each with its item; the VAT base counts only where a VAT part is paid.
TEST_P(TradePayingTest, PickedDocumentsAddToWhatThePayingDocumentSettles) {
  DATA4* docs = table(side().docs);
  payingDocument("PY0000001", {{side().documents, "500"}, {"TOTAL", "400"}, {"NETVAL", "400"}, {"VATAMT", "28"},
                               {"ADVAMT", "50"}, {"ADVNUM", "AD0000009"}, {"AMTNOVAT", "60"}});
  struct Pick {
    char kind;
    const char* doc;
    double amount, vat;
  };
  const Pick picks[] = {{'3', "IV0000001", 1070, 70}, {'5', "CN0000001", 107, 7}, {'0', "AD0000001", 200, 0},
                        {'3', "IV0000002", 300, 0}};
  PaidTotals totals;
  {
    WriteScope save;
    for (const Pick& p : picks)
      ASSERT_EQ(AppendPickedItem(fields(), save, PadText("PY0000001", 12), PadText(p.doc, 12), p.kind, p.amount, p.vat,
                                 &totals),
                0);
    ASSERT_EQ(save.Commit(), 0);
  }
  AddPaidTotals(fields(), totals);
  // 500 + 1,070 - 107 - 200 + 300; base 400 + 1,000 - 100; VAT 28 + 70 - 7.
  EXPECT_DOUBLE_EQ(f4double(d4field(docs, side().documents)), 1563);
  EXPECT_DOUBLE_EQ(f4double(d4field(docs, "TOTAL")), 1300);
  EXPECT_DOUBLE_EQ(f4double(d4field(docs, "NETVAL")), 1300);
  EXPECT_DOUBLE_EQ(f4double(d4field(docs, "VATAMT")), 91);
  EXPECT_DOUBLE_EQ(f4double(d4field(docs, "ADVAMT")), 250);
  EXPECT_DOUBLE_EQ(f4double(d4field(docs, "AMTNOVAT")), 60);
  EXPECT_EQ(std::string(f4str(d4field(docs, "ADVNUM"))), PadText("AD0000001", 12));
  // The items as stored, in the order picked.
  std::vector<std::string> stored;
  for (const Pick& p : picks)
    stored.push_back(std::string(p.doc) + " " + p.kind + " " + Num(p.amount) + " " + Num(p.vat));
  std::vector<std::string> got;
  ForEachItem([&](DATA4* d) {
    if (TrimmedRight(f4str(d4field(d, "RCPNUM"))) != "PY0000001") return;
    got.push_back(TrimmedRight(f4str(d4field(d, "DOCNUM"))) + " " + f4str(d4field(d, "RECTYP")) + " " +
                  Num(f4double(d4field(d, "PAYAMT"))) + " " + Num(f4double(d4field(d, "VATAMT"))));
  });
  EXPECT_EQ(got, stored);
}

INSTANTIATE_TEST_SUITE_P(OnEachSide, TradePayingTest, ::testing::ValuesIn(kSides),
                         [](const ::testing::TestParamInfo<Side>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvtest
