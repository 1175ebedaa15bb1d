#include "forms/formlayout.h"

#include <gtest/gtest.h>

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
