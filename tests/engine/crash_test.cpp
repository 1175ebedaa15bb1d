// Writes that survive a kill: an append, a rewrite with a memo and a pack are
// stopped at every one of their file steps in turn (the engine's kill-point
// hook ends a forked child there); the next open, with the repair it asks
// for, must show the records, memos and every tag exactly as before the
// operation or as after it. Also: links in place of files, and four
// processes writing one table at once.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cdx/build.h"
#include "engine/file4.h"
#include "support/engine_fixture.h"
#include "support/processes.h"

namespace {

using qvtest::EngineTest;

const FIELD4INFO kFields[] = {{"CODE", 'C', 8, 0, 0},
                              {"AMOUNT", 'N', 10, 2, 0},
                              {"NOTE", 'M', 4, 0, 0},
                              {nullptr, 0, 0, 0, 0}};
const TAG4INFO kTags[] = {{"CRASH1", "CODE", nullptr, 0, 0},
                          {"CRASH2", "STR(AMOUNT,10,2)+CODE", ".NOT.DELETED()", 0, 0},
                          {"CRASH3", "CODE", nullptr, r4uniqueContinue, r4descending},
                          {nullptr, nullptr, nullptr, 0, 0}};
constexpr long kRows = 40;

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::remove(path);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What a reader sees: every record with its deletion mark, fields and memo,
// and every tag as the record numbers in tag order.
struct State {
  std::vector<std::string> records;
  std::vector<std::vector<long>> tags;
  bool operator==(const State&) const = default;
};

std::string describe(const State& s) {
  std::string out = std::to_string(s.records.size()) + " records:";
  for (const std::string& r : s.records) out += " [" + r + "]";
  for (const auto& tag : s.tags) {
    out += "\n tag:";
    for (long r : tag) out += " " + std::to_string(r);
  }
  return out;
}

class CrashTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    cb.autoOpen = 1;
    DATA4* d = d4create(&cb, dbf().c_str(), kFields, kTags);
    ASSERT_NE(d, nullptr);
    for (long i = 1; i <= kRows; ++i) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), ("K" + std::to_string(1000 + (i * 7) % kRows)).c_str());
      f4assignDouble(d4field(d, "AMOUNT"), static_cast<double>(i % 9) * 25.5);
      ASSERT_EQ(f4memoAssign(d4field(d, "NOTE"), ("memo " + std::to_string(i)).c_str()), 0);
      if (i % 5 == 0) d4record(d)[0] = '*';
      ASSERT_EQ(d4write(d, 0, 0), 0);
    }
    ASSERT_EQ(d4close(d), 0);
    saved = snapshotFiles();
  }

  std::string dbf() const { return dir.file("CRASH.DBF"); }
  std::vector<std::string> paths() const {
    return {dir.file("CRASH.DBF"), dir.file("CRASH.FPT"), dir.file("CRASH.CDX")};
  }
  std::vector<std::string> snapshotFiles() const {
    std::vector<std::string> bytes;
    for (const std::string& p : paths()) bytes.push_back(readFile(p));
    return bytes;
  }
  void restoreFiles(const std::vector<std::string>& bytes) const {
    for (size_t i = 0; i < bytes.size(); ++i) writeFile(paths()[i], bytes[i]);
  }

  // Opens the table exclusively (so a mark left by a killed writer is
  // repaired) and reads its state.
  State readState() {
    State s;
    cb.accessMode = OPEN4DENY_RW;
    DATA4* d = d4open(&cb, dbf().c_str());
    cb.accessMode = OPEN4DENY_NONE;
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return s;
    for (long r = 1; r <= d4recCount(d); ++r) {
      EXPECT_EQ(d4go(d, r), 0);
      std::string rec(d4record(d), static_cast<size_t>(d4recWidth(d)));
      rec.resize(1 + 8 + 10);  // the memo pointer may move; its text counts
      s.records.push_back(rec + "|" + f4memoStr(d4field(d, "NOTE")));
    }
    for (TAG4* tag = d4tagNext(d, nullptr); tag != nullptr; tag = d4tagNext(d, tag)) {
      d4tagSelect(d, tag);
      std::vector<long> order;
      for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) order.push_back(d4recNo(d));
      s.tags.push_back(order);
    }
    EXPECT_EQ(d4close(d), 0);
    EXPECT_EQ(error4code(&cb), 0);
    return s;
  }

  // Runs op in a child on a table opened with accessMode; with killAt > 0
  // the child is ended at that step. Returns the child's exit status and,
  // through steps, how many steps the operation took.
  int runChild(int accessMode, long killAt, const std::function<int(DATA4*)>& op, long* steps = nullptr) {
    int pipefd[2];
    EXPECT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      CODE4 child{};
      if (code4init(&child, nullptr, kEngineVersion, kCode4Size) != 0) _exit(3);
      child.accessMode = accessMode;
      child.lockAttempts = -1;
      child.lockDelay = 1;
      child.autoOpen = 1;
      DATA4* d = d4open(&child, dbf().c_str());
      if (d == nullptr) _exit(4);
      xb::killAtStep(killAt);
      int rc = op(d);
      long taken = xb::stepsTaken();
      xb::killAtStep(0);
      if (write(pipefd[1], &taken, sizeof taken) != sizeof taken) _exit(5);
      if (rc != 0 || d4close(d) != 0) _exit(6);
      _exit(0);
    }
    close(pipefd[1]);
    long taken = -1;
    if (read(pipefd[0], &taken, sizeof taken) == sizeof taken && steps) *steps = taken;
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Kills op at each of its steps and checks what the next open sees.
  void killAtEveryStep(int accessMode, const std::function<int(DATA4*)>& op) {
    restoreFiles(saved);
    const State before = readState();
    restoreFiles(saved);
    long steps = 0;
    ASSERT_EQ(runChild(accessMode, 0, op, &steps), 0);
    const State after = readState();
    ASSERT_NE(before, after);
    ASSERT_GT(steps, 2);
    for (long n = 1; n <= steps; ++n) {
      SCOPED_TRACE("killed at step " + std::to_string(n) + " of " + std::to_string(steps));
      restoreFiles(saved);
      ASSERT_EQ(runChild(accessMode, n, op), xb::kKilledExit);
      State seen = readState();
      EXPECT_TRUE(seen == before || seen == after) << describe(seen) << "\nbefore:\n"
                                                   << describe(before) << "\nafter:\n"
                                                   << describe(after);
    }
  }

  std::vector<std::string> saved;
};

TEST_F(CrashTest, AppendKilledAtAnyStepLeavesTheRecordOutOrWhole) {
  killAtEveryStep(OPEN4DENY_NONE, [](DATA4* d) {
    d4blank(d);
    f4assign(d4field(d, "CODE"), "K0500");
    f4assignDouble(d4field(d, "AMOUNT"), 77.25);
    f4memoAssign(d4field(d, "NOTE"), "the appended record's memo");
    return d4write(d, 0, 0);
  });
}

// Appends batched under a file lock (shared) or an exclusive open: index
// pages buffered and the count written once, at the unlock.
TEST_F(CrashTest, BatchedAppendsKilledAtAnyStepLeaveNoneOrAll) {
  for (int mode : {OPEN4DENY_NONE, OPEN4DENY_RW}) {
    SCOPED_TRACE(mode == OPEN4DENY_RW ? "exclusive" : "shared, file lock");
    killAtEveryStep(mode, [](DATA4* d) {
      if (d4lockAll(d) != 0) return -1;
      for (int i = 0; i < 3; ++i) {
        d4blank(d);
        f4assign(d4field(d, "CODE"), i == 1 ? "A0001" : "K0600");
        f4assignDouble(d4field(d, "AMOUNT"), 10.5 + i);
        f4memoAssign(d4field(d, "NOTE"), "batched");
        if (d4write(d, 0, 0) != 0) return -2;
      }
      return d4unlock(d);
    });
  }
}

// Under the append lock alone others go on writing the table's records, so
// no batch: each append is whole on its own, and a kill between two leaves
// the mark down and the table open to everyone, holding the first.
TEST_F(CrashTest, AppendsUnderTheAppendLockAloneAreWholeOneByOne) {
  auto appends = [](int n) {
    return [n](DATA4* d) {
      if (d4lockAppend(d) != 0) return -1;
      for (int i = 0; i < n; ++i) {
        d4blank(d);
        f4assign(d4field(d, "CODE"), i == 0 ? "A0001" : "K0600");
        f4assignDouble(d4field(d, "AMOUNT"), 10.5 + i);
        if (d4write(d, 0, 0) != 0) return -2;
      }
      return d4unlockAppend(d);
    };
  };
  long oneAppend = 0;
  ASSERT_EQ(runChild(OPEN4DENY_NONE, 0, appends(1), &oneAppend), 0);
  const State first = readState();
  restoreFiles(saved);
  ASSERT_EQ(runChild(OPEN4DENY_NONE, oneAppend + 1, appends(2)), xb::kKilledExit);
  EXPECT_EQ(readFile(dbf())[14], 0) << "the change mark";
  DATA4* d = d4open(&cb, dbf().c_str());
  EXPECT_NE(d, nullptr);
  if (d != nullptr) d4close(d);
  EXPECT_EQ(error4set(&cb, 0), 0);
  EXPECT_EQ(readState(), first);
}

TEST_F(CrashTest, RewriteWithMemoKilledAtAnyStepLeavesOldOrNew) {
  killAtEveryStep(OPEN4DENY_NONE, [](DATA4* d) {
    if (d4go(d, 7) != 0) return -1;
    f4assign(d4field(d, "CODE"), "K0001");
    f4assignDouble(d4field(d, "AMOUNT"), 999.5);
    f4memoAssign(d4field(d, "NOTE"), std::string(300, 'n').c_str());  // outgrows its blocks
    return d4write(d, 7, 0);
  });
}

TEST_F(CrashTest, PackKilledAtAnyStepLeavesTheOldTableOrThePackedOne) {
  killAtEveryStep(OPEN4DENY_RW, [](DATA4* d) { return d4pack(d); });
  // Opened shared but alone, under the file lock: packed the same way.
  killAtEveryStep(OPEN4DENY_NONE, [](DATA4* d) { return d4lockAll(d) != 0 ? -1 : d4pack(d); });
}

// The index rebuilt by a pack with a memory bound of a few pairs: its keys
// go through many runs in a temporary file, and a kill at any of their
// writes still leaves the old index or the new one.
TEST_F(CrashTest, PackWithSortRunsKilledAtAnyStepLeavesTheOldTableOrThePackedOne) {
  killAtEveryStep(OPEN4DENY_RW, [](DATA4* d) {
    xb::cdx::setSortMemory(60);
    return d4pack(d);
  });
}

// A killed writer's mark on a shared table: the production index is refused
// naming the table until someone rebuilds it with the table exclusive.
TEST_F(CrashTest, SharedOpenAfterAKilledAppendAsksForTheIndexRebuild) {
  auto append = [](DATA4* d) {
    d4blank(d);
    f4assign(d4field(d, "CODE"), "K0600");
    return d4write(d, 0, 0);
  };
  long steps = 0;
  ASSERT_EQ(runChild(OPEN4DENY_NONE, 0, append, &steps), 0);
  restoreFiles(saved);
  ASSERT_EQ(runChild(OPEN4DENY_NONE, steps - 1, append), xb::kKilledExit);
  qvtest::reportedErrors().clear();
  EXPECT_EQ(d4open(&cb, dbf().c_str()), nullptr);
  EXPECT_EQ(error4set(&cb, 0), e4index);
  ASSERT_EQ(qvtest::reportedErrors().size(), 1u);
  EXPECT_NE(qvtest::reportedErrors()[0].find("CRASH.DBF"), std::string::npos);
  State repaired = readState();  // exclusive: rebuilt
  EXPECT_EQ(repaired.records.size(), static_cast<size_t>(kRows + 1));
  DATA4* d = d4open(&cb, dbf().c_str());  // shared again, nothing to repair
  ASSERT_NE(d, nullptr);
  d4close(d);
}

// Links in place of a table's index: a rebuild replaces the link and never
// writes the file it points to; a pack does the same for the table.
TEST_F(CrashTest, RebuildsReplaceLinksAndLeaveTheirTargetsAlone) {
  qvtest::TempDir elsewhere;
  const std::string victim = elsewhere.file("VICTIM.DAT");
  writeFile(victim, "precious bytes");
  std::filesystem::remove(dir.file("CRASH.CDX"));
  ASSERT_EQ(symlink(victim.c_str(), dir.file("CRASH.CDX").c_str()), 0);
  cb.accessMode = OPEN4DENY_RW;
  cb.autoOpen = 0;
  DATA4* d = d4open(&cb, dbf().c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_NE(i4create(d, nullptr, kTags), nullptr);
  ASSERT_EQ(d4close(d), 0);
  EXPECT_EQ(readFile(victim), "precious bytes");
  struct stat st{};
  ASSERT_EQ(lstat(dir.file("CRASH.CDX").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // The table itself a link: the pack's new file takes the link's place.
  const std::string outside = elsewhere.file("CRASH.DBF");
  std::filesystem::rename(dbf(), outside);
  ASSERT_EQ(symlink(outside.c_str(), dbf().c_str()), 0);
  const std::string original = readFile(outside);
  d = d4open(&cb, dbf().c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4pack(d), 0);
  EXPECT_EQ(d4recCount(d), kRows - kRows / 5);
  ASSERT_EQ(d4close(d), 0);
  EXPECT_EQ(readFile(outside), original);
  ASSERT_EQ(lstat(dbf().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // Creating a table never writes through a link either.
  std::filesystem::remove(dbf());
  ASSERT_EQ(symlink(victim.c_str(), dbf().c_str()), 0);
  d = d4create(&cb, dbf().c_str(), kFields, nullptr);
  ASSERT_NE(d, nullptr);
  d4close(d);
  EXPECT_EQ(readFile(victim), "precious bytes");
}

// Four processes append, rewrite and take running numbers on one shared
// table at once: every number is taken once and every tag equals a rebuild.
TEST_F(CrashTest, FourProcessesWriteOneTableAtOnce) {
  constexpr int kChildren = 4;
  constexpr int kEach = 5000;
  const FIELD4INFO fields[] = {{"DOCNUM", 'C', 10, 0, 0}, {"WHO", 'C', 2, 0, 0},
                               {"AMOUNT", 'N', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
  const TAG4INFO tags[] = {{"SEQ1", "DOCNUM", nullptr, 0, 0},
                           {"SEQ2", "WHO+STR(AMOUNT,10)", nullptr, 0, 0},
                           {nullptr, nullptr, nullptr, 0, 0}};
  const std::string path = dir.file("SEQ.DBF");
  DATA4* d = d4create(&cb, path.c_str(), fields, tags);
  ASSERT_NE(d, nullptr);
  d4blank(d);
  f4assign(d4field(d, "DOCNUM"), "COUNTER");
  f4assignDouble(d4field(d, "AMOUNT"), 0);
  ASSERT_EQ(d4write(d, 0, 0), 0);  // record 1: the running number
  ASSERT_EQ(d4close(d), 0);

  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children = qvtest::ForkWaiting(go, kChildren, [&](int child) {
    CODE4 c{};
    if (code4init(&c, nullptr, kEngineVersion, kCode4Size) != 0) return 3;
    c.lockAttempts = -1;
    c.lockDelay = 1;
    c.unlockAuto = 0;
    DATA4* t = d4open(&c, path.c_str());
    if (t == nullptr) return 4;
    char who[3] = {static_cast<char>('A' + child), '0', 0};
    for (int i = 0; i < kEach; ++i) {
      // Take the next number under the record lock, then append the document.
      if (d4lock(t, 1) != 0 || d4go(t, 1) != 0) return 5;
      long number = f4long(d4field(t, "AMOUNT")) + 1;
      f4assignDouble(d4field(t, "AMOUNT"), static_cast<double>(number));
      if (d4write(t, 1, 1) != 0) return 6;
      d4blank(t);
      char doc[32];
      std::snprintf(doc, sizeof doc, "DOC%07ld", number);
      f4assign(d4field(t, "DOCNUM"), doc);
      f4assign(d4field(t, "WHO"), who);
      f4assignDouble(d4field(t, "AMOUNT"), i);
      if (d4write(t, 0, 0) != 0) return 7;
      // Now and then rewrite one of our own documents with another amount.
      if (i % 10 == 9) {
        long rec = d4recNo(t);
        if (d4lock(t, rec) != 0 || d4go(t, rec) != 0) return 8;
        f4assignDouble(d4field(t, "AMOUNT"), i + 100000);
        if (d4write(t, rec, 1) != 0) return 9;
      }
    }
    return d4close(t) == 0 ? 0 : 10;
  });
  qvtest::ReleaseAndWait(go, children);

  cb.accessMode = OPEN4DENY_RW;
  d = d4open(&cb, path.c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4recCount(d), 1 + kChildren * kEach);
  std::set<std::string> numbers;
  for (long r = 2; r <= d4recCount(d); ++r) {
    ASSERT_EQ(d4go(d, r), 0);
    numbers.insert(std::string(f4str(d4field(d, "DOCNUM"))));
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kChildren * kEach));
  EXPECT_EQ(*numbers.begin(), "DOC0000001");
  EXPECT_EQ(*numbers.rbegin(), "DOC0020000");
  auto walk = [&]() {
    std::vector<std::vector<long>> all;
    for (TAG4* tag = d4tagNext(d, nullptr); tag != nullptr; tag = d4tagNext(d, tag)) {
      d4tagSelect(d, tag);
      std::vector<long> order;
      for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) order.push_back(d4recNo(d));
      all.push_back(order);
    }
    return all;
  };
  const auto written = walk();
  ASSERT_EQ(d4reindex(d), 0);
  EXPECT_EQ(written, walk());
  d4close(d);
}

}  // namespace
