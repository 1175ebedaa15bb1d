/*
 * Runs one of three stock jobs in a window that opens, works and closes by itself. The command
 * number picks the job: a balance-forward check report, a recalculation of order quantities or,
 * for another number, an update from the lots. CStfixJobFrame creates the form and, if
 * InitialUpdate succeeds, queues RunJob, which asks for a range and then starts the job.
 */
#include "stock/stfix_qt.h"

#include <QTimer>

#include "base/messages.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/subscreen_qt.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "report/scopedefaults.h"
#include "stock/bfreport.h"
#include "stock/orderqty.h"

namespace {

constexpr unsigned kCmdOrderQuantities = 45426;
constexpr unsigned kCmdCheckReport = 45424;
constexpr int kLayoutCheckRange = 4917;
constexpr int kLayoutOrderRange = 4919;
constexpr int kLayoutLotRange = 4920;
constexpr int kLayoutJobWindow = 4918;
constexpr int kMsgAskUpdateFromLots = 2698;
constexpr int kMsgUpdatedFromLots = 2697;
constexpr int kStatusBar = 16;

}  // namespace

CStfixJobForm::CStfixJobForm(unsigned command, QWidget* parent) : CDataForm(parent), command_(command) {}

bool CStfixJobForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseISRUN, &UseISTAB, &UseISFLD, &UseISACC, &UseSTCRD, &UseSTLOC, &UseSTMAS})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  OpenStockClones(&formDb);
  currentTable = formDb.STMAS_data;
  d4tagSelect(currentTable, d4tag(currentTable, "STMAS1"));
  d4top(formDb.ISFLD_data);
  // The window shows the item the run stands on while it runs.
  SetTemplateName(std::to_string(kLayoutJobWindow));
  if (LoadScreen("STFIX1.SCN", nullptr) < 0) {
    emit closeRequested();
    return false;
  }
  return true;
}

bool CStfixJobForm::RunJob() {
  if (command_ == kCmdCheckReport) {
    SetStockScopeDefaults(&formDb);
    // The defaults must be in place before the range screen opens; cancelling it ends the job with
    // nothing printed.
    if (RunSubScreen(*this, "GTKREP", kLayoutCheckRange, nullptr, 0, nullptr, nullptr, 0) != 1) return false;
    PrintBalanceForwardCheck(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, reportOutput_);
    return true;
  }
  // A command other than the two named ones is taken as the lots job, which asks for confirmation
  // before its range.
  const bool lots = command_ != kCmdOrderQuantities;
  if (lots && !AskMessage(kMsgAskUpdateFromLots)) return false;
  SetStockScopeDefaults(&formDb);
  if (RunSubScreen(*this, "GTKREP", lots ? kLayoutLotRange : kLayoutOrderRange, nullptr, 0, nullptr, nullptr, 0) != 1)
    return false;
  if (lots) {
    // The closing message appears only if the update returns 0.
    if (UpdateBalanceForwardCmd(&formDb, 0) == 0) ShowMessage(kStatusBar, kMsgUpdatedFromLots);
  } else {
    RecalcOrderQuantitiesCmd(&formDb, 0, nullptr);
  }
  // A run over every item closes the window's tables when it ends: the form
  // must not reach its item table again (closing the window would).
  currentTable = formDb.STMAS_data;
  return true;
}

CStfixJobFrame::CStfixJobFrame(unsigned command, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CStfixJobForm(command);
  Create(form_, nullptr, 0);
  // No job is queued for a form whose tables or screen failed to open.
  if (!form_->InitialUpdate()) return;
  // The job runs once the window stands, then the window goes.
  QTimer::singleShot(0, form_, [form = form_] {
    // The result is not used: the window closes whether the job ran or was cancelled. With form_
    // as the timer's context, the call is dropped if the form is destroyed first.
    form->RunJob();
    emit form->closeRequested();
  });
}
