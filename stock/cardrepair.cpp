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
  const double q = Num(c->xtrnqty), v = Num(c->xtrnval);
  const double u = q != 0 ? v / q : 0;
  auto running = [&] {
    Set(c->remqty, Num(c->retqty) + q);
    Set(c->remval, Num(c->retval) + v);
    Set(c->remunitpr, ComputeUnitPrice(Num(c->remval), Num(c->remqty)));
  };
  if (!adding) {
    if (code == 1 || code == 3) running();
    return;
  }
  SetFieldText(c->tqucod, unit != nullptr ? unit : "");
  Set(c->tfactor, 1.0);
  if (code == 0 || code == 1 || code == 3) running();
  if (code >= 0 && code <= 8) {
    Set(c->trnval, v);
    Set(c->trnqty, q);
    Set(c->unitpr, u);
    Set(c->xunitpr, u);
  }
  if (code == 2 || code == 9) {
    Set(c->netval, Num(c->postamt));
    Set(c->trnqty, q);
    Set(c->unitpr, q != 0 ? Num(c->postamt) / q : 0);
    if (code == 2) {
      Set(c->remqty, q);
      Set(c->remval, v);
      Set(c->remunitpr, ComputeUnitPrice(v, q));
    }
  }
}
