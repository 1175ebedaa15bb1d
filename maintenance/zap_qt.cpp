/*
 * Takes the user through two questions and then empties the company's files. InitialUpdate runs
 * the choice screen, whose callback opens the YES question through ConfirmZap; only when both end
 * well does it load the progress screen and queue RunZap. The ticked choices travel in the ISFLD
 * record, which is therefore filled before the first question and read once more at the start of
 * the run. A refusal on the way ends in closeRequested, and so does the finished run.
 */
#include "maintenance/zap_qt.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <cstring>

#include "base/progress.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "maintenance/yearend.h"
#include "forms/subscreen_qt.h"
#include "maintenance/yearrun.h"
#include "maintenance/zap.h"
#include "qvtable_isfld.h"
#include "shell/modules.h"
#include "shell/resources_qt.h"

namespace {

constexpr int kWindowDialog = 906;
constexpr int kChoiceDialog = 905;
constexpr int kConfirmDialog = 912;
constexpr int kProgressBar = 28544;
constexpr int kTextLine = 906;
constexpr int kDetailLine = 905;

// Yields 0 when the active resources hold no dialog of that number, so RunSubScreen is not given a
// template that cannot be found.
int LayoutOf(int templateId) { return ActiveResources().FindDialog(templateId) != nullptr ? templateId : 0; }

void ConfirmFromChoice(CDataForm& form) { static_cast<CZapForm&>(form).ConfirmZap(); }

void SetNameLines(ISFLD_FLD* s) {
  f4assign(s->txt1, SessionLanguage() == 'E' ? Company().englishName : Company().thaiName);
  f4assign(s->txt2, is_path);
}

}  // namespace

const CallbackEntry CZapForm::kCallbacks[] = {{"v_yes", &v_yes}, {nullptr, nullptr}};

CZapForm::CZapForm(QWidget* parent) : CDataForm(parent) {}

bool CZapForm::InitialUpdate() {
  const ModuleRecord* module = FindModuleByCommand(kCmdZap);
  if (module == nullptr || CheckYearEndLocks(&formDb, 1) != 0) {
    emit closeRequested();
    return false;
  }
  formDb.moduleCode = module->code;
  DATA4* fld = nullptr;
  if (!FirstUpdate() || (fld = UseISFLD(formDb)) == nullptr) {
    emit closeRequested();
    return false;
  }
  currentTable = fld;
  d4top(fld);
  ISFLD_FLD* s = GetFldISFLD(formDb);
  f4assign(s->zap_bf, "Y");
  f4assign(s->zap_doc, "Y");
  // The masters start unticked, so none is emptied unless the user asks for it.
  for (FIELD4* f : {s->zap_armas, s->zap_apmas, s->zap_oeslm, s->zap_bkmas, s->zap_stmas, s->zap_issn, s->zap_glacc,
                    s->zap_famas})
    f4assign(f, "N");
  SetNameLines(s);
  // The result of the choice screen alone is not enough: confirmed_ turns true only when the YES
  // question inside ConfirmZap returned 1, so both are tested.
  if (error4code(&formDb.cb4) < 0 ||
      RunSubScreen(*this, "ISZAP.G", LayoutOf(kChoiceDialog), &ConfirmFromChoice, 0, kCallbacks, nullptr, 0) != 1 ||
      !confirmed_) {
    emit closeRequested();
    return false;
  }
  SetTemplateName(std::to_string(kWindowDialog));
  if (LoadScreen("ISZAP.SCN", nullptr) < 0) {
    emit closeRequested();
    return false;
  }
  panel_.Attach(qobject_cast<QProgressBar*>(FindTemplateControl(this, kProgressBar)),
                qobject_cast<QLabel*>(FindTemplateControl(this, kTextLine)),
                qobject_cast<QLabel*>(FindTemplateControl(this, kDetailLine)));
  // "Calculate" has no part here; the clearing cannot be stopped halfway.
  for (int id : {28546, 28547})
    if (QWidget* button = FindTemplateControl(this, id)) {
      button->setEnabled(false);
      if (id == 28546) button->hide();
    }
  currentTable = UseISFLD(formDb);
  SetNameLines(GetFldISFLD(formDb));
  ShowRecord();
  // The zero timer starts the clearing from the event loop, after this call has returned.
  QTimer::singleShot(0, this, &CZapForm::RunZap);
  return true;
}

int CZapForm::ConfirmZap() {
  DATA4* fld = UseISFLD(formDb);
  if (fld != nullptr) f4assign(GetFldISFLD(formDb)->yesbuf, "");
  confirmed_ = fld != nullptr && RunSubScreen(*this, "ISZAPYES.G", LayoutOf(kConfirmDialog), nullptr, 0, kCallbacks,
                                              nullptr, 0) == 1;
  if (!confirmed_) emit closeRequested();
  return 0;
}

void CZapForm::RunZap() {
  // The timer and the command can both lead here; ran_ is not reset, so one window clears at most
  // once.
  if (ran_) return;
  ran_ = true;
  // Read before the run, because the run closes ISFLD with the other tables.
  const ZapChoices choices = ZapChoicesFromIsfld(UseISFLD(formDb));
  setCursor(Qt::WaitCursor);
  ProgressPanelLogic progress(&panel_);
  ::RunZap(&formDb, choices, &progress);
  // The run closed every table of the window's engine, ISFLD with them.
  currentTable = UseISFLD(formDb);
  unsetCursor();
  emit closeRequested();
}

CZapFrame::CZapFrame(QWidget* parent) : CModuleFrame(parent) {
  form_ = new CZapForm;
  Create(form_, nullptr, 0);
  form_->InitialUpdate();
  SetCentredOnFirstShow();
}

void RegisterZapFrame() {
  RegisterFrameFactory(kCmdZap, [] { return new CZapFrame; });
}
