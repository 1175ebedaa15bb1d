/*
 * Runs the stock recalculation from a parameter window and registers the frames for stock
 * documents, inquiry and counts. InitialUpdate opens the tables, fills in the default range and
 * starts the parameter entry; Proceed then stores the parameters, calls RecalcStock directly and
 * asks for the window to close when it returns. Stop works only while Proceed is inside that call:
 * it sets a shared stop flag and does not end anything itself. The member running_ keeps a second
 * start out and tells Stop whether there is a run.
 */
#include "stock/strecalc_qt.h"
#include "stock/sttrn_qt.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>

#include <string>

#include "base/messages.h"
#include "base/progress.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "grid/masterlists_qt.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "report/scopedefaults.h"
#include "shell/resources_qt.h"
#include "stock/recalcstock.h"
#include "stock/stinq_qt.h"
#include "stock/sttak_qt.h"
#include "stock/stockio.h"

namespace {

constexpr int kRecalcDialog = 4004;
constexpr int kProgressBar = 28544;
constexpr int kItemText = 4001;
constexpr int kProceedButton = 28546;
constexpr int kStopButton = 28547;
constexpr int kStringWait = 28454;
constexpr int kMsgStopRun = 302;

}  // namespace

const CallbackEntry CStrecalcForm::kCallbacks[] = {{"stmassl", &StockItemList}, {nullptr, nullptr}};

CStrecalcForm::CStrecalcForm(QWidget* parent) : CDataForm(parent) {}

bool CStrecalcForm::InitialUpdate() {
  if (!FirstUpdate()) {
    emit closeRequested();
    return false;
  }
  // These three tables are opened only for the scope defaults. CloseAllTables then ends their use,
  // so no table pointer from before it may be kept, and the full set is opened afresh below.
  for (DATA4* (*use)(CQVData&) : {&UseISFLD, &UseISACC, &UseSTCRD})
    if (use(formDb) == nullptr) {
      emit closeRequested();
      return false;
    }
  SetStockScopeDefaults(&formDb);
  CloseAllTables(&formDb);
  for (DATA4* (*use)(CQVData&) : {&UseISFLD, &UseSTMAS, &UseSTCRD, &UseSTLOC, &UseISACC})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  OpenStockClones(&formDb);
  // The account sets are keyed with a leading letter: an item with ACCCOD 01 is related to the set
  // under S01.
  AddDbfRelation(formDb.STMAS_data, "'S'+ACCCOD", formDb.ISACC_data, d4tag(formDb.ISACC_data, "ISACC1"));
  // The form's own record is the parameter record, not an item.
  currentTable = formDb.ISFLD_data;
  d4top(currentTable);
  SetTemplateName(std::to_string(kRecalcDialog));
  if (LoadScreen("STRECALC.SCN", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  // A control missing from the template gives a null pointer here; the two buttons are connected
  // only when found.
  panel_.Attach(qobject_cast<QProgressBar*>(FindTemplateControl(this, kProgressBar)), nullptr,
                qobject_cast<QLabel*>(FindTemplateControl(this, kItemText)));
  if (auto* button = qobject_cast<QAbstractButton*>(FindTemplateControl(this, kProceedButton)))
    connect(button, &QAbstractButton::clicked, this, &CStrecalcForm::Proceed);
  if (auto* button = qobject_cast<QAbstractButton*>(FindTemplateControl(this, kStopButton))) {
    connect(button, &QAbstractButton::clicked, this, &CStrecalcForm::Stop);
    // Stop stays disabled until Proceed starts a run.
    button->setEnabled(false);
  }
  ShowRecord();
  PostParamEntry();
  return true;
}

int CStrecalcForm::BeforeEdit() {
  SetStockScopeDefaults(&formDb);
  currentTable = formDb.ISFLD_data;
  // Assigned after the defaults so that N is what the entry starts with, whatever they put there.
  f4assign(d4field(currentTable, "METHOD"), "N");
  ShowRecord();
  return 1;
}

// Proceed has already written the record and asked for the window to close, so the form's usual
// save is refused.
int CStrecalcForm::OnEdit() {
  Proceed();
  return kOpRefused;
}

void CStrecalcForm::Proceed() {
  if (running_) return;
  running_ = true;
  // The parameters stay in the record the run reads.
  if (d4changed(currentTable, -1)) d4write(currentTable, d4recNo(currentTable), 0);
  if (auto* button = FindTemplateControl(this, kProceedButton)) button->setEnabled(false);
  if (auto* button = FindTemplateControl(this, kStopButton)) button->setEnabled(true);
  SetFieldsEditable(0);
  // The stop flag lives outside the form. Cleared before the run, a leftover request cannot end it
  // at once; cleared after, this run's request does not reach a later one.
  SetStockRecalcStop(false);
  ProgressPanelLogic progress(&panel_);
  RecalcStock(&formDb, 0, &progress);
  SetStockRecalcStop(false);
  running_ = false;
  emit closeRequested();
}

void CStrecalcForm::Stop() {
  // Once a stop has been requested, further clicks are ignored and the question is not asked
  // again.
  if (!running_ || StockRecalcStopRequested()) return;
  if (!ConfirmMessage(kMsgStopRun)) return;
  SetStockRecalcStop(true);
  // Only the text before the first line break of the resource string becomes the caption, as a
  // sign that the request was taken while the run finishes its current work.
  if (auto* button = qobject_cast<QAbstractButton*>(FindTemplateControl(this, kStopButton)))
    button->setText(ResourceString(kStringWait).section(QLatin1Char('\n'), 0, 0));
}

CStrecalcFrame::CStrecalcFrame(QWidget* parent) : CModuleFrame(parent) {
  form_ = new CStrecalcForm;
  // Created with no tool list; the window is driven by the buttons of its own template.
  Create(form_, nullptr, 0);
  form_->InitialUpdate();
  SetCentredOnFirstShow();
}

// Two frames are registered here; the transaction and count modules add their own.
void RegisterStockDocumentFrames() {
  RegisterFrameFactory(kCmdStockRecalc, [] { return new CStrecalcFrame; });
  RegisterFrameFactory(kCmdStockInquiry, [] { return new CStinqFrame; });
  RegisterStockTransactionFrames();
  RegisterPhysicalCountFrames();
}
