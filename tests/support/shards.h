// A long test whose cases do not depend on one another runs them in parts:
// each part is a test of its own, instantiated over the part's number with
// the prefix "Shards", which CTest runs in a process of its own, so the
// parts run at once. Each part works out the whole list of cases and takes
// its share of it by position, so a case added to the list falls in a part.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvtest {

// Whether the case at `position` (from 0) is part `part`'s of `parts`:
// every parts-th position from its own, so neighbouring cases, which cost
// alike, spread over the parts. Together the parts take each position once.
inline bool InShare(int position, int part, int parts) {
  return parts > 0 && part >= 0 && part < parts && position >= 0 && position % parts == part;
}

// The positions (0 .. count-1) that are part `part`'s of `parts`.
inline std::vector<int> ShareOfCases(int count, int part, int parts) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i)
    if (InShare(i, part, parts)) out.push_back(i);
  return out;
}

// The part numbers of a sharded test: INSTANTIATE_TEST_SUITE_P(Shards, Suite, ShardNumbers(kParts)).
inline auto ShardNumbers(int parts) { return ::testing::Range(0, parts); }

// What a part prints, so a run shows how many cases each part covered.
inline std::string ShareLine(const std::vector<int>& share, int count, int part, int parts) {
  return "part " + std::to_string(part + 1) + " of " + std::to_string(parts) + ": " +
         std::to_string(share.size()) + " of " + std::to_string(count) + " cases";
}

}  // namespace qvtest
