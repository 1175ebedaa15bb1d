// The fixed-asset family of the catalogue (report ids 6551 to 6556): the
// start functions and the value callbacks, and the figures they print of
// one asset record (FAMAS, current record of fa). Periods are the
// company's 24 accounting periods.
#pragma once

#include <string>

#include "engine/xbase.h"
#include "report/rwtreport.h"

// Book value brought forward to the start of period: cost less what was
// brought in and the depreciation of the periods before, less the dated
// amount when dated before that start; 0 for an asset sold before it.
double AssetValueBroughtForward(DATA4* fa, int period);
// The same, 0 for an asset bought on or after the period's start.
double AssetBalanceBroughtForward(DATA4* fa, int period);
// Depreciation of the periods from..to, with the dated amount when dated
// on or after the start of from.
double AssetDepreciationOfPeriods(DATA4* fa, int from, int to);
// Book value at the end of period to; 0 for an asset sold by then.
double AssetBookValueAtEnd(DATA4* fa, int from, int to);
// For the monthly report: the depreciation brought forward within the year
// before the as-of period, and that period's own.
void AssetMonthValues(DATA4* fa, int asOfPeriod, double* broughtForward, double* month);
// The monthly book value as of asOf (CCYYMMDD): 0 when sold by then; past
// its reporting date a value not above 0 shows the salvage value (or 0).
double AssetMonthlyBookValue(DATA4* fa, const std::string& asOf, double broughtForward, double month);
// Adds the first period's depreciation to the first depreciation period's
// field of the record buffer when the dated amount lies in a later period:
// a value for the print only, never written. 1 when added.
int AssetFirstDepreciationFix(DATA4* fa);

extern const RwtCallback kFixedAssetFamily[];
void RegisterFixedAssetReports();
