// The company choice on an installed security folder: the single company,
// the companies the user may open, the folder check.
#include "shell/companysel.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "data/actlog.h"
#include "security_fixture.h"
#include "qvtable_sccomp.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the company list window. It notes the codes of each list it is offered and answers
// from a queue of indexes into that list. With the queue empty it returns -1, the same answer as
// Cancel, so a test that scripts too few answers ends instead of showing the list forever.
class ScriptedChooser : public CompanyChooser {
 public:
  int choose(const std::vector<CompanyEntry>& companies) override {
    std::vector<std::string> codes;
    for (const CompanyEntry& c : companies) codes.push_back(c.code);
    shown.push_back(codes);
    if (answers.empty()) return -1;
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;
  std::vector<std::vector<std::string>> shown;
};

// Puts the scripted chooser in place of the real list for each test. The chooser is a member of
// the fixture, so TearDown takes it out again before the fixture is destroyed and no later call
// can reach a dead object.
class CompanyChoiceTest : public qvtest::SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    SetCompanyChooser(&chooser);
    // is_path is shared by the whole program; emptied here, it shows afterwards whether the
    // selection wrote a folder.
    is_path[0] = 0;
  }
  void TearDown() override {
    SetCompanyChooser(nullptr);
    SecurityTest::TearDown();
  }

  // A company record; with a folder under the program folder that holds a
  // company record file unless missing is set.
  void addCompany(const char* name, const char* code, const std::string& folder, bool missing = false) {
    DATA4* d = UseSCCOMP(qv);
    ASSERT_NE(d, nullptr);
    SCCOMP_FLD* f = GetFldSCCOMP(qv);
    d4blank(d);
    f4assign(f->compnam, name);
    f4assign(f->compcod, code);
    f4assign(f->datapath, folder.c_str());
    ASSERT_EQ(d4append(d), 0);
    CloseSCCOMP(qv);
    if (missing) return;
    // The record keeps the folder as given, backslashes included, while the folder on disk needs
    // forward slashes. "SUB\D" is created as SUB/D under the program folder; a path that starts
    // with '/' is used as it stands.
    std::string local = folder;
    for (char& c : local)
      if (c == '\\') c = '/';
    fs::path dir = local.front() == '/' ? fs::path(local) : fs::path(install.program()) / local;
    fs::create_directories(dir);
    // An empty file is enough here, since the folder check accepts these folders without any
    // record in them.
    std::ofstream(dir / "ISINFO.DBF") << "";
  }

  ScriptedChooser chooser;
};

TEST_F(CompanyChoiceTest, ASingleCompanyOpensWithoutTheList) {
  loginAs("ADMIN", qvtest::Installation::kPassword);
  EXPECT_EQ(SelectCompanyAtStart(), 1);
  EXPECT_EQ(std::string(is_path), install.data());  // "DAT", relative to the program folder
  // Company codes come back at the full field width of 8, so "DAT" carries five trailing blanks.
  EXPECT_STREQ(CurrentCompanyCode(), "DAT     ");
  EXPECT_STREQ(LogCompanyName(), "DAT     ");
  EXPECT_TRUE(chooser.shown.empty());
  EXPECT_TRUE(boxes.numbers.empty());
}

TEST_F(CompanyChoiceTest, ASingleCompanyTheUserMayNotOpenStaysClosed) {
  addUser({.id = "CLERK"});
  loginAs("CLERK", "pass1");
  EXPECT_EQ(SelectCompanyAtStart(), 0);
  EXPECT_EQ(std::string(is_path), "");
  // No empty list to guess at: the user is told.
  EXPECT_TRUE(chooser.shown.empty());
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgNoCompanyAllowed});
}

TEST_F(CompanyChoiceTest, OnlyTheCompaniesTheUserMayOpenAreListed) {
  addCompany("Company A", "A", "A");
  addCompany("Company B", "B", "B");
  addCompany("Company C", "C", install.program() + "/C");
  addCompany("Company D", "D", "SUB\\D");
  addUser({.id = "CLERK", .group = "SALES"});
  // B is granted to the user and D to the user's group. C's record belongs to another group and
  // A's says N, so neither is listed.
  addRights("B", "", "CLERK", "", "Y");
  addRights("D", "", "SALES", "", "L");
  addRights("C", "", "OTHER", "", "Y");
  addRights("A", "", "CLERK", "", "N");
  loginAs("CLERK", "pass1");
  // The answer counts within the filtered list {B, D}, so 1 means D although D is the fourth
  // company added.
  chooser.answers = {1};
  EXPECT_EQ(SelectCompanyAtStart(), 1);
  ASSERT_EQ(chooser.shown.size(), 1u);
  EXPECT_EQ(chooser.shown[0], (std::vector<std::string>{"B", "D"}));
  EXPECT_EQ(std::string(is_path), install.program() + "/SUB/D");
  EXPECT_STREQ(CurrentCompanyCode(), "D       ");
}

TEST_F(CompanyChoiceTest, ARefusedFolderShowsTheListAgainAndCancelKeepsTheFolder) {
  addCompany("Company X", "X", "GONE", true);
  loginAs("ADMIN", qvtest::Installation::kPassword);
  // A known folder is set first, so a refused choice that had already overwritten is_path would
  // show.
  std::snprintf(is_path, kPathSize, "%s", "/before");
  chooser.answers = {0, -1};  // X, then Cancel
  EXPECT_EQ(SelectCompanyAtStart(), 0);
  EXPECT_EQ(chooser.shown.size(), 2u);
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgBadCompanyFolder});
  EXPECT_EQ(std::string(is_path), "/before");
  EXPECT_STREQ(CurrentCompanyCode(), "DAT     ");
}

TEST_F(CompanyChoiceTest, FoldersAreNormalisedAndMustHoldACompany) {
  struct Case {
    std::string given;
    std::string path;
    int ok;
  } cases[] = {
      {"DAT   ", install.data(), 1},
      {"DAT\\", install.data(), 1},
      {install.data(), install.data(), 1},
      {"NOWHERE", install.program() + "/NOWHERE", 0},
      {"/no/such/folder/", "/no/such/folder", 0},
  };
  // Boxes pile up over the whole loop, so the running count proves that each refused folder adds
  // exactly one message and an accepted one adds none. The path is rewritten in place even on
  // refusal: "NOWHERE" comes back as the full path under the program folder.
  int refusals = 0;
  for (const Case& c : cases) {
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s", c.given.c_str());
    EXPECT_EQ(ValidateDataFolder(path), c.ok) << c.given;
    EXPECT_EQ(std::string(path), c.path) << c.given;
    if (!c.ok) ++refusals;
    EXPECT_EQ(boxes.numbers.size(), static_cast<size_t>(refusals)) << c.given;
  }
}

TEST_F(CompanyChoiceTest, ChoosingAnotherFolderLeavesTheOpenCompanyAlone) {
  addCompany("Company B", "B", "B");
  loginAs("ADMIN", qvtest::Installation::kPassword);
  std::snprintf(is_path, kPathSize, "%s", install.data().c_str());
  char folder[kPathSize] = {};
  chooser.answers = {0, 1};  // B, then the demonstration company (the open one)
  EXPECT_EQ(SelectCompanyFolder(folder, 1), 1);
  EXPECT_EQ(std::string(folder), install.program() + "/B");
  // Picking the company that is already open returns 0, as no other folder was chosen.
  EXPECT_EQ(SelectCompanyFolder(folder, 1), 0);
  EXPECT_EQ(std::string(is_path), install.data());
  EXPECT_STREQ(CurrentCompanyCode(), "DAT     ");
}

}  // namespace
