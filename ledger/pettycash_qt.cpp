// The petty cash windows.
#include "ledger/pettycash_qt.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <string>

#include "base/messages.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "forms/remarks_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/masterlists_qt.h"
#include "ledger/bank_qt.h"
#include "ledger/paylines.h"
#include "ledger/pettycash.h"
#include "qvtables.h"
#include "shell/launcher.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"

namespace {

constexpr int kCmdRemark = 53518;
constexpr int kLayoutDisbursement = 5117;
constexpr int kLayoutReimbursement = 5118;
constexpr int kLayoutRange = 5119;

std::string Field(DATA4* d, const char* name) {
  FIELD4* f = d != nullptr ? d4field(d, name) : nullptr;
  return f != nullptr ? std::string(f4ptr(f), static_cast<size_t>(f4len(f))) : std::string();
}
void SetField(DATA4* d, const char* name, const std::string& value) {
  if (FIELD4* f = d != nullptr ? d4field(d, name) : nullptr) f4assignN(f, value.data(), value.size());
}
bool BlankText(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

CGlpttForm* FormOf(CallbackCall& call) { return dynamic_cast<CGlpttForm*>(call.form); }

int Global(const char* name, CallbackCall& call) {
  ScreenCallback f = ResolveCallback(nullptr, name);
  return f != nullptr ? f(call) : 1;
}

// The line's account: a posting account on file, else the list of them.
int vit_accnum(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr || call.text == nullptr) return 0;
  DATA4* glacc = UseGLACC(*db);
  std::string account = *call.text;
  account.resize(15, ' ');
  TAG4* old = d4tagSelected(glacc);
  d4tagSelect(glacc, d4tag(glacc, "GLACC1"));
  const bool posting = d4seek(glacc, account.c_str()) == 0 && Field(glacc, "ACCTYP") == "0";
  d4tagSelect(glacc, old);
  if (posting) return 1;
  return Global("glaccxsl", call);
}

std::string AccountDepartmentUse(CQVData* db) {
  DATA4* items = UseGLPTTIT(*db);
  DATA4* glacc = UseGLACC(*db);
  TAG4* old = d4tagSelected(glacc);
  d4tagSelect(glacc, d4tag(glacc, "GLACC1"));
  const std::string use = d4seek(glacc, Field(items, "ACCNUM").c_str()) == 0 ? Field(glacc, "USEDEP") : " ";
  d4tagSelect(glacc, old);
  return use;
}

// The department: required when the account asks it ('M'), refused when
// the account takes none.
int vptt_depcod(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr || call.text == nullptr) return 0;
  const std::string use = AccountDepartmentUse(db);
  if (BlankText(*call.text)) return use == "M" ? Global("isdepsl", call) : 1;
  if (use != "Y" && use != "M") {
    ShowErrorBox(kMsgPettyAccountNoDepartment, Field(UseGLPTTIT(*db), "ACCNUM").c_str());
    return 0;
  }
  return Global("v_dep", call);
}
int fptt_depcod(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr) return 0;
  const std::string use = AccountDepartmentUse(db);
  if (use == "Y" || use == "M") return 1;
  SetField(UseGLPTTIT(*db), "DEPCOD", "    ");
  return 0;
}
int v_amt_not0(CallbackCall& call) { return Global("notzero", call); }

int glpttit_BeforeAdd(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  if (form == nullptr) return 0;
  DATA4* items = UseGLPTTIT(form->formDb);
  d4blank(items);
  SetField(items, "DOCNUM", Field(form->currentTable, "DOCNUM"));
  SetField(items, "DESCRP", Field(form->currentTable, "REMARK"));
  return 1;
}
int glpttit_BeforeEdit(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  if (form == nullptr) return 0;
  form->lineAmountBefore = f4double(d4field(UseGLPTTIT(form->formDb), "AMOUNT"));
  return 1;
}
int glpttit_Add(CallbackCall& call) {
  if (CGlpttForm* form = FormOf(call)) form->lineAmountBefore = 0;
  return 0;  // the grid appends; the total is made again on leaving
}
int glpttit_Edit(CallbackCall&) { return 0; }
int glpttit_Esc(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  return form != nullptr ? form->LeaveLines() : 0;
}

int glpttcq_BeforeAdd(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  if (form == nullptr) return 0;
  d4blank(UseAPRCPCQ(form->formDb));
  d4blank(UseBKTRN(form->formDb));
  SetField(form->formDb.APRCPCQ_data, "CHQNUM", "??");
  return 1;
}
// A line without a method asks for one first.
int fglpttcq_chqnum(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  if (form == nullptr) return 0;
  DATA4* pay = form->formDb.APRCPCQ_data;
  const std::string number = Field(pay, "CHQNUM");
  if (number.substr(0, 2) != "??") return 1;
  std::string chosen = "  ";
  CallbackCall list = call;
  list.text = &chosen;
  if (SelectRunTypeZP(list) != 1) return 0;
  std::string rest = std::string(10, ' ');
  if (SeekRunningNumber(&form->formDb, chosen.substr(0, 2).c_str(), "ZP") == 0 &&
      Field(form->formDb.ISRUN_data, "SRV_VATTYP").substr(0, 1) != "Y")
    rest = Field(form->currentTable, "DOCNUM").substr(0, 10);
  SetField(pay, "CHQNUM", chosen.substr(0, 2) + rest);
  form->RequestRedisplay();
  return 1;
}
int vglpttcq_chqnum(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  std::string number = *call.text;
  number.resize(12, ' ');
  if (BlankText(number.substr(2))) return 0;
  return 1;
}
int vglpttcq_payamt(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  return form != nullptr ? form->PaymentAmountEntered(call) : 0;
}
int glpttcq_Add(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  return form != nullptr ? form->AddPayment() : -1;
}
int glpttcq_Delete(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  return form != nullptr ? form->RemovePayment(call.line) : -1;
}
int glpttcq_Esc(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  return form != nullptr ? form->LeavePayments() : 0;
}

}  // namespace

const CallbackEntry CGlpttForm::kCallbacks[] = {
    {"vit_accnum", &vit_accnum},
    {"vptt_depcod", &vptt_depcod},
    {"fptt_depcod", &fptt_depcod},
    {"v_amt_not0", &v_amt_not0},
    {"glpttit_BeforeAdd", &glpttit_BeforeAdd},
    {"glpttit_BeforeEdit", &glpttit_BeforeEdit},
    {"glpttit_Add", &glpttit_Add},
    {"glpttit_Edit", &glpttit_Edit},
    {"glpttit_Esc", &glpttit_Esc},
    {"glpttcq_BeforeAdd", &glpttcq_BeforeAdd},
    {"glpttcq_Add", &glpttcq_Add},
    {"glpttcq_Delete", &glpttcq_Delete},
    {"glpttcq_Esc", &glpttcq_Esc},
    {"fglpttcq_chqnum", &fglpttcq_chqnum},
    {"vglpttcq_chqnum", &vglpttcq_chqnum},
    {"vglpttcq_payamt", &vglpttcq_payamt},
    {"w_paidtyp", &w_paidtyp},
    {nullptr, nullptr},
};

CGlpttForm::CGlpttForm(char kind, QWidget* parent) : CDataForm(parent), kind_(kind) {}

bool CGlpttForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseISFLD, &UseGLPTT, &UseGLPTTIT, &UseAPRCPCQ, &UseBKTRN, &UseBKMAS, &UseGLACC,
                                  &UseISTAB, &UseISRUN, &UseISVAT, &UseISTAX, &UseGLJNL, &UseARTRNRM})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  type_ = Reimbursement() ? "VR" : "DP";
  LoadRunningNumberSettings(type_.c_str(), &formDb, &settings_);
  SetTitleText(type_, settings_.description);
  DATA4* doc = formDb.GLPTT_data;
  currentTable = doc;
  AddDbfRelation(formDb.GLPTTIT_data, "ACCNUM", formDb.GLACC_data, d4tag(formDb.GLACC_data, "GLACC1"));
  AddDbfRelation(formDb.APRCPCQ_data, "CHQNUM", formDb.BKTRN_data, d4tag(formDb.BKTRN_data, "BKTRN3"));
  d4tagSelect(doc, d4tag(doc, "GLPTT2"));
  d4top(formDb.ISFLD_data);
  const std::string low = std::string(1, kind_) + type_;
  const std::string high = low + "\xF9";
  SetTemplateName(std::to_string(Reimbursement() ? kLayoutReimbursement : kLayoutDisbursement));
  if (LoadScreen(Reimbursement() ? "GLPTTVR" : "GLPTT", kCallbacks, low.c_str(), high.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(doc, "DOCNUM"));
  return true;
}

int CGlpttForm::BeforeAdd() {
  DATA4* d = currentTable;
  d4blank(d);
  SetField(d, "RECTYP", std::string(1, kind_));
  SetField(d, "DOCNUM", type_ + kNewDocNumber);
  SetField(d, "DOCSTAT", Reimbursement() ? "R" : "N");
  SetField(d, "DOCDAT", WorkingDate());
  return 1;
}

int CGlpttForm::BeforeEdit() {
  RereadRecord();
  if (v_datprd(Field(currentTable, "DOCDAT").c_str()) != 1 || !PettyCashChangeAllowed(&formDb)) {
    ShowRecord();
    return 0;
  }
  return 1;
}

int CGlpttForm::OnAdd() {
  if (AddPettyCashDocument(&formDb) != 1) return kOpRefused;
  // The next step, once the form is back in browse on the new document.
  QTimer::singleShot(0, this, [this] {
    if (Reimbursement())
      CreateLines();
    else
      EnterLines();
  });
  return kOpDone;
}

int CGlpttForm::OnEdit() {
  StampGlpttUser(&formDb);
  return kOpDefault;
}

int CGlpttForm::OnDelete() { return DeletePettyCashDocument(&formDb) == 1 ? kOpDone : kOpRefused; }

void CGlpttForm::ShowAgain() {
  RereadRecord();
  ShowRecord();
}

void CGlpttForm::EnterLines() {
  if (GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  if (!PettyCashChangeAllowed(&formDb)) return;
  BeginGridEdit(0, 1);
}

void CGlpttForm::EnterPayments() {
  if (!Reimbursement() || GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  if (!PettyCashChangeAllowed(&formDb)) return;
  BeginGridEdit(1, 1);
}

int CGlpttForm::CreateLines() {
  if (!Reimbursement() || GetMode() != 0 || IsNoRecord()) return 0;
  RereadRecord();
  if (!PettyCashChangeAllowed(&formDb)) return 0;
  DATA4* params = formDb.ISFLD_data;
  if (!rangeShown_) {
    rangeShown_ = true;
    SetField(params, "DOCNUM1", std::string(12, ' '));
    SetField(params, "DOCNUM2", std::string(12, 'z'));
    char first[9] = {}, last[9] = {};
    if (GetPeriodDates(GetPeriodOfDate(WorkingDate()), first, last) == 0) {
      SetField(params, "DATE1", first);
      SetField(params, "DATE2", last);
    }
  }
  if (RunSubScreen(*this, "GLPTTGEN", kLayoutRange, nullptr, 0, kCallbacks, nullptr, 0) != 1) return 0;
  PettyCashRange range{Field(params, "DOCNUM1"), Field(params, "DOCNUM2"), Field(params, "DATE1"),
                       Field(params, "DATE2")};
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int taken = CreateReimbursementLines(&formDb, range);
  QApplication::restoreOverrideCursor();
  if (taken == 0) ShowErrorBox(2, "");
  ShowAgain();
  return taken;
}

void CGlpttForm::CancelDocument() {
  if (GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  if (Field(currentTable, "DOCSTAT") == "C") {
    ShowErrorBox(kMsgPettyCancelled);
    return;
  }
  if (v_datprd(Field(currentTable, "DOCDAT").c_str()) != 1) return;
  if (!AskMessage(kMsgPettyConfirmCancel)) return;
  CancelPettyCashDocument(&formDb);
  ShowAgain();
}

void CGlpttForm::Repost() {
  if (!Reimbursement() || GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  if (!Company().ledgerLink) {
    ShowErrorBox(2162);
    return;
  }
  if (Field(currentTable, "DOCSTAT") == "C") {
    ShowErrorBox(kMsgPettyCancelled);
    return;
  }
  RecalculatePettyCashDocument(&formDb);
  ShowAgain();
}

void CGlpttForm::OpenJournalEntry() {
  if (GetMode() != 0 || IsNoRecord() || settings_.postsToLedger == 0) return;
  std::string book = BlankText(Field(formDb.ISRUN_data, "JNLTYP")) ? "01" : Field(formDb.ISRUN_data, "JNLTYP");
  if (SeekRunningNumber(&formDb, type_.c_str(), nullptr) == 0 && !BlankText(Field(formDb.ISRUN_data, "JNLTYP")))
    book = Field(formDb.ISRUN_data, "JNLTYP");
  PrepareVoucherView(&formDb, book.substr(0, 2).c_str(), Field(currentTable, "DOCNUM").c_str());
  if (CMainFrame* main = CMainFrame::Instance()) main->OnCommand(kCmdJournalEntryView);
}

int CGlpttForm::LeaveLines() {
  if (IsNoRecord()) return 0;
  RecalculatePettyCashDocument(&formDb);
  if (Reimbursement() && Field(currentTable, "DOCSTAT") == "R") ShowErrorBox(kMsgPettyLinesExceedPayments);
  ShowAgain();
  return 0;
}

int CGlpttForm::LeavePayments() { return LeaveLines(); }

int CGlpttForm::PaymentAmountEntered(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  DATA4* pay = formDb.APRCPCQ_data;
  DATA4* bktrn = formDb.BKTRN_data;
  const double amount = std::atof(call.text->c_str());
  if (amount == 0) return Global("notzero", call);
  f4assignDouble(d4field(pay, "PAYAMT"), amount);
  const std::string number = Field(pay, "CHQNUM");
  newCheque_ = false;
  if (SeekRunningNumber(&formDb, number.substr(0, 2).c_str(), "ZP") != 0) return 1;  // cash: no record
  const bool inRegister = Field(formDb.ISRUN_data, "SRV_VATTYP").substr(0, 1) == "Y";
  const std::string bank = Field(formDb.ISRUN_data, "SHORTNAM").substr(0, 2);
  DATA4* probe = bktrn;
  TAG4* old = d4tagSelected(probe);
  d4tagSelect(probe, d4tag(probe, "BKTRN3"));
  const bool onFile = d4seek(probe, number.c_str()) == 0;
  d4tagSelect(probe, old);
  if (onFile) {
    if (!inRegister) {
      ShowErrorBox(kMsgPettyChequeNumberUsed, number.c_str());
      return 0;
    }
    return 1;  // the amount goes onto the cheque on file
  }
  if (!inRegister && BlankText(bank)) return 1;
  newCheque_ = true;
  d4blank(bktrn);
  SetField(bktrn, "CHQNUM", number);
  SetField(bktrn, "CHQDAT", Field(currentTable, "DOCDAT"));
  SetField(bktrn, "BNKACC", BlankText(bank) ? std::string(Company().paidChequeBank, 2) : bank);
  SetField(bktrn, "DEPCOD", std::string(settings_.department, 4));
  SetField(bktrn, "REMARK", Field(currentTable, "REMARK"));
  f4assignDouble(d4field(bktrn, "AMOUNT"), amount);
  const int rc = RunSubScreen(*this, inRegister ? kPaymentChequeScreen : kPaymentRecordScreen,
                              inRegister ? kLayoutPaymentCheque : kLayoutPaymentRecord, nullptr, 1, kCallbacks,
                              nullptr, 0);
  return rc == 1 ? 1 : 0;
}

int CGlpttForm::AddPayment() {
  const int rc = AddPettyCashPaymentLine(&formDb, newCheque_);
  newCheque_ = false;
  return rc == 1 ? 1 : -1;
}

int CGlpttForm::RemovePayment(long line) {
  DATA4* pay = formDb.APRCPCQ_data;
  if (pay == nullptr || d4go(pay, line) != 0) return -1;
  const int rc = RemovePettyCashPaymentLine(&formDb);
  return rc == 1 ? 1 : -1;
}

CGlpttFrame::CGlpttFrame(char kind, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CGlpttForm(kind);
  static const int kDisbursementTools[] = {kCmdAdd,      kCmdEdit,        kCmdCancelDocument, kCmdDelete,
                                           kToolSeparator, kCmdCancel,    kCmdSave,           kToolSeparator,
                                           kCmdFirst,    kCmdPrevious,    kCmdNext,           kCmdLast,
                                           kCmdFindKey,  kToolSeparator,  kCmdRemark,         kCmdPettyLines};
  static const int kReimbursementTools[] = {
      kCmdAdd,      kCmdEdit,       kCmdPettyCancelReimbursement, kCmdDelete,        kToolSeparator,
      kCmdCancel,   kCmdSave,       kToolSeparator,               kCmdFirst,         kCmdPrevious,
      kCmdNext,     kCmdLast,       kCmdFindKey,                  kToolSeparator,    kCmdRemark,
      kCmdPettyLines, kCmdPettyCreateLines, kToolSeparator,      kCmdRepostAccount, kToolSeparator,
      kCmdOpenJournalEntry};
  if (kind == '0')
    Create(form_, kReimbursementTools, static_cast<int>(sizeof kReimbursementTools / sizeof kReimbursementTools[0]));
  else
    Create(form_, kDisbursementTools, static_cast<int>(sizeof kDisbursementTools / sizeof kDisbursementTools[0]));
  form_->InitialUpdate();
}

bool CGlpttFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdPettyLines:
    case kCmdPettyLinesKey:
      form_->EnterLines();
      return true;
    case kCmdPettyPayments:
      form_->EnterPayments();
      return true;
    case kCmdPettyCreateLines:
    case kCmdPettyCreateLinesKey:
      form_->CreateLines();
      return true;
    case kCmdCancelDocument:
    case kCmdPettyCancelReimbursement:
      form_->CancelDocument();
      return true;
    case kCmdRepostAccount:
      form_->Repost();
      return true;
    case kCmdOpenJournalEntry:
      form_->OpenJournalEntry();
      return true;
    case kCmdRemark:
      if (form_->GetMode() == 0 && !form_->IsNoRecord())
        EditDocRemarks(*form_, Field(form_->currentTable, "DOCNUM"), "B2", "");
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterPettyCashWindows() {
  RegisterFrameFactory(kCmdPettyDisbursement, [] { return new CGlpttFrame('1'); });
  RegisterFrameFactory(kCmdPettyReimbursement, [] { return new CGlpttFrame('0'); });
}
