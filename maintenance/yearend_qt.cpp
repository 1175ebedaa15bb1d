/*
 * Starts the year end from a window without further input and closes the window afterwards.
 * InitialUpdate passes through the access right, the lock check and the screen load in turn, and
 * asks for the close at the first that fails. It then connects the screen's bar and labels to the
 * progress panel and lets a timer call Run. Run hands the form to RunYearEnd as its host, so the
 * confirmations and status texts come back as calls on this form while the run is under way.
 */
#include "maintenance/yearend_qt.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <cstring>

#include "base/progress.h"
#include "data/qvdata.h"
#include "forms/subscreen_qt.h"
#include "maintenance/yearend.h"
#include "qvtable_isfld.h"
#include "shell/modules.h"
#include "shell/windowrights.h"
#include "shell/msgbox_qt.h"
#include "shell/rights.h"
#include "shell/resources_qt.h"

namespace {

constexpr int kWindowDialog = 904;
constexpr int kConfirmDialog = 900;
constexpr int kPeriodsDialog = 7202;
constexpr int kProgressBar = 28544;
constexpr int kTextLine = 906;
constexpr int kDetailLine = 905;
constexpr int kStatusLine = 907;

// Answers 0 for a dialog that the active resources do not hold, so a sub-screen is never given a
// missing template number.
int LayoutOf(int templateId) { return ActiveResources().FindDialog(templateId) != nullptr ? templateId : 0; }

}  // namespace

const CallbackEntry CYrendForm::kCallbacks[] = {{"v_yes", &v_yes}, {nullptr, nullptr}};

CYrendForm::CYrendForm(QWidget* parent) : CDataForm(parent) {}

bool CYrendForm::InitialUpdate() {
  // The module's access right: the user's own for the module, else what the
  // menu gave the module from above it.
  const ModuleRecord* module = FindModuleByCommand(kCmdYearEnd);
  char own[kRightsSize] = {};
  if (module != nullptr) ModuleWindowRights(*module, nullptr, own);
  if (module == nullptr || own[1] == 0) {
    emit closeRequested();
    return false;
  }
  formDb.moduleCode = module->code;
  // The order matters: the lock check closes the tables of formDb, so ISFLD is opened only after
  // it.
  if (!FirstUpdate() || CheckYearEndLocks(&formDb, 0) != 0 || UseISFLD(formDb) == nullptr) {
    emit closeRequested();
    return false;
  }
  currentTable = formDb.ISFLD_data;
  d4top(currentTable);
  SetTemplateName(std::to_string(kWindowDialog));
  // The screen binds no field: the run closes every table of the window's
  // database object as it goes.
  if (LoadScreen("YREND.SCN", nullptr) < 0) {
    emit closeRequested();
    return false;
  }
  panel_.Attach(qobject_cast<QProgressBar*>(FindTemplateControl(this, kProgressBar)),
                qobject_cast<QLabel*>(FindTemplateControl(this, kTextLine)),
                qobject_cast<QLabel*>(FindTemplateControl(this, kDetailLine)));
  status_ = qobject_cast<QLabel*>(FindTemplateControl(this, kStatusLine));
  // Neither button has an action here: the run cannot be stopped.
  for (int id : {28546, 28547})
    if (QWidget* button = FindTemplateControl(this, id)) {
      button->setEnabled(false);
      button->hide();
    }
  // Fires from the event loop, so the run and its sub-screens do not start inside the frame's
  // constructor, which calls this method.
  QTimer::singleShot(0, this, &CYrendForm::Run);
  return true;
}

void CYrendForm::Run() {
  if (ran_) return;
  // Set before the run, so a second call arriving while it is under way returns at once.
  ran_ = true;
  ProgressPanelLogic progress(&panel_);
  RunYearEnd(this, &formDb, &progress);
  currentTable = UseISFLD(formDb);
  emit closeRequested();
}

bool CYrendForm::ConfirmBackup() {
  DATA4* fld = UseISFLD(formDb);
  if (fld == nullptr) return false;
  // Emptied so that an answer typed earlier cannot confirm this run.
  f4assign(d4field(fld, "YESBUF"), "");
  return RunSubScreen(*this, "ISYES.G", LayoutOf(kConfirmDialog), nullptr, 0, kCallbacks, nullptr, 0) == 1;
}

bool CYrendForm::EditPeriods(CQVData*) {
  return RunSubScreen(*this, "ISPERIOD.G", LayoutOf(kPeriodsDialog), nullptr, 0, kCallbacks, nullptr, 0) == 1;
}

void CYrendForm::SetStatus(const char* text) {
  // The run closes the tables between its steps, so the record pointer is fetched again for each
  // text.
  currentTable = UseISFLD(formDb);
  if (currentTable != nullptr) f4assign(d4field(currentTable, "TXT1"), text);
  if (status_ != nullptr) status_->setText(FromCp874(text));
  ShowRecord();
}

CYrendFrame::CYrendFrame(QWidget* parent) : CModuleFrame(parent) {
  form_ = new CYrendForm;
  Create(form_, nullptr, 0);
  form_->InitialUpdate();
  SetCentredOnFirstShow();
}

void RegisterYearEndFrame() {
  RegisterFrameFactory(kCmdYearEnd, [] { return new CYrendFrame; });
}
