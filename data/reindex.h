// Rebuilding a table's production index from its dictionary record, the
// way the program's maintenance, its start-up checks and the console tool
// all do it.
#pragma once

#include "data/dictionary.h"  // RepairRecordCount

struct CODE4;
struct DATA4;

// What a rebuild reports as it goes; the widget layer shows it.
class ReindexProgress {
 public:
  virtual ~ReindexProgress() = default;
  virtual void status(const char* text) = 0;
  virtual bool cancelled() = 0;
  // The rebuild of a table's tags is about to read upper records in all.
  virtual void range(long upper) { (void)upper; }
};

// Binary doubles of absurd magnitude become 0, control characters in every
// other field blanks; records marked deleted are left alone. Returns 0.
int RepairTableFields(CODE4* cb, DATA4* table);

// Opens a table and locks the whole file; a lock held by another user is
// waited for behind the lock-wait window until it is let go or the user
// gives up: null, with library message 5001 or 5015 shown, when it cannot.
DATA4* OpenTableExclusive(CODE4* cb, const char* folder, const char* file, ReindexProgress* progress);

// Rebuilds the production index of the table the current DBINF record names,
// in folder: 0, kReindexInUse when another user holds the table and the
// wait was given up, or -1 when the table cannot be opened or its index built.
// Boxes name the table in shownFolder when given: a table rebuilt in a
// working folder is told as the one in the folder the user chose.
constexpr int kReindexInUse = -2;
int ReindexTable(CODE4* cb, DATA4* dbinf, int pack, int repair, const char* folder,
                 ReindexProgress* progress, const char* shownFolder = nullptr);
