// Indexes of tables: building, opening with the table, moving and seeking
// in tag order, and upkeep on every write.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include "support/engine_fixture.h"

namespace {

using qvtest::EngineTest;

// A null name ends the list, so a new field goes above that last entry. RATE is stored as a binary
// number while AMT is decimal text, which gives the tests both kinds of numeric key.
const FIELD4INFO kFields[] = {{"CODE", 'C', 6, 0, 0},   {"DOCDAT", 'D', 8, 0, 0}, {"AMT", 'N', 10, 2, 0},
                              {"RATE", 'B', 8, 2, 0},   {"FLAG", 'L', 1, 0, 0},   {nullptr, 0, 0, 0, 0}};

// Each entry gives name, key expression, filter, unique code and descending code, and a null name
// ends the list. The expected record lists in the tests follow from these definitions together
// with kRows, so a change here means working those lists out again.
const TAG4INFO kTags[] = {{"T1", "CODE", nullptr, 0, 0},
                          {"T2", "CODE+DTOS(DOCDAT)", nullptr, 0, 0},
                          {"T3", "AMT", ".NOT.DELETED()", 0, 0},
                          {"T4", "DOCDAT", nullptr, 0, 0},
                          {"T5", "CODE", nullptr, 0, r4descending},
                          {"T6", "CODE", "AMT>0", r4uniqueContinue, 0},
                          {"T7", "RATE", nullptr, 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

// The date is text as YYYYMMDD, or eight blanks for an empty date.
struct Row {
  const char* code;
  const char* date;
  double amt;
};

// Record numbers are positions in this list counted from 1. Codes A and B occur twice, and records
// 1 and 5 share both code and date, so even T2 has a tie that only the record number settles. The
// negative, zero and blank values test the low end of the key order.
const Row kRows[] = {{"B", "20240301", 5},   {"A", "20240115", -2}, {"C", "        ", 0},
                     {"A", "20231231", 7.5}, {"B", "20240301", 12}, {"D", "20250101", 3}};

class IndexTest : public EngineTest {
 protected:
  // The tags exist before the first row is added, so the entries come from upkeep in d4write and
  // not from a build over a filled table. Returns null if the table can't be created.
  DATA4* make() {
    DATA4* d = d4create(&cb, dir.file("IDX").c_str(), kFields, kTags);
    if (d == nullptr) return nullptr;
    for (const Row& r : kRows) append(d, r);
    return d;
  }
  // Record number 0 in d4write adds a new record. d4blank comes first so that FLAG, which is not
  // assigned here, doesn't carry over from the record before. A failed ASSERT leaves only this
  // helper, and the calling test runs on.
  void append(DATA4* d, const Row& r) {
    d4blank(d);
    f4assign(d4field(d, "CODE"), r.code);
    f4assign(d4field(d, "DOCDAT"), r.date);
    f4assignDouble(d4field(d, "AMT"), r.amt);
    // The sign is turned so that RATE runs against AMT: 12 becomes -3 and sorts first in T7, while
    // -2 becomes 0.5 and sorts last.
    f4assignDouble(d4field(d, "RATE"), -r.amt / 4);
    ASSERT_EQ(d4write(d, 0, 0), 0);
  }
  // Record numbers in the order of a tag.
  std::vector<long> walk(DATA4* d, const char* tag) {
    // The tag stays selected afterwards and the table is left where the backward walk ended, so a
    // caller that needs a certain record must go to it again.
    d4tagSelect(d, d4tag(d, tag));
    std::vector<long> recs;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) recs.push_back(d4recNo(d));
    std::vector<long> back;
    // Going back from the bottom and reversing the list must give the same order, which checks the
    // links between entries in both directions.
    for (int rc = d4bottom(d); rc == 0; rc = d4skip(d, -1)) back.push_back(d4recNo(d));
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(recs, back) << "backward walk of " << tag;
    return recs;
  }
};

TEST_F(IndexTest, TagsOrderRecordsByTheirKeys) {
  DATA4* d = make();
  ASSERT_NE(d, nullptr);
  // Equal keys stand in record number order: A gives 2, 4 and B gives 1, 5.
  EXPECT_EQ(walk(d, "T1"), (std::vector<long>{2, 4, 1, 5, 3, 6}));
  EXPECT_EQ(walk(d, "T2"), (std::vector<long>{4, 2, 1, 5, 3, 6}));
  EXPECT_EQ(walk(d, "T3"), (std::vector<long>{2, 3, 6, 1, 4, 5}));
  EXPECT_EQ(walk(d, "T4"), (std::vector<long>{3, 4, 2, 1, 5, 6}));  // blank date first
  // Exactly T1 reversed, ties included: 5 comes before 1 and 4 before 2.
  EXPECT_EQ(walk(d, "T5"), (std::vector<long>{6, 3, 5, 1, 4, 2}));
  EXPECT_EQ(walk(d, "T6"), (std::vector<long>{4, 1, 6}));  // first per key, AMT>0 only
  // The rates in this order are -3, -1.875, -1.25, -0.75, 0 and 0.5, so negative binary numbers
  // must sort below zero and by value.
  EXPECT_EQ(walk(d, "T7"), (std::vector<long>{5, 4, 1, 6, 3, 2}));
}

TEST_F(IndexTest, SeeksFindAfterOrEof) {
  DATA4* d = make();
  d4tagSelect(d, d4tag(d, "T2"));
  // A T2 key is six characters of code and eight of date, and a shorter key matches as a prefix.
  // "A" stops at record 4, the earlier of the two A dates. "AA" has no match and lands on the next
  // key, B in record 1. "E" lies past the last key, which leaves the record number at 7, one more
  // than the six records.
  struct Case {
    const char* key;
    int rc;
    long rec;
  } cases[] = {{"A", 0, 4},          {"A     20240115", 0, 2}, {"AA", r4after, 1},
               {"B     2024", 0, 1}, {"E", r4eof, 7},          {"", 0, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(d4seek(d, c.key), c.rc) << c.key;
    EXPECT_EQ(d4recNo(d), c.rec) << c.key;
  }
  d4tagSelect(d, d4tag(d, "T3"));
  // T3 has a numeric key, so the text is turned into a number before the search. 4.0 is not there
  // and stops at the next higher amount, 5 in record 1.
  EXPECT_EQ(d4seek(d, "7.5"), 0);
  EXPECT_EQ(d4recNo(d), 4);
  EXPECT_EQ(d4seekDouble(d, 4.0), r4after);
  EXPECT_EQ(d4recNo(d), 1);
  d4tagSelect(d, d4tag(d, "T4"));
  EXPECT_EQ(d4seek(d, "20240301"), 0);
  EXPECT_EQ(d4recNo(d), 1);
  // Next matching entries one by one; the current record (B, record 1)
  // matches, so the first call already moves on.
  d4tagSelect(d, d4tag(d, "T1"));
  ASSERT_EQ(d4seekNextN(d, "B", 1), 0);
  EXPECT_EQ(d4recNo(d), 5);
  // Record 5 is the last B, so the step ends on the next entry, C in record 3, and says so with
  // r4after.
  EXPECT_EQ(d4seekNextN(d, "B", 1), r4after);
  EXPECT_EQ(d4recNo(d), 3);
}

TEST_F(IndexTest, WritesKeepEveryTagRight) {
  DATA4* d = make();
  ASSERT_EQ(d4go(d, 2), 0);
  f4assign(d4field(d, "CODE"), "Z");
  ASSERT_EQ(d4write(d, 2, 0), 0);
  // Record 2 had the first key in T1, and as Z it must leave that place and show up only at the
  // end.
  EXPECT_EQ(walk(d, "T1"), (std::vector<long>{4, 1, 5, 3, 6, 2}));
  ASSERT_EQ(d4go(d, 6), 0);
  ASSERT_EQ(d4delete(d), 0);
  EXPECT_EQ(walk(d, "T3"), (std::vector<long>{2, 3, 1, 4, 5}));  // deleted left out
  ASSERT_EQ(d4go(d, 6), 0);
  ASSERT_EQ(d4recall(d), 0);
  EXPECT_EQ(walk(d, "T3"), (std::vector<long>{2, 3, 6, 1, 4, 5}));
  append(d, {"0", "20200101", 1});
  EXPECT_EQ(walk(d, "T1").front(), 7);
  // The new record has amount 1 and the lowest code, so it passes the filter and leads. Record 2
  // stays out because its amount is still -2.
  EXPECT_EQ(walk(d, "T6"), (std::vector<long>{7, 4, 1, 6}));
  ASSERT_EQ(d4close(d), 0);

  // This must be set before d4open for the index to open with the table. kTags is not passed this
  // time, so the flags and expressions checked below come from the index file.
  cb.autoOpen = 1;
  d = d4open(&cb, dir.file("IDX").c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(walk(d, "T1"), (std::vector<long>{7, 4, 1, 5, 3, 6, 2}));
  EXPECT_EQ(t4unique(d4tag(d, "T6")), r4uniqueContinue);
  EXPECT_EQ(t4descending(d4tag(d, "T5")), r4descending);
  EXPECT_STREQ(t4exprSource(d4tag(d, "T2")), "CODE+DTOS(DOCDAT)");
  EXPECT_STREQ(t4filterSource(d4tag(d, "T6")), "AMT>0");
}

// Under r4unique a duplicate key fails the whole write, unlike r4uniqueContinue in T6, where the
// record is stored and just gets no entry. Both an append and a rewrite are tried.
TEST_F(IndexTest, UniqueRefusalLeavesNothingWritten) {
  const TAG4INFO tags[] = {{"U1", "CODE", nullptr, r4unique, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* d = d4create(&cb, dir.file("UNQ").c_str(), kFields, tags);
  ASSERT_NE(d, nullptr);
  append(d, {"A", "20240101", 1});
  d4blank(d);
  f4assign(d4field(d, "CODE"), "A");
  EXPECT_EQ(d4write(d, 0, 0), r4unique);
  EXPECT_EQ(d4recCount(d), 1);
  append(d, {"B", "20240101", 1});
  ASSERT_EQ(d4go(d, 2), 0);
  f4assign(d4field(d, "CODE"), "A");
  EXPECT_EQ(d4write(d, 2, 0), r4unique);
  // Going to the record again must bring back the stored text, not the refused "A" still in the
  // field.
  ASSERT_EQ(d4go(d, 2), 0);
  EXPECT_EQ(std::string(f4str(d4field(d, "CODE"))), "B     ");
}

TEST_F(IndexTest, SkipFromARecordOutsideTheTag) {
  DATA4* d = make();
  d4tagSelect(d, d4tag(d, "T6"));  // holds 4, 1, 6
  ASSERT_EQ(d4go(d, 5), 0);        // B with AMT 12: not in T6 (B kept once)
  // With no entry of its own, record 5 is placed by its key and number, (B, 5). That falls between
  // (B, 1) and (D, 6), so forward gives 6 and backward gives 1.
  EXPECT_EQ(d4skip(d, 1), 0);
  EXPECT_EQ(d4recNo(d), 6);
  ASSERT_EQ(d4go(d, 5), 0);
  EXPECT_EQ(d4skip(d, -1), 0);
  EXPECT_EQ(d4recNo(d), 1);
  ASSERT_EQ(d4go(d, 4), 0);
  EXPECT_EQ(d4skip(d, -1), r4bof);
  EXPECT_EQ(d4recNo(d), 4);
  EXPECT_TRUE(d4bof(d));
  // From the end of file, one step back must reach the last entry of the tag, not the last record
  // of the table.
  d4goEof(d);
  EXPECT_EQ(d4skip(d, -1), 0);
  EXPECT_EQ(d4recNo(d), 6);
}

TEST_F(IndexTest, RandomChangesMatchAFreshBuild) {
  DATA4* d = make();
  // The fixed seed makes each run repeat the same changes, so a failure can be reproduced.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    int op = static_cast<int>(rng() % 4);
    long count = d4recCount(d);
    char code[8];
    std::snprintf(code, sizeof code, "K%03u", static_cast<unsigned>(rng() % 300));
    // The table starts with six records, so the first four rounds append whatever op says.
    if (op == 0 || count < 10) {
      // The cast to int comes before the subtraction, since an unsigned remainder below 50 would
      // wrap round to a huge number.
      append(d, {code, "20240101", static_cast<double>(static_cast<int>(rng() % 100) - 50)});
    } else {
      ASSERT_EQ(d4go(d, 1 + static_cast<long>(rng() % count)), 0);
      if (op == 1) {
        f4assign(d4field(d, "CODE"), code);
        f4assignDouble(d4field(d, "AMT"), static_cast<double>(static_cast<int>(rng() % 100) - 50));
        ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
      } else if (op == 2) {
        // The record may be deleted already, just as the one recalled below may not be deleted;
        // both calls must still return 0.
        ASSERT_EQ(d4delete(d), 0);
      } else {
        ASSERT_EQ(d4recall(d), 0);
      }
    }
  }
  // A unique tag keeps whichever record came first, so only a rebuild
  // brings it back to the lowest record of each key: leave it out.
  std::map<std::string, std::vector<long>> before;
  for (const TAG4INFO* t = kTags; t->name; ++t)
    if (t->unique == 0) before[t->name] = walk(d, t->name);
  ASSERT_EQ(d4reindex(d), 0);
  for (auto& [name, recs] : before) EXPECT_EQ(walk(d, name.c_str()), recs) << name;
}

TEST_F(IndexTest, CloneSharesTheIndexButHasItsOwnPlace) {
  DATA4* d = make();
  DATA4* clone = d4openClone(d);
  ASSERT_NE(clone, nullptr);
  TAG4* t1 = d4tag(d, "T1");
  // Both handles give the same TAG4 pointer, so the place in the tag can't be kept per tag alone:
  // d stands at the top while the clone stands at the bottom.
  EXPECT_EQ(d4tag(clone, "T1"), t1);
  d4tagSelect(d, t1);
  d4tagSelect(clone, t1);
  ASSERT_EQ(d4top(d), 0);
  ASSERT_EQ(d4bottom(clone), 0);
  EXPECT_EQ(d4recNo(d), 2);
  EXPECT_EQ(d4recNo(clone), 6);
  f4assign(d4field(clone, "CODE"), "0");
  ASSERT_EQ(d4write(clone, 6, 0), 0);
  ASSERT_EQ(d4top(d), 0);
  EXPECT_EQ(d4recNo(d), 6);
  d4close(d);  // the clone keeps working on the shared index
  // Record 6 now has the key "0" and leads T1, so the next entry is the first A, record 2.
  ASSERT_EQ(d4skip(clone, 1), 0);
  EXPECT_EQ(d4recNo(clone), 2);
}

}  // namespace

namespace {

TEST_F(IndexTest, ATemporaryIndexElsewhereKeepsItsOwnNameAndLeavesTheTableAlone) {
  DATA4* d = make();
  qvtest::TempDir other;
  // STR makes the amount ten characters wide, so this tag sorts numbers as text, unlike T3.
  const TAG4INFO tmp[] = {{"TMP", "STR(AMT,10,2)+CODE", ".NOT.DELETED()", 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  std::string path = other.file("TMPCDX.TMP");
  INDEX4* index = i4create(d, path.c_str(), tmp);
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(std::filesystem::exists(path));
  TAG4* tag = d4tag(d, "TMP");
  ASSERT_NE(tag, nullptr);
  // Byte order of the texts: a blank sorts before '-', so "     -2.00"
  // follows "      7.50".
  EXPECT_EQ(walk(d, "TMP"), (std::vector<long>{3, 6, 1, 4, 2, 5}));
  // The tag can be asked without moving the table.
  ASSERT_EQ(d4go(d, 3), 0);
  // The length 10 covers just the amount part of the key, so the code after it is not compared.
  EXPECT_EQ(tfile4seek(tag, "      7.50", 10), 0);
  EXPECT_EQ(tfile4recNo(tag), 4);
  EXPECT_EQ(tfile4seek(tag, "      8", 7), r4after);
  EXPECT_EQ(tfile4recNo(tag), 2);
  EXPECT_EQ(d4recNo(d), 3);  // tfile4seek leaves the table where it was
  // Every entry of a key prefix, in tag order, the table still unmoved.
  const struct {
    const char* prefix;
    std::vector<long> recs;
  } prefixes[] = {{"     ", {3, 6, 1, 4, 2, 5}}, {"      ", {3, 6, 1, 4}}, {"      7", {4}}, {"      8", {}}};
  for (const auto& p : prefixes) {
    SCOPED_TRACE(std::string("'") + p.prefix + "'");
    const int len = static_cast<int>(std::strlen(p.prefix));
    long found[8] = {};
    // The result is the full number of matches, even when the array is smaller, as the call with
    // room for one shows. A caller must compare it with the room given before reading the array.
    ASSERT_EQ(tfile4recNos(tag, p.prefix, len, found, 8), static_cast<long>(p.recs.size()));
    EXPECT_EQ(std::vector<long>(found, found + p.recs.size()), p.recs);
    // Without room: how many there are, the first ones given.
    long first = 0;
    EXPECT_EQ(tfile4recNos(tag, p.prefix, len, &first, 1), static_cast<long>(p.recs.size()));
    if (!p.recs.empty()) EXPECT_EQ(first, p.recs[0]);
  }
  EXPECT_EQ(d4recNo(d), 3);
  ASSERT_EQ(i4close(index), 0);
  EXPECT_EQ(d4tag(d, "TMP"), nullptr);
  // The failed lookup above set this error code. error4set returns it and puts 0 in its place, so
  // the steps that follow start without an error.
  EXPECT_EQ(error4set(&cb, 0), e4tagName);
  // The table's own production index is unchanged and still opens with it.
  d4close(d);
  cb.autoOpen = 1;
  d = d4open(&cb, dir.file("IDX").c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d4tag(d, "T1"), nullptr);
  // With this off, a missing tag is just a null result and raises no error.
  cb.errTagName = 0;
  EXPECT_EQ(d4tag(d, "TMP"), nullptr);
}

}  // namespace

namespace {

// One list is shared by the callback and the test. It outlives each test, so it has to be cleared
// before use, and its address also serves as the window value that the callback checks.
std::vector<std::pair<unsigned, std::string>>& progressSeen() {
  static std::vector<std::pair<unsigned, std::string>> seen;
  return seen;
}

// For message 2048 the data is a pointer to the tag name, which is copied at once; for the others
// it is a plain number.
void recordProgress(void* window, unsigned message, intptr_t data) {
  EXPECT_EQ(window, &progressSeen());
  std::string value = message == 2048 ? std::string(reinterpret_cast<const char*>(data)) : std::to_string(data);
  progressSeen().push_back({message, value});
}

// A tag of numbers or dates small enough for one leaf: whole amounts leave
// keys with long runs of zero bytes, in order only with the zero pad, which
// the index file does not record. Built and opened again, it is used.
TEST_F(IndexTest, AOneLeafTagOfWholeNumbersBuildsAndOpens) {
  const TAG4INFO tags[] = {{"AMT", "AMT", nullptr, 0, 0}, {"DOCDAT", "DOCDAT", nullptr, 0, 0},
                           {nullptr, nullptr, nullptr, 0, 0}};
  const std::string table = dir.file("WHOLE.DBF");
  // The table is made without tags and filled first, so i4create has to build from existing
  // records.
  DATA4* d = d4create(&cb, table.c_str(), kFields, nullptr);
  ASSERT_NE(d, nullptr);
  const int amounts[] = {7, 2, 10, 1, 4, 3, 9, 5, 8, 6};
  for (int a : amounts) append(d, Row{"A", a % 2 ? "20240101" : "20240102", static_cast<double>(a)});
  ASSERT_NE(i4create(d, nullptr, tags), nullptr) << qvtest::reportedErrors().back();
  ASSERT_EQ(d4close(d), 0);

  cb.autoOpen = 1;
  d = d4open(&cb, table.c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d4index(d, nullptr), nullptr) << qvtest::reportedErrors().back();
  std::vector<long> byAmount;
  // The record number of an amount is its position in the list plus one: 3 is at position 5, so
  // record 6.
  for (int a = 1; a <= 10; ++a)
    byAmount.push_back(std::find(std::begin(amounts), std::end(amounts), a) - std::begin(amounts) + 1);
  EXPECT_EQ(walk(d, "AMT"), byAmount);
  d4tagSelect(d, d4tag(d, "AMT"));
  ASSERT_EQ(d4seekDouble(d, 3), 0);
  EXPECT_EQ(d4recNo(d), 6);
  EXPECT_EQ(walk(d, "DOCDAT").size(), 10u);
  ASSERT_EQ(d4close(d), 0);
  // The streamed front() is evaluated only when the check fails, so the list is never empty there.
  EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
}

TEST_F(IndexTest, BuildingATagReportsItsProgress) {
  DATA4* d = d4create(&cb, dir.file("PROG").c_str(), kFields, nullptr);
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 600; ++i) append(d, {"X", "20240101", static_cast<double>(i)});
  progressSeen().clear();
  SetReindexProgressSink(recordProgress);
  SetReindexProgressWindow(&progressSeen());
  const TAG4INFO tags[] = {{"P1", "CODE", nullptr, 0, 0}, {"P2", "AMT", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  ASSERT_NE(i4create(d, nullptr, tags), nullptr);
  SetReindexProgressWindow(nullptr);
  // With 600 records each tag reports at 256 and 512, then ends with 601, one more than the record
  // count. The tags are built one after the other, so their messages don't mix.
  std::vector<std::pair<unsigned, std::string>> expected;
  for (const char* tag : {"P1", "P2"}) {
    expected.push_back({2048, tag});
    expected.push_back({2049, "256"});
    expected.push_back({2049, "512"});
    expected.push_back({2050, "601"});
  }
  EXPECT_EQ(progressSeen(), expected);
  // Without a window nothing is sent.
  progressSeen().clear();
  ASSERT_EQ(d4reindex(d), 0);
  EXPECT_TRUE(progressSeen().empty());
  // The sink stays set beyond this test unless it is taken out here.
  SetReindexProgressSink(nullptr);
}

}  // namespace
