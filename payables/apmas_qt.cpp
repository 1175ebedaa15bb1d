// The supplier file.
#include "payables/apmas_qt.h"
#include "payables/apbfform_qt.h"
#include "payables/apbilform_qt.h"
#include "payables/poform_qt.h"

#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/codechange.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/docopen_qt.h"
#include "forms/findkey_qt.h"
#include "forms/remarks_qt.h"
#include "forms/subscreen_qt.h"
#include "payables/apdocform_qt.h"
#include "payables/apfilters.h"
#include "payables/suppliers.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_stcrd.h"
#include "shell/rights.h"
#include "stock/itemcommands_qt.h"
#include "stock/partyform_qt.h"
#include "stock/tradeprint.h"
#include "stock/stockio.h"

namespace {

constexpr int kRemarkKeyWidth = 12;
// The search box's captions, in the user's language.
constexpr int kStrSupplierCode = 9870;
constexpr int kStrSupplierName = 9871;
constexpr const char* kSupplierTypeTable = "46";
constexpr int kCmdLabelKey = 53602;

// Null when the call comes from another kind of form, so the checks below test it before use.
CApmasForm* FormOf(CallbackCall& call) { return dynamic_cast<CApmasForm*>(call.form); }

// "v_suptyp": a code of the supplier-type table; a cash supplier keeps its
// type while its account is the cash account.
int CheckSupplierType(CallbackCall& call) {
  CApmasForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // The code must belong to the type table before the change itself is judged; a failed lookup
  // ends the check here.
  if (!CheckCodeOfType(call, kSupplierTypeTable)) return 0;
  // The stored type is the one the edit began with, or two blanks for a new supplier, so the rule
  // compares old and new type together with the account now in the buffer.
  return CheckSupplierTypeChange(form->StoredType(), *call.text, FieldBytes(GetFldAPMAS(*form->db)->accnum));
}

// "v_taxdes": the description with its options.
int CheckTaxDescription(CallbackCall& call) {
  CApmasForm* form = FormOf(call);
  // With no form or text this check lets the entry pass, whereas the type check above refuses it.
  if (form == nullptr || call.text == nullptr) return 1;
  if (ApplySupplierTaxDescription(form->db, call.text) != 1) return 0;
  // The call is given both the record buffers and the typed text, so the screen is drawn again to
  // show what it left in either.
  form->RequestRedisplay();
  return 1;
}

int NewCodeCheck(CallbackCall& call) { return NewSupplierCodeCheck(call); }

}  // namespace

// The names are those the screen definition refers to, and LoadScreen is handed this table to
// resolve them. The null pair ends the table, so new entries go above it.
const CallbackEntry CApmasForm::kCallbacks[] = {
    {"v_supcod_x", &NewCodeCheck},
    {"v_suptyp", &CheckSupplierType},
    {"v_taxdes", &CheckTaxDescription},
    {"v_addSupcod", &AddSupplierCodeCheck},
    {nullptr, nullptr},
};

CApmasForm::CApmasForm(QWidget* parent) : CDataForm(parent) {}

bool CApmasForm::InitialUpdate() {
  if (!OpenFormData(*this, "APMAS",
                    {&UseISFLD, &UseISTAB, &UseARTRNRM, &UseGLACC, &UseBKTRN, &UseBKMAS, &UseAPMAS, &UseAPBAL,
                     &UseAPTRN, &UseSTCRD, &UseISRUN}))
    return false;
  DATA4* suppliers = SelectAPMAS1(formDb);
  SelectAPBAL1(formDb);
  // The balance and account tables are related to the supplier table, which is also the form's
  // current table. That is why the saves below refresh the relation from currentTable once the
  // record has changed.
  RelateApbalBySupcod(formDb, suppliers);
  RelateGlaccByAccnum(formDb, suppliers);
  currentTable = suppliers;
  SetTemplateName(std::to_string(kSupplierDialog));
  if (LoadScreen("APMAS", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  // The code field becomes the form's key field only after the screen has loaded.
  SetKeyField(GetFldAPMAS(formDb)->supcod);
  return true;
}

int CApmasForm::BeforeAdd() {
  // A new supplier has no earlier type, and CheckSupplierType reads this value. Left alone, it
  // would still hold the type of the supplier edited before.
  storedType_ = "  ";
  // The buffer still holds the supplier on show: its name, address and tax
  // ID would go onto the new supplier's documents.
  d4blank(db->APMAS_data);
  // Runs after the blanking, since whatever it prepares in the supplier buffer would otherwise be
  // wiped.
  PrepareNewSupplier(db);
  // The opening balance is typed into a balance record of its own.
  d4blank(db->APBAL_data);
  return 1;
}

// Keeps the type and opening balance as they stood before the user changes anything.
// CheckSupplierType compares against the first, and OnEdit passes the second to the save, so both
// have to be taken before the buffer is edited.
int CApmasForm::BeforeEdit() {
  const PartyEditStart start = BeginPartyEdit(TradeSide::Payables, db);
  storedType_ = start.type;
  storedOpening_ = start.opening;
  return 1;
}

int CApmasForm::OnAdd() {
  // Any result other than 1 is a refusal, and the relation is then left as it was.
  if (SaveNewSupplier(db) != 1) return kOpRefused;
  RefreshDbfRelation(currentTable);
  return kOpDone;
}

int CApmasForm::OnEdit() {
  // The opening balance from before the edit goes along with the save, because the buffer by now
  // holds only the new one.
  if (SaveEditedSupplier(db, storedOpening_, AuthorizingUserId()) != 1) return kOpRefused;
  RefreshDbfRelation(currentTable);
  return kOpDone;
}

void CApmasForm::ChangeCode() {
  ChangePartyCode(*this, {TradeSide::Payables, "SUPCOD1", "SUPCOD2", "GAPFIX", kSupplierCodeDialog});
}

void CApmasForm::EditSupplierRemarks() {
  if (GetMode() == 1 || GetMode() == 3 || IsNoRecord()) return;
  std::string key = FieldBytes(GetFldAPMAS(*db)->supcod);
  // Remarks are keyed on twelve characters, wider than the supplier code, so the code is filled
  // with blanks: "S01" is followed by nine of them. A key of another width would not match the
  // stored one.
  key.resize(kRemarkKeyWidth, ' ');
  EditRemarks(*this, key, kRemarkKeyWidth);
}

void CApmasForm::FindSupplier(bool byName) {
  if (GetMode() != 0) return;
  const std::string caption = SplitCommandText(LoadResourceString(byName ? kStrSupplierName : kStrSupplierCode)).prompt;
  // The search is described by one comma-separated string: a short name, the tag, the width, a
  // flag and the caption. By name it uses APMAS2 and 20 characters, by code APMAS1 and 10.
  FindRecordByKey(*this, ((byName ? "sn, APMAS2, 20, 0, " : "sc, APMAS1, 10, 1, ") + caption + ", ").c_str(), nullptr);
  // The tag searched on stays selected, so moving to the next or previous record then follows name
  // order after a name search and code order after a code search.
  SelectTag(d4tag(currentTable, byName ? "APMAS2" : "APMAS1"));
}

bool CApmasForm::MayPrint() { return PartyDocumentPrintable(TradeSide::Payables, &formDb); }

CApmasFrame::CApmasFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CApmasForm;
  form_->SetWritingCommands({kCmdSupplierRemarks});
  // The tool count is worked out from the array, so buttons can be added here without touching the
  // Create call. The drop-down rows below end with a row of zeros instead.
  static const int kTools[] = {kCmdAdd,  kCmdEdit,  kCmdDelete,   kToolSeparator, kCmdCancel,  kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast, kCmdFindKey,
                               kToolSeparator, kCmdPrint, kToolSeparator, kCmdSupplierRemarks, kToolSeparator,
                               kCmdChangeCode};
  static const ToolButtonRow kDropDowns[] = {{kCmdPrint, 0, 0, kSupplierPrintMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kDropDowns);
  // Loads the data once Create has received the form.
  form_->InitialUpdate();
}

bool CApmasFrame::OnFrameCommand(int command) {
  // Print, Alt+P/2/3 and Ctrl+P: the envelope's forms 1 to 3 and the label's
  // form 1; the menu's entries by their family.
  const bool print = command == kCmdPrint || (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2) ||
                     command == kCmdLabelKey || FindPrintFamily(families_, command) != nullptr;
  if (print) {
    // Returning true marks the command as dealt with, so a refused print goes no further. The test
    // applies only while a record is shown in mode 0; other cases are left to RunItemFileCommand.
    if (form_->GetMode() == 0 && !form_->IsNoRecord() && !form_->MayPrint()) return true;
    ItemFileCommands commands;
    commands.families = families_;
    // Ctrl+P belongs to the second family, the label.
    commands.ctrlP = families_[1].first;
    return RunItemFileCommand(*form_, command, commands);
  }
  switch (command) {
    case kCmdChangeCode:
    case kCmdSupplierChangeCodeKey:
      form_->ChangeCode();
      return true;
    case kCmdSupplierRemarks:
      form_->EditSupplierRemarks();
      return true;
    case kCmdFindKey:
      form_->FindSupplier(false);
      return true;
    case kCmdSupplierFindByName:
      form_->FindSupplier(true);
      return true;
    default:
      // Whatever is not handled above belongs to the base frame, so a new supplier command needs
      // its own case here.
      return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterPayablesFrames() {
  RegisterPayablesCodeChange();
  // The factory builds a new frame each time it is called; nothing is opened during registration.
  RegisterFrameFactory(kCmdSupplierFile, [] { return new CApmasFrame; });
  RegisterPurchaseDocumentFrames();
  RegisterPurchaseOrderFrame();
  RegisterBroughtForwardFrame();
  RegisterBillingSlipFrame();
}
