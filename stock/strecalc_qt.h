// "4. Calculate Stock on Hand and Post G/L": the item range, then the
// recalculation of its cards, balances, costs and postings with a progress
// bar and a Stop button; the window closes when the run ends.
#pragma once

#include "forms/moduleframe_qt.h"
#include "shell/progress_qt.h"

constexpr int kCmdStockRecalc = 45423;

class CStrecalcForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CStrecalcForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeEdit() override;
  // F9 in the parameter entry proceeds as the button does.
  int OnEdit() override;
  void Proceed();
  // Question 302, then the run ends after the item it works on.
  void Stop();
  bool Running() const { return running_; }

  static const CallbackEntry kCallbacks[];

 private:
  CProgressPanel panel_;
  bool running_ = false;
};

class CStrecalcFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CStrecalcFrame(QWidget* parent = nullptr);
  CStrecalcForm* RecalcForm() const { return form_; }

 private:
  CStrecalcForm* form_ = nullptr;
};

// The stock document, count, inquiry and recalculation windows.
void RegisterStockDocumentFrames();
