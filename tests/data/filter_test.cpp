// The filter and relation layer: filtered moves over a table walked in tag
// order, seeks that must still match the sought key, relations refreshed
// after every move, and the program's relation setters.
#include "data/filter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arship.h"
#include "qvtable_artrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_glacc.h"
#include "qvtable_isacc.h"
#include "qvtable_oeslm.h"
#include "qvtable_stmas.h"
#include "support/schema_tables.h"
#include "support/engine_fixture.h"

namespace {

using qvtest::EngineTest;

// A null pointer gives an empty string. Only trailing spaces go, the padding of a character field:
// "C001" in the six-wide CODE reads "C001" plus two spaces.
std::string trimmed(const char* text) {
  std::string s(text ? text : "");
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Keeps the records whose code is in the set; the blank record after the
// last one gets its own verdict, and one code may stop the move.
struct KeepCodes {
  // Must point at the filtered table's CODE field before the first filtered move, because
  // keepCodes reads the current record through it.
  FIELD4* code = nullptr;
  std::set<std::string> kept;
  int atEnd = x4skipRecord;
  // Left empty, it stops nothing: keepCodes answers for an empty code before it compares with
  // stopAt.
  std::string stopAt;
  int stopCode = 0;
  int calls = 0;
};

// The filter routine, with data being the KeepCodes handed to SetDbfFilter. The order of tests
// matters: the blank record is answered first, then the stopping code, and only then the kept set,
// so stopAt wins even over a code that is kept.
int keepCodes(void* data) {
  auto& k = *static_cast<KeepCodes*>(data);
  ++k.calls;
  std::string code = trimmed(f4str(k.code));
  if (code.empty()) return k.atEnd;
  if (code == k.stopAt) return k.stopCode;
  return k.kept.count(code) ? x4keep : x4skipRecord;
}

// Codes in tag order C000 C001 C0015 C002 ... C008, stored out of order so
// that record order and tag order differ.
const char* const kStored[] = {"C005", "C001", "C008", "C0015", "C000",
                               "C003", "C007", "C002", "C006", "C004"};

// A fresh ten-record table with its CODE tag selected and no filter yet. Tests change keep and
// then attach it with SetDbfFilter.
class FilterTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    static const FIELD4INFO fields[] = {{"CODE", 'C', 6, 0, 0}, {"CUST", 'C', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    d = d4create(&cb, dir.file("ITEMS.DBF").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    for (const char* code : kStored) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), code);
      // Drops the first two characters, so C0015 gives customer "015" and C004 gives "04".
      // RelationTest relates on these values.
      f4assign(d4field(d, "CUST"), code + 2);
      ASSERT_EQ(d4append(d), 0);
    }
    // From here on, moves follow the tag. Without the selection they would follow record order,
    // and top would be C005 instead of C000.
    ASSERT_EQ(d4tagSelect(d, d4tag(d, "CODE")), 0);
    keep.code = d4field(d, "CODE");
  }

  // "<end>" after the last record (blank buffer), else the current code.
  std::string where() {
    std::string code = trimmed(f4str(keep.code));
    // The end counts only when the code reads blank and the record number is one past the count,
    // here 11. Otherwise the odd text makes the comparison fail visibly.
    if (d4eof(d)) return code.empty() && d4recNo(d) == d4recCount(d) + 1 ? "<end>" : "<end, not blank>";
    return code;
  }

  // Records are appended in the order of kStored, so the number is the index plus one: C008 is
  // record 3 and C004 is record 10. An unknown code gives -1.
  long recordOf(const std::string& code) {
    for (long i = 0; i < 10; ++i)
      if (code == kStored[i]) return i + 1;
    return -1;
  }

  DATA4* d = nullptr;
  KeepCodes keep;
};

enum class Op { Top, Bottom, Skip, Seek, Go };

// One filtered move with its start and its outcome. The last three members have defaults, so only
// the rows where the routine itself stops the move spell them out.
struct MoveCase {
  const char* name;
  std::set<std::string> kept;
  const char* from;  // code to stand on first (unfiltered), "<end>", or null
  Op op;
  long n;            // skip count or record number
  const char* key;   // seek key
  // The move's return value: an engine code such as r4eof, or the routine's own code, 90 in the
  // table below.
  int expected;
  const char* at;    // where the table stands afterwards
  int atEnd = x4skipRecord;
  const char* stopAt = "";
  int stopCode = 0;
};

const std::set<std::string> kNone;
const std::set<std::string> kOdd = {"C003", "C005", "C007"};
const std::set<std::string> kAll = {"C000", "C001", "C0015", "C002", "C003", "C004", "C005", "C006", "C007", "C008"};

// Skips count kept records only. With kOdd, two forward from C003 passes C004, counts C005, passes
// C006 and ends on C007. A seek for "C001" with only C0015 and C002 kept leaves C001 for C0015,
// which still begins with the sought key and so answers 0; with only C002 kept it answers r4after.
const MoveCase kMoves[] = {
    {"AllSkippedTopIsTheEnd", kNone, nullptr, Op::Top, 0, nullptr, r4eof, "<end>"},
    {"AllSkippedBottomIsTheEnd", kNone, nullptr, Op::Bottom, 0, nullptr, r4eof, "<end>"},
    {"TopPassesSkippedRecords", kOdd, nullptr, Op::Top, 0, nullptr, 0, "C003"},
    {"BottomPassesSkippedRecords", kOdd, nullptr, Op::Bottom, 0, nullptr, 0, "C007"},
    {"BackFromTheFirstKeptStaysOnIt", kOdd, "C003", Op::Skip, -1, nullptr, r4bof, "C003"},
    {"PastTheLastKeptIsTheEnd", kOdd, "C003", Op::Skip, 3, nullptr, r4eof, "<end>"},
    {"ForwardCountsKeptRecordsOnly", kOdd, "C003", Op::Skip, 2, nullptr, 0, "C007"},
    {"BackwardCountsKeptRecordsOnly", kOdd, "C007", Op::Skip, -2, nullptr, 0, "C003"},
    {"BackFromTheEndReachesTheLastKept", kOdd, "<end>", Op::Skip, -1, nullptr, 0, "C007"},
    {"SkipZeroStays", kOdd, "C005", Op::Skip, 0, nullptr, 0, "C005"},
    {"SkipZeroAtTheEnd", kOdd, "<end>", Op::Skip, 0, nullptr, r4eof, "<end>"},
    {"SeekSkippedKeyLandsAfter", {"C002"}, nullptr, Op::Seek, 0, "C001", r4after, "C002"},
    {"SeekSkippedKeyStillMatchesALongerKey", {"C0015", "C002"}, nullptr, Op::Seek, 0, "C001", 0, "C0015"},
    {"SeekKeptKeyAsPlainSeek", kAll, nullptr, Op::Seek, 0, "C001", 0, "C001"},
    {"SeekBetweenKeysAsPlainSeek", kAll, nullptr, Op::Seek, 0, "C0035", r4after, "C004"},
    {"SeekPastTheLastKey", kAll, nullptr, Op::Seek, 0, "C009", r4eof, "<end>"},
    {"SeekWhereOnlySkippedFollow", {"C001"}, nullptr, Op::Seek, 0, "C002", r4eof, "<end>"},
    {"GoOnASkippedRecordStaysThere", {"C003", "C005"}, nullptr, Op::Go, 7, nullptr, r4entry, "C007"},
    {"GoOnAKeptRecord", kOdd, nullptr, Op::Go, 6, nullptr, 0, "C003"},
    {"RoutineCodeStopsTheMove", {"C005"}, nullptr, Op::Top, 0, nullptr, 90, "C003", x4skipRecord, "C003", 90},
    {"RoutineCodeAtTheEnd", kNone, nullptr, Op::Top, 0, nullptr, 90, "<end>", 90},
    {"RoutineCodeStopsASkip", kOdd, "C003", Op::Skip, 1, nullptr, 90, "C004", x4skipRecord, "C004", 90},
};

// Found by GoogleTest through its name and argument type, so a failing case prints its name
// instead of its raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class FilterMoves : public FilterTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(FilterMoves, MoveThroughTheFilter) {
  const MoveCase& c = GetParam();
  // The start is set with the engine's own calls before the filter is attached, so neither the
  // filter nor its routine takes part in it.
  if (c.from && std::string(c.from) == "<end>") {
    ASSERT_EQ(d4goEof(d), r4eof);
  } else if (c.from) {
    ASSERT_EQ(d4seek(d, c.from), 0);
  }
  keep.kept = c.kept;
  keep.atEnd = c.atEnd;
  keep.stopAt = c.stopAt;
  keep.stopCode = c.stopCode;
  // The filter holds a pointer to keep, so keep must outlive the filter. Its settings are filled
  // in first, ready for the first move.
  ASSERT_EQ(SetDbfFilter(d, keepCodes, &keep), 0);
  // A value no case expects, so an operation missing from the switch shows as a failure.
  int rc = -99;
  switch (c.op) {
    case Op::Top: rc = GoTopDbf(d); break;
    case Op::Bottom: rc = GoBottomDbf(d); break;
    case Op::Skip: rc = SkipDbf(d, c.n); break;
    case Op::Seek: rc = SeekDbf(d, c.key); break;
    case Op::Go: rc = GoDbf(d, c.n); break;
  }
  EXPECT_EQ(rc, c.expected);
  EXPECT_EQ(where(), c.at);
  // A refused go must still leave the table on the requested record: record 7 is C007, which that
  // case's filter skips.
  if (c.op == Op::Go) {
    EXPECT_EQ(d4recNo(d), c.n);
  }
  // When nothing is kept, the end is also the beginning, so both flags must be set. The case that
  // stops with 90 at the end is left out by the r4eof test.
  if (c.expected == r4bof || (c.kept.empty() && c.expected == r4eof)) {
    EXPECT_TRUE(d4bof(d));
  }
  // Ends, missed seeks and routine codes are plain answers: none may leave an error in the engine
  // or report a message.
  EXPECT_EQ(error4code(&cb), 0);
  EXPECT_TRUE(qvtest::reportedErrors().empty());
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FilterMoves, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterTest, WithoutAFilterMovesAreTheEnginesOwn) {
  EXPECT_EQ(GoTopDbf(d), 0);
  EXPECT_EQ(where(), "C000");
  // Two steps from C000 pass C001 and reach C0015, which sorts before C002.
  EXPECT_EQ(SkipDbf(d, 2), 0);
  EXPECT_EQ(where(), "C0015");
  EXPECT_EQ(SeekDbf(d, "C001"), 0);
  EXPECT_EQ(where(), "C001");
  EXPECT_EQ(GoBottomDbf(d), 0);
  EXPECT_EQ(where(), "C008");
  EXPECT_EQ(GoDbf(d, 3), 0);
  EXPECT_EQ(where(), "C008");
}

TEST_F(FilterTest, FilterSetUpAndRemoval) {
  keep.kept = kOdd;
  ASSERT_EQ(SetDbfFilter(d, keepCodes, &keep), 0);
  ASSERT_NE(d->pFilter, nullptr);
  EXPECT_EQ(d->pFilter->table, d);
  EXPECT_EQ(d->pFilter->data, &keep);
  EXPECT_EQ(GoTopDbf(d), 0);
  EXPECT_EQ(x4filterTest(d->pFilter), x4keep);
  // The engine's own d4go pays no heed to the filter, so it can stand on a skipped record for
  // x4filterTest to judge.
  ASSERT_EQ(d4go(d, recordOf("C004")), 0);
  EXPECT_EQ(x4filterTest(d->pFilter), x4skipRecord);

  // A second filter replaces the first.
  KeepCodes other;
  // A KeepCodes built by hand has a null field pointer, and the routine would read through it.
  // This one is local, but its filter is cleared before the test ends.
  other.code = keep.code;
  other.kept = {"C008"};
  ASSERT_EQ(SetDbfFilter(d, keepCodes, &other), 0);
  EXPECT_EQ(GoTopDbf(d), 0);
  EXPECT_EQ(where(), "C008");

  // The answer tells whether there was a filter to remove: 1 the first time, 0 the second.
  EXPECT_EQ(ClearDbfFilter(d), 1);
  EXPECT_EQ(d->pFilter, nullptr);
  EXPECT_EQ(ClearDbfFilter(d), 0);
  EXPECT_EQ(GoTopDbf(d), 0);
  EXPECT_EQ(where(), "C000");

  // Ignored on a null table and while the engine holds an error.
  EXPECT_EQ(SetDbfFilter(nullptr, keepCodes, &keep), 0);
  // With an error set, SetDbfFilter still answers 0 but attaches nothing, so the return value
  // alone does not show that a filter is in place.
  error4set(&cb, e4read);
  EXPECT_EQ(SetDbfFilter(d, keepCodes, &keep), 0);
  EXPECT_EQ(d->pFilter, nullptr);
  X4FILTER loose;
  // Set up directly, since SetDbfFilter attaches nothing while the error stands. The skip itself
  // must then fail with -1.
  x4init(&loose, d, keepCodes, &keep);
  EXPECT_EQ(x4skip(&loose, 1), -1);
  // The error has to be cleared first, or the next SetDbfFilter would be ignored as well.
  error4set(&cb, 0);

  // The engine frees a filter left on a closing table.
  ASSERT_EQ(SetDbfFilter(d, keepCodes, &keep), 0);
  EXPECT_EQ(d4close(d), 0);
  d = nullptr;
}

TEST_F(FilterTest, SkipsWhileTheEngineHoldsAnErrorFail) {
  keep.kept = kOdd;
  ASSERT_EQ(SetDbfFilter(d, keepCodes, &keep), 0);
  ASSERT_EQ(GoTopDbf(d), 0);
  error4set(&cb, e4read);
  // Remembered to show that the failed skip does not run the filter routine even once.
  int calls = keep.calls;
  EXPECT_EQ(SkipDbf(d, 1), -1);
  EXPECT_EQ(keep.calls, calls);
  EXPECT_LT(GoTopDbf(d), 0);
  error4set(&cb, 0);
}

TEST_F(FilterTest, NumericTagsMatchWithinTheTolerance) {
  // A binary double keeps the key's last bit.
  static const FIELD4INFO fields[] = {{"AMT", 'B', 8, 2, 0}, {nullptr, 0, 0, 0, 0}};
  static const TAG4INFO tags[] = {{"AMT", "AMT", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* n = d4create(&cb, dir.file("AMOUNTS.DBF").c_str(), fields, tags);
  ASSERT_NE(n, nullptr);
  FIELD4* amt = d4field(n, "AMT");
  // The second value is the double next above 100. The tag orders the records 7, 50.001, 99,
  // 100.00000000000001, 101.
  for (double value : {101.0, 100.00000000000001, 50.001, 99.0, 7.0}) {
    d4blank(n);
    f4assignDouble(amt, value);
    ASSERT_EQ(d4append(n), 0);
  }
  ASSERT_EQ(d4go(n, 2), 0);
  ASSERT_NE(f4double(amt), 100.0);  // the key really differs from 100
  ASSERT_EQ(d4tagSelect(n, d4tag(n, "AMT")), 0);
  // Keeps everything but 7.
  auto notSeven = [](void* data) {
    return f4double(static_cast<FIELD4*>(data)) == 7.0 ? x4skipRecord : x4keep;
  };
  ASSERT_EQ(SetDbfFilter(n, notSeven, amt), 0);

  // "100" matches the key one bit away from it, while 50.001 is too far from "50" and answers
  // r4after. "7" finds a skipped record and moves on to the next key, 50.001.
  struct {
    const char* key;
    int expected;
    double at;
  } seeks[] = {{"100", 0, 100.00000000000001}, {"50", r4after, 50.001}, {"7", r4after, 50.001},
               {"99", 0, 99}, {"102", r4eof, 0}};
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.key);
    EXPECT_EQ(SeekDbf(n, s.key), s.expected);
    EXPECT_DOUBLE_EQ(f4double(amt), s.at);
  }
}

// Master ORDERS with a customer code; slave CUSTS with its name, related on
// its code tag.
class RelationTest : public FilterTest {
 protected:
  // Adds the slave to the same engine as ITEMS. Customer 04 is left out so that the record C004
  // has nothing to relate to.
  void SetUp() override {
    FilterTest::SetUp();
    static const FIELD4INFO fields[] = {{"CUST", 'C', 4, 0, 0}, {"NAME", 'C', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CUST", "CUST", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    slave = d4create(&cb, dir.file("CUSTS.DBF").c_str(), fields, tags);
    ASSERT_NE(slave, nullptr);
    // Customers of every code but 04.
    for (const char* code : {"00", "01", "015", "02", "03", "05", "06", "07", "08"}) {
      d4blank(slave);
      f4assign(d4field(slave, "CUST"), code);
      f4assign(d4field(slave, "NAME"), (std::string("name") + code).c_str());
      ASSERT_EQ(d4append(slave), 0);
    }
    name = d4field(slave, "NAME");
  }

  std::string slaveName() { return trimmed(f4str(name)); }

  DATA4* slave = nullptr;
  FIELD4* name = nullptr;
};

TEST_F(RelationTest, EveryMoveRefreshesTheSlaves) {
  // "CUST" is evaluated on the master, and its value is looked up in the slave's tag.
  RELATE4* node = AddDbfRelation(d, "CUST", slave, d4tag(slave, "CUST"));
  ASSERT_NE(node, nullptr);
  ASSERT_NE(d->pRelate, nullptr);
  keep.kept = {"C002", "C004", "C006"};
  ASSERT_EQ(SetDbfFilter(d, keepCodes, &keep), 0);

  EXPECT_EQ(GoTopDbf(d), 0);
  EXPECT_EQ(slaveName(), "name02");
  EXPECT_EQ(SkipDbf(d, 1), 0);
  EXPECT_EQ(where(), "C004");
  EXPECT_EQ(slaveName(), "");  // no customer 04: blank, no message
  EXPECT_TRUE(qvtest::reportedErrors().empty());
  EXPECT_EQ(GoBottomDbf(d), 0);
  EXPECT_EQ(slaveName(), "name06");
  // C001 and C0015 are both skipped, so the seek ends on C002, and the slave must follow the final
  // record rather than the sought key.
  EXPECT_EQ(SeekDbf(d, "C001"), r4after);
  EXPECT_EQ(slaveName(), "name02");
  EXPECT_EQ(GoDbf(d, recordOf("C008")), r4entry);  // skipped, but the slave follows
  EXPECT_EQ(slaveName(), "name08");
  EXPECT_EQ(SkipDbf(d, 5), r4eof);
  EXPECT_EQ(slaveName(), "");

  // Moved behind the layer's back, the slave follows on request.
  ASSERT_EQ(d4go(d, recordOf("C005")), 0);
  // Still blank from the skip past the end: d4go moved the master alone.
  EXPECT_EQ(slaveName(), "");
  EXPECT_EQ(RefreshDbfRelation(d), 0);
  EXPECT_EQ(slaveName(), "name05");

  EXPECT_EQ(FreeDbfRelation(d), 0);
  EXPECT_EQ(d->pRelate, nullptr);
  EXPECT_EQ(RefreshDbfRelation(d), 0);
  EXPECT_EQ(GoTopDbf(d), 0);
  // The master now stands on C002, but the slave keeps the record from the last refresh.
  EXPECT_EQ(slaveName(), "name05");  // no longer follows
}

TEST_F(RelationTest, RelationSetUpIsIgnoredWithoutATableOrOnAnError) {
  EXPECT_EQ(AddDbfRelation(nullptr, "CUST", slave, d4tag(slave, "CUST")), nullptr);
  EXPECT_EQ(AddDbfRelation(d, "CUST", nullptr, nullptr), nullptr);
  error4set(&cb, e4read);
  EXPECT_EQ(AddDbfRelation(d, "CUST", slave, d4tag(slave, "CUST")), nullptr);
  EXPECT_EQ(d->pRelate, nullptr);
  error4set(&cb, 0);
  // With no relation on the table, refreshing and freeing do nothing and answer 0.
  EXPECT_EQ(RefreshDbfRelation(d), 0);
  EXPECT_EQ(FreeDbfRelation(d), 0);
}

TEST_F(RelationTest, RelationsAreFreedWithTheirTable) {
  ASSERT_NE(AddDbfRelation(d, "CUST", slave, d4tag(slave, "CUST")), nullptr);
  EXPECT_EQ(d4close(d), 0);
  // The table is closed, so the pointer must not be used again.
  d = nullptr;
  EXPECT_EQ(d4top(slave), 0);  // the slave stays usable
}

// The program's setters on a database object over the schema's tables.
class RelationSetterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
    static const FIELD4INFO fields[] = {
        {"CUSCOD", 'C', 10, 0, 0}, {"SHIPTO", 'C', 4, 0, 0}, {"SLMCOD", 'C', 10, 0, 0},
        {"STKCOD", 'C', 20, 0, 0}, {"ACCNUM", 'C', 15, 0, 0}, {"BNKACC", 'C', 2, 0, 0},
        {"SUPCOD", 'C', 10, 0, 0}, {"DOCNUM", 'C', 12, 0, 0}, {nullptr, 0, 0, 0, 0}};
    // One master carries the key fields of all the setters. It has no tags, so moves follow record
    // order and the bottom is the record appended last.
    master = d4create(&db.cb4, (dir.path() + "/MASTER.DBF").c_str(), fields, nullptr);
    ASSERT_NE(master, nullptr);
  }
  void TearDown() override {
    CloseFormDatabase(db);
  }

  // Fields not named stay blank, because the buffer is blanked before the values go in.
  void append(DATA4* t, const std::vector<std::pair<const char*, const char*>>& values) {
    d4blank(t);
    for (const auto& [field, value] : values) f4assign(d4field(t, field), value);
    ASSERT_EQ(d4append(t), 0);
  }

  // Declared before db and so destroyed after it.
  qvtest::SchemaTables dir;  // every schema table, the folders pointed at it
  CQVData db{};
  DATA4* master = nullptr;
};

// setter makes the relation under test, and use opens the slave table it expects.
struct SetterCase {
  const char* name;
  RELATE4* (*setter)(CQVData&, DATA4*);
  DATA4* (*use)(CQVData&);
  std::vector<std::pair<const char*, const char*>> slaveRecord;
  std::vector<std::pair<const char*, const char*>> masterRecord;
  const char* slaveField;  // read back from the slave
  const char* expected;
};

TEST_F(RelationSetterTest, EachSetterRelatesItsTableOnItsFirstTag) {
  const SetterCase cases[] = {
      {"ARMAS", RelateArmasByCuscod, UseARMAS, {{"CUSCOD", "C1"}}, {{"CUSCOD", "C1"}}, "CUSCOD", "C1"},
      {"ARBAL", RelateArbalByCuscod, UseARBAL, {{"CUSCOD", "C2"}}, {{"CUSCOD", "C2"}}, "CUSCOD", "C2"},
      {"ARSHIP", RelateArshipByShipto, UseARSHIP,
       {{"CUSCOD", "C3"}, {"SHIPTO", "S1"}}, {{"CUSCOD", "C3"}, {"SHIPTO", "S1"}}, "SHIPTO", "S1"},
      {"OESLM", RelateOeslmBySlmcod, UseOESLM, {{"SLMCOD", "M1"}}, {{"SLMCOD", "M1"}}, "SLMCOD", "M1"},
      {"STMAS", RelateStmasByStkcod, UseSTMAS, {{"STKCOD", "K1"}}, {{"STKCOD", "K1"}}, "STKCOD", "K1"},
      {"GLACC", RelateGlaccByAccnum, UseGLACC, {{"ACCNUM", "1100"}}, {{"ACCNUM", "1100"}}, "ACCNUM", "1100"},
      {"BKMAS", RelateBkmasByBnkacc, UseBKMAS, {{"BNKACC", "B1"}}, {{"BNKACC", "B1"}}, "BNKACC", "B1"},
      {"APMAS", RelateApmasBySupcod, UseAPMAS, {{"SUPCOD", "P1"}}, {{"SUPCOD", "P1"}}, "SUPCOD", "P1"},
      {"APBAL", RelateApbalBySupcod, UseAPBAL, {{"SUPCOD", "P2"}}, {{"SUPCOD", "P2"}}, "SUPCOD", "P2"},
      {"APTRN", RelateAptrnByDocnum, UseAPTRN, {{"DOCNUM", "D1"}}, {{"DOCNUM", "D1"}}, "DOCNUM", "D1"},
      {"ARTRN", RelateArtrnByDocnum, UseARTRN, {{"DOCNUM", "D2"}}, {{"DOCNUM", "D2"}}, "DOCNUM", "D2"},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The slave must be open already.
    EXPECT_EQ(c.setter(db, master), nullptr);
    DATA4* slave = c.use(db);
    ASSERT_NE(slave, nullptr);
    append(slave, c.slaveRecord);
    // The new record is the last one, so GoBottomDbf lands on it and refreshes the slave.
    append(master, c.masterRecord);
    ASSERT_NE(c.setter(db, master), nullptr);
    ASSERT_EQ(GoBottomDbf(master), 0);
    EXPECT_EQ(trimmed(f4str(d4field(slave, c.slaveField))), c.expected);
    // The other key fields stay blank, so this record matches no slave whichever setter is tested,
    // and the slave must turn blank.
    append(master, {{"CUSCOD", "none"}});
    ASSERT_EQ(GoBottomDbf(master), 0);
    EXPECT_EQ(trimmed(f4str(d4field(slave, c.slaveField))), "");
    // The next case uses the same master and must start without this relation.
    FreeDbfRelation(master);
  }
}

// Customer C1 has a ship-to 01 of its own, yet the default one must be found, since only the
// ship-to code comes from the master. The third record's code 03 has no default, so its address is
// blank.
TEST_F(RelationSetterTest, DefaultShipToComesFromTheTenAtSignsCustomer) {
  DATA4* ship = UseARSHIP(db);
  ASSERT_NE(ship, nullptr);
  append(ship, {{"CUSCOD", "@@@@@@@@@@"}, {"SHIPTO", "01"}, {"ADDR01", "default one"}});
  append(ship, {{"CUSCOD", "C1"}, {"SHIPTO", "01"}, {"ADDR01", "own one"}});
  append(ship, {{"CUSCOD", "@@@@@@@@@@"}, {"SHIPTO", "02"}, {"ADDR01", "default two"}});
  append(master, {{"CUSCOD", "C1"}, {"SHIPTO", "01"}});
  append(master, {{"CUSCOD", "C2"}, {"SHIPTO", "02"}});
  append(master, {{"CUSCOD", "C1"}, {"SHIPTO", "03"}});
  ASSERT_NE(RelateArshipDefault(db, master), nullptr);
  FIELD4* addr = d4field(ship, "ADDR01");
  const char* expected[] = {"default one", "default two", ""};
  int i = 0;
  for (int rc = GoTopDbf(master); rc == 0; rc = SkipDbf(master, 1), ++i) {
    SCOPED_TRACE(i);
    // Guards the index into expected if the loop runs too far. The check after the loop catches
    // one that ends early.
    ASSERT_LT(i, 3);
    EXPECT_EQ(trimmed(f4str(addr)), expected[i]);
  }
  EXPECT_EQ(i, 3);
}

TEST_F(RelationSetterTest, ItemsCarryTheirAccountSet) {
  EXPECT_EQ(RelateStmasToAccountSet(db), nullptr);  // STMAS not open
  DATA4* stmas = UseSTMAS(db);
  DATA4* isacc = UseISACC(db);
  ASSERT_NE(stmas, nullptr);
  ASSERT_NE(isacc, nullptr);
  // Two sets share the code A1 and differ only in SETTYP. The item must reach the S one, record 2,
  // so a relation on the code alone could not be told right from wrong without both.
  append(isacc, {{"SETTYP", "C"}, {"ACCCOD", "A1"}});
  append(isacc, {{"SETTYP", "S"}, {"ACCCOD", "A1"}});
  append(stmas, {{"STKCOD", "K1"}, {"ACCCOD", "A1"}});
  ASSERT_NE(RelateStmasToAccountSet(db), nullptr);
  ASSERT_EQ(GoTopDbf(stmas), 0);
  EXPECT_EQ(d4recNo(isacc), 2);
  EXPECT_EQ(trimmed(f4str(d4field(isacc, "SETTYP"))), "S");
}

}  // namespace
