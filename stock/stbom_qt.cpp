/*
 * Runs the product-set window: a set is an STMAS record, and its component lines are STBOM records
 * carrying the set's code in PSTKCOD. The form's hooks save, delete and copy the set, while the
 * callbacks in kCallbacks check and fill the lines in grid 0. Both share setCode and setLevel,
 * which BeforeEdit and OnAdd load from the set and the line checks use, so they have to match the
 * set on screen before a line is entered. The frame builds the toolbar and sends commands to the
 * form.
 */
#include "stock/stbom_qt.h"

#include <string>

#include "base/messages.h"
#include "data/filter.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/dataform_qt.h"
#include "grid/gridctrl_qt.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "qvtable_stbom.h"
#include "qvtable_stmas.h"
#include "stock/costengine.h"
#include "stock/itemcallbacks.h"
#include "stock/itemcommands_qt.h"
#include "stock/itemsets.h"
#include "stock/stmas_qt.h"
#include "stock/stockio.h"

namespace {

constexpr int kSetDialog = 4009;
constexpr int kCopyDialog = 4903;
constexpr int kCmdLines = 53587;
constexpr int kCmdOrphans = 44008;
constexpr int kCmdCopy = 44009;
constexpr int kCmdRemark = 53518;
constexpr int kCmdChangeCodeKey = 53551;
constexpr int kSearchMenu = 4012;
constexpr int kSetPrintMenu = 4003;
constexpr int kStrStockCode = 28509;
constexpr int kStrStockName = 28510;
constexpr int kStrBarCode = 28511;

CStbomForm* FormOf(CallbackCall& call) { return dynamic_cast<CStbomForm*>(call.form); }
ScreenCallback Item(const char* name) { return FindCallback(kStockItemCallbacks, name); }

// vBom_stkcod_dup: the set code stored, then the item code's rule.
int SetCode(CallbackCall& call) {
  CStbomForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // A blank code is not put into the buffer or shown; v_stkcod_dup still decides on it.
  if (PadText(*call.text, 20) != std::string(20, ' ')) {
    f4assign(GetFldSTMAS(form->formDb)->stkcod, call.text->c_str());
    form->ShowRecord(1, 0);
  }
  return Item("v_stkcod_dup")(call);
}

// vBom_seqnum: a line number, not blank, right-aligned, once per set.
int LineNumber(CallbackCall& call) {
  CStbomForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  std::string number = PadText(call.text->substr(0, std::min<size_t>(call.text->size(), 3)), 3);
  if (number == "   ") return 0;
  std::string digits;
  bool allDigits = true;
  for (char ch : number) {
    if (ch == ' ') continue;
    if (ch < '0' || ch > '9') allDigits = false;
    digits += ch;
  }
  // Aligned right so that text order follows number order: 7 becomes two blanks and 7, which sorts
  // before 10. An entry with other characters, or one equal to zero, keeps its left-aligned form.
  if (allDigits && std::atoi(digits.c_str()) != 0) number = std::string(3 - digits.size(), ' ') + digits;
  *call.text = number;
  return CheckGridKeyUnique(call);
}

// v_elem: a component on file; a new line's component below the set's
// level and not the set, with one of it at its cost and price 1.
int Component(CallbackCall& call) {
  CStbomForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  ResolveStockCodeByAltTag(call);
  if (ScreenCallback exists = ResolveCallback(nullptr, "fi_valid"); exists != nullptr && exists(call) != 1) return 0;
  DATA4* lines = form->formDb.STBOM_data;
  // Goes into the buffer before CheckSetLine, which is passed the set's code and level but not the
  // component.
  f4assign(d4field(lines, "STKCOD"), call.text->c_str());
  // A line being changed keeps its quantity and prices; its level is checked in LineSaved.
  if (form->GetGridEditState(0) != 1) return 1;
  if (CheckSetLine(&form->formDb, form->setCode, form->setLevel) != 0) return 0;
  // The component is looked up in the clone of the item file, so the set's own STMAS record stays
  // current.
  DATA4* items = form->formDb.STMASX_data;
  f4assignDouble(d4field(lines, "BOMQTY"), 1.0);
  if (items != nullptr) {
    d4tagSelect(items, d4tag(items, "STMAS1"));
    t4versionCheck(d4tagSelected(items), 0, 0);
  }
  if (items != nullptr && d4seek(items, PadText(*call.text, 20).c_str()) == 0) {
    f4assignDouble(d4field(lines, "COSTPR"), f4double(d4field(items, "STNPR")));
    f4assignDouble(d4field(lines, "SELLPR"), f4double(d4field(items, "SELLPR1")));
  }
  if (FormGrid* grid = form->Grid(0); grid != nullptr && grid->Ctrl() != nullptr) grid->Ctrl()->RefreshFocusRow(false);
  return 1;
}

// w_elem: the line's component shown while lines are entered.
int ComponentShown(CallbackCall& call) {
  CStbomForm* form = FormOf(call);
  if (form != nullptr && form->GetMode() != 0) RefreshDbfRelation(form->formDb.STBOM_data);
  return 1;
}

int LineBeforeAdd(CallbackCall& call) {
  CStbomForm* form = FormOf(call);
  if (form == nullptr) return 0;
  DATA4* lines = form->formDb.STBOM_data;
  d4blank(lines);
  // d4blank has just emptied the buffer, so the set's code must go in after it; this code ties the
  // line to its set.
  f4assign(d4field(lines, "PSTKCOD"), form->setCode.c_str());
  return 1;
}

// bomit_Usrchg: a line saved, new or changed, keeps the level rule.
int LineSaved(CallbackCall& call) {
  CStbomForm* form = FormOf(call);
  if (form == nullptr) return -1;
  f4assign(d4field(form->formDb.STBOM_data, "PSTKCOD"), form->setCode.c_str());
  // Checked here as well as in Component, since a changed line skips the check there; -1 reports
  // the refusal.
  if (CheckSetLine(&form->formDb, form->setCode, form->setLevel) != 0) return -1;
  StampStmasUser(&form->formDb);
  return 0;
}

int LineDelete(CallbackCall& call) {
  CStbomForm* form = FormOf(call);
  if (form == nullptr) return -1;
  DATA4* lines = form->formDb.STBOM_data;
  // Marks the component and blanks the line number in the buffer; this callback itself deletes no
  // record.
  f4assign(d4field(lines, "STKCOD"), "* deleted *");
  f4assign(d4field(lines, "SEQNUM"), "");
  StampStmasUser(&form->formDb);
  return 0;
}

// bomit_Esc: the set's line count stored with the set.
int LinesEnd(CallbackCall& call) {
  CStbomForm* form = FormOf(call);
  if (form == nullptr) return 1;
  StoreSetLineCount(&form->formDb);
  // Lifts the lock that OnAdd, OnEdit or EditLines put on the set's fields.
  form->SetFieldsEditable(1);
  return 1;
}

// stmasslBom: the item list; the chosen code goes into the line.
int ComponentList(CallbackCall& call) {
  ScreenCallback list = ResolveCallback(nullptr, "stmasslx");
  return list != nullptr ? list(call) : 0;
}

}  // namespace

// Handed to LoadScreen. Rules shared with the item file are taken from kStockItemCallbacks through
// Item, and the null pair ends the table.
const CallbackEntry CStbomForm::kCallbacks[] = {
    {"vBom_stkcod_dup", SetCode},
    {"barcod_chkdup", Item("barcod_chkdup")},
    {"vBom_seqnum", LineNumber},
    {"v_elem", Component},
    {"w_elem", ComponentShown},
    {"v_stkcod2", Item("v_stkcod_x")},
    {"stmasslBom", ComponentList},
    {"bomit_BeforeAdd", LineBeforeAdd},
    {"bomit_Usrchg", LineSaved},
    {"bomit_Delete", LineDelete},
    {"bomit_Esc", LinesEnd},
    {"v_stkcod_x", Item("v_stkcod_x")},
    {nullptr, nullptr},
};

CStbomForm::CStbomForm(QWidget* parent) : CDataForm(parent) {}

bool CStbomForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  // One table that fails to open closes the window, because the code below uses STMAS and STBOM
  // without testing them again.
  for (DATA4* (*use)(CQVData&) : {&UseISACC, &UseISFLD, &UseISTAB, &UseSTBOM, &UseARTRNRM, &UseSTMAS})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  OpenStockItemClone(&formDb);
  DATA4* lines = formDb.STBOM_data;
  d4tagSelect(lines, d4tag(lines, "STBOM1"));
  // Ties each line to its component's item record in the clone by STKCOD; without the clone the
  // window opens with no such relation.
  if (formDb.STMASX_data != nullptr)
    AddDbfRelation(lines, "STKCOD", formDb.STMASX_data, d4tag(formDb.STMASX_data, "STMAS1"));
  currentTable = formDb.STMAS_data;
  d4tagSelect(currentTable, d4tag(currentTable, "STMAS7"));
  SetTemplateName(std::to_string(kSetDialog));
  if (LoadScreen("STBOM", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  GoFirst();
  SetKeyField(d4field(currentTable, "STKCOD"));
  return true;
}

int CStbomForm::BeforeAdd() {
  // A new set starts as a copy of the one on screen, without its count.
  f4blank(GetFldSTMAS(formDb)->numelem);
  // The copied type is kept if it is 1 or 2; another becomes 1, as this window works with those
  // two types.
  if (f4ptr(GetFldSTMAS(formDb)->stktyp)[0] != '1' && f4ptr(GetFldSTMAS(formDb)->stktyp)[0] != '2')
    f4assign(GetFldSTMAS(formDb)->stktyp, "1");
  // The new set has no saved level yet; OnAdd loads it after the save.
  setLevel.clear();
  // Save and resume (Enter on the last field) goes on into the lines.
  gridToResume = 0;
  return 1;
}

int CStbomForm::BeforeEdit() {
  // Kept before the fields are edited, because OnEdit passes the old level to SaveProductSet.
  setCode = ::FieldBytes(GetFldSTMAS(formDb)->stkcod);
  setLevel = ::FieldBytes(GetFldSTMAS(formDb)->stklev);
  if (gridToResume < 0) gridToResume = 0;
  return 1;
}

int CStbomForm::OnAdd() {
  const int rc = SaveProductSet(&formDb, true, "");
  if (rc != 0) return -1;
  // Read after the save, so the line callbacks get the code and level as the save left them.
  setCode = ::FieldBytes(GetFldSTMAS(formDb)->stkcod);
  setLevel = ::FieldBytes(GetFldSTMAS(formDb)->stklev);
  // Going on into the lines, the set's own fields stay as saved.
  if (Grid(activeGrid) != nullptr) SetFieldsEditable(0);
  return 1;
}

int CStbomForm::OnEdit() {
  // setLevel still holds the level from before the edit; it is renewed once the save succeeds.
  const int rc = SaveProductSet(&formDb, false, setLevel);
  if (rc != 0) return -1;
  setLevel = ::FieldBytes(GetFldSTMAS(formDb)->stklev);
  if (Grid(activeGrid) != nullptr) SetFieldsEditable(0);
  return 1;
}

int CStbomForm::OnDelete() { return DeleteProductSet(&formDb) == 0 ? 1 : -1; }

void CStbomForm::OnEsc() { SetFieldsEditable(1); }

void CStbomForm::EditLines() {
  if (GetMode() != 0 || IsNoRecord()) return;
  BeginGridEdit(0, 1);
  // Locks the set's fields only if the grid took over; otherwise no line entry would follow whose
  // end unlocks them.
  if (activeGrid == 0) SetFieldsEditable(0);
}

void CStbomForm::CopySet() {
  if (GetMode() != 0 || IsNoRecord()) return;
  DATA4* params = UseISFLD(formDb);
  if (params == nullptr) return;
  if (d4recNo(params) < 1) d4top(params);
  const long rec = d4recNo(currentTable);
  const std::string code = ::FieldBytes(GetFldSTMAS(formDb)->stkcod);
  // Both codes start as the current one, so the user has just the new code to change.
  f4assign(d4field(params, "STKCOD1"), code.c_str());
  f4assign(d4field(params, "STKCOD2"), code.c_str());
  const int confirmed = RunSubScreen(*this, "StbomCpy", kCopyDialog, nullptr, 0, nullptr, nullptr, 0);
  // Goes back to the set that was on screen, in case the sub-screen moved the table.
  d4go(currentTable, rec);
  if (confirmed == 1) {
    // A failed copy returns the window to the source set.
    if (CopyProductSet(&formDb, ::FieldBytes(d4field(params, "STKCOD1")), ::FieldBytes(d4field(params, "STKCOD2"))) != 0)
      d4go(currentTable, rec);
    else
      LogWritingCommand(kCmdCopy);  // under the copy, which the window now shows
  }
  RefreshDbfRelation(currentTable);
  ShowRecord();
}

void CStbomForm::SwitchOrphanRemoval() {
  if (GetMode() != 0 || IsNoRecord()) return;
  // Just sets the switch: no line is removed here, and no command of this window clears it.
  SetOrphanRemoval(true);
  ShowErrorBox(kMsgOrphanRemoval);
}

void CStbomForm::EditSetRemarks() {
  // Modes 1 and 3 are barred; remarks stay open to a set being viewed (0) or changed (2).
  if (GetMode() == 1 || GetMode() == 3 || IsNoRecord()) return;
  EditRemarks(*this, ::FieldBytes(GetFldSTMAS(formDb)->stkcod), 20);
}

CStbomFrame::CStbomFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CStbomForm;
  form_->SetWritingCommands({kCmdLines, kCmdOrphans, kCmdRemark});
  // Copying creates a new set, so it is registered under the add right, apart from the commands
  // above.
  form_->SetWritingCommands({kCmdCopy}, kRightAdd);
  static const int kTools[] = {kCmdAdd,    kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel,  kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext,   kCmdLast,    kCmdFindKey,
                               kToolSeparator, kCmdPrint, kToolSeparator, kCmdRemark, kCmdOrphans, kCmdCopy,
                               kCmdChangeCode};
  // Each row hangs a menu on a tool button; the zero row ends the list.
  static const ToolButtonRow kDropDowns[] = {
      {kCmdFindKey, 0, 0, kSearchMenu}, {kCmdPrint, 0, 0, kSetPrintMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kDropDowns);
  form_->InitialUpdate();
}

bool CStbomFrame::OnFrameCommand(int command) {
  ItemFileCommands commands;
  commands.findCode = "stm, STMAS7, 20, 0, %s, ";
  commands.codeCaption = kStrStockCode;
  commands.codeOrder = "STMAS7";
  commands.findName = "nm, STMAS8, 20, 0, %s, ";
  commands.nameCaption = kStrStockName;
  commands.nameOrder = "STMAS8";
  commands.findBarCode = "sn, STMAS9, 20, 1, %s, ";
  commands.barCodeCaption = kStrBarCode;
  // Keeps the shared item commands to sets, which have type 1 or 2.
  commands.types = "12";
  commands.families = families_;
  // The shared item commands get the first chance; what they leave goes to the switch, then to the
  // base frame.
  if (RunItemFileCommand(*form_, command, commands)) return true;
  switch (command) {
    case kCmdLines: form_->EditLines(); return true;
    case kCmdCopy: form_->CopySet(); return true;
    case kCmdOrphans: form_->SwitchOrphanRemoval(); return true;
    case kCmdRemark: form_->EditSetRemarks(); return true;
    case kCmdChangeCode:
    // Both command numbers change the code; the record is then shown again so that the window
    // follows the change.
    case kCmdChangeCodeKey: ChangeItemCode(*form_); form_->ShowRecord(); return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}
