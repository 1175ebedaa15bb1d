// Copying, renumbering and deleting statements with their lines, the checks
// on borrowed line sets, and each save failing at each of its writes.
#include "ledger/glrepdesign.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/writescope.h"
#include "statement_fixture.h"
#include "qvtable_glrep.h"

namespace qvtest {
namespace {

// Calls the statement saves directly, without windows, and checks their results, their messages
// and the records they leave in GLREP and GLREPIT. statements() and lines() read the live records
// into maps, which a test takes before a save and compares after it. The failure test installs
// FailAt as the write hook and steps g_failAt through the writes of each save. At 0 it matches no
// write, so saves go through with the hook still installed.
int g_failAt = 0;
// A result of -1 makes the write fail and 0 lets it go on. The stage is compared too, so the
// failure comes before the record changes.
int FailAt(int write, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && write == g_failAt ? -1 : 0; }

class GlRepDesignTest : public StatementFixture {
 public:
  void TearDown() override {
    // The hook belongs to the process, not to the fixture, so a test that stopped early would pass
    // it on to the next one.
    SetWriteScopeTestHook(nullptr);
    StatementFixture::TearDown();
  }
  void addStatement(const char* code, const char* lineSet, int lines) {
    appendRecord(data() + "/GLREP.DBF", {{"REPCOD", code}, {"LINCOD", lineSet}, {"TITLE1", std::string("T ") + code}});
    for (int i = 1; i <= lines; ++i) {
      char number[8];
      std::snprintf(number, sizeof number, "%4d", i);
      appendRecord(data() + "/GLREPIT.DBF",
                   {{"LINCOD", code}, {"LINNUM", number}, {"LINTYP", "A"}, {"SRCDAT", std::to_string(1000 + i)}});
    }
  }
  // Live statements: code -> line set; lines: line set -> numbers + specs.
  std::map<std::string, std::string> statements() {
    // Keyed by code, so two live records with one code would show as a single entry.
    std::map<std::string, std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/GLREP.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) out[Trim(f4str(d4field(d, "REPCOD")))] = Trim(f4str(d4field(d, "LINCOD")));
    return out;
  }
  std::map<std::string, std::vector<std::string>> lines() {
    std::map<std::string, std::vector<std::string>> out;
    Writer w;
    DATA4* d = w.open(data() + "/GLREPIT.DBF");
    // Each entry keeps LINNUM at its full width, as in "   1|1001", and the entries stand in the
    // order in which the table is read.
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d))
        out[Trim(f4str(d4field(d, "LINCOD")))].push_back(std::string(f4str(d4field(d, "LINNUM"))) + "|" +
                                                          Trim(f4str(d4field(d, "SRCDAT"))));
    return out;
  }
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST_F(GlRepDesignTest, CopyGivesAStatementOwningCopiesOfTheLines) {
  addStatement("S1", "S1", 3);
  addStatement("S2", "S1", 0);
  const auto linesBefore = lines();
  EXPECT_EQ(CopyGlStatement(&db, "S2", "S3"), 0);
  auto all = statements();
  EXPECT_EQ(all["S3"], "S3");
  EXPECT_EQ(all["S2"], "S1");
  auto after = lines();
  // S2 has no lines of its own, so the copy has to follow its LINCOD to S1.
  EXPECT_EQ(after["S3"], linesBefore.at("S1"));
  EXPECT_EQ(after["S1"], linesBefore.at("S1"));
  // Onto a code on file, or a blank one: 1002, nothing written.
  for (const char* target : {"S1", "", "  "}) {
    messages.boxes.clear();
    EXPECT_EQ(CopyGlStatement(&db, "S2", target), kMsgStatementKeyOnFile) << "[" << target << "]";
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgStatementKeyOnFile});
  }
  EXPECT_EQ(statements().size(), 3u);
  EXPECT_EQ(lines(), after);
}

TEST_F(GlRepDesignTest, RenumberStopsAt9999) {
  addStatement("BIG", "BIG", 991);
  addStatement("OK", "OK", 990);
  const auto before = lines();
  EXPECT_EQ(RenumberGlStatementLines(&db, "BIG", 100, 10), kMsgRenumberTooFar);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgRenumberTooFar});
  EXPECT_EQ(lines()["BIG"], before.at("BIG"));
  EXPECT_EQ(RenumberGlStatementLines(&db, "OK", 100, 10), 0);
  auto ok = lines()["OK"];
  ASSERT_EQ(ok.size(), 990u);
  // The marks show that the order held: 1001 is still first and 1990 still last.
  EXPECT_EQ(ok.front(), " 100|1001");
  EXPECT_EQ(ok.back(), "9990|1990");
  // More lines than any fixed buffer: 1500 by 1 from 1 keeps their order.
  addStatement("MANY", "MANY", 1500);
  EXPECT_EQ(RenumberGlStatementLines(&db, "MANY", 1, 1), 0);
  // The last of 1500 lines would get 7003 + 1499 * 2 = 10001.
  EXPECT_EQ(RenumberGlStatementLines(&db, "MANY", 7003, 2), kMsgRenumberTooFar);
}

TEST_F(GlRepDesignTest, DeleteAndLineSetChecks) {
  addStatement("S1", "S1", 2);
  addStatement("S2", "S1", 0);
  addStatement("S4", "S4", 1);
  // The code comes back at the full width of its field, blanks included.
  EXPECT_EQ(FindStatementBorrowing(&db, "S1"), "S2      ");
  EXPECT_EQ(DeleteGlStatement(&db, "S1"), kMsgStatementLinesBorrowed);
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].number, kMsgStatementLinesBorrowed);
  // The borrower goes; the lines it printed stay.
  EXPECT_EQ(DeleteGlStatement(&db, "S2"), 0);
  EXPECT_EQ(statements().count("S2"), 0u);
  EXPECT_EQ(lines()["S1"].size(), 2u);
  EXPECT_EQ(DeleteGlStatement(&db, "S4"), 0);
  EXPECT_EQ(lines().count("S4"), 0u);
  EXPECT_EQ(statements().count("S4"), 0u);

  // S2 was deleted above; the cases below need a statement that borrows from S1.
  addStatement("S2", "S1", 0);
  addStatement("S5", "S5", 1);
  messages.boxes.clear();
  struct Case {
    const char* own;
    const char* remembered;
    const char* typed;
    int result;
  } cases[] = {
      {"S5", "S5", "S5", 0},
      {"S5", "S5", "S1", 0},
      {"S5", "S5", "S2", kMsgStatementBorrows},  // S2 borrows itself
      {"S1", "S1", "S5", kMsgStatementLinesBorrowed},  // S2 prints S1's lines
      {"S2", "S1", "S5", 0},                           // was borrowing already
  };
  DATA4* rep = SelectGLREP1(db);
  // The check must leave the table on the record where it found it, or its caller would go on with
  // another statement. S5 is that record here.
  ASSERT_EQ(d4seek(rep, "S5"), 0);
  const long rec = d4recNo(rep);
  for (const Case& c : cases) {
    EXPECT_EQ(CheckStatementLineSet(&db, c.own, c.remembered, c.typed), c.result) << c.own << " " << c.typed;
    EXPECT_EQ(d4recNo(rep), rec);
  }
}

TEST_F(GlRepDesignTest, EachSaveFailingAtEachWriteChangesNothing) {
  addStatement("S1", "S1", 3);
  addStatement("S2", "S1", 0);
  const auto statementsBefore = statements();
  const auto linesBefore = lines();
  SetWriteScopeTestHook(&FailAt);
  // Copy: the header and three lines; renumber: three lines; delete: three
  // lines and the header.
  for (g_failAt = 1; g_failAt <= 4; ++g_failAt) {
    // The later writes are the telling ones: when write 4 fails, three have already gone through
    // and must be taken back.
    EXPECT_EQ(CopyGlStatement(&db, "S2", "S3"), -1) << g_failAt;
    EXPECT_EQ(statements(), statementsBefore) << g_failAt;
    EXPECT_EQ(lines(), linesBefore) << g_failAt;
  }
  for (g_failAt = 1; g_failAt <= 3; ++g_failAt) {
    EXPECT_EQ(RenumberGlStatementLines(&db, "S1", 10, 10), -1) << g_failAt;
    EXPECT_EQ(lines(), linesBefore) << g_failAt;
  }
  // No other statement prints the lines of S6, so its delete isn't refused early and gets as far
  // as its writes.
  addStatement("S6", "S6", 3);
  const auto withS6 = lines();
  for (g_failAt = 1; g_failAt <= 4; ++g_failAt) {
    EXPECT_EQ(DeleteGlStatement(&db, "S6"), -1) << g_failAt;
    EXPECT_EQ(lines(), withS6) << g_failAt;
    EXPECT_EQ(statements().count("S6"), 1u) << g_failAt;
  }
  g_failAt = 0;
  // The copy succeeds only if the failed attempts left no S3 behind, since a code on file is
  // refused.
  EXPECT_EQ(CopyGlStatement(&db, "S2", "S3"), 0);
  EXPECT_EQ(RenumberGlStatementLines(&db, "S3", 10, 10), 0);
  EXPECT_EQ(lines()["S3"].back(), "  30|1003");
}

}  // namespace
}  // namespace qvtest
