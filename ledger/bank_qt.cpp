// The bank-transaction forms and the bank account file.
#include "ledger/bank_qt.h"

#include <QApplication>

#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/bank.h"
#include "ledger/journal.h"
#include "qvtables.h"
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
  int command;
  const char* screen;
  const char* docType;
  const char* remark;
  int layout;
};
constexpr Kind kKinds[] = {
    {kCmdCashDeposit, "BKTRN0", "BD", "41", 3003},      {kCmdCashWithdraw, "BKTRN1", "BW", "42", 3004},
    {kCmdBankTransfer, "BKTRN2", "BT", "43", 3005},     {kCmdBankIncome, "BKTRN3", "BU", "44", 3006},
    {kCmdBankCharges, "BKTRN4", "BV", "45", 3007},      {kCmdWithdrawByCheque, "BKTRN6", "QP", "48", 3008},
};
const Kind& KindOf(int command) {
  for (const Kind& k : kKinds)
    if (k.command == command) return k;
  return kKinds[0];
}

std::string Field(DATA4* d, const char* name) {
  FIELD4* f = d != nullptr ? d4field(d, name) : nullptr;
  return f != nullptr ? std::string(f4ptr(f), static_cast<size_t>(f4len(f))) : std::string();
}

CBktrnForm* BankFormOf(CallbackCall& call) { return dynamic_cast<CBktrnForm*>(call.form); }

// Only the cheques the withdraw-by-cheque form wrote are its own.
int WithdrawChequesOnly(void* data) {
  DATA4* d = static_cast<DATA4*>(data);
  return Field(d, "BNKCOD") == "--" ? x4keep : x4skipRecord;
}

// The document number of the form's type: the shared number check.
int CheckDocNumber(CallbackCall& call) {
  CBktrnForm* form = BankFormOf(call);
  return form != nullptr ? CheckBankDocNumber(call, form->Prefix()) : 0;
}

// The fee of a transfer: the net amount follows.
int CheckCharge(CallbackCall& call) {
  CBktrnForm* form = BankFormOf(call);
  if (form == nullptr || call.text == nullptr) return 1;
  DATA4* d = form->currentTable;
  const double fee = std::atof(call.text->c_str());
  f4assignDouble(d4field(d, "NETAMT"), fee + f4double(d4field(d, "AMOUNT")));
  form->RequestRedisplay();
  return 1;
}

// The account transferred to: on file and not the account it comes from.
int CheckTargetAccount(CallbackCall& call) {
  CBktrnForm* form = BankFormOf(call);
  if (form == nullptr || call.text == nullptr || !form->IsTransfer()) return 1;
  std::string code = *call.text;
  code.resize(2, ' ');
  DATA4* bkmas = form->formDb.BKMAS_data;
  bool known = false;
  if (bkmas != nullptr) {
    const long rec = d4recNo(bkmas);
    TAG4* old = d4tagSelected(bkmas);
    d4tagSelect(bkmas, d4tag(bkmas, "BKMAS1"));
    known = d4seekN(bkmas, code.data(), 2) == 0 && !d4eof(bkmas);
    d4tagSelect(bkmas, old);
    if (rec > 0) d4go(bkmas, rec);
  }
  if (!known || code == Field(form->currentTable, "BNKACC")) {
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
  if (tfile4seek(tag, code.data(), 2) == 0) {
    ShowErrorBox(kMsgBankCodeExists, code.c_str());
    return 0;
  }
  return 1;
}

int LedgerAccount(CallbackCall& call) {
  if (!Company().ledgerLink) return 1;
  ScreenCallback check = ResolveCallback(nullptr, "vgl_accnum");
  return check != nullptr ? check(call) : 1;
}

int ClearingDate(CallbackCall& call) { return call.text != nullptr ? CheckClearingDate(call.text->c_str()) : 0; }

// The sub-screen of a bank account, on the BKMAS buffer.
int RunBankSubScreen(CallbackCall& call, bool adding) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  if (form == nullptr) return -1;
  DATA4* bkmas = UseBKMAS(form->formDb);
  if (bkmas == nullptr) return -1;
  const long rec = d4recNo(bkmas);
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
  if (adding ? save.Append(bkmas) != 0 : save.Write(bkmas, rec) != 0) save.Fail();
  return save.Commit() == 0 ? 0 : -1;
}

}  // namespace

int CheckBankDocNumber(CallbackCall& call, const std::string& prefix) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  if (form == nullptr || call.text == nullptr) return 0;
  char number[13] = {};
  std::string text = *call.text;
  text.resize(12, ' ');
  std::memcpy(number, text.data(), 12);
  const DocNumberField field{"BKTRN3, 1", form->GetMode(), form->currentTable};
  const int ok = ValidateDocNumber(number, field, prefix.c_str());
  if (ok == 1) *call.text = std::string(number, 12);
  return ok;
}

int bkmas_Add(CallbackCall& call) { return RunBankSubScreen(call, true); }
int bkmas_Edit(CallbackCall& call) { return RunBankSubScreen(call, false); }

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

CBktrnForm::CBktrnForm(int command, QWidget* parent) : CDataForm(parent), command_(command) {
  const Kind& kind = KindOf(command);
  docType_ = kind.docType;
  screen_ = kind.screen;
}

const char* CBktrnForm::RemarkKind() const { return KindOf(command_).remark; }

bool CBktrnForm::SeekSeries() { return SeekRunningNumber(&formDb, prefix_.c_str(), docType_.c_str()) == 0; }

bool CBktrnForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseARTRN, &UseARTRNRM, &UseISFLD, &UseARMAS, &UseGLJNL, &UseGLACC, &UseISTAB,
                                  &UseISRUN, &UseBKMAS, &UseBKTRN})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  LoadRunningNumberSettings(docType_.c_str(), &formDb, &settings_);
  prefix_ = settings_.prefix[0] != '\0' ? std::string(settings_.prefix, 2) : docType_;
  SetTitleText(docType_, settings_.description);
  currentTable = formDb.BKTRN_data;
  DATA4* bkmas = formDb.BKMAS_data;
  AddDbfRelation(currentTable, "BNKACC", bkmas, d4tag(bkmas, "BKMAS1"));
  d4tagSelect(currentTable, d4tag(currentTable, IsTransfer() ? "BKTRN6" : "BKTRN3"));
  const std::string low = IsTransfer() ? "BT" + prefix_ : prefix_;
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
  d4blank(d);
  RefreshDbfRelation(d);
  f4assign(d4field(d, "BKTRNTYP"), docType_.c_str());
  f4assign(d4field(d, "DEPCOD"), settings_.department);
  f4assign(d4field(d, "CHQNUM"), (prefix_ + kNewDocNumber).c_str());
  f4assign(d4field(d, "CHQDAT"), WorkingDate());
  f4assign(d4field(d, "TRNDAT"), WorkingDate());
  if (IsTransfer()) f4assign(d4field(d, "CHQSTAT"), "00");
  return 1;
}

int CBktrnForm::BeforeEdit() {
  if (IsTransfer()) {
    ShowErrorBox(kMsgTransferNotEditable);
    return 0;
  }
  if (v_datprd(Field(currentTable, "TRNDAT").c_str()) != 1) return 0;
  if (Company().ledgerLink && AuditMode()) {
    const int rc = CheckVoucherFree(&formDb, Field(currentTable, "CHQNUM").c_str());
    UnlockJournal(&formDb);
    if (rc == -3) return 0;
  }
  return 1;
}

int CBktrnForm::OnAdd() {
  if (!SeekSeries()) return kOpRefused;
  return AddBankTransaction(&formDb, SessionLanguage() == 'E') == 1 ? kOpDone : kOpRefused;
}

int CBktrnForm::OnEdit() {
  if (!SeekSeries()) return kOpRefused;
  return EditBankTransaction(&formDb) == 1 ? kOpDone : kOpRefused;
}

int CBktrnForm::OnDelete() {
  if (!SeekSeries()) return kOpRefused;
  return DeleteBankTransaction(&formDb) == 1 ? kOpDone : kOpRefused;
}

void CBktrnForm::OpenJournalEntry() {
  if (GetMode() != 0 || IsNoRecord() || settings_.postsToLedger == 0 || !SeekSeries()) return;
  const std::string book = Field(formDb.ISRUN_data, "JNLTYP").substr(0, 2);
  PrepareVoucherView(&formDb, book.c_str(), Field(currentTable, "CHQNUM").c_str());
  if (CMainFrame* main = CMainFrame::Instance()) main->OnCommand(kCmdJournalEntryView);
}

void CBktrnForm::Repost() {
  if (GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  if (v_datprd(Field(currentTable, "TRNDAT").c_str()) != 1) return;
  if (!Company().ledgerLink) {
    ShowErrorBox(2162);
    return;
  }
  if (!SeekSeries()) return;
  const long rec = d4recNo(currentTable);
  LedgerSave save(&formDb);
  if (PostBankTransaction(&formDb, 1) != 1) save.Fail();
  if (!save.failed()) save.scope().Write(currentTable, rec);
  save.Commit();
  RereadRecord();
  ShowRecord();
}

CBktrnFrame::CBktrnFrame(int command, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CBktrnForm(command);
  static const int kTools[] = {kCmdAdd,      kCmdEdit, kCmdDelete,    kToolSeparator, kCmdCancel,
                               kCmdSave,     kToolSeparator, kCmdFirst, kCmdPrevious,   kCmdNext,
                               kCmdLast,     kCmdFindKey,    kToolSeparator, kCmdRemark, kToolSeparator,
                               kCmdRepostAccount, kToolSeparator, kCmdOpenJournalEntry};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]));
  form_->InitialUpdate();
}

bool CBktrnFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdRepostAccount:
      form_->Repost();
      return true;
    case kCmdRemark:
      if (form_->GetMode() == 0 && !form_->IsNoRecord())
        EditDocRemarks(*form_, Field(form_->currentTable, "CHQNUM"), form_->RemarkKind(), "");
      return true;
    case kCmdOpenJournalEntry:
      form_->OpenJournalEntry();
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}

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

void CBKMasForm::DeleteMovements() {
  if (GetMode() != 0 || IsNoRecord()) return;
  constexpr int kEntry = 4;  // the record number
  constexpr int kMaxMarks = 999;
  DATA4* bktrn = formDb.BKTRN_data;
  TAG4* previous = d4tagSelected(bktrn);
  d4tagSelect(bktrn, d4tag(bktrn, "BKTRN5"));
  FieldDesc desc;
  desc.name = "BNKNAM";
  desc.width = 12;
  std::vector<long> marked;
  if (LookupDesc* lookup = LoadLookup("BKTRNDEL", desc, 1)) {
    // The account's own movements: its code is the key's beginning.
    if (lookup->keys != nullptr && lookup->keys->count > 0) lookup->keys->keys[0].prefix = Field(currentTable, "BNKACC");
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
    DeleteBankMovements(&formDb, marked);
    QApplication::restoreOverrideCursor();
  }
  RereadRecord();
  ShowRecord();
}

CBKMasFrame::CBKMasFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CBKMasForm;
  static const int kTools[] = {kCmdAdd,  kCmdEdit,     kCmdDelete,     kToolSeparator, kCmdCancel,
                               kCmdSave, kToolSeparator, kCmdFirst,    kCmdPrevious,   kCmdNext,
                               kCmdLast, kCmdFindKey,  kToolSeparator, kCmdRemark,     kToolSeparator,
                               kCmdChangeCode};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]));
  form_->InitialUpdate();
}

bool CBKMasFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdChangeCode:
    case kCmdChangeCodeMenu:
      if (form_->GetMode() == 0 && !form_->IsNoRecord() && ChangeBankAccountCode(*form_) == 1) form_->RereadRecord();
      form_->ShowRecord();
      return true;
    case kCmdDeleteMovements:
    case kCmdDeleteMarked:
      form_->DeleteMovements();
      return true;
    case kCmdRemark:
      if (form_->GetMode() == 0 && !form_->IsNoRecord())
        EditRemarks(*form_, "BKMAS" + Field(form_->currentTable, "BNKACC"), 7);
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterBankWindows() {
  RegisterFrameFactory(kCmdCashDeposit, [] { return new CBktrn0Frame; });
  RegisterFrameFactory(kCmdCashWithdraw, [] { return new CBktrn1Frame; });
  RegisterFrameFactory(kCmdBankTransfer, [] { return new CBktrn2Frame; });
  RegisterFrameFactory(kCmdBankIncome, [] { return new CBktrn3Frame; });
  RegisterFrameFactory(kCmdBankCharges, [] { return new CBktrn4Frame; });
  RegisterFrameFactory(kCmdWithdrawByCheque, [] { return new CBktrn6Frame; });
  RegisterFrameFactory(kCmdBankAccounts, [] { return new CBKMasFrame; });
}
