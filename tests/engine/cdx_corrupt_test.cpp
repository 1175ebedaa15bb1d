// Damaged CDX files: every kind of bad pointer, count, width or loop must
// end as e4index from open or from the operation that meets it — never a
// crash, a hang or another error — and rebuilding a tag must repair it.
#include <gtest/gtest.h>

#include <functional>

#include "engine/cdx/cdx.h"
#include "engine/xbase.h"
#include "helpers/cdx_testutil.h"

using namespace xb::cdx;
using cdxtest::RawFile;

namespace {

// Builds one sound index file, then for each entry of a table of byte edits saves a damaged copy,
// opens it and runs walks, a count, seeks, inserts and removes on it. The return codes gather in
// one list, so a damage may surface at whichever call first meets it. The edits look up their
// pages when they are applied, and count on a tree of the shape that makeFile produces. A second
// test damages one leaf and goes through the lock and commit instead.
constexpr uint32_t kTag = 1024;  // our files put the first tag header after the directory's
constexpr int kKeyLen = 10;
constexpr uint32_t kEntries = 20000;

// 7919 shares no factor with 100000, so numbers 1 to 20000 give distinct keys in scattered order:
// 1 gives K7919 and 13 gives K2947 (102947 % 100000).
std::string keyOf(uint32_t i) { return "K" + std::to_string(i * 7919 % 100000); }

// A file with one three-level tag.
std::string makeFile(const cdxtest::TempDir& dir) {
  std::string path = dir.file("good.cdx");
  KeyList keys(kKeyLen, KeyKind::Character);
  for (uint32_t i = 1; i <= kEntries; ++i) keys.add(keyOf(i), i);
  CdxFile f;
  EXPECT_EQ(f.create(path, {{{"T", "CODE", "", kKeyLen, KeyKind::Character, 0, false}, &keys}}), 0);
  return path;
}

// Position of interior entry i's child pointer.
size_t childAt(uint32_t page, int i) {
  // A 12-byte node header, then 18 bytes an entry, the last 4 of them the child pointer: entry 1
  // has it at 12 + 18 + 14 = 44.
  return page + 12 + static_cast<size_t>(i) * (kKeyLen + 8) + kKeyLen + 4;
}

struct Damage {
  const char* what;
  std::function<void(RawFile&)> apply;
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> list = {
      {"truncated inside the headers", [](RawFile& f) { f.bytes.resize(1000); }},
      {"truncated inside the tree",
       [](RawFile& f) { f.bytes.resize(f.bytes.size() / 2 / 512 * 512); }},
      {"tag root past the end",
       [](RawFile& f) { f.set32(kTag, static_cast<uint32_t>(f.bytes.size() + 512)); }},
      {"tag root not on a page", [](RawFile& f) { f.set32(kTag, f.root(kTag) + 3); }},
      {"directory root past the end",
       [](RawFile& f) { f.set32(0, static_cast<uint32_t>(f.bytes.size() * 2)); }},
      {"directory entry not at a tag header",
       [](RawFile& f) {
         uint32_t leaf = f.root(0);
         // Only the low four bits change: a record number of 1024 would become 1039, which is no
         // multiple of the 512-byte page.
         f.set8(leaf + 24, static_cast<uint8_t>(f.u8(leaf + 24) | 0x0F));  // low record bits
       }},
      {"free list past the end",
       [](RawFile& f) { f.set32(4, static_cast<uint32_t>(f.bytes.size() + 4096)); }},
      {"key length 0", [](RawFile& f) { f.set16(kTag + 12, 0); }},
      {"key length 241", [](RawFile& f) { f.set16(kTag + 12, 241); }},
      {"expressions longer than the header", [](RawFile& f) { f.set16(kTag + 510, 700); }},
      {"child past the end",
       [](RawFile& f) {
         f.set32be(childAt(f.root(kTag), 1), static_cast<uint32_t>(f.bytes.size() + 512));
       }},
      {"child pointing to its own node",
       [](RawFile& f) { f.set32be(childAt(f.root(kTag), 0), f.root(kTag)); }},
      {"child pointing to its own parent",
       [](RawFile& f) {
         uint32_t mid = f.level(kTag, 1)[0];
         f.set32be(childAt(mid, 0), f.root(kTag));
       }},
      {"sibling loop with matching back links",
       [](RawFile& f) {
         std::vector<uint32_t> leaves = f.level(kTag, 0);
         // Going forward now leads from leaf 4 to 5 and back to 4, and leaf 4 names 5 as its left
         // neighbour, so comparing back links finds nothing wrong.
         f.set32(leaves[5] + 8, leaves[4]);
         f.set32(leaves[4] + 4, leaves[5]);
       }},
      {"sibling loop to the same leaf",
       [](RawFile& f) {
         uint32_t leaf = f.level(kTag, 0)[3];
         f.set32(leaf + 8, leaf);
       }},
      {"sibling pointing to an interior node",
       [](RawFile& f) { f.set32(f.level(kTag, 0)[0] + 8, f.root(kTag)); }},
      {"leaf entry count too large", [](RawFile& f) { f.set16(f.level(kTag, 0)[1] + 2, 1000); }},
      {"interior entry count too large", [](RawFile& f) { f.set16(f.root(kTag) + 2, 100); }},
      {"leaf entry width 0", [](RawFile& f) { f.set8(f.level(kTag, 0)[2] + 23, 0); }},
      {"leaf entry width 9", [](RawFile& f) { f.set8(f.level(kTag, 0)[2] + 23, 9); }},
      {"leaf bit counts wider than the entry",
       [](RawFile& f) { f.set8(f.level(kTag, 0)[2] + 20, 60); }},
      {"leaf entries overwritten",
       [](RawFile& f) {
         uint32_t leaf = f.level(kTag, 0)[6];
         // The first 24 bytes stay as they were, so the leaf's count and widths still look sound
         // and only its entries are bad.
         for (uint32_t i = 24; i < 200; ++i) f.set8(leaf + i, 0xFF);
       }},
      {"node attributes unknown", [](RawFile& f) { f.set16(f.level(kTag, 0)[7], 0x99); }},
  };
  return list;
}

TEST(CdxCorrupt, DamageGivesIndexErrorAndRebuildRepairs) {
  cdxtest::TempDir dir;
  const std::string good = makeFile(dir);
  ASSERT_EQ(RawFile(good).depth(kTag), 3);
  for (const Damage& d : damages()) {
    SCOPED_TRACE(d.what);
    RawFile raw(good);
    d.apply(raw);
    std::string path = dir.file("bad.cdx");
    raw.save(path);

    std::vector<int> results;
    CdxFile f;
    int rc = f.open(path, false);
    if (rc < 0) {
      EXPECT_EQ(rc, e4index);
      continue;
    }
    Tag* tag = f.tag("T");
    ASSERT_NE(tag, nullptr);
    // A sound walk gives 20000 entries, so one that reaches 200000 is going round in a loop.
    const size_t limit = 10 * kEntries;
    int walkRc = 0;
    size_t seen = cdxtest::walk(*tag, &walkRc, limit).size();
    ASSERT_LT(seen, limit) << "the walk did not end";
    results.push_back(walkRc);
    seen = cdxtest::walkBack(*tag, &walkRc, limit).size();
    ASSERT_LT(seen, limit) << "the backward walk did not end";
    results.push_back(walkRc);
    // A count of zero or more is clipped to 0, as its value does not matter on a damaged tree;
    // only an error code stays negative.
    results.push_back(static_cast<int>(std::min(0L, tag->count())));
    Cursor c;
    // Every 997th number from 1 to 19941 makes 21 rounds; each seeks a key from the build, inserts
    // one that was not in it and removes another that was.
    for (uint32_t i = 1; i <= kEntries; i += 997) {
      results.push_back(tag->seek(keyOf(i), c));
      results.push_back(tag->insert(keyOf(i) + "X", i));
      results.push_back(tag->remove(keyOf(i + 1), i + 1));
    }
    bool sawIndexError = false;
    for (int r : results) {
      if (r < 0) {
        EXPECT_EQ(r, e4index);
      }
      sawIndexError = sawIndexError || r == e4index;
    }
    EXPECT_TRUE(sawIndexError) << "the damage went unnoticed";

    // Reindexing replaces the damaged tree with a sound one.
    KeyList keys(kKeyLen, KeyKind::Character);
    // Far fewer keys than before, so a count of 500 also shows that no old entry survived.
    for (uint32_t i = 1; i <= 500; ++i) keys.add(keyOf(i), i);
    ASSERT_EQ(tag->rebuild(keys), 0);
    EXPECT_EQ(tag->count(), 500);
    cdxtest::walk(*tag, &walkRc);
    EXPECT_EQ(walkRc, 0);
  }
}

// Inserts queued under the lock were answered 0: when putting them into the
// tree meets damage, at a read in between or at the commit, the commit must
// still fail, so the table layer leaves its change mark raised.
TEST(CdxCorrupt, QueuedInsertsThatMeetDamageFailTheCommit) {
  cdxtest::TempDir dir;
  RawFile raw(makeFile(dir));
  uint32_t leaf = raw.level(kTag, 0)[6];
  for (uint32_t i = 24; i < 200; ++i) raw.set8(leaf + i, 0xFF);
  const std::string path = dir.file("bad.cdx");
  raw.save(path);
  for (bool readBetween : {false, true}) {
    SCOPED_TRACE(readBetween ? "read between" : "no read");
    CdxFile f;
    ASSERT_EQ(f.open(path, false), 0);
    Tag* tag = f.tag("T");
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(f.lock(), 0);
    // 400 keys spread over the tree, so that some belong in the damaged leaf; each must still
    // answer 0, as it is only queued.
    for (uint32_t i = 1; i <= kEntries; i += 50) ASSERT_EQ(tag->insert(keyOf(i) + "X", kEntries + i), 0);
    if (readBetween) {
      Cursor c;
      // The queued inserts go into the tree before the seek is answered, so the seek reports their
      // error.
      EXPECT_EQ(tag->seek(keyOf(1), c), e4index);
    }
    // The commit fails even when the seek has already reported the error: a read must not use it
    // up.
    EXPECT_EQ(f.unlock(), e4index);
  }
}

}  // namespace
