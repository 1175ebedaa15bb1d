// All-or-nothing saves. A save that writes more than one record does every
// write, append, delete and recall through a WriteScope. Before a record is
// first changed its stored bytes, memo texts and number go into an undo file
// in the data folder (an append is kept as "record N appended"); when the
// save fails the scope puts every kept record back through the engine, so
// the indexes follow, and marks its appended records deleted. An undo file
// left by a killed program is put back by the next company opening.
//
// Scopes nest: an inner scope joins the outer one, and the outermost decides.
// Every record the scope changed stays locked until the outermost scope ends;
// then the scope releases, on each table it wrote, the locks taken since the
// outermost scope began (its own and its caller's inside it), so inside a
// scope leave unlocking to it. Locks held before the scope began stay held:
// a form keeps its document and customer across an edit that saves. The
// engines of the tables a scope wrote live until it ends. Running-number counters are written outside any scope
// (NextRunningNumber writes directly) and are never put back.
//
//   WriteScope save;                     // undo file in the data folder
//   if (LockRecord(hdr, 0) != 0) return Refused();  // waits come first
//   ... fill the buffers ...
//   save.Write(hdr, d4recNo(hdr));       // each answers 0 or the failure
//   for (each line) save.Append(lines);  // later writes refuse once failed
//   if (save.Commit() != 0) ShowErrorBox(...);  // everything is back
#pragma once

#include <initializer_list>

struct CQVData;
struct DATA4;
struct FIELD4;

class WriteScope {
 public:
  // folder: where the undo file is made; the company's data folder when null.
  explicit WriteScope(const char* folder = nullptr);
  // A scope ended without Commit failed: everything is put back.
  ~WriteScope();
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  // d4write(d, rec, 0) of the buffer: rec 0 appends. 0, or the engine's
  // answer (or -1 when the before-image could not be kept, the record could
  // not be locked, or the save has failed already); any failure fails the
  // whole save.
  int Write(DATA4* d, long rec);
  int Append(DATA4* d);
  // d4delete / d4recall of the current record.
  int Delete(DATA4* d);
  int Recall(DATA4* d);

  // The caller's own verdict: a refused lock, a cancelled wait, a check that
  // failed. The save fails.
  void Fail();
  // Whether the save has failed (after Commit: whether this scope answered
  // failure).
  bool failed() const;

  // Ends this scope. The outermost one makes the save final (0) or, when
  // anything failed, puts everything back and answers -1; an inner one
  // answers -1 when the save has failed already, else 0, and leaves the
  // decision to the outer one. Asked again, it answers the same.
  int Commit();

  // Whether a scope is open, and whether it holds record locks that a
  // failure would need (lock waits then never wait for the user).
  static bool Active();
  static bool HoldsLocks();
  // The number of the outermost save in progress, 0 outside saves: each
  // outermost save gets a number no other save of the process had, so what
  // is looked at once per save can tell one save from the next.
  static unsigned long Current();

 private:
  bool ended_ = false;
  int result_ = -1;
};

// save.Write of d's current record with the kept fields as they stand on
// file: a document whose posted amounts wait for the end of its entry
// stores the rest of its buffer now and those amounts then, so that a
// program stopped in between leaves them differing from what its items
// say. The buffer keeps its own values. 0, or what save.Write answered.
int WriteKeepingFiled(WriteScope& save, DATA4* d, std::initializer_list<FIELD4*> kept);

// Test hook: called at every write of a scope with its number in the save
// (from 1), once before the change (after its before-image is kept; a
// non-zero answer fails that write) and once after it. Null removes it.
enum class WriteScopeStage { BeforeChange, AfterChange };
using WriteScopeTestHook = int (*)(int write, WriteScopeStage stage);
void SetWriteScopeTestHook(WriteScopeTestHook hook);

// The dead saves (undo files whose program is gone) in d's folder are put
// back before this process writes the table: LockRecord, LockTable and the
// scope's locks call it once the lock is had (letting the lock go meanwhile;
// the lock may have been any of the dead program's saves'), the scope's
// first change of a table it did not lock (unless a look that found none
// came after the save's last lock) and the balance rebuild first. A save in
// progress when one is put back is refused whole (9941): it may have read
// the dead save's records before. Put-backs go to the activity log once no
// save is in progress; an undo file that cannot be applied is kept, shown
// (639, once) and, when it covers d's table, refuses the write: -1, else 0.
int PutBackDeadSaves(DATA4* d);

// LockRecord and LockTable tell an open save about the handles they locked:
// its end lets go of what was locked since it began on those too, written
// or not.
void NoteScopeLock(DATA4* d);

// The company opening's part: the indexes that killed writers left marked
// rebuilt (data/undofile.h), then recovery of the data folder (which cuts
// back the records a killed append left past a table's count), an
// activity-log entry in db naming the tables of each save put back (and the
// record someone else changed), and a message for each undo file kept (once
// per file in a run).
void RecoverCompanySaves(CQVData* db, const char* folder);
