// Waiting for a record lock: a second engine in this process holds the lock
// the way another user would, and a scripted window answers for the user.
#include "data/recordlock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "data/writescope.h"
#include "support/engine_fixture.h"

namespace {

using qvtest::EngineTest;

struct ScriptedWindow : LockWaitPresenter {
  void open(void* owner, const char* alias, long recNo) override {
    ++opens;
    openedOwner = owner;
    openedAlias = alias;
    openedRecord = recNo;
  }
  void nextAttempt(int attempt) override {
    attempts.push_back(attempt);
    if (onAttempt) onAttempt(attempt);
  }
  bool isCancelled() override {
    if (pressedInPause) {  // told once
      pressedInPause = false;
      return true;
    }
    return cancelAt >= 0 && static_cast<int>(attempts.size()) > cancelAt;
  }
  void close() override { ++closes; }
  void beep() override {
    // The beep comes before the window.
    EXPECT_EQ(opens, 0);
    ++beeps;
  }
  void pause(int milliseconds) override {
    pauses.push_back(milliseconds);
    if (onPause) onPause(static_cast<int>(pauses.size()));
  }

  std::function<void(int)> onAttempt;
  std::function<void(int)> onPause;  // with the number of the pause
  int cancelAt = -1;  // cancelled after this attempt
  bool pressedInPause = false;  // Cancel pressed while the wait paused
  int opens = 0, closes = 0, beeps = 0;
  void* openedOwner = nullptr;
  std::string openedAlias;
  long openedRecord = 0;
  std::vector<int> attempts;
  std::vector<int> pauses;
};

class RecordLockTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    static const FIELD4INFO fields[] = {{"CODE", 'C', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
    d = d4create(&cb, dir.file("STOCK.DBF").c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr);
    for (const char* code : {"A", "B", "C"}) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), code);
      ASSERT_EQ(d4append(d), 0);
    }
    // Another user: an engine of its own on the same table.
    ASSERT_EQ(code4init(&other, nullptr, kEngineVersion, kCode4Size), 0);
    other.lockAttempts = 1;
    other.unlockAuto = 0;
    theirs = d4open(&other, dir.file("STOCK.DBF").c_str());
    ASSERT_NE(theirs, nullptr);
    c4setHWnd(&cb, &owner);
    SetLockWaitPresenter(&window);
  }
  void TearDown() override {
    SetLockWaitPresenter(nullptr);
    code4initUndo(&other);
    EngineTest::TearDown();
  }

  std::string code() {
    std::string s = f4str(d4field(d, "CODE"));
    return s.substr(0, s.find(' '));
  }
  // The other user changes record rec while holding its lock.
  void theyWrite(long rec, const char* value) {
    ASSERT_EQ(d4go(theirs, rec), 0);
    f4assign(d4field(theirs, "CODE"), value);
    ASSERT_EQ(d4write(theirs, rec, 0), 0);
  }

  DATA4* d = nullptr;
  CODE4 other{};
  DATA4* theirs = nullptr;
  int owner = 0;
  ScriptedWindow window;
};

TEST_F(RecordLockTest, AFreeRecordIsLockedAtOnce) {
  ASSERT_EQ(d4go(d, 2), 0);
  ASSERT_EQ(LockRecord(d, 0), 0);
  EXPECT_EQ(d4lockTest(d, 2), 1);
  EXPECT_EQ(d4lock(theirs, 2), r4locked);
  EXPECT_EQ(window.beeps + window.opens + window.closes, 0);
  EXPECT_TRUE(window.attempts.empty());
}

TEST_F(RecordLockTest, RefusalsAreRetriedBehindTheWindowUntilTheLockIsHad) {
  ASSERT_EQ(d4go(d, 2), 0);
  ASSERT_EQ(d4lock(theirs, 2), 0);
  window.onAttempt = [&](int attempt) {
    if (attempt == 2) {
      theyWrite(2, "NEW");
      d4unlock(theirs);
    }
  };
  ASSERT_EQ(LockRecord(d, 0), 0);
  EXPECT_EQ(window.beeps, 1);
  EXPECT_EQ(window.opens, 1);
  EXPECT_EQ(window.openedOwner, &owner);
  EXPECT_EQ(window.openedAlias, "STOCK");
  EXPECT_EQ(window.openedRecord, 2);
  EXPECT_EQ(window.attempts, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(window.pauses, (std::vector<int>{100, 100, 100}));
  EXPECT_EQ(window.closes, 1);
  EXPECT_EQ(d4lockTest(d, 2), 1);
  EXPECT_EQ(code(), "NEW");  // read again once locked
}

TEST_F(RecordLockTest, AWorkerThreadWaitsWithoutTheWindow) {
  ASSERT_EQ(d4go(d, 2), 0);
  ASSERT_EQ(d4lock(theirs, 2), 0);
  int rc = -99;
  std::thread worker([&] { rc = LockRecord(d, 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  d4unlock(theirs);
  worker.join();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(window.beeps + window.opens + window.closes, 0);
  EXPECT_TRUE(window.attempts.empty());
  EXPECT_EQ(d4lockTest(d, 2), 1);
}

TEST_F(RecordLockTest, CancelGivesTheRefusalAndLeavesTheRecordUnlocked) {
  ASSERT_EQ(d4go(d, 3), 0);
  ASSERT_EQ(d4lock(theirs, 3), 0);
  window.cancelAt = 3;
  EXPECT_EQ(LockRecord(d, 0), r4locked);
  EXPECT_EQ(window.attempts, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(window.closes, 1);
  EXPECT_EQ(d4lockTest(d, 3), 0);
  d4unlock(theirs);
  EXPECT_EQ(d4lock(d, 3), 0);  // nothing of ours was left behind
}

// The window lets events run while the wait pauses: a Cancel pressed then
// ends the wait before another try, even one that would have had the lock.
TEST_F(RecordLockTest, ACancelPressedWhileThePauseRunsEndsTheWaitBeforeAnotherTry) {
  ASSERT_EQ(d4go(d, 3), 0);
  ASSERT_EQ(d4lock(theirs, 3), 0);
  window.onPause = [&](int pause) {
    if (pause != 2) return;
    window.pressedInPause = true;
    d4unlock(theirs);
  };
  EXPECT_EQ(LockRecord(d, 0), r4locked);
  EXPECT_EQ(window.attempts, (std::vector<int>{0, 1}));
  EXPECT_EQ(window.closes, 1);
  EXPECT_EQ(d4lockTest(d, 3), 0);
}

TEST_F(RecordLockTest, AnErrorOtherThanARefusalEndsTheWaitAtOnce) {
  ASSERT_EQ(d4go(d, 1), 0);
  ASSERT_EQ(d4lock(theirs, 1), 0);
  error4set(&cb, e4read);
  EXPECT_EQ(LockRecord(d, 0), e4codeBase);
  EXPECT_EQ(window.beeps + window.opens, 0);
  EXPECT_TRUE(window.attempts.empty());
  // Shown once, naming the engine's own error; the error stays pending.
  ASSERT_EQ(qvtest::reportedErrors().size(), 1u);
  EXPECT_NE(qvtest::reportedErrors()[0].find("Error No : -70 (1)"), std::string::npos)
      << qvtest::reportedErrors()[0];
  EXPECT_NE(qvtest::reportedErrors()[0].find("STOCK"), std::string::npos);
  EXPECT_EQ(error4code(&cb), e4read);
  error4set(&cb, 0);
}

TEST_F(RecordLockTest, ARecordLockedBeforeIsNotReadAgain) {
  ASSERT_EQ(d4go(d, 1), 0);
  ASSERT_EQ(d4lock(d, 1), 0);
  f4assign(d4field(d, "CODE"), "EDITED");  // not written yet
  ASSERT_EQ(LockRecord(d, 0), 0);
  EXPECT_EQ(code(), "EDITED");
}

TEST_F(RecordLockTest, AppendsWaitForTheAppendLock) {
  ASSERT_EQ(d4go(d, 1), 0);
  ASSERT_EQ(d4lockAppend(theirs), 0);
  window.onAttempt = [&](int attempt) {
    if (attempt == 1) d4unlock(theirs);
  };
  ASSERT_EQ(LockRecord(d, 1), 0);
  EXPECT_EQ(window.openedRecord, 4);  // the append position
  EXPECT_EQ(window.attempts, (std::vector<int>{0, 1}));
  EXPECT_EQ(d4lockTestAppend(d), 1);
  EXPECT_EQ(d4lockTest(d, 1), 0);
  EXPECT_EQ(d4lockAppend(theirs), r4locked);
}

TEST_F(RecordLockTest, NoCurrentRecordMeansNoAttempt) {
  DATA4* fresh = d4openClone(d);  // not positioned yet
  ASSERT_NE(fresh, nullptr);
  ASSERT_LT(d4recNo(fresh), 0);
  EXPECT_EQ(LockRecord(fresh, 0), -1);
  ASSERT_EQ(d4goEof(d), r4eof);
  EXPECT_EQ(LockRecord(d, 0), -1);
  EXPECT_EQ(window.beeps + window.opens, 0);
  EXPECT_EQ(d4lockTest(d, 4), 0);
}

TEST_F(RecordLockTest, ACommandRunDuringTheWaitTriesOnceWithoutASecondWindow) {
  ASSERT_EQ(d4lock(theirs, 1), 0);
  ASSERT_EQ(d4lock(theirs, 2), 0);
  DATA4* clone = d4openClone(d);
  ASSERT_NE(clone, nullptr);
  ASSERT_EQ(d4go(clone, 2), 0);
  ASSERT_EQ(d4go(d, 1), 0);
  int nestedResult = 0;
  window.onAttempt = [&](int attempt) {
    if (attempt != 0) return;
    nestedResult = LockRecord(clone, 0);  // an event dispatched by the window
  };
  window.cancelAt = 1;
  EXPECT_EQ(LockRecord(d, 0), r4locked);
  EXPECT_EQ(nestedResult, r4locked);
  EXPECT_EQ(window.opens, 1);
  EXPECT_EQ(window.attempts, (std::vector<int>{0, 1}));

  // Once the wait is over, waits are allowed again.
  d4unlock(theirs);
  window.cancelAt = -1;
  EXPECT_EQ(LockRecord(clone, 0), 0);
}

TEST_F(RecordLockTest, WithoutAWindowAFreeRecordStillLocks) {
  SetLockWaitPresenter(nullptr);
  ASSERT_EQ(d4go(d, 3), 0);
  EXPECT_EQ(LockRecord(d, 0), 0);
  EXPECT_EQ(d4lockTest(d, 3), 1);
}

}  // namespace

namespace {

// Inside a save that holds records it would have to put back, nobody is
// kept waiting on the user: no window, a quiet retry, then the refusal.
TEST_F(RecordLockTest, ASaveHoldingRecordsNeverWaitsForTheUser) {
  ASSERT_EQ(d4lock(theirs, 2), 0);
  WriteScope save(dir.path().c_str());
  // Before the save holds anything the usual wait runs.
  EXPECT_FALSE(WriteScope::HoldsLocks());
  ASSERT_EQ(d4go(d, 1), 0);
  f4assign(d4field(d, "CODE"), "A2");
  ASSERT_EQ(save.Write(d, 1), 0);
  EXPECT_TRUE(WriteScope::HoldsLocks());

  // The other user lets go after a moment: the lock is had.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    d4unlock(theirs);
  });
  ASSERT_EQ(d4go(d, 2), 0);
  EXPECT_EQ(LockRecord(d, 0), 0);
  release.join();

  // Held for good: refused after the quiet retry, without a window.
  ASSERT_EQ(d4lock(theirs, 3), 0);
  ASSERT_EQ(d4go(d, 3), 0);
  EXPECT_EQ(LockRecord(d, 0), r4locked);
  EXPECT_EQ(window.opens, 0);
  EXPECT_EQ(window.beeps, 0);
  save.Fail();
  EXPECT_EQ(save.Commit(), -1);
  ASSERT_EQ(d4go(d, 1), 0);
  EXPECT_EQ(code(), "A");
}

}  // namespace
