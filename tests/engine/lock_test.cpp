// Locks: a lock held through one handle refuses the same bytes through any
// other handle, whether of another engine, a clone or another process.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>

#include "support/engine_fixture.h"

namespace {

using qvtest::EngineTest;

const FIELD4INFO kFields[] = {{"WHO", 'C', 8, 0, 0}, {"SEQ", 'N', 8, 0, 0}, {"PAD", 'C', 40, 0, 0},
                              {nullptr, 0, 0, 0, 0}};

class LockTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(code4init(&other, nullptr, kEngineVersion, kCode4Size), 0);
    other.lockAttempts = 1;
    other.unlockAuto = 0;
    other.autoOpen = 0;
    DATA4* d = d4create(&cb, path().c_str(), kFields, nullptr);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 10; ++i) {
      d4blank(d);
      f4assignInt(d4field(d, "SEQ"), i + 1);
      ASSERT_EQ(d4write(d, 0, 0), 0);
    }
    d4close(d);
  }
  void TearDown() override {
    code4initUndo(&other);
    EngineTest::TearDown();
  }
  std::string path() const { return dir.file("LOCKS.DBF"); }

  CODE4 other{};
};

TEST_F(LockTest, TwoEnginesOfOneProcessExcludeEachOther) {
  DATA4* a = d4open(&cb, path().c_str());
  DATA4* b = d4open(&other, path().c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(d4lock(a, 5), 0);
  EXPECT_EQ(d4lock(b, 5), r4locked);
  EXPECT_EQ(d4lock(b, 6), 0);
  EXPECT_EQ(d4lockTest(a, 5), 1);
  EXPECT_EQ(d4lockTest(b, 5), 0);
  EXPECT_EQ(d4lockAll(b), r4locked);  // a record is held elsewhere
  EXPECT_EQ(d4lockAll(a), r4locked);  // and b holds record 6
  EXPECT_EQ(d4lockAppend(a), 0);
  EXPECT_EQ(d4lockAppend(b), r4locked);
  // An append through b needs the append lock a holds: nothing is written.
  d4blank(b);
  EXPECT_EQ(d4write(b, 0, 0), r4locked);
  EXPECT_EQ(d4recCount(b), 10);
  EXPECT_EQ(d4unlockAppend(a), 0);
  EXPECT_EQ(d4lockTest(a, 5), 1);  // the record lock stays
  EXPECT_EQ(d4write(b, 0, 0), 0);
  EXPECT_EQ(d4unlock(a), 0);
  EXPECT_EQ(d4lock(b, 5), 0);
  EXPECT_EQ(d4unlock(b), 0);
  EXPECT_EQ(d4lockAll(a), 0);
  EXPECT_EQ(d4lockTest(a, 9), 1);
  EXPECT_EQ(d4lock(b, 9), r4locked);
  EXPECT_EQ(d4lockAppend(b), r4locked);  // a file lock also stops appends
}

// Under the append or file lock the count taken with the lock is the
// table's until it goes, whatever other handles of the process write
// meanwhile; appended by others before the lock or after it, it is seen.
TEST_F(LockTest, UnderTheAppendOrFileLockTheCountIsTheTables) {
  for (bool file : {false, true}) {
    SCOPED_TRACE(file ? "file lock" : "append lock");
    DATA4* a = d4open(&cb, path().c_str());
    DATA4* b = d4open(&other, path().c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const long start = d4recCount(a);
    d4blank(b);
    ASSERT_EQ(d4write(b, 0, 0), 0);
    ASSERT_EQ(file ? d4lockAll(a) : d4lockAppend(a), 0);
    EXPECT_EQ(d4recCount(a), start + 1);
    // b rewrites a record (locks are advisory) and is refused an append.
    ASSERT_EQ(d4go(b, 3), 0);
    f4assignInt(d4field(b, "SEQ"), 33);
    EXPECT_EQ(d4write(b, 3, 0), 0);
    d4blank(b);
    EXPECT_EQ(d4write(b, 0, 0), r4locked);
    EXPECT_EQ(d4recCount(a), start + 1);
    d4blank(a);
    ASSERT_EQ(d4write(a, 0, 0), 0);
    EXPECT_EQ(d4recNo(a), start + 2);
    // (Under the file lock the count is written when the lock goes.)
    ASSERT_EQ(d4unlock(a), 0);
    EXPECT_EQ(d4recCount(b), start + 2);
    d4blank(b);
    ASSERT_EQ(d4write(b, 0, 0), 0);
    EXPECT_EQ(d4recCount(a), start + 3);
    d4close(a);
    d4close(b);
  }
}

// A run of records is locked in one call, all or none; records held here
// already are held again with it, and a release after a mark lets go only
// of what the run took.
TEST_F(LockTest, ARunOfRecordsIsLockedWholeOrNotAtAll) {
  DATA4* a = d4open(&cb, path().c_str());
  DATA4* b = d4open(&other, path().c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(d4lock(b, 6), 0);
  EXPECT_EQ(d4lockRun(a, 4, 4), r4locked);  // 4..7: b holds 6
  for (long rec : {4L, 5L, 6L, 7L}) EXPECT_EQ(d4lockTest(a, rec), 0) << rec;
  EXPECT_EQ(d4lock(b, 4), 0);  // nothing of the refused run stayed held
  ASSERT_EQ(d4unlock(b), 0);

  ASSERT_EQ(d4lock(a, 3), 0);
  const unsigned long long mark = d4lockMark();
  ASSERT_EQ(d4lockRun(a, 2, 4), 0);  // 2..5, 3 held already
  for (long rec = 2; rec <= 5; ++rec) {
    EXPECT_EQ(d4lockTest(a, rec), 1) << rec;
    EXPECT_EQ(d4lock(b, rec), r4locked) << rec;
  }
  EXPECT_EQ(d4lock(b, 1), 0);
  EXPECT_EQ(d4lock(b, 6), 0);
  ASSERT_EQ(d4unlockAfter(a, mark), 0);
  EXPECT_EQ(d4lockTest(a, 3), 1);
  EXPECT_EQ(d4lock(b, 3), r4locked);
  for (long rec : {2L, 4L, 5L}) {
    EXPECT_EQ(d4lockTest(a, rec), 0) << rec;
    EXPECT_EQ(d4lock(b, rec), 0) << rec;
  }
}

TEST_F(LockTest, AcloneIsALockOwnerOfItsOwn) {
  DATA4* a = d4open(&cb, path().c_str());
  DATA4* clone = d4openClone(a);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(d4lock(a, 3), 0);
  EXPECT_EQ(d4lock(clone, 3), r4locked);
  EXPECT_EQ(d4lockTest(clone, 3), 0);
  EXPECT_EQ(d4lock(clone, 4), 0);
  EXPECT_EQ(d4close(clone), 0);
  EXPECT_EQ(d4lockTest(a, 3), 1);
  DATA4* b = d4open(&other, path().c_str());
  EXPECT_EQ(d4lock(b, 3), r4locked);  // closing the clone kept a's lock
  EXPECT_EQ(d4lock(b, 4), 0);         // and dropped the clone's own
}

TEST_F(LockTest, ClosingAnotherHandleNeverDropsALock) {
  DATA4* a = d4open(&cb, path().c_str());
  ASSERT_EQ(d4lock(a, 7), 0);
  other.singleOpen = 0;
  DATA4* b = d4open(&other, path().c_str());
  DATA4* c = d4open(&other, path().c_str());
  ASSERT_NE(c, nullptr);
  // c's descriptor of the same file goes away; a's lock must not.
  d4close(c);
  EXPECT_EQ(d4lock(b, 7), r4locked);
}

TEST_F(LockTest, UnlockAutoFreesEarlierLocksWhenAsked) {
  DATA4* a = d4open(&cb, path().c_str());
  DATA4* b = d4open(&other, path().c_str());
  cb.unlockAuto = 2;
  ASSERT_EQ(d4lock(a, 1), 0);
  ASSERT_EQ(d4lock(a, 2), 0);  // frees record 1 first
  EXPECT_EQ(d4lockTest(a, 1), 0);
  EXPECT_EQ(d4lock(b, 1), 0);
  EXPECT_EQ(d4lock(b, 2), r4locked);
  cb.unlockAuto = 0;
  ASSERT_EQ(d4lock(a, 3), 0);
  EXPECT_EQ(d4lockTest(a, 2), 1);  // 0 keeps every lock
}

// The locks taken after a mark go; older ones stay, also where a file lock
// taken after the mark covered them.
TEST_F(LockTest, UnlockAfterAMarkKeepsTheOlderLocks) {
  struct Case {
    const char* name;
    bool appendBefore;
    bool fileAfter;
  };
  const Case cases[] = {{"records only", false, false},
                        {"append lock held before", true, false},
                        {"file lock taken after", false, true},
                        {"append before, file lock after", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DATA4* a = d4open(&cb, path().c_str());
    DATA4* b = d4open(&other, path().c_str());
    ASSERT_EQ(d4lock(a, 2), 0);
    ASSERT_EQ(d4lock(a, 7), 0);
    if (c.appendBefore) {
      ASSERT_EQ(d4lockAppend(a), 0);
    }
    const unsigned long long mark = d4lockMark();
    ASSERT_EQ(d4lock(a, 3), 0);
    ASSERT_EQ(d4lock(a, 7), 0);  // held already: stays the older lock
    // Locks let go on both sides of the older ones (the range between
    // them goes at once, the older bytes stay).
    ASSERT_EQ(d4lock(a, 9), 0);
    ASSERT_EQ(d4lock(a, 1), 0);
    if (c.fileAfter) {
      ASSERT_EQ(d4lockAll(a), 0);
    } else if (!c.appendBefore) {
      ASSERT_EQ(d4lockAppend(a), 0);
    }
    ASSERT_EQ(d4unlockAfter(a, mark), 0);
    EXPECT_EQ(d4lockTest(a, 2), 1);
    EXPECT_EQ(d4lockTest(a, 7), 1);
    EXPECT_EQ(d4lockTest(a, 3), 0);
    EXPECT_EQ(d4lockTestFile(a), 0);
    EXPECT_EQ(d4lockTestAppend(a), c.appendBefore ? 1 : 0);
    EXPECT_EQ(d4lock(b, 2), r4locked);
    EXPECT_EQ(d4lock(b, 7), r4locked);
    EXPECT_EQ(d4lockAppend(b), c.appendBefore ? r4locked : 0);
    EXPECT_EQ(d4lock(b, 3), 0);
    EXPECT_EQ(d4lock(b, 9), 0);
    EXPECT_EQ(d4lock(b, 1), 0);
    d4unlock(b);
    d4unlock(a);
    EXPECT_EQ(d4lockAll(b), 0);
    d4unlock(b);
    d4close(a);
    d4close(b);
  }
}

TEST_F(LockTest, AccessModesShareOrDenyTheFile) {
  cb.errOpen = 0;
  other.errOpen = 0;
  DATA4* shared = d4open(&cb, path().c_str());
  ASSERT_NE(shared, nullptr);
  other.accessMode = OPEN4DENY_RW;
  EXPECT_EQ(d4open(&other, path().c_str()), nullptr);  // someone has it open
  EXPECT_EQ(error4set(&other, 0), e4open);
  other.accessMode = OPEN4DENY_WRITE;
  EXPECT_EQ(d4open(&other, path().c_str()), nullptr);  // someone may write
  EXPECT_EQ(error4set(&other, 0), e4open);
  d4close(shared);

  other.accessMode = OPEN4DENY_WRITE;
  DATA4* denyWrite = d4open(&other, path().c_str());
  ASSERT_NE(denyWrite, nullptr);
  cb.readOnly = 1;
  DATA4* reader = d4open(&cb, path().c_str());
  EXPECT_NE(reader, nullptr);  // reading is still allowed
  if (reader) d4close(reader);
  cb.readOnly = 0;
  EXPECT_EQ(d4open(&cb, path().c_str()), nullptr);  // writing is not
  EXPECT_EQ(error4set(&cb, 0), e4open);
  d4close(denyWrite);

  other.accessMode = OPEN4DENY_RW;
  DATA4* exclusive = d4open(&other, path().c_str());
  ASSERT_NE(exclusive, nullptr);
  cb.readOnly = 1;
  EXPECT_EQ(d4open(&cb, path().c_str()), nullptr);
  EXPECT_EQ(error4set(&cb, 0), e4open);
  EXPECT_EQ(d4lockTest(exclusive, 4), 1);  // exclusive use holds everything
}

TEST_F(LockTest, AReadOnlyHandleCanStillDenyOthers) {
  cb.readOnly = 1;
  cb.accessMode = OPEN4DENY_RW;
  DATA4* reader = d4open(&cb, path().c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(d4recCount(reader), 10);
  other.errOpen = 0;
  EXPECT_EQ(d4open(&other, path().c_str()), nullptr);
  EXPECT_EQ(error4set(&other, 0), e4open);
  cb.errOpen = 0;
  EXPECT_LT(d4write(reader, 1, 0), 0);  // and it never writes
}

// Runs fn in a child process; returns its exit status.
template <typename Fn>
pid_t spawn(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) {
    int rc = fn();
    _exit(rc);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(LockTest, AnotherProcessIsRefusedARecordHeldHere) {
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  std::string file = path();
  pid_t child = spawn([&] {
    CODE4 c{};
    if (code4init(&c, nullptr, kEngineVersion, kCode4Size) != 0) return 1;
    c.lockAttempts = 1;
    DATA4* d = d4open(&c, file.c_str());
    if (d == nullptr || d4lock(d, 5) != 0) return 2;
    char byte = 'L';
    if (write(toParent[1], &byte, 1) != 1) return 3;
    if (read(toChild[0], &byte, 1) != 1) return 4;  // hold until told
    d4unlock(d);
    byte = 'U';
    if (write(toParent[1], &byte, 1) != 1) return 5;
    if (read(toChild[0], &byte, 1) != 1) return 6;
    code4initUndo(&c);
    return 0;
  });
  char byte = 0;
  ASSERT_EQ(read(toParent[0], &byte, 1), 1);
  DATA4* d = d4open(&cb, file.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d4lock(d, 5), r4locked);
  EXPECT_EQ(d4lock(d, 6), 0);
  EXPECT_EQ(d4lockAll(d), r4locked);
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  ASSERT_EQ(read(toParent[0], &byte, 1), 1);
  EXPECT_EQ(d4lock(d, 5), 0);
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  EXPECT_EQ(waitFor(child), 0);
}

TEST_F(LockTest, AppendsOfTwoProcessesAreSerialised) {
  constexpr int kEach = 5000;
  std::string file = path();
  auto appender = [&](const char* who) {
    return [file, who] {
      CODE4 c{};
      if (code4init(&c, nullptr, kEngineVersion, kCode4Size) != 0) return 1;
      c.lockAttempts = -1;  // wait for the other process
      c.lockDelay = 1;
      DATA4* d = d4open(&c, file.c_str());
      if (d == nullptr) return 2;
      for (int i = 1; i <= kEach; ++i) {
        d4blank(d);
        f4assign(d4field(d, "WHO"), who);
        f4assignInt(d4field(d, "SEQ"), i);
        f4assign(d4field(d, "PAD"), std::string(40, who[0]).c_str());
        if (d4write(d, 0, 0) != 0) return 3;
      }
      code4initUndo(&c);
      return 0;
    };
  };
  pid_t p1 = spawn(appender("ALPHA"));
  pid_t p2 = spawn(appender("BETA"));
  ASSERT_EQ(waitFor(p1), 0);
  ASSERT_EQ(waitFor(p2), 0);

  DATA4* d = d4open(&cb, file.c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4recCount(d), 10 + 2 * kEach);
  std::map<std::string, std::set<int>> seen;
  int intact = 0;
  for (int rc = d4go(d, 11); rc == 0; rc = d4skip(d, 1)) {
    std::string who = f4str(d4field(d, "WHO"));
    who = who.substr(0, who.find(' '));
    std::string pad = f4str(d4field(d, "PAD"));
    if (pad == std::string(40, who.empty() ? '?' : who[0])) ++intact;
    seen[who].insert(f4int(d4field(d, "SEQ")));
  }
  EXPECT_EQ(intact, 2 * kEach);
  EXPECT_EQ(seen["ALPHA"].size(), static_cast<size_t>(kEach));
  EXPECT_EQ(seen["BETA"].size(), static_cast<size_t>(kEach));
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
