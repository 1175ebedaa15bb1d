/*
 * Runs the reorder window, which browses item locations and edits their quantity lines in a grid,
 * and registers the item-file windows. The form walks STLOC in the order STLOC1, with a relation
 * that brings in the item record for each location. The frame offers each command to the shared
 * item-file handler first, then starts the grid or moves to the item named by the launcher.
 * Editing and jumping both require browse mode, so neither can disturb an entry in progress.
 */
#include "stock/streo_qt.h"

#include <string>

#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/dataform_qt.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "shell/launcher.h"
#include "shell/launcher_qt.h"
#include "stock/issn_qt.h"
#include "stock/itemcallbacks.h"
#include "stock/itemcommands_qt.h"
#include "stock/stbom_qt.h"
#include "stock/stfix_qt.h"
#include "stock/stfixitem_qt.h"
#include "stock/stmas_qt.h"
#include "stock/stpri_qt.h"
#include "stock/stser_qt.h"

namespace {

constexpr int kCmdLines = 53587;
constexpr int kReorderDialog = 4008;
constexpr int kSearchMenu = 28418;
constexpr int kStrStockCode = 28509;

}  // namespace

// Both entries are taken by name from the stock item callbacks, so this grid follows the same
// rules as the item form and a change there applies here too.
const CallbackEntry CStreoForm::kCallbacks[] = {
    {"v_mmdd", FindCallback(kStockItemCallbacks, "v_mmdd")},
    {"stmin_Add", FindCallback(kStockItemCallbacks, "stmin_Add")},
    {nullptr, nullptr},
};

CStreoForm::CStreoForm(QWidget* parent) : CDataForm(parent) {}

bool CStreoForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseISFLD, &UseISTAB, &UseSTMAS, &UseSTMIN, &UseSTLOC})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  // The browse is over locations, so an item kept in three locations comes up three times.
  currentTable = formDb.STLOC_data;
  d4tagSelect(currentTable, d4tag(currentTable, "STLOC1"));
  // The item's names and unit show with each of its locations.
  AddDbfRelation(currentTable, "STKCOD", formDb.STMAS_data, d4tag(formDb.STMAS_data, "STMAS1"));
  SetTemplateName(std::to_string(kReorderDialog));
  if (LoadScreen("STREORD", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  GoFirst();
  SetKeyField(d4field(currentTable, "STKCOD"));
  return true;
}

// Needs browse mode (0) and a record on screen.
void CStreoForm::EditLines() {
  if (GetMode() != 0 || IsNoRecord()) return;
  BeginGridEdit(0, 1);
  // The fields are locked only if the grid did open; otherwise they would be locked without an
  // active grid.
  if (activeGrid == 0) SetFieldsEditable(0);
}

void CStreoForm::GoToItem(const std::string& item) {
  if (GetMode() != 0 || currentTable == nullptr) return;
  // The key has the full width of the item code: longer text is cut at 20 characters and shorter
  // text is filled with blanks. A10 becomes A10 and 17 blanks, so the search cannot settle on
  // A100, which merely begins the same way.
  std::string key = item.substr(0, std::min<size_t>(item.size(), 20));
  key.resize(20, ' ');
  SeekRecord(key);
  // The seek only moves the record; screen and toolbar are brought into line with it afterwards.
  ShowRecord();
  UpdateToolbar();
}

CStreoFrame::CStreoFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CStreoForm;
  form_->SetWritingCommands({kCmdLines});
  // The jump to an item changes no data, so it is listed apart from the line-editing command,
  // which writes.
  form_->SetReadOnlyCommands({static_cast<int>(kCommandReorderItem)});
  static const int kTools[] = {kCmdEdit, kToolSeparator, kCmdCancel, kCmdSave, kToolSeparator, kCmdFirst,
                               kCmdPrevious, kCmdNext, kCmdLast, kCmdFindKey};
  static const ToolButtonRow kDropDowns[] = {{kCmdFindKey, 0, 0, kSearchMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kDropDowns);
  form_->InitialUpdate();
}

bool CStreoFrame::OnFrameCommand(int command) {
  // By item code; the order stays.
  ItemFileCommands commands;
  commands.findCode = "stm, STLOC1, 20, 0, %s, ";
  commands.codeCaption = kStrStockCode;
  if (RunItemFileCommand(*form_, command, commands)) return true;
  switch (command) {
    case kCmdLines: form_->EditLines(); return true;
    // The command carries no item itself; the code is fetched from the launcher through
    // ReorderItem when the command arrives.
    case static_cast<int>(kCommandReorderItem): form_->GoToItem(ReorderItem()); return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}

// Each factory makes a new frame when its command is run. Commands 45421, 45019 and 45005 must
// agree with the kind table of the service item form, which looks its settings up by the same
// numbers.
void RegisterStockItemFrames() {
  RegisterFrameFactory(kCommandReorder, [] { return new CStreoFrame; });
  RegisterFrameFactory(45416, [] { return new CStmasFrame; });
  RegisterFrameFactory(45426, [] { return new CStfix6Frame; });
  RegisterFrameFactory(45427, [] { return new CStfix2Frame; });
  RegisterFrameFactory(45417, [] { return new CStpriFrame; });
  RegisterFrameFactory(45421, [] { return new CStserFrame; });
  RegisterFrameFactory(45019, [] { return new CStincFrame; });
  RegisterFrameFactory(45005, [] { return new CStexpFrame; });
  RegisterFrameFactory(45422, [] { return new CStbomFrame; });
  RegisterFrameFactory(45030, [] { return new CIssnFrame; });
  RegisterFrameFactory(45424, [] { return new CStfix1Frame; });
  RegisterFrameFactory(45425, [] { return new CStfixFrame; });
}
