// The module record table, the rights over the menu tree, the menu's
// greying and the entries of the running-number books.
#include "shell/modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "security_fixture.h"
#include "shell/windowrights.h"
#include "qvtable_isrun.h"

namespace {

using qvtest::SecurityTest;

// ---------------------------------------------------------------------------
// The table.

TEST(ModuleTable, CountsOrderAndShape) {
  auto rows = Modules();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kModuleCount));
  int commands = 0, types = 0;
  for (const ModuleRecord& r : rows) {
    // The comparisons add 1 for each row that has a command or a document type. Rows without a
    // command are the groups of the menu tree.
    commands += r.command != 0;
    types += r.docType[0] != 0;
    EXPECT_EQ(std::vector<int>(r.defaultRights, r.defaultRights + kRightsSize), std::vector<int>(kRightsSize, 0));
    if (r.docType[0] != 0) {
      EXPECT_EQ(std::strlen(r.docType), 2u) << r.code;
    }
  }
  EXPECT_EQ(commands, 537);
  EXPECT_EQ(types, 35);
  // Neighbours may be equal because several rows can share one code. strcmp compares bytes as
  // unsigned values, so the CP874 Thai letters sort after ASCII digits and letters.
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_LE(std::strcmp(rows[i - 1].code, rows[i].code), 0) << rows[i - 1].code << " / " << rows[i].code;

  // Top-level codes in table order; every other code is a row's code and
  // one more character.
  std::set<std::string> top;
  // Besides the popups of the menu bar, two codes have no parent row: the root of the rights tree
  // and the logout code. The ten codes expected below are the eight popups and these two.
  for (int i = 0; i < kTopLevelMenus; ++i) top.insert(TopLevelMenuCode(i));
  top.insert(RootRightsCode());
  top.insert(QV_CP874("ออกระบบ"));
  std::vector<std::string> tops;
  for (const ModuleRecord& r : rows)
    if (top.count(r.code)) tops.push_back(r.code);
  EXPECT_EQ(tops, (std::vector<std::string>{QV_CP874("ก/ง"), QV_CP874("ขาย"), QV_CP874("ซื้อ"), QV_CP874("ทุกระบบ"),
                                            QV_CP874("บัญชี"), QV_CP874("ร/ง"), QV_CP874("สินค้า"),
                                            QV_CP874("ออกระบบ"), QV_CP874("อื่น\u00a0ๆ"), QV_CP874("เริ่ม")}));
  const std::string others = QV_CP874("อื่นๆ");
  for (const ModuleRecord& r : rows) {
    std::string code = r.code;
    if (top.count(code)) continue;
    // CP874 uses one byte per character, so dropping the last byte gives the parent code: ขาย1
    // belongs to ขาย.
    std::string parent = code.substr(0, code.size() - 1);
    // The popup's own code holds a 0xA0 byte that its children's codes lack. For อื่นๆ2 the cut
    // gives อื่นๆ, which is no row, so the spelling with 0xA0 is looked up instead.
    if (parent == others) parent = QV_CP874("อื่น\u00a0ๆ");
    EXPECT_NE(FindModuleByCode(parent.c_str()), nullptr) << code;
  }
  EXPECT_EQ(std::strlen(FindModuleByCode(QV_CP874("อื่น\u00a0ๆ"))->code), 6u);  // with its 0xA0
}

TEST(ModuleTable, LookupsByCommandAndCode) {
  struct Case {
    unsigned command;
    const char* code;
    const char* type;
  } cases[] = {
      {45016, QV_CP874("ก/ง11"), "BS"},  {45018, QV_CP874("ขาย1"), "AI"},   {45057, QV_CP874("บัญชี1"), "GL"},
      {45273, QV_CP874("ร/ง54"), ""},    {45395, QV_CP874("เริ่ม2"), ""},    {45384, QV_CP874("เริ่มA"), ""},
      {45429, QV_CP874("สินค้า631"), ""}, {45064, QV_CP874("อื่นๆ2"), ""},   {45445, QV_CP874("เริ่ม91"), ""},
  };
  for (const Case& c : cases) {
    ModuleRecord* row = FindModuleByCommand(c.command);
    ASSERT_NE(row, nullptr) << c.command;
    EXPECT_STREQ(row->code, c.code);
    EXPECT_STREQ(row->docType, c.type);
  }
  EXPECT_EQ(FindModuleByCommand(45273), FindModuleByCode(QV_CP874("ร/ง54")));  // its first row
  EXPECT_EQ(FindModuleByCommand(32780), nullptr);
  // Group rows carry command 0, yet looking up 0 must find nothing, or a missing command would be
  // taken for some group.
  EXPECT_EQ(FindModuleByCommand(0), nullptr);
  EXPECT_EQ(FindModuleByCode(QV_CP874("ขา")), nullptr);  // whole codes only
  EXPECT_EQ(FindModuleByCode(QV_CP874("ขาย1 ")), nullptr);
  EXPECT_EQ(FindModuleByCode(""), nullptr);
  EXPECT_EQ(FindModuleByCode(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// A main menu shaped like the table: every row under a group is an entry
// whose text begins with its code's last character.

std::vector<MenuItem> ItemsUnder(const std::string& prefix) {
  // Builds one level of the menu from the table and calls itself for groups. The prefix grows by
  // one byte at each level, so the recursion ends when no longer code is left.
  std::vector<MenuItem> items;
  std::set<std::string> seen;
  for (const ModuleRecord& r : Modules()) {
    std::string code = r.code;
    // Takes codes exactly one byte longer than the prefix, each once. The insert stands last so
    // that only codes which pass the other tests are marked as seen; later rows with the same code
    // are skipped.
    if (code.size() != prefix.size() + 1 || code.compare(0, prefix.size(), prefix) != 0 || !seen.insert(code).second)
      continue;
    MenuItem item;
    // The menu builder finds an entry's code from the first character of its text, so ขาย1 becomes
    // "1. ขาย1". The full code after it makes every text unique for the lookups below.
    item.text = std::string(1, code.back()) + ". " + code;
    if (r.command == 0) {
      item.kind = MenuItem::kPopup;
      item.items = ItemsUnder(code);
    } else {
      item.command = r.command;
    }
    items.push_back(item);
  }
  return items;
}

std::vector<MenuItem> TableMenu() {
  std::vector<MenuItem> bar;
  for (int i = 0; i < kTopLevelMenus; ++i) {
    std::string code = TopLevelMenuCode(i);
    MenuItem popup;
    popup.kind = MenuItem::kPopup;
    popup.text = code;
    // Children of this popup are filed under the spelling without 0xA0, so the prefix has to be
    // changed or the popup would stay empty.
    popup.items = ItemsUnder(code == QV_CP874("อื่น\u00a0ๆ") ? QV_CP874("อื่นๆ") : code);
    bar.push_back(popup);
  }
  MenuItem window;  // beyond the popups the table knows: left alone
  window.kind = MenuItem::kPopup;
  window.text = "B. Window";
  window.enabled = false;
  bar.push_back(window);
  return bar;
}

// Searches depth first and returns a pointer into the caller's menu, which holds only as long as
// the vectors are not changed. Null means no such text.
const MenuItem* Find(const std::vector<MenuItem>& items, const std::string& text) {
  for (const MenuItem& i : items) {
    if (i.text == text) return &i;
    if (const MenuItem* below = Find(i.items, text)) return below;
  }
  return nullptr;
}

// Rebuilds the text that ItemsUnder gave the code. A null result after BuildMainMenu means the
// entry was removed.
const MenuItem* Entry(const std::vector<MenuItem>& bar, const char* code) {
  std::string c = code;
  return Find(bar, std::string(1, c.back()) + ". " + c);
}

// Reads the rights last computed into the shared table, so ComputeMenuRights must have run for the
// current user. The code must exist, as the row is not checked for null.
std::vector<int> RightsOf(const char* code) {
  const ModuleRecord* r = FindModuleByCode(code);
  return std::vector<int>(r->rights, r->rights + kRightsSize);
}

TEST_F(SecurityTest, OnlyTheWholeSystemsRecordOpensEveryItem) {
  addUser({.id = "CLERK"});
  // A record holds seven letters but a row has eight rights. Slot 0 tells that the item is open at
  // all and the letters fill slots 1 to 7, so YYNNYNN gives 1 and then 1,1,0,0,1,0,0.
  addRights("", RootRightsCode(), "CLERK", "", "YYNNYNN");
  loginAs("CLERK", "pass1");
  ComputeMenuRights();
  for (const ModuleRecord& r : Modules())
    EXPECT_EQ(std::vector<int>(r.rights, r.rights + kRightsSize), (std::vector<int>{1, 1, 1, 0, 0, 1, 0, 0})) << r.code;
}

TEST_F(SecurityTest, RightsGoDownTheTreeAndGroupsOpenThroughTheirItems) {
  addUser({.id = "CLERK", .group = "SALES"});
  addRights("", QV_CP874("ขาย1"), "CLERK", "", "YYYNNNN");
  addRights("", QV_CP874("ก/ง3"), "SALES", "", "YNNNNNN");
  // The user's own refusal ends what comes down from ก/ง3: ก/ง36 and ก/ง361 below it get nothing,
  // while ก/ง311 on another branch still inherits.
  addRights("", QV_CP874("ก/ง36"), "CLERK", "", "NNNNNNN");
  addRights("", QV_CP874("สินค้า63"), "CLERK", "", "YYYYYYY");
  // The record is written with the popup's 0xA0 spelling and must still reach อื่นๆ2 and อื่นๆ11,
  // whose codes lack that byte.
  addRights("", QV_CP874("อื่น\u00a0ๆ"), "CLERK", "", "YNNNNNN");
  loginAs("CLERK", "pass1");
  ComputeMenuRights();
  const std::vector<int> none(8, 0);
  struct Case {
    const char* code;
    std::vector<int> rights;
  } cases[] = {
      {QV_CP874("ขาย1"), {1, 1, 1, 1, 0, 0, 0, 0}},
      {QV_CP874("ขาย"), {1, 1, 1, 1, 0, 0, 0, 0}},  // through its item only
      {QV_CP874("ขาย2"), none},
      {QV_CP874("ก/ง3"), {1, 1, 0, 0, 0, 0, 0, 0}},   // the group's record
      {QV_CP874("ก/ง311"), {1, 1, 0, 0, 0, 0, 0, 0}}, // inherited two levels down
      {QV_CP874("ก/ง36"), none},                       // its own record says no
      {QV_CP874("ก/ง361"), none},
      {QV_CP874("ก/ง"), {1, 1, 0, 0, 0, 0, 0, 0}},
      {QV_CP874("สินค้า631"), {1, 1, 1, 1, 1, 1, 1, 1}},  // a code too long for a record of its own
      {QV_CP874("อื่นๆ2"), {1, 1, 0, 0, 0, 0, 0, 0}},
      {QV_CP874("อื่นๆ11"), {1, 1, 0, 0, 0, 0, 0, 0}},
      {QV_CP874("ซื้อ"), none},
      {QV_CP874("เริ่ม2"), none},
  };
  for (const Case& c : cases) EXPECT_EQ(RightsOf(c.code), c.rights) << c.code;
}

TEST_F(SecurityTest, TheMenuIsGreyedExactlyAsTheRightsSay) {
  addUser({.id = "CLERK"});
  addRights("", QV_CP874("ขาย"), "CLERK", "", "YYYYYYY");
  addRights("", QV_CP874("ขาย6"), "CLERK", "", "NNNNNNN");
  addRights("", QV_CP874("ร/ง2"), "CLERK", "", "YNNNNNN");
  addRights("", QV_CP874("เริ่ม5"), "CLERK", "", "YYYYYYY");
  loginAs("CLERK", "pass1");
  std::vector<MenuItem> bar = TableMenu();
  MenuItem print;  // "1. Print Report" stands for the report group and is never greyed
  print.text = "1. Print Report";
  print.command = kReportCommand;
  // Its text starts with 1, so by the code rule it would be ร/ง1, which this user may not open.
  // That makes it a real test of the exception: the table's own ร/ง1 entry is greyed and this one
  // is not.
  bar[5].items.insert(bar[5].items.begin(), print);
  BuildMainMenu(bar);

  std::vector<bool> topEnabled;
  for (const MenuItem& m : bar) topEnabled.push_back(m.enabled);
  // Three popups are open: ขาย by its own record, ร/ง and เริ่ม only through ร/ง2 and เริ่ม5. The
  // last value belongs to the Window popup, which TableMenu had already disabled.
  EXPECT_EQ(topEnabled, (std::vector<bool>{false, true, false, false, false, true, true, false, false}));
  struct Case {
    const char* code;
    bool enabled;
  } cases[] = {
      {QV_CP874("ขาย6"), false}, {QV_CP874("ขาย7"), true},  {QV_CP874("ขายB"), true},
      {QV_CP874("ร/ง1"), false}, {QV_CP874("ร/ง21"), true}, {QV_CP874("ร/ง211"), true},
      {QV_CP874("ร/ง3"), false}, {QV_CP874("เริ่ม51"), true}, {QV_CP874("เริ่ม4"), false},
  };
  for (const Case& c : cases) {
    const MenuItem* item = Entry(bar, c.code);
    ASSERT_NE(item, nullptr) << c.code;
    EXPECT_EQ(item->enabled, c.enabled) << c.code;
  }
  EXPECT_TRUE(Find(bar, "1. Print Report")->enabled);
  // Entries under a greyed popup are not visited.
  EXPECT_TRUE(Entry(bar, QV_CP874("ซื้อ6"))->enabled);
  // Document commands the user may open became their books.
  for (const char* code : {QV_CP874("ขาย1"), QV_CP874("ขาย2"), QV_CP874("ขายA")}) {
    const MenuItem* item = Entry(bar, code);
    ASSERT_NE(item, nullptr) << code;
    EXPECT_GE(item->command, kUserMenuFirst) << code;
  }
  EXPECT_EQ(UserMenu().size(), 6u);  // ขาย1..5 and ขายA, one book each
  EXPECT_TRUE(boxes.numbers.empty());
}

TEST_F(SecurityTest, BooksBecomeEntriesOrASubmenu) {
  // A second book of credit sales.
  DATA4* run = UseISRUN(qv);
  ASSERT_NE(run, nullptr);
  ISRUN_FLD* f = GetFldISRUN(qv);
  d4blank(run);
  // The document type ties the book to every menu row of type IV, while the prefix IB is what
  // GetMenuDocType reports once this book's entry is run.
  f4assign(f->doctyp, "IV");
  f4assign(f->posdes, QV_CP874("ขายเชื่อสาขา"));
  f4assign(f->posdes2, "Branch Credit Sales");
  f4assign(f->prefix, "IB");
  f4assign(f->docnum, "0000001");
  ASSERT_EQ(d4append(run), 0);
  CloseISRUN(qv);

  prompt.type("ADMIN", "secret1");
  ASSERT_EQ(LoginUser(&qv), 1);
  std::vector<MenuItem> bar = TableMenu();
  BuildMainMenu(bar);

  const MenuItem* cash = Entry(bar, QV_CP874("ขาย2"));
  ASSERT_NE(cash, nullptr);
  EXPECT_EQ(cash->kind, MenuItem::kCommand);
  ASSERT_GE(cash->command, kUserMenuFirst);
  // A command from kUserMenuFirst up is an index into UserMenu() plus that base. The entry keeps
  // what the menu item lost, namely its module code, its book and the original command 45025.
  const UserMenuEntry& entry = UserMenu().at(cash->command - kUserMenuFirst);
  EXPECT_STREQ(entry.code, QV_CP874("ขาย2"));
  EXPECT_STREQ(entry.bookKey, "HS");
  EXPECT_EQ(entry.command, 45025u);
  EXPECT_EQ(std::vector<int>(entry.rights, entry.rights + 8), std::vector<int>(8, 1));

  const MenuItem* credit = Entry(bar, QV_CP874("ขาย4"));
  ASSERT_NE(credit, nullptr);
  // With two books for its type the entry turns into a popup that lists the books by name; with
  // one book, as for ขาย2, it stays a plain command.
  ASSERT_EQ(credit->kind, MenuItem::kPopup);
  ASSERT_EQ(credit->items.size(), 2u);
  EXPECT_EQ(credit->items[0].text, QV_CP874("ขายเชื่อ"));
  EXPECT_EQ(credit->items[1].text, QV_CP874("ขายเชื่อสาขา"));
  // Running a book's entry does two things: it returns the module's own command and makes the book
  // current for GetMenuDocType.
  EXPECT_EQ(RunUserMenuItem(credit->items[1].command), 45026u);
  EXPECT_STREQ(GetMenuDocType(), "IB");
  // A command past the end of the user menu gives 0, which is no command.
  EXPECT_EQ(RunUserMenuItem(kUserMenuFirst + 1000), 0u);

  // The journal: five books, named in the user's language.
  const MenuItem* journal = Entry(bar, QV_CP874("บัญชี1"));
  ASSERT_NE(journal, nullptr);
  ASSERT_EQ(journal->items.size(), 5u);
  EXPECT_EQ(journal->items[0].text, QV_CP874("สมุดรายวันทั่วไป"));
  // A book per document row; the two credit-sales rows have two each, the
  // journal five.
  EXPECT_EQ(UserMenu().size(), 35u + 2 + 4);
  // Building the menu reads the running numbers but must not leave their table open behind it.
  EXPECT_EQ(code4data(&qv.cb4, "ISRUN"), nullptr);
}

TEST_F(SecurityTest, ABookWithoutAccessRemovesItsItemAndATypeWithoutBooksIsReported) {
  addUser({.id = "CLERK", .language = 'E'});
  addRights("", QV_CP874("ขาย"), "CLERK", "", "YYYYYYY");
  // A record that names a book decides over the module's rights for that book alone. AI is the
  // only book of ขาย1, so the whole entry goes; PV is one of five journal books, so the journal
  // keeps four.
  addRights("", QV_CP874("ขาย1"), "CLERK", "AI", "NNNNNNN");
  addRights("", QV_CP874("บัญชี"), "CLERK", "", "YYYYYYY");
  addRights("", QV_CP874("บัญชี1"), "CLERK", "PV", "NNNNNNN");
  // Quotations lose their only book.
  DATA4* run = SelectISRUN3(qv);
  // The seek must hit, because d4delete works on the current record.
  ASSERT_EQ(d4seek(run, "QT"), 0);
  ASSERT_EQ(d4delete(run), 0);
  CloseISRUN(qv);
  loginAs("CLERK", "pass1");
  std::vector<MenuItem> bar = TableMenu();
  BuildMainMenu(bar);

  EXPECT_EQ(Entry(bar, QV_CP874("ขาย1")), nullptr);  // removed
  const MenuItem* cash = Entry(bar, QV_CP874("ขาย2"));
  ASSERT_NE(cash, nullptr);
  EXPECT_GE(cash->command, kUserMenuFirst);
  const MenuItem* quotes = Entry(bar, QV_CP874("ขายA"));
  ASSERT_NE(quotes, nullptr);
  EXPECT_EQ(quotes->command, 45022u);  // unchanged
  // Only the type that has no book at all is reported, and once. The entry removed for lack of
  // rights goes without a message.
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgNoRunningNumber});

  const MenuItem* journal = Entry(bar, QV_CP874("บัญชี1"));
  ASSERT_NE(journal, nullptr);
  std::vector<std::string> books;
  for (const MenuItem& m : journal->items) books.push_back(m.text);
  // The clerk's language is E, so the books appear under their English names, in contrast to the
  // Thai ones in the test before.
  EXPECT_EQ(books, (std::vector<std::string>{"General Journal", "Cash Receipts Journal", "Sales Journal",
                                             "Purchases Journal"}));
}

TEST_F(SecurityTest, WithoutRightsEverythingTheRootDoesNotGrantIsGreyed) {
  addUser({.id = "CLERK"});
  loginAs("CLERK", "pass1");
  std::vector<MenuItem> bar = TableMenu();
  BuildMainMenu(bar);
  for (int i = 0; i < kTopLevelMenus; ++i) EXPECT_FALSE(bar[static_cast<size_t>(i)].enabled) << i;
  EXPECT_FALSE(bar.back().enabled);  // not ours: untouched
  // Popups that are greyed are not visited, so no document command was turned into a book entry.
  EXPECT_TRUE(UserMenu().empty());
}

// A window reads its rights by the menu's rule: the user's record for the
// module (and the book it opens on) decides; without one the module row's
// rights from the menu stand.
TEST_F(SecurityTest, AWindowReadsItsRightsByTheMenusRule) {
  addUser({.id = "CLERK", .status = ' '});
  addRights("", QV_CP874("ขาย"), "CLERK", "", "YYYYYYY");
  addRights("", QV_CP874("ขาย4"), "CLERK", "", "YYNNNNN");
  // Letters other than Y and N have values of their own: L reads as 2 and S as 3. YLYYSNN
  // therefore gives 1 for the open item, then 1,2,1,1,3,0,0.
  addRights("", QV_CP874("ขาย4"), "CLERK", "IV", "YLYYSNN");
  addRights("", QV_CP874("บัญชี"), "CLERK", "", "YYYYYYY");
  addRights("", QV_CP874("บัญชี1"), "CLERK", "JV", "YNYNNNL");
  loginAs("CLERK", "pass1");
  // Needed before the loop: where the user has no record for a module, as for 45025, the window
  // falls back on the rights this call stores in the table row.
  ComputeMenuRights();
  struct Case {
    unsigned command;
    const char* book;
    std::vector<int> rights;
  } cases[] = {
      {45026, nullptr, {1, 1, 1, 0, 0, 0, 0, 0}},  // the whole module's record
      {45026, "IV", {1, 1, 2, 1, 1, 3, 0, 0}},     // the book's record decides
      {45026, "", {1, 1, 1, 0, 0, 0, 0, 0}},       // an empty book is none
      {45025, "HS", {1, 1, 1, 1, 1, 1, 1, 1}},     // no record: the row's rights from the menu
      {45057, "JV", {1, 1, 0, 1, 0, 0, 0, 2}},     // a journal book
  };
  for (const Case& c : cases) {
    char rights[kRightsSize];
    // Filled with a value that no right has, so a slot left unwritten shows up as 9 in the
    // comparison.
    std::memset(rights, 9, sizeof rights);
    CommandWindowRights(c.command, c.book, rights);
    EXPECT_EQ(bytes(rights), c.rights) << c.command << " " << (c.book != nullptr ? c.book : "-");
  }
  // A command outside the table reads the whole system's rights: none here.
  char rights[kRightsSize];
  CommandWindowRights(32780, nullptr, rights);
  EXPECT_EQ(bytes(rights), std::vector<int>(8, 0));
}

TEST_F(SecurityTest, TheAlternativeDocumentForm) {
  DATA4* run = SelectISRUN3(qv);
  ASSERT_EQ(d4seek(run, "IV"), 0);
  // The flag is set on the IV book's own record and the table closed again, so UseAltDocForm has
  // to read it back from the file.
  f4assign(GetFldISRUN(qv)->vat_initem, "Y");
  ASSERT_EQ(d4write(run, d4recNo(run), 0), 0);
  CloseISRUN(qv);
  EXPECT_EQ(UseAltDocForm("IV"), 1);
  // For SO the answer follows the company's setting, so the expected value is taken from there
  // instead of being fixed. A type without a book gives 0.
  EXPECT_EQ(UseAltDocForm("SO"), Company().lineVatFromItem ? 1 : 0);
  EXPECT_EQ(UseAltDocForm("XX"), 0);
  EXPECT_EQ(code4data(&qv.cb4, "ISRUN"), nullptr);
}

}  // namespace
