// "5. Zap Data File": the window checks that the company's tables are free,
// asks which masters go as well and for YES, clears the files and closes.
#pragma once

#include "forms/moduleframe_qt.h"
#include "shell/progress_qt.h"

constexpr int kCmdZap = 45065;
constexpr int kCmdRunZap = 32774;

class CZapForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CZapForm(QWidget* parent = nullptr);
  // False when the form could not start or the user stopped it (the frame
  // closes).
  bool InitialUpdate();
  // Command 32774: the run, then a close request.
  void RunZap();
  // The confirmation of the choice (dialog 912, YES typed).
  int ConfirmZap();

  static const CallbackEntry kCallbacks[];

 private:
  CProgressPanel panel_;
  bool confirmed_ = false;
  bool ran_ = false;
};

class CZapFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CZapFrame(QWidget* parent = nullptr);
  CZapForm* ZapForm() const { return form_; }

 private:
  CZapForm* form_ = nullptr;
};

void RegisterZapFrame();
