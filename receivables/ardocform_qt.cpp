// The sales document form: frames, tables, the header's callbacks and the
// record cycle of the header.
#include "receivables/ardocform_qt.h"

#include <QKeyEvent>

#include <cstring>
#include <string>
#include <vector>

#include "base/discount.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "forms/choiceboxes.h"
#include "forms/custcheck.h"
#include "forms/docopen_qt.h"
#include "forms/fieldedit.h"
#include "forms/findkey_qt.h"
#include "forms/remarks.h"
#include "forms/remarks_qt.h"
#include "forms/globaltables.h"
#include "forms/questions_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/templatedoors.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "ledger/journal.h"
#include "ledger/taxforms_qt.h"
#include "ledger/vatreg.h"
#include "ledger/wht.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_arship.h"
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
#include "qvtable_oeslm.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "qvtable_stpri.h"
#include "qvtable_sttrn.h"
#include "receivables/arapprove.h"
#include "receivables/arbalance.h"
#include "receivables/ardelete.h"
#include "receivables/ardocheader_qt.h"
#include "receivables/arfilters.h"
#include "receivables/arcells.h"
#include "receivables/arheader.h"
#include "receivables/arlines.h"
#include "receivables/arpost.h"
#include "receivables/arprint.h"
#include "receivables/oedoc.h"
#include "receivables/aramounts.h"
#include "receivables/artaxlines.h"
#include "shell/launcher.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "stock/linecells.h"
#include "stock/pickcells.h"
#include "receivables/arreceipt.h"
#include "data/tableplace.h"
#include "receivables/arrcppick_qt.h"
#include "receivables/arsettlecells_qt.h"
#include "stock/setpicker.h"
#include "stock/shipto.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "receivables/arlinepick_qt.h"
#include "receivables/arquickadd_qt.h"
#include "stock/itemcallbacks.h"
#include "stock/quickadd_qt.h"
#include "stock/tradedoccallbacks_qt.h"
#include "stock/docapproval.h"
#include "stock/tradeside.h"

namespace {

constexpr unsigned char kKeyEnd = 0xF9;
constexpr int kMsgReplaceDueDate = 4604;
constexpr int kMsgNotOnFile = 2;
constexpr int kMsgTakeCustomerBranch = 4694;
constexpr int kChangeDialog = 2542;
constexpr int kMenuArSearchList = 28430;
constexpr int kMenuWhtForms = 28427;
constexpr int kCmdJournalEntryView = 45570;
constexpr int kMsgOrderHasNoRemark = 4071;
constexpr int kStrPageEditInViewOnly = 9730;  // "Press this button in view mode only"

CArDocForm* FormOf(CallbackCall& call) { return dynamic_cast<CArDocForm*>(call.form); }

// "vIV_docnum": another document's number is refused; a left-over without a
// number gives its number up; then the shared number check.
int CheckNumber(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  std::string text = *call.text;
  text.resize(12, ' ');
  if (!IsPlaceholderDocNumber(text.c_str()) && !IsBlankText(text.c_str() + 2, 10)) {
    char normal[13];
    std::memcpy(normal, text.data(), 12);
    normal[12] = 0;
    NormalizeDocNumber(normal);
    const long rec = form->GetMode() == 1 ? 0 : d4recNo(form->currentTable);
    if (!CheckDocumentNumberFree(form->db, normal, rec)) return 0;
  }
  char number[13];
  std::memcpy(number, text.data(), 12);
  number[12] = 0;
  DocNumberField field{call.desc != nullptr ? call.desc->validArgs.c_str() : "", form->GetMode(),
                       form->currentTable};
  if (!ValidateDocNumber(number, field, form->Settings().prefix)) return 0;
  *call.text = std::string(number, 12);
  return 1;
}

// "v_billto": another customer billed for the document; blank bills the
// customer itself, whose branch the document takes back when asked.
int CheckBillTo(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  ARTRN_FLD* f = GetFldARTRN(db);
  ARMAS_FLD* m = GetFldARMAS(db);
  std::string code = *call.text;
  code.resize(10, ' ');
  RefreshDbfRelation(form->currentTable);
  if (IsBlankText(code.c_str(), 10)) {
    // The branch of the document's own customer: the customer file stands
    // on the bill-to here, which is blank.
    const long kept = static_cast<long>(f4double(f->orgnum));
    long own = kept;
    {
      TablePlace keep(db.ARMAS_data, TablePlace::kPosition);
      SelectARMAS1(db);
      if (d4seekN(db.ARMAS_data, f4ptr(f->cuscod), 10) == 0) own = static_cast<long>(f4double(m->orgnum));
    }
    RefreshDbfRelation(form->currentTable);
    if (own != kept && ConfirmMessageF(kMsgTakeCustomerBranch, std::to_string(kept).c_str()) != 0)
      f4assignDouble(f->orgnum, own);
    // The code goes in before the redisplay, which shows the bill-to name.
    f4assignN(f->billto, code.data(), 10);
    form->ShowRecord(0, 0);
    return 1;
  }
  SelectARMAS1(db);
  if (d4seekN(db.ARMAS_data, code.data(), 10) != 0) {
    ShowErrorBox(kMsgNotOnFile, TrimmedRight(code).c_str());
    form->ShowOwnCustomer();
    return 0;
  }
  const bool taxOk = CheckDocumentCustomerTaxId(code.c_str(), f4ptr(m->taxid), f4ptr(f->flgvat)[0], f4ptr(f->docdat));
  if (taxOk) {
    f4assignDouble(f->orgnum, f4double(m->orgnum));
    f4assignN(f->billto, code.data(), 10);
  }
  form->ShowOwnCustomer();
  if (taxOk) form->ShowRecord(0, 0);
  return taxOk ? 1 : 0;
}

// "w_billto": the bill-to customer's name and address into the work fields.
int ShowBillTo(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || form->db->ISFLD_data == nullptr) return 1;
  CQVData& db = *form->db;
  DATA4* p = db.ISFLD_data;
  const std::string code = FieldBytes(GetFldARTRN(db)->billto);
  const int shown[] = {68, 69, 70, 67};
  for (int n : shown)
    if (FIELD4* w = d4fieldJ(p, n)) f4assign(w, "");
  if (IsBlankText(code.c_str(), 10)) return 1;
  DATA4* customers = db.ARMAS_data;
  const long was = d4recNo(customers);
  if (d4seekN(customers, code.data(), 10) != 0) {
    if (FIELD4* w = d4fieldJ(p, 69)) f4assign(w, "*** Bill to code not found ***");
  } else {
    const int from[] = {4, 5, 6, 7};
    for (int i = 0; i < 4; ++i)
      if (FIELD4* w = d4fieldJ(p, shown[i])) f4assign(w, FieldBytes(d4fieldJ(customers, from[i])).c_str());
  }
  if (was > 0 && was <= d4recCount(customers)) d4go(customers, was);
  form->ShowOwnCustomer();
  return 1;
}

// "vIV_cuscod": the customer of a sales document or note.
int CheckCustomer(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  SetAuthorizingUser("");
  // A credit sale's credit check is its own (an authorisation or a
  // warning): the code's plain check must not warn about it first.
  const bool creditSale = form->Kind() == kArCreditSale;
  const int valid = creditSale ? ValidateCode(call) : ValidateCustomerCode(call);
  if (!valid) return 0;
  std::string code = *call.text;
  code.resize(10, ' ');
  ARTRN_FLD* f = GetFldARTRN(db);
  ARMAS_FLD* m = GetFldARMAS(db);
  if (creditSale && !IsBlankText(code.c_str(), 10)) {
    if (Company().overCreditAllowed)
      WarnCustomerCreditLimit(&db);
    else if (!CheckCustomerCreditLimit(&db))
      return 0;
  }
  if (form->GetMode() == 2 && code != FieldBytes(f->cuscod) &&
      !CustomerChangeAllowed(f4ptr(f->nxtseq), f4double(f->chqrcv)))
    return 0;
  if (!IsBlankText(code.c_str(), 10)) {
    if (!CheckDocumentCustomerTaxId(code.c_str(), f4ptr(m->taxid), f4ptr(f->flgvat)[0], f4ptr(f->docdat)))
      return 0;
    f4assignN(f->slmcod, f4ptr(m->slmcod), 10);
    f4assignDouble(f->orgnum, f4double(m->orgnum));
    f4assignN(f->areacod, f4ptr(m->areacod), 4);
    f4assignN(f->dlvby, f4ptr(m->dlvby), 2);
    if (form->Kind() != kArDebitNote && form->Kind() != kArCreditNote) f4assignDouble(f->paytrm, f4double(m->paytrm));
    if (form->Kind() != kArOtherIncome && form->Kind() != kArDeposit) f4assignN(f->disc, f4ptr(m->disc), 10);
    ArDueDateCheck(call);
  }
  const std::string before = FieldBytes(f->cuscod);
  if (code != before) {
    // Another customer's document keeps no deposit of the one before.
    const std::string deposit = FieldBytes(f->advnum);
    if (!IsBlankText(deposit.c_str() + 2, 10) && deposit.compare(2, 3, "...") != 0) {
      f4assignN(f->advnum, deposit.data(), 2);
      f4assignDouble(f->advamt, 0);
      ShowWarningBox(kMsgDepositCleared);
    }
    if (form->GetMode() == 2)
      WriteActivityLogKey(&db, kMsgCustomerChanged, f4ptr(f->docnum), TrimmedRight(FieldBytes(f->docnum)).c_str(),
                          TrimmedRight(before).c_str(), TrimmedRight(code).c_str());
  }
  if (code != form->LockedCustomer()) {
    form->ReleaseDocumentLocks();
    form->SetLockedCustomer("");
  }
  if (IsBlankText(f4ptr(f->sonum), 12) && (form->Kind() == kArCreditSale || form->Kind() == kArCashSale))
    f4assignN(f->sonum, "SO", 2);
  if (IsBlankText(f4ptr(f->advnum), 12) && form->Kind() == kArCreditSale) f4assignN(f->advnum, "AI", 2);
  // The customer is held for the life of the document.
  if (form->lastKey != kVkEscape && !IsBlankText(code.c_str(), 10) && form->Kind() != kArOtherIncome &&
      form->Kind() != kArDeposit && form->LockedCustomer() != code) {
    if (!LockArCustomer(&db)) return 0;
    form->SetLockedCustomer(code);
  }
  f4assignN(f->cuscod, code.data(), 10);
  return 1;
}

}  // namespace

// "v_duedat" and "v_paytrm": the due date is the document date plus the
// credit days; cash sales and other income are due on their date. Any form
// on a sales document binds them (the brought-forward invoices too).
int ArDueDateCheck(CallbackCall& call) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  if (form == nullptr || form->db == nullptr) return 1;
  ARTRN_FLD* f = GetFldARTRN(*form->db);
  CArDocForm* doc = FormOf(call);
  if (doc != nullptr && (doc->Kind() == kArCashSale || doc->Kind() == kArOtherIncome)) {
    f4assignN(f->duedat, f4ptr(f->docdat), 8);
    return 1;
  }
  const std::string date = FieldBytes(f->docdat);
  if (IsBlankText(date.c_str(), 8)) return 1;
  char due[9] = {};
  date4assign(due, date4long(date.c_str()) + f4long(f->paytrm));
  if (form->GetMode() == 1 || FieldBytes(f->duedat) == due || AskMessage(kMsgReplaceDueDate)) f4assignN(f->duedat, due, 8);
  // On the due date's own field the date worked out is what the field keeps.
  if (call.text != nullptr && call.field == f->duedat) *call.text = FieldBytes(f->duedat);
  return 1;
}

int ArCreditDaysCheck(CallbackCall& call) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  if (form == nullptr || form->db == nullptr || call.text == nullptr) return 1;
  f4assignLong(GetFldARTRN(*form->db)->paytrm, std::atol(call.text->c_str()));
  return ArDueDateCheck(call);
}

namespace {

int CheckVatType(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr || !v_flgvat(call.text->c_str())) return 0;
  form->Snapshot().newVatType = (*call.text)[0];
  f4assignN(GetFldARTRN(*form->db)->flgvat, call.text->c_str(), 1);
  form->Recalculate();
  return 1;
}

// "v_change": the cash received on the change calculator.
int CheckChange(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr || form->db->ISFLD_data == nullptr) return 0;
  const double received = std::atof(call.text->c_str());
  const double net = f4double(GetFldARTRN(*form->db)->netamt);
  f4assignDouble(d4fieldJ(form->db->ISFLD_data, 52), received);
  double change = 0;
  if (!CheckCashReceived(received, net, &change)) {
    char text[40];
    std::snprintf(text, sizeof text, "%.4f", net);
    *call.text = text;
    return 0;
  }
  f4assignDouble(d4fieldJ(form->db->ISFLD_data, 53), change);
  return 1;
}

// "fRE_noEdit": fields that may change only while no money is attached.
int NoEditWithMoney(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  if (form->GetMode() != 2) return 1;
  ARTRN_FLD* f = GetFldARTRN(*form->db);
  return f4double(f->ivcamt) == 0 && f4double(f->netamt) == 0 ? 1 : 0;
}

// --- The line grid's events ----------------------------------------------

// ivcst_BeforeAdd: the reference question once per edit, then a blank line.
int LineBeforeAdd(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  ARTRN_FLD* f = GetFldARTRN(*form->db);
  const ArDocKind kind = form->Kind();
  const bool asks = kind == kArCashSale || kind == kArCreditSale || kind == kArDebitNote || kind == kArCreditNote;
  if (asks && f4ptr(f->sonum)[2] != ' ' && !form->referenceAsked) {
    form->referenceAsked = true;
    const int answer = AskManualEntry(kind == kArDebitNote || kind == kArCreditNote ? 4637 : 4635);
    // Picking the referenced lines is the pickers' command.
    if (answer != 1) return 0;
  }
  form->referenceAsked = true;
  return StartArLine(form->Posting(), nullptr);
}
int LineAdd(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return -1;
  CQVData& db = *form->db;
  const std::string item = FieldBytes(GetFldSTCRD(db)->stkcod);
  if (form->Kind() != kArDeposit && SeekStockItem(&db, item.c_str()) == 0 &&
      f4ptr(GetFldSTMAS(db)->stktyp)[0] == '2') {
    // A set sold by picking its components: an unpriced set line stays
    // only when the user keeps it.
    const bool keepRow = f4double(GetFldSTCRD(db)->unitpr) > 0 || AskMessage(kMsgZeroPricedSet);
    // The header's VAT field hosts the picker's list.
    FieldDesc* host = form->FindField("FLGVAT");
    const int rc = AddArSetLine(form->Posting(), keepRow, [&](bool priced) {
      return PickArSetComponents(form, host != nullptr ? host : call.desc, priced ? 1 : 0);
    });
    if (rc == 2) {
      form->ShowRecord(0, 0);
      form->ReloadGrid(form->LinesGrid(), 0);
    }
    return rc;
  }
  return AddArSalesLine(form->Posting());
}
int LineBeforeEdit(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  return form != nullptr ? RememberArLine(form->Posting()) : 0;
}
int LineEdit(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  return form != nullptr ? ChangeArSalesLine(form->Posting()) : -1;
}
int LineDelete(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  return form != nullptr ? RemoveArSalesLine(form->Posting()) : -1;
}
int ReturnLineAdd(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  return form != nullptr ? AddArReturnLine(form->Posting()) : -1;
}
int ReturnLineEdit(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  return form != nullptr ? ChangeArReturnLine(form->Posting()) : -1;
}
int ReturnLineDelete(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  return form != nullptr ? RemoveArReturnLine(form->Posting()) : -1;
}
// ivcst_HotKey: F7 on a line edits its remarks.
int LineHotKey(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form != nullptr && form->lastKey == kVkF7) form->LineRemark();
  return 0;
}
// ivcst_Esc: the document spread, checked and posted.
int LinesEsc(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  EndArLines(form->Posting());
  form->referenceAsked = false;
  form->ShowRecord(0, 0);
  return 1;
}
// ivc_notst_Esc: lines that touch no stock; only the locks go.
int NoStockLinesEsc(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 1;
  form->ReleaseDocumentLocks();
  UnlockJournal(form->db);
  form->referenceAsked = false;
  return 1;
}

// The VAT grid: the line starts from the document and the grid writes it;
// the register's own events mark a line changed by hand.
int VatLineBeforeAdd(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || form->db->ISVAT_data == nullptr) return 0;
  StartSalesVatEntry(form->db);
  return 1;
}
int VatLineEvent(CallbackCall& call, const char* name) {
  ScreenCallback event = FindCallback(kVatLineCallbacks, name);
  return event != nullptr ? event(call) : 0;
}
int VatLineAdded(CallbackCall& call) { return VatLineEvent(call, "ivcvat_Add"); }
int VatLineEdited(CallbackCall& call) { return VatLineEvent(call, "ivcvat_Edit"); }

// The withholding-tax grid: slips are added and changed through the
// customer's slip dialog, never in the grid.
int WhtSlipBeforeAdd(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  if (AddCustomerWhtSlip(*form) == 1) {
    form->dirty = 1;
    // The new slip shows in the grid at once, ready to be changed.
    if (const int grid = form->GridOfSection("ARRETTAX"); grid >= 0) form->ReloadGrid(grid, 0);
  } else if (form->db->ISTAX_data != nullptr)
    d4changed(form->db->ISTAX_data, 0);
  form->RequestRedisplay();
  return 0;
}
int WhtSlipBeforeEdit(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  // A row the grid is deleting: the grid's own delete goes on (the event
  // gets no column, so the active grid tells).
  if (form->GetGridEditState(form->activeGrid) == 3) return 1;
  DATA4* kept = form->currentTable;
  const int mode = form->mode;
  const int answer = istax_BeforeEdit(*form);
  form->currentTable = kept;
  form->mode = mode;
  if (mode == 3) return answer;
  form->dirty = 1;
  form->RequestRedisplay();
  return 0;
}

}  // namespace

const CallbackEntry CArDocForm::kCallbacks[] = {
    // The line grid.
    {"ivcst_BeforeAdd", &LineBeforeAdd},
    {"ivcst_Add", &LineAdd},
    {"ivcst_BeforeEdit", &LineBeforeEdit},
    {"ivcst_Edit", &LineEdit},
    {"ivcst_Delete", &LineDelete},
    {"ivcst_Esc", &LinesEsc},
    {"ivcst_HotKey", &LineHotKey},
    {"arretst_BeforeEdit", &LineBeforeEdit},
    {"arretst_Add", &ReturnLineAdd},
    {"arretst_Edit", &ReturnLineEdit},
    {"arretst_Delete", &ReturnLineDelete},
    {"ivc_notst_Esc", &NoStockLinesEsc},
    {"v_sfactor", &v_sfactor},
    // The header.
    {"fRE_noEdit", &NoEditWithMoney},
    {"vIV_docnum", &CheckNumber},
    {"vIV_cuscod", &CheckCustomer},
    {"vRE_cuscod", &CheckReceiptCustomer},
    {"vRE_date", &CheckReceiptDate},
    {"vRE_datprd", &CheckReceiveDateField},
    {"v_sonum", &CheckSalesOrder},
    {"v_ivcnum", &CheckNoteInvoice},
    {"oesosl", &SalesOrderList},
    {"arivcsl", &CustomerInvoiceList},
    {"v_paytrm", &ArCreditDaysCheck},
    {"v_duedat", &ArDueDateCheck},
    {"vIV_flgvat", &CheckVatType},
    {"vIV_disc", &CheckTradeDocDiscount},
    {"vOI_disc", &CheckTradeDocDiscount},
    {"vRE_disc", &CheckTradeDocDiscount},
    {"arcal_befvat", &ShowWorkAmounts},
    {"vIV_advnum", &CheckDepositNumber},
    {"fIV_advamt", &TradeDocDepositEnterable},
    {"vIV_advamt", &CheckTradeDocDeposit},
    {"vIV_calnet", &TakeTradeDocAmount},
    {"vHS_calnet", &TakeTradeDocAmount},
    {"vRE_calnet", &TakeTradeDocAmount},
    {"w_net", &ShowTradeDocNetAmount},
    // The ship-to code: one of the customer's addresses, or blank.
    {"v_shipto", &ValidateCode},
    {"v_change", &CheckChange},
    {"aradvsl", &DepositList},
    // Lines, payments, tax grids, pickers and quick-adds of later parts.
    {"v_squ", &v_squ},
    {"f_sfactor", &f_sfactor},
    {"squtabsl", &squtabsl},
    {"v_stkcod", &v_stkcod},
    {"vOI_depcod", &vOI_depcod},
    {"v_dlvqty", &v_dlvqty},
    {"fso_unitpr", &fso_unitpr},
    {"fIT_unitpr", &fIT_unitpr},
    {"v_unitpr", &v_unitpr},
    {"vIT_disc", &vIT_disc},
    {"v_netamt", &v_netamt},
    {"vIT_free", &vIT_free},
    {"stmassl_not5", &stmassl_not5},
    {"vso_loccod", &SalesLineLocationCheck},
    {"vREcq_chqnum", &ArPaymentNumberCheck},
    {"w_pasdat", &w_pasdat},
    {"vivcmk_remqty", &vivcmk_remqty},
    {"vivcmk_free", &vivcmk_free},
    {"varretmk_free", &varretmk_free},
    {"ivccq_BeforeAdd", &ArPaymentLineBeforeAdd},
    {"ivcvat_BeforeAdd", &VatLineBeforeAdd},
    {"ivcvat_Add", &VatLineAdded},
    {"ivcvat_Edit", &VatLineEdited},
    {"arret_BeforeAdd", &WhtSlipBeforeAdd},
    {"arret_BeforeEdit", &WhtSlipBeforeEdit},
    {"v_taxdat", FindCallback(kWhtSlipCallbacks, "v_taxdat")},
    {"f_refnum", FindCallback(kWhtSlipCallbacks, "f_refnum")},
    {"v_taxprd", FindCallback(kVatLineCallbacks, "v_taxprd")},
    {"v_cuscod", FindCallback(kWhtSlipCallbacks, "v_cuscod")},
    {"v_taxdes", FindCallback(kWhtSlipCallbacks, "v_taxdes")},
    {"f_savamt1", FindCallback(kWhtSlipCallbacks, "f_savamt1")},
    {"v_amt1", FindCallback(kWhtSlipCallbacks, "v_amt1")},
    {"f_taxrat", FindCallback(kWhtSlipCallbacks, "f_taxrat")},
    {"v_taxrat", FindCallback(kWhtSlipCallbacks, "v_taxrat")},
    {"f_taxcond", FindCallback(kWhtSlipCallbacks, "f_taxcond")},
    {"v_taxcond", FindCallback(kWhtSlipCallbacks, "v_taxcond")},
    {"f_amount", FindCallback(kWhtSlipCallbacks, "f_amount")},
    {"v_amount", FindCallback(kWhtSlipCallbacks, "v_amount")},
    {"v_taxamt", FindCallback(kWhtSlipCallbacks, "v_taxamt")},
    {"armas_Add", &QuickAddCustomer},
    {"armas_Edit", &QuickEditCustomer},
    {"arship_Add", &QuickAddShipTo},
    {"arship_Edit", &QuickEditShipTo},
    {"w_billto", &ShowBillTo},
    {"v_billto", &CheckBillTo},
    {"oeslm_Add", &QuickAddSalesman},
    {"oeslm_Edit", &QuickEditSalesman},
    {"stmas_Add", &QuickAddStockItem},
    {"stmas_Edit", &QuickEditStockItem},
    {"v_custyp", FindCallback(kCustomerQuickAddScreenCallbacks, "v_custyp")},
    {"v_chgCrLine", FindCallback(kCustomerQuickAddScreenCallbacks, "v_chgCrLine")},
    {"varship_chkdup", &varship_chkdup},
    {"v_stkcod_dup", FindCallback(kStockItemCallbacks, "v_stkcod_dup")},
    {"barcod_chkdup", FindCallback(kStockItemCallbacks, "barcod_chkdup")},
    {"vST_qucod", FindCallback(kStockItemCallbacks, "vST_qucod")},
    {"vST_cfactor", FindCallback(kStockItemCallbacks, "vST_cfactor")},
    {"STqutabsl", FindCallback(kStockItemCallbacks, "STqutabsl")},
    {"v_addCuscod", &AddCustomerCodeCheck},
    {"v_descrp", FindCallback(kVatLineCallbacks, "v_descrp")},
    {"v_refdup", FindCallback(kVatLineCallbacks, "v_refdup")},
    // The pickers' sub-screens.
    {"varrcpmk_maxamt", &varrcpmk_maxamt},
    {"varretmk_calnet", &varretmk_calnet},
    {"varretmk_disc", &varretmk_disc},
    {"varretmk_qty", &varretmk_qty},
    // The settlement grids.
    {"rcpit_Delete", &ArReceiptLineDelete},
    {"rcpit_Esc", &ArReceiptLinesEsc},
    {"rcpit_BeforeEsc", &ArSettledLinesBeforeEsc},
    {"ivccq_BeforeEsc", &ArPaymentLinesBeforeEsc},
    {"ivccq_Delete", &ArPaymentLineDelete},
    {"ivccq_Esc", &ArPaymentLinesEsc},
    {"ivccq_Add", &ArPaymentLineAdd},
    {"fREcq_chqnum", &ArPaymentTypeChoice},
    {"w_chqtyp", &ArPaymentTypeShown},
    {"vREcq_bnkcod", &ArPaymentBankCheck},
    {"vARcq_amount", &ArChequeAmountCash},
    {"vREcq_amount", &ArChequeAmountReceipt},
    {"vHScq_calrcv", &ArOfferAmountCash},
    {"vREcq_calrcv", &ArOfferAmountReceipt},
    {"fREcq_xskip", &ArPaymentBankEnterable},
    {"fREcq_skip", &ArChequeAmountEnterable},
    {"fHScq_skip", &ArChequeAmountSkipCash},
    {"vREcq_rcvamt", &ArReceivedAmountCheck},
    {"ivcrc_BeforeAdd", &ArApplicationBeforeAdd},
    {"ivcrc_Add", &ArApplicationChanged},
    {"ivcrc_Delete", &ArApplicationChanged},
    {"ivcrc_Esc", &ArApplicationsEsc},
    {"rcpit_BeforeAdd", &ArReceiptLineBeforeAdd},
    {"varrcpmk_calvat", &varrcpmk_calvat},
    {nullptr, nullptr},
};

// Leaving a new document's lines posts it: asked first.
CArDocForm::CArDocForm(ArDocKind kind, QWidget* parent) : CDataForm(parent), kind_(kind) { askBeforeLinesEnd = 1; }

CArDocForm::~CArDocForm() { ReleaseDocumentLocks(); }

namespace {
// The receipt's grid whose F6 lists the row's stock-card lines.
constexpr int kReceiptCardGrid = 1;
}  // namespace

bool CArDocForm::InitialUpdate() {
  const ArDocKindInfo& info = ArDocKindInfoOf(kind_);
  std::string docType;
  if (!OpenDocumentSeries(*this, "ARTRN", info.docType,
                          {&UseSTTRN, &UseAPMAS, &UseOESLM, &UseARMAS, &UseISACC, &UseISTAB, &UseSTMAS, &UseSTBOM,
                           &UseAPTRN, &UseSTLOC, &UseARTRN, &UseBKTRN, &UseOESO, &UseOESOIT, &UseGLACC, &UseBKMAS,
                           &UseARRCPCQ, &UseARRCPIT, &UseARBAL, &UseSTPRI, &UseSTMIN, &UseARSHIP, &UseISVAT, &UseSTCRD,
                           &UseISFLD, &UseARTRNRM, &UseISRUN},
                          settings_, &docType))
    return false;
  SetTitleText(settings_.prefix, settings_.description);
  const bool note = kind_ == kArDebitNote || kind_ == kArCreditNote;
  OpenArClones(&formDb, note);
  if (note && UseISTAX(formDb) == nullptr) {
    emit closeRequested();
    return false;
  }
  OpenStockClones(&formDb);
  SetDbfFilter(formDb.ARTRNRM_data, &ArRemarkFilter, formDb.ARTRNRM_data);
  DATA4* docs = SelectARTRN2(formDb);
  if (kind_ == kArCreditSale) SetDbfFilter(docs, &BroughtForwardFilter, docs);
  RelateArmasByCuscod(formDb, docs);
  RelateOeslmBySlmcod(formDb, docs);
  RelateArshipByShipto(formDb, docs);
  // The payment lines show their bank records, the settlement lines the
  // documents on the other side.
  AddDbfRelation(formDb.ARRCPCQ_data, "CHQNUM", formDb.BKTRN_data, GetTagBKTRN(formDb)->tag3);
  if (formDb.ARTRNX_data != nullptr)
    AddDbfRelation(formDb.ARRCPIT_data, kind_ == kArReceipt ? "DOCNUM" : "RCPNUM", formDb.ARTRNX_data,
                   d4tagSelected(formDb.ARTRNX_data));
  currentTable = docs;
  keyPrefix_ = std::string(1, info.type) + std::string(settings_.prefix, 2);
  keyEnd_ = keyPrefix_ + static_cast<char>(kKeyEnd);
  screen_ = info.screen;
  outputKey_ = Trimmed(screen_ + std::string(settings_.prefix, 2));
  int dialog = info.dialog;
  altForm_ = UseAltDocForm(docType.c_str()) != 0;
  if (info.altDialog != 0 && altForm_) {
    screen_ += "0";
    dialog = info.altDialog;
  }
  SetTemplateName(std::to_string(dialog));
  // A new document goes on into its lines (a receipt into the documents it
  // settles, a deposit into its payment lines): Tab out of the header's
  // last field enters them, saving the header first.
  setProperty("tabIntoLines", true);
  if (LoadScreen(screen_, kCallbacks, keyPrefix_.c_str(), keyEnd_.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  setProperty("linesGrid", LinesGrid());
  SetKeyField(GetFldARTRN(formDb)->docnum);
  // F6 on a receipt's second grid opens the row's card lines.
  if (kind_ == kArReceipt && Grid(kReceiptCardGrid) != nullptr && Grid(kReceiptCardGrid)->Ctrl() != nullptr)
    Grid(kReceiptCardGrid)->Ctrl()->installEventFilter(this);
  return true;
}

int CArDocForm::LinesGrid() const { return GridOfSection("IVCST"); }

void CArDocForm::Recalculate() {
  if (kind_ == kArReceipt)
    CalcReceiptNet(db);
  else
    CalcArDocAmounts(kind_, db);
  ShowRecord(0, 0);
}

void CArDocForm::ReleaseDocumentLocks() {
  if (!lockedCustomer_.empty()) UnlockArCustomer(db != nullptr ? db : &formDb);
  else if (db != nullptr && Company().ledgerLink) UnlockJournal(db);
  lockedCustomer_.clear();
}

int CArDocForm::BeforeAdd() {
  const ArDocKindInfo& info = ArDocKindInfoOf(kind_);
  DATA4* docs = currentTable;
  d4goEof(docs);
  d4blank(docs);
  RefreshDbfRelation(docs);
  ARTRN_FLD* f = GetFldARTRN(*db);
  f4assignN(f->depcod, settings_.department, std::strlen(settings_.department));
  f4assignN(f->rectyp, &info.type, 1);
  f4assignN(f->docnum, settings_.prefix, 2);
  f4assignN(f->bilref, "~", 1);
  if (kind_ == kArReceipt) {
    f4assign(f->duedat, WorkingDate());
  } else {
    f4assign(f->docdat, WorkingDate());
    const char* rate = Company().vatRateText;
    f4assignN(f->flgvat, Company().priceType, 1);
    f4assignDouble(f->vatrat, std::atof(rate));
  }
  f4assignN(f->docstat, "N", 1);
  if (kind_ == kArCreditSale || kind_ == kArCashSale) f4assignN(f->sonum, "SO", 2);
  if (kind_ == kArCreditSale) f4assignN(f->advnum, "AI", 2);
  if (kind_ == kArDebitNote || kind_ == kArCreditNote) f4assignN(f->sonum, "IV", 2);
  f4assignN(f->srv_vattyp, "-", 1);
  if (kind_ == kArDebitNote) f4assignN(f->dntyp, "2", 1);
  snapshot_ = ArDocSnapshot{};
  snapshot_.vatType = f4ptr(f->flgvat)[0];
  SetAuthorizingUser("");
  // Save-and-resume goes on to the lines; a plain Save stores the header.
  posting_.linesChanged = false;
  referenceAsked = false;
  // A receipt's save-and-resume goes on to its outstanding documents.
  gridToResume = kind_ == kArReceipt ? kReceiptCardGrid : LinesGrid();
  return 1;
}

int CArDocForm::BeforeEdit() {
  // Only the edit a page command starts is a page edit.
  pageEdit_ = pageEditAsked_;
  pageEditAsked_ = false;
  RefreshDbfRelation(currentTable);
  ARTRN_FLD* f = GetFldARTRN(*db);
  const int mode = GetMode();
  if (!CheckArDocumentEditable(db, kind_, mode, ArDocTypeApprovalLevel(db, settings_.docType, settings_.prefix),
                               pageEdit_))
    return 0;
  // A page edited on a saved document is a level-9 correction.
  if (pageEdit_ && mode != 3 && CheckLevelNineEditRight(*this, FieldBytes(f->docnum).c_str()) < 1) return 0;
  const std::string customer = FieldBytes(f->cuscod);
  if (mode != 3 && !IsBlankText(customer.c_str(), 10) && FieldBytes(GetFldARMAS(*db)->cuscod) != customer) {
    // The message names the customer and the document.
    ShowErrorBox(kMsgCustomerMissing, TrimmedRight(customer).c_str(), TrimmedRight(FieldBytes(f->docnum)).c_str());
    return 0;
  }
  if (kind_ == kArReceipt ? !CheckArDocumentPeriod(db, kind_, mode) : mode != 3 && !CheckFieldDateInPeriod(f->docdat))
    return 0;
  SetAuthorizingUser(SessionUserId());
  if (Company().ledgerLink && CheckVoucherFree(db, f4ptr(f->docnum)) != 0) return 0;
  TakeArDocSnapshot(db, kind_, &snapshot_);
  posting_.linesChanged = false;
  referenceAsked = false;
  if (gridToResume < 0 && kind_ != kArReceipt && kind_ != kArOtherIncome && kind_ != kArDeposit)
    gridToResume = LinesGrid();
  // A note holds its invoice, a document its deposit, for the edit.
  if (kind_ == kArDebitNote || kind_ == kArCreditNote) referencedInvoice_ = HoldNoteInvoice(db);
  if (mode != 3 && !IsBlankText(f4ptr(f->advnum) + 2, 10)) {
    RefDocument deposit;
    deposit.expectedType = f4ptr(f->flgvat)[0];
    std::memcpy(deposit.partyCode, f4ptr(f->cuscod), 10);
    if (!LookupArRefDocument(db, &deposit)) {
      UnlockJournal(db);
      return 0;
    }
  }
  // The customer is held while its document is edited.
  auto holdCustomer = [&] {
    if (kind_ != kArOtherIncome && kind_ != kArDeposit && !IsBlankText(customer.c_str(), 10) &&
        lockedCustomer_ != customer) {
      if (!LockArCustomer(db)) {
        UnlockJournal(db);
        return false;
      }
      lockedCustomer_ = customer;
    }
    return true;
  };
  if (!holdCustomer()) return 0;
  // A program stopped between the document's lines and their end left it
  // unposted: it is finished first, as leaving its lines would have (which
  // lets the customer go: the edit holds it again).
  // A receipt this window picked documents into and that has received
  // nothing yet is its own entry going on, not one a stopped program left.
  // So is a new document this window added that has no line yet.
  const bool ownEntry =
      (kind_ == kArReceipt && ownPick_ > 0 && ownPick_ == d4recNo(currentTable) && ArReceiptStoppedAfterPick(db)) ||
      (kind_ != kArReceipt && ownAdd_ > 0 && ownAdd_ == d4recNo(currentTable) &&
       TradeDocLinesNeverCame(TradeSide::Receivables, db));
  if (!ownEntry && ArDocumentUnfinished(Posting())) {
    if (FinishArDocument(Posting()) != 1) {
      ReleaseDocumentLocks();
      return 0;
    }
    // A receipt stopped after its pick gave its documents back and is
    // gone: nothing is left to edit, and the browse moves to its neighbour.
    if (d4deleted(currentTable)) {
      ReleaseDocumentLocks();
      UnlockJournal(db);
      if (SkipRecords(-1) != 0 && SkipRecords(1) != 0) d4go(currentTable, 0);
      RememberRecord();
      ShowRecord(0, 0);
      return 0;
    }
    TakeArDocSnapshot(db, kind_, &snapshot_);
    posting_.linesChanged = false;
    if (!holdCustomer()) return 0;
    // Its voucher, new now, is held for the edit as a posted one is.
    if (Company().ledgerLink && CheckVoucherFree(db, f4ptr(f->docnum)) != 0) {
      ReleaseDocumentLocks();
      return 0;
    }
  }
  return 1;
}

void CArDocForm::ShowOwnCustomer() {
  DATA4* customers = UseARMAS(*db);
  if (customers == nullptr) return;
  const std::string code = FieldBytes(GetFldARTRN(*db)->cuscod);
  if (IsOnRecord(customers) && FieldBytes(GetFldARMAS(*db)->cuscod) == code) return;
  TAG4* kept = d4tagSelected(customers);
  SelectARMAS1(*db);
  if (!IsBlankText(code.c_str(), 10)) d4seekN(customers, code.data(), 10);
  d4tagSelect(customers, kept);
}

ArPosting& CArDocForm::Posting() {
  ArPosting& p = posting_;
  p.db = db;
  p.kind = kind_;
  p.image = &snapshot_;
  p.vatRate = std::atof(Company().vatRateText);
  p.altForm = altForm_;
  p.logEdits = rights[kRightEdit] == 2;
  p.docType = std::string(settings_.docType, strnlen(settings_.docType, sizeof settings_.docType));
  p.releaseLocks = [this] { ReleaseDocumentLocks(); };
  p.confirmPosting = [this] { return ConfirmGlPosting(*this) != 0; };
  return p;
}

int CArDocForm::OnAdd() {
  ARTRN_FLD* f = GetFldARTRN(*db);
  // The customer is held again after a save that failed let it go.
  if (!HoldTradeDocumentParty(TradeSide::Receivables, db, currentTable,
                              kind_ != kArOtherIncome && kind_ != kArDeposit, &lockedCustomer_))
    return kOpRefused;
  PrepareNewTradeDocument(TradeSide::Receivables, db, kind_ == kArReceipt,
                          kind_ == kArCashSale || kind_ == kArOtherIncome);
  StampArtrnUser(db);
  // The grid the form goes on with: a plain Save leaves none.
  const bool resuming = Grid(activeGrid) != nullptr;
  if (kind_ == kArReceipt) gridToResume = -1;
  // Straight into its lines, or into the lines a picker takes from its
  // order or invoice: the header says its lines follow, so that one whose
  // entry never kept a line is told from one saved empty on purpose.
  const bool referenced = !IsBlankText(f4ptr(f->sonum) + 2, 10);
  int handOver = 0;
  if (kind_ == kArReceipt) handOver = kCmdArPickAfterAdd;
  if ((kind_ == kArCashSale || kind_ == kArCreditSale) && referenced) handOver = kCmdArPickOrderLines;
  if ((kind_ == kArDebitNote || kind_ == kArCreditNote) && referenced) handOver = kCmdArPickInvoiceLines;
  const bool linesFollow =
      resuming && (handOver == 0 ? activeGrid == LinesGrid() : handOver != kCmdArPickAfterAdd);
  if (AppendArDocumentHeader(db, settings_.docType, linesFollow) != 1) {
    // The typed header stays for another try; nothing is held.
    ReleaseDocumentLocks();
    ShowRecord(0, 0);
    return kOpRefused;
  }
  ownAdd_ = d4recNo(currentTable);
  // A receipt whose money was typed in its header is saved as one: the
  // customer's balance and the voucher follow it now, and the documents it
  // settles, picked later, are measured against it.
  if (kind_ == kArReceipt && PayingDocHeaderCarriesAmounts(TradePayingDocFields(TradeSide::Receivables, db)) &&
      EndReceiptPayments(Posting()) == 1)
    TakeArDocSnapshot(db, kind_, &snapshot_);
  // Save-and-resume hands a new document over to what fills it: a receipt
  // to its customer's outstanding documents, a sale with an order to the
  // order's lines, a note with an invoice to the invoice's lines; any other
  // goes on into its lines grid.
  if (resuming && handOver != 0) {
    activeGrid = -1;
    pickerPending = handOver != kCmdArPickAfterAdd;
    PostCommand(handOver);
  }
  return kOpDone;
}

bool CArDocForm::OnOtherCommand(int command) { return PassCommandToFrame(*this, command); }

int CArDocForm::OnEdit() {
  // A page edited on a saved document: its header is written as typed and
  // nothing is posted again.
  if (pageEdit_) {
    pageEdit_ = false;
    headerReEdit_ = false;
    HoldPostingFields(false);
    return kOpDefault;
  }
  // The receipt's save: its payments summed, its net worked out and posted.
  if (kind_ == kArReceipt) return EndReceiptPayments(Posting()) == 1 ? kOpDefault : kOpRefused;
  // Going on to the lines: the header is written as typed and the whole
  // document is posted when line entry ends.
  if (Grid(activeGrid) != nullptr) return kOpDefault;
  // The header save is the document's posting; a new department or
  // salesman re-posts the voucher without asking.
  ARTRN_FLD* f = GetFldARTRN(*db);
  const bool moved = FieldBytes(f->depcod) != std::string(snapshot_.department, 4) ||
                     FieldBytes(f->slmcod) != std::string(snapshot_.salesman, 10);
  ArPosting& p = Posting();
  const int posted = kind_ == kArDebitNote || kind_ == kArCreditNote ? PostArNote(p, 2, 0) : PostArSalesDocument(p, 2);
  if (posted != 1) return kOpRefused;
  if (moved) RepostArVoucher(p, 0);
  return kOpDone;
}

int CArDocForm::CancelDocument() {
  if (CheckCancelDocRight() < 1 || currentTable == nullptr) return 0;
  const long rec = d4recNo(currentTable);
  if (LockRecord(currentTable, 0) != 0) return 0;
  d4go(currentTable, rec);
  int done = 0;
  if (!PaidSaleRefusesCancel(db, kind_) && BeforeEdit() == 1 && AskMessage(kMsgAskCancelDocument) &&
      CheckCancelRight(*this)) {
    done = kind_ == kArReceipt ? CancelReceipt(Posting()) : CancelArDocument(Posting());
  }
  d4unlock(currentTable);
  ReleaseDocumentLocks();
  d4go(currentTable, rec);
  ShowRecord(0, 0);
  return done;
}

int CArDocForm::RepostVoucher() {
  if (IsNoRecord() || GetMode() != 0 || !AllowWritingCommand(kCmdArRepost)) return 0;
  const long rec = d4recNo(currentTable);
  d4go(currentTable, rec);
  int done = 0;
  if (kind_ == kArReceipt) {
    // The receipt worked out again from its lines, held while it is written.
    if (LockRecord(currentTable, 0) != 0) return 0;
    d4go(currentTable, rec);
    TakeArDocSnapshot(db, kind_, &snapshot_);
    done = RepostReceipt(Posting(), true);
    d4unlock(currentTable);
  } else {
    done = RepostArVoucher(Posting(), 1);
  }
  if (done > 0) LogWritingCommand(kCmdArRepost);
  ReleaseDocumentLocks();
  d4go(currentTable, rec);
  ShowRecord(0, 0);
  return done;
}

int CArDocForm::ApprovalLevel() {
  const int level = ArDocTypeApprovalLevel(db, settings_.docType, settings_.prefix);
  return level >= 1 ? level : Company().approvalLevel;
}

bool CArDocForm::ApprovesAfterPrinting() {
  return SeriesApprovesAfterPrinting(db, settings_.docType, settings_.prefix);
}

void CArDocForm::Approve(bool approve) {
  DATA4* docs = currentTable;
  if (GetMode() != 0 || docs == nullptr || d4recNo(docs) < 1 || d4eof(docs)) return;
  const long rec = d4recNo(docs);
  d4go(docs, rec);
  ARTRN_FLD* f = GetFldARTRN(*db);
  const bool broughtForward = FieldBytes(f->nxtseq) == " -1";
  if (!broughtForward && CheckFieldDateInPeriod(f->docdat) != 1) return;
  const bool approved = !IsBlankText(f4ptr(f->approve), 8);
  if (approve) {
    const char status = f4ptr(f->docstat)[0];
    if (status != 'N' && status != 'M') {
      ShowErrorBox(kMsgArNotApprovable);
      return;
    }
    if (!approved && ApprovesAfterPrinting() && IsBlankText(f4ptr(f->prndat), 8) &&
        !AskMessage(kMsgArApproveUnprinted))
      return;
  } else if (!ConfirmApprovedAction(*this)) {
    return;
  }
  const int right = SettledApproveRight(*this, ApprovalLevel(), approve ? kLogArApproved : kLogArApprovalWithdrawn);
  if (right < 1) return;
  if (approve && !ConfirmApproveToggle(*this)) return;
  WriteArApproval(db, approve, right);
  d4go(docs, rec);
  ShowRecord(0, 0);
}

namespace {

void RunArRangeApproval(CDataForm& form) {
  auto* doc = dynamic_cast<CArDocForm*>(&form);
  if (doc == nullptr) return;
  ApproveAskedRange(form.db, form.formDb.ISFLD_data, TradeApprovalTable(TradeSide::Receivables, form.db),
                    ArDocKindInfoOf(doc->Kind()).type, doc->ApprovesAfterPrinting());
}

}  // namespace

int CArDocForm::CalculateChange() {
  DATA4* docs = currentTable;
  if (kind_ != kArCashSale || docs == nullptr || d4recNo(docs) < 1 || d4eof(docs) || db->ISFLD_data == nullptr)
    return 0;
  f4assignDouble(d4fieldJ(db->ISFLD_data, 52), f4double(GetFldARTRN(*db)->cshrcv));
  f4assignDouble(d4fieldJ(db->ISFLD_data, 53), 0);
  const int layout = ActiveResources().FindDialog(kChangeDialog) != nullptr ? kChangeDialog : 0;
  return RunSubScreen(*this, "ARHOTCHG", layout, nullptr, 0, nullptr, nullptr, 0) == 1 ? 1 : 0;
}

void CArDocForm::RangeApprove() {
  if (GetMode() != 0 || SettledApproveRight(*this, ApprovalLevel(), kLogArApproved) < 1) return;
  AskApproveRange(*this, settings_.prefix, &RunArRangeApproval);
  if (currentTable != nullptr && d4recNo(currentTable) >= 1 && !d4eof(currentTable))
    d4go(currentTable, d4recNo(currentTable));
  ShowRecord(0, 0);
}

void CArDocForm::BeginPageEdit(bool selectPage) {
  if (GetMode() != 0) {
    ShowTextBox(LoadResourceString(kStrPageEditInViewOnly).c_str());
    return;
  }
  if (IsNoRecord() || rights[kRightEdit] == 0) return;
  // Ctrl+E first shows the page that holds the button.
  if (selectPage) {
    if (kind_ == kArDeposit) ShowPage(1);
    else if (kind_ != kArOtherIncome && kind_ != kArReceipt) ShowPage(2);
  }
  // The level-9 edit right (or its authorisation, event 558) that a page
  // edit needs is asked here, before the edit starts.
  pageEditAsked_ = true;
  headerReEdit_ = true;
  RunCommand(kCmdEditKey);
  pageEditAsked_ = false;
  if (GetMode() != 2) {
    pageEdit_ = false;
    headerReEdit_ = false;
    return;
  }
  HoldPostingFields(true);
}

void CArDocForm::HoldPostingFields(bool hold) {
  // What the posting reads from the header: the keys of the voucher, the
  // balance and the VAT entry, and every field the totals are worked from.
  static const char* const kPosted[] = {"DOCNUM", "DOCDAT", "CUSCOD", "SONUM",  "FLGVAT", "VATRAT",
                                        "DISC",   "ADVNUM", "ADVAMT", "AMOUNT", "DEPCOD", "SLMCOD",
                                        "CSHRCV", "CHQRCV", "TAX",    "INTRCV"};
  for (auto& f : fields) {
    if (f->control == nullptr || f->kind > kFieldCheckBox || f->screenEditState == 0 || f->IsColumn()) continue;
    bool posted = kind_ == kArReceipt && f->name == "DUEDAT";  // a receipt's date
    for (const char* name : kPosted) posted = posted || f->name == name;
    if (!posted) continue;
    f->editState = hold ? 0 : f->screenEditState;
    f->control->setFocusPolicy(hold ? Qt::ClickFocus : Qt::StrongFocus);
    if (f->button != nullptr) f->button->setEnabled(!hold);
    if (f->linkButton != nullptr) f->linkButton->setEnabled(!hold);
    f->control->update();
  }
}

void CArDocForm::PageCommand(int command) {
  if (GetMode() != 0 || IsNoRecord()) return;
  const ArPageCommand page = ArPageCommandOf(kind_, command);
  if (page.grid < 0 || Grid(page.grid) == nullptr) return;
  // The grid is entered with the header read-only; a page edit asks for
  // the level-9 right in BeforeEdit and posts nothing again.
  pageEditAsked_ = page.pageEdit;
  BeginGridEdit(page.grid, 1);
  pageEditAsked_ = false;
  if (GetMode() == 0) pageEdit_ = false;
}

void CArDocForm::ShowReceiptRowCards() {
  if (kind_ != kArReceipt || GetMode() == 0 || activeGrid != kReceiptCardGrid) return;
  FormGrid* grid = Grid(kReceiptCardGrid);
  if (grid == nullptr || grid->Ctrl() == nullptr) return;
  grid->Ctrl()->LoadFocusRowRecord(false);
  CallbackCall call;
  call.form = this;
  call.desc = FindField("DUEDAT");
  ShowStockCardRe(call);
  grid->Ctrl()->setFocus();
}

bool CArDocForm::event(QEvent* event) {
  // Shift+F7 is the application's report/sample-form switch; a credit
  // note in browse mode keeps it for its page key.
  if (event->type() == QEvent::ShortcutOverride && kind_ == kArCreditNote && GetMode() == 0) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F7 && key->modifiers() == Qt::ShiftModifier) {
      event->accept();
      return true;
    }
  }
  return CDataForm::event(event);
}

void CArDocForm::keyPressEvent(QKeyEvent* event) {
  if (GetMode() == 0 && event->key() == Qt::Key_F7) {
    if (event->modifiers() == Qt::NoModifier) {
      PageCommand(kCmdArPageF7);
      return;
    }
    if (event->modifiers() == Qt::ShiftModifier && kind_ == kArCreditNote) {
      PageCommand(kCmdArPageShiftF7);
      return;
    }
  }
  // F6 in browse mode: the kind's picker, under the right its command asks.
  if (GetMode() == 0 && event->key() == Qt::Key_F6 && event->modifiers() == Qt::NoModifier) {
    const bool picks = kind_ == kArCashSale || kind_ == kArCreditSale || kind_ == kArDebitNote || kind_ == kArCreditNote;
    if (picks && AllowWritingCommand(kCmdArPickKey)) RunArPickerCommand(*this, kCmdArPickKey);
    return;
  }
  CDataForm::keyPressEvent(event);
}

bool CArDocForm::eventFilter(QObject* watched, QEvent* event) {
  FormGrid* cards = kind_ == kArReceipt ? Grid(kReceiptCardGrid) : nullptr;
  if (event->type() == QEvent::KeyPress && cards != nullptr && watched == cards->Ctrl()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F6 && key->modifiers() == Qt::NoModifier && GetMode() != 0) {
      ShowReceiptRowCards();
      return true;
    }
  }
  return CDataForm::eventFilter(watched, event);
}

void CArDocForm::BeginLineEdit() {
  if (GetMode() != 0 || IsNoRecord()) return;
  const int grid = kind_ == kArReceipt ? GridOfSection("IVCCQ") : LinesGrid();
  if (grid < 0) return;
  BeginGridEdit(grid, 1);
}

void CArDocForm::Search() {
  if (IsNoRecord()) return;
  FindDocumentByNumber(*this, settings_.docType, "ARTRN1", settings_.prefix);
}

namespace {

// The kind's key tail of its document remarks.
const char* RemarkKindKey(ArDocKind kind) {
  switch (kind) {
    case kArDeposit: return "90";
    case kArCashSale: return "91";
    case kArCreditSale: return "93";
    case kArOtherIncome: return "94";
    case kArDebitNote:
    case kArCreditNote: return "96";
    case kArReceipt: return "98";
  }
  return "99";
}

}  // namespace

void CArDocForm::Remark() {
  const int mode = GetMode();
  if (IsNoRecord() || mode == 1 || mode == 3) return;
  if (rights[kRightAdd] == 0 && rights[kRightEdit] == 0) return;
  ARTRN_FLD* f = GetFldARTRN(*db);
  // Once printed, remarks are the edit right's only.
  if (f4double(f->prncnt) > 0 && rights[kRightEdit] == 0) return;
  const int lines = kind_ == kArReceipt ? -1 : LinesGrid();
  if (lines >= 0 && activeGrid == lines && Grid(lines) != nullptr) {
    LineRemark();
    return;
  }
  EditDocRemarks(*this, FieldBytes(f->docnum), RemarkKindKey(kind_), FieldBytes(f->approve));
}

void CArDocForm::LineRemark() {
  const int lines = kind_ == kArReceipt ? -1 : LinesGrid();
  if (lines < 0 || Grid(lines) == nullptr || IsNoRecord() || GetMode() == 1 || GetMode() == 3) return;
  if (GetGridEditState(lines) != 0) return;
  if (rights[kRightAdd] == 0 && rights[kRightEdit] == 0) return;
  if (f4double(GetFldARTRN(*db)->prncnt) > 0 && rights[kRightEdit] == 0) return;
  // The line's own remarks, by its document and line key.
  STCRD_FLD* s = GetFldSTCRD(*db);
  EditRemarksLong(*this, PadText(FieldBytes(s->docnum) + FieldBytes(s->seqnum), 15) + "00");
  if (QWidget* grid = Grid(lines)->Window()) grid->setFocus();
}

void CArDocForm::SalesOrderRemark() {
  if ((kind_ != kArCashSale && kind_ != kArCreditSale) || IsNoRecord()) return;
  const int lines = LinesGrid();
  if (lines >= 0 && activeGrid == lines && Grid(lines) != nullptr) {
    if (GetGridEditState(lines) != 0) return;
    // The remark of the order line this line was delivered from.
    EditRemarksLong(*this, PadText(FieldBytes(GetFldSTCRD(*db)->refkey), 15) + "00");
    if (QWidget* grid = Grid(lines)->Window()) grid->setFocus();
    return;
  }
  if (GetMode() != 0 && GetMode() != 2) return;
  const std::string order = FieldBytes(GetFldARTRN(*db)->sonum);
  if (IsBlankText(order.c_str() + 2, 10) || GetRemarkLineByKey(db, (order + "@92").c_str(), 15, 1) == nullptr) {
    ShowErrorBox(kMsgOrderHasNoRemark);
    return;
  }
  // Read-only once the order is approved; blank when it is gone.
  std::string approved;
  DATA4* orders = db->OESO_data;
  if (orders != nullptr) {
    const long was = d4recNo(orders);
    TAG4* tag = d4tagSelected(orders);
    d4tagSelect(orders, d4tag(orders, "OESO1"));
    if (d4seekN(orders, order.c_str(), 12) == 0) approved = FieldBytes(GetFldOESO(*db)->approve);
    d4tagSelect(orders, tag);
    if (was > 0 && was <= d4recCount(orders)) d4go(orders, was);
  }
  EditDocRemarks(*this, order, "92", approved.empty() ? std::string(" ") : approved);
}

void CArDocForm::PrintWithholdingCertificate(int command) {
  if (kind_ != kArCreditNote || GetMode() != 0 || IsNoRecord()) return;
  if (command == kCmdArWhtVoucher) command = kCmdWhtCertificate1;
  if (command == kCmdArWhtForm2Key) command = kCmdWhtCertificate1 + 1;
  DATA4* slips = UseISTAX(*db);
  if (slips == nullptr) return;
  // The document's first slip; none prints a blank one.
  TAG4* tag = d4tagSelected(slips);
  d4tagSelect(slips, d4tag(slips, "ISTAX1"));
  const std::string number = FieldBytes(GetFldARTRN(*db)->docnum);
  if (d4seekN(slips, number.c_str(), 12) != 0) d4goEof(slips);
  d4tagSelect(slips, tag);
  PrintWhtCertificate(*this, command);
}

void CArDocForm::OpenJournalEntry() {
  if (GetMode() != 0 || IsNoRecord() || settings_.postsToLedger == 0) return;
  if (SeekRunningNumber(db, settings_.docType, nullptr) != 0 || db->ISRUN_data == nullptr) return;
  const std::string book = FieldBytes(d4field(db->ISRUN_data, "JNLTYP")).substr(0, 2);
  PrepareVoucherView(db, book.c_str(), FieldBytes(GetFldARTRN(*db)->docnum).c_str());
  if (CMainFrame* main = CMainFrame::Instance()) main->OnCommand(kCmdJournalEntryView);
}

int CArDocForm::BeforeDelete() { return CancelledForDelete(*this) ? 1 : 0; }

int CArDocForm::OnDelete() {
  const int right = CheckDeleteCancelledRight(*this);
  if (right < 1) return kOpRefused;
  const std::string number = FieldBytes(GetFldARTRN(*db)->docnum);
  const int own = rights[kRightDelete];
  if (!DeleteCancelledArDocument(db, AuthorizingUserId())) return kOpRefused;
  if (right == 2 && own < 2) WriteActivityLogKey(db, 563, number.c_str(), TrimmedRight(number).c_str());
  if (SkipDbf(currentTable, 1) != 0 || d4eof(currentTable)) GoBottomDbf(currentTable);
  return kOpDone;
}

int CArDocForm::CanClose() {
  // An empty key would name every open document.
  if (!outputKey_.empty() && CloseDocumentsByPath(outputKey_.c_str()) == 0) return 0;
  if (kind_ == kArReceipt && CloseDocumentsByPath(Trimmed("ARRCPV" + std::string(settings_.prefix, 2)).c_str()) == 0)
    return 0;
  return CDataForm::CanClose();
}

// A sale or purchase added and left with no lines; a receipt or payment
// keeps its own rule for leaving with nothing.
bool CArDocForm::NewRecordIsEmpty() { return kind_ != kArReceipt && TradeDocIsEmpty(TradeSide::Receivables, db); }

bool CArDocForm::DropNewRecord() {
  if (kind_ == kArReceipt || DropEmptyTradeDoc(TradeSide::Receivables, db, settings_.docType) != 1) return false;
  if (SkipRecords(-1) != 0 && SkipRecords(1) != 0) d4go(currentTable, 0);
  RememberRecord();
  return true;
}

void CArDocForm::OnEsc() {
  // A receipt dropped while being added does not hand over later.
  if (kind_ == kArReceipt) gridToResume = -1;
  if (pageEdit_) HoldPostingFields(false);
  pageEdit_ = false;
  headerReEdit_ = false;
  ReleaseDocumentLocks();
  if (db != nullptr) UnlockJournal(db);
}

CArDocFrame::CArDocFrame(ArDocKind kind, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  resize(600, 300);
  form_ = new CArDocForm(kind);
  form_->SetWritingCommands({kCmdArRepost, kCmdArPageButton, kCmdArPageKey, kCmdArLineEntry, kCmdArLineEntryKey,
                             kCmdArPageCtrlF8, kCmdArPageF7, kCmdArPageCtrlF7, kCmdArPageCtrlF10, kCmdArOrderRemark,
                             kCmdArOrderRemarkKey});
  // Picking lines or outstanding documents adds them to the document.
  form_->SetWritingCommands({kCmdArPickOrderLines, kCmdArPickInvoiceLines, kCmdArPickKey, kCmdArPickAfterAdd},
                            kRightAdd);
  form_->SetWritingCommands({kCmdArPrintReceiptVat, kCmdArReceiptVatKey, kCmdArWhtVoucher, kCmdWhtCertificate1,
                             kCmdWhtCertificate1 + 1, kCmdWhtCertificate1 + 2, kCmdArWhtForm2Key},
                            kRightPrint);
  // The change of a cash sale is only worked out.
  form_->SetReadOnlyCommands({kCmdArChange, kCmdArChangeKey});
  form_->SetSelfCheckedCommands({kCmdArRemark});
  std::vector<int> tools = {kCmdAdd,   kCmdEdit, kCmdCancelDocument, kCmdDelete,   kToolSeparator,
                            kCmdCancel, kCmdSave, kToolSeparator};
  // Cash sales have the change calculator after Save.
  if (kind == kArCashSale) tools.push_back(kCmdArChange);
  for (int c : {kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast, kCmdFindKey, kToolSeparator, kCmdPrint})
    tools.push_back(c);
  // Receipts also print as a receipt / tax invoice.
  if (kind == kArReceipt) tools.push_back(kCmdArPrintReceiptVat);
  tools.push_back(kToolSeparator);
  tools.push_back(kCmdArRemark);
  // The stock items, and the picker of the document the kind refers to.
  if (kind != kArReceipt) tools.push_back(kCmdArLineEntry);
  if (kind == kArCashSale || kind == kArCreditSale) tools.push_back(kCmdArPickOrderLines);
  if (kind == kArDebitNote || kind == kArCreditNote) tools.push_back(kCmdArPickInvoiceLines);
  for (int c : {kToolSeparator, kCmdArRepost, kToolSeparator, kCmdArApprove, kCmdArCancelApproval,
                kCmdArRangeApprove})
    tools.push_back(c);
  // Credit notes print the certificate of the tax their customer withheld.
  if (kind == kArCreditNote) tools.push_back(kCmdArWhtVoucher);
  for (int c : {kToolSeparator, kCmdArOpenJournal}) tools.push_back(c);
  // Search's arrow: the shared list of the record forms; Print's: the kind's print menu.
  const ToolButtonRow menus[] = {{kCmdFindKey, 0, 0, kMenuArSearchList},
                                 {kCmdPrint, 0, 0, ArDocKindInfoOf(kind).printMenu},
                                 {kCmdArPrintReceiptVat, 0, 0, kMenuArReceiptVat},
                                 {kCmdArWhtVoucher, 0, 0, kMenuWhtForms},
                                 {0, 0, 0, 0}};
  Create(form_, tools.data(), static_cast<int>(tools.size()), menus);
  form_->InitialUpdate();
}

bool CArDocFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdCancelDocument:
      form_->CancelDocument();
      return true;
    case kCmdArApprove:
      form_->Approve(true);
      return true;
    case kCmdArCancelApproval:
      form_->Approve(false);
      return true;
    case kCmdArRangeApprove:
      form_->RangeApprove();
      return true;
    case kCmdArChange:
    case kCmdArChangeKey:
      // Closed with OK, the cash sale is printed on its first form.
      if (form_->CalculateChange() == 1) form_->OnPrintCommand(ArFirstPrintCommand(kArCashSale));
      return true;
    case kCmdArRepost:
      form_->RepostVoucher();
      return true;
    case kCmdFindKey:
      form_->Search();
      return true;
    case kCmdArPageButton:
      form_->BeginPageEdit(false);
      return true;
    case kCmdArPageKey:
      form_->BeginPageEdit(true);
      return true;
    case kCmdArLineEntry:
    case kCmdArLineEntryKey:
      form_->BeginLineEdit();
      return true;
    case kCmdArPageCtrlF8:
    case kCmdArPageF7:
    case kCmdArPageCtrlF7:
    case kCmdArPageCtrlF10:
      form_->PageCommand(command);
      return true;
    case kCmdArOpenJournal:
      form_->OpenJournalEntry();
      return true;
    case kCmdArRemark:
      form_->Remark();
      return true;
    case kCmdArWhtVoucher:
    case kCmdWhtCertificate1:
    case kCmdWhtCertificate1 + 1:
    case kCmdWhtCertificate1 + 2:
    case kCmdArWhtForm2Key:
      form_->PrintWithholdingCertificate(command);
      return true;
    case kCmdArOrderRemark:
    case kCmdArOrderRemarkKey:
      form_->SalesOrderRemark();
      return true;
    default:
      if (ArPrintCommandFor(form_->Kind(), command) != 0 && command != kCmdPrint) {
        form_->OnPrintCommand(command);
        return true;
      }
      if (RunArPickerCommand(*form_, command)) return true;
      break;
  }
  return CModuleFrame::OnFrameCommand(command);
}

void RegisterSalesDocumentFrames() {
  SetArPostingOfForm([](FormScreen* form) -> ArPosting* {
    auto* doc = dynamic_cast<CArDocForm*>(form);
    return doc != nullptr ? &doc->Posting() : nullptr;
  });
  SetArLineSubScreen([](FormScreen* form, const char* name, int dialog) -> int {
    auto* doc = dynamic_cast<CArDocForm*>(form);
    if (doc == nullptr) return 1;
    const int layout = ActiveResources().FindDialog(dialog) != nullptr ? dialog : 0;
    return RunSubScreen(*doc, name, layout, nullptr, 0, nullptr, nullptr, 0) == 1 ? 1 : 0;
  });
  RegisterFrameFactory(45018, [] { return new CAradvFrame; });
  RegisterFrameFactory(45025, [] { return new CArcshFrame; });
  RegisterFrameFactory(45017, [] { return new CArdnFrame; });
  RegisterFrameFactory(45026, [] { return new CArivcFrame; });
  RegisterFrameFactory(45021, [] { return new CArothFrame; });
  RegisterFrameFactory(45024, [] { return new CArrcpFrame; });
  RegisterFrameFactory(45028, [] { return new CArretFrame; });
}
