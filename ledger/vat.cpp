/*
 * Keeps the VAT register in step with the document being saved. Each writer takes the current
 * document record, builds the posting description where it has one, decides whether the document
 * still has VAT to report, and hands a fill function to Maintain, which looks up the entry by side
 * and number and rewrites, deletes or appends it inside one write scope. The fill functions read
 * whatever records are current in the document and master tables, so the caller must have
 * positioned those first. The description and the joined names live in file-level strings that
 * later calls overwrite.
 */
#include "ledger/vat.h"

#include <cstring>
#include <map>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "ledger/posting.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_isvat.h"
namespace {

// Held at 200 characters by each branch of Describe, which pads or cuts whatever text it is given.
std::string g_description(200, ' ');
// One string for each table set, shared by the three Join functions: a second join on the same set
// overwrites the text returned by the first, so use or copy it before the next call.
std::map<const CQVData*, std::string> g_joined;

// First day of the date's month, from a date stored as YYYYMMDD: 20240315 gives 20240301.
std::string MonthOf(const std::string& date) { return date.substr(0, 6) + "01"; }

// The description of the document's own posting when it has just run, else
// the message's: a posting of another document earlier leaves nothing here.
void Describe(DATA4* master, int message, const std::string& number) {
  // The three cases are no description wanted, no fresh posting of this document, and a fresh one.
  // The posted flag is cleared after all three, so one posting serves a single call.
  if (message == -1) {
    g_description.assign(200, ' ');
  } else if (!PostedFor(number.c_str())) {
    char text[320];
    GetMessageText(message, text);
    // The message text is evaluated as an expression on the customer or supplier record; when that
    // yields nothing, the text itself is the description.
    const char* value = master != nullptr ? EvalExpression(master, text) : nullptr;
    std::string d = value != nullptr && *value ? value : text;
    d.resize(200, ' ');
    g_description = d;
  } else {
    g_description = PostingDescription();
    g_description.resize(200, ' ');
  }
  ClearPostedFlag();
}

// The amount a document's VAT is charged on: with VAT included (type 1) the
// net value of a type 9 document, else the net amount less the VAT; without,
// the total.
double DocumentVatBase(DATA4* t) {
  // With VAT included, a net amount of 107 holding 7 of VAT gives a base of 100. A type 9 document
  // takes NETVAL as it stands, so that case has to be tested before the subtraction.
  const bool included = RecordFieldBytes(d4field(t, "FLGVAT")) == "1";
  double base;
  if (included && RecordFieldBytes(d4field(t, "RECTYP")) == "9")
    base = RecordFieldDouble(d4field(t, "NETVAL"));
  else if (included)
    base = RecordFieldDouble(d4field(t, "NETAMT")) - RecordFieldDouble(d4field(t, "VATAMT"));
  else
    base = RecordFieldDouble(d4field(t, "TOTAL"));
  RoundAmount(&base);
  return base;
}

// The customer or supplier named by a tax-invoice code, else the current
// one: tax id, name and title into the entry.
void FillParty(DATA4* v, DATA4* master, const std::string& code, const char* nameField, const char* taxField) {
  // A blank code skips the lookup and takes the master record that is already current.
  if (!IsBlank(code) && master != nullptr) {
    // The seek moves the master table, so its record and selected tag are remembered here and put
    // back before returning; the rest of the save still finds the document's own party current.
    const long back = d4recNo(master);
    TAG4* tag = d4tagSelected(master);
    d4tagSelect(master, d4tagDefault(master));
    const bool found = d4seekN(master, code.c_str(), static_cast<int>(code.size())) == 0 && !d4eof(master);
    if (found) {
      SetFieldText(d4field(v, "TAXID"), RecordFieldBytes(d4field(master, taxField)));
      SetFieldText(d4field(v, "DESCRP"), RecordFieldBytes(d4field(master, nameField)));
      SetFieldText(d4field(v, "PRENAM"), RecordFieldBytes(d4field(master, "PRENAM")));
    } else {
      // A code that matches no master record shows up in the register as asterisks instead of
      // under another party's name.
      SetFieldText(d4field(v, "TAXID"), std::string(15, '*'));
      SetFieldText(d4field(v, "DESCRP"), std::string(60, '*'));
    }
    d4tagSelect(master, tag);
    // Below 1 there was no current record to go back to.
    if (back >= 1) d4go(master, back);
    return;
  }
  SetFieldText(d4field(v, "TAXID"), RecordFieldBytes(d4field(master, taxField)));
  SetFieldText(d4field(v, "DESCRP"), RecordFieldBytes(d4field(master, nameField)));
  SetFieldText(d4field(v, "PRENAM"), RecordFieldBytes(d4field(master, "PRENAM")));
}

// Seeks side + number; the entry's record or 0.
long FindEntry(DATA4* v, char side, const std::string& number) {
  // One side character and the 12-character number make the 13 bytes compared below, so number
  // must come at full field width, padding included.
  std::string key = std::string(1, side) + number;
  if (d4seekN(v, key.c_str(), 13) != 0 || d4eof(v)) return 0;
  return d4recNo(v);
}

// Rewrites, removes or adds the entry of one document. keep: the document
// has VAT to report; fill fills the buffer.
int Maintain(CQVData* db, char side, const std::string& number, bool keep, void (*fill)(CQVData*)) {
  // Selects the register in the order FindEntry seeks on, side then document number.
  DATA4* v = SelectISVAT1(*db);
  if (v == nullptr) return 0;
  WriteScope save;
  const long rec = FindEntry(v, side, number);
  if (rec != 0) {
    // A refused lock marks the scope as failed before closing it, and the 0 tells the caller that
    // the entry was not written.
    if (LockRecord(v, 0) != 0) {
      save.Fail();
      save.Commit();
      return 0;
    }
    // The found record's buffer is refilled without being blanked, so fields the fill functions
    // don't set, such as the running number VATSEQ, survive a rewrite.
    if (keep) {
      fill(db);
      save.Write(v, rec);
    } else {
      save.Delete(v);
    }
  } else if (keep) {
    // A new entry starts from a blank buffer; otherwise fields that fill leaves alone would carry
    // over from the record last read.
    d4blank(v);
    fill(db);
    save.Append(v);
  }
  return save.Commit() == 0 ? 1 : 0;
}

// Seeks afresh after each deletion and stops when no entry of the key is found or a deletion
// fails, so an entry split into several is removed whole.
int DeleteEntries(CQVData* db, char side, const char* number) {
  DATA4* v = SelectISVAT1(*db);
  if (v == nullptr) return 0;
  WriteScope save;
  // Reads exactly 12 bytes whatever they hold, so number must point to at least that many.
  const std::string n(number, 12);
  for (long rec; (rec = FindEntry(v, side, n)) != 0;)
    if (save.Delete(v) != 0) break;
  return save.Commit() == 0 ? 1 : 0;
}

}  // namespace

// Both dates and the month come from one date, the tax date or, when blank, the document date.
// WriteSalesVat keeps no entry without a tax date, so the fallback matters only to direct callers.
void FillSalesVatRecord(CQVData* db) {
  DATA4* v = UseISVAT(*db);
  DATA4* t = UseARTRN(*db);
  DATA4* m = UseARMAS(*db);
  if (v == nullptr || t == nullptr) return;
  ISVAT_FLD* vf = GetFldISVAT(*db);
  ARTRN_FLD* tf = GetFldARTRN(*db);
  const std::string taxDate = RecordFieldBytes(tf->vatdat);
  const std::string date = IsBlank(taxDate) ? RecordFieldBytes(tf->docdat) : taxDate;
  SetFieldText(vf->vattyp, "S");
  SetFieldText(vf->docdat, date);
  SetFieldText(vf->vatdat, date);
  SetFieldText(vf->vatprd, MonthOf(date));
  SetFieldText(vf->rectyp, RecordFieldBytes(tf->rectyp));
  // Sales entries filled here are never marked late, unlike purchase and bank entries, which copy
  // the document's mark.
  SetFieldText(vf->vatlate, " ");
  SetFieldText(vf->docnum, RecordFieldBytes(tf->docnum));
  // For a sale the document number serves as the tax-invoice number too.
  SetFieldText(vf->refnum, RecordFieldBytes(tf->docnum));
  SetFieldText(vf->depcod, RecordFieldBytes(tf->depcod));
  double base = DocumentVatBase(t);
  f4assignDouble(vf->amt01, base);
  f4assignDouble(vf->vat01, RecordFieldDouble(tf->vatamt));
  f4assignDouble(vf->amt02, 0);
  f4assignDouble(vf->vat02, 0);
  f4assignDouble(vf->deduct, 0);
  SetFieldText(vf->selfadd, "N");
  SetFieldText(vf->selfedit, "N");
  SetFieldText(vf->docstat, RecordFieldBytes(tf->docstat));
  FillParty(v, m, TrimmedRight(RecordFieldBytes(tf->billto)), "CUSNAM", "TAXID");
  f4assignDouble(vf->orgnum, RecordFieldDouble(tf->orgnum));
}

void FillPurchaseVatRecord(CQVData* db) {
  DATA4* v = UseISVAT(*db);
  DATA4* t = UseAPTRN(*db);
  DATA4* m = UseAPMAS(*db);
  if (v == nullptr || t == nullptr) return;
  ISVAT_FLD* vf = GetFldISVAT(*db);
  APTRN_FLD* tf = GetFldAPTRN(*db);
  const std::string docDate = RecordFieldBytes(tf->docdat);
  const std::string taxDate = RecordFieldBytes(tf->vatdat);
  const std::string month = RecordFieldBytes(tf->vatprd);
  SetFieldText(vf->vattyp, "P");
  SetFieldText(vf->docdat, docDate);
  SetFieldText(vf->vatdat, IsBlank(taxDate) ? docDate : taxDate);
  // The month entered on the document wins over its dates: month 20240401 with tax date 20240328
  // is reported in April. Without it the tax date decides, then the document date.
  SetFieldText(vf->vatprd, MonthOf(!IsBlank(month) ? month : !IsBlank(taxDate) ? taxDate : docDate));
  SetFieldText(vf->rectyp, RecordFieldBytes(tf->rectyp));
  SetFieldText(vf->vatlate, RecordFieldBytes(tf->vatlate));
  SetFieldText(vf->docnum, RecordFieldBytes(tf->docnum));
  SetFieldText(vf->refnum, RecordFieldBytes(tf->refnum));
  SetFieldText(vf->depcod, RecordFieldBytes(tf->depcod));
  double base = DocumentVatBase(t);
  double vat = RecordFieldDouble(tf->vatamt);
  double baseOut = 0, vatOut = 0;
  // A prorated document is split by the percentage PVAT_NRF: base 1000 and VAT 70 at 40 percent
  // put 400 and 28 into the second pair of amounts and leave 600 and 42 in the first.
  if (RecordFieldBytes(tf->pvatprorat) == "Y") {
    const double pct = RecordFieldDouble(tf->pvat_nrf);
    baseOut = base * pct * 0.01;
    vatOut = vat * pct * 0.01;
    RoundAmount(&baseOut);
    RoundAmount(&vatOut);
    // The first pair is the remainder after the rounded second pair, not a rounded share of its
    // own, so the two pairs still add up to the document's amounts.
    base -= baseOut;
    vat -= vatOut;
    RoundAmount(&base);
    RoundAmount(&vat);
  }
  f4assignDouble(vf->amt01, base);
  f4assignDouble(vf->vat01, vat);
  f4assignDouble(vf->amt02, baseOut);
  f4assignDouble(vf->vat02, vatOut);
  f4assignDouble(vf->deduct, 0);
  SetFieldText(vf->selfadd, "N");
  SetFieldText(vf->selfedit, "N");
  SetFieldText(vf->docstat, RecordFieldBytes(tf->docstat));
  FillParty(v, m, TrimmedRight(RecordFieldBytes(tf->billbe)), "SUPNAM", "TAXID");
  f4assignDouble(vf->orgnum, RecordFieldDouble(tf->orgnum));
}

void FillBankVatRecord(CQVData* db) {
  DATA4* v = UseISVAT(*db);
  // Taken straight from the table set, so the bank table must already be open.
  DATA4* t = db->BKTRN_data;
  if (v == nullptr || t == nullptr) return;
  ISVAT_FLD* vf = GetFldISVAT(*db);
  BKTRN_FLD* tf = GetFldBKTRN(*db);
  const std::string taxDate = RecordFieldBytes(tf->vatdat);
  const std::string month = RecordFieldBytes(tf->vatprd);
  SetFieldText(vf->vattyp, "P");
  SetFieldText(vf->docdat, RecordFieldBytes(tf->trndat));
  SetFieldText(vf->vatdat, taxDate);
  // There is no fallback to the transaction date here: month or tax date has to be filled.
  SetFieldText(vf->vatprd, MonthOf(!IsBlank(month) ? month : taxDate));
  SetFieldText(vf->rectyp, "4");
  SetFieldText(vf->vatlate, RecordFieldBytes(tf->vatlate));
  SetFieldText(vf->docnum, RecordFieldBytes(tf->chqnum));
  // Only a BQ transaction passes on its department; others get four blanks.
  SetFieldText(vf->depcod, RecordFieldBytes(tf->bktrntyp) == "BQ" ? RecordFieldBytes(tf->depcod) : "    ");
  SetFieldText(vf->refnum, RecordFieldBytes(tf->refnum));
  // Name and tax number come from the transaction itself, as no customer or supplier record is
  // consulted.
  SetFieldText(vf->descrp, RecordFieldBytes(tf->name));
  f4assignDouble(vf->amt01, RecordFieldDouble(tf->charge));
  f4assignDouble(vf->vat01, RecordFieldDouble(tf->vatamt));
  f4assignDouble(vf->amt02, 0);
  f4assignDouble(vf->vat02, 0);
  f4assignDouble(vf->deduct, 0);
  SetFieldText(vf->selfadd, "N");
  SetFieldText(vf->selfedit, "N");
  SetFieldText(vf->docstat, "N");
  SetFieldText(vf->taxid, RecordFieldBytes(tf->taxid));
  f4assignDouble(vf->orgnum, RecordFieldDouble(tf->orgnum));
}

int WriteSalesVat(CQVData* db, int message) {
  DATA4* t = UseARTRN(*db);
  if (SelectISVAT1(*db) == nullptr || t == nullptr) return 0;
  ARTRN_FLD* tf = GetFldARTRN(*db);
  Describe(UseARMAS(*db), message, RecordFieldBytes(tf->docnum));
  // A document whose VAT flag is 0 or whose tax date is blank keeps no entry; one written by an
  // earlier save is removed.
  const bool keep = RecordFieldBytes(tf->flgvat) != "0" && !IsBlank(RecordFieldBytes(tf->vatdat));
  return Maintain(db, 'S', RecordFieldBytes(tf->docnum), keep, FillSalesVatRecord);
}

// Counts the document's entries before touching any, because Maintain would rewrite just the first
// one found and so spoil a split.
int WritePurchaseVat(CQVData* db, int message, int* warnSwitch) {
  DATA4* t = UseAPTRN(*db);
  DATA4* v = SelectISVAT1(*db);
  if (v == nullptr || t == nullptr) return 0;
  APTRN_FLD* tf = GetFldAPTRN(*db);
  ISVAT_FLD* vf = GetFldISVAT(*db);
  const std::string number = RecordFieldBytes(tf->docnum);
  Describe(UseAPMAS(*db), message, number);
  // An entry split by hand in the register is left as it is.
  int entries = 0;
  double vat = 0;
  const std::string key = "P" + number;
  for (int rc = d4seekN(v, key.c_str(), 13); rc == 0 && !d4eof(v); rc = d4skip(v, 1)) {
    if (RecordFieldBytes(vf->vattyp) + RecordFieldBytes(vf->docnum) != key) break;
    ++entries;
    // Both VAT amounts count, since a prorated entry carries part of its VAT in the second.
    vat += RecordFieldDouble(vf->vat01) + RecordFieldDouble(vf->vat02);
  }
  if (entries > 1) {
    // The user learns once whether the split entries still add up to the document's VAT. Clearing
    // the switch keeps later calls with it silent.
    if (warnSwitch != nullptr && *warnSwitch) {
      if (CompareAmounts(vat, RecordFieldDouble(tf->vatamt)) == 0)
        ShowWarningBox(kMsgSplitVatAgrees);
      else
        ShowErrorBox(kMsgSplitVatDiffers);
      *warnSwitch = 0;
    }
    // Reported as done, so a split entry does not fail the save.
    return 1;
  }
  const bool keep = RecordFieldBytes(tf->flgvat) != "0" && !IsBlank(RecordFieldBytes(tf->vatdat));
  return Maintain(db, 'P', number, keep, FillPurchaseVatRecord);
}

int WriteBankVat(CQVData* db, int mode) {
  DATA4* t = db->BKTRN_data;
  if (SelectISVAT1(*db) == nullptr || t == nullptr) return 0;
  BKTRN_FLD* tf = GetFldBKTRN(*db);
  double vat = RecordFieldDouble(tf->vatamt);
  // Zero or negative VAT removes the entry just as mode 2 does.
  const bool keep = mode != 2 && GetAmountSign(&vat) > 0;
  return Maintain(db, 'P', RecordFieldBytes(tf->chqnum), keep, FillBankVatRecord);
}

int DeleteSalesVat(CQVData* db, const char* number) { return DeleteEntries(db, 'S', number); }
int DeletePurchaseVat(CQVData* db, const char* number) { return DeleteEntries(db, 'P', number); }

const char* JoinCustomerName(CQVData* db) {
  DATA4* m = UseARMAS(*db);
  std::string& s = g_joined[db];
  // The separator is added even when the title is blank, so the text then begins with it.
  s = TrimmedRight(RecordFieldBytes(d4field(m, "PRENAM"))) + "\xA0" +
      TrimmedRight(RecordFieldBytes(d4field(m, "CUSNAM")));
  return s.c_str();
}

const char* JoinSupplierName(CQVData* db) {
  DATA4* m = UseAPMAS(*db);
  std::string& s = g_joined[db];
  s = TrimmedRight(RecordFieldBytes(d4field(m, "PRENAM"))) + "\xA0" +
      TrimmedRight(RecordFieldBytes(d4field(m, "SUPNAM")));
  return s.c_str();
}

const char* JoinSupplierAddress(CQVData* db) {
  DATA4* m = UseAPMAS(*db);
  std::string& s = g_joined[db];
  // Blank address lines keep their separators, so the result always holds three parts.
  s = TrimmedRight(RecordFieldBytes(d4field(m, "ADDR01"))) + "\xA0" +
      TrimmedRight(RecordFieldBytes(d4field(m, "ADDR02"))) + "\xA0" +
      TrimmedRight(RecordFieldBytes(d4field(m, "ADDR03")));
  return s.c_str();
}

// Points into the shared string, so the text changes with the next sales or purchase writer.
const char* VatDescription() { return g_description.c_str(); }
