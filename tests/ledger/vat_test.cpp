// The VAT register writers: a table of fills (no VAT, no tax date, VAT
// included, prorating, tax-invoice customers), split entries left alone,
// bank entries, and the name joins.
#include "ledger/vat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/posting.h"
#include "ledger_fixture.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_isvat.h"

namespace qvtest {
namespace {

// Gives each test two customers and one supplier, with the first customer and the supplier
// current. The writers under test work from current records, so a test appends a document, stands
// on it, calls the writer and then reads the register back through entries(). That reading uses a
// handle of its own, not the one in db.
class VatTest : public LedgerFixture {
 public:
  void SetUp() override {
    LedgerFixture::SetUp();
    appendRecord(data() + "/ARMAS.DBF",
                 {{"CUSCOD", "C001"}, {"PRENAM", "Khun"}, {"CUSNAM", "A"}, {"TAXID", "0105556012341"}});
    appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C002"}, {"PRENAM", "Bo"}, {"CUSNAM", "B"}, {"TAXID", "222"}});
    appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S001"},
                                         {"PRENAM", "Co"},
                                         {"SUPNAM", "Supplier"},
                                         {"TAXID", "333"},
                                         {"ADDR01", "1 Road"},
                                         {"ADDR02", "Town"},
                                         {"ADDR03", "10100"}});
    // The documents in these tests name no customer or supplier of their own, so the expected "A"
    // and "Supplier" come from the records made current here.
    d4go(UseARMAS(db), 1);
    d4go(UseAPMAS(db), 1);
  }
  // Appends a document and makes it current. The append puts the record last, so the record count
  // taken afterwards is its number.
  void document(const char* file, DATA4* d, FieldValues values) {
    appendRecord(data() + "/" + file, values);
    d4go(d, d4recCount(d));
  }
  // The entries of a side and number: field -> text.
  std::vector<FieldValues> entries(char side, const std::string& number) {
    std::vector<FieldValues> out;
    Writer w;
    DATA4* d = w.open(data() + "/ISVAT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      // Deleted records stay in a DBF file until it is packed, so the walk has to pass over them
      // itself.
      if (d4deleted(d) || f4str(d4field(d, "VATTYP"))[0] != side) continue;
      // The field comes back at its full width, blanks included. "IV0000001" has 9 characters and
      // matches only once it is padded to 12.
      if (std::string(f4str(d4field(d, "DOCNUM"))) != PadText(number, 12)) continue;
      FieldValues e;
      for (const char* f : {"VATPRD", "VATDAT", "DOCDAT", "RECTYP", "DESCRP", "TAXID", "DOCSTAT", "SELFADD"})
        e[f] = TrimmedRight(f4str(d4field(d, f)));
      for (const char* f : {"AMT01", "VAT01", "AMT02", "VAT02"}) e[f] = FixedText(f4double(d4field(d, f)), 2);
      out.push_back(e);
    }
    return out;
  }
};

// One row of the fill table. expect names only the fields worth checking in that row and stays
// empty where no entry is due.
struct FillCase {
  const char* name;
  FieldValues doc;
  bool entry;
  FieldValues expect;
};

TEST_F(VatTest, SalesFills) {
  // With FLGVAT 1 the base is NETAMT less VATAMT, 107 - 7 = 100, but a RECTYP 9 receipt takes
  // NETVAL, 93.46. A sales entry takes its DOCDAT from the tax date, the 15th, although the
  // document is dated the 10th. An unknown BILLTO fills name and tax id with asterisks instead of
  // failing.
  const std::vector<FillCase> cases = {
      {"no VAT: no entry", {{"FLGVAT", "0"}, {"VATDAT", "20260310"}, {"TOTAL", "100"}}, false, {}},
      {"no tax date: no entry", {{"FLGVAT", "2"}, {"TOTAL", "100"}, {"VATAMT", "7"}}, false, {}},
      {"VAT excluded: the amount before VAT; month of the tax date",
       {{"FLGVAT", "2"}, {"VATDAT", "20260315"}, {"TOTAL", "100"}, {"VATAMT", "7"}, {"NETAMT", "107"}},
       true,
       {{"VATPRD", "20260301"}, {"VATDAT", "20260315"}, {"DOCDAT", "20260315"}, {"AMT01", "100.00"},
        {"VAT01", "7.00"}, {"DESCRP", "A"}, {"TAXID", "0105556012341"}, {"SELFADD", "N"}}},
      {"VAT included: gross less VAT",
       {{"FLGVAT", "1"}, {"VATDAT", "20260315"}, {"NETAMT", "107"}, {"VATAMT", "7"}}, true,
       {{"AMT01", "100.00"}, {"VAT01", "7.00"}}},
      {"VAT included receipt: the receipt's amount",
       {{"FLGVAT", "1"}, {"RECTYP", "9"}, {"VATDAT", "20260315"}, {"NETVAL", "93.46"}, {"VATAMT", "6.54"}}, true,
       {{"AMT01", "93.46"}, {"RECTYP", "9"}}},
      {"tax-invoice customer by code",
       {{"FLGVAT", "2"}, {"VATDAT", "20260315"}, {"TOTAL", "1"}, {"BILLTO", "C002"}}, true,
       {{"DESCRP", "B"}, {"TAXID", "222"}}},
      {"tax-invoice customer unknown",
       {{"FLGVAT", "2"}, {"VATDAT", "20260315"}, {"TOTAL", "1"}, {"BILLTO", "C999"}}, true,
       {{"DESCRP", std::string(60, '*')}, {"TAXID", std::string(15, '*')}}},
  };
  int k = 0;
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A number of its own for each row, from IV1000001 up, keeps the entries of earlier rows out
    // of the count below.
    const std::string number = "IV" + std::to_string(1000000 + ++k);
    FieldValues doc = c.doc;
    doc["DOCNUM"] = number;
    doc["DOCDAT"] = "20260310";
    document("ARTRN.DBF", UseARTRN(db), doc);
    // The writer returns 1 in the rows without an entry too: having nothing to write is a success.
    EXPECT_EQ(WriteSalesVat(&db, 4503), 1);
    auto e = entries('S', number);
    // Must stop the test on a wrong count, because the next line reads e[0].
    ASSERT_EQ(e.size(), c.entry ? 1u : 0u);
    for (const auto& [field, value] : c.expect) EXPECT_EQ(e[0][field], value) << field;
    // The customer's record stays current.
    EXPECT_EQ(d4recNo(db.ARMAS_data), 1);
  }
}

// Writes the same document again and again while it changes: no entry at FLGVAT 0, one once it has
// VAT and a tax date, a new amount after an edit, and none again when the tax date is blanked.
TEST_F(VatTest, ASalesEntryFollowsItsDocument) {
  document("ARTRN.DBF", UseARTRN(db), {{"DOCNUM", "IV0000001"}, {"DOCDAT", "20260310"}, {"FLGVAT", "0"}, {"TOTAL", "100"}});
  ASSERT_EQ(WriteSalesVat(&db, 4503), 1);
  EXPECT_TRUE(entries('S', "IV0000001").empty());
  // The document is still current, so its fields can be changed in place; the writer reads what
  // they hold at the time of the call.
  DATA4* t = db.ARTRN_data;
  f4assign(d4field(t, "FLGVAT"), "2");
  f4assign(d4field(t, "VATDAT"), "20260320");
  f4assignDouble(d4field(t, "VATAMT"), 7);
  ASSERT_EQ(WriteSalesVat(&db, 4503), 1);
  // A count of exactly one matters here: a later write must not leave a second entry for the same
  // number.
  ASSERT_EQ(entries('S', "IV0000001").size(), 1u);
  f4assignDouble(d4field(t, "TOTAL"), 200);
  ASSERT_EQ(WriteSalesVat(&db, 4503), 1);
  EXPECT_EQ(entries('S', "IV0000001")[0]["AMT01"], "200.00");
  f4assign(d4field(t, "VATDAT"), "");
  ASSERT_EQ(WriteSalesVat(&db, 4503), 1);
  EXPECT_TRUE(entries('S', "IV0000001").empty());
  // Removing an entry that is already gone returns 1 as well and shows no message.
  ASSERT_EQ(WriteSalesVat(&db, 4503), 1);
  EXPECT_TRUE(messages.boxes.empty());
}

// PVAT_NRF 30 splits both figures. The VAT of 70 gives 21 to VAT02 and leaves 49 in VAT01; the
// base of 1000 gives 300 to AMT02 and leaves 700. Unlike a sales entry, this one keeps the
// document's own VATPRD and DOCDAT, so a March tax date can stand in April's register.
TEST_F(VatTest, PurchaseFillsAndProrating) {
  document("APTRN.DBF", UseAPTRN(db),
           {{"DOCNUM", "RR0000001"}, {"DOCDAT", "20260310"}, {"FLGVAT", "2"}, {"VATDAT", "20260305"},
            {"VATPRD", "20260401"}, {"TOTAL", "1000"}, {"VATAMT", "70"}, {"PVATPRORAT", "Y"}, {"PVAT_NRF", "30"},
            {"REFNUM", "INV-77"}});
  ASSERT_EQ(WritePurchaseVat(&db, 4510, nullptr), 1);
  auto e = entries('P', "RR0000001");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["VAT01"], "49.00");
  EXPECT_EQ(e[0]["VAT02"], "21.00");
  EXPECT_EQ(e[0]["AMT01"], "700.00");
  EXPECT_EQ(e[0]["AMT02"], "300.00");
  EXPECT_EQ(e[0]["VATPRD"], "20260401");
  EXPECT_EQ(e[0]["VATDAT"], "20260305");
  EXPECT_EQ(e[0]["DOCDAT"], "20260310");
  EXPECT_EQ(e[0]["DESCRP"], "Supplier");

  // The posting reads this entry: the two parts make the document's VAT.
  d4go(UseISVAT(db), 1);
  // With these two amounts the voucher balances: 1000 plus 49 plus 21 makes 1070 on one side, and
  // NETAMT is the 1070 on the other.
  f4assignDouble(d4field(db.APTRN_data, "NETVAL"), 1000);
  f4assignDouble(d4field(db.APTRN_data, "NETAMT"), 1070);
  ASSERT_EQ(PostApVoucher(&db, 3, 8), 1);
  double d = 0, c = 0;
  ASSERT_EQ(SumVoucherSides(&db, PadText("RR0000001", 12).c_str(), &d, &c), 0);
  EXPECT_DOUBLE_EQ(d, 1070);
  EXPECT_DOUBLE_EQ(c, 1070);
}

// Two hand-made entries of 30 and 40 share one document. The writer must keep both, whether or not
// they add up to its VAT, and only say which of the two is the case.
TEST_F(VatTest, SplitPurchaseEntriesAreLeftAloneWithOneWarning) {
  for (const char* vat : {"30", "40"})
    appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", "RR0000001"}, {"VAT01", vat}, {"SELFADD", "Y"}});
  document("APTRN.DBF", UseAPTRN(db),
           {{"DOCNUM", "RR0000001"}, {"DOCDAT", "20260310"}, {"FLGVAT", "2"}, {"VATDAT", "20260305"},
            {"TOTAL", "1000"}, {"VATAMT", "70"}});
  // The first pass compares 30 + 40 with a VATAMT of 70. The last line of the loop raises VATAMT
  // to 71, so the second pass gets the other message.
  for (int expected : {kMsgSplitVatAgrees, kMsgSplitVatDiffers}) {
    messages.boxes.clear();
    // The flag goes in as 1 and is cleared by the call that shows the message, so the second call
    // stays silent.
    int warn = 1;
    ASSERT_EQ(WritePurchaseVat(&db, 4510, &warn), 1);
    ASSERT_EQ(WritePurchaseVat(&db, 4510, &warn), 1);
    EXPECT_EQ(warn, 0);
    EXPECT_EQ(messages.numbers(), std::vector<int>{expected});
    auto e = entries('P', "RR0000001");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["SELFADD"], "Y");
    f4assignDouble(d4field(db.APTRN_data, "VATAMT"), 71);
  }
}

// Bank VAT goes to the purchase side under CHQNUM with RECTYP 4. CHARGE is the base, and the month
// comes from the tax date.
TEST_F(VatTest, BankEntries) {
  document("BKTRN.DBF", UseBKTRN(db),
           {{"BKTRNTYP", "BV"}, {"CHQNUM", "BV0000001"}, {"TRNDAT", "20260310"}, {"VATDAT", "20260309"},
            {"CHARGE", "100"}, {"VATAMT", "7"}, {"NAME", "Bank"}, {"TAXID", "444"}, {"DEPCOD", "D1"}});
  ASSERT_EQ(WriteBankVat(&db, 3), 1);
  auto e = entries('P', "BV0000001");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["RECTYP"], "4");
  EXPECT_EQ(e[0]["VATPRD"], "20260301");
  EXPECT_EQ(e[0]["AMT01"], "100.00");
  EXPECT_EQ(e[0]["DESCRP"], "Bank");
  // Mode 3 wrote the entry; mode 2 takes it away.
  ASSERT_EQ(WriteBankVat(&db, 2), 1);
  EXPECT_TRUE(entries('P', "BV0000001").empty());
  // Deleting again with the entry gone changes nothing.
  ASSERT_EQ(WriteBankVat(&db, 2), 1);
  EXPECT_EQ(DeletePurchaseVat(&db, PadText("BV0000001", 12).c_str()), 1);
}

// Both entries of one number must go while the next number stays. The joins then work on the
// customer and supplier left current by SetUp.
TEST_F(VatTest, DeleteAndNameJoins) {
  for (int i = 0; i < 2; ++i) appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "S"}, {"DOCNUM", "IV0000001"}});
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "S"}, {"DOCNUM", "IV0000002"}});
  ASSERT_EQ(DeleteSalesVat(&db, PadText("IV0000001", 12).c_str()), 1);
  EXPECT_TRUE(entries('S', "IV0000001").empty());
  EXPECT_EQ(entries('S', "IV0000002").size(), 1u);
  // The parts are joined by byte A0. The literal is split because a hex escape takes every hex
  // digit that follows it, and "A" is one; the same holds before "10100".
  EXPECT_EQ(std::string(JoinCustomerName(&db)), "Khun\xA0" "A");
  EXPECT_EQ(std::string(JoinSupplierName(&db)), "Co\xA0Supplier");
  EXPECT_EQ(std::string(JoinSupplierAddress(&db)), "1 Road\xA0Town\xA0" "10100");
}

}  // namespace
}  // namespace qvtest
