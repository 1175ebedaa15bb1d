// Start functions, record filters and value callbacks that the payables and
// receivables families share in mirrored form; instantiated per side
// (P: payables) by the two family files.
#pragma once

#include <cstdlib>
#include <string>

#include "base/rounding.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "engine/date4.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "report/reporttable.h"
#include "reports/catreport.h"
#include "reports/partyside.h"
#include "data/tableplace.h"

namespace partyreports {

// The side is a template argument because a record filter receives only a void pointer, which
// already carries the scope. Each instantiation is thus a separate callback that knows its side.
template <bool P>
const PartySide& Side() {
  return P ? PayablesSide() : ReceivablesSide();
}

// The cast is unchecked: the pointer must be the ReportScope handed to SetDbfFilter as its last
// argument, and that scope has to live as long as the filter is in use.
inline ReportScope& ScopeOf(void* data) { return *static_cast<ReportScope*>(data); }

inline int NoStart(ReportScope&) { return 0; }

// Reads the field's text up to the first character that is not part of a whole number, so "12.75"
// gives 12 and a blank field gives 0.
inline int ScopeInt(CQVData& db, int n) { return std::atoi(FieldTrimmed(ScopeField(db, n)).c_str()); }
inline void SetScopeInt(CQVData& db, int n, int v) {
  if (FIELD4* f = ScopeField(db, n)) f4assignDouble(f, v);
}
// Exactly eight characters are read from the pointer, so it must hold a full year-month-day date.
inline void SetScopeDate(CQVData& db, int n, const char* date) {
  if (FIELD4* f = ScopeField(db, n)) f4assign(f, std::string(date, 8).c_str());
}
// The report range from two scope fields.
inline void RangeFromScope(ReportScope& scope, int from, int to) {
  CScopeReport* run = scope.ScopeRun();
  if (run == nullptr) return;
  const std::string a = FieldBytes(ScopeField(scope.ScopeTables(), from));
  const std::string b = FieldBytes(ScopeField(scope.ScopeTables(), to));
  run->SetRange(0, 0, 0, a.c_str(), b.c_str(), 0);
}
// Scope dates 10 and 11 := the first and last day of periods from and to.
inline void DatesFromPeriods(CQVData& db, int from, int to) {
  char start[9] = {}, end[9] = {}, start2[9] = {}, end2[9] = {};
  // Each date is written only when its period is found; with an unknown period number the scope
  // keeps the date it had. Only the start of the first period and the end of the second are used.
  if (GetPeriodDates(from, start, end) == 0) SetScopeDate(db, 10, start);
  if (GetPeriodDates(to, start2, end2) == 0) SetScopeDate(db, 11, end2);
}
// A blank date field gives no positive day number, which the filters take as "no limit".
inline bool DateGiven(CQVData& db, int n) { return FieldDay(ScopeField(db, n)) > 0; }
// All three values are cut to the same width before they are compared, so bytes beyond the code
// cannot push a value out of the range. Both bounds are included.
inline bool Within(const std::string& v, CQVData& db, int from, int to, size_t width) {
  const std::string a = FieldBytes(ScopeField(db, from)).substr(0, width);
  const std::string b = FieldBytes(ScopeField(db, to)).substr(0, width);
  const std::string x = v.substr(0, width);
  return x >= a && x <= b;
}

// A filter that keeps records whose department (field dep of table) passes.
template <DATA4* (*Table)(CQVData&), int Dep, bool StarSkips>
int DepartmentFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  if (StarSkips && DepartmentPatternAll(db)) return x4keep;
  return DepartmentPasses(db, FieldAt(Table(db), Dep)) ? x4keep : x4skipRecord;
}

template <DATA4* (*Table)(CQVData&), int Dep, bool StarSkips, bool Details>
int DepartmentStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  if (Details) ApplyPrintDetails(scope);
  DATA4* d = Table(db);
  // When the pattern admits every department no filter is installed, which saves a call for each
  // record.
  if (StarSkips && DepartmentPatternAll(db)) return 0;
  SetDbfFilter(d, &DepartmentFilter<Table, Dep, StarSkips>, &scope);
  return 0;
}

// Deposits: scope 151 or 152 'Y' keeps unused deposits only; 152 with an
// as-of date only those due before it; then the department.
template <bool P>
int DepositFilter(void* data) {
  ReportScope& scope = ScopeOf(data);
  CQVData& db = scope.ScopeTables();
  const PartySide& side = Side<P>();
  DATA4* docs = side.documents(db);
  const bool unusedOnly = ScopeYes(db, 151) || ScopeYes(db, 152);
  if (unusedOnly && FirstChar(FieldAt(docs, side.flag)) != 'N') return x4skipRecord;
  // Strictly earlier: a deposit due on the as-of date itself is skipped here, whereas DueFilter
  // keeps a document due on that day.
  if (ScopeYes(db, 152) && DateGiven(db, 38) &&
      !(FieldBytes(FieldAt(docs, side.dueDate)) < FieldBytes(ScopeField(db, 38))))
    return x4skipRecord;
  return DepartmentPasses(db, FieldAt(docs, side.department)) ? x4keep : x4skipRecord;
}
template <bool P>
int DepositStart(ReportScope& scope) {
  ApplyPrintDetails(scope);
  SetDbfFilter(Side<P>().documents(scope.ScopeTables()), &DepositFilter<P>, &scope);
  return 0;
}

// Due lists and statements.
template <bool P>
int DueFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  const PartySide& side = Side<P>();
  DATA4* docs = side.documents(db);
  if (FirstChar(FieldAt(docs, side.status)) == 'C') return x4skipRecord;
  // A blank due date sorts below any real date, so such a document stays in the list whatever date
  // is given.
  if (DateGiven(db, 38) && FieldBytes(FieldAt(docs, side.dueDate)) > FieldBytes(ScopeField(db, 38))) return x4skipRecord;
  if (!DepartmentPasses(db, FieldAt(docs, side.department))) return x4skipRecord;
  if (ScopeYes(db, 172) && FirstChar(FieldAt(docs, side.slipNumber)) != '~') return x4skipRecord;
  return x4keep;
}
template <bool P, bool Details>
int DueStart(ReportScope& scope) {
  if (Details) ApplyPrintDetails(scope);
  SetDbfFilter(Side<P>().documents(scope.ScopeTables()), &DueFilter<P>, &scope);
  return 0;
}

// Billing slips.
template <bool P>
int SlipFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  const PartySide& side = Side<P>();
  DATA4* slips = side.slips(db);
  if (FirstChar(FieldAt(slips, side.slipStatus)) == 'C') return x4skipRecord;
  if (!Within(FieldBytes(FieldAt(slips, side.slipParty)), db, side.partyFrom, side.partyTo, 10)) return x4skipRecord;
  // The remainder is worked out only when it is asked for, since SlipRemaining walks all documents
  // of the slip for each record filtered.
  if (FirstChar(ScopeField(db, 149)) == 'N') {
    const double rem = SlipRemaining(db, side);
    // Half a hundredth is the dividing line, so rounding dust does not count as open: 0.01 keeps
    // the slip, while 0 or a negative remainder drops it.
    if (!(rem > 0.005)) return x4skipRecord;
  }
  return x4keep;
}
template <bool P>
int SlipStart(ReportScope& scope) {
  ApplyPrintDetails(scope);
  SetDbfFilter(Side<P>().slips(scope.ScopeTables()), &SlipFilter<P>, &scope);
  return 0;
}

// Payments and receipts: scope 150 'Y' keeps returned ones only.
template <bool P>
int PaymentFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  const PartySide& side = Side<P>();
  DATA4* docs = side.documents(db);
  if (ScopeYes(db, 150) && FirstChar(FieldAt(docs, side.status)) != 'R') return x4skipRecord;
  return DepartmentPasses(db, FieldAt(docs, side.department)) ? x4keep : x4skipRecord;
}
template <bool P>
int PaymentStart(ReportScope& scope) {
  SetDbfFilter(Side<P>().documents(scope.ScopeTables()), &PaymentFilter<P>, &scope);
  return 0;
}

// Balance as of a date.
template <bool P>
int BalanceFilter(void* data) {
  return BalanceAsOfFilter(ScopeOf(data), Side<P>());
}
template <bool P>
int BalanceStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  const PartySide& side = Side<P>();
  // The second handle and the payment lines must be open before the first record is filtered,
  // because BalanceAsOfFilter reads both for each document.
  OpenBalanceClones(db, side);
  // Gives up before the filter is installed, so a failed opening does not lead to a print from
  // incomplete tables.
  if (error4code(&db.cb4) < 0) return -1;
  ApplyPrintDetails(scope);
  OrderRange(db, side.partyFrom, side.partyTo, 10);
  SetDbfFilter(side.documents(db), &BalanceFilter<P>, &scope);
  return 0;
}
template <bool P>
int BalanceAgeingStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  CCatalogueReport* run = ScopeReportOf(scope);
  if (run != nullptr) {
    // The ageing day is the same date the balances are taken at, so age and amount refer to one
    // day. Without a date the run keeps the ageing day it already has.
    if (DateGiven(db, 38)) run->ageDay = FieldDay(ScopeField(db, 38));
    SetAgeingThresholdsFromScope(*run, db, Side<P>());
  }
  return BalanceStart<P>(scope);
}

// Ageing summary: not cancelled; with an ageing date, due on or before it.
template <bool P>
int AgeingFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  const PartySide& side = Side<P>();
  DATA4* docs = side.documents(db);
  if (FirstChar(FieldAt(docs, side.status)) == 'C') return x4skipRecord;
  // As in DueFilter, a document with a blank due date passes; AgeDocument then gives it
  // kUnknownAge.
  if (DateGiven(db, 224) && FieldBytes(FieldAt(docs, side.dueDate)) > FieldBytes(ScopeField(db, 224)))
    return x4skipRecord;
  return x4keep;
}
// Thresholds and ageing day have to be in the run before the first document is aged, so both
// ageing starts call this before they install their filter.
template <bool P>
void AgeingSetUp(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  CCatalogueReport* run = ScopeReportOf(scope);
  if (run != nullptr) {
    SetAgeingThresholdsFromScope(*run, db, Side<P>());
    if (DateGiven(db, 224)) run->ageDay = FieldDay(ScopeField(db, 224));
  }
}
template <bool P, bool Tag>
int AgeingStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  const PartySide& side = Side<P>();
  AgeingSetUp<P>(scope);
  // With Tag the documents go to tag 9 and the party range is passed to the run; without it the
  // order and range stay as they are.
  if (Tag) P ? SelectAPTRN9(db) : SelectARTRN9(db);
  SetDbfFilter(side.documents(db), &AgeingFilter<P>, &scope);
  if (Tag) {
    OrderRange(db, side.partyFrom, side.partyTo, 10);
    // RangeFromScope copies the two bounds into the run, so it has to follow OrderRange, which
    // works on the scope fields.
    RangeFromScope(scope, side.partyFrom, side.partyTo);
  }
  return 0;
}
// Detailed ageing: as the summary's filter (cancelled documents owe nothing
// either); scope 153 'N' switches the item headers off.
template <bool P>
int AgeingDetailStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  AgeingSetUp<P>(scope);
  CCatalogueReport* run = ScopeReportOf(scope);
  if (run != nullptr && FirstChar(ScopeField(db, 153)) == 'N') run->EnableItemHeader(0);
  SetDbfFilter(Side<P>().documents(db), &AgeingFilter<P>, &scope);
  return 0;
}

// Activity report.
template <bool P>
bool ActivityDocumentPasses(CQVData& db) {
  const PartySide& side = Side<P>();
  DATA4* docs = side.documents(db);
  const char kind = FirstChar(FieldAt(docs, 0));
  if (FirstChar(FieldAt(docs, side.status)) == 'C' || kind == '1' || kind == '7') return false;
  // A note settled in cash leaves the balance unchanged and is therefore no activity;
  // RangeBalanceAsOf leaves out the same notes.
  if ((kind == '4' || kind == '5') && FirstChar(FieldAt(docs, side.noteKind)) == '3') return false;
  const std::string date = FieldBytes(FieldAt(docs, 2));
  return date >= FieldBytes(ScopeField(db, 10)) && date <= FieldBytes(ScopeField(db, 11));
}
template <bool P>
int ActivityDocumentFilter(void* data) {
  return ActivityDocumentPasses<P>(ScopeOf(data).ScopeTables()) ? x4keep : x4skipRecord;
}
// " " when the current master prints in the activity report, ":" when not.
template <bool P>
const char* ActivityMark(CCatalogueReport& run, CQVData& db) {
  // Expects the running balance of this very master, so BroughtForward must have been called for
  // it just before. A balance other than zero, or 'Y' in scope field 149, answers at once and
  // spares the walk through the documents.
  const PartySide& side = Side<P>();
  if (ScopeYes(db, 149) || CompareAmounts(run.runningBalance, 0) != 0) return " ";
  DATA4* docs = side.documents(db);
  DATA4* masters = side.masters(db);
  if (docs == nullptr || masters == nullptr) return ":";
  const std::string code = FieldBytes(FieldAt(masters, 0)).substr(0, 10);
  const std::string to = FieldBytes(ScopeField(db, 11));
  // The search below changes the tag and position of the documents, which the report itself is
  // reading.
  TablePlace place(docs);
  d4tagSelect(docs, d4tag(docs, P ? "APTRN8" : "ARTRN8"));
  const char* mark = ":";
  // Party code and first date together form the key, so the seek lands on the master's first
  // document in the date range, or on the next record if none matches exactly. The code must fill
  // its 10 characters, or the date would sit at the wrong place in the key.
  const std::string key = code + FieldBytes(ScopeField(db, 10));
  for (d4seek(docs, key.c_str()); !d4eof(docs); d4skip(docs, 1)) {
    if (FieldBytes(FieldAt(docs, side.party)).substr(0, 10) != code) break;
    // Within one party the records follow by date, so nothing after this one can still be in
    // range.
    if (FieldBytes(FieldAt(docs, 2)) > to) break;
    if (ActivityDocumentPasses<P>(db)) {
      // One passing document is enough to print the master.
      mark = " ";
      break;
    }
  }
  return mark;
}
template <bool P>
int ActivityMasterFilter(void* data) {
  ReportScope& scope = ScopeOf(data);
  CQVData& db = scope.ScopeTables();
  CCatalogueReport* run = ScopeReportOf(scope);
  if (run == nullptr) return x4keep;
  // Has to come first: ActivityMark reads the running balance it sets. A master without a balance
  // record gets 0 and then prints only because of its documents or scope field 149.
  BroughtForward(*run, db, Side<P>(), ScopeInt(db, 173));
  return ActivityMark<P>(*run, db)[0] == ':' ? x4skipRecord : x4keep;
}
template <bool P>
int ActivityStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  const PartySide& side = Side<P>();
  // The document filter and ActivityMark read scope dates 10 and 11, so these are filled from the
  // two period numbers before any filter is installed.
  DatesFromPeriods(db, ScopeInt(db, 173), ScopeInt(db, 174));
  scope.RedisplayScope();
  DATA4* docs = P ? SelectAPTRN8(db) : SelectARTRN8(db);
  SetDbfFilter(docs, &ActivityDocumentFilter<P>, &scope);
  if (!P) SelectARBAL1(db);
  DATA4* masters = P ? SelectAPMAS1(db) : SelectARMAS1(db);
  SetDbfFilter(masters, &ActivityMasterFilter<P>, &scope);
  OrderRange(db, side.partyFrom, side.partyTo, 10);
  RangeFromScope(scope, side.partyFrom, side.partyTo);
  return 0;
}

// Master status: the dates of the scope's period.
inline int StatusStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  const int p = ScopeInt(db, 173);
  // The same period at both ends gives its own first and last day.
  DatesFromPeriods(db, p, p);
  scope.RedisplayScope();
  return 0;
}

// Over the credit limit.
template <bool P>
int OverLimitFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  const PartySide& side = Side<P>();
  DATA4* masters = side.masters(db);
  const double limit = f4double(FieldAt(masters, side.creditLimit));
  const double used = f4double(FieldAt(masters, side.balance)) + f4double(FieldAt(masters, side.pending));
  // Reaching the limit already counts: limit 50000 with balance 45000 and 5000 pending is kept. A
  // limit of zero means none was set, and the master is skipped.
  return limit > 0.005 && CompareAmounts(limit, used) <= 0 ? x4keep : x4skipRecord;
}
template <bool P, bool Details>
int OverLimitStart(ReportScope& scope) {
  if (Details) ApplyPrintDetails(scope);
  SetDbfFilter(Side<P>().masters(scope.ScopeTables()), &OverLimitFilter<P>, &scope);
  return 0;
}

// Purchases or sales by master, half years: period 1 or 7, master range.
template <bool P, int Period>
int HalfYearStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  const PartySide& side = Side<P>();
  // A Period of 0 leaves the period in the scope as it stands.
  if (Period > 0) SetScopeInt(db, 173, Period);
  RangeFromScope(scope, side.partyFrom, side.partyTo);
  return 0;
}

// System checking: the kind's print flag, then the department.
template <bool P>
int CheckFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  const PartySide& side = Side<P>();
  DATA4* docs = side.documents(db);
  // The flag numbers do not follow the kinds: '4' uses 6 and '7' uses 4. They are added to the
  // side's first flag field, so kind '5' is governed by scope field 77 for payables and 87 for
  // receivables. An unknown kind returns before the -1 could be used.
  int flag = -1;
  switch (FirstChar(FieldAt(docs, 0))) {
    case '0': flag = 0; break;
    case '1': flag = 1; break;
    case '3': flag = 3; break;
    case '4': flag = 6; break;
    case '5': flag = 7; break;
    case '7': flag = 4; break;
    case '9': flag = 8; break;
    default: return x4skipRecord;
  }
  if (!ScopeYes(db, side.kindFlags + flag)) return x4skipRecord;
  return DepartmentPasses(db, FieldAt(docs, side.department)) ? x4keep : x4skipRecord;
}
template <bool P>
int CheckStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  const PartySide& side = Side<P>();
  DATA4* docs = side.documents(db);
  SetDbfFilter(docs, &CheckFilter<P>, &scope);
  if (P) {
    // The master's tag is selected before the relation is made, because the relation looks up each
    // document's code through the tag selected at that moment. Without the master table the report
    // runs with no relation.
    if (DATA4* m = SelectAPMAS1(db)) AddDbfRelation(docs, "SUPCOD", m, d4tagSelected(m));
  } else {
    if (DATA4* m = SelectARMAS1(db)) AddDbfRelation(docs, "CUSCOD", m, d4tagSelected(m));
  }
  return 0;
}

}  // namespace partyreports
