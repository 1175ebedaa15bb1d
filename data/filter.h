// Record filters and relation sets on top of the table engine: moves that
// pass over the records a table's filter routine skips and then bring the
// table's slave tables to the new master record, and the standard relations
// of the program's tables.
#pragma once

#include "engine/xbase.h"

struct CQVData;

// Verdicts of a filter routine; any other code stops the move and is
// returned by it.
constexpr int x4keep = 30;
constexpr int x4skipRecord = 40;

// Reads the filtered table's current record buffer; must not move it.
using X4FilterRoutine = int (*)(void* data);

// Hung on DATA4::pFilter, allocated with u4alloc; d4close frees it.
struct X4FILTER {
  DATA4* table;
  X4FilterRoutine routine;
  void* data;
};

int x4init(X4FILTER* f, DATA4* d, X4FilterRoutine routine, void* data);
// The routine's verdict for the current record, without moving.
int x4filterTest(X4FILTER* f);
int x4top(X4FILTER* f);
int x4bottom(X4FILTER* f);
int x4skip(X4FILTER* f, long n);
int x4go(X4FILTER* f, long rec);
int x4seek(X4FILTER* f, const char* key);

// Moves through the table's filter when it has one, then refresh its
// relation set: top, bottom and skip only after a result of 0 or more, go
// and seek whatever the result.
int GoTopDbf(DATA4* d);
int GoBottomDbf(DATA4* d);
int SkipDbf(DATA4* d, long n);
int SeekDbf(DATA4* d, const char* key);
int GoDbf(DATA4* d, long rec);

// Replaces the table's filter. Ignored (0) on a null table or while its
// engine holds an error; -1 when no memory is left.
int SetDbfFilter(DATA4* d, X4FilterRoutine routine, void* data);
// 0 when the table had no filter, 1 when one was removed.
int ClearDbfFilter(DATA4* d);

// Sets a table's filter for a scope; the filter it had (or none) comes
// back when the scope ends. A null table is left alone.
class ScopedDbfFilter {
 public:
  ScopedDbfFilter(DATA4* d, X4FilterRoutine routine, void* data);
  ~ScopedDbfFilter();
  ScopedDbfFilter(const ScopedDbfFilter&) = delete;
  ScopedDbfFilter& operator=(const ScopedDbfFilter&) = delete;

 private:
  DATA4* d_;
  X4FilterRoutine hadRoutine_ = nullptr;
  void* hadData_ = nullptr;
};

// Adds an exact-match slave that reads blank when no record matches; the
// master's relation set is made on first use. Null on a null master, a
// null slave or while the master's engine holds an error.
RELATE4* AddDbfRelation(DATA4* master, const char* masterExpr, DATA4* slave, TAG4* slaveTag);
// Frees the relation set; the slave tables stay open.
int FreeDbfRelation(DATA4* d);
int RefreshDbfRelation(DATA4* d);

// The program's relations: the slave is the named table of db, which must be
// open already, related on its first tag.
RELATE4* RelateArmasByCuscod(CQVData& db, DATA4* master);
RELATE4* RelateArbalByCuscod(CQVData& db, DATA4* master);
RELATE4* RelateArshipByShipto(CQVData& db, DATA4* master);
// Ship-to entries kept under the customer code of ten '@'.
RELATE4* RelateArshipDefault(CQVData& db, DATA4* master);
RELATE4* RelateOeslmBySlmcod(CQVData& db, DATA4* master);
RELATE4* RelateStmasByStkcod(CQVData& db, DATA4* master);
RELATE4* RelateGlaccByAccnum(CQVData& db, DATA4* master);
RELATE4* RelateBkmasByBnkacc(CQVData& db, DATA4* master);
RELATE4* RelateApmasBySupcod(CQVData& db, DATA4* master);
RELATE4* RelateApbalBySupcod(CQVData& db, DATA4* master);
RELATE4* RelateAptrnByDocnum(CQVData& db, DATA4* master);
RELATE4* RelateArtrnByDocnum(CQVData& db, DATA4* master);
// ISACC follows db's STMAS through the item's account set.
RELATE4* RelateStmasToAccountSet(CQVData& db);
