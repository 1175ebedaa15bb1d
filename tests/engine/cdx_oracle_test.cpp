// Our CDX files read by an outside reader, Perl's XBase::Index through its
// index_dump tool: for every tag it must list exactly the entries the test
// put in, in the stored order (it never reverses a descending tag), both
// after a bulk build deep enough for three levels and after many changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/cdx/cdx.h"
#include "engine/xbase.h"
#include "helpers/cdx_testutil.h"

using namespace xb::cdx;
using cdxtest::Config;
using cdxtest::Model;
using cdxtest::Pair;

namespace {

// Builds six tags of random keys and keeps a model beside each, giving both the same inserts and
// removes. After the build and after each committed batch an outside program lists every tag, its
// text is parsed into pairs of key and record, and these are compared with the model entry by
// entry. Without that program the test is skipped, or fails where the environment demands it.
constexpr const char* kIndexDump = "/usr/bin/index_dump";
constexpr const char* kPerl = "/usr/bin/perl";

bool oracleRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

bool haveIndexDump() {
  if (access(kIndexDump, R_OK) != 0 || access(kPerl, X_OK) != 0) return false;
  // Loading the module in a program that does nothing shows by the exit status whether the module
  // is installed; the output is dropped.
  std::string probe = std::string(kPerl) + " -MXBase::Index -e 1 >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// index_dump's listing: one "key recno" line per entry, split at the last
// blank (keys print without their trailing blanks; numbers as values).
bool dumpTag(const std::string& path, const std::string& tag, bool numeric,
             std::vector<std::pair<std::string, uint32_t>>& out, std::string& error) {
  std::string cmd = std::string(kPerl) + " " + kIndexDump +
                    (numeric ? " -type=num " : " -type=char ") + path + " " + tag + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string text;
  char buf[65536];
  // Read to the end before pclose, so the program never waits on a full pipe and its exit status
  // is its own.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  int status = pclose(p);
  if (status != 0) {
    error = text.substr(0, 500);
    return false;
  }
  out.clear();
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(at, nl - at);
    at = nl + 1;
    // A key may hold blanks itself, so only the last one parts it from the record: AB CD 17 gives
    // AB CD and 17.
    size_t blank = line.rfind(' ');
    if (blank == std::string::npos) {
      error = "unexpected line: " + line;
      return false;
    }
    out.emplace_back(line.substr(0, blank),
                     static_cast<uint32_t>(std::stoul(line.substr(blank + 1))));
  }
  return true;
}

struct OracleTag {
  Config config;
  Model model;
};

void expectOracleAgrees(const std::string& path, std::vector<OracleTag>& tags, const char* stage) {
  for (OracleTag& t : tags) {
    SCOPED_TRACE(std::string(stage) + " tag " + t.config.name);
    bool numeric = t.config.kind == KeyKind::Binary;
    std::vector<std::pair<std::string, uint32_t>> listed;
    std::string error;
    ASSERT_TRUE(dumpTag(path, t.config.name, numeric, listed, error)) << error;
    std::vector<Pair> want = t.model.stored();
    ASSERT_EQ(listed.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(listed[i].second, want[i].second) << "entry " << i;
      if (numeric) {
        // Compared without tolerance: the printed number must read back as exactly the double that
        // the key holds.
        ASSERT_EQ(std::strtod(listed[i].first.c_str(), nullptr),
                  cdxtest::numberFromKey(want[i].first))
            << "entry " << i << " listed as " << listed[i].first;
      } else {
        std::string k = want[i].first;
        while (!k.empty() && k.back() == ' ') k.pop_back();
        ASSERT_EQ(listed[i].first, k) << "entry " << i;
      }
    }
  }
}

TEST(CdxOracle, IndexDumpListsOurEntriesInOrder) {
  if (!haveIndexDump()) {
    if (oracleRequired()) FAIL() << "index_dump (Debian libdbd-xbase-perl) is missing";
    GTEST_SKIP() << "index_dump (Debian libdbd-xbase-perl) is not installed";
  }
  std::vector<OracleTag> tags;
  for (const Config& c : {
           Config{"CODE", 12, KeyKind::Character, 0, false, 0},
           Config{"AMT", 8, KeyKind::Binary, 0, false, 1},
           Config{"CODED", 12, KeyKind::Character, 0, true, 0},
           Config{"AMTD", 8, KeyKind::Binary, 0, true, 4},
           Config{"UNQ", 12, KeyKind::Character, r4uniqueContinue, false, 0},
           Config{"LONG", 240, KeyKind::Character, 0, false, 2},
       })
    tags.push_back({c, Model(c.keyLen, c.kind, c.unique, c.descending)});

  std::mt19937 rng(77);
  cdxtest::TempDir dir;
  std::string path = dir.file("oracle.cdx");
  std::vector<KeyList> lists;
  for (OracleTag& t : tags) {
    lists.emplace_back(t.config.keyLen, t.config.kind);
    for (uint32_t r = 1; r <= 20000; ++r) {
      std::string k = cdxtest::makeKey(t.config, rng);
      lists.back().add(k, r);
      // The list gets every key, duplicates too, so for the unique tag the build must keep the
      // same ones as the model.
      t.model.insert(k, r);
    }
  }
  // The builds point into lists, so they are made once it has stopped growing; another
  // emplace_back could move its elements.
  std::vector<TagBuild> builds;
  for (size_t i = 0; i < tags.size(); ++i) {
    const Config& c = tags[i].config;
    builds.push_back({{c.name, "KEY", "", c.keyLen, c.kind, c.unique, c.descending}, &lists[i]});
  }
  CdxFile f;
  ASSERT_EQ(f.create(path, builds), 0);
  cdxtest::RawFile raw(path);
  EXPECT_GE(raw.depth(1024), 3) << "the first tag should have three levels";
  expectOracleAgrees(path, tags, "bulk build");

  // Inserts and removes under one lock per batch, as the table layer does.
  for (int batch = 0; batch < 2; ++batch) {
    ASSERT_EQ(f.lock(), 0);
    for (OracleTag& t : tags) {
      Tag& tag = *f.tag(t.config.name);
      for (uint32_t i = 0; i < 4000; ++i) {
        std::string k = cdxtest::makeKey(t.config, rng);
        // The batches take records 20001 to 24000 and 24001 to 28000, so no number is used twice
        // in a tag.
        uint32_t r = 20001 + static_cast<uint32_t>(batch) * 4000 + i;
        // A unique tag may turn a key away; the tag and the model must then give the same code.
        ASSERT_EQ(tag.insert(k, r), t.model.insert(k, r));
      }
      // A copy, because remove changes the model's pairs while the loop below runs.
      std::vector<Pair> all(t.model.pairs.begin(), t.model.pairs.end());
      std::shuffle(all.begin(), all.end(), rng);
      // A tag without the unique setting holds 24000 entries here in the first batch and loses
      // 8000; the second batch takes it from 20000 to 13334.
      for (size_t i = 0; i < all.size() / 3; ++i) {
        ASSERT_EQ(tag.remove(all[i].first, all[i].second), 0);
        t.model.remove(all[i].first, all[i].second);
      }
    }
    // The commit has to come before the comparison, as the outside program reads the file and not
    // this handle's pages.
    ASSERT_EQ(f.unlock(), 0);
    expectOracleAgrees(path, tags, batch ? "second batch" : "first batch");
  }
}

}  // namespace
