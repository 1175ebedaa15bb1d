// Tag builds within a memory bound: with a bound of a few hundred bytes the
// keys go out in many sorted runs merged from a temporary file; every tag
// must hold what a build in memory gives, in the same order, and read the
// same both ways and by seeks.
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/cdx/build.h"
#include "helpers/cdx_testutil.h"
#include "support/engine_fixture.h"

namespace {

using qvtest::EngineTest;

const FIELD4INFO kFields[] = {{"CODE", 'C', 6, 0, 0}, {"AMT", 'N', 9, 2, 0}, {nullptr, 0, 0, 0, 0}};

// Equal keys spread over many runs; unique, descending and filtered tags.
const TAG4INFO kTags[] = {{"CODE", "CODE", nullptr, 0, 0},
                          {"UCODE", "CODE", nullptr, r4unique, 0},
                          {"DCODE", "CODE", nullptr, 0, r4descending},
                          {"DUCODE", "CODE", nullptr, r4uniqueContinue, r4descending},
                          {"AMTPOS", "AMT", "AMT > 0", 0, 0},
                          {"DAMTPOS", "AMT", "AMT > 0", r4unique, r4descending},
                          {"EMPTY", "CODE", "AMT > 1000000", 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

struct SortMemory {
  explicit SortMemory(size_t bytes) : saved(xb::cdx::sortMemory()) { xb::cdx::setSortMemory(bytes); }
  ~SortMemory() { xb::cdx::setSortMemory(saved); }
  size_t saved;
};

class BoundedBuildTest : public EngineTest {
 protected:
  std::string table() const { return dir.file("BOUND.DBF"); }

  // rows records; keys repeat, so equal keys meet across runs.
  DATA4* makeTable(long rows) {
    cb.accessMode = OPEN4DENY_RW;
    DATA4* d = d4create(&cb, table().c_str(), kFields, nullptr);
    if (d == nullptr) return nullptr;
    std::mt19937 rng(7);
    for (long i = 0; i < rows; ++i) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), ("K" + std::to_string(rng() % 150)).c_str());
      f4assignDouble(d4field(d, "AMT"), static_cast<double>(static_cast<int>(rng() % 400) - 100) / 4);
      if (d4write(d, 0, 0) != 0) return nullptr;
    }
    return d;
  }

  // Every tag's pairs, walked forward and backward (which must agree).
  std::map<std::string, std::vector<cdxtest::Pair>> contents(const std::string& path) {
    std::map<std::string, std::vector<cdxtest::Pair>> out;
    xb::cdx::CdxFile f;
    EXPECT_EQ(f.open(path, true), 0);
    for (xb::cdx::Tag* t : f.tags()) {
      if (t->name().find("AMT") != std::string::npos) t->setKeyKind(xb::cdx::KeyKind::Binary);
      int rc = 0, back = 0;
      out[t->name()] = cdxtest::walk(*t, &rc);
      EXPECT_EQ(rc, 0) << t->name();
      EXPECT_EQ(cdxtest::walkBack(*t, &back), out[t->name()]) << t->name();
      EXPECT_EQ(back, 0) << t->name();
      // Every key is found through the interior nodes at its first entry.
      for (size_t i = 0; i < out[t->name()].size(); ++i) {
        const cdxtest::Pair& p = out[t->name()][i];
        if (i > 0 && out[t->name()][i - 1].first == p.first) continue;
        xb::cdx::Cursor c;
        EXPECT_EQ(t->seek(p.first, c), 0) << t->name() << " " << p.first;
        EXPECT_EQ(c.recno(), p.second) << t->name() << " " << p.first;
      }
    }
    return out;
  }

  size_t leftovers() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      n += e.path().extension() == ".TMP";
    return n;
  }
};

TEST_F(BoundedBuildTest, ManyRunsGiveTheTagsOfABuildInMemory) {
  DATA4* d = makeTable(3000);
  ASSERT_NE(d, nullptr);
  const std::string inMemory = dir.file("MEMORY.CDX"), bounded = dir.file("BOUNDED.CDX");
  ASSERT_NE(i4create(d, inMemory.c_str(), kTags), nullptr);
  {
    SortMemory tiny(300);  // about twenty pairs a run: over a hundred runs a tag
    ASSERT_NE(i4create(d, bounded.c_str(), kTags), nullptr);
  }
  EXPECT_EQ(leftovers(), 0u);
  auto want = contents(inMemory);
  auto got = contents(bounded);
  ASSERT_EQ(got.size(), 7u);
  for (const auto& [name, pairs] : want) {
    SCOPED_TRACE(name);
    EXPECT_EQ(got[name], pairs);
    if (name != "EMPTY") {
      EXPECT_GE(pairs.size(), 150u);
    }
  }
  // Equal keys by record number: ascending in CODE, reversed in DCODE; the
  // unique tags keep each key's first record.
  const auto& code = want["CODE"];
  for (size_t i = 1; i < code.size(); ++i)
    if (code[i - 1].first == code[i].first) {
      EXPECT_LT(code[i - 1].second, code[i].second);
    }
  EXPECT_EQ(want["UCODE"].size(), 150u);
  for (const auto& [key, recno] : want["DUCODE"]) {
    auto first = std::lower_bound(code.begin(), code.end(), cdxtest::Pair{key, 0});
    EXPECT_EQ(first->second, recno) << key;
  }
  // The table's own production index builds the same way, and the tags it
  // keeps up to date go on working.
  {
    SortMemory tiny(300);
    ASSERT_NE(i4create(d, nullptr, kTags), nullptr);
  }
  d4blank(d);
  f4assign(d4field(d, "CODE"), "K77A");
  f4assignDouble(d4field(d, "AMT"), 777.25);
  ASSERT_EQ(d4write(d, 0, 0), 0);
  for (const char* tag : {"CODE", "UCODE", "DUCODE"}) {
    d4tagSelect(d, d4tag(d, tag));
    EXPECT_EQ(d4seek(d, "K77A"), 0) << tag;
    EXPECT_EQ(d4recNo(d), 3001) << tag;
  }
  EXPECT_EQ(d4close(d), 0);
  EXPECT_EQ(leftovers(), 0u);
}

// A table others may hold open is rebuilt where it lies, tag by tag, with
// its keys in sorted runs past the bound: the tags come out as a build in
// memory made them, and the file is still the one the others have open.
TEST_F(BoundedBuildTest, InPlaceRebuildWithinTheBoundGivesTheSameTags) {
  DATA4* d = makeTable(3000);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(i4create(d, nullptr, kTags), nullptr);
  ASSERT_EQ(d4close(d), 0);
  const std::string index = dir.file("BOUND.CDX");
  auto want = contents(index);
  cb.accessMode = OPEN4DENY_NONE;
  cb.autoOpen = 1;
  d = d4open(&cb, table().c_str());
  ASSERT_NE(d, nullptr);
  CODE4 cb2{};
  ASSERT_EQ(code4init(&cb2, nullptr, kEngineVersion, kCode4Size), 0);
  cb2.autoOpen = 1;
  DATA4* other = d4open(&cb2, table().c_str());
  ASSERT_NE(other, nullptr);
  {
    SortMemory tiny(300);
    ASSERT_EQ(i4reindex(d4index(d, nullptr)), 0);
  }
  EXPECT_EQ(leftovers(), 0u);
  EXPECT_EQ(contents(index), want);
  // The other handle reads the rebuilt tags through its open file.
  d4tagSelect(other, d4tag(other, "UCODE"));
  EXPECT_EQ(d4seek(other, want["UCODE"][5].first.c_str()), 0);
  EXPECT_EQ(static_cast<uint32_t>(d4recNo(other)), want["UCODE"][5].second);
  EXPECT_EQ(d4close(other), 0);
  code4initUndo(&cb2);
  EXPECT_EQ(d4close(d), 0);
}

}  // namespace

namespace {

// A tree of more than a megabyte of pages from merged runs: interior nodes
// opened early are written after the leaves beneath them have gone out,
// and nothing already written may be covered by the gap before them.
TEST(BoundedBuildPages, LargeTreeFromRunsHasEveryLeaf) {
  qvtest::TempDir dir;
  SortMemory small(64 * 1024);
  constexpr uint32_t kPairs = 300'000;
  std::mt19937 rng(11);
  std::vector<cdxtest::Pair> want;
  want.reserve(kPairs);
  for (uint32_t r = 1; r <= kPairs; ++r) {
    char k[16];
    std::snprintf(k, sizeof k, "C%08u", static_cast<unsigned>(rng() % (4 * kPairs)));
    want.emplace_back(std::string(k) + " ", r);
  }
  xb::cdx::TagBuild build{{"CODE", "CODE", "", 10, xb::cdx::KeyKind::Character, 0, false}, nullptr,
                          [&](xb::cdx::KeyList* keys) {
                            for (const auto& [key, recno] : want) keys->add(key, recno);
                            return 0;
                          }};
  const std::string path = dir.file("BIG.CDX");
  {
    xb::cdx::CdxFile f;
    ASSERT_EQ(f.create(path, {build}), 0);
  }
  // Every page past the headers was written: none is left all zero.
  {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> page(512), zero(512, 0);
    in.seekg(2048);
    size_t zeros = 0, pages = 0;
    for (; in.read(page.data(), 512); ++pages) zeros += page == zero;
    EXPECT_GT(pages, 2048u);
    EXPECT_EQ(zeros, 0u);
  }
  std::sort(want.begin(), want.end());
  xb::cdx::CdxFile f;
  ASSERT_EQ(f.open(path, true), 0);
  int rc = 0;
  std::vector<cdxtest::Pair> got = cdxtest::walk(*f.tag("CODE"), &rc);
  EXPECT_TRUE(got == want) << got.size() << " pairs walked of " << want.size();
  EXPECT_EQ(rc, 0);
  for (size_t i = 0; i < want.size(); i += 997) {
    xb::cdx::Cursor c;
    EXPECT_EQ(f.tag("CODE")->find(want[i].first, want[i].second, c), 0) << want[i].first;
  }
}

}  // namespace
