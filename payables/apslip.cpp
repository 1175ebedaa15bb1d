/*
 * Moves supplier documents on and off a billing slip by rewriting each document's BILREF, then
 * derives the slip's total from whatever documents carry its number. Picking, removing and
 * cancelling start from the current APBIL record and gather their writes in one WriteScope, so
 * they end in a single commit. The total is summed by reading APTRN again, which is why the
 * document writes come before it. Each of the three goes back to the slip by record number before
 * it returns.
 */
#include "payables/apslip.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "qvtable_apbil.h"
#include "qvtable_aptrn.h"
#include "stock/stockio.h"
#include "stock/tradeslip.h"
#include "data/tableplace.h"

namespace {

// Twelve bytes, so writing it replaces the whole old number; CheckSlipSupplier tests just its
// first byte.
const std::string kNoSlip = "~" + std::string(11, ' ');

// The record numbers of the documents on slip (12).
std::vector<long> SlipDocuments(CQVData* db, const std::string& slip) {
  DATA4* docs = UseAPTRN(*db);
  // The record numbers are gathered before any record is handled, because CancelSlip rewrites the
  // very reference this walk is ordered by. A slip without documents gives an empty list.
  std::vector<long> out;
  TablePlace kept(docs);
  d4tagSelect(docs, d4tag(docs, "APTRN4"));
  for (int rc = d4seekN(docs, slip.data(), 12); rc == 0 && !d4eof(docs); rc = d4skip(docs, 1)) {
    if (FieldBytes(GetFldAPTRN(*db)->bilref) != slip) break;
    if (!d4deleted(docs)) out.push_back(d4recNo(docs));
  }
  return out;
}

// The slip's total from its documents, stamped and written through save.
int WriteSlipTotal(CQVData* db, WriteScope& save, long slipRec) {
  DATA4* slips = UseAPBIL(*db);
  d4go(slips, slipRec);
  APBIL_FLD* b = GetFldAPBIL(*db);
  f4assignDouble(b->netamt, SlipTotal(db, FieldBytes(b->bilnum)));
  f4assignN(b->docstat, "N", 1);
  StampApbilUser(db);
  return save.Write(slips, slipRec);
}

}  // namespace

int BillableFilter(void* data) {
  CQVData* db = static_cast<CQVData*>(data);
  return !d4deleted(db->APTRN_data) && IsBillableTradeDocument(TradeSide::Payables, db) ? x4keep : x4skipRecord;
}

double SlipShare(CQVData* db) {
  APTRN_FLD* a = GetFldAPTRN(*db);
  const char kind = f4ptr(a->rectyp)[0];
  const double open = f4double(a->remamt);
  // With '3' open at 100.00 and another kind open at 30.00 the slip comes to 70.00.
  return kind == '3' || kind == '4' ? open : -open;
}

double SlipTotal(CQVData* db, const std::string& slip) {
  DATA4* docs = UseAPTRN(*db);
  double sum = 0;
  TablePlace kept(docs);
  for (long rec : SlipDocuments(db, slip)) {
    d4go(docs, rec);
    sum += SlipShare(db);
  }
  return RoundedAmount(sum);
}

int PickSlipDocuments(CQVData* db, const std::vector<long>& records, std::vector<std::string>* skipped) {
  DATA4* docs = UseAPTRN(*db);
  DATA4* slips = UseAPBIL(*db);
  if (docs == nullptr || slips == nullptr) return 0;
  const long slipRec = d4recNo(slips);
  // The whole record image is kept because d4go alone would bring back the stored row; copying the
  // image over it after a failed save also restores values not yet written.
  const std::vector<char> slipBuffer(d4record(slips), d4record(slips) + d4recWidth(slips));
  const std::string slip = FieldBytes(GetFldAPBIL(*db)->bilnum);
  const std::string supplier = FieldBytes(GetFldAPBIL(*db)->supcod);
  WriteScope save;
  for (long rec : records) {
    if (save.failed()) break;
    // A record that cannot be read is passed over without being named in skipped.
    if (d4go(docs, rec) != 0) continue;
    // Another slip may have taken it since the list was shown: read again
    // under the lock.
    if (LockRecord(docs, 0) != 0) {
      if (skipped != nullptr) skipped->push_back(TrimmedRight(FieldBytes(GetFldAPTRN(*db)->docnum)));
      continue;
    }
    d4go(docs, rec);
    if (d4deleted(docs) || !IsBillableTradeDocument(TradeSide::Payables, db) ||
        FieldBytes(GetFldAPTRN(*db)->supcod) != supplier) {
      if (skipped != nullptr) skipped->push_back(TrimmedRight(FieldBytes(GetFldAPTRN(*db)->docnum)));
      continue;
    }
    f4assignN(GetFldAPTRN(*db)->bilref, slip.data(), 12);
    StampAptrnUser(db);
    if (save.Write(docs, rec) != 0) save.Fail();
  }
  // The total is written even when every document was skipped, so the answer 1 does not mean that
  // all of them went on; the caller must look at skipped.
  if (!save.failed() && WriteSlipTotal(db, save, slipRec) != 0) save.Fail();
  if (save.Commit() != 0) {
    d4go(slips, slipRec);
    std::memcpy(d4record(slips), slipBuffer.data(), slipBuffer.size());
    return 0;
  }
  d4go(slips, slipRec);
  return 1;
}

int RemoveSlipDocument(CQVData* db) {
  DATA4* docs = UseAPTRN(*db);
  DATA4* slips = UseAPBIL(*db);
  if (docs == nullptr || slips == nullptr || d4recNo(docs) < 1) return 0;
  const long rec = d4recNo(docs), slipRec = d4recNo(slips);
  WriteScope save;
  f4assignN(GetFldAPTRN(*db)->bilref, kNoSlip.data(), 12);
  StampAptrnUser(db);
  if (save.Write(docs, rec) != 0) save.Fail();
  // The freed document no longer carries the slip's number, so the new sum leaves it out: 100.00
  // and 50.00 less the second gives 100.00.
  if (!save.failed() && WriteSlipTotal(db, save, slipRec) != 0) save.Fail();
  const int ok = save.Commit() == 0 ? 1 : 0;
  d4go(slips, slipRec);
  return ok;
}

int CancelSlip(CQVData* db, int right) {
  DATA4* docs = UseAPTRN(*db);
  DATA4* slips = UseAPBIL(*db);
  if (docs == nullptr || slips == nullptr) return 0;
  APBIL_FLD* b = GetFldAPBIL(*db);
  const long slipRec = d4recNo(slips);
  const std::vector<char> slipBuffer(d4record(slips), d4record(slips) + d4recWidth(slips));
  const std::string slip = FieldBytes(b->bilnum);
  // Read before the status becomes 'C', as the log entry after the commit depends on what it was.
  const char oldStatus = f4ptr(b->docstat)[0];
  WriteScope save;
  for (long rec : SlipDocuments(db, slip)) {
    d4go(docs, rec);
    // A document held elsewhere keeps the slip as it is: nothing changes.
    if (LockRecord(docs, 0) != 0) {
      save.Fail();
      break;
    }
    d4go(docs, rec);
    f4assignN(GetFldAPTRN(*db)->bilref, kNoSlip.data(), 12);
    StampAptrnUser(db);
    if (save.Write(docs, rec) != 0) {
      save.Fail();
      break;
    }
  }
  // The buffer is changed even after a failure; the image copied back below undoes that.
  d4go(slips, slipRec);
  f4assignN(b->docstat, "C", 1);
  StampApbilAuthUser(db);
  if (!save.failed() && save.Write(slips, slipRec) != 0) save.Fail();
  if (save.Commit() != 0) {
    d4go(slips, slipRec);
    std::memcpy(d4record(slips), slipBuffer.data(), slipBuffer.size());
    return 0;
  }
  d4go(slips, slipRec);
  if (right == 2) LogDocumentCancel(db, slip.c_str(), oldStatus == 'C' ? 2 : 0);
  return 1;
}

int CheckSlipSupplier(CQVData* db, int mode, const std::string& before, const std::string& supplier,
                      bool hasDocuments) {
  if (mode == 2 && supplier == before) return 1;
  DATA4* docs = UseAPTRN(*db);
  bool found = false;
  {
    TablePlace kept(docs);
    d4tagSelect(docs, d4tag(docs, "APTRN12"));
    // Ten bytes of supplier and the "~" make the 11-byte key, so supplier must arrive padded to
    // 10. The walk ends at the first other supplier or billed document.
    const std::string key = supplier + "~";
    for (int rc = d4seekN(docs, key.data(), 11); rc == 0 && !d4eof(docs); rc = d4skip(docs, 1)) {
      if (FieldBytes(GetFldAPTRN(*db)->supcod) != supplier || f4ptr(GetFldAPTRN(*db)->bilref)[0] != '~') break;
      if (!d4deleted(docs) && IsBillableTradeDocument(TradeSide::Payables, db)) {
        found = true;
        break;
      }
    }
  }
  if (found) return 1;
  ShowWarningBox(kMsgSlipNoDocuments);
  if (mode != 2) return 0;
  if (!hasDocuments) {
    ShowWarningBox(kMsgSlipEmptySupplier);
    return 0;
  }
  return AskMessage(kMsgSlipChangeSupplier) ? 1 : 0;
}
