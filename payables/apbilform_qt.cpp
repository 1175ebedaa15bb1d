// The payables billing slip form: frame, tables, callbacks, the record
// cycle, the document pick and the commands.
#include "payables/apbilform_qt.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/dates.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/custcheck.h"
#include "forms/docopen_qt.h"
#include "forms/findkey_qt.h"
#include "forms/questions_qt.h"
#include "forms/remarks.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/templatedoors.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/docappend.h"
#include "payables/apbalance.h"
#include "payables/apslip.h"
#include "payables/poform_qt.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_stcrd.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "shell/modules.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "stock/docapproval.h"
#include "stock/sliplines_qt.h"
#include "stock/tradeslip.h"
#include "stock/stockio.h"

namespace {

constexpr int kMsgCancelledDocument = 30;
constexpr int kMsgApprovedDocument = 88;
constexpr int kMsgSupplierMissingOnDoc = 4059;
constexpr int kLibNoRight = 1020;
constexpr int kLogAuthorisedDelete = 563;
constexpr int kLogApproved = 565;
constexpr int kLogWithdrawn = 568;

// Gives null when the call comes from another kind of form, so each callback tests the result
// before using it.
CApbilForm* FormOf(CallbackCall& call) { return dynamic_cast<CApbilForm*>(call.form); }

// "fBR_noEdit": while editing, only a slip with nothing on it yet.
int NothingOnSlip(CallbackCall& call) {
  CApbilForm* form = FormOf(call);
  // Mode 2 is editing. Outside it the answer is 1 without looking at the amount; in it, a netamt
  // of 0 gives 1 and a netamt of 1500.00 gives 0.
  if (form == nullptr || form->GetMode() != 2) return 1;
  return f4double(GetFldAPBIL(*form->db)->netamt) <= 0 ? 1 : 0;
}

int CheckNumber(CallbackCall& call) {
  CApbilForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  char number[13];
  // The copy below takes exactly 12 bytes, so the text is padded first; the 13th byte of the
  // buffer holds the terminator.
  const std::string text = PadText(*call.text, 12);
  std::memcpy(number, text.data(), 12);
  number[12] = 0;
  DocNumberField field{call.desc != nullptr ? call.desc->validArgs.c_str() : "", form->GetMode(), form->currentTable};
  // The check works on the local buffer, and the field's text is replaced from it only when the
  // number passes. A refused number leaves the typed text as it was.
  if (!ValidateDocNumber(number, field, form->Settings().prefix)) return 0;
  *call.text = std::string(number, 12);
  return 1;
}

// "vBR_bildat": the period check shows its message; the date goes in.
int CheckDate(CallbackCall& call) {
  if (call.text != nullptr) v_datprd(PadText(*call.text, 8).c_str());
  return 1;
}

// "vBR_Supcod".
int CheckSupplier(CallbackCall& call) {
  CApbilForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // Runs before the APMAS fields are read below, since the payment terms are taken from the
  // supplier record current at that point.
  if (!ValidateSupplierCode(call)) return 0;
  CQVData& db = *form->db;
  const std::string code = PadText(*call.text, 10);
  APBIL_FLD* b = GetFldAPBIL(db);
  if (form->GetMode() == 1 || code != form->RememberedSupplier())
    f4assignN(b->paycond, FieldBytes(GetFldAPMAS(db)->paycond).data(), f4len(b->paycond));
  // Either sign is enough: netamt is the total last written by EndLines, while SlipTotal works it
  // out afresh for the slip's number.
  const bool hasDocuments = f4double(b->netamt) != 0 || SlipTotal(&db, FieldBytes(b->bilnum)) != 0;
  if (!CheckSlipSupplier(&db, form->GetMode(), form->RememberedSupplier(), code, hasDocuments)) return 0;
  f4assignN(b->supcod, code.data(), 10);
  return 1;
}

// Rows are not typed into the grid: adding one opens the pick list instead. The result is -1
// whatever the pick gave, and the slip is shown again only when PickDocuments returned 1.
int LinesBeforeAdd(CallbackCall& call) {
  CApbilForm* form = FormOf(call);
  if (form != nullptr && form->PickDocuments() == 1) form->ShowRecord();
  return -1;
}

int LinesDelete(CallbackCall& call) {
  CApbilForm* form = FormOf(call);
  if (form == nullptr) return -1;
  // Anything but 1 means no document was taken off, so the grid and the slip stay as shown.
  if (RemoveSlipDocument(form->db) != 1) return -1;
  form->ReloadGrid(form->LinesGrid(), 0);
  form->ShowRecord(0, 0);
  return 1;
}

// Leaving the grid ends the line entry that BeginLines started; EndLines writes the new total and
// goes back to browsing.
int LinesEsc(CallbackCall& call) {
  CApbilForm* form = FormOf(call);
  if (form != nullptr) form->EndLines();
  return 1;
}

// The pick list's notes: Proceed takes what was chosen.
int NotifyPick(FormScreen*, int, int, int) { return 1; }

// One entry of the buffer handed to the pick list. Its size goes to Setup as the entry width: two
// 32-bit numbers make 8 bytes, so 999 entries take 7992. The chosen records are read through
// ItemRecord, not from here.
struct PickEntry {
  int32_t rec;
  int32_t spare;
};

// Passed by RangeApproveCommand to AskApproveRange. It receives the base form, so it casts back to
// reach the slip tables.
void RunRangeApproval(CDataForm& f) {
  auto* form = dynamic_cast<CApbilForm*>(&f);
  if (form == nullptr) return;
  ApproveAskedRange(form->db, form->formDb.ISFLD_data, SlipApprovalTable(TradeSide::Payables, form->db), false);
}

// The pointer is turned back into CDataForm* first and only then narrowed, because a void* may
// only be cast back to the type it was made from. Whoever passes the owner must therefore pass a
// CDataForm*.
CApbilForm* OwnerForm(void* owner) { return dynamic_cast<CApbilForm*>(static_cast<CDataForm*>(owner)); }

// Keeps the slips of this form's series by the first two characters of the number: with prefix
// "BR", "BR0000123" gives 1 and "BS0000123" gives 0. Without a form, nothing is filtered out.
int KeepPrefixSlips(void* owner) {
  CApbilForm* form = OwnerForm(owner);
  if (form == nullptr) return 1;
  return FieldBytes(GetFldAPBIL(*form->db)->bilnum).compare(0, 2, std::string(form->Settings().prefix, 2)) == 0 ? 1 : 0;
}

// The slip's stamps, as a document's.
int SlipBeforePrint(CRwtReport* report, void* owner) {
  CApbilForm* form = OwnerForm(owner);
  if (form == nullptr) return -1;
  return BeforeDocumentPrint(report, *form, form->db->APBIL_data, &form->printingRecord, "BILNUM");
}

// Works on the same printingRecord that SlipBeforePrint was given, so the two belong together as a
// pair around one print.
void SlipAfterPrint(CRwtReport* report, void* owner) {
  CApbilForm* form = OwnerForm(owner);
  if (form == nullptr) return;
  AfterDocumentPrint(report, *form, form->db->APBIL_data, form->Settings().docType, &form->printingRecord, "BILNUM");
}

}  // namespace

// The names under which LoadScreen is given the functions above. The null pair ends the table and
// must stay last.
const CallbackEntry CApbilForm::kCallbacks[] = {
    {"fBR_noEdit", &NothingOnSlip},
    {"vBR_bilnum", &CheckNumber},
    {"vBR_bildat", &CheckDate},
    {"vBR_Supcod", &CheckSupplier},
    {"apbilit_BeforeAdd", &LinesBeforeAdd},
    {"apbilit_Delete", &LinesDelete},
    {"apbilit_Esc", &LinesEsc},
    {"w_status", &w_status},
    {nullptr, nullptr},
};

CApbilForm::CApbilForm(QWidget* parent) : CDataForm(parent) {}

// The series is opened first because it fills settings_, from which the title, the key range and
// the output key are built. The tags, the supplier relation and currentTable are set before the
// screen is loaded over them. False means the form is not usable.
bool CApbilForm::InitialUpdate() {
  if (!OpenDocumentSeries(*this, "APBIL", "BR",
                          {&UseAPMAS, &UseISTAB, &UseARTRNRM, &UseAPBIL, &UseAPTRN, &UseSTCRD, &UseISFLD, &UseISRUN},
                          settings_))
    return false;
  SetTitleText(settings_.prefix, settings_.description);
  d4tagSelect(formDb.APMAS_data, d4tag(formDb.APMAS_data, "APMAS1"));
  d4tagSelect(formDb.APTRN_data, d4tag(formDb.APTRN_data, "APTRN4"));
  DATA4* slips = formDb.APBIL_data;
  d4tagSelect(slips, d4tag(slips, "APBIL1"));
  // Ties the supplier record to the slip's supcod; BeforeEdit compares the two codes to find a
  // slip whose supplier is missing.
  RelateApmasBySupcod(formDb, slips);
  currentTable = slips;
  keyPrefix_ = std::string(settings_.prefix, 2);
  // The upper end of the key range: the prefix and a byte above all digits and letters of plain
  // ASCII. With prefix "BR" the range runs from "BR" to "BR" plus 0xF9, which takes in "BR0000123"
  // but not "BS0000001".
  keyEnd_ = keyPrefix_ + static_cast<char>(0xF9);
  // With prefix "BR" this is "APBILBR". OnPrintCommand prints under this key and CanClose closes
  // the open outputs by it, so both must use the same value.
  outputKey_ = Trimmed("APBIL" + keyPrefix_);
  SetTemplateName(std::to_string(kSlipDialog));
  if (LoadScreen("APBIL", kCallbacks, keyPrefix_.c_str(), keyEnd_.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(GetFldAPBIL(formDb)->bilnum);
  const int lines = LinesGrid();
  // Lets eventFilter below see the keys pressed in the grid before the grid does.
  if (Grid(lines) != nullptr && Grid(lines)->Ctrl() != nullptr) Grid(lines)->Ctrl()->installEventFilter(this);
  return true;
}

void CApbilForm::ShowLineItems() { ShowSlipLineItems(*this, TradeSide::Payables, LinesGrid()); }

// A key taken for the line items stops here; every other event goes on to the base form.
bool CApbilForm::eventFilter(QObject* watched, QEvent* event) {
  if (TakeSlipLineItemsKey(*this, TradeSide::Payables, LinesGrid(), watched, event)) return true;
  return CDataForm::eventFilter(watched, event);
}

// The index counts grids only, not all fields: with a text field, another grid and then the
// APBILIT grid, the result is 1. It is -1 when the screen has no such grid or the grid object does
// not exist, so callers must allow for that.
int CApbilForm::LinesGrid() const {
  int index = 0;
  for (const auto& f : fields) {
    if (f->kind != kFieldGrid) continue;
    if (f->gridSection == "APBILIT") return Grid(index) != nullptr ? index : -1;
    ++index;
  }
  return -1;
}

// The level of the document type comes first, and the company's is used when that is below 1 or
// the type is not found. An own level of 2 gives 2; an own level of 0 with a company level of 1
// gives 1.
int CApbilForm::ApprovalLevel() {
  const int own = SeekRunningNumber(&formDb, settings_.docType, nullptr) == 0
                      ? std::atoi(FieldBytes(d4field(formDb.ISRUN_data, "APPROV_LEV")).c_str())
                      : 0;
  return own >= 1 ? own : Company().approvalLevel;
}

// The previews and editors of the slips' prints are asked to save and
// close first; a refusal keeps the form open.
int CApbilForm::CanClose() {
  if (CloseDocumentsByPath(outputKey_.c_str()) == 0) return 0;
  return CDataForm::CanClose();
}

// Prepares an empty record past the end of the table. The second page stays disabled until OnAdd
// has dealt with the header.
int CApbilForm::BeforeAdd() {
  DisableTabPage(1);
  DATA4* slips = currentTable;
  d4goEof(slips);
  d4blank(slips);
  // The record buffer was just blanked, so the related supplier must be brought in line, or the
  // last slip's supplier would still be current.
  RefreshDbfRelation(slips);
  APBIL_FLD* b = GetFldAPBIL(formDb);
  f4assign(b->depcod, PadText(settings_.department, 4).c_str());
  f4assignN(b->bilnum, settings_.prefix, 2);
  f4assign(b->bildat, WorkingDate());
  f4assign(b->docstat, "N");
  // No supplier is remembered for a new slip; OnAdd sets it once the header is stored.
  supplier_.clear();
  return 1;
}

// Serves ordinary editing, BeginLines in mode 2 and CancelCommand in mode 3, so the mode must be
// set before the call. Mode 3 skips the tests for a cancelled slip and a missing supplier; the
// approval test holds in every mode.
int CApbilForm::BeforeEdit() {
  RereadRecord();
  APBIL_FLD* b = GetFldAPBIL(formDb);
  v_datprd(FieldBytes(b->bildat).c_str());
  const int mode = GetMode();
  if (f4ptr(b->docstat)[0] == 'C' && mode != 3) {
    ShowErrorBox(kMsgCancelledDocument);
    return 0;
  }
  const std::string supplier = FieldBytes(b->supcod);
  // The related APMAS record carries another code when the supplier was not found. A slip with a
  // blank supplier passes.
  if (mode != 3 && !IsBlank(supplier) && FieldBytes(GetFldAPMAS(formDb)->supcod) != supplier) {
    ShowErrorBox(kMsgSupplierMissingOnDoc, TrimmedRight(supplier).c_str(), TrimmedRight(FieldBytes(b->bilnum)).c_str());
    return 0;
  }
  // An approval mark blocks the change only while approval is in use; at level 0 the mark is
  // ignored.
  if (ApprovalLevel() >= 1 && !IsBlank(FieldBytes(b->approve))) {
    ShowErrorBox(kMsgApprovedDocument);
    return 0;
  }
  // CheckSupplier compares the typed code with this one to tell whether the supplier was changed.
  supplier_ = supplier;
  return 1;
}

int CApbilForm::OnAdd() {
  // The stamp goes into the record buffer before the append, so that it is stored with the header.
  StampApbilUser(&formDb);
  if (AppendDocumentHeader(&formDb, currentTable, GetFldAPBIL(formDb)->bilnum, "APBIL1", settings_.docType) != 1) {
    EnableAllTabPages();
    ShowRecord(0, 0);
    return kOpRefused;
  }
  supplier_ = FieldBytes(GetFldAPBIL(formDb)->supcod);
  EnableAllTabPages();
  // Posted rather than called: PickCommand does nothing unless the form is back in mode 0, and the
  // add is still running here.
  PostCommand(kCmdSlipPick);
  return kOpDone;
}

int CApbilForm::OnEdit() {
  StampApbilUser(&formDb);
  SetFieldsEditable(1);
  return kOpDefault;
}

int CApbilForm::BeforeDelete() { return CancelledForDelete(*this) ? 1 : 0; }

int CApbilForm::OnDelete() {
  const int right = CheckDeleteCancelledRight(*this);
  if (right < 1) return kOpRefused;
  StampApbilAuthUser(&formDb);
  const std::string number = FieldBytes(GetFldAPBIL(formDb)->bilnum);
  // The remarks go first; if they cannot be deleted, the slip stays.
  if (DeleteDocRemarks(&formDb, number.c_str(), true) != 0) return kOpRefused;
  // Logged only when the right came from elsewhere: a result of 2 while the user's own delete
  // right is 1 writes an entry, an own right of 2 does not.
  if (right == 2 && rights[kRightDelete] < 2)
    WriteActivityLogKey(&formDb, kLogAuthorisedDelete, number.c_str(), TrimmedRight(number).c_str());
  return kOpDefault;
}

void CApbilForm::OnEsc() { SetFieldsEditable(1); }

int CApbilForm::OwnCommandState(int command) const {
  return command == kCmdSlipRemark ? DocumentRemarkState(*this) : -1;
}

// Lets the user mark documents of the slip's supplier and passes them to PickSlipDocuments, whose
// result it returns. It gives 0 when there is no record, no right or nothing marked. The caller
// must already hold the slip in line entry, as PickCommand does.
int CApbilForm::PickDocuments() {
  if (IsNoRecord()) return 0;
  // Either right is enough; the pick is refused only when both are missing.
  if (CheckAddRight() < 1 && CheckEditRight() < 1) {
    ShowMessage(kMsgError, kLibNoRight);
    return 0;
  }
  DATA4* docs = formDb.APTRN_data;
  DATA4* slips = currentTable;
  // Noted because the list moves through related tables; the slip is made current again before
  // anything is written.
  const long slipRec = d4recNo(slips);
  const std::string supplier = FieldBytes(GetFldAPBIL(formDb)->supcod);
  TAG4* previous = d4tagSelected(docs);
  SetDbfFilter(docs, &BillableFilter, &formDb);
  d4tagSelect(docs, d4tag(docs, "APTRN9"));
  constexpr int kMaxPicks = 999;
  std::vector<PickEntry> entries(kMaxPicks);
  std::vector<long> marked;
  FieldDesc desc;
  desc.name = "BILDAT";
  desc.width = 12;
  if (LookupDesc* lookup = LoadLookup("APBILMK", desc, 1)) {
    // Sets the supplier code as prefix on the lookup's first three keys, or on fewer if it has
    // fewer, so that the list keeps to this supplier in each of those orders.
    if (lookup->keys != nullptr)
      for (int i = 0; i < lookup->keys->count && i < 3; ++i) lookup->keys->keys[i].prefix = supplier;
    lookup->form = this;
    CMultiSelectDlg list(this);
    list.Setup(lookup, &NotifyPick, reinterpret_cast<char*>(entries.data()), static_cast<int>(sizeof(PickEntry)),
               kMaxPicks, 0);
    // The record numbers are copied out while the dialog still exists; it is gone after this
    // block.
    if (list.exec() == 1)
      for (int i = 0; i < list.ItemCount(); ++i) marked.push_back(list.ItemRecord(i));
    DeleteLookupHolder(desc);
  }
  // The filter and tag belong to the list alone. They are put back before the early return too, so
  // that later reads of APTRN see all documents in the former order.
  SetDbfFilter(docs, nullptr, nullptr);
  d4tagSelect(docs, previous);
  d4go(slips, slipRec);
  if (marked.empty()) return 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<std::string> skipped;
  const int rc = PickSlipDocuments(&formDb, marked, &skipped);
  QApplication::restoreOverrideCursor();
  // Documents not taken are named in one message, such as "A1, A2", while the others still count.
  if (!skipped.empty()) {
    std::string names;
    for (const std::string& s : skipped) names += (names.empty() ? "" : ", ") + s;
    ShowWarningBox(kMsgSlipDocumentsSkipped, names.c_str());
  }
  ReloadGrid(LinesGrid(), 0);
  ShowRecord(0, 0);
  return rc;
}

// Takes the pick that OnAdd posts; false leaves any other command to the caller.
bool CApbilForm::OnOtherCommand(int command) {
  if (command != kCmdSlipPick) return false;
  PickCommand();
  return true;
}

void CApbilForm::PickCommand() {
  if (GetMode() != 0 || IsNoRecord()) return;
  BeginLines();
  // BeginLines returns nothing, so the mode tells whether it succeeded: it puts the mode back to 0
  // on a refusal or a failed lock.
  if (GetMode() != 2) return;
  PickDocuments();
  // Runs even when nothing was picked, since it is what ends the mode and the locks taken by
  // BeginLines.
  EndLines();
}

// Opens line entry on the current slip. The mode is set before BeforeEdit because that reads it,
// and each way out on failure sets it back to 0. On success the slip stays locked in mode 2 until
// EndLines.
void CApbilForm::BeginLines() {
  if (GetMode() != 0 || IsNoRecord()) return;
  SetMode(2);
  if (BeforeEdit() != 1) {
    SetMode(0);
    return;
  }
  const long rec = d4recNo(currentTable);
  if (LockRecord(currentTable, 0) != 0) {
    SetMode(0);
    return;
  }
  d4go(currentTable, rec);
  // The header fields are closed while the lines are worked on; EndLines opens them again.
  SetFieldsEditable(0);
  BeginGridEdit(LinesGrid(), 1);
}

// Closes line entry. The total is worked out anew from the slip's documents instead of being
// adjusted row by row: documents of 1000.00 and 250.00 give a netamt of 1250.00, and none gives 0.
void CApbilForm::EndLines() {
  DATA4* slips = currentTable;
  const long rec = d4recNo(slips);
  APBIL_FLD* b = GetFldAPBIL(formDb);
  f4assignDouble(b->netamt, SlipTotal(&formDb, FieldBytes(b->bilnum)));
  f4assign(b->docstat, "N");
  WriteScope save;
  // A nonzero result means the record was not written; the scope is marked as failed before Commit
  // is reached.
  if (save.Write(slips, rec) != 0) save.Fail();
  save.Commit();
  UnlockSupplierBalance(&formDb);
  SetFieldsEditable(1);
  BackToBrowse(true);
}

void CApbilForm::CancelCommand() {
  if (GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  if (CheckCancelDocRight() < 1) return;
  // Mode 3 makes BeforeEdit apply the cancelling rules. It is set back to 0 below whether or not
  // the slip was locked or cancelled.
  SetMode(3);
  const long rec = d4recNo(currentTable);
  if (LockRecord(currentTable, 0) == 0) {
    d4go(currentTable, rec);
    SetAuthorizingUser(SessionUserId());
    // Stays -1 when BeforeEdit refuses or the question is answered with no, so CancelSlip runs
    // only after every step has passed.
    int right = -1;
    if (BeforeEdit() == 1 && ConfirmMessage(kMsgSlipAskCancel)) right = CheckCancelRight(*this);
    if (right >= 1) CancelSlip(&formDb, right);
    d4unlock(currentTable);
  }
  SetMode(0);
  RereadRecord();
  ShowRecord();
}

void CApbilForm::RemarkCommand() {
  // Remarks are not open to a slip still being added, as it has no stored number yet, nor while a
  // grid is active.
  if (IsNoRecord() || GetMode() == 1 || Grid(activeGrid) != nullptr) return;
  APBIL_FLD* b = GetFldAPBIL(formDb);
  EditDocRemarks(*this, FieldBytes(b->bilnum), "85", FieldBytes(b->approve));
}

// Gives or withdraws the approval of the current slip. The record is read again first so that the
// tests see its stored state; the date must lie in the period both ways, while the status is
// tested only when approving.
void CApbilForm::ApproveCommand(bool approve) {
  if (GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  APBIL_FLD* b = GetFldAPBIL(formDb);
  if (CheckFieldDateInPeriod(b->bildat) != 1) return;
  if (approve) {
    const char status = f4ptr(b->docstat)[0];
    if (status != 'N' && status != 'M') {
      ShowErrorBox(kMsgDocNotApprovable);
      return;
    }
  }
  // The right is settled before the question is asked, and its value is passed on to the write.
  const int right = SettledApproveRight(*this, ApprovalLevel(), approve ? kLogApproved : kLogWithdrawn);
  if (right < 1) return;
  if (approve ? !ConfirmApproveToggle(*this) : !ConfirmApprovedAction(*this)) return;
  WriteDocumentApproval(&formDb, SlipApprovalTable(TradeSide::Payables, &formDb), approve, right);
  RereadRecord();
  ShowRecord();
}

// Only asks for the range; the approving is done by RunRangeApproval. The slip on screen may lie
// in the range, so it is read again afterwards.
void CApbilForm::RangeApproveCommand() {
  if (GetMode() != 0 || SettledApproveRight(*this, ApprovalLevel(), kLogApproved) < 1) return;
  AskApproveRange(*this, settings_.docType, &RunRangeApproval);
  RereadRecord();
  ShowRecord();
}

void CApbilForm::OnPrintCommand(int command) {
  // The slips print as the purchase orders do, on three forms of their own.
  static const OrderOrSlipPrint how{.firstForm = kCmdSlipPrintForm1,
                                    .lastForm = kCmdSlipPrintLast,
                                    .forms = 3,
                                    .filter = &KeepPrefixSlips,
                                    .beforePrint = &SlipBeforePrint,
                                    .afterPrint = &SlipAfterPrint};
  PrintOrderOrSlip(*this, command, how, settings_.docType, outputKey_.c_str(), &printForm_);
}

// Builds the form, sets its command groups, then creates the frame around it. InitialUpdate comes
// last, when the form already stands in its frame.
CApbilFrame::CApbilFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  resize(600, 300);
  form_ = new CApbilForm;
  form_->SetWritingCommands({kCmdSlipLineEntry, kCmdSlipLineEntryKey});
  form_->SetWritingCommands({kCmdSlipPick}, kRightAdd);
  form_->SetReadOnlyCommands({kCmdSlipLineItems});
  form_->SetSelfCheckedCommands({kCmdSlipRemark});
  const int tools[] = {kCmdAdd,        kCmdEdit,       kCmdCancelDocument,     kCmdDelete,         kToolSeparator,
                       kCmdCancel,     kCmdSave,       kToolSeparator,         kCmdFirst,          kCmdPrevious,
                       kCmdNext,       kCmdLast,       kCmdFindKey,            kToolSeparator,     kCmdPrint,
                       kToolSeparator, kCmdSlipRemark, kCmdSlipLineEntry,      kToolSeparator,     kCmdSlipApprove,
                       kCmdSlipCancelApproval, kCmdSlipRangeApprove};
  // The row of zeros ends the list.
  const ToolButtonRow menus[] = {{kCmdFindKey, 0, 0, 28430}, {kCmdPrint, 0, 0, kMenuSlipPrint}, {0, 0, 0, 0}};
  Create(form_, tools, static_cast<int>(sizeof tools / sizeof tools[0]), menus);
  InstallFrameAccelerators(kBillingSlipAccelerators);
  form_->InitialUpdate();
}

// True means the command was dealt with here. Commands without a case go to the base frame, except
// the print ones caught under default.
bool CApbilFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdSlipPick: form_->PickCommand(); return true;
    case kCmdSlipLineEntry:
    case kCmdSlipLineEntryKey: form_->BeginLines(); return true;
    case kCmdFindKey:
      FindDocumentByNumber(*form_, form_->Settings().prefix, "APBIL1", form_->Settings().prefix);
      return true;
    case kCmdCancelDocument: form_->CancelCommand(); return true;
    case kCmdSlipRemark: form_->RemarkCommand(); return true;
    case kCmdSlipApprove: form_->ApproveCommand(true); return true;
    case kCmdSlipCancelApproval: form_->ApproveCommand(false); return true;
    case kCmdSlipRangeApprove: form_->RangeApproveCommand(); return true;
    case kCmdSlipLineItems: form_->ShowLineItems(); return true;
    default:
      // Two ranges lead to printing: three commands from kCmdPrintFirst, and the slip's own forms
      // up to kCmdSlipPrintLast.
      if ((command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2) ||
          (command >= kCmdSlipPrintForm1 && command <= kCmdSlipPrintLast)) {
        form_->OnPrintCommand(command);
        return true;
      }
      return CModuleFrame::OnFrameCommand(command);
  }
}

// Must run before the billing slip command is used, since the frame is made by this factory each
// time it is called.
void RegisterBillingSlipFrame() {
  RegisterFrameFactory(kCmdBillingSlips, [] { return new CApbilFrame; });
}
