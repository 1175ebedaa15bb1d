// The database object's set-up and its opening routines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "support/tempdir.h"

namespace {

// Opens a form's database object on real table files in a temporary folder and checks its engine
// settings, its table opening and its field look-ups. Each fixture test starts from two tables
// built by a separate engine, which is shut down before the test opens them through db. The
// authorization test uses no tables; it changes process-wide state instead (language folder,
// presenter, hooks and module code) and resets it before it ends.
const FIELD4INFO kFields[] = {{"CUSCOD", 'C', 10, 0, 0}, {"CUSNAM", 'C', 30, 0, 0}, {nullptr, 0, 0, 0, 0}};
const TAG4INFO kTags[] = {{"ARMAS1", "CUSCOD", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};

class QvDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitFormDatabase(db, this), 0);
    // A small company: ARMAS with its production index, ARTRN without.
    CODE4 maker{};
    ASSERT_EQ(code4init(&maker, nullptr, kEngineVersion, kCode4Size), 0);
    maker.safety = 0;
    DATA4* d = d4create(&maker, dir.file("ARMAS").c_str(), kFields, kTags);
    ASSERT_NE(d, nullptr);
    d4blank(d);
    f4assign(d4field(d, "CUSCOD"), "C001");
    ASSERT_EQ(d4write(d, 0, 0), 0);
    ASSERT_NE(d4create(&maker, dir.file("ARTRN").c_str(), kFields, nullptr), nullptr);
    // Closes both tables and ends the maker engine, so the tests below meet plain files that
    // nobody holds open.
    code4initUndo(&maker);
  }
  void TearDown() override { CloseFormDatabase(db); }

  CQVData db;
  qvtest::TempDir dir;
};

TEST_F(QvDataTest, FormEnginesRunWithTheProgramsSettings) {
  EXPECT_EQ(db.cb4.lockAttempts, 1);
  EXPECT_EQ(db.cb4.autoOpen, 0);
  EXPECT_EQ(db.cb4.safety, 0);
  EXPECT_EQ(db.cb4.unlockAuto, 0);
  EXPECT_EQ(db.cb4.singleOpen, 0);
  EXPECT_EQ(db.cb4.errOpen, 1);  // open and tag-name failures are still reported
  EXPECT_EQ(db.cb4.errTagName, 1);
  EXPECT_EQ(db.cb4.errExpr, 0);
  EXPECT_EQ(db.cb4.hWnd, this);
  EXPECT_STREQ(code4dateFormat(&db.cb4), "DD/MM/YY");
  EXPECT_EQ(db.ARTRN_data, nullptr);

  CODE4 global{};
  ASSERT_EQ(InitDatabase(&global), 0);
  EXPECT_EQ(global.singleOpen, 1);
  code4initUndo(&global);
}

TEST_F(QvDataTest, OpenDbfFindsTheTableAndItsIndex) {
  // This engine runs with autoOpen 0, so the index comes only from the fourth argument; ARTRN,
  // opened below with a null there, has no tag to select.
  DATA4* d = OpenDbf(&db.cb4, dir.path().c_str(), "ARMAS", "ARMAS");
  ASSERT_NE(d, nullptr);
  TAG4* tag = d4tag(d, "ARMAS1");
  ASSERT_NE(tag, nullptr);
  d4tagSelect(d, tag);
  EXPECT_EQ(d4seek(d, "C001"), 0);
  DATA4* plain = OpenDbf(&db.cb4, dir.path().c_str(), "ARTRN", nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(d4tagDefault(plain), nullptr);
}

TEST_F(QvDataTest, OpenDbfTakesATablesOwnPathAndAnEmptyFolderAsHere) {
  // A name with a separator is a path; Windows-style separators too.
  std::string windows = dir.path() + "\\ARTRN";
  // The folder given does not exist, so the table can open only if the path inside the name is
  // used instead.
  EXPECT_NE(OpenDbf(&db.cb4, "/nonexistent", windows.c_str(), nullptr), nullptr);
  auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  DATA4* d = OpenDbf(&db.cb4, "", "ARMAS", "ARMAS");
  // Put back before the first assertion that could end the test, or later tests would run in the
  // wrong folder.
  std::filesystem::current_path(here);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d4tag(d, "ARMAS1"), nullptr);
  db.cb4.errOpen = 0;
  EXPECT_EQ(OpenDbf(&db.cb4, dir.path().c_str(), "NOTHERE", nullptr), nullptr);
  EXPECT_EQ(error4code(&db.cb4), e4open);
}

TEST_F(QvDataTest, InitFldAndAliasFields) {
  DATA4* armas = OpenDbf(&db.cb4, dir.path().c_str(), "ARMAS", "ARMAS");
  DATA4* artrn = OpenDbf(&db.cb4, dir.path().c_str(), "ARTRN", nullptr);
  ASSERT_NE(armas, nullptr);
  // One slot more than the table has fields: InitFld returns 2 and stores nothing in the third.
  FIELD4* fields[3] = {nullptr, nullptr, nullptr};
  EXPECT_EQ(InitFld(armas, fields), 2);
  EXPECT_STREQ(f4name(fields[0]), "CUSCOD");
  EXPECT_STREQ(f4name(fields[1]), "CUSNAM");
  EXPECT_EQ(fields[2], nullptr);

  // The alias before the arrow picks the table among those open in the engine, even though artrn
  // is passed; without an alias the passed table is searched.
  EXPECT_EQ(GetAliasField(artrn, "ARMAS->CUSCOD"), d4field(armas, "CUSCOD"));
  EXPECT_EQ(GetAliasField(artrn, "CUSCOD"), d4field(artrn, "CUSCOD"));
  EXPECT_EQ(GetAliasField(artrn, "ARBAL->CUSCOD"), nullptr);
  EXPECT_EQ(GetAliasField(nullptr, "CUSCOD"), nullptr);
  std::string longAlias(33, 'A');
  EXPECT_EQ(GetAliasField(artrn, (longAlias + "->CUSCOD").c_str()), nullptr);
}

// The box is asked under the caller's module; afterwards the status bar's
// module, or the one from before.
TEST(AskAuthorizationTest, AsksUnderTheCallersModule) {
  qvtest::TempDir lang;
  // One message: number, tab, text. The two %s take the amounts handed to AskAuthorization.
  std::FILE* f = std::fopen(lang.file("IS.TXT").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("4089\tLimit %s to %s\n", f);
  std::fclose(f);
  SetLanguageDir(lang.path().c_str());
  struct Presenter : MessagePresenter {
    Presenter() { SetMessagePresenter(this); }
    ~Presenter() override { SetMessagePresenter(nullptr); }
    int showBox(const MessageBoxRequest& r) override {
      text = r.text;
      level = r.requiredLevel;
      // Noted while the box is up, because the module code has changed again by the time
      // AskAuthorization returns.
      module = qv.moduleCode;
      return answer;
    }
    void setStatusText(const std::string&) override {}
    void beep() override {}
    std::string text;
    int level = 0;
    const char* module = nullptr;
    int answer = 1;
  };
  CQVData form{};
  form.moduleCode = "AR";
  qv.moduleCode = "MAIN";
  for (int answer : {1, kButtonCancel}) {
    Presenter box;
    box.answer = answer;
    EXPECT_EQ(AskAuthorization(&form, 7, 4089, "1,000.00", "2,000.00"), answer == 1 ? 0 : -1);
    EXPECT_EQ(box.text, "Limit 1,000.00 to 2,000.00");
    EXPECT_EQ(box.level, 7);
    EXPECT_STREQ(box.module, "AR");
    EXPECT_STREQ(qv.moduleCode, "MAIN");
  }
  AuthorizationHooks shown;
  // With this hook installed, the code left afterwards is SHOWN rather than the earlier MAIN. The
  // null form leaves the box itself under MAIN.
  shown.statusModuleCode = [] { return "SHOWN"; };
  SetAuthorizationHooks(shown);
  {
    Presenter box;
    AskAuthorization(nullptr, 7, 4089, "a", "b");
    EXPECT_STREQ(box.module, "MAIN");
  }
  EXPECT_STREQ(qv.moduleCode, "SHOWN");
  SetAuthorizationHooks({});
  SetLanguageDir(nullptr);
  qv.moduleCode = nullptr;
}

}  // namespace
