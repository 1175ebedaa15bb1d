#include "forms/formlayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FormLayout, AnchoredEdgesFollowTheirShareOfTheGrowth) {
  const LayoutRect r{10, 20, 110, 40};
  struct Case {
    Anchors anchors;
    int dx, dy;
    LayoutRect want;
  } cases[] = {
      {{0, 0, 0, 0}, 200, 100, {10, 20, 110, 40}},        // stays
      {{0, 0, 0, 100}, 200, 100, {10, 20, 310, 40}},      // stretches to the right
      {{0, 100, 0, 100}, 200, 100, {210, 20, 310, 40}},   // moves with the right edge
      {{100, 0, 100, 0}, 200, 100, {10, 120, 110, 140}},  // moves down
      {{0, 50, 100, 50}, 200, 100, {110, 20, 210, 140}},  // centred, grows down
      {{0, 0, 0, 100}, -50, 0, {10, 20, 60, 40}},         // shrinks
      {{0, 0, 0, 100}, -300, 0, {10, 20, 10, 40}},        // never inside out
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnchoredRect(r, c.anchors, c.dx, c.dy), c.want)
        << c.anchors[0] << "," << c.anchors[1] << "," << c.anchors[2] << "," << c.anchors[3] << " by " << c.dx;
  }
}

// A grid the screen gave no anchors, needing 60 for its heading and two rows.
LaidControl UnanchoredGrid(LayoutRect r) {
  LaidControl c;
  c.rect = r;
  c.anchors = {0, 0, 100, 100};
  c.anchored = true;
  c.stretchesByDefault = true;
  c.twoRowsHeight = 60;
  return c;
}

// A document's screen: header fields, the lines grid, a heading, the
// payment grid and the tax-invoice grid below it, none given anchors; each
// grid needs 60 for its heading and two rows.
std::vector<LaidControl> DocumentScreen(int taxGridHeight) {
  LaidControl field;
  field.rect = {150, 10, 250, 30};
  LaidControl heading;
  heading.rect = {10, 310, 200, 326};
  return {field, UnanchoredGrid({10, 100, 700, 300}), heading, UnanchoredGrid({10, 330, 700, 400}),
          UnanchoredGrid({10, 410, 700, 410 + taxGridHeight})};
}

TEST(FormLayout, StackedGridsLeaveTheGrowthToTheLinesAndKeepTwoRowsEach) {
  std::vector<LaidControl> screen = DocumentScreen(80);
  int height = 500;
  const int least = FitGridsToRows(screen, &height);
  EXPECT_EQ(height, 500);
  // The lines take the growth; what is below moves down with them, the
  // grids widening with the window; the header stays.
  EXPECT_EQ(screen[1].anchors, (Anchors{0, 0, 100, 100}));
  EXPECT_EQ(screen[3].anchors, (Anchors{100, 0, 100, 100}));
  EXPECT_EQ(screen[4].anchors, (Anchors{100, 0, 100, 100}));
  EXPECT_TRUE(screen[2].anchored);
  EXPECT_EQ(screen[2].anchors, (Anchors{100, 0, 100, 0}));
  EXPECT_FALSE(screen[0].anchored);
  // The form shrinks only as far as the lines keep two rows: 200 less 60.
  EXPECT_EQ(least, 500 - 140);
  // Grown and shrunk to that least height, nothing covers anything below it.
  for (int dy : {300, -140}) {
    SCOPED_TRACE(dy);
    const LayoutRect lines = AnchoredRect(screen[1].rect, screen[1].anchors, 0, dy);
    const LayoutRect heading = AnchoredRect(screen[2].rect, screen[2].anchors, 0, dy);
    const LayoutRect payments = AnchoredRect(screen[3].rect, screen[3].anchors, 0, dy);
    const LayoutRect tax = AnchoredRect(screen[4].rect, screen[4].anchors, 0, dy);
    EXPECT_LE(lines.bottom, heading.top);
    EXPECT_LE(heading.bottom, payments.top);
    EXPECT_LE(payments.bottom, tax.top);
    for (const LayoutRect& grid : {lines, payments, tax}) EXPECT_GE(grid.bottom - grid.top, 60);
  }
}

TEST(FormLayout, AGridLowerThanTwoRowsGrowsAndPushesWhatIsBelowDown) {
  std::vector<LaidControl> screen = DocumentScreen(40);
  LaidControl total;  // a field under the last grid
  total.rect = {10, 460, 100, 480};
  screen.push_back(total);
  int height = 500;
  const int least = FitGridsToRows(screen, &height);
  EXPECT_EQ(height, 520);
  EXPECT_EQ(screen[4].rect, (LayoutRect{10, 410, 700, 470}));
  EXPECT_EQ(screen[5].rect, (LayoutRect{10, 480, 100, 500}));
  // Above the grown grid nothing moved.
  EXPECT_EQ(screen[3].rect, (LayoutRect{10, 330, 700, 400}));
  EXPECT_EQ(least, 520 - 140);
}

TEST(FormLayout, GridsSideBySideBelowTheLinesShareTheGrowthAcross) {
  LaidControl rightHeading;
  rightHeading.rect = {240, 290, 400, 306};
  std::vector<LaidControl> screen = {UnanchoredGrid({10, 100, 470, 280}), rightHeading,
                                     UnanchoredGrid({10, 310, 230, 450}), UnanchoredGrid({240, 310, 470, 450})};
  int height = 460;
  FitGridsToRows(screen, &height);
  EXPECT_EQ(screen[2].anchors, (Anchors{100, 0, 100, 50}));
  EXPECT_EQ(screen[3].anchors, (Anchors{100, 50, 100, 100}));
  // The heading keeps over its grid.
  EXPECT_EQ(screen[1].anchors, (Anchors{100, 50, 100, 50}));
  const LayoutRect left = AnchoredRect(screen[2].rect, screen[2].anchors, 400, 0);
  const LayoutRect right = AnchoredRect(screen[3].rect, screen[3].anchors, 400, 0);
  EXPECT_LE(left.right, right.left);
}

TEST(FormLayout, AFormWithoutStretchingGridsKeepsItsHeight) {
  LaidControl fixedGrid;
  fixedGrid.rect = {10, 10, 300, 200};
  fixedGrid.anchors = {0, 0, 0, 100};
  fixedGrid.anchored = true;
  fixedGrid.twoRowsHeight = 60;
  LaidControl field;
  field.rect = {10, 210, 100, 230};
  std::vector<LaidControl> screen = {fixedGrid, field};
  int height = 240;
  EXPECT_EQ(FitGridsToRows(screen, &height), 240);
  // The grid does not follow the window down: what is below stays.
  EXPECT_FALSE(screen[1].anchored);
}

TEST(FormLayout, FieldColoursByModeAndFocus) {
  // Read-only fields turn grey only while a record is edited.
  EXPECT_EQ(EditColours(0, 2, false).text, kGreyTextColour);
  EXPECT_EQ(EditColours(0, 1, false).text, kFieldTextColour);
  EXPECT_EQ(EditColours(1, 2, false).text, kFieldTextColour);
  EXPECT_EQ(EditColours(1, 2, true).background, kFocusColour);
  EXPECT_EQ(EditColours(1, 0, false).background, kWhiteColour);
  // Check boxes: grey unless plainly editable, in the entry modes only.
  EXPECT_EQ(CheckColours(1, 1, true).background, kFocusColour);
  EXPECT_EQ(CheckColours(2, 4, false).text, kGreyTextColour);
  EXPECT_EQ(CheckColours(0, 0, false).text, kFieldTextColour);
  EXPECT_EQ(CheckColours(1, 0, true).background, kWhiteColour);
}

TEST(FormLayout, PanelsColourWhatFollowsThemUntilTheyEnd) {
  PanelTracker t;
  EXPECT_EQ(t.Current(), kNoColour);
  EXPECT_EQ(t.Label(400, true, {0, 0, 50, 10}), kNoColour);
  EXPECT_EQ(t.Label(701, true, {0, 0, 200, 100}), kPanelColour1);
  EXPECT_EQ(t.Current(), kPanelColour1);
  // A text label inside the panel is drawn on it; one outside is not.
  EXPECT_EQ(t.Label(401, true, {10, 10, 60, 20}), kPanelColour1);
  EXPECT_EQ(t.Label(402, true, {150, 90, 260, 110}), kNoColour);
  EXPECT_EQ(t.Current(), kPanelColour1);
  EXPECT_EQ(t.Label(715, true, {0, 100, 200, 200}), kPanelColour2);
  EXPECT_EQ(t.Current(), kPanelColour2);
  // A white label ends the panel and is white itself.
  EXPECT_EQ(t.Label(460, true, {0, 0, 10, 10}), kWhiteColour);
  EXPECT_EQ(t.Current(), kNoColour);
  // So does a frame.
  t.Label(702, true, {0, 0, 10, 10});
  EXPECT_EQ(t.Label(300, false, {0, 0, 10, 10}), kNoColour);
  EXPECT_EQ(t.Current(), kNoColour);
  // Ids next to the panel ranges are plain labels.
  for (int id : {700, 710, 720, 450})
    EXPECT_EQ(RoleOfLabel(id, true), LabelRole::kText) << id;
}

}  // namespace
