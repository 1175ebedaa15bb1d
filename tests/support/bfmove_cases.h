// A brought-forward invoice moved to another party, as the customer side
// and the supplier side save it alike: the move takes the invoice off one
// party's balance and statistics and onto the other's in one save, so a
// write that fails anywhere leaves every table as it was, a process killed
// at any write leaves them as before the move or as after it, and each
// party's balance stays its brought-forward balance and movements. A
// deletion takes the invoice and its figures away in one save alike. Each
// side's fixture implements BfMoveSide.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/killed_writes.h"
#include "data/writescope.h"

namespace qvtest {

class BfMoveSide {
 public:
  virtual ~BfMoveSide() = default;
  // The invoice brought forward for the first party, saved as the window
  // adds it: dated 10 March, 1,000.00 with 300.00 paid.
  virtual void AddInvoice() = 0;
  // The stored invoice edited to party (0 or 1 of the two), date and paid
  // part and saved as the window saves an edit: 1 saved.
  virtual int Move(int party, const char* date, double paid) = 0;
  // The stored invoice deleted as the window's delete does: 1 deleted.
  virtual int Delete() = 0;
  // Whether the invoice stands on file, not deleted.
  virtual bool InvoiceOnFile() = 0;
  // After each try, what the window does when a save gives up.
  virtual void AfterTry() {}
  // The documents, parties, balances and VAT tables, byte for byte.
  virtual std::string State() = 0;
  virtual void Reopen() = 0;
  virtual CompanyFixture& Company() = 0;
  // The party's balance equals its brought-forward balance and movements.
  virtual void ExpectBalanced(int party) = 0;

  // Where the sides differ: the fewest writes of a move.
  int moveWrites = 0;
};

struct BfMove {
  const char* name;
  int party;
  const char* date;
  double paid;
};
inline const std::vector<BfMove>& BfMoves() {
  static const std::vector<BfMove> moves = {
      {"to the second party, more paid", 1, "20260310", 400},
      {"back to the first party, into last year, more paid", 0, "20251215", 500},
      {"to the second party, back into this year", 1, "20260310", 500},
  };
  return moves;
}

// Each move with its n-th write failing, for every n it makes: nothing
// saved and every table as it was; then the move goes through.
inline void RunBfMoveFailedWriteCases(BfMoveSide& s) {
  s.AddInvoice();
  for (const BfMove& m : BfMoves()) {
    SCOPED_TRACE(m.name);
    const std::string before = s.State();
    const auto move = [&] {
      const int rc = s.Move(m.party, m.date, m.paid);
      s.AfterTry();
      return rc;
    };
    ExpectEveryFailedWritePutBack(move, s.moveWrites, [&] { return s.State(); }, [](int rc) { EXPECT_EQ(rc, 0); });
    EXPECT_NE(s.State(), before);
    for (int party : {0, 1}) s.ExpectBalanced(party);
  }
}

// Each move by a process killed right after each of its writes: the
// company opened again holds the tables as before the move or as after
// it, and both balances add up. Each move is then done once, so the next
// starts after it.
inline void RunBfMoveKilledCases(BfMoveSide& s) {
  s.AddInvoice();
  CompanyFixture& f = s.Company();
  const auto state = [&] { return s.State(); };
  const auto reopen = [&] { s.Reopen(); };
  for (const BfMove& m : BfMoves()) {
    SCOPED_TRACE(m.name);
    const auto move = [&] {
      const int rc = s.Move(m.party, m.date, m.paid);
      s.AfterTry();
      return rc;
    };
    const std::string before = state();
    ExpectKilledAtEveryWriteBeforeOrAfter(f, state, reopen, move, 4);
    ASSERT_EQ(OpenCompanyData(&f.db), 0);
    reopen();
    for (int party : {0, 1}) s.ExpectBalanced(party);
    if (state() == before) ASSERT_EQ(move(), 1);
  }
}

// The invoice deleted with its n-th write failing, for every n it makes:
// the invoice kept and every table as it was; then the deletion goes
// through, the invoice gone and the party's balance as before it came.
inline void RunBfDeleteFailedWriteCases(BfMoveSide& s) {
  const std::string empty = s.State();
  s.AddInvoice();
  ASSERT_NE(s.State(), empty);
  const auto remove = [&] {
    const int rc = s.Delete();
    s.AfterTry();
    return rc;
  };
  ExpectEveryFailedWritePutBack(remove, 1, [&] { return s.State(); }, [&](int rc) {
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(s.InvoiceOnFile());
  });
  EXPECT_FALSE(s.InvoiceOnFile());
  s.ExpectBalanced(0);
}

}  // namespace qvtest
