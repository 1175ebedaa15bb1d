// The balance recalculation form.
#include "ledger/glrecalc_qt.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>

#include <string>

#include "base/progress.h"
#include "data/qvdata.h"
#include "ledger/balances.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "report/scopecallbacks.h"
#include "report/scopedefaults.h"
#include "shell/resources_qt.h"

namespace {

constexpr int kRecalcDialog = 5010;
constexpr int kProgressBar = 1003;
constexpr int kProceedButton = 5011;
constexpr int kAccountLabel = 5012;

}  // namespace

// Ties the name "v_period" used by the screen to its check; the null pair ends the list.
const CallbackEntry CGLRecalcForm::kCallbacks[] = {{"v_period", &CheckPeriod}, {nullptr, nullptr}};

CGLRecalcForm::CGLRecalcForm(QWidget* parent) : CDataForm(parent) {}

bool CGLRecalcForm::InitialUpdate() {
  // The tests run from left to right and stop at the first failure. Tables the rebuild works on
  // are opened here, so a missing one closes the form before a period can be entered.
  if (!FirstUpdate() || UseISFLD(formDb) == nullptr || SelectISTAB2(formDb) == nullptr ||
      UseGLACC(formDb) == nullptr || UseGLBAL(formDb) == nullptr || UseGLJNL(formDb) == nullptr ||
      SelectGLJNLIT2(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
    emit closeRequested();
    return false;
  }
  // The parameter table holds its one record.
  currentTable = formDb.ISFLD_data;
  d4top(currentTable);
  SetTemplateName(std::to_string(kRecalcDialog));
  if (LoadScreen("GLRECALC.SCN", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  // The label keeps its caption; the account being rebuilt shows beside it.
  panel_.Attach(qobject_cast<QProgressBar*>(FindTemplateControl(this, kProgressBar)), nullptr,
                qobject_cast<QLabel*>(FindTemplateControl(this, kAccountLabel)));
  // The button may be absent from the template; OnEdit then still starts the run.
  if (auto* button = qobject_cast<QAbstractButton*>(FindTemplateControl(this, kProceedButton)))
    connect(button, &QAbstractButton::clicked, this, &CGLRecalcForm::Proceed);
  ShowRecord();
  PostParamEntry();
  return true;
}

int CGLRecalcForm::BeforeEdit() {
  SetGlScopeDefaults(&formDb);
  currentTable = formDb.ISFLD_data;
  // Set after the defaults so that they cannot replace it: the range starts at period 1 unless the
  // user changes it.
  f4assignInt(d4field(currentTable, "PERIOD1"), 1);
  ShowRecord();
  return 1;
}

// The rebuild takes the place of a normal edit, so the operation is refused whether or not Proceed
// ran.
int CGLRecalcForm::OnEdit() {
  Proceed();
  return kOpRefused;
}

void CGLRecalcForm::Proceed() {
  // The button and OnEdit both lead here; the flag makes a second start during a run do nothing.
  if (running_) return;
  // What the fields hold is checked again: a refused period runs nothing.
  for (auto& f : fields)
    if (f->control != nullptr && f->editState != 0 && !ValidateField(*f)) return;
  running_ = true;
  auto* button = FindTemplateControl(this, kProceedButton);
  if (button != nullptr) button->setEnabled(false);
  // Locked until the rebuild returns, so the fields keep showing the periods it was started with.
  SetFieldsEditable(0);
  const int first = f4int(d4field(currentTable, "PERIOD1"));
  const int last = f4int(d4field(currentTable, "PERIOD2"));
  ProgressPanelLogic progress(&panel_);
  RebuildGlPeriodsFromJournal(&formDb, &progress, first, last, 1);
  SetFieldsEditable(1);
  if (button != nullptr) button->setEnabled(true);
  running_ = false;
  // Reached only after a run; a refused field returns earlier and leaves the form open for
  // correction.
  emit closeRequested();
}

CGLRecalcFrame::CGLRecalcFrame(QWidget* parent) : CModuleFrame(parent) {
  form_ = new CGLRecalcForm;
  Create(form_, nullptr, 0);
  form_->InitialUpdate();
  SetCentredOnFirstShow();
}

void RegisterGlRecalc() {
  RegisterFrameFactory(kCmdGlRecalc, [] { return new CGLRecalcFrame; });
}
