/*
 * Derives the entered and running figures of the current STCRD line from its stock quantity and
 * value, in the record buffer, leaving the write to the caller.
 */
#include "stock/cardrepair.h"

#include "base/rounding.h"
#include "data/qvdata.h"
#include "qvtable_stcrd.h"
#include "stock/stockcalc.h"
#include "stock/stockio.h"

using namespace stockcalc;

int CardMovementCode(CQVData* db) { return f4ptr(GetFldSTCRD(*db)->posopr)[0] - '0'; }

void SetCardLineFigures(CQVData* db, bool adding, const char* unit) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  const int code = CardMovementCode(db);
  const double q = f4double(c->xtrnqty), v = f4double(c->xtrnval);
  const double u = q != 0 ? v / q : 0;
  auto running = [&] {
    // The running figures add the line to RETQTY and RETVAL: 10 worth 100 on top of 5 worth 60
    // gives 15 worth 160.
    f4assignDouble(c->remqty, f4double(c->retqty) + q);
    f4assignDouble(c->remval, f4double(c->retval) + v);
    f4assignDouble(c->remunitpr, ComputeUnitPrice(f4double(c->remval), f4double(c->remqty)));
  };
  if (!adding) {
    if (code == 1 || code == 3) running();
    return;
  }
  SetFieldText(c->tqucod, unit != nullptr ? unit : "");
  f4assignDouble(c->tfactor, 1.0);
  if (code == 0 || code == 1 || code == 3) running();
  if (code >= 0 && code <= 8) {
    f4assignDouble(c->trnval, v);
    f4assignDouble(c->trnqty, q);
    f4assignDouble(c->unitpr, u);
    f4assignDouble(c->xunitpr, u);
  }
  if (code == 2 || code == 9) {
    f4assignDouble(c->netval, f4double(c->postamt));
    f4assignDouble(c->trnqty, q);
    // Code 2 has been through the block above as well, so this must come after it: UNITPR becomes
    // the posted amount per unit while XUNITPR keeps the cost.
    f4assignDouble(c->unitpr, q != 0 ? f4double(c->postamt) / q : 0);
    if (code == 2) {
      f4assignDouble(c->remqty, q);
      f4assignDouble(c->remval, v);
      f4assignDouble(c->remunitpr, ComputeUnitPrice(v, q));
    }
  }
}
