// Filtered moves and relation sets over the table engine.
#include "data/filter.h"

#include <cmath>
#include <cstring>

#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arship.h"
#include "qvtable_artrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_glacc.h"
#include "qvtable_isacc.h"
#include "qvtable_oeslm.h"
#include "qvtable_stmas.h"
namespace {

// The code read here belongs to the CODE4 the table hangs on, so a failure left by another table
// of the same engine counts as well.
bool engineInError(DATA4* d) { return error4code(d->codeBase) < 0; }

// Passes the records the routine skips, one d4skip at a time in the given
// direction: x4keep on a kept record, else the stopping verdict or the
// d4skip result.
int skipRejected(X4FILTER* f, int direction) {
  // The record the move landed on is tested before any skip, so a kept record is not passed over.
  int verdict = x4filterTest(f);
  while (verdict == x4skipRecord) {
    int rc = d4skip(f->table, direction);
    // An end, a lock or an error goes back as d4skip gave it; the callers tell it from a verdict
    // by its value.
    if (rc != 0) return rc;
    verdict = x4filterTest(f);
  }
  return verdict;
}

// After the last record with a blank buffer. The routine still sees that
// blank record once, so it can end a range with its own code.
int takeEndPosition(X4FILTER* f) {
  // d4goEof answers r4eof when it succeeds, so any other code is a failure and the routine is not
  // asked.
  int rc = d4goEof(f->table);
  if (rc != r4eof) return rc;
  int verdict = x4filterTest(f);
  // There is no record here to keep or to pass, so both verdicts mean the plain end; only a code
  // of the routine's own replaces r4eof.
  return verdict == x4keep || verdict == x4skipRecord ? r4eof : verdict;
}

// Does the kept record the seek reached still begin with the sought key?
int keyStillMatches(DATA4* d, const char* key) {
  // With no tag selected the default one is compared. A table with no tag at all has no key to
  // check and answers -1.
  TAG4* tag = d4tagSelected(d);
  if (tag == nullptr) tag = d4tagDefault(d);
  if (tag == nullptr) return -1;
  EXPR4* expr = t4expr(tag);
  int compared = t4keyLen(tag);
  int keyLength = static_cast<int>(std::strlen(key));
  // A short key is compared over its own length only: "AB" on a tag of ten characters checks two
  // of them.
  if (keyLength < compared) compared = keyLength;
  if (expr4type(expr) == 'n') {
    // The key is text and the tag a number, so they are compared as doubles with a tolerance for
    // the conversion. Beyond it the record counts as lying after the key.
    double diff = expr4double(expr) - c4atod(key, compared);
    if (engineInError(d)) return -1;
    return diff >= -1e-13 && diff <= 1e-13 ? 0 : r4after;
  }
  const char* text = expr4str(expr);
  if (text == nullptr || engineInError(d)) return -1;
  int length = expr4len(expr);
  if (length < 0) return -1;
  // The length ends as the smallest of expression, tag key and sought key, so memcmp stays inside
  // all three. An empty key gives 0, which matches.
  if (length > compared) length = compared;
  return std::memcmp(text, key, static_cast<size_t>(length)) == 0 ? 0 : r4after;
}

// Relation moves refresh the slaves; a failed refresh leaves blank slaves
// and does not change what the move answers.
void refresh(DATA4* d) {
  if (d->pRelate) relate4doAll(d->pRelate);
}

// The cast holds only when Tag is the tag struct of this very slave, so the template argument and
// the table passed must name the same table.
template <typename Tag>
TAG4* firstTag(DATA4* slave) {
  return slave && slave->pTag ? static_cast<Tag*>(slave->pTag)->tag1 : nullptr;
}

template <typename Tag>
RELATE4* relateOnFirstTag(DATA4* master, const char* masterExpr, DATA4* slave) {
  if (slave == nullptr) return nullptr;
  return AddDbfRelation(master, masterExpr, slave, firstTag<Tag>(slave));
}

}  // namespace

// This only fills the block; SetDbfFilter hangs it on the table. The data pointer is kept as it
// is, so what it points to must live as long as the filter.
int x4init(X4FILTER* f, DATA4* d, X4FilterRoutine routine, void* data) {
  if (f == nullptr) return -1;
  f->table = d;
  f->routine = routine;
  f->data = data;
  return 0;
}

int x4filterTest(X4FILTER* f) {
  // A filter without a routine keeps everything.
  return f->routine ? f->routine(f->data) : x4keep;
}

int x4top(X4FILTER* f) {
  DATA4* d = f->table;
  int rc = d4top(d);
  if (rc != 0) return rc;
  rc = skipRejected(f, 1);
  if (rc == x4keep) return 0;
  // What is neither a kept record nor the end is an error or the routine's own stop code, and the
  // table stays where it arose.
  if (rc != r4eof) return rc;
  d4bofSet(d, 1);
  return takeEndPosition(f);
}

int x4bottom(X4FILTER* f) {
  DATA4* d = f->table;
  int rc = d4bottom(d);
  if (rc != 0) return rc;
  rc = skipRejected(f, -1);
  if (rc == x4keep) return 0;
  // Reaching the beginning from the last record means no record was kept. The move then goes to
  // the end, as x4top does, so the usual answer is r4eof and not r4bof.
  if (rc != r4bof) return rc;
  d4bofSet(d, 1);
  return takeEndPosition(f);
}

// Steps count kept records only. With records 1, 3 and 4 kept and 2 skipped, a skip of 2 from
// record 1 passes 2, stops at 3 and ends on 4.
int x4skip(X4FILTER* f, long n) {
  DATA4* d = f->table;
  if (engineInError(d)) return -1;
  const int direction = n < 0 ? -1 : 1;
  const long steps = n < 0 ? -n : n;
  for (long step = 0; step < steps; ++step) {
    // Taken anew for each step, so a move back that runs out returns to the last kept record it
    // reached, not to where the whole skip began.
    long from = d4recNo(d);
    bool fromEnd = d4eof(d) != 0;
    int rc = d4skip(d, direction);
    // An end met by this first d4skip is answered at once. Only an end met while passing skipped
    // records goes on to takeEndPosition.
    if (rc == r4locked || rc == r4eof) return rc;
    if (rc == 0) rc = skipRejected(f, direction);
    if (rc == x4keep) continue;
    if (rc != r4eof && rc != r4bof) return rc;
    if (direction < 0) {
      // Ran off the beginning: stay on the last kept record, which the
      // engine's first record may not be.
      CODE4* cb = d->codeBase;
      // Error reporting for d4go is off during the return, so a failure comes back as a code; the
      // caller's setting is restored right after.
      int reportGo = c4getErrGo(cb);
      c4setErrGo(cb, 0);
      // A step that began at the end had no record under it to go back to, so the end itself is
      // restored and r4eof then counts as success.
      int back = fromEnd ? d4goEof(d) : d4go(d, from);
      c4setErrGo(cb, reportGo);
      if (back != 0 && !(fromEnd && back == r4eof)) return back;
      // Set after the return, because arriving on a record is not a beginning position by itself.
      d4bofSet(d, 1);
      return r4bof;
    }
    return takeEndPosition(f);
  }
  // A skip of 0 has direction 1 and takes no step, so it reports whether the table already stands
  // at the end.
  if (direction < 0) return d4bof(d) ? r4bof : 0;
  return d4eof(d) ? r4eof : 0;
}

int x4go(X4FILTER* f, long rec) {
  int rc = d4go(f->table, rec);
  if (rc != 0) return rc;
  int verdict = x4filterTest(f);
  // The move is not undone: after r4entry the table still stands on the skipped record.
  if (verdict == x4skipRecord) return r4entry;
  if (verdict == x4keep) return 0;
  return verdict;
}

// If the first "A1" is skipped and the next kept record is another "A1", the answer is 0; if it is
// "A2", the answer is r4after and the table stays there.
int x4seek(X4FILTER* f, const char* key) {
  DATA4* d = f->table;
  if (key == nullptr) key = "";
  int rc = d4seek(d, key);
  if (rc != 0 && rc != r4after) return rc;
  rc = skipRejected(f, 1);
  if (rc != x4keep) return rc;
  return keyStillMatches(d, key);
}

int GoTopDbf(DATA4* d) {
  if (d == nullptr) return -1;
  int rc = d->pFilter ? x4top(d->pFilter) : d4top(d);
  // Positive codes such as r4eof refresh too, so the slaves do not go on showing the partners of
  // the record left behind.
  if (rc >= 0) refresh(d);
  return rc;
}

int GoBottomDbf(DATA4* d) {
  if (d == nullptr) return -1;
  int rc = d->pFilter ? x4bottom(d->pFilter) : d4bottom(d);
  if (rc >= 0) refresh(d);
  return rc;
}

int SkipDbf(DATA4* d, long n) {
  if (d == nullptr) return -1;
  int rc = d->pFilter ? x4skip(d->pFilter, n) : d4skip(d, n);
  if (rc >= 0) refresh(d);
  return rc;
}

int SeekDbf(DATA4* d, const char* key) {
  if (d == nullptr) return -1;
  int rc = d->pFilter ? x4seek(d->pFilter, key) : d4seek(d, key ? key : "");
  refresh(d);
  return rc;
}

int GoDbf(DATA4* d, long rec) {
  if (d == nullptr) return -1;
  int rc = d->pFilter ? x4go(d->pFilter, rec) : d4go(d, rec);
  refresh(d);
  return rc;
}

int SetDbfFilter(DATA4* d, X4FilterRoutine routine, void* data) {
  if (d == nullptr || engineInError(d)) return 0;
  // The old block is freed before the new one is asked for, so when memory runs out the table is
  // left with no filter.
  ClearDbfFilter(d);
  auto* f = static_cast<X4FILTER*>(u4alloc(sizeof(X4FILTER)));
  if (f == nullptr) return -1;
  x4init(f, d, routine, data);
  d->pFilter = f;
  return 0;
}

int ClearDbfFilter(DATA4* d) {
  if (d == nullptr || d->pFilter == nullptr) return 0;
  u4free(d->pFilter);
  // The moves test this pointer to choose between filtered and plain calls, so it must not outlive
  // the block.
  d->pFilter = nullptr;
  return 1;
}

ScopedDbfFilter::ScopedDbfFilter(DATA4* d, X4FilterRoutine routine, void* data) : d_(d) {
  if (d_ == nullptr) return;
  // Routine and data are copied out because SetDbfFilter frees the old block; a saved pointer to
  // it would dangle.
  if (d_->pFilter != nullptr) {
    hadRoutine_ = d_->pFilter->routine;
    hadData_ = d_->pFilter->data;
  }
  SetDbfFilter(d_, routine, data);
}

ScopedDbfFilter::~ScopedDbfFilter() {
  if (d_ == nullptr) return;
  // A former filter without a routine looks like none here. Both keep every record, so clearing
  // gives the same moves.
  if (hadRoutine_ != nullptr)
    SetDbfFilter(d_, hadRoutine_, hadData_);
  else
    ClearDbfFilter(d_);
}

RELATE4* AddDbfRelation(DATA4* master, const char* masterExpr, DATA4* slave, TAG4* slaveTag) {
  if (master == nullptr || slave == nullptr || engineInError(master)) return nullptr;
  // The master is the root of its set, and later slaves join the same set, so one refresh brings
  // them all along.
  if (master->pRelate == nullptr) {
    master->pRelate = relate4init(master);
    if (master->pRelate == nullptr) return nullptr;
  }
  RELATE4* node = relate4createSlave(master->pRelate, slave, masterExpr, slaveTag);
  if (node == nullptr) return nullptr;
  relate4type(node, relate4exact);
  relate4errorAction(node, relate4blank);
  return node;
}

int FreeDbfRelation(DATA4* d) {
  if (d == nullptr || d->pRelate == nullptr) return 0;
  relate4free(d->pRelate, 0);
  // Cleared so that later moves do not refresh through a freed set and the next AddDbfRelation
  // builds a new one.
  d->pRelate = nullptr;
  return 0;
}

// Unlike the refresh inside the moves, this one hands the result of relate4doAll to the caller.
int RefreshDbfRelation(DATA4* d) {
  if (d == nullptr || d->pRelate == nullptr) return 0;
  return relate4doAll(d->pRelate);
}

// The expression is evaluated on the master, which must therefore have a field CUSCOD; the same
// holds for the field names in the relations below.
RELATE4* RelateArmasByCuscod(CQVData& db, DATA4* master) {
  return relateOnFirstTag<ARMAS_TAG>(master, "CUSCOD", db.ARMAS_data);
}

RELATE4* RelateArbalByCuscod(CQVData& db, DATA4* master) {
  return relateOnFirstTag<ARBAL_TAG>(master, "CUSCOD", db.ARBAL_data);
}

RELATE4* RelateArshipByShipto(CQVData& db, DATA4* master) {
  return relateOnFirstTag<ARSHIP_TAG>(master, "CUSCOD+SHIPTO", db.ARSHIP_data);
}

// The constant stands where RelateArshipByShipto puts CUSCOD, so the master supplies only SHIPTO.
RELATE4* RelateArshipDefault(CQVData& db, DATA4* master) {
  return relateOnFirstTag<ARSHIP_TAG>(master, "'@@@@@@@@@@'+SHIPTO", db.ARSHIP_data);
}

RELATE4* RelateOeslmBySlmcod(CQVData& db, DATA4* master) {
  return relateOnFirstTag<OESLM_TAG>(master, "SLMCOD", db.OESLM_data);
}

RELATE4* RelateStmasByStkcod(CQVData& db, DATA4* master) {
  return relateOnFirstTag<STMAS_TAG>(master, "STKCOD", db.STMAS_data);
}

RELATE4* RelateGlaccByAccnum(CQVData& db, DATA4* master) {
  return relateOnFirstTag<GLACC_TAG>(master, "ACCNUM", db.GLACC_data);
}

RELATE4* RelateBkmasByBnkacc(CQVData& db, DATA4* master) {
  return relateOnFirstTag<BKMAS_TAG>(master, "BNKACC", db.BKMAS_data);
}

RELATE4* RelateApmasBySupcod(CQVData& db, DATA4* master) {
  return relateOnFirstTag<APMAS_TAG>(master, "SUPCOD", db.APMAS_data);
}

RELATE4* RelateApbalBySupcod(CQVData& db, DATA4* master) {
  return relateOnFirstTag<APBAL_TAG>(master, "SUPCOD", db.APBAL_data);
}

RELATE4* RelateAptrnByDocnum(CQVData& db, DATA4* master) {
  return relateOnFirstTag<APTRN_TAG>(master, "DOCNUM", db.APTRN_data);
}

RELATE4* RelateArtrnByDocnum(CQVData& db, DATA4* master) {
  return relateOnFirstTag<ARTRN_TAG>(master, "DOCNUM", db.ARTRN_data);
}

// The master is fixed here, so STMAS must be open as well as ISACC; if either is null the result
// is null. The key is the letter S followed by the item's ACCCOD.
RELATE4* RelateStmasToAccountSet(CQVData& db) {
  return relateOnFirstTag<ISACC_TAG>(db.STMAS_data, "'S'+ACCCOD", db.ISACC_data);
}
