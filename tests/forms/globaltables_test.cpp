// The global screen table: composed from families over a stand-in for every
// name, and complete for the shipped content: every callback that a screen,
// sub-screen, page or lookup of the Thai and English folders names resolves
// in the installed table (or in its module's own table).
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/mastercheck.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "support/callback_names.h"

namespace {

int First(CallbackCall&) { return 11; }
int Second(CallbackCall&) { return 22; }
int Extra(CallbackCall&) { return 33; }

class Recorder : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& request) override {
    boxes.push_back(request);
    return 0;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<MessageBoxRequest> boxes;
};

TEST(GlobalScreenTable, FamiliesReplaceStandInsInTableOrder) {
  const CallbackEntry low[] = {{"NOTBLANK", &First}, {"my_extra", &Extra}, {nullptr, nullptr}};
  const CallbackEntry high[] = {{"notblank", &Second}, {"v_tab", &Second}, {nullptr, nullptr}};
  const CallbackEntry* table = InstallScreenCallbackFamilies({low, high});
  std::vector<std::string> names;
  for (const CallbackEntry* e = table; e->name != nullptr; ++e) names.push_back(e->name);
  ASSERT_EQ(names.size(), kGlobalScreenNameCount + 1);
  for (size_t i = 0; i < kGlobalScreenNameCount; ++i) EXPECT_EQ(names[i], kGlobalScreenNames[i]);
  EXPECT_EQ(names.back(), "my_extra");

  CallbackCall call;
  EXPECT_EQ(ResolveCallback(nullptr, "notblank")(call), 11);  // the first family of a name wins
  EXPECT_EQ(ResolveCallback(nullptr, "V_TAB(21)")(call), 22);
  EXPECT_EQ(ResolveCallback(nullptr, "my_extra")(call), 33);
  const CallbackEntry module[] = {{"v_tab", &Extra}, {nullptr, nullptr}};
  EXPECT_EQ(ResolveCallback(module, "v_tab")(call), 33);  // a module's own table first
  EXPECT_EQ(ResolveCallback(nullptr, "no_such_name"), nullptr);

  // A name no family gives keeps its stand-in, which says so and refuses.
  Recorder boxes;
  SetMessagePresenter(&boxes);
  SetLanguageDir(QV_SOURCE_DIR "/resources/lang/ENG");
  ScreenCallback standIn = ResolveCallback(nullptr, "v_accnum");
  ASSERT_NE(standIn, nullptr);
  EXPECT_TRUE(IsUnavailableScreenCallback(standIn));
  EXPECT_FALSE(IsUnavailableScreenCallback(&First));
  EXPECT_EQ(standIn(call), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].number, kMsgNotAvailableYet);
  EXPECT_EQ(boxes.boxes[0].text, "v_accnum is not available yet in this version of the program.");
  SetMessagePresenter(nullptr);
  SetLanguageDir(nullptr);
  SetScreenCallbackTable(nullptr);
}

TEST(GlobalScreenTable, NamesAreUnique) {
  std::set<std::string> seen;
  for (const char* name : kGlobalScreenNames) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.insert(lower).second) << name;
  }
  // Within a family, and across the families of this layer, a name is given once.
  std::set<std::string> given;
  for (const CallbackEntry* family : {kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                      kCodeTableCallbacks, kLinkMessageCallbacks, kSharedListCallbacks})
    for (const CallbackEntry* e = family; e->name != nullptr; ++e) EXPECT_TRUE(given.insert(e->name).second) << e->name;
}

// ---------------------------------------------------------------------------
// The shipped content.

// The families installed at start-up that this layer can see; the higher
// layers' families join this list in their own tests as they arrive.
const std::initializer_list<const CallbackEntry*> kFormsFamilies = {
    kCodeCheckCallbacks,  kSharedValidatorCallbacks, kSharedEntryCallbacks,
    kCodeTableCallbacks,  kLinkMessageCallbacks,     kSharedListCallbacks,
    kMasterCallbacks,     kCustomerCheckCallbacks,
};

// Module screens and their own tables: the screen files a module loads with
// its table (none shipped yet).
// The chart of accounts' own table lives with the ledger, whose tests check
// it; here its names only have to be there.
int LedgerFormCallback(CallbackCall&) { return 1; }
const CallbackEntry kChartFormNames[] = {{"f_group", LedgerFormCallback},    {"f_parent", LedgerFormCallback},
                                         {"f_usedep", LedgerFormCallback},   {"v_usedep", LedgerFormCallback},
                                         {"v_accnum_x", LedgerFormCallback}, {nullptr, nullptr}};
const std::map<std::string, const CallbackEntry*> kModuleTables = {{"GLACC.SCN", kChartFormNames},
                                                                   {"GGLFIX.G", kChartFormNames}};

// Names the shipped content uses whose functions other subsystems build:
// their stand-ins answer until their families are installed.
const std::set<std::string> kBuiltElsewhere = {
    "isnote_Add", "v_note", "isnotesl",                // standard notes and remarks
    "glacc_Add",                                       // the ledger's quick add of an account
    "istab_Add", "istab_Edit", "istab_Add2", "istab_Edit2",  // the widget layer's entry screens
    "v_accnum", "v_parent", "l_accsel", "v_group", "v_acctyp", "v_level",  // the ledger's chart of accounts
    "stmassl",                                         // the grid's item list
};

TEST(GlobalScreenTable, EveryNameInTheShippedScreensAndLookupsResolves) {
  InstallScreenCallbackFamilies(kFormsFamilies);
  EXPECT_GE(qvtest::CheckContentCallbacks(kModuleTables, kBuiltElsewhere), 8);
  SetScreenCallbackTable(nullptr);
}

TEST(GlobalScreenTable, TheContentScanFindsEveryKindOfName) {
  const std::string dir = std::filesystem::temp_directory_path() / "qv-names-XXXXXX";
  std::vector<char> buffer(dir.begin(), dir.end());
  buffer.push_back('\0');
  ASSERT_NE(mkdtemp(buffer.data()), nullptr);
  const std::filesystem::path file = std::filesystem::path(buffer.data()) / "T.SCN";
  std::ofstream(file) << "[General]\nTitle=x\n[Field]\n"
                         "CODE,EditBt,pick_list!,1,,show_it,\"check(a,b)\",may_enter,pict(),Code\n"
                         "NAME,,,1\n[LINES]\nAdd=row_add\nEdit=NONE\nField\nHead,CODE,5,col_show,col_pict()\n";
  std::vector<std::string> names;
  for (const qvtest::NameUse& u : qvtest::CallbackNames(file)) names.push_back(u.name);
  EXPECT_EQ(names, (std::vector<std::string>{"pick_list", "show_it", "check", "may_enter", "pict", "row_add",
                                             "col_show", "col_pict"}));
  std::filesystem::remove_all(buffer.data());
}

}  // namespace
