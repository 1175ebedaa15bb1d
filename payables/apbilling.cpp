/*
 * Checks and fills header cells of a purchase document in the form's APTRN buffer, reading
 * purchase orders, suppliers and running number series for the values. A cell check takes the
 * typed text from the call, seeks the other record and copies values into the document, returning
 * 1 to accept and 0 to refuse; the two display functions write only to the ISFLD record. Billed
 * supplier and branch are changed together through TakeBilledSupplier. Lookups of suppliers and
 * series put their table back where it was, while the order lookup leaves POPR on the order it
 * found.
 */
#include "payables/apbilling.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/runno.h"
#include "data/tableplace.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "payables/suppliers.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_popr.h"
#include "stock/stockio.h"

namespace {

constexpr int kMsgNotOnFile = 2;
constexpr const char* kBilledNotFound = "*** Bill to code not found ***";


// The supplier of code on APMAS1 (the table's place, tag and buffer put
// back when this ends); false when it is not on file.
class KeptSupplier {
 public:
  explicit KeptSupplier(CQVData* db) : d_(UseAPMAS(*db)), kept_(d_, TablePlace::kBuffer) {}
  // On success the supplier is the current APMAS record only while this object lives, so callers
  // read its fields before leaving the scope.
  bool Seek(const std::string& code) {
    if (d_ == nullptr) return false;
    d4tagSelect(d_, d4tag(d_, "APMAS1"));
    return d4seek(d_, PadText(code, 10).c_str()) == 0;
  }

 private:
  // Must stay declared before kept_: members are initialised in declaration order, and kept_ is
  // built from d_.
  DATA4* d_;
  TablePlace kept_;
};

std::string Percent(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

}  // namespace

// Both codes are compared at ten bytes, so trailing blanks make no difference. A document without
// a billed supplier takes the other one unasked; equal codes leave the branch alone too. A blank
// incoming code against a filled one also asks, and a yes then clears the billed supplier.
void TakeBilledSupplier(CQVData* db, const char* billbe, double branch, int question) {
  APTRN_FLD* f = GetFldAPTRN(*db);
  const std::string theirs = PadText(billbe != nullptr ? billbe : "", 10);
  const std::string ours = FieldBytes(f->billbe);
  if (IsBlankString(ours.c_str())) {
    if (IsBlankString(theirs.c_str())) return;
  } else if (theirs == ours || !AskMessage(question)) {
    return;
  }
  f4assignN(f->billbe, theirs.c_str(), 10);
  f4assignDouble(f->orgnum, branch);
}

int TakePurchaseOrderNumber(CallbackCall& call, const char* rememberedOrder) {
  FormScreen* form = call.form;
  if (form == nullptr || form->db == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  APTRN_FLD* f = GetFldAPTRN(db);
  std::string text = PadText(*call.text, 12);
  // The first two bytes are the prefix, so "PO" padded to twelve has ten blanks after it and
  // passes without a lookup or any change to the document.
  if (IsBlankText(text.c_str() + 2, 10) || IsPlaceholderDocNumber(text.c_str())) return 1;
  // The thirteenth byte stays zero, so the twelve copied bytes are a terminated string for
  // NormalizeDocNumber.
  char number[13] = {};
  std::memcpy(number, text.data(), 12);
  NormalizeDocNumber(number);
  text.assign(number, 12);
  *call.text = text;
  // An unchanged number returns before the copying below, so values edited on the document since
  // are not overwritten by the order's defaults.
  if (form->mode == 2 && !IsBlankText(f4ptr(f->nxtseq), 3)) {
    if (text == PadText(rememberedOrder != nullptr ? rememberedOrder : "", 12)) return 1;
    if (!AskMessage(kMsgChangeOrderWithLines)) return 0;
  }
  DATA4* orders = UsePOPR(db);
  if (orders == nullptr) return 0;
  d4tagSelect(orders, d4tag(orders, "POPR1"));
  // After a miss the buffer would not be a reliable answer; blanking it makes the ponum test below
  // see an empty order and refuse the number.
  if (d4seek(orders, text.c_str()) != 0) {
    d4goEof(orders);
    d4blank(orders);
  }
  if (call.desc != nullptr && call.desc->validArgs.size() >= 3 && !ValidateCode(call)) return 0;
  POPR_FLD* o = GetFldPOPR(db);
  if (IsBlankField(o->ponum)) {
    ShowErrorBox(kMsgNotOnFile, TrimmedRight(text).c_str());
    return 0;
  }
  f4assignN(f->ponum, text.c_str(), 12);
  // The department is the one default that gives way to a value already on the document; the
  // fields after it are overwritten.
  if (IsBlankText(f4ptr(f->depcod), 4)) f4assignN(f->depcod, f4ptr(o->depcod), 4);
  f4assignN(f->flgvat, f4ptr(o->flgvat), 1);
  f4assignN(f->youref, f4ptr(o->youref), static_cast<size_t>(f4len(f->youref)));
  f4assignN(f->dlvby, f4ptr(o->dlvby), 2);
  f4assignDouble(f->paytrm, f4double(o->paytrm));
  f4assignN(f->disc, f4ptr(o->disc), static_cast<size_t>(f4len(f->disc)));
  f4assignDouble(f->vatrat, f4double(o->vatrat));
  // Answering no here keeps the document's billed supplier and branch, but the order number and
  // the defaults copied above still stand.
  TakeBilledSupplier(&db, FieldBytes(o->billbe).c_str(), f4double(o->orgnum), kMsgReplaceBilledByOrder);
  form->RequestRedisplay();
  return 1;
}

int ShowProratingLine(CallbackCall& call) {
  FormScreen* form = call.form;
  if (form == nullptr || form->db == nullptr || form->db->ISFLD_data == nullptr) return 1;
  APTRN_FLD* f = GetFldAPTRN(*form->db);
  FIELD4* shown = GetFldISFLD(*form->db)->prorattxt;
  std::string line;
  // Without both conditions the line stays empty, and assigning it below wipes the text of a
  // document shown earlier.
  if (f4ptr(f->pvatprorat)[0] == 'Y' && f4ptr(f->flgvat)[0] > '0') {
    const std::string format = MessageText(MessageFileKind::Application, kMsgProratingLine);
    char text[160];
    // The message must hold two string places, not number places: the percentages arrive already
    // formatted, 70 as "70.00". A longer line is cut to fit the buffer.
    std::snprintf(text, sizeof text, format.c_str(), Percent(f4double(f->pvat_rf)).c_str(),
                  Percent(f4double(f->pvat_nrf)).c_str());
    line = text;
  }
  f4assign(shown, line.c_str());
  return 1;
}

int ShowBilledSupplier(CallbackCall& call) {
  FormScreen* form = call.form;
  if (form == nullptr || form->db == nullptr || form->db->ISFLD_data == nullptr) return 1;
  CQVData& db = *form->db;
  DATA4* fields = db.ISFLD_data;
  // The order matters: the name goes to field 68 and the three address lines to 69, 70 and 67,
  // paired by index with sources below. All four are cleared first, so a blank or unknown code
  // leaves nothing of the previous supplier.
  const int targets[4] = {68, 69, 70, 67};
  for (int n : targets) f4assign(d4fieldJ(fields, n), "");
  const std::string code = FieldBytes(GetFldAPTRN(db)->billbe);
  if (IsBlankString(code.c_str())) return 1;
  KeptSupplier supplier(&db);
  if (!supplier.Seek(code)) {
    f4assign(d4fieldJ(fields, 69), kBilledNotFound);
    return 1;
  }
  APMAS_FLD* m = GetFldAPMAS(db);
  FIELD4* sources[4] = {m->supnam, m->addr01, m->addr02, m->addr03};
  for (int i = 0; i < 4; ++i) f4assign(d4fieldJ(fields, targets[i]), TrimmedRight(FieldBytes(sources[i])).c_str());
  return 1;
}

int CheckBilledSupplier(CallbackCall& call) {
  FormScreen* form = call.form;
  if (form == nullptr || form->db == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  APTRN_FLD* f = GetFldAPTRN(db);
  const std::string code = PadText(*call.text, 10);
  KeptSupplier supplier(&db);
  if (IsBlankString(code.c_str())) {
    // With no billed supplier the branch should follow the document's own supplier. If that record
    // has branch 3 and the document has 1, the question shows "00001"; a no keeps branch 1, and
    // the blank code is accepted either way.
    if (supplier.Seek(FieldBytes(f->supcod))) {
      const double own = f4double(GetFldAPMAS(db)->orgnum);
      char shown[16];
      std::snprintf(shown, sizeof shown, "%05.0f", f4double(f->orgnum));
      if (own != f4double(f->orgnum) && AskMessageF(kMsgTakeSupplierBranch, shown) == 1)
        f4assignDouble(f->orgnum, own);
    }
    form->RequestRedisplay();
    return 1;
  }
  if (!supplier.Seek(code)) {
    ShowErrorBox(kMsgNotOnFile, TrimmedRight(code).c_str());
    return 0;
  }
  APMAS_FLD* m = GetFldAPMAS(db);
  // From 2014 a billed supplier's tax ID is checked as the document's own.
  if (!CheckDocumentSupplierTaxId(code.c_str(), f4ptr(m->taxid), '1', f4ptr(f->docdat))) return 0;
  // Reached only after the tax ID check, so a refused supplier leaves the document's branch as it
  // was.
  f4assignDouble(f->orgnum, f4double(m->orgnum));
  form->RequestRedisplay();
  return 1;
}

bool StartPurchaseProrating(CQVData* db, char* setting) {
  APTRN_FLD* f = GetFldAPTRN(*db);
  char rule = ' ';
  if (DATA4* run = UseISRUN(*db)) {
    const long rec = d4recNo(run);
    TAG4* tag = d4tagSelected(run);
    const std::string prefix = FieldBytes(f->docnum).substr(0, 2);
    if (SeekRunningNumber(db, prefix.c_str(), nullptr) == 0) rule = f4ptr(d4field(run, "PVATPRORAT"))[0];
    d4tagSelect(run, tag);
    // At the end of the file the record number lies beyond the record count, and going there would
    // fail; the range test skips the move in that case.
    if (rec >= 1 && rec <= d4recCount(run)) d4go(run, rec);
  }
  // A series that is missing, or holds some other letter, falls back to the company setting. The
  // result is handed out through setting even when the function then returns false.
  if (rule != 'Y' && rule != 'A' && rule != 'N') rule = Company().purchaseVatProrating;
  if (setting != nullptr) *setting = rule;
  if (f4ptr(f->flgvat)[0] < '1' || (rule != 'Y' && rule != 'A')) return false;
  const char mark = f4ptr(f->pvatprorat)[0];
  // Only a document not yet marked takes the company's percentages. One already marked keeps the
  // rates it was given, so a later change of the company rates does not alter it here.
  if (mark == '-' || mark == ' ' || mark == 0) {
    f4assignN(f->pvatprorat, "Y", 1);
    f4assignDouble(f->pvat_rf, Company().vatRefundablePercent);
    f4assignDouble(f->pvat_nrf, Company().vatNonRefundablePercent);
  }
  return true;
}
