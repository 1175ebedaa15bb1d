/*
 * Runs the price-list window: it walks the items, edits an item's price entries in a grid and
 * adjusts base prices over a range. The frame's constructor creates the form, builds the window
 * around it and then calls InitialUpdate, which opens the tables and loads the screen. Commands
 * reach the frame first; those the shared item-file handler does not take go to the form or to the
 * base class. Form, grid callbacks and range adjustment all work on the tables of formDb, so a
 * step that moves a record or changes an order has to put it back.
 */
#include "stock/stpri_qt.h"

#include <string>

#include "data/actlog.h"
#include "data/qvdata.h"
#include "forms/dataform_qt.h"
#include "forms/subscreen_qt.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "qvtable_stmas.h"
#include "qvtable_stpri.h"
#include "stock/itemcommands_qt.h"
#include "stock/itemfiles.h"
#include "stock/stockio.h"

namespace {

constexpr int kCmdOptionPrices = 44001;
constexpr int kCmdOptionPricesKey = 53587;
constexpr int kCmdRangeAdjust = 44002;
constexpr int kPriceDialog = 4003;
constexpr int kRangeDialog = 4007;
constexpr int kSearchMenu = 4012;
constexpr int kStrStockCode = 28509;
constexpr int kStrStockName = 28510;
constexpr int kStrBarCode = 28511;

// The range prompt's defaults are set on its first run in a company only;
// later runs offer what was typed last. Kept as that company's folder.
std::string g_rangeDefaultsFor;

// Null when the call has no form or comes from a form of another class; each callback below checks
// for it.
CStpriForm* FormOf(CallbackCall& call) { return dynamic_cast<CStpriForm*>(call.form); }

// priit_Add: a new entry belongs to the item on screen; it is stored here (1).
int PriceLineAdd(CallbackCall& call) {
  // AddPriceEntry reports success as 0, while the grid callback answers 1 for stored and -1 for
  // failed.
  CStpriForm* form = FormOf(call);
  if (form == nullptr) return -1;
  return AddPriceEntry(&form->formDb) == 0 ? 1 : -1;
}

// priit_Esc: back to browse with the fields editable again.
int PriceLinesEsc(CallbackCall& call) {
  CStpriForm* form = FormOf(call);
  if (form != nullptr) form->SetFieldsEditable(1);
  return 1;
}

// f_method5: the new unit and ratio only for method 5 (set to the value).
int MethodFive(CallbackCall& call) {
  // Only the first byte of METHOD is compared, because f4ptr points into the record buffer and the
  // field has no terminator of its own.
  CStpriForm* form = FormOf(call);
  DATA4* scope = form != nullptr ? form->formDb.ISFLD_data : nullptr;
  return scope != nullptr && f4ptr(d4field(scope, "METHOD"))[0] == '5' ? 1 : 0;
}

// The first and the last key of a tag, cut to width.
void FirstAndLast(DATA4* d, const char* tag, const char* field, std::string* first, std::string* last) {
  // The browse uses this same table, so its order and record are remembered before the tag is
  // changed.
  TAG4* old = d4tagSelected(d);
  const long rec = d4recNo(d);
  d4tagSelect(d, d4tag(d, tag));
  // On an empty table neither string is touched, so the caller's blank defaults stand.
  if (d4top(d) == 0 && !d4eof(d)) *first = FieldBytes(d4field(d, field));
  if (d4bottom(d) == 0 && !d4eof(d)) *last = FieldBytes(d4field(d, field));
  d4tagSelect(d, old);
  // At end of file the record number is one past the last record, for example 51 with 50 records;
  // going there would be an error, so the position is restored only within 1 to the record count.
  if (rec >= 1 && rec <= d4recCount(d)) d4go(d, rec);
}

}  // namespace

const CallbackEntry CStpriForm::kCallbacks[] = {
    {"priit_Add", PriceLineAdd},
    {"priit_Esc", PriceLinesEsc},
    {"f_method5", MethodFive},
    {nullptr, nullptr},
};

CStpriForm::CStpriForm(QWidget* parent) : CDataForm(parent) {}

bool CStpriForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseISFLD, &UseISTAB, &UseSTPRI, &UseSTMAS})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  // The option prices get their order before LoadScreen runs, as the item table does below.
  d4tagSelect(formDb.STPRI_data, d4tag(formDb.STPRI_data, "STPRI2"));
  currentTable = formDb.STMAS_data;
  d4tagSelect(currentTable, d4tag(currentTable, "STMAS1"));
  SetTemplateName(std::to_string(kPriceDialog));
  if (LoadScreen("STPRI", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  GoFirst();
  SetKeyField(d4field(currentTable, "STKCOD"));
  return true;
}

int CStpriForm::BeforeEdit() {
  RereadRecord();
  return 1;
}

int CStpriForm::OnEdit() {
  StampStmasUser(&formDb);
  return 0;
}

// Works only in browse mode (0) with an item on screen.
void CStpriForm::EditOptionPrices() {
  if (GetMode() != 0 || IsNoRecord()) return;
  BeginGridEdit(0, 1);
  // The item's fields are locked only when the grid really opened. PriceLinesEsc unlocks them;
  // locking after a failed start would leave them locked with no grid to escape from.
  if (activeGrid == 0) SetFieldsEditable(0);
}

bool CStpriForm::AdjustRange() {
  if (GetMode() != 0) return false;
  DATA4* scope = formDb.ISFLD_data;
  DATA4* items = currentTable;
  if (scope == nullptr || items == nullptr) return false;
  // A record number below 1 means no record is current yet, so the first one is taken before its
  // fields are read or assigned.
  if (d4recNo(scope) < 1) d4top(scope);
  // Only the last company's folder is remembered: going from company A to B and back to A sets the
  // defaults again.
  if (g_rangeDefaultsFor != is_path) {
    std::string from, to, groupFrom, groupTo;
    // The item range and the group range default to the whole table, each taken from the ends of
    // its own order.
    FirstAndLast(items, "STMAS1", "STKCOD", &from, &to);
    FirstAndLast(items, "STMAS2", "STKGRP", &groupFrom, &groupTo);
    f4assign(d4field(scope, "STKCOD1"), from.c_str());
    f4assign(d4field(scope, "STKCOD2"), to.c_str());
    f4assign(d4field(scope, "STKGRP1"), groupFrom.c_str());
    f4assign(d4field(scope, "STKGRP2"), groupTo.c_str());
    f4assign(d4field(scope, "WHICHPRI"), "1");
    f4assign(d4field(scope, "METHOD"), "0");
    f4assignDouble(d4field(scope, "AMT1"), 0);
    f4assign(d4field(scope, "ROUNDUP"), "2");
    f4assignDouble(d4field(scope, "ROUNDNEAR"), 0);
    f4assign(d4field(scope, "QUCOD"), "");
    f4assignDouble(d4field(scope, "FACTOR"), 0);
    // Marked before the prompt is shown, so a first prompt that is cancelled still counts and the
    // next one offers what was typed.
    g_rangeDefaultsFor = is_path;
  }
  if (RunSubScreen(*this, "STPRICHG", kRangeDialog, nullptr, 0, nullptr, nullptr, 0) != 1) return false;
  // The log gets an entry only when AdjustBasePrices returns more than zero; the method still
  // returns true when nothing was changed.
  if (AdjustBasePrices(&formDb) > 0) LogWritingCommand(kCmdRangeAdjust);
  // The item on screen may be among those adjusted, so its record is read again before it is
  // shown.
  RereadRecord();
  ShowRecord();
  return true;
}

CStpriFrame::CStpriFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CStpriForm;
  // Both commands that open the option-price grid are listed, since either one leads to the same
  // editing.
  form_->SetWritingCommands({kCmdOptionPrices, kCmdOptionPricesKey, kCmdRangeAdjust});
  static const int kTools[] = {kCmdEdit, kToolSeparator, kCmdCancel, kCmdSave,        kToolSeparator,
                               kCmdFirst, kCmdPrevious,  kCmdNext,   kCmdLast,        kCmdFindKey,
                               kToolSeparator, kCmdOptionPrices, kCmdRangeAdjust};
  // The row of zeros ends the table.
  static const ToolButtonRow kDropDowns[] = {{kCmdFindKey, 0, 0, kSearchMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kDropDowns);
  form_->InitialUpdate();
}

// The shared handler gets each command first. Code and name searches carry an order of their own
// (STMAS1, STMAS5); the bar code search sets none.
bool CStpriFrame::OnFrameCommand(int command) {
  ItemFileCommands commands;
  commands.findCode = "stm, STMAS1, 20, 0, %s, ";
  commands.codeCaption = kStrStockCode;
  commands.codeOrder = "STMAS1";
  commands.findName = "nm, STMAS5, 30, 0, %s, ";
  commands.nameCaption = kStrStockName;
  commands.nameOrder = "STMAS5";
  commands.findBarCode = "sn, STMAS9, 20, 1, %s, ";
  commands.barCodeCaption = kStrBarCode;
  if (RunItemFileCommand(*form_, command, commands)) return true;
  switch (command) {
    case kCmdOptionPrices:
    case kCmdOptionPricesKey: form_->EditOptionPrices(); return true;
    case kCmdRangeAdjust: form_->AdjustRange(); return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}
