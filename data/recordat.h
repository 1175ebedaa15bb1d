// Records known by their number. The index gives the number without the
// record being read; the record is locked and only then read, once: what
// another user wrote before the lock is what the caller gets.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

struct DATA4;

// The record of the first entry of d's selected tag (the default tag when
// none is selected) whose key starts with the len bytes of key; 0 when no
// entry does. The table stays where it stands and no record is read.
long RecordNumberOfKey(DATA4* d, const char* key, int len);

// Locks record rec of d and reads it once the lock is had, after any dead
// save over the table is put back (as LockRecord). wait != 0 waits as
// LockRecord does; wait == 0 tries once, as a save locks a record its
// caller did not. 0 with d on rec; r4entry when rec is locked but is not a
// record of the table (nothing shown; the buffer is blank); otherwise what
// the lock answered, the handle where it stood.
int LockRecordNumber(DATA4* d, long rec, int wait);

// d4go to rec without a number past the end shown as an error: the caller
// handles it (a number remembered or named by the index may be gone).
// What d4go answered.
int GoRecordNumber(DATA4* d, long rec);

// Records recs[0..n-1] of d (any order) locked, then read once each, as
// LockRecordNumber does one: each run of neighbouring numbers locked in one
// call (wait as LockRecordNumber, per run), then one look for dead saves
// over the table once all are had, then the records read in as few calls
// as their places allow (d4readRecords), so that a d4go on each under its
// lock reads nothing more. The table does not move. 0; r4entry when one is
// not a record of the table (the others are locked and read); otherwise
// what a lock answered (inside a save, runs had before a refusal stay held
// until it ends; outside one they are let go).
int LockRecordNumbers(DATA4* d, const long* recs, int n, int wait);

// The record each key was last found in, per table file, kept for the life
// of the process: the same few keys come back save after save, and the
// number spares the index seek (and its change-counter read). Only a guess:
// the caller reads the record and checks it still carries the key and is
// not deleted (a pack or a code change moves keys), else seeks.
class KnownRecordNumbers {
 public:
  long find(DATA4* d, const char* key, int len);
  void remember(DATA4* d, const char* key, int len, long rec);  // rec 0 forgets

 private:
  const std::string& nameOf(DATA4* d, const char* key, int len);

  std::mutex guard_;
  std::unordered_map<std::string, long> records_;
  std::string name_;  // the key looked for, under guard_
};
