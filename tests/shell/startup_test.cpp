// The version text, the window placement kept in the profile and what menu
// commands ask before their windows open.
#include "shell/startup.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionText, TheProgramVersionFillsFourCharacters) {
  struct Case {
    double version;
    const char* text;
  } cases[] = {
      {1.22, "1.0.1.22"}, {1.23, "1.0.1.23"}, {0.0, "1.0.0.00"},  {12.5, "1.0.12.5"},
      {-1.0, "1.0.-1  "}, {-2.0, "1.0.-2  "}, {-3.0, "1.0.-3  "},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionText(c.version), c.text) << c.version;
}

TEST(WindowPlacement, KeptAsSixNumbersAndReadBack) {
  WindowPlacement p{0, 3, 10, 20, 810, 620};
  EXPECT_EQ(FormatWindowPlacement(p), "0,3,10,20,810,620");
  WindowPlacement back;
  ASSERT_TRUE(ParseWindowPlacement("0,3,10,20,810,620", &back));
  EXPECT_EQ(FormatWindowPlacement(back), "0,3,10,20,810,620");
  ASSERT_TRUE(ParseWindowPlacement("0,1,-8,-8,1032,776", &back));
  EXPECT_EQ(back.left, -8);

  // Anything else leaves the placement alone: the window then takes the
  // screen's work area.
  for (const char* bad : {"", "0,1,2,3,4", "0,1,2,3,4,5,6", "a,b,c,d,e,f", "0,1,100,100,50,200", "0,1,0,0,10,0"}) {
    WindowPlacement untouched{7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(ParseWindowPlacement(bad, &untouched)) << bad;
    EXPECT_EQ(untouched.flags, 7) << bad;
  }
}

TEST(CommandNeeds, LevelsAndClosedWindowsAsTheCommandsAsk) {
  struct Case {
    unsigned command;
    int level;
    bool alone;
  } cases[] = {
      {45013, 9, false},  // A/P recalculate
      {45424, 9, false},  // stock file maintenance
      {45371, 9, false},  // user information
      {45377, 5, false},  // company profile
      {45386, 5, true},   // company creation
      {45445, 5, false},  // the message texts, first and last
      {45528, 5, false},
      {45044, 5, true},   // backup
      {45047, 9, true},   // restore
      {45049, 0, true},   // reindex
      {45546, 0, true},   // fonts
      {45020, 0, false},  // customer file
      {45389, 0, false},  // print ASCII table
      {45064, 0, false},  // change password
  };
  for (const Case& c : cases) {
    CommandNeeds needs = NeedsOfCommand(c.command);
    EXPECT_EQ(needs.level, c.level) << c.command;
    EXPECT_EQ(needs.noWindowOpen, c.alone) << c.command;
  }
}

}  // namespace
