// The main menu of both language sets against the module record table: the
// same entries in the same places, and every menu code of the table
// reached by the entry of its command, as the menu builder computes codes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/resources.h"
#include "shell/launcher.h"
#include "shell/modules.h"

namespace {

constexpr int kMainMenu = 128;

ResourceSet LoadSet(const char* folder) {
  ResourceSet set;
  EXPECT_TRUE(set.LoadFolder(std::string(QV_SOURCE_DIR) + "/" + folder));
  EXPECT_TRUE(set.Errors().empty()) << set.Errors()[0].Text();
  return set;
}

// What the walk saw: the entries counted, the shape (kinds and commands
// without texts), and for every command the codes whose rights it takes:
// its own code when its text gives one, else its popup's.
struct MenuWalk {
  int entries = 0;
  std::vector<std::string> shape;
  std::map<unsigned, std::vector<std::string>> codes;
  std::vector<std::string> ownCodes;  // "code=command" of the entries with a code of their own
};

void Walk(const std::vector<MenuResourceItem>& items, const std::string& prefix, const std::string& popupCode,
          bool top, MenuWalk& walk) {
  int index = 0;
  for (const MenuResourceItem& item : items) {
    ++walk.entries;
    if (item.kind == MenuResourceItem::Kind::Separator) {
      walk.shape.push_back("-");
      continue;
    }
    std::string code;
    if (top) {
      code = index < kTopLevelMenus ? TopLevelMenuCode(index) : "";
      ++index;
    } else if (item.text.size() >= 2 && (item.text[1] == '.' || item.text[1] == ' ')) {
      code = prefix + item.text[0];
    }
    if (item.kind == MenuResourceItem::Kind::Popup) {
      walk.shape.push_back("(");
      const std::string childPrefix = code == QV_CP874("อื่น\u00a0ๆ") ? QV_CP874("อื่นๆ") : code;
      Walk(item.items, childPrefix, code.empty() ? popupCode : code, false, walk);
      walk.shape.push_back(")");
      continue;
    }
    walk.shape.push_back(std::to_string(item.command));
    walk.codes[static_cast<unsigned>(item.command)].push_back(code.empty() ? popupCode : code);
    if (!code.empty()) walk.ownCodes.push_back(code + "=" + std::to_string(item.command));
  }
}

MenuWalk WalkMainMenu(const ResourceSet& set) {
  MenuWalk walk;
  const MenuResource* menu = set.FindMenu(kMainMenu);
  EXPECT_NE(menu, nullptr);
  if (menu != nullptr) Walk(menu->items, "", "", true, walk);
  return walk;
}

bool IsReportRow(const ModuleRecord& row) {
  const char* reports = QV_CP874("ร/ง");
  return std::strncmp(row.code, reports, std::strlen(reports)) == 0;
}

TEST(MainMenu, BothSetsHoldTheWholeMenuInTheSameShape) {
  const ResourceSet thai = LoadSet("resources/ui/THAI");
  const ResourceSet english = LoadSet("lngpack/ENG");
  const MenuWalk t = WalkMainMenu(thai);
  const MenuWalk e = WalkMainMenu(english);
  EXPECT_EQ(t.entries, 334);
  EXPECT_EQ(e.entries, 334);
  EXPECT_EQ(t.shape, e.shape);
  EXPECT_EQ(thai.FindMenu(kMainMenu)->items.size(), static_cast<size_t>(kTopLevelMenus));
}

TEST(MainMenu, EveryCommandOfTheModuleTableStandsAtItsMenuCode) {
  const MenuWalk walk = WalkMainMenu(LoadSet("resources/ui/THAI"));
  // Every row with a command, reports aside (the report window lists them).
  int rows = 0;
  for (const ModuleRecord& row : Modules()) {
    if (row.command == 0 || IsReportRow(row)) continue;
    ++rows;
    auto found = walk.codes.find(row.command);
    ASSERT_NE(found, walk.codes.end()) << row.command;
    bool at = false;
    for (const std::string& code : found->second) at = at || code == row.code;
    EXPECT_TRUE(at) << row.command;
  }
  EXPECT_EQ(rows, 238);

  // And the other way round: an entry whose text gives a code names a row
  // of the table, of its own command when the row has one. Codes the table
  // lacks (the window list) are left as they are by the menu builder.
  std::set<std::string> allowedMissing = {std::string(QV_CP874("อื่นๆB")) + "1=7061",
                                          std::string(QV_CP874("อื่นๆB")) + "2=7062",
                                          std::string(QV_CP874("อื่นๆB")) + "3=7063",
                                          std::string(QV_CP874("อื่นๆB")) + "4=9987"};
  for (const std::string& entry : walk.ownCodes) {
    const std::string code = entry.substr(0, entry.find('='));
    const unsigned command = static_cast<unsigned>(std::stoul(entry.substr(entry.find('=') + 1)));
    const ModuleRecord* row = FindModuleByCode(code.c_str());
    if (row == nullptr) {
      EXPECT_TRUE(allowedMissing.count(entry)) << command;
      continue;
    }
    if (row->command != 0) {
      EXPECT_EQ(row->command, command);
    }
  }

  // Every module window of the launch table is reached from the menu,
  // except those that forms and the report tree ask for.
  const std::set<unsigned> notInMenu = {kCommandJournalBatch, kCommandJournalPosted, 45365};
  for (const LaunchEntry& entry : LaunchEntries()) {
    if (notInMenu.count(entry.command) != 0) continue;
    EXPECT_TRUE(walk.codes.count(entry.command)) << entry.command;
  }
  // The tools and the window list.
  for (unsigned command : {53622u, 53623u, 53625u, 53626u, 53627u, 45546u, 7061u, 7062u, 7063u, 57664u, 57665u})
    EXPECT_TRUE(walk.codes.count(command)) << command;
}

TEST(CommandTexts, SplitIntoPromptToolTipAndPrintDirective) {
  struct Case {
    const char* text;
    const char* prompt;
    const char* toolTip;
    const char* printSpec;
  } cases[] = {
      {"Add a new record\nAdd", "Add a new record", "Add", ""},
      {"Print the list\nPrint\n( X, 1, glptt.rl )", "Print the list", "Print", "( X, 1, glptt.rl )"},
      {"Prompt only", "Prompt only", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    const CommandText t = SplitCommandText(c.text);
    EXPECT_EQ(t.prompt, c.prompt) << c.text;
    EXPECT_EQ(t.toolTip, c.toolTip) << c.text;
    EXPECT_EQ(t.printSpec, c.printSpec) << c.text;
  }
}

TEST(CommandTexts, EveryCommandOfTheMenuAndTheKeysHasAPromptAndAToolTipInBothSets) {
  const ResourceSet thai = LoadSet("resources/ui/THAI");
  const ResourceSet english = LoadSet("lngpack/ENG");
  std::set<unsigned> commands;
  for (const auto& [command, codes] : WalkMainMenu(thai).codes) commands.insert(command);
  for (int table : {128, 129, 28420}) {
    const AcceleratorTable* t = thai.FindAccelerators(table);
    const AcceleratorTable* e = english.FindAccelerators(table);
    ASSERT_NE(t, nullptr) << table;
    ASSERT_NE(e, nullptr) << table;
    EXPECT_EQ(t->entries, e->entries) << table;
    for (const Accelerator& a : t->entries) commands.insert(static_cast<unsigned>(a.command));
  }
  // The reports of the report tree.
  for (const ModuleRecord& row : Modules())
    if (row.command != 0 && IsReportRow(row)) commands.insert(row.command);
  // The record commands of the module toolbars.
  for (unsigned c = 53504; c <= 53514; ++c) commands.insert(c);
  for (unsigned c : {53527u, 53528u, 53550u, 53553u}) commands.insert(c);
  // The key that does nothing has no text.
  commands.erase(53628u);

  int texts = 0;
  for (unsigned command : commands) {
    for (const ResourceSet* set : {&thai, &english}) {
      const std::string* text = set->FindString(static_cast<int>(command));
      if (set == &english && command == 45380) {
        EXPECT_EQ(text, nullptr);  // no English prompt for the assets' account sets
        continue;
      }
      ASSERT_NE(text, nullptr) << command;
      const CommandText parts = SplitCommandText(*text);
      EXPECT_FALSE(parts.prompt.empty()) << command;
      EXPECT_FALSE(parts.toolTip.empty()) << command;
    }
    ++texts;
  }
  EXPECT_GE(texts, 600);
}

}  // namespace
