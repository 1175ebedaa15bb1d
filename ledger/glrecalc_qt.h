// The balance recalculation window: a period range in the scope record and
// a button that rebuilds the ledger balances of those periods from the
// journal, the progress shown on the form itself.
#pragma once

#include "forms/moduleframe_qt.h"
#include "shell/progress_qt.h"

constexpr int kCmdGlRecalc = 45061;

class CGLRecalcForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CGLRecalcForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeEdit() override;
  // F9 in the parameter entry proceeds as the button does.
  int OnEdit() override;
  // The rebuild of PERIOD1..PERIOD2 with purge; the frame closes after it.
  void Proceed();

  static const CallbackEntry kCallbacks[];

 private:
  CProgressPanel panel_;
  bool running_ = false;
};

class CGLRecalcFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CGLRecalcFrame(QWidget* parent = nullptr);
  CGLRecalcForm* RecalcForm() const { return form_; }

 private:
  CGLRecalcForm* form_ = nullptr;
};

// Registers the window for its menu command.
void RegisterGlRecalc();
