// "4. Year-End Processing": the window checks that the company's tables
// are free, then runs the year end by itself (its confirmations as
// sub-screens) and closes when the run ends, whatever its outcome.
#pragma once

#include "forms/moduleframe_qt.h"
#include "maintenance/yearrun.h"
#include "shell/progress_qt.h"

constexpr int kCmdYearEnd = 45067;

class QLabel;

class CYrendForm : public CDataForm, public YearEndHost {
  Q_OBJECT

 public:
  explicit CYrendForm(QWidget* parent = nullptr);
  // False when the form could not start (the frame closes).
  bool InitialUpdate();
  // Command 32773: the run, then a close request.
  void Run();

  bool ConfirmBackup() override;
  bool EditPeriods(CQVData* db) override;
  void SetStatus(const char* text) override;

  static const CallbackEntry kCallbacks[];

 private:
  CProgressPanel panel_;
  QLabel* status_ = nullptr;
  bool ran_ = false;
};

class CYrendFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CYrendFrame(QWidget* parent = nullptr);
  CYrendForm* YearEndForm() const { return form_; }

 private:
  CYrendForm* form_ = nullptr;
};

void RegisterYearEndFrame();
