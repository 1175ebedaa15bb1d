// The saves of a credit document with stock lines that the sales side and
// the purchase side make alike: the end of line entry posts the document
// (cards, voucher, VAT entry, the party's balance) and the cancellation
// takes it all back, each in one save, so a process killed at any of their
// writes leaves every table as before the save or as after it. Each side's
// fixture implements LinesSaveSide.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/killed_writes.h"

namespace qvtest {

class LinesSaveSide {
 public:
  virtual ~LinesSaveSide() = default;
  // A credit document of the party with its lines typed, not yet ended.
  virtual void DocumentWithLines() = 0;
  // The lines left, as the window leaves them: 1 posted.
  virtual int EndLines() = 0;
  // The posted document cancelled, as the window's command does: 1.
  virtual int Cancel() = 0;
  // The stock, document, party, ledger and VAT tables, byte for byte.
  virtual std::string State() = 0;
  // What the saves use opened again, on the document.
  virtual void Reopen() = 0;
  virtual CompanyFixture& Company() = 0;
  // The party's balance as stored.
  virtual double PartyBalance() = 0;

  // Where the sides differ: the balance the posted document leaves, and
  // the fewest writes of the end of line entry.
  double postedBalance = 0;
  int endWrites = 2;
};

// The end of line entry, then the cancellation, each by a process killed
// right after each of its writes: before or after, then done once so the
// next starts after it. The balance follows each.
inline void RunLinesSaveKilledCases(LinesSaveSide& s) {
  struct Step {
    const char* name;
    int (LinesSaveSide::*run)();
    int minWrites;
    double balance;  // afterwards
  };
  const std::vector<Step> steps = {
      {"end of line entry", &LinesSaveSide::EndLines, s.endWrites, s.postedBalance},
      {"cancel", &LinesSaveSide::Cancel, 2, 0},
  };
  s.DocumentWithLines();
  CompanyFixture& f = s.Company();
  const auto state = [&] { return s.State(); };
  const auto reopen = [&] { s.Reopen(); };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const auto call = [&] { return (s.*step.run)(); };
    const std::string before = state();
    ExpectKilledAtEveryWriteBeforeOrAfter(f, state, reopen, call, step.minWrites);
    ASSERT_EQ(OpenCompanyData(&f.db), 0);
    reopen();
    if (state() == before) ASSERT_EQ(call(), 1);
    EXPECT_NEAR(s.PartyBalance(), step.balance, 0.001);
  }
}

}  // namespace qvtest
