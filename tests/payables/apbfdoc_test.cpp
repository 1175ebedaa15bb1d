// Supplier invoices brought forward: their amounts, and their postings to
// the supplier's balance and period statistics when added, changed (paid
// part, supplier, date across the year's start) and deleted, each one save
// that lands whole or not at all. After every posting the supplier's
// balance equals its brought-forward balance and movements.
#include "payables/apbfdoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ap_fixture.h"
#include "base/textutil.h"
#include "data/killed_writes.h"
#include "data/writescope.h"
#include "support/bfmove_cases.h"
#include "payables/apbalance.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_isvat.h"
namespace qvtest {
namespace {

// Saves supplier invoices brought forward and checks what each save does to the supplier's balance
// and period statistics. The invoice under test lives in the APTRN buffer and is found again by
// the number kept in number_. A save follows a fixed order: the old figures are taken from the
// buffer before it is edited, the supplier now named is selected and locked, then the save is told
// whether it adds (1), changes (2) or deletes (3). Afterwards the balance is recomputed from all
// periods. The derived class offers the same steps to the shared failure cases.
class BfDocTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
    openBf();
    double none = 0;
    // A pointer to zero is not the same as no pointer: it gives the supplier a balance record
    // holding 0.00, so these tests start with one on file.
    addSupplier("S1", 0, "", &none);
    addSupplier("S2", 0, "", &none);
  }
  // Kept apart from SetUp because the tables have to be opened again after a case has reopened the
  // company.
  void openBf() {
    for (DATA4* d : {UseAPTRN(db), UseAPMAS(db), UseAPBAL(db), UseISVAT(db), UseAPRCPIT(db)}) ASSERT_NE(d, nullptr);
  }
  // A brought-forward document in the buffer, its amounts worked out.
  void fill(const std::string& supplier, const std::string& date, double amount, double paid) {
    fill(number_, supplier, date, amount, paid);
  }
  void fill(const std::string& number, const std::string& supplier, const std::string& date, double amount,
            double paid) {
    // Remembered so that on() finds this document later. The shorter overload passes number_
    // itself, and assigning a string to itself is harmless.
    number_ = number;
    d4blank(db.APTRN_data);
    APTRN_FLD* a = GetFldAPTRN(db);
    f4assign(a->rectyp, "3");
    f4assign(a->docnum, number.c_str());
    f4assign(a->docdat, date.c_str());
    f4assign(a->vatdat, date.c_str());
    f4assign(a->supcod, supplier.c_str());
    f4assign(a->nxtseq, kBfNextLine);
    f4assign(a->bilref, "~");
    f4assign(a->flgvat, "0");
    f4assign(a->docstat, "N");
    f4assignDouble(a->amount, amount);
    f4assignDouble(a->payamt, paid);
    // Must come last, since the net and open amounts follow from the fields above: 1,000.00 with
    // 400.00 paid and no VAT leaves 600.00 open.
    CalcBroughtForwardAmounts(&db);
  }
  // Reads the live buffer, so for a change it has to be taken before the edit; afterwards the old
  // supplier, date and amounts are gone from it.
  BfSnapshot snapshot() {
    APTRN_FLD* a = GetFldAPTRN(db);
    return BfSnapshot{Trimmed(f4str(a->supcod)), f4str(a->docdat), f4str(a->docnum), f4double(a->netamt),
                      f4double(a->payamt)};
  }
  // Returns 0 without saving when the supplier cannot be locked. A new document has no earlier
  // posting to take back, hence the empty snapshot.
  int add() {
    onSupplier(Trimmed(f4str(GetFldAPTRN(db)->supcod)));
    if (LockSupplierBalance(&db) != 1) return 0;
    return SaveBroughtForwardDocument(&db, 1, BfSnapshot{});
  }
  // The stored document changed as edit says, then saved as the window
  // saves a change.
  template <typename Edit>
  int change(Edit edit) {
    on();
    const BfSnapshot old = snapshot();
    edit(GetFldAPTRN(db));
    // Runs after the edit, so the supplier selected and locked is the new one; the former supplier
    // is known to the save only through the snapshot.
    onSupplier(Trimmed(f4str(GetFldAPTRN(db)->supcod)));
    if (LockSupplierBalance(&db) != 1) return 0;
    return SaveBroughtForwardDocument(&db, 2, old);
  }
  void on() {
    d4tagSelect(db.APTRN_data, d4tag(db.APTRN_data, "APTRN1"));
    ASSERT_EQ(d4seek(db.APTRN_data, PadText(number_, 12).c_str()), 0);
  }
  std::string number_ = "BF0000001";
  double bal(const std::string& supplier, const std::string& field) {
    return number("APBAL", "APBAL1", supplier, field.c_str());
  }
  // BALANCE = BEGBAL + RR + CP - GR - PS over the 24 periods.
  void expectBalanced(const std::string& supplier) {
    double sum = bal(supplier, "BEGBAL");
    for (int p = 1; p <= 24; ++p) {
      // Periods 13 to 24 are the next year's fields: 13 becomes "1NY" and 24 becomes "12NY".
      const std::string n = p <= 12 ? std::to_string(p) : std::to_string(p - 12) + "NY";
      sum += bal(supplier, "RR" + n) + bal(supplier, "CP" + n) - bal(supplier, "GR" + n) - bal(supplier, "PS" + n);
    }
    EXPECT_NEAR(number("APMAS", "APMAS1", supplier, "BALANCE"), sum, 0.001) << supplier;
  }
  struct Figures {
    double begbal, rr, ps, balance;
  };
  Figures figures(const std::string& supplier, const char* period) {
    return {bal(supplier, "BEGBAL"), bal(supplier, std::string("RR") + period), bal(supplier, std::string("PS") + period),
            number("APMAS", "APMAS1", supplier, "BALANCE")};
  }
  void expectFigures(const std::string& supplier, const char* period, Figures f) {
    const Figures got = figures(supplier, period);
    EXPECT_NEAR(got.begbal, f.begbal, 0.001) << supplier;
    EXPECT_NEAR(got.rr, f.rr, 0.001) << supplier << " RR" << period;
    EXPECT_NEAR(got.ps, f.ps, 0.001) << supplier << " PS" << period;
    EXPECT_NEAR(got.balance, f.balance, 0.001) << supplier;
    // The figures cover a single period; this sum over all 24 also shows a net amount left behind
    // in another one.
    expectBalanced(supplier);
  }
};

TEST_F(BfDocTest, AmountsFollowThePriceTypeAndKeepANegativePaidPart) {
  struct Case {
    const char* flgvat;
    double amount, paid;
    double vat, net, netval, open;
    const char* settled;
  };
  // The last row differs from ordinary purchase documents, where a negative paid part turns into
  // 0: here -20.00 is kept and raises the open amount to 500 + 20 = 520.00.
  const Case cases[] = {
      {"1", 107, 0, 7, 107, 100, 107, "N"},
      {"2", 100, 0, 7, 107, 100, 107, "N"},
      {"0", 500, 500, 0, 500, 500, 0, "Y"},
      {"0", 500, -20, 0, 500, 500, 520, "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flgvat) + " " + std::to_string(c.paid));
    fill("S1", "20260310", c.amount, c.paid);
    APTRN_FLD* a = GetFldAPTRN(db);
    f4assign(a->flgvat, c.flgvat);
    f4assignDouble(a->vatrat, 7);
    // fill() has already calculated once without VAT, so this second run must replace every
    // derived amount from AMOUNT, the price type and the rate.
    CalcBroughtForwardAmounts(&db);
    EXPECT_NEAR(f4double(a->vatamt), c.vat, 0.001);
    EXPECT_NEAR(f4double(a->netamt), c.net, 0.001);
    EXPECT_NEAR(f4double(a->netval), c.netval, 0.001);
    EXPECT_NEAR(f4double(a->payamt), c.paid, 0.001);
    EXPECT_NEAR(f4double(a->remamt), c.open, 0.001);
    // f4ptr points into the record buffer, which has no terminator after the field, so exactly one
    // character is taken.
    EXPECT_EQ(std::string(f4ptr(a->cmplapp), 1), c.settled);
  }
}

TEST_F(BfDocTest, ADocumentBeforeTheYearMovesTheBroughtForwardBalanceOneWithinItThePeriod) {
  struct Case {
    const char* name;
    const char* date;
    Figures added, paidMore;  // 400.00 paid, then 500.00
  };
  // Before the year only the open part counts, 1000 - 400 = 600, and it goes to the
  // brought-forward balance. Within the year the invoice and its paid part are posted separately,
  // 1000 to RR3 and 400 to PS3, with the same 600 owed.
  const Case cases[] = {
      {"before the year", "20251215", {600, 0, 0, 600}, {500, 0, 0, 500}},
      {"within the year (period 3)", "20260310", {0, 1000, 400, 600}, {0, 1000, 500, 500}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A supplier of its own for each case, so the expected figures start from zero.
    const std::string s = "T" + std::to_string(++n);
    double none = 0;
    addSupplier(s, 0, "", &none);
    fill("BF000000" + std::to_string(n), s, c.date, 1000, 400);
    ASSERT_EQ(add(), 1);
    expectFigures(s, "3", c.added);
    ASSERT_EQ(change([](APTRN_FLD* a) { f4assignDouble(a->payamt, 500); }), 1);
    expectFigures(s, "3", c.paidMore);
    // And back: 500.00 -> 400.00.
    ASSERT_EQ(change([](APTRN_FLD* a) { f4assignDouble(a->payamt, 400); }), 1);
    expectFigures(s, "3", c.added);
    // Deleted: nothing left.
    onSupplier(s);
    ASSERT_EQ(LockSupplierBalance(&db), 1);
    on();
    // The snapshot equals the stored document, as nothing was edited; its whole share has to come
    // off, leaving zeros.
    ASSERT_EQ(SaveBroughtForwardDocument(&db, 3, snapshot()), 1);
    expectFigures(s, "3", {0, 0, 0, 0});
  }
}

TEST_F(BfDocTest, ASupplierOrDateChangeMovesTheShareAcrossTheYearsStart) {
  struct Case {
    const char* name;
    const char* supplier;
    const char* date;
    // s1 belongs to the supplier the invoice starts with and s2 to the other. The names S1 and S2
    // in the table only choose between the pair made for the case.
    Figures s1, s2;  // period 3
  };
  const Case cases[] = {
      {"another supplier", "S2", "20260310", {0, 0, 0, 0}, {0, 1000, 400, 600}},
      {"into last year", "S1", "20251215", {600, 0, 0, 600}, {0, 0, 0, 0}},
      {"another supplier and into last year", "S2", "20251215", {0, 0, 0, 0}, {600, 0, 0, 600}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string a = "A" + std::to_string(++n), b = "B" + std::to_string(n);
    double none = 0;
    addSupplier(a, 0, "", &none);
    addSupplier(b, 0, "", &none);
    const std::string target = std::string(c.supplier) == "S2" ? b : a;
    fill("BF000000" + std::to_string(n), a, "20260310", 1000, 400);
    ASSERT_EQ(add(), 1);
    // Supplier and date change in one save, so the old share must leave by the old date and the
    // new one arrive by the new date.
    ASSERT_EQ(change([&](APTRN_FLD* f) {
                f4assign(f->supcod, target.c_str());
                f4assign(f->docdat, c.date);
              }),
              1);
    expectFigures(a, "3", c.s1);
    expectFigures(b, "3", c.s2);
    // And back again.
    ASSERT_EQ(change([&](APTRN_FLD* f) {
                f4assign(f->supcod, a.c_str());
                f4assign(f->docdat, "20260310");
              }),
              1);
    expectFigures(a, "3", {0, 1000, 400, 600});
    expectFigures(b, "3", {0, 0, 0, 0});
  }
}

TEST_F(BfDocTest, AMissingOldSupplierChangesNothing) {
  fill("S1", "20260310", 1000, 400);
  ASSERT_EQ(add(), 1);
  const std::string before = tablesState({"APTRN", "APMAS", "APBAL", "ISVAT"});
  on();
  BfSnapshot old = snapshot();
  // The snapshot names a supplier that is not on file while the new one exists, so the refusal can
  // only come from the old side. The new supplier must not have been posted by then.
  old.supplier = "GONE";
  f4assign(GetFldAPTRN(db)->supcod, "S2");
  onSupplier("S2");
  messages.boxes.clear();
  EXPECT_EQ(PostBroughtForwardDocument(&db, 2, old), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgBfOldSupplierMissing});
  EXPECT_EQ(tablesState({"APTRN", "APMAS", "APBAL", "ISVAT"}), before);
}

// A move to another supplier as the shared brought-forward cases run it:
// S1 and S2, the document saved and changed as the window does.
class ApBfMoveCases : public BfDocTest, public BfMoveSide {
 protected:
  void SetUp() override {
    BfDocTest::SetUp();
    moveWrites = 4;
  }
  void AddInvoice() override {
    fill(kSuppliers[0], "20260310", 1000, 300);
    ASSERT_EQ(add(), 1);
  }
  // The party is an index into kSuppliers. All three values change in a single save, which is what
  // the failure cases interrupt.
  int Move(int party, const char* date, double paid) override {
    return change([&](APTRN_FLD* a) {
      f4assign(a->supcod, kSuppliers[party]);
      f4assign(a->docdat, date);
      f4assignDouble(a->payamt, paid);
    });
  }
  int Delete() override {
    on();
    const BfSnapshot old = snapshot();
    // Selects the first supplier whatever the document names, so this suits an invoice that is
    // still with that supplier.
    onSupplier(kSuppliers[0]);
    if (LockSupplierBalance(&db) != 1) return 0;
    return SaveBroughtForwardDocument(&db, 3, old);
  }
  bool InvoiceOnFile() override {
    d4tagSelect(db.APTRN_data, d4tag(db.APTRN_data, "APTRN1"));
    // Deleting only marks a record, and its key may still be found, so the mark is checked as
    // well.
    return d4seek(db.APTRN_data, PadText(number_, 12).c_str()) == 0 && !d4deleted(db.APTRN_data);
  }
  // The add, change and delete steps above do not release the lock themselves, so a try that
  // failed could otherwise leave the supplier locked for the next one.
  void AfterTry() override { UnlockSupplierBalance(&db); }
  std::string State() override { return tablesState({"APTRN", "APMAS", "APBAL", "ISVAT"}); }
  void Reopen() override {
    openStock();
    openBf();
  }
  CompanyFixture& Company() override { return *this; }
  void ExpectBalanced(int party) override { expectBalanced(kSuppliers[party]); }

  static constexpr const char* kSuppliers[] = {"S1", "S2"};
};

TEST_F(ApBfMoveCases, AChangeIsWhollyPostedOrNotAtAll) { RunBfMoveFailedWriteCases(*this); }
TEST_F(ApBfMoveCases, AKilledChangeLeavesTheBalancesBeforeOrAfter) { RunBfMoveKilledCases(*this); }
TEST_F(ApBfMoveCases, ADeletionIsAllOrNothing) { RunBfDeleteFailedWriteCases(*this); }

}  // namespace
}  // namespace qvtest
