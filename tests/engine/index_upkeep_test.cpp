// Tag upkeep shortcuts: inserts queued while the index lock is held (a batch
// under d4lockAll or an exclusive open) and rewrites that touch no field a
// tag reads. Whatever the mix of writes, every tag must equal a rebuild.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/cdx/cdx.h"
#include "support/engine_fixture.h"

namespace {

// QTY is read only by a FOR condition, FLAG only by another, NOTE by no tag.
const FIELD4INFO kFields[] = {{"CODE", 'C', 6, 0, 0},  {"DOCDAT", 'D', 8, 0, 0}, {"AMT", 'N', 10, 2, 0},
                              {"QTY", 'N', 8, 2, 0},   {"FLAG", 'L', 1, 0, 0},   {"NOTE", 'C', 20, 0, 0},
                              {nullptr, 0, 0, 0, 0}};

const TAG4INFO kTags[] = {{"K1", "CODE+DTOS(DOCDAT)", nullptr, 0, 0},
                          {"K2", "AMT", ".NOT.DELETED()", 0, 0},
                          {"K3", "DOCDAT", "QTY>0", 0, 0},
                          {"K4", "CODE", "FLAG", 0, r4descending},
                          {nullptr, nullptr, nullptr, 0, 0}};

enum class Use { Shared, SharedLocked, Exclusive };

struct Mode {
  const char* name;
  Use use;
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class IndexUpkeep : public qvtest::EngineTest, public ::testing::WithParamInterface<Mode> {
 protected:
  DATA4* open() {
    cb.accessMode = GetParam().use == Use::Exclusive ? OPEN4DENY_RW : OPEN4DENY_NONE;
    DATA4* d = d4create(&cb, dir.file("UPK").c_str(), kFields, kTags);
    if (d != nullptr && GetParam().use == Use::SharedLocked && d4lockAll(d) != 0) return nullptr;
    return d;
  }
  void fill(DATA4* d, const std::string& code, int day, double amt, double qty, bool flag) {
    char date[9];
    std::snprintf(date, sizeof date, "2024%02d%02d", day / 28 % 12 + 1, day % 28 + 1);
    f4assign(d4field(d, "CODE"), code.c_str());
    f4assign(d4field(d, "DOCDAT"), date);
    f4assignDouble(d4field(d, "AMT"), amt);
    f4assignDouble(d4field(d, "QTY"), qty);
    f4assign(d4field(d, "FLAG"), flag ? "T" : "F");
  }
  // Record numbers in a tag's order, forward.
  static std::vector<long> walk(DATA4* d, const char* tag) {
    d4tagSelect(d, d4tag(d, tag));
    std::vector<long> recs;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) recs.push_back(d4recNo(d));
    return recs;
  }
};

TEST_P(IndexUpkeep, MixedWritesLeaveEveryTagAsARebuildWouldAndReadsSeeThemAtOnce) {
  DATA4* d = open();
  ASSERT_NE(d, nullptr);
  std::mt19937 rng(11);
  auto code = [&] {
    char c[8];
    std::snprintf(c, sizeof c, "C%03u", static_cast<unsigned>(rng() % 400));
    return std::string(c);
  };
  auto number = [&] { return static_cast<double>(static_cast<int>(rng() % 200) - 100) / 4; };
  for (int i = 0; i < 3000; ++i) {
    const long count = d4recCount(d);
    const int op = count < 20 ? 0 : static_cast<int>(rng() % 8);
    if (op <= 1) {
      d4blank(d);
      const std::string c = code();
      fill(d, c, static_cast<int>(rng() % 400), number(), number(), rng() % 2 == 0);
      ASSERT_EQ(d4write(d, 0, 0), 0);
      if (i % 97 == 0) {
        // A read right after an append finds it, queued or not.
        const long rec = d4recNo(d);
        d4tagSelect(d, d4tag(d, "K2"));
        char amt[16];
        std::snprintf(amt, sizeof amt, "%.2f", f4double(d4field(d, "AMT")));
        const double want = f4double(d4field(d, "AMT"));
        ASSERT_EQ(d4seek(d, amt), 0);
        bool found = false;
        for (int rc = 0; rc == 0 && !found && f4double(d4field(d, "AMT")) == want; rc = d4skip(d, 1))
          found = d4recNo(d) == rec;
        EXPECT_TRUE(found) << "append " << i;
        d4tagSelect(d, nullptr);
      }
      continue;
    }
    ASSERT_EQ(d4go(d, 1 + static_cast<long>(rng() % count)), 0);
    switch (op) {
      case 2:  // a key field
        f4assign(d4field(d, "CODE"), code().c_str());
        break;
      case 3:  // no field any tag reads
      case 4: {
        char note[24];
        std::snprintf(note, sizeof note, "note %d", i);
        f4assign(d4field(d, "NOTE"), note);
        break;
      }
      case 5:  // read only by K3's condition
        f4assignDouble(d4field(d, "QTY"), number());
        break;
      case 6:  // read only by K4's condition
        f4assign(d4field(d, "FLAG"), f4true(d4field(d, "FLAG")) ? "F" : "T");
        break;
      default:
        ASSERT_EQ(d4deleted(d) ? d4recall(d) : d4delete(d), 0);
        continue;
    }
    ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
  }
  ASSERT_EQ(d4unlock(d), 0);
  std::map<std::string, std::vector<long>> before;
  for (const TAG4INFO* t = kTags; t->name; ++t) before[t->name] = walk(d, t->name);
  ASSERT_EQ(d4reindex(d), 0);
  for (auto& [name, recs] : before) EXPECT_EQ(walk(d, name.c_str()), recs) << name;
  ASSERT_EQ(d4close(d), 0);
}

// The stock recalculation's pattern: a walk in tag order rewriting each
// record's other fields. The walk keeps its place and visits each once.
TEST_P(IndexUpkeep, AWalkRewritingOtherFieldsVisitsEveryRecordOnceInOrder) {
  DATA4* d = open();
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 600; ++i) {
    d4blank(d);
    fill(d, "C" + std::to_string(i % 37), i, i % 11, i % 3, i % 2 == 0);
    ASSERT_EQ(d4write(d, 0, 0), 0);
  }
  const std::vector<long> order = walk(d, "K1");
  ASSERT_EQ(order.size(), 600u);
  d4tagSelect(d, d4tag(d, "K1"));
  std::vector<long> seen;
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
    seen.push_back(d4recNo(d));
    f4assign(d4field(d, "NOTE"), "costed");
    f4assignDouble(d4field(d, "QTY"), -f4double(d4field(d, "QTY")));  // in or out of K3
    ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
  }
  EXPECT_EQ(seen, order);
  ASSERT_EQ(d4unlock(d), 0);
  std::vector<long> k3 = walk(d, "K3");
  ASSERT_EQ(d4reindex(d), 0);
  EXPECT_EQ(walk(d, "K3"), k3);
  ASSERT_EQ(d4close(d), 0);
}

INSTANTIATE_TEST_SUITE_P(Uses, IndexUpkeep,
                         ::testing::Values(Mode{"Shared", Use::Shared}, Mode{"SharedLocked", Use::SharedLocked},
                                           Mode{"Exclusive", Use::Exclusive}),
                         [](const auto& info) { return std::string(info.param.name); });

uint32_t changeCounter(const std::string& cdx) {
  uint8_t b[4] = {};
  int fd = ::open(cdx.c_str(), O_RDONLY);
  if (fd >= 0) {
    if (::pread(fd, b, 4, 8) != 4) b[0] = b[1] = b[2] = b[3] = 0xFF;
    ::close(fd);
  }
  return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
}

// A shared write that changes no field a tag reads takes no index lock and
// leaves the change counter, so it goes through while another holds the
// index, and others keep their cached pages.
class IndexUpkeepLocks : public qvtest::EngineTest {};

TEST_F(IndexUpkeepLocks, ASharedWriteOfOtherFieldsLeavesTheIndexAlone) {
  DATA4* d = d4create(&cb, dir.file("UPK").c_str(), kFields, kTags);
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 3; ++i) {
    d4blank(d);
    f4assign(d4field(d, "CODE"), ("C" + std::to_string(i)).c_str());
    f4assignDouble(d4field(d, "QTY"), 1);
    ASSERT_EQ(d4write(d, 0, 0), 0);
  }
  const std::string cdx = dir.file("UPK.CDX");
  xb::cdx::CdxFile other;
  ASSERT_EQ(other.open(cdx, false), 0);
  ASSERT_EQ(other.lock(), 0);
  const uint32_t counter = changeCounter(cdx);
  ASSERT_EQ(d4go(d, 2), 0);
  f4assign(d4field(d, "NOTE"), "only a note");
  f4assignDouble(d4field(d, "QTY"), 5);  // K3 keeps the record either way
  EXPECT_EQ(d4write(d, 2, 0), 0);
  EXPECT_EQ(changeCounter(cdx), counter);
  ASSERT_EQ(other.unlock(), 0);
  ASSERT_EQ(d4go(d, 2), 0);
  EXPECT_EQ(std::string(f4str(d4field(d, "NOTE"))), "only a note         ");
  ASSERT_EQ(d4close(d), 0);
}

}  // namespace
