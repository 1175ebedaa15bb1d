/*
 * Decides which records of a table its user sees. The filters read the current record's buffer by
 * field position, counted from 1, so a change in a table's field order would make them test the
 * wrong field. The two open routines select a table and attach their filter, and registration
 * makes them reachable by name.
 */
#include "receivables/arfilters.h"

#include <cstring>

#include "data/codechange.h"
#include "data/filter.h"
#include "qvtable_bktrn.h"
#include "qvtable_stcrd.h"
namespace {

// The table is also the filter's data, which is why the filters cast it back to DATA4. If the
// filter cannot be set the answer is null, not an unfiltered table.
DATA4* Filtered(DATA4* d, X4FilterRoutine routine) {
  if (d == nullptr || SetDbfFilter(d, routine, d) != 0) return nullptr;
  return d;
}

}  // namespace

int ArRemarkFilter(void* data) {
  FIELD4* key = d4fieldJ(static_cast<DATA4*>(data), 1);
  const char* p = f4ptr(key);
  for (int i = 0; i < f4len(key); ++i)
    if (p[i] != ' ') return x4keep;
  return x4skipRecord;
}

int ItemTypeNot5Filter(void* data) {
  return f4ptr(d4fieldJ(static_cast<DATA4*>(data), 4))[0] == '5' ? x4skipRecord : x4keep;
}

int SalesMovementFilter(void* data) {
  const char c = f4ptr(d4fieldJ(static_cast<DATA4*>(data), 9))[0];
  return c == '9' || c == '2' || c == '=' ? x4keep : x4skipRecord;
}

int CustomerChequeFilter(void* data) {
  const char* kind = f4ptr(d4fieldJ(static_cast<DATA4*>(data), 1));
  return std::memcmp(kind, kArChequeKind, 2) == 0 || std::memcmp(kind, kArOtherPaymentKind, 2) == 0 ? x4keep
                                                                                               : x4skipRecord;
}

int CustomerMoveFilter(void* data) {
  const char c = f4ptr(d4fieldJ(static_cast<DATA4*>(data), 9))[0];
  return c == '9' || c == '2' || c == '<' || c == ' ' ? x4keep : x4skipRecord;
}

// Both tests must hold to skip: a type '3' record with another counter stays.
int BroughtForwardFilter(void* data) {
  auto* d = static_cast<DATA4*>(data);
  const bool broughtForward = f4ptr(d4fieldJ(d, 1))[0] == '3' && std::memcmp(f4ptr(d4fieldJ(d, 17)), " -1", 3) == 0;
  return broughtForward ? x4skipRecord : x4keep;
}

DATA4* OpenBktrnCustomerCheques(CQVData& db) { return Filtered(SelectBKTRN8(db), &CustomerChequeFilter); }
DATA4* OpenStcrdCustomerMoves(CQVData& db) { return Filtered(SelectSTCRD7(db), &CustomerMoveFilter); }

void RegisterReceivablesCodeChangeOpeners() {
  RegisterCodeChangeOpener("OpenBktrnCustomerCheques", &OpenBktrnCustomerCheques);
  RegisterCodeChangeOpener("OpenStcrdCustomerMoves", &OpenStcrdCustomerMoves);
}
