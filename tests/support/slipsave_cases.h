// The saves of a billing slip as the customer side and the supplier side
// run them alike: taking two documents onto a slip and cancelling the slip
// each write several records in one save, so a write that fails anywhere
// leaves the documents and the slips as they were, and a process killed at
// any write leaves them as before the save or as after it. Each side's
// fixture implements SlipCaseSide over its own tables and routines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/killed_writes.h"
#include "data/writescope.h"

namespace qvtest {

class SlipCaseSide {
 public:
  virtual ~SlipCaseSide() = default;
  // Two open documents of one party on no slip, and an open slip of the
  // party with nothing on it.
  virtual void TwoDocumentsAndASlip() = 0;
  // The slip current, both documents taken onto it; the cancellation of
  // the slip current. Each as the window's command calls it: 1 done.
  virtual int Pick() = 0;
  virtual int Cancel() = 0;
  // The documents' and the slips' tables, byte for byte.
  virtual std::string State() = 0;
  // What the saves use, opened again in a process that starts afresh.
  virtual void Reopen() = 0;
  virtual CompanyFixture& Company() = 0;
};

// A save of a slip, as the cases run it.
struct SlipSave {
  const char* name;
  int (SlipCaseSide::*run)();
};
inline const std::vector<SlipSave>& SlipSaves() {
  static const std::vector<SlipSave> saves = {{"pick", &SlipCaseSide::Pick}, {"cancel", &SlipCaseSide::Cancel}};
  return saves;
}

// The pick, then the cancellation of the picked slip: the n-th write
// failing, for every n the save makes (three at least: the documents and
// the slip), says so and leaves both tables as they were; then the save
// goes through.
inline void RunSlipFailedWriteCases(SlipCaseSide& s) {
  s.TwoDocumentsAndASlip();
  for (const SlipSave& save : SlipSaves()) {
    SCOPED_TRACE(save.name);
    const std::string before = s.State();
    ExpectEveryFailedWritePutBack([&] { return (s.*save.run)(); }, 3, [&] { return s.State(); },
                                  [](int rc) { EXPECT_EQ(rc, 0); });
    EXPECT_NE(s.State(), before);
  }
}

// The pick, then the cancellation, each by a process killed right after
// each of its writes: the company opened again holds the tables as before
// the save or as after it. Each save is then done once, so the next starts
// after it.
inline void RunSlipKilledCases(SlipCaseSide& s) {
  s.TwoDocumentsAndASlip();
  CompanyFixture& f = s.Company();
  const auto state = [&] { return s.State(); };
  const auto reopen = [&] { s.Reopen(); };
  for (const SlipSave& save : SlipSaves()) {
    SCOPED_TRACE(save.name);
    const auto call = [&] { return (s.*save.run)(); };
    const std::string before = state();
    ExpectKilledAtEveryWriteBeforeOrAfter(f, state, reopen, call, 3);
    ASSERT_EQ(OpenCompanyData(&f.db), 0);
    reopen();
    if (state() == before) ASSERT_EQ(call(), 1);
  }
}

}  // namespace qvtest
