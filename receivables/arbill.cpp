/*
 * Moves ARTRN documents onto and off billing slips, keeps the slip's total and status in step, and
 * writes appointment dates into slips. Membership lives only in the documents' BILREF, so a slip's
 * documents are found by seeking its number there. The routines that change a slip work on the
 * current ARBIL record, so the caller must stand on it first. Changes run inside a WriteScope: the
 * record is locked, assigned and written, and Commit decides the result for the whole set.
 */
#include "receivables/arbill.h"

#include <algorithm>
#include <cstring>
#include <algorithm>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/tableplace.h"
#include "data/writescope.h"
#include "forms/screendef.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "stock/tradeslip.h"
#include "stock/stockio.h"

namespace {

constexpr int kBillWidth = 12;
constexpr char kNoBill = '~';

// The names of skipped records, one message listing them all.
void NameSkipped(int message, const std::vector<std::string>& names) {
  // Callers pass their list without testing it; an empty one shows no message.
  if (names.empty()) return;
  std::string list;
  for (const std::string& n : names) {
    if (!list.empty()) list += ", ";
    list += TrimmedRight(n);
  }
  ShowErrorBox(message, list.c_str());
}

// A document that another user holds is passed over, not waited for.
bool TryLock(DATA4* d, long rec) {
  // Any nonzero result counts as held, so a lock that fails for another reason is skipped in the
  // same way.
  if (d4lock(d, rec) != 0) return false;
  NoteScopeLock(d);
  return true;
}

// The record numbers of the documents that carry the slip's number.
std::vector<long> DocumentsOfBill(CQVData& db, const std::string& bill) {
  // The whole list is read before the caller touches a document, because changing BILREF moves a
  // record within the tag being walked. Deleted records are listed too; SumBillDocuments leaves
  // them out itself.
  std::vector<long> recs;
  DATA4* docs = UseARTRN(db);
  if (docs == nullptr) return recs;
  TablePlace place(docs, TablePlace::kPosition);
  SelectARTRN4(db);
  const std::string key = PadText(bill, kBillWidth);
  for (int rc = d4seek(docs, key.c_str()); rc == 0 && !d4eof(docs); rc = d4skip(docs, 1)) {
    if (FieldBytes(GetFldARTRN(db)->bilref) != key) break;
    recs.push_back(d4recNo(docs));
  }
  return recs;
}

}  // namespace

int BillableDocumentFilter(void* data) {
  return IsBillableTradeDocument(TradeSide::Receivables, static_cast<CQVData*>(data)) ? x4keep : x4skipRecord;
}

bool HasBillableDocument(CQVData& db, const std::string& customer) {
  DATA4* docs = UseARTRN(db);
  if (docs == nullptr) return false;
  TablePlace place(docs, TablePlace::kPosition);
  SelectARTRN11(db);
  // Documents on no slip stand together under their customer: "C001" gives "C001", six blanks and
  // "~". The walk ends at the first record of another customer or with a slip number.
  const std::string key = PadText(customer, 10) + "~";
  for (int rc = d4seek(docs, key.c_str()); rc == 0 && !d4eof(docs); rc = d4skip(docs, 1)) {
    ARTRN_FLD* t = GetFldARTRN(db);
    if (FieldBytes(t->cuscod) != key.substr(0, 10) || f4ptr(t->bilref)[0] != kNoBill) break;
    if (!d4deleted(docs) && IsBillableTradeDocument(TradeSide::Receivables, &db)) return true;
  }
  return false;
}

bool BillHasDocuments(CQVData& db, const std::string& billNumber) {
  return !DocumentsOfBill(db, billNumber).empty();
}

int BillFieldEnterable(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.form->mode == 0) return 1;
  // Rounded first, so a remainder such as 0.004 counts as zero and leaves the field open.
  double total = f4double(GetFldARBIL(*call.form->db)->netamt);
  RoundAmount(&total);
  return total <= 0 ? 1 : 0;
}

int CheckBillCustomerCode(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 0;
  CQVData& db = *call.form->db;
  ARBIL_FLD* b = GetFldARBIL(db);
  std::string code = *call.text;
  // Padded to the field's ten characters, otherwise a typed "C001" would differ from the same code
  // stored with blanks and count as changed.
  code.resize(10, ' ');
  const bool changed = code != FieldBytes(b->cuscod);
  if (call.form->mode == 1 || changed) {
    // Reads the current ARMAS record, so the customer check must already have found the customer.
    const std::string cond = FieldBytes(GetFldARMAS(db)->paycond);
    f4assignN(b->paycond, cond.data(), static_cast<int>(cond.size()));
  }
  if (!changed || HasBillableDocument(db, code)) return 1;
  if (call.form->mode == 2 && BillHasDocuments(db, FieldBytes(b->bilnum)) && ConfirmMessage(kMsgKeepBillCustomer)) return 1;
  ShowWarningBox(kMsgNoBillableDocument);
  return 0;
}

// An invoice of 500 and a receipt-side document of 200 together give 500 - 200 = 300.
double BillShare(char recordType, double openAmount) {
  return recordType == '3' || recordType == '4' ? openAmount : -openAmount;
}

int MakeBill(CQVData* db, const std::vector<long>& records, std::vector<std::string>* skipped) {
  DATA4* docs = UseARTRN(*db);
  DATA4* bills = UseARBIL(*db);
  if (docs == nullptr || bills == nullptr || d4recNo(bills) < 1) return 0;
  ARTRN_FLD* t = GetFldARTRN(*db);
  ARBIL_FLD* b = GetFldARBIL(*db);
  // Record number and slip number are copied now, since the slip is positioned again after the
  // loop.
  const long billRec = d4recNo(bills);
  const std::string number = FieldBytes(b->bilnum);
  std::vector<std::string> held;
  std::vector<std::string> passed;
  WriteScope save;
  // The total continues from the stored one: with 1000 on the slip, a type '3' document of 500 and
  // one of another type with 200 open make 1300. An empty list still stamps and rewrites the slip.
  double total = f4double(b->netamt);
  for (long rec : records) {
    if (d4go(docs, rec) != 0) continue;
    if (!TryLock(docs, rec)) {
      held.push_back(FieldBytes(t->docnum));
      continue;
    }
    // Read again under the lock, so that the test and the open amount below use the record as it
    // stands now.
    d4go(docs, rec);
    // Another user may have billed or cancelled it since the list was read.
    if (!IsBillableTradeDocument(TradeSide::Receivables, db) || d4deleted(docs)) {
      passed.push_back(FieldBytes(t->docnum));
      continue;
    }
    f4assignN(t->bilref, number.data(), kBillWidth);
    if (save.Write(docs, rec) != 0) break;
    total += BillShare(f4ptr(t->rectyp)[0], f4double(t->remamt));
  }
  d4go(bills, billRec);
  RoundAmount(&total);
  f4assignDouble(b->netamt, total);
  StampArbilUser(db);
  save.Write(bills, billRec);
  const bool ok = save.Commit() == 0;
  d4go(bills, billRec);
  // Held documents come first, then those no longer billable; only the held ones are named in the
  // message.
  if (skipped != nullptr) {
    *skipped = held;
    skipped->insert(skipped->end(), passed.begin(), passed.end());
  }
  NameSkipped(kMsgBillDocumentsHeld, held);
  return ok ? 1 : 0;
}

// Starts from zero and ignores the slip's stored total. ARTRN is left on the last document read.
double SumBillDocuments(CQVData& db, const std::string& billNumber) {
  DATA4* docs = UseARTRN(db);
  double sum = 0;
  for (long rec : DocumentsOfBill(db, billNumber)) {
    d4go(docs, rec);
    if (d4deleted(docs)) continue;
    sum += BillShare(f4ptr(GetFldARTRN(db)->rectyp)[0], f4double(GetFldARTRN(db)->remamt));
  }
  return sum;
}

int RecalcBillTotal(CQVData* db) {
  DATA4* bills = UseARBIL(*db);
  if (bills == nullptr || d4recNo(bills) < 1) return 0;
  const long rec = d4recNo(bills);
  ARBIL_FLD* b = GetFldARBIL(*db);
  const double sum = SumBillDocuments(*db, FieldBytes(b->bilnum));
  d4go(bills, rec);
  // Replaces the total instead of adding to it, so a slip without documents gets 0.
  f4assignDouble(b->netamt, sum);
  f4assign(b->docstat, "N");
  WriteScope save;
  save.Write(bills, rec);
  return save.Commit() == 0 ? 1 : 0;
}

// The slip's total is not touched here; RecalcBillTotal works it out from the documents that
// remain.
int TakeDocumentOffBill(CQVData* db) {
  DATA4* docs = UseARTRN(*db);
  DATA4* bills = UseARBIL(*db);
  if (docs == nullptr || bills == nullptr || d4recNo(docs) < 1 || d4eof(docs)) return 0;
  const long rec = d4recNo(docs);
  const long billRec = d4recNo(bills);
  WriteScope save;
  // Locked before the field is assigned, so a refused lock returns with the document unchanged.
  if (LockRecord(docs, 0) != 0) return 0;
  d4go(docs, rec);
  const std::string none = PadText("~", kBillWidth);
  f4assignN(GetFldARTRN(*db)->bilref, none.data(), kBillWidth);
  StampArtrnUser(db);
  save.Write(docs, rec);
  // Without a current slip the document is still freed, and only the slip's stamp is left out.
  if (billRec > 0 && !d4eof(bills)) {
    StampArbilUser(db);
    save.Write(bills, billRec);
  }
  const int rc = save.Commit();
  d4go(docs, rec);
  return rc == 0 ? 1 : 0;
}

int CancelBillDocuments(CQVData* db, std::vector<std::string>* held) {
  DATA4* docs = UseARTRN(*db);
  DATA4* bills = UseARBIL(*db);
  if (docs == nullptr || bills == nullptr || d4recNo(bills) < 1) return 0;
  const long billRec = d4recNo(bills);
  ARTRN_FLD* t = GetFldARTRN(*db);
  const std::string number = FieldBytes(GetFldARBIL(*db)->bilnum);
  const std::string none = PadText("~", kBillWidth);
  std::vector<std::string> left;
  // The documents are listed first and freed after: a held one keeps the
  // slip's number, and seeking the number again would find it for ever.
  const std::vector<long> recs = DocumentsOfBill(*db, number);
  WriteScope save;
  for (long rec : recs) {
    d4go(docs, rec);
    if (!TryLock(docs, rec)) {
      left.push_back(FieldBytes(t->docnum));
      continue;
    }
    d4go(docs, rec);
    // Another user may have moved the document before the lock was gained. It is no longer this
    // slip's, so it is neither freed nor counted as left behind.
    if (FieldBytes(t->bilref) != number) continue;
    f4assignN(t->bilref, none.data(), kBillWidth);
    StampArtrnUser(db);
    if (save.Write(docs, rec) != 0) break;
  }
  d4go(bills, billRec);
  // One held document is enough to keep the old status, while the others are still freed in this
  // save.
  if (left.empty()) {
    f4assign(GetFldARBIL(*db)->docstat, "C");
    StampArbilUser(db);
    save.Write(bills, billRec);
  }
  const bool ok = save.Commit() == 0;
  d4go(bills, billRec);
  if (held != nullptr) *held = left;
  NameSkipped(kMsgBillNotCancelled, left);
  return ok && left.empty() ? 1 : 0;
}

int WriteAppointments(CQVData* db, const std::vector<BillAppointment>& chosen, std::vector<std::string>* held) {
  DATA4* bills = UseARBIL(*db);
  if (bills == nullptr) return -1;
  ARBIL_FLD* b = GetFldARBIL(*db);
  std::vector<std::string> left;
  int written = 0;
  WriteScope save;
  for (const BillAppointment& a : chosen) {
    if (d4go(bills, a.record) != 0) continue;
    if (!TryLock(bills, a.record)) {
      left.push_back(FieldBytes(b->bilnum));
      continue;
    }
    d4go(bills, a.record);
    // An empty date is stored as eight blanks, the value HasBillWithoutAppointment seeks.
    f4assignN(b->appdat, PadText(a.date, 8).data(), 8);
    StampArbilUser(db);
    if (save.Write(bills, a.record) != 0) break;
    // Counts only slips actually written; 0 is therefore a normal result when all were held, and
    // -1 alone means failure.
    ++written;
  }
  const bool ok = save.Commit() == 0;
  if (held != nullptr) *held = left;
  NameSkipped(kMsgBillsHeld, left);
  return ok ? written : -1;
}

bool HasBillWithoutAppointment(CQVData& db) {
  DATA4* bills = UseARBIL(db);
  if (bills == nullptr) return false;
  // Only the selected tag is put back at the end; ARBIL stays on the record where the search
  // stopped.
  TAG4* tag = d4tagSelected(bills);
  SelectARBIL2(db);
  bool found = false;
  for (int rc = d4seek(bills, "        "); rc == 0 && !d4eof(bills); rc = d4skip(bills, 1)) {
    if (!IsBlankText(f4ptr(GetFldARBIL(db)->appdat), 8)) break;
    if (!d4deleted(bills)) {
      found = true;
      break;
    }
  }
  d4tagSelect(bills, tag);
  return found;
}
