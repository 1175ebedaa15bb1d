/*
 * Runs the screen of units kept in ISSN, each with service lines in ISSNIT, and the frame around
 * it. A command reaches CIssnFrame::OnFrameCommand, which offers it to the shared item-file
 * handler and then to the form's own methods. The free functions at the top are bound to the
 * screen by name through kCallbacks, or handed to the print run as its before and after hooks.
 * Nearly everything works on the current record of currentTable, so code that may move it goes
 * back by record number. printedUnit and printRight carry one print from the command through both
 * hooks.
 */
#include "stock/issn_qt.h"

#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/custcheck.h"
#include "forms/dataform_qt.h"
#include "forms/questions_qt.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "qvtable_armas.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isfld.h"
#include "qvtable_issn.h"
#include "qvtable_issnit.h"
#include "qvtable_istab.h"
#include "report/rwtreport.h"
#include "shell/rights.h"
#include "stock/itemcommands_qt.h"
#include "stock/itemfiles.h"
#include "stock/itemsets.h"
#include "stock/stockio.h"

namespace {

constexpr int kUnitDialog = 102;
constexpr int kRenumberDialog = 2016;
constexpr int kCmdLines = 53587;
constexpr int kCmdServiceLines = 42253;
constexpr int kCmdApprove = 53520;
constexpr int kCmdWithdraw = 53521;
constexpr int kCmdRemark = 53518;
constexpr int kCmdChangeCodeKey = 53551;
constexpr int kMsgApproved = 565;
constexpr int kMsgApprovedAgain = 567;
constexpr int kMsgApprovalWithdrawn = 568;
// Also one of the results of SerialPrintRule, so UnitBeforePrint compares the rule with it
// directly.
constexpr int kMsgNotApproved = 77;
constexpr int kMsgDeleted = 563;
constexpr int kMsgRenumbered = 559;
// Deleting and renumbering ask for an authorisation below this level; approving has no level test
// and passes 0.
constexpr int kTopLevel = 9;
constexpr size_t kNumberWidth = 15;
constexpr int kMsgReprint = 557;
constexpr int kMsgFirstPrint = 564;
constexpr int kRightPrintByte = 5;
constexpr int kPrintMenu = 2004;
constexpr int kSearchMenu = 2005;
constexpr int kStrProductNo = 28516;
constexpr int kStrSerialNo = 28517;

// Gives null for a missing form or one of another class, so callers test the result before use.
CIssnForm* FormOf(CallbackCall& call) { return dynamic_cast<CIssnForm*>(call.form); }

// vissn_cuscod: the customer's check and credit warning; the code is kept
// whatever it says, the name follows a customer that passed.
int UnitCustomer(CallbackCall& call) {
  CIssnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 1;
  // The check stands first in the condition so that it runs on every call, even for an unchanged
  // code. The name is copied just when the code differs from the last one taken, so a name typed
  // over by hand survives another pass through the field.
  if (ValidateCustomerCode(call) == 1 && *call.text != form->lastCustomer) {
    DATA4* customers = form->formDb.ARMAS_data;
    if (customers != nullptr && d4recNo(customers) > 0 && !d4eof(customers))
      f4assign(d4field(form->formDb.ISSN_data, "CUSNAM"), FieldBytes(GetFldARMAS(form->formDb)->cusnam).c_str());
    form->lastCustomer = *call.text;
    form->ShowRecord(1, 0);
  }
  return 1;
}

int LineBeforeAdd(CallbackCall& call) {
  CIssnForm* form = FormOf(call);
  if (form == nullptr) return 0;
  DATA4* lines = form->formDb.ISSNIT_data;
  // Blanking comes before the date, which it would otherwise wipe.
  d4blank(lines);
  f4assign(d4field(lines, "SRVDAT"), WorkingDate());
  return 1;
}

int LineAdd(CallbackCall& call) {
  CIssnForm* form = FormOf(call);
  if (form == nullptr) return -1;
  // The unit's number is what ties the line to it; without it the new line would belong to no
  // unit.
  f4assign(d4field(form->formDb.ISSNIT_data, "SERIAL"), FieldBytes(GetFldISSN(form->formDb)->serial).c_str());
  return 0;
}

int LinesEnd(CallbackCall& call) {
  CIssnForm* form = FormOf(call);
  // Reopens the unit's fields, which OnAdd, OnEdit and EditLines close while the lines are worked
  // on.
  if (form != nullptr) form->SetFieldsEditable(1);
  return 1;
}

// v_serial_x: the new product number, not blank and no unit's.
int FreeNumber(CallbackCall& call) {
  CIssnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // Padded to the key's full width, so "A100" is looked up with 11 spaces after it. The search
  // makes no exception for the unit on screen, so its present number is refused too.
  const std::string number = PadText(*call.text, kNumberWidth);
  if (number == std::string(kNumberWidth, ' ')) return 0;
  if (KeyExists(d4tag(form->formDb.ISSN_data, "ISSN1"), number.c_str())) {
    ShowErrorBox(kMsgCodeOnFile, TrimmedRight(number).c_str());
    return 0;
  }
  return 1;
}

// The pointer is read as a CDataForm before the step down to CIssnForm, so whoever passes the
// owner must pass that base pointer.
CIssnForm* PrintingForm(void* owner) { return static_cast<CIssnForm*>(static_cast<CDataForm*>(owner)); }

// Before the unit's document goes to the printer: the unit locked, its
// approval against the company's setting, then the print right, or a
// supervisor's authorisation for a first print without it or a re-print.
int UnitBeforePrint(CRwtReport*, void* owner) {
  CIssnForm* form = PrintingForm(owner);
  DATA4* units = form != nullptr ? form->currentTable : nullptr;
  if (units == nullptr || form->printedUnit < 1) return -1;
  d4go(units, form->printedUnit);
  // Once the lock is held, a refusal has to release it; a go-ahead returns with the unit still
  // locked.
  if (LockRecord(units, 0) != 0) return -1;
  const std::string number = FieldBytes(GetFldISSN(form->formDb)->serial);
  const int count = f4int(d4field(units, "PRNCNT"));
  const int level = Company().reprintLevel;
  SetAuthorizingUser(SessionUserId());
  const bool mayPrint = form->rights[kRightPrintByte] != 0;
  // Rule 0 leaves the decision to the user's own right, 77 and 78 refuse with that message, and
  // another value asks for an authorisation under that message number.
  const int rule = SerialPrintRule(static_cast<char>(Company().approvalMethod), !TrimmedRight(FieldBytes(GetFldISSN(form->formDb)->approve)).empty(),
                                   count, level, mayPrint, AuthorityUserLevel());
  int right = mayPrint ? form->rights[kRightPrintByte] : 0;
  if (rule == kMsgNotApproved || rule == 78) {
    ShowErrorBox(rule);
    right = -1;
  } else if (rule != 0) {
    // The copy about to be printed is named, not those already made: a count of 2 asks for copy 3.
    right = AuthorityReprint(&form->formDb, level, rule, TrimmedRight(number).c_str(), count + 1);
  }
  // Also catches rule 0 for a user without the print right, where right is still 0.
  if (right < 1) {
    d4unlock(units);
    return -1;
  }
  // Kept for UnitAfterPrint, which logs a first print when this is 2.
  form->printRight = right;
  return right;
}

// After the first copy: a re-print or an authorised first print logged,
// the unit stamped with the print and its count one up.
void UnitAfterPrint(CRwtReport* report, void* owner) {
  CIssnForm* form = PrintingForm(owner);
  DATA4* units = form != nullptr ? form->currentTable : nullptr;
  if (units == nullptr || form->printedUnit < 1) return;
  // Back to the unit by number, wherever the table stands after the printing.
  d4go(units, form->printedUnit);
  const std::string number = FieldBytes(GetFldISSN(form->formDb)->serial);
  // Read before StampSerialPrint raises it, so the log's count + 1 is the copy just printed.
  const int count = f4int(d4field(units, "PRNCNT"));
  if (count >= 1 && Company().reprintLevel >= 1)
    WriteActivityLogKey(&form->formDb, kMsgReprint, number.c_str(), TrimmedRight(number).c_str(), count + 1);
  else if (form->printRight == 2)
    WriteActivityLogKey(&form->formDb, kMsgFirstPrint, number.c_str());
  const char* date = report->GetRunDate();
  const char* time = report->GetRunTime();
  StampSerialPrint(&form->formDb, SessionUserId(), date != nullptr ? date : "", time != nullptr ? time : "");
}

}  // namespace

// The names must match those the ISSN screen uses; the null pair ends the list.
const CallbackEntry CIssnForm::kCallbacks[] = {
    {"vissn_cuscod", UnitCustomer},
    {"issnit_BeforeAdd", LineBeforeAdd},
    {"issnitAdd", LineAdd},
    {"issnit_Esc", LinesEnd},
    {"v_serial_x", FreeNumber},
    {nullptr, nullptr},
};

CIssnForm::CIssnForm(QWidget* parent) : CDataForm(parent) {}

bool CIssnForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  // The tables are opened before the screen that binds to them. The error code is tested as well
  // as the pointer, and either failure asks for the form to be closed.
  for (DATA4* (*use)(CQVData&) : {&UseISFLD, &UseISTAB, &UseARMAS, &UseARTRNRM, &UseISSNIT, &UseISSN})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  lastCustomer.clear();
  currentTable = formDb.ISSN_data;
  // ISSN1 is the product number order, so GoFirst below lands on the lowest number.
  d4tagSelect(currentTable, d4tag(currentTable, "ISSN1"));
  SetTemplateName(std::to_string(kUnitDialog));
  if (LoadScreen("ISSN", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  GoFirst();
  SetKeyField(d4field(currentTable, "SERIAL"));
  return true;
}

int CIssnForm::BeforeAdd() {
  // A new unit starts as a copy of the one on screen, sold today.
  f4assign(d4field(currentTable, "SAL_DATE"), WorkingDate());
  // Print history and approval belong to the old unit. A copied PRNCNT of 3 would make the new
  // unit's first print count as a re-print.
  for (const char* name : {"USERPRN", "PRNDAT", "PRNCNT", "PRNTIM", "AUTHID", "APPROVE"})
    f4blank(d4field(currentTable, name));
  // Save and resume (Enter on the last field) goes on into the lines.
  gridToResume = 0;
  return 1;
}

int CIssnForm::OnAdd() {
  if (SaveSerialUnit(&formDb, true) != 0) return -1;
  // With a grid to go on into, the unit's fields stay closed until issnit_Esc or OnEsc opens them
  // again.
  if (Grid(activeGrid) != nullptr) SetFieldsEditable(0);
  return 1;
}

int CIssnForm::OnEdit() {
  if (SaveSerialUnit(&formDb, false) != 0) return -1;
  if (Grid(activeGrid) != nullptr) SetFieldsEditable(0);
  return 1;
}

int CIssnForm::OnDelete() {
  SetAuthorizingUser(SessionUserId());
  const int own = CheckDeleteRight();
  int right = own;
  // The user needs both a delete right and the top level; lacking either, someone else must
  // authorise. The user's own right stays in own for the log test below.
  if (right <= 0 || GetUserLevel() < kTopLevel) {
    right = AuthorizeDelete(&formDb, kTopLevel, kMsgDeleted);
    if (right < 1) return -1;
  }
  // Taken before the delete, as the log entry needs the number afterwards.
  const std::string number = FieldBytes(GetFldISSN(formDb)->serial);
  if (DeleteSerialUnit(&formDb) != 0) return -1;
  // Logged when the 2 came from the authorisation: own 1 raised to 2 is logged, own 2 is not.
  if (right == 2 && own < 2) WriteActivityLogKey(&formDb, kMsgDeleted, number.c_str(), TrimmedRight(number).c_str());
  return 1;
}

void CIssnForm::OnEsc() { SetFieldsEditable(1); }

void CIssnForm::EditLines() {
  if (GetMode() != 0 || IsNoRecord()) return;
  BeginGridEdit(0, 1);
  // Tested after the start, so the fields stay open if the lines did not become the active grid.
  if (activeGrid == 0) SetFieldsEditable(0);
}

void CIssnForm::Approve(bool approve) {
  if (GetMode() != 0 || IsNoRecord()) return;
  ISSN_FLD* unit = GetFldISSN(formDb);
  // These are copies, because SetSerialApproval changes the record and the log of a repeated
  // approval still needs the earlier approval and approver.
  const std::string number = FieldBytes(unit->serial);
  const std::string before = FieldBytes(unit->approve);
  const std::string approver = FieldBytes(unit->authid);
  const bool approved = TrimmedRight(before).size() > 0;
  // Withdrawing needs an approval to withdraw, whereas approving an approved unit goes ahead and
  // is logged as a repeat.
  if (!approve && !approved) {
    ShowErrorBox(kMsgNotApproved);
    return;
  }
  SetAuthorizingUser(SessionUserId());
  int right = GetChangeCodeRight();
  const int event = approve ? kMsgApproved : kMsgApprovalWithdrawn;
  if (right <= 0) {
    right = AuthorizeApprove(&formDb, 0, event, -1);
    if (right < 1) return;
  }
  if (!ConfirmApproveToggle(*this)) return;
  // The approval is recorded under the authorising user, which was set to the session user before
  // any authorisation was asked for.
  const std::string user = AuthorizingUserId();
  // date4today fills eight characters without an end mark; the zeroed ninth byte ends the string.
  char today[9] = {};
  date4today(today);
  if (SetSerialApproval(&formDb, approve, user.c_str(), today) != 0) return;
  if (right == 2) {
    if (!approve)
      WriteActivityLogKey(&formDb, kMsgApprovalWithdrawn, number.c_str(), TrimmedRight(number).c_str());
    else if (approved)
      WriteActivityLogKey(&formDb, kMsgApprovedAgain, number.c_str(), TrimmedRight(number).c_str(), before.c_str(),
                          TrimmedRight(approver).c_str());
    else
      WriteActivityLogKey(&formDb, kMsgApproved, number.c_str(), TrimmedRight(number).c_str());
  }
  RereadRecord();
  ShowRecord();
}

void CIssnForm::ChangeNumber() {
  if (GetMode() != 0 || IsNoRecord()) return;
  DATA4* params = UseISFLD(formDb);
  if (params == nullptr) return;
  if (d4recNo(params) < 1) d4top(params);
  // The sub-screen and the renumbering may move the unit table, so the record number is kept to
  // return to the same unit after each.
  const long rec = d4recNo(currentTable);
  const std::string number = FieldBytes(GetFldISSN(formDb)->serial);
  f4assign(d4field(params, "FASCOD1"), number.c_str());
  // The sub-screen opens with the old number in both fields, and FASCOD2 is read back as the new
  // one.
  f4assign(d4field(params, "FASCOD2"), number.c_str());
  SetAuthorizingUser(SessionUserId());
  int right = GetChangeCodeRight();
  if (right <= 0 || GetUserLevel() < kTopLevel) {
    right = AuthorizeApprove(&formDb, kTopLevel, kMsgRenumbered, -1);
    if (right < 1) return;
  }
  const int confirmed = RunSubScreen(*this, "GISFIXSN", kRenumberDialog, nullptr, 0, nullptr, nullptr, 0);
  // Must come before RenumberSerialUnit, which gets no old number and so depends on the current
  // record.
  d4go(currentTable, rec);
  if (confirmed == 1) {
    const std::string fresh = FieldBytes(GetFldISFLD(formDb)->fascod2);
    if (RenumberSerialUnit(&formDb, fresh) == 0 && right == 2)
      WriteActivityLogKey(&formDb, kMsgRenumbered, number.c_str(), TrimmedRight(number).c_str(), TrimmedRight(fresh).c_str());
    d4go(currentTable, rec);
  }
  ShowRecord();
}

void CIssnForm::EditUnitRemarks() {
  // Mode 2 is let through, so remarks can be opened while a unit is being edited, but not in modes
  // 1 and 3.
  if (GetMode() == 1 || GetMode() == 3 || IsNoRecord()) return;
  EditRemarks(*this, FieldBytes(GetFldISSN(formDb)->serial), static_cast<int>(kNumberWidth));
}

CIssnFrame::CIssnFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CIssnForm;
  form_->SetWritingCommands({kCmdLines, kCmdServiceLines, kCmdRemark});
  static const int kTools[] = {kCmdAdd,      kCmdEdit,       kCmdDelete,  kToolSeparator, kCmdCancel,
                               kCmdSave,     kToolSeparator, kCmdFirst,   kCmdPrevious,   kCmdNext,
                               kCmdLast,     kCmdFindKey,    kToolSeparator, kCmdPrint,   kToolSeparator,
                               kCmdRemark,   kCmdServiceLines, kCmdApprove, kCmdWithdraw, kCmdChangeCode};
  static const ToolButtonRow kDropDowns[] = {
      {kCmdFindKey, 0, 0, kSearchMenu}, {kCmdPrint, 0, 0, kPrintMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kDropDowns);
  // Comes after Create, so the frame already holds the form when its tables and screen are loaded.
  form_->InitialUpdate();
}

bool CIssnFrame::OnFrameCommand(int command) {
  ItemFileCommands commands;
  commands.findCode = "sn1, ISSN1, 15, 0, %s, ";
  commands.codeCaption = kStrProductNo;
  commands.codeOrder = "ISSN1";
  commands.findName = "sn2, ISSN2, 15, 0, %s, ";
  commands.nameCaption = kStrSerialNo;
  commands.nameOrder = "ISSN2";
  commands.families = families_;
  commands.ctrlP = families_[1].first;
  commands.firstOnlyCurrent = true;
  commands.firstBeforePrint = &UnitBeforePrint;
  commands.firstAfterPrint = &UnitAfterPrint;
  // Both print fields are set before the shared handler runs, since that call may start the print
  // hooks. A 0 for no record makes the hooks stop, and clearing printRight keeps an earlier
  // print's right out of this one's log.
  form_->printedUnit = form_->IsNoRecord() ? 0 : d4recNo(form_->currentTable);
  form_->printRight = 0;
  // The shared handler goes first; the cases below see just what it leaves.
  if (RunItemFileCommand(*form_, command, commands)) return true;
  switch (command) {
    case kCmdLines:
    case kCmdServiceLines: form_->EditLines(); return true;
    case kCmdApprove: form_->Approve(true); return true;
    case kCmdWithdraw: form_->Approve(false); return true;
    case kCmdRemark: form_->EditUnitRemarks(); return true;
    case kCmdChangeCode:
    case kCmdChangeCodeKey: form_->ChangeNumber(); return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}
