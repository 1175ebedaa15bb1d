// Reading screen definitions: the line rules, [General], field lines with
// their pictures and callbacks, [ComboBox], grid sections, [Tab] pages and
// [Text], and what a bad line leaves behind.
#include "forms/screendef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_fixture.h"

namespace {

using formtest::FormFixture;

// The tests compare the addresses of these four functions with what the loader put into the
// descriptors; what they return plays no part.
int PickCode(CallbackCall&) { return 1; }
int AcceptValue(CallbackCall&) { return 1; }
int CanEnter(CallbackCall&) { return 1; }
int LineEdit(CallbackCall&) { return 0; }
// Picture callbacks: a number of decimals, or a picture.
int ThreeDecimals(CallbackCall& call) {
  *call.text = "3";
  return 1;
}
int UpperPicture(CallbackCall& call) {
  *call.text = "!!!!";
  return 1;
}

// LoadScreenFile is given no length, so the pair of null pointers has to stay last to end the
// table.
const CallbackEntry kModuleTable[] = {
    {"pick_code", PickCode},     {"ok_valid", AcceptValue},     {"ok_entry", CanEnter},
    {"digits", ThreeDecimals},   {"upper_pic", UpperPicture},   {"line_edit", LineEdit},
    {nullptr, nullptr},
};

class ScreenTest : public FormFixture {
 protected:
  // Loads text as S.SCN into the form.
  int Load(const std::string& text) {
    // The file is written as S.SCN and loaded as "S", so each test also goes through the adding of
    // the extension. The result is the number of fields loaded.
    Write("S.SCN", text);
    return form.LoadScreenFile("S", kModuleTable);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& f : form.fields) names.push_back(f->name);
    return names;
  }
};

TEST_F(ScreenTest, LineRulesCommentsSectionsAndTheEndMark) {
  // "FLAG,,,1" has 8 characters, so 504 blanks and the x make 513, one above the limit. The x at
  // the end keeps the blanks from being trimmed away before the length counts.
  std::string too_long = "FLAG,,,1" + std::string(513 - 9, ' ') + "x";
  std::string just_fits = "NAME,,,1" + std::string(512 - 9, ' ') + "x";
  ASSERT_EQ(too_long.size(), 513u);
  ASSERT_EQ(just_fits.size(), 512u);
  ASSERT_EQ(Load("   * a comment after blanks\n"   // 1
                 "stray line\n"                   // 2
                 "[general]\n"                    // 3
                 "Title=Customers\r\n"            // 4
                 "[Field]\n"                      // 5
                 "\tCODE,,,1\t\n"                 // 6
                 "\n"                             // 7
                 + too_long + "\n"                // 8
                 "[Mystery]\n"                    // 9
                 "FLAG,,,1\n"                     // 10
                 "[FIELD]\n"                      // 11
                 + just_fits + "\n"               // 12
                 ":\n"                            // 13
                 "LIMIT,,,1\n"                    // 14
                 "[Ghost]\n"),                    // 15
            2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"CODE", "NAME"}));
  EXPECT_EQ(form.title, "Customers");
  EXPECT_EQ(form.screenName, "S");
  EXPECT_EQ(form.warnings, (std::vector<std::string>{
                               "S.SCN:8: line longer than 512 characters skipped",
                               "S.SCN:2: line outside a section skipped",
                               "S.SCN:9: unknown section [Mystery] skipped",
                           }));
}

TEST_F(ScreenTest, GeneralKeys) {
  struct Case {
    const char* general;
    const char* title;
    int add, edit, remove, continueAdding, confirm;
  };
  // Add, Edit and Delete are switched off by a value that starts with NONE in any case, so
  // "Nonesuch" does it while "NON", "no" and an empty value do not. The last two keys work the
  // other way round: left out they mean 1, but once given, anything that does not start with Y,
  // even an empty value, means 0.
  const Case cases[] = {
      {"Title=Customers", "Customers", 1, 1, 1, 1, 1},
      {"title = \"Customers, all\"  ", "Customers, all", 1, 1, 1, 1, 1},
      {"TITLE=  Customers, all  ", "Customers, all", 1, 1, 1, 1, 1},
      {"Add=none\nEdit=NONE\nDelete=Nonesuch", "", 0, 0, 0, 1, 1},
      {"Add=NON\nEdit=\nDelete=no", "", 1, 1, 1, 1, 1},
      {"ContinueAddRecord=N\nConfirmToSave=n", "", 1, 1, 1, 0, 0},
      {"ContinueAddRecord=yes\nConfirmToSave=Yes", "", 1, 1, 1, 1, 1},
      {"ContinueAddRecord=\nConfirmToSave=X", "", 1, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.general);
    // A new form for each case, because a key that a screen leaves out must show its default and
    // not what the previous screen set.
    formtest::TestForm f;
    f.db = &db;
    f.currentTable = cust;
    f.confirmToSave = 0;  // every load asks to confirm unless the screen says no
    Write("G.SCN", std::string("[General]\n") + c.general + "\n");
    ASSERT_EQ(f.LoadScreenFile("G.SCN", nullptr), 0);
    EXPECT_EQ(f.title, c.title);
    EXPECT_EQ(f.addAllowed, c.add);
    EXPECT_EQ(f.editAllowed, c.edit);
    EXPECT_EQ(f.deleteAllowed, c.remove);
    EXPECT_EQ(f.continueAdding, c.continueAdding);
    EXPECT_EQ(f.confirmToSave, c.confirm);
    EXPECT_TRUE(f.warnings.empty());
  }
}

TEST_F(ScreenTest, ThaiTextKeepsItsBytesToTheEndOfTheLine) {
  // "ลูกค้า" (customers), "รหัส" (code), "ใช่" (yes): bytes above 127 are
  // text, never blanks to trim.
  const std::string customers = "\xC5\xD9\xA1\xA4\xE9\xD2";
  // Where plain char is signed these bytes are negative, 0xC3 being -61, so a trim that dropped
  // everything up to the blank by value would eat the text.
  const std::string code = "\xC3\xCB\xD1\xCA";
  const std::string yes = "\xE3\xAA\xE8";
  ASSERT_EQ(Load("[General]\nTitle=" + customers + "\n[Field]\nFLAG,ComboBox,,1,0,,,,," + code +
                 "\n[ComboBox]\nFLAG,1,Y," + yes + "\n"),
            1);
  EXPECT_EQ(form.title, customers);
  EXPECT_EQ(form.fields[0]->prompt, code);
  EXPECT_EQ(form.fields[0]->comboTexts, (std::vector<std::string>{yes}));
}

TEST_F(ScreenTest, GeneralTableTagListAndTabResize) {
  // Without a table to start from, the field ITEM can be found just through the File key.
  form.currentTable = nullptr;
  ASSERT_EQ(Load("[General]\n"
                 "File=line\n"
                 "File=NOPE\n"
                 "Tag=docitem\n"
                 "Tag=NOTAG\n"
                 "List=CUSTSL,CODE\n"
                 "TabResize=10,20,90,80\n"
                 "HelpFile=\"cust.htm\"\n"
                 "Colour=red\n"
                 "[Field]\n"
                 "ITEM,,,1\n"),
            1);
  // The second File and the second Tag name nothing that exists. Each draws a warning and leaves
  // the table and the tag found before it in place.
  EXPECT_EQ(form.currentTable, line);
  EXPECT_EQ(form.currentTag, d4tag(line, "DOCITEM"));
  // The tag is kept in the form and also selected in the table, so the two have to agree.
  EXPECT_EQ(d4tagSelected(line), form.currentTag);
  EXPECT_EQ(form.listLookup, "CUSTSL");
  EXPECT_EQ(form.listField, "CODE");
  EXPECT_EQ(form.tabResize, (std::array<int, 4>{10, 20, 90, 80}));
  EXPECT_EQ(form.helpPage, "cust.htm");
  EXPECT_EQ(form.fields[0]->field, d4field(line, "ITEM"));
  EXPECT_EQ(form.warnings, (std::vector<std::string>{"S.SCN:3: no open table NOPE", "S.SCN:5: no tag NOTAG",
                                                     "S.SCN:9: unknown key Colour skipped"}));
  // Looking up unknown names must not leave an error code in the engine, since CodeBase calls
  // refuse to work while one is set.
  EXPECT_EQ(error4code(&db.cb4), 0);
}

// What one field line makes of a descriptor.
struct FieldCase {
  const char* line;
  const char* name;
  int kind;
  int edit;
  int width;
  int decimals;
  int displayLength;
  const char* picture;
  int link;
};

TEST_F(ScreenTest, FieldLinesKindsPicturesAndSizes) {
  // In "9999.99" the width 4 counts the digits before the point, while the display length 7 counts
  // the whole picture. "10.3" gives width 10 and 3 decimals, but its display length is 4, the
  // characters of the text itself. "@Z 999,999.99" leaves 12 and 2 from the table and is 13
  // characters long. A fifth value such as 9 sets the display length directly.
  const FieldCase cases[] = {
      // Numbers: a picture of 9s and a point gives the integer digits and
      // the decimals; a picture starting with numbers gives them; an xBase
      // function picture keeps the table's.
      {"LIMIT,,,1,0,,,,9999.99", "LIMIT", kFieldEdit, 1, 4, 2, 7, "9999.99", 0},
      {"LIMIT,,,1,0,,,,999", "LIMIT", kFieldEdit, 1, 3, 0, 3, "999", 0},
      {"LIMIT,,,1,0,,,,10.3", "LIMIT", kFieldEdit, 1, 10, 3, 4, "10.3", 0},
      {"LIMIT,,,1,0,,,,\"@Z 999,999.99\"", "LIMIT", kFieldEdit, 1, 12, 2, 13, "@Z 999,999.99", 0},
      {"LIMIT,,,1,9", "LIMIT", kFieldEdit, 1, 12, 2, 9, "", 0},
      {"RATE,,,0,0,,,,8.2", "RATE", kFieldEdit, 0, 8, 2, 3, "8.2", 0},
      {"RATE", "RATE", kFieldEdit, 0, 8, 4, 8, "", 0},
      // Other types: "0-0" makes a link field and is no picture.
      {"CODE,,,1,0,,,,0-0", "CODE", kFieldEdit, 1, 6, 0, 6, "", 1},
      {"CODE,,,1,0,,,,@!9999", "CODE", kFieldEdit, 1, 6, 0, 6, "@!9999", 0},
      {"OPENED,,,1,0,,,,99/99/9999", "OPENED", kFieldEdit, 1, 8, 0, 10, "99/99/9999", 0},
      // Picture callbacks: decimals of numbers, the picture of texts.
      {"LIMIT,,,1,0,,,,digits(qty)", "LIMIT", kFieldEdit, 1, 12, 3, 12, "", 0},
      {"name,,,1,0,,,,upper_pic()", "NAME", kFieldEdit, 1, 20, 0, 4, "!!!!", 0},
      // Kinds, without regard to case; anything else is a plain edit.
      {"FLAG,checkbox,YT,1", "FLAG", kFieldCheckBox, 1, 1, 0, 1, "", 0},
      {"FLAG,RADIO,,1", "FLAG", kFieldRadio, 1, 1, 0, 1, "", 0},
      {"TYPE,ComboBox,,1", "TYPE", kFieldComboBox, 1, 2, 0, 2, "", 0},
      {"NAME,static,,0", "NAME", kFieldStatic, 0, 20, 0, 20, "", 0},
      {"CODE,Grid,LINES,2", "CODE", kFieldGrid, 2, 6, 0, 6, "", 0},
      {"CODE,EditBt2,,3", "CODE", kFieldEditButton2, 3, 6, 0, 6, "", 0},
      {"CODE,Spinner,,8", "CODE", kFieldEdit, 8, 6, 0, 6, "", 0},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Warnings are cleared for each line, so that one left by an earlier case is not blamed on
    // this one.
    form.warnings.clear();
    ASSERT_EQ(Load(std::string("[Field]\n") + c.line + "\n"), 1);
    const FieldDesc& d = *form.fields[0];
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.field, d4field(cust, c.name));
    EXPECT_EQ(d.type, f4type(d.field));
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.editState, c.edit);
    // Both the edit state and the screen's own copy of it start from the fourth value, taken as it
    // stands, even 8.
    EXPECT_EQ(d.screenEditState, c.edit);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.decimals, c.decimals);
    EXPECT_EQ(d.displayLength, c.displayLength);
    EXPECT_EQ(d.picture, c.picture);
    EXPECT_EQ(d.link, c.link);
    EXPECT_EQ(d.page, 0);
    EXPECT_TRUE(form.warnings.empty()) << form.warnings[0];
  }
}

TEST_F(ScreenTest, FieldLineCallbacksTextsAndAnchors) {
  ASSERT_EQ(Load("[Field]\n"
                 "code,EditBt,\"pick_code(CUST,2)!\",1,0,,\"ok_valid(CUST,CODE)\",ok_entry,@!!!!!,Type the code,hcode\n"
                 "CODE,editbt,pick_code,1\n"
                 "NAME,Static,,0,0,,,,,,,\"2,120\",1,10,20,90,80\n"
                 "NAME,Static,,0,0,,,,,,,1\n"
                 "FLAG,CheckBox,YT,1\n"
                 "CODE,Grid,LINES,1\n"
                 "CODE,,,1,0,,gone_valid(x)\n"),
            7);
  const FieldDesc& pick = *form.fields[0];
  EXPECT_EQ(pick.kind, kFieldEditButton);
  // The whole text is kept, while the name before the bracket finds the function. The '!' at the
  // end turns autoAdvance off, as the plain "pick_code" of the next line shows with 1. Quotes are
  // needed around a value with a comma in it, or it would be read as two.
  EXPECT_EQ(pick.selectListText, "pick_code(CUST,2)!");
  EXPECT_EQ(pick.selectList, &PickCode);
  EXPECT_EQ(pick.autoAdvance, 0);
  EXPECT_EQ(pick.validate, &AcceptValue);
  EXPECT_EQ(pick.validArgs, "CUST,CODE");
  EXPECT_EQ(pick.entryCheck, &CanEnter);
  EXPECT_EQ(pick.entryArgs, "");
  EXPECT_EQ(pick.display, nullptr);
  EXPECT_EQ(pick.picture, "@!!!!!");
  EXPECT_EQ(pick.displayLength, 6);
  EXPECT_EQ(pick.prompt, "Type the code");
  EXPECT_EQ(pick.help, "hcode");
  EXPECT_EQ(form.fields[1]->autoAdvance, 1);
  EXPECT_EQ(form.fields[1]->selectList, &PickCode);

  const FieldDesc& label = *form.fields[2];
  // The quoted value "2,120" splits into preset 2 and size 120; the next label gives a bare 1,
  // which leaves the size at 0.
  EXPECT_EQ(label.linkPreset, 2);
  EXPECT_EQ(label.linkSize, 120);
  EXPECT_EQ(label.anchor, 1);
  EXPECT_EQ(label.anchors, (std::array<int, 4>{10, 20, 90, 80}));
  EXPECT_EQ(form.fields[3]->linkPreset, 1);
  EXPECT_EQ(form.fields[3]->linkSize, 0);
  // What the third value means depends on the kind: the characters of a check box, the section of
  // a grid, or the callback of a pick list.
  EXPECT_EQ(form.fields[4]->checkChars, "YT");
  EXPECT_EQ(form.fields[5]->gridSection, "LINES");

  // A callback that resolves to nothing is absent; the field stays.
  EXPECT_EQ(form.fields[6]->validate, nullptr);
  // The arguments are kept although no function was found for them.
  EXPECT_EQ(form.fields[6]->validArgs, "x");
  EXPECT_EQ(form.warnings, (std::vector<std::string>{"S.SCN:8: no callback gone_valid"}));
}

TEST_F(ScreenTest, BadFieldLinesAreSkippedAndTakeNoControlId) {
  // The counter is set to its start, so that the ids expected below do not depend on what the
  // fixture has already used up.
  form.nextControlId = kFirstControlId;
  // An unknown picture callback drops the whole line, unlike an unknown validation callback, which
  // leaves the field in place. A name with "->" is looked up in the table before the arrow, so
  // LINE->ITEM works while the form is on another table.
  ASSERT_EQ(Load("[Field]\n"
                 "CODE,,,1\n"
                 "NOSUCH,,,1\n"
                 ",,,1\n"
                 "LIMIT,,,1,0,,,,nopic(2)\n"
                 "LINE->ITEM,,,1\n"
                 "NOPE->ITEM,,,1\n"
                 "NAME,,,1\n"),
            3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"CODE", "LINE->ITEM", "NAME"}));
  EXPECT_EQ(form.fields[1]->field, d4field(line, "ITEM"));
  std::vector<int> ids;
  for (const auto& f : form.fields) ids.push_back(f->controlId);
  // The four bad lines leave no gap: an id is taken just for a field that is kept.
  EXPECT_EQ(ids, (std::vector<int>{500, 501, 502}));
  EXPECT_EQ(form.warnings, (std::vector<std::string>{
                               "S.SCN:3: no field NOSUCH, line skipped",
                               "S.SCN:4: no field , line skipped",
                               "S.SCN:5: no picture callback nopic, line skipped",
                               "S.SCN:7: no field NOPE->ITEM, line skipped",
                           }));
  // Unknown names leave no error behind in the form's engine.
  EXPECT_EQ(error4code(&db.cb4), 0);
  EXPECT_EQ(d4recCount(cust), 0);
}

TEST_F(ScreenTest, ComboBoxListsContinueAndStopAtTheNextSection) {
  // The ';' at the end of the TYPE line carries its list on to the next line, which is how the
  // third pair, CCC and Gamma, is found. The line for NAME stands under [Other], outside the
  // lists, so NAME gets none.
  ASSERT_EQ(Load("[Field]\n"
                 "TYPE,ComboBox,,1\n"
                 "FLAG,combobox,,1\n"
                 "NAME,ComboBox,,1\n"
                 "CODE,ComboBox,,1\n"
                 "[ComboBox]\n"
                 "type,3,A,Alpha,BB,\"Beta, the second\",;\n"
                 "CCC,Gamma\n"
                 "FLAG , 2 , Y , Yes , N , No\n"
                 "CODE,5,X1,One\n"
                 "[Other]\n"
                 "NAME,1,X,Nope\n"),
            4);
  // TYPE is two characters wide, so A is padded to "A ", BB fits and CCC is cut to CC. Equal
  // widths let a value be found in the string by its position.
  EXPECT_EQ(form.fields[0]->comboValues, "A BBCC");  // each value at the field's width
  EXPECT_EQ(form.fields[0]->comboTexts, (std::vector<std::string>{"Alpha", "Beta, the second", "Gamma"}));
  EXPECT_EQ(form.fields[1]->comboValues, "YN");
  // Blanks before a text are dropped, but those between it and the next comma stay, hence "Yes ".
  EXPECT_EQ(form.fields[1]->comboTexts, (std::vector<std::string>{"Yes ", "No"}));
  // A field without a line in the section stays empty.
  EXPECT_EQ(form.fields[2]->comboValues, "");
  EXPECT_TRUE(form.fields[2]->comboTexts.empty());
  // A count beyond the items given takes the items there are.
  EXPECT_EQ(form.fields[3]->comboValues, "X1    ");
  EXPECT_EQ(form.fields[3]->comboTexts, (std::vector<std::string>{"One"}));
}

TEST_F(ScreenTest, GridSectionKeysAndColumns) {
  // The grid section stands after the ':' that ends the field lines and is still found, as it is
  // looked up by name, in any case, when the grid is read. Its Tag line is read in groups of five:
  // tag, prefix, column, flag and length.
  ASSERT_EQ(Load("[General]\n"
                 "Tag=NAME\n"
                 "[Field]\n"
                 "NAME,,,1\n"
                 "CODE,Grid,lines,1\n"
                 ":\n"
                 "[LINES]\n"
                 "Control=LINE,0,1,2,3\n"
                 "Tag=DOCITEM,'D1',1,U,8,NOTAG,,2,,\n"
                 "Title=Lines\n"
                 "Head\n"
                 "Add=NONE\n"
                 "Edit=line_edit\n"
                 "Delete=gone_event\n"
                 "Esc=none\n"
                 "ConfirmToSave=y\n"
                 "AddEditOneRecord=Y\n"
                 "AddEditModule=STOCK\n"
                 "Bogus=1\n"
                 "Field\n"
                 "ITEM,EditBt,pick_code,1,0,,,,,Item code,,Item,Code\n"
                 "QTY,,,1,0,,,,999.99,,,Quantity\n"
                 "NOSUCH,,,1\n"
                 "[Next]\n"),
            2);
  // The descriptor is held by reference across the read. The grid's columns go into form.columns,
  // a list apart from form.fields, so they do not disturb it.
  FieldDesc& grid_field = *form.fields[1];
  form.warnings.clear();
  LookupDesc* desc = form.ReadGridSection(grid_field, 250);
  ASSERT_NE(desc, nullptr);
  ASSERT_TRUE(grid_field.lookup);
  LookupSlot& slot = grid_field.lookup->entries[0];
  EXPECT_EQ(desc, slot.desc.get());
  EXPECT_EQ(slot.table, line);
  // The descriptor points at the table member of its slot instead of holding the table itself, so
  // the slot must live as long as the descriptor is used.
  EXPECT_EQ(desc->table, &slot.table);
  // Control gives 0 rows here, so the number is worked out from the height passed in.
  EXPECT_EQ(desc->rows, 10);  // 250 pixels of 25
  EXPECT_EQ(desc->rowsAgain, 10);
  EXPECT_EQ(desc->control, (std::array<int, 3>{1, 2, 3}));
  EXPECT_EQ(desc->title, "Lines");
  // The Title key and the line "Head" below it make the two header rows.
  EXPECT_EQ(desc->headerRows, 2);
  // NONE stands for an action switched off on purpose. That differs from the null pointer an
  // unknown callback leaves, as Delete shows below.
  EXPECT_TRUE(IsNoAction(desc->add));
  EXPECT_EQ(desc->edit, &LineEdit);
  EXPECT_EQ(desc->remove, nullptr);
  EXPECT_EQ(desc->esc, nullptr);  // only "NONE" in capitals marks no action
  EXPECT_EQ(desc->confirmToSave, 1);
  EXPECT_EQ(desc->oneRecord, 1);
  EXPECT_EQ(desc->clickToSave, 1);  // set whenever Control is given
  EXPECT_EQ(desc->addEditModule, "STOCK");
  EXPECT_EQ(desc->form, &form);

  // Key 2 names no tag, so the set has one key.
  ASSERT_EQ(desc->keys, slot.keys.get());
  const KeySet& keys = *desc->keys;
  EXPECT_EQ(keys.count, 1);
  // The key holds a pointer to a tag pointer, so it takes two steps to reach the tag.
  EXPECT_EQ(*keys.keys[0].tag, d4tag(line, "DOCITEM"));
  EXPECT_EQ(keys.keys[0].prefix, "D1");
  EXPECT_EQ(keys.keys[0].column, 1);
  EXPECT_EQ(keys.keys[0].flag, 'U');
  EXPECT_EQ(keys.keys[0].length, 8);
  // The form is not in grid mode here, so the key set has no link to the form's active key; the
  // next test shows the other case.
  EXPECT_EQ(keys.activeKey, nullptr);

  ASSERT_EQ(desc->columnCount, 2);
  // The grid's columns are a stretch of form.columns, given by the first index and the count.
  // NOSUCH names no field and does not count.
  EXPECT_EQ(desc->firstColumn, 0);
  const FieldDesc& item = *form.columns[0];
  EXPECT_EQ(item.name, "ITEM");
  EXPECT_EQ(item.field, d4field(line, "ITEM"));
  // The page number is made from the grid's control id. This ties a column to its grid and sets it
  // apart from the fields on real pages.
  EXPECT_EQ(item.page, kColumnPageBase + grid_field.controlId);
  EXPECT_TRUE(item.IsColumn());
  EXPECT_EQ(item.caption1, "Item");
  EXPECT_EQ(item.caption2, "Code");
  EXPECT_EQ(item.prompt, "Item code");
  EXPECT_EQ(item.selectList, &PickCode);
  // Columns draw their ids from the same counter as the fields, and the grid was the last field
  // loaded.
  EXPECT_EQ(item.controlId, grid_field.controlId + 1);
  EXPECT_EQ(form.columns[1]->width, 3);
  EXPECT_EQ(form.columns[1]->caption1, "Quantity");

  // The form's table and page are as before.
  EXPECT_EQ(form.currentTable, cust);
  EXPECT_EQ(form.currentPage, 0);
  EXPECT_EQ(form.warnings, (std::vector<std::string>{"S.SCN:14: no callback gone_event",
                                                     "S.SCN:15: no callback none",
                                                     "S.SCN:19: unknown key Bogus skipped",
                                                     "S.SCN:23: no field NOSUCH, line skipped"}));
}

TEST_F(ScreenTest, GridSectionRowsGridModeAndAMissingSection) {
  // Control gives 12 rows outright, so a height of 0 does no harm. The Tag line holds two keys,
  // neither with a prefix, and the second group may stop early.
  ASSERT_EQ(Load("[Field]\n"
                 "CODE,Grid,SMALL,1\n"
                 "NAME,Grid,NOWHERE,1\n"
                 "[small]\n"
                 "Control=LINE,12\n"
                 "Tag=DOCITEM,,1,,,DOCITEM,,2\n"
                 "ClickToSave=No\n"
                 "Field\n"
                 "ITEM,,,1\n"),
            2);
  // Grid mode links the key set to the form's active key and sets that back to 1; starting from 3
  // makes the change visible.
  form.gridMode = 1;
  form.activeKey = 3;
  // "AR" is the prefix for keys that the section gives none of their own.
  LookupDesc* desc = form.ReadGridSection(*form.fields[0], 0, "AR");
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->rows, 12);
  // An explicit ClickToSave=No wins over the 1 that Control sets by itself.
  EXPECT_EQ(desc->clickToSave, 0);
  EXPECT_EQ(desc->keys->count, 2);
  EXPECT_EQ(desc->keys->keys[0].prefix, "AR");
  EXPECT_EQ(desc->keys->keys[1].prefix, "AR");
  EXPECT_EQ(desc->keys->activeKey, &form.activeKey);
  EXPECT_EQ(form.activeKey, 1);

  // A missing section gives a null pointer and leaves the field without a lookup. Its warning has
  // no line number, as there is no line to point to.
  EXPECT_EQ(form.ReadGridSection(*form.fields[1], 0), nullptr);
  EXPECT_FALSE(form.fields[1]->lookup);
  EXPECT_EQ(form.warnings.back(), "S.SCN: no grid section [NOWHERE] for NAME");
}

// Damaged screens still load what they can: nothing crashes, every grid
// section reads to its end, and the form's table, page and engine are left
// as they were.
TEST_F(ScreenTest, DamagedScreensLoadWhatTheyCan) {
  struct Case {
    const char* label;
    std::string text;
    int fields;
    int columns;
  };
  // Several cases hold a good line next to the bad one, so the counts show that reading went on.
  // Without Control the section works on the form's own table and finds NAME, one column; with the
  // unopened NOPE, ITEM finds no field and gives none.
  const Case cases[] = {
      {"commas only", "[Field]\n,,,,,,,,,,,,,,,,,,,,,,,,,\nCODE,,,1\n", 1, 0},
      {"numbers in the wrong places", "[Field]\nCODE,x,y,z,w,,,,,,,abc,def,q,r,s,t\n", 1, 0},
      {"picture callback without a name", "[Field]\nLIMIT,,,1,0,,,,(3)\nCODE,,,1\n", 1, 0},
      {"empty keys", "[General]\n=\nTitle\nTabResize=\nList=\n[Field]\nCODE,,,1\n", 1, 0},
      {"combo count beyond the file", "[Field]\nTYPE,ComboBox,,1\n[ComboBox]\nTYPE,99999999,A,Alpha,;\n", 1, 0},
      {"combo count negative", "[Field]\nTYPE,ComboBox,,1\n[ComboBox]\nTYPE,-4,A,Alpha\n", 1, 0},
      {"grid without a section name", "[Field]\nCODE,Grid,,1\n", 1, 0},
      {"grid section without Control", "[Field]\nCODE,Grid,G,1\n[G]\nTag=CODE,NOFUNC(,1,,,CurrentTag\nField\nNAME,,,1\n",
       1, 1},
      {"grid on a table not open", "[Field]\nCODE,Grid,G,1\n[G]\nControl=NOPE,x,y\nTag=,,,,,,,,,,,,,,,,,,\nField\nITEM,,,1\n",
       1, 0},
      {"grid with Field twice", "[Field]\nCODE,Grid,G,1\n[G]\nControl=LINE\nField\nField\nITEM,,,1\n", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The tag is cleared for each case, since these screens do not set one and an earlier choice
    // would carry over.
    form.currentTag = nullptr;
    ASSERT_EQ(Load(c.text), c.fields);
    // The load itself does not read the grid sections, so each grid field has to be taken through
    // ReadGridSection for its damage to matter.
    for (auto& f : form.fields)
      if (f->kind == kFieldGrid) form.ReadGridSection(*f, 0);
    // The number is for this screen alone: a new load drops the columns of the one before.
    EXPECT_EQ(static_cast<int>(form.columns.size()), c.columns);
    EXPECT_EQ(form.currentTable, cust);
    EXPECT_EQ(form.currentPage, 0);
    EXPECT_EQ(error4code(&db.cb4), 0);
  }
}

TEST_F(ScreenTest, TabPagesTextLinesAndAMissingPageFile) {
  Write("P1.SCN", "[General]\nFile=LINE\n[Field]\nITEM,,,1\n");
  // Written in small letters but named P3.SCN in the [Tab] section, so the page is found just when
  // the file name matches without regard to case.
  Write("p3.scn", "[Field]\nNAME,,,1\n");
  ASSERT_EQ(Load("[General]\n"
                 "Tag=NAME\n"
                 "[Tab]\n"
                 "PAGE1,First,P1.SCN\n"
                 "PAGE2,\"Second, of three\",MISSING.SCN\n"
                 "PAGE3,Third,P3.SCN\n"
                 "[Text]\n"
                 "401,0,0,100,50,0,0\n"
                 "402,10,20,30,40,2,90\n"
                 "[Field]\n"
                 "CODE,,,1\n"),
            1);
  TextLine text;
  // The first value of a [Text] line is the number it is found by; four anchors, the preset and
  // the size follow.
  ASSERT_TRUE(form.ReadTextSection(402, &text));
  EXPECT_EQ(text.anchors, (std::array<int, 4>{10, 20, 30, 40}));
  EXPECT_EQ(text.linkPreset, 2);
  EXPECT_EQ(text.linkSize, 90);
  EXPECT_FALSE(form.ReadTextSection(403, &text));

  std::vector<TabLine> tabs = form.ReadTabSection();
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(tabs[1].templateName, "PAGE2");
  EXPECT_EQ(tabs[1].caption, "Second, of three");
  EXPECT_EQ(tabs[1].screenFile, "MISSING.SCN");

  // The tag is remembered before the pages are read. Page 1 switches to the table LINE, and each
  // EndPageScreen has to bring back the main screen's table, tag and file.
  TAG4* name_tag = d4tag(cust, "NAME");
  std::vector<int> results;
  for (const TabLine& tab : tabs) {
    results.push_back(form.BeginPageScreen(tab.screenFile));
    // Called after a failed begin too, so the two calls stay paired for the missing page as well.
    form.EndPageScreen();
    EXPECT_EQ(form.currentTable, cust);
    EXPECT_EQ(form.currentTag, name_tag);
    EXPECT_EQ(d4tagSelected(cust), name_tag);
    EXPECT_EQ(form.CurrentScreenFile()->name(), "S.SCN");
  }
  // A page returns the number of fields in the whole form so far: CODE and ITEM make 2, NAME makes
  // 3. The missing file gives -1.
  EXPECT_EQ(results, (std::vector<int>{2, -1, 3}));
  // The missing page still uses up number 2, so the pages keep the places of their tabs and NAME
  // is on page 3.
  EXPECT_EQ(form.currentPage, 3);
  ASSERT_EQ(form.fields.size(), 3u);
  EXPECT_EQ(form.fields[1]->page, 1);
  EXPECT_EQ(form.fields[1]->field, d4field(line, "ITEM"));
  EXPECT_EQ(form.fields[2]->page, 3);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].number, 313);
  EXPECT_EQ(boxes.boxes[0].text, "Cannot open " + dir.file("MISSING.SCN") + ".");
}

TEST_F(ScreenTest, TheScreenNameIsTheNameWithoutItsScnExtension) {
  Write("S.SCN", "[Field]\nCODE,,,1\n");
  Write("GTAX.G", "[Field]\nCODE,,,1\n");
  // The extension .SCN is dropped in any case of letters. Another one, such as .G, belongs to the
  // name and does not get .SCN added when the file is opened.
  const std::pair<const char*, const char*> cases[] = {{"S", "S"}, {"S.scn", "S"}, {"GTAX.G", "GTAX.G"}};
  for (const auto& [given, kept] : cases) {
    ASSERT_EQ(form.LoadScreenFile(given, kModuleTable), 1) << given;
    EXPECT_EQ(form.screenName, kept);
  }
}

TEST_F(ScreenTest, AMissingScreenShowsItsPathAndLeavesNoFields) {
  // A good screen is loaded first, so the empty list below shows that a failed load drops the old
  // fields instead of keeping them.
  ASSERT_EQ(Load("[Field]\nCODE,,,1\n"), 1);
  EXPECT_EQ(form.LoadScreenFile("ABSENT", kModuleTable), -1);
  EXPECT_TRUE(form.fields.empty());
  EXPECT_EQ(form.CurrentScreenFile(), nullptr);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].number, 313);
  EXPECT_EQ(boxes.boxes[0].icon, kIconError);
  EXPECT_EQ(boxes.boxes[0].text, "Cannot open " + dir.file("ABSENT.SCN") + ".");
}

TEST_F(ScreenTest, FindingFieldsAndCopyingARadioField) {
  Write("P1.SCN", "[Field]\nNAME,,,1\n");
  ASSERT_EQ(Load("[Field]\nCODE,,,1\nFLAG,Radio,,1,0,,ok_valid\n"), 2);
  ASSERT_EQ(form.BeginPageScreen("P1.SCN"), 3);
  form.EndPageScreen();
  // The page was left at 1 by the page screen. Back on page 0, NAME lies on another page, so
  // FindPageField finds it just when its second argument lets it look further.
  form.currentPage = 0;
  EXPECT_EQ(form.FindField("NAME"), form.fields[2].get());
  EXPECT_EQ(form.FindField("name"), nullptr);  // names match exactly
  EXPECT_EQ(form.FindPageField("NAME", false), nullptr);
  EXPECT_EQ(form.FindPageField("NAME", true), form.fields[2].get());
  EXPECT_EQ(form.FindFieldById(form.fields[1]->controlId), form.fields[1].get());

  FieldDesc* copy = form.AppendFieldCopy(*form.fields[1]);
  // The copy takes the next free id, one after the last field loaded, while its kind, table field
  // and callbacks come from the original.
  EXPECT_EQ(copy->controlId, form.fields[2]->controlId + 1);
  EXPECT_EQ(copy->kind, kFieldRadio);
  EXPECT_EQ(copy->field, form.fields[1]->field);
  EXPECT_EQ(copy->validate, &AcceptValue);
  EXPECT_EQ(form.fields.size(), 4u);
  // Cutting the list back to two removes the copy and the field of page 1. The form owns its
  // descriptors, so the pointer copy must not be used after this.
  form.TruncateFields(2);
  EXPECT_EQ(form.fields.size(), 2u);
}

}  // namespace
