// The fixed-asset family: the asset register, the depreciation reports by
// code, group, account, month and purchase date, and the asset check. The
// depreciation of each period is spread into the asset record by the
// ledger; these reports add those fields up.
#include "reports/assetreports.h"

#include <cstring>
#include <string>

#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "qvtable_artrnrm.h"
#include "qvtable_famas.h"
#include "report/reporttable.h"
#include "reports/partycallbacks.h"

using namespace partyreports;

namespace {

// FAMAS positions, counted from 0.
constexpr int kDepartment = 6, kPurchased = 7, kCost = 8, kSalvage = 9, kFirstPeriodDate = 11, kReportFrom = 14,
              kBroughtIn = 17, kFirstDepr = 18, kDatedAmount = 19, kAmountDate = 20, kSold = 21, kPeriod1 = 28;
// Scope positions.
constexpr int kDateFrom = 10, kDateTo = 11, kAccountFrom = 14, kAsOfDate = 38, kAsOfPeriod = 132,
              kPrintAll = 149, kPeriodFrom = 173, kPeriodTo = 174;

// RoundToDecimals changes its argument in place; v is a copy, so the caller's value stays as it
// was.
double Round(double v, int decimals) {
  RoundToDecimals(&v, decimals);
  return v;
}

// Gives the date as eight digits, year first, or an empty string when the field is blank or
// incomplete. Such strings compare in calendar order: "20240131" < "20240201". Callers test for
// empty first, because an empty string sorts before any date.
std::string Date(DATA4* fa, int n) {
  const std::string d = FieldTrimmed(FieldAt(fa, n));
  return d.size() == 8 ? d : std::string();
}


// Periods 1 to 24 lie in consecutive fields from position 28, so period 3 is field 30 and period
// 24 is field 51. A period outside the range counts as 0 instead of reading a neighbouring field.
double Depreciation(DATA4* fa, int p) { return p >= 1 && p <= 24 ? f4double(FieldAt(fa, kPeriod1 + p - 1)) : 0; }

DATA4* Assets(CQVData& db) { return UseFAMAS(db); }

}  // namespace

// What the asset is worth at the start of the period: cost less the depreciation brought in, less
// periods 1 to period - 1. With cost 120000, 20000 brought in and 1000 a period, period 4 gives
// 120000 - 20000 - 3000 = 97000.
double AssetValueBroughtForward(DATA4* fa, int period) {
  const std::string start = PeriodStartDate(period);
  const std::string sold = Date(fa, kSold);
  // Only a sale before the period's first day clears the value; an asset sold on that day is still
  // brought forward.
  if (!sold.empty() && sold < start) return 0;
  double value = f4double(FieldAt(fa, kCost)) - f4double(FieldAt(fa, kBroughtIn));
  for (int p = 1; p < period && p <= 24; ++p) value -= Depreciation(fa, p);
  const std::string dated = Date(fa, kAmountDate);
  // The dated amount is taken off here when it falls before the start, and by
  // AssetDepreciationOfPeriods when it falls on or after it. For the same starting period it is
  // therefore counted once.
  if (!dated.empty() && dated < start) value -= f4double(FieldAt(fa, kDatedAmount));
  return Round(value, 2);
}

// An asset bought on or after the period's first day had no balance to bring forward. One without
// a purchase date is treated as already owned.
double AssetBalanceBroughtForward(DATA4* fa, int period) {
  const std::string purchased = Date(fa, kPurchased);
  if (!purchased.empty() && purchased >= PeriodStartDate(period)) return 0;
  return AssetValueBroughtForward(fa, period);
}

// Adds the periods from and to and those between them: 1000 a period from 4 to 6 gives 3000. The
// dated amount joins when it is not earlier than the start of from.
double AssetDepreciationOfPeriods(DATA4* fa, int from, int to) {
  double sum = 0;
  for (int p = from; p <= to; ++p) sum += Depreciation(fa, p);
  const std::string dated = Date(fa, kAmountDate);
  if (!dated.empty() && dated >= PeriodStartDate(from)) sum += f4double(FieldAt(fa, kDatedAmount));
  return Round(sum, 2);
}

// Builds on AssetValueBroughtForward and not on the balance, which is 0 for an asset bought within
// the periods and would lose its cost. Both calls take the same from, so the dated amount is
// subtracted once. Continuing the example, 97000 - 3000 = 94000.
double AssetBookValueAtEnd(DATA4* fa, int from, int to) {
  const std::string sold = Date(fa, kSold);
  // A sale on the last day counts as sold, so the asset has no value at the end.
  if (!sold.empty() && sold <= PeriodEndDate(to)) return 0;
  return Round(AssetValueBroughtForward(fa, from) - AssetDepreciationOfPeriods(fa, from, to), 2);
}

// Both results are depreciation, not asset value. broughtForward is the dated amount, whatever its
// date, plus the periods before asOfPeriod; month is that period alone. For period 4 the loop adds
// periods 1 to 3. Both pointers must be valid.
void AssetMonthValues(DATA4* fa, int asOfPeriod, double* broughtForward, double* month) {
  double bf = f4double(FieldAt(fa, kDatedAmount));
  for (int p = 1; p < asOfPeriod && p <= 23; ++p) bf += Depreciation(fa, p);
  *broughtForward = Round(bf, 2);
  *month = Depreciation(fa, asOfPeriod);
}

// Takes the two figures of AssetMonthValues for the same record and period. The order of the tests
// decides: a sale up to asOf gives 0 before anything else is looked at.
double AssetMonthlyBookValue(DATA4* fa, const std::string& asOf, double broughtForward, double month) {
  const double value =
      Round(f4double(FieldAt(fa, kCost)) - f4double(FieldAt(fa, kBroughtIn)) - broughtForward - month, 2);
  const std::string sold = Date(fa, kSold);
  if (!sold.empty() && sold <= asOf) return 0;
  const std::string reportFrom = Date(fa, kReportFrom);
  // An asset whose field 14 date is still ahead returns the plain difference, without the salvage
  // value below.
  if (!reportFrom.empty() && reportFrom > asOf) return value;
  if (value > 0) return value;
  const double salvage = f4double(FieldAt(fa, kSalvage));
  // A fully depreciated asset shows its salvage value. With cost 10000, 4000 brought in, 5500
  // brought forward and 500 for the month the difference is 0, so a salvage value of 1 gives 1.
  return salvage > 0 ? salvage : 0;
}

// Adds field 18 to the period in which the field 11 date falls, provided the dated amount belongs
// to a later period. Returns 1 when it added, 0 when the record is unchanged. It adds to what the
// buffer holds, so it may run only once per record read, and before the sums that should include
// it.
int AssetFirstDepreciationFix(DATA4* fa) {
  const int first = GetPeriodOfDate(Date(fa, kFirstPeriodDate).c_str());
  const std::string dated = Date(fa, kAmountDate);
  // Without a valid first period there is no field to add to, and without a dated amount nothing
  // to compare with.
  if (first < 1 || dated.empty()) return 0;
  const int datedPeriod = GetPeriodOfDate(dated.c_str());
  // A date past the last period is later than any period.
  if (datedPeriod != -1 ? datedPeriod <= first : dated < PeriodStartDate(1)) return 0;
  // First period 3 gives position 28 + 3 - 1 = 30.
  FIELD4* slot = FieldAt(fa, kPeriod1 + first - 1);
  // The buffer is the print's working copy: it is read again from the
  // file at the next record and never written.
  const int changed = d4changed(fa, -1);
  f4assignDouble(slot, Round(f4double(slot) + f4double(FieldAt(fa, kFirstDepr)), 2));
  // f4assignDouble marks the record as changed, and CodeBase writes a changed record when it moves
  // to another. Putting the earlier mark back keeps the sum out of the file.
  d4changed(fa, changed);
  return 1;
}

namespace {

// The family's value callbacks, on the current FAMAS record.
DATA4* Current(CRwtReport* r) { return Assets(Tables(r)); }

const void* BalBF(CRwtReport* r, const char*) {
  return Run(r).Number(AssetBalanceBroughtForward(Current(r), ScopeInt(Tables(r), kPeriodFrom)));
}
// Called for its effect on the record buffer; the empty text is only there because a callback must
// return a value. The template has to evaluate it before the callbacks that add up period fields.
const void* FirstDepr(CRwtReport* r, const char*) {
  AssetFirstDepreciationFix(Current(r));
  return Run(r).Text("");
}
const void* YtdDepr(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  const double v = AssetDepreciationOfPeriods(Current(r), ScopeInt(db, kPeriodFrom), ScopeInt(db, kPeriodTo));
  // assetValues belongs to the running print: slot 0 keeps this sum, slot 1 the book value from
  // BalFwdEnd, slots 2 and 3 the figures of CalPrdDpr.
  Run(r).assetValues[0] = v;
  return Run(r).Number(v);
}
const void* BalFwdEnd(CRwtReport* r, const char*) {
  CQVData& db = Tables(r);
  const double v = AssetBookValueAtEnd(Current(r), ScopeInt(db, kPeriodFrom), ScopeInt(db, kPeriodTo));
  Run(r).assetValues[1] = v;
  return Run(r).Number(v);
}
// Works out both month figures in one pass and leaves them in slots 2 and 3. PrdBF, PrdMonth and
// PrdBalFwd read these slots, so this must run first for each record or they show the previous
// asset's figures.
const void* CalPrdDpr(CRwtReport* r, const char*) {
  double* v = Run(r).assetValues;
  AssetMonthValues(Current(r), ScopeInt(Tables(r), kAsOfPeriod), &v[2], &v[3]);
  return Run(r).Text("");
}
const void* PrdBF(CRwtReport* r, const char*) { return Run(r).Number(Run(r).assetValues[2]); }
const void* PrdMonth(CRwtReport* r, const char*) { return Run(r).Number(Run(r).assetValues[3]); }
const void* PrdBalFwd(CRwtReport* r, const char*) {
  const double* v = Run(r).assetValues;
  const std::string asOf = FieldTrimmed(ScopeField(Tables(r), kAsOfDate));
  return Run(r).Number(AssetMonthlyBookValue(Current(r), asOf, v[2], v[3]));
}
// 1 when the asset was sold from the first day of period 1 up to and including the scope's date
// to, else 0.
const void* SoldYtd(CRwtReport* r, const char*) {
  const std::string sold = Date(Current(r), kSold);
  const std::string to = FieldTrimmed(ScopeField(Tables(r), kDateTo));
  return Run(r).Number(!sold.empty() && sold >= PeriodStartDate(1) && sold <= to ? 1.0 : 0.0);
}
// 0 for an asset not sold, or sold after the date to; 1 for a sale from the start of the as-of
// period up to that date; 2 for a sale before the period. With as-of period 5, a sale in period 3
// gives 2.
const void* SoldPrd(CRwtReport* r, const char*) {
  const std::string sold = Date(Current(r), kSold);
  CQVData& db = Tables(r);
  const std::string to = FieldTrimmed(ScopeField(db, kDateTo));
  double mark = 0;
  if (!sold.empty()) {
    if (sold < PeriodStartDate(ScopeInt(db, kAsOfPeriod)))
      mark = 2;
    else if (sold <= to)
      mark = 1;
  }
  return Run(r).Number(mark);
}
const void* PrintAll(CRwtReport* r, const char*) { return Run(r).Text(FieldTrimmed(ScopeField(Tables(r), kPrintAll))); }

// --- Start functions ---------------------------------------------------------

void Common(ReportScope& scope) {
  UseARTRNRM(scope.ScopeTables());
  ApplyPrintDetails(scope);
}

int DepartmentOnly(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  return DepartmentPasses(db, FieldAt(Assets(db), kDepartment)) ? x4keep : x4skipRecord;
}
// Reads the date to from the scope for each record, so DatesOfPeriods has to set it before the
// first one is tested.
int BoughtByDateTo(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  DATA4* fa = Assets(db);
  if (!DepartmentPasses(db, FieldAt(fa, kDepartment))) return x4skipRecord;
  const std::string purchased = Date(fa, kPurchased);
  // An asset without a purchase date is kept. The conditional operator binds last, so both
  // comparisons together choose the result.
  return purchased.empty() || purchased <= FieldTrimmed(ScopeField(db, kDateTo)) ? x4keep : x4skipRecord;
}

// Turns a period range into the dates the filters and the scope use: the first day of from and the
// last day of to. A period without a date leaves the scope's date as it was.
void DatesOfPeriods(CQVData& db, int from, int to) {
  const std::string start = PeriodStartDate(from), end = PeriodEndDate(to);
  if (!start.empty()) SetScopeDate(db, kDateFrom, start.c_str());
  if (!end.empty()) SetScopeDate(db, kDateTo, end.c_str());
}

int RegisterStart(ReportScope& scope) {
  Common(scope);
  SetDbfFilter(Assets(scope.ScopeTables()), &DepartmentOnly, &scope);
  return 0;
}

// The dates are written before the scope is shown again, so the user sees those of the chosen
// periods.
int ByCodeCore(ReportScope& scope, bool redisplay) {
  CQVData& db = scope.ScopeTables();
  Common(scope);
  DatesOfPeriods(db, ScopeInt(db, kPeriodFrom), ScopeInt(db, kPeriodTo));
  SetDbfFilter(Assets(db), &BoughtByDateTo, &scope);
  if (redisplay) scope.RedisplayScope();
  return 0;
}
int ByCodeStart(ReportScope& scope) { return ByCodeCore(scope, true); }
// Leaves the scope display alone at the start; ByPurchaseFinish refreshes it after the print.
int ByPurchaseStart(ReportScope& scope) { return ByCodeCore(scope, false); }
void ByPurchaseFinish(ReportScope& scope) { scope.RedisplayScope(); }

int ByAccountStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  // An untouched masked account field still holds its separators, which would count as a lower
  // limit. It is emptied before ByCodeCore prepares the print.
  if (FIELD4* from = ScopeField(db, kAccountFrom)) {
    const std::string text = FieldBytes(from);
    // Only the picture's separators: nothing typed.
    if (IsBlankMasked(text.c_str(), Company().accountPicture, static_cast<int>(text.size()))) f4assign(from, "");
  }
  return ByCodeCore(scope, true);
}

// Covers periods 1 to 12 whatever period range the scope holds, and replaces its dates to match.
int MonthlyStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  Common(scope);
  DatesOfPeriods(db, 1, 12);
  SetDbfFilter(Assets(db), &BoughtByDateTo, &scope);
  scope.RedisplayScope();
  return 0;
}

// Leaves out assets bought after the date to. Unless field 149 asks for all, it also leaves out
// those sold before the date from; a sale on that date or later stays, so that SoldYtd and SoldPrd
// can mark it. The department is not tested.
int CheckFilter(void* data) {
  CQVData& db = ScopeOf(data).ScopeTables();
  DATA4* fa = Assets(db);
  const std::string purchased = Date(fa, kPurchased);
  if (!purchased.empty() && purchased > FieldTrimmed(ScopeField(db, kDateTo))) return x4skipRecord;
  if (ScopeYes(db, kPrintAll)) return x4keep;
  const std::string sold = Date(fa, kSold);
  if (sold.empty()) return x4keep;
  return sold < FieldTrimmed(ScopeField(db, kDateFrom)) ? x4skipRecord : x4keep;
}
int CheckStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  Common(scope);
  DatesOfPeriods(db, 1, ScopeInt(db, kAsOfPeriod));
  const std::string to = FieldBytes(ScopeField(db, kDateTo));
  // The as-of date becomes the last day of the as-of period, which PrdBalFwd passes on as its
  // limit for sales. It is copied after DatesOfPeriods has set the date to, and before the scope
  // is shown again.
  SetScopeDate(db, kAsOfDate, to.c_str());
  scope.RedisplayScope();
  SetDbfFilter(Assets(db), &CheckFilter, &scope);
  return 0;
}

}  // namespace

// Ends with the null pair. The names are what templates call, and order within a template matters:
// CalFirstDepr before the sums, cal_prddpr before the n_prddpr_ values.
const RwtCallback kFixedAssetFamily[] = {
    {"nBalBF", &BalBF},
    {"CalFirstDepr", &FirstDepr},
    {"nYTD_depr", &YtdDepr},
    {"n_balfwd", &BalFwdEnd},
    {"cal_prddpr", &CalPrdDpr},
    {"n_prddpr_bf", &PrdBF},
    {"n_prddpr_month", &PrdMonth},
    {"n_prddpr_balfwd", &PrdBalFwd},
    {"n_sold_ytd", &SoldYtd},
    {"n_sold_prd", &SoldPrd},
    {"p_all", &PrintAll},
    {nullptr, nullptr},
};

// fa_pur needs both its registrations: its start does not refresh the scope display, so without
// the finish function the derived dates would not be shown.
void RegisterFixedAssetReports() {
  RegisterReportStartFunction("fa_mas", &RegisterStart);
  RegisterReportStartFunction("fa_fascod", &ByCodeStart);
  RegisterReportStartFunction("fa_accnum", &ByAccountStart);
  RegisterReportStartFunction("fa_dprmon", &MonthlyStart);
  RegisterReportStartFunction("fa_pur", &ByPurchaseStart);
  RegisterReportFinishFunction("fa_pur", &ByPurchaseFinish);
  RegisterReportStartFunction("fa_check", &CheckStart);
}
