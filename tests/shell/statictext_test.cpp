// Room for the wrapped statics of a template, with texts measured as words
// of known widths.
#include "shell/statictext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kLine = 14;
constexpr int kSpace = 5;

// The height words of these widths need at a width, wrapped at their
// spaces: 0 for one line, -1 when a word is wider than the width.
std::function<int(int)> Words(std::vector<int> widths) {
  // The widths are copied into the function, so it can outlive the vector passed in. Words of 60
  // and 55 need 60 + 5 + 55 = 120: at width 120 the answer is 0, at 119 it is two lines, 28.
  return [widths](int width) {
    int lines = 1, used = 0;
    for (int w : widths) {
      // One word that is too wide settles the answer, however the others would wrap.
      if (w > width) return -1;
      if (used > 0 && used + kSpace + w > width) {
        ++lines;
        used = 0;
      }
      used += (used > 0 ? kSpace : 0) + w;
    }
    return lines <= 1 ? 0 : lines * kLine;
  };
}

// No measuring function: such a piece stands for a control that is an obstacle, gets moved or, as
// a frame, grows.
TemplatePiece At(int left, int top, int right, int bottom) { return {left, top, right, bottom, {}, false}; }

TemplatePiece Static(int left, int top, int right, int bottom, std::vector<int> words, bool alignedRight = false) {
  return {left, top, right, bottom, Words(std::move(words)), alignedRight};
}

struct Box {
  int left, top, right, bottom;
};

void ExpectAt(const TemplatePiece& p, const Box& b, const char* which) {
  EXPECT_EQ(p.left, b.left) << which;
  EXPECT_EQ(p.top, b.top) << which;
  EXPECT_EQ(p.right, b.right) << which;
  EXPECT_EQ(p.bottom, b.bottom) << which;
}

TEST(WrappedStaticsTest, TakeTheRoomBesideThemThenBelowThenMoveWhatLiesBelow) {
  struct Case {
    const char* name;
    std::vector<TemplatePiece> pieces;
    int hostHeight;                 // after
    std::vector<Box> after;
  };
  // In the last case the words need 40 + 5 + 45 = 90, but the neighbour at 94 leaves only 84. Two
  // lines take 28, so the bottom goes from 56 to 68. The pieces starting at 60 and 100 move down
  // by those 12, the frame around the static and the host grow by 12, and the neighbour starting
  // at 38 stays.
  const std::vector<Case> cases = {
      {"fits as it is",
       {Static(0, 0, 100, 16, {40, 50}), At(110, 0, 150, 16)},
       200,
       {{0, 0, 100, 16}, {110, 0, 150, 16}}},
      {"wider, as little as it needs, up to its neighbour on its line",
       {Static(0, 0, 100, 16, {60, 55}), At(130, 0, 150, 16), At(105, 20, 300, 36)},
       200,
       {{0, 0, 120, 16}, {130, 0, 150, 16}, {105, 20, 300, 36}}},
      {"aligned right, wider to its left",
       {At(0, 0, 20, 16), Static(50, 0, 150, 16, {60, 55}, true)},
       200,
       {{0, 0, 20, 16}, {30, 0, 150, 16}}},
      {"a word wider than the room beside it: as wide as the room",
       {Static(0, 0, 30, 16, {50}), At(40, 0, 60, 16)},
       200,
       {{0, 0, 40, 16}, {40, 0, 60, 16}}},
      {"no room beside it: its lines in the free room below",
       {Static(100, 100, 160, 116, {40, 40}), At(164, 100, 200, 116), At(0, 150, 90, 166)},
       200,
       {{100, 100, 160, 128}, {164, 100, 200, 116}, {0, 150, 90, 166}}},
      {"no room below either: what lies below moves down, a frame around it grows",
       {At(0, 0, 300, 80), At(10, 20, 90, 36), Static(10, 40, 90, 56, {40, 45}), At(94, 38, 120, 56),
        At(10, 60, 90, 76), At(150, 60, 290, 76), At(0, 100, 300, 120)},
       212,
       {{0, 0, 300, 92},
        {10, 20, 90, 36},
        {10, 40, 90, 68},
        {94, 38, 120, 56},
        {10, 72, 90, 88},
        {150, 72, 290, 88},
        {0, 112, 300, 132}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fitting changes the pieces in place, so each constant case is copied first.
    std::vector<TemplatePiece> pieces = c.pieces;
    EXPECT_EQ(FitWrappedStatics(pieces, 300, 200), c.hostHeight);
    // A different count ends the test here, since the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(pieces.size(), c.after.size());
    for (size_t i = 0; i < pieces.size(); ++i) ExpectAt(pieces[i], c.after[i], std::to_string(i).c_str());
  }
}

}  // namespace
