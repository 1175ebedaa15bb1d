// The change of a party's code as the customer file and the supplier file
// run it, each over the tables that hold its parties' codes: the new code
// reaches every one of them (and no record of another party or of the
// other side), and a record another user holds stops the change before
// the party and its remarks, which keep the old code until a second run
// completes it. The tables and what they hold after are the side's.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/codechange.h"

namespace qvtest {

// A field holding party codes and its codes after the change, in record
// order ("N001;C002;"), deleted records left out.
struct CodeHolder {
  const char* table;
  const char* field;
  const char* after;
};

struct CodeChangeSide {
  std::vector<CodeHolder> holders;
  const char* heldTable;           // the table whose record another user holds
  long heldRecord;                 // holding the party's code
  std::vector<const char*> kept;   // "TABLE.FIELD" of the holders that keep the old code while it stops
};

// Fixture is the side's company fixture (its data folder, lock wait and
// second engine).
template <class Fixture>
class CodeChangeCases : public Fixture {
 protected:
  // change positions the form on the party and changes its code, the
  // tables it could not reach into notDone.
  using Change = std::function<int(std::vector<std::string>* notDone)>;

  void RunChangeCase(const CodeChangeSide& s, const Change& change) {
    std::vector<std::string> notDone;
    EXPECT_EQ(change(&notDone), kCascadeDone);
    EXPECT_TRUE(notDone.empty()) << ::testing::PrintToString(notDone);
    EXPECT_EQ(codes(s.holders), after(s.holders));
  }

  void RunHeldCase(const CodeChangeSide& s, const Change& change) {
    const std::map<std::string, std::string> before = codes(s.holders);
    typename Fixture::Writer other;
    DATA4* theirs = other.open(this->data() + "/" + s.heldTable + ".DBF");
    ASSERT_NE(theirs, nullptr);
    ASSERT_EQ(d4lock(theirs, s.heldRecord), 0);
    this->lockWait.cancel = true;
    std::vector<std::string> notDone;
    EXPECT_EQ(change(&notDone), kCascadeIncomplete);
    EXPECT_EQ(notDone, std::vector<std::string>{s.heldTable});
    const std::map<std::string, std::string> half = codes(s.holders);
    for (const char* kept : s.kept) EXPECT_EQ(half.at(kept), before.at(kept)) << kept;

    d4unlock(theirs);
    this->lockWait.cancel = false;
    notDone.clear();
    EXPECT_EQ(change(&notDone), kCascadeDone);
    EXPECT_EQ(codes(s.holders), after(s.holders));
  }

 private:
  static std::map<std::string, std::string> after(const std::vector<CodeHolder>& holders) {
    std::map<std::string, std::string> out;
    for (const CodeHolder& h : holders) out[std::string(h.table) + "." + h.field] = h.after;
    return out;
  }
  // Each holder's codes as stored, read through an engine of its own.
  std::map<std::string, std::string> codes(const std::vector<CodeHolder>& holders) {
    std::map<std::string, std::string> out;
    typename Fixture::Writer w;
    for (const CodeHolder& h : holders) {
      DATA4* d = w.open(this->data() + "/" + h.table + ".DBF");
      std::string& text = out[std::string(h.table) + "." + h.field];
      if (d == nullptr) {
        text = "<no table>";
        continue;
      }
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d)) text += TrimmedRight(std::string(f4str(d4field(d, h.field)))) + ";";
      d4close(d);
    }
    return out;
  }
};

}  // namespace qvtest
