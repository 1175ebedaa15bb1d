// Brought-forward invoices.
#include "receivables/arbf_qt.h"

#include <QKeyEvent>
#include <QTimer>

#include <cstring>
#include <string>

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
#include "data/writescope.h"
#include "engine/date4.h"
#include "forms/custcheck.h"
#include "forms/docopen_qt.h"
#include "forms/enableinput.h"
#include "forms/findkey_qt.h"
#include "forms/remarks.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/templatedoors.h"
#include "ledger/journal.h"
#include "qvtable_apmas.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_arship.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_isvat.h"
#include "qvtable_oeslm.h"
#include "receivables/arbalance.h"
#include "receivables/ardocform_qt.h"
#include "receivables/arquickadd_qt.h"
#include "receivables/arfilters.h"
#include "receivables/arheader.h"
#include "shell/modules.h"
#include "shell/rights.h"
#include "stock/stockio.h"

namespace {

constexpr int kSearchMenu = 28430;
constexpr int kCmdRemark = 53518;
constexpr int kCmdApprove = 53520;
constexpr int kCmdCancelApproval = 53521;
constexpr int kCmdApproveAll = 53522;
constexpr int kKeyEnd = 0xFF;
constexpr int kLogLinesChanged = 561;
constexpr int kNumberWidth = 12;

// Null when the call comes from a form of another class, so the callbacks test the result before
// using it.
CArtrnForm* FormOf(CallbackCall& call) { return dynamic_cast<CArtrnForm*>(call.form); }

// Only the invoices of this form: type '3' with no lines (" -1").
int OnlyBroughtForward(void* data) {
  // data is the table itself, handed over when InitialUpdate sets the filter. BeforeAdd gives a
  // new document the same type and the same " -1", so it belongs to this view once saved.
  DATA4* d = static_cast<DATA4*>(data);
  return f4ptr(d4fieldJ(d, 1))[0] == '3' && std::memcmp(f4ptr(d4fieldJ(d, 17)), " -1", 3) == 0 ? x4keep
                                                                                                  : x4skipRecord;
}

// "fIV_noEdit": closed while something was received.
int GuardedWhileReceived(CallbackCall& call) {
  CArtrnForm* form = FormOf(call);
  // While browsing the answer is 1 whatever was received; the received amount counts just while a
  // document is being worked on.
  if (form == nullptr || form->GetMode() == 0) return 1;
  return f4double(GetFldARTRN(*form->db)->payamt) <= 0 ? 1 : 0;
}

// "vIV_docnum": a number a receipt settles cannot change; a number with
// nothing after its prefix is refused; then the shared check.
int CheckNumber(CallbackCall& call) {
  CArtrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  std::string text = *call.text;
  text.resize(kNumberWidth, ' ');
  const std::string old = FieldBytes(GetFldARTRN(*form->db)->docnum);
  // Both numbers are padded to 12 characters before they are compared, so a shorter text for the
  // same number is no change. An unchanged number passes even when receipts settle it.
  if (form->GetMode() == 2 && text != old && BfDocumentInReceipts(*form->db, old)) {
    ShowErrorBox(kMsgBfInReceipts);
    return 0;
  }
  // The first two characters are the series prefix: "IV" followed by ten blanks is refused here.
  if (IsBlankText(text.c_str() + 2, kNumberWidth - 2)) return 0;
  char number[kNumberWidth + 1];
  std::memcpy(number, text.data(), kNumberWidth);
  number[kNumberWidth] = 0;
  DocNumberField field{call.desc != nullptr ? call.desc->validArgs.c_str() : "", form->GetMode(),
                       form->currentTable};
  // The shared check gets a writable copy ending in a zero byte. Whatever it leaves there goes
  // back to both the input and the record, so the two stay alike.
  if (!ValidateDocNumber(number, field, form->Settings().prefix)) return 0;
  *call.text = std::string(number, kNumberWidth);
  f4assignN(GetFldARTRN(*form->db)->docnum, number, kNumberWidth);
  return 1;
}

// "vIV_docdat": before the year only while no period is locked; the VAT
// date follows a new document's date.
int CheckDate(CallbackCall& call) {
  CArtrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  std::string date = *call.text;
  date.resize(8, ' ');
  // Brought-forward documents may be older than the first period, where the usual period check
  // does not apply; every other date goes through v_datprd.
  if (BeforeFirstPeriod(date.c_str())) {
    if (CheckNoLockedPeriod() != 1) return 0;
  } else if (v_datprd(date.c_str()) != 1) {
    return 0;
  }
  ARTRN_FLD* f = GetFldARTRN(*form->db);
  // A new document's VAT date is overwritten each time the document date passes. On an edited one
  // the user is told of the change, and a blank VAT date stays blank. The comparison relies on the
  // record still holding the earlier document date.
  if (form->GetMode() == 1) {
    f4assignN(f->vatdat, date.data(), 8);
  } else if (form->GetMode() == 2 && date != FieldBytes(f->docdat)) {
    ShowErrorBox(kMsgBfDateChanged);
    if (!IsBlankText(f4ptr(f->vatdat), 8)) f4assignN(f->vatdat, date.data(), 8);
  }
  return 1;
}

// "vIV_vatdat": without VAT the VAT date is the document's.
int CheckVatDate(CallbackCall& call) {
  CArtrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  ARTRN_FLD* f = GetFldARTRN(*form->db);
  // Type '0' replaces whatever was typed with the document date. This comes before the type of
  // srv_vattyp is chosen, which therefore goes by the replaced date: "2" for a blank one, "1"
  // otherwise.
  if (f4ptr(f->flgvat)[0] == '0') *call.text = FieldBytes(f->docdat);
  f4assign(f->srv_vattyp, IsBlankText(call.text->c_str(), static_cast<int>(std::min<size_t>(8, call.text->size())))
                              ? "2"
                              : "1");
  return 1;
}

// "vIV_cuscod": the shared code check; a new document takes the customer's
// terms; the customer is held while the document is worked on.
int CheckCustomer(CallbackCall& call) {
  CArtrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // Any answer but 1 is passed on unchanged, before the customer's terms are copied or a lock is
  // taken.
  const int checked = ValidateCustomerCode(call);
  if (checked != 1) return checked;
  CQVData& db = *form->db;
  ARTRN_FLD* f = GetFldARTRN(db);
  ARMAS_FLD* m = GetFldARMAS(db);
  // An edited document keeps the terms it was saved with; the customer's are copied while adding.
  if (form->GetMode() == 1) {
    f4assignDouble(f->orgnum, f4double(m->orgnum));
    f4assignDouble(f->paytrm, f4double(m->paytrm));
    f4assignN(f->slmcod, f4ptr(m->slmcod), 10);
    f4assignN(f->areacod, f4ptr(m->areacod), 4);
    f4assignN(f->disc, f4ptr(m->disc), f4len(f->disc));
    // The date becomes a day number, so the credit days cross month ends correctly: 20240120 with
    // 15 days falls due on 20240204.
    const long due = date4long(FieldBytes(f->docdat).c_str()) + static_cast<long>(f4double(m->paytrm));
    char text[9] = {};
    date4assign(text, due);
    f4assignN(f->duedat, text, 8);
  }
  // Key 27 is Esc: a user leaving the field that way is not made to wait for the customer's lock.
  if (form->GetLastKey() != 27 && LockArCustomer(&db) != 1) return 0;
  return 1;
}

int Recalc(CallbackCall& call) {
  CArtrnForm* form = FormOf(call);
  // Put off until the event loop runs again, because a check such as CheckAmount does not store
  // the typed value itself; worked out at once, the amounts would use the old one. With the form
  // as the timer's context, Qt drops the call if the form is destroyed first.
  if (form != nullptr) QTimer::singleShot(0, form, [form] { form->Recalculate(); });
  return 1;
}

// "vIV_disc": the text normalised, the amounts worked out again.
int CheckDiscount(CallbackCall& call) {
  CArtrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  char text[kDiscountTextMax + 16] = {};
  // Held to one less than the buffer, so the zero-filled array still ends the string after strncpy
  // copies width characters.
  const int width = std::min(static_cast<int>(sizeof text) - 1, f4len(GetFldARTRN(*form->db)->disc));
  std::strncpy(text, call.text->c_str(), static_cast<size_t>(width));
  v_disc(text, width);
  *call.text = std::string(text, static_cast<size_t>(width));
  f4assignN(GetFldARTRN(*form->db)->disc, text, width);
  return Recalc(call);
}

// "vIV_amount": a zero amount is refused.
int CheckAmount(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  double v = std::atof(call.text->c_str());
  // Rounded before the test, so an amount that rounds to nothing is refused like a typed zero.
  // Text with no number in it reads as 0 and is refused too.
  RoundAmount(&v);
  if (v == 0) return 0;
  return Recalc(call);
}

// "v_paytrm", "v_duedat": the sales documents' due date, then shown.
int CheckCreditDays(CallbackCall& call) {
  // Amounts are worked out again when the shared check accepts the days; its other answers go back
  // to the framework as they are.
  const int result = ArCreditDaysCheck(call);
  return result == 1 ? Recalc(call) : result;
}
int CheckDueDate(CallbackCall& call) {
  const int result = ArDueDateCheck(call);
  return result == 1 ? Recalc(call) : result;
}

// "vIV_flgvat": the shared check of the type, then the amounts again.
int CheckVatType(CallbackCall& call) {
  CArtrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr || !v_flgvat(call.text->c_str())) return 0;
  // Stored here, ahead of the queued recalculation, which takes the VAT type from the record.
  f4assignN(GetFldARTRN(*form->db)->flgvat, call.text->c_str(), 1);
  return Recalc(call);
}

// "ivcrc_BeforeAdd": a receipt line of this document.
int ReceiptLineBeforeAdd(CallbackCall& call) {
  CArtrnForm* form = FormOf(call);
  if (form == nullptr || form->db->ARRCPIT_data == nullptr) return 0;
  ARTRN_FLD* f = GetFldARTRN(*form->db);
  // The buffer is blanked first so nothing of the line last shown is carried over. The number and
  // type then tie the new line to this document.
  d4blank(form->db->ARRCPIT_data);
  ARRCPIT_FLD* it = GetFldARRCPIT(*form->db);
  f4assignN(it->docnum, f4ptr(f->docnum), kNumberWidth);
  f4assignN(it->rectyp, f4ptr(f->rectyp), 1);
  return 1;
}

// "ivcrc_Add", "ivcrc_Delete": the framework stores the line.
int ReceiptLineChanged(CallbackCall& call) {
  // The mark is read by EndReceiptLines, which logs the change when a line was added or deleted.
  if (CArtrnForm* form = FormOf(call)) form->SetLinesChanged();
  return 0;
}

// "ivcrc_Esc": the document written again, the change logged.
int ReceiptLinesEnd(CallbackCall& call) {
  CArtrnForm* form = FormOf(call);
  if (form == nullptr) return 0;
  form->EndReceiptLines();
  return 0;
}

}  // namespace

// LoadScreen receives this table, and the template's checks are found in it by name. The pair of
// nulls ends it.
const CallbackEntry CArtrnForm::kCallbacks[] = {
    {"fIV_noEdit", &GuardedWhileReceived}, {"vIV_docnum", &CheckNumber}, {"vIV_docdat", &CheckDate},
    {"vIV_vatdat", &CheckVatDate},         {"vIV_cuscod", &CheckCustomer}, {"vIV_disc", &CheckDiscount},
    {"vIV_amount", &CheckAmount},          {"vIV_calnet", &Recalc},       {"ivcrc_BeforeAdd", &ReceiptLineBeforeAdd},
    {"ivcrc_Add", &ReceiptLineChanged},    {"ivcrc_Delete", &ReceiptLineChanged}, {"ivcrc_Esc", &ReceiptLinesEnd},
    // Shared with the sales documents and the customer file.
    {"vIV_flgvat", &CheckVatType},         {"v_paytrm", &CheckCreditDays},   {"v_duedat", &CheckDueDate},
    {"w_status", &w_status},               {"armas_Add", &QuickAddCustomer}, {"armas_Edit", &QuickEditCustomer},
    {"oeslm_Add", &QuickAddSalesman},      {"oeslm_Edit", &QuickEditSalesman},
    {nullptr, nullptr},
};

CArtrnForm::CArtrnForm(QWidget* parent) : CDataForm(parent) {}

bool CArtrnForm::InitialUpdate() {
  // Comes first because it fills settings_: the title, the key range and the fields of new
  // documents are all built from the series prefix and description found here.
  if (!OpenDocumentSeries(*this, "ARTRN", "IV",
                          {&UseAPMAS, &UseOESLM, &UseARMAS, &UseISTAB, &UseARTRNRM, &UseARTRN, &UseARRCPIT, &UseARBAL,
                           &UseARSHIP, &UseISVAT, &UseISFLD, &UseISRUN, &UseGLACC},
                          settings_))
    return false;
  // The string is kept without its brackets: a bracket in a string text
  // starts a print directive.
  SetTitleText(settings_.prefix, TrimmedRight(settings_.description) + " (" +
                                     SplitCommandText(LoadResourceString(kStrBalanceBf)).prompt + ")");
  SetDbfFilter(formDb.ARTRNRM_data, &ArRemarkFilter, formDb.ARTRNRM_data);
  SelectARMAS1(formDb);
  SelectARRCPIT2(formDb);
  DATA4* docs = SelectARTRN2(formDb);
  SetDbfFilter(docs, &OnlyBroughtForward, docs);
  RelateArmasByCuscod(formDb, docs);
  RelateOeslmBySlmcod(formDb, docs);
  currentTable = docs;
  // Keys are the record type followed by the number. For prefix IV the range runs from "3IV" to
  // "3IV" plus byte 255, which sorts after the digits and letters a number can hold, so the whole
  // series lies between.
  keyPrefix_ = "3" + std::string(settings_.prefix, 2);
  keyEnd_ = keyPrefix_ + static_cast<char>(kKeyEnd);
  SetTemplateName(std::to_string(kBroughtForwardDialog));
  if (LoadScreen("ARTRN", kCallbacks, keyPrefix_.c_str(), keyEnd_.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(GetFldARTRN(formDb)->docnum);
  return true;
}

// Must succeed before LockArCustomer, which locks whichever customer is current: without it the
// balance of another customer could be locked and moved. A customer already current with the right
// code needs no seek; one not on file gives a message and false, and the save is refused.
bool CArtrnForm::StandOnCustomer() {
  // The relation cannot follow a buffer that is not on file yet: sought.
  DATA4* customers = db->ARMAS_data;
  const std::string code = FieldBytes(GetFldARTRN(*db)->cuscod);
  if (d4recNo(customers) > 0 && !d4eof(customers) && FieldBytes(GetFldARMAS(*db)->cuscod) == code) return true;
  SelectARMAS1(*db);
  if (d4seek(customers, code.c_str()) == 0) return true;
  ShowErrorBox(kMsgBfCustomerMissing, TrimmedRight(code).c_str());
  return false;
}

void CArtrnForm::Recalculate() {
  // A check queued before the save has nothing left to work out.
  if (GetMode() == 0) return;
  ArVatWork work;
  // The amounts go into the document's fields, while work takes the two parts that are shown but
  // not stored in it.
  CalcBfAmounts(db, &work);
  ShowWorkAmounts(work);
  ShowRecord(0, 0);
}

// The parts with and without VAT are shown from the scratch supplier
// record's two amounts; a save leaves them blank.
void CArtrnForm::ShowWorkAmounts(const ArVatWork& work) {
  DATA4* scratch = db->APMAS_data;
  if (scratch == nullptr) return;
  if (FIELD4* base = d4fieldJ(scratch, 20)) f4assignDouble(base, work.base);
  if (FIELD4* exempt = d4fieldJ(scratch, 21)) f4assignDouble(exempt, work.exempt);
}

int CArtrnForm::BeforeAdd() {
  ARTRN_FLD* f = GetFldARTRN(*db);
  // Number and customer are read before the buffer is blanked, so the new document starts from
  // those on screen. "IV0000123" loses its two-character prefix here and gets the series' own
  // below. With no record shown both are blank.
  const std::string shownNumber = IsNoRecord() ? std::string(10, ' ') : FieldBytes(f->docnum).substr(2);
  const std::string shownCustomer = IsNoRecord() ? std::string(10, ' ') : FieldBytes(f->cuscod);
  DATA4* docs = currentTable;
  // Moving past the last record first keeps the blanking off the document that was on screen.
  d4goEof(docs);
  d4blank(docs);
  RefreshDbfRelation(docs);
  f4assignN(f->depcod, settings_.department, std::strlen(settings_.department));
  const std::string number = std::string(settings_.prefix, 2) + shownNumber;
  f4assignN(f->docnum, number.data(), kNumberWidth);
  f4assignN(f->cuscod, shownCustomer.data(), 10);
  f4assign(f->rectyp, "3");
  f4assign(f->bilref, "~");
  f4assign(f->docdat, WorkingDate());
  f4assign(f->vatdat, WorkingDate());
  // The series supplies the VAT type and rate a new document starts with; the user can still
  // change the type, which CheckVatType handles.
  const SeriesVatDefault vat = SeriesVatDefaults(db, settings_.docType);
  f4assignN(f->flgvat, &vat.type, 1);
  f4assignDouble(f->vatrat, vat.rate);
  f4assign(f->nxtseq, " -1");
  f4assign(f->docstat, "N");
  // A new document has no earlier figures, so an emptied set keeps those of the document edited
  // before from reaching the save.
  stored_ = BfStored{};
  correction_ = false;
  SetAuthorizingUser("");
  return 1;
}

// Serves deleting (mode 3) as well as editing. An answer of 0 stops the command before the user
// can change anything.
int CArtrnForm::BeforeEdit() {
  RefreshDbfRelation(currentTable);
  SetAuthorizingUser(SessionUserId());
  if (CheckBfDocumentEditable(db, GetMode() == 3 ? kBfDelete : kBfEdit, correction_, rights[kRightEdit],
                              GetUserLevel()) != 1)
    return 0;
  // Taken before anything is typed: the save needs the figures as filed beside the new ones to
  // correct what was posted.
  stored_ = StoreBfDocument(*db);
  if (LockArCustomer(db) != 1) return 0;
  // fieldsLocked_ is a one-time request from BeginCorrection. It is cleared as it is carried out,
  // so a later ordinary edit opens with its inputs enabled.
  if (correction_ && fieldsLocked_) {
    fieldsLocked_ = false;
    EnableFormInput(*this, 0);
  }
  return 1;
}

int CArtrnForm::OnAdd() {
  ARTRN_FLD* f = GetFldARTRN(*db);
  if (!CheckDocumentNumberFree(db, FieldBytes(f->docnum).c_str(), 0)) return kOpRefused;
  // Worked out again here, as a recalculation queued by the last check may not have run yet when
  // the save starts.
  CalcBfAmounts(db);
  StampArtrnAuthUser(db);
  // The balance moves only under the customer's lock.
  if (!StandOnCustomer() || LockArCustomer(db) != 1) return kOpRefused;
  if (SaveBfDocument(db, kBfAdd, stored_) != 1) return kOpRefused;
  // Empties the two display amounts, which belong to the document while it is being worked on and
  // not to the saved record.
  ShowWorkAmounts(ArVatWork{});
  ShowRecord();
  return kOpDone;
}

int CArtrnForm::OnEdit() {
  CalcBfAmounts(db);
  StampArtrnAuthUser(db);
  correction_ = false;
  EnableFormInput(*this, 1);
  if (!StandOnCustomer() || LockArCustomer(db) != 1) return kOpRefused;
  if (SaveBfDocument(db, kBfEdit, stored_) != 1) return kOpRefused;
  ShowWorkAmounts(ArVatWork{});
  ShowRecord();
  return kOpDone;
}

int CArtrnForm::OnDelete() {
  ARTRN_FLD* f = GetFldARTRN(*db);
  const std::string number = FieldBytes(f->docnum);
  // Asked before any lock or save: a document that receipts settle stays on file, and the user is
  // told why.
  if (BfDocumentInReceipts(*db, number)) {
    ShowErrorBox(kMsgBfInReceipts);
    return kOpRefused;
  }
  // Read afresh from the record, so the save takes back exactly what the document holds now.
  stored_ = StoreBfDocument(*db);
  RefreshDbfRelation(currentTable);
  if (LockArCustomer(db) != 1) return kOpRefused;
  StampArtrnAuthUser(db);
  if (SaveBfDocument(db, kBfDelete, stored_) != 1) return kOpRefused;
  ShowWorkAmounts(ArVatWork{});
  // The view moves on to the next document. When the deleted one was the last, it falls back to
  // the new last one.
  if (SkipDbf(currentTable, 1) != 0 || d4eof(currentTable)) GoBottomDbf(currentTable);
  return kOpDone;
}

int CArtrnForm::CanClose() {
  // Documents are grouped by table and prefix, "ARTRNIV" for prefix IV. If one of the group will
  // not close, this form stays open as well.
  const std::string group = Trimmed("ARTRN" + std::string(settings_.prefix, 2));
  if (CloseDocumentsByPath(group.c_str()) == 0) return 0;
  return CDataForm::CanClose();
}

void CArtrnForm::OnEsc() {
  // Takes back what BeforeEdit and CheckCustomer set up, the customer's lock and the disabled
  // inputs included, before the base class ends the mode. Without the unlock other users would go
  // on waiting for the customer.
  correction_ = false;
  ShowWorkAmounts(ArVatWork{});
  UnlockArCustomer(db);
  EnableFormInput(*this, 1);
  CDataForm::OnEsc();
}

void CArtrnForm::BeginCorrection() {
  if (GetMode() != 0 || IsNoRecord() || rights[kRightEdit] <= 0) return;
  // Both flags are set before the command runs, because BeforeEdit reads them inside it. If the
  // form is not in edit mode afterwards the edit was refused, and they are cleared so the next
  // edit is an ordinary one.
  correction_ = true;
  fieldsLocked_ = true;
  RunCommand(kCmdEdit);
  if (GetMode() != 2) correction_ = fieldsLocked_ = false;
}

void CArtrnForm::CorrectReceiptLines() {
  if (GetMode() != 0 || IsNoRecord()) return;
  correction_ = true;
  // Cleared at the start so that the log entry reflects this round of line changes and not an
  // earlier one. A mode still 0 after BeginGridEdit means the grid did not open, and the
  // correction is called off.
  linesChanged_ = false;
  BeginGridEdit(0, 1);
  if (GetMode() == 0) correction_ = false;
}

void CArtrnForm::keyPressEvent(QKeyEvent* event) {
  // F7 with Shift, Ctrl or Alt, or pressed while a document is being worked on, goes to the base
  // class.
  if (event->key() == Qt::Key_F7 && event->modifiers() == Qt::NoModifier && GetMode() == 0) {
    CorrectReceiptLines();
    return;
  }
  CDataForm::keyPressEvent(event);
}

void CArtrnForm::EndReceiptLines() {
  DATA4* docs = currentTable;
  const long rec = d4recNo(docs);
  if (rec > 0 && !d4eof(docs)) {
    WriteScope save;
    StampArtrnAuthUser(db);
    save.Write(docs, rec);
    save.Commit();
    const std::string number = FieldBytes(GetFldARTRN(*db)->docnum);
    // An entry is written when lines were added or deleted and the user's edit right is 2, the
    // level that asks for logging.
    if (linesChanged_ && rights[kRightEdit] == 2)
      WriteActivityLogKey(db, kLogLinesChanged, number.c_str(), TrimmedRight(number).c_str());
  }
  correction_ = fieldsLocked_ = linesChanged_ = false;
  // Left to the event loop so the grid's own end-of-edit callback can return before the form goes
  // back to browsing. The record number is captured by value, and the form returns to that
  // document afterwards.
  QTimer::singleShot(0, this, [this, rec] {
    BackToBrowse(false);
    EnableFormInput(*this, 1);
    if (rec > 0) d4go(currentTable, rec);
    ShowRecord();
  });
}

void CArtrnForm::Remark() {
  // A document being added has no record on file for remarks to belong to.
  if (GetMode() == 1 || IsNoRecord()) return;
  EditRemarks(*this, FieldBytes(GetFldARTRN(*db)->docnum), kNumberWidth);
}

void CArtrnForm::Search() {
  FindDocumentByNumber(*this, settings_.docType, "ARTRN7", settings_.prefix, ", 1, 1");
}

CArtrnFrame::CArtrnFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  resize(600, 300);
  form_ = new CArtrnForm;
  form_->SetWritingCommands({kCmdBfPageButton, kCmdBfPageKey, kCmdBfCorrection, kCmdRemark});
  static const int kTools[] = {kCmdAdd,   kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext,  kCmdLast,   kCmdFindKey,
                               kToolSeparator, kCmdRemark, kToolSeparator, kCmdApprove, kCmdCancelApproval,
                               kCmdApproveAll};
  static const ToolButtonRow kDropDowns[] = {{kCmdFindKey, 0, 0, kSearchMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kDropDowns);
  // Run once the form has been handed to the frame by Create, since it can emit closeRequested
  // when the screen does not load.
  form_->InitialUpdate();
}

bool CArtrnFrame::OnFrameCommand(int command) {
  // The page button and the page key start the same correction with locked inputs, and
  // kCmdBfCorrection does what F7 does in the form. Commands not listed go to the base frame.
  switch (command) {
    case kCmdBfPageButton:
    case kCmdBfPageKey:
      form_->BeginCorrection();
      return true;
    case kCmdBfCorrection:
      form_->CorrectReceiptLines();
      return true;
    case kCmdRemark:
      form_->Remark();
      return true;
    case kCmdFindKey:
      form_->Search();
      return true;
    case kCmdApprove:
    case kCmdCancelApproval:
    case kCmdApproveAll:
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}
