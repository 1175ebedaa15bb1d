// Posting by rule lists: a fixture document per receivable, payable and bank
// type that meets its own identity, with the lines it must give; overrides,
// books, payment kind '3', the purchase entry that must be the document's
// own, and the refusals.
#include "ledger/posting.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <iterator>

#include <string>
#include <tuple>
#include <vector>

#include "ledger/journal.h"
#include "ledger_fixture.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_artrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glptt.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"

namespace qvtest {
namespace {

using Expect = std::vector<std::tuple<std::string, char, double>>;

// The key of a ledger line without a department: the account padded to 15 characters and four
// blanks for the department. K("1200") is therefore 19 characters long.
std::string K(const char* acc) { return PadText(acc, 15) + "    "; }

// One document and the voucher it must give. MASTER in doc is not a table field but the record
// number of the customer, 1 if left out. An empty isrun stands for a running number without
// accounts or book, and an empty isvat for no purchase entry. The expected lines must be listed in
// sorted order, by key, side and amount, because stored() sorts what it reads; digits come before
// "L".
struct PostCase {
  const char* name;
  char ledger;  // 'R' PostArVoucher, 'P' PostApVoucher, 'T' bank transfer
  int type;
  FieldValues doc;    // ARTRN, APTRN or BKTRN (by the first field's table, see below)
  FieldValues isrun;  // the running-number record
  FieldValues isvat;  // a purchase entry (DOCNUM given: another document's)
  Expect lines;
  bool balanced = true;
};

class PostingTest : public LedgerFixture {
 public:
  void SetUp() override {
    LedgerFixture::SetUp();
    // The order of these records matters, because run() picks masters by record number: customer 1
    // has the account 1200, while customer 2 has none and falls back on the link account L102.
    appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C001"}, {"CUSNAM", "Khun A"}, {"ACCNUM", "1200"}});
    appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C002"}, {"CUSNAM", "Khun B"}});
    appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S001"}, {"SUPNAM", "Supplier"}, {"ACCNUM", "2100"}});
    appendRecord(data() + "/BKMAS.DBF", {{"BNKACC", "01"}, {"ACCNUM", "1140"}});
    // Deposit series: received to its own account; paid to its own; one
    // without an account of its own.
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "AI"}, {"PREFIX", "AI"}, {"ACCNUM03", "2200"}});
    // A deposit paid takes its account from ACCNUM01 of its series, a deposit received from
    // ACCNUM03.
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "AE"}, {"PREFIX", "AE"}, {"ACCNUM01", "1250"}});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "AI"}, {"PREFIX", "AJ"}});
  }

  // Appends a record and makes it current in db.
  DATA4* current(DATA4* d, const std::string& file, const FieldValues& values) {
    // The record is added to the file and then reached through db's own handle. As an append goes
    // to the end, the record count is its number.
    appendRecord(data() + "/" + file, values);
    EXPECT_NE(d, nullptr);
    d4go(d, d4recCount(d));
    return d;
  }
  // Sets up the current record of each table the posting reads, then posts. The posting routines
  // take no document number; they work on what is current in db, so the whole setup has to be done
  // before the call. Returns the routine's own result.
  int run(const PostCase& c, const std::string& number, int mode = 3) {
    FieldValues doc = c.doc;
    // These types post from a bank record in BKTRN, identified by CHQNUM and TRNDAT, where the
    // others use ARTRN or APTRN with DOCNUM and DOCDAT.
    const bool bank = c.ledger == 'T' || (c.ledger == 'R' && (c.type >= 4 && c.type <= 12)) ||
                      (c.ledger == 'R' && (c.type == 16 || c.type == 17 || c.type == 20)) ||
                      (c.ledger == 'P' && (c.type == 4 || c.type == 9));
    const char* master = doc.count("MASTER") ? doc["MASTER"].c_str() : "1";
    const long masterRec = std::stol(master);
    // Erased only after the conversion, because master points into this entry's string. It must go
    // before the record is appended, as MASTER is no field of the tables.
    doc.erase("MASTER");
    current(UseARMAS(db), "ARMAS.DBF", {{"CUSCOD", "X"}});  // any, then the chosen one
    d4go(UseARMAS(db), masterRec);
    d4go(UseAPMAS(db), 1);
    d4go(UseBKMAS(db), 1);
    // A case without a running number still gets a fresh blank one, or it would post with the
    // accounts and book of the case before it.
    current(UseISRUN(db), "ISRUN.DBF", c.isrun.empty() ? FieldValues{{"DOCTYP", "ZZ"}} : c.isrun);
    FieldValues vat = c.isvat;
    if (!vat.empty()) {
      vat["VATTYP"] = "P";
      // The entry belongs to the document being posted unless the case names another one; "OTHER"
      // uses this to show that a foreign entry adds no VAT line.
      if (!vat.count("DOCNUM")) vat["DOCNUM"] = number;
      current(UseISVAT(db), "ISVAT.DBF", vat);
    }
    if (bank) {
      doc["CHQNUM"] = number;
      doc["TRNDAT"] = "20260310";
      current(UseBKTRN(db), "BKTRN.DBF", doc);
    } else if (c.ledger == 'R') {
      doc["DOCNUM"] = number;
      doc["DOCDAT"] = "20260310";
      current(UseARTRN(db), "ARTRN.DBF", doc);
    } else {
      doc["DOCNUM"] = number;
      doc["DOCDAT"] = "20260310";
      current(UseAPTRN(db), "APTRN.DBF", doc);
    }
    // A transfer is given its two accounts by the caller, padded to 15. The first is debited and
    // the second credited: 1000 to 1140 and 10 of charge against 1010 from 1300.
    if (c.ledger == 'T')
      return PostBankTransferVoucher(&db, PadText("1140", 15).c_str(), PadText("1300", 15).c_str(), "transfer");
    return c.ledger == 'R' ? PostArVoucher(&db, mode, c.type) : PostApVoucher(&db, mode, c.type);
  }
  // Sorted so that the comparison does not depend on the order in which the lines were written.
  Expect stored(const std::string& number) {
    Expect e;
    for (const auto& l : linesOf(number)) e.emplace_back(l.key, l.side, l.amount);
    std::sort(e.begin(), e.end());
    return e;
  }
};

// Each case posts one document and compares the complete voucher, so an extra line fails as surely
// as a missing one. Amounts are chosen to differ within a case where possible, which shows which
// field fed which account.
TEST_F(PostingTest, EachTypeGivesItsLinesAndBalances) {
  // On the purchase side most cases take their VAT from this ISVAT entry and not from the
  // document: a net value of 100 plus 7 makes the 107 paid.
  const FieldValues vatSeven = {{"VAT01", "7"}};
  // VAT not yet due waits in L127 for sales and L128 for purchases; a receipt or payment with a
  // tax date moves it to L110 or L106, which is why 7 appears on both sides. The nine-line receipt
  // debits 3 + 10 + 3 + 5 + 20 + 7 = 48 and credits 40 + 7 + 1 = 48. The deposit slip gives 97 +
  // 0.21 + 3 = 100.21 against 0.21 + 100. In the override case ACCNUM06 supplies 1140 for the cash
  // row, and ACCNUM03 with 2300 must not replace it.
  const std::vector<PostCase> cases = {
      {"AR 0 cash sale: zero rows give no line", 'R', 0, {{"CSHRCV", "100"}, {"VATAMT", "7"}, {"NETVAL", "93"}}, {}, {},
       {{K("L100"), '0', 100}, {K("L110"), '1', 7}, {K("L111"), '1', 93}}},
      {"AR 15 credit sale to the customer's account", 'R', 15,
       {{"NETAMT", "107"}, {"NETVAL", "100"}, {"VATAMT", "7"}}, {}, {},
       {{K("1200"), '0', 107}, {K("L110"), '1', 7}, {K("L112"), '1', 100}}},
      {"AR 15 pending VAT, customer without account", 'R', 15,
       {{"MASTER", "2"}, {"NETAMT", "107"}, {"NETVAL", "100"}, {"VATAMT", "7"}, {"SRV_VATTYP", "2"}}, {}, {},
       {{K("L102"), '0', 107}, {K("L112"), '1', 100}, {K("L127"), '1', 7}}},
      {"AR 1 credit note with a tax date", 'R', 1,
       {{"NETVAL", "100"}, {"VATAMT", "7"}, {"NETAMT", "107"}, {"VATDAT", "20260310"}}, {}, {},
       {{K("1200"), '1', 107}, {K("L110"), '0', 7}, {K("L113"), '0', 100}}},
      {"AR 1 cash kind without ISRUN account credits Cash; no tax date: pending VAT", 'R', 1,
       {{"NETVAL", "100"}, {"VATAMT", "7"}, {"NETAMT", "107"}, {"DNTYP", "3"}}, {}, {},
       {{K("L100"), '1', 107}, {K("L113"), '0', 100}, {K("L127"), '0', 7}}},
      {"AR 1 overrides; the cash row kind '3' chose is spared", 'R', 1,
       {{"NETVAL", "100"}, {"VATAMT", "7"}, {"NETAMT", "107"}, {"DNTYP", "3"}, {"VATDAT", "20260310"}},
       {{"ACCNUM01", "1300"}, {"ACCNUM03", "2300"}, {"ACCNUM06", "1140"}}, {},
       {{K("1140"), '1', 107}, {K("1300"), '0', 100}, {K("L110"), '0', 7}}},
      {"AR 3 receipt with a tax date transfers the VAT", 'R', 3,
       {{"CSHRCV", "50"}, {"CHQRCV", "57"}, {"NETAMT", "107"}, {"VATAMT", "7"}, {"VATDAT", "20260310"}}, {}, {},
       {{K("1200"), '1', 107}, {K("L100"), '0', 50}, {K("L110"), '1', 7}, {K("L124"), '0', 57}, {K("L127"), '0', 7}}},
      {"AR 3 receipt without a tax date has no VAT rows", 'R', 3,
       {{"CSHRCV", "50"}, {"CHQRCV", "57"}, {"NETAMT", "107"}, {"VATAMT", "7"}}, {}, {},
       {{K("1200"), '1', 107}, {K("L100"), '0', 50}, {K("L124"), '0', 57}}},
      {"AR 3 receipt with nine lines keeps them all", 'R', 3,
       {{"CSHRCV", "10"}, {"CHQRCV", "20"}, {"DISCAMT", "5"}, {"TAX", "3"}, {"NETAMT", "40"}, {"INTRCV", "1"},
        {"VATAMT", "7"}, {"VATDAT", "20260310"}, {"ADVAMT", "3"}, {"ADVNUM", "AI0000001"}},
       {}, {},
       {{K("1200"), '1', 40}, {K("2200"), '0', 3}, {K("L100"), '0', 10}, {K("L105"), '0', 3}, {K("L110"), '1', 7},
        {K("L114"), '0', 5}, {K("L115"), '1', 1}, {K("L124"), '0', 20}, {K("L127"), '0', 7}}},
      {"AR 18 deposit received", 'R', 18, {{"CSHRCV", "107"}, {"NETVAL", "100"}, {"VATAMT", "7"}}, {}, {},
       {{K("L100"), '0', 107}, {K("L110"), '1', 7}, {K("L131"), '1', 100}}},
      {"AR 19 debit note without tax date", 'R', 19, {{"NETAMT", "107"}, {"NETVAL", "100"}, {"VATAMT", "7"}}, {}, {},
       {{K("1200"), '0', 107}, {K("L112"), '1', 100}, {K("L127"), '1', 7}}},
      {"AR 2 other income", 'R', 2, {{"CSHRCV", "107"}, {"NETVAL", "100"}, {"VATAMT", "7"}}, {}, {},
       {{K("L100"), '0', 107}, {K("L110"), '1', 7}, {K("L124"), '1', 100}}},
      {"AR 5 cash deposit", 'R', 5, {{"AMOUNT", "500"}}, {}, {}, {{K("1140"), '0', 500}, {K("L100"), '1', 500}}},
      {"AR 6 cash withdrawal", 'R', 6, {{"AMOUNT", "500"}}, {}, {}, {{K("1140"), '1', 500}, {K("L100"), '0', 500}}},
      {"AR 16 deposit slip", 'R', 16,
       {{"NETAMT", "97"}, {"CHARGE", "3"}, {"VATAMT", "0.21"}, {"AMOUNT", "100"}, {"REMCUT", "0.21"}}, {}, {},
       {{K("1140"), '0', 97}, {K("L106"), '0', 0.21}, {K("L109"), '1', 0.21}, {K("L122"), '0', 3},
        {K("L124"), '1', 100}}},
      {"AR 4 cleared cheque to the ISRUN account; no override", 'R', 4,
       {{"NETAMT", "98"}, {"CHARGE", "2"}, {"AMOUNT", "100"}}, {{"ACCNUM01", "1300"}, {"ACCNUM02", "2300"}}, {},
       {{K("1140"), '0', 98}, {K("1300"), '1', 100}, {K("L122"), '0', 2}}},
      {"bank transfer", 'T', 7, {{"AMOUNT", "1000"}, {"CHARGE", "10"}, {"NETAMT", "1010"}}, {}, {},
       {{K("1140"), '0', 1000}, {K("1300"), '1', 1010}, {K("L122"), '0', 10}}},
      {"AP 0 cash purchase with its purchase entry", 'P', 0, {{"NETVAL", "100"}, {"CSHPAY", "107"}}, {}, vatSeven,
       {{K("L100"), '1', 107}, {K("L106"), '0', 7}, {K("L118"), '0', 100}}},
      {"AP 0 another document's entry gives no VAT", 'P', 0, {{"NETVAL", "100"}, {"CSHPAY", "100"}}, {},
       {{"VAT01", "7"}, {"DOCNUM", "OTHER"}}, {{K("L100"), '1', 100}, {K("L118"), '0', 100}}},
      {"AP 8 prorated credit purchase", 'P', 8, {{"NETVAL", "100"}, {"NETAMT", "107"}}, {},
       {{"VAT01", "4.9"}, {"VAT02", "2.1"}},
       {{K("2100"), '1', 107}, {K("L106"), '0', 4.9}, {K("L118"), '0', 100}, {K("L134"), '0', 2.1}}},
      {"AP 1 purchase return to the return account", 'P', 1,
       {{"NETAMT", "107"}, {"NETVAL", "100"}, {"VATDAT", "20260310"}}, {}, vatSeven,
       {{K("2100"), '0', 107}, {K("L106"), '1', 7}, {K("L119"), '1', 100}}},
      {"AP 11 credit note paid in cash, tax not due", 'P', 11, {{"NETAMT", "107"}, {"NETVAL", "100"}, {"DNTYP", "3"}},
       {}, vatSeven, {{K("L100"), '1', 107}, {K("L118"), '0', 100}, {K("L128"), '0', 7}}},
      {"AP 3 payment transfers the VAT", 'P', 3,
       {{"NETAMT", "107"}, {"CSHPAY", "107"}, {"VATAMT", "7"}, {"VATDAT", "20260310"}}, {}, vatSeven,
       {{K("2100"), '0', 107}, {K("L100"), '1', 107}, {K("L106"), '0', 7}, {K("L128"), '1', 7}}},
      {"AP 10 deposit payment", 'P', 10, {{"NETVAL", "100"}, {"CSHPAY", "107"}}, {}, vatSeven,
       {{K("L100"), '1', 107}, {K("L106"), '0', 7}, {K("L130"), '0', 100}}},
      {"AP 2 other expenses", 'P', 2, {{"NETVAL", "100"}, {"CSHPAY", "107"}}, {}, vatSeven,
       {{K("L100"), '1', 107}, {K("L106"), '0', 7}, {K("L124"), '0', 100}}},
  };
  int k = 0;
  for (const PostCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A number of its own for each case, DC1000001 onwards, keeps the vouchers apart; they all
    // stay in the same ledger during the test.
    const std::string number = "DC" + std::to_string(1000000 + ++k);
    messages.boxes.clear();
    ASSERT_EQ(run(c, number), 1);
    // The lines are compared exactly, amounts included; the totals of the two sides below go
    // through CompareAmounts because they are sums of doubles.
    EXPECT_EQ(stored(number), c.lines);
    double d = 0, cr = 0;
    SumVoucherSides(&db, PadText(number, 12).c_str(), &d, &cr);
    if (c.balanced) {
      EXPECT_EQ(CompareAmounts(d, cr), 0) << d << " / " << cr;
    }
    // Posting can return 1 and still have shown a message, as it does for an invalid type, so
    // silence is checked separately.
    EXPECT_TRUE(messages.boxes.empty());
  }
}

// A deposit row takes the account of the deposit the document itself
// names, posted in any order: the deposit series' own account, else the
// link slot of deposits received or paid.
TEST_F(PostingTest, ADepositRowPostsToTheAccountOfTheDocumentsOwnDeposit) {
  struct DepositCase {
    const char* name;
    char ledger;
    int type;
    const char* deposit;
    const char* account;
  };
  // The prefix of the deposit number selects the series: AI gives 2200 and AE gives 1250, while AJ
  // has no account and ZZ matches no prefix, so those fall back on L131 or L130. The order is
  // deliberate in effect: a case naming no deposit follows one that found an account, and a sale
  // follows the purchases, so an account carried over from an earlier document would show.
  const DepositCase cases[] = {
      {"credit sale, deposit of a series with its account", 'R', 15, "AI0000001", "2200"},
      {"credit sale naming no deposit", 'R', 15, "", "L131"},
      {"cash sale, deposit of a series with its account", 'R', 0, "AI0000002", "2200"},
      {"cash sale, series without an account", 'R', 0, "AJ0000001", "L131"},
      {"receipt, deposit of a series with its account", 'R', 3, "AI0000003", "2200"},
      {"credit purchase, deposit of a series with its account", 'P', 8, "AE0000001", "1250"},
      {"credit purchase naming no deposit", 'P', 8, "", "L130"},
      {"cash purchase, deposit of a series with its account", 'P', 0, "AE0000002", "1250"},
      {"payment, series unknown", 'P', 3, "ZZ0000001", "L130"},
      {"credit sale after the purchases", 'R', 15, "AI0000004", "2200"},
  };
  int k = 0;
  for (const DepositCase& d : cases) {
    SCOPED_TRACE(d.name);
    // The deposit amount is 50 like the other amounts of the document, so the row cannot be told
    // by its amount alone; the loop below also uses side and account.
    PostCase c{d.name, d.ledger, d.type, {{"ADVAMT", "50"}, {"ADVNUM", d.deposit}}, {}, {}, {}};
    if (d.ledger == 'R')
      c.doc.insert({{"RECTYP", d.type == 15 ? "3" : d.type == 0 ? "1" : "9"}, {"NETAMT", "50"}, {"CSHRCV", "50"}});
    else
      c.doc.insert({{"RECTYP", d.type == 8 ? "3" : d.type == 0 ? "1" : "9"}, {"NETAMT", "50"}, {"CSHPAY", "50"}});
    const std::string number = "DP" + std::to_string(1000000 + ++k);
    ASSERT_EQ(run(c, number), 1);
    // The deposit row is the one with 50 on the debit side for a receivable or the credit side for
    // a payable, leaving out cash and the customer's and supplier's accounts, which can carry the
    // same amount. Without this flag a voucher lacking the row would pass unnoticed. Whether the
    // voucher balances is not checked here.
    bool found = false;
    for (const auto& [account, side, amount] : stored(number))
      if (CompareAmounts(amount, 50) == 0 && side == (d.ledger == 'R' ? '0' : '1') && account != K("L100") &&
          account != K("1200") && account != K("2100")) {
        EXPECT_EQ(account, K(d.account));
        found = true;
      }
    EXPECT_TRUE(found) << ::testing::PrintToString(stored(number));
  }
}

// The receipt alone debits 57 of cheques to the dummy account L124. Posting the cheque line debits
// 1140 and credits L124 with the same 57, so L124 comes to zero and its line disappears. What is
// left is 57 + 50 debited against 107 credited to the customer.
TEST_F(PostingTest, ChequeLinesMergeIntoTheDocumentsVoucherAndClearTheDummyAccount) {
  PostCase receipt{"receipt", 'R', 3, {{"RECTYP", "9"}, {"CSHRCV", "50"}, {"CHQRCV", "57"}, {"NETAMT", "107"}}, {}, {}, {}};
  ASSERT_EQ(run(receipt, "RE0000001"), 1);
  // RCPNUM ties the cheque to the receipt, and its lines go into the voucher of that number
  // instead of one named after Q1.
  appendRecord(data() + "/ARRCPCQ.DBF", {{"RCPNUM", "RE0000001"}, {"CHQNUM", "Q1"}, {"RCVAMT", "57"}});
  d4go(UseARRCPCQ(db), 1);
  ASSERT_EQ(PostArChequeVoucher(&db, 3, "1140"), 1);
  EXPECT_EQ(stored("RE0000001"), (Expect{{K("1140"), '0', 57}, {K("1200"), '1', 107}, {K("L100"), '0', 50}}));
  // A cheque line without a book of its own stays in the receipt's book.
  EXPECT_EQ(headersOf("RE0000001")[0].book, "02");
}

TEST_F(PostingTest, BooksAndDescriptions) {
  PostCase sale{"", 'R', 0, {{"CSHRCV", "100"}, {"NETVAL", "100"}}, {}, {}, {}};
  ASSERT_EQ(run(sale, "HS0000001"), 1);
  auto h = headersOf("HS0000001");
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].book, "03");
  // The description joins the type's wording with the name of the current customer, and the header
  // holds it padded to 50 characters.
  EXPECT_EQ(h[0].description, PadText("Cash sale Khun A", 50));
  EXPECT_EQ(PostedFlag(), 1);
  // Sixteen characters are the length of "Cash sale Khun A"; whatever padding follows is left out
  // of the comparison.
  EXPECT_EQ(std::string(PostingDescription()).substr(0, 16), "Cash sale Khun A");
  // The running number's book and description expression.
  sale.isrun = {{"JNLTYP", "07"}, {"JNLEXP", "\"Shop \"+TRIM(CUSNAM)"}};
  // Posted under a new number so that the first voucher does not mix with this one. JNLEXP is
  // evaluated as an expression over the customer, so CUSNAM becomes Khun A.
  ASSERT_EQ(run(sale, "HS0000002"), 1);
  h = headersOf("HS0000002");
  EXPECT_EQ(h[0].book, "07");
  EXPECT_EQ(h[0].description, PadText("Shop Khun A", 50));
  // A cleared cheque stays in its own book.
  PostCase cheque{"", 'R', 4, {{"NETAMT", "100"}, {"AMOUNT", "100"}}, {{"JNLTYP", "07"}, {"ACCNUM01", "1300"}}, {}, {}};
  ASSERT_EQ(run(cheque, "QR0000001"), 1);
  EXPECT_EQ(headersOf("QR0000001")[0].book, "02");
}

// Every posting type of both routines writes the book of its type; a
// running number that names a book replaces it except for the types that
// keep their own.
TEST_F(PostingTest, EveryTypeWritesTheBookOfItsTable) {
  // Each row is posted twice, once with a running number that names no book and once with one that
  // names "07".
  struct BookCase {
    char ledger;  // 'R' PostArVoucher, 'P' PostApVoucher
    int type;
    const char* book;     // the running number names no book
    const char* runBook;  // the running number names "07"
  };
  // Receivable types 4, 11 and 12 and payable types 4 and 9 have the same book in both columns,
  // because the running number does not replace theirs. Receivable type 10 and payable type 5 are
  // absent as they are refused; the next test covers them.
  const BookCase cases[] = {
      {'R', 0, "03", "07"},  {'R', 1, "03", "07"},  {'R', 2, "02", "07"},  {'R', 3, "02", "07"},
      {'R', 4, "02", "02"},  {'R', 5, "00", "07"},  {'R', 6, "00", "07"},  {'R', 7, "00", "07"},
      {'R', 8, "00", "07"},  {'R', 9, "00", "07"},  {'R', 11, "03", "03"}, {'R', 12, "02", "02"},
      {'R', 13, "02", "07"}, {'R', 14, "02", "07"}, {'R', 15, "03", "07"}, {'R', 16, "02", "07"},
      {'R', 17, "00", "07"}, {'R', 18, "02", "07"}, {'R', 19, "03", "07"}, {'R', 20, "02", "07"},
      {'P', 0, "04", "07"},  {'P', 1, "04", "07"},  {'P', 2, "01", "07"},  {'P', 3, "01", "07"},
      {'P', 4, "01", "01"},  {'P', 6, "01", "07"},  {'P', 7, "01", "07"},  {'P', 8, "04", "07"},
      {'P', 9, "01", "01"},  {'P', 10, "01", "07"}, {'P', 11, "04", "07"},
  };
  d4go(UseARMAS(db), 1);
  d4go(UseAPMAS(db), 1);
  d4go(UseBKMAS(db), 1);
  // The bank documents of the cheque lines are read through a second handle.
  DATA4* clone = d4openClone(UseBKTRN(db));
  ASSERT_NE(clone, nullptr);
  // The clone is not handed to the posting calls; this alias is the name it goes by among the open
  // tables.
  d4aliasSet(clone, "BKTRNX");
  int k = 0;
  for (const BookCase& c : cases) {
    for (bool runBook : {false, true}) {
      SCOPED_TRACE(std::string(1, c.ledger) + std::to_string(c.type) + (runBook ? " with a book of its own" : ""));
      const std::string number = "BK" + std::to_string(1000000 + ++k);
      // Each table a type may read holds this document, with an amount in every field its rows read.
      const std::string amount = "100";
      // Appended on each round, so the book of the previous round cannot stay current.
      current(UseISRUN(db), "ISRUN.DBF", {{"DOCTYP", "ZZ"}, {"JNLTYP", runBook ? "07" : ""}});
      // All the document tables are filled on each round, whatever the type, so the list of types
      // need not say which table each one reads.
      current(UseARTRN(db), "ARTRN.DBF",
              {{"RECTYP", "9"}, {"DOCNUM", number}, {"DOCDAT", "20260310"}, {"NETVAL", amount}, {"NETAMT", amount},
               {"CSHRCV", amount}});
      current(UseAPTRN(db), "APTRN.DBF",
              {{"RECTYP", "9"}, {"DOCNUM", number}, {"DOCDAT", "20260310"}, {"NETVAL", amount}, {"NETAMT", amount},
               {"CSHPAY", amount}});
      current(UseBKTRN(db), "BKTRN.DBF",
              {{"CHQNUM", number}, {"TRNDAT", "20260310"}, {"AMOUNT", amount}, {"NETAMT", amount}, {"REMCUT", amount}});
      // The clone keeps a record position of its own, so it has to be moved to the new bank record
      // each time; otherwise it would still show the previous document.
      ASSERT_EQ(d4go(clone, d4recNo(db.BKTRN_data)), 0);
      current(UseGLPTT(db), "GLPTT.DBF", {{"DOCNUM", number}, {"DOCDAT", "20260310"}});
      current(UseARRCPCQ(db), "ARRCPCQ.DBF", {{"RCPNUM", number}, {"RCVAMT", amount}});
      current(UseAPRCPCQ(db), "APRCPCQ.DBF", {{"PAYAMT", amount}});
      int posted;
      // Receivable type 7 is posted through the transfer routine, which needs the two bank
      // accounts as arguments.
      if (c.ledger == 'R' && c.type == 7)
        posted = PostBankTransferVoucher(&db, PadText("1140", 15).c_str(), PadText("1300", 15).c_str(), "transfer");
      else
        posted = c.ledger == 'R' ? PostArVoucher(&db, 3, c.type) : PostApVoucher(&db, 3, c.type);
      ASSERT_EQ(posted, 1);
      const auto h = headersOf(number);
      // Exactly one header is required before its book is read, since a type that posted nothing
      // would leave the list empty.
      ASSERT_EQ(h.size(), 1u);
      EXPECT_EQ(h[0].book, runBook ? c.runBook : c.book);
    }
  }
  // The test opened this handle itself, so it also closes it.
  d4close(clone);
}

TEST_F(PostingTest, InvalidTypesAndTheLedgerLinkOff) {
  // An invalid type is refused with a message, yet the result is 1, the same as after a successful
  // posting.
  EXPECT_EQ(PostArVoucher(&db, 3, 10), 1);
  EXPECT_EQ(PostApVoucher(&db, 3, 5), 1);
  EXPECT_EQ(PostArVoucher(&db, 3, 21), 1);
  ASSERT_EQ(messages.boxes.size(), 3u);
  EXPECT_EQ(messages.boxes[0].text, "Invalid AR trx!");
  EXPECT_EQ(messages.boxes[1].text, "Invalid AP trx!");
  // The refused calls had no document set up, so anything written by mistake would be looked for
  // under a blank number.
  EXPECT_TRUE(linesOf("").empty());

  // The link off: nothing is written.
  {
    // The writer lives in this block only, so it is finished with the file before the company data
    // is opened again and the new setting is taken up.
    Writer w;
    DATA4* d = w.open(data() + "/ISINFO.DBF");
    ASSERT_EQ(d4go(d, 1), 0);
    f4assign(d4field(d, "LINKGL"), "N");
    ASSERT_EQ(d4write(d, 1, 0), 0);
  }
  ASSERT_EQ(OpenCompanyData(&db), 0);
  PostCase sale{"", 'R', 0, {{"CSHRCV", "100"}, {"NETVAL", "100"}}, {}, {}, {}};
  // Cleared first, so that the 0 checked at the end speaks for this posting and not for an earlier
  // one.
  ClearPostedFlag();
  // With the link off the result is again 1, so it cannot tell whether a voucher was written; the
  // missing header and the flag left at 0 do.
  EXPECT_EQ(run(sale, "HS0000001"), 1);
  EXPECT_TRUE(headersOf("HS0000001").empty());
  EXPECT_EQ(PostedFlag(), 0);
}

// The Thai message file as the installer lays it down: code page 874.
std::string ThaiMessages() {
  // Read in binary, so that line ends reach the converted file unchanged.
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/THAI/IS.TXT", std::ios::binary);
  std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // iconv_open takes the target encoding first and the source second.
  iconv_t cd = iconv_open("CP874", "UTF-8");
  // The input's length is always enough for the output: code page 874 uses one byte for a
  // character, UTF-8 at least one and three for a Thai letter.
  std::string out(utf8.size(), '\0');
  char* src = utf8.data();
  char* dst = out.data();
  size_t inLeft = utf8.size(), outLeft = out.size();
  // iconv moves the pointers and lowers the counts as it goes; it returns -1 if a character cannot
  // be converted, which fails the test that asked for the file.
  EXPECT_NE(iconv(cd, &src, &inLeft, &dst, &outLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  // outLeft is the unused end of the buffer. Three Thai letters take 9 bytes in and 3 out, leaving
  // 6 to cut off; without this the file would end in zero bytes.
  out.resize(out.size() - outLeft);
  return out;
}

// The description messages are not plain text but expressions over the customer or supplier
// record, so a translation that breaks a quote or a field name would spoil the voucher
// descriptions. Each one is evaluated here in both language passes.
TEST_F(PostingTest, EveryDescriptionMessageIsAnExpression) {
  d4go(UseARMAS(db), 1);
  d4go(UseAPMAS(db), 1);
  for (int language = 0; language < 2; ++language) {
    // The stream is a temporary, destroyed at the end of the statement, so the file is written out
    // and closed before the first message of this pass is fetched.
    if (language == 1) std::ofstream(program + "/THAI/IS.TXT", std::ios::binary) << ThaiMessages();
    for (int n = 4501; n <= 4527; ++n) {
      char text[320];
      GetMessageText(n, text);
      // The listed numbers are evaluated over the supplier table and the rest over the customer
      // table, since an expression can only use fields of the table it is given. A new message in
      // this range needs to be placed on the right side.
      DATA4* master = (n == 4509 || n == 4510 || n == 4511 || n == 4512 || n == 4516 || n == 4524 || n == 4527)
                          ? db.APMAS_data
                          : db.ARMAS_data;
      // Cleared for each message, so that a box reported below belongs to the number printed with
      // it.
      messages.boxes.clear();
      const char* value = EvalExpression(master, text);
      // An expression that fails to evaluate and one that gives an empty text both count as
      // failures.
      EXPECT_TRUE(value != nullptr && *value != 0) << n;
      EXPECT_TRUE(messages.boxes.empty()) << n << ": " << text;
    }
  }
}

}  // namespace
}  // namespace qvtest
