// The journal entry windows: the form on its book, the header's checks, the
// lines grid kept in memory and the voucher commands.
#include "ledger/glentry_qt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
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
#include "forms/findkey_qt.h"
#include "grid/gridbound.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "forms/questions_qt.h"
#include "forms/remarks_qt.h"
#include "ledger/journal.h"
#include "ledger/taxforms_qt.h"
#include "forms/sharedlists.h"
#include "forms/subscreen_qt.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_gltpl.h"
#include "qvtable_gltplit.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/launcher.h"
#include "shell/modules.h"

namespace {

// OnAdd leaves this key in lastKey when the new voucher already holds lines, and 0 when it holds
// none, so that line entry starts on the first existing line in the one case and not in the other.
constexpr int kVkF14 = 125;
constexpr int kLogLinesAdjusted = 571;
constexpr int kMsgVoucherOfAnotherBook = 1016;
constexpr int kMsgNotApprovable = 76;
constexpr int kMsgPostedNoCancel = 46;
constexpr int kRightCancelDocument = 6;
// BeforeEdit accepts the user's own right on a voucher of another prefix from this level up. Below
// it the same level is asked of whoever authorises the edit or the adjustment.
constexpr int kForeignVoucherLevel = 5;
constexpr int kLogForeignEdited = 561;
constexpr int kLogForeignAdjusted = 562;
constexpr int kMsgForeignVoucher = 692;

// The cast gives null both for a call without a form and for one raised by another kind of form,
// which is why the wrappers below test the result before they use it.
CGLEntForm* FormOf(CallbackCall& call) { return dynamic_cast<CGLEntForm*>(call.form); }

// The form's callbacks, each handing over to the form.
int CbNumber(CallbackCall& c) { return FormOf(c) && c.text ? FormOf(c)->CheckNumber(*c.text) : 0; }
int CbDate(CallbackCall& c) { return FormOf(c) && c.text ? FormOf(c)->CheckDate(*c.text) : 0; }
int CbSetDataBuf(CallbackCall& c) { return FormOf(c) ? FormOf(c)->LinesSetDataBuf(c.line) : 1; }
int CbBeforeAdd(CallbackCall& c) { return FormOf(c) ? FormOf(c)->LinesBeforeAdd() : 0; }
int CbAdd(CallbackCall& c) { return FormOf(c) ? FormOf(c)->LinesAdd() : -1; }
int CbBeforeEdit(CallbackCall& c) { return FormOf(c) ? FormOf(c)->LinesBeforeEdit(c.line) : 0; }
// Without the form the answer is -1, the same value LinesEdit and LinesDelete give for a row that
// does not exist, so the step counts as failed rather than as done.
int CbEdit(CallbackCall& c) { return FormOf(c) ? FormOf(c)->LinesEdit(c.line) : -1; }
int CbDelete(CallbackCall& c) { return FormOf(c) ? FormOf(c)->LinesDelete(c.line) : -1; }
int CbBeforeEsc(CallbackCall& c) { return FormOf(c) ? FormOf(c)->LinesBeforeEsc() : 1; }
int CbEsc(CallbackCall& c) { return FormOf(c) ? FormOf(c)->LinesEsc() : 0; }
// The call itself goes along with the text because CheckAccount may open the account list, and the
// list works on the call. CbDepartment passes it on for the same reason.
int CbAccount(CallbackCall& c) { return FormOf(c) && c.text ? FormOf(c)->CheckAccount(*c.text, &c) : 0; }
int CbDepEnterable(CallbackCall& c) { return FormOf(c) ? FormOf(c)->DepartmentEnterable() : 0; }
int CbDepartment(CallbackCall& c) { return FormOf(c) && c.text ? FormOf(c)->CheckDepartment(*c.text, &c) : 0; }
int CbDescription(CallbackCall& c) { return FormOf(c) && c.text ? FormOf(c)->TakeDescription(*c.text) : 0; }
// Unlike the department and the amounts, the description may be entered on every row, whatever the
// account or the side.
int CbDescEnterable(CallbackCall&) { return 1; }
int CbNameOrDescription(CallbackCall& c) { return FormOf(c) ? FormOf(c)->NameOrDescriptionShown() : 1; }
// The header's description takes a standard message on F6; departments
// come from the shared list.
// Only F6 in the field itself: the F6 of Ctrl+F6 on the number, still the
// last key when the header is saved, is not meant for it.
int CbHeaderDescription(CallbackCall& c) {
  // Answering 1 leaves the text as it stands. The same answer is given when no v_msg callback is
  // registered, so a missing message list never blocks the field.
  if (c.desc == nullptr || c.desc->control == nullptr || !c.desc->control->hasFocus()) return 1;
  ScreenCallback messages = FindCallback(kLinkMessageCallbacks, "v_msg");
  return messages != nullptr ? messages(c) : 1;
}
int CbDepartmentList(CallbackCall& c) {
  ScreenCallback list = FindCallback(kSelectListCallbacks, "isdepsl");
  return list != nullptr ? list(c) : 0;
}
int CbDebitEnterable(CallbackCall& c) { return FormOf(c) ? FormOf(c)->DebitEnterable() : 0; }
int CbCreditEnterable(CallbackCall& c) { return FormOf(c) ? FormOf(c)->CreditEnterable() : 0; }
// The field's description is needed as well as its text, because PickVoucherOrTemplate borrows the
// field's lookup to show another list in its place.
int CbPick(CallbackCall& c) {
  return FormOf(c) && c.text && c.desc ? FormOf(c)->PickVoucherOrTemplate(*c.desc, *c.text) : 0;
}
int CbChequeNumber(CallbackCall& c) { return FormOf(c) && c.text ? FormOf(c)->CheckChequeNumber(*c.text) : 0; }
int CbSupplier(CallbackCall& c) { return FormOf(c) && c.text ? FormOf(c)->CheckChequePartner(c, true) : 0; }
int CbCustomer(CallbackCall& c) { return FormOf(c) && c.text ? FormOf(c)->CheckChequePartner(c, false) : 0; }
// Purchase and sales VAT share one method and are told apart by the letter P or S. The cheque
// wrappers below do the same with QP for paid and QR for received cheques.
int CbPvatBeforeAdd(CallbackCall& c) { return FormOf(c) ? FormOf(c)->VatBeforeAdd('P') : 0; }
int CbSvatBeforeAdd(CallbackCall& c) { return FormOf(c) ? FormOf(c)->VatBeforeAdd('S') : 0; }
int CbPvatBeforeEdit(CallbackCall& c) { return FormOf(c) ? FormOf(c)->VatBeforeEdit('P', c) : 0; }
int CbSvatBeforeEdit(CallbackCall& c) { return FormOf(c) ? FormOf(c)->VatBeforeEdit('S', c) : 0; }
int CbPchqBeforeAdd(CallbackCall& c) { return FormOf(c) ? FormOf(c)->ChequeBeforeAdd("QP") : 0; }
int CbRchqBeforeAdd(CallbackCall& c) { return FormOf(c) ? FormOf(c)->ChequeBeforeAdd("QR") : 0; }
int CbPchqBeforeEdit(CallbackCall& c) { return FormOf(c) ? FormOf(c)->ChequeBeforeEdit("QP", c) : 0; }
int CbRchqBeforeEdit(CallbackCall& c) { return FormOf(c) ? FormOf(c)->ChequeBeforeEdit("QR", c) : 0; }
int CbChequeDelete(CallbackCall& c) { return FormOf(c) ? FormOf(c)->ChequeDelete() : -1; }
int CbPaidChequeList(CallbackCall& c) { return FormOf(c) && c.text ? FormOf(c)->ChequeAccountList(c, false) : 0; }
int CbReceivedChequeList(CallbackCall& c) { return FormOf(c) && c.text ? FormOf(c)->ChequeAccountList(c, true) : 0; }
int CbTaxBeforeAdd(CallbackCall& c) { return FormOf(c) ? FormOf(c)->WhtBeforeAdd() : 0; }
int CbTaxBeforeEdit(CallbackCall& c) { return FormOf(c) ? FormOf(c)->WhtBeforeEdit(c) : 0; }
int CbOtherGridEsc(CallbackCall& c) { return FormOf(c) ? FormOf(c)->AttachmentGridEsc() : 0; }
// '0' is the debit column and '1' the credit column. The same two codes are stored as the side of
// a line, so a column can be compared with a side directly.
int CbDebit(CallbackCall& c) { return FormOf(c) && c.text ? FormOf(c)->TakeAmount('0', *c.text) : 0; }
int CbCredit(CallbackCall& c) { return FormOf(c) && c.text ? FormOf(c)->TakeAmount('1', *c.text) : 0; }

}  // namespace

// Binds the names used by the screens to the wrappers above. For the lines grid the Before steps
// may refuse a row, the Add, Edit and Delete steps change voucher_.lines in memory, and jnlit_Esc
// writes the result. The cheque and reference windows are run with this same table, so their
// fields find their checks here too. The null pair ends the table, since no length is passed with
// it.
const CallbackEntry CGLEntForm::kCallbacks[] = {
    {"vgl_voucher", &CbNumber},
    {"vgl_voudat", &CbDate},
    {"vgl_descrp", &CbHeaderDescription},
    {"glxxxsl", &CbPick},
    {"vgl_bkchq", &CbChequeNumber},
    {"vgl_supcod", &CbSupplier},
    {"vgl_cuscod", &CbCustomer},
    {"jnlit_SetDataBuf", &CbSetDataBuf},
    {"jnlit_BeforeAdd", &CbBeforeAdd},
    {"jnlit_Add", &CbAdd},
    {"jnlit_BeforeEdit", &CbBeforeEdit},
    {"jnlit_Edit", &CbEdit},
    {"jnlit_Delete", &CbDelete},
    {"jnlit_BeforeEsc", &CbBeforeEsc},
    {"jnlit_Esc", &CbEsc},
    {"vit_accnum", &CbAccount},
    {"fit_depcod", &CbDepEnterable},
    {"vit_depcod", &CbDepartment},
    {"vb_isdep", &vb_isdep},
    {"xxdepsl", &CbDepartmentList},
    {"wit_descrp", &CbNameOrDescription},
    {"fit_descrp", &CbDescEnterable},
    {"vit_descrp", &CbDescription},
    {"fit_dramt", &CbDebitEnterable},
    {"vit_dramt", &CbDebit},
    {"fit_cramt", &CbCreditEnterable},
    {"vit_cramt", &CbCredit},
    {"pvat_BeforeAdd", &CbPvatBeforeAdd},
    {"pvat_BeforeEdit", &CbPvatBeforeEdit},
    {"svat_BeforeAdd", &CbSvatBeforeAdd},
    {"svat_BeforeEdit", &CbSvatBeforeEdit},
    {"pchq_BeforeAdd", &CbPchqBeforeAdd},
    {"pchq_BeforeEdit", &CbPchqBeforeEdit},
    {"rchq_BeforeAdd", &CbRchqBeforeAdd},
    {"rchq_BeforeEdit", &CbRchqBeforeEdit},
    {"chq_Delete", &CbChequeDelete},
    {"pchqsl", &CbPaidChequeList},
    {"rchqsl", &CbReceivedChequeList},
    {"gltax_BeforeAdd", &CbTaxBeforeAdd},
    {"gltax_BeforeEdit", &CbTaxBeforeEdit},
    {"nonejnlit_Esc", &CbOtherGridEsc},
    {nullptr, nullptr},
};

// Tab out of the description goes on into the lines.
CGLEntForm::CGLEntForm(int command, QWidget* parent) : CDataForm(parent), command_(command) {
  setProperty("tabIntoLines", true);
}

// Runs work and then puts the tag and the record of currentTable back, so that ledger functions
// may move through the journal without moving the browse. The result is held across the move, so
// work must return a value; callers with nothing to tell return 0. The record buffer is not kept:
// a caller with an unsaved header in it copies the bytes aside first.
template <typename Work>
auto CGLEntForm::KeepingPlace(Work work) {
  DATA4* h = currentTable;
  TAG4* tag = d4tagSelected(h);
  const long rec = d4recNo(h);
  auto result = work();
  d4tagSelect(h, tag);
  // At the end of the file the record number is one past the count, and a table without a current
  // record gives none above 0. Neither can be gone to, so in those cases the table stays where
  // work left it.
  if (rec > 0 && rec <= d4recCount(h)) d4go(h, rec);
  return result;
}

// Opens the tables, reads the book's settings, clears leftovers and loads the screen, in that
// order: the book's code is an argument of LoadScreen and the modes choose the screen's name and
// the tag. A table or screen that cannot be loaded emits closeRequested and gives false.
bool CGLEntForm::InitialUpdate() {
  formDb.moduleCode = "GLJNL";
  if (!FirstUpdate()) return false;
  db = &formDb;
  // A null table or a negative CodeBase error code ends the start at the first table that fails,
  // so the set-up below runs with all of these tables open.
  for (DATA4* (*use)(CQVData&) : {&UseISTAB, &UseISFLD, &UseISVAT, &UseISRUN, &UseISTAX, &UseARTRNRM, &UseBKMAS,
                                  &UseAPMAS, &UseAPTRN, &UseARTRN, &UseARMAS, &UseBKTRN, &UseGLACC, &UseGLBAL,
                                  &UseGLTPL, &UseGLTPLIT, &UseGLJNL, &UseGLJNLIT})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  // The book: the menu's document key is the book prefix.
  const char* menuType = GetMenuDocType();
  JournalBook& book = voucher_.book;
  // The prefix must be exactly two characters, because "GL" in front of it makes the four-byte key
  // looked up in ISRUN. Without a menu key the book is JV, and the key becomes GLJV.
  book.prefix = menuType != nullptr && menuType[0] != '\0' ? PadText(menuType, 2) : "JV";
  std::string title;
  {
    DATA4* run = formDb.ISRUN_data;
    ISRUN_FLD* r = GetFldISRUN(formDb);
    TAG4* keep = d4tagSelected(run);
    d4tagSelect(run, GetTagISRUN(formDb)->tag4);
    const std::string key = "GL" + book.prefix;
    // When the book has no record, its code, title and template stay as they were and the screen
    // is still loaded. The settings are therefore optional here, and their users fall back on the
    // company's where the book gives none.
    if (d4seekN(run, key.c_str(), 4) == 0 && !d4eof(run)) {
      book.code = FieldBytes(r->doccod);
      templateCode_ = FieldBytes(r->tplcod);
      book.templateCode = templateCode_;
      book.lineNumbering = FieldBytes(r->srv_vattyp)[0] == 'Y';
      // The second title is taken only in an English session and only when it is filled in;
      // otherwise the first one serves. AccountName chooses between the two account names in the
      // same way.
      title = Trimmed(SessionLanguage() == 'E' && !IsBlank(FieldBytes(r->posdes2)) ? FieldBytes(r->posdes2)
                                                                                 : FieldBytes(r->posdes));
      // A digit from 1 to 9 becomes that level, so '3' gives 3. A blank or any other character
      // gives 0, which ApprovalLevel reads as no level of the book's own.
      const char level = FieldBytes(r->approv_lev)[0];
      approvalLevel_ = level >= '1' && level <= '9' ? level - '0' : 0;
      approvalMethod_ = FieldBytes(r->approv_met)[0];
      customerSlips_ = FieldBytes(r->whtslip)[0] == 'Y';
      reprintLevel_ = FieldBytes(r->reprn_lev)[0];
    }
    d4tagSelect(run, keep);
  }
  SetTitleText(book.prefix, title);
  // Header records left without a number by a killed program go first.
  {
    // On this tag blank numbers sort before all others, so the walk goes back to the top after
    // each deletion until a numbered record stands there. It gives up when the delete or the write
    // fails or the record does not show as deleted; otherwise one stubborn record would be tried
    // again without end.
    DATA4* h = SelectGLJNL1(formDb);
    for (int rc = d4top(h); rc == 0 && !d4eof(h) && IsBlank(FieldBytes(GetFldGLJNL(formDb)->voucher)); rc = d4top(h))
      if (d4delete(h) != 0 || d4write(h, d4recNo(h), 0) < 0 || d4deleted(h) == 0) break;
    DATA4* it = SelectGLJNLIT1(formDb);
    for (int rc = d4top(it); rc == 0 && !d4eof(it) && IsBlank(FieldBytes(GetFldGLJNLIT(formDb)->voucher)); rc = d4top(it))
      if (d4delete(it) != 0 || d4write(it, d4recNo(it), 0) < 0 || d4deleted(it) == 0) break;
  }
  // Entry mode holds for every command but batch entry, so the window of posted vouchers has it
  // too. Together with audit mode it makes the stored lines fixed: linesRewritable is then false,
  // LinesBeforeEdit refuses every row and LinesDelete refuses those that have a record.
  voucher_.entryMode = command_ != kCmdJournalBatchEntry;
  voucher_.auditMode = AuditMode();
  voucher_.linesRewritable = !(voucher_.entryMode && voucher_.auditMode);
  // The status AppendNewVoucher is given for a new header. BeforeDelete and CancelVoucherCommand
  // later test trnstat for 'P' under audit mode, so there a new voucher starts as 'U' and can
  // still be cancelled.
  newStatus_ = voucher_.auditMode ? 'U' : 'P';
  showDescriptions_ = true;
  RelateGlaccByAccnum(formDb, formDb.GLJNLIT_data);
  currentTable = formDb.GLJNL_data;
  // The browse order: tag2 in entry mode, tag3 in batch entry. FindCommand selects the same tag
  // again after a search, so the two places must agree.
  d4tagSelect(currentTable, voucher_.entryMode ? GetTagGLJNL(formDb)->tag2 : GetTagGLJNL(formDb)->tag3);
  screen_ = voucher_.entryMode ? "GLENTRY" : "GLBATCH";
  SetTemplateName(std::to_string(kGLEntryDialog));
  if (LoadScreen(screen_, kCallbacks, book.code.c_str(), book.code.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(GetFldGLJNL(formDb)->voucher);
  // The voucher's own keys reach it before its pages' grids.
  for (int i = 0; i < gridCount; ++i)
    if (FormGrid* grid = Grid(i); grid != nullptr && grid->Window() != nullptr) grid->Window()->installEventFilter(this);
  ShowTotals();
  return true;
}

// The book's own method counts and a blank one defers to the company's. With '1', ApproveCommand
// and RunRangeApproval ask before they approve a voucher that has not been printed.
bool CGLEntForm::ApprovesAfterPrint() const {
  const char method = approvalMethod_ != ' ' ? approvalMethod_ : static_cast<char>(Company().approvalMethod);
  return method == '1';
}

// A level of 0 means that the book sets none, and the company's level takes its place.
int CGLEntForm::ApprovalLevel() const { return approvalLevel_ > 0 ? approvalLevel_ : Company().approvalLevel; }

// Copies the header from the record buffer, typed but unsaved values included, as padded text. The
// commands call it first because the ledger functions work on voucher_, which can still hold
// another voucher after the browse has moved.
void CGLEntForm::ReadHeaderIntoVoucher() {
  GLJNL_FLD* f = GetFldGLJNL(formDb);
  voucher_.number = FieldBytes(f->voucher);
  voucher_.date = FieldBytes(f->voudat);
  voucher_.description = FieldBytes(f->descrp);
  voucher_.reference = FieldBytes(f->refnum);
}

// Looks the account up by its code padded to 15 and puts GLACC's tag and record back. An empty
// result means a blank code, an unknown account or an account without a name, so a caller that
// must tell these apart has to seek for itself, as CheckAccount does.
std::string CGLEntForm::AccountName(const std::string& account, char* useDep) {
  DATA4* acc = formDb.GLACC_data;
  // Set before the early return, so the caller gets a defined value even for a blank code. A blank
  // is treated like 'N' by the callers: the account takes no department.
  if (useDep != nullptr) *useDep = ' ';
  if (acc == nullptr || IsBlank(account)) return {};
  TAG4* keep = d4tagSelected(acc);
  const long rec = d4recNo(acc);
  d4tagSelect(acc, GetTagGLACC(formDb)->tag1);
  std::string name;
  const std::string key = PadText(account, 15);
  if (d4seekN(acc, key.c_str(), 15) == 0 && !d4eof(acc)) {
    GLACC_FLD* a = GetFldGLACC(formDb);
    name = SessionLanguage() == 'E' && !IsBlank(FieldBytes(a->accnam2)) ? FieldBytes(a->accnam2) : FieldBytes(a->accnam);
    if (useDep != nullptr) *useDep = FieldBytes(a->usedep)[0];
  }
  d4tagSelect(acc, keep);
  if (rec > 0 && rec <= d4recCount(acc)) d4go(acc, rec);
  return name;
}

// The marker at the start of a stored description stands for the header's description. Because it
// is resolved at display time, such lines follow a change of the header without being rewritten.
// TakeRow is what puts the marker in.
std::string CGLEntForm::ShownDescription(const VoucherLineSlot& line) const {
  if (line.description.compare(0, 3, kVoucherDescriptionMarker) == 0) return voucher_.description;
  return line.description;
}

// Works from the lines in memory, not from the stored ones, and only fills the two fields AMT3 and
// AMT4. The screen shows the new sums at the next ShowRecord, so line changes call this first and
// ShowRecord afterwards.
void CGLEntForm::ShowTotals() {
  const VoucherTotals t = ComputeVoucherTotals(voucher_.lines);
  f4assignDouble(GetFldISFLD(formDb)->amt3, t.debit);
  f4assignDouble(GetFldISFLD(formDb)->amt4, t.credit);
}

// --- The record cycle ---------------------------------------------------------

int CGLEntForm::BeforeAdd() {
  // In entry mode under audit mode no voucher can be added, and 0 refuses the command before
  // anything in the buffer is touched.
  if (voucher_.entryMode && voucher_.auditMode) return 0;
  // Taken before the reset below wipes them. They go back after the template has been loaded, so
  // with keepDateAndDescription_ set they win over whatever the template put in voucher_.
  const std::string keptDate = voucher_.date, keptDescription = voucher_.description;
  GLJNL_FLD* f = GetFldGLJNL(formDb);
  d4blank(currentTable);
  voucher_.savedDate.clear();
  voucher_.number = PadText(voucher_.book.prefix, 12);
  voucher_.date = WorkingDate();
  voucher_.description.clear();
  voucher_.reference.clear();
  KeepingPlace([&] { return LoadTemplateLines(&formDb, templateCode_.c_str(), voucher_); });
  if (keepDateAndDescription_) {
    voucher_.date = keptDate;
    voucher_.description = keptDescription;
  }
  // Numbered by the book unless numbers are typed by hand.
  if (Company().voucherNumbering != 0) voucher_.number = PadText(voucher_.book.prefix + kNewVoucherPlaceholder, 12);
  // The header buffer gets the same values as voucher_, so the screen shows them while nothing is
  // stored yet. OnAdd reads the buffer back into voucher_ once the user has finished the header.
  f4assignN(f->voucher, voucher_.number.c_str(), 12);
  f4assign(f->voudat, voucher_.date.c_str());
  f4assignN(f->descrp, PadText(voucher_.description, 50).c_str(), 50);
  f4assignChar(f->docstat, 'N');
  f4assignN(f->jnltyp, PadText(voucher_.book.code, 2).c_str(), 2);
  // While this is set LinesSetDataBuf does not load lines from the file, which would replace the
  // template's lines just placed in voucher_.
  editingLines_ = true;
  linesChanged_ = false;
  justAppended_ = false;
  ShowTotals();
  return 1;
}

// Refuses with 0 or prepares the voucher for editing: first the ledger's own refusal, then the
// right to touch a voucher of another module, and only then are the stored lines loaded into
// memory. A refusal therefore leaves the lines as they were.
int CGLEntForm::BeforeEdit() {
  ReadHeaderIntoVoucher();
  const int refusal =
      KeepingPlace([&] { return CheckVoucherEditable(&formDb, voucher_.number.c_str(), voucher_.auditMode,
                                                     voucher_.entryMode, ApprovalLevel()); });
  if (refusal != 0) {
    ShowErrorBox(refusal, Trimmed(voucher_.number).c_str());
    return 0;
  }
  // Another module's voucher: edited at level 5, adjusted with the cancel
  // right at level 5, or a supervisor's authorisation.
  if (!OfBook()) {
    // adjusting_ is true only while AdjustPosted is inside BeginGridEdit. In that case the right
    // to cancel documents replaces the right to edit, and the log number changes with it.
    const int own = adjusting_ ? rights[kRightCancelDocument] : rights[kRightEdit];
    const int log = adjusting_ ? kLogForeignAdjusted : kLogForeignEdited;
    SetAuthorizingUser(SessionUserId());
    int right = own;
    // The user's own right is enough only together with level 5. With the edit right at level 3
    // somebody else must authorise, and a result of 2 marks such an authorisation, which is then
    // logged; at level 5 the voucher opens without a log entry from here.
    if (own < 1 || AuthorityUserLevel() < kForeignVoucherLevel)
      right = adjusting_ ? AuthorizeCancelDoc(&formDb, kForeignVoucherLevel, log)
                         : AuthorizeEdit(&formDb, kForeignVoucherLevel, log);
    if (right < 1) return 0;
    if (right == 2) WriteActivityLogKey(&formDb, log, voucher_.number.c_str(), Trimmed(voucher_.number).c_str());
  }
  // The date the stored lines carry now. OnEdit and LinesEsc compare the header's date with it to
  // know whether those lines must be moved to another date.
  voucher_.savedDate = voucher_.date;
  justAppended_ = false;
  KeepingPlace([&] {
    LoadVoucherLines(&formDb, voucher_);
    return 0;
  });
  editingLines_ = true;
  linesChanged_ = false;
  ShowTotals();
  return 1;
}

// Appends the header itself, then turns straight to line entry. kOpDone reports the write as
// finished, while OnEdit answers kOpDefault and leaves the write to the framework.
int CGLEntForm::OnAdd() {
  ReadHeaderIntoVoucher();
  // The new record's number must be read inside the work, because KeepingPlace goes back to the
  // old record right after it. The d4go below then moves to the new header. 0 stands for a failed
  // append.
  const int rc = KeepingPlace([&] {
    const int appended = AppendNewVoucher(&formDb, voucher_, Company().voucherNumbering, newStatus_);
    return appended == 1 ? d4recNo(currentTable) : 0L;
  });
  if (rc <= 0) return kOpRefused;
  d4go(currentTable, rc);
  // LinesEsc reads this flag to open the attachment windows for a new voucher and to drop a
  // voucher that was left without lines. An older voucher must not get either treatment.
  justAppended_ = true;
  voucher_.savedDate.clear();
  editingLines_ = true;
  // Line entry follows at once; template lines open the first one. The
  // attachment pages wait until the lines are written.
  for (int page = 0; page < kWhtGrid; ++page) DisableTabPage(page);
  activeGrid = 0;
  lastKey = voucher_.lines.empty() ? 0 : kVkF14;
  // Lines a template or a copied voucher brought are not stored yet.
  linesChanged_ = !voucher_.lines.empty();
  return kOpDone;
}

// Stamps the user and today's date into the header buffer and, when the voucher's date was
// changed, moves the stored lines first. If that move fails the header is refused as well, so the
// header and its lines do not end up on different dates.
int CGLEntForm::OnEdit() {
  GLJNL_FLD* f = GetFldGLJNL(formDb);
  f4assign(f->userid, SessionUserId());
  char today[9];
  date4today(today);
  f4assignN(f->chgdat, today, 8);
  const std::string newDate = FieldBytes(f->voudat);
  if (!voucher_.savedDate.empty() && newDate != voucher_.savedDate) {
    // The stored lines follow the date; the header as typed is written
    // after them by the framework, so the typed buffer is kept aside.
    DATA4* h = currentTable;
    const std::vector<char> typed(d4record(h), d4record(h) + d4recWidth(h));
    voucher_.date = newDate;
    const int moved = KeepingPlace([&] { return MoveStoredVoucherLines(&formDb, voucher_); });
    // Put back before the result is tested, so the typed header is still on the screen when the
    // move has failed and the edit is refused.
    std::memcpy(d4record(h), typed.data(), typed.size());
    if (moved != 1) return kOpRefused;
    // The lines now carry the new date. Without this LinesEsc would see a difference and move them
    // a second time.
    voucher_.savedDate = newDate;
  }
  editingLines_ = false;
  return kOpDefault;
}

// A posted voucher under audit mode cannot go at all; any other must be
// cancelled first: either is said before the delete question.
int CGLEntForm::BeforeDelete() {
  ReadHeaderIntoVoucher();
  if (voucher_.auditMode && FieldBytes(GetFldGLJNL(formDb)->trnstat)[0] == 'P') {
    ShowErrorBox(kMsgPostedNoCancel);
    return 0;
  }
  // A voucher of another module is only announced here; the deletion still goes on to the question
  // about cancelling.
  if (!OfBook()) ShowMessage(kMsgStatus, kMsgForeignVoucher);
  return CancelledForDelete(*this) ? 1 : 0;
}

// Deletes through the ledger function after the posted test and the check of the right. The number
// is copied first, because voucher_ belongs to the form and the log entry below still needs the
// number once the voucher is gone.
int CGLEntForm::OnDelete() {
  ReadHeaderIntoVoucher();
  const std::string number = voucher_.number;
  if (voucher_.auditMode && FieldBytes(GetFldGLJNL(formDb)->trnstat)[0] == 'P') {
    ShowErrorBox(kMsgPostedNoCancel);
    return kOpRefused;
  }
  const int right = CheckDeleteCancelledRight(*this);
  if (right < 1) return kOpRefused;
  const int own = rights[kRightDelete];
  const int done = KeepingPlace(
      [&] { return DeleteVoucher(&formDb, number.c_str(), voucher_.auditMode, voucher_.book.prefix.c_str()); });
  if (done != 1) return kOpRefused;
  // A result of 2 is logged unless the user's own delete right is already 2, so the log shows the
  // deletions that went beyond what the user may do alone.
  if (right == 2 && own < 2) WriteActivityLogKey(&formDb, 563, number.c_str(), Trimmed(number).c_str());
  // KeepingPlace has come back to the record just deleted, so the browse steps to the next
  // voucher, or to the last one when none follows.
  if (SkipDbf(currentTable, 1) != 0 || d4eof(currentTable)) GoBottomDbf(currentTable);
  return kOpDone;
}

// A header given up ends the run of entries: with the kept date and description switched off, the
// next new voucher starts on the working date again.
void CGLEntForm::OnEsc() {
  editingLines_ = false;
  keepDateAndDescription_ = false;
  justAppended_ = false;
}

// The number is padded to the 12 bytes of the voucher field and the book's code to 2, as the
// fields store them. Outside browse mode nothing happens, so a header being typed is not left.
void CGLEntForm::GoToVoucher(const std::string& number) {
  if (GetMode() != 0) return;
  SeekRecord(PadText(number, 12), PadText(voucher_.book.code, 2));
  ShowRecord();
}

// --- Header fields -------------------------------------------------------------

int CGLEntForm::CheckNumber(std::string& text) {
  // Numbers are checked only while a voucher is being added. When an existing one is edited its
  // own number is on file and would be reported as a duplicate.
  if (GetMode() != 1) return 1;
  std::string number = PadText(text, 12);
  // The part after the two-character prefix decides: "JV" followed by blanks is no number yet.
  // With numbers typed by hand that is refused; otherwise the placeholder is put behind the prefix
  // and shown in the field. PadText makes the text 12 long, so the cut at 2 is within range.
  if (IsBlank(number.substr(2))) {
    if (Company().voucherNumbering == 0) {
      ShowErrorBox(kMsgBlankVoucherNumber);
      return 0;
    }
    number = PadText(number.substr(0, 2) + kNewVoucherPlaceholder, 12);
    text = number;
    return 1;
  }
  // The placeholder is not a number, so it is accepted without being looked up among the vouchers
  // on file.
  if (number.compare(2, 8, kNewVoucherPlaceholder) == 0) return 1;
  const bool exists = KeepingPlace([&] {
    DATA4* h = SelectGLJNL1(formDb);
    return d4seekN(h, number.c_str(), 12) == 0 && !d4eof(h);
  });
  if (exists) {
    ShowErrorBox(kMsgNumberExists, Trimmed(number).c_str());
    return 0;
  }
  return 1;
}

// Installed on the windows of the grids, so their keys pass TakeGridKey before a grid can act on
// them. It also notes whether Ctrl was down, which is how PickVoucherOrTemplate later chooses
// between templates and vouchers.
bool CGLEntForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    ctrlHeld_ = (key->modifiers() & Qt::ControlModifier) != 0;
    if (TakeGridKey(*key)) return true;
  }
  return CDataForm::eventFilter(watched, event);
}

void CGLEntForm::keyPressEvent(QKeyEvent* event) {
  if (TakeGridKey(*event)) return;
  CDataForm::keyPressEvent(event);
}

// Keys of the form's own, outside the shared key table, taken in browse
// only (while typing, a field's select list keeps F7): F7 enters the
// purchase VAT page, Ctrl+F11 the withholding-tax slips. Ctrl+F11 also
// goes on to the slips from another page being browsed (Ctrl+F7 then
// Ctrl+F11): the page is left as Esc leaves it, before its grid could take
// the key for a new row.
bool CGLEntForm::TakeGridKey(const QKeyEvent& key) {
  // The modifiers must be exactly Ctrl: Ctrl+Shift+F11 is left to the usual handling.
  const bool ctrlF11 = key.key() == Qt::Key_F11 && key.modifiers() == Qt::ControlModifier;
  if (GetMode() != 0 && ctrlF11 && activeGrid >= 0 && activeGrid != kWhtGrid && Grid(kWhtGrid) != nullptr &&
      Grid(activeGrid) != nullptr && GetGridEditState(activeGrid) == 0) {
    // The page is left after the key event has been dealt with, not within it. By then another
    // page may be active, so the one seen now is compared again before Esc is sent, and the slips
    // open only if the form has really returned to browse mode.
    const int leaving = activeGrid;
    QTimer::singleShot(0, this, [this, leaving] {
      if (FormGrid* page = Grid(leaving); page != nullptr && activeGrid == leaving) page->SendKey(kVkEscape);
      if (GetMode() == 0) EditGrid(kWhtGrid);
    });
    return true;
  }
  if (GetMode() != 0) return false;
  if (key.key() == Qt::Key_F7 && key.modifiers() == Qt::NoModifier) {
    QTimer::singleShot(0, this, [this] { OnCommand(kCmdVoucherGridF7); });
    return true;
  }
  if (ctrlF11) {
    QTimer::singleShot(0, this, [this] { EditGrid(kWhtGrid); });
    return true;
  }
  return false;
}

// Without Ctrl a template is chosen, with Ctrl a whole voucher to copy. Either way the lines in
// voucher_ are replaced, the header buffer is filled and the grid is reloaded here, and the answer
// is 0 on every path, whether something was picked or not.
int CGLEntForm::PickVoucherOrTemplate(FieldDesc& desc, std::string& text) {
  if (GetMode() != 1) return 0;
  keepDateAndDescription_ = true;
  DATA4* h = currentTable;
  // The header being typed stays as it is around the list's moves.
  const std::vector<char> typed(d4record(h), d4record(h) + d4recWidth(h));
  const std::string bookPart = PadText(text, 12).substr(0, 2);
  GLJNL_FLD* f = GetFldGLJNL(formDb);
  if (!ctrlHeld_) {
    ScreenCallback list = ::ResolveCallback(callbacks, "gltplsl");
    std::string code = PadText("", 8);
    CallbackCall call{&code, desc.field, this, &desc};
    if (list == nullptr || list(call) != 1) return 0;
    KeepingPlace([&] { return LoadTemplateLines(&formDb, code.c_str(), voucher_); });
    // Going back to a stored record may have read it over the typed header. The saved bytes return
    // first, and only then is the template's description written over them; the other order would
    // lose it.
    std::memcpy(d4record(h), typed.data(), typed.size());
    f4assignN(f->descrp, PadText(voucher_.description, 50).c_str(), 50);
  } else {
    // The voucher list takes the place of the field's own lookup only while it is open. The second
    // swap below puts the field's list back and keeps the voucher list in voucherList_, so the
    // next use finds it already loaded.
    std::swap(desc.lookup, voucherList_);
    LookupDesc* lookup = desc.lookup && desc.lookup->entries[0].desc ? desc.lookup->entries[0].desc.get()
                                                                     : LoadLookup("GLJNLSL", desc, 1);
    std::string chosen = PadText("", 12);
    bool picked = false;
    if (lookup != nullptr && lookup->table != nullptr && *lookup->table != nullptr && lookup->keys != nullptr) {
      KeepingPlace([&] {
        CSelectListDlg list(nullptr);
        list.Setup(lookup, &desc, &chosen, 12);
        picked = list.exec() == 1;
        return 0;
      });
    }
    std::swap(desc.lookup, voucherList_);
    std::memcpy(d4record(h), typed.data(), typed.size());
    if (!picked) return 0;
    const int copied = KeepingPlace([&] { return CopyVoucherInto(&formDb, chosen.c_str(), voucher_); });
    std::memcpy(d4record(h), typed.data(), typed.size());
    if (copied != 1) return 0;
    // The prefix typed in the field is kept and only the rest comes from the voucher copied. With
    // JV in the field and PV000012 in voucher_, the number becomes JV000012. Without this a copy
    // would carry the prefix of another book.
    voucher_.number = bookPart + PadText(voucher_.number, 12).substr(2);
    text = voucher_.number;
    f4assignN(f->voucher, voucher_.number.c_str(), 12);
    f4assignN(f->voudat, PadText(voucher_.date, 8).c_str(), 8);
    f4assignN(f->descrp, PadText(voucher_.description, 50).c_str(), 50);
  }
  ShowTotals();
  ReloadGrid(0, 0);
  ShowRecord();
  return 0;
}

// A date is accepted when it falls in one of the periods 1 to 24 and that period's status is 0; a
// period of 0 or 25 is refused. Cancelling and approving call this with the stored date too, so a
// closed period stops them as well.
int CGLEntForm::CheckDate(const std::string& text) {
  const int period = GetPeriodOfDate(text.c_str());
  if (period < 1 || period > 24) {
    ShowErrorBox(kMsgVoucherDateOutsidePeriods);
    return 0;
  }
  if (GetPeriodStatus(period) != 0) {
    ShowErrorBox(kMsgPeriodNotOpen);
    return 0;
  }
  return 1;
}

// --- The lines grid ----------------------------------------------------------

int CGLEntForm::LinesSetDataBuf(long line) {
  // A negative line asks for a reload. The stored lines are read only while browsing with no line
  // edit under way; during an edit voucher_.lines holds the unsaved rows and a reload would throw
  // them away. Without a record the list is emptied, so the last voucher's lines do not stay on
  // the screen.
  if (line < 0) {
    if (!editingLines_ && mode == 0 && !IsNoRecord()) {
      ReadHeaderIntoVoucher();
      KeepingPlace([&] {
        LoadVoucherLines(&formDb, voucher_);
        return 0;
      });
    } else if (!editingLines_ && IsNoRecord()) {
      voucher_.lines.clear();
    }
    ShowTotals();
    ShowRecord(1, 0);
    return 0;
  }
  // This value asks for the number of rows. It must be tested before the check for rows past the
  // end, which it would otherwise meet.
  if (line == 0x7FFFFFFF) return static_cast<int>(voucher_.lines.size());
  GLJNLIT_FLD* it = GetFldGLJNLIT(formDb);
  FIELD4* mark = GetFldISFLD(formDb)->apae;
  FIELD4* debit = GetFldISFLD(formDb)->amt1;
  FIELD4* credit = GetFldISFLD(formDb)->amt2;
  FIELD4* shown = GetFldISFLD(formDb)->desc;
  // A row past the end gives 3, after the line buffer and the work fields have been blanked, so
  // nothing of the row shown before remains in them.
  if (line >= static_cast<long>(voucher_.lines.size())) {
    d4blank(formDb.GLJNLIT_data);
    for (FIELD4* f : {mark, debit, credit, shown})
      if (f != nullptr) f4blank(f);
    return 3;
  }
  const VoucherLineSlot& l = voucher_.lines[static_cast<size_t>(line)];
  // The move comes before the assignments, because it reads the stored record into the buffer and
  // would wipe them. The slot's values then go over it, since they may hold changes not written
  // yet. A new row has no record number and skips the move.
  if (l.rec > 0) d4go(formDb.GLJNLIT_data, l.rec);
  if (mark != nullptr)
    f4assign(mark, l.deleted ? "*" : (voucher_.auditMode && l.flag == 'Y') ? "E" : "");
  f4assignN(it->accnum, PadText(l.account, 15).c_str(), 15);
  f4assignN(it->depcod, PadText(l.department, 4).c_str(), 4);
  f4assignN(it->descrp, PadText(ShownDescription(l), 50).c_str(), 50);
  f4assignChar(it->side, l.side);
  f4assignDouble(it->amount, l.amount);
  // With names switched on the column shows the account's name, but only while browsing. As soon
  // as a row is edited the cell holds the description, since that is what gets typed and stored.
  if (shown != nullptr) {
    const bool names = !showDescriptions_ && mode == 0;
    f4assign(shown, names ? AccountName(l.account).c_str() : ShownDescription(l).c_str());
  }
  // One stored amount is spread over two columns by its side: side '1' with 250 shows 0 as debit
  // and 250 as credit. rowSide_ remembers the side for the amount cells and for TakeRow.
  if (debit != nullptr) f4assignDouble(debit, l.side == '0' ? l.amount : 0);
  if (credit != nullptr) f4assignDouble(credit, l.side == '1' ? l.amount : 0);
  rowSide_ = l.side;
  return 0;
}

// Prepares an empty row on the debit side. editedLine_ of -1 tells TakeAmount that the row is not
// in the list yet, and clearing movedToCredit_ keeps a skip meant for an earlier row from reaching
// this one.
int CGLEntForm::LinesBeforeAdd() {
  GLJNLIT_FLD* it = GetFldGLJNLIT(formDb);
  d4blank(formDb.GLJNLIT_data);
  f4assignChar(it->side, '0');
  rowSide_ = '0';
  movedToCredit_ = false;
  editedLine_ = -1;
  f4assignDouble(GetFldISFLD(formDb)->amt1, 0);
  f4assignDouble(GetFldISFLD(formDb)->amt2, 0);
  f4blank(GetFldISFLD(formDb)->apae);
  // The header's description is offered as the line's own. Left unchanged, it is stored by TakeRow
  // as the marker, so the line goes on following the header.
  ReadHeaderIntoVoucher();
  f4assignN(it->descrp, PadText(voucher_.description, 50).c_str(), 50);
  f4assign(GetFldISFLD(formDb)->desc, voucher_.description.c_str());
  return 1;
}

namespace {

// The slot the grid's buffer holds.
void TakeRow(CQVData& db, char side, VoucherLineSlot& slot, const std::string& voucherDescription) {
  GLJNLIT_FLD* it = GetFldGLJNLIT(db);
  slot.account = FieldBytes(it->accnum);
  slot.department = FieldBytes(it->depcod);
  std::string description = FieldBytes(it->descrp);
  // A blank description and one equal to the header's are both stored as the marker. If the header
  // says "Rent May" and the line says the same, a later change of the header shows on that line
  // too; any other text stays the line's own.
  if (IsBlank(description) || PadText(description, 50) == PadText(voucherDescription, 50))
    description = PadText(kVoucherDescriptionMarker, 50);
  slot.description = description;
  slot.side = side;
  FIELD4* debit = d4field(db.ISFLD_data, "AMT1");
  FIELD4* credit = d4field(db.ISFLD_data, "AMT2");
  // Only the column of the given side is read, so the side must be settled before this runs.
  // TakeAmount does that through rowSide_.
  slot.amount = RoundedAmount(side == '0' ? f4double(debit) : f4double(credit));
}

}  // namespace

// The new row goes into memory only. LinesEsc writes it with the others, so a voucher is stored as
// a whole and not line by line.
int CGLEntForm::LinesAdd() {
  VoucherLineSlot slot;
  slot.extra = PadText("", 15);
  TakeRow(formDb, rowSide_, slot, voucher_.description);
  voucher_.lines.push_back(slot);
  ShowTotals();
  linesChanged_ = true;
  keepDateAndDescription_ = true;
  ShowRecord(1, 0);
  return 1;
}

// Refuses any row when the stored lines are fixed, and a row marked as deleted until LinesDelete
// has taken the mark off. editedLine_ is set here so that TakeAmount leaves the row's old amount
// out when it balances the voucher.
int CGLEntForm::LinesBeforeEdit(long line) {
  if (!voucher_.linesRewritable) return 0;
  if (line < 0 || line >= static_cast<long>(voucher_.lines.size())) return 0;
  if (voucher_.lines[static_cast<size_t>(line)].deleted) {
    ShowErrorBox(kMsgLineMarkedDeleted);
    return 0;
  }
  editedLine_ = line;
  movedToCredit_ = false;
  LinesSetDataBuf(line);
  NameOrDescriptionShown();
  return 1;
}

// Names while browsing with names on; the line's description otherwise.
int CGLEntForm::NameOrDescriptionShown() {
  FIELD4* shown = GetFldISFLD(formDb)->desc;
  if (shown == nullptr) return 1;
  GLJNLIT_FLD* it = GetFldGLJNLIT(formDb);
  if (!showDescriptions_ && mode == 0) {
    f4assign(shown, AccountName(FieldBytes(it->accnum)).c_str());
    return 1;
  }
  // A temporary slot lets the marker be resolved by the same method that serves the stored lines,
  // while the row itself is still only in the buffer.
  VoucherLineSlot row;
  row.description = FieldBytes(it->descrp);
  f4assign(shown, ShownDescription(row).c_str());
  return 1;
}

// Overwrites the slot in place. TakeRow sets the account, department, description, side and
// amount; the slot's record number, flag and deletion mark stay, so the row keeps its link to the
// stored line.
int CGLEntForm::LinesEdit(long line) {
  if (line < 0 || line >= static_cast<long>(voucher_.lines.size())) return -1;
  VoucherLineSlot& slot = voucher_.lines[static_cast<size_t>(line)];
  TakeRow(formDb, rowSide_, slot, voucher_.description);
  ShowTotals();
  linesChanged_ = true;
  ShowRecord(1, 0);
  return 1;
}

// Turns the deletion mark on or off, so a second call brings the row back. The slot stays in the
// list, which keeps the row numbers of the grid valid. Where stored lines are fixed, only rows
// without a record, that is those added since the last write, can be marked.
int CGLEntForm::LinesDelete(long line) {
  if (line < 0 || line >= static_cast<long>(voucher_.lines.size())) return -1;
  if (!voucher_.linesRewritable && voucher_.lines[static_cast<size_t>(line)].rec > 0) return -1;
  VoucherLineSlot& slot = voucher_.lines[static_cast<size_t>(line)];
  slot.deleted = !slot.deleted;
  linesChanged_ = true;
  ShowTotals();
  ShowRecord(1, 0);
  return 1;
}

// Sets balanced_, which decides whether LinesEsc writes the lines. An unbalanced voucher can be
// left only after a question, and the changed lines are then not stored; any other answer keeps
// the user in the grid.
int CGLEntForm::LinesBeforeEsc() {
  if (ComputeVoucherTotals(voucher_.lines).balanced()) {
    balanced_ = true;
    return 1;
  }
  if (AskMessageDefault(kMsgUnbalancedLeave, true) != 1) return 0;
  balanced_ = false;
  return 1;
}

// Ends line entry, and here the lines kept in memory reach the file. Changed and balanced lines
// are saved; otherwise lines already stored are moved if only the date differs from savedDate.
// Next come the attachment windows and the dropping of an empty new voucher, and last the flags
// are reset. A call without a line edit under way does nothing.
int CGLEntForm::LinesEsc() {
  if (!editingLines_) return 0;
  ReadHeaderIntoVoucher();
  GLJNL_FLD* f = GetFldGLJNL(formDb);
  voucher_.date = FieldBytes(f->voudat);
  const long headerRec = d4recNo(currentTable);
  int written = 1;
  if (linesChanged_ && balanced_) {
    written = KeepingPlace([&] { return SaveVoucherLines(&formDb, voucher_); });
    // A new voucher of the book opens what its lines call for.
    if (written == 1 && justAppended_ && voucher_.number.compare(0, 2, PadText(voucher_.book.prefix, 2)) == 0)
      KeepingPlace([&] {
        OpenNewVoucherAttachments();
        return 0;
      });
  } else if (!voucher_.savedDate.empty() && voucher_.savedDate != voucher_.date) {
    written = KeepingPlace([&] { return MoveStoredVoucherLines(&formDb, voucher_); });
  }
  if (written == 1 && voucher_.auditMode && !voucher_.linesRewritable)
    WriteActivityLogKey(&formDb, kLogLinesAdjusted, voucher_.number.c_str(), Trimmed(voucher_.number).c_str());
  // A voucher added now and left without a written line keeps no number.
  const bool dropped =
      justAppended_ && KeepingPlace([&] { return DropVoucherWithoutLines(&formDb, voucher_.number.c_str()); }) == 1;
  // Reset only now, since the steps above depend on them: justAppended_ for the attachments and
  // the dropped voucher, linesChanged_ and balanced_ for the save. balanced_ goes back to true
  // because LinesBeforeEsc is what turns it off.
  editingLines_ = false;
  linesChanged_ = false;
  balanced_ = true;
  justAppended_ = false;
  EnableAllTabPages();
  // The next voucher is started by the user, on the working date.
  keepDateAndDescription_ = false;
  // The record number was taken on entry, as the attachment windows may have moved the table. It
  // is checked against the count before the move.
  if (headerRec > 0 && headerRec <= d4recCount(currentTable)) d4go(currentTable, headerRec);
  if (dropped) {
    // The browse comes back to the voucher before it, or after it.
    if (SkipRecords(-1) != 0 && SkipRecords(1) != 0) d4go(currentTable, 0);
    RememberRecord();
  }
  return 0;
}

// Accepts an account in three steps: it must be on file or be chosen from the list, it must be of
// type '0', and then it is put into the line buffer together with its name for display. The list
// may change text, so everything after it reads text again.
int CGLEntForm::CheckAccount(std::string& text, CallbackCall* call) {
  FIELD4* mark = GetFldISFLD(formDb)->apae;
  if (mark != nullptr && f4ptr(mark)[0] == 'Y') return 1;
  char useDep = ' ';
  DATA4* acc = formDb.GLACC_data;
  // AccountName gives an empty string for an unknown account and also for one without a name. The
  // second seek tells the two apart, so an account without a name can still be used.
  auto onFile = [&] {
    if (!AccountName(text, &useDep).empty()) return true;
    if (IsBlank(text)) return false;
    TAG4* keep = d4tagSelected(acc);
    d4tagSelect(acc, GetTagGLACC(formDb)->tag1);
    const std::string key = PadText(text, 15);
    const bool hit = d4seekN(acc, key.c_str(), 15) == 0 && !d4eof(acc);
    d4tagSelect(acc, keep);
    return hit;
  };
  if (!onFile()) {
    // Nothing typed yet: nothing to say (a new line left by Tab).
    if (IsBlank(text)) return 0;
    // An account not on file is chosen from the account list; a list
    // given up leaves the cell to be typed again.
    ScreenCallback list =
        call != nullptr && call->form != nullptr ? ::ResolveCallback(call->form->callbacks, "glaccsl") : nullptr;
    if (list == nullptr) {
      ShowErrorBox(kMsgNotPostingAccount, Trimmed(text).c_str());
      return 0;
    }
    // The list puts its choice into the same text that was typed, so the test is simply made
    // again. A list given up gives 0 and leaves the cell.
    if (list(*call) != 1 || !onFile()) return 0;
  }
  const std::string name = AccountName(text, &useDep);
  {
    TAG4* keep = d4tagSelected(acc);
    d4tagSelect(acc, GetTagGLACC(formDb)->tag1);
    const std::string key = PadText(text, 15);
    // Sought once more because AccountName put the old record back, and the type has to be read
    // from the account's own record.
    d4seekN(acc, key.c_str(), 15);
    const char type = FieldBytes(GetFldGLACC(formDb)->acctyp)[0];
    d4tagSelect(acc, keep);
    // Accounts of any other type take no entries. The name field is blanked first, so the name of
    // an account accepted earlier does not stand beside the refused one.
    if (type != '0') {
      f4blank(GetFldISFLD(formDb)->billnam);
      ShowErrorBox(kMsgNotPostingAccount, Trimmed(text).c_str());
      return 0;
    }
  }
  GLJNLIT_FLD* it = GetFldGLJNLIT(formDb);
  f4assignN(it->accnum, PadText(text, 15).c_str(), 15);
  // An account that takes no department clears the one left from a previous account.
  // DepartmentEnterable skips that cell, so the user would have no way to remove it there.
  if (useDep == ' ' || useDep == 'N') f4assignN(it->depcod, "    ", 4);
  f4assign(GetFldISFLD(formDb)->billnam, name.c_str());
  return 1;
}

// Reads the account from the line buffer, so CheckAccount must have put it there before. An
// account marked blank or 'N' takes no department; with any other mark the cell is open, and with
// 'M' CheckDepartment insists on a value.
int CGLEntForm::DepartmentEnterable() {
  char useDep = ' ';
  AccountName(FieldBytes(GetFldGLJNLIT(formDb)->accnum), &useDep);
  return useDep != ' ' && useDep != 'N' ? 1 : 0;
}

int CGLEntForm::CheckDepartment(std::string& text, CallbackCall* call) {
  FIELD4* mark = GetFldISFLD(formDb)->apae;
  if (mark != nullptr && f4ptr(mark)[0] == 'Y') return 1;
  char useDep = ' ';
  AccountName(FieldBytes(GetFldGLJNLIT(formDb)->accnum), &useDep);
  if (IsBlank(text)) {
    if (useDep == 'M') {
      // A department the account must have is chosen from the list.
      if (call != nullptr && DepartmentSelectList(*call) == 1 && !IsBlank(text)) return 1;
      if (call == nullptr)
        ShowErrorBox(kMsgNotPostingAccount, Trimmed(FieldBytes(GetFldGLJNLIT(formDb)->accnum)).c_str());
      return 0;
    }
    return 1;
  }
  // The check runs on a copy, so a refused value leaves the typed text as it is. A department
  // pattern is refused even when vb_isdep accepts it, because a line has to carry one department.
  CallbackCall check;
  std::string value = text;
  check.text = &value;
  check.form = this;
  check.field = GetFldGLJNLIT(formDb)->depcod;
  if (vb_isdep(check) != 1 || IsDepartmentPattern(value)) return 0;
  text = value;
  f4assignN(GetFldGLJNLIT(formDb)->depcod, PadText(value, 4).c_str(), 4);
  return 1;
}

// Stores the text as typed. Whether it becomes the marker is decided when TakeRow takes the whole
// row.
int CGLEntForm::TakeDescription(const std::string& text) {
  f4assignN(GetFldGLJNLIT(formDb)->descrp, PadText(text, 50).c_str(), 50);
  return 1;
}

// Open when the row already has a debit, or when it has no credit and is not on the credit side.
// Debit 100 gives 1; both 0 gives 1 on side '0' but 0 on side '1'; credit 50 with no debit gives
// 0.
int CGLEntForm::DebitEnterable() {
  FIELD4* debit = GetFldISFLD(formDb)->amt1;
  FIELD4* credit = GetFldISFLD(formDb)->amt2;
  if (debit == nullptr || credit == nullptr) return 0;
  return f4double(debit) > 0 || (f4double(credit) == 0 && rowSide_ != '1') ? 1 : 0;
}

// Open when there is no debit or when a credit is already there. If the amount typed as a debit
// has just been turned into a credit, the cell is passed over once, and the flag is cleared so
// that the next visit opens it again.
int CGLEntForm::CreditEnterable() {
  if (movedToCredit_) {
    movedToCredit_ = false;
    return 0;
  }
  FIELD4* debit = GetFldISFLD(formDb)->amt1;
  FIELD4* credit = GetFldISFLD(formDb)->amt2;
  if (debit == nullptr || credit == nullptr) return 0;
  return f4double(debit) == 0 || f4double(credit) > 0 ? 1 : 0;
}

// Takes the amount of a debit or credit cell, either as typed or, after F2, as the sum that
// balances the voucher. The side may change on the way, so both columns, rowSide_ and the text of
// the cell are all written again from the result.
int CGLEntForm::TakeAmount(char column, std::string& text) {
  FIELD4* debit = GetFldISFLD(formDb)->amt1;
  FIELD4* credit = GetFldISFLD(formDb)->amt2;
  if (debit == nullptr || credit == nullptr) return 0;
  VoucherLineSlot row;
  row.side = rowSide_;
  row.amount = rowSide_ == '0' ? f4double(debit) : f4double(credit);
  if (lastKey == kVkF2) {
    // The other lines as they stand, this row in place of its stored self.
    std::vector<VoucherLineSlot> lines = voucher_.lines;
    // For a new row this is the index that push_back fills: with three lines the row lands at 3.
    // For an edited row its own index is used instead, so the old amount is replaced and not
    // counted twice.
    size_t at = lines.size();
    if (editedLine_ >= 0 && editedLine_ < static_cast<long>(lines.size()))
      at = static_cast<size_t>(editedLine_);
    else
      lines.push_back(row);
    lines[at].side = column;
    BalanceLineWithF2(lines, at, column);
    row = lines[at];
  } else {
    const int refused = EnterLineAmount(row, column, std::atof(text.c_str()));
    if (refused != 0 && column == '1') {
      ShowErrorBox(refused);
      return 0;
    }
    // A debit left empty passes on to the credit, which must then hold
    // the amount.
    if (refused != 0) row.amount = 0;
    // The debit cell was answered but the row is now a credit. This makes CreditEnterable skip the
    // next cell, which already holds the amount.
    if (column == '0' && row.side == '1') movedToCredit_ = true;
  }
  rowSide_ = row.side;
  f4assignDouble(debit, row.side == '0' ? row.amount : 0);
  f4assignDouble(credit, row.side == '1' ? row.amount : 0);
  char shown[32];
  // The cell shows the amount only if the row still lies in its column. When 250 entered as a
  // debit ends on the credit side, the debit cell shows 0.00 and AMT2 holds the 250.
  std::snprintf(shown, sizeof shown, "%.2f", column == row.side ? row.amount : 0.0);
  text = shown;
  return 1;
}

// --- Commands -------------------------------------------------------------------

void CGLEntForm::StartLineEntry() {
  if (GetMode() != 0 || IsNoRecord()) return;
  BeginGridEdit(0, 1);
}

// Under audit mode the lines of a voucher are opened only from its own book or when its prefix is
// GL. Outside audit mode BeforeEdit still checks the rights on a voucher of another book.
void CGLEntForm::EditLinesFromBrowse() {
  if (GetMode() != 0 || IsNoRecord()) return;
  ReadHeaderIntoVoucher();
  if (voucher_.auditMode && voucher_.number.compare(0, 2, PadText(voucher_.book.prefix, 2)) != 0 &&
      voucher_.number.compare(0, 2, "GL") != 0) {
    ShowErrorBox(kMsgVoucherOfAnotherBook);
    return;
  }
  StartLineEntry();
}

// Goes from the cheap refusals to the question and only then to the authorisation, so nobody is
// asked to authorise a cancellation that would be refused anyway. The record is read again
// afterwards, because CancelVoucher changes it on file behind the buffer shown.
void CGLEntForm::CancelVoucherCommand() {
  if (GetMode() != 0 || IsNoRecord()) return;
  ReadHeaderIntoVoucher();
  if (CheckCancelDocRight() == 0) return;
  if (voucher_.auditMode && FieldBytes(GetFldGLJNL(formDb)->trnstat)[0] == 'P') {
    ShowErrorBox(kMsgPostedNoCancel);
    return;
  }
  if (CheckDate(voucher_.date) == 0) return;
  if (AskMessageDefault(kMsgCancelVoucherQuestion, false) != 1) return;
  const int right = CheckCancelRight(*this);
  if (right < 1) return;
  const std::string number = voucher_.number;
  const int done = KeepingPlace(
      [&] { return CancelVoucher(&formDb, number.c_str(), voucher_.auditMode, voucher_.book.prefix.c_str()); });
  if (done == 1 && right == 2) LogDocumentCancel(&formDb, number.c_str(), 0);
  RereadRecord();
  ShowRecord();
}

// Gives below 1 for a refusal and 2 when another user authorised, which the callers pass on for
// the log. The user's own approval right counts only at the needed level or above. The session
// user is put back as the authorising one first, so that the level compared is not left from an
// earlier authorisation.
int CGLEntForm::ApprovalRight(int logMessage) {
  const int level = ApprovalLevel();
  SetAuthorizingUser(SessionUserId());
  int right = GetApproveRight();
  if (right < 1 || AuthorityUserLevel() < level) right = AuthorityApprove(&formDb, level, logMessage);
  return right;
}

// Approves with 1 and takes the approval back with 0. The tests for the book, the status and the
// printing apply only to approving, while the open period and the right are needed both ways.
void CGLEntForm::ApproveCommand(int approve) {
  if (GetMode() != 0 || IsNoRecord()) return;
  ReadHeaderIntoVoucher();
  GLJNL_FLD* f = GetFldGLJNL(formDb);
  if (approve && FieldBytes(f->jnltyp) != PadText(voucher_.book.code, 2)) {
    ShowErrorBox(kMsgVoucherOfAnotherBook);
    return;
  }
  if (CheckDate(voucher_.date) == 0) return;
  if (approve) {
    // Only the statuses 'N' and 'M' can be approved. A voucher in any other state is refused
    // before a right is asked for.
    const char status = FieldBytes(f->docstat)[0];
    if (status != 'N' && status != 'M') {
      ShowErrorBox(kMsgNotApprovable);
      return;
    }
    if (ApprovesAfterPrint() && f4int(f->prncnt) < 1 && AskMessageDefault(kMsgApproveBeforePrint, false) != 1) return;
  }
  const int right = ApprovalRight(approve ? kLogVoucherApproved : kLogVoucherApprovalCancelled);
  if (right < 1) return;
  if (approve ? !ConfirmApproveToggle(*this) : !ConfirmApprovedAction(*this)) return;
  const std::string number = voucher_.number;
  KeepingPlace([&] { return ApproveVoucher(&formDb, number.c_str(), approve, right == 2); });
  RereadRecord();
  ShowRecord();
}

namespace {

// Carries the result of the right check to RunRangeApproval, which is passed as a plain function
// and receives nothing but the form. RangeApproveCommand sets it each time before it opens the
// range screen.
bool g_rangeLogged = false;

void RunRangeApproval(CDataForm& form) {
  auto* gl = dynamic_cast<CGLEntForm*>(&form);
  if (gl == nullptr) return;
  DATA4* p = form.formDb.ISFLD_data;
  const std::string first = FieldBytes(d4field(p, "DATE1")), last = FieldBytes(d4field(p, "DATE2"));
  std::string from = FieldBytes(d4field(p, "DOCNUM1")), to = FieldBytes(d4field(p, "DOCNUM2"));
  // A first number with nothing behind its two-character prefix is cleared, so "JV" alone sets no
  // lower number. The smaller of 2 and the length keeps the cut within a text shorter than the
  // prefix.
  if (!from.empty() && IsBlank(from.substr(std::min<size_t>(2, from.size())))) from.clear();
  if (to.find('\xF9') != std::string::npos) to.clear();
  DATA4* h = form.currentTable;
  TAG4* tag = d4tagSelected(h);
  const long rec = d4recNo(h);
  // A book that approves after printing asks before each unprinted one.
  std::function<bool(const std::string&)> unprinted;
  if (gl->ApprovesAfterPrint())
    unprinted = [](const std::string&) { return AskMessageDefault(kMsgApproveBeforePrint, false) == 1; };
  // The range screen follows the walk: the voucher at hand, then the counts.
  ApprovalProgress progress;
  // Both progress functions hold the form by reference. That is sound because ApproveVoucherRange
  // runs and returns within this function, before the form can go.
  progress.before = [p, &form](const std::string& number) {
    if (FIELD4* shown = d4field(p, "CHQNUM1")) f4assignN(shown, number.c_str(), static_cast<int>(number.size()));
    if (CDataDlg* dlg = OpenSubScreen(form)) dlg->ShowRecord(0);
  };
  progress.after = [p, &form](const ApprovalCounts& now) {
    f4assignDouble(d4field(p, "AMT1"), now.approved);
    f4assignDouble(d4field(p, "AMT2"), now.failed);
    if (CDataDlg* dlg = OpenSubScreen(form)) dlg->ShowRecord(0);
  };
  const ApprovalCounts counts =
      ApproveVoucherRange(&form.formDb, gl->Voucher().book.code.c_str(), first.c_str(), last.c_str(), from.c_str(),
                          to.c_str(), g_rangeLogged, unprinted, progress);
  // The walk moves through the journal, so the tag and the record taken before it are put back
  // here, with the same range test as in KeepingPlace.
  d4tagSelect(h, tag);
  if (rec > 0 && rec <= d4recCount(h)) d4go(h, rec);
  ShowInfoBox(kMsgApprovedCount, counts.approved, counts.failed);
}

}  // namespace

// The right is settled once for the whole range, before the screen asks for it. An authorisation
// given here therefore covers all vouchers of that run.
void CGLEntForm::RangeApproveCommand() {
  if (GetMode() != 0) return;
  const int right = ApprovalRight(kLogVoucherApproved);
  if (right < 1) return;
  g_rangeLogged = right == 2;
  AskApproveRange(*this, voucher_.book.prefix.c_str(), &RunRangeApproval);
  RereadRecord();
  ShowRecord();
}

void CGLEntForm::PostCommand35011() {
  if (GetMode() != 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  KeepingPlace([&] { return PostBookVouchers(&formDb, ""); });
  QApplication::restoreOverrideCursor();
  RereadRecord();
  ShowRecord();
}

// Serves posted vouchers, whose stored lines cannot be rewritten, so a correction is made with
// further rows. adjusting_ covers just the start of the edit, where BeforeEdit reads it. If that
// was refused, grid 0 is not active and no row is opened.
void CGLEntForm::AdjustPosted() {
  if (GetMode() != 0 || IsNoRecord() || !voucher_.entryMode || !voucher_.auditMode) return;
  adjusting_ = true;
  BeginGridEdit(0, 1);
  adjusting_ = false;
  if (activeGrid == 0 && Grid(0) != nullptr) Grid(0)->StartRow(1);
}

// --- Attachments of a new voucher ------------------------------------------------

namespace {
// Gives the dialog's number only if the resources contain it, else 0, so RunSubScreen is never
// handed the number of a dialog that is not there.
int DialogOf(int id) { return ActiveResources().FindDialog(id) != nullptr ? id : 0; }
constexpr int kPurchaseVatDialogId = 3503;
constexpr int kSalesVatDialogId = 3506;
constexpr int kPaidChequeDialog = 5121;
constexpr int kReceivedChequeDialog = 5122;
constexpr int kMsgBlankCode = 1015;
}  // namespace

// Opens the VAT window for a new entry or for the ISVAT record at hand. line is given when the
// entry comes from a line of a new voucher and is null from the attachment page. Editing needs a
// current record, and adding is refused in entry mode under audit mode.
void CGLEntForm::RunVatEntry(char side, const VoucherLineSlot* line, bool adding, const char* screen) {
  DATA4* vat = formDb.ISVAT_data;
  if (vat == nullptr) return;
  const bool sales = side == 'S';
  if (screen == nullptr) screen = sales ? "GSVAT" : "GPVATGL";
  const long rec = d4recNo(vat);
  if (adding) {
    if (voucher_.entryMode && voucher_.auditMode) return;
    StartVoucherVatEntry(&formDb, voucher_, side, line, std::atof(Company().vatRateText));
  } else if (rec < 1 || d4eof(vat)) {
    return;
  }
  // The window runs on this same form and may change its mode, so the value is put back as soon as
  // the window closes.
  const int saved = mode;
  // A key that left an earlier window (Esc) must not pass the typed values by.
  lastKey = 0;
  const int answer = RunSubScreen(*this, screen, DialogOf(sales ? kSalesVatDialogId : kPurchaseVatDialogId), nullptr,
                                  adding ? 1 : 0, WhtDialogCallbacks(), nullptr, 0);
  mode = saved;
  if (answer != 1) {
    // Typed values sit in the record buffer, and CodeBase would write a changed buffer at the next
    // move. Taking the changed mark off throws them away; for an existing entry the record is then
    // read again.
    d4changed(vat, 0);
    if (!adding) d4go(vat, rec);
    return;
  }
  const int stored = adding ? StoreVoucherVatEntry(&formDb) : RewriteVoucherVatEntry(&formDb, voucher_);
  if (stored == 1) {
    dirty = 1;
    callbackChangedTable = 1;
  }
}

// Works like RunVatEntry, but on BKTRN and with an answer: 1 only if the cheque was stored, 0 if
// it was given up or refused. prefix and bank come from the attachment plan and are empty when the
// page itself opens the window.
int CGLEntForm::RunChequeEntry(const char* kind, const VoucherLineSlot* line, const std::string& prefix,
                               const std::string& bank, bool adding) {
  DATA4* b = formDb.BKTRN_data;
  if (b == nullptr) return 0;
  const long rec = d4recNo(b);
  if (adding)
    StartVoucherCheque(&formDb, voucher_, kind, line, prefix, bank);
  else if (rec < 1 || d4eof(b))
    return 0;
  const bool received = std::strncmp(kind, "QR", 2) == 0;
  // Tells CheckChequeNumber that the record at hand is not the cheque being typed, so a match on
  // that very record still counts as a duplicate.
  addingCheque_ = adding;
  const int saved = mode;
  // A key that left an earlier window (Esc) must not pass the typed values by.
  lastKey = 0;
  const int answer = RunSubScreen(*this, received ? "GLRCHQ" : "GLPCHQ",
                                  DialogOf(received ? kReceivedChequeDialog : kPaidChequeDialog), nullptr,
                                  adding ? 1 : 0, kCallbacks, nullptr, 0);
  mode = saved;
  addingCheque_ = false;
  if (answer != 1) {
    d4changed(b, 0);
    if (!adding) d4go(b, rec);
    return 0;
  }
  if (StoreVoucherCheque(&formDb, voucher_, adding) != 1) return 0;
  dirty = 1;
  callbackChangedTable = 1;
  return 1;
}

// Opens one window after another for what the lines of a new voucher call for. LinesEsc calls it
// only after the lines have been written. Giving up one window does not stop those that follow.
void CGLEntForm::OpenNewVoucherAttachments() {
  const std::vector<VoucherAttachment> plan = PlanVoucherAttachments(&formDb, voucher_);
  for (const VoucherAttachment& a : plan) {
    if (a.line >= voucher_.lines.size()) continue;
    // Copied, so the pointer handed to the window stays good for as long as the window is open,
    // whatever happens to the list of lines meanwhile.
    const VoucherLineSlot line = voucher_.lines[a.line];
    switch (a.kind) {
      case AttachmentKind::kPurchaseVat: RunVatEntry('P', &line, true, "GPVATGL"); break;
      case AttachmentKind::kSalesVat: RunVatEntry('S', &line, true, "GSVAT"); break;
      case AttachmentKind::kReceivedCheque: RunChequeEntry("QR", &line, a.chequePrefix, a.bankAccount, true); break;
      case AttachmentKind::kPaidCheque: RunChequeEntry("QP", &line, a.chequePrefix, a.bankAccount, true); break;
      case AttachmentKind::kWhtSlip:
        AddVoucherWhtSlip(*this, PadText(voucher_.number, 12).c_str(), PadText(voucher_.date, 8).c_str(), customerSlips_);
        break;
    }
  }
}

// Refuses a number that is blank after its prefix or already taken by another cheque. The seek
// moves BKTRN away from the cheque being typed, so its record and its buffer are kept and put
// back.
int CGLEntForm::CheckChequeNumber(std::string& text) {
  const std::string number = PadText(text, 12);
  if (IsBlank(number.substr(2))) {
    ShowErrorBox(kMsgBlankCode);
    return 0;
  }
  DATA4* b = formDb.BKTRN_data;
  const long current = d4recNo(b);
  const std::vector<char> typed(d4record(b), d4record(b) + d4recWidth(b));
  TAG4* keep = d4tagSelected(b);
  d4tagSelect(b, GetTagBKTRN(formDb)->tag3);
  bool taken = false;
  // Several cheques may carry the number, so all records with it are walked and not just the
  // first. While editing, the cheque's own record is passed over: if record 40 is being edited and
  // 40 is the only match, the number is free, but a match on 57 refuses it.
  for (int rc = d4seekN(b, number.c_str(), 12); rc == 0 && !d4eof(b); rc = d4skip(b, 1)) {
    if (FieldBytes(GetFldBKTRN(formDb)->chqnum) != number) break;
    if (addingCheque_ || d4recNo(b) != current) taken = true;
  }
  d4tagSelect(b, keep);
  if (current > 0 && current <= d4recCount(b)) d4go(b, current);
  // Must follow the d4go above, which reads the stored record over the typed values.
  std::memcpy(d4record(b), typed.data(), typed.size());
  if (taken) {
    ShowErrorBox(kMsgNumberExists, Trimmed(number).c_str());
    return 0;
  }
  return 1;
}

// A blank partner is accepted. A code not on file opens the supplier or customer list, and the
// choice is looked up again, because the name for the cheque is read from the master record the
// seek stands on.
int CGLEntForm::CheckChequePartner(CallbackCall& call, bool supplier) {
  std::string& text = *call.text;
  if (IsBlank(text)) return 1;
  DATA4* master = supplier ? UseAPMAS(formDb) : UseARMAS(formDb);
  if (master == nullptr) return 0;
  d4tagSelect(master, supplier ? GetTagAPMAS(formDb)->tag1 : GetTagARMAS(formDb)->tag1);
  const std::string key = PadText(text, 10);
  if (d4seekN(master, key.c_str(), 10) != 0 || d4eof(master)) {
    ScreenCallback list = ::ResolveCallback(callbacks, supplier ? "apmassl" : "armassl");
    if (list == nullptr || list(call) != 1) return 0;
    const std::string chosen = PadText(text, 10);
    if (d4seekN(master, chosen.c_str(), 10) != 0 || d4eof(master)) return 0;
  }
  const std::string title = Trimmed(FieldBytes(d4field(master, "PRENAM")));
  const std::string name = Trimmed(FieldBytes(d4field(master, supplier ? "SUPNAM" : "CUSNAM")));
  f4assign(GetFldBKTRN(formDb)->name, (title + "\xA0" + name).c_str());
  return 1;
}

// --- The attachment pages ------------------------------------------------------

namespace {
// The grid's edit state 3: the row is being deleted.
bool DeletingRow(CDataForm& form, CallbackCall& call) {
  // The call may name a field or only a lookup. With a field the form knows the row's grid;
  // otherwise the grid is found by comparing lookups. If no grid matches, the row counts as not
  // being deleted.
  if (call.desc != nullptr) return form.GridRowEditState(*call.desc) == 3;
  for (int i = 0; i < form.gridCount; ++i)
    if (FormGrid* grid = form.Grid(i); grid != nullptr && grid->Ctrl() != nullptr &&
                                       grid->Ctrl()->GetLookup() == call.lookup)
      return grid->RowEditState() == 3;
  return false;
}
}  // namespace

// The window does all the work, so the answer 0 tells the grid not to open a row of its own. The
// other attachment pages add in the same way.
int CGLEntForm::VatBeforeAdd(char side) {
  ReadHeaderIntoVoucher();
  RunVatEntry(side, nullptr, true, side == 'S' ? "GSVATX" : "GPVATGL");
  return 0;
}

// A row being deleted also passes through here, and 1 lets that go on without the window. For an
// edit the window runs and 0 keeps the grid from opening the row afterwards.
int CGLEntForm::VatBeforeEdit(char side, CallbackCall& call) {
  if (DeletingRow(*this, call)) return 1;
  ReadHeaderIntoVoucher();
  RunVatEntry(side, nullptr, false, side == 'S' ? "GSVATX" : "GPVATGL");
  ShowRecord();
  return 0;
}

int CGLEntForm::ChequeBeforeAdd(const char* kind) {
  ReadHeaderIntoVoucher();
  RunChequeEntry(kind, nullptr, std::string(), std::string(), true);
  return 0;
}

// A cheque already cleared cannot be opened. The test comes after the one for deleting, where
// ChequeDelete has its own refusal and message.
int CGLEntForm::ChequeBeforeEdit(const char* kind, CallbackCall& call) {
  if (DeletingRow(*this, call)) return 1;
  if (VoucherChequeCleared(&formDb)) {
    ShowErrorBox(kMsgClearedChequeNoEdit);
    return 0;
  }
  ReadHeaderIntoVoucher();
  RunChequeEntry(kind, nullptr, std::string(), std::string(), false);
  ShowRecord();
  return 0;
}

// Answers -1 to stop the deletion of a cleared cheque and 0 otherwise. Nothing is deleted here.
int CGLEntForm::ChequeDelete() {
  if (VoucherChequeCleared(&formDb)) {
    ShowErrorBox(kMsgClearedChequeBlocks);
    return -1;
  }
  return 0;
}

namespace {
// Keeps only the ISRUN rows whose switch is 'Y' in the list of cheque methods. On a journal book's
// record InitialUpdate reads this same column as the line numbering flag, so the meaning depends
// on the kind of row.
int ChequeSwitchOn(void* data) {
  FIELD4* f = d4field(static_cast<DATA4*>(data), "SRV_VATTYP");
  return f != nullptr && f4ptr(f)[0] == 'Y' ? x4keep : x4skipRecord;
}
}  // namespace

// Lets the user choose a cheque method and puts its prefix into the cheque number, and for a paid
// cheque its bank account too. ISRUN also holds the book's settings, so its tag and record are put
// back at the end.
int CGLEntForm::ChequeAccountList(CallbackCall& call, bool received) {
  if (call.desc == nullptr) return 0;
  DATA4* run = formDb.ISRUN_data;
  DATA4* b = formDb.BKTRN_data;
  if (run == nullptr || b == nullptr) return 0;
  // The cheque buffer being typed stays as it is around the list.
  const std::vector<char> typed(d4record(b), d4record(b) + d4recWidth(b));
  LookupDesc* lookup = LoadLookup(received ? "RCHQSL" : "PCHQSL", *call.desc, 1);
  if (lookup == nullptr || lookup->table == nullptr || *lookup->table == nullptr) return 0;
  std::string code = PadText("", 2);
  TAG4* keep = d4tagSelected(run);
  const long rec = d4recNo(run);
  SetDbfFilter(run, &ChequeSwitchOn, run);
  bool picked = false;
  {
    CSelectListDlg list(nullptr);
    list.Setup(lookup, call.desc, &code, 2);
    picked = list.exec() == 1;
  }
  // Cleared as soon as the list closes. The seek below and every later reader of ISRUN, such as
  // PositionBook, would otherwise miss rows without the switch.
  ClearDbfFilter(run);
  std::string prefix, bank;
  if (picked) {
    // A method's code is its prefix: type and prefix find it (type and
    // book code find journal books, and methods have no book code).
    d4tagSelect(run, GetTagISRUN(formDb)->tag4);
    // The type and the code make the four-byte key: code 01 gives ZR01 for a received cheque and
    // ZP01 for a paid one.
    const std::string key = std::string(received ? "ZR" : "ZP") + PadText(code, 2);
    if (d4seekN(run, key.c_str(), 4) == 0 && !d4eof(run)) {
      prefix = FieldBytes(GetFldISRUN(formDb)->prefix);
      bank = FieldBytes(GetFldISRUN(formDb)->shortnam).substr(0, 2);
    } else {
      picked = false;
    }
  }
  d4tagSelect(run, keep);
  if (rec > 0 && rec <= d4recCount(run)) d4go(run, rec);
  std::memcpy(d4record(b), typed.data(), typed.size());
  if (!picked) return 0;
  std::string number = PadText(*call.text, 12);
  // Only the first two characters change, so digits already typed stay: CQ123456 with the prefix
  // KB becomes KB123456.
  number.replace(0, 2, PadText(prefix, 2));
  BKTRN_FLD* f = GetFldBKTRN(formDb);
  f4assignN(f->chqnum, number.c_str(), 12);
  if (!received && !IsBlank(bank)) f4assignN(f->bnkacc, PadText(bank, 2).c_str(), 2);
  // The digits after the prefix are still to be typed: the number is shown,
  // not checked yet.
  SetFieldControlText(*call.desc, number);
  if (FieldDesc* b = FindField("BKTRN->BNKACC")) SetFieldControlText(*b, FieldBytes(f->bnkacc));
  return 0;
}

// Adds a slip with the voucher's number and date. customerSlips_ comes from the book's record, so
// the book decides which kind of slip is made.
int CGLEntForm::WhtBeforeAdd() {
  ReadHeaderIntoVoucher();
  const int saved = mode;
  lastKey = 0;
  const int added =
      AddVoucherWhtSlip(*this, PadText(voucher_.number, 12).c_str(), PadText(voucher_.date, 8).c_str(), customerSlips_);
  mode = saved;
  if (added == 1) {
    dirty = 1;
    callbackChangedTable = 1;
  }
  return 0;
}

int CGLEntForm::WhtBeforeEdit(CallbackCall& call) {
  if (DeletingRow(*this, call)) return 1;
  const int saved = mode;
  // The slip dialog works on the form's own record; the voucher's header
  // stays the form's.
  DATA4* kept = currentTable;
  istax_BeforeEdit(*this);
  currentTable = kept;
  mode = saved;
  callbackChangedTable = 1;
  return 0;
}

// Leaving an attachment page must not look like an open line edit. With editingLines_ off,
// LinesSetDataBuf reads the voucher's stored lines again while browsing.
int CGLEntForm::AttachmentGridEsc() {
  editingLines_ = false;
  linesChanged_ = false;
  return 0;
}

void CGLEntForm::EditThroughGrid(int command) {
  int grid = kLinesGrid;
  switch (command) {
    case kCmdVoucherGridF7: grid = kPurchaseVatGrid; break;
    case kCmdVoucherGridCtrlF7: grid = kSalesVatGrid; break;
    case kCmdVoucherGridCtrlF8: grid = kPaidChequeGrid; break;
    case kCmdVoucherGridCtrlF10: grid = kReceivedChequeGrid; break;
    default: break;
  }
  EditGrid(grid);
}

// Enters a page of the voucher from browse mode. Under audit mode a voucher of another book is
// refused here, before the page opens; OfBook also lets the prefix GL through.
void CGLEntForm::EditGrid(int grid) {
  if (GetMode() != 0 || IsNoRecord()) return;
  ReadHeaderIntoVoucher();
  if (voucher_.auditMode && !OfBook()) {
    ShowErrorBox(kMsgVoucherOfAnotherBook);
    return;
  }
  if (Grid(grid) == nullptr) {
    GridCommand(2, grid);  // says the grid is missing
    return;
  }
  BeginGridEdit(grid, 1);
}

void CGLEntForm::PrintCertificate(int command) {
  if (GetMode() != 0 || IsNoRecord()) return;
  // Several commands lead to the same certificates, and they are folded into the
  // kCmdWhtCertificate numbers that PrintWhtCertificate receives.
  if (command == kCmdVoucherWhtCertificate || command == 53602) command = kCmdWhtCertificate1;
  if (command == 53603) command = kCmdWhtCertificate1 + 1;
  DATA4* slips = formDb.ISTAX_data;
  if (slips == nullptr) return;
  FormGrid* grid = Grid(kWhtGrid);
  const bool onRow = grid != nullptr && grid->Ctrl() != nullptr && grid->GoToFocusedRecord() == 1 &&
                     d4recNo(slips) > 0 && !d4eof(slips);
  if (!onRow) {
    // No row of the page chosen: the voucher's first slip, else nothing.
    TAG4* keep = d4tagSelected(slips);
    d4tagSelect(slips, GetTagISTAX(formDb)->tag1);
    const std::string key = PadText(FieldBytes(GetFldGLJNL(formDb)->voucher), 12);
    // With no slip on file the buffer is blanked, so the slip of a voucher seen earlier is not
    // printed under this one.
    if (d4seekN(slips, key.c_str(), 12) != 0 || d4eof(slips)) d4blank(slips);
    d4tagSelect(slips, keep);
  }
  const long header = d4recNo(currentTable);
  PrintWhtCertificate(*this, command);
  if (header > 0 && header <= d4recCount(currentTable)) d4go(currentTable, header);
  ShowRecord();
}

// --- Reference marking -------------------------------------------------------------

namespace {

constexpr int kMarkEntrySize = 16;  // record number, then the reference
constexpr int kMaxReferenceMarks = 999;
constexpr int kLibNoRight = 1021;
// The reference typed last is offered for the next mark, so several vouchers can be given the same
// one quickly. It outlives the marking list and is first cleared once per run of the program.
std::string g_lastReference;
bool g_referenceRun = false;
// The list's callback receives no pointer to this form, so the form doing the marking is kept
// here. It is set only while the list is open; at other times NotifyReference just answers 1.
CGLEntForm* g_marking = nullptr;

int NotifyReference(FormScreen*, int code, int index, int count) {
  return g_marking != nullptr ? g_marking->ReferenceNotify(code, index, count) : 1;
}

}  // namespace

// Serves the marking list. Marks are collected in marks_ and reach the file together under code
// 116. Code 13 takes a mark out when index is 0 or more, and adds one when it is negative.
int CGLEntForm::ReferenceNotify(int code, int index, int count) {
  DATA4* h = formDb.GLJNL_data;
  GLJNL_FLD* f = GetFldGLJNL(formDb);
  // The field is filled through its pointer and not with f4assignN, so CodeBase does not see the
  // record as changed and does not write the shown reference at the next move.
  if (code == kRowCallbackFill) {
    // A marked row shows its chosen reference (the buffer only).
    if (index >= 0 && index < static_cast<int>(marks_.size()))
      std::memcpy(f4ptr(f->refnum), PadText(marks_[static_cast<size_t>(index)].reference, 12).data(), 12);
    return 1;
  }
  if (code == 116) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const long rec = d4recNo(h);
    KeepingPlace([&] { return WriteVoucherReferences(&formDb, marks_); });
    if (rec > 0 && rec <= d4recCount(h)) d4go(h, rec);
    QApplication::restoreOverrideCursor();
    return 1;
  }
  if (code != 13) return 1;
  if (index >= 0) {
    if (index < static_cast<int>(marks_.size())) marks_.erase(marks_.begin() + index);
    return 1;
  }
  // A new mark: the record the list put in the entry, its reference typed.
  int32_t chosen = 0;
  // Entries are 16 bytes long, so entry 2 starts at byte 32, and its first four bytes are the
  // record number. With count out of range chosen stays 0, which the test below refuses.
  if (count >= 0 && count < kMaxReferenceMarks && !markItems_.empty())
    std::memcpy(&chosen, markItems_.data() + static_cast<size_t>(count) * kMarkEntrySize, sizeof chosen);
  const long rec = chosen;
  if (rec < 1 || rec > d4recCount(h) || d4go(h, rec) != 0) return 0;
  f4assignN(f->refnum, PadText(g_lastReference, 12).c_str(), 12);
  const int saved = mode;
  // A key that left an earlier window (Esc) must not pass the typed values by.
  lastKey = 0;
  const int answer = RunSubScreen(*this, "GLREFMK", DialogOf(kGLReferenceDialog), nullptr, 0, kCallbacks, nullptr, 0);
  mode = saved;
  const std::string typed = FieldBytes(f->refnum);
  // The window typed into the voucher's own buffer. That change is dropped and the record read
  // again, because the reference is to be written only with all the marks; until then it lives in
  // marks_.
  d4changed(h, 0);
  d4go(h, rec);
  if (answer != 1) return 0;
  marks_.push_back({rec, PadText(typed, 12)});
  g_lastReference = typed;
  return 1;
}

// Opens the list in which vouchers are marked with a reference. The list tells ReferenceNotify
// what happens, so there is nothing left to store when it closes; the marks are cleared and the
// browse goes back to the voucher it started from.
void CGLEntForm::MarkVoucherReferences() {
  if (GetMode() != 0 || IsNoRecord()) return;
  if (!g_referenceRun) {
    g_referenceRun = true;
    g_lastReference.clear();
  }
  if (rights[kRightEdit] < 1) {
    const std::string user = TrimmedRight(CurrentUser().userId);
    ShowLibMessage(0, kLibNoRight, user.c_str(), TrimmedRight(formDb.moduleCode).c_str());
    return;
  }
  FieldDesc* desc = FindField("REFNUM");
  if (desc == nullptr) return;
  // The marking list is the form's own, apart from the field's.
  std::swap(desc->lookup, referenceList_);
  // The field's own lookup has to come back on every way out, the early return below included. The
  // destructor does this, and the loaded marking list goes back to referenceList_ for the next
  // time.
  struct SwapBack {
    FieldDesc* desc;
    std::unique_ptr<LookupHolder>& kept;
    ~SwapBack() { std::swap(desc->lookup, kept); }
  } swapBack{desc, referenceList_};
  LookupDesc* lookup = desc->lookup && desc->lookup->entries[0].desc
                           ? desc->lookup->entries[0].desc.get()
                           : LoadLookup(voucher_.entryMode ? "GLREFMK" : "GLREFMKB", *desc, 1);
  if (lookup == nullptr || lookup->table == nullptr || *lookup->table == nullptr) return;
  DATA4* h = currentTable;
  TAG4* tag = d4tagSelected(h);
  markingFrom_ = d4recNo(h);
  marks_.clear();
  // Room for 999 entries of 16 bytes, 15984 bytes in all. The zeros make an unused entry read as
  // record 0, which ReferenceNotify refuses.
  markItems_.assign(static_cast<size_t>(kMarkEntrySize) * kMaxReferenceMarks, 0);
  g_marking = this;
  int answer = 2;
  {
    CMultiSelectDlg list(nullptr);
    list.Setup(lookup, &NotifyReference, markItems_.data(), kMarkEntrySize, kMaxReferenceMarks, 0);
    list.SetStartRecord(markingFrom_);
    answer = list.exec();
  }
  g_marking = nullptr;
  lookup->rect = {};
  marks_.clear();
  markItems_.clear();
  d4tagSelect(h, tag);
  if (markingFrom_ > 0 && markingFrom_ <= d4recCount(h)) d4go(h, markingFrom_);
  (void)answer;
  ShowRecord();
}

// --- Printing and searching ---------------------------------------------------

namespace {

// Two decimals with a comma between groups of three. 1234567.891 becomes 1234567.89 with the point
// at 7; commas go in at 4 and then at 1, giving 1,234,567.89. Working from the right keeps the
// positions further left valid. The sign is added last, so it never counts as a digit.
std::string FormatAmount(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v));
  std::string digits = buf;
  const size_t point = digits.find('.');
  for (size_t at = point; at > 3; at -= 3) digits.insert(at - 3, ",");
  return (v < 0 ? "-" : "") + digits;
}

// Resolves the marker as ShownDescription does, but from the table buffers, because the report
// walks the stored lines and not those in voucher_.
std::string LineDescriptionOf(CQVData* db) {
  std::string d = FieldBytes(GetFldGLJNLIT(*db)->descrp);
  if (d.compare(0, 3, kVoucherDescriptionMarker) == 0) d = FieldBytes(GetFldGLJNL(*db)->descrp);
  return TrimmedRight(d);
}

// The line's description (the voucher's for the marker), the account's
// name, and the amount on its side, blank on the other.
const void* PrintLineDescription(CRwtReport* r, const char*) {
  // The report gets a pointer to the text, so the string must outlive the call. It holds until the
  // next call, which overwrites it. The functions below do the same.
  static std::string out;
  out = r->TableSet() != nullptr ? LineDescriptionOf(r->TableSet()) : std::string();
  return out.c_str();
}
const void* PrintAccountName(CRwtReport* r, const char*) {
  static std::string out;
  out.clear();
  CQVData* db = r->TableSet();
  if (db == nullptr || db->GLACC_data == nullptr) return out.c_str();
  DATA4* acc = db->GLACC_data;
  TAG4* keep = d4tagSelected(acc);
  d4tagSelect(acc, GetTagGLACC(*db)->tag1);
  const std::string key = FieldBytes(GetFldGLJNLIT(*db)->accnum);
  if (d4seekN(acc, key.c_str(), 15) == 0 && !d4eof(acc)) {
    GLACC_FLD* a = GetFldGLACC(*db);
    out = TrimmedRight(SessionLanguage() == 'E' && !IsBlank(FieldBytes(a->accnam2)) ? FieldBytes(a->accnam2)
                                                                                  : FieldBytes(a->accnam));
  }
  d4tagSelect(acc, keep);
  return out.c_str();
}
const void* PrintSideAmount(CRwtReport* r, char side) {
  static std::string out;
  out.clear();
  CQVData* db = r->TableSet();
  if (db == nullptr) return out.c_str();
  GLJNLIT_FLD* it = GetFldGLJNLIT(*db);
  const double amount = f4double(it->amount);
  // Any side but '1' counts as debit, so each line prints in exactly one of the two columns. An
  // amount that rounds to zero prints in neither.
  if ((FieldBytes(it->side)[0] == '1' ? '1' : '0') != side || RoundedAmount(amount) == 0) return out.c_str();
  out = FormatAmount(amount);
  return out.c_str();
}
const void* PrintDebit(CRwtReport* r, const char*) { return PrintSideAmount(r, '0'); }
const void* PrintCredit(CRwtReport* r, const char*) { return PrintSideAmount(r, '1'); }
// The voucher's totals by side, as text.
const void* PrintTotal(CRwtReport* r, const char* argument) {
  static std::string out;
  out.clear();
  CQVData* db = r->TableSet();
  if (db == nullptr) return out.c_str();
  double debit = 0, credit = 0;
  SumVoucherSides(db, FieldBytes(GetFldGLJNL(*db)->voucher).c_str(), &debit, &credit);
  // An argument starting with '1' gives the credit total, and anything else, or none, the debit
  // total. Unlike a line's amount, a total of zero is printed, as 0.00.
  out = FormatAmount(argument != nullptr && argument[0] == '1' ? credit : debit);
  return out.c_str();
}

const RwtCallback kVoucherPrintCallbacks[] = {
    {"c_jnldes", &PrintLineDescription}, {"c_jnlacc", &PrintAccountName}, {"c_jnldr", &PrintDebit},
    {"c_jnlcr", &PrintCredit},           {"c_jnltot", &PrintTotal},       {nullptr, nullptr},
};

CGLEntForm* OwnerForm(void* owner) { return dynamic_cast<CGLEntForm*>(static_cast<CDataForm*>(owner)); }

// The report's record filter: only vouchers whose stored book code matches the form's book are
// printed. The code is compared and not the number's prefix, as in ApproveCommand.
int KeepBookVouchers(void* owner) {
  CGLEntForm* form = OwnerForm(owner);
  if (form == nullptr) return 1;
  return FieldBytes(GetFldGLJNL(form->formDb)->jnltyp) == PadText(form->Voucher().book.code, 2) ? 1 : 0;
}
int VoucherBeforePrint(CRwtReport*, void* owner) {
  CGLEntForm* form = OwnerForm(owner);
  return form != nullptr ? form->BeforeVoucherPrint() : -1;
}
void VoucherAfterPrint(CRwtReport* report, void* owner) {
  if (CGLEntForm* form = OwnerForm(owner))
    form->AfterVoucherPrint(report->GetBeforePrintResult(), report->GetRunDate(), report->GetRunTime());
}

}  // namespace

// A voucher belongs to the book when its number starts with the book's prefix or with GL. The
// number comes from the header buffer, so the answer is for the record at hand even if voucher_
// still holds another. The cast is needed because the field access takes a changeable table set.
bool CGLEntForm::OfBook() const {
  const std::string number = FieldBytes(GetFldGLJNL(const_cast<CQVData&>(formDb))->voucher);
  return number.compare(0, 2, PadText(voucher_.book.prefix, 2)) == 0 || number.compare(0, 2, "GL") == 0;
}

// Leaves ISRUN on the book's record for the print check that follows; only the tag is put back.
// With no such record the buffer is blanked, so settings of another row are not taken for the
// book's.
void CGLEntForm::PositionBook() {
  DATA4* run = formDb.ISRUN_data;
  if (run == nullptr) return;
  TAG4* keep = d4tagSelected(run);
  d4tagSelect(run, GetTagISRUN(formDb)->tag4);
  const std::string key = "GL" + PadText(voucher_.book.prefix, 2);
  if (d4seekN(run, key.c_str(), 4) != 0 || d4eof(run)) d4blank(run);
  d4tagSelect(run, keep);
}

// Locks the header, checks the right to print and answers -1 to stop. On a refusal by the check
// the lock is released here. On success it is kept through the printing, and PrintCommand releases
// it.
int CGLEntForm::BeforeVoucherPrint() {
  DATA4* h = formDb.GLJNL_data;
  const long rec = d4recNo(h);
  if (LockRecord(h, 0) != 0) return -1;
  // Read again now that the record is locked, so the check sees the status and the print count as
  // they are on file.
  d4go(h, rec);
  PositionBook();
  // Another module's voucher is printed without the book's approval rule.
  const int right =
      CheckDocumentPrint(nullptr, *this, Trimmed(FieldBytes(GetFldGLJNL(formDb)->voucher)).c_str(), OfBook() ? 1 : 0);
  if (right == -1) {
    d4unlock(h);
    return -1;
  }
  return right;
}

void CGLEntForm::AfterVoucherPrint(int beforeResult, const char* runDate, const char* runTime) {
  const std::string number = FieldBytes(GetFldGLJNL(formDb)->voucher);
  DATA4* h = formDb.GLJNL_data;
  const long rec = d4recNo(h);
  // The result of BeforeVoucherPrint is handed on with the date and time of the run, so the print
  // is recorded under the same right it was allowed by.
  RecordVoucherPrint(&formDb, number.c_str(), reprintLevel_, beforeResult, runDate, runTime);
  TAG4* tag = d4tagSelected(currentTable);
  d4tagSelect(currentTable, tag);
  if (rec > 0) d4go(h, rec);
}

void CGLEntForm::PrintCommand(int command) {
  if (GetMode() != 0 || IsNoRecord()) return;
  if (command == kCmdPrint) command = kCmdVoucherPrintFirst;
  // The general print commands are mapped to the voucher's own by their distance: kCmdPrintFirst +
  // 1 becomes kCmdVoucherPrintFirst + 1. Anything still outside the voucher's range is dropped.
  if (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2)
    command = kCmdVoucherPrintFirst + (command - kCmdPrintFirst);
  if (command < kCmdVoucherPrintFirst || command > kCmdVoucherPrintLast) return;
  GLJNL_FLD* f = GetFldGLJNL(formDb);
  const char status = FieldBytes(f->docstat)[0];
  if (status == 'I') {
    ShowErrorBox(kMsgVoucherNotPrintable);
    return;
  }
  // The command's resource text also names the form to print. A text without an opening bracket
  // holds no usable specification, and the command ends before a report is made.
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  if (spec.find('(') == std::string::npos) return;
  auto* report = new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this,
                                kVoucherPrintCallbacks);
  report->SetRecordFilter(&KeepBookVouchers);
  report->SetBeforePrintCallback(&VoucherBeforePrint);
  report->SetAfterPrintCallback(&VoucherAfterPrint);
  if (!VoucherPreviewMayPrint(reprintLevel_, Company().reprintLevel, status)) report->SetPreviewPrintAllowed(0);
  SetAuthorizingUser(SessionUserId());
  const std::string name = "GLJNL" + PadText(voucher_.book.code, 2);
  const long rec = d4recNo(currentTable);
  PrintDocumentForm(*this, name.c_str(), 3, &printForm_, report, spec.c_str(), nullptr, -1, 1, nullptr, nullptr);
  d4unlock(formDb.GLJNL_data);
  if (rec > 0 && rec <= d4recCount(currentTable)) d4go(currentTable, rec);
  RereadRecord();
  ShowRecord();
}

// Builds a one-line description of the key to ask for: 8 bytes on the date tag GLJNL4, or 12 on
// the number tag of the current mode. The search may leave another tag selected, so the browse tag
// is chosen again afterwards; otherwise the voucher order would change.
void CGLEntForm::FindCommand(int command) {
  if (GetMode() != 0) return;
  const std::string text =
      SplitCommandText(LoadResourceString(command == kCmdVoucherFindDate ? 28525 : 28500)).prompt;
  char description[96];
  if (command == kCmdVoucherFindDate)
    std::snprintf(description, sizeof description, "dt, GLJNL4, 8, 1, %s, DD/MM/YY, 1", text.c_str());
  else
    std::snprintf(description, sizeof description, "VC, GLJNL%c, 12, 1, %s, !!, 1", voucher_.entryMode ? '2' : '3',
                  text.c_str());
  FindRecordByKey(*this, description, nullptr);
  d4tagSelect(currentTable, voucher_.entryMode ? GetTagGLJNL(formDb)->tag2 : GetTagGLJNL(formDb)->tag3);
}

// Remarks need a voucher at rest, the right to add or edit, and once the
// voucher has been printed the right to edit.
int CGLEntForm::OwnCommandState(int command) const {
  // -1 leaves the command to the general rules, 0 greys it and 1 allows it. With only the add
  // right, a voucher never printed gives 1 and one printed once gives 0.
  if (command != kCmdVoucherRemark) return -1;
  if (IsNoRecord() || d4eof(currentTable) || mode == 1 || mode == 3) return 0;
  const bool add = rights[kRightAdd] != 0, edit = rights[kRightEdit] != 0;
  if (!add && !edit) return 0;
  FIELD4* count = currentTable != nullptr ? d4field(currentTable, "PRNCNT") : nullptr;
  return count != nullptr && f4int(count) > 0 && !edit ? 0 : 1;
}

// Sends each of the voucher's commands to its method and answers true for those it knows, even
// when the method then refuses because of the mode. False hands the command on to the frame.
bool CGLEntForm::OnCommand(int command) {
  if ((command >= kCmdVoucherPrintFirst && command <= kCmdVoucherPrintLast) || command == kCmdPrint ||
      (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2)) {
    PrintCommand(command);
    return true;
  }
  switch (command) {
    case kCmdFindKey:
    case kCmdVoucherFindDate: FindCommand(command); return true;
    case kCmdCancelDocument: CancelVoucherCommand(); return true;
    case kCmdVoucherApprove: ApproveCommand(1); return true;
    case kCmdVoucherCancelApproval: ApproveCommand(0); return true;
    case kCmdVoucherRangeApprove: RangeApproveCommand(); return true;
    case kCmdVoucherChangeToPost: PostCommand35011(); return true;
    case kCmdVoucherPostCurrent:
    case kCmdVoucherPostMany: return true;
    case kCmdVoucherAdjustPosted: AdjustPosted(); return true;
    case kCmdVoucherLinesGrid: EditLinesFromBrowse(); return true;
    case kCmdVoucherGridF7:
    case kCmdVoucherGridCtrlF7:
    case kCmdVoucherGridCtrlF8:
    case kCmdVoucherGridCtrlF10: EditThroughGrid(command); return true;
    case kCmdVoucherReference:
    case kCmdVoucherReferenceKey: MarkVoucherReferences(); return true;
    case kCmdVoucherWhtCertificate:
    case 53602:
    case 53603:
    case kCmdWhtCertificate1:
    case kCmdWhtCertificate1 + 1:
    case kCmdWhtCertificate3: PrintCertificate(command); return true;
    case kCmdVoucherShowNames:
    case kCmdVoucherShowNamesKey:
      if (GetMode() == 0) {
        showDescriptions_ = !showDescriptions_;
        ReloadGrid(0, 0);
        ShowRecord();
      }
      return true;
    case kCmdVoucherRemark:
      // The state is tested again here, so the command is held back even when it arrives by a key
      // and not from the toolbar. An open page also blocks it.
      if (OwnCommandState(command) == 1 && Grid(activeGrid) == nullptr)
        EditDocRemarks(*this, FieldBytes(GetFldGLJNL(formDb)->voucher), "B1", "");
      return true;
    case kCmdJournalVoucherView: GoToVoucher(KeptVoucherNumber()); return true;
    default: return false;
  }
}

// --- Frames ------------------------------------------------------------------------

namespace {

// The pictures of the voucher's own commands, so that the whole toolbar
// fits a 1024-pixel screen: a normal id and its grey one (id + 1).
constexpr int kShowNamesImage = 5310;
constexpr int kReferenceImage = 5312;
constexpr int kChangeToPostImage = 5314;
constexpr int kPostCurrentImage = 5316;
constexpr int kPostManyImage = 5318;
constexpr int kAdjustPostedImage = 5320;

// The half-pixel offsets put a line one pixel wide on the middle of the pixels. On whole
// coordinates antialiasing would spread it over two rows and blur it.
void DrawBook(QPainter& p, qreal x, qreal y, const QColor& ink, const QColor& cover) {
  p.setPen(QPen(ink, 1));
  p.setBrush(cover);
  p.drawRect(QRectF(x + 0.5, y + 0.5, 11, 14));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(x + 2.5, y + 2.5, 7, 4));
}

// Draws a button in its normal or its grey form. An odd id means grey, and all colours pass
// through the same function, so both pictures have the same shape.
QPixmap VoucherButtonImage(int id) {
  QPixmap image(24, 24);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const bool grey = id % 2 == 1;
  auto colour = [grey](const QColor& c) { return ToolbarColour(c, grey); };
  const QColor ink = colour(QColor(40, 40, 40));
  const QColor green = colour(QColor(20, 140, 40));
  const QColor blue = colour(QColor(30, 80, 180));
  const QColor cover = colour(QColor(120, 160, 220));
  auto sheet = [&](qreal x, qreal y) {
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(x + 0.5, y + 0.5, 11, 15));
  };
  auto tick = [&](qreal x, qreal y) {
    p.setPen(QPen(green, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(x, y), QPointF(x + 3, y + 3), QPointF(x + 9, y - 4)}));
  };
  // Folds the grey id onto its normal one, so 5311 draws the same picture as 5310.
  switch (id - id % 2) {
    case kShowNamesImage:  // a line of the account's name over one of the description
      sheet(4, 3);
      p.setPen(QPen(blue, 2));
      p.drawLine(QPointF(7, 8), QPointF(13, 8));
      p.setPen(QPen(ink, 1));
      for (qreal y : {12.5, 15.5}) p.drawLine(QPointF(7, y), QPointF(13, y));
      p.setPen(QPen(blue, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(17, 6), QPointF(21, 10));
      p.drawLine(QPointF(21, 10), QPointF(17, 14));
      break;
    case kReferenceImage:  // two vouchers joined
      sheet(1, 1);
      sheet(11, 7);
      p.setPen(QPen(blue, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(7, 10), QPointF(16, 14));
      break;
    case kChangeToPostImage:  // a voucher going on to the ledger
      sheet(1, 3);
      DrawBook(p, 12, 6, ink, cover);
      p.setPen(QPen(green, 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(6, 11), QPointF(14, 11));
      p.drawLine(QPointF(11, 8), QPointF(14, 11));
      p.drawLine(QPointF(11, 14), QPointF(14, 11));
      break;
    case kPostCurrentImage:  // the ledger, posted
      DrawBook(p, 2, 4, ink, cover);
      tick(12, 14);
      break;
    case kPostManyImage:  // several posted
      DrawBook(p, 1, 2, ink, cover);
      DrawBook(p, 5, 6, ink, cover);
      tick(13, 16);
      break;
    default:  // kAdjustPostedImage: the ledger and a pencil
      DrawBook(p, 2, 4, ink, cover);
      p.setPen(QPen(colour(QColor(190, 60, 30)), 3, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(22, 9), QPointF(13, 19));
      p.setPen(QPen(ink, 1));
      p.drawLine(QPointF(13, 19), QPointF(11.5, 21.5));
      break;
  }
  return image;
}

// Images already registered are left alone, so opening a second window does not draw them again.
void RegisterVoucherButtonImages() {
  for (int id : {kShowNamesImage, kReferenceImage, kChangeToPostImage, kPostCurrentImage, kPostManyImage,
                 kAdjustPostedImage})
    for (int each : {id, id + 1})
      if (ToolbarImage(each).isNull()) RegisterToolbarImage(each, VoucherButtonImage(each));
}

}  // namespace

// Makes the form for the command, sorts its commands by the right they need, and only then builds
// the frame with its toolbar. InitialUpdate comes last, when the form already sits in the frame
// that its closeRequested is meant for.
CGLEntFrameBase::CGLEntFrameBase(int command, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CGLEntForm(command);
  form_->SetReadOnlyCommands({kCmdVoucherShowNames, kCmdVoucherShowNamesKey, kCmdJournalVoucherView,
                              kCmdVoucherPostCurrent, kCmdVoucherPostMany});
  // Remarks ask the add or the edit right themselves.
  form_->SetSelfCheckedCommands({kCmdVoucherRemark});
  form_->SetWritingCommands({kCmdVoucherLinesGrid, kCmdVoucherGridF7, kCmdVoucherGridCtrlF7, kCmdVoucherGridCtrlF8,
                             kCmdVoucherGridCtrlF10, kCmdVoucherReference, kCmdVoucherReferenceKey,
                             kCmdVoucherChangeToPost, kCmdVoucherAdjustPosted});
  form_->SetWritingCommands(
      {kCmdVoucherWhtCertificate, 53602, 53603, kCmdWhtCertificate1, kCmdWhtCertificate1 + 1, kCmdWhtCertificate3},
      kRightPrint);
  // The tool lists are static because Create is given pointers to them. Their lengths are passed
  // along, while the menu table below has no length and ends with a row of zeros.
  static const int kEntryTools[] = {kCmdAdd,        kCmdEdit,         kCmdCancelDocument,
                                    kCmdDelete,     kToolSeparator,   kCmdCancel,
                                    kCmdSave,       kToolSeparator,   kCmdFirst,
                                    kCmdPrevious,   kCmdNext,         kCmdLast,
                                    kCmdFindKey,    kToolSeparator,   kCmdPrint,
                                    kToolSeparator, kCmdVoucherRemark,
                                    kCmdVoucherShowNames, kCmdVoucherReference, kCmdVoucherChangeToPost,
                                    kToolSeparator, kCmdVoucherApprove, kCmdVoucherCancelApproval,
                                    kCmdVoucherRangeApprove, kToolSeparator, kCmdVoucherWhtCertificate};
  static const int kBatchTools[] = {kCmdAdd,        kCmdEdit,         kCmdCancelDocument,
                                    kCmdDelete,     kToolSeparator,   kCmdCancel,
                                    kCmdSave,       kToolSeparator,   kCmdFirst,
                                    kCmdPrevious,   kCmdNext,         kCmdLast,
                                    kCmdFindKey,    kToolSeparator,   kCmdPrint,
                                    kToolSeparator, kCmdVoucherRemark,
                                    kCmdVoucherShowNames, kCmdVoucherReference, kCmdVoucherPostCurrent,
                                    kCmdVoucherPostMany, kToolSeparator, kCmdVoucherApprove,
                                    kCmdVoucherCancelApproval, kCmdVoucherRangeApprove, kToolSeparator,
                                    kCmdVoucherWhtCertificate};
  static const int kPostedTools[] = {kCmdVoucherAdjustPosted, kCmdCancelDocument, kCmdDelete,
                                     kToolSeparator,          kCmdCancel,         kCmdSave,
                                     kToolSeparator,          kCmdFirst,          kCmdPrevious,
                                     kCmdNext,                kCmdLast,           kCmdFindKey,
                                     kToolSeparator,          kCmdPrint,          kToolSeparator,
                                     kCmdVoucherRemark,       kCmdVoucherShowNames, kCmdVoucherReference,
                                     kToolSeparator,          kCmdVoucherApprove, kCmdVoucherCancelApproval,
                                     kCmdVoucherRangeApprove, kToolSeparator,     kCmdVoucherWhtCertificate};
  static const ToolButtonRow kMenus[] = {
      {kCmdFindKey, 0, 0, kVoucherSearchMenu},
      {kCmdPrint, 0, 0, kVoucherPrintMenu},
      {kCmdVoucherWhtCertificate, 0, 0, kVoucherWhtCertificateMenu},
      {kCmdVoucherShowNames, kShowNamesImage, kShowNamesImage + 1, 0},
      {kCmdVoucherReference, kReferenceImage, kReferenceImage + 1, 0},
      {kCmdVoucherChangeToPost, kChangeToPostImage, kChangeToPostImage + 1, 0},
      {kCmdVoucherPostCurrent, kPostCurrentImage, kPostCurrentImage + 1, 0},
      {kCmdVoucherPostMany, kPostManyImage, kPostManyImage + 1, 0},
      {kCmdVoucherAdjustPosted, kAdjustPostedImage, kAdjustPostedImage + 1, 0},
      {0, 0, 0, 0},
  };
  RegisterVoucherButtonImages();
  if (command == kCmdJournalBatchEntry)
    Create(form_, kBatchTools, static_cast<int>(std::size(kBatchTools)), kMenus);
  else if (command == kCmdJournalPostedVouchers)
    Create(form_, kPostedTools, static_cast<int>(std::size(kPostedTools)), kMenus);
  else
    Create(form_, kEntryTools, static_cast<int>(std::size(kEntryTools)), kMenus);
  form_->InitialUpdate();
}

// The form gets each command first, and only what it does not know goes on to the general frame.
bool CGLEntFrameBase::OnFrameCommand(int command) {
  if (form_->OnCommand(command)) return true;
  return CModuleFrame::OnFrameCommand(command);
}

// Ties each of the three menu commands to its frame. The factories make a new frame at every call,
// so no state is shared through them.
void RegisterJournalEntryWindows() {
  RegisterFrameFactory(kCmdJournalEntries, [] { return new CGLEntFrame; });
  RegisterFrameFactory(kCmdJournalBatchEntry, [] { return new CGLBatFrame; });
  RegisterFrameFactory(kCmdJournalPostedVouchers, [] { return new CGLPostFrame; });
}
