// Typing dates: places and separators, the era of the date edits, two-digit
// years typed or shown from a stored date, and the CCYYMMDD window text.
#include "forms/dateedit.h"

#include <gtest/gtest.h>

#include "forms/edit_script.h"

using edittest::FakeServices;
using edittest::SetState;
using edittest::State;
using edittest::Type;

namespace {

// Runs the date edit core without a window: a test sets the control up through Make, sends keys
// through edittest::Type, then compares the text shown with the CCYYMMDD string that GetWindowText
// gives. Clipboard keys reach the in-memory services object. The era is set by a free function and
// not on the core, so it outlives a test, and SetUp and TearDown put it back.
class DateEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core.services = &services;
    SetDateEditEra(true);
  }
  void TearDown() override { SetDateEditEra(false); }

  // A control as its creators make it: picture, era, then the focus.
  DateEditCore& Make(const char* picture, bool era) {
    // The picture must come before the era: SetFormat turns the era flag on, so in the other order
    // a test asking for the Christian era would lose it.
    core.SetFormat(picture);
    SetDateEditEra(era);
    core.OnSetFocus(true);
    return core;
  }

  DateEditCore core;
  FakeServices services;
};

TEST_F(DateEditTest, AnEmptyControlShowsTheDisplayMaskAndReadsEmpty) {
  Make("", true);
  EXPECT_EQ(core.picture(), "dd/mm/yy");
  EXPECT_EQ(core.edit.text, "  /  /  ");
  EXPECT_EQ(core.invalidMask(), "**/**/**");
  EXPECT_EQ(core.GetWindowText(), "");
  core.SetFormat("DD/MM/YYYY");
  EXPECT_EQ(core.picture(), "dd/mm/yyyy");
  EXPECT_TRUE(core.fourDigitYear());
  EXPECT_TRUE(GetDateEditEra());  // setting a picture sets the era flag
}

TEST_F(DateEditTest, TypingADateSkipsTheSeparators) {
  for (bool era : {true, false}) {
    SCOPED_TRACE(era ? "Buddhist era" : "Christian era");
    Make("", era);
    Type(core, "150347");
    EXPECT_EQ(core.edit.text, "15/03/47");
    // 47 is taken as Buddhist 2547, and 2547 - 543 = 2004, even with the era flag off.
    EXPECT_EQ(core.GetWindowText(), "20040315");
    core.OnKillFocus();
    // Leaving rewrites the year in the era of the flag, so 47 becomes 04 in the Christian era.
    // Both texts still read as 2004.
    EXPECT_EQ(core.edit.text, era ? "15/03/47" : "15/03/04");
    EXPECT_EQ(core.GetWindowText(), "20040315");
  }
}

TEST_F(DateEditTest, ATypedTwoDigitYearReadsThroughTheWindow) {
  // The years sit on the edges of three ranges. 00 to 25 become 2000 to 2025; 26 to 74 are
  // Buddhist years of the 2500s, so 26 gives 2526 - 543 = 1983 and 74 gives 2574 - 543 = 2031; 75
  // to 99 become 1975 to 1999. The era flag does not change this reading.
  const struct {
    const char* year;
    const char* stored;
  } cases[] = {{"00", "20000101"}, {"25", "20250101"}, {"26", "19830101"},
               {"74", "20310101"}, {"75", "19750101"}, {"99", "19990101"}};
  for (bool era : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.year);
      Make("", era);
      Type(core, std::string("0101") + c.year);
      EXPECT_EQ(core.GetWindowText(), c.stored);
    }
  }
}

TEST_F(DateEditTest, AStoredDateKeepsItsCenturyWhenOnlyTheDayChanges) {
  Make("", true);
  core.SetWindowText("20040315");
  EXPECT_EQ(core.edit.text, "15/03/47");
  EXPECT_EQ(core.GetWindowText(), "20040315");
  // The offset holds the hundreds that a two-digit year cannot show: 2500 + 47 = 2547, which is
  // 2004.
  EXPECT_EQ(core.centuryOffset(), 2500);
  core.OnSetFocus(true);
  // The 2 goes in front of 15 and pushes the 5 out, giving day 21. No key touched the year, so
  // yearTyped stays false and the stored century still counts.
  Type(core, "2");
  EXPECT_EQ(State(core), "2|1/03/47");
  EXPECT_FALSE(core.yearTyped());
  EXPECT_EQ(core.GetWindowText(), "20040321");

  // 2080 shows as 80; read back it stays 2080, where a typed 80 would be 1980.
  Make("", false);
  core.SetWindowText("20800101");
  EXPECT_EQ(core.edit.text, "01/01/80");
  EXPECT_EQ(core.GetWindowText(), "20800101");
  core.OnSetFocus(true);
  // The same two digits are typed again, so the text ends as it began. Only the yearTyped flag
  // tells the two readings of 80 apart.
  Type(core, "{End}{BS}{BS}80");
  EXPECT_TRUE(core.yearTyped());
  EXPECT_EQ(core.GetWindowText(), "19800101");
}

TEST_F(DateEditTest, FourDigitYears) {
  // With four places a year is read by its size: 2547 is Buddhist and loses 543, while 2004 and
  // 1999 are kept as Christian years although the era flag is on. A year of just two digits, 12,
  // goes through the two-digit window and gives 2012.
  const struct {
    const char* year;
    const char* stored;
  } cases[] = {{"2547", "20040101"}, {"2004", "20040101"}, {"12", "20120101"}, {"1999", "19990101"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    Make("dd/mm/yyyy", true);
    Type(core, std::string("0101") + c.year);
    EXPECT_EQ(core.GetWindowText(), c.stored);
  }
  Make("dd/mm/yyyy", true);
  core.SetWindowText("20040315");
  EXPECT_EQ(core.edit.text, "15/03/2547");
  // The flag is changed on a living control, and the next stored date set is shown in the new era.
  SetDateEditEra(false);
  core.SetWindowText("20040316");
  EXPECT_EQ(core.edit.text, "16/03/2004");
}

// A stored date selected whole and typed over, as a form field is entered.
// A two-digit year takes two digits: further keys replace its last place,
// so a Buddhist year is typed as its last two digits (67 for 2567).
TEST_F(DateEditTest, TypingOverASelectedDate) {
  // In the two-digit picture 01012567 first fills the year with 25, then 6 makes it 26 and 7 makes
  // it 27, which reads as 2527 - 543 = 1984. By the same rule 15032024 passes through 20 and 22 to
  // 24, which is 2024.
  const struct {
    const char* picture;
    bool era;
    const char* keys;
    const char* typed;
    const char* stored;
    const char* left;  // shown after leaving
  } cases[] = {
      {"DD/MM/YY", true, "010167", "01/01/67", "20240101", "01/01/67"},
      {"DD/MM/YY", true, "010124", "01/01/24", "20240101", "01/01/67"},
      {"DD/MM/YY", true, "01012567", "01/01/27", "19840101", "01/01/27"},
      {"DD/MM/YY", false, "010167", "01/01/67", "20240101", "01/01/24"},
      {"DD/MM/YY", false, "15032024", "15/03/24", "20240315", "15/03/24"},
      {"DD/MM/CCYY", true, "01012567", "01/01/2567", "20240101", "01/01/2567"},
      {"DD/MM/CCYY", true, "01012024", "01/01/2024", "20240101", "01/01/2567"},
      {"DD/MM/CCYY", false, "01012567", "01/01/2567", "20240101", "01/01/2024"},
      {"DD/MM/CCYY", false, "15032024", "15/03/2024", "20240315", "15/03/2024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + (c.era ? " era " : " ") + c.keys);
    Make(c.picture, c.era);
    // The control starts from another stored date, so a century kept from 2023 would show up in
    // the results below.
    core.SetWindowText("20230615");
    core.OnSetFocus(true);
    core.edit.Select(0, core.edit.length());
    Type(core, c.keys);
    EXPECT_EQ(core.edit.text, c.typed);
    EXPECT_EQ(core.GetWindowText(), c.stored);
    // Losing the focus may change the year shown, as from 24 to 67 for 2024 in the Buddhist era,
    // but must not change the date that is read back.
    core.OnKillFocus();
    EXPECT_EQ(core.edit.text, c.left);
    EXPECT_EQ(core.GetWindowText(), c.stored);
  }
  // The last case asked for CCYY, which the core keeps as yyyy, with four blank places in the
  // mask.
  EXPECT_EQ(core.picture(), "dd/mm/yyyy");
  EXPECT_EQ(core.displayMask(), "  /  /    ");
}

// One key test: the state before and after is in the notation of edittest::SetState, with the
// caret or selection marked in the text.
struct KeyCase {
  const char* before;
  const char* keys;
  const char* after;
};

TEST_F(DateEditTest, WindowTextThatIsNoDateShowsTheInvalidMask) {
  Make("", true);
  core.SetWindowText("2004");
  EXPECT_EQ(core.edit.text, "**/**/**");
  EXPECT_EQ(core.GetWindowText(), "");
  // Taking the focus swaps the asterisks for empty places, ready for typing.
  core.OnSetFocus(true);
  EXPECT_EQ(core.edit.text, "  /  /  ");
  core.SetWindowText("");
  EXPECT_EQ(core.edit.text, "  /  /  ");
  // Eight zeros count as an empty date, not as an invalid one.
  core.SetWindowText("00000000");
  EXPECT_EQ(core.edit.text, "  /  /  ");
  // Impossible days pass to the form's checks.
  core.SetWindowText("20041345");
  EXPECT_EQ(core.GetWindowText(), "20041345");
  // Eight characters that are not digits are no date either.
  core.SetWindowText("12345.67");
  EXPECT_EQ(core.edit.text, "**/**/**");
  EXPECT_EQ(core.GetWindowText(), "");
  // Typing into it starts from empty places: no asterisk reads as a digit.
  const KeyCase cases[] = {
      {"**/**/**|", "{BS}", "  /  / | "},
      {"**/|**/**", "{Del}", "  /|  /  "},
      {"|**/**/**", "1", "1| /  /  "},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " " + c.keys);
    // The asterisks are written straight into the edit, because the focus has already cleared
    // those the core had set.
    SetState(core, c.before);
    Type(core, c.keys);
    EXPECT_EQ(State(core), c.after);
  }
}

TEST_F(DateEditTest, AFailedCopyCutsNothing) {
  Make("", false);
  core.SetWindowText("20800101");
  core.OnSetFocus(true);
  // Ctrl+X and Shift+Del both cut, and a cut must reach the clipboard before it removes text. Had
  // the refused cut marked the year as typed, 80 would now read as 1980 and not 2080.
  services.refuse = true;
  for (const char* keys : {"{^X}", "{+Del}"}) {
    SCOPED_TRACE(keys);
    SetState(core, "01/01/[80]");
    Type(core, keys);
    EXPECT_EQ(State(core), "01/01/[80]");
    EXPECT_FALSE(core.yearTyped());
    EXPECT_EQ(core.GetWindowText(), "20800101");
  }
  services.refuse = false;
  Type(core, "{^X}");
  EXPECT_EQ(services.clipboard, "80");
  EXPECT_EQ(State(core), "01/01/|  ");
}

// A text that came past the typing rules is fitted to the picture before
// the next key works on it.
TEST_F(DateEditTest, ARawTextIsFittedToThePicture) {
  Make("", true);
  // SetState writes to the edit directly, so this short text lacks its last places. FitText adds
  // them and leaves the caret where it was.
  SetState(core, "15/0|");
  core.FitText();
  EXPECT_EQ(State(core), "15/0| /  ");
  Type(core, "347");
  EXPECT_EQ(core.GetWindowText(), "20040315");
  // Too long by two characters: the tail is dropped and the caret comes back from 10 to 8, the new
  // end.
  SetState(core, "15/03/4712|");
  core.FitText();
  EXPECT_EQ(State(core), "15/03/47|");
}

TEST_F(DateEditTest, Keys) {
  // The caret's place decides what a digit does at the end of the year: before the last place it
  // replaces that digit and the caret stays, past it the digit is ignored. Backspace and Delete
  // step over a slash and work on the digit beyond it. End and Ctrl+A reach only to the last
  // filled place and the slash behind it.
  const KeyCase cases[] = {
      // A digit pushes the section's last one out.
      {"|15/03/47", "2", "2|1/03/47"},
      {"15/03/4|7", "9", "15/03/4|9"},
      {"15/03/47|", "9", "15/03/47|"},
      {"15/|03/47", "a", "15/|03/47"},
      // A typed selection is emptied behind the digit.
      {"[15/03]/47", "9", "9| /  /47"},
      // Backspace and Delete empty a place and close up the section.
      {"15/|03/47", "{BS}", "1| /03/47"},
      {"1|5/03/47", "{BS}", "|5 /03/47"},
      {"|15/03/47", "{BS}", "|15/03/47"},
      {"15|/03/47", "{Del}", "15/|3 /47"},
      {"15/03/47|", "{Del}", "15/03/47|"},
      {"[15/03]/47", "{Del}", "|  /  /47"},
      {"15[/]03/47", "{Del}", "15/|03/47"},
      {"15/03|/47", "{^BS}", "|  /  /47"},
      {"15/0|3/47", "{^Del}", "15/0| /  "},
      // Moves.
      {"15|/03/47", "{Right}", "15/|03/47"},
      {"15/|03/47", "{Left}", "1|5/03/47"},
      {"1[5/0]3/47", "{Left}", "1|5/03/47"},
      {"1|5/  /  ", "{End}", "15/|  /  "},
      {"15/03/47|", "{^Left}", "|15/03/47"},
      {"|15/03/47", "{^Right}", "15/03/47|"},
      {"15/03/47|", "{Home}", "|15/03/47"},
      {"15/0|3/  ", "{^A}", "[15/03/]  "},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " " + c.keys);
    Make("", true);
    SetState(core, c.before);
    Type(core, c.keys);
    EXPECT_EQ(State(core), c.after);
  }
}

TEST_F(DateEditTest, LeavingCompletesATypedDate) {
  Make("", true);
  // Each Right jumps from a half-filled section over its blank and slash to the next one. Leaving
  // then pads 5 and 3 with a zero in front.
  Type(core, "5{Right}3{Right}47");
  EXPECT_EQ(core.edit.text, "5 /3 /47");
  core.OnKillFocus();
  EXPECT_EQ(core.edit.text, "05/03/47");
  EXPECT_EQ(core.GetWindowText(), "20040305");
}

TEST_F(DateEditTest, Paste) {
  Make("dd/mm/yyyy", true);
  services.clipboard = "15/03/2547";
  // The fake offers its text only while has_text is set. It stays set for the pastes further down.
  services.has_text = true;
  Type(core, "{^V}");
  EXPECT_EQ(State(core), "15/03/2547|");
  EXPECT_EQ(core.GetWindowText(), "20040315");
  EXPECT_TRUE(core.yearTyped());

  // Pasted digits take the places from the caret on.
  Make("", true);
  core.SetWindowText("20040315");
  services.clipboard = "0104";
  // Two moves take the caret from 0 to 1 and then over the slash to 3, so 0104 fills month and
  // year and the day stays 15.
  Type(core, "{Right}{Right}{^V}");
  EXPECT_EQ(State(core), "15/01/04|");

  Make("", true);
  // A paste without a digit leaves the invalid mask, yet it counts as a change by the user.
  services.clipboard = "abc";
  Type(core, "{^V}");
  EXPECT_EQ(core.edit.text, "**/**/**");
  EXPECT_EQ(core.modified, 1);
  EXPECT_EQ(core.GetWindowText(), "");
}

TEST_F(DateEditTest, ThePickerOpensOnTheShownDate) {
  Make("", true);
  core.SetWindowText("20040315");
  std::string asked;
  // The picker gives the chosen day as a CCYYMMDD number, and 0 when none was chosen. The lambda
  // holds answer by reference, so the later assignment changes what the next call returns.
  int answer = 20050102;
  core.picker = [&](const std::string& date) {
    asked = date;
    return answer;
  };
  Type(core, "{F24}");
  EXPECT_EQ(asked, "20040315");
  // 2005 + 543 = 2548, so 48 is shown. A picked date counts as a typed year.
  EXPECT_EQ(core.edit.text, "02/01/48");
  EXPECT_TRUE(core.yearTyped());
  answer = 0;
  Type(core, "{F6}");
  EXPECT_EQ(asked, "20050102");
  EXPECT_EQ(core.edit.text, "02/01/48");
  // Without the focus the keys open nothing.
  core.hasFocus = false;
  asked.clear();
  Type(core, "{F6}");
  EXPECT_EQ(asked, "");
}

TEST_F(DateEditTest, AClickNeverLeavesTheCaretOnASeparator) {
  Make("", true);
  core.SetWindowText("20040315");
  // Position 2 lies in front of the first slash, so releasing the button moves the caret on to 3.
  // A selection that ends behind the slash is cut back to the digits.
  core.edit.SetCaret(2);
  core.OnLButtonUp();
  EXPECT_EQ(core.edit.caret, 3);
  core.edit.Select(0, 3);
  core.OnLButtonUp();
  EXPECT_EQ(State(core), "[15]/03/47");
}

TEST_F(DateEditTest, UndoRestoresTheYearAsShown) {
  Make("", true);
  core.SetWindowText("20040315");
  core.OnSetFocus(true);
  Type(core, "{End}{BS}{BS}99");
  EXPECT_EQ(core.GetWindowText(), "19990315");
  // One undo takes back both deletions and both digits, and the yearTyped flag along with the
  // text.
  Type(core, "{^Z}");
  EXPECT_EQ(core.edit.text, "15/03/47");
  EXPECT_FALSE(core.yearTyped());
  EXPECT_EQ(core.GetWindowText(), "20040315");
}

}  // namespace

namespace {
TEST(DateRefusal, NamesTheDayOrTheYearThatCannotBeStored) {
  // Empty and blank texts are accepted as no date. Day and month are checked against the calendar:
  // 29 February passes in 2024, a leap year, and fails in 2025. A zero year, a sign in the year or
  // a text that is too short is refused for its year.
  const std::pair<const char*, int> cases[] = {
      {"", 0},
      {"        ", 0},
      {"20260228", 0},
      {"20240229", 0},
      {"20260231", kLibNoSuchDate},
      {"20250229", kLibNoSuchDate},
      {"20261301", kLibNoSuchDate},
      {"20260100", kLibNoSuchDate},
      {"00001231", kLibBadYear},
      {"-0011231", kLibBadYear},
      {"2026", kLibBadYear},
  };
  for (const auto& [storage, refusal] : cases) EXPECT_EQ(DateRefusal(storage), refusal) << storage;
}
}  // namespace
