/*
 * Runs one window for the service, income and expense items, with the differences between them
 * held in a table of kinds. The frame's command picks the row, which gives the item type, screen,
 * dialog and print commands. The form browses STMAS related to the account sets in ISACC, and its
 * add, edit and delete hooks hand both records to the shared service-item functions. An edit must
 * first find and lock the item's own account set, because item and set are saved together.
 */
#include "stock/stser_qt.h"

#include <cstring>
#include <string>

#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/dataform_qt.h"
#include "forms/remarks_qt.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "qvtable_stmas.h"
#include "stock/itemcallbacks.h"
#include "stock/itemcommands_qt.h"
#include "stock/itemfiles.h"
#include "stock/stmas_qt.h"
#include "stock/stockio.h"

namespace {

// One row per window. The frame, the form and the print families all read it, so a new kind needs
// a new row here and a registered frame.
struct Kind {
  unsigned command;
  char type;
  int dialog;
  const char* screen;
  const char* types;  // what its prints pass
  int printMenu;
  int firstPrint;  // the first of its nine print commands
};

// Each kind owns nine consecutive print commands: 44227 to 44235, then 44236 to 44244, then 44245
// to 44253. The ranges must not overlap.
constexpr Kind kKinds[] = {
    {45421, '3', 4002, "STSER3", "3", 4004, 44227},
    {45019, '4', 4005, "STSER4", "4", 4005, 44236},
    {45005, '5', 4006, "STSER5", "5", 4006, 44245},
};
constexpr int kCmdRemark = 53518;
constexpr int kSearchMenu = 4012;
constexpr int kStrStockCode = 28509;
constexpr int kStrStockName = 28510;
constexpr int kStrBarCode = 28511;

// An unknown command falls back to the first row, so a valid kind is always returned.
const Kind& KindOf(unsigned command) {
  for (const Kind& k : kKinds)
    if (k.command == command) return k;
  return kKinds[0];
}

const Kind& KindOfType(char type) {
  for (const Kind& k : kKinds)
    if (k.type == type) return k;
  return kKinds[0];
}

ScreenCallback Item(const char* name) { return FindCallback(kStockItemCallbacks, name); }

// acc_valid: the item's own set takes ledger accounts of the chart while
// the ledger link is on, anything otherwise.
int ItemSetAccount(CallbackCall& call) {
  // With the ledger link off every account is taken. With it on, the chart check decides, and an
  // account passes if that check cannot be found by name.
  if (!Company().ledgerLink) return 1;
  ScreenCallback check = ResolveCallback(nullptr, "vgl_accnum");
  return check != nullptr ? check(call) : 1;
}

}  // namespace

const CallbackEntry CStserForm::kCallbacks[] = {
    {"v_stkcod_dup", Item("v_stkcod_dup")},
    {"barcod_chkdup", Item("barcod_chkdup")},
    {"vST_qucod", Item("vST_qucod")},
    {"v_stkcod_x", Item("v_stkcod_x")},
    {"acc_valid", ItemSetAccount},
    {nullptr, nullptr},
};

CStserForm::CStserForm(unsigned command, QWidget* parent)
    : CDataForm(parent), command_(command), type_(KindOf(command).type) {}

bool CStserForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseISACC, &UseARTRNRM, &UseISTAB, &UseISFLD, &UseGLACC, &UseSTMAS})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  currentTable = formDb.STMAS_data;
  d4tagSelect(currentTable, d4tag(currentTable, "STMAS4"));
  AddDbfRelation(currentTable, "'S'+ACCCOD", formDb.ISACC_data, d4tag(formDb.ISACC_data, "ISACC1"));
  const Kind& kind = KindOf(command_);
  SetTemplateName(std::to_string(kind.dialog));
  // The type digit is given to LoadScreen twice, as both ends of the range, so that with the order
  // STMAS4 only items of this kind are browsed.
  const char digit[2] = {type_, '\0'};
  if (LoadScreen(kind.screen, kCallbacks, digit, digit) < 0) {
    emit closeRequested();
    return false;
  }
  ShowItemUserFieldCaptions(*this);
  GoFirst();
  SetKeyField(d4field(currentTable, "STKCOD"));
  return true;
}

int CStserForm::BeforeAdd() {
  // A new item starts from the one on screen: its code, names, group, unit,
  // remark, prices and cost stay; the rest and its set start blank.
  DATA4* items = currentTable;
  // The record is copied first because d4record points at the live buffer, which d4blank clears.
  const std::string record(d4record(items), static_cast<size_t>(d4recWidth(items)));
  d4blank(items);
  // The fields are picked by position, counted from 1. Inserting or moving a column in STMAS would
  // make this list carry over the wrong ones.
  for (int n : {1, 2, 3, 6, 13, 16, 29, 30, 31, 32, 33, 56}) {
    FIELD4* f = d4fieldJ(items, n);
    // The field's offset within the live record is also its place in the copy, so the bytes go
    // back unchanged, blanks included.
    const size_t at = static_cast<size_t>(f4ptr(f) - d4record(items));
    std::memcpy(f4ptr(f), record.data() + at, static_cast<size_t>(f4len(f)));
  }
  const char type[2] = {type_, '\0'};
  // The type is set after blanking; without it the new item would not belong to the kind being
  // browsed.
  f4assign(GetFldSTMAS(formDb)->stktyp, type);
  f4assign(GetFldSTMAS(formDb)->vatcod, "");
  // The related account set is still that of the old item and is blanked, so the new item does not
  // start with its accounts.
  d4blank(formDb.ISACC_data);
  return 1;
}

int CStserForm::BeforeEdit() {
  DATA4* sets = formDb.ISACC_data;
  const std::string set = ::FieldBytes(GetFldSTMAS(formDb)->acccod);
  // The set must really be this item's. Both codes are padded to 4 characters before comparing, so
  // a difference in trailing blanks does not count. With no set, or another item's, the edit is
  // refused.
  if (d4eof(sets) || d4recNo(sets) < 1 || PadText(::FieldBytes(d4field(sets, "ACCCOD")), 4) != PadText(set, 4))
    return 0;
  // LockRecord answers 0 for success; a set that cannot be locked refuses the edit.
  return LockRecord(sets, 0) == 0 ? 1 : 0;
}

// The second argument tells a new item (true) from a changed one. In all three hooks a result of 0
// becomes 1, and anything else becomes -1.
int CStserForm::OnAdd() { return SaveServiceItem(&formDb, true) == 0 ? 1 : -1; }

int CStserForm::OnEdit() { return SaveServiceItem(&formDb, false) == 0 ? 1 : -1; }

int CStserForm::OnDelete() { return DeleteServiceItem(&formDb) == 0 ? 1 : -1; }

bool CStserFrame::OnFrameCommand(int command) {
  ItemFileCommands commands;
  commands.findCode = "stm, STMAS4, 20, 0, %s, ,1,1";
  commands.codeCaption = kStrStockCode;
  commands.codeOrder = "STMAS4";
  commands.findName = "nm, STMAS5, 30, 0, %s, ";
  commands.nameCaption = kStrStockName;
  commands.nameOrder = "STMAS6";
  commands.findBarCode = "sn, STMAS9, 20, 1, %s, ";
  commands.barCodeCaption = kStrBarCode;
  // Limits the prints to the kind of this window.
  commands.types = KindOfType(form_->ItemType()).types;
  commands.families = families_;
  if (RunItemFileCommand(*form_, command, commands)) return true;
  switch (command) {
    case kCmdRemark:
      // Remarks are kept out of modes 1 and 3, an empty browse and an active grid. The command
      // counts as handled even when nothing opens.
      if (form_->GetMode() != 1 && form_->GetMode() != 3 && !form_->IsNoRecord() && form_->activeGrid < 0)
        EditRemarks(*form_, ::FieldBytes(GetFldSTMAS(form_->formDb)->stkcod), 20);
      return true;
    case kCmdChangeCode:
    case 53551: ChangeItemCode(*form_); return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}

CStserFrame::CStserFrame(unsigned command, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CStserForm(command);
  form_->SetWritingCommands({kCmdRemark});
  static const int kTools[] = {kCmdAdd,    kCmdEdit,       kCmdDelete, kToolSeparator, kCmdCancel,
                               kCmdSave,   kToolSeparator, kCmdFirst,  kCmdPrevious,   kCmdNext,
                               kCmdLast,   kCmdFindKey,    kToolSeparator, kCmdPrint,  kToolSeparator,
                               kCmdRemark, kCmdChangeCode};
  const Kind& kind = KindOf(command);
  // The forms are named after the kind's screen; the fifth command prints
  // its test form.
  families_[0] = {kind.firstPrint, kind.firstPrint + 8, kind.screen, kind.firstPrint + 4};
  // Built for each frame and not static like the tools, because the print menu depends on the
  // kind.
  const ToolButtonRow dropDowns[] = {
      {kCmdFindKey, 0, 0, kSearchMenu}, {kCmdPrint, 0, 0, kind.printMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), dropDowns);
  form_->InitialUpdate();
}
