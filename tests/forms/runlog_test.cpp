// The run log: its file layout with page breaks, the run-log wording of
// messages, what the close does with named, temporary and empty logs, two
// processes logging at once; JoinPath; CountFilterMatches.
#include "forms/runlog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/qvdata.h"
#include "support/boxes.h"
#include "support/engine_fixture.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/runlog.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

class RunLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = is_path;
    std::snprintf(is_path, kPathSize, "%s", data.path().c_str());
    SetLanguageDir(QV_SOURCE_DIR "/resources/lang/ENG");
    SetMessagePresenter(&boxes);
    SetRunLogNotice(1);
    // The hook reads pageLength when it is called, so a test can set the length after SetUp has
    // run.
    SetRunLogHooks({[this] { return pageLength; },
                    [this](const std::string& path) {
                      // The text is copied inside the hook because a temporary log is deleted by
                      // the time CloseRunLog returns; a path alone would lead nowhere afterwards.
                      shown.push_back(qvtest::ReadFile(path));
                      shownPaths.push_back(path);
                    }});
  }
  void TearDown() override {
    // A log left open by a failed test is closed first, while the hooks and the presenter it may
    // call are still in place. They point into this fixture, so they have to be taken out before
    // it is destroyed.
    if (IsRunLogOpen()) CloseRunLog();
    SetRunLogHooks({});
    SetRunLogNotice(1);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
    std::snprintf(is_path, kPathSize, "%s", saved_.c_str());
  }
  // A directory is listed in no fixed order, so the tests compare this with an empty list or a
  // single name.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data.path())) names.push_back(e.path().filename().string());
    return names;
  }

  qvtest::TempDir data;
  qvtest::ScriptedBoxes boxes;
  int pageLength = 0;
  std::vector<std::string> shown;
  std::vector<std::string> shownPaths;
  std::string saved_;
};

TEST_F(RunLogTest, PagesEveryPageLengthEntriesAndShowsTheTemporaryLogOnce) {
  pageLength = 3;
  OpenRunLog(nullptr, 0);
  ASSERT_TRUE(IsRunLogOpen());
  // An entry that reaches the log returns its length; 0 would mean it went to a box instead.
  for (int i = 1; i <= 7; ++i) EXPECT_GT(WriteRunLog(2105, std::to_string(i).c_str()), 0);
  CloseRunLog();
  ASSERT_EQ(shown.size(), 1u);
  // The form feed comes before each entry whose number divides by the page length, here 3 and 6.
  // The first page therefore holds two entries beside the heading, the second three, and the close
  // adds the last line break and form feed.
  EXPECT_EQ(shown[0],
            "Run log\n"
            "\nRecord 1: not processed"
            "\nRecord 2: not processed"
            "\n\fRecord 3: not processed"
            "\nRecord 4: not processed"
            "\nRecord 5: not processed"
            "\n\fRecord 6: not processed"
            "\nRecord 7: not processed"
            "\n\f");
  EXPECT_FALSE(fs::exists(shownPaths[0]));
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(boxes.numbers.empty());
}

TEST_F(RunLogTest, ASubtitleMessageFollowsTheHeadingAndNoPageLengthMeansNoBreaks) {
  pageLength = 0;
  // Message 316 reads "Run log" itself, so the expected text has that line twice: the heading,
  // then the subtitle. With 0 in its place that second line is left blank, as in the test above.
  OpenRunLog(nullptr, 316);
  WriteRunLog(36);
  WriteRunLog(36);
  CloseRunLog();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Run log\nRun log\nThe document is not cancelled.\nThe document is not cancelled.\n\f");
}

TEST_F(RunLogTest, LogWordingOnlyWhileALogIsOpenAndEveryEntryReachesTheSink) {
  // The recorder collects entries whether or not a log is open, so the one shown as a box is
  // expected in it too, in its box wording.
  qvtest::RecordedRunLog recorded;
  EXPECT_EQ(WriteRunLog(2105, "A1"), 0);  // no log: the message itself, as a box
  EXPECT_EQ(boxes.numbers, std::vector<int>{2105});
  OpenRunLog(nullptr, 0);
  WriteRunLog(2105, "B2");
  WriteRunLog(40);  // outside 2000-2999: unchanged
  CloseRunLog();
  ASSERT_EQ(recorded.entries.size(), 3u);
  EXPECT_EQ(recorded.entries[0].text, "Record A1 cannot be processed.");
  EXPECT_EQ(recorded.entries[1].text, "Record B2: not processed");
  EXPECT_EQ(recorded.entries[2].text, "The form to print does not exist.");
  EXPECT_EQ(recorded.Numbers(), (std::vector<int>{2105, 2105, 40}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("\nRecord B2: not processed\nThe form to print does not exist.\n\f"), std::string::npos);
}

TEST_F(RunLogTest, AnEntryFormattedByItsCallerIsWrittenOrShownAsItStands) {
  EXPECT_EQ(WriteRunLogText(2105, "item 7 short by 50%"), 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{2105});
  OpenRunLog(nullptr, 0);
  // The result is the length of the text, 19 characters, without the line break written before it.
  EXPECT_EQ(WriteRunLogText(2105, "item 7 short by 50%"), 19);
  CloseRunLog();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Run log\n\nitem 7 short by 50%\n\f");
}

TEST_F(RunLogTest, APercentInAnArgumentIsWrittenAsItStands) {
  OpenRunLog(nullptr, 0);
  // The argument itself looks like a format. Formatting the finished entry a second time would
  // take %s and %d as requests for arguments that were not passed.
  WriteRunLog(2105, "50%s %d");
  CloseRunLog();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Record 50%s %d: not processed"), std::string::npos);
}

TEST_F(RunLogTest, AnEmptyTemporaryLogIsDeletedUnshownAndNoticedOnlyWithTheFlag) {
  struct Case {
    int notice;
    bool open;
    std::vector<int> boxes;
  };
  // The notice flag alone decides whether message 633 appears: closing without an open log gives
  // the same boxes as closing an empty one.
  const Case cases[] = {{1, true, {633}}, {0, true, {}}, {1, false, {633}}, {0, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.notice) + (c.open ? " open" : " not open"));
    boxes.numbers.clear();
    SetRunLogNotice(c.notice);
    if (c.open) OpenRunLog(nullptr, 0);
    CloseRunLog();
    EXPECT_EQ(boxes.numbers, c.boxes);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(Files().empty());
    EXPECT_FALSE(IsRunLogOpen());
  }
}

TEST_F(RunLogTest, ANamedLogIsPutInPlaceAtTheCloseAndKeptUnshown) {
  qvtest::WriteFile(data.file("CHECK.TXT"), "the previous run's log");
  OpenRunLog("CHECK", 0);
  // The entry goes to a file other than CHECK.TXT until the close, so a run that breaks off leaves
  // the earlier log readable.
  WriteRunLog(2105, "X");
  // Until the close, the previous log stands whole under the name.
  EXPECT_EQ(qvtest::ReadFile(data.file("CHECK.TXT")), "the previous run's log");
  CloseRunLog();
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(boxes.numbers.empty());
  EXPECT_EQ(qvtest::ReadFile(data.file("CHECK.TXT")), "Run log\n\nRecord X: not processed\n\f");
  // The file written in the meantime has to be gone as well; a leftover would be a second name
  // here.
  EXPECT_EQ(Files(), std::vector<std::string>{"CHECK.TXT"});
  // Even with nothing written a named log is kept, without a notice.
  OpenRunLog("CHECK", 0);
  CloseRunLog();
  // Nothing but the heading, its blank line and the closing form feed.
  EXPECT_EQ(qvtest::ReadFile(data.file("CHECK.TXT")), "Run log\n\n\f");
  EXPECT_TRUE(boxes.numbers.empty());
}

TEST_F(RunLogTest, ALogThatCannotBeCreatedSaysSoAndItsEntriesBecomeBoxes) {
  // The folder does not exist, so neither a temporary nor a named log can be created in it.
  std::snprintf(is_path, kPathSize, "%s", data.file("missing/folder").c_str());
  // The cast gives both list items the type const char*; a bare nullptr would leave the list
  // without a common type.
  for (const char* name : {static_cast<const char*>(nullptr), "CHECK"}) {
    boxes.numbers.clear();
    OpenRunLog(name, 0);
    EXPECT_FALSE(IsRunLogOpen());
    EXPECT_EQ(WriteRunLog(2105, "Y"), 0);
    // 1030 comes from the failed open. No log is open after it, so entry 2105 becomes a box too.
    EXPECT_EQ(boxes.numbers, (std::vector<int>{1030, 2105}));
  }
}

TEST_F(RunLogTest, TwoProcessesLoggingAtOnceKeepTheirOwnFiles) {
  pageLength = 0;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const std::string out = data.file("out");
  fs::create_directory(out);
  auto children = qvtest::ForkWaiting(go, 2, [&](int child) {
    std::string copy;
    // What a child stores in the fixture's vectors is lost to the parent, so each child keeps its
    // log in a local copy and hands it over as a file in the folder out.
    SetRunLogHooks({[] { return 0; }, [&copy](const std::string& path) { copy = qvtest::ReadFile(path); }});
    OpenRunLog(nullptr, 0);
    const std::string mine = "child" + std::to_string(child);
    for (int i = 0; i < 300; ++i) {
      WriteRunLog(2105, mine.c_str());
      // The short pauses give the other process a chance to write in between.
      if (i % 50 == 0) usleep(1000);
    }
    // The path is taken before the close, so that the child can check afterwards that the file is
    // gone; exit code 3 reports one that remains.
    const std::string path = RunLogPath();
    CloseRunLog();
    qvtest::WriteFile(out + "/" + mine, copy);
    return fs::exists(path) ? 3 : 0;
  });
  qvtest::ReleaseAndWait(go, children);
  for (int child = 0; child < 2; ++child) {
    const std::string text = qvtest::ReadFile(out + "/child" + std::to_string(child));
    const std::string other = "Record child" + std::to_string(1 - child);
    // The line break before and the wording after the name make just whole entries count; a torn
    // or mixed one would bring the count below 300.
    const std::string line = "\nRecord child" + std::to_string(child) + ": not processed";
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    EXPECT_EQ(count, 300u);
    EXPECT_EQ(text.find(other), std::string::npos);
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"out"});
}

TEST(JoinPath, KeepsExactlyOneSeparator) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  // A backslash counts as a separator as much as a slash does, and a slash is put in where neither
  // part has one. After a bare drive such as "A:" it is "./", which keeps the path relative to the
  // drive's current folder instead of its root.
  const Case cases[] = {
      {"C:\\DATA", "ISINFO.DBF", "C:\\DATA/ISINFO.DBF"},
      {"C:\\DATA\\", "\\ISINFO.DBF", "C:\\DATA\\ISINFO.DBF"},
      {"/srv/qv/DAT/", "/ISINFO.DBF", "/srv/qv/DAT/ISINFO.DBF"},
      {"/srv/qv/DAT", "/ISINFO.DBF", "/srv/qv/DAT/ISINFO.DBF"},
      {"/srv/qv/DAT/", "ISINFO.DBF", "/srv/qv/DAT/ISINFO.DBF"},
      {"A:", "BACKUP.ZIP", "A:./BACKUP.ZIP"},
      {"dat", "sub/X.TXT", "dat/sub/X.TXT"},
  };
  for (const Case& c : cases) {
    char out[kPathSize];
    EXPECT_STREQ(JoinPath(out, c.folder, c.name), c.joined) << c.folder << " + " << c.name;
  }
}

class CountFilterMatchesTest : public qvtest::EngineTest {};

TEST_F(CountFilterMatchesTest, CountsTheRecordsThatMeetTheConditionWithoutMovingTheTable) {
  static const FIELD4INFO fields[] = {{"RECTYP", 'C', 1, 0, 0}, {"AMT", 'N', 10, 2, 0}, {nullptr, 0, 0, 0, 0}};
  static const TAG4INFO tags[] = {{"RECTYP", "RECTYP", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* d = d4create(&cb, dir.file("T.DBF").c_str(), fields, tags);
  ASSERT_NE(d, nullptr);
  // One record per character, with AMT 0, 10, up to 60. The nines stand at positions 0, 2, 4 and
  // 6, which gives 4 matches and 3 others; AMT>=30 fits the last four records.
  const char* types = "9192939";
  for (int i = 0; types[i] != '\0'; ++i) {
    d4blank(d);
    f4assign(d4field(d, "RECTYP"), std::string(1, types[i]).c_str());
    f4assignDouble(d4field(d, "AMT"), i * 10.0);
    ASSERT_EQ(d4append(d), 0);
  }
  // The table stands on record 3 before the first count, and each count has to bring it back
  // there, even one whose expression names an unknown field.
  ASSERT_EQ(d4go(d, 3), 0);
  struct Case {
    const char* expression;
    long count;
  };
  const Case cases[] = {{"RECTYP='9'", 4},  {"RECTYP#'9'", 3}, {"AMT>=30", 4},
                        {"RECTYP='7'", 0},  {".T.", 7},        {"NOFIELD='1'", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CountFilterMatches(d, c.expression), c.count) << c.expression;
    EXPECT_EQ(d4recNo(d), 3) << c.expression;
  }
  // CodeBase calls refuse to work while an error code is set, so any code left by the expression
  // with the unknown field is cleared before the close.
  error4set(&cb, 0);
  d4close(d);
}

}  // namespace
