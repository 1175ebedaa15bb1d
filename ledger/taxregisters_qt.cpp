/*
 * Runs the windows of the two VAT registers and of the withholding slips: browsing by month,
 * searching, renumbering purchase entries, printing registers and maintaining their print forms. A
 * frame sets up its form and toolbar, then calls InitialUpdate, which opens the tables, asks for
 * the month and loads the grid on a key of side or type plus month. Sub-screens leave their
 * answers in ISFLD, so its fields are read straight after a sub-screen answers 1. A frame handles
 * its own print commands, then offers a command to the form and last to its base class.
 */
#include "ledger/taxregisters_qt.h"

#include <QToolButton>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "forms/findkey_qt.h"
#include "forms/globaltables.h"
#include "forms/smalldlg_qt.h"
#include "forms/subscreen_qt.h"
#include "ledger/taxforms_qt.h"
#include "ledger/taxreports.h"
#include "ledger/vatreg.h"
#include "ledger/wht.h"
#include "qvtable_apmas.h"
#include "qvtable_armas.h"
#include "qvtable_gljnl.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "report/scopedefaults.h"
#include "report/scopereport.h"
#include "shell/mainframe_qt.h"

namespace {

// These six commands stand for the first six register prints of whichever window is open: 53594
// becomes 43502 for sales VAT, 43552 for purchase VAT and 43702 for slips.
constexpr int kCmdPrintShortcutFirst = 53592;
constexpr int kCmdPrintShortcutLast = 53597;
constexpr int kCmdVatRenumberAlt = 53518;
constexpr int kStrInternalNo = 28501;
constexpr int kStrInvoiceNo = 28518;

// The template name and run mode of a print command's string: "( name, n )".
bool PrintSpec(int command, std::string* name, int* mode) {
  // A string ending in "( isvats.rl, 2 )" gives the name isvats.rl and mode 2. With "( isvats.rl
  // )" the number fails to scan and the mode stays 1. On a false answer neither output has been
  // touched.
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  const size_t open = spec.find('(');
  if (open == std::string::npos) return false;
  char file[260] = {};
  int n = 1;
  if (std::sscanf(spec.c_str() + open + 1, " %259[^ ,]%*[ ,]%d", file, &n) < 1) return false;
  *name = file;
  *mode = n;
  return true;
}

// The print directive's second word, the shipped template ("isvats.rl").
std::string DirectiveFile(int command) {
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  const size_t open = spec.find('(');
  if (open == std::string::npos) return {};
  char kind[8] = {}, file[260] = {};
  // In "( E, isvatsn.rl2 )" the first word is E and the result isvatsn.rl2. The second set also
  // stops at the closing parenthesis, so a name written right against it comes out whole. Fewer
  // than two words give an empty name.
  if (std::sscanf(spec.c_str() + open + 1, " %7[^ ,]%*[ ,]%259[^ ,)]", kind, file) < 2) return {};
  return file;
}
std::string Lower(std::string s) {
  // The cast matters for bytes above 127: a negative char passed to tolower is undefined
  // behaviour.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// A search's description with the caption of its string.
std::string SearchText(const char* before, int caption, const char* after) {
  return std::string(before) + SplitCommandText(LoadResourceString(caption)).prompt + after;
}

// A sub-screen's layout when the language's resources hold it.
int LayoutOf(int templateId) { return ActiveResources().FindDialog(templateId) != nullptr ? templateId : 0; }
constexpr int kRenumberDialog = 3504;
constexpr int kVatMonthDialog = 3502;
constexpr int kVatScopeDialog = 3505;
constexpr int kTaxMonthDialog = 3702;
constexpr int kTaxScopeDialog = 3705;

// Given to a register run as its chooser. It answers 0 when the dialog is cancelled, and otherwise
// the chosen number.
int ChooseForm(int count) {
  CSelectFormDlg dlg(count, CMainFrame::Instance());
  const int answer = dlg.exec();
  return answer == 1 ? dlg.chosen : 0;
}

// Null when the callback comes from a form of another class. The handlers below then answer 0 or
// -1 without touching a record.
CVatForm* VatFormOf(CallbackCall& call) { return dynamic_cast<CVatForm*>(call.form); }
int VatBeforeAdd(CallbackCall& call) {
  CVatForm* form = VatFormOf(call);
  return form != nullptr ? isvat_BeforeAdd(*form, form->Side()) : 0;
}
int VatBeforeEdit(CallbackCall& call) {
  CVatForm* form = VatFormOf(call);
  return form != nullptr ? isvat_BeforeEdit(*form, form->Side()) : 0;
}
// The row's delete: the entry is detached (or the slip marked '*'), never
// removed. The edit hook has done it when the grid asked it first; a delete
// that interrupts the row's own edit does not ask again and gets it done here.
int DetachEntry(CallbackCall& call) {
  CVatForm* form = VatFormOf(call);
  if (form == nullptr || form->formDb.ISVAT_data == nullptr) return -1;
  // An entry already starred counts as done, which avoids a second write and a second status
  // check. Otherwise isvat_BeforeEdit answers 1 only from its delete branch, so outside delete
  // mode, or after a refusal or failed write, the result is -1.
  if (f4ptr(d4field(form->formDb.ISVAT_data, "DOCNUM"))[0] == '*') return 1;
  return isvat_BeforeEdit(*form, form->Side()) == 1 ? 1 : -1;
}
int MarkSlipDeleted(CallbackCall& call) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  if (form == nullptr || form->formDb.ISTAX_data == nullptr) return -1;
  // The same rule as for VAT entries, with the mark in CANCEL instead of the first character of
  // the document number.
  if (f4ptr(d4field(form->formDb.ISTAX_data, "CANCEL"))[0] == '*') return 1;
  return istax_BeforeEdit(*form) == 1 ? 1 : -1;
}

const CallbackEntry kVatFormEvents[] = {
    {"isvat_BeforeAdd", &VatBeforeAdd},
    {"isvat_BeforeEdit", &VatBeforeEdit},
    {"isvat_Delete", &DetachEntry},
    {nullptr, nullptr},
};

// Only the delete is listed here; the add and edit hooks of slips come from
// kWhtSlipEventCallbacks, which CTaxForm::Callbacks joins to this table.
const CallbackEntry kTaxFormEvents[] = {
    {"istax_Delete", &MarkSlipDeleted},
    {nullptr, nullptr},
};

}  // namespace

// ---------------------------------------------------------------------------
// VAT registers.

const CallbackEntry* CVatForm::Callbacks() {
  // Built once and shared by the sales and purchase windows. That works because the handlers take
  // the side from the form in the call and keep nothing of their own.
  static const std::vector<CallbackEntry> table =
      ComposeCallbackTable<CallbackEntry>(nullptr, {kVatFormEvents, kVatLineCallbacks, kWhtSlipCallbacks});
  return table.data();
}

CVatForm::CVatForm(char side, QWidget* parent) : CDataForm(parent), side_(side) {}

bool CVatForm::InitialUpdate() {
  // Without any of these tables the window asks to be closed. The result of opening GLJNL further
  // down is not tested, so the register also opens without it.
  if (!FirstUpdate() || UseISFLD(formDb) == nullptr || UseISTAB(formDb) == nullptr ||
      UseISVAT(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
    emit closeRequested();
    return false;
  }
  UseGLJNL(formDb);
  SetArScopeDefaults(&formDb);
  // The prompt runs over the parameter record before the register's screen.
  currentTable = formDb.ISFLD_data;
  // No grid exists yet, so this call only sets month_; the grid gets its range from LoadScreen
  // below. Cancelling the first prompt closes the window.
  if (!ChangeMonth()) {
    emit closeRequested();
    return false;
  }
  currentTable = formDb.ISVAT_data;
  // Purchases of March 2025 give the key P202503. With a blank month only the side letter is left.
  const std::string key = std::string(1, side_) + month_;
  SetTemplateName(std::to_string(kVatDialog));
  if (LoadScreen(side_ == 'S' ? "ISVATS" : "ISVATP", Callbacks(), key.c_str(), key.c_str(), 1, 1) < 0) {
    emit closeRequested();
    return false;
  }
  PostFormMessage(kMsgActivateFirstGrid);
  return true;
}

bool CVatForm::ChangeMonth() {
  const CallbackEntry* table = Callbacks();
  // On cancel month_ keeps its value, so the register goes on showing the month it had.
  if (RunSubScreen(*this, "GVATPRD.G", LayoutOf(kVatMonthDialog), nullptr, 0, table, nullptr, 0) != 1) return false;
  // VATPRD holds a full date and the key needs only year and month: 20250301 gives 202503.
  const std::string month = FieldBytes(GetFldISFLD(formDb)->vatprd).substr(0, 6);
  month_ = IsBlank(month) ? std::string() : month;
  if (gridCount > 0) ShowMonth();
  return true;
}

void CVatForm::ShowMonth() {
  const std::string key = std::string(1, side_) + month_;
  // The range and the grid's prefix must be given the same key. GoFirst then moves the table from
  // the old month into the new range.
  SetKeyRange(key, key);
  SetGridKeyPrefix(key);
  GoFirst();
}

void CVatForm::Renumber(bool byTaxDate) {
  // The renumbering gets month_ as its scope, so a register opened on a blank month is refused
  // before the prompt.
  if (month_.empty()) {
    ShowErrorBox(kMsgVatRenumberNoMonth);
    return;
  }
  if (RunSubScreen(*this, "GVATRENU.G", LayoutOf(kRenumberDialog), nullptr, 0, Callbacks(), nullptr, 0) != 1) return;
  std::string department = FieldBytes(GetFldISFLD(formDb)->dep1);
  if (IsBlank(department)) department = "*";
  RenumberVatEntries(&formDb, side_, month_, byTaxDate, department);
  // Logged under one command number, whichever of the renumbering commands started it.
  LogWritingCommand(kCmdVatRenumber);
  ReloadGrid(0, 1);
}

void CVatForm::PrintRegister(int command) {
  std::string name;
  int mode = 1;
  if (!PrintSpec(command, &name, &mode)) return;
  if (RunSubScreen(*this, "GVATDAT.G", LayoutOf(kVatScopeDialog), nullptr, 0, Callbacks(), nullptr, 0) != 1) return;
  ISFLD_FLD* p = GetFldISFLD(formDb);
  VatRegisterScope scope;
  scope.side = side_;
  // The month comes from the scope screen, not from month_, so the printed month may differ from
  // the browsed one.
  const std::string month = FieldBytes(p->vatprd).substr(0, 6);
  scope.month = IsBlank(month) ? std::string() : month;
  scope.from = FieldBytes(p->date1);
  scope.to = FieldBytes(p->date2);
  scope.department = IsBlank(FieldBytes(p->dep1)) ? "*" : TrimmedRight(FieldBytes(p->dep1));
  // ScopedRun reads the page and line fields of ISFLD, so it has to follow the sub-screen above.
  TaxRegisterRun run = ScopedRun(name);
  // Printing moves through the same ISVAT table the grid shows. The record number brings the table
  // back to the user's row afterwards.
  const long kept = d4recNo(formDb.ISVAT_data);
  PrintVatRegister(run, scope);
  if (kept > 0) d4go(formDb.ISVAT_data, kept);
}

// A register run on the pages and lines the scope sub-screen left in ISFLD.
TaxRegisterRun CVatForm::ScopedRun(const std::string& name) {
  ISFLD_FLD* p = GetFldISFLD(formDb);
  TaxRegisterRun run;
  // The run holds pointers to this form and its tables, so it must not outlive the form.
  run.db = &formDb;
  run.rights = reinterpret_cast<const unsigned char*>(rights.data());
  run.owner = this;
  run.templateName = name;
  run.firstPage = static_cast<int>(f4double(p->page1));
  run.lastPage = static_cast<int>(f4double(p->page2));
  // A blank or zero last page means no upper limit in practice: first 1 and last 0 give pages 1 to
  // 9999.
  if (run.lastPage < 1) run.lastPage = 9999;
  run.pageLines = static_cast<int>(f4double(p->line));
  run.choose = &ChooseForm;
  return run;
}

void CVatForm::PrintNoTransaction(int command) {
  std::string name;
  int mode = 1;
  if (!PrintSpec(command, &name, &mode)) return;
  if (RunSubScreen(*this, "GVATDAT.G", LayoutOf(kVatScopeDialog), nullptr, 0, Callbacks(), nullptr, 0) != 1) return;
  // The prompt is the register's own, but no scope is built from it here: the run carries only the
  // template, pages and lines.
  TaxRegisterRun run = ScopedRun(name);
  const long kept = d4recNo(formDb.ISVAT_data);
  PrintVatNoTransaction(run);
  if (kept > 0) d4go(formDb.ISVAT_data, kept);
}

void CVatForm::MaintainForm(int command) {
  const std::string directive = SplitCommandText(LoadResourceString(command)).printSpec;
  if (directive.find('(') == std::string::npos) return;
  // The "No Transaction" forms have their own names beside the register's.
  const std::string register_ = side_ == 'S' ? "isvats" : "isvatp";
  const std::string empty = register_ + "n";
  const std::string file = Lower(DirectiveFile(command));
  // On the sales side isvatsn.rl2 starts with "isvatsn." and is a no-transaction form, while
  // isvats.rl is not. The name was put in lower case first, so the case used in the resource
  // string does not matter.
  const bool noTransaction = file.rfind(empty + ".", 0) == 0;
  const int first = side_ == 'S' ? kCmdSalesNoTransaction : kCmdPurchaseNoTransaction;
  // The command given for a test print has to fit the form being maintained: the second
  // no-transaction command, or the last register command of the side, 43506 or 43556.
  const int testCommand = noTransaction ? first + 1 : (side_ == 'S' ? 43506 : 43556);
  auto* report = new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this,
                                VatReportCallbacks());
  const long kept = d4recNo(formDb.ISVAT_data);
  PrintDocumentForm(*this, (noTransaction ? empty : register_).c_str(), 6, &formNumber_, report, directive.c_str(),
                    this, testCommand);
  if (kept > 0) d4go(formDb.ISVAT_data, kept);
}

void CVatForm::Search(bool byInvoice) {
  if (mode != 0) return;
  // The two searches differ in their index: ISVAT5 with 15 characters for the invoice number,
  // ISVAT1 with 12 for the internal number.
  const std::string text = byInvoice ? SearchText("sn2, ISVAT5, 15, 0, ", kStrInvoiceNo, ", XXXXXXXXXXXXXXX, 1, 1")
                                     : SearchText("sn2, ISVAT1, 12, 1, ", kStrInternalNo, ", !!!!!!!!!!, 1, 1");
  FindRecordByKey(*this, text.c_str(), nullptr);
}

// True means the command belongs to this form, even when the mode, the side or the print right
// kept it from running. The frame then does not pass it on to its base class.
bool CVatForm::OnCommand(int command) {
  switch (command) {
    case kCmdFindKey:
      Search(false);
      return true;
    case kCmdVatSearchInvoice:
      Search(true);
      return true;
    case kCmdVatChangeMonth:
      if (mode == 0) ChangeMonth();
      return true;
    case kCmdVatSortByDocumentDate:
    case kCmdVatSortByTaxDate:
      if (FormGrid* grid = Grid(0)) {
        // Grid index 1 orders by tax date and 2 by document date. The reload is what brings the
        // rows into the new order.
        grid->SetIndex(command == kCmdVatSortByTaxDate ? 1 : 2);
        ReloadGrid(0, 1);
      }
      return true;
    case kCmdVatRenumber:
    case kCmdVatRenumberAlt:
    case kCmdVatRenumberByDocumentDate:
      // Only purchase entries are renumbered; on the sales side the command is taken and nothing
      // happens.
      if (side_ == 'P' && mode == 0) Renumber(false);
      return true;
    case kCmdVatRenumberByTaxDate:
      if (side_ == 'P' && mode == 0) Renumber(true);
      return true;
    default:
      break;
  }
  if (command >= kCmdPrintShortcutFirst && command <= kCmdPrintShortcutLast) {
    PrintRegister((side_ == 'S' ? 43500 : 43550) + command - kCmdPrintShortcutFirst);
    return true;
  }
  const int first = side_ == 'S' ? 43500 : 43550;
  // Seven commands per side, 43500 to 43506 or 43550 to 43556. The shortcuts above reach only the
  // first six.
  if (command >= first && command <= first + 6) {
    if (mode == 0 && CheckPrintRight() != 0) PrintRegister(command);
    return true;
  }
  const int noTransaction = side_ == 'S' ? kCmdSalesNoTransaction : kCmdPurchaseNoTransaction;
  const int last = side_ == 'S' ? kCmdSalesFormLast : kCmdPurchaseFormLast;
  if (command == noTransaction || command == noTransaction + 1) {
    if (mode == 0 && CheckPrintRight() != 0) PrintNoTransaction(command);
    return true;
  }
  // The two commands that print were taken just above, so what remains up to the last one is form
  // maintenance.
  if (command > noTransaction + 1 && command <= last) {
    if (mode == 0) MaintainForm(command);
    return true;
  }
  return false;
}

CVatFrame::CVatFrame(char side, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CVatForm(side);
  form_->SetWritingCommands({kCmdVatRenumber, kCmdVatRenumberAlt, kCmdVatRenumberByDocumentDate,
                             kCmdVatRenumberByTaxDate, kCmdVatRenumberMenu});
  // The month and the order only choose what the register shows.
  form_->SetReadOnlyCommands({kCmdVatChangeMonth, kCmdVatSortByDocumentDate, kCmdVatSortByTaxDate});
  // The purchase toolbar differs from the sales one by the renumbering button. The button menus
  // below end with a row of zeros, so a new menu goes above that row.
  static const int kPurchaseTools[] = {kCmdAdd,  kCmdEdit, kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                                       kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast, kCmdFindKey,
                                       kToolSeparator, kCmdPrint, kCmdVatRenumber, kCmdVatChangeMonth};
  static const int kSalesTools[] = {kCmdAdd,  kCmdEdit, kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                                    kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast, kCmdFindKey,
                                    kToolSeparator, kCmdPrint, kCmdVatChangeMonth};
  static const ToolButtonRow kPurchaseMenus[] = {{kCmdFindKey, 0, 0, kMenuVatSearch},
                                                 {kCmdPrint, 0, 0, kMenuPurchasePrint},
                                                 {kCmdVatRenumber, 0, 0, kMenuVatRenumber},
                                                 {0, 0, 0, 0}};
  static const ToolButtonRow kSalesMenus[] = {{kCmdPrint, 0, 0, kMenuSalesPrint}, {0, 0, 0, 0}};
  if (side == 'P')
    Create(form_, kPurchaseTools, static_cast<int>(std::size(kPurchaseTools)), kPurchaseMenus);
  else
    Create(form_, kSalesTools, static_cast<int>(std::size(kSalesTools)), kSalesMenus);
  // Runs last, once the command lists and the toolbar are in place. Its answer is not read here:
  // on failure the form has already emitted closeRequested.
  form_->InitialUpdate();
}

bool CVatFrame::OnFrameCommand(int command) {
  if (command == kCmdPrint || command == kCmdPrintFirst) {
    if (form_->GetMode() == 0) form_->PrintRegister(form_->Side() == 'S' ? 43500 : 43550);
    return true;
  }
  // The renumbering button's list, while browsing.
  if (command == kCmdVatRenumberMenu) {
    // The menu hangs on the renumbering button, which only the purchase toolbar has. In the sales
    // window the lookup finds no menu and the command ends there.
    if (form_->GetMode() == 0 && ToolBar() != nullptr)
      if (QToolButton* button = ToolBar()->Button(kCmdVatRenumber); button != nullptr && button->menu() != nullptr)
        button->showMenu();
    return true;
  }
  if (form_->OnCommand(command)) return true;
  return CModuleFrame::OnFrameCommand(command);
}

// ---------------------------------------------------------------------------
// Withholding tax.

const CallbackEntry* CTaxForm::Callbacks() {
  static const std::vector<CallbackEntry> table = ComposeCallbackTable<CallbackEntry>(
      nullptr, {kTaxFormEvents, kWhtSlipEventCallbacks, kWhtSlipCallbacks, kVatLineCallbacks});
  return table.data();
}

CTaxForm::CTaxForm(QWidget* parent) : CDataForm(parent) {}

bool CTaxForm::InitialUpdate() {
  // ISTAX and the supplier table are required, while the customer table opened below is not tested
  // and its absence does not stop the window.
  if (!FirstUpdate() || UseISRUN(formDb) == nullptr || UseISFLD(formDb) == nullptr ||
      UseISTAB(formDb) == nullptr || UseAPMAS(formDb) == nullptr || UseISTAX(formDb) == nullptr ||
      error4code(&formDb.cb4) < 0) {
    emit closeRequested();
    return false;
  }
  UseARMAS(formDb);
  SetArScopeDefaults(&formDb);
  currentTable = formDb.ISFLD_data;
  if (!ChangeMonth()) {
    emit closeRequested();
    return false;
  }
  // Set only now because the month prompt needed ISFLD as the current table. The grid must load
  // over ISTAX.
  currentTable = SelectISTAX2(formDb);
  const std::string key = type_ + month_;
  SetTemplateName(std::to_string(kTaxDialog));
  if (LoadScreen("ISTAX", Callbacks(), key.c_str(), key.c_str(), 1, 1) < 0) {
    emit closeRequested();
    return false;
  }
  PostFormMessage(kMsgActivateFirstGrid);
  return true;
}

bool CTaxForm::ChangeMonth() {
  if (RunSubScreen(*this, "GTAXPRD.G", LayoutOf(kTaxMonthDialog), nullptr, 0, Callbacks(), nullptr, 0) != 1) return false;
  type_ = FieldBytes(GetFldISFLD(formDb)->taxtyp);
  // Padding to four characters puts the month at a fixed place: type AB and March 2025 give "AB
  // 202503". istax_BeforeAdd relies on this when it takes the first four characters of the key as
  // the type.
  type_.resize(4, ' ');
  const std::string month = FieldBytes(GetFldISFLD(formDb)->taxprd);
  month_ = IsBlank(month) ? std::string() : month.substr(0, 6);
  // The form name takes the type without its padding, so AB gives ISTXAB. Until the first
  // confirmed prompt it is empty, and MaintainForm then does nothing.
  printBase_ = "ISTX" + TrimmedRight(type_);
  if (gridCount > 0) ShowKey();
  return true;
}

void CTaxForm::ShowKey() {
  const std::string key = type_ + month_;
  SetKeyRange(key, key);
  SetGridKeyPrefix(key);
  GoFirst();
}

void CTaxForm::PrintRegister(int command) {
  std::string extension;
  int mode = 1;
  // Here the first word of the command's string is only the tail of the template name; the type
  // supplies the front part below.
  if (!PrintSpec(command, &extension, &mode)) return;
  if (RunSubScreen(*this, "GTAXDAT.G", LayoutOf(kTaxScopeDialog), nullptr, 0, Callbacks(), nullptr, 0) != 1) return;
  ISFLD_FLD* p = GetFldISFLD(formDb);
  WhtRegisterScope scope;
  const std::string month = FieldBytes(p->taxprd);
  scope.month = IsBlank(month) ? std::string() : month.substr(0, 6);
  scope.from = FieldBytes(p->date1);
  scope.to = FieldBytes(p->date2);
  scope.department = IsBlank(FieldBytes(p->dep1)) ? "*" : TrimmedRight(FieldBytes(p->dep1));
  const std::string type = TrimmedRight(FieldBytes(p->taxtyp));
  // A type left blank on the scope screen falls back to the browsed one, both here and in the
  // template name. With type AB and a first word of .rl the template is ISTXAB.rl.
  scope.type = type.empty() ? type_ : type;
  TaxRegisterRun run;
  run.db = &formDb;
  run.rights = reinterpret_cast<const unsigned char*>(rights.data());
  run.owner = this;
  run.templateName = "ISTX" + (type.empty() ? TrimmedRight(type_) : type) + extension;
  run.firstPage = static_cast<int>(f4double(p->page1));
  run.lastPage = static_cast<int>(f4double(p->page2));
  if (run.lastPage < 1) run.lastPage = 9999;
  run.pageLines = static_cast<int>(f4double(p->line));
  run.choose = &ChooseForm;
  const long kept = d4recNo(formDb.ISTAX_data);
  // The number from the command's string is passed on as the kind of run; it is 1 when the string
  // has none.
  PrintWhtRegister(run, scope, mode);
  if (kept > 0) d4go(formDb.ISTAX_data, kept);
}

void CTaxForm::MaintainForm(int command) {
  const std::string directive = SplitCommandText(LoadResourceString(command)).printSpec;
  if (directive.find('(') == std::string::npos || printBase_.empty()) return;
  auto* report = new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this,
                                WhtReportCallbacks());
  const long kept = d4recNo(formDb.ISTAX_data);
  PrintDocumentForm(*this, printBase_.c_str(), 6, &formNumber_, report, directive.c_str(), this, 43706);
  if (kept > 0) d4go(formDb.ISTAX_data, kept);
}

bool CTaxForm::OnCommand(int command) {
  if (command == kCmdWhtChangeMonth) {
    if (mode == 0) ChangeMonth();
    return true;
  }
  // The whole number is typed: a picture of the type's two letters alone
  // would take nothing after them.
  if (command == kCmdFindKey) {
    if (mode == 0) FindRecordByKey(*this, SearchText("sn2, ISTAX1, 12, 2, ", kStrInternalNo, ", !!!!!!!!!!!!, 0").c_str(), nullptr);
    return true;
  }
  if (command >= kCmdWhtFormFirst && command <= kCmdWhtFormLast) {
    if (mode == 0) MaintainForm(command);
    return true;
  }
  if (command >= kCmdPrintShortcutFirst && command <= kCmdPrintShortcutLast) {
    PrintRegister(43700 + command - kCmdPrintShortcutFirst);
    return true;
  }
  if (command >= 43700 && command <= 43706) {
    if (mode == 0 && CheckPrintRight() != 0) PrintRegister(command);
    return true;
  }
  // The toolbar button and the two extra commands are turned into certificate commands before the
  // range test below: 53546 and 53602 become 53547, and 53603 becomes 53548.
  if (command == 53546 || command == 53602) command = kCmdWhtCertificate1;
  if (command == 53603) command = kCmdWhtCertificate1 + 1;
  if ((command >= kCmdWhtCertificate1 && command <= kCmdWhtCertificate3) ||
      (command >= kCmdWhtCertificateFirst && command <= kCmdWhtCertificateLast)) {
    if (mode == 0) PrintWhtCertificate(*this, command);
    return true;
  }
  return false;
}

CTaxFrame::CTaxFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CTaxForm;
  form_->SetReadOnlyCommands({kCmdWhtChangeMonth});
  // The certificate commands are registered with the print right, unlike the renumbering commands
  // of the VAT window, which name no right.
  form_->SetWritingCommands({53546, 53602, 53603}, kRightPrint);
  static const int kTools[] = {kCmdAdd,  kCmdEdit, kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast, kCmdFindKey,
                               kToolSeparator, kCmdPrint, kCmdWhtChangeMonth, 53546};
  static const ToolButtonRow kMenus[] = {{kCmdFindKey, 0, 0, kMenuWhtSearch},
                                         {kCmdPrint, 0, 0, kMenuWhtPrint},
                                         {53546, 0, 0, kMenuWhtCertificate},
                                         {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(std::size(kTools)), kMenus);
  form_->InitialUpdate();
}

bool CTaxFrame::OnFrameCommand(int command) {
  if (command == kCmdPrint || command == kCmdPrintFirst) {
    // The plain print button runs the first register, 43700, and only while browsing. In other
    // modes the command is still taken, so the base class does not see it.
    if (form_->GetMode() == 0) form_->PrintRegister(43700);
    return true;
  }
  if (form_->OnCommand(command)) return true;
  return CModuleFrame::OnFrameCommand(command);
}

void RegisterTaxRegisters() {
  // The lambdas build a new frame when they are called, so registering opens no window and no
  // table.
  RegisterFrameFactory(kCmdPurchaseTax, [] { return new CPVatFrame; });
  RegisterFrameFactory(kCmdSalesTax, [] { return new CSVatFrame; });
  RegisterFrameFactory(kCmdWithholdingTax, [] { return new CTaxFrame; });
}

namespace {

// The form number the report window keeps between its register prints: the
// chooser offers it and keeps the answer.
int* g_rowFormNumber = nullptr;
int ChooseRowForm(int count) {
  CSelectFormDlg dlg(count, CMainFrame::Instance());
  // The remembered number is offered only if it fits the present count: a 4 kept from an earlier
  // print is passed over when there are three forms. Cancelling answers 0 and leaves the
  // remembered number alone.
  if (g_rowFormNumber != nullptr && *g_rowFormNumber >= 1 && *g_rowFormNumber <= count) dlg.chosen = *g_rowFormNumber;
  if (dlg.exec() != 1) return 0;
  if (g_rowFormNumber != nullptr) *g_rowFormNumber = dlg.chosen;
  return dlg.chosen;
}

// The form is not tested for null, so callers must do that first, as both print hooks do.
const unsigned char* RightsOf(CDataForm* form) { return reinterpret_cast<const unsigned char*>(form->rights.data()); }

}  // namespace

void InstallTaxRegisterPrintHooks() {
  // The row's own text names the template ("ISVATP.RF?, 1"); the window
  // has already blanked the month for the rows sorted by invoice date.
  // Its variant: 1 the month with the offer of the late entries, 2 the
  // month alone, 3 the late entries only, 4 by the scope's dates.
  SetVatRegisterPrintHook([](CDataForm* scope, const std::string&, const std::string& entry, int variant,
                             const char* side, int* formNumber) {
    if (scope == nullptr || side == nullptr || (side[0] != 'P' && side[0] != 'S')) return -1;
    // The chooser's signature has no room for the window's number, so it travels through this
    // pointer. It is set just before the print and cleared right after, so no later chooser call
    // writes into a window that may be gone.
    g_rowFormNumber = formNumber;
    const int rc =
        PrintVatRegisterFromScope(&scope->formDb, RightsOf(scope), scope, side[0], entry, &ChooseRowForm, variant);
    g_rowFormNumber = nullptr;
    return rc;
  });
  // The row's variant is the register's run: 1 the month with the offer of
  // the late slips, 2 the month alone, 3 the late slips only.
  SetWhtRegisterPrintHook([](CDataForm* scope, const std::string&, const std::string& fileName, int variant,
                             const std::string&, int* formNumber) {
    if (scope == nullptr) return -1;
    g_rowFormNumber = formNumber;
    const int rc = PrintWhtRegisterFromScope(&scope->formDb, RightsOf(scope), scope, fileName,
                                             variant < 1 ? 1 : variant, &ChooseRowForm);
    g_rowFormNumber = nullptr;
    return rc;
  });
}
