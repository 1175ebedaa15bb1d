/*
 * Computes balances, ageing buckets and slip remainders for payables and receivables with one set
 * of routines, each given a PartySide that says which tables, field positions and scope fields to
 * use. Results collect in the report's run object: thresholds and the ageing day must be in place
 * before documents are aged, AgeMaster fills one master's buckets, and MasterTotal then books them
 * into the grand totals. BroughtForward leaves the running balance in the run and the balance
 * table on the master's record, which PeriodAmount relies on. The as-of-date filter looks payments
 * up through a second handle on the documents, so OpenBalanceClones has to run before it.
 */
#include "reports/partyside.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/rounding.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "engine/date4.h"
#include "qvtable_apbal.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "reports/catreport.h"
#include "data/tableplace.h"

namespace {

constexpr int kLibMsgNoSecondHandle = 5016;

DATA4* BalancesByCode(CQVData& db) { return SelectAPBAL1(db); }
DATA4* ArBalancesByCode(CQVData& db) { return SelectARBAL1(db); }
DATA4* ApLinesByDocument(CQVData& db) { return SelectAPRCPIT2(db); }
DATA4* ArLinesByDocument(CQVData& db) { return SelectARRCPIT2(db); }
DATA4* ApByDate(CQVData& db) { return SelectAPTRN5(db); }
DATA4* ArByDate(CQVData& db) { return SelectARTRN5(db); }

// The values are positional and nearly all plain ints, so a swapped pair still compiles; keep them
// in the member order of PartySide. The five without a label are the ageing limits: 161 and 162
// not due, 164 to 166 overdue.
const PartySide kPayables{true, &UseAPTRN, &UseAPMAS, &BalancesByCode, &ApLinesByDocument, &UseAPBIL, &ApByDate,
                          &CQVData::APTRNX_data, "APTRNX",
                          /*noteKind*/ 9, /*department*/ 10, /*party*/ 12, /*dueDate*/ 16, /*slipNumber*/ 17,
                          /*net*/ 30, /*paid*/ 32, /*remaining*/ 33, /*flag*/ 34, /*status*/ 36, /*tax*/ 40,
                          /*returned*/ 41, /*balance*/ 18, /*pending*/ 19, /*creditLimit*/ 20, /*slipParty*/ 2,
                          /*slipStatus*/ 8, /*partyFrom*/ 4, /*partyTo*/ 5, 161, 162, 164, 165, 166,
                          /*kindFlags*/ 70, /*broughtColumn*/ 5, /*carriedColumn*/ 8, /*errorSlot*/ 1};

// A tax position of -1 means this side has no such field: BalanceAsOfFilter tests for it and takes
// the tax as 0 instead of reading a field.
const PartySide kReceivables{false, &UseARTRN, &UseARMAS, &ArBalancesByCode, &ArLinesByDocument, &UseARBIL,
                             &ArByDate, &CQVData::ARTRNX_data, "ARTRNX",
                             /*noteKind*/ 5, /*department*/ 6, /*party*/ 9, /*dueDate*/ 14, /*slipNumber*/ 15,
                             /*net*/ 27, /*paid*/ 29, /*remaining*/ 30, /*flag*/ 32, /*status*/ 34, /*tax*/ -1,
                             /*returned*/ 42, /*balance*/ 25, /*pending*/ 26, /*creditLimit*/ 27, /*slipParty*/ 2,
                             /*slipStatus*/ 9, /*partyFrom*/ 2, /*partyTo*/ 3, 154, 155, 157, 158, 159,
                             /*kindFlags*/ 80, /*broughtColumn*/ 1, /*carriedColumn*/ 4, /*errorSlot*/ 0};

bool IsZero(double v) { return GetAmountSign(&v) == 0; }

// Rounds to the nearest whole number, so a value held as 29.9999 gives 30 where a plain cast would
// give 29.
int ScopeInt(CQVData& db, int n) { return static_cast<int>(std::lround(f4double(ScopeField(db, n)))); }

}  // namespace

const PartySide& PayablesSide() { return kPayables; }
const PartySide& ReceivablesSide() { return kReceivables; }

// The not-due limits are stored negated and in reverse, which makes thresholds 0 to 5 rise as long
// as the limits do. With 30 and 60 not due and 30, 60, 90 overdue they become -61, -31, 0, 30, 60,
// 90.
void SetAgeingThresholds(CCatalogueReport& run, int n1, int n2, int o1, int o2, int o3) {
  run.thresholds[0] = -(n2 + 1);
  run.thresholds[1] = -(n1 + 1);
  run.thresholds[2] = 0;
  run.thresholds[3] = o1;
  run.thresholds[4] = o2;
  run.thresholds[5] = o3;
  run.thresholds[6] = 0;
}

void SetAgeingThresholdsFromScope(CCatalogueReport& run, CQVData& db, const PartySide& side) {
  SetAgeingThresholds(run, ScopeInt(db, side.notDue1), ScopeInt(db, side.notDue2), ScopeInt(db, side.overdue1),
                      ScopeInt(db, side.overdue2), ScopeInt(db, side.overdue3));
}

// With thresholds -61, -31, 0, 30, 60, 90, a document due in 45 days has age -45: -61 is too
// small, -31 is not, so it goes to bucket 1. Age 0 falls in bucket 2, age 31 in bucket 4 and age
// 91 in bucket 6. A limit of 9999 takes everything that reaches it, even kUnknownAge, which is
// larger.
int BucketOfAge(const int thresholds[7], double age) {
  for (int i = 0; i < 6; ++i)
    if (thresholds[i] >= age || thresholds[i] == 9999) return i;
  return 6;
}

void AgeDocument(CCatalogueReport& run, CQVData& db, const PartySide& side, double* bucketTotals) {
  DATA4* docs = side.documents(db);
  if (docs == nullptr) return;
  const long due = FieldDay(FieldAt(docs, side.dueDate));
  // The age is positive once the due date has passed and negative before it. A document without a
  // due date gets kUnknownAge and so lands in the last bucket, unless a threshold of 9999 catches
  // it first.
  run.documentAge = due > 0 ? static_cast<double>(run.ageDay - due) : kUnknownAge;
  for (double& b : run.documentBuckets) b = 0;
  const int bucket = BucketOfAge(run.thresholds, run.documentAge);
  double amount = f4double(FieldAt(docs, side.remaining));
  // Kind '5' lowers what is owed, so its remaining amount enters the bucket with its sign turned.
  if (FirstChar(FieldAt(docs, 0)) == '5') amount = -amount;
  run.documentBuckets[bucket] = amount;
  bucketTotals[bucket] += amount;
}

void AgeMaster(CCatalogueReport& run, CQVData& db, const PartySide& side, double* bucketTotals) {
  // Cleared before the table checks, so the caller can total the buckets even when a table could
  // not be had.
  for (int i = 0; i < 7; ++i) bucketTotals[i] = 0;
  DATA4* masters = side.masters(db);
  DATA4* docs = side.documents(db);
  if (masters == nullptr || docs == nullptr) return;
  const std::string code = FieldBytes(FieldAt(masters, 0));
  // The documents must already be on a tag ordered by party, because the walk ends at the first
  // record of another one. The result of the seek is not needed: if the master has no documents,
  // the party test below ends the loop at once.
  int rc = SeekDbf(docs, code.c_str());
  (void)rc;
  for (; !d4eof(docs); SkipDbf(docs, 1)) {
    if (FieldBytes(FieldAt(docs, side.party)) != code) break;
    const char kind = FirstChar(FieldAt(docs, 0));
    if (kind == '3' || kind == '4' || kind == '5' || kind == '9') AgeDocument(run, db, side, bucketTotals);
  }
}

double MasterTotal(CCatalogueReport& run, CQVData& db, const PartySide& side, const double* bucketTotals) {
  double sum = 0;
  bool firstMet = false;
  for (int i = 0; i < 7; ++i) {
    // Call this once per master and after its buckets are filled, since every call adds them to
    // the grand totals again.
    run.grandTotals[i] += bucketTotals[i];
    sum += bucketTotals[i];
    if (!firstMet && !IsZero(bucketTotals[i])) {
      firstMet = true;
      sum += 0.00000000001;
    }
  }
  DATA4* masters = side.masters(db);
  const double stored = f4double(FieldAt(masters, side.balance));
  if (CompareAmounts(sum, stored) != 0)
    run.mismatch = FieldDay(ScopeField(db, 224)) != 0 ? "???" : "***";
  else
    run.mismatch = "";
  return sum;
}

namespace {

// Field 0 is the code and field 1 the opening amount; after them each group has 24 consecutive
// periods. Group 1, period 3 is field 1 + 24 + 3 = 28. Periods outside 1 to 24 give 0, because
// they would read a neighbouring group.
double GroupAmount(DATA4* balances, int group, int period) {
  if (balances == nullptr || period < 1 || period > 24 || d4eof(balances)) return 0;
  return f4double(FieldAt(balances, 1 + group * 24 + period));
}

}  // namespace

// Does no seek of its own: call BroughtForward for the same master first. The code comparison
// turns a balance record left over from another master into 0.
double PeriodAmount(CQVData& db, const PartySide& side, int group, int period) {
  DATA4* balances = side.balances(db);
  DATA4* masters = side.masters(db);
  if (balances == nullptr || masters == nullptr) return 0;
  // The record the brought-forward callback stood the table on.
  if (FieldBytes(FieldAt(balances, 0)) != FieldBytes(FieldAt(masters, 0))) return 0;
  return GroupAmount(balances, group, period);
}

double BroughtForward(CCatalogueReport& run, CQVData& db, const PartySide& side, int period) {
  DATA4* masters = side.masters(db);
  DATA4* balances = side.balances(db);
  if (masters == nullptr || balances == nullptr) return kNoBalanceRecord;
  const std::string code = FieldBytes(FieldAt(masters, 0));
  if (d4seek(balances, code.c_str()) != 0) {
    // Nothing to carry: the previous master's balance must not run on.
    run.runningBalance = 0;
    return kNoBalanceRecord;
  }
  // Starts from the opening amount and adds the periods before the requested one, so period 1
  // returns the opening amount alone. Opening 1000, then 200 credit and 50 paid in period 1 and
  // 100 credit in period 2, gives 1250 for period 3.
  double result = f4double(FieldAt(balances, 1));
  for (int i = 1; i < period; ++i) {
    // Group 0, cash, is left out because it is paid at once and never becomes part of the balance.
    result += GroupAmount(balances, 1, i) + GroupAmount(balances, 2, i) - GroupAmount(balances, 3, i) -
              GroupAmount(balances, 4, i);
    // Rounding after every period keeps binary fractions from building up over many periods.
    RoundAmount(&result);
  }
  RoundAmount(&result);
  run.runningBalance = result;
  // The column total grows with every call that finds a balance record, so calling twice for one
  // master counts it twice.
  run.periodTable[0][side.broughtColumn] += result;
  return result;
}

// Works in two steps: the balance records give each master's balance up to the start of the period
// holding the date, then the documents from that start to the day before the date are added. For
// the 15th of a period beginning on the 1st, these are the documents of days 1 to 14.
double RangeBalanceAsOf(CCatalogueReport& run, CQVData& db, const PartySide& side) {
  const std::string dateFrom = FieldBytes(ScopeField(db, 10));
  const int period = GetPeriodOfDate(dateFrom.c_str());
  double total = 0;
  DATA4* masters = side.masters(db);
  if (masters != nullptr) {
    const std::string from = FieldBytes(ScopeField(db, side.partyFrom)).substr(0, 10);
    const std::string to = FieldBytes(ScopeField(db, side.partyTo)).substr(0, 10);
    TablePlace place(masters);
    // The loop stops at the first code above the upper bound, which is right only while the
    // masters are read in code order.
    d4tagSelect(masters, d4tagDefault(masters));
    for (d4seek(masters, from.c_str()); !d4eof(masters); d4skip(masters, 1)) {
      const std::string code = FieldBytes(FieldAt(masters, 0)).substr(0, 10);
      if (code > to) break;
      // BroughtForward takes the code from the master record this loop stands on. It also
      // overwrites the running balance each time, which is why the grand figure is stored there at
      // the very end.
      const double bf = BroughtForward(run, db, side, period);
      // The marker is a large negative number and would ruin the total if it were added.
      if (bf != kNoBalanceRecord) total += bf;
    }
  }
  DATA4* docs = side.documents(db);
  if (docs != nullptr && period >= 1) {
    char start[9] = {}, end[9] = {};
    GetPeriodDates(period, start, end);
    TablePlace place(docs);
    side.documentsByDate(db);
    const std::string from = FieldBytes(ScopeField(db, side.partyFrom)).substr(0, 10);
    const std::string to = FieldBytes(ScopeField(db, side.partyTo)).substr(0, 10);
    for (d4seek(docs, std::string(start, 8).c_str()); !d4eof(docs); d4skip(docs, 1)) {
      if (FieldBytes(FieldAt(docs, 2)) >= dateFrom) break;
      const std::string party = FieldBytes(FieldAt(docs, side.party)).substr(0, 10);
      // The date tag mixes all parties, so one outside the range is passed over and does not end
      // the walk.
      if (party < from || party > to) continue;
      const char kind = FirstChar(FieldAt(docs, 0));
      const bool cashNote = FirstChar(FieldAt(docs, side.noteKind)) == '3';
      const double net = f4double(FieldAt(docs, side.net));
      // Notes settled in cash change no balance. Kind '3' and other '4' notes raise it, other '5'
      // notes and kind '9' lower it; the remaining kinds have no effect.
      if (kind == '3' || (kind == '4' && !cashNote)) total += net;
      else if ((kind == '5' && !cashNote) || kind == '9') total -= net;
    }
  }
  total = RoundedAmount(total);
  run.runningBalance = total;
  return total;
}

namespace {

// The payables twin of the receivables documents' second handle: "APTRNX"
// on the first tag, opened once per table set and kept for the next run.
void OpenPayablesClone(CQVData& db) {
  if (error4code(&db.cb4) != 0) return;
  // A handle from an earlier run is found again by its alias, so the table is not cloned twice.
  if (DATA4* open = code4data(&db.cb4, "APTRNX")) {
    db.APTRNX_data = open;
    return;
  }
  DATA4* base = UseAPTRN(db);
  if (base == nullptr) return;
  DATA4* clone = d4openClone(base);
  if (clone == nullptr) {
    ShowLibErrorBox(kLibMsgNoSecondHandle, "APTRNX");
    return;
  }
  // Field pointers belong to one DATA4, so the clone needs an array of its own; those of the base
  // handle would read the base's record buffer.
  auto** fields = static_cast<FIELD4**>(u4alloc(static_cast<long>(sizeof(FIELD4*)) * (d4numFields(clone) + 1)));
  if (fields == nullptr) {
    d4close(clone);
    return;
  }
  InitFld(clone, fields);
  clone->pFld = fields;
  d4aliasSet(clone, "APTRNX");
  d4tagSelect(clone, d4tag(clone, "APTRN1"));
  db.APTRNX_data = clone;
}

}  // namespace

// The balance filter runs while the documents stand on the record being judged. Payments are
// documents too, and seeking them through the same handle would move that record away.
void OpenBalanceClones(CQVData& db, const PartySide& side) {
  if (side.payables) OpenPayablesClone(db);
  else OpenArClones(&db, false);
  side.paymentLines(db);
}

int BalanceAsOfFilter(ReportScope& scope, const PartySide& side) {
  CQVData& db = scope.ScopeTables();
  CCatalogueReport* run = ScopeReportOf(scope);
  DATA4* docs = side.documents(db);
  if (docs == nullptr) return x4skipRecord;
  const char kind = FirstChar(FieldAt(docs, 0));
  const char status = FirstChar(FieldAt(docs, side.status));
  // Cash purchases and sales are paid on the spot: nothing of them is owed.
  if (status == 'C' || kind == '0' || kind == '1' || kind == '7') return x4skipRecord;
  const std::string asOf = FieldBytes(ScopeField(db, 38));
  const bool hasDate = FieldDay(ScopeField(db, 38)) > 0;
  // Dates are compared as year-month-day text, which sorts like the calendar; a document dated on
  // the as-of day itself still counts.
  if (hasDate && FieldBytes(FieldAt(docs, 2)) > asOf) return x4skipRecord;
  // A note applied to its receiving document (type '1') or settled in cash
  // (type '3') is settled on its own date: what it owes or credits is
  // already in the document it names as paid, or was paid on the spot.
  const char noteType = FirstChar(FieldAt(docs, side.noteKind));
  if ((kind == '4' || kind == '5') && (noteType == '1' || noteType == '3')) return x4skipRecord;
  // Reset for each document, or the mark of a returned payment would carry over to the next one.
  if (run != nullptr) run->paymentError[side.errorSlot] = 0;
  const double net = f4double(FieldAt(docs, side.net));
  const double tax = side.tax >= 0 ? f4double(FieldAt(docs, side.tax)) : 0.0;
  double remaining = net - tax;
  DATA4* lines = side.paymentLines(db);
  DATA4* payments = db.*side.clone;
  if (lines != nullptr && hasDate) {
    const std::string number = FieldBytes(FieldAt(docs, 1));
    d4tagSelect(lines, d4tag(lines, side.payables ? "APRCPIT2" : "ARRCPIT2"));
    // What a brought-forward document (line counter " -1") had paid before
    // the books began, the paid amount no settlement line accounts for,
    // counts as paid on the document's own date.
    FIELD4* lineCounter = d4field(docs, "NXTSEQ");
    if (lineCounter != nullptr && FieldBytes(lineCounter).compare(0, 3, " -1") == 0) {
      // Lines of every date are summed here, unlike in the loop further down. With 500 paid and
      // lines of 300, 200 was paid before the books began; leaving out later lines would wrongly
      // enlarge that part.
      double settled = 0;
      for (int rc = d4seek(lines, number.c_str()); rc == 0 && !d4eof(lines); d4skip(lines, 1)) {
        if (FieldBytes(FieldAt(lines, 1)) != number) break;
        if (!d4deleted(lines)) settled += f4double(FieldAt(lines, 3));
      }
      const double paidBefore = RoundedAmount(f4double(FieldAt(docs, side.paid)) - settled);
      if (paidBefore > 0) remaining -= paidBefore;
    }
    for (int rc = d4seek(lines, number.c_str()); rc == 0 && !d4eof(lines); d4skip(lines, 1)) {
      if (FieldBytes(FieldAt(lines, 1)) != number) break;
      if (payments == nullptr || d4deleted(lines)) continue;
      // Field 0 of a line names the payment and field 1 the document it settles. A line whose
      // payment is not found is not deducted.
      if (d4seek(payments, FieldBytes(FieldAt(lines, 0)).c_str()) != 0) continue;
      if (FieldBytes(FieldAt(payments, 2)) > asOf) continue;
      remaining -= f4double(FieldAt(lines, 3));
      // A returned payment is still deducted from this document and only sets the mark; the
      // returned item is reported by its own kind '9' record below.
      if (FirstChar(FieldAt(payments, side.status)) == 'R' && run != nullptr) run->paymentError[side.errorSlot] = 1.0;
    }
  }
  remaining = RoundedAmount(remaining);
  if (kind != '9') {
    if (IsZero(remaining)) return x4skipRecord;
    f4assignDouble(FieldAt(docs, side.remaining), remaining);
    // The paid amount is derived from the rest so that the printed figures agree: net 1000, tax 30
    // and 400 paid in time leave 570, and 1000 - 30 - 570 gives 400 back.
    f4assignDouble(FieldAt(docs, side.paid), RoundedAmount(net - tax - remaining));
  } else {
    if (status != 'R') return x4skipRecord;
    const double returned = f4double(FieldAt(docs, side.returned));
    // For a returned payment the amounts change places: with 1000 returned and a net of 400, the
    // print shows net 1000, paid 400 and remaining 600. Both inputs were read into locals before
    // any field is overwritten.
    f4assignDouble(FieldAt(docs, side.remaining), RoundedAmount(returned - net));
    f4assignDouble(FieldAt(docs, side.paid), net);
    f4assignDouble(FieldAt(docs, side.net), returned);
    if (run != nullptr) run->paymentError[side.errorSlot] = 1.0;
  }
  // Values for the print only: the stored document keeps its own.
  d4changed(docs, 0);
  return x4keep;
}

// Kinds '3' and '4' add their remaining amount and every other kind subtracts it, so a '3' with
// 1000 and a '5' with 200 leave 800. The walk moves the document table and changes its tag, hence
// the TablePlace.
double SlipRemaining(CQVData& db, const PartySide& side) {
  DATA4* slips = side.slips(db);
  DATA4* docs = side.documents(db);
  if (slips == nullptr || docs == nullptr) return 0;
  const std::string slip = FieldBytes(FieldAt(slips, 0));
  TablePlace place(docs);
  d4tagSelect(docs, d4tag(docs, side.payables ? "APTRN4" : "ARTRN4"));
  double total = 0;
  for (int rc = d4seek(docs, slip.c_str()); rc == 0 && !d4eof(docs); d4skip(docs, 1)) {
    if (FieldBytes(FieldAt(docs, side.slipNumber)) != slip) break;
    const char kind = FirstChar(FieldAt(docs, 0));
    const double rem = f4double(FieldAt(docs, side.remaining));
    total += (kind == '3' || kind == '4') ? rem : -rem;
  }
  return RoundedAmount(total);
}

std::string NotDueLabel(int limit) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%3d", limit);
  return buf;
}

// The ranges match buckets 3 to 5 of BucketOfAge: limits 30, 60, 90 give "  1- 30", " 31- 60" and
// " 61- 90". Any other number gives just the last limit, beyond which bucket 6 begins.
std::string OverdueLabel(int which, const int t[7]) {
  char buf[32];
  switch (which) {
    case 1: std::snprintf(buf, sizeof buf, "  1-%3d", t[3]); break;
    case 2: std::snprintf(buf, sizeof buf, "%3d-%3d", t[3] + 1, t[4]); break;
    case 3: std::snprintf(buf, sizeof buf, "%3d-%3d", t[4] + 1, t[5]); break;
    default: std::snprintf(buf, sizeof buf, "%3d", t[5]); break;
  }
  return buf;
}
