// Font choices: what each stands for, the replacement of a choice out of
// range, and the two digits of the user record.
#include "setup/fonts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FontChoices, SizesAndWeights) {
  struct Case {
    int choice;
    int menuPoints;
    bool menuBold;
    int listPoints;
  };
  // Choices go in pairs, plain then bold, each pair a point larger. The list font follows the menu
  // font but stops at 10 points: choice 7 gives a 12-point menu and a 10-point list.
  const Case menus[] = {{1, 9, false, 9},  {2, 9, true, 9},    {3, 10, false, 10}, {4, 10, true, 10},
                        {5, 11, false, 10}, {6, 11, true, 10}, {7, 12, false, 10}, {8, 12, true, 10}};
  for (const Case& c : menus) {
    EXPECT_EQ(MenuFontStyle(c.choice).points, c.menuPoints) << c.choice;
    EXPECT_EQ(MenuFontStyle(c.choice).bold, c.menuBold) << c.choice;
    EXPECT_EQ(ListFontStyle(c.choice).points, c.listPoints) << c.choice;
    EXPECT_EQ(ListFontStyle(c.choice).bold, c.menuBold) << c.choice;
  }
  const FontStyle data[] = {{9, false}, {9, true}, {10, false}, {10, true}};
  // Choices count from 1, the array from 0, hence d - 1.
  for (int d = 1; d <= 4; ++d) {
    EXPECT_EQ(DataFontStyle(d).points, data[d - 1].points) << d;
    EXPECT_EQ(DataFontStyle(d).bold, data[d - 1].bold) << d;
  }
}

TEST(FontChoices, OutOfRangeChoicesAreReplaced) {
  struct Case {
    FontChoices in;
    bool small;
    int menu, data;
  };
  // Each half is replaced on its own: a menu choice outside 1 to 8 becomes 4, while a bad data
  // choice becomes 3, or 1 when small is set. So {-1, 2} keeps its 2.
  const Case cases[] = {
      {{0, 0}, false, 4, 3}, {{9, 5}, true, 4, 1}, {{-1, 2}, false, 4, 2}, {{8, 4}, true, 8, 4}, {{1, 1}, false, 1, 1},
  };
  for (const Case& c : cases) {
    FontChoices f = c.in;
    ValidateFontChoices(&f, c.small);
    EXPECT_EQ(f.menu, c.menu);
    EXPECT_EQ(f.data, c.data);
  }
}

TEST(FontChoices, UserRecordDigits) {
  // Too short to reach the digits, which must read as 0, not leave the -1.
  std::string field(30, 'x');
  int menu = -1, data = -1;
  ReadUserFontDigits(field, &menu, &data);
  EXPECT_EQ(menu, 0);  // not set
  EXPECT_EQ(data, 0);
  // Writing lengthens the field to 102 characters, the digits last.
  WriteUserFontDigits(&field, 6, 2);
  ASSERT_EQ(field.size(), 102u);
  EXPECT_EQ(field.substr(0, 30), std::string(30, 'x'));  // the report name stays
  ReadUserFontDigits(field, &menu, &data);
  EXPECT_EQ(menu, 6);
  EXPECT_EQ(data, 2);
  // A blank digit reads as not set without disturbing its neighbour.
  field[kUserMenuFontAt] = ' ';
  ReadUserFontDigits(field, &menu, &data);
  EXPECT_EQ(menu, 0);
  EXPECT_EQ(data, 2);
}

}  // namespace
