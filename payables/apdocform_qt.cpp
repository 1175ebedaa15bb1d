// The purchase document form: frames, tables, the header's callbacks and
// the record cycle of the header.
#include "payables/apdocform_qt.h"

#include <QAbstractButton>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <QApplication>

#include "base/discount.h"
#include "base/resources.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/choiceboxes.h"
#include "forms/custcheck.h"
#include "forms/docopen_qt.h"
#include "forms/globaltables.h"
#include "forms/findkey_qt.h"
#include "forms/questions_qt.h"
#include "forms/remarks.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "ledger/journal.h"
#include "ledger/paylines.h"
#include "ledger/taxforms_qt.h"
#include "ledger/vat.h"
#include "payables/apamounts.h"
#include "payables/apbalance.h"
#include "payables/apdelete.h"
#include "payables/apfilters.h"
#include "payables/apheader.h"
#include "payables/apbilling.h"
#include "payables/apcells.h"
#include "payables/aplists.h"
#include "payables/appayment.h"
#include "payables/appost.h"
#include "payables/apprint.h"
#include "payables/apquickadd_qt.h"
#include "payables/suppliers.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "qvtable_stpri.h"
#include "qvtable_sttrn.h"
#include "shell/launcher.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/rights.h"
#include "stock/linecells.h"
#include "stock/docapproval.h"
#include "stock/tradeside.h"
#include "stock/pickcells.h"
#include "stock/stockio.h"
#include "data/tableplace.h"
#include "data/writescope.h"
#include "stock/recalc.h"
#include "stock/tradedoccallbacks_qt.h"

namespace {

constexpr int kMsgEditNotAvailable = kMsgNotAvailableYet;
constexpr unsigned char kKeyEnd = 0xF9;
constexpr int kMsgReplaceDueDate = 4604;
constexpr int kMsgCancelledNoEdit = 30;
constexpr int kMsgSupplierMissing = 4059;
constexpr int kMsgPaidNoEdit = 4051;
constexpr int kMsgDepositPaidNoEdit = 4085;
constexpr int kMsgNotePaidNoEdit = 4024;
constexpr int kMsgApprovedNoEdit = 88;
constexpr int kMsgSupplierFixed = 4037;
constexpr int kMsgSupplierHasDocuments = 4046;
constexpr int kMsgNumberTaken = 4;
constexpr int kMsgNumberBroughtForward = 4076;
constexpr int kMsgDepositDropped = 4126;
constexpr int kMsgViewModeOnly = 8500;
constexpr int kMsgPickOpenDeposit = 4652;
constexpr int kMsgDepositPriceType = 4236;
constexpr int kMsgAskSupplierTaxInvoice = 4741;
constexpr int kMsgPaidBeforeDocument = 4232;
constexpr int kMsgReceivingFixed = 4030;
constexpr int kMsgReceivingMissing = 4612;
constexpr int kMsgReceivingOtherSupplier = 4033;
constexpr int kMsgReceivingCancelled = 4043;
constexpr int kMsgReturnBeforeReceiving = 4630;
constexpr int kMsgReceivingVatWithoutRate = 4068;
constexpr int kMsgCreditNoteAcrossYears = 2665;
constexpr int kOldInvoiceDialog = 1526;
constexpr int kVatPeriodDialog = 1518;
constexpr int kProratingDialog = 1519;
constexpr int kLogDeleteAuthorised = 563;
constexpr int kLogDocumentChanged = 561;
constexpr int kMsgVatEntriesDiffer = 4121;
constexpr int kMsgAskTakeReferences = 4310;
constexpr int kKeyF7 = 118;
constexpr int kMsgAskLinesFromOrder = 4636;
constexpr int kMsgAskLinesFromReceipt = 4638;

CApDocForm* FormOf(CallbackCall& call) { return dynamic_cast<CApDocForm*>(call.form); }


// "vRR_docnum": another document's number is refused (4076 when it is
// brought forward, else 4); nothing is ever deleted here, a left-over
// header keeps its number; then the shared number check.
int CheckNumber(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  std::string text = PadText(*call.text, 12);
  char number[13];
  std::memcpy(number, text.data(), 12);
  number[12] = 0;
  if (!IsPlaceholderDocNumber(number) && !IsBlankText(number + 2, 10)) {
    NormalizeDocNumber(number);
    DATA4* docs = UseAPTRN(*form->db);
    const long own = form->GetMode() == 1 ? 0 : d4recNo(form->currentTable);
    bool taken = false, broughtForward = false;
    {
      TablePlace kept(docs);
      d4tagSelect(docs, d4tag(docs, "APTRN1"));
      if (d4seek(docs, number) == 0 && d4recNo(docs) != own) {
        taken = true;
        broughtForward = std::memcmp(f4ptr(GetFldAPTRN(*form->db)->nxtseq), " -1", 3) == 0;
      }
    }
    if (taken) {
      ShowMessage(kMsgError, broughtForward ? kMsgNumberBroughtForward : kMsgNumberTaken, number);
      return 0;
    }
  }
  DocNumberField field{call.desc != nullptr ? call.desc->validArgs.c_str() : "", form->GetMode(),
                       form->currentTable};
  if (!ValidateDocNumber(number, field, form->Settings().prefix)) return 0;
  *call.text = std::string(number, 12);
  return 1;
}

// Holds the supplier for the life of the document (kinds other than other
// expenses and deposits), letting go of one held before.
int HoldSupplier(CApDocForm* form, const std::string& code) {
  if (code != form->LockedSupplier()) {
    form->ReleaseDocumentLocks();
    form->SetLockedSupplier("");
  }
  const ApDocKind k = form->Kind();
  if (form->lastKey == kVkEscape || IsBlankText(code.c_str(), 10) || k == kApOtherExpense || k == kApDeposit ||
      form->LockedSupplier() == code)
    return 1;
  if (!LockSupplierBalance(form->db)) return 0;
  form->SetLockedSupplier(code);
  return 1;
}

// "vRR_supcod": the supplier of a purchase document or note.
int CheckSupplier(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  SetAuthorizingUser("");
  if (!ValidateSupplierCode(call)) return 0;
  const std::string code = PadText(*call.text, 10);
  APTRN_FLD* f = GetFldAPTRN(db);
  APMAS_FLD* m = GetFldAPMAS(db);
  const ApDocKind k = form->Kind();
  const std::string before = FieldBytes(f->supcod);
  if (form->GetMode() == 2 && code != form->Snapshot().supplier &&
      !(IsBlankText(f4ptr(f->nxtseq), 3) && f4double(f->chqpay) == 0)) {
    ShowMessage(kMsgError, kMsgSupplierFixed);
    return 0;
  }
  if (!IsBlankText(code.c_str(), 10)) {
    if (!CheckDocumentSupplierTaxId(code.c_str(), f4ptr(m->taxid), f4ptr(f->flgvat)[0], f4ptr(f->docdat))) return 0;
    if (code != before) {
      if (k != kApReturn && k != kApCreditNote) f4assignDouble(f->paytrm, f4double(m->paytrm));
      if (k == kApCashPurchase || k == kApCreditPurchase) f4assignN(f->dlvby, f4ptr(m->dlvby), 2);
      f4assignDouble(f->vatrat, f4double(m->vatrat));
      f4assignN(f->flgvat, f4ptr(m->flgvat), 1);
      if (k != kApOtherExpense && k != kApDeposit) f4assignN(f->disc, f4ptr(m->disc), f4len(f->disc));
      f4assignDouble(f->orgnum, f4double(m->orgnum));
      f4assign(f->duedat, ApDueDate(k, f4ptr(f->docdat), static_cast<int>(f4long(f->paytrm))).c_str());
      if (!IsBlankText(f4ptr(f->advnum) + 2, 10)) {
        f4assignN(f->advnum, "AE", 2);
        f4assignDouble(f->advamt, 0);
        ShowMessage(kMsgWarning, kMsgDepositDropped);
      }
    }
  }
  if (!HoldSupplier(form, code)) return 0;
  f4assignN(f->supcod, code.data(), 10);
  if (IsBlankText(f4ptr(f->ponum), 12) && (k == kApCashPurchase || k == kApCreditPurchase)) f4assignN(f->ponum, "PO", 2);
  if (IsBlankText(f4ptr(f->advnum), 12) && k == kApCreditPurchase) f4assignN(f->advnum, "AE", 2);
  form->Recalculate();
  return 1;
}

// "vPS_supcod": the supplier of a payment; a new payment needs a supplier
// with documents (4046), and a payment with items keeps its supplier.
int CheckPaymentSupplier(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  if (!ValidateSupplierCode(call)) return 0;
  CQVData& db = *form->db;
  APTRN_FLD* f = GetFldAPTRN(db);
  const std::string code = PadText(*call.text, 10);
  if (form->GetMode() == 2 && code != form->Snapshot().supplier && f4double(f->rcvamt) != 0) {
    ShowMessage(kMsgError, kMsgSupplierFixed);
    return 0;
  }
  if (form->GetMode() == 1 && !IsBlankText(code.c_str(), 10)) {
    bool hasDocuments = false;
    if (DATA4* other = db.APTRNX_data) {
      TablePlace kept(other);
      d4tagSelect(other, d4tag(other, "APTRN9"));
      hasDocuments = d4seek(other, code.c_str()) == 0;
    }
    if (!hasDocuments) {
      ShowMessage(kMsgError, kMsgSupplierHasDocuments, code.c_str());
      return 0;
    }
  }
  if (!IsBlankText(code.c_str(), 10)) f4assignDouble(f->orgnum, f4double(GetFldAPMAS(db)->orgnum));
  if (!HoldSupplier(form, code)) return 0;
  f4assignN(f->supcod, code.data(), 10);
  return 1;
}

// "v_duedat" and "v_paytrm": the due date from the document date and the
// credit days; cash purchases and other expenses fall due on their date.
int SetDueDate(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  APTRN_FLD* f = GetFldAPTRN(*form->db);
  const std::string due = ApDueDate(form->Kind(), f4ptr(f->docdat), static_cast<int>(f4long(f->paytrm)));
  if (IsBlankText(due.c_str(), 8)) return 1;
  if (form->GetMode() == 1 || FieldBytes(f->duedat) == due || AskMessage(kMsgReplaceDueDate)) f4assign(f->duedat, due.c_str());
  form->RequestRedisplay();
  return 1;
}

int CheckCreditDays(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 1;
  f4assignLong(GetFldAPTRN(*form->db)->paytrm, std::atol(call.text->c_str()));
  return SetDueDate(call);
}

// The price type changes the amounts.
int CheckVatType(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr || !v_flgvat(call.text->c_str())) return 0;
  f4assignN(GetFldAPTRN(*form->db)->flgvat, call.text->c_str(), 1);
  form->Recalculate();
  return 1;
}

// "fPS_noEdit": a payment's amounts only while no document is paid by it.
int NoEditWithItems(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  if (form->GetMode() != 2) return 1;
  APTRN_FLD* f = GetFldAPTRN(*form->db);
  return f4double(f->rcvamt) == 0 && f4double(f->netamt) == 0 ? 1 : 0;
}

// "vRR_advnum": the deposit a credit purchase applies. Only its prefix
// while adding offers the supplier's open deposit (4652); a typed number
// must be a deposit of the supplier, held for the edit, of the document's
// price type; its open amount is proposed.
int CheckDepositNumber(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  APTRN_FLD* f = GetFldAPTRN(db);
  std::string text = PadText(*call.text, 12);
  DATA4* other = db.APTRNX_data;
  if (IsBlankText(text.c_str() + 2, 10)) {
    if (form->GetMode() == 1 && other != nullptr) {
      std::string found;
      double open = 0;
      {
        TablePlace kept(other);
        d4tagSelect(other, d4tag(other, "APTRN3"));
        const std::string key = "0" + FieldBytes(f->supcod) + "N";
        if (d4seek(other, key.c_str()) == 0) {
          found = FieldBytes(d4field(other, "DOCNUM"));
          open = f4double(d4field(other, "REMAMT"));
        }
      }
      if (!found.empty() && AskMessage(kMsgPickOpenDeposit)) {
        *call.text = found;
        f4assignN(f->advnum, found.data(), 12);
        f4assignDouble(f->advamt, open);
        form->Recalculate();
        return 1;
      }
    }
    f4assignN(f->advnum, text.data(), 2);
    f4assignDouble(f->advamt, 0);
    form->Recalculate();
    return 1;
  }
  char number[13];
  std::memcpy(number, text.data(), 12);
  number[12] = 0;
  if (!IsPlaceholderDocNumber(number)) NormalizeDocNumber(number);
  const ApDocSnapshot& s = form->Snapshot();
  if (form->GetMode() == 2 && s.deposit != 0 && std::string(number) == PadText(s.depositNumber, 12)) {
    *call.text = std::string(number, 12);
    return 1;
  }
  f4assignN(f->advnum, number, 12);
  RefDocument ref;
  std::memcpy(ref.partyCode, f4ptr(f->supcod), 10);
  ref.expectedType = '0';
  if (LookupApRefDocument(&db, &ref) != 1) return 0;
  double open = 0;
  char priceType = ' ';
  if (other != nullptr) {
    TablePlace kept(other);
    d4tagSelect(other, d4tag(other, "APTRN1"));
    if (d4seek(other, number) == 0) {
      open = f4double(d4field(other, "REMAMT"));
      priceType = f4ptr(d4field(other, "FLGVAT"))[0];
    }
  }
  if (priceType != ' ' && priceType != f4ptr(f->flgvat)[0]) {
    ShowMessage(kMsgError, kMsgDepositPriceType);
    return 0;
  }
  if (f4double(f->advamt) == 0) f4assignDouble(f->advamt, open);
  *call.text = std::string(number, 12);
  form->Recalculate();
  return 1;
}

// "vPS_paydat": the date a payment is made; before its document date it
// is only a warning.
int CheckPaymentDate(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  APTRN_FLD* f = GetFldAPTRN(*form->db);
  std::string date = PadText(*call.text, 8);
  const std::string documentDate = FieldBytes(f->duedat);
  const bool blank = IsBlankText(date.c_str(), 8);
  if (!blank && date < documentDate) ShowMessage(kMsgWarning, kMsgPaidBeforeDocument);
  if (blank && (form->GetMode() == 1 || f4double(f->netamt) == 0)) date = documentDate;
  *call.text = date;
  return v_datprd(date.c_str());
}

// "fPS_refnum": a payment's invoice number; without VAT its VAT date goes.
int PaymentInvoiceEnterable(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  APTRN_FLD* f = GetFldAPTRN(*form->db);
  if (!(f4double(f->vatamt) > 0 || f4ptr(f->flgvat)[0] != '0')) f4assignN(f->vatdat, "", 0);
  return 1;
}

// "apcal_befvat": the part without VAT and the VAT base, shown beside the
// rate captions of the alternative screens.
int ShowVatParts(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || form->db->ARMAS_data == nullptr) return 1;
  ApVatWork work;
  CalcApDocAmounts(form->Kind(), form->db, &work);
  if (FIELD4* exempt = d4fieldJ(form->db->ARMAS_data, 27)) f4assignDouble(exempt, work.exempt);
  if (FIELD4* base = d4fieldJ(form->db->ARMAS_data, 28)) f4assignDouble(base, work.base);
  return 1;
}

// "v_vatdat": the VAT period, the first day of the month the VAT is
// claimed in: the VAT date's month, or the later of the document's and the
// VAT date's.
int CheckVatDate(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  APTRN_FLD* f = GetFldAPTRN(*form->db);
  const std::string date = PadText(*call.text, 8);
  if (IsBlankText(date.c_str(), 8)) return 1;
  const std::string documentDate = FieldBytes(f->docdat);
  const std::string period = FieldBytes(f->vatprd);
  std::string month;
  if (form->GetMode() == 1 && date.substr(0, 6) == documentDate.substr(0, 6))
    month = date.substr(0, 6);
  else if (IsBlankText(period.c_str(), 8) || period < date.substr(0, 6) + "01")
    month = std::max(documentDate, date).substr(0, 6);
  if (!month.empty()) {
    f4assign(f->vatprd, (month + "01").c_str());
    f4assignN(f->vatlate, "", 0);
  }
  if (form->GetMode() == 2 && form->VatPeriodAsked()) return 1;
  return form->PromptVatPeriod();
}

// "v_rcvnum": the receiving document a return or credit note refers to.
int CheckReceivingDocument(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  APTRN_FLD* f = GetFldAPTRN(db);
  const ApDocSnapshot& s = form->Snapshot();
  char number[13];
  std::memcpy(number, PadText(*call.text, 12).data(), 12);
  number[12] = 0;
  if (!IsBlankText(number + 2, 10)) NormalizeDocNumber(number);
  if (std::string(number) != PadText(s.reference, 12) && f4double(f->netamt) > 0 && s.reference[0] != 0 &&
      form->GetMode() == 2) {
    ShowMessage(kMsgError, kMsgReceivingFixed);
    return 0;
  }
  *call.text = std::string(number, 12);
  if (IsBlankText(number + 2, 10)) return form->PromptProrating();
  DATA4* other = db.APTRNX_data;
  if (other == nullptr) return 0;
  TablePlace kept(other);
  d4tagSelect(other, d4tag(other, "APTRN1"));
  if (d4seek(other, number) != 0) {
    // "Continue" goes on without a receiving document, its old invoice
    // amount typed.
    if (!AskMessage(kMsgReceivingMissing)) return 0;
    if (form->GetMode() == 1 || f4double(f->netamt) == 0) f4assignDouble(f->rcvamt, 0);
    return RunSubScreen(*form, "APRCVAMT", kOldInvoiceDialog, nullptr, 0, nullptr, nullptr, 0) == 1 ? 1 : 0;
  }
  if (FieldBytes(d4field(other, "SUPCOD")) != FieldBytes(f->supcod)) {
    ShowMessage(kMsgError, kMsgReceivingOtherSupplier);
    return 0;
  }
  if (f4ptr(d4field(other, "DOCSTAT"))[0] == 'C') {
    ShowMessage(kMsgError, kMsgReceivingCancelled);
    return 0;
  }
  const std::string received = FieldBytes(d4field(other, "DOCDAT"));
  if (form->Kind() == kApReturn && FieldBytes(f->docdat) < received) {
    const std::string shown = received.substr(6, 2) + "/" + received.substr(4, 2) + "/" + received.substr(2, 2);
    ShowMessage(kMsgWarning, kMsgReturnBeforeReceiving, shown.c_str());
  }
  if (f4ptr(d4field(other, "FLGVAT"))[0] != '0' && f4double(d4field(other, "VATAMT")) != 0 &&
      f4double(d4field(other, "VATRAT")) == 0)
    ShowMessage(kMsgWarning, kMsgReceivingVatWithoutRate);
  if (form->Kind() == kApCreditNote) {
    char secondYear[9] = {};
    if (GetPeriodDates(13, secondYear, nullptr) == 0) {
      const std::string start(secondYear, 8);
      if (received >= start && FieldBytes(f->docdat) < start) {
        ShowMessage(kMsgError, kMsgCreditNoteAcrossYears);
        return 0;
      }
    }
  }
  if (std::string(number) != PadText(s.reference, 12)) {
    const double proposed = form->GetMode() == 2 && f4double(f->rcvamt) > 0 ? f4double(f->rcvamt)
                                                                            : f4double(d4field(other, "TOTAL"));
    f4assignDouble(f->rcvamt, proposed);
    if (IsBlankText(f4ptr(f->depcod), 4)) f4assignN(f->depcod, f4ptr(d4field(other, "DEPCOD")), 4);
    f4assignN(f->disc, f4ptr(d4field(other, "DISC")), f4len(f->disc));
    f4assignN(f->flgvat, f4ptr(d4field(other, "FLGVAT")), 1);
    f4assignDouble(f->vatrat, f4double(d4field(other, "VATRAT")));
    TakeBilledSupplier(&db, FieldBytes(d4field(other, "BILLBE")).c_str(), f4double(d4field(other, "ORGNUM")),
                       kMsgReplaceBilledByReceiving);
  }
  form->RequestRedisplay();
  return 1;
}

// "v_ponum": the P/O and its defaults, then the due date.
int CheckOrderNumber(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  if (TakePurchaseOrderNumber(call, form->Snapshot().reference) != 1) return 0;
  return SetDueDate(call);
}

// A save that sets withholding tax where there was none starts the
// supplier's certificate: the slip dialog on the saved document, so the
// deduction reaches the register and the certificate.
void StartCertificateWhenTaxSet(CApDocForm* form, double oldTax) {
  CQVData* db = form->db;
  if (CompareAmounts(oldTax, 0) != 0 || CompareAmounts(f4double(GetFldAPTRN(*db)->tax), 0) == 0) return;
  if (!SeekDocumentSupplier(db)) return;
  if (AddSupplierWhtSlip(*form) == 1) form->RequestRedisplay();
}

// "aprcv_BeforeAdd": a new withholding-tax slip of the document through
// "GTAX.G"; the dialog appends it, the grid does not.
int NewWhtSlip(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  if (AddSupplierWhtSlip(*form) == 1) form->RequestRedisplay();
  return 0;
}

// "vRR_vatamt": the series' prorating setting applies first ('A' asks once
// per edit), then the amount is taken.
int TakeVatAmount(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  char setting = ' ';
  if (StartPurchaseProrating(form->db, &setting) && setting == 'A' &&
      !(form->GetMode() == 2 && form->ProratingAsked()) && form->PromptProrating() != 1)
    return 0;
  ShowProratingLine(call);
  return TakeTradeDocAmount(call);
}

// The lines grid's events (grid answers: 0 the grid writes, 1 the event
// did, -1 refused).
int LineBeforeAdd(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  const ApDocKind kind = form->Kind();
  const bool returns = IsApReturnKind(kind);
  const bool purchase = kind == kApCashPurchase || kind == kApCreditPurchase;
  if ((purchase || returns) && !form->LineEdit().manual && f4ptr(GetFldAPTRN(*form->db)->ponum)[2] != ' ') {
    const int answer = AskManualEntry(returns ? kMsgAskLinesFromReceipt : kMsgAskLinesFromOrder);
    if (answer == 2) form->PickReferencedLines();
    if (answer != 1) return 0;
  }
  StartApLine(form->db, form->Kind(), form->LineEdit(), nullptr);
  return 1;
}
int LineAdd(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || AddApLine(form->db, form->Kind()) != 1) return -1;
  form->RequestRedisplay();
  return 0;
}
int LineBeforeEdit(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  RememberApLine(form->db, form->LineEdit());
  return 1;
}
int LineChanged(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || ChangeApLine(form->db, form->Kind(), form->LineEdit()) != 1) return -1;
  form->RequestRedisplay();
  return 1;
}
int LineDelete(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || RemoveApLine(form->db, form->Kind(), kCardRemove) != 1) return -1;
  form->RequestRedisplay();
  return 1;
}
int LinesEnd(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  const bool saved = EndApLines(form->db, form->Kind(), form->Snapshot()) == 1;
  if (saved) form->Snapshot() = RememberApDocument(form->db, form->Kind(), GetApDocVatRate(form->db));
  form->OnEsc();
  form->RequestRedisplay();
  // The lines gave the purchase its VAT: the supplier's invoice number is
  // asked for once the grid has closed, in the header's edit.
  if (saved && form->AskSupplierTaxInvoice())
    QTimer::singleShot(0, form, [form] {
      if (FieldDesc* invoice = form->SupplierInvoiceField()) form->SetFocusOnEditControl(invoice->controlId);
      form->RunCommand(kCmdEdit);
    });
  return 1;
}

// "rcpit_BeforeAdd": items come from the picker, never from the grid.
int PaymentItemBeforeAdd(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  // The picked documents show in the grid once it has refused the add
  // that asked for them.
  if (form != nullptr && form->PickPaymentDocuments() == 1)
    QTimer::singleShot(0, form, [form] { form->ShowRecord(); });
  return 0;
}

// "rcpit_Delete": a paid document taken out of the payment.
int PaymentItemDelete(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || RemoveApPaymentItem(form->db) != 1) return -1;
  form->RequestRedisplay();
  return 1;
}
// A payment left settling nothing and paying nothing keeps no number; the
// browse comes back to the document before it, or after it.
void LeaveNoEmptyPayment(CApDocForm* form) {
  if (form->Kind() != kApPayment || DropEmptyApPayment(form->db) != 1) return;
  if (form->SkipRecords(-1) != 0 && form->SkipRecords(1) != 0) d4go(form->currentTable, 0);
  form->RememberRecord();
}

// "rcpit_Esc": the payment worked out from its items and posted; tax set
// by this save starts its certificate.
int PaymentItemsEnd(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  ApPaymentEdit edit;
  const double oldTax = form->Snapshot().tax;
  const bool saved = RecalcPaymentFromItems(form->db, form->Snapshot(), true, &edit) == 1;
  if (saved) form->Snapshot() = RememberApDocument(form->db, form->Kind(), GetApDocVatRate(form->db));
  form->OnEsc();
  if (saved) StartCertificateWhenTaxSet(form, oldTax);
  LeaveNoEmptyPayment(form);
  form->RequestRedisplay();
  return 1;
}
void TakeChequeEntry(CApDocForm* form, ApChequeLine* line);

// "rcvcq_Add": the typed cheque line with its bank record, in one save.
int ChequeLineAdd(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return -1;
  CQVData* db = form->db;
  APRCPCQ_FLD* l = GetFldAPRCPCQ(*db);
  ApChequeLine line;
  line.number = FieldBytes(l->chqnum);
  line.amount = f4double(l->payamt);
  if (DATA4* bank = UseBKTRN(*db)) {
    TAG4* tag = d4tagSelected(bank);
    const long rec = d4recNo(bank);
    const std::string kept(d4record(bank), static_cast<size_t>(d4recWidth(bank)));
    d4tagSelect(bank, d4tag(bank, "BKTRN3"));
    line.newCheque = d4seek(bank, line.number.c_str()) != 0;
    d4tagSelect(bank, tag);
    if (rec >= 1 && rec <= d4recCount(bank)) d4go(bank, rec);
    std::memcpy(d4record(bank), kept.data(), kept.size());
  }
  TakeChequeEntry(form, &line);
  // Checked again here, whatever key or click left the amount column.
  if (CheckApChequeAmount(db, form->Kind(), line.number, line.amount) != 1) return -1;
  if (AddApChequeLine(db, form->Kind(), line) != 1) return -1;
  form->ChequeEntry() = ApChequeEntry{};
  form->RequestRedisplay();
  return 1;
}
// "rcvcq_Delete": the cheque line taken off with its voucher.
int ChequeLineDelete(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return -1;
  SetAuthorizingUser(SessionUserId());
  if (RemoveApChequeLine(form->db, form->Kind(), false) != 1) return -1;
  form->RequestRedisplay();
  return 1;
}
// "rcvcq_Esc": the cheque totals, the document's amounts and its posting.
int ChequeLinesEnd(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  CQVData* db = form->db;
  const double oldTax = form->Snapshot().tax;
  const int saved = EndApChequeLines(db, form->Kind(), form->Snapshot());
  if (saved == 1) form->Snapshot() = RememberApDocument(db, form->Kind(), GetApDocVatRate(db));
  form->OnEsc();
  if (saved == 1) StartCertificateWhenTaxSet(form, oldTax);
  LeaveNoEmptyPayment(form);
  form->RequestRedisplay();
  return 1;
}


// "rcvcq_Add" takes what the row's columns chose: the bank record as its
// sub-screen left it (the row's redisplay may have read another since).
void TakeChequeEntry(CApDocForm* form, ApChequeLine* line) {
  ApChequeEntry& entry = form->ChequeEntry();
  CQVData* db = form->db;
  if (!entry.bankRecord.empty() && db->BKTRN_data != nullptr &&
      entry.bankRecord.size() == static_cast<size_t>(d4recWidth(db->BKTRN_data)))
    std::memcpy(d4record(db->BKTRN_data), entry.bankRecord.data(), entry.bankRecord.size());
  if (!entry.type.empty()) line->newCheque = entry.newCheque || (!entry.separate && !IsBlankText(entry.bank.c_str(), 2));
}

// Leaving a grid without stock lines: the supplier and journal let go,
// back to browsing.
int LeaveGrid(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  form->ChequeEntry() = ApChequeEntry{};
  form->referencesChanged = false;
  form->OnEsc();
  form->RequestRedisplay();
  return 1;
}

// "rcvvat_BeforeAdd": a purchase VAT entry of the document; the grid
// appends it.
int NewVatEntry(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || form->db->ISVAT_data == nullptr) return 0;
  CQVData* db = form->db;
  APTRN_FLD* f = GetFldAPTRN(*db);
  ISVAT_FLD* v = GetFldISVAT(*db);
  d4blank(db->ISVAT_data);
  f4assignN(v->vattyp, "P", 1);
  f4assignN(v->rectyp, f4ptr(f->rectyp), 1);
  std::string month = FieldBytes(f->docdat).substr(0, 6) + "01";
  f4assignN(v->vatprd, month.data(), 8);
  f4assignN(v->vatdat, f4ptr(f->docdat), 8);
  f4assignN(v->docdat, f4ptr(f->docdat), 8);
  f4assignN(v->docnum, f4ptr(f->docnum), 12);
  f4assign(v->refnum, TrimmedRight(FieldBytes(f->refnum)).c_str());
  f4assignN(v->depcod, f4ptr(f->depcod), 4);
  f4assignN(v->selfadd, "Y", 1);
  return 1;
}
int EditVatEntry(CallbackCall&) { return 1; }

// "rcv_vat_Esc": two or more entries must add up to the document's VAT
// (4121, a warning).
int LeaveVatGrid(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form != nullptr && form->db->ISVAT_data != nullptr) {
    CQVData* db = form->db;
    DATA4* vat = db->ISVAT_data;
    const std::string key = "P" + FieldBytes(GetFldAPTRN(*db)->docnum);
    int count = 0;
    double sum = 0;
    {
      TablePlace kept(vat);
      d4tagSelect(vat, d4tag(vat, "ISVAT1"));
      for (int rc = d4seekN(vat, key.data(), static_cast<int>(key.size())); rc == 0 && !d4eof(vat); rc = d4skip(vat, 1)) {
        ISVAT_FLD* v = GetFldISVAT(*db);
        if (f4ptr(v->vattyp)[0] != 'P' || std::memcmp(f4ptr(v->docnum), key.data() + 1, 12) != 0) break;
        ++count;
        sum += f4double(v->vat01);
      }
    }
    if (count > 1 && CompareAmounts(sum, f4double(GetFldAPTRN(*db)->vatamt)) != 0)
      ShowMessage(kMsgWarning, kMsgVatEntriesDiffer);
  }
  return LeaveGrid(call);
}

// "rcvrc_BeforeAdd": a reference naming the document; the user types the
// paying document and the amount.
int NewReference(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || form->db->APRCPIT_data == nullptr) return 0;
  CQVData* db = form->db;
  APTRN_FLD* f = GetFldAPTRN(*db);
  APRCPIT_FLD* it = GetFldAPRCPIT(*db);
  d4blank(db->APRCPIT_data);
  f4assignN(it->docnum, f4ptr(f->docnum), 12);
  f4assignN(it->rectyp, f4ptr(f->rectyp), 1);
  return 1;
}
int ReferenceChanged(CallbackCall& call) {
  if (CApDocForm* form = FormOf(call)) form->referencesChanged = true;
  return 0;
}

// "rcvrc_Esc": a deposit whose references no longer add up to its paid
// amount may take their sum (4310); a change is logged (561).
int LeaveReferences(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  CQVData* db = form->db;
  DATA4* docs = form->currentTable;
  APTRN_FLD* f = GetFldAPTRN(*db);
  const std::string number = FieldBytes(f->docnum);
  if (form->Kind() == kApDeposit && docs != nullptr && db->APRCPIT_data != nullptr) {
    const long rec = d4recNo(docs);
    if (LockRecord(docs, rec) == 0) {
      d4go(docs, rec);
      double used = 0;
      {
        DATA4* refs = db->APRCPIT_data;
        TablePlace kept(refs);
        d4tagSelect(refs, d4tag(refs, "APRCPIT2"));
        for (int rc = d4seekN(refs, number.data(), 12); rc == 0 && !d4eof(refs); rc = d4skip(refs, 1)) {
          APRCPIT_FLD* it = GetFldAPRCPIT(*db);
          if (std::memcmp(f4ptr(it->docnum), number.data(), 12) != 0) break;
          used += f4double(it->payamt);
        }
      }
      RoundAmount(&used);
      if (CompareAmounts(used, f4double(f->payamt)) != 0 && AskMessage(kMsgAskTakeReferences)) {
        WriteScope save;
        f4assignDouble(f->payamt, used);
        CalcApDocAmounts(kApDeposit, db);
        if (save.Write(docs, rec) != 0 || save.Commit() != 0) d4go(docs, rec);
      }
      d4unlock(docs);
    }
  }
  if (form->referencesChanged && form->rights[kRightEdit] == 2)
    WriteActivityLogKey(db, kLogDocumentChanged, number.c_str(), TrimmedRight(number).c_str());
  return LeaveGrid(call);
}

// "rcvst_HotKey": F7 on a line opens the line's remarks; the grid does
// nothing more with the key.
int LineHotKey(CallbackCall& call) {
  CApDocForm* form = FormOf(call);
  if (form == nullptr || form->GetLastKey() != kKeyF7 || form->db->STCRD_data == nullptr) return 0;
  form->LineRemark();
  return 0;
}

// The payment picker's amount with its VAT part (below, beside the picker).
int PickAmountWithVat(CallbackCall& call);

}  // namespace

const CallbackEntry CApDocForm::kCallbacks[] = {
    // The header.
    {"fPS_noEdit", &NoEditWithItems},
    {"vRR_docnum", &CheckNumber},
    {"vRR_supcod", &CheckSupplier},
    {"vPS_supcod", &CheckPaymentSupplier},
    {"v_ponum", &CheckOrderNumber},
    {"v_rcvnum", &CheckReceivingDocument},
    {"v_vatdat", &CheckVatDate},
    {"v_paytrm", &CheckCreditDays},
    {"v_duedat", &SetDueDate},
    {"vPS_paydat", &CheckPaymentDate},
    {"vRR_flgvat", &CheckVatType},
    {"vRR_disc", &CheckTradeDocDiscount},
    {"vOE_disc", &CheckTradeDocDiscount},
    {"vPS_disc", &CheckTradeDocDiscount},
    {"apcal_befvat", &ShowVatParts},
    {"vRR_advnum", &CheckDepositNumber},
    {"apadvsl", &apadvsl},
    {"aprcvsl", &aprcvsl},
    {"poprsl", &poprsl},
    {"fRR_advamt", &TradeDocDepositEnterable},
    {"vRR_advamt", &CheckTradeDocDeposit},
    {"w_prorat", &ShowProratingLine},
    {"w_net", &ShowTradeDocNetAmount},
    {"fPS_refnum", &PaymentInvoiceEnterable},
    {"vRR_vatamt", &TakeVatAmount},
    {"vRR_calnet", &TakeTradeDocAmount},
    {"vHP_calnet", &TakeTradeDocAmount},
    {"vPS_calnet", &TakeTradeDocAmount},
    // Lines, grids, pickers and quick-adds of later parts.
    {"v_pqu", &v_pqu},
    {"f_pfactor", &f_pfactor},
    {"vIT_disc", &vIT_disc},
    {"pqutabsl", &pqutabsl},
    {"rcvst_BeforeAdd", &LineBeforeAdd},
    {"rcvst_Add", &LineAdd},
    {"rcvst_BeforeEdit", &LineBeforeEdit},
    {"rcvst_Edit", &LineChanged},
    {"rcvst_Delete", &LineDelete},
    {"rcvst_HotKey", &LineHotKey},
    {"vaprcpmk_maxamt", &varrcpmk_maxamt},
    {"vrcvmk_remqty", &vrcvmk_remqty},
    {"vrcvmk_free", &vrcvmk_free},
    {"vaprcpmk_calvat", &PickAmountWithVat},
    {"vaprcpmk_vatdat", &vaprcpmk_vatdat},
    {"vapretmk_stkcod", &apcell::ReturnPickItem},
    {"vapretmk_qty", &apcell::ReturnPickQuantity},
    {"vapretmk_calnet", &varretmk_calnet},
    {"vapretmk_disc", &varretmk_disc},
    {"vapretmk_free", &varretmk_free},
    {"rcvst_Esc", &LinesEnd},
    {"apretst_Add", &LineAdd},
    {"apretst_Edit", &LineChanged},
    {"apretst_Delete", &LineDelete},
    {"rcv_notst_Esc", &LeaveGrid},
    {"rcv_vat_Esc", &LeaveVatGrid},
    {"rcvvat_BeforeAdd", &NewVatEntry},
    {"rcvvat_BeforeEdit", &EditVatEntry},
    {"rcvrc_BeforeAdd", &NewReference},
    {"rcvrc_Add", &ReferenceChanged},
    {"rcvrc_Delete", &ReferenceChanged},
    {"rcvrc_Esc", &LeaveReferences},
    {"aprcv_BeforeAdd", &NewWhtSlip},
    {"w_billbe", &ShowBilledSupplier},
    {"v_billbe", &CheckBilledSupplier},
    {"apmas_Add", &QuickAddSupplier},
    {"apmas_Edit", &QuickEditSupplier},
    {"v_addSupcod", &AddSupplierCodeCheck},
    {"v_stkcod", &apcell::ItemCode},
    {"vGR_stkcod", &apcell::NoteItemCode},
    {"vadvit_stkdes", &apcell::DepositLineText},
    {"vOE_depcod", &apcell::ExpenseDepartment},
    {"v_rcvqty", &apcell::ReceivedQuantity},
    {"v_retqty", &apcell::ReturnedQuantity},
    {"fpo_unitpr", &apcell::OrderPriceEntry},
    {"v_unitpr", &apcell::UnitPrice},
    {"vIT_free", &apcell::FreeFlag},
    {"v_netamt", &apcell::LineAmount},
    {"rcpit_BeforeAdd", &PaymentItemBeforeAdd},
    {"rcpit_Delete", &PaymentItemDelete},
    {"rcpit_Esc", &PaymentItemsEnd},
    {"rcpit_BeforeEsc", &apcheque::LeavingPaidDocuments},
    {"rcvcq_BeforeEsc", &apcheque::LeavingPaymentLines},
    {"rcvcq_Add", &ChequeLineAdd},
    {"rcvcq_Delete", &ChequeLineDelete},
    {"rcvcq_Esc", &ChequeLinesEnd},
    {"fPScq_chqnum", &apcheque::TypeChoice},
    {"vPScq_chqnum", &apcheque::NumberCheck},
    {"fPScq_bnkacc", &apcheque::BankEnterable},
    {"vPScq_bnkacc", &apcheque::BankCheck},
    {"vPScq_amount", &apcheque::AmountCheck},
    {"vAPcq_amount", &apcheque::AmountCheck},
    {"vPScq_calpay", &apcheque::OfferAmount},
    {"vHPcq_calpay", &apcheque::OfferAmount},
    {"fPScq_skip", &apcheque::AmountEnterable},
    {"fHPcq_skip", &apcheque::AmountEnterable},
    {"fPScq_xskip", &apcheque::DateEnterable},
    {"vPScq_payamt", &apcheque::PaidAmount},
    {"w_pasdat", &w_pasdat},
    {"w_paidtyp", &w_paidtyp},
    {nullptr, nullptr},
};

// Leaving a new document's lines posts it: asked first.
CApDocForm::CApDocForm(ApDocKind kind, QWidget* parent) : CDataForm(parent), kind_(kind) { askBeforeLinesEnd = 1; }

CApDocForm::~CApDocForm() { ReleaseDocumentLocks(); }

bool CApDocForm::InitialUpdate() {
  const ApDocKindInfo& info = ApDocKindInfoOf(kind_);
  std::string docType;
  if (!OpenDocumentSeries(*this, "APTRN", info.docType,
                          {&UseSTTRN, &UseARTRN, &UseARMAS, &UseAPMAS, &UseISACC, &UseISTAB, &UseSTMAS, &UseSTBOM,
                           &UseARTRNRM, &UseAPTRN, &UseSTLOC, &UseSTCRD, &UseBKTRN, &UsePOPR, &UsePOPRIT, &UseGLACC,
                           &UseBKMAS, &UseAPRCPCQ, &UseAPRCPIT, &UseAPBAL, &UseSTPRI, &UseSTMIN, &UseISVAT, &UseISTAX,
                           &UseISFLD, &UseISRUN},
                          settings_, &docType))
    return false;
  SetTitleText(settings_.prefix, settings_.description);
  OpenApClones(&formDb, IsApReturnKind(kind_));
  OpenStockClones(&formDb);
  SetDbfFilter(formDb.ARTRNRM_data, &ApRemarkFilter, formDb.ARTRNRM_data);
  DATA4* docs = SelectAPTRN2(formDb);
  // Credit purchases brought forward have a window of their own.
  if (kind_ == kApCreditPurchase) SetDbfFilter(docs, &ApBroughtForwardFilter, docs);
  RelateApmasBySupcod(formDb, docs);
  // Cheque lines show their bank records; payment items and references the
  // document on the other side.
  AddDbfRelation(formDb.APRCPCQ_data, "CHQNUM", formDb.BKTRN_data, GetTagBKTRN(formDb)->tag3);
  if (formDb.APTRNX_data != nullptr)
    AddDbfRelation(formDb.APRCPIT_data, kind_ == kApPayment ? "DOCNUM" : "RCPNUM", formDb.APTRNX_data,
                   d4tagSelected(formDb.APTRNX_data));
  currentTable = docs;
  keyPrefix_ = std::string(1, info.type) + std::string(settings_.prefix, 2);
  keyEnd_ = keyPrefix_ + static_cast<char>(kKeyEnd);
  screen_ = info.screen;
  int dialog = info.dialog;
  if (info.altDialog != 0 && UseAltDocForm(docType.c_str())) {
    screen_ += "0";
    dialog = info.altDialog;
  }
  outputKey_ = TrimmedRight(std::string(info.screen) + docType);
  SetTemplateName(std::to_string(dialog));
  // A new document goes on into its lines (a payment into the documents it
  // settles, a deposit into its payment lines): Tab out of the header's
  // last field enters them, saving the header first.
  setProperty("tabIntoLines", true);
  if (LoadScreen(screen_, kCallbacks, keyPrefix_.c_str(), keyEnd_.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  setProperty("linesGrid", LinesGrid());
  SetKeyField(GetFldAPTRN(formDb)->docnum);
  // Browsing on the tag that leaves the documents brought forward out spares
  // the filter passing over them; a company indexed before the tag existed
  // browses on the screen's tag through the filter.
  if (kind_ == kApCreditPurchase)
    if (TAG4* current = GetTagAPTRN(formDb)->tag16) SelectTag(current);
  // The P/O remark button of cash and credit purchases.
  if (auto* button = findChild<QAbstractButton*>(QString::number(kCmdApOrderRemark)))
    // The button is the command's own: it needs the right the command asks.
    connect(button, &QAbstractButton::clicked, this, [this] {
      QTimer::singleShot(0, this, [this] {
        if (AllowWritingCommand(kCmdApOrderRemark)) PurchaseOrderRemark();
      });
    });
  return true;
}

void CApDocForm::Recalculate() {
  if (kind_ == kApPayment)
    CalcPaymentNet(db);
  else
    CalcApDocAmounts(kind_, db);
  RequestRedisplay();
}

int CApDocForm::LinesGrid() const { return GridOfSection(kind_ == kApPayment ? "RCPIT" : "RCVST"); }

void CApDocForm::ReleaseDocumentLocks() {
  CQVData* d = db != nullptr ? db : &formDb;
  if ((kind_ == kApCreditPurchase || IsApReturnKind(kind_)) && d->POPR_data != nullptr) d4unlock(d->POPR_data);
  if (heldReference_ != nullptr) {
    d4unlock(heldReference_);
    heldReference_ = nullptr;
    heldReferenceRecord_ = 0;
  }
  if (!lockedSupplier_.empty()) UnlockSupplierBalance(d);
  else if (db != nullptr && Company().ledgerLink) UnlockJournal(db);
  lockedSupplier_.clear();
}

void CApDocForm::SetHeaderEditable(int flag) {
  SetFieldsEditable(flag);
  if (QWidget* button = findChild<QWidget*>(QStringLiteral("1504")); button != nullptr && kind_ != kApPayment)
    button->setEnabled(flag != 0);
}

int CApDocForm::StartLineEdit(int mode) {
  if (mode != 1 && IsNoRecord()) return 0;
  SetMode(2);
  if (mode == 0 && BeforeEdit() != 1) {
    SetMode(0);
    return 0;
  }
  if (LockRecord(currentTable, d4recNo(currentTable)) != 0) {
    ReleaseDocumentLocks();
    SetMode(0);
    return 0;
  }
  SetHeaderEditable(0);
  return 1;
}

void CApDocForm::BeginLineEdit() {
  if (GetMode() != 0 || IsNoRecord()) return;
  // The item lines by their section: an other expense's stand first in its
  // layout, before its payment lines.
  const bool secondGrid = kind_ == kApDeposit || kind_ == kApPayment;
  const int grid = secondGrid ? 1 : LinesGrid();
  if (grid < 0 || Grid(grid) == nullptr) return;
  BeginGridEdit(grid, 1);
}

int CApDocForm::PromptVatPeriod() {
  vatPeriodAsked_ = true;
  return RunSubScreen(*this, "GPVATPRD", kVatPeriodDialog, nullptr, 0, nullptr, nullptr, 0) == 1 ? 1 : 0;
}

int CApDocForm::PromptProrating() {
  if (!StartPurchaseProrating(db)) return 1;
  proratingAsked_ = true;
  return RunSubScreen(*this, "GPVATPRO", kProratingDialog, nullptr, 0, nullptr, nullptr, 0) == 1 ? 1 : 0;
}

void CApDocForm::EditAmounts() {
  if (GetMode() != 0) {
    ShowLibMessage(kMsgError, kMsgViewModeOnly);
    return;
  }
  editAmounts_ = true;
}

int CApDocForm::BeforeAdd() {
  const ApDocKindInfo& info = ApDocKindInfoOf(kind_);
  lineEdit_.manual = false;
  DATA4* docs = currentTable;
  d4goEof(docs);
  d4blank(docs);
  RefreshDbfRelation(docs);
  APTRN_FLD* f = GetFldAPTRN(*db);
  f4assignN(f->depcod, settings_.department, std::strlen(settings_.department));
  f4assignN(f->rectyp, &info.type, 1);
  f4assignN(f->docnum, settings_.prefix, 2);
  f4assignN(f->bilref, "~", 1);
  if (kind_ == kApPayment)
    f4assign(f->duedat, WorkingDate());
  else
    f4assign(f->docdat, WorkingDate());
  f4assignN(f->docstat, "N", 1);
  if (kind_ == kApCreditPurchase) {
    f4assignN(f->ponum, "PO", 2);
    f4assignN(f->advnum, "AE", 2);
  } else if (kind_ == kApCashPurchase) {
    f4assignN(f->ponum, "PO", 2);
  } else if (IsApReturnKind(kind_)) {
    f4assignN(f->ponum, "RR", 2);
  }
  f4assignN(f->srv_vattyp, "-", 1);
  f4assignN(f->pvatprorat, "-", 1);
  f4assignN(f->flgvat, Company().priceType, 1);
  f4assignDouble(f->vatrat, std::atof(Company().vatRateText));
  if (kind_ == kApCreditNote) f4assignN(f->dntyp, "2", 1);
  if (kind_ == kApReturn) {
    const int digit = Company().supplierNoteHandling;
    const char type = static_cast<char>('0' + (digit >= 0 && digit <= 9 ? digit : 0));
    f4assignN(f->dntyp, &type, 1);
  }
  snapshot_ = ApDocSnapshot{};
  snapshot_.vatRate = GetApDocVatRate(db);
  SetAuthorizingUser("");
  // Save-and-resume goes on to the lines (the items of a payment come from
  // its picker).
  if (gridToResume < 0 && kind_ != kApPayment && !editAmounts_) gridToResume = LinesGrid();
  return 1;
}

int CApDocForm::BeforeEdit() {
  DATA4* docs = currentTable;
  if (IsNoRecord()) return 0;
  lineEdit_.manual = false;
  d4go(docs, d4recNo(docs));
  APTRN_FLD* f = GetFldAPTRN(*db);
  const bool cancelling = GetMode() == 3;
  auto refuse = [&](int message, const char* a = nullptr, const char* b = nullptr) {
    if (message != 0) ShowMessage(kMsgError, message, a, b);
    ReleaseDocumentLocks();
    ShowRecord();
    return 0;
  };
  if (!cancelling && f4ptr(f->docstat)[0] == 'C') return refuse(kMsgCancelledNoEdit);
  const std::string supplier = FieldBytes(f->supcod);
  if (!cancelling && !IsBlankText(supplier.c_str(), 10)) {
    DATA4* suppliers = UseAPMAS(*db);
    TAG4* tag = d4tagSelected(suppliers);
    d4tagSelect(suppliers, d4tag(suppliers, "APMAS1"));
    const int found = d4seek(suppliers, supplier.c_str());
    d4tagSelect(suppliers, tag);
    if (found != 0) return refuse(kMsgSupplierMissing, TrimmedRight(supplier).c_str(), TrimmedRight(FieldBytes(f->docnum)).c_str());
  }
  if (kind_ == kApPayment) {
    if (!CheckFieldDateInPeriod(f->duedat)) return refuse(0);
  } else if (!(kind_ == kApDeposit && editAmounts_)) {
    if (!CheckFieldDateInPeriod(f->docdat)) return refuse(0);
  }
  SetAuthorizingUser(SessionUserId());
  const double paid = f4double(f->payamt);
  const char noteType = f4ptr(f->dntyp)[0];
  // A cancel gives its own refusals (4039, 4090).
  if (!editAmounts_ && paid != 0 && !cancelling) {
    if (kind_ == kApCreditPurchase) return refuse(kMsgPaidNoEdit);
    if (kind_ == kApDeposit) return refuse(kMsgDepositPaidNoEdit);
    if (IsApReturnKind(kind_) && noteType == '2') return refuse(kMsgNotePaidNoEdit);
  }
  if (editAmounts_ && CheckLevelNineEditRight(*this, FieldBytes(f->docnum).c_str()) < 1) return refuse(0);
  if (!IsBlankText(f4ptr(f->approve), 8) && ApApprovalLevel(db, settings_.prefix) > 0) return refuse(kMsgApprovedNoEdit);
  if (!editAmounts_ && Company().ledgerLink && CheckVoucherFree(db, f4ptr(f->docnum)) == -3) return refuse(0);
  snapshot_ = RememberApDocument(db, kind_, GetApDocVatRate(db));
  // The deposit the document applies is held for its edit.
  const std::string deposit = FieldBytes(f->advnum);
  if (!cancelling && !editAmounts_ && kind_ == kApCreditPurchase && !IsBlankText(deposit.c_str() + 2, 10)) {
    RefDocument ref;
    std::memcpy(ref.partyCode, supplier.data(), 10);
    ref.expectedType = '0';
    if (LookupApRefDocument(db, &ref) != 1) return refuse(0);
    heldReference_ = UseAPTRN(*db);
    heldReferenceRecord_ = ref.record;
  }
  if (kind_ != kApOtherExpense && kind_ != kApDeposit && !IsBlankText(supplier.c_str(), 10)) {
    d4go(docs, d4recNo(docs));
    RefreshDbfRelation(docs);
    if (!LockSupplierBalance(db)) return refuse(0);
    lockedSupplier_ = supplier;
  }
  // A program stopped between the document's lines and their end left it
  // unposted: it is finished first, as leaving its lines would have.
  // A payment this window picked documents into and that has paid nothing
  // yet is its own entry going on, not one a stopped program left.
  // So is a new document this window added that has no line yet.
  const bool ownEntry =
      (kind_ == kApPayment && ownPick_ > 0 && ownPick_ == d4recNo(currentTable) && ApPaymentStoppedAfterPick(db)) ||
      (kind_ != kApPayment && ownAdd_ > 0 && ownAdd_ == d4recNo(currentTable) &&
       TradeDocLinesNeverCame(TradeSide::Payables, db));
  if (!ownEntry && ApDocumentUnfinished(db, kind_)) {
    if (FinishApDocument(db, kind_, snapshot_, settings_.docType) != 1) return refuse(0);
    // A payment stopped after its pick gave its documents back and is
    // gone: nothing is left to edit, and the browse moves to its neighbour.
    if (d4deleted(currentTable)) {
      if (SkipRecords(-1) != 0 && SkipRecords(1) != 0) d4go(currentTable, 0);
      RememberRecord();
      return refuse(0);
    }
    snapshot_ = RememberApDocument(db, kind_, GetApDocVatRate(db));
  }
  if (gridToResume < 0 && IsApStockKind(kind_) && !editAmounts_) gridToResume = LinesGrid();
  return 1;
}

int CApDocForm::OnAdd() {
  APTRN_FLD* f = GetFldAPTRN(*db);
  if (!HoldTradeDocumentParty(TradeSide::Payables, db, currentTable,
                              kind_ != kApOtherExpense && kind_ != kApDeposit, &lockedSupplier_))
    return kOpRefused;
  PrepareNewTradeDocument(TradeSide::Payables, db, kind_ == kApPayment,
                          kind_ == kApCashPurchase || kind_ == kApOtherExpense);
  // A negative net gives back the deposit it applied.
  if ((kind_ == kApCashPurchase || kind_ == kApCreditPurchase) && f4double(f->netamt) < 0 &&
      f4double(f->advamt) != 0) {
    f4assignDouble(f->advamt, 0);
    CalcApDocAmounts(kind_, db);
  }
  StampAptrnUser(db);
  // Straight into its lines: the header says its lines follow, so that one
  // whose entry never kept a line is told from one saved empty on purpose.
  const bool linesFollow = kind_ != kApPayment && Grid(activeGrid) != nullptr && activeGrid == LinesGrid();
  if (AppendApDocumentHeader(db, settings_.docType, linesFollow) != 1) {
    // The typed header stays for another try; nothing is held.
    ReleaseDocumentLocks();
    ShowRecord(0, 0);
    return kOpRefused;
  }
  ownAdd_ = d4recNo(currentTable);
  // A payment whose amounts were typed in its header is saved as one: the
  // supplier's balance and the voucher follow them now, and its documents,
  // picked later, are measured against them.
  if (kind_ == kApPayment && PayingDocHeaderCarriesAmounts(TradePayingDocFields(TradeSide::Payables, db)) &&
      EndPaymentCheques(db, snapshot_) == 1)
    snapshot_ = RememberApDocument(db, kind_, GetApDocVatRate(db));
  // A new document saved with withholding tax starts its certificate now,
  // before the entry goes on to its lines.
  if (!IsApReturnKind(kind_) && CompareAmounts(f4double(f->tax), 0) != 0) StartCertificateWhenTaxSet(this, 0);
  return kOpDone;
}

int CApDocForm::OnEdit() {
  const double oldTax = snapshot_.tax;
  // A payment: its cheques summed, its net and its posting.
  if (kind_ == kApPayment) {
    StampAptrnAuthUser(db);
    if (EndPaymentCheques(db, snapshot_) != 1) return kOpRefused;
    snapshot_ = RememberApDocument(db, kind_, GetApDocVatRate(db));
    vatPeriodAsked_ = proratingAsked_ = false;
    ReleaseDocumentLocks();
    StartCertificateWhenTaxSet(this, oldTax);
    return kOpDone;
  }
  if (editAmounts_) {
    editAmounts_ = false;
    SetHeaderEditable(1);
  }
  APTRN_FLD* f = GetFldAPTRN(*db);
  for (FIELD4* reference : {f->ponum, f->advnum})
    if (IsBlankText(f4ptr(reference) + 2, 10)) f4assignN(reference, "", 0);
  if (kind_ == kApCashPurchase || kind_ == kApOtherExpense || IsApReturnKind(kind_))
    f4assignN(f->duedat, f4ptr(f->docdat), 8);
  if (AskSupplierTaxInvoice()) {
    if (FieldDesc* invoice = SupplierInvoiceField()) invoice->control->setFocus(Qt::OtherFocusReason);
    return kOpRefused;
  }
  StampAptrnAuthUser(db);
  // The document, its balance, voucher, VAT entry and deposit in one save;
  // what the edit began with moves on only once it is kept.
  if (SaveApDocumentWithLines(db, kind_, snapshot_) != 1) return kOpRefused;
  snapshot_ = RememberApDocument(db, kind_, GetApDocVatRate(db));
  vatPeriodAsked_ = proratingAsked_ = false;
  ReleaseDocumentLocks();
  if (!IsApReturnKind(kind_)) StartCertificateWhenTaxSet(this, oldTax);
  return kOpDone;
}

bool CApDocForm::AskSupplierTaxInvoice() {
  // Cancel, the default, passes: a supplier may owe the paper yet.
  return LacksSupplierTaxInvoice(db, kind_) && SupplierInvoiceField() != nullptr &&
         ConfirmMessage(kMsgAskSupplierTaxInvoice);
}

FieldDesc* CApDocForm::SupplierInvoiceField() {
  for (auto& f : fields)
    if (f->name == "REFNUM" && !f->IsColumn() && f->control != nullptr) return f.get();
  return nullptr;
}

int CApDocForm::BeforeDelete() { return CancelledForDelete(*this) ? 1 : 0; }

int CApDocForm::OnDelete() {
  const int right = CheckDeleteCancelledRight(*this);
  if (right < 1) return kOpRefused;
  const std::string number = FieldBytes(GetFldAPTRN(*db)->docnum);
  const int own = rights[kRightDelete];
  if (!DeleteCancelledApDocument(db, AuthorizingUserId())) return kOpRefused;
  if (right == 2 && own < 2) WriteActivityLogKey(db, kLogDeleteAuthorised, number.c_str(), TrimmedRight(number).c_str());
  if (SkipDbf(currentTable, 1) != 0 || d4eof(currentTable)) GoBottomDbf(currentTable);
  return kOpDone;
}

void CApDocForm::PickReferencedLines() {
  const int grid = LinesGrid();
  const int command = IsApReturnKind(kind_) ? kCmdApPickReceivedLines : kCmdApPickOrderLines;
  // The grid is still adding its row: it is left as Esc leaves it (the
  // lines end, the form browses) once the event is over, then the picker runs.
  QTimer::singleShot(0, this, [this, grid, command] {
    FormGrid* lines = Grid(grid);
    // A new document that has no line yet is handed to the picker as it
    // stands, its header still saying its lines follow: the picker's save
    // ends them, and one that takes none keeps it.
    if (lines != nullptr && GetMode() != 0 && ownAdd_ > 0 && ownAdd_ == d4recNo(currentTable) &&
        TradeDocLinesNeverCame(TradeSide::Payables, db))
      HandLinesOver(lines);
    else if (lines != nullptr && GetMode() != 0)
      lines->SendKey(kVkEscape);
    if (GetMode() == 0) PassCommandToFrame(*this, command);
  });
}

// A sale or purchase added and left with no lines; a receipt or payment
// keeps its own rule for leaving with nothing.
bool CApDocForm::NewRecordIsEmpty() { return kind_ != kApPayment && TradeDocIsEmpty(TradeSide::Payables, db); }

bool CApDocForm::DropNewRecord() {
  if (kind_ == kApPayment || DropEmptyTradeDoc(TradeSide::Payables, db, settings_.docType) != 1) return false;
  if (SkipRecords(-1) != 0 && SkipRecords(1) != 0) d4go(currentTable, 0);
  RememberRecord();
  return true;
}

void CApDocForm::OnEsc() {
  editAmounts_ = false;
  vatPeriodAsked_ = proratingAsked_ = false;
  ReleaseDocumentLocks();
  SetHeaderEditable(1);
  if (db != nullptr) UnlockJournal(db);
}

constexpr int kCmdPickPaidDocuments = 41505;
constexpr int kMsgAskCancelPayment = 617;
constexpr int kLogPaymentCancelled = 562;

namespace {

// One marked document of the picker; the list writes the record first.
struct PaymentPickEntry {
  int32_t rec;
  int32_t spare;
  double amount;
  double vat;
};
constexpr int kPickAmountDialog = 1522;     // APRCPMK
constexpr int kPickVatAmountDialog = 1521;  // APRCPMKV: VAT due on payment
std::string g_pickDue;
CApDocForm* g_pickForm = nullptr;
PaymentPickEntry* g_pickEntries = nullptr;
std::map<long, ApPickedDocument> g_pickValues;

int OfferedForPayment(void* data) {
  CQVData* db = static_cast<CQVData*>(data);
  DATA4* d = UseAPTRN(*db);
  if (d4deleted(d) || f4double(GetFldAPTRN(*db)->remamt) == 0) return x4skipRecord;
  return ApDocumentOfferedForPayment(db, AuditMode()) ? x4keep : x4skipRecord;
}

// A row marked: its status and date checked (76, 4628), then the amount to
// pay asked, its open amount at first (with the VAT part when its VAT falls
// due on payment). The document's buffer is put back as it was.
int TakePaymentRow(CApDocForm& form, long rec) {
  CQVData* db = form.db;
  DATA4* docs = form.currentTable;
  if (d4go(docs, rec) != 0) return 0;
  if (!CheckApDocumentMark(db, g_pickDue.c_str())) return 0;
  APTRN_FLD* f = GetFldAPTRN(*db);
  const std::string kept(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  const double open = f4double(f->remamt);
  const bool onPayment = f4ptr(f->srv_vattyp)[0] == '2';
  SetPickRowMaximum(open);
  f4assignDouble(f->payamt, open);
  f4assignDouble(f->vatamt, onPayment ? ApPaymentVatPart(db, open) : 0);
  const int dialog = onPayment ? kPickVatAmountDialog : kPickAmountDialog;
  const int layout = ActiveResources().FindDialog(dialog) != nullptr ? dialog : 0;
  const bool ok = RunSubScreen(form, onPayment ? "APRCPMKV" : "APRCPMK", layout, nullptr, 0, nullptr, nullptr, 0) == 1;
  if (ok) {
    double amount = f4double(f->payamt), part = onPayment ? f4double(f->vatamt) : 0;
    RoundAmount(&amount);
    RoundAmount(&part);
    ApPickedDocument pick{rec, amount, part};
    if (onPayment) {
      pick.reference = FieldBytes(f->refnum);
      pick.vatDate = FieldBytes(f->vatdat);
      pick.vatPeriod = FieldBytes(f->vatprd);
      pick.vatLate = f4ptr(f->vatlate)[0];
    }
    g_pickValues[rec] = pick;
  }
  std::memcpy(d4record(docs), kept.data(), kept.size());
  return ok ? 1 : 0;
}

// Enter on a row marks it (its amount asked) or unmarks it.
int NotifyPaymentPick(FormScreen*, int code, int index, int count) {
  if (code != 13 || g_pickForm == nullptr || g_pickEntries == nullptr) return 1;
  if (index >= 0) {
    g_pickValues.erase(g_pickEntries[index].rec);
    return 1;
  }
  return TakePaymentRow(*g_pickForm, g_pickEntries[count].rec);
}

// "vaprcpmk_calvat": the amount checked against the document's open amount,
// then its VAT part worked out again.
int PickAmountWithVat(CallbackCall& call) {
  if (varrcpmk_maxamt(call) != 1) return 0;
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 1;
  CQVData* db = call.form->db;
  f4assignDouble(GetFldAPTRN(*db)->vatamt, ApPaymentVatPart(db, std::atof(call.text->c_str())));
  call.form->RequestRedisplay();
  return 1;
}

}  // namespace

int CApDocForm::PickPaymentDocuments() {
  if (kind_ != kApPayment || db == nullptr || IsNoRecord()) return 0;
  DATA4* docs = currentTable;
  APTRN_FLD* f = GetFldAPTRN(*db);
  const long payment = d4recNo(docs);
  const std::string kept(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  const std::string supplier = FieldBytes(f->supcod);
  g_pickDue = FieldBytes(f->duedat);
  TAG4* previous = d4tagSelected(docs);
  const ApPaymentPickList pickList = ApPaymentPickListOf(db, supplier);
  SetDbfFilter(docs, &OfferedForPayment, db);
  d4tagSelect(docs, d4tag(docs, pickList.tag));
  constexpr int kMaxPicks = 999;
  std::vector<PaymentPickEntry> entries(kMaxPicks);
  std::vector<long> marked;
  FieldDesc desc;
  desc.name = "DOCNUM";
  desc.width = 12;
  if (LookupDesc* lookup = LoadLookup(pickList.lookup, desc, 1)) {
    if (lookup->keys != nullptr)
      for (int i = 0; i < lookup->keys->count; ++i) lookup->keys->keys[static_cast<size_t>(i)].prefix = supplier;
    lookup->form = this;
    g_pickForm = this;
    g_pickEntries = entries.data();
    g_pickValues.clear();
    CMultiSelectDlg list(this);
    list.Setup(lookup, &NotifyPaymentPick, reinterpret_cast<char*>(entries.data()),
               static_cast<int>(sizeof(PaymentPickEntry)), kMaxPicks, 0);
    if (list.exec() == 1)
      for (int i = 0; i < list.ItemCount(); ++i) marked.push_back(list.ItemRecord(i));
    g_pickForm = nullptr;
    g_pickEntries = nullptr;
    DeleteLookupHolder(desc);
  }
  SetDbfFilter(docs, nullptr, nullptr);
  d4tagSelect(docs, previous);
  // Each marked document with the amount and VAT part its sub-screen took.
  std::vector<ApPickedDocument> picks;
  for (long rec : marked) {
    auto it = g_pickValues.find(rec);
    if (it != g_pickValues.end() && it->second.amount != 0) picks.push_back(it->second);
  }
  g_pickValues.clear();
  d4go(docs, payment);
  std::memcpy(d4record(docs), kept.data(), kept.size());
  if (picks.empty()) return 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int rc = WritePickedApDocuments(db, picks);
  QApplication::restoreOverrideCursor();
  if (rc == 1) ownPick_ = payment;
  ShowRecord(0, 0);
  return rc == 1 ? 1 : 0;
}

int CApDocForm::CancelDocument() {
  if (IsNoRecord() || CheckCancelDocRight() < 1 || currentTable == nullptr) return 0;
  const long rec = d4recNo(currentTable);
  if (LockRecord(currentTable, 0) != 0) return 0;
  d4go(currentTable, rec);
  int done = 0;
  SetMode(3);
  if (BeforeEdit() == 1 && AskMessage(kMsgAskCancelPayment) && CheckCancelRight(*this) > 0) {
    const std::string number = FieldBytes(GetFldAPTRN(*db)->docnum);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    done = kind_ == kApPayment ? CancelApPayment(db, snapshot_) : CancelApDocument(db, kind_, snapshot_);
    QApplication::restoreOverrideCursor();
    if (done == 1) WriteActivityLogKey(db, kLogPaymentCancelled, number.c_str(), TrimmedRight(number).c_str());
  }
  SetMode(0);
  d4unlock(currentTable);
  ReleaseDocumentLocks();
  d4go(currentTable, rec);
  ShowRecord(0, 0);
  return done;
}

namespace {

constexpr int kLogApproved = 565;
constexpr int kLogApprovalWithdrawn = 568;

void RunApRangeApproval(CDataForm& form) {
  auto* doc = dynamic_cast<CApDocForm*>(&form);
  if (doc == nullptr) return;
  ApproveAskedRange(form.db, form.formDb.ISFLD_data, TradeApprovalTable(TradeSide::Payables, form.db),
                    ApDocKindInfoOf(doc->Kind()).type, doc->ApprovesAfterPrinting());
}

}  // namespace

int CApDocForm::ApprovalLevel() { return ApApprovalLevel(db, settings_.prefix); }

bool CApDocForm::ApprovesAfterPrinting() {
  DATA4* run = UseISRUN(*db);
  if (run == nullptr) return false;
  const long rec = d4recNo(run);
  TAG4* tag = d4tagSelected(run);
  const bool asks = SeekRunningNumber(db, settings_.prefix, nullptr) == 0 && f4ptr(d4field(run, "APPROV_MET"))[0] == '1';
  d4tagSelect(run, tag);
  if (rec > 0 && rec <= d4recCount(run)) d4go(run, rec);
  return asks;
}

int CApDocForm::Approve(bool approve) {
  DATA4* docs = currentTable;
  if (GetMode() != 0 || docs == nullptr || IsNoRecord() || d4eof(docs)) return 0;
  const long rec = d4recNo(docs);
  d4go(docs, rec);
  APTRN_FLD* f = GetFldAPTRN(*db);
  const bool broughtForward = FieldBytes(f->nxtseq).compare(0, 3, " -1") == 0;
  if (!broughtForward && CheckFieldDateInPeriod(kind_ == kApPayment ? f->duedat : f->docdat) != 1) return 0;
  const bool approved = !IsBlankText(f4ptr(f->approve), 8);
  if (approve) {
    const char status = f4ptr(f->docstat)[0];
    if (status != 'N' && status != 'M') {
      ShowErrorBox(kMsgDocNotApprovable);
      return 0;
    }
    if (!approved && ApprovesAfterPrinting() && IsBlankText(f4ptr(f->prndat), 8) &&
        !AskMessage(kMsgDocApproveUnprinted))
      return 0;
  } else if (!ConfirmApprovedAction(*this)) {
    return 0;
  }
  const int right = SettledApproveRight(*this, ApprovalLevel(), approve ? kLogApproved : kLogApprovalWithdrawn);
  if (right < 1) return 0;
  if (approve && !ConfirmApproveToggle(*this)) return 0;
  const int written = WriteDocumentApproval(db, TradeApprovalTable(TradeSide::Payables, db), approve, right);
  d4go(docs, rec);
  ShowRecord(0, 0);
  return written;
}

int CApDocForm::Repost() {
  DATA4* docs = currentTable;
  if (GetMode() != 0 || docs == nullptr || IsNoRecord() || d4eof(docs) || !AllowWritingCommand(kCmdApRepost)) return 0;
  const long rec = d4recNo(docs);
  d4go(docs, rec);
  APTRN_FLD* f = GetFldAPTRN(*db);
  if (CheckFieldDateInPeriod(kind_ == kApPayment ? f->duedat : f->docdat) != 1) return 0;
  if (f4ptr(f->docstat)[0] != 'C' && ConfirmGlPosting(*this) == 0) return 0;
  if (LockRecord(docs, rec) != 0) return 0;
  d4go(docs, rec);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int done = RepostApDocument(db, kind_);
  QApplication::restoreOverrideCursor();
  if (done > 0) LogWritingCommand(kCmdApRepost);
  d4unlock(docs);
  d4go(docs, rec);
  ShowRecord(0, 0);
  return done;
}

void CApDocForm::Search(bool byInvoice) {
  if (!byInvoice) {
    FindDocumentByNumber(*this, settings_.prefix, "APTRN1", settings_.prefix);
    return;
  }
  if (GetMode() != 0) return;
  constexpr int kStrInvoiceNo = 28518;
  const std::string label = SplitCommandText(LoadResourceString(kStrInvoiceNo)).prompt;
  FindRecordByKey(*this, ("sn2, APTRN10, 15, 0, " + label + ", XXXXXXXXXXXXXXX, 1, 1").c_str(), nullptr);
}

void CApDocForm::OpenJournalEntry() {
  constexpr int kCmdJournalEntryView = 45570;
  if (GetMode() != 0 || IsNoRecord() || settings_.postsToLedger == 0) return;
  std::string book = "01";
  if (DATA4* run = UseISRUN(*db)) {
    const long rec = d4recNo(run);
    TAG4* tag = d4tagSelected(run);
    if (SeekRunningNumber(db, settings_.prefix, nullptr) == 0 && !IsBlankText(f4ptr(d4field(run, "JNLTYP")), 2))
      book = std::string(f4ptr(d4field(run, "JNLTYP")), 2);
    d4tagSelect(run, tag);
    if (rec >= 1 && rec <= d4recCount(run)) d4go(run, rec);
  }
  PrepareVoucherView(db, book.c_str(), FieldBytes(GetFldAPTRN(*db)->docnum).c_str());
  if (CMainFrame* main = CMainFrame::Instance()) main->OnCommand(kCmdJournalEntryView);
}

void CApDocForm::RangeApprove() {
  if (GetMode() != 0 || SettledApproveRight(*this, ApprovalLevel(), kLogApproved) < 1) return;
  AskApproveRange(*this, settings_.prefix, &RunApRangeApproval);
  if (currentTable != nullptr && d4recNo(currentTable) >= 1 && !d4eof(currentTable))
    d4go(currentTable, d4recNo(currentTable));
  ShowRecord(0, 0);
}

void CApDocForm::LineRemark() {
  if (db == nullptr || db->STCRD_data == nullptr) return;
  STCRD_FLD* s = GetFldSTCRD(*db);
  if (IsBlankText(f4ptr(s->seqnum), 3)) return;
  // The line's own remarks, by its document and line key.
  EditRemarksLong(*this, PadText(FieldBytes(s->docnum) + FieldBytes(s->seqnum), 15) + "00");
}

void CApDocForm::Remark() {
  const int mode = GetMode();
  if (IsNoRecord() || mode == 1 || mode == 3) return;
  if (rights[kRightAdd] == 0 && rights[kRightEdit] == 0) return;
  APTRN_FLD* f = GetFldAPTRN(*db);
  // Once printed, remarks are the edit right's only.
  if (f4double(f->prncnt) > 0 && rights[kRightEdit] == 0) return;
  const int lines = kind_ == kApPayment ? -1 : LinesGrid();
  if (lines >= 0 && activeGrid == lines && Grid(lines) != nullptr) {
    if (GetGridEditState(lines) != 0) return;
    LineRemark();
    if (QWidget* grid = Grid(lines)->Window()) grid->setFocus();
    return;
  }
  EditDocRemarks(*this, FieldBytes(f->docnum), ApDocKindInfoOf(kind_).remarkCode, FieldBytes(f->approve));
}

void CApDocForm::PurchaseOrderRemark() {
  constexpr int kMsgOrderHasNoRemark = 4073;
  if ((kind_ != kApCashPurchase && kind_ != kApCreditPurchase) || IsNoRecord()) return;
  const int lines = LinesGrid();
  if (lines >= 0 && activeGrid == lines && Grid(lines) != nullptr) {
    if (GetGridEditState(lines) != 0) return;
    // The remark of the order line this line received.
    EditRemarksLong(*this, PadText(FieldBytes(GetFldSTCRD(*db)->refkey), 15) + "00");
    if (QWidget* grid = Grid(lines)->Window()) grid->setFocus();
    return;
  }
  if (GetMode() != 0 && GetMode() != 2) return;
  APTRN_FLD* f = GetFldAPTRN(*db);
  if (f4ptr(f->docstat)[0] == 'C' || !IsBlankText(f4ptr(f->approve), 8)) return;
  const std::string order = FieldBytes(f->ponum);
  if (IsBlankText(order.c_str() + 2, 10) || GetRemarkLineByKey(db, (order + "@82").c_str(), 15, 1) == nullptr) {
    ShowErrorBox(kMsgOrderHasNoRemark);
    return;
  }
  // Read-only once the order is approved.
  std::string approved;
  if (DATA4* orders = UsePOPR(*db)) {
    const long was = d4recNo(orders);
    TAG4* tag = d4tagSelected(orders);
    d4tagSelect(orders, d4tag(orders, "POPR1"));
    if (d4seekN(orders, order.c_str(), 12) == 0) approved = FieldBytes(d4field(orders, "APPROVE"));
    d4tagSelect(orders, tag);
    if (was > 0 && was <= d4recCount(orders)) d4go(orders, was);
  }
  EditDocRemarks(*this, order, "82", approved.empty() ? std::string(" ") : approved);
}

void CApDocForm::PrintWithholdingCertificate(int command) {
  if (GetMode() != 0 || IsNoRecord()) return;
  if (command == kCmdApWhtCertificate || command == kCmdApWhtCertificateKey) command = kCmdWhtCertificate1;
  if (command == kCmdApWhtCertificate2Key) command = kCmdWhtCertificate1 + 1;
  DATA4* slips = UseISTAX(*db);
  if (slips == nullptr) return;
  // The kind's withholding-tax grid: its focused slip when it has one.
  static const int kTaxGrid[] = {4, 4, 3, 4, 4, 5, 3};
  FormGrid* grid = Grid(kTaxGrid[kind_]);
  if (grid == nullptr || grid->GoToFocusedRecord() != 1 ||
      FieldBytes(GetFldISTAX(*db)->refnum).substr(0, 12) != FieldBytes(GetFldAPTRN(*db)->docnum).substr(0, 12)) {
    // The document's first slip; none prints a blank one.
    TAG4* tag = d4tagSelected(slips);
    d4tagSelect(slips, d4tag(slips, "ISTAX1"));
    const std::string number = FieldBytes(GetFldAPTRN(*db)->docnum);
    if (d4seekN(slips, number.c_str(), 12) != 0) d4goEof(slips);
    d4tagSelect(slips, tag);
  }
  PrintWhtCertificate(*this, command);
}

CApDocFrame::CApDocFrame(ApDocKind kind, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  resize(600, 300);
  form_ = new CApDocForm(kind);
  form_->SetWritingCommands({kCmdApLines, kCmdApLinesKey, kCmdApRepost, kCmdApReturnGridKey, kApEditAmountsButton,
                             kCmdApOrderRemark, kCmdApOrderRemarkKey});
  // Picking lines or paid documents adds them to the document.
  form_->SetWritingCommands({kCmdApPickOrderLines, kCmdApPickReceivedLines, kCmdApPickKey, kCmdPickPaidDocuments},
                            kRightAdd);
  form_->SetWritingCommands({kCmdApWhtCertificate, kCmdApWhtCertificateKey, kCmdApWhtCertificate2Key,
                             kCmdWhtCertificate1, kCmdWhtCertificate1 + 1, kCmdWhtCertificate3},
                            kRightPrint);
  form_->SetSelfCheckedCommands({kCmdApRemark});
  static const int kTools[] = {kCmdAdd,      kCmdEdit,      kCmdCancelDocument, kCmdDelete,           kToolSeparator,
                               kCmdCancel,   kCmdSave,      kToolSeparator,     kCmdFirst,            kCmdPrevious,
                               kCmdNext,     kCmdLast,      kCmdFindKey,        kToolSeparator,       kCmdPrint,
                               kToolSeparator, kCmdApRepost,  kToolSeparator,     kCmdApApprove, kCmdApWithdrawApproval, kCmdApRangeApprove,
                               kToolSeparator, kCmdApWhtCertificate, kToolSeparator, kCmdApOpenJournal};
  const ToolButtonRow dropDowns[] = {{kCmdPrint, 0, 0, ApDocKindInfoOf(kind).printMenu},
                                     {kCmdApWhtCertificate, 0, 0, kMenuApWhtCertificate},
                                     {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), dropDowns);
  form_->InitialUpdate();
}

bool CApDocFrame::OnFrameCommand(int command) {
  if (command != kCmdPrint && ApPrintCommandFor(form_->Kind(), command) != 0) {
    form_->OnPrintCommand(command);
    return true;
  }
  if (command == kCmdCancelDocument) {
    form_->CancelDocument();
    return true;
  }
  if ((command == kCmdApPickOrderLines || command == kCmdApPickKey) && form_->GetMode() == 0 &&
      (form_->Kind() == kApCashPurchase || form_->Kind() == kApCreditPurchase)) {
    if (form_->PickOrderLines() == 1) form_->LogWritingCommand(command);
    return true;
  }
  if ((command == kCmdApPickReceivedLines || command == kCmdApPickKey) && form_->GetMode() == 0 &&
      IsApReturnKind(form_->Kind())) {
    if (form_->PickReceivedLines() == 1) form_->LogWritingCommand(command);
    return true;
  }
  if (command == kCmdPickPaidDocuments) {
    if (form_->PickPaymentDocuments() == 1) form_->LogWritingCommand(command);
    return true;
  }
  if (command == kApEditAmountsButton) {
    form_->EditAmounts();
    return true;
  }
  if (command == kCmdApApprove || command == kCmdApWithdrawApproval) {
    form_->Approve(command == kCmdApApprove);
    return true;
  }
  if (command == kCmdFindKey || command == kCmdApSearchInvoice) {
    form_->Search(command == kCmdApSearchInvoice);
    return true;
  }
  if (command == kCmdApOpenJournal) {
    form_->OpenJournalEntry();
    return true;
  }
  if (command == kCmdApLines || command == kCmdApLinesKey) {
    form_->BeginLineEdit();
    return true;
  }
  if (command == kCmdApRepost) {
    form_->Repost();
    return true;
  }
  if (command == kCmdApRangeApprove) {
    form_->RangeApprove();
    return true;
  }
  if (command == kCmdApRemark) {
    form_->Remark();
    return true;
  }
  // On a return the sample-form command opens the return's fourth grid;
  // elsewhere it goes on to the main window's report / sample-form switch.
  if (command == kCmdApReturnGridKey && form_->Kind() == kApReturn) {
    if (form_->GetMode() == 0 && !form_->IsNoRecord() && form_->Grid(3) != nullptr) form_->BeginGridEdit(3, 1);
    return true;
  }
  if (command == kCmdApOrderRemark || command == kCmdApOrderRemarkKey) {
    form_->PurchaseOrderRemark();
    return true;
  }
  // The withholding-tax certificate of the document's slip, forms 1 to 3.
  if ((command >= kCmdWhtCertificate1 && command <= kCmdWhtCertificate3) || command == kCmdApWhtCertificate ||
      command == kCmdApWhtCertificateKey || command == kCmdApWhtCertificate2Key) {
    form_->PrintWithholdingCertificate(static_cast<int>(command));
    return true;
  }
  return CModuleFrame::OnFrameCommand(command);
}

void RegisterPurchaseDocumentFrames() {
  SetApLineSubScreen([](FormScreen* form, const char* name, int dialog) -> int {
    auto* doc = dynamic_cast<CApDocForm*>(form);
    if (doc == nullptr) return 1;
    return RunSubScreen(*doc, name, dialog, nullptr, 0, nullptr, nullptr, 0) == 1 ? 1 : 0;
  });
  RegisterFrameFactory(45009, [] { return new CApcshFrame; });
  RegisterFrameFactory(45010, [] { return new CAprcvFrame; });
  RegisterFrameFactory(45007, [] { return new CApothFrame; });
  RegisterFrameFactory(45004, [] { return new CApadvFrame; });
  RegisterFrameFactory(45008, [] { return new CAprcpFrame; });
  RegisterFrameFactory(45012, [] { return new CApretFrame; });
  RegisterFrameFactory(45003, [] { return new CApcnFrame; });
}
