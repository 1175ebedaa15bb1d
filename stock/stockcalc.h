// Short forms the stock passes write their arithmetic in: the company's
// quantity rounding and signs, and the card fields of a second handle on
// the card table.
#pragma once

#include "base/rounding.h"
#include "data/qvdata.h"
#include "engine/xbase.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
namespace stockcalc {

// Rounded to the quantity decimals.
inline double Rq(double v) {
  RoundQuantity(&v);
  return v;
}
inline bool QZero(double v) { return QuantitySign(v) == 0; }
inline bool AZero(double v) { return GetAmountSign(&v) == 0; }
inline bool APos(double v) { return GetAmountSign(&v) > 0; }

// The card fields of a second handle (clone) on STCRD.
inline STCRD_FLD* Fields(DATA4* d) { return reinterpret_cast<STCRD_FLD*>(d->pFld); }

}  // namespace stockcalc
