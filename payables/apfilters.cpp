/*
 * Filter callbacks that decide record by record whether a payables table shows it, and openers
 * that attach two of them for the supplier code change. Fields are read by their position in the
 * table (d4fieldJ), so the order of the columns matters. RegisterPayablesCodeChange hands the
 * openers over by name and adds BILLBE to the supplier's list.
 */
#include "payables/apfilters.h"

#include <cstring>

#include "data/codechange.h"
#include "data/filter.h"
#include "qvtable_bktrn.h"
#include "qvtable_stcrd.h"
namespace {

// A table whose filter cannot be set comes back as null, so no caller gets it unfiltered by
// mistake.
DATA4* Filtered(DATA4* d, X4FilterRoutine routine) {
  if (d == nullptr || SetDbfFilter(d, routine, d) != 0) return nullptr;
  return d;
}

}  // namespace

int SupplierChequeFilter(void* data) {
  const char* kind = f4ptr(d4fieldJ(static_cast<DATA4*>(data), 1));
  return std::memcmp(kind, "QP", 2) == 0 || std::memcmp(kind, "bP", 2) == 0 ? x4keep : x4skipRecord;
}

int PurchaseMoveFilter(void* data) {
  const char c = f4ptr(d4fieldJ(static_cast<DATA4*>(data), 9))[0];
  return c == '0' || c == '5' || c == '7' || c == '>' ? x4keep : x4skipRecord;
}

int ItemTypeNot4Filter(void* data) {
  return f4ptr(d4fieldJ(static_cast<DATA4*>(data), 4))[0] == '4' ? x4skipRecord : x4keep;
}

int PricePickFilter(void* data) {
  auto* d = static_cast<DATA4*>(data);
  const char c = f4ptr(d4fieldJ(d, 9))[0];
  return (c == '0' || c == '7') && f4ptr(d4fieldJ(d, 37))[0] == ' ' ? x4keep : x4skipRecord;
}

int CreditPurchaseFilter(void* data) {
  return f4ptr(d4fieldJ(static_cast<DATA4*>(data), 1))[0] == '3' ? x4keep : x4skipRecord;
}

DATA4* OpenBktrnSupplierCheques(CQVData& db) { return Filtered(SelectBKTRN8(db), &SupplierChequeFilter); }
DATA4* OpenStcrdSupplierMoves(CQVData& db) { return Filtered(SelectSTCRD7(db), &PurchaseMoveFilter); }

void RegisterPayablesCodeChange() {
  RegisterCodeChangeOpener("OpenBktrnSupplierCheques", &OpenBktrnSupplierCheques);
  RegisterCodeChangeOpener("OpenStcrdSupplierMoves", &OpenStcrdSupplierMoves);
  // A supplier billing for another keeps its code on the other's documents.
  for (const char* alias : {"APTRN", "POPR"}) {
    // Looked up first, so a repeated call does not list the field twice.
    bool listed = false;
    for (const CodeChangeEntry& e : CodeChangeList(CodeKind::Supplier))
      listed = listed || (std::strcmp(e.alias, alias) == 0 && std::strcmp(e.field, "BILLBE") == 0);
    if (!listed) AddCodeChangeEntry(CodeKind::Supplier, {alias, "BILLBE", kMatchAll, 0, nullptr});
  }
}

int ApBroughtForwardFilter(void* data) {
  auto* d = static_cast<DATA4*>(data);
  // Both must hold: a '3' with another value in field 20 is kept.
  const bool broughtForward = f4ptr(d4fieldJ(d, 1))[0] == '3' && std::memcmp(f4ptr(d4fieldJ(d, 20)), " -1", 3) == 0;
  return broughtForward ? x4skipRecord : x4keep;
}

int ApRemarkFilter(void* data) {
  FIELD4* key = d4fieldJ(static_cast<DATA4*>(data), 1);
  const char* p = f4ptr(key);
  // A key of length zero also falls through to the skip.
  for (int i = 0; i < f4len(key); ++i)
    if (p[i] != ' ') return x4keep;
  return x4skipRecord;
}
