// Font choices and what they stand for.
#include "setup/fonts.h"

#include <algorithm>

// Keeps the one pair of font choices the program shares and turns choice numbers into sizes and
// weights. The style functions replace an out-of-range number themselves, so they also work on
// choices not yet validated.
FontChoices& ProgramFontChoices() {
  static FontChoices choices;
  return choices;
}

void ValidateFontChoices(FontChoices* choices, bool smallScreen) {
  if (choices->menu < 1 || choices->menu > 8) choices->menu = 4;
  if (choices->data < 1 || choices->data > 4) choices->data = smallScreen ? 1 : 3;
}

FontStyle MenuFontStyle(int menuChoice) {
  if (menuChoice < 1 || menuChoice > 8) menuChoice = 4;
  // Two choices share each size: 5 gives 9 + 4 / 2 = 11 points plain, 6 gives 9 + 5 / 2 = 11
  // points bold.
  return {9 + (menuChoice - 1) / 2, menuChoice % 2 == 0};
}

FontStyle ListFontStyle(int menuChoice) {
  FontStyle style = MenuFontStyle(menuChoice);
  style.points = std::min(style.points, 10);
  return style;
}

FontStyle DataFontStyle(int dataChoice) {
  if (dataChoice < 1 || dataChoice > 4) dataChoice = 3;
  return {dataChoice <= 2 ? 9 : 10, dataChoice % 2 == 0};
}

void ReadUserFontDigits(const std::string& field, int* menu, int* data) {
  auto digit = [&](size_t at) {
    return at < field.size() && field[at] >= '0' && field[at] <= '9' ? field[at] - '0' : 0;
  };
  *menu = digit(kUserMenuFontAt);
  *data = digit(kUserDataFontAt);
}

void WriteUserFontDigits(std::string* field, int menu, int data) {
  // A shorter field is first filled up with blanks, since both positions must exist before they
  // are written.
  if (field->size() < kUserDataFontAt + 1) field->resize(kUserDataFontAt + 1, ' ');
  (*field)[kUserMenuFontAt] = static_cast<char>('0' + menu % 10);
  (*field)[kUserDataFontAt] = static_cast<char>('0' + data % 10);
}
