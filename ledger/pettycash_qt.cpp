// The petty cash windows.
#include "ledger/pettycash_qt.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "forms/globaltables.h"
#include "forms/remarks_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "ledger/bank_qt.h"
#include "ledger/paylines.h"
#include "ledger/pettycash.h"
#include "ledger/taxforms_qt.h"
#include "ledger/vatreg.h"
#include "ledger/wht.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_glptt.h"
#include "qvtable_glpttit.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"
#include "qvtable_stmas.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "shell/launcher.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"

namespace {

constexpr int kCmdRemark = 53518;
constexpr int kLayoutDisbursement = 5117;
constexpr int kLayoutReimbursement = 5118;
constexpr int kLayoutRange = 5119;
constexpr int kKeyCtrlF6 = 0x1000 + 117;
constexpr int kVatGrid = 1;
constexpr int kWhtGrid = 2;
constexpr int kDisbursementPrintMenu = 5005;
constexpr int kReimbursementPrintMenu = 5006;
constexpr int kWhtCertificateMenu = 28427;
constexpr int kCmdWhtCertificateTool = 53546;

// Gives null both when the call has no form and when the form is of another class, such as that of
// a sub-screen; the callbacks below test for it before they touch a member of CGlpttForm.
CGlpttForm* FormOf(CallbackCall& call) { return dynamic_cast<CGlpttForm*>(call.form); }

// Runs a shared callback by name. A name that resolves to nothing answers 1, so the check it
// stands for lets the value through.
int Global(const char* name, CallbackCall& call) {
  ScreenCallback f = ResolveCallback(nullptr, name);
  return f != nullptr ? f(call) : 1;
}

// The line's account: Ctrl+F6 takes it from an expense item (with the
// item's name as the line's description); otherwise a posting account on
// file, else the list of them.
int vit_accnum(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr || call.text == nullptr) return 0;
  // The key is cleared before the item list runs, so that the next check of this cell does not
  // open the list again. The account taken from the item still goes through the GLACC check below.
  if (call.form->GetLastKey() == kKeyCtrlF6) {
    call.form->SetLastKey(0);
    if (SelectPettyCashItem(call) != 1) return 0;
    DATA4* stmas = db->STMAS_data;
    const std::string name = FieldBytes(d4field(stmas, SessionLanguage() == 'E' ? "STKDES2" : "STKDES"));
    // The line is the grid's record, in the form's own tables.
    CGlpttForm* form = FormOf(call);
    DATA4* line = form != nullptr ? UseGLPTTIT(form->formDb) : UseGLPTTIT(*db);
    SetFieldText(d4field(line, "DESCRP"), name);
    SetFieldText(d4field(line, "ACCNUM"), *call.text);
    // The row shows the item's name: its cell is what the row stores.
    if (call.desc != nullptr) call.form->RefreshGridRow(*call.desc);
    call.form->RequestRedisplay();
  }
  DATA4* glacc = UseGLACC(*db);
  // The seek compares with the whole key, so the account is padded to 15 characters: "1110"
  // becomes "1110" and eleven blanks.
  std::string account = *call.text;
  account.resize(15, ' ');
  TAG4* old = d4tagSelected(glacc);
  d4tagSelect(glacc, d4tag(glacc, "GLACC1"));
  const bool posting = d4seek(glacc, account.c_str()) == 0 && FieldBytes(d4field(glacc, "ACCTYP")) == "0";
  // The earlier tag is put back before either return, so other code that walks GLACC keeps its
  // order. An account that is missing or whose ACCTYP is not "0" goes to the list, and the list's
  // answer becomes the result.
  d4tagSelect(glacc, old);
  if (posting) return 1;
  return Global("glaccxsl", call);
}

// The USEDEP flag of the current line's account, or a blank when the account is not on file; both
// department callbacks then treat it as an account that takes none. The GLACC tag is restored, but
// the record pointer stays where the seek left it.
std::string AccountDepartmentUse(CQVData* db) {
  DATA4* items = UseGLPTTIT(*db);
  DATA4* glacc = UseGLACC(*db);
  TAG4* old = d4tagSelected(glacc);
  d4tagSelect(glacc, d4tag(glacc, "GLACC1"));
  const std::string use =
      d4seek(glacc, FieldBytes(d4field(items, "ACCNUM")).c_str()) == 0 ? FieldBytes(d4field(glacc, "USEDEP")) : " ";
  d4tagSelect(glacc, old);
  return use;
}

// The department: required when the account asks it ('M'), refused when
// the account takes none.
int vptt_depcod(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr || call.text == nullptr) return 0;
  const std::string use = AccountDepartmentUse(db);
  // A blank code is settled before the refusal below, so an account without departments accepts an
  // empty cell. With "Y" a blank passes, with "M" it opens the department list, and a typed code
  // under either goes on to v_dep.
  if (IsBlank(*call.text)) return use == "M" ? Global("isdepsl", call) : 1;
  if (use != "Y" && use != "M") {
    ShowErrorBox(kMsgPettyAccountNoDepartment, FieldBytes(d4field(UseGLPTTIT(*db), "ACCNUM")).c_str());
    return 0;
  }
  return Global("v_dep", call);
}
// Answers 1 when the account takes a department. Otherwise it blanks DEPCOD and answers 0, so a
// code entered under an earlier account cannot stay on the line after the account is changed.
int fptt_depcod(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr) return 0;
  const std::string use = AccountDepartmentUse(db);
  if (use == "Y" || use == "M") return 1;
  SetFieldText(d4field(UseGLPTTIT(*db), "DEPCOD"), "    ");
  return 0;
}
int v_amt_not0(CallbackCall& call) { return Global("notzero", call); }

// A new line starts from a blank buffer, since the buffer still holds the record last read. DOCNUM
// ties the line to the document on show, and the header's remark serves as a first description
// that can be typed over.
int glpttit_BeforeAdd(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  if (form == nullptr) return 0;
  DATA4* items = UseGLPTTIT(form->formDb);
  d4blank(items);
  SetFieldText(d4field(items, "DOCNUM"), FieldBytes(d4field(form->currentTable, "DOCNUM")));
  SetFieldText(d4field(items, "DESCRP"), FieldBytes(d4field(form->currentTable, "REMARK")));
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
// Leaving the grid is the point where the totals, the status and the voucher catch up with the
// lines; the add and edit callbacks above leave them as they are.
int glpttit_Esc(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  return form != nullptr ? form->LeaveLines() : 0;
}

int glpttcq_BeforeAdd(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  if (form == nullptr) return 0;
  d4blank(UseAPRCPCQ(form->formDb));
  d4blank(UseBKTRN(form->formDb));
  SetFieldText(d4field(form->formDb.APRCPCQ_data, "CHQNUM"), "??");
  return 1;
}
// A line without a method asks for one first.
int fglpttcq_chqnum(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  if (form == nullptr) return 0;
  APRCPCQ_FLD* pf = GetFldAPRCPCQ(form->formDb);
  const std::string number = FieldBytes(pf->chqnum);
  if (number.substr(0, 2) != "??") return 1;
  std::string chosen = "  ";
  // The list gets a copy of the call with a text of its own, so the choice lands in "chosen" and
  // not in the cell being edited.
  CallbackCall list = call;
  list.text = &chosen;
  if (SelectRunTypeZP(list) != 1) return 0;
  std::string rest = std::string(10, ' ');
  // A method whose SRV_VATTYP is not "Y" needs no typed number: the first ten characters of the
  // document number follow the code, so method "AB" on document VR00012 gives "ABVR00012". A "Y"
  // method leaves ten blanks for the user to fill.
  if (SeekRunningNumber(&form->formDb, chosen.substr(0, 2).c_str(), "ZP") == 0 &&
      FieldBytes(d4field(form->formDb.ISRUN_data, "SRV_VATTYP")).substr(0, 1) != "Y")
    rest = FieldBytes(d4field(form->currentTable, "DOCNUM")).substr(0, 10);
  SetFieldText(pf->chqnum, chosen.substr(0, 2) + rest);
  form->RequestRedisplay();
  return 1;
}
int vglpttcq_chqnum(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  std::string number = *call.text;
  // Padding to 12 characters keeps substr(2) valid for a text shorter than two characters, where
  // it would throw. A number that has only its two-character method code is refused.
  number.resize(12, ' ');
  if (IsBlank(number.substr(2))) return 0;
  return 1;
}
// The amount is the step that decides whether the line needs a new cheque record, and it opens the
// cheque's sub-screen when it does; glpttcq_Add later stores the result.
int vglpttcq_payamt(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  return form != nullptr ? form->PaymentAmountEntered(call) : 0;
}
int glpttcq_Add(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  return form != nullptr ? form->AddPayment() : -1;
}
// call.line is the record number of the payment line in APRCPCQ, and RemovePayment goes to that
// record before it removes anything.
int glpttcq_Delete(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  return form != nullptr ? form->RemovePayment(call.line) : -1;
}
int glpttcq_Esc(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  return form != nullptr ? form->LeavePayments() : 0;
}

// The purchase VAT of a disbursement's receipts: a new entry of the
// document, dated by it, through the purchase VAT dialog.
int glpttvat_BeforeAdd(CallbackCall& call) {
  // Answers 0 even after an entry was saved: AddVatEntry appends the record itself, so the grid
  // has no row of its own to add. glptttax_BeforeAdd below works the same way.
  if (CGlpttForm* form = FormOf(call)) form->AddVatEntry();
  return 0;
}
int glpttvat_Add(CallbackCall&) { return 0; }
int glpttvat_BeforeEdit(CallbackCall& call) {
  CGlpttForm* form = FormOf(call);
  return form != nullptr ? isvat_BeforeEdit(*form, 'P') : 0;
}
int glptttax_BeforeAdd(CallbackCall& call) {
  if (CGlpttForm* form = FormOf(call)) form->AddWhtSlip();
  return 0;
}

}  // namespace

// Ties the callback names to their functions. No count goes with the table to LoadScreen, so the
// null pair has to stay last and new entries go above it.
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
    {"glpttvat_BeforeAdd", &glpttvat_BeforeAdd},
    {"glpttvat_Add", &glpttvat_Add},
    {"glpttvat_BeforeEdit", &glpttvat_BeforeEdit},
    {"glptttax_BeforeAdd", &glptttax_BeforeAdd},
    {nullptr, nullptr},
};

// The combined table is built once, on the first call, and shared by the forms of both kinds. The
// vector is static and is not changed afterwards, so the pointer handed out stays valid as long as
// forms use it.
const CallbackEntry* CGlpttForm::Callbacks() {
  static const std::vector<CallbackEntry> table = ComposeCallbackTable<CallbackEntry>(
      nullptr, {kCallbacks, kWhtSlipEventCallbacks, kWhtSlipCallbacks, kVatLineCallbacks});
  return table.data();
}

CGlpttForm::CGlpttForm(char kind, QWidget* parent) : CDataForm(parent), kind_(kind) { callbacks = Callbacks(); }

bool CGlpttForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  // The tables are opened before anything else because the relations, tags and screen below use
  // their pointers directly. One table that fails to open closes the window instead of leaving a
  // form that works on a null pointer.
  for (DATA4* (*use)(CQVData&) : {&UseISFLD, &UseGLPTT, &UseGLPTTIT, &UseAPRCPCQ, &UseBKTRN, &UseBKMAS, &UseGLACC,
                                  &UseISTAB, &UseISRUN, &UseISVAT, &UseISTAX, &UseGLJNL, &UseARTRNRM, &UseSTMAS,
                                  &UseISACC, &UseAPMAS})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  // The type code sets the running-number settings, the title, the record range and the start of
  // each document number, so it has to be known before the steps below.
  type_ = Reimbursement() ? "VR" : "DP";
  LoadRunningNumberSettings(type_.c_str(), &formDb, &settings_);
  SetTitleText(type_, settings_.description);
  DATA4* doc = formDb.GLPTT_data;
  GLPTT_FLD* df = GetFldGLPTT(formDb);
  currentTable = doc;
  // These relations bring along the account of a line, the cheque of a payment line and the
  // account set of an item. The last one looks up 'S' followed by the item's ACCCOD.
  AddDbfRelation(formDb.GLPTTIT_data, "ACCNUM", formDb.GLACC_data, d4tag(formDb.GLACC_data, "GLACC1"));
  AddDbfRelation(formDb.APRCPCQ_data, "CHQNUM", formDb.BKTRN_data, d4tag(formDb.BKTRN_data, "BKTRN3"));
  AddDbfRelation(formDb.STMAS_data, "'S'+ACCCOD", formDb.ISACC_data, d4tag(formDb.ISACC_data, "ISACC1"));
  d4tagSelect(doc, d4tag(doc, "GLPTT2"));
  d4top(formDb.ISFLD_data);
  // The screen is limited to keys between these bounds, for disbursements "1DP" to "1DP\xF9". The
  // byte 0xF9 lies above the ASCII letters and digits, so keys that start with "1DP" and go on
  // with a document number fall inside, and those of the other kind fall outside.
  const std::string low = std::string(1, kind_) + type_;
  const std::string high = low + "\xF9";
  SetTemplateName(std::to_string(Reimbursement() ? kLayoutReimbursement : kLayoutDisbursement));
  if (LoadScreen(Reimbursement() ? "GLPTTVR" : "GLPTT", Callbacks(), low.c_str(), high.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(df->docnum);
  return true;
}

// Fills the buffer only; nothing is written until OnAdd. The number is the type with the marker
// that NumberPettyCashDocument replaces by the next running number. A reimbursement starts as "R"
// and a disbursement as "N", until a recalculation sets the status from the amounts.
int CGlpttForm::BeforeAdd() {
  DATA4* d = currentTable;
  d4blank(d);
  SetFieldText(d4field(d, "RECTYP"), std::string(1, kind_));
  SetFieldText(d4field(d, "DOCNUM"), type_ + kNewDocNumber);
  SetFieldText(d4field(d, "DOCSTAT"), Reimbursement() ? "R" : "N");
  SetFieldText(d4field(d, "DOCDAT"), WorkingDate());
  // The VAT and tax pages hang on the document's number.
  if (!Reimbursement()) {
    DisableTabPage(0);
    DisableTabPage(1);
  }
  return 1;
}

int CGlpttForm::BeforeEdit() {
  // The record is read again first, so that the period and status checks judge what is on file now
  // and not what was on screen. On a refusal ShowRecord brings the screen in line with that fresh
  // copy.
  RereadRecord();
  if (v_datprd(FieldBytes(d4field(currentTable, "DOCDAT")).c_str()) != 1 || !PettyCashChangeAllowed(&formDb)) {
    ShowRecord();
    return 0;
  }
  return 1;
}

int CGlpttForm::OnAdd() {
  const int added = AddPettyCashDocument(&formDb);
  EnableAllTabPages();
  if (added != 1) return kOpRefused;
  // The next step, once the form is back in browse on the new document.
  QTimer::singleShot(0, this, [this] {
    if (Reimbursement())
      CreateLines();
    else
      EnterLines();
  });
  return kOpDone;
}

// The header with, on a reimbursement, its voucher made again: the date and
// description go into it.
int CGlpttForm::OnEdit() { return SavePettyCashHeader(&formDb) == 1 ? kOpDone : kOpRefused; }

// Gives back the VAT and tax pages that BeforeAdd switched off, for a new disbursement that is
// given up.
void CGlpttForm::OnEsc() { EnableAllTabPages(); }

// Prepares a purchase VAT record from the header, lets the user complete it in the dialog and
// appends it only when the dialog is accepted. The document has to be on file already, as its
// number is the link.
void CGlpttForm::AddVatEntry() {
  if (IsNoRecord() || Reimbursement()) return;
  DATA4* d = currentTable;
  DATA4* v = formDb.ISVAT_data;
  ISVAT_FLD* vf = GetFldISVAT(formDb);
  // The document's record number is kept because the dialog may move GLPTT; the last line goes
  // back to it, so that later steps still work on the document on show.
  const long doc = d4recNo(d);
  const std::string date = FieldBytes(d4field(d, "DOCDAT"));
  d4blank(v);
  SetFieldText(vf->vattyp, "P");
  SetFieldText(vf->docnum, FieldBytes(d4field(d, "DOCNUM")));
  SetFieldText(vf->docdat, date);
  SetFieldText(vf->vatdat, date);
  // The VAT period is the first day of the document's month: 20240315 gives 20240301.
  SetFieldText(vf->vatprd, date.substr(0, 6) + "01");
  SetFieldText(vf->descrp, FieldBytes(d4field(d, "REMARK")));
  SetFieldText(vf->rectyp, "4");
  SetFieldText(vf->selfadd, "Y");
  SetFieldText(vf->selfedit, "N");
  SetFieldText(d4field(formDb.ISFLD_data, "OLDREFNUM"), "");
  // The sub-screen runs on this same form, so the form's mode is kept and put back; the methods
  // here that test for browse mode depend on it.
  const int saved = mode;
  lastKey = 0;
  const int answer = RunSubScreen(*this, kPurchaseVatScreen,
                                  ActiveResources().FindDialog(kPurchaseVatDialog) != nullptr ? kPurchaseVatDialog : 0,
                                  nullptr, 1, callbacks, nullptr, 0);
  mode = saved;
  if (answer == 1) {
    WriteScope save;
    save.Append(v);
    // The form is marked as changed only after the commit has succeeded, so a failed save does not
    // count as a new entry.
    if (save.Commit() == 0) {
      dirty = 1;
      callbackChangedTable = 1;
    }
  } else {
    // Clears the buffer's changed flag. CodeBase writes a changed buffer when the table moves to
    // another record, which would put parts of the abandoned entry on file.
    d4changed(v, 0);
  }
  if (doc > 0) d4go(d, doc);
}

// The counterpart of AddVatEntry for withholding tax, with the same care for mode and record
// position. The slip gets the working date, whereas a VAT entry takes the document's date.
void CGlpttForm::AddWhtSlip() {
  if (IsNoRecord() || Reimbursement()) return;
  DATA4* d = currentTable;
  const long doc = d4recNo(d);
  const std::string number = FieldBytes(d4field(d, "DOCNUM"));
  const std::string today = WorkingDate();
  const int saved = mode;
  lastKey = 0;
  if (AddVoucherWhtSlip(*this, number.c_str(), today.c_str(), false) == 1) {
    dirty = 1;
    callbackChangedTable = 1;
  }
  mode = saved;
  if (doc > 0) d4go(d, doc);
}

void CGlpttForm::EnterPage(int grid) {
  if (GetMode() != 0 || IsNoRecord() || Grid(grid) == nullptr) return;
  RereadRecord();
  if (!PettyCashChangeAllowed(&formDb)) return;
  BeginGridEdit(grid, 1);
}

// The print forms walk GLPTT themselves: only the document on show, of
// this kind.
static std::string g_printedDocument;
// The report takes a plain function pointer, so the number to print comes through the static
// above, which Print sets beforehand. The owner is turned back into CDataForm* first, since
// dynamic_cast cannot start from void*. An owner that is not this form keeps all records.
static int KeepKind(void* owner) {
  auto* form = dynamic_cast<CGlpttForm*>(static_cast<CDataForm*>(owner));
  if (form == nullptr) return x4keep;
  GLPTT_FLD* df = GetFldGLPTT(form->formDb);
  return FieldBytes(df->rectyp) == std::string(1, form->Kind()) && FieldBytes(df->docnum) == g_printedDocument
             ? x4keep
             : x4skipRecord;
}

std::string CGlpttForm::PrintName() const {
  if (!Reimbursement()) return type_ == "DP" ? "GLPTT" : "GLPTT" + type_;
  return type_ == "VR" ? "GLPTTRE" : "GLPTT" + type_;
}

void CGlpttForm::Print(int command) {
  if (GetMode() != 0 || IsNoRecord()) return;
  const int first = Reimbursement() ? kCmdPettyPrintReimbursement : kCmdPettyPrintFirst;
  // The general print commands are mapped to the range of this kind: kCmdPrint becomes its first
  // form, and kCmdPrintFirst + 2 becomes the first form + 2. A command that is still outside the
  // petty cash range is ignored.
  if (command == kCmdPrint) command = first;
  if (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2) command = first + (command - kCmdPrintFirst);
  if (command < kCmdPettyPrintFirst || command > kCmdPettyPrintLast) return;
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  // The command's resource text has to hold a print specification, recognised by its parenthesis;
  // without one there is nothing to print.
  if (spec.find('(') == std::string::npos) return;
  g_printedDocument = FieldBytes(d4field(currentTable, "DOCNUM"));
  auto* report = new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, nullptr);
  report->SetRecordFilter(&KeepKind);
  // The report walks GLPTT, so the position is kept and restored after a range check, and
  // ShowAgain then reads the record afresh.
  const long rec = d4recNo(currentTable);
  PrintDocumentForm(*this, PrintName().c_str(), 3, &printForm_, report, spec.c_str(), nullptr, -1, 1, nullptr, nullptr);
  if (rec > 0 && rec <= d4recCount(currentTable)) d4go(currentTable, rec);
  ShowAgain();
}

void CGlpttForm::PrintCertificate(int command) {
  if (Reimbursement() || GetMode() != 0 || IsNoRecord()) return;
  if (command == kCmdWhtCertificateTool) command = kCmdWhtCertificate1;
  DATA4* slips = formDb.ISTAX_data;
  FormGrid* grid = Grid(kWhtGrid);
  // With a focused row the slip table already stands on the slip to print. Otherwise the code
  // below looks for the document's first slip.
  const bool onRow = grid != nullptr && grid->Ctrl() != nullptr && grid->GoToFocusedRecord() == 1 &&
                     d4recNo(slips) > 0 && !d4eof(slips);
  if (!onRow) {
    // No row of the page chosen: the document's first slip.
    TAG4* keep = d4tagSelected(slips);
    d4tagSelect(slips, d4tag(slips, "ISTAX1"));
    const std::string key = FieldBytes(d4field(currentTable, "DOCNUM"));
    // The seek compares only as many characters as the document number has, so it finds the first
    // key that starts with that number, whatever follows it. The tag is restored before the result
    // is tested, so the refusal leaves the order intact too.
    const bool found = d4seekN(slips, key.c_str(), static_cast<short>(key.size())) == 0 && !d4eof(slips);
    d4tagSelect(slips, keep);
    if (!found) {
      ShowErrorBox(kMsgNoWhtSlipToPrint);
      return;
    }
  }
  const long doc = d4recNo(currentTable);
  PrintWhtCertificate(*this, command);
  if (doc > 0 && doc <= d4recCount(currentTable)) d4go(currentTable, doc);
  ShowAgain();
}

int CGlpttForm::OnDelete() { return DeletePettyCashDocument(&formDb) == 1 ? kOpDone : kOpRefused; }

void CGlpttForm::ShowAgain() {
  RereadRecord();
  ShowRecord();
}

// Opens grid 0, which holds the lines on both kinds of document. The record is read again so that
// the check sees a cancellation or reimbursement made since it was shown.
void CGlpttForm::EnterLines() {
  if (GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  if (!PettyCashChangeAllowed(&formDb)) return;
  BeginGridEdit(0, 1);
}

// On a reimbursement grid 1 holds the payment lines, while on a disbursement the same index is the
// VAT page; hence the test of the kind comes first.
void CGlpttForm::EnterPayments() {
  if (!Reimbursement() || GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  if (!PettyCashChangeAllowed(&formDb)) return;
  BeginGridEdit(1, 1);
}

// Asks for a range and gathers the open disbursements in it. Returns how many were taken, 0 when
// none was found or the user gave up, and -1 on a failure. OnFrameCommand logs the command only
// for a positive result.
int CGlpttForm::CreateLines() {
  if (!Reimbursement() || GetMode() != 0 || IsNoRecord()) return 0;
  RereadRecord();
  if (!PettyCashChangeAllowed(&formDb)) return 0;
  ISFLD_FLD* pm = GetFldISFLD(formDb);
  // The defaults are set only the first time this window asks; later the fields keep the range
  // entered before. Twelve blanks to twelve 'z' takes in document numbers made of digits and
  // letters, and the dates span the period of the working date.
  if (!rangeShown_) {
    rangeShown_ = true;
    SetFieldText(pm->docnum1, std::string(12, ' '));
    SetFieldText(pm->docnum2, std::string(12, 'z'));
    char first[9] = {}, last[9] = {};
    if (GetPeriodDates(GetPeriodOfDate(WorkingDate()), first, last) == 0) {
      SetFieldText(pm->date1, first);
      SetFieldText(pm->date2, last);
    }
  }
  if (RunSubScreen(*this, "GLPTTGEN", kLayoutRange, nullptr, 0, kCallbacks, nullptr, 0) != 1) return 0;
  PettyCashRange range{FieldBytes(pm->docnum1), FieldBytes(pm->docnum2), FieldBytes(pm->date1), FieldBytes(pm->date2)};
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int taken = CreateReimbursementLines(&formDb, range);
  QApplication::restoreOverrideCursor();
  // Only an empty result gets a message here; a refusal (-1) has already shown its own in
  // CreateReimbursementLines.
  if (taken == 0) ShowErrorBox(2, "");
  ShowAgain();
  return taken;
}

// The question comes last, after the status and the period have been checked, so the user is not
// asked to confirm something that would then be refused. The record is shown again whatever the
// outcome, as a reimbursement may end as "E" with some payments left.
void CGlpttForm::CancelDocument() {
  if (GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  if (FieldBytes(d4field(currentTable, "DOCSTAT")) == "C") {
    ShowErrorBox(kMsgPettyCancelled);
    return;
  }
  if (v_datprd(FieldBytes(d4field(currentTable, "DOCDAT")).c_str()) != 1) return;
  if (!AskMessage(kMsgPettyConfirmCancel)) return;
  CancelPettyCashDocument(&formDb);
  ShowAgain();
}

void CGlpttForm::Repost() {
  if (!Reimbursement() || GetMode() != 0 || IsNoRecord() || !AllowWritingCommand(kCmdRepostAccount)) return;
  RereadRecord();
  // Without the ledger link PostReimbursement does nothing, so the command stops with a message. A
  // cancelled document is stopped too, as its voucher has been removed.
  if (!Company().ledgerLink) {
    ShowErrorBox(2162);
    return;
  }
  if (FieldBytes(d4field(currentTable, "DOCSTAT")) == "C") {
    ShowErrorBox(kMsgPettyCancelled);
    return;
  }
  RecalculatePettyCashDocument(&formDb);
  LogWritingCommand(kCmdRepostAccount);
  ShowAgain();
}

void CGlpttForm::OpenJournalEntry() {
  if (GetMode() != 0 || IsNoRecord() || settings_.postsToLedger == 0) return;
  // The journal book is chosen in steps: "01" when the current ISRUN record names none, otherwise
  // that record's book, and finally the book of this document's own type when its record is found
  // and filled in.
  std::string book = IsBlank(FieldBytes(d4field(formDb.ISRUN_data, "JNLTYP")))
                         ? "01"
                         : FieldBytes(d4field(formDb.ISRUN_data, "JNLTYP"));
  if (SeekRunningNumber(&formDb, type_.c_str(), nullptr) == 0 &&
      !IsBlank(FieldBytes(d4field(formDb.ISRUN_data, "JNLTYP"))))
    book = FieldBytes(d4field(formDb.ISRUN_data, "JNLTYP"));
  // The view has to be prepared with book and document number before the command opens it, since
  // the command itself carries neither.
  PrepareVoucherView(&formDb, book.substr(0, 2).c_str(), FieldBytes(d4field(currentTable, "DOCNUM")).c_str());
  if (CMainFrame* main = CMainFrame::Instance()) main->OnCommand(kCmdJournalEntryView);
}

// Both grids end here. The recalculation runs first because the status read afterwards comes from
// it: lines of 1,000.00 against payments of 800.00 leave "R" and bring up the message, and
// payments of 1,000.00 leave "N" and no message.
int CGlpttForm::LeaveLines() {
  if (IsNoRecord()) return 0;
  RecalculatePettyCashDocument(&formDb);
  if (Reimbursement() && FieldBytes(d4field(currentTable, "DOCSTAT")) == "R")
    ShowErrorBox(kMsgPettyLinesExceedPayments);
  ShowAgain();
  return 0;
}

int CGlpttForm::LeavePayments() { return LeaveLines(); }

// Decides what the payment line does to the bank records: nothing for a method without a record,
// an addition to a cheque on file, or a new record completed in a sub-screen. It writes no table
// itself; the outcome is left in the buffers and newCheque_ for AddPayment.
int CGlpttForm::PaymentAmountEntered(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  APRCPCQ_FLD* pf = GetFldAPRCPCQ(formDb);
  DATA4* bktrn = formDb.BKTRN_data;
  BKTRN_FLD* bf = GetFldBKTRN(formDb);
  // Text that is not a number converts to 0, so it ends in the same check as a typed zero.
  const double amount = std::atof(call.text->c_str());
  if (amount == 0) return Global("notzero", call);
  f4assignDouble(pf->payamt, amount);
  const std::string number = FieldBytes(pf->chqnum);
  // Reset before the first early return, so a flag left by an earlier line that was given up
  // cannot make this one add a cheque.
  newCheque_ = false;
  if (SeekRunningNumber(&formDb, number.substr(0, 2).c_str(), "ZP") != 0) return 1;  // cash: no record
  const bool inRegister = FieldBytes(d4field(formDb.ISRUN_data, "SRV_VATTYP")).substr(0, 1) == "Y";
  const std::string bank = FieldBytes(d4field(formDb.ISRUN_data, "SHORTNAM")).substr(0, 2);
  DATA4* probe = bktrn;
  TAG4* old = d4tagSelected(probe);
  d4tagSelect(probe, d4tag(probe, "BKTRN3"));
  const bool onFile = d4seek(probe, number.c_str()) == 0;
  d4tagSelect(probe, old);
  // A number on file is fine for a method of the bank register, as one cheque can take several
  // amounts: 300.00 added to a cheque of 500.00 makes 800.00. Another method has one record for
  // each number, so there it is refused.
  if (onFile) {
    if (!inRegister) {
      ShowErrorBox(kMsgPettyChequeNumberUsed, number.c_str());
      return 0;
    }
    return 1;  // the amount goes onto the cheque on file
  }
  if (!inRegister && IsBlank(bank)) return 1;
  newCheque_ = true;
  d4blank(bktrn);
  SetFieldText(bf->chqnum, number);
  SetFieldText(bf->chqdat, FieldBytes(d4field(currentTable, "DOCDAT")));
  // A method without a bank account of its own falls back on the company's bank for paid cheques.
  // The explicit length takes exactly two characters, with no need for a terminator.
  SetFieldText(bf->bnkacc, IsBlank(bank) ? std::string(Company().paidChequeBank, 2) : bank);
  SetFieldText(bf->depcod, std::string(settings_.department, 4));
  SetFieldText(bf->remark, FieldBytes(d4field(currentTable, "REMARK")));
  f4assignDouble(bf->amount, amount);
  const int rc = RunSubScreen(*this, inRegister ? kPaymentChequeScreen : kPaymentRecordScreen,
                              inRegister ? kLayoutPaymentCheque : kLayoutPaymentRecord, nullptr, 1, kCallbacks,
                              nullptr, 0);
  // Giving up the sub-screen refuses the amount, so the line cannot be added without the cheque
  // details.
  return rc == 1 ? 1 : 0;
}

// The flag is used up here whether or not the line was added, so it does not carry over to the
// next one.
int CGlpttForm::AddPayment() {
  const int rc = AddPettyCashPaymentLine(&formDb, newCheque_);
  newCheque_ = false;
  return rc == 1 ? 1 : -1;
}

// RemovePettyCashPaymentLine works on the current record, so APRCPCQ is first moved to the line
// the grid named; if that fails, nothing is removed.
int CGlpttForm::RemovePayment(long line) {
  DATA4* pay = formDb.APRCPCQ_data;
  if (pay == nullptr || d4go(pay, line) != 0) return -1;
  const int rc = RemovePettyCashPaymentLine(&formDb);
  return rc == 1 ? 1 : -1;
}

CGlpttFrame::CGlpttFrame(char kind, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CGlpttForm(kind);
  // These commands change data or lead to changes and are registered as writing commands;
  // cancelling a reimbursement and printing certificates are tied to rights of their own.
  form_->SetWritingCommands({kCmdPettyLines, kCmdPettyLinesKey, kCmdPettyPayments, kCmdPettyCreateLines,
                             kCmdPettyCreateLinesKey, kCmdPettyVatPage, kCmdPettyWhtPage, kCmdRepostAccount});
  form_->SetWritingCommands({kCmdPettyCancelReimbursement}, kRightCancelDoc);
  form_->SetWritingCommands({kCmdWhtCertificateTool}, kRightPrint);
  form_->SetSelfCheckedCommands({kCmdRemark});
  static const int kDisbursementTools[] = {kCmdAdd,      kCmdEdit,        kCmdCancelDocument, kCmdDelete,
                                           kToolSeparator, kCmdCancel,    kCmdSave,           kToolSeparator,
                                           kCmdFirst,    kCmdPrevious,    kCmdNext,           kCmdLast,
                                           kCmdFindKey,  kToolSeparator,  kCmdPrint,          kToolSeparator,
                                           kCmdRemark,   kCmdPettyLines,  kToolSeparator,     kCmdWhtCertificateTool};
  static const int kReimbursementTools[] = {
      kCmdAdd,      kCmdEdit,       kCmdPettyCancelReimbursement, kCmdDelete,        kToolSeparator,
      kCmdCancel,   kCmdSave,       kToolSeparator,               kCmdFirst,         kCmdPrevious,
      kCmdNext,     kCmdLast,       kCmdFindKey,                  kToolSeparator,    kCmdPrint,
      kToolSeparator, kCmdRemark,
      kCmdPettyLines, kCmdPettyCreateLines, kToolSeparator,      kCmdRepostAccount, kToolSeparator,
      kCmdOpenJournalEntry};
  static const ToolButtonRow kDisbursementMenus[] = {{kCmdPrint, 0, 0, kDisbursementPrintMenu},
                                                     {kCmdWhtCertificateTool, 0, 0, kWhtCertificateMenu},
                                                     {0, 0, 0, 0}};
  static const ToolButtonRow kReimbursementMenus[] = {{kCmdPrint, 0, 0, kReimbursementPrintMenu}, {0, 0, 0, 0}};
  // The kind picks the toolbar and its drop-down menus. The tool arrays are passed with their
  // length, the menu rows without one, so the row of zeros has to end them. InitialUpdate comes
  // after Create, once the form has its place in the frame.
  if (kind == '0')
    Create(form_, kReimbursementTools, static_cast<int>(sizeof kReimbursementTools / sizeof kReimbursementTools[0]),
           kReimbursementMenus);
  else
    Create(form_, kDisbursementTools, static_cast<int>(sizeof kDisbursementTools / sizeof kDisbursementTools[0]),
           kDisbursementMenus);
  form_->InitialUpdate();
}

bool CGlpttFrame::OnFrameCommand(int command) {
  // Print and certificate commands come in ranges, so they are tested before the switch. What
  // neither these tests nor the switch takes goes to CModuleFrame, which leaves adding, editing
  // and moving between records to the common code.
  if (command == kCmdPrint || (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2) ||
      (command >= kCmdPettyPrintFirst && command <= kCmdPettyPrintLast)) {
    form_->Print(command);
    return true;
  }
  if (command == kCmdWhtCertificateTool || (command >= kCmdWhtCertificate1 && command <= kCmdWhtCertificate3) ||
      (command >= kCmdWhtCertificateFirst && command <= kCmdWhtCertificateLast)) {
    form_->PrintCertificate(command);
    return true;
  }
  switch (command) {
    case kCmdPettyVatPage:
      form_->EnterPage(1);
      return true;
    case kCmdPettyWhtPage:
      form_->EnterPage(2);
      return true;
    case kCmdPettyLines:
    case kCmdPettyLinesKey:
      form_->EnterLines();
      return true;
    case kCmdPettyPayments:
      form_->EnterPayments();
      return true;
    case kCmdPettyCreateLines:
    case kCmdPettyCreateLinesKey:
      if (form_->CreateLines() > 0) form_->LogWritingCommand(command);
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
      // Remarks open only in browse mode on an existing document, since they are kept under its
      // number and a new document has no final number yet.
      if (form_->GetMode() == 0 && !form_->IsNoRecord())
        EditDocRemarks(*form_, FieldBytes(d4field(form_->currentTable, "DOCNUM")), "B2", "");
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}

// One frame class serves both windows; the character given here is the RECTYP of the documents and
// decides the screen, toolbar and commands.
void RegisterPettyCashWindows() {
  RegisterFrameFactory(kCmdPettyDisbursement, [] { return new CGlpttFrame('1'); });
  RegisterFrameFactory(kCmdPettyReimbursement, [] { return new CGlpttFrame('0'); });
}
