// One table open twice in one process, as a grid and a form each open it in
// their own engine (their index files then share one page cache). What the
// form writes, the grid sees after a seek or a lock: at once for plain
// writes, after the form's flush for a batch under its file lock. The same
// two handles beside a writing process see its changes too. Afterwards the
// tags equal a rebuild, whichever handle closed first.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace {

using qvtest::EngineTest;

constexpr int kSeed = 800;

const FIELD4INFO kFields[] = {{"CODE", 'C', 8, 0, 0}, {"AMT", 'N', 10, 2, 0}, {"NAME", 'C', 40, 0, 0},
                              {nullptr, 0, 0, 0, 0}};
const TAG4INFO kTags[] = {{"CODE", "CODE", ".NOT.DELETED()", 0, 0},
                          {"AMT", "AMT", nullptr, 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

std::string codeOf(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "K%07d", n);
  return b;
}

void setUp(CODE4* c) {
  c->safety = 0;
  c->autoOpen = 1;
  c->singleOpen = 0;
  c->lockAttempts = 1;
  c->unlockAuto = 0;
}

void assign(DATA4* d, int code, double amt) {
  f4assign(d4field(d, "CODE"), codeOf(code).c_str());
  f4assignDouble(d4field(d, "AMT"), amt);
}

// Record numbers in the tag's order.
std::vector<long> walk(DATA4* d, const char* tag) {
  d4tagSelect(d, d4tag(d, tag));
  std::vector<long> recs;
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) recs.push_back(d4recNo(d));
  return recs;
}

class SharedHandles : public EngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    setUp(&cb);
    ASSERT_EQ(code4init(&formCb, nullptr, kEngineVersion, kCode4Size), 0);
    setUp(&formCb);
    table = dir.file("SHARED.DBF");
    DATA4* d = d4create(&cb, table.c_str(), kFields, nullptr);
    ASSERT_NE(d, nullptr);
    for (int i = 1; i <= kSeed; ++i) {
      d4blank(d);
      assign(d, i, (i * 37 % 1000) / 10.0);
      f4assign(d4field(d, "NAME"), "seed");
      ASSERT_EQ(d4write(d, 0, 0), 0);
    }
    ASSERT_NE(i4create(d, nullptr, kTags), nullptr);
    ASSERT_EQ(d4close(d), 0);
  }
  void TearDown() override {
    code4initUndo(&formCb);
    EngineTest::TearDown();
  }

  // The tags of d equal the tags built anew from a copy of the table.
  void expectTagsEqualARebuild(DATA4* d) {
    std::vector<long> code = walk(d, "CODE"), amt = walk(d, "AMT");
    std::string copy = dir.file("REBUILT.DBF");
    std::filesystem::copy_file(table, copy, std::filesystem::copy_options::overwrite_existing);
    CODE4 fresh{};
    ASSERT_EQ(code4init(&fresh, nullptr, kEngineVersion, kCode4Size), 0);
    fresh.safety = 0;
    fresh.autoOpen = 0;
    DATA4* r = d4open(&fresh, copy.c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_NE(i4create(r, nullptr, kTags), nullptr);
    EXPECT_EQ(code, walk(r, "CODE"));
    EXPECT_EQ(amt, walk(r, "AMT"));
    code4initUndo(&fresh);
  }

  // Seeks code on the grid's CODE tag: the record found, or 0.
  long found(DATA4* d, int code) {
    d4tagSelect(d, d4tag(d, "CODE"));
    return d4seek(d, codeOf(code).c_str()) == 0 ? d4recNo(d) : 0;
  }

  CODE4 formCb{};
  std::string table;
};

TEST_P(SharedHandles, TheGridSeesWhatTheFormCommitted) {
  const bool gridClosesFirst = GetParam();
  DATA4* grid = d4open(&cb, table.c_str());
  DATA4* form = d4open(&formCb, table.c_str());
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(walk(grid, "CODE").size(), static_cast<size_t>(kSeed));  // the pages are in memory
  ASSERT_EQ(walk(grid, "AMT").size(), static_cast<size_t>(kSeed));
  d4tagSelect(form, d4tag(form, "CODE"));

  // Plain writes, each under the index lock it takes: seen by the next seek.
  d4blank(form);
  assign(form, 9001, 12.5);
  ASSERT_EQ(d4write(form, 0, 0), 0);
  const long appended = d4recNo(form);
  ASSERT_EQ(d4go(form, 10), 0);
  assign(form, 9002, 1.25);
  ASSERT_EQ(d4write(form, 10, 0), 0);
  ASSERT_EQ(d4go(form, 20), 0);
  ASSERT_EQ(d4delete(form), 0);
  EXPECT_EQ(found(grid, 9001), appended);
  EXPECT_EQ(found(grid, 9002), 10);
  EXPECT_EQ(found(grid, 10), 0);
  EXPECT_EQ(found(grid, 20), 0) << "a deleted record leaves the tag";
  d4tagSelect(grid, d4tag(grid, "AMT"));
  ASSERT_EQ(d4seek(grid, "1.25"), 0);
  EXPECT_EQ(d4recNo(grid), 10);

  // A batch under the form's file lock: its index pages stay the form's
  // until the flush. The grid meanwhile sees the table as it was, and its
  // own lock waits for the form's.
  ASSERT_EQ(d4lockAll(form), 0);
  d4blank(form);
  assign(form, 9003, 7);
  ASSERT_EQ(d4write(form, 0, 0), 0);
  ASSERT_EQ(d4go(form, 30), 0);
  assign(form, 9004, 8);
  ASSERT_EQ(d4write(form, 30, 0), 0);
  d4tagSelect(form, d4tag(form, "CODE"));
  ASSERT_EQ(d4seek(form, codeOf(9004).c_str()), 0) << "the form sees its own batch";
  EXPECT_EQ(found(grid, 9003), 0);
  EXPECT_EQ(found(grid, 30), 30);
  EXPECT_EQ(d4lockAll(grid), r4locked);
  ASSERT_EQ(d4unlock(form), 0);
  EXPECT_EQ(found(grid, 9003), d4recCount(grid));
  EXPECT_EQ(found(grid, 9004), 30);
  EXPECT_EQ(found(grid, 30), 0);

  // The grid writes under its lock; the form's cursor walks on through it.
  ASSERT_EQ(d4seek(form, codeOf(40).c_str()), 0);
  ASSERT_EQ(d4lockAll(grid), 0);
  ASSERT_EQ(d4go(grid, 41), 0);
  assign(grid, 40, 3);  // now a second record with the code of record 40
  ASSERT_EQ(d4write(grid, 41, 0), 0);
  ASSERT_EQ(d4unlock(grid), 0);
  ASSERT_EQ(d4skip(form, 1), 0);
  EXPECT_EQ(d4recNo(form), 41);

  // Either handle may close first: the other goes on.
  DATA4* stays = gridClosesFirst ? form : grid;
  ASSERT_EQ(d4close(gridClosesFirst ? grid : form), 0);
  d4blank(stays);
  assign(stays, 9005, 9);
  ASSERT_EQ(d4write(stays, 0, 0), 0);
  EXPECT_EQ(found(stays, 9005), d4recCount(stays));
  expectTagsEqualARebuild(stays);
  EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
}

// Another process writes; both handles here see each change after a seek,
// one of them after taking its lock.
TEST_P(SharedHandles, BothHandlesSeeAnotherProcesssWrites) {
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  constexpr int kRounds = 30;
  pid_t child = fork();
  if (child == 0) {
    CODE4 c{};
    if (code4init(&c, nullptr, kEngineVersion, kCode4Size) != 0) _exit(1);
    setUp(&c);
    c.lockAttempts = -1;
    c.lockDelay = 1;
    DATA4* d = d4open(&c, table.c_str());
    if (d == nullptr) _exit(2);
    for (int i = 0; i < kRounds; ++i) {
      char b;
      if (read(go[0], &b, 1) != 1) _exit(3);
      // An append, a key change and a deletion per round.
      d4blank(d);
      assign(d, 20000 + i, i);
      if (d4write(d, 0, 0) != 0) _exit(4);
      if (d4lock(d, 100 + i) != 0 || d4go(d, 100 + i) != 0) _exit(5);
      assign(d, 30000 + i, 1000 + i);
      if (d4write(d, 100 + i, 0) != 0 || d4unlock(d) != 0) _exit(6);
      if (d4lock(d, 200 + i) != 0 || d4go(d, 200 + i) != 0 || d4delete(d) != 0 || d4unlock(d) != 0) _exit(7);
      if (write(done[1], &b, 1) != 1) _exit(8);
    }
    code4initUndo(&c);
    _exit(0);
  }
  DATA4* grid = d4open(&cb, table.c_str());
  DATA4* form = d4open(&formCb, table.c_str());
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(form, nullptr);
  for (int i = 0; i < kRounds; ++i) {
    SCOPED_TRACE("round " + std::to_string(i));
    char b = 1;
    ASSERT_EQ(write(go[1], &b, 1), 1);
    ASSERT_EQ(read(done[0], &b, 1), 1);
    DATA4* seeker = (i & 1) ? grid : form;
    DATA4* locker = (i & 1) ? form : grid;
    EXPECT_EQ(found(seeker, 20000 + i), d4recCount(seeker));
    EXPECT_EQ(found(seeker, 30000 + i), 100 + i);
    EXPECT_EQ(found(seeker, 200 + i), 0);
    ASSERT_EQ(d4lockAll(locker), 0);
    EXPECT_EQ(found(locker, 30000 + i), 100 + i);
    EXPECT_EQ(found(locker, 100 + i), 0);
    ASSERT_EQ(d4unlock(locker), 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "writer failed";
  ASSERT_EQ(d4close(GetParam() ? grid : form), 0);
  expectTagsEqualARebuild(GetParam() ? form : grid);
  EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
}

INSTANTIATE_TEST_SUITE_P(CloseOrder, SharedHandles, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "GridClosesFirst" : "FormClosesFirst"; });

}  // namespace
