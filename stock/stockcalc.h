// Short forms the stock passes write their arithmetic in: numbers of card,
// item and location fields, the company's roundings and signs, and the
// generated field views of the stock tables.
#pragma once

#include "base/rounding.h"
#include "data/qvdata.h"
#include "engine/xbase.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
namespace stockcalc {

inline double Num(FIELD4* f) { return f4double(f); }
inline void Set(FIELD4* f, double v) { f4assignDouble(f, v); }
// Rounded to the quantity decimals, and to the satang.
inline double Rq(double v) {
  RoundQuantity(&v);
  return v;
}
inline double R2(double v) {
  RoundAmount(&v);
  return v;
}
inline bool QZero(double v) { return QuantitySign(v) == 0; }
inline bool AZero(double v) { return GetAmountSign(&v) == 0; }
inline bool APos(double v) { return GetAmountSign(&v) > 0; }

inline STCRD_FLD* Card(CQVData* db) { return GetFldSTCRD(*db); }
// The card fields of a second handle (clone) on STCRD.
inline STCRD_FLD* Fields(DATA4* d) { return reinterpret_cast<STCRD_FLD*>(d->pFld); }
inline STMAS_FLD* Item(CQVData* db) { return GetFldSTMAS(*db); }
inline STLOC_FLD* Loc(CQVData* db) { return GetFldSTLOC(*db); }

}  // namespace stockcalc
