// The saves of a receipt and of a payment, which the two sides make alike:
// documents picked into it, a payment line added, the end of its payment
// lines (the settlement and the posting) and its cancellation, each one
// save. A process killed at any of their writes leaves every table as
// before the save or as after it. Each side's fixture implements
// PaymentSaveSide.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/killed_writes.h"

namespace qvtest {

class PaymentSaveSide {
 public:
  virtual ~PaymentSaveSide() = default;
  // Two open credit documents of the party and a new receipt or payment
  // of it.
  virtual void DocumentsAndAPayment() = 0;
  // The first document picked in full and part of the second; a payment
  // line of what is left to pay after the cash (if any) the side takes;
  // the lines ended; the cancellation. Each as the window calls it: 1.
  virtual int Pick() = 0;
  virtual int AddLine() = 0;
  virtual int EndLines() = 0;
  virtual int Cancel() = 0;
  // The documents, items, payment lines, bank, party and ledger tables,
  // byte for byte.
  virtual std::string State() = 0;
  // What the saves use opened again, on the receipt or payment.
  virtual void Reopen() = 0;
  virtual CompanyFixture& Company() = 0;
  // The receipt's or payment's status as stored.
  virtual std::string Status() = 0;

  // Where the sides differ: the fewest writes of the pick and of the end.
  int pickWrites = 2;
  int endWrites = 2;
};

// Each save in turn by a process killed right after each of its writes:
// before or after, then done once so the next starts after it. Ended, the
// payment settles what it picked ('M'); cancelled, it is 'C'.
inline void RunPaymentSaveKilledCases(PaymentSaveSide& s) {
  struct Step {
    const char* name;
    int (PaymentSaveSide::*run)();
    int minWrites;
    const char* status;  // afterwards; none: not checked
  };
  const std::vector<Step> steps = {
      {"pick", &PaymentSaveSide::Pick, s.pickWrites, nullptr},
      {"payment line", &PaymentSaveSide::AddLine, 2, nullptr},
      {"end of the payment lines", &PaymentSaveSide::EndLines, s.endWrites, "M"},
      {"cancel", &PaymentSaveSide::Cancel, 2, "C"},
  };
  s.DocumentsAndAPayment();
  CompanyFixture& f = s.Company();
  const auto state = [&] { return s.State(); };
  const auto reopen = [&] { s.Reopen(); };
  CloseAllTables(&f.db);
  ASSERT_EQ(OpenCompanyData(&f.db), 0);
  reopen();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const auto call = [&] { return (s.*step.run)(); };
    const std::string before = state();
    ExpectKilledAtEveryWriteBeforeOrAfter(f, state, reopen, call, step.minWrites);
    ASSERT_EQ(OpenCompanyData(&f.db), 0);
    reopen();
    if (state() == before) ASSERT_EQ(call(), 1);
    if (step.status != nullptr) {
      EXPECT_EQ(s.Status(), step.status);
    }
  }
}

}  // namespace qvtest
