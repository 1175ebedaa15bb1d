// CDX trees built in bulk and maintained entry by entry, checked against an
// ordered model: walks both ways, counts, seeks, unique rules, cursors that
// outlive changes, reuse of freed pages, headers, locks and the counter.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/cdx/cdx.h"
#include "engine/cdx/node.h"
#include "engine/xbase.h"
#include "helpers/cdx_testutil.h"

using namespace xb::cdx;
using cdxtest::Config;
using cdxtest::makeKey;
using cdxtest::Model;
using cdxtest::Pair;

namespace {

// Changes the index's LINES tag through a process of its own (change
// answers 0 when it went through).
template <typename Change>
void InAnotherProcess(const std::string& path, Change change) {
  const pid_t child = fork();
  if (child == 0) {
    CdxFile other;
    int code = other.open(path, false) != 0 ? 1 : change(*other.tag("LINES"));
    other.close();
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
}

const Config kConfigs[] = {
    {"Character", 12, KeyKind::Character, 0, false, 0},
    {"Binary", 8, KeyKind::Binary, 0, false, 1},
    {"CharacterDescending", 12, KeyKind::Character, 0, true, 0},
    {"BinaryDescending", 8, KeyKind::Binary, 0, true, 1},
    {"UniqueSkip", 12, KeyKind::Character, r4uniqueContinue, false, 0},
    {"UniqueRefuseDescending", 8, KeyKind::Binary, r4unique, true, 4},
    {"LongKeys", 240, KeyKind::Character, 0, false, 2},
    {"OneByteKeys", 1, KeyKind::Character, 0, false, 3},
};

TagSpec specOf(const Config& c, const char* name = "T") {
  TagSpec s;
  s.name = name;
  s.keyExpr = "KEYEXPR";
  s.keyLen = c.keyLen;
  s.kind = c.kind;
  s.unique = c.unique;
  s.descending = c.descending;
  return s;
}

// Everything one can read from the tag agrees with the model.
void expectMatches(Tag& tag, const Model& m, std::mt19937& rng, const Config& c) {
  std::vector<Pair> want = m.stored();
  int rc = 0;
  std::vector<Pair> got = cdxtest::walk(tag, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_TRUE(got == want);
  got = cdxtest::walkBack(tag, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_TRUE(got == want);
  EXPECT_EQ(tag.count(), static_cast<long>(want.size()));
  // Seeks over whole keys, prefixes and keys not present.
  for (int probe = 0; probe < 200; ++probe) {
    std::string k = m.full(makeKey(c, rng));
    if (probe % 3 == 1 && !want.empty()) k = want[rng() % want.size()].first;
    k.resize(rng() % (k.size() + 1));
    bool found = false;
    size_t at = m.seekIndex(want, k, &found);
    Cursor cur;
    int r = tag.seek(k, cur);
    if (at == want.size()) {
      ASSERT_EQ(r, r4eof) << "probe " << probe;
      ASSERT_TRUE(cur.eof());
      continue;
    }
    ASSERT_EQ(r, found ? r4success : r4after) << "probe " << probe;
    ASSERT_EQ(std::string(cur.key()), want[at].first);
    ASSERT_EQ(cur.recno(), want[at].second);
  }
}

class CdxModelTest : public ::testing::TestWithParam<Config> {};

TEST_P(CdxModelTest, BulkBuildThenChangesMatchModel) {
  const Config& c = GetParam();
  std::mt19937 rng(1234);
  cdxtest::TempDir dir;
  Model m(c.keyLen, c.kind, c.unique, c.descending);
  const uint32_t initial = 20000;
  KeyList keys(c.keyLen, c.kind);
  for (uint32_t r = 1; r <= initial; ++r) {
    std::string k = makeKey(c, rng);
    keys.add(k, r);
    // Bulk build keeps the lowest record number of a key: ascending order.
    m.insert(k, r);
  }
  CdxFile f;
  ASSERT_EQ(f.create(dir.file("t.cdx"), {{specOf(c), &keys}}), 0);
  Tag* tag = f.tag("t");
  ASSERT_NE(tag, nullptr);
  expectMatches(*tag, m, rng, c);
  EXPECT_GE(cdxtest::RawFile(dir.file("t.cdx")).depth(1024), 3);

  uint32_t nextRecno = initial + 1;
  for (int batch = 0; batch < 6; ++batch) {
    for (int i = 0; i < 3000; ++i) {
      std::string k = makeKey(c, rng);
      uint32_t r = (i % 4 == 0) ? 1 + rng() % nextRecno : nextRecno++;
      ASSERT_EQ(tag->insert(k, r), m.insert(k, r)) << "batch " << batch << " insert " << i;
    }
    std::vector<Pair> all(m.pairs.begin(), m.pairs.end());
    for (int i = 0; i < 2500 && !all.empty(); ++i) {
      if (i % 50 == 0) {  // not in the tag
        ASSERT_EQ(tag->remove(makeKey(c, rng), nextRecno + 7), r4entry);
        continue;
      }
      const Pair& p = all[rng() % all.size()];
      ASSERT_EQ(tag->remove(p.first, p.second), m.remove(p.first, p.second));
    }
    expectMatches(*tag, m, rng, c);
  }
  // Down to almost nothing, so leaves and interior nodes empty and are freed.
  std::vector<Pair> all(m.pairs.begin(), m.pairs.end());
  std::shuffle(all.begin(), all.end(), rng);
  for (size_t i = 0; i + 10 < all.size(); ++i) {
    ASSERT_EQ(tag->remove(all[i].first, all[i].second), r4success);
    m.remove(all[i].first, all[i].second);
  }
  expectMatches(*tag, m, rng, c);
  f.close();
  ASSERT_EQ(f.open(dir.file("t.cdx"), false), 0);
  tag = f.tag("T");
  ASSERT_NE(tag, nullptr);
  tag->setKeyKind(c.kind);
  expectMatches(*tag, m, rng, c);
}

// Under a held lock inserts wait in a queue and go into the tree sorted.
// Reads in between must see them, and keys coming in order (as appended
// dates or numbers do) must not make the tree deeper than a build would.
TEST_P(CdxModelTest, InsertsUnderTheLockAreSeenAtOnceAndKeepTheTreeShallow) {
  const Config& c = GetParam();
  std::mt19937 rng(4321);
  cdxtest::TempDir dir;
  Model m(c.keyLen, c.kind, c.unique, c.descending);
  KeyList keys(c.keyLen, c.kind);
  uint32_t next = 1;
  for (; next <= 20000; ++next) {
    std::string k = makeKey(c, rng);
    keys.add(k, next);
    m.insert(k, next);
  }
  CdxFile f;
  ASSERT_EQ(f.create(dir.file("t.cdx"), {{specOf(c), &keys}}), 0);
  Tag* tag = f.tag("T");
  ASSERT_NE(tag, nullptr);
  std::vector<std::string> ordered;
  for (int i = 0; i < 3000; ++i) ordered.push_back(makeKey(c, rng));
  std::sort(ordered.begin(), ordered.end());
  if (c.descending) std::reverse(ordered.begin(), ordered.end());
  ASSERT_EQ(f.lock(), 0);
  for (int i = 0; i < 6000; ++i) {
    std::string k = i < 3000 ? makeKey(c, rng) : ordered[static_cast<size_t>(i - 3000)];
    uint32_t r = next++;
    ASSERT_EQ(tag->insert(k, r), m.insert(k, r)) << "insert " << i;
    if (i % 500 == 499 && m.pairs.count({m.full(k), r})) {
      Cursor cur;
      ASSERT_EQ(tag->find(k, r, cur), r4success) << "insert " << i;
      ASSERT_EQ(cur.recno(), r);
    }
    if (i % 700 == 0) {
      std::vector<Pair> all(m.pairs.begin(), m.pairs.end());
      const Pair p = all[rng() % all.size()];
      ASSERT_EQ(tag->remove(p.first, p.second), m.remove(p.first, p.second));
    }
  }
  ASSERT_EQ(f.unlock(), 0);
  expectMatches(*tag, m, rng, c);
  // The same pairs built in bulk.
  KeyList again(c.keyLen, c.kind);
  for (const Pair& p : m.pairs) again.add(p.first, p.second);
  CdxFile fresh;
  ASSERT_EQ(fresh.create(dir.file("fresh.cdx"), {{specOf(c), &again}}), 0);
  fresh.close();
  f.close();
  // Splits grow it by a level now and then; a tree of two-entry nodes
  // grew one per few leaves until reads took it for a loop.
  EXPECT_LE(cdxtest::RawFile(dir.file("t.cdx")).depth(1024),
            2 * cdxtest::RawFile(dir.file("fresh.cdx")).depth(1024));
}

TEST_P(CdxModelTest, InsertsIntoEmptyTagMatchModel) {
  const Config& c = GetParam();
  std::mt19937 rng(99);
  cdxtest::TempDir dir;
  Model m(c.keyLen, c.kind, c.unique, c.descending);
  CdxFile f;
  ASSERT_EQ(f.create(dir.file("t.cdx"), {{specOf(c), nullptr}}), 0);
  Tag* tag = f.tag("T");
  ASSERT_NE(tag, nullptr);
  for (uint32_t r = 1; r <= 15000; ++r) {
    std::string k = makeKey(c, rng);
    ASSERT_EQ(tag->insert(k, r), m.insert(k, r));
    if (r % 5000 == 0) expectMatches(*tag, m, rng, c);
  }
  EXPECT_GE(cdxtest::RawFile(dir.file("t.cdx")).depth(1024), 3);
}

INSTANTIATE_TEST_SUITE_P(Cdx, CdxModelTest, ::testing::ValuesIn(kConfigs),
                         [](const auto& info) { return std::string(info.param.name); });

// A small tag of known content for the positioning cases.
struct SmallTag {
  cdxtest::TempDir dir;
  CdxFile file;
  Tag* asc = nullptr;
  Tag* desc = nullptr;
  SmallTag() {
    KeyList keys(4, KeyKind::Character);
    const char* k[] = {"AB", "ABC", "ABD", "B", "BA", "AB"};
    for (uint32_t i = 0; i < 6; ++i) keys.add(k[i], i + 1);
    TagSpec a{"ASC", "K", "", 4, KeyKind::Character, 0, false};
    TagSpec d{"DESC", "K", "", 4, KeyKind::Character, 0, true};
    EXPECT_EQ(file.create(dir.file("s.cdx"), {{a, &keys}, {d, &keys}}), 0);
    asc = file.tag("ASC");
    desc = file.tag("DESC");
  }
};

TEST(CdxSeek, FoundAfterEofOverPartialKeys) {
  SmallTag t;
  ASSERT_TRUE(t.asc && t.desc);
  struct Case {
    bool descending;
    std::string key;
    int rc;
    std::string onKey;
    uint32_t onRecno;
  } cases[] = {
      {false, "AB", r4success, "AB  ", 1},  // equal keys: lowest record first
      {false, "AB  ", r4success, "AB  ", 1},
      {false, "A", r4success, "AB  ", 1},  // partial key
      {false, "ABC", r4success, "ABC ", 2},
      {false, "ABE", r4after, "B   ", 4},
      {false, "AA", r4after, "AB  ", 1},
      {false, "", r4success, "AB  ", 1},
      {false, "C", r4eof, "", 0},
      {false, "BA  extra", r4success, "BA  ", 5},  // cut to the key length
      {true, "AB", r4success, "ABD ", 3},          // reversed order: ABD, ABC, AB(6), AB(1)
      {true, "AB  ", r4success, "AB  ", 6},
      {true, "ABE", r4after, "ABD ", 3},
      {true, "C", r4after, "BA  ", 5},
      {true, "A", r4success, "ABD ", 3},
      {true, "0", r4eof, "", 0},
  };
  for (const Case& c : cases) {
    Tag* tag = c.descending ? t.desc : t.asc;
    Cursor cur;
    EXPECT_EQ(tag->seek(c.key, cur), c.rc) << c.key << (c.descending ? " desc" : "");
    if (c.rc == r4eof) {
      EXPECT_TRUE(cur.eof());
    } else {
      EXPECT_EQ(std::string(cur.key()), c.onKey) << c.key;
      EXPECT_EQ(cur.recno(), c.onRecno) << c.key;
    }
  }
}

TEST(CdxSeek, FindPairAndStepsAtTheEnds) {
  SmallTag t;
  ASSERT_TRUE(t.asc);
  Tag& tag = *t.asc;  // AB 1, AB 6, ABC 2, ABD 3, B 4, BA 5
  Cursor c;
  EXPECT_EQ(tag.find("AB", 6, c), r4success);
  EXPECT_EQ(c.recno(), 6u);
  EXPECT_EQ(tag.find("AB", 4, c), r4after);
  EXPECT_EQ(c.recno(), 6u);
  EXPECT_EQ(tag.find("BA", 9, c), r4eof);
  // Before the first entry: r4bof, still on the first.
  ASSERT_EQ(tag.first(c), 0);
  EXPECT_EQ(tag.prev(c), r4bof);
  EXPECT_EQ(c.recno(), 1u);
  EXPECT_EQ(tag.next(c), 0);
  EXPECT_EQ(c.recno(), 6u);
  // Past the last: eof; next stays at eof; prev from eof is the last.
  ASSERT_EQ(tag.last(c), 0);
  EXPECT_EQ(tag.next(c), r4eof);
  EXPECT_TRUE(c.eof());
  EXPECT_EQ(tag.next(c), r4eof);
  EXPECT_EQ(tag.prev(c), 0);
  EXPECT_EQ(c.recno(), 5u);
}

TEST(CdxSeek, EmptyTag) {
  cdxtest::TempDir dir;
  CdxFile f;
  ASSERT_EQ(
      f.create(dir.file("e.cdx"), {{{"E", "K", "", 6, KeyKind::Character, 0, false}, nullptr}}), 0);
  Tag& tag = *f.tag("E");
  Cursor c;
  EXPECT_EQ(tag.first(c), r4eof);
  EXPECT_EQ(tag.last(c), r4eof);
  EXPECT_EQ(tag.seek("A", c), r4eof);
  EXPECT_EQ(tag.prev(c), r4bof);
  EXPECT_EQ(tag.count(), 0);
  EXPECT_EQ(tag.remove("A", 1), r4entry);
}

TEST(CdxCursor, KeepsItsPlaceAcrossChanges) {
  SmallTag t;
  ASSERT_TRUE(t.asc);
  Tag& tag = *t.asc;  // AB 1, AB 6, ABC 2, ABD 3, B 4, BA 5
  Cursor c;
  ASSERT_EQ(tag.find("ABC", 2, c), 0);
  // Its own entry removed: next is the entry that followed it.
  ASSERT_EQ(tag.remove("ABC", 2), 0);
  ASSERT_EQ(tag.next(c), 0);
  EXPECT_EQ(c.recno(), 3u);
  // An entry added just before it: prev finds the new one.
  ASSERT_EQ(tag.insert("ABC", 7), 0);
  ASSERT_EQ(tag.prev(c), 0);
  EXPECT_EQ(std::string(c.key()), "ABC ");
  EXPECT_EQ(c.recno(), 7u);
  // Removed and moving backward: the entry before where it was.
  ASSERT_EQ(tag.remove("ABC", 7), 0);
  ASSERT_EQ(tag.prev(c), 0);
  EXPECT_EQ(c.recno(), 6u);
}

TEST(CdxUnique, CodesDecideWhatADuplicateDoes) {
  for (int code : {r4unique, r4uniqueContinue}) {
    cdxtest::TempDir dir;
    KeyList keys(3, KeyKind::Character);
    keys.add("X", 9);
    keys.add("X", 4);
    keys.add("Y", 2);
    CdxFile f;
    ASSERT_EQ(
        f.create(dir.file("u.cdx"), {{{"U", "K", "", 3, KeyKind::Character, code, false}, &keys}}),
        0);
    Tag& tag = *f.tag("U");
    Cursor c;
    ASSERT_EQ(tag.seek("X", c), 0);
    EXPECT_EQ(c.recno(), 4u) << "bulk build keeps the lowest record";
    EXPECT_EQ(tag.count(), 2);
    EXPECT_EQ(tag.insert("X", 1), code);
    EXPECT_EQ(tag.insert("X", 4), r4success) << "the same pair again";
    EXPECT_EQ(tag.count(), 2);
    ASSERT_EQ(tag.remove("X", 4), 0);
    EXPECT_EQ(tag.insert("X", 1), r4success);
    ASSERT_EQ(tag.seek("X", c), 0);
    EXPECT_EQ(c.recno(), 1u);
    // Files say only "unique"; reopened, the code is 25 until set.
    f.close();
    ASSERT_EQ(f.open(dir.file("u.cdx"), false), 0);
    EXPECT_EQ(f.tag("U")->spec().unique, r4uniqueContinue);
    f.tag("U")->setUniqueCode(r4unique);
    EXPECT_EQ(f.tag("U")->insert("Y", 3), r4unique);
  }
}

TEST(CdxSpace, FreedPagesAreReused) {
  cdxtest::TempDir dir;
  std::string path = dir.file("f.cdx");
  CdxFile f;
  ASSERT_EQ(f.create(path, {{{"F", "K", "", 10, KeyKind::Character, 0, false}, nullptr}}), 0);
  Tag& tag = *f.tag("F");
  auto key = [](uint32_t i) { return "K" + std::to_string(i * 7919 % 20000); };
  for (uint32_t i = 1; i <= 20000; ++i) ASSERT_EQ(tag.insert(key(i), i), 0);
  for (uint32_t i = 1; i <= 20000; ++i) ASSERT_EQ(tag.remove(key(i), i), 0);
  EXPECT_EQ(tag.count(), 0);
  cdxtest::RawFile empty(path);
  EXPECT_EQ(empty.depth(1024), 1);
  for (uint32_t i = 1; i <= 20000; ++i) ASSERT_EQ(tag.insert(key(i), i), 0);
  EXPECT_EQ(cdxtest::RawFile(path).bytes.size(), empty.bytes.size());
  // Rebuilding reuses the old tree's pages.
  KeyList keys(10, KeyKind::Character);
  for (uint32_t i = 1; i <= 20000; ++i) keys.add(key(i), i);
  ASSERT_EQ(tag.rebuild(keys), 0);
  ASSERT_EQ(tag.rebuild(keys), 0);
  EXPECT_LE(cdxtest::RawFile(path).bytes.size(), empty.bytes.size());
  Model m(10, KeyKind::Character, 0, false);
  for (uint32_t i = 1; i <= 20000; ++i) m.insert(key(i), i);
  int rc = 0;
  EXPECT_TRUE(cdxtest::walk(tag, &rc) == m.stored());
  EXPECT_EQ(rc, 0);
}

TEST(CdxFileTest, HeadersReadBackInCreationOrder) {
  cdxtest::TempDir dir;
  std::string path = dir.file("h.cdx");
  KeyList numbers(8, KeyKind::Binary);
  numbers.add(cdxtest::numberKey(-1.5), 1);
  std::vector<TagBuild> tags = {
      {{"zed", "UPPER(NAME)", "", 20, KeyKind::Character, 0, false}, nullptr},
      {{"ALPHA", "AMT", "AMT>0", 8, KeyKind::Binary, r4unique, true}, &numbers},
      {{"Mid", "DTOS(DT)+CODE", ".NOT.DELETED()", 14, KeyKind::Character, 0, false}, nullptr},
  };
  {
    CdxFile f;
    ASSERT_EQ(f.create(path, tags), 0);
  }
  CdxFile f;
  ASSERT_EQ(f.open(path, true), 0);
  ASSERT_EQ(f.tags().size(), 3u);
  const char* order[] = {"ZED", "ALPHA", "MID"};
  for (size_t i = 0; i < 3; ++i) {
    const TagSpec& s = f.tags()[i]->spec();
    EXPECT_EQ(s.name, order[i]);
    EXPECT_EQ(s.keyExpr, tags[i].spec.keyExpr);
    EXPECT_EQ(s.forExpr, tags[i].spec.forExpr);
    EXPECT_EQ(s.keyLen, tags[i].spec.keyLen);
    EXPECT_EQ(s.descending, tags[i].spec.descending);
    EXPECT_EQ(s.unique != 0, tags[i].spec.unique != 0);
  }
  EXPECT_EQ(f.tag("alpha"), f.tags()[1]);
  EXPECT_EQ(f.tag("NOPE"), nullptr);
  Tag& alpha = *f.tag("ALPHA");
  alpha.setKeyKind(KeyKind::Binary);
  Cursor c;
  ASSERT_EQ(alpha.first(c), 0);
  EXPECT_EQ(cdxtest::numberFromKey(std::string(c.key())), -1.5);
  EXPECT_EQ(alpha.insert(cdxtest::numberKey(2), 2), e4write) << "opened read-only";
}

TEST(CdxFileTest, CreateRefusesBadDefinitions) {
  cdxtest::TempDir dir;
  KeyList wrongLength(5, KeyKind::Character);
  KeyList zeroRecord(4, KeyKind::Character);
  zeroRecord.add("A", 0);
  struct Case {
    TagSpec spec;
    const KeyList* keys;
    int rc;
  } cases[] = {
      {{"TOOLONGNAME", "K", "", 4, KeyKind::Character, 0, false}, nullptr, e4tagName},
      {{"", "K", "", 4, KeyKind::Character, 0, false}, nullptr, e4tagName},
      {{"A B", "K", "", 4, KeyKind::Character, 0, false}, nullptr, e4tagName},
      {{"K0", "K", "", 0, KeyKind::Character, 0, false}, nullptr, e4parm},
      {{"K241", "K", "", 241, KeyKind::Character, 0, false}, nullptr, e4parm},
      {{"LIST", "K", "", 4, KeyKind::Character, 0, false}, &wrongLength, e4parm},
      {{"REC0", "K", "", 4, KeyKind::Character, 0, false}, &zeroRecord, e4parm},
      {{"EXPR", std::string(400, 'X'), std::string(200, 'Y'), 4, KeyKind::Character, 0, false},
       nullptr,
       e4parm},
  };
  for (const Case& c : cases) {
    CdxFile f;
    EXPECT_EQ(f.create(dir.file("b.cdx"), {{c.spec, c.keys}}), c.rc) << c.spec.name;
    EXPECT_FALSE(f.isOpen());
  }
  CdxFile f;
  TagSpec same{"SAME", "K", "", 4, KeyKind::Character, 0, false};
  TagSpec sameLower = same;
  sameLower.name = "same";
  EXPECT_EQ(f.create(dir.file("b.cdx"), {{same, nullptr}, {sameLower, nullptr}}), e4tagName);
}

TEST(CdxFileTest, ProgressReportsTagsAndEvery256thPair) {
  cdxtest::TempDir dir;
  KeyList keys(4, KeyKind::Character);
  for (uint32_t i = 1; i <= 600; ++i) keys.add(std::to_string(i), i);
  std::vector<std::tuple<ProgressEvent, std::string, long>> events;
  CdxFile f;
  ASSERT_EQ(f.create(dir.file("p.cdx"), {{{"P", "K", "", 4, KeyKind::Character, 0, false}, &keys}},
                     [&](ProgressEvent e, const std::string& tag, long n) {
                       events.emplace_back(e, tag, n);
                     }),
            0);
  std::vector<std::tuple<ProgressEvent, std::string, long>> want = {
      {ProgressEvent::TagStart, "P", 0},
      {ProgressEvent::Records, "P", 256},
      {ProgressEvent::Records, "P", 512},
      {ProgressEvent::TagDone, "P", 601},
  };
  EXPECT_EQ(events, want);
  events.clear();
  ASSERT_EQ(f.tag("P")->rebuild(keys, [&](ProgressEvent e, const std::string& tag,
                                          long n) { events.emplace_back(e, tag, n); }),
            0);
  EXPECT_EQ(events, want);
}

// Two handles on one file, as two processes would have.
TEST(CdxSharing, CounterLockAndCachedPages) {
  cdxtest::TempDir dir;
  std::string path = dir.file("s.cdx");
  KeyList keys(6, KeyKind::Character);
  for (uint32_t i = 1; i <= 3000; ++i) keys.add("K" + std::to_string(i), i);
  CdxFile writer, reader;
  ASSERT_EQ(writer.create(path, {{{"A", "K", "", 6, KeyKind::Character, 0, false}, &keys},
                                 {{"B", "K", "", 6, KeyKind::Character, 0, true}, &keys}}),
            0);
  ASSERT_EQ(reader.open(path, false), 0);
  Tag& readA = *reader.tag("A");
  Cursor c;
  ASSERT_EQ(readA.seek("K2999", c), 0);  // pages now cached by the reader
  uint32_t before = writer.changeCounter();

  // Several tags under one lock: one bump of the counter.
  ASSERT_EQ(writer.lock(), 0);
  EXPECT_EQ(reader.lock(1, 0), r4locked);
  for (uint32_t i = 3001; i <= 3400; ++i) {
    ASSERT_EQ(writer.tag("A")->insert("K" + std::to_string(i), i), 0);
    ASSERT_EQ(writer.tag("B")->insert("K" + std::to_string(i), i), 0);
  }
  ASSERT_EQ(writer.unlock(), 0);
  EXPECT_EQ(writer.changeCounter(), before + 1);
  EXPECT_EQ(cdxtest::RawFile(path).u32(8), before + 1);

  // The reader drops its stale pages and sees the new entries.
  EXPECT_EQ(readA.seek("K3399", c), 0);
  EXPECT_EQ(c.recno(), 3399u);
  EXPECT_EQ(readA.count(), 3400);
  ASSERT_EQ(reader.lock(1, 0), 0);
  EXPECT_EQ(reader.changeCounter(), before + 1);
  EXPECT_EQ(reader.unlock(), 0);
  EXPECT_EQ(reader.changeCounter(), before + 1) << "no change, no bump";

  // A cursor of the reader moves on correctly after the writer's changes.
  ASSERT_EQ(readA.seek("K3000", c), 0);
  ASSERT_EQ(writer.tag("A")->remove("K3001", 3001), 0);
  ASSERT_EQ(readA.next(c), 0);
  EXPECT_EQ(std::string(c.key()), "K3002 ");
}

}  // namespace

// A removal from a leaf (its last entry too) patches its page in place; the
// page must come out as the bytes a full encode of the leaf without that
// entry writes, for keys sharing prefixes, ending in pad bytes, all pad, in
// both orders.
// Where the entry widths would change (the removed entry held the only
// record number needing the widest field) the page is left for a full
// encode.
namespace {

// Leaves whose pages are patched in place, in stored order.
struct LeafCase {
  const char* name;
  KeyFormat format;
  std::vector<std::string> keys;
  std::vector<uint32_t> recnos;
  int widthChangesAt;  // the entry whose record number alone needs the widest field, or -1
};

std::vector<LeafCase> patchedLeafCases() {
  const std::string z("\0", 1);
  return {
      {"character", {10, 0x20, false},
       {"", "A", "AB", "ABC", "ABC", "ABCD", "ABCDEFGHIJ", "ABD", "B", "B  X"},
       {7, 3, 12, 5, 9, 1, 2, 4, 8, 6}, -1},
      {"binary", {8, 0x00, false},
       {z + z, "\x01" + z, "\x01\x02", "\x01\x02\x03", "\x80" + z + z + "\x01", "\x80\x01", "\xff"},
       {1, 2, 3, 4, 5, 6, 7}, -1},
      {"descending", {10, 0x20, true},
       {"ZZ", "ZY", "Z", "M  N", "M", "ABC", "AB", "A", ""},
       {9, 8, 7, 6, 5, 4, 3, 2, 1}, -1},
      {"wide record number", {6, 0x20, false},
       {"K1", "K2", "K3", "K4"},
       {3, 70000, 2, 1}, 1},
  };
}

Node leafOf(const LeafCase& c) {
  Node full;
  full.leaf = true;
  full.keyLen = c.format.keyLen;
  for (size_t i = 0; i < c.keys.size(); ++i) {
    std::string k = c.keys[i];
    k.resize(static_cast<size_t>(c.format.keyLen), static_cast<char>(c.format.pad));
    full.insert(full.count(), reinterpret_cast<const uint8_t*>(k.data()), c.recnos[i], 0);
  }
  return full;
}

}  // namespace

TEST(CdxLeafRemoval, PatchedPageIsWhatAFullEncodeWrites) {
  for (const LeafCase& c : patchedLeafCases()) {
    SCOPED_TRACE(c.name);
    Node full = leafOf(c);
    for (int i = 1; i < full.count(); ++i)
      ASSERT_LT(comparePair(c.format, full.key(i - 1), full.recnos[i - 1], full.key(i), full.recnos[i]), 0);
    uint8_t page[kPageSize];
    ASSERT_TRUE(encodeNode(c.format, full, page));
    // The leaf as built, and as the cache holds it: decoded from its page.
    Node cached;
    ASSERT_EQ(decodeNode(c.format, page, kHeaderSize, kHeaderSize + kPageSize, cached), 0);
    for (int at = 0; at < full.count(); ++at) {
      for (const Node* leaf : {&full, &cached}) {
        SCOPED_TRACE(testing::Message() << at << (leaf == &cached ? " decoded" : " built"));
        uint8_t patched[kPageSize];
        std::memcpy(patched, page, kPageSize);
        // A decoded leaf knows where its entries start; a built one has them
        // found from the infos.
        std::vector<uint16_t> tops = leaf->tops;
        ASSERT_EQ(tops.size(), leaf == &cached ? cached.recnos.size() : 0u);
        const bool done = removeFromLeafPage(c.format, *leaf, at, patched, &tops);
        if (at == c.widthChangesAt) {
          EXPECT_FALSE(done);
          EXPECT_EQ(std::memcmp(patched, page, kPageSize), 0) << "left as it was";
          EXPECT_EQ(tops, leaf->tops);
          continue;
        }
        ASSERT_TRUE(done);
        Node less = full;
        less.erase(at);
        uint8_t encoded[kPageSize];
        ASSERT_TRUE(encodeNode(c.format, less, encoded));
        EXPECT_EQ(std::vector<uint8_t>(patched, patched + kPageSize),
                  std::vector<uint8_t>(encoded, encoded + kPageSize));
        Node back;
        ASSERT_EQ(decodeNode(c.format, patched, kHeaderSize, kHeaderSize + kPageSize, back), 0);
        EXPECT_EQ(back.keys, less.keys);
        EXPECT_EQ(back.recnos, less.recnos);
        if (leaf == &cached) {
          EXPECT_EQ(tops, back.tops) << "entry starts kept for the patched page";
        }
      }
    }
    // A leaf's only entry is never patched out: the emptied leaf is freed.
    Node one = full;
    while (one.count() > 1) one.erase(one.count() - 1);
    uint8_t only[kPageSize], untouched[kPageSize];
    ASSERT_TRUE(encodeNode(c.format, one, only));
    std::memcpy(untouched, only, kPageSize);
    EXPECT_FALSE(removeFromLeafPage(c.format, one, 0, only));
    EXPECT_EQ(std::memcmp(only, untouched, kPageSize), 0);
  }
}

// An insertion into a leaf patches its page the same way: each entry (the
// last too) put back into the leaf without it must give the bytes a full
// encode of the whole leaf writes. Where the widths would change (the
// entry needs a wider record number field) or the entry does not fit, the
// page is left for a full encode.
TEST(CdxLeafInsertion, PatchedPageIsWhatAFullEncodeWrites) {
  for (const LeafCase& c : patchedLeafCases()) {
    SCOPED_TRACE(c.name);
    const Node full = leafOf(c);
    uint8_t encoded[kPageSize];
    ASSERT_TRUE(encodeNode(c.format, full, encoded));
    for (int at = 0; at < full.count(); ++at) {
      SCOPED_TRACE(at);
      Node less = full;
      less.erase(at);
      uint8_t page[kPageSize];
      ASSERT_TRUE(encodeNode(c.format, less, page));
      // The leaf as built, and as the cache holds it: decoded from its page.
      Node cached;
      ASSERT_EQ(decodeNode(c.format, page, kHeaderSize, kHeaderSize + kPageSize, cached), 0);
      for (const Node* leaf : {&less, &cached}) {
        SCOPED_TRACE(leaf == &cached ? "decoded" : "built");
        uint8_t patched[kPageSize];
        std::memcpy(patched, page, kPageSize);
        std::vector<uint16_t> tops = leaf->tops;
        ASSERT_EQ(tops.size(), leaf == &cached ? cached.recnos.size() : 0u);
        const bool done = insertIntoLeafPage(c.format, *leaf, at, full.key(at), full.recnos[at], patched, &tops);
        if (at == c.widthChangesAt) {
          EXPECT_FALSE(done);
          EXPECT_EQ(std::memcmp(patched, page, kPageSize), 0) << "left as it was";
          EXPECT_EQ(tops, leaf->tops);
          continue;
        }
        ASSERT_TRUE(done);
        EXPECT_EQ(std::vector<uint8_t>(patched, patched + kPageSize),
                  std::vector<uint8_t>(encoded, encoded + kPageSize));
        if (leaf == &cached) {
          Node back;
          ASSERT_EQ(decodeNode(c.format, patched, kHeaderSize, kHeaderSize + kPageSize, back), 0);
          EXPECT_EQ(tops, back.tops) << "entry starts kept for the patched page";
        }
      }
    }
  }
  // A full leaf of keys that share all but a byte refuses a key before them
  // all, which shares nothing; with room for it, it takes it.
  const KeyFormat f{8, 0x20, false};
  Node leaf;
  leaf.leaf = true;
  leaf.keyLen = f.keyLen;
  char k[16];
  for (uint32_t i = 0;; ++i) {
    std::snprintf(k, sizeof k, "B%07u", i);
    Node more = leaf;
    more.insert(more.count(), reinterpret_cast<const uint8_t*>(k), i + 1, 0);
    if (!nodeFits(f, more)) break;
    leaf = std::move(more);
  }
  const auto* first = reinterpret_cast<const uint8_t*>("A1234567");
  for (const int room : {0, 4}) {
    SCOPED_TRACE(room);
    Node less = leaf;
    for (int i = 0; i < room; ++i) less.erase(less.count() - 1);
    Node with = less;
    with.insert(0, first, 7, 0);
    uint8_t page[kPageSize], patched[kPageSize];
    ASSERT_TRUE(encodeNode(f, less, page));
    std::memcpy(patched, page, kPageSize);
    const bool done = insertIntoLeafPage(f, less, 0, first, 7, patched);
    ASSERT_EQ(done, room > 0);
    ASSERT_EQ(nodeFits(f, with), done);
    if (done) ASSERT_TRUE(encodeNode(f, with, page));
    EXPECT_EQ(std::memcmp(patched, page, kPageSize), 0);
  }
}

// Removals patch the page this process cached, and start from the path the
// tag's last change walked: between two of them another writer changes keys
// in the same leaf (one out and one in, or so many in that the leaf splits
// and the tree above it changes), and the second removal here must work on
// that writer's pages, keeping its change. The writer is another process,
// or another handle of the file in this process (which shares the cache).
TEST(CdxLeafRemoval, RemovalKeepsAnotherProcessOrHandleChangeInTheSameLeaf) {
  struct Case {
    const char* name;
    bool sameProcess;
    uint32_t keys;  // 40 fill one leaf
    int inserted;
  };
  const Case cases[] = {
      {"another process, one leaf", false, 40, 1},
      {"another handle here, one leaf", true, 40, 1},
      {"another process, a split in a deeper tree", false, 3000, 60},
      {"another handle here, a split in a deeper tree", true, 3000, 60},
  };
  auto lineKey = [](uint32_t n, int extra = -1) {
    char k[32];
    if (extra < 0) std::snprintf(k, sizeof k, "LINE%05u", n);
    else std::snprintf(k, sizeof k, "LINE%05uA%02d", n, extra);
    return std::string(k);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cdxtest::TempDir dir;
    const std::string path = dir.file("p.cdx");
    Model model(12, KeyKind::Character, 0, false);
    KeyList keys(12, KeyKind::Character);
    for (uint32_t i = 1; i <= c.keys; ++i) {
      keys.add(lineKey(i), i);
      model.insert(lineKey(i), i);
    }
    CdxFile file;
    ASSERT_EQ(file.create(path, {{{"LINES", "K", "", 12, KeyKind::Character, 0, false}, &keys}}), 0);
    Tag& tag = *file.tag("LINES");
    int rc = 0;
    ASSERT_EQ(cdxtest::walk(tag, &rc), model.stored());  // the leaves are cached here
    ASSERT_EQ(tag.remove(lineKey(10), 10), 0);
    model.remove(lineKey(10), 10);

    auto change = [&](Tag& lines) {
      if (lines.remove(lineKey(20), 20) != 0) return 2;
      for (int i = 0; i < c.inserted; ++i)
        if (lines.insert(lineKey(25, i), 10000 + static_cast<uint32_t>(i)) != 0) return 3;
      return 0;
    };
    if (c.sameProcess) {
      CdxFile other;
      ASSERT_EQ(other.open(path, false), 0);
      ASSERT_EQ(change(*other.tag("LINES")), 0);
      other.close();
    } else {
      InAnotherProcess(path, change);
    }
    model.remove(lineKey(20), 20);
    for (int i = 0; i < c.inserted; ++i) model.insert(lineKey(25, i), 10000 + static_cast<uint32_t>(i));

    ASSERT_EQ(tag.remove(lineKey(30), 30), 0);
    model.remove(lineKey(30), 30);
    EXPECT_EQ(cdxtest::walk(tag, &rc), model.stored());
    file.close();
    CdxFile again;
    ASSERT_EQ(again.open(path, true), 0);
    EXPECT_EQ(cdxtest::walk(*again.tag("LINES"), &rc), model.stored()) << "the file holds both writers' changes";
    EXPECT_EQ(rc, 0);
  }
}

// A commit writes two changed leaves a few pages apart in one call, the
// pages between them taken from the cache. A page between them that another
// process changed since this one cached it must not go back out as it was
// cached: its change stays, with this process's on both sides.
TEST(CdxCommitWrites, NearChangedLeavesKeepThePagesBetweenAsOnDisk) {
  struct Case {
    const char* name;
    bool otherProcessChangesBetween;
  };
  for (const Case& c : {Case{"nobody else wrote", false}, Case{"another process changed a page between", true}}) {
    SCOPED_TRACE(c.name);
    cdxtest::TempDir dir;
    const std::string path = dir.file("g.cdx");
    Model model(8, KeyKind::Character, 0, false);
    KeyList keys(8, KeyKind::Character);
    char k[16];
    auto key = [&](uint32_t i) {
      std::snprintf(k, sizeof k, "LINE%04u", i);
      return std::string(k);
    };
    for (uint32_t i = 1; i <= 3000; ++i) {  // leaves written one after another
      keys.add(key(i), i);
      model.insert(key(i), i);
    }
    CdxFile file;
    ASSERT_EQ(file.create(path, {{{"LINES", "K", "", 8, KeyKind::Character, 0, false}, &keys}}), 0);
    Tag& tag = *file.tag("LINES");
    int rc = 0;
    ASSERT_EQ(cdxtest::walk(tag, &rc), model.stored());  // every page cached here

    if (c.otherProcessChangesBetween) {
      InAnotherProcess(path, [&](Tag& lines) { return lines.remove(key(1400), 1400) != 0 ? 2 : 0; });
      model.remove(key(1400), 1400);
    }

    // Leaves on both sides of that page change under one lock and go out
    // at its commit.
    ASSERT_EQ(file.lock(), 0);
    for (uint32_t i : {1000u, 1800u}) {
      ASSERT_EQ(tag.remove(key(i), i), 0);
      model.remove(key(i), i);
    }
    ASSERT_EQ(file.unlock(), 0);
    EXPECT_EQ(cdxtest::walk(tag, &rc), model.stored());
    file.close();
    CdxFile again;
    ASSERT_EQ(again.open(path, true), 0);
    EXPECT_EQ(cdxtest::walk(*again.tag("LINES"), &rc), model.stored()) << "the file holds every change";
    EXPECT_EQ(rc, 0);
  }
}
