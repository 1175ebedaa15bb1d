// The resource text format: good lines of every kind, bad lines reported
// with file and line and skipped, lookups, dialog units and the active set.
#include "base/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace {

// Parses one text into a fresh set and hands the set back with its errors still inside, so callers
// check them through Errors() or ErrorList. The text is often a temporary that dies with the
// calling statement, so the set must own whatever is looked up later. The file name matters just
// for error texts.
ResourceSet ParseOne(ResourceKind kind, const std::string& text, const std::string& file = "t.txt") {
  ResourceSet set;
  set.Parse(kind, text, file);
  return set;
}

// Joining the texts lets a comparison with "" print the errors themselves when it fails, where a
// bare count would not say which line was refused.
std::string ErrorList(const ResourceSet& set) {
  std::string all;
  for (const ResourceError& e : set.Errors()) all += e.Text() + "\n";
  return all;
}

TEST(ResourceFormat, StringsWithEscapesAndCodePage874) {
  ResourceSet set = ParseOne(ResourceKind::Strings,
                             "\xEF\xBB\xBF# comment line\r\n"
                             "1\t\"Reindex...\"\r\n"
                             "\n"
                             "   # indented comment with \"an open quote\n"
                             "53618 \"Menu Code \\t\\t%s\"\n"
                             "28463\t\"  (Re-Printing '%1!s!'  #%2!d!)\"\n"
                             "7\t\"a\\\\b \\\"q\\\" \\x41\\n\\a\"\n"
                             "28416\t\"ตกลง\"");
  EXPECT_EQ(ErrorList(set), "");
  EXPECT_EQ(set.LoadString(1), "Reindex...");
  EXPECT_EQ(set.LoadString(53618), "Menu Code \t\t%s");
  EXPECT_EQ(set.LoadString(28463), "  (Re-Printing '%1!s!'  #%2!d!)");
  // The C++ literal doubles the backslashes, so the parser sees \x41 and the other escapes as text
  // and decodes them itself: \x41 becomes the letter A.
  EXPECT_EQ(set.LoadString(7), "a\\b \"q\" A\n\a");
  // The widgets get the text as written, the program code page 874 bytes.
  EXPECT_EQ(*set.FindString(28416), "ตกลง");
  // Thai letters lie at U+0E00 plus an offset and in code page 874 at 0xA0 plus the same offset:
  // U+0E15 becomes 0xB5. The 12 UTF-8 bytes shrink to 4.
  EXPECT_EQ(set.LoadString(28416), "\xB5\xA1\xC5\xA7");
  // An absent id gives an empty string here and a null pointer from FindString, so a caller that
  // must tell a missing string from an empty one needs FindString.
  EXPECT_EQ(set.LoadString(2), "");
  EXPECT_EQ(set.FindString(2), nullptr);
}

TEST(ResourceFormat, MenusNestAndCarryCommands) {
  ResourceSet set = ParseOne(ResourceKind::Menus,
                             "menu 128\n"
                             "  popup \"ซื้อ\"\n"
                             "    item 45004 \"1. Deposit Payments\"\n"
                             "    separator\n"
                             "    popup \"B. Window\" grayed\n"
                             "      item 7061 \"1. Minimize\\t<Alt+M>\" checked\n"
                             "    end\n"
                             "  end\n"
                             "  item 57664 \"About\"\n"
                             "end\n"
                             "menu 28429\n"
                             "  popup \"EditMenu\"\n"
                             "  end\n"
                             "end\n");
  // An ASSERT stops the test here, because the lines below index into vectors and follow pointers
  // that exist only after a complete parse.
  ASSERT_EQ(ErrorList(set), "");
  const MenuResource* menu = set.FindMenu(128);
  ASSERT_NE(menu, nullptr);
  // The count covers the top level alone: the outer popup and the About item. "B. Window" belongs
  // to the popup's own list, since "end" closes the innermost open block.
  ASSERT_EQ(menu->items.size(), 2u);
  const MenuResourceItem& purchases = menu->items[0];
  EXPECT_EQ(purchases.kind, MenuResourceItem::Kind::Popup);
  EXPECT_EQ(purchases.text, "ซื้อ");
  ASSERT_EQ(purchases.items.size(), 3u);
  EXPECT_EQ(purchases.items[0].command, 45004);
  EXPECT_EQ(purchases.items[1].kind, MenuResourceItem::Kind::Separator);
  const MenuResourceItem& window = purchases.items[2];
  EXPECT_TRUE(window.HasFlag("grayed"));
  ASSERT_EQ(window.items.size(), 1u);
  EXPECT_EQ(window.items[0].command, 7061);
  EXPECT_EQ(window.items[0].text, "1. Minimize\t<Alt+M>");
  EXPECT_TRUE(window.items[0].HasFlag("checked"));
  EXPECT_EQ(menu->items[1].command, 57664);
  ASSERT_NE(set.FindMenu(28429), nullptr);
  // This popup has no lines between its header and its "end", and it must still be kept as an
  // entry.
  EXPECT_EQ(set.FindMenu(28429)->items[0].text, "EditMenu");
  EXPECT_EQ(set.FindMenu(1), nullptr);
}

// Covers key names in any case, stacked modifiers, and "Ctrl+Num+", where the last plus belongs to
// the key name and must not be taken for a separator.
TEST(ResourceFormat, AcceleratorsAreVirtualKeys) {
  ResourceSet set = ParseOne(ResourceKind::Accelerators,
                             "accelerators 28420\n"
                             "  Shift+F2 53622\n"
                             "  alt+f10 53612\n"
                             "  Ins 53616\n"
                             "  Ctrl+Shift+G 53550\n"
                             "  Ctrl+Num+ 1000\n"
                             "  F12 54016\n"
                             "end\n");
  ASSERT_EQ(ErrorList(set), "");
  const AcceleratorTable* table = set.FindAccelerators(28420);
  ASSERT_NE(table, nullptr);
  // The first number is the Windows virtual key code. Function keys run upwards from F1 at 0x70,
  // so F2 is 0x71, F10 is 0x79 and F12 is 0x7B; letters use their capital's character code.
  const std::vector<Accelerator> expected = {
      {0x71, kAccelShift, 53622}, {0x79, kAccelAlt, 53612}, {0x2D, 0, 53616}, {'G', kAccelCtrl | kAccelShift, 53550},
      {0x6B, kAccelCtrl, 1000},   {0x7B, 0, 54016},
  };
  // Compares whole vectors, so the entries must also stay in the order of the text; the two lines
  // below rely on that when they pick entries 3 and 4.
  EXPECT_EQ(table->entries, expected);
  EXPECT_EQ(AcceleratorText(table->entries[3]), "Ctrl+Shift+G");
  EXPECT_EQ(AcceleratorText(table->entries[4]), "Ctrl+Num+");
  // Goes from name to code and back, which works only for the spelling that AcceleratorKeyName
  // itself produces. A key added with two names can pass here under just one of them.
  for (const char* name : {"A", "Z", "0", "F1", "F24", "Left", "PgDn", "Esc", "Num7", "Cancel"}) {
    EXPECT_EQ(AcceleratorKeyName(AcceleratorKeyCode(name)), name);
  }
  // Code 0 means "no such key", for a name past the last function key, F24, as well as for an
  // empty one.
  EXPECT_EQ(AcceleratorKeyCode("F25"), 0);
  EXPECT_EQ(AcceleratorKeyCode(""), 0);
}

// A control line reads kind, id, text, x, y, width, height, then styles. A custom control puts its
// window class before the id, and a dash as id marks a control without one.
TEST(ResourceFormat, DialogsByNumberAndName) {
  ResourceSet set = ParseOne(ResourceKind::Dialogs,
                             "dialog 28432\n"
                             "  font \"Tahoma\" 8\n"
                             "  style popup border\n"
                             "  size 202 107\n"
                             "  static - \"File\" 12 24 44 10\n"
                             "  static 28424 \"\" 61 23 128 10 border\n"
                             "  custom msctls_progress32 1003 \"\" 10 10 200 12\n"
                             "  button 2 \"Cancel\" 76 82 50 16 tabstop default\n"
                             "end\n"
                             "dialog Stmas_1\n"
                             "  caption \"สินค้า\"\n"
                             "  font \"MS Sans Serif\" 10\n"
                             "  size 300 200\n"
                             "  edit 500 \"STKCOD\" -4 0 80 12 tabstop\n"
                             "end\n");
  ASSERT_EQ(ErrorList(set), "");
  const DialogTemplate* lock = set.FindDialog(28432);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->Key(), "28432");
  EXPECT_EQ(lock->fontFace, "Tahoma");
  EXPECT_TRUE(lock->HasStyle("border"));
  EXPECT_EQ(lock->width, 202);
  ASSERT_EQ(lock->controls.size(), 4u);
  EXPECT_EQ(lock->controls[0].id, kNoControlId);
  EXPECT_EQ(lock->controls[0].text, "File");
  const DialogControl* alias = lock->FindControl(28424);
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->kind, ControlKind::Static);
  EXPECT_TRUE(alias->HasStyle("border"));
  EXPECT_EQ(alias->x, 61);
  EXPECT_EQ(alias->height, 10);
  EXPECT_EQ(lock->controls[2].kind, ControlKind::Custom);
  EXPECT_EQ(lock->controls[2].windowClass, "msctls_progress32");
  EXPECT_TRUE(lock->controls[3].HasStyle("default"));

  // Names in any case; a number written as text finds the numbered one.
  const DialogTemplate* page = set.FindDialog("STMAS_1");
  ASSERT_NE(page, nullptr);
  // Compares pointers, not contents: every spelling must lead to the one stored dialog, whose
  // Key() is the name in capitals.
  EXPECT_EQ(set.FindDialog("stmas_1"), page);
  EXPECT_EQ(page->Key(), "STMAS_1");
  EXPECT_EQ(page->caption, "สินค้า");
  EXPECT_EQ(page->fontPoints, 10);
  // Positions may be negative, while a negative width is refused, as the "dialog units" case
  // further down shows.
  EXPECT_EQ(page->controls[0].x, -4);
  EXPECT_EQ(set.FindDialog("28432"), lock);
  EXPECT_EQ(set.FindDialog("99999"), nullptr);
  EXPECT_EQ(set.FindDialog(""), nullptr);
}

// Each bad text yields one error on the given line; the good items around
// it are still read.
struct BadCase {
  ResourceKind kind;
  std::string text;
  // Counted from 1. For a fault that shows only when a block closes, it is the line of that "end".
  int line;
  std::string message;       // part of the error text
  std::vector<int> readIds;  // strings, menus, tables or dialogs still read
};

// Collects ids in the order the set iterates them, and the result is compared with a plain vector,
// so the order counts. Dialogs give their numeric id instead of their map key, as the expected
// lists hold numbers.
std::vector<int> ReadIds(const ResourceSet& set, ResourceKind kind) {
  std::vector<int> ids;
  switch (kind) {
    case ResourceKind::Strings:
      for (const auto& [id, text] : set.Strings()) ids.push_back(id);
      break;
    case ResourceKind::Menus:
      for (const auto& [id, menu] : set.Menus()) ids.push_back(id);
      break;
    case ResourceKind::Accelerators:
      for (const auto& [id, table] : set.AcceleratorTables()) ids.push_back(id);
      break;
    case ResourceKind::Dialogs:
      for (const auto& [key, dialog] : set.Dialogs()) ids.push_back(dialog.id);
      break;
  }
  return ids;
}

TEST(ResourceFormat, BadLinesAreReportedAndSkipped) {
  const std::string good_menu = "menu 2\nitem 5 \"x\"\nend\n";
  const std::string good_table = "accelerators 2\nF2 5\nend\n";
  const std::string good_dialog = "dialog 2\nsize 10 10\nend\n";
  const std::vector<BadCase> cases = {
      {ResourceKind::Strings, "1 \"a\"\n2 \"open\n3 \"c\"", 2, "no closing quote", {1, 3}},
      {ResourceKind::Strings, "1 \"a\"\nx1 \"b\"\n3 \"c\"", 2, "not a number", {1, 3}},
      {ResourceKind::Strings, "1 \"a\"\n65536 \"b\"", 2, "not a number", {1}},
      {ResourceKind::Strings, "1 \"a\"\n1 \"again\"", 2, "already defined", {1}},
      {ResourceKind::Strings, "1 \"a\" \"b\"\n2 \"b\"", 1, "an id and a quoted text", {2}},
      {ResourceKind::Strings, "1 \"bad \\q escape\"\n2 \"b\"", 1, "unknown escape", {2}},
      {ResourceKind::Strings, "1 \"\\xC0\"\n2 \"b\"", 1, "01 to 7F", {2}},
      {ResourceKind::Strings, "1 \"日本\"\n2 \"b\"", 1, "code page 874", {2}},
      {ResourceKind::Strings, "1 \"\xFF\xFE\"\n2 \"b\"", 1, "not UTF-8", {2}},
      {ResourceKind::Strings, "1 \"a\"x\n2 \"b\"", 1, "runs into a word", {2}},
      {ResourceKind::Menus, "menu 1\nitem x \"a\"\nitem 4 \"b\"\nend\n" + good_menu, 2, "not a number", {1, 2}},
      {ResourceKind::Menus, "menu 1\nitem 4 \"b\" bold\nend\n" + good_menu, 2, "unknown menu flag", {1, 2}},
      {ResourceKind::Menus, "menu 1\nentry 4 \"b\"\nend\n" + good_menu, 2, "unknown menu line", {1, 2}},
      // A bad popup header skips the popup with its items, up to its end.
      {ResourceKind::Menus,
       "menu 1\npopup bad\nitem 4 \"b\"\nend\nitem 6 \"c\"\nend\n" + good_menu,
       2,
       "popup",
       {1, 2}},
      {ResourceKind::Menus,
       "menu 1\npopup \"unclosed\nitem 4 \"b\"\nend\nend\n" + good_menu,
       2,
       "no closing quote",
       {1, 2}},
      {ResourceKind::Menus, "menu one\nitem 4 \"b\"\nend\n" + good_menu, 1, "block is skipped", {2}},
      {ResourceKind::Menus, good_menu + "menu 2\nitem 4 \"b\"\nend\n", 4, "already defined", {2}},
      {ResourceKind::Menus, good_menu + "end\n", 4, "without a block", {2}},
      {ResourceKind::Menus, good_menu + "menu 3\npopup \"a\"\nend\n", 6, "ends inside a block", {2}},
      {ResourceKind::Accelerators, "accelerators 1\nShift+F99 5\nF3 6\nend\n" + good_table, 2, "unknown key", {1, 2}},
      {ResourceKind::Accelerators, "accelerators 1\nCtrl+Ctrl+A 5\nend\n" + good_table, 2, "given twice", {1, 2}},
      {ResourceKind::Accelerators, "accelerators 1\nF3 5\nF3 6\nend\n" + good_table, 3, "already in the table", {1, 2}},
      {ResourceKind::Accelerators, "accelerators 1\nF3\nend\n" + good_table, 2, "<keys> <command>", {1, 2}},
      {ResourceKind::Accelerators, "accelerators 0\nF3 5\nend\n" + good_table, 1, "block is skipped", {2}},
      {ResourceKind::Dialogs,
       "dialog 1\nsize 5 5\nbutton 1 \"a\" 1 2 3\nend\n" + good_dialog,
       3,
       "a control is",
       {1, 2}},
      {ResourceKind::Dialogs,
       "dialog 1\nsize 5 5\nslider 1 \"a\" 1 2 3 4\nend\n" + good_dialog,
       3,
       "control kind",
       {1, 2}},
      {ResourceKind::Dialogs,
       "dialog 1\nsize 5 5\nbutton 1 \"a\" 1 2 3 4 shiny\nend\n" + good_dialog,
       3,
       "unknown control style",
       {1, 2}},
      {ResourceKind::Dialogs,
       "dialog 1\nsize 5 5\nbutton x \"a\" 1 2 3 4\nend\n" + good_dialog,
       3,
       "control id",
       {1, 2}},
      {ResourceKind::Dialogs, "dialog 1\nsize 5 5\nbutton 1 a 1 2 3 4\nend\n" + good_dialog, 3, "quoted", {1, 2}},
      {ResourceKind::Dialogs,
       "dialog 1\nsize 5 5\nedit 1 \"\" 1 2 -3 4\nend\n" + good_dialog,
       3,
       "dialog units",
       {1, 2}},
      {ResourceKind::Dialogs,
       "dialog 1\nsize 5 5\ncustom 1 \"\" 1 2 3 4\nend\n" + good_dialog,
       3,
       "window class",
       {1, 2}},
      {ResourceKind::Dialogs,
       "dialog 1\nsize 5 5\nstyle popup fancy\nend\n" + good_dialog,
       3,
       "unknown dialog style",
       {1, 2}},
      {ResourceKind::Dialogs, "dialog 1\nsize 5 5\nfont \"Tahoma\" 0\nend\n" + good_dialog, 3, "font", {1, 2}},
      {ResourceKind::Dialogs, "dialog 1\nbutton 1 \"a\" 1 2 3 4\nend\n" + good_dialog, 3, "no \"size\"", {2}},
      {ResourceKind::Dialogs, "dialog 1x\nsize 5 5\nend\n" + good_dialog, 1, "block is skipped", {2}},
      {ResourceKind::Dialogs, "dialog \"open\nsize 5 5\nend\n" + good_dialog, 1, "no closing quote", {2}},
      {ResourceKind::Dialogs, good_dialog + "dialog 2\nsize 5 5\nend\n", 4, "already defined", {2}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.text);
    ResourceSet set = ParseOne(c.kind, c.text, "set/file.txt");
    // Exactly one error means that nothing follows from the first: after "menu one" the item and
    // the "end" must be swallowed quietly, or the "end" would be reported as standing without a
    // block. The ASSERT also protects the access to Errors()[0].
    ASSERT_EQ(set.Errors().size(), 1u) << ErrorList(set);
    const ResourceError& error = set.Errors()[0];
    EXPECT_EQ(error.file, "set/file.txt");
    EXPECT_EQ(error.line, c.line) << error.Text();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.Text();
    // With a start position of 0, rfind can match at the beginning only, so this is a test for the
    // prefix "file:line: ".
    EXPECT_EQ(error.Text().rfind("set/file.txt:" + std::to_string(c.line) + ": ", 0), 0u);
    EXPECT_EQ(ReadIds(set, c.kind), c.readIds);
  }
}

TEST(ResourceFormat, SkippedItemsLeaveTheirNeighboursWhole) {
  // The popup whose header is bad is skipped with its items; the item after
  // it lands in the menu, not in the popup.
  ResourceSet menus = ParseOne(ResourceKind::Menus,
                               "menu 1\n"
                               "popup \"a\" shiny\n"
                               "  popup \"inner\"\n"
                               "    item 4 \"b\"\n"
                               "  end\n"
                               "end\n"
                               "item 6 \"c\"\n"
                               "end\n");
  // Skipping has to count nested blocks. The first "end" closes "inner" and the second the bad
  // popup; stopping at the first would let the second close the menu and leave item 6 outside it.
  ASSERT_EQ(menus.Errors().size(), 1u);
  ASSERT_NE(menus.FindMenu(1), nullptr);
  ASSERT_EQ(menus.FindMenu(1)->items.size(), 1u);
  EXPECT_EQ(menus.FindMenu(1)->items[0].command, 6);

  // A bad control line drops that control only.
  ResourceSet dialogs = ParseOne(ResourceKind::Dialogs,
                                 "dialog 1\nsize 50 50\nstatic 5 \"a\" 1 1 1 1\nstatic 6 \"b\" 1 1 1\n"
                                 "static 7 \"c\" 1 1 1 1\nend\n");
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  // The control with id 6 has three numbers instead of four. Its neighbours 5 and 7 stay, so 7
  // moves up to index 1.
  ASSERT_EQ(dialogs.FindDialog(1)->controls.size(), 2u);
  EXPECT_EQ(dialogs.FindDialog(1)->controls[1].id, 7);
}

TEST(ResourceFormat, AnyCutOfAFileIsReadWithoutHarm) {
  // Files cut anywhere (an editor crash, a bad merge) give errors, never a
  // crash or a half-built item.
  const std::vector<std::pair<ResourceKind, std::string>> files = {
      {ResourceKind::Strings, "1 \"Reindex...\"\n28416 \"ตกลง\\t%s\"\n"},
      {ResourceKind::Menus, "menu 128\npopup \"ซื้อ\"\nitem 5 \"1. x\" grayed\nseparator\nend\nend\n"},
      {ResourceKind::Accelerators, "accelerators 28420\nShift+F2 53622\nCtrl+Num+ 5\nend\n"},
      {ResourceKind::Dialogs,
       "dialog 28432\nfont \"Tahoma\" 8\nsize 202 107\nstatic - \"แฟ้ม\" 1 2 3 4\nbutton 2 \"x\" 1 2 3 4 "
       "tabstop\nend\n"},
  };
  for (const auto& [kind, text] : files) {
    // Cuts by bytes, so a cut can fall inside a Thai letter or an escape. Both ends are included:
    // the empty text and the whole one. Errors are not counted, as some cuts, the empty one among
    // them, leave valid text.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      ResourceSet set = ParseOne(kind, text.substr(0, cut));
      // A dialog cut off before its "size" or its "end" must not reach the set; a stored width of
      // 0 would give it away.
      for (const auto& [key, dialog] : set.Dialogs()) EXPECT_GT(dialog.width, 0);
    }
  }
}

// A file's kind comes from its name, in any case and with an optional part after a dash. Other
// names give nullopt.
TEST(ResourceFormat, SetFilesByName) {
  EXPECT_EQ(ResourceSet::KindOfFile("strings.txt"), ResourceKind::Strings);
  EXPECT_EQ(ResourceSet::KindOfFile("Strings-AP.TXT"), ResourceKind::Strings);
  EXPECT_EQ(ResourceSet::KindOfFile("menus.txt"), ResourceKind::Menus);
  EXPECT_EQ(ResourceSet::KindOfFile("accelerators.txt"), ResourceKind::Accelerators);
  EXPECT_EQ(ResourceSet::KindOfFile("dialogs-stock.txt"), ResourceKind::Dialogs);
  EXPECT_EQ(ResourceSet::KindOfFile("README.md"), std::nullopt);
  EXPECT_EQ(ResourceSet::KindOfFile("notes.txt"), std::nullopt);

  qvtest::TempDir dir;
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // LoadFolder reads it.
  std::ofstream(dir.file("strings.txt")) << "1 \"one\"\n";
  std::ofstream(dir.file("strings-b.txt")) << "2 \"two\"\n1 \"again\"\n";
  std::ofstream(dir.file("dialogs.txt")) << "dialog 5\nsize 1 1\nend\n";
  std::ofstream(dir.file("other.txt")) << "garbage\n";
  ResourceSet set;
  // A faulty line does not make the load fail; it is just recorded in Errors().
  ASSERT_TRUE(set.LoadFolder(dir.path()));
  EXPECT_EQ(set.LoadString(1), "one");
  EXPECT_EQ(set.LoadString(2), "two");
  EXPECT_NE(set.FindDialog(5), nullptr);
  ASSERT_EQ(set.Errors().size(), 1u);
  // The error falls on strings-b.txt, so strings.txt has to be read first. A plain sort by bytes
  // would reverse them, because a dash comes before a dot. The single error also shows that
  // other.txt was passed over.
  EXPECT_EQ(set.Errors()[0].Text(), dir.file("strings-b.txt") + ":2: string 1 is already defined");

  ResourceSet none;
  EXPECT_FALSE(none.LoadFolder(dir.file("missing")));
  EXPECT_EQ(none.Errors().size(), 1u);
}

TEST(ResourceFormat, DialogUnitsToPixels) {
  // Base units of 6 x 13 (8-point Tahoma at 96 dpi) and 7 x 16.
  EXPECT_EQ(BaseUnitsFromFont(312, 13).x, 6);  // 12 per pair of letters
  EXPECT_EQ(BaseUnitsFromFont(338, 13).x, 7);  // 13: the half rounds up
  EXPECT_EQ(BaseUnitsFromFont(338, 13).y, 13);
  struct Case {
    int units;
    DialogBaseUnits base;
    int x;
    int y;
  };
  // Across, pixels are units * base.x / 4, and down, units * base.y / 8, with halves rounded away
  // from zero. So 107 units at 6 x 13 give 160.5, hence 161, and 173.875, hence 174; -1 gives
  // -1.5, hence -2, where plain integer division would give -1.
  const Case cases[] = {
      {0, {6, 13}, 0, 0}, {4, {6, 13}, 6, 7},    {202, {6, 13}, 303, 328}, {107, {6, 13}, 161, 174},
      {1, {6, 13}, 2, 2}, {10, {7, 16}, 18, 20}, {-4, {6, 13}, -6, -7},    {-1, {6, 13}, -2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    EXPECT_EQ(DialogUnitsToPixelsX(c.units, c.base), c.x);
    EXPECT_EQ(DialogUnitsToPixelsY(c.units, c.base), c.y);
  }
}

TEST(ResourceFormat, ActiveSetAnswersLoadResourceString) {
  ResourceSet set = ParseOne(ResourceKind::Strings, "28419 \"ยกเลิก\"\n");
  // The active set is shared by the whole test program, so the earlier one is remembered and put
  // back at the end, before the local set goes out of scope. The checks between are EXPECTs, which
  // do not return early and so cannot skip that step.
  const ResourceSet* before = &ActiveResources();
  SetActiveResources(&set);
  EXPECT_EQ(LoadResourceString(28419), "\xC2\xA1\xE0\xC5\xD4\xA1");
  EXPECT_EQ(LoadResourceString(1), "");
  SetActiveResources(nullptr);
  // The id that was found a moment ago now gives an empty string: having no active set is a valid
  // state, and lookups follow the current setting.
  EXPECT_EQ(LoadResourceString(28419), "");
  SetActiveResources(before);
}

}  // namespace
