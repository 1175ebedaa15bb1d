// The table converter of the data conversions: every record of an old table
// (a DOS table, or the company's table before a structure upgrade) copied
// field by field, by name, into the program's table of the same name.
#pragma once

#include <string>

struct CQVData;
struct DATA4;

constexpr int kMsgNoOpener = 2751;
constexpr int kMsgOldTableMissing = 2752;
constexpr int kMsgTableConverted = 2753;

// The steps a row may have; each gets the old table positioned on its
// record. A pre-step's non-zero answer ends the table with it; a record
// step's non-zero answer skips that record's write.
using ConvertStep = int (*)(CQVData* db, DATA4* old);
using ConvertRecordStep = int (*)(CQVData* db, DATA4* old, DATA4* target);

// Kind 0: the target emptied, every record appended. Kind 1: each record
// copied onto the target record of the same number. Kind 2: merged by key
// (the key evaluated on the old record and sought on the target's selected
// tag): a found record is only passed through the record step and
// rewritten, a missing one appended, an empty key skipped.
struct ConvertRow {
  const char* table = nullptr;
  int kind = 0;
  DATA4* (*open)(CQVData&) = nullptr;
  ConvertStep pre = nullptr;
  ConvertRecordStep record = nullptr;
  ConvertStep post = nullptr;
  const char* key = nullptr;
};

// What a conversion shows as it goes.
class ConvertProgress {
 public:
  virtual ~ConvertProgress() = default;
  virtual void line(const std::string& text) = 0;
  virtual void start(long upper) { (void)upper; }
  virtual void position(long pos) { (void)pos; }
};

// Converts the row's table from sourceFolder (file "<table>.dbf", any case)
// into the target the opener gives (in the program's data folder). 0, 2751
// without opener, 2752 when the old table cannot be opened, or the
// pre-step's answer.
int ConvertTable(CQVData* db, const ConvertRow& row, const std::string& sourceFolder, ConvertProgress* progress);
