// The sale of the dead-save test, in a file of its own: the receivables'
// and the payables' line headers name some messages alike.
#include "data/actlog.h"
#include "data/qvdata.h"
#include "ledger/journal.h"
#include "qvtable_artrn.h"
#include "qvtable_stcrd.h"
#include "receivables/arheader.h"
#include "receivables/arlines.h"

namespace qvtest {

// A credit sale of 3 units of A1 at 150.00 to C001 on date: its header, its
// line and the end of its lines in one save. 0 when it was kept.
int SellThreeAsOneSave(CQVData& db, const char* date) {
  LedgerSave save(&db);
  DATA4* docs = db.ARTRN_data;
  d4blank(docs);
  ARTRN_FLD* h = GetFldARTRN(db);
  f4assign(h->rectyp, "3");
  f4assign(h->docnum, "IV0000001");
  f4assign(h->docdat, date);
  f4assign(h->cuscod, "C001");
  f4assign(h->flgvat, "2");
  f4assignDouble(h->vatrat, 7);
  f4assign(h->srv_vattyp, "-");
  f4assign(h->docstat, "N");
  f4assign(h->bilref, "~");
  StampArtrnUser(&db);
  if (AppendArDocumentHeader(&db, "IV") != 1) return 4;
  ArDocSnapshot image;
  ArPosting p;
  p.db = &db;
  p.kind = kArCreditSale;
  p.image = &image;
  p.vatRate = 7;
  StartArLine(p, "01");
  STCRD_FLD* s = GetFldSTCRD(db);
  f4assign(s->stkcod, "A1");
  f4assign(s->tqucod, "PC");
  f4assignDouble(s->tfactor, 1);
  f4assignDouble(s->trnqty, 3);
  f4assignDouble(s->unitpr, 150);
  f4assignDouble(s->trnval, 450);
  if (AddArSalesLine(p) != 1) return 5;
  if (EndArLines(p) != 1) return 6;
  return save.Commit() == 1 ? 0 : 7;
}

}  // namespace qvtest
