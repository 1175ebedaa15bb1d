// Two handles of one index file in one process share a page cache. What one
// changes under its lock stays unseen by the other until it commits, even
// when the other reads those pages meanwhile (from a full cache or after
// they left it); after the commit the other sees every change; either
// handle may close first.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/cdx/cdx.h"
#include "engine/xbase.h"
#include "helpers/cdx_testutil.h"

using namespace xb::cdx;
using cdxtest::Model;
using cdxtest::Pair;

namespace {

constexpr int kKeys = 12000;

std::string keyOf(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "K%05d", n);
  return b;
}

struct Case {
  const char* name;
  size_t cacheBytes;  // 64 pages: the reader's walk pushes the writer's pages out
  bool readerClosesFirst;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The heap in use, as the allocator counts it. It keeps a few freed blocks of
// each small size per thread and counts them as in use: topping those up
// first measures the same way whether or not this process has freed such
// blocks before (a test that runs first would count them as its growth).
size_t HeapInUse() {
  std::vector<void*> blocks;
  for (size_t size = 8; size <= 1024; size += 16)
    for (int i = 0; i < 16; ++i) blocks.push_back(std::malloc(size));
  for (void* block : blocks) std::free(block);
  return mallinfo2().uordblks;
}

class CdxSharedCache : public ::testing::TestWithParam<Case> {};

TEST_P(CdxSharedCache, ChangesStayUnseenUntilTheCommitThenAllAreSeen) {
  const Case c = GetParam();
  cdxtest::TempDir dir;
  const std::string path = dir.file("s.cdx");
  Model up(6, KeyKind::Character, 0, false), down(6, KeyKind::Character, 0, true);
  KeyList keys(6, KeyKind::Character);
  for (int i = 1; i <= kKeys; ++i) {
    keys.add(keyOf(i), static_cast<uint32_t>(i));
    up.insert(keyOf(i), static_cast<uint32_t>(i));
    down.insert(keyOf(i), static_cast<uint32_t>(i));
  }
  auto writer = std::make_unique<CdxFile>();
  auto reader = std::make_unique<CdxFile>();
  writer->setCacheBytes(c.cacheBytes);
  reader->setCacheBytes(c.cacheBytes);
  ASSERT_EQ(writer->create(path, {{{"UP", "K", "", 6, KeyKind::Character, 0, false}, &keys},
                                  {{"DOWN", "K", "", 6, KeyKind::Character, 0, true}, &keys}}),
            0);
  ASSERT_EQ(reader->open(path, false), 0);
  reader->setLockRetry(1, 0);
  int rc = 0;
  ASSERT_EQ(cdxtest::walk(*writer->tag("UP"), &rc), up.stored());  // the cache holds the tree
  const std::vector<Pair> before = up.stored(), beforeDown = down.stored();
  Cursor held;
  ASSERT_EQ(reader->tag("UP")->seek(keyOf(1500), held), 0);

  // Spread over the tree, in both tags under one lock: entries moved to
  // another record (in place, so the changes stay within the buffer even
  // with the small cache) and one removed.
  ASSERT_EQ(writer->lock(), 0);
  for (int k = 1; k <= 8; ++k) {
    const int n = 100 + (k - 1) * (kKeys / 8);
    for (Model* m : {&up, &down}) {
      m->remove(keyOf(n), static_cast<uint32_t>(n));
      m->insert(keyOf(n), static_cast<uint32_t>(kKeys + k));
    }
    for (const char* tag : {"UP", "DOWN"}) {
      ASSERT_EQ(writer->tag(tag)->remove(keyOf(n), static_cast<uint32_t>(n)), 0);
      ASSERT_EQ(writer->tag(tag)->insert(keyOf(n), static_cast<uint32_t>(kKeys + k)), 0);
    }
  }
  for (Model* m : {&up, &down}) m->remove(keyOf(1501), 1501);
  ASSERT_EQ(writer->tag("UP")->remove(keyOf(1501), 1501), 0);
  ASSERT_EQ(writer->tag("DOWN")->remove(keyOf(1501), 1501), 0);
  EXPECT_EQ(cdxtest::walk(*writer->tag("UP"), &rc), up.stored()) << "the writer sees its own changes";

  // The reader still sees the committed file: walks both ways, seeks, and
  // its cursor held from before steps to the old neighbour.
  EXPECT_EQ(reader->lock(1, 0), r4locked);
  EXPECT_EQ(cdxtest::walk(*reader->tag("UP"), &rc), before);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(cdxtest::walkBack(*reader->tag("DOWN"), &rc), beforeDown);
  Cursor s;
  ASSERT_EQ(reader->tag("UP")->seek(keyOf(1501), s), 0);
  EXPECT_EQ(s.recno(), 1501u);
  ASSERT_EQ(reader->tag("UP")->next(held), 0);
  EXPECT_EQ(held.recno(), 1501u);
  EXPECT_EQ(reader->tag("UP")->count(), kKeys);
  EXPECT_EQ(reader->tag("DOWN")->count(), kKeys);

  ASSERT_EQ(writer->unlock(), 0);

  // After the commit: everything, through pages the reader read meanwhile
  // (walking back meets the pages it read last first).
  EXPECT_EQ(cdxtest::walkBack(*reader->tag("DOWN"), &rc), down.stored());
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(cdxtest::walk(*reader->tag("UP"), &rc), up.stored());
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(reader->tag("UP")->seek(keyOf(1501), s), r4after) << "the removed entry is gone";
  EXPECT_EQ(s.recno(), 1502u);
  ASSERT_EQ(reader->tag("UP")->seek(keyOf(100 + kKeys / 8), s), 0);
  EXPECT_EQ(s.recno(), kKeys + 2u) << "the entry moved to its new record";
  EXPECT_EQ(reader->tag("DOWN")->count(), kKeys - 1);

  // Either may close first; the other goes on reading and writing, and a
  // handle opened anew agrees with it.
  std::unique_ptr<CdxFile>& stays = c.readerClosesFirst ? writer : reader;
  (c.readerClosesFirst ? reader : writer).reset();
  ASSERT_EQ(stays->tag("UP")->insert(keyOf(kKeys + 1), kKeys + 100), 0);
  ASSERT_EQ(stays->tag("DOWN")->insert(keyOf(kKeys + 1), kKeys + 100), 0);
  up.insert(keyOf(kKeys + 1), kKeys + 100);
  down.insert(keyOf(kKeys + 1), kKeys + 100);
  EXPECT_EQ(cdxtest::walk(*stays->tag("UP"), &rc), up.stored());
  CdxFile again;
  ASSERT_EQ(again.open(path, true), 0);
  EXPECT_EQ(cdxtest::walk(*again.tag("UP"), &rc), up.stored());
  EXPECT_EQ(cdxtest::walk(*again.tag("DOWN"), &rc), down.stored());
  stays.reset();
  EXPECT_EQ(cdxtest::walk(*again.tag("DOWN"), &rc), down.stored());
}

// The cache's setting is what its pages cost in memory, decoded nodes
// included: a walk over a tag many times the setting leaves the heap grown
// by about the setting, whatever the keys decode to.
TEST(CdxCacheMemory, TheSettingBoundsTheHeapTheCachedPagesHold) {
  cdxtest::TempDir dir;
  const std::string path = dir.file("m.cdx");
  constexpr int kMany = 200000;
  {
    // Long keys that share most of their bytes: small on the page, large
    // once decoded.
    KeyList keys(24, KeyKind::Character);
    char b[32];
    for (int i = 1; i <= kMany; ++i) {
      std::snprintf(b, sizeof b, "ITEM-%019d", i);
      keys.add(b, static_cast<uint32_t>(i));
    }
    CdxFile made;
    ASSERT_EQ(made.create(path, {{{"LONG", "K", "", 24, KeyKind::Character, 0, false}, &keys}}), 0);
  }
  for (size_t setting : {size_t{256} << 10, size_t{1} << 20}) {
    SCOPED_TRACE(setting);
    CdxFile file;
    file.setCacheBytes(setting);
    ASSERT_EQ(file.open(path, true), 0);
    const size_t before = HeapInUse();
    Cursor c;
    int n = 0;
    for (int rc = file.tag("LONG")->first(c); rc == 0; rc = file.tag("LONG")->next(c)) ++n;
    const size_t after = HeapInUse();
    ASSERT_EQ(n, kMany);
    const size_t grown = after > before ? after - before : 0;
    EXPECT_LE(grown, setting + setting / 8);
    EXPECT_GE(grown, setting / 2);  // the walk did fill the cache
  }
}

// What a long run of changes under one lock has written and not yet put in
// the file (the pages buffered and the inserts queued in each tag) stays
// within the setting too: the heap grows by at most the cache and as much
// again, however many keys go in; and every key is there after the commit.
TEST(CdxCacheMemory, TheSettingBoundsWhatALockedRunBuffersBeforeItsCommit) {
  cdxtest::TempDir dir;
  const std::string path = dir.file("w.cdx");
  constexpr int kMany = 60000;
  const char* names[] = {"ONE", "TWO", "THREE"};
  for (size_t setting : {size_t{256} << 10, size_t{512} << 10}) {
    SCOPED_TRACE(setting);
    {  // three empty tags, made anew for each setting
      CdxFile made;
      std::vector<TagBuild> tags;
      for (const char* name : names) tags.push_back({{name, "K", "", 24, KeyKind::Character, 0, false}, nullptr});
      ASSERT_EQ(made.create(path, tags), 0);
    }
    CdxFile file;
    file.setCacheBytes(setting);
    ASSERT_EQ(file.open(path, false), 0);
    ASSERT_EQ(file.lock(), 0);
    const size_t before = HeapInUse();
    char b[32];
    for (int i = 1; i <= kMany; ++i) {
      // Spread over the whole tree, as the lines of many documents are.
      std::snprintf(b, sizeof b, "ITEM-%019d", (i * 7919) % kMany);
      for (const char* name : names) ASSERT_EQ(file.tag(name)->insert(b, static_cast<uint32_t>(i)), 0);
    }
    const size_t after = HeapInUse();
    const size_t grown = after > before ? after - before : 0;
    EXPECT_LE(grown, 2 * setting + setting / 4);
    ASSERT_EQ(file.unlock(), 0);
    CdxFile again;
    ASSERT_EQ(again.open(path, true), 0);
    for (const char* name : names) EXPECT_EQ(again.tag(name)->count(), kMany) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Caches, CdxSharedCache,
                         ::testing::Values(Case{"DefaultCacheReaderClosesFirst", 4u << 20, true},
                                           Case{"DefaultCacheWriterClosesFirst", 4u << 20, false},
                                           Case{"SmallCacheReaderClosesFirst", 64 * 512, true},
                                           Case{"SmallCacheWriterClosesFirst", 64 * 512, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
