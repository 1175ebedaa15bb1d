/*
 * Runs the dialogs that add and change withholding slips (ISTAX) and hand-made VAT entries
 * (ISVAT), and prints a slip's certificate. The record buffer is the shared state: an add blanks
 * or starts it, the sub-screen edits it in place, and it is written only when the dialog answers
 * 1. ISFLD carries helper values beside it. A certificate run works through hooks that know their
 * slip only by g_certificateSlip, which has to be set before the run and stay unchanged until it
 * ends.
 */
#include "ledger/taxforms_qt.h"

#include <string>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/dataform_qt.h"
#include "forms/globaltables.h"
#include "forms/subscreen_qt.h"
#include "ledger/journal.h"
#include "ledger/taxreports.h"
#include "ledger/vatreg.h"
#include "ledger/wht.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"

namespace {

// The dialog template when the resources hold it, else the plain layout of
// the sub-screen's fields.
int Layout(int templateId) { return ActiveResources().FindDialog(templateId) != nullptr ? templateId : 0; }

int EventBeforeAdd(CallbackCall& call) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  return form != nullptr ? istax_BeforeAdd(*form) : 0;
}
int EventBeforeEdit(CallbackCall& call) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  return form != nullptr ? istax_BeforeEdit(*form) : 0;
}

// The slip dialog of the slip's side; OK writes the slip (rec 0 appends).
// 1 written, 0 cancelled, -1 a write failed.
int RunSlipDialog(CDataForm& form, bool adding, long rec, bool customerSide = false) {
  CQVData* db = form.db;
  // Unless the caller forces the customer side, TAXTYP in the buffer picks the dialog, so the type
  // must be filled in before this is called.
  const bool customer = customerSide || IsCustomerWhtType(FieldBytes(d4field(db->ISTAX_data, "TAXTYP")));
  const int answer = RunSubScreen(form, customer ? kWhtCustomerScreen : kWhtSupplierScreen,
                                  Layout(customer ? kWhtCustomerDialog : kWhtSupplierDialog), nullptr, adding ? 1 : 0,
                                  WhtDialogCallbacks(), nullptr, 0);
  if (answer != 1) {
    // The dialog edited the live buffer. Clearing the changed flag keeps CodeBase from flushing
    // the abandoned edits when the table next moves.
    d4changed(db->ISTAX_data, 0);
    return 0;
  }
  if (rec == 0) return AppendWhtSlip(db);
  WriteScope save;
  save.Write(db->ISTAX_data, rec);
  return save.Commit() == 0 ? 1 : -1;
}

int AddSlip(CDataForm& form, void (*start)(CQVData*)) {
  CQVData* db = form.db;
  if (db == nullptr || UseISTAX(*db) == nullptr || UseISFLD(*db) == nullptr) return -1;
  // The start routine is all that differs between the supplier and bank variants. It fills the
  // blank slip, so both tables must be open before it and the dialog must come after it.
  start(db);
  ISTAX_FLD* tf = GetFldISTAX(*db);
  const std::string type = FieldBytes(tf->taxtyp);
  // The supplier dialog whatever the type: a document's slip is the
  // company's own withholding.
  const int answer = RunSubScreen(form, kWhtSupplierScreen, Layout(kWhtSupplierDialog), nullptr, 1, WhtDialogCallbacks(),
                                  nullptr, 0);
  return answer == 1 ? AppendWhtSlip(db) : 0;
}

// The directive of the command's string, else the standard one.
std::string CertificateDirective(int command) {
  // A command string without a parenthesis falls back to the list below. A command missing there
  // too gives an empty directive, on which PrintWhtCertificate answers 0 before creating a report.
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  if (spec.find('(') != std::string::npos) return spec;
  switch (command) {
    case 53547: return "( X, 1, istax.rl2 )";
    case 53548: return "( X, 2 )";
    case 53549: return "( X, 3 )";
    case 43717: return "( E, istax.rl2 )";
    case 43718: return "( P, istax.rl2 )";
    case 43719: return "( C, istax.rl2 )";
    case 43720: return "( R, istax.rl2 )";
    case 43721: return "( O, istax.rl2 )";
    case 43722: return "( O, istax.rn2 )";
    case 43723: return "( O, istax.rl1 )";
    case 43724: return "( O, istax.rn1 )";
    case 43725: return "( O, istax.rl )";
    case 43726: return "( O, istax.rn )";
    default: return {};
  }
}

// Before the certificate goes to the printer: the slip locked (a lock
// refused cancels the print).
int LockSlipBeforePrint(CRwtReport* report, void* owner) {
  auto* form = static_cast<CDataForm*>(owner);
  if (form == nullptr || form->db == nullptr) return 0;
  DATA4* t = form->db->ISTAX_data;
  // The lock taken here is held through the run; PrintWhtCertificate releases it once the form has
  // been printed.
  if (LockRecord(t, 0) != 0) {
    report->RequestStop();
    return 0;
  }
  return 1;
}

// The slip whose certificate prints: the run keeps it alone (slips of one
// document share their key), and its count is the one raised.
long g_certificateSlip = 0;
// With slips of one document on records 12 and 15 and g_certificateSlip at 15, record 12 is
// skipped and 15 kept. Without a table the record is skipped.
int OnlyTheCertificateSlip(void* owner) {
  auto* form = static_cast<CDataForm*>(owner);
  DATA4* t = form != nullptr && form->db != nullptr ? form->db->ISTAX_data : nullptr;
  return t != nullptr && d4recNo(t) == g_certificateSlip ? x4keep : x4skipRecord;
}

void CountSlipAfterPrint(CRwtReport* report, void* owner) {
  auto* form = static_cast<CDataForm*>(owner);
  if (form == nullptr || form->db == nullptr) return;
  // The run may leave the table on another record, so the slip is fetched again before its count
  // is raised.
  if (g_certificateSlip > 0) d4go(form->db->ISTAX_data, g_certificateSlip);
  RecordWhtCertificatePrint(form->db, report->GetBeforePrintResult(), report->GetRunDate(), report->GetRunTime());
}

// The ISRUN record of the slip's document type, or none.
void PositionDocumentType(CQVData* db) {
  DATA4* run = UseISRUN(*db);
  if (run == nullptr) return;
  ISRUN_FLD* rf = GetFldISRUN(*db);
  const std::string type = FieldBytes(d4field(db->ISTAX_data, "REFNUM")).substr(0, 2);
  // Only the first two characters count: a REFNUM of AB00012 looks for AB. A record already
  // standing on that code is kept without a seek.
  if (IsOnRecord(run) && FieldBytes(rf->doccod).substr(0, 2) == type) return;
  d4tagSelect(run, d4tagDefault(run));
  // Blanking on a failed search keeps the reprint level of an earlier document type from being
  // read for this slip.
  if (IsBlank(type) || d4seekN(run, type.c_str(), 2) != 0 || d4eof(run))
    d4blank(run);
}

}  // namespace

const CallbackEntry* WhtDialogCallbacks() {
  static const std::vector<CallbackEntry> table =
      ComposeCallbackTable<CallbackEntry>(nullptr, {kWhtSlipCallbacks, kVatLineCallbacks});
  return table.data();
}

int AddSupplierWhtSlip(CDataForm& form) { return AddSlip(form, &StartSupplierWhtSlip); }
int AddBankWhtSlip(CDataForm& form) { return AddSlip(form, &StartBankWhtSlip); }

int AddVoucherWhtSlip(CDataForm& form, const char* number, const char* date, bool customerSlip) {
  CQVData* db = form.db;
  if (db == nullptr || UseISTAX(*db) == nullptr || UseISFLD(*db) == nullptr) return -1;
  StartVoucherWhtSlip(db, number, date);
  // The side comes from the caller's flag here, not from TAXTYP as in RunSlipDialog.
  const int answer =
      RunSubScreen(form, customerSlip ? kWhtCustomerScreen : kWhtSupplierScreen,
                   Layout(customerSlip ? kWhtCustomerDialog : kWhtSupplierDialog), nullptr, 1, WhtDialogCallbacks(),
                   nullptr, 0);
  return answer == 1 ? AppendWhtSlip(db) : 0;
}

int AddCustomerWhtSlip(CDataForm& form) {
  CQVData* db = form.db;
  if (db == nullptr || UseISTAX(*db) == nullptr || UseISFLD(*db) == nullptr) return -1;
  StartCustomerWhtSlip(db);
  return RunSlipDialog(form, true, 0, true);
}

int istax_BeforeAdd(CDataForm& form) {
  CQVData* db = form.db;
  if (db == nullptr || UseISTAX(*db) == nullptr || UseISFLD(*db) == nullptr) return 0;
  DATA4* t = db->ISTAX_data;
  ISTAX_FLD* tf = GetFldISTAX(*db);
  ISFLD_FLD* ff = GetFldISFLD(*db);
  d4blank(t);
  // The browsed key is the type padded to four characters followed by the month, so its first four
  // characters are the type.
  SetFieldText(tf->taxtyp, form.LowKey().substr(0, 4));
  const std::string today = WorkingDate();
  SetFieldText(tf->taxdat, today);
  // The tax month is stored as its first day: a working date of 20250317 gives 20250301.
  SetFieldText(tf->taxprd, today.substr(0, 6) + "01");
  // These values live outside the slip record, so d4blank does not reach them; left alone, they
  // would show the previous slip's payee and amounts.
  SetFieldText(ff->desc, "");
  f4assignDouble(ff->amt1, 0);
  RememberWhtPayee("");
  RememberWhtDescription("");
  if (RunSlipDialog(form, true, 0) == 1) form.ShowRecord();
  return 0;
}

int istax_BeforeEdit(CDataForm& form) {
  CQVData* db = form.db;
  if (db == nullptr || !IsOnRecord(db->ISTAX_data)) return 0;
  DATA4* t = db->ISTAX_data;
  ISTAX_FLD* tf = GetFldISTAX(*db);
  const long rec = d4recNo(t);
  if (form.mode == 3) {
    // A delete keeps the record and only marks it. The answer is 1 only when the write succeeded,
    // and MarkSlipDeleted turns anything else into -1.
    SetFieldText(tf->cancel, "*");
    WriteScope save;
    save.Write(t, rec);
    return save.Commit() == 0 ? 1 : 0;
  }
  PrepareWhtSlipEdit(db);
  // The month is part of the key the register browses. A slip saved under another month may leave
  // the browsed range, so the form has to reread.
  const std::string month = FieldBytes(tf->taxprd);
  if (RunSlipDialog(form, false, rec) == 1 && FieldBytes(tf->taxprd) != month) form.RereadRecord();
  form.ShowRecord();
  return 0;
}

int isvat_BeforeAdd(CDataForm& form, char side) {
  CQVData* db = form.db;
  if (db == nullptr || UseISVAT(*db) == nullptr || UseISFLD(*db) == nullptr) return 0;
  DATA4* v = db->ISVAT_data;
  ISVAT_FLD* vf = GetFldISVAT(*db);
  ISFLD_FLD* ff = GetFldISFLD(*db);
  d4blank(v);
  SetFieldText(vf->vattyp, std::string(1, side));
  SetFieldText(vf->selfadd, "Y");
  SetFieldText(vf->selfedit, "N");
  // REFNUM was just blanked, so this clears the number an earlier edit left in OLDREFNUM.
  SetFieldText(ff->oldrefnum, FieldBytes(vf->refnum));
  const bool sales = side == 'S';
  if (RunSubScreen(form, sales ? kSalesVatScreen : kPurchaseVatScreen, Layout(sales ? kSalesVatDialog : kPurchaseVatDialog),
                   nullptr, 1, form.callbacks, nullptr, 0) != 1)
    return 0;
  WriteScope save;
  save.Append(v);
  if (save.Commit() == 0) form.dirty = 1;
  return 0;
}

int isvat_BeforeEdit(CDataForm& form, char side) {
  CQVData* db = form.db;
  if (db == nullptr || !IsOnRecord(db->ISVAT_data)) return 0;
  DATA4* v = db->ISVAT_data;
  ISVAT_FLD* vf = GetFldISVAT(*db);
  const long rec = d4recNo(v);
  // Tested before both the delete and the edit: status P refuses either one, status C refuses only
  // the delete.
  if (AuditMode() && Company().ledgerLink) {
    const int status = GetVoucherStatus(db, FieldBytes(vf->docnum).c_str());
    if (status == 'P' || (form.mode == 3 && status == 'C')) {
      ShowErrorBox(kMsgVatVoucherPosted);
      return 0;
    }
  }
  if (form.mode == 3) {
    std::string number = FieldBytes(vf->docnum);
    // The star replaces the first character, so PV00012 becomes *V00012 and the length stays the
    // same. DetachEntry looks for this star.
    if (!number.empty()) number[0] = '*';
    SetFieldText(vf->docnum, number);
    WriteScope save;
    save.Write(v, rec);
    return save.Commit() == 0 ? 1 : 0;
  }
  SetFieldText(d4field(db->ISFLD_data, "OLDREFNUM"), FieldBytes(vf->refnum));
  const std::string month = FieldBytes(vf->vatprd);
  const bool sales = side == 'S';
  if (RunSubScreen(form, sales ? kSalesVatScreen : kPurchaseVatScreen, Layout(sales ? kSalesVatDialog : kPurchaseVatDialog),
                   nullptr, 0, form.callbacks, nullptr, 0) != 1) {
    d4changed(v, 0);
    return 0;
  }
  SetFieldText(vf->selfedit, "Y");
  WriteScope save;
  save.Write(v, rec);
  if (save.Commit() == 0) {
    // A changed month can take the entry out of the browsed key range, so the record is reread;
    // otherwise marking the form dirty is enough.
    if (FieldBytes(vf->vatprd) != month)
      form.RereadRecord();
    else
      form.dirty = 1;
  }
  form.ShowRecord();
  return 0;
}

int PrintWhtCertificate(CDataForm& form, int command) {
  CQVData* db = form.db;
  const std::string directive = CertificateDirective(command);
  if (db == nullptr || directive.empty() || UseISTAX(*db) == nullptr) return 0;
  // The focused row's slip (the table may stand on another row the grid read).
  if (FormGrid* grid = form.Grid(0); grid != nullptr) grid->GoToFocusedRecord();
  auto* report = new CRwtReport(db, reinterpret_cast<const unsigned char*>(form.rights.data()), &form,
                                WhtReportCallbacks());
  SetAuthorizingUser(SessionUserId());
  PositionDocumentType(db);
  const char level = FieldBytes(d4field(db->ISRUN_data, "REPRN_LEV"))[0];
  // Only a level of exactly 0 lifts this restriction; the blank level of an unknown document type
  // keeps it.
  if (WhtPrintCountControlled(db) && level != '0') report->SetPreviewPrintAllowed(0);
  report->SetBeforePrintCallback(&LockSlipBeforePrint);
  report->SetAfterPrintCallback(&CountSlipAfterPrint);
  report->SetRecordFilter(&OnlyTheCertificateSlip);
  static int formNumber = 1;
  DATA4* kept = form.currentTable;
  // The calling form may be browsing another table, so ISTAX stands in as its current table during
  // the print and the old one is put back afterwards.
  form.currentTable = db->ISTAX_data;
  // Set before PrintDocumentForm because the record filter and the after-print hook both read it.
  g_certificateSlip = d4recNo(db->ISTAX_data);
  PrintDocumentForm(form, "ISTAX", 3, &formNumber, report, directive.c_str(), nullptr, -1, 1, nullptr, nullptr);
  if (g_certificateSlip > 0) d4go(db->ISTAX_data, g_certificateSlip);
  g_certificateSlip = 0;
  form.currentTable = kept;
  d4unlock(db->ISTAX_data);
  return 1;
}

const CallbackEntry kWhtSlipEventCallbacks[] = {
    {"istax_BeforeAdd", &EventBeforeAdd},
    {"istax_BeforeEdit", &EventBeforeEdit},
    {nullptr, nullptr},
};
