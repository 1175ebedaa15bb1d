// The table-place keeper: a routine that moves a table about leaves it on
// the tag and record it found, with the buffer and changed flag as asked,
// whichever way the routine ends.
#include "data/tableplace.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/engine_fixture.h"

namespace {

using qvtest::EngineTest;

class TablePlaceTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    static const FIELD4INFO fields[] = {{"CODE", 'C', 4, 0, 0}, {"NAME", 'C', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0},
                                    {"NAME", "NAME", nullptr, 0, 0},
                                    {nullptr, nullptr, nullptr, 0, 0}};
    d = d4create(&cb, dir.file("PLACES.DBF").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    // Record order, code order and name order all differ.
    for (auto [code, name] : {std::pair{"B", "PEAR"}, {"D", "APPLE"}, {"A", "QUINCE"}, {"C", "MANGO"}}) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), code);
      f4assign(d4field(d, "NAME"), name);
      ASSERT_EQ(d4append(d), 0);
    }
    byCode = d4tag(d, "CODE");
    byName = d4tag(d, "NAME");
    ASSERT_EQ(d4tagSelect(d, byCode), 0);
  }

  std::string name() {
    std::string s = f4str(d4field(d, "NAME"));
    return s.substr(0, s.find(' '));
  }
  // What a lookup does: another tag, a seek to another record, a value
  // put into the buffer it found.
  void wander() {
    d4tagSelect(d, byName);
    ASSERT_EQ(d4seek(d, "APPLE"), 0);
    f4assign(d4field(d, "NAME"), "SCRATCH");
  }

  DATA4* d = nullptr;
  TAG4* byCode = nullptr;
  TAG4* byName = nullptr;
};

// Where the caller stood, and where it stands again after the keeper.
TEST_F(TablePlaceTest, TheTableComesBackOnItsTagAndRecordFromAnyStartingPlace) {
  struct Case {
    const char* what;
    long start;    // record to stand on; 0 the form's "no record"; -1 the end
    long recNo;    // expected after
    bool eof;
  };
  const Case cases[] = {
      {"on a record", 3, 3, false},
      {"on the first record", 1, 1, false},
      {"at the end", -1, 5, true},
      {"on no record", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d4tagSelect(d, byCode);
    if (c.start < 0)
      d4goEof(d);
    else
      d4go(d, c.start);
    {
      TablePlace kept(d, TablePlace::kPosition);
      wander();
    }
    EXPECT_EQ(d4tagSelected(d), byCode);
    EXPECT_EQ(d4recNo(d), c.recNo);
    EXPECT_EQ(d4eof(d) != 0, c.eof);
    if (c.recNo == 3) EXPECT_EQ(name(), "QUINCE");  // read again: the lookup's scratch value is gone
    // The next move goes on in the caller's order.
    if (c.recNo == 3) {
      ASSERT_EQ(d4skip(d, 1), 0);
      EXPECT_EQ(name(), "PEAR");
    }
  }
  EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
}

// An unsaved edit in the buffer: what each kind of keeper gives back.
TEST_F(TablePlaceTest, TheBufferAndItsChangedFlagComeBackAsAsked) {
  struct Case {
    const char* what;
    unsigned keeps;
    const char* name;
    int changed;
  };
  const Case cases[] = {
      {"position only: the record as stored", TablePlace::kPosition, "MANGO", 0},
      {"buffer: the typed value, flag clear", TablePlace::kBuffer, "TYPED", 0},
      {"edit: the typed value, still to be saved", TablePlace::kEdit, "TYPED", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d4tagSelect(d, byCode);
    ASSERT_EQ(d4go(d, 4), 0);
    f4assign(d4field(d, "NAME"), "TYPED");
    ASSERT_EQ(d4changed(d, -1), 1);
    {
      TablePlace kept(d, c.keeps);
      if (c.keeps & TablePlace::kChangedFlag) EXPECT_EQ(d4changed(d, -1), 0) << "the routine sees no edit of its own";
      if (c.keeps & TablePlace::kBuffer) EXPECT_EQ(kept.field(d4field(d, "NAME")), "TYPED   ");
      wander();
    }
    EXPECT_EQ(d4recNo(d), 4);
    EXPECT_EQ(name(), c.name);
    EXPECT_EQ(d4changed(d, -1), c.changed);
  }
  // Nothing was written by the moves: the record on disk is unchanged.
  d4changed(d, 0);
  ASSERT_EQ(d4go(d, 4), 0);
  EXPECT_EQ(name(), "MANGO");
}

TEST_F(TablePlaceTest, AnExceptionOrAnEarlyReturnStillPutsTheTableBack) {
  ASSERT_EQ(d4go(d, 2), 0);
  auto lookup = [&](bool early) -> bool {
    TablePlace kept(d);
    wander();
    if (early) return false;
    throw std::runtime_error("lookup failed");
  };
  EXPECT_FALSE(lookup(true));
  EXPECT_EQ(d4recNo(d), 2);
  EXPECT_EQ(d4tagSelected(d), byCode);
  ASSERT_EQ(d4go(d, 1), 0);
  EXPECT_THROW(lookup(false), std::runtime_error);
  EXPECT_EQ(d4recNo(d), 1);
  EXPECT_EQ(d4tagSelected(d), byCode);
  EXPECT_EQ(name(), "PEAR");
}

// A record gone meanwhile (the table made shorter) leaves the table at its
// end rather than on whatever record now has the number, and reports nothing.
TEST_F(TablePlaceTest, ARecordGoneMeanwhileLeavesTheTableAtItsEnd) {
  ASSERT_EQ(d4go(d, 4), 0);
  {
    TablePlace kept(d, TablePlace::kPosition);
    ASSERT_EQ(d4lockFile(d), 0);
    ASSERT_EQ(d4zap(d, 3, 4), 0);
    ASSERT_EQ(d4unlock(d), 0);
  }
  EXPECT_EQ(d4recCount(d), 2);
  EXPECT_NE(d4eof(d), 0);
  EXPECT_EQ(d4tagSelected(d), byCode);
  EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
}

// A keeper asked to put back only when told: nothing happens when it ends,
// it may put back more than once, and the buffer it gives back may be
// taken again (a save goes on from the place it came back to).
TEST_F(TablePlaceTest, AKeeperThatPutsBackOnlyWhenAskedLeavesTheRestToTheRoutine) {
  ASSERT_EQ(d4go(d, 1), 0);
  f4assign(d4field(d, "NAME"), "FIRST");
  {
    TablePlace kept(d, TablePlace::kBuffer | TablePlace::kOnlyWhenAsked);
    EXPECT_EQ(kept.rec(), 1);
    wander();
    kept.PutBack();
    EXPECT_EQ(d4recNo(d), 1);
    EXPECT_EQ(name(), "FIRST");
    f4assign(d4field(d, "NAME"), "SECOND");
    kept.keepCurrentBuffer();
    wander();
    kept.PutBack();
    EXPECT_EQ(name(), "SECOND");
    kept.setField(d4field(d, "NAME"), "THIRD   ");
    wander();
    kept.PutBack();
    EXPECT_EQ(name(), "THIRD");
    wander();
  }
  // Not put back when it ended: the routine's own place stands.
  EXPECT_EQ(d4tagSelected(d), byName);
  EXPECT_EQ(d4recNo(d), 2);
  EXPECT_EQ(name(), "SCRATCH");
}

TEST_F(TablePlaceTest, ANullTableKeepsNothing) {
  ASSERT_EQ(d4go(d, 2), 0);
  { TablePlace kept(nullptr); }
  EXPECT_EQ(d4recNo(d), 2);
  EXPECT_EQ(d4tagSelected(d), byCode);
}

}  // namespace
