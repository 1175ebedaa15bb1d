// Typing in the masked edit, and what it shares with every field edit: the
// undo exchange, the clipboard commands, the insert mode and the double
// click that starts editing.
#include "forms/maskedit.h"

#include <gtest/gtest.h>

#include "forms/edit_script.h"

using edittest::FakeServices;
using edittest::SetState;
using edittest::State;
using edittest::Type;

namespace {

class MaskEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetInsertMode(0);
    core.services = &services;
  }
  void TearDown() override { SetInsertMode(0); }

  MaskEditCore& Mask(std::string_view mask) {
    core.SetMask(mask);
    return core;
  }

  MaskEditCore core;
  FakeServices services;
};

struct TypingCase {
  const char* mask;
  const char* before;  // empty: the prompt text with the caret at 0
  int insert;
  const char* keys;
  const char* after;
};

TEST_F(MaskEditTest, Typing) {
  const TypingCase cases[] = {
      // The caret skips the literal.
      {"999-999", "", 0, "1234", "123-4|  "},
      {"999-999", "", 1, "1234", "123-4|  "},
      // Upper-case pictures, refused characters leave the caret.
      {"!!!", "", 0, "ab", "AB| "},
      {"YYY", "", 0, "y", "Y|  "},
      {"YYY", "", 0, "x", "|   "},
      {"999", "", 0, "1a2", "12| "},
      {">>>>", "", 0, "1.5%", "1.5%|"},
      {">>>>", "", 0, "1,", "1|   "},
      // Thai consonants, vowels and tone marks; the baht sign is refused.
      {"AAAA", "", 0, "\xA1\xD4\xE8", "\xA1\xD4\xE8| "},
      {"AAAA", "", 0, "\xDF", "|    "},
      {"AAAA", "", 0, "-", "|    "},
      // Overwrite replaces, insert shifts within the group.
      {"XXXX", "A|BCD", 0, "Z", "AZ|CD"},
      {"XXXX", "A|BCD", 1, "Z", "AZ|BC"},
      // Insert stays inside the caret's group.
      {"999-999", "1|23-456", 1, "9", "19|2-456"},
      // A selection replaced by one character keeps the group's length.
      {"999-999", "[123]-456", 0, "9", "9|  -456"},
      // Typing on a literal goes to the next input position.
      {"999-999", "123|-456", 0, "7", "123-7|56"},
      // A full field takes nothing at its end; a field of one takes the
      // character in place of its only one.
      {"XXX", "ABC|", 0, "D", "ABC|"},
      {"X", "A|", 0, "B", "B|"},
      // Backspace: after a literal it goes over the literal and deletes the
      // character before it; inside a group the group closes up.
      {"999-999", "123-|4  ", 0, "{BS}", "12| -4  "},
      {"999-999", "12|3-456", 0, "{BS}", "1|3 -456"},
      {"999-999", "|123-456", 0, "{BS}", "|123-456"},
      {"999-999", "1[23-4]56", 0, "{BS}", "1|  - 56"},
      {"(99)999", "(1|2)345", 0, "{BS}", "(|2 )345"},
      // A literal selected alone stays.
      {"999-999", "123[-]4  ", 0, "{BS}", "123|-4  "},
      {"99--99", "12[--]3 ", 0, "{BS}", "12|--3 "},
      // Delete closes up the group, and does nothing on an empty rest.
      {"999-999", "1|23-456", 0, "{Del}", "1|3 -456"},
      {"999-999", "12| -456", 0, "{Del}", "12| -456"},
      {"999-999", "1[23-4]56", 0, "{Del}", "1|  - 56"},
      {"999-999", "1|23-456", 0, "{^Del}", "1|  -   "},
      {"999-999", "123-4|56", 0, "{^BS}", "|   - 56"},
      {"999-999", "|123-456", 0, "{^BS}", "|123-456"},
      // Moves keep off literals.
      {"999-999", "12|3-4  ", 0, "{End}", "123-4|  "},
      {"999-999", "   -   ", 0, "{End}", "|   -   "},
      {"(99)9", "(12)|3", 0, "{Home}", "(|12)3"},
      {"999-999", "123-|4  ", 0, "{Left}", "12|3-4  "},
      {"(99)9", "(|12)3", 0, "{Left}", "(|12)3"},
      {"999-999", "12|3-4  ", 0, "{Right}", "123-|4  "},
      {"999-999", "12|3-4  ", 0, "{F24}", "123-4|  "},
      {"999-999", "1|23-456", 0, "{+End}", "1[23-456]"},
      {"999-999", "123-45|6", 0, "{^End}", "123-456|"},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.before + " " + c.keys);
    Mask(c.mask);
    if (*c.before != '\0') SetState(core, c.before);
    SetInsertMode(c.insert);
    Type(core, c.keys);
    EXPECT_EQ(State(core), c.after);
  }
}

TEST_F(MaskEditTest, ABlankTypedOnAThaiKeyboardIsANoBreakSpace) {
  Mask("XXX");
  services.thai = true;
  Type(core, "a b");
  EXPECT_EQ(State(core), "a\x95" "b|");
  EXPECT_EQ(core.GetWindowText(), "a\xA0" "b");
}

TEST_F(MaskEditTest, TheFormReadsBlanksAndNoBreakSpaces) {
  Mask("");
  core.SetMaxLength(5);
  EXPECT_EQ(core.mask(), "XXXXX");
  core.SetWindowText("AB");
  EXPECT_EQ(core.edit.text, "AB   ");
  EXPECT_EQ(core.GetWindowText(), "AB   ");
  core.SetWindowText("A\xA0" "B");
  EXPECT_EQ(core.edit.text, "A\x95" "B  ");
  EXPECT_EQ(core.GetWindowText(), "A\xA0" "B  ");
  core.SetWindowText("ABCDEFG");
  EXPECT_EQ(core.edit.text, "ABCDE");
}

TEST_F(MaskEditTest, PromptTextAndAlignment) {
  Mask("999-99@");
  EXPECT_EQ(core.promptText(), "   -   ");
  EXPECT_TRUE(core.IsLiteral(3));
  EXPECT_TRUE(core.IsLiteral(6));
  EXPECT_FALSE(core.RightAligned());
  EXPECT_TRUE(Mask(">>>").RightAligned());
}

struct PasteCase {
  const char* mask;
  const char* before;
  const char* clipboard;
  const char* after;
};

TEST_F(MaskEditTest, Paste) {
  const PasteCase cases[] = {
      {"999-999", "|   -   ", "123-456", "123-456|"},
      {"999-999", "|   -   ", "123456", "123-456|"},
      // A refused character becomes '*'.
      {"999-999", "|   -   ", "12a", "12*-|   "},
      {"!!!!", "|    ", "ab", "AB|  "},
      {"999-999", "1|23-456", "9", "19|2-345"},
      {"XXXXX", "AB|   ", "CD", "ABCD| "},
      {"XXXXX", "[ABCDE]", "Z", "Z|    "},
      {"XXXX", "|    ", "A\xA0" "B", "A\x95" "B| "},
      // The caret at the end of a full field takes nothing (Ctrl+V).
      {"XXXX", "ABCD|", "Z", "ABCD|"},
      // An '@' position keeps what it holds.
      {"99@99", "12X|  ", "34", "12X34|"},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.before + " " + c.clipboard);
    Mask(c.mask);
    SetState(core, c.before);
    services.clipboard = c.clipboard;
    services.has_text = true;
    Type(core, "{^V}");
    EXPECT_EQ(State(core), c.after);
  }
}

TEST_F(MaskEditTest, FocusRestoresLiteralsAndAClickStaysWithinTheText) {
  Mask("999-999");
  core.SetWindowText("123456");
  core.OnSetFocus(true);
  EXPECT_EQ(State(core), "|123-56 ");
  EXPECT_EQ(core.focusText, "123-56 ");  // what Undo goes back to
  // A click behind the text puts the caret at its end.
  core.edit.SetCaret(7);
  core.OnLButtonUp();
  EXPECT_EQ(core.edit.caret, 6);
  // A click on a literal moves on; a selection does not end after one.
  core.edit.SetCaret(3);
  core.OnLButtonUp();
  EXPECT_EQ(core.edit.caret, 4);
  core.edit.Select(1, 4);
  core.OnLButtonUp();
  EXPECT_EQ(State(core), "1[23]-56 ");
  core.OnKillFocus();
  EXPECT_EQ(State(core), "[1]23-56 ");
}

// ---------------------------------------------------------------------------
// The field edit base, through the masked edit.

TEST_F(MaskEditTest, UndoSwitchesBetweenTheFocusTextAndTheTypedOne) {
  Mask("XXXXX");
  core.SetWindowText("XY");
  core.OnSetFocus(true);
  Type(core, "ABC");
  EXPECT_EQ(core.edit.text, "ABC  ");
  EXPECT_EQ(core.modified, 1);
  EXPECT_TRUE(core.CanUndo());
  Type(core, "{^Z}");
  EXPECT_EQ(core.edit.text, "XY   ");
  EXPECT_EQ(core.modified, 0);
  EXPECT_EQ(core.undone, 1);
  EXPECT_TRUE(core.CanUndo());
  core.RunMenuCommand(kMenuUndo);
  EXPECT_EQ(core.edit.text, "ABC  ");
  EXPECT_EQ(core.modified, 1);
  EXPECT_EQ(State(core), "[ABC]  ");
  // Getting the focus starts over.
  core.OnSetFocus(false);
  EXPECT_FALSE(core.CanUndo());
}

TEST_F(MaskEditTest, CopyCutAndTheContextMenu) {
  Mask("XXXX");
  core.OnSetFocus(true);
  EXPECT_FALSE(core.CanUndo());
  EXPECT_FALSE(core.CanCutCopyClear());
  EXPECT_FALSE(core.CanPaste());

  core.SetWindowText("A\xA0" "BC");
  core.edit.SetCaret(0);
  Type(core, "{^C}");  // no selection: the whole field
  EXPECT_EQ(services.clipboard, "A\xA0" "BC");
  EXPECT_TRUE(core.CanPaste());

  SetState(core, "[AB]CD");
  EXPECT_TRUE(core.CanCutCopyClear());
  Type(core, "{^X}");
  EXPECT_EQ(services.clipboard, "AB");
  EXPECT_EQ(State(core), "|  CD");
  SetState(core, "A[BC]D");
  Type(core, "{+Del}");
  EXPECT_EQ(services.clipboard, "BC");
  EXPECT_EQ(State(core), "A|  D");
  Type(core, "{^A}");
  EXPECT_EQ(State(core), "[A  D]");
}

TEST_F(MaskEditTest, AnEmptyFieldGetsItsLiteralsForGoodOnTheFocus) {
  Mask("999-999");
  core.SetWindowText("");
  EXPECT_EQ(core.edit.text, "       ");  // as the form set it
  core.OnSetFocus(true);
  Type(core, "12");
  Type(core, "{^Z}");
  EXPECT_EQ(core.edit.text, "   -   ");
  Type(core, "456");
  EXPECT_EQ(core.GetWindowText(), "456-   ");
}

// Cut, Shift+Delete and the menu's Cut take nothing out when the clipboard
// refused the text.
TEST_F(MaskEditTest, AFailedCopyCutsNothing) {
  services.refuse = true;
  for (const char* keys : {"{^X}", "{+Del}"}) {
    SCOPED_TRACE(keys);
    Mask("XXXX");
    SetState(core, "A[BC]D");
    Type(core, keys);
    EXPECT_EQ(State(core), "A[BC]D");
  }
  core.RunMenuCommand(kMenuCut);
  EXPECT_EQ(State(core), "A[BC]D");
}

// A text that came past the typing rules (a raw SetText, the calculator's
// result) is fitted to the mask before the next key works on it.
TEST_F(MaskEditTest, ARawTextIsFittedToTheMask) {
  Mask("999-999");
  SetState(core, "12|");
  core.FitText();
  EXPECT_EQ(State(core), "12| -   ");
  Type(core, "{BS}3{Del}");
  EXPECT_EQ(State(core), "13| -   ");
  SetState(core, "123-4567|");
  core.FitText();
  EXPECT_EQ(State(core), "123-456|");
}

TEST_F(MaskEditTest, TheInsertKeyTogglesTheModeOfAllFields) {
  int heard = -1;
  SetInsertModeListener([&heard](int mode) { heard = mode; });
  Mask("XX");
  Type(core, "{Ins}");
  EXPECT_EQ(GetInsertMode(), 1);
  EXPECT_EQ(heard, 1);
  MaskEditCore other;
  other.SetMask("XX");
  Type(other, "{Ins}");
  EXPECT_EQ(GetInsertMode(), 0);
  EXPECT_EQ(heard, 0);
  SetInsertModeListener(nullptr);
}

class FakeForm : public FieldOwnerForm {
 public:
  int FormMode() const override { return mode; }
  int ActiveGrid() const override { return grid; }
  int FieldEditState(int id) const override { return id == 500 ? edit_state : -1; }
  void SetFocusOnEditControl(int id) override { focus_on_edit = id; }
  void PostCommand(int command) override { posted = command; }

  int mode = 0;
  int grid = -1;
  int edit_state = 1;
  int focus_on_edit = 777;
  int posted = 0;
};

TEST(FieldDoubleClickTest, StartsEditingOnlyFromBrowseModeOnAnEditableField) {
  struct Case {
    int mode, grid, edit_state;
    bool handled;
    int focus_on_edit, posted;
  };
  const Case cases[] = {
      {0, -1, 1, true, 500, kCmdEditKey},  // browse: remembers and starts
      {0, -1, 2, true, 500, kCmdEditKey},
      {0, -1, 0, true, 0, 0},              // read-only field
      {0, 2, 1, true, 500, 0},             // a grid is active: only remembers
      {2, -1, 1, false, 0, 0},             // editing: the text may be opened
  };
  for (const Case& c : cases) {
    FakeForm form;
    form.mode = c.mode;
    form.grid = c.grid;
    form.edit_state = c.edit_state;
    EXPECT_EQ(StartEditingFromField(form, 500, kCmdEditKey), c.handled);
    EXPECT_EQ(form.focus_on_edit, c.focus_on_edit);
    EXPECT_EQ(form.posted, c.posted);
  }
  FakeForm form;
  EXPECT_TRUE(IsFieldReadOnly(&form, 500));
  form.mode = 2;
  EXPECT_FALSE(IsFieldReadOnly(&form, 500));
  form.edit_state = 0;
  EXPECT_TRUE(IsFieldReadOnly(&form, 500));
  EXPECT_FALSE(IsFieldReadOnly(nullptr, 500));
}

}  // namespace
