// Value callbacks the payables and receivables family tables share, per
// side (P: payables).
#pragma once

#include <cstdlib>
#include <string>

#include "reports/partystarts.h"

namespace partyreports {

// Small template functions that a report template calls by name to obtain a value, each
// instantiated for payables or receivables, a column or a period. They read the scope and the
// tables through the report and keep their sums in the CCatalogueReport behind Run. Several are
// called for their effect and give empty text, so order matters: the clearing ones come first,
// then those that add up, then those that read the sums. Side<P>() supplies what differs between
// the two sides.
inline CQVData& Tables(CRwtReport* r) { return *r->TableSet(); }

template <int Field>
const void* ScopeFlag(CRwtReport* r, const char*) {
  return Run(r).Text(std::string(1, FirstChar(ScopeField(Tables(r), Field))));
}
template <int Field>
const void* ScopeYesNumber(CRwtReport* r, const char*) {
  return Run(r).Number(ScopeYes(Tables(r), Field) ? 1.0 : 0.0);
}

inline const void* InitVar(CRwtReport* r, const char*) {
  // Clears row 0 as well, which holds the carried totals, so this belongs at the start of a report
  // and not between parties. The running balance is not touched.
  for (auto& row : Run(r).periodTable)
    for (double& v : row) v = 0;
  return Run(r).Text("");
}

template <bool P, int Period>
const void* BalFwd(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  // The period is written into the scope and stays there: after a call with Period 3, a Movement
  // without a period of its own also works on period 3. Period 0 takes whatever the scope holds.
  if (Period > 0) SetScopeInt(db, 173, Period);
  return Run(r).Number(BroughtForward(Run(r), db, Side<P>(), ScopeInt(db, 173)));
}
template <bool P>
const void* BalFwdRange(CRwtReport* r, const char*) {
  return Run(r).Number(RangeBalanceAsOf(Run(r), Tables(r), Side<P>()));
}

// Movement of the scope period (or of the period in the argument) in a
// balance group; Sign adds to or takes from the running balance.
template <bool P, int Group, int Sign, int Column, bool WithPeriod>
const void* Movement(CRwtReport* r, const char* argument) {
  CQVData& db = Tables(r);
  // A missing argument reads as period 0, which is then also left in the scope.
  if (WithPeriod) SetScopeInt(db, 173, std::atoi(argument != nullptr ? argument : "0"));
  const int p = ScopeInt(db, 173);
  const double amount = PeriodAmount(db, Side<P>(), Group, p);
  CCatalogueReport& run = Run(r);
  // The balance takes the sign, the column and the printed value do not. With Sign -1, a balance
  // of 1000 and an amount of 250, the balance becomes 750 while the column grows by 250 and 250 is
  // printed.
  run.runningBalance += Sign * amount;
  // Row 0 is kept for the totals of BalBwd, so a period outside 1 to 24 changes only the running
  // balance.
  if (p >= 1 && p <= 24) run.periodTable[p][Column] += amount;
  return run.Number(amount);
}

template <bool P>
const void* BalBwd(CRwtReport* r, const char*) {
  CCatalogueReport& run = Run(r);
  // Adds at each call, so it must be called once per party: balances of 750 and 250 leave 1000 in
  // row 0, and a repeated call would count a party twice.
  run.periodTable[0][Side<P>().carriedColumn] += run.runningBalance;
  return run.Number(run.runningBalance);
}
template <int Column>
const void* ColumnTotal0(CRwtReport* r, const char*) {
  return Run(r).Number(Run(r).periodTable[0][Column]);
}
template <int Column>
const void* ColumnOfPeriod(CRwtReport* r, const char* argument) {
  const int p = std::atoi(argument != nullptr ? argument : "0");
  // Row 0 may be asked for and gives the carried totals; a period beyond 24 prints zero and does
  // not read past the table.
  return Run(r).Number(p >= 0 && p <= 24 ? Run(r).periodTable[p][Column] : 0.0);
}

// A number: the writer takes the type of a callback from its first letter.
template <bool P, int Which>
const void* NotDue(CRwtReport* r, const char*) {
  const int* t = Run(r).thresholds;
  // With thresholds of 30 and 60 in t[0] and t[1], Which 1 gives -61 and another value gives -31,
  // one day past the limit on the negative side.
  return Run(r).Number(Which == 1 ? -t[1] - 1 : -t[0] - 1);
}
template <int Which>
const void* Overdue(CRwtReport* r, const char*) {
  return Run(r).Text(OverdueLabel(Which, Run(r).thresholds));
}

template <bool P>
const void* AgeOne(CRwtReport* r, const char*) {
  CCatalogueReport& run = Run(r);
  AgeDocument(run, Tables(r), Side<P>(), P ? run.supplierBuckets : run.customerBuckets);
  return run.Text("");
}
template <int I>
const void* DocumentBucket(CRwtReport* r, const char*) {
  return Run(r).Number(Run(r).documentBuckets[I]);
}
inline const void* DocumentAge(CRwtReport* r, const char*) { return Run(r).Number(Run(r).documentAge); }

template <bool P>
const void* InitMaster(CRwtReport* r, const char*) {
  // Only the buckets of this side are cleared, so a report that shows both sides keeps the other's
  // figures.
  double* b = P ? Run(r).supplierBuckets : Run(r).customerBuckets;
  for (int i = 0; i < 7; ++i) b[i] = 0;
  return Run(r).Text("");
}
inline const void* InitTotals(CRwtReport* r, const char*) {
  for (double& v : Run(r).grandTotals) v = 0;
  return Run(r).Text("");
}
template <bool P>
const void* AgeAll(CRwtReport* r, const char*) {
  CCatalogueReport& run = Run(r);
  AgeMaster(run, Tables(r), Side<P>(), P ? run.supplierBuckets : run.customerBuckets);
  return run.Text("");
}
template <bool P, int I>
const void* MasterBucket(CRwtReport* r, const char*) {
  return Run(r).Number(P ? Run(r).supplierBuckets[I] : Run(r).customerBuckets[I]);
}
template <bool P>
const void* SumTotal(CRwtReport* r, const char*) {
  CCatalogueReport& run = Run(r);
  return run.Number(MasterTotal(run, Tables(r), Side<P>(), P ? run.supplierBuckets : run.customerBuckets));
}
inline const void* CompareMark(CRwtReport* r, const char*) { return Run(r).Text(Run(r).mismatch); }
template <int I>
const void* GrandBucket(CRwtReport* r, const char*) {
  return Run(r).Number(Run(r).grandTotals[I]);
}
inline const void* GrandTotal(CRwtReport* r, const char*) {
  // Summed afresh at each call from the grand totals, so it can be printed repeatedly without
  // changing them.
  double s = 0;
  for (double v : Run(r).grandTotals) s += v;
  return Run(r).Number(s);
}
template <bool P>
const void* SlipRem(CRwtReport* r, const char*) {
  return Run(r).Number(SlipRemaining(Tables(r), Side<P>()));
}
// "*" for an unused deposit due before the as-of date.
template <bool P>
const void* DepositOverdue(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  const PartySide& side = Side<P>();
  DATA4* docs = side.documents(db);
  // Dates are stored as year, month and day digits, so comparing the bytes compares the dates. The
  // FieldDay test keeps out a blank due date, which would sort before any real one; a deposit due
  // on the as-of date itself gets no mark.
  const bool overdue = DateGiven(db, 38) && FieldDay(FieldAt(docs, side.dueDate)) > 0 &&
                       FieldBytes(FieldAt(docs, side.dueDate)) < FieldBytes(ScopeField(db, 38)) &&
                       FirstChar(FieldAt(docs, side.flag)) == 'N';
  return Run(r).Text(overdue ? "*" : "");
}
template <bool P>
const void* PaymentError(CRwtReport* r, const char*) {
  return Run(r).Number(Run(r).paymentError[Side<P>().errorSlot]);
}
template <bool P>
const void* ActivityPrint(CRwtReport* r, const char*) {
  return Run(r).Text(ActivityMark<P>(Run(r), Tables(r)));
}

}  // namespace partyreports
