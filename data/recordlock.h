// Waiting for a record lock: the engine tries once; here the program retries
// every 100 ms behind the lock-wait window until the lock is had or the user
// cancels. Inside a save that already holds records it must put back on
// failure (data/writescope.h) no window is shown: the lock is retried
// quietly for a moment and then refused.
#pragma once

struct DATA4;

// 0 when locked (append != 0: the append position); the lock's result when
// the user cancelled or an error other than a lock conflict occurred; -1 when
// the table has no current record, or when a dead save over the table cannot
// be put back (data/writescope.h PutBackDeadSaves; otherwise it is put back
// before this returns, the lock let go meanwhile).
int LockRecord(DATA4* d, int append);

// The whole table, waited for the same way (the window shows record 0):
// 0 when locked, else as LockRecord.
int LockTable(DATA4* d);

// The lock-wait window, shown from the first refusal until the loop ends.
class LockWaitPresenter {
 public:
  virtual ~LockWaitPresenter() = default;
  // owner: the engine's owner (a form), may be null.
  virtual void open(void* owner, const char* alias, long recNo) = 0;
  // Shows the attempt count and lets the user's events run.
  virtual void nextAttempt(int attempt) = 0;
  // True once when the user pressed Cancel since the last call.
  virtual bool isCancelled() = 0;
  virtual void close() = 0;
  virtual void beep() = 0;
  // Waits between attempts (100 ms), events still running.
  virtual void pause(int milliseconds) = 0;
};
// Installed from the user-interface thread; a lock waited for on any other
// thread is retried quietly for a while and then refused, since a worker
// cannot show the window.
void SetLockWaitPresenter(LockWaitPresenter* presenter);
