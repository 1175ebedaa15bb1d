// The menu and data font choices of the running program: menu choices 1 to
// 8 (9, 10, 11 or 12 points, even choices bold), data choices 1 to 4 (9,
// 9 bold, 10, 10 bold), and the list font at the menu font's weight and
// size but no larger than 10 points. Stored per computer in the profile
// and per user as two digits of the user record.
#pragma once

#include <string>

struct FontChoices {
  int menu = 4;
  int data = 3;
};
FontChoices& ProgramFontChoices();

// A menu choice outside 1 to 8 becomes 4; a data choice outside 1 to 4
// becomes 1 on a small screen, else 3.
void ValidateFontChoices(FontChoices* choices, bool smallScreen);

struct FontStyle {
  int points;
  bool bold;
};
FontStyle MenuFontStyle(int menuChoice);
FontStyle ListFontStyle(int menuChoice);
FontStyle DataFontStyle(int dataChoice);

// The user record keeps the menu digit as the 101st and the data digit as
// the 102nd character of its report-name field; a blank is not set (0).
constexpr int kUserMenuFontAt = 100;
constexpr int kUserDataFontAt = 101;
void ReadUserFontDigits(const std::string& field, int* menu, int* data);
void WriteUserFontDigits(std::string* field, int menu, int data);
