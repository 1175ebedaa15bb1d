/*
 * Runs one parameter form for the supplier and the customer side, with a Layout supplying what
 * differs between them. The frame creates the form and calls InitialUpdate, which opens the
 * tables, loads the screen and wires the controls. The partner range and check settings are kept
 * in the current ISFLD record, the same record the recalculation's checks read. Proceed saves that
 * record, runs the recalculation in window mode and then asks for the window to close.
 */
#include "maintenance/partyrecalc_qt.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>

#include <string>

#include "base/progress.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "grid/masterlists_qt.h"
#include "maintenance/partyrecalc.h"
#include "qvtable_isfld.h"
#include "report/scopedefaults.h"
#include "shell/resources_qt.h"

namespace {

constexpr int kApDialog = 2991;
constexpr int kArDialog = 2990;
constexpr int kProgressBar = 28544;
constexpr int kProceedButton = 28546;
constexpr int kStopButton = 28547;

// The layout passes this table as a bare pointer with no length, so the null pair marks its end.
const CallbackEntry kApCallbacks[] = {{"apmasslx", &SupplierListFirstKey}, {nullptr, nullptr}};
const CallbackEntry kArCallbacks[] = {{"armasslx", &CustomerListFirstKey}, {nullptr, nullptr}};

}  // namespace

// The layout is copied because the derived constructors pass a temporary; the pointers inside it
// must outlive the form, as the globals and literals used here do.
CPartyRecalcForm::CPartyRecalcForm(const Layout& layout, QWidget* parent) : CDataForm(parent), layout_(layout) {}

bool CPartyRecalcForm::InitialUpdate() {
  if (!FirstUpdate()) {
    emit closeRequested();
    return false;
  }
  // Both tables must be open before the code below takes ISFLD_data as the current table.
  for (DATA4* (*use)(CQVData&) : {&UseISFLD, layout_.side->mas})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  currentTable = formDb.ISFLD_data;
  d4top(currentTable);
  SetTemplateName(std::to_string(layout_.dialog));
  if (LoadScreen(layout_.screen, layout_.callbacks) < 0) {
    emit closeRequested();
    return false;
  }
  layout_.scopeDefaults(&formDb);
  panel_.Attach(qobject_cast<QProgressBar*>(FindTemplateControl(this, kProgressBar)),
                qobject_cast<QLabel*>(FindTemplateControl(this, layout_.textControl)),
                qobject_cast<QLabel*>(FindTemplateControl(this, layout_.detailControl)));
  if (auto* button = qobject_cast<QAbstractButton*>(FindTemplateControl(this, kProceedButton)))
    connect(button, &QAbstractButton::clicked, this, &CPartyRecalcForm::Proceed);
  // The run cannot be stopped once it began.
  if (auto* button = FindTemplateControl(this, kStopButton)) {
    button->setEnabled(false);
    button->hide();
  }
  ShowRecord();
  PostParamEntry();
  return true;
}

// Puts the range and both check settings back to their defaults, so values from an earlier entry
// do not carry over; ShowRecord comes last to display them.
int CPartyRecalcForm::BeforeEdit() {
  layout_.scopeDefaults(&formDb);
  currentTable = formDb.ISFLD_data;
  f4assign(d4field(currentTable, "METHOD"), "Y");
  f4assign(d4field(currentTable, "ROUNDUP"), "");
  ShowRecord();
  return 1;
}

int CPartyRecalcForm::OnEdit() {
  Proceed();
  return kOpRefused;
}

void CPartyRecalcForm::Proceed() {
  // Stops a second click or F9 from starting a nested run while one is under way.
  if (running_) return;
  running_ = true;
  // The parameters stay in the record the checks read.
  if (d4changed(currentTable, -1)) d4write(currentTable, d4recNo(currentTable), 0);
  if (auto* button = FindTemplateControl(this, kProceedButton)) button->setEnabled(false);
  SetFieldsEditable(0);
  // The range is copied out of the record, so it stays fixed for the whole run.
  const std::string from = FieldBytes(d4field(currentTable, layout_.fromField));
  const std::string to = FieldBytes(d4field(currentTable, layout_.toField));
  ProgressPanelLogic progress(&panel_);
  RecalcPartyBalances(*layout_.side, &formDb, kRecalcWindow, from.c_str(), to.c_str(), &progress);
  running_ = false;
  emit closeRequested();
}

// 2991 serves here both as the dialog number and as the text control's number; the two are used in
// separate lookups.
CAprecalcForm::CAprecalcForm(QWidget* parent)
    : CPartyRecalcForm({&kApSide, kApDialog, "APRECALC.SCN", kApCallbacks, "SUPCOD1", "SUPCOD2", 2991, 2990,
                        &SetApScopeDefaults},
                       parent) {}

CArrecalcForm::CArrecalcForm(QWidget* parent)
    : CPartyRecalcForm({&kArSide, kArDialog, "ARRECALC.SCN", kArCallbacks, "CUSCOD1", "CUSCOD2", 906, 2992,
                        &SetArScopeDefaults},
                       parent) {}

CAprecalcFrame::CAprecalcFrame(QWidget* parent) : CModuleFrame(parent) {
  auto* form = new CAprecalcForm;
  form_ = form;
  Create(form_, nullptr, 0);
  // The result is not needed here, since a failed start already emits closeRequested.
  form_->InitialUpdate();
  SetCentredOnFirstShow();
}

CArrecalcFrame::CArrecalcFrame(QWidget* parent) : CModuleFrame(parent) {
  auto* form = new CArrecalcForm;
  form_ = form;
  Create(form_, nullptr, 0);
  form_->InitialUpdate();
  SetCentredOnFirstShow();
}

void RegisterPartyRecalcFrames() {
  RegisterFrameFactory(kCmdApRecalc, [] { return new CAprecalcFrame; });
  RegisterFrameFactory(kCmdArRecalc, [] { return new CArrecalcFrame; });
}
