/*
 * Asks for the parameters of a stock balance inquiry and prints it. The parameters live in the
 * ISFLD record, which is the form's current table, so the screen edits that record directly. Both
 * saving and the print commands end in PrintInquiry, which checks the focused field, writes the
 * record and calls the report. Rights are taken from the stock file's module, not from one of the
 * inquiry's own.
 */
#include "stock/stinq_qt.h"

#include <QApplication>
#include <QTimer>

#include <cstring>
#include <string>

#include "data/company.h"
#include "data/qvdata.h"
#include "forms/postmsg.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "grid/masterlists_qt.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "report/scopedefaults.h"
#include "shell/modules.h"
#include "stock/stockinquiry.h"
#include "stock/stockio.h"

namespace {

constexpr int kInquiryDialog = 4925;
constexpr unsigned kCmdStockFile = 45416;
constexpr int kCmdPrintF5 = 53584;
constexpr int kCmdPrintAltP = 53592;
const int kInquiryToolbar[] = {kCmdPrintInquiry};

// v_stkcod: the item code, resolved from a bar code or the Thai keyboard
// first; a code not on file opens the field's list.
int InquiryItemCode(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 0;
  // Must come before the seek, because it may replace the typed text by the item's real code.
  ResolveStockCodeByAltTag(call);
  DATA4* items = call.form->db->STMAS_data;
  if (items == nullptr) return 0;
  d4tagSelect(items, d4tag(items, "STMAS1"));
  // Padded to the full 20 places, since a shorter key would match by its beginning: "A1" would
  // find "A10".
  if (d4seek(items, PadText(*call.text, 20).c_str()) == 0) return 1;
  // The list's answer becomes the field's answer; a field without a list refuses the code.
  return call.desc != nullptr && call.desc->selectList != nullptr ? call.desc->selectList(call) : 0;
}

}  // namespace

const CallbackEntry CStinqForm::kCallbacks[] = {
    {"v_stkcod", &InquiryItemCode}, {"v_postmsg", &v_postmsg}, {"stmassl", &StockItemList}, {nullptr, nullptr}};

CStinqForm::CStinqForm(QWidget* parent) : CDataForm(parent) {}

bool CStinqForm::InitialUpdate() {
  // Set before FirstUpdate so that the form starts under the stock file's module code.
  if (const ModuleRecord* module = FindModuleByCommand(kCmdStockFile)) formDb.moduleCode = module->code;
  if (!FirstUpdate()) return false;
  if (UseISFLD(formDb) == nullptr) {
    emit closeRequested();
    return false;
  }
  d4top(formDb.ISFLD_data);
  for (DATA4* (*use)(CQVData&) : {&UseISTAB, &UseSTMAS, &UseSTBOM, &UseSTCRD, &UseSTLOC, &UseISACC})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  OpenStockClones(&formDb);
  // Filled in before ShowRecord, which puts the defaults on screen.
  SetStockScopeDefaults(&formDb);
  currentTable = formDb.ISFLD_data;
  SetTemplateName(std::to_string(kInquiryDialog));
  if (LoadScreen("STINQ.SCN", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  ShowRecord();
  PostParamEntry();
  return true;
}

// The command is posted, so printing starts after the save has returned. The save itself is
// refused because PrintInquiry writes the parameters.
int CStinqForm::OnEdit() {
  PostCommand(kCmdPrintInquiry);
  return kOpRefused;
}

void CStinqForm::PrintInquiry() {
  // A shortcut can arrive while a field is still being typed in. That field is checked first, and
  // a wrong entry stops the print.
  if (QWidget* focus = QApplication::focusWidget())
    for (auto& f : fields)
      if (f->control == focus && !ValidateField(*f)) return;
  // A flag of -1 asks whether the record has changed without altering its state.
  if (d4changed(currentTable, -1)) d4write(currentTable, d4recNo(currentTable), 0);
  // The stock file's rights choose the template (its second byte shows values).
  unsigned char bytes[8];
  const ModuleRecord* module = FindModuleByCommand(kCmdStockFile);
  // Falls back on the form's own rights when the stock file is not among the modules.
  for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(module != nullptr ? module->rights[i] : rights[i]);
  PrintStockInquiry(&formDb, bytes, this, "");
  // Makes the parameter record current again for the form after the report has run.
  currentTable = formDb.ISFLD_data;
}

CStinqFrame::CStinqFrame(QWidget* parent) : CModuleFrame(parent) {
  form_ = new CStinqForm;
  form_->SetWritingCommands({kCmdPrintInquiry}, kRightPrint);
  Create(form_, kInquiryToolbar, 1);
  form_->InitialUpdate();
}

bool CStinqFrame::OnFrameCommand(int command) {
  if (command == kCmdPrintInquiry || command == kCmdPrintF5 || command == kCmdPrintAltP) {
    form_->PrintInquiry();
    return true;
  }
  return CModuleFrame::OnFrameCommand(command);
}
