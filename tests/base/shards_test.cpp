// The parts of a long test split to run at once take every case once.
#include "support/shards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(ShardsTest, ThePartsTogetherTakeEveryCaseOnce) {
  for (int parts : {1, 2, 3, 4, 7}) {
    for (int count : {0, 1, 3, 4, 5, 23, 64}) {
      SCOPED_TRACE(std::to_string(count) + " cases in " + std::to_string(parts) + " parts");
      std::vector<int> taken(count, 0);
      size_t largest = 0, smallest = static_cast<size_t>(count) + 1;
      for (int part = 0; part < parts; ++part) {
        const std::vector<int> share = qvtest::ShareOfCases(count, part, parts);
        largest = std::max(largest, share.size());
        smallest = std::min(smallest, share.size());
        for (int at : share) {
          ASSERT_GE(at, 0);
          ASSERT_LT(at, count);
          ++taken[at];
          EXPECT_TRUE(qvtest::InShare(at, part, parts));
        }
      }
      EXPECT_EQ(taken, std::vector<int>(count, 1));
      // The parts are alike in size.
      EXPECT_LE(largest - smallest, 1u);
    }
  }
  // A part outside the range takes nothing.
  EXPECT_TRUE(qvtest::ShareOfCases(10, 4, 4).empty());
  EXPECT_TRUE(qvtest::ShareOfCases(10, -1, 4).empty());
  EXPECT_TRUE(qvtest::ShareOfCases(10, 0, 0).empty());
}

}  // namespace
