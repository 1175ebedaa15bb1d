// Document remarks stored from the editor's lines: lines added, changed and
// removed, blank lines kept before the last typed one, long keys without
// line markers, a held line that stores nothing, and two processes saving
// one document's remarks without ever mixing their lines.
#include "forms/remarks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/company_fixture.h"
#include "support/processes.h"
#include "qvtable_isfld.h"

namespace {

using qvtest::CompanyFixture;

class RemarksTest : public CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    writeCompany();
    // A held lock is given up instead of waited for, so a save against a held record comes back
    // with -1; with waiting, the held-line test would not get past its save.
    lockWait.cancel = true;
  }

  // Types the lines into the editor's ISFLD fields of on and stores them.
  static int Save(CQVData& on, const std::string& key, const std::vector<std::string>& lines) {
    // The stored lines are loaded before the typed ones go into ISFLD, so the store has the old
    // state of the key as well as the new one. The result is the number of the last typed line,
    // blank lines before it included, 0 when nothing is typed and -1 when a record is held.
    RemarkBuffer buf;
    buf.key = key;
    LoadRemarkLines(&on, &buf);
    // Every line field is written, blank past the end of lines; otherwise text from an earlier
    // save would still stand in the ISFLD record and be stored again.
    for (int i = 0; i < kRemarkLines; ++i)
      f4assign(d4fieldJ(on.ISFLD_data, kRemarkFirstIsfldField + i + 1),
               i < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(i)].c_str() : "");
    return StoreRemarkLines(&on, &buf);
  }
  static std::vector<std::string> Load(CQVData& on, const std::string& key) {
    RemarkBuffer buf;
    buf.key = key;
    LoadRemarkLines(&on, &buf);
    std::vector<std::string> lines(buf.texts.begin(), buf.texts.end());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  // Every stored key and text, in record order, deleted records left out.
  std::vector<std::string> Stored() const {
    Writer w;
    DATA4* d = w.open(data() + "/ARTRNRM.DBF");
    std::vector<std::string> out;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      // Both fields come at full width, so the blanks padding a short number stay inside the key
      // and just those at its end go.
      std::string key = std::string(f4str(d4field(d, "DOCNUM"))) + f4str(d4field(d, "KEYTAIL"));
      while (!key.empty() && key.back() == ' ') key.pop_back();
      std::string text = f4str(d4field(d, "REMARK"));
      while (!text.empty() && text.back() == ' ') text.pop_back();
      out.push_back(key + "=" + text);
    }
    return out;
  }
  void openIsfld(CQVData& on) {
    ASSERT_NE(UseISFLD(on), nullptr);
    d4blank(on.ISFLD_data);
  }

  const std::string kDoc = "IV0000001   ";  // twelve characters: lines carry '@' and their number
};

TEST_F(RemarksTest, LinesAreAddedChangedAndRemoved) {
  openIsfld(db);
  EXPECT_EQ(Save(db, kDoc, {"first", "second", "third"}), 3);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"IV0000001   @1=first", "IV0000001   @2=second",
                                                "IV0000001   @3=third"}));
  // A blank line before the last typed one is kept.
  EXPECT_EQ(Save(db, kDoc, {"first", "", "third", "fourth", "fifth"}), 5);
  EXPECT_EQ(Load(db, kDoc), (std::vector<std::string>{"first", "", "third", "fourth", "fifth"}));
  EXPECT_EQ(Save(db, kDoc, {"only"}), 1);
  EXPECT_EQ(Stored(), std::vector<std::string>{"IV0000001   @1=only"});
  // Another document's lines are not touched; clearing removes them all.
  EXPECT_EQ(Save(db, "IV0000002   ", {"other"}), 1);
  EXPECT_EQ(Save(db, kDoc, {}), 0);
  EXPECT_EQ(Stored(), std::vector<std::string>{"IV0000002   @1=other"});
  // The tenth line carries ':'.
  std::vector<std::string> ten(10, "x");
  // The marker is the character '0' plus the line number: 48 + 10 = 58, which is ':'.
  EXPECT_EQ(Save(db, kDoc, ten), 10);
  EXPECT_EQ(Stored().back(), "IV0000001   @:=x");
  // 12 is the key's length and 10 the line; the text comes back at its full 50 characters, one x
  // and 49 blanks.
  EXPECT_EQ(GetRemarkLineByKey(&db, kDoc.c_str(), 12, 10), std::string("x") + std::string(49, ' '));
}

TEST_F(RemarksTest, AKeyOfFifteenCharactersHasNoLineMarkers) {
  openIsfld(db);
  const std::string key = "SN0000000000001";
  EXPECT_EQ(Save(db, key, {"a", "b"}), 2);
  // Both records have the same key, so nothing in it tells the first line from the second; their
  // order has to hold without it.
  EXPECT_EQ(Stored(), (std::vector<std::string>{key + "=a", key + "=b"}));
  EXPECT_EQ(Load(db, key), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(DeleteRemarks(&db, key.c_str(), 15), 0);
  EXPECT_TRUE(Stored().empty());
}

TEST_F(RemarksTest, AHeldLineStoresNothing) {
  openIsfld(db);
  ASSERT_EQ(Save(db, kDoc, {"first", "second", "third"}), 3);
  // Record 3 is the line "third", which a save of two lines has to remove. Records 1 and 2 are
  // free, so a save that changed them before finding record 3 held would leave the document half
  // changed.
  qvtest::RecordHolder holder(data() + "/ARTRNRM.DBF", 3);
  EXPECT_EQ(Save(db, kDoc, {"one", "two"}), -1);
  holder.letGo();
  EXPECT_EQ(Load(db, kDoc), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(Save(db, kDoc, {"one", "two"}), 2);
  EXPECT_EQ(Load(db, kDoc), (std::vector<std::string>{"one", "two"}));
}

TEST_F(RemarksTest, TwoProcessesSavingOneDocumentNeverMixLines) {
  constexpr int kRounds = 25;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children = qvtest::ForkWaiting(go, 2, [&](int child) {
    lockWait.cancel = false;  // each waits for the other
    // Each child opens an engine of its own after the fork, because file handles taken over from
    // the parent would share their file position with it.
    CQVData mine{};
    if (InitFormDatabase(mine, nullptr) != 0 || UseISFLD(mine) == nullptr) return 3;
    d4blank(mine.ISFLD_data);
    const char letter = child == 0 ? 'A' : 'B';
    // Different letters and lengths make the end state tell who saved last: A1 to A3 or B1 to B5.
    // A mix such as A1 A2 A3 B4 B5 would have five lines and fail on the first letter.
    const int count = child == 0 ? 3 : 5;
    for (int round = 0; round < kRounds; ++round) {
      std::vector<std::string> lines;
      for (int i = 1; i <= count; ++i) lines.push_back(std::string(1, letter) + std::to_string(i));
      if (Save(mine, kDoc, lines) != count) return 4;
    }
    CloseFormDatabase(mine);
    return 0;
  });
  qvtest::ReleaseAndWait(go, children);
  std::vector<std::string> lines = Load(db, kDoc);
  ASSERT_TRUE(lines.size() == 3 || lines.size() == 5) << lines.size();
  const char letter = lines.size() == 3 ? 'A' : 'B';
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], std::string(1, letter) + std::to_string(i + 1));
  // Records left behind by the other child would show here even if the load passed over them.
  EXPECT_EQ(Stored().size(), lines.size());
}

}  // namespace

namespace {

TEST_F(RemarksTest, LineAddAndLineDeleteMoveTheLinesAroundTheCurrentOne) {
  std::ofstream(program + "/THAI/IS.TXT", std::ios::app) << "4216\tall %d lines used\n";
  openIsfld(db);
  auto lines = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < kRemarkLines; ++i) {
      std::string t = f4str(d4fieldJ(db.ISFLD_data, kRemarkFirstIsfldField + i + 1));
      while (!t.empty() && t.back() == ' ') t.pop_back();
      out.push_back(t);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  };
  auto set = [&](std::vector<std::string> texts) {
    for (int i = 0; i < kRemarkLines; ++i)
      f4assign(d4fieldJ(db.ISFLD_data, kRemarkFirstIsfldField + i + 1),
               i < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(i)].c_str() : "");
  };
  set({"a", "b", "c"});
  // Lines count from 1. The blank goes in above b and the current line stays at 2, so the delete
  // that follows takes the same blank out again.
  RemarkEditor().currentLine = 2;
  EXPECT_EQ(InsertRemarkLine(&db), 1);
  EXPECT_EQ(lines(), (std::vector<std::string>{"a", "", "b", "c"}));
  DeleteRemarkLine(&db);
  EXPECT_EQ(lines(), (std::vector<std::string>{"a", "b", "c"}));
  RemarkEditor().currentLine = 1;
  DeleteRemarkLine(&db);
  EXPECT_EQ(lines(), (std::vector<std::string>{"b", "c"}));

  std::vector<std::string> full(kRemarkLines, "x");
  set(full);
  // With every line used, an insert would push the last text off the end, so it is refused with 0
  // and message 4216.
  EXPECT_EQ(InsertRemarkLine(&db), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{4216});
  EXPECT_EQ(lines(), full);
  // The editor's state is reached without a CQVData and outlives this test, so the current line is
  // put back for the next one.
  RemarkEditor().currentLine = 0;
}

}  // namespace
