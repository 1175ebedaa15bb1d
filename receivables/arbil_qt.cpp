// The billing slips.
#include "receivables/arbil_qt.h"

#include <QTimer>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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
#include "data/writescope.h"
#include "forms/custcheck.h"
#include "forms/docopen_qt.h"
#include "forms/enableinput.h"
#include "forms/findkey_qt.h"
#include "forms/questions_qt.h"
#include "forms/remarks.h"
#include "forms/remarks_qt.h"
#include "forms/templatedoors.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/docappend.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_stcrd.h"
#include "receivables/arapprove.h"
#include "receivables/arappoint_qt.h"
#include "receivables/arbalance.h"
#include "receivables/arbf_qt.h"
#include "receivables/arbill.h"
#include "receivables/arfilters.h"
#include "receivables/arheader.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "shell/launcher_qt.h"
#include "shell/modules.h"
#include "shell/rights.h"
#include "stock/docapproval.h"
#include "stock/sliplines_qt.h"
#include "stock/tradeslip.h"
#include "stock/stockio.h"

namespace {

constexpr int kMsgCancelled = 30;
constexpr int kMsgApproved = 88;
constexpr int kMsgOtherCustomer = 4059;
constexpr int kMsgNotPrintable = 4239;
constexpr int kMsgCancelQuestion = 617;
constexpr int kLibNoAddRight = 1020;
constexpr int kLogDeleted = 563;
constexpr int kLogCancelled = 562;
constexpr int kLogApproved = 565;
constexpr int kLogWithdrawn = 568;
constexpr int kLogReprint = 557;
constexpr int kLogPrintAuthorised = 564;
constexpr int kSearchMenu = 28430;
constexpr int kPrintMenu = 2508;
constexpr int kCmdRemark = 53518;
constexpr int kCmdApprove = 53520;
constexpr int kCmdCancelApproval = 53521;
constexpr int kCmdApproveAll = 53522;
constexpr int kCmdItemsOfLine = 53585;
constexpr int kBillWidth = 12;
// Sizes the picker's result buffer and is also the limit given to the dialog; the two must stay
// equal.
constexpr int kMaxPicks = 999;
// The highest byte value; placed after the series prefix it makes an upper key bound that sorts
// behind the numbers of the series.
constexpr int kKeyEnd = 0xFF;
constexpr int kPrintForms = 3;

CArbilForm* FormOf(CallbackCall& call) { return dynamic_cast<CArbilForm*>(call.form); }
// A void pointer cannot be checked by dynamic_cast, so it is first taken as a CDataForm. Whoever
// hands over the owner must therefore pass a CDataForm pointer.
CArbilForm* OwnerForm(void* owner) { return dynamic_cast<CArbilForm*>(static_cast<CDataForm*>(owner)); }

// "vBI_bilnum": the shared number check with the form's prefix.
int CheckBillNumber(CallbackCall& call) {
  CArbilForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  std::string text = *call.text;
  text.resize(kBillWidth, ' ');
  // On a new slip with nothing typed after the two prefix characters, the placeholder for a number
  // still to be given is used. Twelve bytes are copied out below, so prefix and placeholder
  // together must be at least that long.
  if (form->GetMode() == 1 && IsBlankText(text.c_str() + 2, kBillWidth - 2))
    text = std::string(form->Settings().prefix, 2) + kNewDocNumber;
  char number[kBillWidth + 1];
  std::memcpy(number, text.data(), kBillWidth);
  number[kBillWidth] = 0;
  DocNumberField field{call.desc != nullptr ? call.desc->validArgs.c_str() : "", form->GetMode(),
                       form->currentTable};
  // The check works on a local copy, and the typed text is replaced only when it passes.
  if (!ValidateDocNumber(number, field, form->Settings().prefix)) return 0;
  *call.text = std::string(number, kBillWidth);
  return 1;
}

// "vBI_bildat": the period check is shown but not binding (slips do not
// post); a new slip goes out on its date.
int CheckBillDate(CallbackCall& call) {
  CArbilForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 1;
  std::string date = *call.text;
  date.resize(8, ' ');
  v_datprd(date.c_str());
  if (form->GetMode() == 1) {
    f4assignN(GetFldARBIL(*form->db)->bildat, date.data(), 8);
    f4assignN(GetFldARBIL(*form->db)->bilout, date.data(), 8);
    // The redraw waits for the event loop, so the form is not refreshed while the field's own
    // check is still running.
    QTimer::singleShot(0, form, [form] { form->ShowRecord(); });
  }
  return 1;
}

// "vBI_Cuscod": the shared customer check, then the slip's own rules.
int CheckBillCustomer(CallbackCall& call) {
  // The slip's own rules run only after the shared check has returned 1; any other result goes
  // back unchanged.
  const int checked = ValidateCustomerCode(call);
  return checked != 1 ? checked : CheckBillCustomerCode(call);
}

// "bilit_BeforeAdd": the picker in place of a typed line.
int PickOnInsert(CallbackCall& call) {
  CArbilForm* form = FormOf(call);
  if (form == nullptr) return 0;
  if (form->PickBillDocuments() == 1) {
    form->SetListChanged(true);
    QTimer::singleShot(0, form, [form] { form->ShowRecord(); });
  }
  // Zero is returned even after a successful pick, so the grid does not open a typed line of its
  // own.
  return 0;
}

// "bilit_Delete": the document goes off the slip; the record stays.
int TakeOffOnDelete(CallbackCall& call) {
  CArbilForm* form = FormOf(call);
  if (form == nullptr) return -1;
  // When the document cannot be taken off, -1 is returned and the list is not marked as changed.
  if (TakeDocumentOffBill(form->db) != 1) return -1;
  form->SetListChanged(true);
  return 1;
}

// "bilit_Esc": the total from the documents left, the customer let go.
int EndLines(CallbackCall& call) {
  CArbilForm* form = FormOf(call);
  if (form == nullptr) return 0;
  // The record number is kept first, because the delayed part below needs to find the slip again
  // after the total has been worked out and the locks are gone.
  const long rec = d4recNo(form->currentTable);
  RecalcBillTotal(form->db);
  UnlockArCustomer(form->db);
  d4unlock(form->currentTable);
  form->SetListChanged(false);
  // Leaving edit mode waits until the grid has finished with this callback. Input on the form,
  // which EditLines switched off, is switched on again here.
  QTimer::singleShot(0, form, [form, rec] {
    form->BackToBrowse(false);
    EnableFormInput(*form, 1);
    if (rec > 0) d4go(form->currentTable, rec);
    form->ShowRecord();
  });
  return 0;
}

// The picker's F5: the chosen documents onto the slip at once.
CArbilForm* g_picking = nullptr;
// PickNotify is given no pointer to the form or the buffer, so both reach it through these
// globals. They are set only while the picker in PickBillDocuments is open, which allows one
// picker at a time.
std::vector<char>* g_items = nullptr;

int PickNotify(FormScreen*, int code, int, int count) {
  if (code != 116 || g_picking == nullptr || g_items == nullptr) return 1;
  std::vector<long> recs;
  for (int i = 0; i < count; ++i) {
    int32_t rec = 0;
    // The picks are 32-bit record numbers laid end to end in a byte buffer, so the third one
    // starts at byte 8.
    std::memcpy(&rec, g_items->data() + static_cast<size_t>(i) * sizeof(int32_t), sizeof rec);
    recs.push_back(rec);
  }
  CQVData* db = g_picking->db;
  DATA4* docs = db->ARTRN_data;
  // The list is still open on ARTRN, so its record is noted before MakeBill and gone back to
  // afterwards.
  const long at = d4recNo(docs);
  MakeBill(db, recs);
  if (at > 0) d4go(docs, at);
  return 1;
}

// Only the form's own series is printed.
int KeepPrefixBills(void* owner) {
  CArbilForm* form = OwnerForm(owner);
  if (form == nullptr) return 1;
  return FieldBytes(GetFldARBIL(*form->db)->bilnum).compare(0, 2, std::string(form->Settings().prefix, 2)) == 0 ? 1 : 0;
}

// The first character steers the re-print control in the callers: '0' switches it off, a number
// above zero switches it on, and a blank leaves it to the company's re-print level. A series
// without a running-number record counts as blank.
std::string PrintControl(CArbilForm& form) {
  CQVData* db = form.db;
  if (SeekRunningNumber(db, form.Settings().docType, nullptr) != 0 || db->ISRUN_data == nullptr) return " ";
  return FieldBytes(d4field(db->ISRUN_data, "REPRN_LEV"));
}

// Locks the slip for the length of the print. When printing is allowed the lock stays on and
// BillAfterPrint releases it; every refusal after the lock releases it here.
int BillBeforePrint(CRwtReport* report, void* owner) {
  CArbilForm* form = OwnerForm(owner);
  if (form == nullptr) return -1;
  DATA4* h = form->db->ARBIL_data;
  const long rec = d4recNo(h);
  if (LockRecord(h, 0) != 0) return -1;
  // Reads the slip again under the lock, so the status tested below is the stored one and not an
  // older copy in the buffer.
  d4go(h, rec);
  const char status = f4ptr(GetFldARBIL(*form->db)->docstat)[0];
  if (status == 'I' || status == 'O') {
    ShowErrorBox(kMsgNotPrintable);
    d4unlock(h);
    return -1;
  }
  const int right = CheckDocumentPrint(report, *form, TrimmedRight(FieldBytes(GetFldARBIL(*form->db)->bilnum)).c_str());
  if (right == -1) d4unlock(h);
  // Zero tells BillAfterPrint that nothing was printed, and it then leaves the slip alone.
  form->printingRecord = right == -1 ? 0 : rec;
  return right;
}

void BillAfterPrint(CRwtReport* report, void* owner) {
  CArbilForm* form = OwnerForm(owner);
  if (form == nullptr || form->printingRecord < 1) return;
  CQVData& db = *form->db;
  DATA4* h = db.ARBIL_data;
  // The report may still be reading this table, so its place, or its standing at the end, is noted
  // here and restored last.
  const long readOn = d4recNo(h);
  const bool atEnd = d4eof(h) != 0;
  d4go(h, form->printingRecord);
  // Cleared at once, so a second call for the same print would not count it again.
  form->printingRecord = 0;
  ARBIL_FLD* b = GetFldARBIL(db);
  const std::string number = FieldBytes(b->bilnum);
  // The count is the number of earlier prints. With 2 here and the control on, the log entry says
  // 3; with 0 this is the first print and no re-print is logged.
  const int count = static_cast<int>(f4long(b->prncnt));
  const std::string control = PrintControl(*form);
  // One entry per print: a controlled re-print, else a logged right's print.
  if (!control.empty() && control[0] != '0' && count > 0 &&
      (std::atoi(control.c_str()) > 0 || Company().reprintLevel > 0))
    WriteActivityLogKey(&db, kLogReprint, number.c_str(), TrimmedRight(number).c_str(), count + 1,
                        TrimmedRight(FieldBytes(b->userprn)).c_str(), FieldBytes(b->prndat).c_str(),
                        TrimmedRight(FieldBytes(b->prntim)).c_str());
  else if (report->GetBeforePrintResult() == 2)
    WriteActivityLogKey(&db, kLogPrintAuthorised, number.c_str(), TrimmedRight(number).c_str());
  // The stamping has to follow the log entry, which records the user, date and time of the
  // previous print that are overwritten here.
  std::string user = SessionUserId();
  user.resize(8, ' ');
  f4assignN(b->userprn, user.data(), 8);
  f4assignLong(b->prncnt, count + 1);
  if (const char* d = report->GetRunDate(); d != nullptr && d[0] != 0) f4assignN(b->prndat, d, 8);
  if (const char* t = report->GetRunTime(); t != nullptr && t[0] != 0) f4assign(b->prntim, t);
  WriteScope save;
  if (save.Write(h, d4recNo(h)) != 0) save.Fail();
  save.Commit();
  d4unlock(h);
  if (atEnd)
    d4goEof(h);
  else if (readOn > 0)
    d4go(h, readOn);
}

}  // namespace

// LoadScreen receives this table to tie the screen's callback names to functions; the pair of
// nulls marks its end.
const CallbackEntry CArbilForm::kCallbacks[] = {
    {"fBI_noEdit", &BillFieldEnterable},   {"vBI_bilnum", &CheckBillNumber}, {"vBI_bildat", &CheckBillDate},
    {"vBI_Cuscod", &CheckBillCustomer},   {"bilit_BeforeAdd", &PickOnInsert}, {"bilit_Delete", &TakeOffOnDelete},
    {"bilit_Esc", &EndLines},             {nullptr, nullptr},
};

CArbilForm::CArbilForm(QWidget* parent) : CDataForm(parent) {}

bool CArbilForm::InitialUpdate() {
  if (!OpenDocumentSeries(*this, "ARBIL", "BS",
                          {&UseARMAS, &UseISTAB, &UseARTRNRM, &UseARBIL, &UseARTRN, &UseSTCRD, &UseISFLD, &UseISRUN},
                          settings_))
    return false;
  SetTitleText(settings_.prefix, settings_.description);
  SelectARMAS1(formDb);
  SelectISTAB1(formDb);
  SelectARTRN4(formDb);
  SetDbfFilter(formDb.ARTRNRM_data, &ArRemarkFilter, formDb.ARTRNRM_data);
  DATA4* bills = SelectARBIL1(formDb);
  // From here on the customer record follows the slip's customer code, which CheckEditable relies
  // on when it compares the two.
  RelateArmasByCuscod(formDb, bills);
  currentTable = bills;
  keyPrefix_ = std::string(settings_.prefix, 2);
  // With the prefix BS the screen runs from "BS" up to "BS" followed by byte 0xFF, which keeps
  // other series out of the browse.
  keyEnd_ = keyPrefix_ + static_cast<char>(kKeyEnd);
  printGroup_ = Trimmed("ARBIL" + keyPrefix_);
  SetTemplateName(std::to_string(kBillDialog));
  if (LoadScreen("ARBIL", kCallbacks, keyPrefix_.c_str(), keyEnd_.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(GetFldARBIL(formDb)->bilnum);
  // The grid's control sends its events through eventFilter first, where the key for a line's
  // items is caught.
  if (Grid(0) != nullptr && Grid(0)->Ctrl() != nullptr) Grid(0)->Ctrl()->installEventFilter(this);
  return true;
}

// The level set for the series wins when it is 1 or more; otherwise the company's level applies.
// If the result is not above zero, CheckEditable does not hold an approval against the slip.
int CArbilForm::ApprovalLevel() {
  const int level = ArDocTypeApprovalLevel(db, settings_.docType, settings_.prefix);
  return level >= 1 ? level : Company().approvalLevel;
}

int CArbilForm::BeforeAdd() {
  DisableTabPage(1);
  DATA4* bills = currentTable;
  d4goEof(bills);
  d4blank(bills);
  // The relation is refreshed after the blanking, so the customer of the slip shown before does
  // not stay current beside an empty one.
  RefreshDbfRelation(bills);
  ARBIL_FLD* b = GetFldARBIL(*db);
  f4assignN(b->depcod, settings_.department, std::strlen(settings_.department));
  f4assignN(b->bilnum, settings_.prefix, 2);
  f4assign(b->bildat, WorkingDate());
  f4assign(b->docstat, "N");
  storedCustomer_.clear();
  SetAuthorizingUser("");
  return 1;
}

// Mode 3 skips the tests for a cancelled slip and for the customer, while the approval test holds
// in every mode. The period check on the date may show its message but does not refuse.
int CArbilForm::CheckEditable(int forMode) {
  ARBIL_FLD* b = GetFldARBIL(*db);
  CheckFieldDateInPeriod(b->bildat);
  if (forMode != 3 && f4ptr(b->docstat)[0] == 'C') {
    ShowErrorBox(kMsgCancelled);
    return 0;
  }
  RefreshDbfRelation(currentTable);
  if (forMode != 3 && FieldBytes(GetFldARMAS(*db)->cuscod) != FieldBytes(b->cuscod)) {
    ShowErrorBox(kMsgOtherCustomer, TrimmedRight(FieldBytes(b->cuscod)).c_str(), TrimmedRight(FieldBytes(b->bilnum)).c_str());
    return 0;
  }
  if (ApprovalLevel() > 0 && !IsBlankText(f4ptr(b->approve), 8)) {
    ShowErrorBox(kMsgApproved);
    return 0;
  }
  storedCustomer_ = FieldBytes(b->cuscod);
  return 1;
}

int CArbilForm::BeforeEdit() {
  const long rec = d4recNo(currentTable);
  // Going to the same record reads it afresh, so the checks see what is stored now.
  d4go(currentTable, rec);
  if (CheckEditable(GetMode()) == 1) return 1;
  ShowRecord();
  return 0;
}

int CArbilForm::OnAdd() {
  DATA4* bills = currentTable;
  ARBIL_FLD* b = GetFldARBIL(*db);
  StampArbilUser(db);
  if (AppendDocumentHeader(db, bills, b->bilnum, "ARBIL1", settings_.docType) != 1) {
    // BeforeAdd switched a tab page off, so a refused add has to switch the pages on again.
    EnableAllTabPages();
    ShowRecord();
    return kOpRefused;
  }
  ShowRecord();
  // The slip is already stored at this point, so a failed lock only means that the picker is not
  // opened.
  if (LockRecord(bills, 0) != 0) return kOpDone;
  RememberRecord();
  // The command is posted and not called directly, so the add is finished before OnOtherCommand
  // opens the picker. The lock taken above is still held then and is released there.
  PostCommand(kCmdBillAfterAdd);
  return kOpDone;
}

int CArbilForm::OnEdit() {
  StampArbilUser(db);
  EnableFormInput(*this, 1);
  return 0;
}

int CArbilForm::BeforeDelete() { return CancelledForDelete(*this) ? 1 : 0; }

int CArbilForm::OnDelete() {
  ARBIL_FLD* b = GetFldARBIL(*db);
  SetAuthorizingUser(SessionUserId());
  const int own = rights[kRightDelete];
  const int granted = CheckDeleteCancelledRight(*this);
  if (granted < 1) return kOpRefused;
  const std::string number = FieldBytes(b->bilnum);
  StampArbilAuthUser(db);
  DeleteDocRemarks(db, number.c_str(), true);
  // Logged only when the delete went through on an authorisation, that is when the user's own
  // right was below 2.
  if (granted == 2 && own < 2) WriteActivityLogKey(db, kLogDeleted, number.c_str(), TrimmedRight(number).c_str());
  return 0;
}

int CArbilForm::CanClose() {
  // An empty group would name every open document.
  if (!printGroup_.empty() && CloseDocumentsByPath(printGroup_.c_str()) == 0) return 0;
  return CDataForm::CanClose();
}

void CArbilForm::OnEsc() {
  EnableFormInput(*this, 1);
  CDataForm::OnEsc();
}

int CArbilForm::PickBillDocuments() {
  // Either right is enough, since the picker serves both a new slip and a change to an old one.
  if (rights[kRightEdit] == 0 && rights[kRightAdd] == 0) {
    ShowLibErrorBox(kLibNoAddRight, TrimmedRight(CurrentUser().userId).c_str(), "ARBIL");
    return -1;
  }
  DATA4* docs = db->ARTRN_data;
  DATA4* bills = currentTable;
  if (docs == nullptr || bills == nullptr || d4recNo(bills) < 1 || d4eof(bills)) return 0;
  const long bill = d4recNo(bills);
  const std::string customer = FieldBytes(GetFldARBIL(*db)->cuscod);
  TAG4* tag = d4tagSelected(docs);
  SelectARTRN9(*db);
  SetDbfFilter(docs, &BillableDocumentFilter, db);
  std::vector<char> items(sizeof(int32_t) * kMaxPicks, 0);
  FieldDesc desc;
  desc.name = "BILDAT";
  desc.width = 8;
  int result = 0;
  if (LookupDesc* lookup = LoadLookup("ARBILMK", desc, 1)) {
    // Putting the slip's customer in front of each search key keeps the list to that customer's
    // documents.
    if (lookup->keys != nullptr)
      for (int i = 0; i < lookup->keys->count; ++i) lookup->keys->keys[static_cast<size_t>(i)].prefix = customer;
    g_picking = this;
    g_items = &items;
    CMultiSelectDlg list(nullptr);
    list.Setup(lookup, &PickNotify, items.data(), sizeof(int32_t), kMaxPicks, 0);
    result = list.exec() == 1 ? 1 : 0;
    g_picking = nullptr;
    g_items = nullptr;
    DeleteLookupHolder(desc);
  }
  // Filter, tag and slip are put back whether or not the lookup could be loaded; a filter left on
  // ARTRN would hide documents from later searches.
  SetDbfFilter(docs, nullptr, nullptr);
  d4tagSelect(docs, tag);
  d4go(bills, bill);
  return result;
}

void CArbilForm::EditLines() {
  if (GetMode() != 0 || IsNoRecord()) return;
  EnableFormInput(*this, 0);
  BeginGridEdit(0, 1);
  // Still in browse mode means the line edit did not start, so input is given back here. Once it
  // has started, EndLines does that.
  if (GetMode() == 0) EnableFormInput(*this, 1);
}

void CArbilForm::CancelBill() {
  if (GetMode() != 0 || IsNoRecord() || CheckCancelDocRight() < 1) return;
  DATA4* bills = currentTable;
  const long rec = d4recNo(bills);
  d4go(bills, rec);
  if (LockRecord(bills, 0) != 0) return;
  // Read again after the lock, because another user may have changed the slip before the lock was
  // taken.
  d4go(bills, rec);
  SetAuthorizingUser(SessionUserId());
  int granted = 0;
  // Mode 3 lets a cancelled slip through CheckEditable, so the status is tested here as well. The
  // right is asked for only after the user has confirmed.
  if (CheckEditable(3) == 1 && f4ptr(GetFldARBIL(*db)->docstat)[0] != 'C' && AskMessage(kMsgCancelQuestion))
    granted = CheckCancelRight(*this);
  if (granted >= 1) {
    const std::string number = FieldBytes(GetFldARBIL(*db)->bilnum);
    // A slip with a document another user holds stays as it is; the
    // message names the document and a second run finishes.
    if (CancelBillDocuments(db) == 1 && granted == 2)
      WriteActivityLogKey(db, kLogCancelled, number.c_str(), TrimmedRight(number).c_str());
  }
  d4unlock(bills);
  d4go(bills, rec);
  ShowRecord();
}

void CArbilForm::Approve(bool approve) {
  DATA4* bills = currentTable;
  if (GetMode() != 0 || IsNoRecord()) return;
  const long rec = d4recNo(bills);
  d4go(bills, rec);
  ARBIL_FLD* b = GetFldARBIL(*db);
  // Here a date outside the period stops the action, unlike in CheckEditable, where the result is
  // not used.
  if (CheckFieldDateInPeriod(b->bildat) != 1) return;
  if (approve) {
    const char status = f4ptr(b->docstat)[0];
    if (status != 'N' && status != 'M') {
      ShowErrorBox(kMsgDocNotApprovable);
      return;
    }
    // The series asks its slips to be printed before they are approved.
    if (IsBlankText(f4ptr(b->approve), 8) && IsBlankText(f4ptr(b->prndat), 8) &&
        SeriesApprovesAfterPrinting(db, settings_.docType, settings_.prefix) && !AskMessage(kMsgArApproveUnprinted))
      return;
  } else if (!ConfirmApprovedAction(*this)) {
    return;
  }
  const int right = SettledApproveRight(*this, ApprovalLevel(), approve ? kLogApproved : kLogWithdrawn);
  if (right < 1) return;
  if (approve && !ConfirmApproveToggle(*this)) return;
  WriteDocumentApproval(db, SlipApprovalTable(TradeSide::Receivables, db), approve, right);
  // Reads the slip again, so the screen shows the approval as it was stored.
  d4go(bills, rec);
  ShowRecord();
}

namespace {

// Runs from the range dialog that ApproveAll opens. The limits are read from the form's ISFLD
// record, and the counts of approved and failed slips go back into the same record.
void RunBillRangeApproval(CDataForm& form) {
  auto* bills = dynamic_cast<CArbilForm*>(&form);
  DATA4* p = form.formDb.ISFLD_data;
  if (bills == nullptr || p == nullptr) return;
  DocApprovalRange r = AskedApprovalRange(p);
  r.askUnprinted = SeriesApprovesAfterPrinting(form.db, bills->Settings().docType, bills->Settings().prefix);
  r.logRight = bills->rangeRight;
  int approved = 0, failed = 0;
  ApproveDocumentRange(form.db, SlipApprovalTable(TradeSide::Receivables, form.db), r, &approved, &failed);
  PutApprovalCounts(p, approved, failed);
}

}  // namespace

void CArbilForm::ApproveAll() {
  if (GetMode() != 0) return;
  // The right is settled once for the whole range and kept in rangeRight, where
  // RunBillRangeApproval picks it up.
  rangeRight = SettledApproveRight(*this, ApprovalLevel(), kLogApproved);
  if (rangeRight < 1) return;
  AskApproveRange(*this, settings_.prefix, &RunBillRangeApproval);
  if (currentTable != nullptr && d4recNo(currentTable) >= 1 && !d4eof(currentTable))
    d4go(currentTable, d4recNo(currentTable));
  ShowRecord(0, 0);
}

void CArbilForm::Remark() {
  if (GetMode() == 1 || GetMode() == 3 || IsNoRecord()) return;
  // An approved bill's remarks are only read.
  SetRemarksReadOnly(!IsBlankText(f4ptr(GetFldARBIL(*db)->approve), 8));
  EditRemarks(*this, FieldBytes(GetFldARBIL(*db)->bilnum), kBillWidth);
}

void CArbilForm::ShowLineItems() { ShowSlipLineItems(*this, TradeSide::Receivables, 0); }

bool CArbilForm::eventFilter(QObject* watched, QEvent* event) {
  if (TakeSlipLineItemsKey(*this, TradeSide::Receivables, 0, watched, event)) return true;
  return CDataForm::eventFilter(watched, event);
}

void CArbilForm::Search() {
  FindDocumentByNumber(*this, settings_.docType, "ARBIL1", settings_.prefix);
}

bool CArbilForm::OnOtherCommand(int command) {
  if (command != kCmdBillAfterAdd) return false;
  // Straight after the add: the documents are picked on the new slip.
  DATA4* bills = currentTable;
  const long rec = d4recNo(bills);
  // Edit mode is set by hand while the picker is open, because the add itself has already ended;
  // it returns to browse once the total is stored and the lock released.
  mode = 2;
  PickBillDocuments();
  d4go(bills, rec);
  // The slip is made current again just before this, so the total is worked out for the new slip
  // and while its lock is still held.
  RecalcBillTotal(db);
  d4unlock(bills);
  mode = 0;
  EnableFormInput(*this, 1);
  d4go(bills, rec);
  ShowRecord();
  return true;
}

void CArbilForm::OnPrintCommand(int command) {
  if (command == kCmdPrint) command = kCmdBillFirstPrint;
  if (command < kCmdBillFirstPrint || command > kCmdBillLastPrint || GetMode() != 0 || IsNoRecord()) return;
  ARBIL_FLD* b = GetFldARBIL(*db);
  d4go(currentTable, d4recNo(currentTable));
  // Status 'I' stops the command here, whereas 'O' may still be previewed, with printing from the
  // preview switched off below.
  const char status = f4ptr(b->docstat)[0];
  if (status == 'I') {
    ShowErrorBox(kMsgNotPrintable);
    return;
  }
  const std::string directive = SplitCommandText(LoadResourceString(command)).printSpec;
  // A command whose resource text carries no print specification with a bracket has no form behind
  // it and is ignored.
  if (directive.find('(') == std::string::npos) return;
  auto* report = new CRwtReport(db, reinterpret_cast<const unsigned char*>(rights.data()), this, nullptr);
  report->SetRecordFilter(&KeepPrefixBills);
  report->SetBeforePrintCallback(&BillBeforePrint);
  report->SetAfterPrintCallback(&BillAfterPrint);
  SetAuthorizingUser(SessionUserId());
  const std::string control = PrintControl(*this);
  if ((!control.empty() && control[0] != '0' && (std::atoi(control.c_str()) > 0 || Company().reprintLevel > 0)) ||
      status == 'O')
    report->SetPreviewPrintAllowed(0);
  const long rec = d4recNo(currentTable);
  const std::string number = FieldBytes(b->bilnum);
  PrintDocumentForm(*this, printGroup_.c_str(), kPrintForms, &printForm_, report, directive.c_str(), this,
                    kCmdBillFirstPrint + 4, 0, number.c_str(), number.c_str());
  // The report moves through the same table, so the slip is found again by number, provided the
  // record still lies within the table.
  if (rec > 0 && rec <= d4recCount(currentTable)) d4go(currentTable, rec);
  ShowRecord(0, 0);
}

CArbilFrame::CArbilFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  resize(600, 300);
  form_ = new CArbilForm;
  form_->SetWritingCommands({kCmdBillEditLines, kCmdBillEditLinesKey, kCmdRemark});
  form_->SetWritingCommands({kCmdBillAfterAdd}, kRightAdd);
  form_->SetReadOnlyCommands({kCmdItemsOfLine});
  static const int kTools[] = {kCmdAdd,       kCmdEdit,     kCmdCancelDocument, kCmdDelete,     kToolSeparator,
                               kCmdCancel,    kCmdSave,     kToolSeparator,     kCmdFirst,      kCmdPrevious,
                               kCmdNext,      kCmdLast,     kCmdFindKey,        kToolSeparator, kCmdPrint,
                               kToolSeparator, kCmdRemark,  kCmdBillEditLines,  kToolSeparator, kCmdApprove,
                               kCmdCancelApproval, kCmdApproveAll};
  static const ToolButtonRow kDropDowns[] = {
      {kCmdFindKey, 0, 0, kSearchMenu}, {kCmdPrint, 0, 0, kPrintMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kDropDowns);
  InstallFrameAccelerators(kBillingSlipKeys);
  form_->InitialUpdate();
}

bool CArbilFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdCancelDocument:
      form_->CancelBill();
      return true;
    case kCmdBillEditLines:
    case kCmdBillEditLinesKey:
      form_->EditLines();
      return true;
    case kCmdApprove:
      form_->Approve(true);
      return true;
    case kCmdCancelApproval:
      form_->Approve(false);
      return true;
    case kCmdApproveAll:
      form_->ApproveAll();
      return true;
    case kCmdRemark:
      form_->Remark();
      return true;
    case kCmdFindKey:
      form_->Search();
      return true;
    case kCmdItemsOfLine:
      form_->ShowLineItems();
      return true;
    case kCmdPrint:
    case kCmdPrintFirst:
    case kCmdPrintFirst + 1:
    case kCmdPrintFirst + 2:
      // The general print commands map one to one onto the slip's own: kCmdPrintFirst + 2 becomes
      // kCmdBillFirstPrint + 2, and the plain print button takes the first form.
      form_->OnPrintCommand(command == kCmdPrint ? kCmdBillFirstPrint
                                                 : kCmdBillFirstPrint + (command - kCmdPrintFirst));
      return true;
    default:
      if (command >= kCmdBillFirstPrint && command <= kCmdBillLastPrint) {
        form_->OnPrintCommand(command);
        return true;
      }
      return CModuleFrame::OnFrameCommand(command);
  }
}

// Also registers the brought-forward invoices' frame and the collection appointment dialog, so all
// three commands depend on this one call at start-up.
void RegisterBillingFrames() {
  RegisterFrameFactory(kCmdBillingSlips, [] { return new CArbilFrame; });
  RegisterFrameFactory(kCmdBroughtForward, [] { return new CArtrnFrame; });
  RegisterCommandHandler(kCmdAppointCollection, [] { RunAppointDlg(); });
}
