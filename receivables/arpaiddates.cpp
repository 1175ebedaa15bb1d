/*
 * Works out when a receipt counts as settled and carries that date to the documents it pays. The
 * receipt's date and cheque figures are gathered first, then its cheques are followed into the
 * bank file to find the latest clearing date, and last the documents and the receipt itself are
 * rewritten. The writes share one scope, so a failure leaves no part of them behind. The document
 * table moves during the work, and its earlier place and buffer are kept aside for a form that may
 * be saving.
 */
#include "receivables/arpaiddates.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/writescope.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "stock/stockio.h"
#include "data/tableplace.h"

namespace {

// Null gives all blanks, and a longer text is cut. The result has the field's full width, because
// it is compared whole with field contents.
std::string Key(const char* s, size_t width) {
  std::string out = s != nullptr ? std::string(s, strnlen(s, width)) : std::string();
  out.resize(width, ' ');
  return out;
}

// The receipt's figures the dates come from.
struct ReceiptFacts {
  std::string baseDate;  // document date, or the second date when blank
  // Status R leaves the settlement date blank, whatever the cheques say.
  char status = ' ';
  // Zero or less means that no cheque is involved, and the receipt's own date settles it.
  double cheques = 0;
};

// The settlement date the receipt's cheques give, written into the cheques
// it created that carry another date. Blank while one cheque still waits.
int ChequeSettlementDate(CQVData* db, WriteScope& save, const std::string& receipt, const ReceiptFacts& r,
                         std::string* settled) {
  settled->assign(8, ' ');
  if (r.status == 'R') return 0;
  if (r.cheques <= 0) {
    *settled = r.baseDate;
    return 0;
  }
  DATA4* lines = UseARRCPCQ(*db);
  DATA4* bank = UseBKTRN(*db);
  if (lines == nullptr || bank == nullptr) return -1;
  ARRCPCQ_FLD* l = GetFldARRCPCQ(*db);
  BKTRN_FLD* b = GetFldBKTRN(*db);
  TAG4* lineTag = d4tagSelected(lines);
  TAG4* bankTag = d4tagSelected(bank);
  SelectARRCPCQ1(*db);
  SelectBKTRN3(*db);
  bool waiting = false;
  // Dates are compared as text. Blanks sort below digits, so the first real date replaces them. If
  // no cheque line is found, the result stays blank.
  std::string latest(8, ' ');
  int rc = 0;
  for (int at = d4seekN(lines, receipt.data(), 12); at == 0 && !d4eof(lines); at = d4skip(lines, 1)) {
    if (FieldBytes(l->rcpnum) != receipt) break;
    if (d4deleted(lines)) continue;
    const std::string number = FieldBytes(l->chqnum);
    // A cheque that is not in the bank file cannot be waiting, so it counts as cleared on the
    // receipt's date.
    if (d4seekN(bank, number.data(), 12) != 0) {
      latest = std::max(latest, r.baseDate);
      continue;
    }
    // The date is corrected only on a cheque that carries this receipt's number and whose
    // reference does not begin with a tilde.
    if (FieldBytes(b->getdat) != r.baseDate && FieldBytes(b->refnum)[0] != '~' && FieldBytes(b->rcpnum) == receipt) {
      SetFieldText(b->getdat, r.baseDate);
      if (save.Write(bank, d4recNo(bank)) != 0) rc = -1;
    }
    // A waiting cheque does not end the loop, since the cheques after it may still need their date
    // corrected.
    if (FieldBytes(b->chqstat)[0] == '0')
      waiting = true;
    else
      latest = std::max(latest, FieldBytes(b->trndat));
  }
  d4tagSelect(lines, lineTag);
  d4tagSelect(bank, bankTag);
  if (!waiting) *settled = latest;
  return rc;
}

}  // namespace

int SetInvoicePaidDates(CQVData* db, const char* rcpnum) {
  DATA4* docs = UseARTRN(*db);
  DATA4* items = UseARRCPIT(*db);
  if (docs == nullptr || items == nullptr) return 0;
  ARTRN_FLD* f = GetFldARTRN(*db);
  ARRCPIT_FLD* it = GetFldARRCPIT(*db);
  const std::string receipt = Key(rcpnum, 12);

  TablePlace kept(docs);
  // A form in the middle of its save holds the receipt's newest figures in
  // its buffer; otherwise the stored receipt is read.
  const bool inBuffer = kept.rec() >= 1 && kept.field(f->docnum) == receipt;
  SelectARTRN1(*db);
  if (d4seekN(docs, receipt.data(), 12) != 0) return 0;
  const long receiptRec = d4recNo(docs);
  auto read = [&](FIELD4* field) { return inBuffer ? kept.field(field) : FieldBytes(field); };
  ReceiptFacts r;
  r.baseDate = read(f->docdat);
  if (IsBlank(r.baseDate)) r.baseDate = read(f->duedat);
  r.status = read(f->docstat)[0];
  r.cheques = inBuffer ? std::atof(kept.field(f->chqrcv).c_str()) : f4double(f->chqrcv);

  WriteScope save;
  std::string settled;
  if (ChequeSettlementDate(db, save, receipt, r, &settled) != 0) save.Fail();
  // A cheque may clear before the receipt's date, but the settlement never lies earlier than the
  // receipt. A blank stays blank, or a waiting cheque would seem settled.
  if (!IsBlank(settled)) settled = std::max(settled, r.baseDate);

  // The documents the receipt settles.
  TAG4* itemTag = d4tagSelected(items);
  SelectARRCPIT1(*db);
  std::vector<std::pair<std::string, char>> settledDocs;
  for (int at = d4seekN(items, receipt.data(), 12); at == 0 && !d4eof(items); at = d4skip(items, 1)) {
    if (FieldBytes(it->rcpnum) != receipt) break;
    if (!d4deleted(items)) settledDocs.emplace_back(FieldBytes(it->docnum), FieldBytes(it->rectyp)[0]);
  }
  d4tagSelect(items, itemTag);
  for (const auto& [number, kind] : settledDocs) {
    if (save.failed()) break;
    if (d4seekN(docs, number.data(), 12) != 0) continue;
    const std::string was = FieldBytes(f->cmpldat);
    // A line of kind 0 takes the later of its old date and the receipt's, or a blank if not fully
    // applied. Other kinds are cleared while a cheque waits, and otherwise a fully applied
    // document only moves forward: from the 12th to the 15th, but not back to the 10th.
    const bool full = FieldBytes(f->cmplapp)[0] == 'Y';
    std::string now = was;
    if (kind == '0')
      now = !full ? std::string(8, ' ') : std::max(was, r.baseDate);
    else if (IsBlank(settled))
      now.assign(8, ' ');
    else if (full && was < settled)
      now = settled;
    if (now == was) continue;
    SetFieldText(f->cmpldat, now);
    if (save.Write(docs, d4recNo(docs)) != 0) break;
  }

  // The loop has moved the table to other documents, so the receipt's record is fetched again
  // before its own date is set.
  if (!save.failed() && d4go(docs, receiptRec) == 0 && FieldBytes(f->cmpldat) != settled) {
    SetFieldText(f->cmpldat, settled);
    if (save.Write(docs, receiptRec) != 0) save.Fail();
  }
  if (save.Commit() != 0) return 0;
  // The form's kept buffer gets the date as well, or the form's own save would write the old one
  // back. This waits for the commit, so a failed run leaves the buffer unchanged.
  if (inBuffer) kept.setField(f->cmpldat, settled);
  return 1;
}
