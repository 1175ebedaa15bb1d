// Brought-forward invoices without a window: their amounts, and what each
// add, change, move and delete does to the customers' balances and
// statistics, all or nothing.
#include <gtest/gtest.h>

#include <functional>

#include "ar_fixture.h"
#include "data/writescope.h"
#include "receivables/arbalance.h"
#include "receivables/arbfdoc.h"
#include "support/bfmove_cases.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_isvat.h"

namespace qvtest {
namespace {

// Runs brought-forward invoices through calculation, saving, editing and deletion, and checks what
// they leave in the customers' balances. typeInvoice fills the ARTRN buffer and has the amounts
// worked out, and add saves it. An edit stands on the stored record, takes a BfStored copy,
// changes the buffer and passes the copy to the save. The customer the invoice now belongs to is
// locked before each save. The last fixture offers the same steps to the shared move cases, which
// test failed and killed writes.
class ArBfDocTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpAr();
    ASSERT_NE(UseISVAT(db), nullptr);
    const double bf = 0;
    addCustomer("C001", 0, "", &bf);
    addCustomer("C002", 0, "", &bf);
  }
  // The brought-forward invoice as the form fills it.
  void typeInvoice(const std::string& date, double amount, double received, const char* vat = "0",
                   double rate = 0, const char* customer = "C001") {
    DATA4* docs = db.ARTRN_data;
    // Clears what an earlier invoice left in the buffer, such as a discount or an exempt part,
    // which typeInvoice does not set.
    d4blank(docs);
    for (auto [name, value] : std::initializer_list<std::pair<const char*, std::string>>{
             {"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", date}, {"VATDAT", date}, {"CUSCOD", customer},
             {"BILREF", "~"}, {"NXTSEQ", " -1"}, {"DOCSTAT", "N"}, {"FLGVAT", vat}})
      f4assign(d4field(docs, name), value.c_str());
    f4assignDouble(d4field(docs, "AMOUNT"), amount);
    f4assignDouble(d4field(docs, "VATRAT"), rate);
    f4assignDouble(d4field(docs, "PAYAMT"), received);
    CalcBfAmounts(&db);
  }
  bool lockCustomer(const std::string& code) {
    onCustomer(code);
    return LockArCustomer(&db) == 1;
  }
  int add(const std::string& date, double amount, double received) {
    typeInvoice(date, amount, received);
    if (!lockCustomer("C001")) return 0;
    return SaveBfDocument(&db, kBfAdd, BfStored{});
  }
  // Stands on the stored invoice and remembers it as the edit does.
  BfStored beginEdit() {
    SelectARTRN1(db);
    EXPECT_EQ(d4seek(db.ARTRN_data, "IV0000001"), 0);
    // The copy has to be taken before a field is changed: the save needs it to take the old
    // amounts off the old customer, whom the buffer no longer names after a move.
    return StoreBfDocument(db);
  }
  double bal(const std::string& code, const char* field) {
    // Of the fields asked for here, BALANCE alone begins with BA and is read from ARMAS. BEGBAL
    // begins with BE and comes from ARBAL like the period fields.
    return storedNumber(field[0] == 'B' && field[1] == 'A' ? "ARMAS" : "ARBAL",
                        field[0] == 'B' && field[1] == 'A' ? "ARMAS1" : "ARBAL1", code, field);
  }
  // BALANCE = BEGBAL + the sum over the periods of IV + DR - SR - RE.
  void expectBalanceInvariant(const std::string& code) {
    double sum = bal(code, "BEGBAL");
    for (int p = 1; p <= 24; ++p) {
      const std::string s = p <= 12 ? std::to_string(p) : std::to_string(p - 12) + "NY";
      // Cash sales are left out of the sum as they are never owed. A sale of 1000 and a receipt of
      // 300 in period 2 give 0 + 1000 - 300 = 700.
      sum += bal(code, ("IV" + s).c_str()) + bal(code, ("DR" + s).c_str()) - bal(code, ("SR" + s).c_str()) -
             bal(code, ("RE" + s).c_str());
    }
    EXPECT_NEAR(bal(code, "BALANCE"), sum, 0.001) << code;
  }
};

TEST_F(ArBfDocTest, Amounts) {
  struct Case {
    const char* name;
    double amount;
    const char* disc;
    double exempt, received;
    const char* vat;
    double rate;
    double vatAmount, net, open;
    const char* settled;
  };
  // In the case with the exempt part, 10 % off 1000 is 100 and leaves 900. The exempt 200 gives up
  // its tenth and becomes 180, so VAT falls on 720: 7 % is 50.40, and the net is 900 + 50.40 =
  // 950.40.
  const Case cases[] = {
      {"VAT added at 7 %", 1000, "", 0, 0, "2", 7, 70, 1070, 1070, "N"},
      {"VAT included at 7 %", 1070, "", 0, 0, "1", 7, 70, 1070, 1070, "N"},
      {"no VAT, part received", 1000, "", 0, 300, "0", 7, 0, 1000, 700, "N"},
      {"10 % off with an exempt part", 1000, "10%", 200, 0, "2", 7, 50.4, 950.4, 950.4, "N"},
      {"received in full", 500, "", 0, 500, "0", 0, 0, 500, 0, "Y"},
      // A fixed discount on a zero amount leaves the exempt part alone
      // instead of dividing by the amount.
      {"a fixed discount on nothing", 0, "50", 100, 0, "0", 0, 0, -50, -50, "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    typeInvoice("20260215", c.amount, c.received, c.vat, c.rate);
    f4assign(d4field(db.ARTRN_data, "DISC"), c.disc);
    f4assignDouble(d4field(db.ARTRN_data, "AMTNOVAT"), c.exempt);
    // typeInvoice has already calculated once, without the discount and the exempt part, so the
    // amounts are worked out again.
    CalcBfAmounts(&db);
    EXPECT_NEAR(f4double(d4field(db.ARTRN_data, "VATAMT")), c.vatAmount, 0.001);
    EXPECT_NEAR(f4double(d4field(db.ARTRN_data, "NETAMT")), c.net, 0.001);
    EXPECT_NEAR(f4double(d4field(db.ARTRN_data, "REMAMT")), c.open, 0.001);
    EXPECT_EQ(std::string(f4str(d4field(db.ARTRN_data, "CMPLAPP"))), c.settled);
  }
}

TEST_F(ArBfDocTest, WhatEachChangeDoesToTheCustomers) {
  struct Expect {
    const char* customer;
    const char* field;
    double value;
  };
  struct Case {
    const char* name;
    // Kept as a function and run in the loop below, so that a case's steps start only after the
    // case before has been cleared away.
    std::function<int()> steps;
    std::vector<Expect> expected;
  };
  const Case cases[] = {
      {"before the year: the open part into the brought-forward balance only",
       [this] { return add("20251215", 1000, 300); },
       {{"C001", "BEGBAL", 700}, {"C001", "BALANCE", 700}, {"C001", "IV1", 0}, {"C001", "RE1", 0}}},
      {"in period 2: a credit sale and a receipt of period 2",
       [this] { return add("20260215", 1000, 300); },
       {{"C001", "BEGBAL", 0}, {"C001", "IV2", 1000}, {"C001", "RE2", 300}, {"C001", "BALANCE", 700}}},
      {"the amount received raised to 500",
       [this] {
         if (add("20260215", 1000, 300) != 1) return 0;
         BfStored stored = beginEdit();
         f4assignDouble(d4field(db.ARTRN_data, "PAYAMT"), 500);
         CalcBfAmounts(&db);
         if (!lockCustomer("C001")) return 0;
         return SaveBfDocument(&db, kBfEdit, stored);
       },
       {{"C001", "IV2", 1000}, {"C001", "RE2", 500}, {"C001", "BALANCE", 500}}},
      {"moved to another customer",
       [this] {
         if (add("20260215", 1000, 300) != 1) return 0;
         BfStored stored = beginEdit();
         // Only C002 gets locked here. C001 reaches the save through stored, and the expected
         // zeros show that its amounts are taken back.
         f4assign(d4field(db.ARTRN_data, "CUSCOD"), "C002");
         if (!lockCustomer("C002")) return 0;
         return SaveBfDocument(&db, kBfEdit, stored);
       },
       {{"C001", "IV2", 0}, {"C001", "RE2", 0}, {"C001", "BALANCE", 0}, {"C002", "IV2", 1000},
        {"C002", "RE2", 300}, {"C002", "BALANCE", 700}}},
      {"moved into the year",
       [this] {
         if (add("20251215", 1000, 300) != 1) return 0;
         BfStored stored = beginEdit();
         // Before the year the open 700 sits in BEGBAL. Once dated in January it is taken out
         // again, and the invoice is posted in full to period 1: 1000 in IV1 and 300 in RE1.
         f4assign(d4field(db.ARTRN_data, "DOCDAT"), "20260110");
         if (!lockCustomer("C001")) return 0;
         return SaveBfDocument(&db, kBfEdit, stored);
       },
       {{"C001", "BEGBAL", 0}, {"C001", "IV1", 1000}, {"C001", "RE1", 300}, {"C001", "BALANCE", 700}}},
      {"deleted",
       [this] {
         if (add("20260215", 1000, 300) != 1) return 0;
         BfStored stored = beginEdit();
         if (!lockCustomer("C001")) return 0;
         // Stands on the invoice again, so that the record to delete is the current one when the
         // save runs.
         SelectARTRN1(db);
         d4seek(db.ARTRN_data, "IV0000001");
         return SaveBfDocument(&db, kBfDelete, stored);
       },
       {{"C001", "IV2", 0}, {"C001", "RE2", 0}, {"C001", "BALANCE", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.steps(), 1);
    for (const Expect& e : c.expected) EXPECT_NEAR(bal(e.customer, e.field), e.value, 0.001) << e.customer << e.field;
    // Both customers are checked in every case, so an amount left behind on one the case does not
    // name is caught too.
    for (const char* code : {"C001", "C002"}) expectBalanceInvariant(code);
    // Back to clean customers and no document for the next case.
    for (DATA4* d : {db.ARTRN_data, db.ARBAL_data, db.ARMAS_data})
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        // d4delete only marks the record in the buffer; d4write puts the mark into the file.
        d4delete(d);
        d4write(d, d4recNo(d), 1);
      }
    const double bf = 0;
    addCustomer("C001", 0, "", &bf);
    addCustomer("C002", 0, "", &bf);
  }
  EXPECT_EQ(countRecords("ARTRN"), 0);
}

TEST_F(ArBfDocTest, WhoMayChangeAStoredInvoice) {
  struct Case {
    const char* name;
    const char* status;
    double received;
    const char* standingOn;
    int mode;
    bool correction;
    int editRight, level;
    int result;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {"nothing received", "N", 0, "C001", kBfEdit, false, 1, 5, 1, {}},
      {"something received", "N", 300, "C001", kBfEdit, false, 1, 9, 0, {kMsgBfReceived}},
      {"corrected at level 9", "N", 300, "C001", kBfEdit, true, 1, 9, 1, {}},
      // Below level 9 an authorisation is asked; none is given here.
      {"corrected below level 9", "N", 300, "C001", kBfEdit, true, 1, 5, 0, {}},
      {"cancelled", "C", 0, "C001", kBfEdit, false, 1, 9, 0, {kMsgBfCancelled}},
      {"cancelled, deleted", "C", 0, "C001", kBfDelete, false, 1, 9, 1, {}},
      {"another customer on screen", "N", 0, "C002", kBfEdit, false, 1, 9, 0, {kMsgBfOtherCustomer}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    typeInvoice("20260215", 1000, c.received);
    // Set after typeInvoice, which fills in status N. Nothing is stored in this test: the check
    // gets the document from the buffer and the customer from where ARMAS stands.
    f4assign(d4field(db.ARTRN_data, "DOCSTAT"), c.status);
    onCustomer(c.standingOn);
    messages.boxes.clear();
    EXPECT_EQ(CheckBfDocumentEditable(&db, c.mode, c.correction, c.editRight, c.level), c.result);
    EXPECT_EQ(messages.numbers(), c.shown);
  }
}

TEST_F(ArBfDocTest, AStoredDocumentIsNamedWhenAReceiptSettlesIt) {
  // An ARRCPIT row that names the invoice in DOCNUM makes the answer true; the neighbouring number
  // IV0000002 must not match it.
  EXPECT_FALSE(BfDocumentInReceipts(db, "IV0000001"));
  append(db.ARRCPIT_data, {{"RCPNUM", "RE0000001"}, {"DOCNUM", "IV0000001"}, {"RECTYP", "3"}});
  EXPECT_TRUE(BfDocumentInReceipts(db, "IV0000001"));
  EXPECT_FALSE(BfDocumentInReceipts(db, "IV0000002"));
}

// A move to another customer as the shared brought-forward cases run it:
// C001 and C002, the invoice saved and edited as the window does.
class ArBfMoveCases : public ArBfDocTest, public BfMoveSide {
 protected:
  void SetUp() override {
    ArBfDocTest::SetUp();
    moveWrites = 6;
  }
  void AddInvoice() override { ASSERT_EQ(add("20260310", 1000, 300), 1); }
  // party is an index into kCustomers: 0 keeps the invoice with C001, 1 moves it to C002. The old
  // state is taken first, then the buffer is changed and recalculated, and the customer it now
  // names is locked.
  int Move(int party, const char* date, double paid) override {
    BfStored stored = beginEdit();
    const char* code = kCustomers[party];
    f4assign(d4field(db.ARTRN_data, "CUSCOD"), code);
    f4assign(d4field(db.ARTRN_data, "DOCDAT"), date);
    f4assignDouble(d4field(db.ARTRN_data, "PAYAMT"), paid);
    CalcBfAmounts(&db);
    if (!lockCustomer(code)) return 0;
    return SaveBfDocument(&db, kBfEdit, stored);
  }
  int Delete() override {
    BfStored stored = beginEdit();
    // Locks C001, so the invoice must still belong to the customer AddInvoice gave it to.
    if (!lockCustomer(kCustomers[0])) return 0;
    return SaveBfDocument(&db, kBfDelete, stored);
  }
  bool InvoiceOnFile() override {
    SelectARTRN1(db);
    // A seek can still land on a record marked as deleted, so the mark is checked as well.
    return d4seek(db.ARTRN_data, "IV0000001") == 0 && !d4deleted(db.ARTRN_data);
  }
  // The invoice and VAT tables are compared along with the balances, so a save put back in one but
  // not in the other would show.
  std::string State() override { return tablesState({"ARTRN", "ARMAS", "ARBAL", "ISVAT"}); }
  void Reopen() override {
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db), UseARRCPIT(db), UseISVAT(db)}) ASSERT_NE(d, nullptr);
  }
  CompanyFixture& Company() override { return *this; }
  void ExpectBalanced(int party) override { expectBalanceInvariant(kCustomers[party]); }

  // C001 comes first because add() saves the invoice under it.
  static constexpr const char* kCustomers[] = {"C001", "C002"};
};

TEST_F(ArBfMoveCases, AMoveToAnotherCustomerIsAllOrNothing) { RunBfMoveFailedWriteCases(*this); }
TEST_F(ArBfMoveCases, AMoveKilledAtAnyWriteLeavesTheBalancesBeforeOrAfter) { RunBfMoveKilledCases(*this); }
TEST_F(ArBfMoveCases, ADeletionIsAllOrNothing) { RunBfDeleteFailedWriteCases(*this); }

}  // namespace
}  // namespace qvtest
