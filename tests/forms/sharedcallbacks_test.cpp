// The shared callbacks of the global screen table, run as screens name them:
// each case is a field line of a test screen whose validator, entry check or
// display callback is found by its name in the installed table.
#include "forms/sharedcallbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/xbase.h"
#include "shared_fixture.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_scprn.h"
#include "qvtable_stcrd.h"

namespace {

using sharedtest::Call;
using sharedtest::SharedFixture;

// Lines of the validator screen, in order; the case names its line.
const char kValidatorScreen[] =
    "[General]\nFile=ISTAB\nTag=ISTAB1\n[Field]\n"
    "TYPDES,,,1,,,notblank,,,Description\n"         // 0
    "RATIO,,,1,,,notzero,,,Factor\n"                // 1
    "STATUS,,,1,,,\"v_pickup(Y,N)\",,,Status\n"       // 2
    "STATUS,,,1,,,vb_pickup(Y N),,,Status\n"        // 3
    "TYPCOD,,,1,,,\"v_keydup(0,ISTAB1,0,21)\",,,Code\n" // 4
    "TYPCOD,,,1,,,\"v_keydup(1,ISTAB1,1,21)\",,,Code\n" // 5
    "DEPCOD,,,1,,,v_dep(50),,,Department\n"         // 6
    "SHORTNAM2,,,1,,,v_taxid,,,Tax ID\n"            // 7
    "TYPCOD,,,1,4,,v_tab(21),,,Unit\n"              // 8
    "TYPCOD,,,1,4,,vb_tab(21),,,Unit\n"             // 9
    "TYPCOD,,,1,4,,vx_tab(21),,,Unit\n"             // 10
    "SHORTNAM,,,1,,,v_disc,,,Discount\n"            // 11
    "STATUS,,,1,,,v_flgvat,,,VAT\n"                 // 12
    "TYPCOD,,,1,,,vistab_typcod,,,Code\n"           // 13
    "TYPCOD,,,1,,,v_orgnum,,,Branch\n"              // 14
    "TYPCOD,,,1,4,,v_qutab(21),,,Unit\n";           // 15

// Two kinds of code are on file for these tests: kind 21 with KG (factor 1000) and G (factor 1),
// and kind 50 with D1. LB and ZZ are deliberately absent, so a validator has to refuse them or
// open a list.
class ValidatorTest : public SharedFixture {
 protected:
  // The base SetUp must run first because it opens the tables that AddCode appends to and installs
  // the callbacks that Load resolves. Load also fails the test if the screen raises a warning.
  void SetUp() override {
    SharedFixture::SetUp();
    AddCode("21", "KG", "kilo", "Kilogram", 1000);
    AddCode("21", "G", "gram", "Gram", 1);
    AddCode("50", "D1", "sales", "Sales");
    Load("TSTVAL.SCN", kValidatorScreen);
  }
};

// Runs each validator the way a form would: the parsed field supplies the callback and its
// arguments, the form supplies the mode, and the scripted list answers in place of a user. Return
// value, rewritten text, message numbers and opened lists are compared for each row.
TEST_F(ValidatorTest, CasesThroughTheScreensFieldLines) {
  struct Case {
    // Index into form.fields, which follows the order of the lines in kValidatorScreen. Inserting
    // a screen line in the middle shifts the rows below it and also the fixed indexes 4, 13 and 15
    // used by later tests.
    int line;
    const char* value;
    int mode;         // the form's mode
    // On a non-empty pick the runner copies it into the value and returns 1; on an empty one it
    // returns 0 and leaves the value alone.
    const char* pick; // what the list chooses, "" cancels it
    int result;
    const char* after;  // the value afterwards, null: unchanged
    std::vector<int> messages;
    std::vector<std::string> lists;  // titles of the lists opened
  };
  const Case cases[] = {
      {0, "   ", 1, "", 0, nullptr, {2642}, {}},
      {0, "x", 1, "", 1, nullptr, {}, {}},
      {1, "0", 1, "", 0, nullptr, {13}, {}},
      {1, "-5", 1, "", 0, nullptr, {13}, {}},
      {1, "abc", 1, "", 0, nullptr, {13}, {}},
      {1, "0.01", 1, "", 1, nullptr, {}, {}},
      {2, "Yes", 1, "", 1, nullptr, {}, {}},
      {2, "No", 1, "", 1, nullptr, {}, {}},
      {2, "no", 1, "", 0, nullptr, {}, {}},  // the comparison keeps case
      {2, " ", 1, "", 0, nullptr, {}, {}},
      {3, " ", 1, "", 1, nullptr, {}, {}},
      {3, "N", 1, "", 1, nullptr, {}, {}},
      {3, "X", 1, "", 0, nullptr, {}, {}},
      {4, "KG", 1, "", 0, nullptr, {1029}, {}},
      {4, "LB", 1, "", 1, nullptr, {}, {}},
      {4, "  ", 1, "", 0, nullptr, {2642}, {}},
      {5, "KG", 1, "", 1, nullptr, {1029}, {}},  // shown, not refused
      {5, "  ", 1, "", 1, nullptr, {}, {}},
      {6, "    ", 1, "", 1, nullptr, {}, {}},
      {6, "S*", 1, "", 1, nullptr, {}, {}},
      {6, "?1", 1, "", 1, nullptr, {}, {}},
      {6, "D1", 1, "", 1, nullptr, {}, {}},
      {6, "ZZ", 1, "", 0, nullptr, {}, {"Departments"}},
      {6, "ZZ", 1, "D1", 1, "D1", {}, {"Departments"}},
      {7, "1234567890121", 1, "", 1, nullptr, {}, {}},  // English: no digit test
      {7, "ABC-12", 1, "", 1, nullptr, {}, {}},
      {7, "1234567890123", 1, "", 0, nullptr, {}, {}},  // but a check digit
      {7, "", 1, "", 0, nullptr, {4317}, {}},
      {8, "KG", 1, "", 1, nullptr, {}, {}},
      {8, "LB", 1, "", 0, nullptr, {}, {"Code Table"}},
      {8, "LB", 1, "G", 1, "G", {}, {"Code Table"}},
      {9, "    ", 1, "", 1, nullptr, {}, {}},
      {9, "LB", 1, "", 0, nullptr, {}, {"Code Table"}},
      {10, "1*", 1, "", 1, nullptr, {}, {}},
      {10, "LB", 1, "", 0, nullptr, {}, {"Code Table"}},
      {11, "10+5", 1, "", 1, "               10+5%", {}, {}},
      {12, "0", 1, "", 1, nullptr, {}, {}},
      {12, "2", 1, "", 1, nullptr, {}, {}},
      {12, "3", 1, "", 0, nullptr, {4014}, {}},
      {12, " ", 1, "", 0, nullptr, {4014}, {}},
      {13, "    ", 1, "", 0, nullptr, {1015}, {}},
      {13, "LB", 1, "", 1, nullptr, {}, {}},
      {14, "anything", 1, "", 1, nullptr, {}, {}},
      {15, "KG", 1, "", 1, nullptr, {}, {}},
      {15, "LB", 1, "", 0, nullptr, {}, {"Units"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + " '" + c.value + "'");
    // An ASSERT rather than an EXPECT, since the next line would index past the end if the screen
    // had loaded fewer fields.
    ASSERT_LT(static_cast<size_t>(c.line), form.fields.size());
    FieldDesc& desc = *form.fields[static_cast<size_t>(c.line)];
    ASSERT_NE(desc.validate, nullptr);
    EXPECT_FALSE(IsUnavailableScreenCallback(desc.validate));
    // Both recorders only append, so without clearing them a row would also see the boxes and
    // lists of the rows before it.
    boxes.boxes.clear();
    runs.clear();
    pick = c.pick;
    form.mode = c.mode;
    // vistab_typcod reads the new entry's type from the buffer.
    d4blank(db.ISTAB_data);
    // Must follow the blanking, which would wipe it. The kind is set to 21 for all rows, although
    // only some validators look at the buffer.
    f4assign(d4field(db.ISTAB_data, "TABTYP"), "21");
    // Width 4 leaves a code such as LB at full length; the next test sets 2 to see the cut.
    SetCodeKindWidth(db.ISTAB_data, 4);
    // A fresh copy per row, because validators rewrite the text through the pointer.
    std::string value = c.value;
    EXPECT_EQ(Call(desc.validate, form, desc, &value), c.result);
    EXPECT_EQ(value, c.after != nullptr ? c.after : c.value);
    EXPECT_EQ(boxes.numbers(), c.messages);
    std::vector<std::string> titles;
    for (const auto& r : runs) titles.push_back(r.title);
    EXPECT_EQ(titles, c.lists);
    // The CODE4 error state is shared by the open tables. A failed table operation inside a
    // validator shows up here even when its return value looks right.
    EXPECT_EQ(error4code(&db.cb4), 0);
  }
}

// The same key is judged differently by mode: in mode 2 the record may keep its own key, in mode 1
// any existing key is a duplicate. The second half checks how the width set for a kind changes the
// typed code.
TEST_F(ValidatorTest, KeyDuplicatesWhileEditingAndTwoCharacterCodes) {
  FieldDesc& keydup = *form.fields[4];
  DATA4* t = db.ISTAB_data;
  // The key is the kind followed by the code, so 21 and KG make 21KG. The seek puts the table on
  // the record whose own key is then validated.
  ASSERT_EQ(d4seek(t, "21KG"), 0);
  const long record = d4recNo(t);
  std::string own = "KG";
  form.mode = 2;  // the record's own unchanged key
  EXPECT_EQ(Call(keydup.validate, form, keydup, &own), 1);
  // Nothing but the mode changes here. The table still stands on KG, yet the key is now refused
  // because a new record would repeat it.
  form.mode = 1;
  EXPECT_EQ(Call(keydup.validate, form, keydup, &own), 0);
  EXPECT_EQ(d4recNo(t), record);  // the duplicate test moved no record

  // A two-character kind cuts the code to its first two characters.
  FieldDesc& code = *form.fields[13];
  d4blank(t);
  f4assign(d4field(t, "TABTYP"), "21");
  // With width 2, KGXX loses its XX and is padded back to four characters as "KG  ". Only the
  // shortened code collides with the KG on file, which gives message 1029.
  SetCodeKindWidth(t, 2);
  std::string typed = "KGXX";
  // Drops the box left by the refused duplicate above, so the list compared below holds only this
  // call's message.
  boxes.boxes.clear();
  EXPECT_EQ(Call(code.validate, form, code, &typed), 0);
  EXPECT_EQ(typed, "KG  ");
  EXPECT_EQ(boxes.numbers(), std::vector<int>{1029});
}

// Covers the stricter rules of a Thai session and the two ways a refusal is reported: in a box for
// the field TAXID, or as a mark for the caller when the field has another name.
TEST_F(ValidatorTest, ThaiTaxNumbersNeedThirteenDigits) {
  // The fixture starts in English, where the digit count is not tested, so the language has to
  // change before the first call.
  SetSessionUser("TEST", 9, 'T');
  FieldDesc desc;
  desc.width = 15;
  // No screen is loaded for this field; the validator comes from the installed table by name and
  // sees only the hand-made descriptor.
  ScreenCallback taxid = ResolveCallback(nullptr, "v_taxid");
  struct Case {
    const char* name;
    const char* value;
    int result;
    const char* after;
    std::vector<int> messages;
    int mark;  // the refusal left to the caller to tell
  };
  // Weights 13 down to 2 on the first twelve digits give the check digit. For 123456789012 the sum
  // is 352, which leaves 0 modulo 11; 11 - 0 = 11, whose last digit is 1, so ...0121 passes and
  // ...0123 fails. All zeros would need a 1 as well and passes only as an exception. 123-456789012
  // has 13 characters but 12 digits, so it fails the digit test. In the first row XY is replaced
  // by blanks up to width 15.
  const Case cases[] = {
      {"TAXID", "1234567890121XY", 1, "1234567890121  ", {}, 0},
      {"TAXID", "123-456789012", 0, "123-456789012", {4314}, 0},
      {"OTHER", "123-456789012", 0, "123-456789012", {}, 4314},
      {"OTHER", "1234567890121", 1, "1234567890121", {}, 0},
      // The 13th digit checks the first twelve: one digit mistyped is refused.
      {"TAXID", "1234567890123", 0, "1234567890123", {9890}, 0},
      {"OTHER", "0105556012342", 0, "0105556012342", {}, 9890},
      {"OTHER", "0105556012341", 1, "0105556012341", {}, 0},
      {"TAXID", "0000000000000", 1, "0000000000000", {}, 0},  // a walk-in's placeholder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    desc.name = c.name;
    boxes.boxes.clear();
    std::string v = c.value;
    EXPECT_EQ(Call(taxid, form, desc, &v), c.result);
    EXPECT_EQ(v, c.after);
    EXPECT_EQ(boxes.numbers(), c.messages);
    // The box names the number typed.
    if (!c.messages.empty()) {
      EXPECT_NE(boxes.boxes[0].text.find(c.value), std::string::npos) << boxes.boxes[0].text;
    }
    // Taking the mark also clears it, so the second call must give 0. A mark left behind would be
    // blamed on the next field.
    EXPECT_EQ(TakeTaxIdRefusalMark(), c.mark);
    EXPECT_EQ(TakeTaxIdRefusalMark(), 0);
  }
}

// The validator has two side effects besides its result: it fills a text field and a numeric field
// of the parameter record. Only the numeric one depends on the mode.
TEST_F(ValidatorTest, CodeListCopiesTheChosenTextAndUnitFactorOnlyWhileAdding) {
  // v_qutab(21,0,STKCOD1,ISFLD,QTY1): the unit's text into STKCOD1, its
  // factor into ISFLD's QTY field while the form adds.
  DATA4* isfld = db.ISFLD_data;
  FIELD4* qty = nullptr;
  // Takes the first numeric field of the table instead of naming one. d4fieldJ counts from 1,
  // hence the inclusive upper bound.
  for (int j = 1; j <= d4numFields(isfld) && qty == nullptr; ++j)
    if (f4type(d4fieldJ(isfld, j)) == 'N') qty = d4fieldJ(isfld, j);
  ASSERT_NE(qty, nullptr);
  const std::string qtyName = f4name(qty);
  FieldDesc& unit = *form.fields[15];
  unit.validArgs = "21,0,STKCOD1,ISFLD," + qtyName;
  struct Case {
    int mode;
    const char* value;
    const char* pick;
    const char* text;
    double factor;
  };
  // Adding with KG copies kilo and 1000. Editing with KG still copies kilo but leaves the factor
  // at 0. Typing LB and picking G copies the text and factor of G, not of what was typed.
  const Case cases[] = {
      {1, "KG", "", "kilo", 1000},
      {2, "KG", "", "kilo", 0},
      {1, "LB", "G", "gram", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + std::to_string(c.mode));
    // Both targets are reset for each row; otherwise the 1000 from the first row would still be
    // there when the second expects 0.
    f4assign(d4field(isfld, "STKCOD1"), "");
    f4assignDouble(qty, 0);
    form.mode = c.mode;
    pick = c.pick;
    std::string v = c.value;
    EXPECT_EQ(Call(unit.validate, form, unit, &v), 1);
    EXPECT_EQ(Parameter("STKCOD1"), c.text);
    EXPECT_DOUBLE_EQ(f4double(qty), c.factor);
  }
}

// The fi_ checks follow the form's mode and the br_ checks follow the state of the grid row. Each
// row of the table varies one of the two and keeps the other at 0, so a check reading the wrong
// one is caught.
TEST_F(SharedFixture, EntryChecksByModeAndRowState) {
  Load("TSTENTRY.SCN",
       "[General]\nFile=ISTAB\n[Field]\n"
       "TYPCOD,,,1,,,,fi_noAdd,,a\nTYPCOD,,,1,,,,fi_noEdit,,b\nTYPCOD,,,1,,,,fi_noAddEdit,,c\n"
       "TYPCOD,,,1,,,,br_noAdd,,d\nTYPCOD,,,1,,,,br_noEdit,,e\nTYPCOD,,,1,,,,br_noAddEdit,,f\n"
       "TYPCOD,,,1,,,,f_196,,g\nTYPCOD,,,1,,,,f_seqnum,,h\nTYPCOD,,,1,,,,f_billto,,i\nTYPCOD,,,1,,,,f_billbe,,j\n");
  struct Case {
    int mode;
    int row;
    // One entry per screen line, 1 when the field may be entered. In mode 1 the first three are 0,
    // 1, 0: noAdd blocks, noEdit allows, noAddEdit blocks. Row state 1 gives the same pattern for
    // the fourth to sixth.
    std::vector<int> enterable;  // per line
  };
  // Company defaults: line numbers off, bill-to and bill-before active.
  const Case cases[] = {
      {0, 0, {1, 1, 1, 1, 1, 1, 1, 0, 1, 1}},
      {1, 0, {0, 1, 0, 1, 1, 1, 1, 0, 1, 1}},
      {2, 0, {1, 0, 0, 1, 1, 1, 1, 0, 1, 1}},
      {4, 0, {1, 0, 0, 1, 1, 1, 1, 0, 1, 1}},
      {0, 1, {1, 1, 1, 0, 1, 0, 1, 0, 1, 1}},
      {0, 2, {1, 1, 1, 1, 0, 0, 1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " row " + std::to_string(c.row));
    form.mode = c.mode;
    form.rowState = c.row;
    std::vector<int> got;
    // Entry checks are called without a text, so they must decide from the form and the descriptor
    // alone.
    for (auto& desc : form.fields) got.push_back(Call(desc->entryCheck, form, *desc, nullptr));
    EXPECT_EQ(got, c.enterable);
  }
}

TEST_F(SharedFixture, DocumentWithLinesIsNotEditableThroughFNoItem) {
  // A document table of the schema with NXTSEQ.
  ASSERT_NE(UseARTRN(db), nullptr);
  // The fixture points the form at ISTAB; the check looks at the form's current table, so it has
  // to be switched to the one holding NXTSEQ.
  form.currentTable = db.ARTRN_data;
  FieldDesc desc;
  ScreenCallback noItem = ResolveCallback(nullptr, "f_noItem");
  // With NXTSEQ at 1 the field is closed in mode 2 but open in mode 1. Set back to 0, it is open
  // in mode 2 as well.
  f4assign(d4field(db.ARTRN_data, "NXTSEQ"), "  1");
  form.mode = 2;
  EXPECT_EQ(Call(noItem, form, desc, nullptr), 0);
  form.mode = 1;
  EXPECT_EQ(Call(noItem, form, desc, nullptr), 1);
  f4assign(d4field(db.ARTRN_data, "NXTSEQ"), "  0");
  form.mode = 2;
  EXPECT_EQ(Call(noItem, form, desc, nullptr), 1);
}

TEST_F(SharedFixture, PicturesFromTheCompanySettings) {
  struct Case {
    const char* name;
    const char* picture;
  };
  const Case cases[] = {{"set_glpict", ""}, {"set_stpict", ""}, {"decimal_0", "0"}, {"decimal_2", "2"},
                        {"decimal_qty", "0"}};
  FieldDesc desc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from a non-empty text shows that the callback really writes, even where the
    // expected picture is empty.
    std::string text = "old";
    // These callbacks return 0 although they have replaced the text, so the result cannot be read
    // as "nothing done".
    EXPECT_EQ(Call(ResolveCallback(nullptr, c.name), form, desc, &text), 0);
    EXPECT_EQ(text, c.picture);
  }
}

TEST_F(SharedFixture, CodeTextIntoAParameterFieldByLanguage) {
  AddCode("21", "KG", "kilo-th", "Kilogram");
  FieldDesc desc;
  desc.width = 4;
  // The arguments are the kind, the choice of text and the target field in the parameter record.
  // With 1 the target receives Kilogram, with 0 further down it receives kilo-th.
  desc.displayArgs = "21,1,STKCOD1";
  ScreenCallback wtab = ResolveCallback(nullptr, "w_tab");
  std::string code = "KG";
  EXPECT_EQ(Call(wtab, form, desc, &code), 1);
  EXPECT_EQ(Parameter("STKCOD1"), "Kilogram");  // second English text
  SetSessionUser("TEST", 9, 'T');
  desc.displayArgs = "21,0,STKCOD1";
  EXPECT_EQ(Call(wtab, form, desc, &code), 1);
  EXPECT_EQ(Parameter("STKCOD1"), "kilo-th");
  code = "ZZ";
  // An unknown code still returns 1. The target is blanked, so the description of the previous
  // code does not stay beside the new one.
  EXPECT_EQ(Call(wtab, form, desc, &code), 1);
  EXPECT_EQ(Parameter("STKCOD1"), "");  // not on file: blank

  EXPECT_EQ(GetCodeText(&db, "21", "KG", 0), "kilo-th");
  // The language is passed in, so English comes back although the session is Thai by now. The
  // limit of 3 cuts Kilogram to Kil.
  EXPECT_EQ(GetCodeTextIn(&db, "21", "KG", 3, 'E', true), "Kil");
  EXPECT_EQ(GetCodeText(&db, "21", "NO", 0), "");
}

TEST_F(SharedFixture, VoidChequeStatusIsAddedOnce) {
  // Both calls return 0, so the result does not tell whether the record was added or already
  // there. The count of 1 below does, as the table starts empty.
  EXPECT_EQ(EnsureVoidChequeStatus(&db), 0);
  EXPECT_EQ(EnsureVoidChequeStatus(&db), 0);
  EXPECT_EQ(d4recCount(db.ISTAB_data), 1);
  EXPECT_EQ(GetCodeTextIn(&db, "02", "22", 0, 'E', true), "Cancelled");
}

// Needs no fixture, because these functions work on their arguments alone.
TEST(CodePatterns, MatchOverFourCharacters) {
  struct Case {
    const char* pattern;
    const char* value;
    int result;
  };
  // 0 means a match and -1 none. Only four characters count, so ABCD matches ABCDE. A question
  // mark needs a character to stand for, so four of them fail on AB, while a star also matches
  // nothing at all.
  const Case cases[] = {{"A*", "ABCD", 0}, {"?B??", "ABCD", 0}, {"AC", "ABCD", -1},
                        {"ABCD", "ABCDE", 0}, {"????", "AB", -1}, {"*", "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.value);
    EXPECT_EQ(MatchCodePattern(c.pattern, c.value), c.result);
  }
  EXPECT_TRUE(IsPlaceholderDocNumber("IV...1234"));
  EXPECT_FALSE(IsPlaceholderDocNumber("IV0001234"));
}

// The search for a free number must leave the caller's handle on its record, which is checked
// after each case.
TEST_F(SharedFixture, NextFreeLineNumberSkipsTakenNumbersOnASecondHandle) {
  ASSERT_NE(UseARTRN(db), nullptr);
  // Lines: any table with a character key of prefix + number; ISTAB's first
  // tag is type (2) + code (4), so a 12-byte prefix does not fit it. Build a
  // small line table instead.
  static const FIELD4INFO fields[] = {{"DOCKEY", 'C', 12, 0, 0}, {"SEQNUM", 'C', 3, 0, 0}, {nullptr, 0, 0, 0, 0}};
  // The index key is 15 bytes: the document key padded to 12, then the number in 3. Numbers are
  // stored right-aligned so that their text order is also their numeric order.
  static const TAG4INFO tags[] = {{"LINES", "DOCKEY+SEQNUM", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* lines = d4create(&db.cb4, tables.file("TSTLINE").c_str(), fields, tags);
  ASSERT_NE(lines, nullptr);
  // Taken numbers sit at both ends: 1 and 2 make the search step forward, 998 and 999 make it run
  // out.
  for (const char* n : {"  1", "  2", "998", "999"}) {
    d4blank(lines);
    f4assign(d4field(lines, "DOCKEY"), "IV0000001");
    f4assign(d4field(lines, "SEQNUM"), n);
    ASSERT_EQ(d4append(lines), 0);
  }
  d4tagSelect(lines, d4tag(lines, "LINES"));
  d4top(lines);
  // The first record in tag order, remembered as the position that must survive the calls.
  const long at = d4recNo(lines);
  struct Case {
    const char* typed;
    int result;
    const char* after;
    std::vector<int> messages;
  };
  // The search starts after the typed number. From 1 it passes 2 and stops at 3. From 997 it meets
  // 998 and 999, both taken, and gives up with message 23, although 997 itself is not on file. On
  // failure the typed number stays.
  const Case cases[] = {
      {"   ", 1, "  3", {}},
      {"  1", 1, "  3", {}},
      {"997", 0, "997", {23}},
      {"999", 0, "999", {23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    boxes.boxes.clear();
    char number[4], copy[4];
    // Copies four bytes: three characters and the terminating zero, which the string comparisons
    // below rely on.
    std::memcpy(number, c.typed, 4);
    std::memcpy(copy, c.typed, 4);
    EXPECT_EQ(NextFreeLineNumber(number, copy, lines, "IV0000001"), c.result);
    EXPECT_STREQ(number, c.after);
    EXPECT_STREQ(copy, c.after);
    EXPECT_EQ(boxes.numbers(), c.messages);
    EXPECT_EQ(d4recNo(lines), at);
  }
}

// Texts have a fixed width of 21 characters, centred with blanks, and a status with nothing to
// tell gives 21 blanks rather than an empty string.
TEST_F(SharedFixture, DocumentStatusTextsTurnEnglishOnceAndStay) {
  SetSessionUser("TEST", 9, 'T');
  // Thai letters lie above 0x80 in the single-byte code page. The cast matters because plain char
  // may be signed and would then compare as negative. Index 6 skips the leading blanks.
  EXPECT_EQ(static_cast<unsigned char>(DocumentStatusText('C')[6]) > 0x80, true);
  SetSessionUser("TEST", 9, 'E');
  EXPECT_EQ(std::string(DocumentStatusText('C')), "      Cancelled      ");
  EXPECT_EQ(std::string(DocumentStatusText('X')), "    Invalid status   ");
  EXPECT_EQ(std::string(DocumentStatusText('O')), "  Awaiting approval  ");
  EXPECT_EQ(std::string(DocumentStatusText('N')), std::string(21, ' '));
}

// The keep argument decides where the table ends up when the number is taken: on the caller's
// record, or on the cheque that was found.
TEST_F(SharedFixture, ChequeNumberFreeKeepsOrLeavesThePosition) {
  ASSERT_NE(UseBKTRN(db), nullptr);
  DATA4* bank = db.BKTRN_data;
  for (const char* number : {"QR00000001", "QR00000002"}) {
    d4blank(bank);
    f4assign(d4field(bank, "BKTRNTYP"), "QR");
    f4assign(d4field(bank, "CHQNUM"), number);
    ASSERT_EQ(d4append(bank), 0);
  }
  TAG4* tag = d4tag(bank, "BKTRN1");
  struct Case {
    const char* number;
    int keep;
    int result;
    long recordAfter;  // 0: where it was
  };
  // From record 2, a free number returns 1 and stays there. The taken QR00000001 returns 0 and
  // stays when keep is 1, but moves to record 1, its holder, when keep is 0.
  const Case cases[] = {{"QR00000009", 0, 1, 0}, {"QR00000001", 1, 0, 0}, {"QR00000001", 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " keep " + std::to_string(c.keep));
    // Tag and position are set again for each case, since an earlier call may have moved the
    // table.
    d4tagSelect(bank, tag);
    d4go(bank, 2);
    // An unsaved change in the record buffer. Where the position is kept, this text must still be
    // in the buffer after the call.
    f4assign(d4field(bank, "NAME"), "being typed");
    FieldDesc desc;
    EXPECT_EQ(CheckChequeNumberFree(c.number, nullptr, &form, &desc, c.keep), c.result);
    EXPECT_EQ(d4tagSelected(bank), tag);
    EXPECT_EQ(d4recNo(bank), c.recordAfter != 0 ? c.recordAfter : 2);
    if (c.recordAfter == 0) { EXPECT_EQ(TrimmedRight(f4str(d4field(bank, "NAME"))), "being typed"); }
  }
}

// Builds by hand what a loaded screen would supply, a grid with its lookup and one column, because
// v_seqnum needs the grid's table and key to look for duplicates.
TEST_F(SharedFixture, LineNumbersOfAnAddedRowAreRightAlignedAndUniqueInTheDocument) {
  static const FIELD4INFO fields[] = {{"DOCKEY", 'C', 12, 0, 0}, {"SEQNUM", 'C', 3, 0, 0}, {nullptr, 0, 0, 0, 0}};
  static const TAG4INFO tags[] = {{"LINES", "DOCKEY+SEQNUM", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* lines = d4create(&db.cb4, tables.file("TSTLINE").c_str(), fields, tags);
  ASSERT_NE(lines, nullptr);
  for (const char* n : {"  1", "  2"}) {
    d4blank(lines);
    f4assign(d4field(lines, "DOCKEY"), "IV0000001");
    f4assign(d4field(lines, "SEQNUM"), n);
    ASSERT_EQ(d4append(lines), 0);
  }
  // The document's key in the buffer of the form's table, a new line being typed.
  form.currentTable = lines;
  form.currentTag = d4tag(lines, "LINES");
  // Only the buffer is filled and nothing is appended, so the new line cannot be found as its own
  // duplicate.
  d4blank(lines);
  f4assign(d4field(lines, "DOCKEY"), "IV0000001");
  // The grid field with its key set, and its line-number column.
  auto grid = std::make_unique<FieldDesc>();
  grid->controlId = 510;
  grid->lookup = std::make_unique<LookupHolder>();
  LookupSlot& slot = grid->lookup->entries[0];
  slot.keys = std::make_unique<KeySet>();
  slot.keys->count = 1;
  slot.table = lines;
  slot.tags[0] = d4tag(lines, "LINES");
  // Called once keys, table and tag are in place, since it links what the slot already holds.
  LinkLookupSlot(slot);
  form.fields.push_back(std::move(grid));
  FieldDesc column;
  // The column finds its grid through this number: page base plus the grid's control id, 510. The
  // two must stay equal.
  column.page = kColumnPageBase + 510;
  column.name = "SEQNUM";
  column.field = d4field(lines, "SEQNUM");
  column.width = column.displayLength = 3;
  // Names the field that holds the document part of the key; the typed number completes it.
  column.validArgs = "DOCKEY";
  ScreenCallback seqnum = ResolveCallback(nullptr, "v_seqnum");
  struct Case {
    int row;
    const char* value;
    int result;
    const char* after;
    std::vector<int> messages;
  };
  // In an added row 3 becomes "  3", and no such key exists for the document. 2 becomes "  2",
  // which is on file, so it is refused with 1029 but stays aligned. A blank number is accepted as
  // it is.
  const Case cases[] = {
      {1, "3", 1, "  3", {}},
      {1, "2", 0, "  2", {1029}},
      {1, "   ", 1, "   ", {}},
      {2, "2", 1, "2", {}},  // an edited row keeps its number unchecked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " '" + c.value + "'");
    boxes.boxes.clear();
    form.refreshed.clear();
    form.rowState = c.row;
    std::string v = c.value;
    EXPECT_EQ(Call(seqnum, form, column, &v), c.result);
    EXPECT_EQ(v, c.after);
    EXPECT_EQ(boxes.numbers(), c.messages);
  }
}

// These callbacks read the record buffer of their table and write to the parameter record; the
// text passed in stays empty and serves neither purpose.
TEST_F(SharedFixture, DisplayCallbacksWriteDerivedTextsIntoTheParameterRecord) {
  ASSERT_NE(UseGLACC(db), nullptr);
  ASSERT_NE(UseSCPRN(db), nullptr);
  ASSERT_NE(UseSTCRD(db), nullptr);
  // Positions in this test count from 0 while d4fieldJ counts from 1, so position 202 is the
  // table's field 203.
  auto at = [&](DATA4* d, int position) { return d4fieldJ(d, position + 1); };
  auto parameter = [&](int position) { return TrimmedRight(f4str(at(db.ISFLD_data, position))); };
  FieldDesc desc;
  struct Case {
    const char* callback;
    DATA4* table;
    int field;
    const char* value;
    char language;
    const char* text202;
  };
  const Case cases[] = {
      {"wlu_acc", db.GLACC_data, 5, "1", 'E', "Asset"},
      {"wlu_acc", db.GLACC_data, 5, "5", 'E', "Exp."},
      {"wlu_acc", db.GLACC_data, 5, "9", 'E', ""},
      {"wlu_pmode", db.SCPRN_data, 12, "1", 'E', "Graphic Mode"},
      {"wlu_pmode", db.SCPRN_data, 12, "X", 'E', "Not defined(Text Mode)"},
      {"w_ischild", db.STCRD_data, 36, "PARENT", 'E', "Y"},
      {"w_ischild", db.STCRD_data, 36, "", 'E', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.callback) + " " + c.value);
    SetSessionUser("TEST", 9, c.language);
    d4blank(c.table);
    f4assign(at(c.table, c.field), c.value);
    // The leftover text proves that a callback with nothing to show, such as wlu_acc for 9, clears
    // the field instead of skipping it.
    f4assign(at(db.ISFLD_data, 202), "old");
    std::string text;
    EXPECT_EQ(Call(ResolveCallback(nullptr, c.callback), form, desc, &text), 1);
    EXPECT_EQ(parameter(202), c.text202);
  }
  // The posting kind of an account goes to the next parameter field.
  d4blank(db.GLACC_data);
  f4assign(at(db.GLACC_data, 6), "1");
  std::string text;
  Call(ResolveCallback(nullptr, "wlu_acc"), form, desc, &text);
  EXPECT_EQ(parameter(203), "SUM");
}

TEST(ThaiNumberRow, KeysReadAsTheEnglishLayoutGivesThem) {
  // The literal is split before AB because a hex escape takes in all hex digits that follow, so A
  // and B would become part of the last byte. The letters come through unchanged.
  EXPECT_EQ(MapThaiNumberRow("\xE5\x2F\x2D\xC0\xB6\xD8\xD6\xA4\xB5\xA8\xA2\xE3\xBD\xA0" "AB"), "1234567890-./ AB");
}

}  // namespace
