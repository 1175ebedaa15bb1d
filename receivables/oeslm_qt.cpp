// The salesman file.
#include "receivables/oeslm_qt.h"

#include <string>

#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/docopen_qt.h"
#include "forms/remarks.h"
#include "forms/remarks_qt.h"
#include "forms/subscreen_qt.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "qvtable_oeslm.h"
#include "receivables/salesmen.h"
#include "shell/modules.h"
#include "shell/rights.h"
#include "stock/itemcommands_qt.h"
#include "stock/stockio.h"

namespace {

// Holding the right to delete or to change a code is not enough below this user level: an
// authorisation is asked for then as well.
constexpr int kLevelNeeded = 9;
constexpr int kPrintMenu = 2003;
constexpr int kSearchMenu = 28430;
constexpr int kStrSalesmanCode = 28513;
constexpr int kCmdChangeCodeKey = 53551;
constexpr int kCmdSalesmanRemarks = 53518;

}  // namespace

// Binds the names used by the screen to their functions. LoadScreen gets no count, so the null
// pair has to stay last.
const CallbackEntry COeslmForm::kCallbacks[] = {
    {"w_sumtarget", &ShowSalesmanTargets},
    {"v_target", &TargetChanged},
    {"v_slmcod_x", &NewSalesmanCodeCheck},
    {nullptr, nullptr},
};

COeslmForm::COeslmForm(QWidget* parent) : CDataForm(parent) {}

// False when the tables do not open or the screen does not load; a failed screen load also asks
// for the form to be closed.
bool COeslmForm::InitialUpdate() {
  if (!OpenFormData(*this, "OESLM", {&UseISFLD, &UseISTAB, &UseARTRNRM, &UseOESLM})) return false;
  currentTable = SelectOESLM1(formDb);
  SetTemplateName(std::to_string(kSalesmanDialog));
  if (LoadScreen("OESLM", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(GetFldOESLM(formDb)->slmcod);
  return true;
}

int COeslmForm::BeforeAdd() {
  // With a salesman on screen the buffer keeps it: the new one is its copy.
  if (IsNoRecord()) CDataForm::BeforeAdd();
  return 1;
}

// The authorisation is settled before anything is touched, so a refusal leaves the remarks and the
// authorising stamp as they were.
int COeslmForm::OnDelete() {
  SetAuthorizingUser(SessionUserId());
  const int own = rights[kRightDelete];
  int granted = own;
  if (own <= 0 || GetUserLevel() < kLevelNeeded) {
    granted = AuthorizeDelete(db, kLevelNeeded, kMsgSalesmanDeleted);
    if (granted < 1) return kOpRefused;
  }
  const std::string code = FieldBytes(GetFldOESLM(*db)->slmcod);
  StampOeslmAuthUser(db);
  const std::string key = SalesmanRemarkKey(code);
  DeleteRemarks(db, key.c_str(), static_cast<int>(key.size()));
  // Logged only when the 2 came from the authorisation and not from the user's own right: own 1
  // raised to 2 writes an entry, while own 2 at level 9 writes none here.
  if (granted == 2 && own < 2) WriteActivityLogKey(db, kMsgSalesmanDeleted, code.c_str(), TrimmedRight(code).c_str());
  return 0;
}

// Works only in mode 0 with a record on screen. The dialog and this method exchange the codes
// through SLMCOD1 and SLMCOD2 of the parameter record.
void COeslmForm::ChangeCode() {
  if (GetMode() != 0 || IsNoRecord()) return;
  DATA4* params = db->ISFLD_data;
  // Kept because the dialog and the cascade may move the table; each way out after the dialog
  // returns to this record before showing it.
  const long rec = d4recNo(currentTable);
  const std::string oldCode = FieldBytes(GetFldOESLM(*db)->slmcod);
  // Both fields start with the old code, so the dialog does not open on what an earlier change
  // left there.
  f4assignN(d4field(params, "SLMCOD1"), oldCode.data(), oldCode.size());
  f4assignN(d4field(params, "SLMCOD2"), oldCode.data(), oldCode.size());
  SetAuthorizingUser(SessionUserId());
  int right = GetChangeCodeRight();
  if (right <= 0 || GetUserLevel() < kLevelNeeded) {
    right = AuthorizeApprove(db, kLevelNeeded, kMsgSalesmanCodeChanged, -1);
    if (right < 1) return;
  }
  if (RunSubScreen(*this, "GOEFIX", kSalesmanCodeDialog, nullptr, 0, nullptr, nullptr, 0) != 1) {
    d4go(currentTable, rec);
    ShowRecord();
    return;
  }
  const std::string fresh = FieldBytes(d4field(params, "SLMCOD2"));
  d4go(currentTable, rec);
  // The entry is keyed by the old code and carries the old and the new one; a right other than 2
  // leaves no entry.
  if (right == 2)
    WriteActivityLogKey(db, kMsgSalesmanCodeChanged, oldCode.c_str(), TrimmedRight(oldCode).c_str(),
                        TrimmedRight(fresh).c_str());
  ChangeSalesmanCodeTo(db, fresh.c_str());
  d4go(currentTable, rec);
  ShowRecord();
}

// Refused in modes 1 and 3 and without a record, since the remark key is built from the code in
// the current record.
void COeslmForm::EditSalesmanRemarks() {
  if (GetMode() == 1 || GetMode() == 3 || IsNoRecord()) return;
  const std::string key = SalesmanRemarkKey(FieldBytes(GetFldOESLM(*db)->slmcod));
  EditRemarks(*this, key, static_cast<int>(key.size()));
}

COeslmFrame::COeslmFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new COeslmForm;
  form_->SetWritingCommands({kCmdSalesmanRemarks});
  static const int kTools[] = {kCmdAdd,       kCmdEdit,  kCmdDelete,   kToolSeparator, kCmdCancel,
                               kCmdSave,      kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext,
                               kCmdLast,      kCmdFindKey, kToolSeparator, kCmdPrint, kToolSeparator,
                               kCmdSalesmanRemarks, kCmdChangeCode};
  static const ToolButtonRow kDropDowns[] = {
      {kCmdFindKey, 0, 0, kSearchMenu}, {kCmdPrint, 0, 0, kPrintMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kDropDowns);
  // Runs last because it may emit closeRequested, and a Qt signal reaches only what is connected
  // by the time it is emitted.
  form_->InitialUpdate();
}

// The shared item-file commands get the first chance, then the salesman's own, and what is left
// goes to the base frame.
bool COeslmFrame::OnFrameCommand(int command) {
  ItemFileCommands commands;
  commands.findCode = "sm, OESLM1, 10, 1, %s";
  commands.codeCaption = kStrSalesmanCode;
  commands.codeOrder = "OESLM1";
  commands.families = families_;
  if (RunItemFileCommand(*form_, command, commands)) return true;
  switch (command) {
    case kCmdChangeCode:
    case kCmdChangeCodeKey:
      form_->ChangeCode();
      return true;
    case kCmdSalesmanRemarks:
      form_->EditSalesmanRemarks();
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterSalesmanFrame() {
  RegisterFrameFactory(kCmdSalesmanFile, [] { return new COeslmFrame; });
}
