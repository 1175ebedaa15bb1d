// Named callbacks (resolution order, names and arguments), the lookup
// library's sections, the lookup holder's slots, and the code checks
// "fi_valid" and "fi_while".
#include "forms/callbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "form_fixture.h"
#include "forms/screendef.h"

namespace {

using formtest::FormFixture;

// These callbacks do next to nothing because the tests mostly compare their addresses: what counts
// is which function a name leads to.
int ModuleCustomer(CallbackCall&) { return 1; }
int GlobalCustomer(CallbackCall&) { return 2; }
int GlobalShared(CallbackCall&) { return 3; }
int ShowName(CallbackCall&) { return 1; }
int AddCustomerEvent(CallbackCall&) { return 0; }
// Answers through call.text. The Rate column names it as dec2() in the picture's place, and the
// test expects that column to have 2 decimals and an empty picture.
int TwoDecimals(CallbackCall& call) {
  *call.text = "2";
  return 1;
}

// The pair of null pointers ends the table. V_CUSCOD is in capitals here and in small letters in
// the global table, so one name tests both the ignoring of case and the precedence of this table.
const CallbackEntry kModuleTable[] = {
    {"V_CUSCOD", ModuleCustomer}, {"show_name", ShowName}, {"cust_add", AddCustomerEvent},
    {"dec2", TwoDecimals},        {nullptr, nullptr},
};
// Holds v_cuscod with another function than the module table, which shows which table answered,
// and "shared", which the module table lacks.
const CallbackEntry kGlobalTable[] = {
    {"v_cuscod", GlobalCustomer},
    {"shared", GlobalShared},
    {nullptr, nullptr},
};

// The global table is a setting shared by all code in the process, so it is cleared after each
// test and later tests don't resolve names through it.
class GlobalTableTest : public ::testing::Test {
 protected:
  void SetUp() override { SetScreenCallbackTable(kGlobalTable); }
  void TearDown() override { SetScreenCallbackTable(nullptr); }
};

TEST_F(GlobalTableTest, ResolutionByNameModuleTableFirst) {
  struct Case {
    const CallbackEntry* module;
    const char* text;
    ScreenCallback expected;
  };
  // The name ends at "(" or "!" and must match as a whole: "v_cuscod!" is found, "v_cuscodx" is
  // not. A leading blank is not trimmed, and an empty name, as in "(ARMAS)", finds nothing.
  const Case cases[] = {
      {kModuleTable, "v_cuscod(ARMAS,ARTRN)", ModuleCustomer},
      {kModuleTable, "V_CusCod", ModuleCustomer},
      {kModuleTable, "v_cuscod!", ModuleCustomer},
      {kModuleTable, "shared", GlobalShared},
      {kModuleTable, "SHARED(x)", GlobalShared},
      {nullptr, "v_cuscod", GlobalCustomer},
      {kModuleTable, "v_cuscodx", nullptr},
      {kModuleTable, "missing", nullptr},
      {kModuleTable, "", nullptr},
      {kModuleTable, "(ARMAS)", nullptr},
      {kModuleTable, " v_cuscod", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ResolveCallback(c.module, c.text), c.expected);
  }
  EXPECT_EQ(CallbackName("v_cuscod(ARMAS,ARTRN)"), "v_cuscod");
  // FindCallback searches just the table it is given and takes a null table as empty; falling back
  // to the global table is ResolveCallback's part.
  EXPECT_EQ(FindCallback(kModuleTable, "shared"), nullptr);
  EXPECT_EQ(FindCallback(nullptr, "shared"), nullptr);
  // With no global table set, a name missing from the module table resolves to null.
  SetScreenCallbackTable(nullptr);
  EXPECT_EQ(ResolveCallback(kModuleTable, "shared"), nullptr);
}

TEST(CallbackArgs, TextBetweenTheFirstOpeningAndTheLastClosingParenthesis) {
  struct Case {
    const char* text;
    const char* args;
  };
  // The last closing parenthesis counts, so "f(a)(b)" gives "a)(b". If none follows the opening
  // one, as in "f(a" or "f)x(a", the arguments run to the end of the text. Blanks inside are kept,
  // and a "!" after the parenthesis is dropped.
  const Case cases[] = {
      {"v_cuscod(ARMAS,ARTRN)", "ARMAS,ARTRN"},
      {"f(a)(b)", "a)(b"},
      {"f(a", "a"},
      {"f)x(a", "a"},
      {"f()", ""},
      {"f", ""},
      {"", ""},
      {"pick(CUST, 2)!", "CUST, 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExtractCallbackArgs(c.text), c.args);
  }
}

// NoActionCallback is a value of its own, distinct from null and from an ordinary callback. A
// lookup section written with Edit=NONE carries it, so "no action" can be told from a key that was
// not given.
TEST(NoAction, IsItsOwnMark) {
  EXPECT_TRUE(IsNoAction(&NoActionCallback));
  EXPECT_FALSE(IsNoAction(nullptr));
  EXPECT_FALSE(IsNoAction(&ModuleCustomer));
}

// ---------------------------------------------------------------------------
// Lookups

const char kLibrary[] =
    "* lookups of the test\n"
    "[CUSTSL]\n"                                                        // 2
    "Control=CUST,0,-1,-2,300\n"                                        // 3
    "Tag=CODE,,1,U,6,NAME,,2,,,TYPECODE,'A1',1,#,8\n"                   // 4
    "Title=Customers\n"                                                 // 5
    "Add=cust_add\n"                                                    // 6
    "Edit=NONE\n"                                                       // 7
    "Field\n"                                                           // 8
    "Code,CODE,0\n"                                                     // 9
    "Name,NAME,25,show_name(x)\n"                                       // 10
    "Limit,LIMIT,0,,10.3\n"                                             // 11
    "Rate,RATE,0,,dec2()\n"                                             // 12
    "Nothing,NOSUCH,5\n"                                                // 13
    "Opened,OPENED,0,,99/99/99\n"                                       // 14
    "[custx]\n"                                                         // 15
    "Control=CUST,5\n"                                                  // 16
    "Tag=CurrentTag,,1\n"                                               // 17
    "Field\n"                                                           // 18
    "Code,CODE,0\n"                                                     // 19
    "[BADPREFIX]\n"                                                     // 20
    "Control=CUST\n"                                                    // 21
    "Tag=CODE,TRIM(''),1,,,NAME,NOSUCHFUNC(,2\n"                        // 22
    "Field\n"                                                           // 23
    "[LINESL]\n"                                                        // 24
    "Control=LINE,5\n"                                                  // 25
    "Tag=DOCITEM,,1,,,DOCITEM,,2,,,DOCITEM,,3\n"                        // 26
    "Field\n"                                                           // 27
    "Item,ITEM,0\n"                                                     // 28
    "[CUSTOFTYPE]\n"                                                    // 29
    "Control=CUST\n"                                                    // 30
    "Tag=TYPECODE,LINE->DOCNUM,1,,,NAME,,2\n"                           // 31
    "Field\n"                                                           // 32
    "Code,CODE,0\n";                                                    // 33

// Writes the library file and gives the form the module table, through which cust_add, show_name
// and dec2 resolve. The owner's control id 510 is set before loading because the columns' page
// number is built from it.
class LookupTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    Write("RIVOZUVE.LU", kLibrary);
    form.callbacks = kModuleTable;
    form.nextControlId = 600;
    owner.controlId = 510;
    owner.name = "CODE";
  }
  FieldDesc owner;
};

TEST_F(LookupTest, SectionKeysAndColumns) {
  form.currentPage = 4;
  // Loading creates the holder on the owner field and fills its front slot; the returned pointer
  // is the slot's own descriptor, so the holder keeps ownership.
  LookupDesc* desc = form.LoadLookup("CUSTSL", owner, 1);
  ASSERT_NE(desc, nullptr);
  ASSERT_TRUE(owner.lookup);
  LookupSlot& slot = owner.lookup->entries[0];
  EXPECT_EQ(desc, slot.desc.get());
  EXPECT_EQ(slot.table, cust);
  // desc->table is a pointer to a table pointer, and what it points to is the slot's table member.
  // That is why moving a lookup to another slot has to redirect it.
  EXPECT_EQ(*desc->table, cust);
  EXPECT_EQ(desc->kind, 1);
  EXPECT_EQ(desc->rows, 10);  // no row count and no window: ten rows
  // The last three numbers of Control=CUST,0,-1,-2,300, kept with their signs.
  EXPECT_EQ(desc->control, (std::array<int, 3>{-1, -2, 300}));
  EXPECT_EQ(desc->title, "Customers");
  EXPECT_EQ(desc->add, &AddCustomerEvent);
  EXPECT_TRUE(IsNoAction(desc->edit));
  EXPECT_EQ(desc->headerRows, 1);
  EXPECT_EQ(desc->form, &form);

  const KeySet& keys = *desc->keys;
  // The Tag line is read in groups of five: tag, prefix, column, flag, length. Its fifteen values
  // make three keys, the last one being TYPECODE, 'A1', 1, #, 8. A length left out, as for NAME,
  // becomes -1.
  ASSERT_EQ(keys.count, 3);
  const char* const tags[] = {"CODE", "NAME", "TYPECODE"};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(*keys.keys[k].tag, d4tag(cust, tags[k]));
  EXPECT_EQ(keys.keys[0].flag, 'U');
  EXPECT_EQ(keys.keys[0].length, 6);
  EXPECT_EQ(keys.keys[1].column, 2);
  EXPECT_EQ(keys.keys[1].length, -1);
  // The prefix is an expression: the quoted 'A1' in the library yields A1 without quotes. Its
  // compiled form stays in the slot for later evaluation, while a key without a prefix has none.
  EXPECT_EQ(keys.keys[2].prefix, "A1");
  EXPECT_EQ(keys.keys[2].flag, '#');
  EXPECT_NE(slot.prefixExpr[2], nullptr);
  EXPECT_EQ(slot.prefixExpr[0], nullptr);
  EXPECT_EQ(keys.ActiveKey(), 1);

  // Six field lines are given and five columns result, since the one naming NOSUCH is skipped
  // without leaving a gap.
  ASSERT_EQ(desc->columnCount, 5);
  EXPECT_EQ(desc->firstColumn, 0);
  struct Column {
    const char* name;
    int width, decimals, displayLength;
    const char* picture;
  };
  // A display length of 0 in the library takes the field's width, as for Code with 6; Name asks
  // for 25 although its field has 20. With a literal picture the length matches the picture's
  // text: "10.3" gives 4, "99/99/99" gives 8.
  const Column expected[] = {
      {"Code", 6, 0, 6, ""},    {"Name", 20, 0, 25, ""},          {"Limit", 10, 3, 4, "10.3"},
      {"Rate", 8, 2, 8, ""},    {"Opened", 8, 0, 8, "99/99/99"},
  };
  for (int i = 0; i < 5; ++i) {
    const FieldDesc& column = *form.columns[static_cast<size_t>(i)];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(column.name, expected[i].name);
    EXPECT_EQ(column.caption1, expected[i].name);
    // The page ties a column to the field that owns the lookup: the column base plus the owner's
    // control id 510.
    EXPECT_EQ(column.page, kColumnPageBase + 510);
    EXPECT_EQ(column.width, expected[i].width);
    EXPECT_EQ(column.decimals, expected[i].decimals);
    EXPECT_EQ(column.displayLength, expected[i].displayLength);
    EXPECT_EQ(column.picture, expected[i].picture);
  }
  EXPECT_EQ(form.columns[1]->display, &ShowName);
  EXPECT_EQ(form.columns[1]->displayArgs, "x");
  // The number in the warning is the line in the library file, counted from 1 with the leading "*"
  // line included. An unknown field ends up here and opens no message box.
  EXPECT_EQ(form.warnings, (std::vector<std::string>{"RIVOZUVE.LU:13: no field NOSUCH, line skipped"}));
  // The form's table and page are as before.
  EXPECT_EQ(form.currentTable, cust);
  EXPECT_EQ(form.currentPage, 4);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(LookupTest, SectionNamesIgnoreCaseAndCurrentTagFollowsTheForm) {
  // The form stands on another table than the one the lookup names, so the last check shows that
  // loading puts currentTable back.
  form.currentTable = line;
  form.currentTag = d4tag(cust, "NAME");
  LookupDesc* desc = form.LoadLookup("CUSTX", owner, 0);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->rows, 5);
  EXPECT_EQ(desc->clickToSave, 1);
  EXPECT_EQ(desc->keys->count, 1);
  // CurrentTag in the library stands for the form's current tag at the time of loading, here NAME
  // of the customers, even though the form's current table is LINE.
  EXPECT_EQ(*desc->keys->keys[0].tag, form.currentTag);
  EXPECT_EQ(form.currentTable, line);
}

// A missing section shows its name as the box's caption; a missing library file gives message 313
// with the full path. In both cases null is returned, and the failed section leaves the owner
// without a holder.
TEST_F(LookupTest, MissingSectionOrLibraryIsReportedAndLoadsNothing) {
  EXPECT_EQ(form.LoadLookup("NOSUCHSL", owner, 1), nullptr);
  EXPECT_FALSE(owner.lookup);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "LuName not found");
  EXPECT_EQ(boxes.boxes[0].caption, "NOSUCHSL");
  EXPECT_EQ(boxes.boxes[0].icon, kIconError);

  // The file is deleted after the first attempt, so the second one fails at opening the library
  // and not at the section. The boxes add up, hence two.
  std::filesystem::remove(dir.file("RIVOZUVE.LU"));
  EXPECT_EQ(form.LoadLookup("CUSTSL", owner, 1), nullptr);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].number, 313);
  EXPECT_EQ(boxes.boxes[1].text, "Cannot open " + dir.file("RIVOZUVE.LU") + ".");
}

// A prefix that can't be used doesn't stop the lookup from loading: the key stays, with an empty
// prefix, and a box names it. The first key is reported as "Prefix", the second as "Prefix2".
TEST_F(LookupTest, EmptyPrefixesAreReportedPerKey) {
  LookupDesc* desc = form.LoadLookup("BADPREFIX", owner, 0);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->keys->count, 2);
  EXPECT_EQ(desc->keys->keys[0].prefix, "");
  EXPECT_EQ(desc->keys->keys[1].prefix, "");
  EXPECT_EQ(owner.lookup->entries[0].prefixExpr[1], nullptr);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].number, 4002);
  EXPECT_EQ(boxes.boxes[0].text, "Cannot evaluate: Prefix = 'TRIM('')'");
  EXPECT_EQ(boxes.boxes[1].text, "Cannot evaluate: Prefix2 = 'NOSUCHFUNC('");
  // The engine's error code has to be cleared after the expression that doesn't compile, since the
  // engine refuses further work while an error is set.
  EXPECT_EQ(error4code(&db.cb4), 0);
}

TEST_F(LookupTest, SelectFieldLookupBringsATablesSlotToTheFront) {
  // Without a holder the call returns and doesn't create one.
  form.SelectFieldLookup(line, owner);  // no holder: nothing
  EXPECT_FALSE(owner.lookup);

  ASSERT_NE(form.LoadLookup("CUSTSL", owner, 1), nullptr);
  auto& entries = owner.lookup->entries;
  LookupDesc* cust_desc = entries[0].desc.get();
  EXPR4* cust_third_prefix = entries[0].prefixExpr[2].get();
  form.SelectFieldLookup(cust, owner);  // already in front
  EXPECT_EQ(entries[0].desc.get(), cust_desc);

  // A free slot takes the customers, all three keys with them; a lookup of
  // the lines loads in front.
  form.SelectFieldLookup(line, owner);
  // The front slot is left without table and tags, which makes it free for the next LoadLookup.
  EXPECT_EQ(entries[0].table, nullptr);
  EXPECT_EQ(entries[0].tags, (std::array<TAG4*, 3>{}));
  EXPECT_EQ(entries[1].desc.get(), cust_desc);
  EXPECT_EQ(entries[1].table, cust);
  // The descriptor and its keys point into the slot that holds them. After a move they must point
  // to the new slot's members; left on the old ones, they would read the table and tags of
  // whatever loads in front next.
  EXPECT_EQ(cust_desc->table, &entries[1].table);
  EXPECT_EQ(cust_desc->keys->keys[0].tag, &entries[1].tags[0]);
  EXPECT_EQ(*cust_desc->keys->keys[2].tag, d4tag(cust, "TYPECODE"));
  // The compiled prefix moves along with its key: the same object, neither compiled again nor left
  // behind.
  EXPECT_EQ(entries[1].prefixExpr[2].get(), cust_third_prefix);
  LookupDesc* line_desc = form.LoadLookup("LINESL", owner, 1);
  ASSERT_NE(line_desc, nullptr);

  // Back again: no key of either lookup names a tag of the other table.
  form.SelectFieldLookup(cust, owner);
  // This time both slots are in use, so the two lookups change places, and the pointers of both
  // have to be redirected.
  EXPECT_EQ(entries[0].desc.get(), cust_desc);
  EXPECT_EQ(*cust_desc->table, cust);
  const char* const cust_tags[] = {"CODE", "NAME", "TYPECODE"};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(*cust_desc->keys->keys[k].tag, d4tag(cust, cust_tags[k]));
  EXPECT_EQ(entries[1].desc.get(), line_desc);
  EXPECT_EQ(*line_desc->table, line);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(*line_desc->keys->keys[k].tag, d4tag(line, "DOCITEM"));

  // Every other slot holds another table: nothing moves.
  DATA4* other = db.ISFLD_data;
  entries[2].table = other;
  entries[3].table = other;
  // Overwrites the slot that held the lines, so LINE is neither in a slot nor has a free one to
  // use. The customers therefore stay in front.
  entries[1].table = other;
  form.SelectFieldLookup(line, owner);
  EXPECT_EQ(entries[0].desc.get(), cust_desc);

  form.DeleteLookupHolder(owner);
  EXPECT_FALSE(owner.lookup);
}

TEST_F(LookupTest, PrefixExpressionsAreEvaluatedAgainOnTheCurrentRecord) {
  // The prefix LINE->DOCNUM is read from the record buffer; blanking and assigning are enough, and
  // no line has to be saved.
  d4blank(line);
  f4assign(d4field(line, "DOCNUM"), "T1");
  ASSERT_NE(form.LoadLookup("CUSTOFTYPE", owner, 1), nullptr);
  LookupSlot& slot = owner.lookup->entries[0];
  KeySet& keys = *slot.keys;
  // The value keeps the field's full width of eight characters, trailing blanks included.
  EXPECT_EQ(keys.keys[0].prefix, "T1      ");
  // Set by hand on a key without an expression, to show that evaluation doesn't reset it.
  keys.keys[1].prefix = "kept";

  f4assign(d4field(line, "DOCNUM"), "T2");
  EvaluateKeyPrefixes(slot);
  EXPECT_EQ(keys.keys[0].prefix, "T2      ");
  EXPECT_EQ(keys.keys[1].prefix, "kept");  // no expression: left as it is

  // A blank value is taken as it is; only reading the library complains.
  f4assign(d4field(line, "DOCNUM"), "");
  EvaluateKeyPrefixes(slot);
  EXPECT_EQ(keys.keys[0].prefix, std::string(8, ' '));
  EXPECT_TRUE(boxes.boxes.empty());
}

// With no table in slots 0 and 1 nothing is moved, although slot 2 holds the very table asked for.
TEST_F(LookupTest, SelectFieldLookupLeavesTwoEmptyFrontSlotsAlone) {
  owner.lookup = std::make_unique<LookupHolder>();
  owner.lookup->entries[2].table = cust;
  form.SelectFieldLookup(cust, owner);
  EXPECT_EQ(owner.lookup->entries[0].table, nullptr);
  EXPECT_EQ(owner.lookup->entries[2].table, cust);
}

// ---------------------------------------------------------------------------
// Code checks

// The select list the checks open: answers as set, writing pick when it
// answers 1.
struct ListScript {
  int answer = 0;
  const char* pick = "";
  int calls = 0;
};
// Global because a callback is a plain function and has no other place for the test's settings. It
// is reset in SetUp and again before each case of the large table.
ListScript g_list;
// Stands in for the field's select list. The pick goes into call.text only with answer 1, and
// calls shows whether a check opened the list at all.
int ScriptedList(CallbackCall& call) {
  ++g_list.calls;
  if (g_list.answer == 1) *call.text = g_list.pick;
  return g_list.answer;
}

// Three customers, A1 and C3 of type T1 and B2 of type T2, so a prefix can include some codes and
// exclude others. NAME is left selected: the checks search by another tag and must give this one
// back.
class CodeCheckTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    AddCustomer("A1", "Alpha", "T1");
    AddCustomer("B2", "Beta", "T2");
    AddCustomer("C3", "Gamma", "T1");
    d4tagSelect(cust, d4tag(cust, "NAME"));
    // The checked field: the item code of a document line.
    form.currentTable = line;
    desc.name = "ITEM";
    desc.field = d4field(line, "ITEM");
    desc.type = 'C';
    desc.width = 6;
    g_list = ListScript{};
  }
  // Runs fi_valid or, without the list, fi_while. The value goes in and out through the pointer,
  // since a check may replace it with the picked code or with blanks.
  int Check(const char* args, bool withList, std::string* value) {
    desc.validArgs = args;
    CallbackCall call;
    call.text = value;
    call.field = desc.field;
    call.form = &form;
    call.desc = &desc;
    return withList ? ValidateCode(call) : ValidateCodeWhile(call);
  }
  FieldDesc desc;
};

TEST_F(CodeCheckTest, CodesOnFileBlanksListsAndPrefixes) {
  // The arguments in order: table, tag, expression for the text to show, ISFLD field that receives
  // it, 1 if a blank code is allowed, and a prefix for the search. The second set shows that
  // blanks after the commas are ignored.
  const char* const kArgs = "CUST,CODE,CUST->NAME,PARNAM,0,";
  const char* const kBlankOk = "CUST, CODE, CUST->NAME, PARNAM, 1";
  // The search is confined to type T1: C3 is found, while B2, on file with type T2, counts as
  // unknown.
  const char* const kTypeT1 = "CUST,TYPECODE,CUST->NAME,PARNAM,0,'T1'";
  struct Case {
    const char* label;
    const char* args;
    bool withList;       // fi_valid, else fi_while
    bool hasList;        // the field has a select list
    int listAnswer;
    const char* pick;    // what the list writes when it answers 1
    const char* value;
    int result;
    const char* valueAfter;
    const char* custCode;   // where the customers stand afterwards
    const char* parameter;  // ISFLD PARNAM afterwards
    int dirty;
    int listCalls;
    const char* hook;
  };
  // Before each case the customers stand on A1 and PARNAM says "untouched".
  const Case cases[] = {
      {"on file", kArgs, true, true, 0, "", "A1", 1, "A1", "A1", "Alpha", 0, 0, "text ITEM=A1"},
      {"on file, fi_while", kArgs, false, true, 0, "", "B2", 1, "B2", "B2", "Beta", 0, 0, "text ITEM=B2"},
      {"codes keep their case", kArgs, false, false, 0, "", "b2", 0, "b2", "", "", 0, 0, ""},
      {"unknown, fi_while opens no list", kArgs, false, true, 1, "C3", "ZZ", 0, "ZZ", "", "", 0, 0, ""},
      {"unknown, list cancelled", kArgs, true, true, 0, "", "ZZ", 0, "ZZ", "", "", 0, 1, ""},
      {"unknown, list picks", kArgs, true, true, 1, "C3", "ZZ", 1, "C3", "C3", "Gamma", 1, 1, "text ITEM=C3"},
      {"unknown, list picks no code", kArgs, true, true, 1, "ZZ", "ZZ", 0, "ZZ", "", "", 0, 1, ""},
      {"unknown, list answers 7", kArgs, true, true, 7, "", "ZZ", 7, "ZZ", "", "", 0, 1, ""},
      {"unknown, no list", kArgs, true, false, 0, "", "ZZ", 0, "ZZ", "", "", 0, 0, ""},
      {"blank allowed", kBlankOk, true, true, 0, "", "", 1, "      ", "", "", 0, 0, ""},
      {"blank refused", kArgs, true, false, 0, "", "   ", 0, "   ", "", "", 0, 0, ""},
      {"prefix", kTypeT1, true, false, 0, "", "C3", 1, "C3", "C3", "Gamma", 0, 0, "text ITEM=C3"},
      {"prefix of another type", kTypeT1, true, false, 0, "", "B2", 0, "B2", "", "", 0, 0, ""},
      {"arguments too short", "CU", true, true, 1, "C3", "A1", 0, "A1", "A1", "untouched", 0, 0, ""},
      {"unknown table", "NOPE,CODE,,,0", true, true, 1, "C3", "A1", 0, "A1", "A1", "untouched", 0, 0, ""},
      {"unknown tag", "CUST,NOTAG,,,0", true, true, 1, "C3", "A1", 0, "A1", "A1", "untouched", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // NAME is the selected tag and Alpha comes first in it, so this stands on A1.
    d4top(cust);
    f4assign(d4field(db.ISFLD_data, "PARNAM"), "untouched");
    form.hooks.clear();
    form.dirty = 0;
    form.redisplayRequest = 0;
    form.entryValue = "ZZ";
    g_list = ListScript{c.listAnswer, c.pick, 0};
    desc.selectList = c.hasList ? &ScriptedList : nullptr;
    std::string value = c.value;
    EXPECT_EQ(Check(c.args, c.withList, &value), c.result);
    EXPECT_EQ(value, c.valueAfter);
    EXPECT_EQ(FieldText(cust, "CODE"), c.custCode);
    EXPECT_EQ(FieldText(db.ISFLD_data, "PARNAM"), c.parameter);
    EXPECT_EQ(form.dirty, c.dirty);
    EXPECT_EQ(g_list.calls, c.listCalls);
    std::vector<std::string> hooks;
    if (*c.hook) hooks.push_back(c.hook);
    // The whole list is compared, so a hook called twice or in a case that expects none fails too.
    EXPECT_EQ(form.hooks, hooks);
    EXPECT_EQ(d4tagSelected(cust), d4tag(cust, "NAME"));  // the tag of before
    // Cases with an unknown table or tag must not leave an engine error behind, which would also
    // upset the cases after them.
    EXPECT_EQ(error4code(&db.cb4), 0);
  }
}

// An entry holding nothing but the picture's literal "-" counts as blank. Where blank is allowed,
// it becomes six blanks, the field's width, and a redisplay is requested so the screen follows;
// with the flag at 0 it is refused.
TEST_F(CodeCheckTest, BlankWithPictureLiteralsAndRedisplay) {
  desc.picture = "!!-!!!";
  std::string value = "  -";
  form.redisplayRequest = 0;
  EXPECT_EQ(Check("CUST,CODE,CUST->NAME,PARNAM,1,", true, &value), 1);
  EXPECT_EQ(value, "      ");
  EXPECT_EQ(form.redisplayRequest, 1);
  value = "  -";
  EXPECT_EQ(Check("CUST,CODE,CUST->NAME,PARNAM,0,", true, &value), 0);
}

// The code is searched in the very table the form is editing, so the check moves the record that
// holds unsaved input. It has to return to B2 with the typed name still in the buffer and without
// the engine writing it on the way.
TEST_F(CodeCheckTest, OnTheFormsOwnTableTheEntryAndRecordSurvive) {
  form.currentTable = cust;
  desc.name = "CODE";
  desc.field = d4field(cust, "CODE");
  d4tagSelect(cust, d4tag(cust, "CODE"));
  ASSERT_EQ(d4seek(cust, "B2"), 0);
  long record = d4recNo(cust);
  f4assign(d4field(cust, "NAME"), "Typed, not saved");
  d4tagSelect(cust, d4tag(cust, "NAME"));
  std::string value = "C3";
  EXPECT_EQ(Check("CUST,CODE,,,0,", true, &value), 1);
  EXPECT_EQ(d4recNo(cust), record);
  EXPECT_EQ(FieldText(cust, "NAME"), "Typed, not saved");
  // The checked value C3 is not stored in the record's CODE; it goes to the form through the text
  // hook.
  EXPECT_EQ(FieldText(cust, "CODE"), "B2");
  // The order is part of the check: the text is set last, after the record has been restored.
  EXPECT_EQ(form.hooks, (std::vector<std::string>{"remove", "apply", "remove", "text CODE=C3"}));
  // Nothing was written.
  d4go(cust, record);
  EXPECT_EQ(FieldText(cust, "NAME"), "Beta");
}

TEST_F(CodeCheckTest, ANewEntryOnTheFormsOwnTableStaysNewAndKeepsItsValues) {
  form.currentTable = cust;
  desc.name = "CODE";
  desc.field = d4field(cust, "CODE");
  // Adding: the table past its last record, the entry in the buffer.
  d4goEof(cust);
  d4blank(cust);
  f4assign(d4field(cust, "NAME"), "New one");
  // The position past the last record is the count plus one, here 3 + 1 = 4. A new entry has no
  // record number to return to, so the check must restore this position together with the buffer.
  const long end = d4recCount(cust) + 1;
  struct Case {
    const char* args;
    const char* value;
    int result;
  };
  const Case cases[] = {
      {"CUST,CODE,,,0,", "C3", 1},
      {"CUST,CODE,,,0,", "ZZ", 0},
      {"CUST,CODE,,,1,", "", 1},  // a blank code allowed blanks no entry
  };
  // The cases share one buffer without setting it up again, so a value lost in one would show in
  // the next as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + c.value);
    std::string value = c.value;
    EXPECT_EQ(Check(c.args, false, &value), c.result);
    EXPECT_EQ(d4recNo(cust), end);
    EXPECT_EQ(FieldText(cust, "NAME"), "New one");
  }
  // Moving away from a changed buffer could have appended it; the file still has its three
  // customers.
  EXPECT_EQ(d4recCount(cust), 3);
}

TEST_F(CodeCheckTest, AGridColumnTakesTheValueAndRedrawsItsRow) {
  // A page from kColumnPageBase upwards marks the field as a grid column. The check then writes
  // the code into the record's field itself and calls the row hook, where an ordinary field gets
  // the text hook.
  desc.page = kColumnPageBase + 501;
  d4blank(line);
  std::string value = "C3";
  EXPECT_EQ(Check("CUST,CODE,,,0,", true, &value), 1);
  EXPECT_EQ(FieldText(line, "ITEM"), "C3");
  EXPECT_EQ(form.hooks, (std::vector<std::string>{"row ITEM"}));
}

// The lookup by name ignores case here too: one name is asked for in capitals, the other in small
// letters.
TEST(CodeCheckTable, NamesTheTwoChecks) {
  EXPECT_EQ(FindCallback(kCodeCheckCallbacks, "FI_VALID"), &ValidateCode);
  EXPECT_EQ(FindCallback(kCodeCheckCallbacks, "fi_while"), &ValidateCodeWhile);
}

}  // namespace
