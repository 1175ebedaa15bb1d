// The page cache's offset table against an ordinary map, over runs of
// offsets that collide and wrap round the table's end, where removing one
// member of a run must leave every other findable.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "engine/cdx/pagetable.h"

namespace {

using xb::cdx::PageTable;

void ExpectSame(PageTable<int>& table, const std::map<uint32_t, int>& model, uint32_t pages) {
  ASSERT_EQ(table.size(), model.size());
  for (uint32_t p = 0; p < pages; ++p) {
    const uint32_t offset = p * 512;
    auto it = table.find(offset);
    auto want = model.find(offset);
    if (want == model.end()) {
      EXPECT_EQ(it, table.end()) << offset;
    } else {
      ASSERT_NE(it, table.end()) << offset;
      EXPECT_EQ(it->second, want->second) << offset;
    }
  }
}

TEST(CdxPageTable, AgreesWithAMapThroughInsertionsAndRemovals) {
  struct Case {
    const char* name;
    uint32_t pages;  // offsets drawn from this many pages
    int steps;
  };
  // Few pages: long collision runs in a small table; many: growth.
  const Case cases[] = {{"crowded", 40, 4000}, {"growing", 5000, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageTable<int> table;
    std::map<uint32_t, int> model;
    std::mt19937 rng(7);
    for (int i = 0; i < c.steps; ++i) {
      const uint32_t offset = static_cast<uint32_t>(rng() % c.pages) * 512;
      switch (rng() % 3) {
        case 0:
        case 1:
          table[offset] = i;
          model[offset] = i;
          break;
        default:
          if (rng() % 2 == 0) table.erase(table.find(offset));
          else table.erase(offset);
          model.erase(offset);
      }
      if (i % 997 == 0) ExpectSame(table, model, c.pages);
    }
    ExpectSame(table, model, c.pages);
    table.clear();
    model.clear();
    ExpectSame(table, model, c.pages);
    table[512] = 1;
    model[512] = 1;
    ExpectSame(table, model, c.pages);
  }
}

}  // namespace
