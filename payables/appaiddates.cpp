/*
 * Works out the date on which a payment counts as settled and passes it on to the documents it
 * pays. One walk over the payment's cheque lines finds that date and corrects issue dates in the
 * bank records; a second collects the paid document numbers, and each document is then updated.
 * The APTRN buffer first holds the payment and later the paid documents, so the payment's values
 * are copied out before it moves. The changes share one write scope.
 */
#include "payables/appaiddates.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/writescope.h"
#include "ledger/bank.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_bktrn.h"
#include "stock/stockio.h"
#include "data/tableplace.h"

namespace {

}  // namespace

int SetPurchasePaidDates(CQVData* db, const char* paynum) {
  DATA4* trn = UseAPTRN(*db);
  DATA4* items = UseAPRCPIT(*db);
  DATA4* cheques = UseAPRCPCQ(*db);
  DATA4* bank = UseBKTRN(*db);
  if (trn == nullptr || items == nullptr || cheques == nullptr || bank == nullptr) return -1;
  TablePlace keptTrn(trn), keptItems(items), keptCheques(cheques), keptBank(bank);
  APTRN_FLD* a = GetFldAPTRN(*db);
  APRCPIT_FLD* it = GetFldAPRCPIT(*db);
  APRCPCQ_FLD* cq = GetFldAPRCPCQ(*db);
  BKTRN_FLD* bk = GetFldBKTRN(*db);

  const std::string number = (std::string(paynum) + std::string(12, ' ')).substr(0, 12);
  d4tagSelect(trn, d4tag(trn, "APTRN1"));
  if (d4seekN(trn, number.c_str(), 12) != 0) return -1;
  // Nothing has been written yet, so this leaves without opening a scope.
  if (f4ptr(a->docstat)[0] == 'R') return 0;

  WriteScope save;
  std::string payDate = FieldBytes(a->docdat);
  if (IsBlank(payDate)) payDate = FieldBytes(a->duedat);
  std::string settled = payDate;
  if (f4double(a->chqpay) > 0) {
    d4tagSelect(cheques, d4tag(cheques, "APRCPCQ1"));
    d4tagSelect(bank, d4tag(bank, "BKTRN3"));
    bool waiting = false;
    for (int rc = d4seekN(cheques, number.c_str(), 12); rc == 0 && !d4eof(cheques); rc = d4skip(cheques, 1)) {
      if (FieldBytes(cq->rcpnum) != number) break;
      if (d4seekN(bank, f4ptr(cq->chqnum), 12) != 0) continue;  // counts with the payment's date
      // Only cheques carrying this payment's number get the new issue date; a cheque made
      // elsewhere keeps its own.
      if (FieldBytes(bk->rcpnum) == number && FieldBytes(bk->getdat) != payDate) {
        f4assignN(bk->getdat, payDate.c_str(), 8);
        save.Write(bank, d4recNo(bank));
      }
      if (std::memcmp(f4ptr(bk->chqstat), "05", 2) == 0) {
        waiting = true;
      } else if (FieldBytes(bk->chqdat) > settled) {
        // Dates are year-first text, so comparing text compares days: from "20240110", cheques of
        // "20240105" and "20240125" leave "20240125".
        settled = FieldBytes(bk->chqdat);
      }
    }
    // Eight blanks mean no date, and they outweigh any later cheque found in the walk.
    if (waiting) settled.assign(8, ' ');
  }

  // The paid documents, read on a position of their own so the item walk
  // keeps its place.
  d4tagSelect(items, d4tag(items, "APRCPIT1"));
  std::vector<std::string> paid;
  for (int rc = d4seekN(items, number.c_str(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (FieldBytes(it->rcpnum) != number) break;
    if (!d4deleted(items)) paid.push_back(FieldBytes(it->docnum));
  }
  for (const std::string& doc : paid) {
    if (d4seekN(trn, doc.c_str(), 12) != 0) continue;
    const bool inFull = f4double(a->remamt) == 0;
    const std::string stored = FieldBytes(a->cmpldat);
    const std::string want = SettledDocumentDate(f4ptr(a->rectyp)[0], inFull, stored, settled);
    // Unchanged documents are not written at all.
    if (want == stored) continue;
    f4assignN(a->cmpldat, want.c_str(), 8);
    save.Write(trn, d4recNo(trn));
  }
  return save.Commit();
}
