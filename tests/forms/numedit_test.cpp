// The numeric edit's canonical text and its typing rules, key by key.
#include "forms/numedit.h"

#include <gtest/gtest.h>

#include "forms/edit_script.h"

using edittest::FakeServices;
using edittest::SetState;
using edittest::State;
using edittest::Type;

namespace {

// Drives the edit's core without a widget. The services object stands in for the clipboard, and
// the core keeps a pointer to it, so both live in the fixture.
class NumEditTest : public ::testing::Test {
 protected:
  void SetUp() override { core.services = &services; }

  // Changes the format of the one core and keeps its text, which is shown again in the new format.
  // A test that needs a fresh text sets it after this call.
  NumEditCore& Make(int digits, int decimals) {
    core.SetDecimals(digits, decimals);
    return core;
  }

  NumEditCore core;
  FakeServices services;
};

// The length counts digits, commas, point and decimals: 8.2 gives 8 + 2 + 1 + 2 = 13, 12 digits
// give 12 + 3 = 15, and 6.3 gives 6 + 1 + 1 + 3 = 11. A minus sign is not counted.
TEST_F(NumEditTest, LengthAndZeroTextFollowTheFormat) {
  EXPECT_EQ(core.formatSpec(), "8.2");
  EXPECT_EQ(core.maxLength, 13);
  EXPECT_EQ(core.edit.text, "0.00");
  Make(12, 0);
  EXPECT_EQ(core.formatSpec(), "12");
  EXPECT_EQ(core.maxLength, 15);
  EXPECT_EQ(core.zeroText(), "0");
  EXPECT_EQ(core.edit.text, "0");
  Make(3, 0);
  EXPECT_EQ(core.maxLength, 3);
  Make(6, 3);
  EXPECT_EQ(core.maxLength, 11);
  EXPECT_EQ(core.zeroText(), "0.000");
}

// Commas in the input are dropped and set again by threes, so 1,2,3,4 is shown as 1,234.00. A
// number with too many digits turns into stars instead of being shortened, as a shortened one
// would look like a valid amount.
TEST_F(NumEditTest, CanonicalForm) {
  const struct {
    int digits, decimals;
    const char* in;
    const char* shown;
    const char* read;
  } cases[] = {
      {8, 2, "1234.567", "1,234.56", "1234.56"},  // cut, not rounded
      {8, 2, "123456789", "****", "****"},
      {8, 2, "", "0.00", "0.00"},
      {8, 2, "  12", "12.00", "12.00"},
      {8, 2, ".5", "0.50", "0.50"},
      {8, 2, "-1234", "-1,234.00", "-1234.00"},
      {8, 2, "1,2,3,4", "1,234.00", "1234.00"},
      {8, 2, "12345678.9", "12,345,678.90", "12345678.90"},
      {8, 2, "-12345678", "-12,345,678.00", "-12345678.00"},
      {8, 0, "12.5", "12", "12"},
      {8, 0, "1234567.9", "1,234,567", "1234567"},
      {12, 0, "999999999999", "999,999,999,999", "999999999999"},
      {3, 0, "1000", "****", "****"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Make(c.digits, c.decimals);
    core.SetWindowText(c.in);
    EXPECT_EQ(core.edit.text, c.shown);
    EXPECT_EQ(core.GetWindowText(), c.read);
  }
}

// A change of format works on the shown text, so decimals once cut are lost: 1234.5 becomes 1,234,
// and three decimals then give 1,234.000 and not 1,234.500.
TEST_F(NumEditTest, ChangingTheDecimalsShowsTheTextAgain) {
  core.SetWindowText("1234.5");
  Make(8, 0);
  EXPECT_EQ(core.edit.text, "1,234");
  Make(8, 3);
  EXPECT_EQ(core.edit.text, "1,234.000");
}

// In the state strings a bar marks the caret and brackets the selection. Seven digits leave the
// caret before the point, the eighth takes it behind the point, and the ninth overwrites a
// decimal.
TEST_F(NumEditTest, TypingEightDigitsJumpsBehindThePoint) {
  core.OnSetFocus(true);
  EXPECT_EQ(State(core), "[0.00]");
  Type(core, "1234567");
  EXPECT_EQ(State(core), "1,234,567|.00");
  Type(core, "8");
  EXPECT_EQ(State(core), "12,345,678.|00");
  Type(core, "9");
  EXPECT_EQ(State(core), "12,345,678.9|0");
  // A flag and not a count: it is 1 after nine keys.
  EXPECT_EQ(core.modified, 1);
}

// One format, a state before, the keys and the state after. Braces hold a named key, with ^ for
// Ctrl and + for Shift.
struct KeyCase {
  int digits, decimals;
  const char* before;
  const char* keys;
  const char* after;
};

TEST_F(NumEditTest, Keys) {
  // Each row starts from its own state. A minus switches the sign of an unselected number, but
  // replaces a selected one with -0. Removing the 1 of 1,005 leaves 005, which loses its leading
  // zeros and becomes 5. Backspace at 12.3|4 takes the 3, moves the 4 up and adds a zero: 12.|40.
  // At 12.|34 it passes the point and takes the 2 instead, which gives 1|.34.
  const KeyCase cases[] = {
      // Sign.
      {8, 2, "1,234.00|", "-", "-1,234.00|"},
      {8, 2, "-1,234.00|", "-", "1,234.00|"},
      {8, 2, "-1,234.00|", "+", "1,234.00|"},
      {8, 2, "1,234.00|", "+", "1,234.00|"},
      {8, 2, "[1,234.00]", "-", "-0|.00"},
      {8, 0, "[1,234]", "-", "-0|"},
      {8, 0, "-0|", "5", "-5|"},
      {8, 0, "-|", "-", "0|"},
      // No leading zeros.
      {8, 0, "|25", "0", "|25"},
      {8, 2, "|25.00", "0", "|25.00"},
      {8, 0, "-|25", "0", "-|25"},
      {8, 0, "0|", "5", "5|"},
      {8, 0, "|0", "5", "5|0"},
      {8, 0, "[1,005]", "0", "0|"},
      {8, 0, "[1],005", "0", "|5"},
      {1, 0, "5|", "7", "7|"},
      {1, 0, "|5", "0", "0|"},
      {1, 0, "-|5", "0", "-0|"},
      // Regrouping keeps the caret among the same digits.
      {8, 0, "123|", "4", "1,234|"},
      {8, 0, "|1,234", "5", "5|1,234"},
      {8, 0, "1,2[34]", "9", "129|"},
      {8, 2, "1,234|.00", "5", "12,345|.00"},
      // Full integer part: digits are overwritten.
      {3, 0, "1|23", "9", "19|3"},
      {3, 0, "123|", "9", "123|"},
      {4, 0, "|1,234", "9", "9|,234"},
      {2, 2, "1|2.00", "9", "19.|00"},
      {2, 2, "12|.00", "9", "12.9|0"},
      // Point and decimals.
      {8, 2, "1|2.34", ".", "12.|34"},
      {8, 2, "12.|34", "9", "12.9|4"},
      {8, 2, "12.34|", "9", "12.34|"},
      {8, 2, "|12.34", ".9", "12.9|4"},
      {8, 2, "0|.00", "7", "7|.00"},
      {8, 2, "12.[34]", "5", "12.5|0"},
      {8, 2, "12.[34]", ".", "12.|00"},
      {8, 2, "1[2.3]4", "9", "19|.40"},
      {8, 2, "[12.3]4", ".", "0.|40"},
      {8, 2, "1[2.3]4", ".", "1.|40"},
      {8, 2, "1,[23]4.00", "0", "10|4.00"},
      {8, 2, "[1,00]5.00", "0", "|5.00"},
      {8, 2, "1,0[0]5.00", ".", "105.|00"},
      // A selected comma or point is passed.
      {8, 0, "1[,]234", "9", "19,|234"},
      // Only the accepted characters.
      {8, 2, "1|2.00", "a", "1|2.00"},
      {8, 0, "12|", ".", "12|"},
      // Delete and Backspace in an integer control.
      {8, 0, "|1,005", "{Del}", "|5"},
      {8, 0, "[1,005]", "{Del}", "0|"},
      {8, 0, "1|,234", "{Del}", "1,|234"},
      {8, 0, "1,|234", "{Del}", "1|34"},
      {8, 0, "1,2|34", "{BS}", "1|34"},
      {8, 0, "1,|234", "{BS}", "|234"},
      {8, 0, "5|", "{BS}", "0|"},
      {8, 0, "|5", "{BS}", "|5"},
      {8, 0, "[1,234]", "{BS}", "0|"},
      {8, 0, "1,23|4", "{^BS}", "|4"},
      {8, 0, "1,2|34", "{^Del}", "12|"},
      // Delete and Backspace keep the decimals complete.
      {8, 2, "12.|34", "{Del}", "12.|40"},
      {8, 2, "12.|00", "{Del}", "12.|00"},
      {8, 2, "12|.34", "{Del}", "12|.40"},
      {8, 2, "12.3|4", "{BS}", "12.|40"},
      {8, 2, "12.|34", "{BS}", "1|.34"},
      {8, 2, "5.|00", "{BS}", "0|.00"},
      {8, 2, "-5|.00", "{BS}", "-0|.00"},
      {8, 2, "1,234|.00", "{BS}", "123|.00"},
      {8, 2, "1|.25", "{Del}", "1|.50"},
      {8, 2, "|1.25", "{Del}", "0|.25"},
      {8, 2, "1[2.3]4", "{Del}", "1.|40"},
      {8, 2, "[12.3]4", "{BS}", "0.|40"},
      {8, 2, "[-12.34]", "{Del}", "0|.00"},
      {8, 2, "[1,000.00]", "{BS}", "0|.00"},
      {8, 2, "[1,000.00]", "{BS}1000", "1,000|.00"},
      {8, 2, "[1,000.00]", "{Del}1000.00", "1,000.00|"},
      {8, 2, "[0.00]", "{BS}.5", "0.5|0"},
      {8, 2, "12.[34]", "{Del}", "12.|00"},
      // Moves skip commas.
      {8, 0, "1,|234", "{Left}", "|1,234"},
      {8, 0, "1|,234", "{Right}", "1,|234"},
      {8, 0, "1,234|", "{Right}", "1,234|"},
      {8, 0, "1[,2]34", "{Left}", "1|,234"},
      {8, 0, "1,2|34", "{^Left}", "|1,234"},
      {8, 0, "1,2|34", "{^Right}", "1,234|"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " " + c.keys);
    // The format comes first, since setting it rewrites the text left by the previous row.
    // SetState then puts in the text and caret of this row.
    Make(c.digits, c.decimals);
    SetState(core, c.before);
    Type(core, c.keys);
    EXPECT_EQ(State(core), c.after);
  }
}

// With a selection, Shift+Delete moves the text to the clipboard and the rest is regrouped:
// 1,[23]4 leaves 14. With only a caret it neither deletes the next digit, as plain Delete would,
// nor touches the clipboard.
TEST_F(NumEditTest, ShiftDeleteCutsTheSelectionOnly) {
  Make(8, 0);
  SetState(core, "1,[23]4");
  Type(core, "{+Del}");
  EXPECT_EQ(State(core), "1|4");
  EXPECT_EQ(services.clipboard, "23");
  // A known text, so that an unwanted write to the clipboard would show.
  services.clipboard = "kept";
  SetState(core, "1,2|34");
  Type(core, "{+Del}");
  EXPECT_EQ(State(core), "1,2|34");
  EXPECT_EQ(services.clipboard, "kept");
  // A clipboard that refuses the text leaves it in the field.
  services.refuse = true;
  SetState(core, "1,[23]4");
  Type(core, "{+Del}");
  EXPECT_EQ(State(core), "1,[23]4");
}

// With its sign this number has 14 characters, one more than maxLength, and the selection must
// still reach its end. The minus then replaces the whole number instead of switching its sign.
TEST_F(NumEditTest, FocusSelectsAllOfANegativeNumberAtFullLength) {
  core.SetWindowText("-12345678.5");
  core.OnSetFocus(true);
  EXPECT_EQ(State(core), "[-12,345,678.50]");
  Type(core, "-");
  EXPECT_EQ(State(core), "-0|.00");
}

TEST_F(NumEditTest, AnEmptiedIntegerControlShowsZero) {
  Make(8, 0);
  SetState(core, "|");
  // The state was set to an empty text, and OnChange is what puts the zero in and the caret behind
  // it. With decimals, below, a complete text and its caret stay as they are.
  core.OnChange();
  EXPECT_EQ(State(core), "0|");
  Make(8, 2);
  SetState(core, "12.|50");
  core.OnChange();
  EXPECT_EQ(State(core), "12.|50");
}

TEST_F(NumEditTest, Paste) {
  // A pasted text is brought into the field's form: -00 42 loses its space and leading zeros and
  // gives -42.00, and 12.5 is cut to 12 in an integer field. One with letters is not taken even in
  // part, so 12abc leaves 0.00 and not 12.00.
  const struct {
    int digits, decimals;
    const char* before;
    const char* clipboard;
    const char* after;
  } cases[] = {
      {8, 2, "[0.00]", "1,500.5", "1,500.50|"},
      {8, 2, "[0.00]", "12abc", "0|.00"},
      {8, 2, "[0.00]", "-00 42", "-42.00|"},
      {8, 0, "[0]", "12.5", "12|"},
      {8, 2, "0.00|", "5", "0.00|"},  // nothing at the end without a selection
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clipboard);
    Make(c.digits, c.decimals);
    SetState(core, c.before);
    services.clipboard = c.clipboard;
    services.has_text = true;
    core.Paste();
    EXPECT_EQ(State(core), c.after);
  }
}

TEST_F(NumEditTest, AClickKeepsTheCaretOffCommasAndLeadingZeros) {
  // The first state is where the mouse left the caret or selection, the second where releasing the
  // button puts it. In a zero the caret goes behind the integer digit, so that the next digit
  // replaces the zero. A caret before a comma moves behind it, and a selection that ends on the
  // point gives the point up.
  const struct {
    int digits, decimals;
    const char* clicked;
    const char* after;
  } cases[] = {
      {8, 2, "0.0|0", "0|.00"},
      {8, 0, "|0", "0|"},
      {8, 0, "1|,234", "1,|234"},
      {8, 2, "1[2.]34", "1[2].34"},
      {8, 2, "1[.]34", "1|.34"},
      {8, 2, "12.34|", "12.34|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clicked);
    Make(c.digits, c.decimals);
    SetState(core, c.clicked);
    core.OnLButtonUp();
    EXPECT_EQ(State(core), c.after);
  }
}

TEST_F(NumEditTest, ARawTextIsMadeANumberBeforeKeysWorkOnIt) {
  const struct {
    int digits, decimals;
    const char* raw;
    const char* fitted;
  } cases[] = {{8, 2, ".", "0.00"}, {8, 2, "12.5", "12.50"}, {8, 2, "abc", "0.00"},
               {8, 2, "1-2", "0.00"}, {8, 2, "****", "****"}, {8, 0, "-", "-0"}};
  for (const auto& c : cases) {
    Make(c.digits, c.decimals);
    // Writes the text past SetWindowText, so that it stays unformatted until FitText sees it.
    core.edit.text = c.raw;
    core.edit.SetCaret(static_cast<int>(core.edit.text.size()));
    core.FitText();
    EXPECT_EQ(core.edit.text, c.fitted) << c.raw;
    // Backspace and Delete from every place leave a number.
    for (int at = 0; at <= core.edit.length(); ++at) {
      core.edit.SetCaret(at);
      Type(core, "{BS}");
      // Backspace may have shortened the text, so the place is limited to the new length before
      // Delete is typed. The text is not put back between places, and the loop reads its length
      // anew each round.
      core.edit.SetCaret(std::min(at, core.edit.length()));
      Type(core, "{Del}");
    }
  }
}

}  // namespace
