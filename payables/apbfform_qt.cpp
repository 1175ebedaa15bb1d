// The brought-forward form: frame, tables, callbacks and the record cycle.
#include "payables/apbfform_qt.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/discount.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "forms/custcheck.h"
#include "ledger/journal.h"
#include "forms/docopen_qt.h"
#include "forms/findkey_qt.h"
#include "forms/questions_qt.h"
#include "forms/remarks.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/templatedoors.h"
#include "payables/apbalance.h"
#include "payables/apquickadd_qt.h"
#include "payables/suppliers.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_isvat.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "shell/modules.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "stock/docapproval.h"
#include "stock/tradeside.h"
#include "stock/stockio.h"

namespace {

// Closes the key range of a series; as a byte above every ASCII character it sorts after any
// number with the same prefix.
constexpr unsigned char kKeyEnd = 0xF9;
constexpr int kMsgCancelledDocument = 30;
constexpr int kMsgSupplierMissing = 4059;
constexpr int kLogApproved = 565;
constexpr int kLogWithdrawn = 568;

// Null when the calling form is of another class, which is why the handlers test the result before
// using it.
CAptrnForm* FormOf(CallbackCall& call) { return dynamic_cast<CAptrnForm*>(call.form); }
// Missing text and text that does not start with a number both count as 0.
double Typed(CallbackCall& call) { return call.text != nullptr ? std::atof(call.text->c_str()) : 0; }

// Only the documents brought forward: the next-line number read as a number
// is below zero.
int BroughtForwardOnly(void* data) {
  auto* d = static_cast<DATA4*>(data);
  if (d4deleted(d)) return x4skipRecord;
  // Field 20 is three characters wide: " -1" reads as -1 and is kept, while a blank field reads as
  // 0 and is skipped.
  return std::atoi(std::string(f4ptr(d4fieldJ(d, 20)), 3).c_str()) < 0 ? x4keep : x4skipRecord;
}

// "fRR_noEdit": while editing, only a document with nothing paid.
int NothingPaid(CallbackCall& call) {
  CAptrnForm* form = FormOf(call);
  // Outside mode 2 the answer is 1 at once. While editing, a paid amount of zero or below gives 1,
  // and 500 paid gives 0.
  if (form == nullptr || form->GetMode() != 2) return 1;
  double paid = f4double(GetFldAPTRN(*form->db)->payamt);
  return GetAmountSign(&paid) <= 0 ? 1 : 0;
}

// "vRR_docnum".
int CheckNumber(CallbackCall& call) {
  CAptrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  const std::string text = PadText(*call.text, 12);
  // Payment items refer to the document by its number, so a number they name may not change. The
  // test uses the snapshot's number, because the buffer may already hold a new one.
  if (form->GetMode() == 2 && text != PadText(form->Snapshot().number, 12) &&
      BfDocumentHasPayments(form->db, PadText(form->Snapshot().number, 12))) {
    ShowErrorBox(kMsgBfPaymentItems);
    return 0;
  }
  // The first two characters are the series prefix; the ten after it may not all be blank.
  if (IsBlank(text.substr(2))) return 0;
  char number[13];
  std::memcpy(number, text.data(), 12);
  number[12] = 0;
  DocNumberField field{call.desc != nullptr ? call.desc->validArgs.c_str() : "", form->GetMode(), form->currentTable};
  if (!ValidateDocNumber(number, field, form->Settings().prefix)) return 0;
  *call.text = std::string(number, 12);
  // The screen text and the record both take what stands in the number buffer after the check, so
  // the two agree.
  f4assignN(GetFldAPTRN(*form->db)->docnum, number, 12);
  form->ShowRecord(0, 0);
  return 1;
}

// "vRR_docdat": a date before the year only while no period is locked.
int CheckDate(CallbackCall& call) {
  CAptrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  const std::string date = PadText(*call.text, 8);
  if (BeforeTheYear(date.c_str())) {
    if (CheckNoLockedPeriod() != 1) return 0;
  } else if (v_datprd(date.c_str()) != 1) {
    return 0;
  }
  APTRN_FLD* a = GetFldAPTRN(*form->db);
  f4assignN(a->docdat, date.data(), 8);
  // On a new document the VAT date follows the document date. On a changed one it follows only if
  // the date differs from the snapshot and a VAT date is present; a blank one stays blank, because
  // blank is what selects srv_vattyp 2.
  if (form->GetMode() == 1) {
    f4assignN(a->vatdat, date.data(), 8);
  } else if (date != PadText(form->Snapshot().date, 8)) {
    ShowWarningBox(kMsgBfDateChanged);
    if (!IsBlankText(f4ptr(a->vatdat), 8)) f4assignN(a->vatdat, date.data(), 8);
  }
  form->ShowRecord(0, 0);
  return 1;
}

// "vRR_vatdat".
int CheckVatDate(CallbackCall& call) {
  CAptrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 1;
  APTRN_FLD* a = GetFldAPTRN(*form->db);
  // With VAT type 0 whatever was typed is replaced by the document date.
  if (f4ptr(a->flgvat)[0] == '0') *call.text = FieldBytes(a->docdat);
  f4assign(a->vatdat, call.text->c_str());
  // The same rule as in PostBroughtForwardDocument: no VAT date gives 2, a VAT date gives 1.
  f4assignN(a->srv_vattyp, IsBlank(*call.text) ? "2" : "1", 1);
  return 1;
}

// "vRR_supcod".
int CheckSupplier(CallbackCall& call) {
  CAptrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  // Must come first: the terms below are read from the APMAS buffer, which has to stand on the
  // chosen supplier by then.
  if (!ValidateSupplierCode(call)) return 0;
  APTRN_FLD* a = GetFldAPTRN(db);
  APMAS_FLD* m = GetFldAPMAS(db);
  const std::string code = PadText(*call.text, 10);
  f4assignN(a->supcod, code.data(), 10);
  // The supplier's terms are proposed on a new document only; a change of supplier during an edit
  // leaves the document's own terms alone.
  if (form->GetMode() == 1) {
    f4assignDouble(a->paytrm, f4double(m->paytrm));
    char due[9] = {};
    // The due date is the document date plus the credit days: 20240115 with 30 days gives
    // 20240214.
    date4assign(due, date4long(FieldBytes(a->docdat).c_str()) + static_cast<long>(f4long(m->paytrm)));
    f4assign(a->duedat, due);
    f4assignDouble(a->orgnum, f4double(m->orgnum));
    f4assignN(a->disc, f4ptr(m->disc), 10);
    // A supplier without a VAT type leaves the series default that BeforeAdd put in.
    if (!IsBlankText(f4ptr(m->flgvat), 1)) {
      f4assignN(a->flgvat, f4ptr(m->flgvat), 1);
      f4assignDouble(a->vatrat, f4double(m->vatrat));
    }
    form->Recalculate();
  }
  // Key 27 is Esc: the user is leaving, so no lock is waited for. Otherwise the lock decides the
  // result, and giving up the wait refuses the field.
  if (form->GetLastKey() == 27) return 1;
  return LockSupplierBalance(&db);
}

int CheckVatType(CallbackCall& call) {
  CAptrnForm* form = FormOf(call);
  // An invalid type is turned away before the record is touched. A valid one needs a
  // recalculation, since the type decides how VAT, net and open amount are formed.
  if (form == nullptr || call.text == nullptr || !v_flgvat(call.text->c_str())) return 0;
  f4assignN(GetFldAPTRN(*form->db)->flgvat, call.text->c_str(), 1);
  form->Recalculate();
  return 1;
}

// "vRR_amount": an amount that may not be zero.
int TakeNonZeroAmount(CallbackCall& call) {
  CAptrnForm* form = FormOf(call);
  if (form == nullptr || call.field == nullptr) return 1;
  double v = Typed(call);
  // Only zero is refused; a negative amount passes.
  if (GetAmountSign(&v) == 0) return 0;
  f4assignDouble(call.field, v);
  form->Recalculate();
  return 1;
}

// Unlike TakeNonZeroAmount this accepts zero too, and missing text is stored as 0. The value goes
// into whichever field the screen bound to the call.
int TakeAmount(CallbackCall& call) {
  CAptrnForm* form = FormOf(call);
  if (form == nullptr || call.field == nullptr) return 1;
  f4assignDouble(call.field, Typed(call));
  form->Recalculate();
  return 1;
}

int CheckDiscount(CallbackCall& call) {
  CAptrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 1;
  std::string text = *call.text;
  // v_disc gets a writable buffer of 10 characters and a terminator; short input is filled up with
  // null bytes, and the text is cut at the first of them afterwards.
  text.resize(11, '\0');
  v_disc(text.data(), 10);
  *call.text = std::string(text.c_str());
  f4assign(GetFldAPTRN(*form->db)->disc, call.text->c_str());
  form->Recalculate();
  return 1;
}

// "rcvrc_BeforeAdd": a reference naming this document and its kind.
int NewReference(CallbackCall& call) {
  CAptrnForm* form = FormOf(call);
  if (form == nullptr || form->db->APRCPIT_data == nullptr) return 0;
  APTRN_FLD* a = GetFldAPTRN(*form->db);
  APRCPIT_FLD* it = GetFldAPRCPIT(*form->db);
  // The buffer is blanked first so that nothing of the previous reference carries over into the
  // new one.
  d4blank(form->db->APRCPIT_data);
  f4assignN(it->docnum, f4ptr(a->docnum), 12);
  f4assignN(it->rectyp, f4ptr(a->rectyp), 1);
  return 1;
}
int ReferenceChanged(CallbackCall& call) {
  // Only notes that something changed; EndReferences uses the mark to decide whether the change is
  // logged.
  if (CAptrnForm* form = FormOf(call)) form->MarkReferencesChanged();
  return 0;
}
int LeaveReferences(CallbackCall& call) {
  if (CAptrnForm* form = FormOf(call)) form->EndReferences();
  return 1;
}

void RunRangeApproval(CDataForm& f) {
  // The approval question takes a plain function on CDataForm, so the form has to be cast back
  // here. Kind 3 limits the run to credit purchases.
  auto* form = dynamic_cast<CAptrnForm*>(&f);
  if (form == nullptr) return;
  ApproveAskedRange(form->db, form->formDb.ISFLD_data, TradeApprovalTable(TradeSide::Payables, form->db), '3', false);
}

}  // namespace

// The screens find these handlers by name, so a spelling here must match the one in the screen
// definition. The null entry ends the table.
const CallbackEntry CAptrnForm::kCallbacks[] = {
    {"fRR_noEdit", &NothingPaid},
    {"vRR_docnum", &CheckNumber},
    {"vRR_docdat", &CheckDate},
    {"vRR_vatdat", &CheckVatDate},
    {"vRR_supcod", &CheckSupplier},
    {"vRR_flgvat", &CheckVatType},
    {"vRR_amount", &TakeNonZeroAmount},
    {"vRR_disc", &CheckDiscount},
    {"vRR_calnet", &TakeAmount},
    {"rcvrc_BeforeAdd", &NewReference},
    {"rcvrc_Add", &ReferenceChanged},
    {"rcvrc_Delete", &ReferenceChanged},
    {"rcvrc_Esc", &LeaveReferences},
    {"apmas_Add", &QuickAddSupplier},
    {"w_status", &w_status},
    {"apmas_Edit", &QuickEditSupplier},
    {nullptr, nullptr},
};

CAptrnForm::CAptrnForm(QWidget* parent) : CDataForm(parent) {}

void CAptrnForm::Recalculate() {
  // The calculation writes to the record buffer only; ShowRecord then brings the derived figures
  // to the screen. Nothing is saved here.
  CalcBroughtForwardAmounts(&formDb);
  ShowRecord(0, 0);
}

bool CAptrnForm::InitialUpdate() {
  // Has to come first: it opens the tables and fills settings_, from which the title and the key
  // range below are built.
  if (!OpenDocumentSeries(*this, "APTRN", "RR",
                          {&UseARMAS, &UseAPMAS, &UseISACC, &UseISTAB, &UseSTMAS, &UseARTRNRM, &UseSTCRD, &UseAPTRN,
                           &UseAPRCPIT, &UseAPBAL, &UseISVAT, &UseGLACC, &UseISFLD, &UseISRUN},
                          settings_))
    return false;
  // The title takes the second line of the resource string, in brackets after the series
  // description.
  SetTitleText(settings_.prefix,
               Trimmed(settings_.description) + " (" +
                   ResourceString(kStrBfTitle).section(QLatin1Char('\n'), 1, 1).toStdString() + ")");
  DATA4* docs = formDb.APTRN_data;
  d4tagSelect(docs, d4tag(docs, "APTRN2"));
  SetDbfFilter(docs, &BroughtForwardOnly, docs);
  RelateApmasBySupcod(formDb, docs);
  currentTable = docs;
  // The range starts with the document kind and the series prefix. With prefix RR it runs from 3RR
  // to 3RR followed by the end byte, so other kinds and series stay out.
  keyPrefix_ = "3" + std::string(settings_.prefix, 2);
  keyEnd_ = keyPrefix_ + static_cast<char>(kKeyEnd);
  SetTemplateName(std::to_string(kBfDialog));
  if (LoadScreen("APTRN", kCallbacks, keyPrefix_.c_str(), keyEnd_.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(GetFldAPTRN(formDb)->docnum);
  return true;
}

// The previews and editors of this series' prints are asked to save and
// close first; a refusal keeps the form open.
int CAptrnForm::CanClose() {
  const std::string key = Trimmed("APTRN" + std::string(settings_.docType, 2));
  if (CloseDocumentsByPath(key.c_str()) == 0) return 0;
  return CDataForm::CanClose();
}

int CAptrnForm::BeforeAdd() {
  DATA4* docs = currentTable;
  // Number and supplier of the document on screen are read before the buffer is blanked, so that
  // the new one can start from them. With no record both are blank.
  const std::string number = !IsNoRecord() ? FieldBytes(GetFldAPTRN(formDb)->docnum) : std::string(12, ' ');
  const std::string supplier = !IsNoRecord() ? FieldBytes(GetFldAPTRN(formDb)->supcod) : std::string(10, ' ');
  d4goEof(docs);
  d4blank(docs);
  APTRN_FLD* a = GetFldAPTRN(formDb);
  f4assign(a->depcod, PadText(settings_.department, 4).c_str());
  // The shown number is proposed again behind the series prefix. If there was none, only the
  // prefix stands there, and CheckNumber refuses it until the rest is filled in.
  f4assignN(a->docnum, (std::string(settings_.prefix, 2) + number.substr(2)).data(), 12);
  f4assignN(a->supcod, supplier.data(), 10);
  f4assign(a->rectyp, "3");
  f4assign(a->bilref, "~");
  f4assign(a->docdat, WorkingDate());
  f4assign(a->vatdat, WorkingDate());
  const SeriesVatDefault vat = SeriesVatDefaults(&formDb, settings_.docType);
  f4assignN(a->flgvat, &vat.type, 1);
  f4assignDouble(a->vatrat, vat.rate);
  // This value makes the record a brought-forward one: BroughtForwardOnly filters on it, and the
  // calculation keeps a negative paid amount because of it.
  f4assign(a->nxtseq, kBfNextLine);
  f4assign(a->docstat, "N");
  // The supplier code was set directly in the buffer, so the related APMAS record has to be
  // brought into line with it.
  RefreshDbfRelation(docs);
  saved_ = BfSnapshot{};
  saved_.net = f4double(a->netamt);
  SetAuthorizingUser("");
  return 1;
}

int CAptrnForm::BeforeEdit() {
  // The checks below must judge the record as it is on file now, not as it was when first shown.
  RereadRecord();
  APTRN_FLD* a = GetFldAPTRN(formDb);
  const int mode = GetMode();
  // A cancelled document may still be deleted, but not edited.
  if (f4ptr(a->docstat)[0] == 'C' && mode != 3) {
    ShowErrorBox(kMsgCancelledDocument);
    return 0;
  }
  const std::string supplier = FieldBytes(a->supcod);
  if (mode == 2 && FieldBytes(GetFldAPMAS(formDb)->supcod) != supplier) {
    ShowErrorBox(kMsgSupplierMissing, TrimmedRight(supplier).c_str(), TrimmedRight(FieldBytes(a->docnum)).c_str());
    return 0;
  }
  SetAuthorizingUser(SessionUserId());
  double paid = f4double(a->payamt);
  // An ordinary edit or deletion stops at a document with a paid amount above zero. The amounts
  // command lets it through, but asks for the level nine right instead.
  if (!editAmounts_) {
    if (GetAmountSign(&paid) > 0) {
      ShowErrorBox(kMsgBfPaidDocument);
      return 0;
    }
  } else if (CheckLevelNineEditRight(*this, FieldBytes(a->docnum).c_str()) < 1) {
    // Cleared on refusal, or the next ordinary edit would be taken for an amounts edit.
    editAmounts_ = editAmountsRequest_ = false;
    return 0;
  }
  // A brought-forward document has no voucher of its own; one under its
  // number that the audit has closed still keeps it as it is.
  if (!editAmounts_ && Company().ledgerLink && AuditMode() && CheckVoucherFree(&formDb, FieldBytes(a->docnum).c_str()) == -3)
    return 0;
  // OnEdit passes these figures to the posting as the share to take back, so they are caught
  // before the user can change the buffer.
  saved_ = BfSnapshot{supplier, FieldBytes(a->docdat), FieldBytes(a->docnum), f4double(a->netamt), f4double(a->payamt)};
  // The lock is held for the whole edit; saving, deleting and Esc each let it go.
  if (LockSupplierBalance(&formDb) != 1) return 0;
  if (editAmountsRequest_) editAmountsRequest_ = false;
  return 1;
}

int CAptrnForm::OnAdd() {
  // After a refused save the supplier lock taken in CheckSupplier is kept, because the entry goes
  // on and the user may save again.
  if (SaveBroughtForwardDocument(&formDb, 1, saved_) != 1) {
    ShowRecord(0, 0);
    return kOpRefused;
  }
  UnlockSupplierBalance(&formDb);
  ShowRecord(0, 0);
  return kOpDone;
}

int CAptrnForm::OnEdit() {
  // A refused save leaves the lock, the snapshot and editAmounts_ as they are, so another attempt
  // posts against the same old figures.
  if (SaveBroughtForwardDocument(&formDb, 2, saved_) != 1) return kOpRefused;
  editAmounts_ = false;
  UnlockSupplierBalance(&formDb);
  SetFieldsEditable(1);
  return kOpDone;
}

int CAptrnForm::OnDelete() {
  APTRN_FLD* a = GetFldAPTRN(formDb);
  const std::string number = FieldBytes(a->docnum);
  // Checked apart from the paid amount, because payment items can name the document while its paid
  // amount is zero.
  if (BfDocumentHasPayments(&formDb, number)) {
    ShowErrorBox(kMsgBfPaymentItems);
    return kOpRefused;
  }
  const int ok = SaveBroughtForwardDocument(&formDb, 3, saved_);
  // Let go after success and failure alike, since a refused deletion leaves nothing to go on
  // entering.
  UnlockSupplierBalance(&formDb);
  if (ok != 1) return kOpRefused;
  // The current record has just been deleted, so the form moves to the next one, or to the last
  // when there is no next.
  if (SkipDbf(currentTable, 1) != 0 || d4eof(currentTable)) GoBottomDbf(currentTable);
  return kOpDone;
}

void CAptrnForm::OnEsc() {
  // Both flags must fall here, or an abandoned amounts edit would lend its rule to the next edit.
  editAmounts_ = editAmountsRequest_ = false;
  UnlockSupplierBalance(&formDb);
  SetFieldsEditable(1);
}

void CAptrnForm::EditAmountsCommand() {
  if (GetMode() != 0 || IsNoRecord() || CheckEditRight() < 1) return;
  // The flags are raised before RecordEdit because BeforeEdit reads editAmounts_ to choose its
  // check. If the form is not in mode 2 afterwards, the edit did not start and they are taken down
  // again.
  editAmounts_ = editAmountsRequest_ = true;
  RecordEdit();
  if (GetMode() != 2) editAmounts_ = editAmountsRequest_ = false;
}

void CAptrnForm::ReferencesCommand() {
  if (GetMode() != 0 || IsNoRecord()) return;
  editAmounts_ = true;
  // Goes into mode 2 directly instead of through RecordEdit, and takes no supplier lock, since
  // changing references posts nothing to the supplier's balance.
  SetMode(2);
  referencesChanged_ = false;
  BeginGridEdit(0, 1);
}

void CAptrnForm::EndReferences() {
  constexpr int kLogReferencesChanged = 561;
  const std::string number = FieldBytes(GetFldAPTRN(formDb)->docnum);
  // Writes the document's buffer back without recalculating or posting, so the amounts must not
  // have changed while the grid was open.
  WriteScope save;
  if (save.Write(currentTable, d4recNo(currentTable)) != 0) save.Fail();
  save.Commit();
  // The log entry needs a real change and an edit right of exactly 2.
  if (referencesChanged_ && rights[kRightEdit] == 2)
    WriteActivityLogKey(&formDb, kLogReferencesChanged, number.c_str(), TrimmedRight(number).c_str());
  referencesChanged_ = editAmounts_ = editAmountsRequest_ = false;
  SetFieldsEditable(1);
  BackToBrowse(true);
}

void CAptrnForm::RemarkCommand() {
  // Allowed while browsing and editing, but not in mode 1, where the document is not yet on file
  // under its number.
  if (IsNoRecord() || GetMode() == 1) return;
  APTRN_FLD* a = GetFldAPTRN(formDb);
  EditDocRemarks(*this, FieldBytes(a->docnum), "83", FieldBytes(a->approve));
}

void CAptrnForm::ApproveCommand(bool approve) {
  if (GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  SetAuthorizingUser(SessionUserId());
  int right = GetApproveRight();
  // A user without an approval right of their own can have someone with the authority step in; the
  // right obtained that way is the one recorded with the approval.
  if (right <= 0) right = AuthorityApprove(&formDb, Company().approvalLevel, approve ? kLogApproved : kLogWithdrawn);
  if (right < 1) return;
  if (approve ? !ConfirmApproveToggle(*this) : !ConfirmApprovedAction(*this)) return;
  WriteDocumentApproval(&formDb, TradeApprovalTable(TradeSide::Payables, &formDb), approve, right);
  // The approval is written to the table, so the record is read again before it is shown.
  RereadRecord();
  ShowRecord();
}

void CAptrnForm::RangeApproveCommand() {
  if (GetMode() != 0) return;
  SetAuthorizingUser(SessionUserId());
  // Here the right only opens the question; the approval itself runs later in RunRangeApproval,
  // once the range has been given.
  if (GetApproveRight() <= 0 && AuthorityApprove(&formDb, Company().approvalLevel, kLogApproved) < 1) return;
  AskApproveRange(*this, settings_.docType, &RunRangeApproval);
  // The document on screen may lie within the approved range, so it is read again.
  RereadRecord();
  ShowRecord();
}

// Search by number (53601) and by the supplier's invoice number (53613).
static void SearchBroughtForward(CDataForm& form, const char* prefix, bool byInvoice) {
  if (!byInvoice) {
    FindDocumentByNumber(form, prefix, "APTRN7", prefix, ", 1, 1");
    return;
  }
  // The invoice search moves to another record, so it runs only while browsing.
  if (form.GetMode() != 0) return;
  constexpr int kStrInvoiceNo = 28518;
  const std::string label = SplitCommandText(LoadResourceString(kStrInvoiceNo)).prompt;
  FindRecordByKey(form, ("sn2, APTRN10, 15, 0, " + label + ", XXXXXXXXXXXXXXX, 1, 1").c_str(), nullptr);
}

CAptrnFrame::CAptrnFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  resize(600, 300);
  form_ = new CAptrnForm;
  form_->SetWritingCommands({kCmdBfEditAmounts, kCmdBfEditAmountsKey, kCmdBfReferences});
  form_->SetSelfCheckedCommands({kCmdBfRemark});
  const int tools[] = {kCmdAdd,        kCmdEdit,      kCmdDelete,           kToolSeparator,     kCmdCancel,
                       kCmdSave,       kToolSeparator, kCmdFirst,           kCmdPrevious,       kCmdNext,
                       kCmdLast,       kCmdFindKey,   kToolSeparator,       kCmdBfRemark,       kToolSeparator,
                       kCmdBfApprove,  kCmdBfCancelApproval, kCmdBfRangeApprove};
  const ToolButtonRow menus[] = {{kCmdFindKey, 0, 0, 28430}, {0, 0, 0, 0}};
  Create(form_, tools, static_cast<int>(sizeof tools / sizeof tools[0]), menus);
  // A false result needs no handling here, because the form asks to be closed by itself.
  form_->InitialUpdate();
}

bool CAptrnFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdBfEditAmounts:
    case kCmdBfEditAmountsKey: form_->EditAmountsCommand(); return true;
    case kCmdBfRemark: form_->RemarkCommand(); return true;
    case kCmdBfReferences: form_->ReferencesCommand(); return true;
    // The find key is caught here so that the search stays within this form's series prefix;
    // commands without a case go on to the base frame.
    case kCmdFindKey: SearchBroughtForward(*form_, form_->Settings().prefix, false); return true;
    case kCmdBfSearchInvoice: SearchBroughtForward(*form_, form_->Settings().prefix, true); return true;
    case kCmdBfApprove: form_->ApproveCommand(true); return true;
    case kCmdBfCancelApproval: form_->ApproveCommand(false); return true;
    case kCmdBfRangeApprove: form_->RangeApproveCommand(); return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterBroughtForwardFrame() {
  // The factory makes a new frame on each call and hands it to the caller.
  RegisterFrameFactory(kCmdBroughtForward, [] { return new CAptrnFrame; });
}
