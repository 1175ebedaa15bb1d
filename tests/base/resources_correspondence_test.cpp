// The English set (lngpack/ENG) must stand in for the Thai one
// (resources/ui/THAI) everywhere: same ids of every kind, the same numbered
// dialog controls in the same order, the same printf placeholders and print
// directives in every string, identical accelerators, field references
// kept. The check itself is tested on small sets that break one rule each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/resources.h"
#include "support/placeholders.h"

namespace {

using qvtest::Placeholders;

// Command texts: the prompt, a line break, the tool tip and, for a print
// command, a further line break and its print directive.
const char* const kCommandTextFiles[] = {"strings-commands.txt", "strings-reports.txt", "strings-forms.txt"};

// Resources only the Thai set holds: shown before the language is known,
// or not offered in English.
const std::set<int> kThaiOnlyStrings = {45380};
// An id listed here excuses just its absence from the English set. If both sets hold the table,
// its entries are still compared.
const std::set<int> kThaiOnlyAccelerators = {7500};
// Dialogs are listed by text key, because a template may have a name instead of a number.
const std::set<std::string> kThaiOnlyDialogs = {"28447", "28448", "ARIVCRC_BAK"};
// Templates whose English tab order places one control elsewhere.
const std::set<std::string> kReorderedDialogs = {"911", "1010"};

// Description fields whose English templates name the second description.
struct SecondDescription {
  // The reference as the Thai template writes it, the one the English template must hold instead,
  // and the keys of the dialogs where this swap is required.
  std::string thai;
  std::string english;
  std::set<std::string> dialogs;
};
// The swap is bound to its dialogs. STKDES must become STKDES2 in 4003, but in a dialog not listed
// it must stay STKDES. Within a listed dialog the first description is reported as a problem. No
// field has two rows, so at most one row applies to a control.
const std::vector<SecondDescription> kSecondDescriptions = {
    {"GLACC->ACCNAM",
     "GLACC->ACCNAM2",
     {"TAB_APMAS1", "TAB_ARMAS1", "1533", "1534", "2534", "2535", "3001", "3024", "3025", "5002", "5004", "5005"}},
    {"ISACC->ACCDES", "ISACC->ACCDES2", {"FAMAS_PG1", "STMAS_1", "4902", "4922", "4923"}},
    {"STKDES", "STKDES2", {"4003", "4902", "4918"}},
    {"ISTAB->TYPDES", "ISTAB->TYPDES2", {"4911"}},
    {"TYPDES", "TYPDES2", {"4911"}},
    {"POSDES", "POSDES2", {"7167"}},
};

// The print directive ending a command text: "( X, 1, glptt.rl )"
// after the last line break; empty when there is none.
std::string PrintDirective(const std::string& text) {
  // Only the text after the last line break can be a directive, so a command with just a prompt
  // and a tool tip gives its tool tip here and fails the bracket test below.
  size_t cut = text.rfind('\n');
  if (cut == std::string::npos) return {};
  std::string last = text.substr(cut + 1);
  size_t a = last.find_first_not_of(' ');
  size_t b = last.find_last_not_of(' ');
  // A last line that is empty or blank leaves a and b at npos, so that is tested before either is
  // used as an index. Blanks around the brackets are not part of the result: "( X, 9 ) " and "( X,
  // 9 )" count as equal here, unlike in CommandTextProblems.
  if (a == std::string::npos || last[a] != '(' || last[b] != ')') return {};
  return last.substr(a, b - a + 1);
}

// The whole text must match: capitals, digits and underscores, with at most one "->" between two
// names. "STKDES" and "GLACC->ACCNAM" match, "Stock" does not. A plain label in capitals, such as
// "OK", matches too and is then held to the same rule.
bool IsFieldReference(const std::string& text) {
  static const std::regex field("[A-Z][A-Z0-9_]*(->[A-Z][A-Z0-9_]*)?");
  return std::regex_match(text, field);
}

bool HasThaiText(const std::string& text) {
  // Thai letters are U+0E00-U+0E7F, in UTF-8 E0 B8 xx or E0 B9 xx.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    // Where char is signed, the byte E0 reads as a negative number and would never equal 0xE0,
    // hence the casts. The loop stops one byte before the end so that text[i + 1] exists.
    if (static_cast<unsigned char>(text[i]) == 0xE0 &&
        (static_cast<unsigned char>(text[i + 1]) == 0xB8 || static_cast<unsigned char>(text[i + 1]) == 0xB9))
      return true;
  }
  return false;
}

// Decides which rules CompareDialogs applies: a template with Thai text may be laid out anew in
// English, one without must match in its caption, size and controls.
bool TemplateHasThaiText(const DialogTemplate& dialog) {
  if (HasThaiText(dialog.caption)) return true;
  return std::any_of(dialog.controls.begin(), dialog.controls.end(),
                     [](const DialogControl& c) { return HasThaiText(c.text); });
}

// What must agree between two numbered controls. Text, place, size and styles are left out, since
// a translated caption may need another width or position.
std::string ControlSignature(const DialogControl& c) {
  return std::to_string(c.id) + " " + ControlKindName(c.kind) + (c.windowClass.empty() ? "" : " " + c.windowClass);
}

// The strict comparison, for templates with nothing to translate. It includes text, place and
// size, so moving a control by one unit makes it differ.
bool SameControl(const DialogControl& a, const DialogControl& b) {
  return a.kind == b.kind && a.windowClass == b.windowClass && a.id == b.id && a.text == b.text && a.x == b.x &&
         a.y == b.y && a.width == b.width && a.height == b.height && a.styles == b.styles;
}

// Equal, or equal after one element of each is taken out.
bool SameOrOneMoved(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Tries each pair of equal elements, takes both out and compares the rest. For 500, 501, 502
  // against 501, 500, 502, taking out 500 leaves 501, 502 on both sides. Against 502, 501, 500 no
  // single removal helps, so the answer is false. Two empty lists are equal at once.
  if (a == b) return true;
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) {
      if (a[i] != b[j]) continue;
      std::vector<std::string> x = a;
      std::vector<std::string> y = b;
      // The erasing is done on copies, because a and b are needed whole for the next pair.
      // Iterator offsets are signed, hence the casts.
      x.erase(x.begin() + static_cast<long>(i));
      y.erase(y.begin() + static_cast<long>(j));
      if (x == y) return true;
    }
  }
  return false;
}

void CompareMenuItems(const std::string& where, const std::vector<MenuResourceItem>& thai,
                      const std::vector<MenuResourceItem>& english, std::vector<std::string>* problems) {
  // The loop below indexes both lists with the same i, so lists of different length are reported
  // once and not compared further. One dropped entry would otherwise shift the rest and report
  // them too.
  if (thai.size() != english.size()) {
    problems->push_back(where + ": " + std::to_string(thai.size()) + " entries in Thai, " +
                        std::to_string(english.size()) + " in English");
    return;
  }
  for (size_t i = 0; i < thai.size(); ++i) {
    const MenuResourceItem& t = thai[i];
    const MenuResourceItem& e = english[i];
    // Entries are counted from 1, and a nested list extends the path: the first item under the
    // first pop-up of menu 128 is "menu 128 entry 1 entry 1".
    const std::string at = where + " entry " + std::to_string(i + 1);
    if (t.kind != e.kind || t.command != e.command || t.flags != e.flags) {
      problems->push_back(at + ": kind, command or flags differ");
    } else if (t.kind == MenuResourceItem::Kind::Popup) {
      // Reached only when kind, command and flags agree, so a pop-up that differs itself gives one
      // problem and its entries are not looked at. Texts are not compared here, as they are
      // expected to be translated.
      CompareMenuItems(at, t.items, e.items, problems);
    }
  }
}

void CompareDialogs(const DialogTemplate& thai, const DialogTemplate& english, std::vector<std::string>* problems) {
  const std::string where = "dialog " + thai.Key();
  if (thai.fontFace != english.fontFace || thai.fontPoints != english.fontPoints) {
    problems->push_back(where + ": font differs");
  }
  // The order of style words has no meaning for this check, so sorted copies are compared: "popup
  // border" equals "border popup".
  std::vector<std::string> thai_styles = thai.styles;
  std::vector<std::string> english_styles = english.styles;
  std::sort(thai_styles.begin(), thai_styles.end());
  std::sort(english_styles.begin(), english_styles.end());
  if (thai_styles != english_styles) problems->push_back(where + ": style differs");

  // With no Thai text there is no reason for the English template to differ, so the strict
  // comparison applies. Font and styles were checked above and are not repeated. The number of
  // controls is compared before std::equal, which is given no end for the English list. The return
  // skips the looser rules below, which add nothing for such a template.
  if (!TemplateHasThaiText(thai)) {
    bool same = thai.caption == english.caption && thai.width == english.width && thai.height == english.height &&
                thai.controls.size() == english.controls.size() &&
                std::equal(thai.controls.begin(), thai.controls.end(), english.controls.begin(), SameControl);
    if (!same) problems->push_back(where + ": holds no Thai text but differs from the English template");
    return;
  }

  // Controls without a number are left out of these lists, so their count and order may differ
  // between the languages. Those naming a field are still looked for below.
  std::vector<std::string> thai_numbered;
  std::vector<std::string> english_numbered;
  for (const DialogControl& c : thai.controls) {
    if (c.id != kNoControlId) thai_numbered.push_back(ControlSignature(c));
  }
  for (const DialogControl& c : english.controls) {
    if (c.id != kNoControlId) english_numbered.push_back(ControlSignature(c));
  }
  // Just the listed dialogs may have one control in another place; elsewhere the order must be
  // identical.
  bool numbered_ok = kReorderedDialogs.count(thai.Key()) ? SameOrOneMoved(thai_numbered, english_numbered)
                                                         : thai_numbered == english_numbered;
  if (!numbered_ok) problems->push_back(where + ": numbered controls differ in id, kind or order");

  // This pass goes over unnumbered controls as well. For them the id comparison says only that the
  // English control has no number either, so a static with the wanted text anywhere in the
  // template will do.
  for (const DialogControl& t : thai.controls) {
    if (t.kind == ControlKind::Static && IsFieldReference(t.text)) {
      // The reference itself is wanted unless a row matches both the field and this dialog. On
      // STMAS_1, ISACC->ACCDES becomes ISACC->ACCDES2; on 905 it would have to stay.
      std::string wanted = t.text;
      for (const SecondDescription& d : kSecondDescriptions) {
        if (d.thai == t.text && d.dialogs.count(thai.Key())) wanted = d.english;
      }
      bool kept = std::any_of(english.controls.begin(), english.controls.end(), [&](const DialogControl& e) {
        return e.kind == ControlKind::Static && e.id == t.id && e.text == wanted;
      });
      if (!kept) problems->push_back(where + ": field reference " + t.text + " is not kept as " + wanted);
    }
    // A button's text may end in a comma and a name in capitals. The last comma is taken, so a
    // caption may hold commas of its own, and text after the comma that is not in the form of a
    // field reference is ignored.
    size_t comma = t.text.rfind(',');
    if (t.kind == ControlKind::Button && comma != std::string::npos && IsFieldReference(t.text.substr(comma + 1))) {
      // The comma stays in the compared ending. For "Customer File,ZAP_ARMAS" it is ",ZAP_ARMAS",
      // so a longer name that merely ends in ZAP_ARMAS does not pass.
      const std::string callback = t.text.substr(comma);
      const DialogControl* e = english.FindControl(t.id);
      // The sizes are compared first, because the subtraction in the next condition is unsigned
      // and would wrap around for an English text shorter than the callback.
      if (!e || e->text.size() < callback.size() ||
          e->text.compare(e->text.size() - callback.size(), callback.size(), callback) != 0) {
        problems->push_back(where + ": button " + std::to_string(t.id) + " does not keep its callback " +
                            callback.substr(1));
      }
    }
  }
}

// Every way the English set fails to stand in for the Thai one.
std::vector<std::string> CompareSets(const ResourceSet& thai, const ResourceSet& english) {
  // For each kind of resource the first loop runs over the Thai set and finds what is missing or
  // different, and the second runs over the English set and finds just what is extra. A pair that
  // differs is therefore reported once.
  std::vector<std::string> problems;

  for (const auto& [id, text] : thai.Strings()) {
    const std::string* other = english.FindString(id);
    if (!other) {
      if (!kThaiOnlyStrings.count(id)) problems.push_back("string " + std::to_string(id) + ": not in English");
      continue;
    }
    // The lists are compared in order, kind and count: "%s %d" against "%d %s" differs even though
    // the same conversions occur.
    if (Placeholders(text) != Placeholders(*other)) {
      problems.push_back("string " + std::to_string(id) + ": placeholders differ");
    }
    if (PrintDirective(text) != PrintDirective(*other)) {
      problems.push_back("string " + std::to_string(id) + ": print directive differs");
    }
  }
  // Nothing is excused in this direction: the lists of exceptions cover Thai resources without an
  // English twin.
  for (const auto& [id, text] : english.Strings()) {
    if (!thai.FindString(id)) problems.push_back("string " + std::to_string(id) + ": not in Thai");
  }

  for (const auto& [id, menu] : thai.Menus()) {
    const MenuResource* other = english.FindMenu(id);
    if (!other) {
      problems.push_back("menu " + std::to_string(id) + ": not in English");
      continue;
    }
    // This compares structure and leaves texts alone, so the top entry of a pop-up menu needs the
    // separate check below. Menu 128 is exempt from that check, and its top entries are
    // translated.
    CompareMenuItems("menu " + std::to_string(id), menu.items, other->items, &problems);
    // A pop-up menu's top entry is a key the program looks for.
    if (id != 128 && !menu.items.empty() && !other->items.empty() &&
        menu.items[0].kind == MenuResourceItem::Kind::Popup && menu.items[0].text != other->items[0].text) {
      problems.push_back("menu " + std::to_string(id) + ": top entry text changed");
    }
  }
  for (const auto& [id, menu] : english.Menus()) {
    if (!thai.FindMenu(id)) problems.push_back("menu " + std::to_string(id) + ": not in Thai");
  }

  // Key tables hold nothing to translate, so they are compared whole rather than entry by entry,
  // and one changed key makes the table a problem.
  for (const auto& [id, table] : thai.AcceleratorTables()) {
    const AcceleratorTable* other = english.FindAccelerators(id);
    if (!other) {
      if (!kThaiOnlyAccelerators.count(id))
        problems.push_back("accelerators " + std::to_string(id) + ": not in English");
    } else if (other->entries != table.entries) {
      problems.push_back("accelerators " + std::to_string(id) + ": not identical");
    }
  }
  for (const auto& [id, table] : english.AcceleratorTables()) {
    if (!thai.FindAccelerators(id)) problems.push_back("accelerators " + std::to_string(id) + ": not in Thai");
  }

  // The dialog maps are keyed by text, so numbered and named templates go through the same loop.
  for (const auto& [key, dialog] : thai.Dialogs()) {
    const DialogTemplate* other = english.FindDialog(key);
    if (!other) {
      if (!kThaiOnlyDialogs.count(key)) problems.push_back("dialog " + key + ": not in English");
      continue;
    }
    CompareDialogs(dialog, *other, &problems);
  }
  for (const auto& [key, dialog] : english.Dialogs()) {
    if (!thai.FindDialog(key)) problems.push_back("dialog " + key + ": not in Thai");
  }
  return problems;
}

// Every way a command text of one set breaks the form or differs from its
// twin: both must have a prompt and a tool tip, the same placeholders and
// the same print directive. The print routine takes the directive
// from the first "(" of the text, so a print command's prompt and tool tip
// hold none.
std::vector<std::string> CommandTextProblems(const ResourceSet& thai, const ResourceSet& english) {
  // Ids of both sets are gathered first, so one pass finds what is missing on either side, and the
  // problems come out in ascending order of id.
  std::vector<std::string> problems;
  std::set<int> ids;
  for (const ResourceSet* set : {&thai, &english})
    for (const auto& [id, text] : set->Strings()) ids.insert(id);
  for (int id : ids) {
    const std::string where = "command " + std::to_string(id) + ": ";
    const std::string* t = thai.FindString(id);
    const std::string* e = english.FindString(id);
    if (!t || !e) {
      // The excuse holds only when the Thai set has the text. An excused id found in the English
      // set alone is still reported, and the message names the set that lacks it.
      if (!(t && kThaiOnlyStrings.count(id))) problems.push_back(where + "not in " + (t ? "English" : "Thai"));
      continue;
    }
    for (const std::string* text : {t, e}) {
      // The loop runs over the two pointers, so comparing the pointer with t tells the language
      // without a second list.
      const char* language = text == t ? "Thai" : "English";
      const CommandText parts = SplitCommandText(*text);
      if (parts.prompt.empty() || parts.toolTip.empty())
        problems.push_back(where + "no prompt or no tool tip in " + language);
      // A command that does not print has no directive and is finished here; the bracket rules
      // below apply to print commands alone.
      if (parts.printSpec.empty()) continue;
      if (parts.printSpec.front() != '(' || parts.printSpec.find(')') == std::string::npos ||
          parts.printSpec.find('\n') != std::string::npos)
        problems.push_back(where + "print directive is not one bracketed line in " + language);
      // Prompt and tool tip are searched as one string, since a bracket in either comes before the
      // directive. A prompt such as "purchase order (form 1)" would make the print routine start
      // reading at "(form 1)".
      if ((parts.prompt + parts.toolTip).find('(') != std::string::npos)
        problems.push_back(where + "a bracket before the print directive in " + language);
    }
    if (Placeholders(*t) != Placeholders(*e)) problems.push_back(where + "placeholders differ");
    // The directive is compared as SplitCommandText returns it, blanks included, so a lost
    // trailing blank is a difference here although PrintDirective would not see it.
    if (SplitCommandText(*t).printSpec != SplitCommandText(*e).printSpec)
      problems.push_back(where + "print directive differs");
  }
  return problems;
}

// The command texts of a set folder, read from their own files.
ResourceSet LoadCommandTexts(const std::string& folder) {
  // The three files are parsed into one set, so ids from different files are checked together and
  // the caller sees a single table.
  ResourceSet set;
  for (const char* name : kCommandTextFiles) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << folder << "/" << name;
    std::stringstream text;
    text << in.rdbuf();
    set.Parse(ResourceKind::Strings, text.str(), name);
  }
  // Failures are recorded without stopping, so one run shows the errors of all three files, and
  // the set is returned in any case.
  for (const ResourceError& e : set.Errors()) ADD_FAILURE() << e.Text();
  return set;
}

// No problems give an empty string. Comparing that with "" makes a failing test print the whole
// list, one problem to a line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

TEST(ResourceCorrespondence, ShippedSetsParseAndCorrespond) {
  ResourceSet thai;
  ResourceSet english;
  // The folder is put together at compile time from adjacent string literals, so QV_SOURCE_DIR
  // must itself be a literal. A folder that does not load ends the test, since the comparisons
  // after it would only report consequences.
  ASSERT_TRUE(thai.LoadFolder(QV_SOURCE_DIR "/resources/ui/THAI"));
  ASSERT_TRUE(english.LoadFolder(QV_SOURCE_DIR "/lngpack/ENG"));
  // Parse errors of both sets are gathered before the comparison, so one failure shows them
  // together.
  std::string errors;
  for (const ResourceError& e : thai.Errors()) errors += e.Text() + "\n";
  for (const ResourceError& e : english.Errors()) errors += e.Text() + "\n";
  EXPECT_EQ(errors, "");
  EXPECT_EQ(Joined(CompareSets(thai, english)), "");

  // What start-up, the message box and the lock-wait window ask for.
  for (const ResourceSet* set : {&thai, &english}) {
    for (int id : {1, 28416, 28417, 28418, 28419}) EXPECT_NE(set->FindString(id), nullptr) << id;
    EXPECT_NE(set->FindMenu(128), nullptr);
    EXPECT_NE(set->FindAccelerators(28420), nullptr);
    // The checks below read through this pointer, so a missing template must end the test here
    // instead of merely being recorded.
    const DialogTemplate* lock = set->FindDialog(28432);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->width, 202);
    EXPECT_EQ(lock->height, 107);
    EXPECT_EQ(lock->fontFace, "Tahoma");
    EXPECT_FALSE(lock->HasStyle("caption"));
    for (int id : {2, 28424, 28425, 28426, 401, 402, 403}) EXPECT_NE(lock->FindControl(id), nullptr) << id;
  }
  EXPECT_EQ(*english.FindString(28416), "OK");
  EXPECT_EQ(*english.FindString(28417), "&Yes");
  EXPECT_EQ(*english.FindString(28418), "&No");
  EXPECT_EQ(*english.FindString(28419), "Cancel");
  EXPECT_EQ(*english.FindString(1), "Reindex...");
  const std::vector<std::string> thai_tops = {"ซื้อ", "ขาย", "ก/ง", "สินค้า", "บัญชี", "ร/ง", "เริ่ม", "อื่น ๆ"};
  // The entries are gathered in menu order, so a changed order fails as well as a changed text.
  std::vector<std::string> tops;
  for (const MenuResourceItem& item : thai.FindMenu(128)->items) tops.push_back(item.text);
  EXPECT_EQ(tops, thai_tops);
}

TEST(ResourceCorrespondence, PlaceholdersInOrder) {
  struct Case {
    std::string text;
    std::vector<std::string> placeholders;
  };
  // "%%" gives nothing. Flags, width and precision digits are dropped, so "%-10.2f" gives "f", but
  // a "*" is listed because it takes an argument of its own. Numbered inserts keep their number,
  // and "%1" without a format counts as a string, "1!s". A lone "%" at the end gives "?".
  const std::vector<Case> cases = {
      {"no conversions, 100%% sure", {}},
      {"Can't open file:  %s", {"s"}},
      {"Cannot open '%s' (%d/%d)", {"s", "d", "d"}},
      {"%-10.2f and %*d and %.*s", {"f", "*", "d", "*", "s"}},
      {"%ld %lu %hd %I64d %c", {"ld", "lu", "hd", "I64d", "c"}},
      {"Authorize level %1!d!", {"1!d"}},
      {"  (Re-Printing '%1!s!'  #%2!d!)", {"1!s", "2!d"}},
      {"%2!-8s! then %1", {"2!s", "1!s"}},
      {"trailing %", {"?"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Placeholders(c.text), c.placeholders) << c.text;
  EXPECT_EQ(PrintDirective("Journal\nPrint journal\n\n( X, 1, glptt.rl )"), "( X, 1, glptt.rl )");
  EXPECT_EQ(PrintDirective("Journal\nPrint journal"), "");
}

// Each pair breaks one rule; the check must name it.
TEST(ResourceCorrespondence, CheckFindsEachBrokenRule) {
  // One small set, a text for each kind of resource, so that a case can change one text and leave
  // the other three alone.
  struct Texts {
    std::string strings, menus, accelerators, dialogs;
  };
  // In these literals "\n" ends a line of the resource text, while "\\n" puts a backslash and an n
  // inside the quotes, which the parser turns into a line break of the string. APBILIT holds no
  // Thai text and so falls under the strict rules; string 28422, dialog 28432 and the others each
  // serve one or more of the cases below.
  const Texts thai_texts = {
      "1 \"จัดทำดัชนีใหม่...\"\n28422 \"อนุมัติระดับ %1!d!\"\n"
      "45057 \"สมุดรายวัน\\nบันทึกรายวัน\\n\\n( X, 1, glptt.rl )\"\n",
      "menu 128\npopup \"ซื้อ\"\nitem 45004 \"1. มัดจำ\"\nseparator\nend\nend\n"
      "menu 200\npopup \"PO\"\nitem 5 \"แก้ไข\"\nend\nend\n",
      "accelerators 28420\nShift+F2 53622\nend\naccelerators 7500\nF2 1\nend\n",
      "dialog 28432\nfont \"Tahoma\" 8\nstyle popup border\nsize 202 107\n"
      "static - \"แฟ้ม\" 1 1 10 10\nstatic - \"DEPCOD\" 1 1 10 10\nstatic 28424 \"\" 1 1 10 10\n"
      "button 2 \"ยกเลิก\" 1 1 10 10 tabstop\nend\n"
      "dialog STMAS_1\ncaption \"สินค้า\"\nsize 10 10\nstatic 500 \"ISACC->ACCDES\" 1 1 10 10\nend\n"
      "dialog 905\nsize 10 10\nbutton 7036 \"แฟ้มลูกค้า,ZAP_ARMAS\" 1 1 10 10\nend\n"
      "dialog 911\ncaption \"ลูกค้า\"\nsize 10 10\n"
      "edit 500 \"\" 1 1 1 1\nedit 501 \"\" 1 1 1 1\nedit 502 \"\" 1 1 1 1\nend\n"
      "dialog APBILIT\nsize 10 10\nstatic 500 \"APBIL->DOCNUM\" 1 1 10 10\nend\n"
      "dialog 28447\ncaption \"เข้าสู่ระบบ\"\nsize 10 10\nend\n",
  };
  // The same in English, with the freedoms the rules leave: the second
  // description on STMAS_1, one control moved on 911, no audit login 28447,
  // no accelerator table 7500, translated captions before a callback.
  const Texts english_texts = {
      "1 \"Reindex...\"\n28422 \"Authorize level %1!d!\"\n"
      "45057 \"Journal\\nJournal entries\\n\\n( X, 1, glptt.rl )\"\n",
      "menu 128\npopup \"Purchases\"\nitem 45004 \"1. Deposit Payments\"\nseparator\nend\nend\n"
      "menu 200\npopup \"PO\"\nitem 5 \"Edit\"\nend\nend\n",
      "accelerators 28420\nShift+F2 53622\nend\n",
      "dialog 28432\nfont \"Tahoma\" 8\nstyle border popup\nsize 202 107\n"
      "static - \"File\" 1 1 10 10\nstatic - \"DEPCOD\" 1 1 10 10\nstatic 28424 \"\" 1 1 10 10\n"
      "button 2 \"Cancel\" 1 1 10 10 tabstop\nend\n"
      "dialog STMAS_1\ncaption \"Stock\"\nsize 10 10\nstatic 500 \"ISACC->ACCDES2\" 1 1 10 10\nend\n"
      "dialog 905\nsize 10 10\nbutton 7036 \"Customer File,ZAP_ARMAS\" 1 1 10 10\nend\n"
      "dialog 911\ncaption \"Customers\"\nsize 10 10\n"
      "edit 501 \"\" 1 1 1 1\nedit 500 \"\" 1 1 1 1\nedit 502 \"\" 1 1 1 1\nend\n"
      "dialog APBILIT\nsize 10 10\nstatic 500 \"APBIL->DOCNUM\" 1 1 10 10\nend\n",
  };
  // Builds a set as LoadFolder would fill it, but from memory. The message after the check is
  // evaluated only on failure, so Errors()[0] is not read from an empty list.
  auto make = [](const Texts& t) {
    ResourceSet set;
    set.Parse(ResourceKind::Strings, t.strings, "strings.txt");
    set.Parse(ResourceKind::Menus, t.menus, "menus.txt");
    set.Parse(ResourceKind::Accelerators, t.accelerators, "accelerators.txt");
    set.Parse(ResourceKind::Dialogs, t.dialogs, "dialogs.txt");
    EXPECT_TRUE(set.Errors().empty()) << set.Errors()[0].Text();
    return set;
  };
  // Changes the first occurrence in a copy. A pattern that is not found is recorded as a failure,
  // because the case would otherwise test an unchanged set; replace is then skipped, as it would
  // throw for npos.
  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  const ResourceSet thai = make(thai_texts);
  // The unbroken pair must give no problem. Only then can a problem found further down be put down
  // to the one change made there.
  ASSERT_EQ(Joined(CompareSets(thai, make(english_texts))), "");

  struct Breakage {
    std::string what;
    // A pointer to member, so a case can say which of the four texts it changes.
    std::string Texts::*part;
    std::string from;
    std::string to;
    std::string problem;
  };
  // The last field is a part of the expected message, long enough to tell the rule. In the case of
  // two moved controls, 911 becomes 502, 501, 500 against the Thai 500, 501, 502, which no single
  // move explains.
  const std::vector<Breakage> cases = {
      {"string missing", &Texts::strings, "1 \"Reindex...\"\n", "", "string 1: not in English"},
      {"string extra", &Texts::strings, "1 \"Reindex...\"\n", "1 \"Reindex...\"\n2 \"x\"\n", "string 2: not in Thai"},
      {"placeholder kind", &Texts::strings, "%1!d!", "%1!s!", "string 28422: placeholders differ"},
      {"placeholder count", &Texts::strings, "%1!d!", "%1!d! %2!d!", "string 28422: placeholders differ"},
      {"print directive", &Texts::strings, "glptt.rl", "glptt2.rl", "string 45057: print directive"},
      {"menu entry command", &Texts::menus, "item 45004", "item 45005", "menu 128 entry 1 entry 1: kind"},
      {"menu separator dropped", &Texts::menus, "separator\n", "", "menu 128 entry 1: 2 entries in Thai, 1"},
      {"menu missing", &Texts::menus, "menu 200\npopup \"PO\"\nitem 5 \"Edit\"\nend\nend\n", "",
       "menu 200: not in English"},
      {"popup key translated", &Texts::menus, "popup \"PO\"", "popup \"Purchase Order\"", "menu 200: top entry"},
      {"accelerator changed", &Texts::accelerators, "Shift+F2", "Shift+F3", "accelerators 28420: not identical"},
      {"accelerator table missing", &Texts::accelerators, "accelerators 28420\nShift+F2 53622\nend\n", "",
       "accelerators 28420: not in English"},
      {"control reordered", &Texts::dialogs, "static 28424 \"\" 1 1 10 10\nbutton 2 \"Cancel\" 1 1 10 10 tabstop\n",
       "button 2 \"Cancel\" 1 1 10 10 tabstop\nstatic 28424 \"\" 1 1 10 10\n", "dialog 28432: numbered controls"},
      {"control kind", &Texts::dialogs, "static 28424", "edit 28424", "dialog 28432: numbered controls"},
      {"control missing", &Texts::dialogs, "static 28424 \"\" 1 1 10 10\n", "", "dialog 28432: numbered controls"},
      {"font", &Texts::dialogs, "font \"Tahoma\" 8", "font \"Tahoma\" 9", "dialog 28432: font differs"},
      {"style", &Texts::dialogs, "style border popup", "style popup", "dialog 28432: style differs"},
      {"field label translated", &Texts::dialogs, "\"DEPCOD\"", "\"Department\"", "field reference DEPCOD"},
      {"second description missed", &Texts::dialogs, "\"ISACC->ACCDES2\"", "\"ISACC->ACCDES\"",
       "field reference ISACC->ACCDES is not kept as ISACC->ACCDES2"},
      {"callback translated", &Texts::dialogs, "File,ZAP_ARMAS", "File,ZAP_CUSTOMERS",
       "button 7036 does not keep its callback ZAP_ARMAS"},
      {"two controls moved", &Texts::dialogs, "edit 501 \"\" 1 1 1 1\nedit 500 \"\" 1 1 1 1\nedit 502",
       "edit 502 \"\" 1 1 1 1\nedit 501 \"\" 1 1 1 1\nedit 500", "dialog 911: numbered controls"},
      {"layout-only template changed", &Texts::dialogs, "\"APBIL->DOCNUM\" 1 1 10 10", "\"APBIL->DOCNUM\" 2 1 10 10",
       "dialog APBILIT: holds no Thai text"},
      {"dialog extra", &Texts::dialogs, "dialog 905\n", "dialog 906\nsize 1 1\nend\ndialog 905\n",
       "dialog 906: not in Thai"},
  };
  for (const Breakage& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so changes do not add up.
    Texts broken = english_texts;
    broken.*c.part = replace(broken.*c.part, c.from, c.to);
    const std::string problems = Joined(CompareSets(thai, make(broken)));
    EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
  }
}

TEST(CommandTexts, EveryCommandTextHasItsFormAndTheSamePrintDirectiveInBothSets) {
  // Just the command files are read, not the whole folder: the other strings, such as "OK", have
  // no prompt and tool tip and would be reported.
  const ResourceSet thai = LoadCommandTexts(QV_SOURCE_DIR "/resources/ui/THAI");
  const ResourceSet english = LoadCommandTexts(QV_SOURCE_DIR "/lngpack/ENG");
  EXPECT_EQ(Joined(CommandTextProblems(thai, english)), "");

  // Adds 1 for each text with a directive, as true counts as 1. The exact totals below must be
  // changed together with the command files.
  int prints = 0;
  for (const auto& [id, text] : thai.Strings()) prints += !SplitCommandText(text).printSpec.empty();
  EXPECT_EQ(thai.Strings().size(), 1411u);
  EXPECT_EQ(english.Strings().size(), 1410u);  // no English text for 45380
  EXPECT_EQ(prints, 627);

  // Every entry of the print menus carries its directive.
  const std::pair<int, int> print_menus[] = {
      {41300, 41316}, {41800, 41815}, {41817, 41833}, {41836, 41903}, {42300, 42333}, {42401, 42444},
      {42800, 42815}, {42817, 42833}, {42836, 42878}, {42880, 42899}, {42902, 42909}, {42912, 42920},
      {42923, 42933}, {43101, 43109}, {43110, 43181}, {43500, 43506}, {43550, 43556}, {43700, 43715},
      {43717, 43726}, {44111, 44144}, {44201, 44253}, {46004, 46011}, {47501, 47505}, {53547, 53549},
      {35117, 35129}, {44254, 44281}, {43507, 43519}, {43557, 43569}, {35101, 35116}};
  // Both ends belong to the range, and an id missing inside it fails too. Looking at the Thai set
  // is enough, since the comparison above already requires the same directive in English.
  for (const auto& [first, last] : print_menus) {
    for (int id = first; id <= last; ++id) {
      const std::string* text = thai.FindString(id);
      EXPECT_TRUE(text && !SplitCommandText(*text).printSpec.empty()) << id;
    }
  }
  // Directives as the print routine reads them, blanks included.
  const std::pair<int, const char*> specs[] = {
      {41300, "( X, 1, popr.rl ) "},  {41308, "( X, 9 ) "},          {41309, "( E, popr.rl)"},
      {41806, "( O, apadv.rn )"},     {41825, "( X, 9 )"},           {41903, "( O, apmassti.rlx ) "},
      {42300, "( X, 1, oeso.rl )"},   {42333, "( O, oeqt.rnx )"},    {42806, "( O, aradv.rn ) "},
      {42899, "( O, armascre.rlx ) "}, {43171, "( X, 1, bkpchq.rn1 ) "}, {43500, "( isvats.rf1, 1 )"},
      {43556, "( isvatp.rr?, 1 )"},   {43708, "( C, .ry )"},         {43726, "( O, istax.rn )"},
      {44218, "( O, stmasf.rl2 ) "},  {44235, "( O, stmass3.rl2 )"}, {46011, "( O, famas.rl)"},
      {47505, "( islog.rl1, 1 ) "},   {53547, "( X, 1, istax.rl2 )"}};
  for (const auto& [id, spec] : specs) {
    // The text is read through this pointer in the next line, so a missing id ends the test here.
    const std::string* text = english.FindString(id);
    ASSERT_NE(text, nullptr) << id;
    EXPECT_EQ(SplitCommandText(*text).printSpec, spec) << id;
  }
}

// Each pair breaks one rule; the check must name it.
// Every string the sources name as a constant (kStr...) is in both sets:
// a missing one leaves a caption empty.
TEST(ResourceCorrespondence, EveryStringTheCodeNamesIsInBothSets) {
  ResourceSet thai;
  ResourceSet english;
  ASSERT_TRUE(thai.LoadFolder(QV_SOURCE_DIR "/resources/ui/THAI"));
  ASSERT_TRUE(english.LoadFolder(QV_SOURCE_DIR "/lngpack/ENG"));
  // Matches a name beginning with kStr, one blank, "=", one blank and a decimal number, as in
  // "kStrName = 12"; the name is group 1 and the number group 2. The part in "(?!eam)" keeps names
  // beginning with kStream out, since those are not string ids.
  static const std::regex constant(R"(\b(kStr(?!eam)\w*) = (\d+)\b)");
  int found = 0;
  for (const char* folder : {"base", "data", "shell", "forms", "grid", "report", "ledger", "stock", "receivables",
                             "payables", "reports", "setup", "maintenance", "tools", "app"}) {
    const std::filesystem::path root = std::filesystem::path(QV_SOURCE_DIR) / folder;
    // A folder in the list that does not exist is passed over, as the iterator would throw on it.
    if (!std::filesystem::exists(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      // The extra brackets around the first iterator are needed: without them the line would
      // declare a function named text.
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The iterator keeps positions inside text rather than a copy, so text must live as long as
      // the loop. A default-made iterator marks the end.
      for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m) {
        ++found;
        const int id = std::stoi((*m)[2]);
        for (const ResourceSet* set : {&thai, &english})
          if (!set->Strings().count(id))
            ADD_FAILURE() << entry.path().filename().string() << ": " << (*m)[1] << " = " << id << " missing from "
                          << (set == &thai ? "the Thai" : "the English") << " set";
      }
    }
  }
  // If the pattern or the folders no longer fit the sources, the loops above would find nothing
  // and pass. This lower bound makes that a failure.
  EXPECT_GT(found, 30) << "the string constants were not found in the sources";
}

// Every file a print directive names ("( O, oeso.rn )") ships in the
// language folder of its set: a missing one fails only when chosen.
TEST(CommandTexts, EveryPrintDirectiveNamesAShippedFile) {
  // Names are compared in capitals, so a directive and its file may differ in case. The cast is
  // needed because toupper is undefined for negative values other than EOF.
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  int found = 0;
  for (const auto& [ui, lang] : {std::pair{"/resources/ui/THAI", "/resources/lang/THAI"},
                                 std::pair{"/lngpack/ENG", "/resources/lang/ENG"}}) {
    // The names directly inside the language folder are taken, without subfolders.
    std::set<std::string> shipped;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + lang))
      shipped.insert(upper(entry.path().filename().string()));
    const ResourceSet set = LoadCommandTexts(std::string(QV_SOURCE_DIR) + ui);
    for (const auto& [id, text] : set.Strings()) {
      // "( O, oeso.rn )", "( X, 1, oeso.rl )": the last item with a dot.
      const std::string spec = SplitCommandText(text).printSpec;
      // The comma added after the directive closes a last item that no bracket ends. In "( X, 1,
      // oeso.rl )" the items are X, 1 and oeso.rl, and the one with a dot becomes the file. In "(
      // isvats.rf1, 1 )" the later 1 has no dot and does not replace it. "( X, 9 )" leaves file
      // empty.
      std::string item, file;
      for (char c : spec + ",") {
        if (c == ',' || c == ')') {
          if (item.find('.') != std::string::npos) file = item;
          item.clear();
        } else if (c != ' ' && c != '(') {
          item += c;
        }
      }
      // The user's own forms (".rf1", ".rr?") and names made at run time
      // (".ry" after a prefix) live in the data folder.
      if (file.empty()) continue;
      // The extension starts after the first dot. ".ry" has its dot at 0, "isvats.rf1" gives RF1,
      // which begins with RF, and "isvatp.rr?" contains a question mark, so these are skipped;
      // "apmassti.rlx" gives RLX and is looked up.
      const size_t dot = file.find('.');
      const std::string ext = upper(file.substr(dot + 1));
      if (dot == 0 || ext.rfind("RF", 0) == 0 || ext.find('?') != std::string::npos) continue;
      ++found;
      EXPECT_TRUE(shipped.count(upper(file))) << lang << ": string " << id << " names " << file;
    }
  }
  // Guards against passing with next to nothing checked, for instance if directives were no longer
  // split as expected.
  EXPECT_GT(found, 100);
}

TEST(CommandTexts, CheckFindsEachBrokenCommandText) {
  // One text for each situation: a plain command, a print command whose directive ends in a blank,
  // a command with a placeholder, and 45380, which the English set may lack.
  const std::string thai_text =
      "45004 \"เปิดหน้าต่างจ่ายเงินมัดจำ\\nจ่ายเงินมัดจำ\"\n"
      "41300 \"พิมพ์ใบสั่งซื้อด้วยฟอร์มที่ 1\\nพิมพ์ฟอร์มที่ 1\\n( X, 1, popr.rl ) \"\n"
      "45370 \"นำข้อมูล %s กลับคืน\\nนำข้อมูลกลับคืน\"\n"
      "45380 \"เปิดหน้าต่างชุดบัญชี\\nชุดบัญชี\"\n";
  const std::string english_text =
      "45004 \"Open Deposit Payments\\nDeposit Payments\"\n"
      "41300 \"Print the purchase order on form 1\\nPrint Form 1\\n( X, 1, popr.rl ) \"\n"
      "45370 \"Restore %s\\nRestore\"\n";
  auto make = [](const std::string& text) {
    ResourceSet set;
    set.Parse(ResourceKind::Strings, text, "strings-forms.txt");
    EXPECT_TRUE(set.Errors().empty()) << set.Errors()[0].Text();
    return set;
  };
  const ResourceSet thai = make(thai_text);
  // As above, the pair must be free of problems before a case changes it.
  ASSERT_EQ(Joined(CommandTextProblems(thai, make(english_text))), "");

  struct Breakage {
    std::string what, from, to, problem;
  };
  // The case "directive" removes just the blank after the closing bracket and must still be
  // reported, as the directive is compared to the last character. "directive lost" takes the line
  // break along, so what remains is a well-formed plain command and only the comparison with the
  // Thai text finds it.
  const std::vector<Breakage> cases = {
      {"no tool tip", "Open Deposit Payments\\nDeposit Payments", "Open Deposit Payments",
       "command 45004: no prompt or no tool tip in English"},
      {"empty prompt", "Open Deposit Payments\\n", "\\n", "command 45004: no prompt or no tool tip"},
      {"missing", "45004 \"Open Deposit Payments\\nDeposit Payments\"\n", "", "command 45004: not in English"},
      {"extra", "45370", "45371 \"x\\ny\"\n45370", "command 45371: not in Thai"},
      {"placeholder", "Restore %s", "Restore %d", "command 45370: placeholders differ"},
      {"directive", "( X, 1, popr.rl ) ", "( X, 1, popr.rl )", "command 41300: print directive differs"},
      {"directive lost", "\\n( X, 1, popr.rl ) ", "", "command 41300: print directive differs"},
      {"bracket in the prompt", "purchase order on form 1", "purchase order (form 1)",
       "command 41300: a bracket before the print directive in English"},
      {"unbracketed directive", "( X, 1, popr.rl ) ", "X, 1, popr.rl", "command 41300: print directive is not"},
  };
  for (const Breakage& c : cases) {
    SCOPED_TRACE(c.what);
    std::string broken = english_text;
    const size_t at = broken.find(c.from);
    // Stops the test if the pattern is gone, because replace throws when its position is npos.
    ASSERT_NE(at, std::string::npos) << c.from;
    broken.replace(at, c.from.size(), c.to);
    const std::string problems = Joined(CommandTextProblems(thai, make(broken)));
    // Searches the list instead of comparing it whole, since one change can break two rules: a
    // directive without brackets is malformed and also differs from the Thai one.
    EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
  }
}

}  // namespace
