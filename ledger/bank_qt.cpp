// The bank-transaction forms and the bank account file.
#include "ledger/bank_qt.h"

#include <QApplication>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/numbertext.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "data/recordlock.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/smalldlg_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/bank.h"
#include "ledger/bankrecord.h"
#include "ledger/journal.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "report/scopedefaults.h"
#include "ledger/taxreports.h"
#include "shell/launcher.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"

namespace {

constexpr int kCmdRemark = 53518;
constexpr int kCmdChangeCodeMenu = 53551;
constexpr int kLayoutAddBank = 3024;
constexpr int kLayoutEditBank = 3025;

// What each menu command opens: screen, document type, remark kind.
struct Kind {
  // KindOf searches the table by this number, and the frame, the form's constructor and its print
  // routines all start from it.
  int command;
  const char* screen;
  // Goes into BKTRNTYP of a new record and names the ISRUN series. It also serves as the number
  // prefix when the series settings hold none.
  const char* docType;
  const char* remark;
  int layout;
  // The print commands (the first three are forms 1 to 3) and the base name
  // of the print forms; the Print button's menu is the layout's number.
  int firstPrint;
  // Inclusive: PrintBankForm and IsPrintCommand both accept firstPrint to lastPrint, so the ranges
  // of two rows must not overlap.
  int lastPrint;
  const char* printName;
};
// The first row doubles as KindOf's answer for a command that is not listed, so its place matters.
constexpr Kind kKinds[] = {
    {kCmdCashDeposit, "BKTRN0", "BD", "41", 3003, 43118, 43126, "BKTRN0"},
    {kCmdCashWithdraw, "BKTRN1", "BW", "42", 3004, 43127, 43135, "BKTRN1"},
    {kCmdBankTransfer, "BKTRN2", "BT", "43", 3005, 43136, 43144, "BKTRN2"},
    {kCmdBankIncome, "BKTRN3", "BU", "44", 3006, 43145, 43153, "BKTRN3"},
    {kCmdBankCharges, "BKTRN4", "BV", "45", 3007, 43154, 43162, "BKTRN4"},
    {kCmdWithdrawByCheque, "BKTRN6", "QP", "48", 3008, 43163, 43170, "BKPCHQ"},
};
// Answers a reference into the constant table, so callers may keep it for as long as they like.
const Kind& KindOf(int command) {
  for (const Kind& k : kKinds)
    if (k.command == command) return k;
  return kKinds[0];
}

// Null when the callback comes from another kind of form; each check that uses this tests for it
// before touching the form.
CBktrnForm* BankFormOf(CallbackCall& call) { return dynamic_cast<CBktrnForm*>(call.form); }

// Only the cheques the withdraw-by-cheque form wrote are its own.
int WithdrawChequesOnly(void* data) {
  DATA4* d = static_cast<DATA4*>(data);
  return FieldBytes(d4field(d, "BNKCOD")) == "--" ? x4keep : x4skipRecord;
}

// The document number of the form's type: the shared number check.
int CheckDocNumber(CallbackCall& call) {
  // 0 refuses the field, also when the callback has no bank form behind it. The prefix comes from
  // the form, since one class serves several document types.
  CBktrnForm* form = BankFormOf(call);
  return form != nullptr ? CheckBankDocNumber(call, form->Prefix()) : 0;
}

// The fee of a transfer: the net amount follows.
int CheckCharge(CallbackCall& call) {
  CBktrnForm* form = BankFormOf(call);
  if (form == nullptr || call.text == nullptr) return 1;
  DATA4* d = form->currentTable;
  // A blank or unreadable fee counts as 0. With AMOUNT 1000 and a typed fee of 15, NETAMT becomes
  // 1015. The typed text is used, not the table's field.
  const double fee = std::atof(call.text->c_str());
  f4assignDouble(d4field(d, "NETAMT"), fee + f4double(d4field(d, "AMOUNT")));
  // NETAMT was changed behind the screen's back, so the form is asked to draw its fields again.
  form->RequestRedisplay();
  return 1;
}

// The account transferred to: on file and not the account it comes from.
int CheckTargetAccount(CallbackCall& call) {
  CBktrnForm* form = BankFormOf(call);
  if (form == nullptr || call.text == nullptr || !form->IsTransfer()) return 1;
  std::string code = *call.text;
  // Cut or padded to the two characters of the key: "5" is sought as "5 ". The same padding makes
  // the comparison with BNKACC below exact.
  code.resize(2, ' ');
  DATA4* bkmas = form->formDb.BKMAS_data;
  bool known = false;
  if (bkmas != nullptr) {
    // BKMAS is also the related table of the form's BNKACC field, so its record and order are
    // noted before the search and put back after it. Otherwise the form would be left on the
    // target account instead of the source.
    const long rec = d4recNo(bkmas);
    TAG4* old = d4tagSelected(bkmas);
    d4tagSelect(bkmas, d4tag(bkmas, "BKMAS1"));
    known = d4seekN(bkmas, code.data(), 2) == 0 && !d4eof(bkmas);
    d4tagSelect(bkmas, old);
    if (rec > 0) d4go(bkmas, rec);
  }
  // Both refusals share one message: a code not on file, and a transfer from an account to itself.
  if (!known || code == FieldBytes(d4field(form->currentTable, "BNKACC"))) {
    ShowErrorBox(kMsgTransferTargetInvalid);
    return 0;
  }
  return 1;
}

// A new bank code: not blank and not on file (message 4).
int CheckNewBankCode(CallbackCall& call) {
  if (call.form == nullptr || call.text == nullptr || call.form->db == nullptr) return 0;
  std::string code = *call.text;
  code.resize(2, ' ');
  if (code == "  ") return 0;
  DATA4* bkmas = UseBKMAS(*call.form->db);
  if (bkmas == nullptr) return 0;
  TAG4* tag = d4tag(bkmas, "BKMAS1");
  // Seeks in the index alone. A seek on the table would read a record over the BKMAS buffer, which
  // holds the account being typed. An answer of 0 means the exact code was found, hence a
  // duplicate.
  if (tfile4seek(tag, code.data(), 2) == 0) {
    ShowErrorBox(kMsgBankCodeExists, code.c_str());
    return 0;
  }
  return 1;
}

// With the ledger link off any account number passes. Otherwise the work goes to the shared check
// of the same name that the callback tables here give to this function.
int LedgerAccount(CallbackCall& call) {
  if (!Company().ledgerLink) return 1;
  ScreenCallback check = ResolveCallback(nullptr, "vgl_accnum");
  return check != nullptr ? check(call) : 1;
}

// Adapts CheckClearingDate to the callback form: 1 accepts, 0 refuses, and missing text is
// refused.
int ClearingDate(CallbackCall& call) { return call.text != nullptr ? CheckClearingDate(call.text->c_str()) : 0; }

// The sub-screen of a bank account, on the BKMAS buffer.
int RunBankSubScreen(CallbackCall& call, bool adding) {
  // The sub-screen edits the BKMAS buffer of the calling form's own table set. Answers 0 once the
  // account is stored, -1 when there is no form, table or record, when the user leaves the screen,
  // or when the save fails.
  auto* form = dynamic_cast<CDataForm*>(call.form);
  if (form == nullptr) return -1;
  DATA4* bkmas = UseBKMAS(form->formDb);
  if (bkmas == nullptr) return -1;
  // Noted before the buffer is blanked: it is the way back after a cancelled add and the record an
  // edit is written to.
  const long rec = d4recNo(bkmas);
  // An edit needs a current account; an add may start from an empty table.
  if (!adding && (rec < 1 || d4eof(bkmas))) return -1;
  if (adding) d4blank(bkmas);
  static const CallbackEntry kAddCallbacks[] = {
      {"v_bnkacc_x", &CheckNewBankCode}, {"vgl_accnum", &LedgerAccount}, {nullptr, nullptr}};
  const int answer = RunSubScreen(*form, "BKMASADD.SCN", adding ? kLayoutAddBank : kLayoutEditBank, nullptr,
                                  adding ? 1 : 0, kAddCallbacks, nullptr, 0);
  if (answer != 1) {
    if (rec > 0) d4go(bkmas, rec);
    return -1;
  }
  WriteScope save;
  // An add appends the buffer as a new record, while an edit writes back to the noted one. A
  // failed write marks the scope, so Commit answers other than 0 and the caller gets -1.
  if (adding ? save.Append(bkmas) != 0 : save.Write(bkmas, rec) != 0) save.Fail();
  return save.Commit() == 0 ? 0 : -1;
}

}  // namespace

// Shared document-number check, for any data form and not just the bank ones. Answers what
// ValidateDocNumber answers, with 0 for a callback that has no form or text.
int CheckBankDocNumber(CallbackCall& call, const std::string& prefix) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  if (form == nullptr || call.text == nullptr) return 0;
  char number[13] = {};
  std::string text = *call.text;
  // Brings the text to exactly 12 characters, blanks behind, so the copy below cannot read past
  // its end. The 13th byte of the array stays zero and ends the string.
  text.resize(12, ' ');
  std::memcpy(number, text.data(), 12);
  const DocNumberField field{"BKTRN3, 1", form->GetMode(), form->currentTable};
  const int ok = ValidateDocNumber(number, field, prefix.c_str());
  // ValidateDocNumber works on the local array, so the screen's text changes only when the number
  // is accepted.
  if (ok == 1) *call.text = std::string(number, 12);
  return ok;
}

// Entries the screens call by name; adding blanks the BKMAS buffer first, editing takes the record
// BKMAS stands on.
int bkmas_Add(CallbackCall& call) { return RunBankSubScreen(call, true); }
int bkmas_Edit(CallbackCall& call) { return RunBankSubScreen(call, false); }

// Names by which the transaction screens find their checks and commands. The pair of nulls ends
// the table and must stay last.
const CallbackEntry CBktrnForm::kCallbacks[] = {
    {"vx_docnum", &CheckDocNumber},
    {"vbktrn_charge", &CheckCharge},
    {"vbktrn_bnkcod1", &CheckTargetAccount},
    {"vgl_accnum", &LedgerAccount},
    {"v_bnkacc_x", &CheckNewBankCode},
    {"v_pasdat", &ClearingDate},
    {"bkmas_Add", &bkmas_Add},
    {"bkmas_Edit", &bkmas_Edit},
    {nullptr, nullptr},
};

// One class serves all the transaction windows: the command picks the row that gives document type
// and screen. The prefix is not known until InitialUpdate has read the series settings.
CBktrnForm::CBktrnForm(int command, QWidget* parent) : CDataForm(parent), command_(command) {
  const Kind& kind = KindOf(command);
  docType_ = kind.docType;
  screen_ = kind.screen;
}

const char* CBktrnForm::RemarkKind() const { return KindOf(command_).remark; }

// Makes this form's series the current ISRUN record, which the posting and saving routines read.
// ISRUN is shared within the table set, so each operation seeks again rather than trusting where
// it stands.
bool CBktrnForm::SeekSeries() { return SeekRunningNumber(&formDb, prefix_.c_str(), docType_.c_str()) == 0; }

// Opens the tables, reads the series, fixes order and bounds, then loads the screen. Any failure
// asks for the window to be closed and answers false.
bool CBktrnForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseARTRN, &UseARTRNRM, &UseISFLD, &UseARMAS, &UseGLJNL, &UseGLACC, &UseISTAB,
                                  &UseISRUN, &UseBKMAS, &UseBKTRN})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  LoadRunningNumberSettings(docType_.c_str(), &formDb, &settings_);
  // The series' own two-character prefix wins; with none set the document type is used, so "BD"
  // numbers cash deposits.
  prefix_ = settings_.prefix[0] != '\0' ? std::string(settings_.prefix, 2) : docType_;
  SetTitleText(docType_, settings_.description);
  currentTable = formDb.BKTRN_data;
  DATA4* bkmas = formDb.BKMAS_data;
  AddDbfRelation(currentTable, "BNKACC", bkmas, d4tag(bkmas, "BKMAS1"));
  // Order and bounds belong together: a transfer's bounds start with "BT" before the prefix, those
  // of the other kinds with the prefix alone. Changing one without the other would show the wrong
  // records.
  d4tagSelect(currentTable, d4tag(currentTable, IsTransfer() ? "BKTRN6" : "BKTRN3"));
  const std::string low = IsTransfer() ? "BT" + prefix_ : prefix_;
  // The high byte sorts after ordinary letters and digits, so the range takes in every such number
  // that starts with low. With prefix "BD" it runs from "BD" to "BD" followed by 0xF9.
  const std::string high = low + "\xF9";
  if (docType_ == "QP") SetDbfFilter(currentTable, &WithdrawChequesOnly, currentTable);
  SetTemplateName(std::to_string(KindOf(command_).layout));
  if (LoadScreen(screen_, kCallbacks, low.c_str(), high.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(currentTable, "CHQNUM"));
  return true;
}

int CBktrnForm::BeforeAdd() {
  DATA4* d = currentTable;
  // Blanking comes first because it would wipe the defaults set below. The relation is then
  // refreshed so that the previous record's bank account does not stay linked to the new one.
  d4blank(d);
  RefreshDbfRelation(d);
  f4assign(d4field(d, "BKTRNTYP"), docType_.c_str());
  f4assign(d4field(d, "DEPCOD"), settings_.department);
  // A placeholder behind the prefix. The real number is taken at saving, so an abandoned add uses
  // none up.
  f4assign(d4field(d, "CHQNUM"), (prefix_ + kNewDocNumber).c_str());
  f4assign(d4field(d, "CHQDAT"), WorkingDate());
  f4assign(d4field(d, "TRNDAT"), WorkingDate());
  if (IsTransfer()) f4assign(d4field(d, "CHQSTAT"), "00");
  return 1;
}

// Refuses before the user types anything: transfers, which are stored as a pair, then dates the
// period check turns down, then vouchers that are not free. 1 lets the edit begin.
int CBktrnForm::BeforeEdit() {
  if (IsTransfer()) {
    ShowErrorBox(kMsgTransferNotEditable);
    return 0;
  }
  if (v_datprd(FieldBytes(d4field(currentTable, "TRNDAT")).c_str()) != 1) return 0;
  if (Company().ledgerLink && AuditMode()) {
    // The journal is released before the answer is looked at, so neither outcome leaves it locked
    // while the user types. Of the answers, -3 alone stops the edit.
    const int rc = CheckVoucherFree(&formDb, FieldBytes(d4field(currentTable, "CHQNUM")).c_str());
    UnlockJournal(&formDb);
    if (rc == -3) return 0;
  }
  return 1;
}

// The series must be current first, since the new number and the voucher both depend on it. A
// refusal leaves the buffer as typed, so the user can correct it and save again.
int CBktrnForm::OnAdd() {
  if (!SeekSeries()) return kOpRefused;
  return AddBankTransaction(&formDb, SessionLanguage() == 'E') == 1 ? kOpDone : kOpRefused;
}

int CBktrnForm::OnEdit() {
  if (!SeekSeries()) return kOpRefused;
  // Both a refusal (0) and a failure (-1) reach the form as kOpRefused.
  return EditBankTransaction(&formDb) == 1 ? kOpDone : kOpRefused;
}

// Needs the series as well, because the voucher goes with the transaction. Deleting a transfer
// removes both of its records.
int CBktrnForm::OnDelete() {
  if (!SeekSeries()) return kOpRefused;
  return DeleteBankTransaction(&formDb) == 1 ? kOpDone : kOpRefused;
}

void CBktrnForm::OpenJournalEntry() {
  // Works while browsing a record, and only for a series that posts to the ledger. SeekSeries
  // stands last so that ISRUN is not moved for nothing.
  if (GetMode() != 0 || IsNoRecord() || settings_.postsToLedger == 0 || !SeekSeries()) return;
  const std::string book = FieldBytes(d4field(formDb.ISRUN_data, "JNLTYP")).substr(0, 2);
  // The voucher is prepared before the command that opens the journal window. Its book is the
  // first two characters of JNLTYP in the series just found.
  PrepareVoucherView(&formDb, book.c_str(), FieldBytes(d4field(currentTable, "CHQNUM")).c_str());
  if (CMainFrame* main = CMainFrame::Instance()) main->OnCommand(kCmdJournalEntryView);
}

// Posts the shown transaction again in mode 1 and stores the buffer, since posting sets the
// direction in it. Posting and record share one save, so they are stored or put back together.
void CBktrnForm::Repost() {
  if (GetMode() != 0 || IsNoRecord() || !AllowWritingCommand(kCmdRepostAccount)) return;
  // Another user may have changed the record since it was shown, so the period check and the
  // posting work on the stored values.
  RereadRecord();
  if (v_datprd(FieldBytes(d4field(currentTable, "TRNDAT")).c_str()) != 1) return;
  if (!Company().ledgerLink) {
    ShowErrorBox(2162);
    return;
  }
  if (!SeekSeries()) return;
  // Noted before posting, so the write goes to this record whatever the posting does to the
  // position in BKTRN.
  const long rec = d4recNo(currentTable);
  LedgerSave save(&formDb);
  if (PostBankTransaction(&formDb, 1) != 1) save.Fail();
  if (!save.failed()) save.scope().Write(currentTable, rec);
  // Logged after a successful commit only. The record is reread either way, so the screen shows
  // what is stored.
  if (save.Commit() == 0) LogWritingCommand(kCmdRepostAccount);
  RereadRecord();
  ShowRecord();
}

namespace {

// The document being printed: only its own record prints (a transfer's
// target shares its number).
std::string g_printKind, g_printNumber;
int KeepPrintedDocument(void* owner) {
  auto* form = static_cast<CDataForm*>(owner);
  if (form == nullptr || form->currentTable == nullptr) return x4keep;
  DATA4* d = form->currentTable;
  return FieldBytes(d4field(d, "BKTRNTYP")) == g_printKind && FieldBytes(d4field(d, "CHQNUM")) == g_printNumber
             ? x4keep
             : x4skipRecord;
}

}  // namespace

// Turns a print command into one of the forms first to last and prints the current document.
// Answers 0 when nothing can be printed, else what PrintDocumentForm answers. chequeForm switches
// on the status check for cheque forms.
int PrintBankForm(CDataForm& form, int command, int first, int last, const char* name, int formCount,
                  int* formNumber, bool chequeForm) {
  if (form.GetMode() != 0 || form.IsNoRecord()) return 0;
  // The general commands are mapped onto the window's own range. With first 43118, kCmdPrint gives
  // 43118 and kCmdPrintFirst + 1 gives 43119; a number outside first to last is then turned away.
  if (command == kCmdPrint) command = first;
  if (command >= kCmdPrintFirst && command < kCmdPrintFirst + formCount) command = first + (command - kCmdPrintFirst);
  if (command < first || command > last) return 0;
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  const size_t open = spec.find('(');
  // The form's description stands in parentheses in the command's text; a command without them
  // prints nothing.
  if (open == std::string::npos) return 0;
  const size_t kindAt = spec.find_first_not_of(' ', open + 1);
  // The first character after the parenthesis that is not a blank, or a blank when none follows;
  // the cheque check below depends on it.
  const char kind = kindAt != std::string::npos ? spec[kindAt] : ' ';
  form.RereadRecord();
  // A cheque no longer in hand is not printed on a cheque form again.
  if (chequeForm && (kind == 'X' || kind == 'P') && FieldBytes(d4field(form.currentTable, "CHQSTAT"))[0] != '0') {
    ShowErrorBox(kMsgChequeNotPrintable);
    return 0;
  }
  // Taken after the reread and before the run, because the filter compares every record with these
  // two values while the report moves through the table.
  g_printKind = FieldBytes(d4field(form.currentTable, "BKTRNTYP"));
  g_printNumber = FieldBytes(d4field(form.currentTable, "CHQNUM"));
  // The target of a transfer prints as its source.
  if (g_printKind == "Bx") g_printKind = "BT";
  auto* report =
      new CRwtReport(form.db, reinterpret_cast<const unsigned char*>(form.rights.data()), &form, nullptr);
  report->SetRecordFilter(&KeepPrintedDocument);
  // Printing moves through the same BKTRN handle the form shows, so the record is noted here, gone
  // back to afterwards and drawn again.
  const long rec = d4recNo(form.currentTable);
  const int rc =
      PrintDocumentForm(form, name, formCount, formNumber, report, spec.c_str(), nullptr, -1, 1, nullptr, nullptr);
  if (rec > 0 && rec <= d4recCount(form.currentTable)) d4go(form.currentTable, rec);
  form.RereadRecord();
  form.ShowRecord();
  return rc;
}

void CBktrnForm::Print(int command) {
  const Kind& kind = KindOf(command_);
  // Passes false, so the cheque status is not tested here, not even for a withdrawal by cheque.
  PrintBankForm(*this, command, kind.firstPrint, kind.lastPrint, kind.printName, 3, &printForm_, false);
}

// Must accept the same numbers as PrintBankForm: the Print button, the three general form commands
// and the row's own range. A number left out here would go on to the frame's other commands.
bool CBktrnForm::IsPrintCommand(int command) const {
  const Kind& kind = KindOf(command_);
  return command == kCmdPrint || (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2) ||
         (command >= kind.firstPrint && command <= kind.lastPrint);
}

CBktrnFrame::CBktrnFrame(int command, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CBktrnForm(command);
  form_->SetWritingCommands({kCmdRepostAccount});
  form_->SetSelfCheckedCommands({kCmdRemark});
  static const int kTools[] = {kCmdAdd,      kCmdEdit, kCmdDelete,    kToolSeparator, kCmdCancel,
                               kCmdSave,     kToolSeparator, kCmdFirst, kCmdPrevious,   kCmdNext,
                               kCmdLast,     kCmdFindKey,    kToolSeparator, kCmdPrint, kToolSeparator,
                               kCmdRemark, kToolSeparator,
                               kCmdRepostAccount, kToolSeparator, kCmdOpenJournalEntry};
  // Built for each window, because the Print button's menu is the layout number of this command's
  // row. The row of zeros ends the list.
  const ToolButtonRow menus[] = {{kCmdPrint, 0, 0, KindOf(command).layout}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), menus);
  form_->InitialUpdate();
}

bool CBktrnFrame::OnFrameCommand(int command) {
  // Print commands form ranges that differ from window to window, so they are tested before the
  // switch over fixed numbers.
  if (form_->IsPrintCommand(command)) {
    form_->Print(command);
    return true;
  }
  switch (command) {
    case kCmdRepostAccount:
      form_->Repost();
      return true;
    case kCmdRemark:
      if (form_->GetMode() == 0 && !form_->IsNoRecord())
        EditDocRemarks(*form_, FieldBytes(d4field(form_->currentTable, "CHQNUM")), form_->RemarkKind(), "");
      return true;
    case kCmdOpenJournalEntry:
      form_->OpenJournalEntry();
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}

// Used by the account screen and again by the statement's sub-screen in PrintStatement.
const CallbackEntry CBKMasForm::kCallbacks[] = {
    {"vgl_accnum", &LedgerAccount},
    {"v_bnkacc_x", &CheckNewBankCode},
    {nullptr, nullptr},
};

CBKMasForm::CBKMasForm(QWidget* parent) : CDataForm(parent) {}

bool CBKMasForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseGLJNL, &UseISFLD, &UseISRUN, &UseBKTRN, &UseGLACC, &UseBKMAS, &UseARTRNRM,
                                  &UseISTAB})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  currentTable = formDb.BKMAS_data;
  // Links ACCNUM to the chart of accounts, so the ledger account's record follows the bank account
  // shown.
  AddDbfRelation(currentTable, "ACCNUM", formDb.GLACC_data, d4tag(formDb.GLACC_data, "GLACC1"));
  d4tagSelect(currentTable, d4tag(currentTable, "BKMAS1"));
  SetTemplateName("3001");
  if (LoadScreen("BKMAS.SCN", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(currentTable, "BNKACC"));
  GoFirst();
  return true;
}

// Lets the user mark movements of the current account in a list and hands their record numbers to
// DeleteBankMovements. Nothing marked, a cancelled list or a missing lookup leaves the tables
// untouched.
void CBKMasForm::DeleteMovements(int command) {
  if (GetMode() != 0 || IsNoRecord()) return;
  constexpr int kEntry = 4;  // the record number
  constexpr int kMaxMarks = 999;
  DATA4* bktrn = formDb.BKTRN_data;
  // The list runs on BKTRN5; the previous order is put back before anything is deleted.
  TAG4* previous = d4tagSelected(bktrn);
  d4tagSelect(bktrn, d4tag(bktrn, "BKTRN5"));
  FieldDesc desc;
  desc.name = "BNKNAM";
  desc.width = 12;
  std::vector<long> marked;
  if (LookupDesc* lookup = LoadLookup("BKTRNDEL", desc, 1)) {
    // The account's own movements: its code is the key's beginning.
    if (lookup->keys != nullptr && lookup->keys->count > 0)
      lookup->keys->keys[0].prefix = FieldBytes(d4field(currentTable, "BNKACC"));
    // One slot for each possible mark: 4 bytes times 999, or 3996 bytes, zeroed at the start.
    std::vector<char> items(static_cast<size_t>(kEntry) * kMaxMarks, 0);
    CMultiSelectDlg list(nullptr);
    list.Setup(lookup, nullptr, items.data(), kEntry, kMaxMarks, 0);
    if (list.exec() == 1)
      for (int i = 0; i < list.ItemCount(); ++i) marked.push_back(list.ItemRecord(i));
    DeleteLookupHolder(desc);
  }
  d4tagSelect(bktrn, previous);
  if (!marked.empty()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int deleted = DeleteBankMovements(&formDb, marked);
    QApplication::restoreOverrideCursor();
    // Some marked movements may be refused while others go, so any positive number is logged. 0
    // and -1 mean nothing was deleted.
    if (deleted > 0) LogWritingCommand(command);
  }
  RereadRecord();
  ShowRecord();
}

namespace {

// The account statement being printed: its scope, its balance brought
// forward and its movements with the balance after each, made once before
// the run so that the report's lines only look them up.
struct StatementRun {
  std::string from, to;
  // 'N' leaves out cheques still on hand and open deposit slips; 'Y' keeps them.
  char pending = 'Y';
  double forward = 0;
  double in = 0, out = 0;
  // Keyed by BKTRN record number, with the movement and the balance after it.
  std::map<long, std::pair<StatementLine, double>> lines;
};
// Held at file level because the filter receives just the table and the callbacks just the report
// and an argument.
StatementRun g_statement;

int KeepStatementMovement(void* data) {
  // Applies the same rule as CollectStatement with the same scope. If the two differed, the report
  // would print movements that have no amounts or balance in g_statement.
  DATA4* d = static_cast<DATA4*>(data);
  return StatementKeepsMovement(FieldBytes(d4field(d, "BKTRNTYP")).c_str(), FieldBytes(d4field(d, "CHQSTAT")).c_str(),
                                FieldBytes(d4field(d, "REFDOC")).c_str(), FieldBytes(d4field(d, "TRNDAT")).c_str(),
                                g_statement.from.c_str(), g_statement.to.c_str(), g_statement.pending)
             ? x4keep
             : x4skipRecord;
}

const char* Amount(double value) {
  // One shared buffer: the text is good until the next call, so a caller must not hold two results
  // at once. Zero comes back as an empty string and prints as blank.
  static char text[48];
  if (value == 0) return "";
  FormatGroupedNumber(text, value, 16, 2);
  return text;
}

DATA4* StatementMovement(CRwtReport* report) {
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  return db != nullptr ? db->BKTRN_data : nullptr;
}

// p_mnecod: the movement's three-letter mnemonic.
const void* MnemonicOfMovement(CRwtReport* report, const char*) {
  // Static, so the pointer handed to the report stays valid after the return.
  static std::string out;
  DATA4* d = StatementMovement(report);
  CQVData* db = report->TableSet();
  out.clear();
  if (d == nullptr) return out.c_str();
  const std::string kind = FieldBytes(d4field(d, "BKTRNTYP"));
  std::string description;
  // The series is found by the movement's kind alone. Without one the description stays empty and
  // MovementMnemonic goes by the kind.
  if (db->ISRUN_data != nullptr && SeekRunningNumber(db, kind.c_str(), nullptr) == 0)
    description = FieldBytes(d4field(db->ISRUN_data, "POSDES"));
  out = MovementMnemonic(kind.c_str(), description.c_str());
  return out.c_str();
}

// c_bkstm(IN | OUT | BAL | FWD | TIN | TOUT | END): the movement's money in
// or out and the balance after it; the balance brought forward, the totals
// and the ending balance.
const void* StatementValue(CRwtReport* report, const char* argument) {
  const std::string what = argument != nullptr ? Trimmed(argument) : std::string();
  // The totals come first because they need no current movement, so they also print on a statement
  // without lines. Forward 1000, in 500 and out 200 give an END of 1300.
  if (what == "FWD") return Amount(g_statement.forward);
  if (what == "TIN") return Amount(g_statement.in);
  if (what == "TOUT") return Amount(g_statement.out);
  if (what == "END") return Amount(RoundedAmount(g_statement.forward + g_statement.in - g_statement.out));
  DATA4* d = StatementMovement(report);
  const auto it = d != nullptr ? g_statement.lines.find(d4recNo(d)) : g_statement.lines.end();
  // A record that was not collected prints blank rather than a wrong amount.
  if (it == g_statement.lines.end()) return "";
  if (what == "IN") return Amount(it->second.first.in);
  if (what == "OUT") return Amount(it->second.first.out);
  if (what == "BAL") return Amount(it->second.second);
  return "";
}

const RwtCallback kStatementCallbacks[] = {
    {"p_mnecod", &MnemonicOfMovement},
    {"c_bkstm", &StatementValue},
    {nullptr, nullptr},
};

// Asks which of count forms to print; 0 when the user cancels.
int ChooseStatementForm(int count) {
  CSelectFormDlg dlg(count, CMainFrame::Instance());
  return dlg.exec() == 1 ? dlg.chosen : 0;
}

}  // namespace

// Asks for the scope, works out the lines and balances in memory, runs the report over BKTRN, then
// stores the opening balance and date on the account.
void CBKMasForm::PrintStatement(int command) {
  if (GetMode() != 0 || IsNoRecord()) return;
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  const size_t open = spec.find('('), close = spec.rfind(')');
  if (open == std::string::npos) return;
  // The template's name is the text between the first '(' and the last ')': "x(ABC)" gives "ABC".
  // Without a closing parenthesis it runs to the end.
  const std::string name =
      Trimmed(spec.substr(open + 1, (close == std::string::npos ? spec.size() : close) - open - 1));
  RereadRecord();
  DATA4* account = currentTable;
  const long rec = d4recNo(account);
  ISFLD_FLD* pm = GetFldISFLD(formDb);
  SetArScopeDefaults(&formDb);
  // Filling the scope's first and last codes walks the shared BKMAS handle
  // to the last account; the statement is for this one.
  d4go(account, rec);
  // A blank answer means the scope has not been filled yet: it gets the working date and 'Y'.
  // Otherwise the earlier end date and choice are offered again.
  if (FieldBytes(pm->ppendchq) == " ") {
    f4assign(pm->date2, WorkingDate());
    f4assign(pm->ppendchq, "Y");
  }
  f4assign(pm->date1, FieldBytes(d4field(account, "BALDAT")).c_str());
  // The balance brought forward is asked beside the dates; the account
  // record itself is not edited by the sub-screen.
  f4assignDouble(pm->amt4, f4double(d4field(account, "BALFWD")));
  const std::string bank = FieldBytes(d4field(account, "BNKACC"));
  if (RunSubScreen(*this, "BKMASPRN.G", ActiveResources().FindDialog(kLayoutStatement) != nullptr ? kLayoutStatement : 0,
                   nullptr, 0, kCallbacks, nullptr, 0) != 1) {
    // Clears the buffer's changed mark first, so that going back to the record does not write it
    // out.
    d4changed(account, 0);
    d4go(account, rec);
    ShowRecord();
    return;
  }
  d4go(account, rec);
  const double forward = f4double(pm->amt4);
  g_statement = StatementRun{};
  g_statement.from = FieldBytes(pm->date1);
  g_statement.to = FieldBytes(pm->date2);
  // Anything but 'N' counts as 'Y', so a blank or odd answer keeps the pending cheques.
  g_statement.pending = FieldBytes(pm->ppendchq)[0] == 'N' ? 'N' : 'Y';
  g_statement.forward = forward;
  // Runs in the date order CollectStatement gives. From 1000, 500 in makes 1500 and then 200 out
  // makes 1300; each balance is rounded so that fractions do not build up.
  double balance = forward;
  for (const StatementLine& line :
       CollectStatement(&formDb, bank.c_str(), g_statement.from.c_str(), g_statement.to.c_str(), g_statement.pending)) {
    balance = RoundedAmount(balance + line.in - line.out);
    g_statement.in += line.in;
    g_statement.out += line.out;
    g_statement.lines[line.record] = {line, balance};
  }
  const std::string path = ResolveRegisterTemplate(name, &ChooseStatementForm);
  // Without a template only the printing is skipped; the account is still updated below.
  if (!path.empty()) {
    auto* report =
        new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, kStatementCallbacks);
    DATA4* bktrn = formDb.BKTRN_data;
    TAG4* previous = d4tagSelected(bktrn);
    if (report->LoadTemplate(path.c_str(), ReportPathVariables()) == 0) {
      // Limits the run to this account. The filter knows dates and statuses but not the account.
      report->SetRange(0, 0, 0, bank.c_str(), bank.c_str(), 0);
      const int first = f4int(pm->page1);
      const int last = f4int(pm->page2);
      // Blank or zero pages mean all of them: 1 to 9999.
      report->SetPageRange(first > 0 ? first : 1, last > 0 ? last : 9999);
      if (f4int(pm->line) > 0) report->SetPageLines(f4int(pm->line));
      // The filter is on for the run alone. Left in place, it would hide movements from the other
      // routines that use this BKTRN handle.
      SetDbfFilter(bktrn, &KeepStatementMovement, bktrn);
      report->Run();
      ClearDbfFilter(bktrn);
    }
    delete report;
    d4tagSelect(bktrn, previous);
  }
  g_statement.lines.clear();
  // The balance and date the next statement starts from.
  WriteScope save;
  // The record is read again once it is locked, so a change another user stored just before is
  // kept when the whole record is written back. A failure on the way fails the save.
  if (d4go(account, rec) != 0 || LockRecord(account, 0) != 0 || d4go(account, rec) != 0) {
    save.Fail();
  } else {
    f4assignDouble(d4field(account, "BALFWD"), forward);
    f4assign(d4field(account, "BALDAT"), FieldBytes(pm->date1).c_str());
    save.Write(account, rec);
  }
  save.Commit();
  // Released after the commit, so nobody else can take the record between the change and its
  // storing.
  d4unlock(account);
  RereadRecord();
  ShowRecord();
}

void CBKMasForm::Print(int command) {
  // Every print of the window, statements too, needs the print right.
  if (CheckPrintRight() == 0) return;
  // General commands become statement commands: kCmdPrint the first, kCmdPrintFirst + 2 the third.
  // The statements then go to PrintStatement, and what is left of the range prints as an ordinary
  // form of the account file.
  if (command == kCmdPrint) command = kCmdStatementFirst;
  if (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2) command = kCmdStatementFirst + (command - kCmdPrintFirst);
  if (command == kCmdStatementFirst || command == kCmdStatementFirst + 1 || command == kCmdStatementFirst + 2 ||
      command == kCmdStatementFirst + 4) {
    PrintStatement(command);
    return;
  }
  if (command < kCmdStatementFirst || command > kCmdStatementLast || GetMode() != 0) return;
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  if (spec.find('(') == std::string::npos) return;
  auto* report = new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this,
                                kStatementCallbacks);
  PrintDocumentForm(*this, "BKMAS", 3, &printForm_, report, spec.c_str(), this, kCmdStatementFirst + 4);
  RereadRecord();
  ShowRecord();
}

CBKMasFrame::CBKMasFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CBKMasForm;
  // These two commands remove records, so they are registered with the delete right, unlike the
  // remark command.
  form_->SetWritingCommands({kCmdDeleteMovements, kCmdDeleteMarked}, kRightDelete);
  form_->SetWritingCommands({kCmdRemark});
  static const int kTools[] = {kCmdAdd,  kCmdEdit,     kCmdDelete,     kToolSeparator, kCmdCancel,
                               kCmdSave, kToolSeparator, kCmdFirst,    kCmdPrevious,   kCmdNext,
                               kCmdLast, kCmdFindKey,  kToolSeparator, kCmdPrint,      kToolSeparator,
                               kCmdRemark, kToolSeparator, kCmdChangeCode};
  static const ToolButtonRow kMenus[] = {{kCmdPrint, 0, 0, kStatementMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kMenus);
  form_->InitialUpdate();
}

bool CBKMasFrame::OnFrameCommand(int command) {
  if (command == kCmdPrint || (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2) ||
      (command >= kCmdStatementFirst && command <= kCmdStatementLast)) {
    form_->Print(command);
    return true;
  }
  switch (command) {
    case kCmdChangeCode:
    case kCmdChangeCodeMenu:
      // The record is reread only when the code was really changed; the display is refreshed in
      // any case.
      if (form_->GetMode() == 0 && !form_->IsNoRecord() && ChangeBankAccountCode(*form_) == 1) form_->RereadRecord();
      form_->ShowRecord();
      return true;
    case kCmdDeleteMovements:
    case kCmdDeleteMarked:
      // Both commands do the same work; the number is passed on so that the log names the one
      // used.
      form_->DeleteMovements(command);
      return true;
    case kCmdRemark:
      if (form_->GetMode() == 0 && !form_->IsNoRecord())
        EditRemarks(*form_, "BKMAS" + FieldBytes(d4field(form_->currentTable, "BNKACC")), 7);
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}

// Ties each menu command to the window it opens; each call of a factory makes a new frame. The
// transaction commands here are those of kKinds, so a new kind needs an entry in both places.
void RegisterBankWindows() {
  RegisterFrameFactory(kCmdCashDeposit, [] { return new CBktrn0Frame; });
  RegisterFrameFactory(kCmdCashWithdraw, [] { return new CBktrn1Frame; });
  RegisterFrameFactory(kCmdBankTransfer, [] { return new CBktrn2Frame; });
  RegisterFrameFactory(kCmdBankIncome, [] { return new CBktrn3Frame; });
  RegisterFrameFactory(kCmdBankCharges, [] { return new CBktrn4Frame; });
  RegisterFrameFactory(kCmdWithdrawByCheque, [] { return new CBktrn6Frame; });
  RegisterFrameFactory(kCmdBankAccounts, [] { return new CBKMasFrame; });
}
