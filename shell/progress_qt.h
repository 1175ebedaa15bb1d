// Widgets of the progress tools: the modeless progress dialog and the
// progress panel made of a form's own controls.
#pragma once

#include <QDialog>
#include <QPointer>

#include "base/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

// Installs the Qt event pump for PumpMessages (done by the widgets below).
void InstallQtMessagePump();

class CProgressDlg : public QDialog, public ProgressDialogView {
  Q_OBJECT

 public:
  explicit CProgressDlg(int captionId = 0);
  // Re-enables the owner when this dialog disabled it.
  ~CProgressDlg() override;

  // Disables the parent's window (when it was enabled) and shows the dialog
  // without waiting. 1, or 0 when the dialog could not be shown.
  int Create(QWidget* parent);
  void SetStatus(const char* text) { logic_.SetStatus(text); }
  void SetRange(long lower, long upper) { logic_.SetRange(lower, upper); }
  void SetPos(long pos) { logic_.SetPos(pos); }
  int CheckCancelButton() { return logic_.CheckCancelButton(); }

  const ProgressDialogLogic& logic() const { return logic_; }
  QProgressBar* bar() const { return bar_; }
  QLabel* statusLine() const { return status_; }
  QPushButton* cancelButton() const { return cancel_; }

  // ProgressDialogView.
  void setCaption(const std::string& text) override;
  void setBarRange(long lower, long upper) override;
  void setBarPos(long pos) override;
  void setStatusText(const std::string& text) override;
  void setCancelText(const std::string& text) override;
  bool confirmCancel() override;

 protected:
  void reject() override;  // Esc is the Cancel button

 private:
  void releaseOwner();

  ProgressDialogLogic logic_;
  QProgressBar* bar_;
  QLabel* status_;
  QPushButton* cancel_;
  QPointer<QWidget> disabledOwner_;
};

class CProgressPanel : public ProgressPanelView {
 public:
  CProgressPanel();

  void Clear();
  void Attach(QProgressBar* bar, QLabel* text, QLabel* detail);
  void Start(long lower, long upper) { logic_.Start(lower, upper); }
  void SetText(const char* text) { logic_.SetText(text); }
  void SetDetail(const char* text) { logic_.SetDetail(text); }
  void SetPos(long pos) { logic_.SetPos(pos); }
  void Finish() { logic_.Finish(); }
  void StepIt() { logic_.StepIt(); }
  int Pump() { return logic_.Pump(); }

  // ProgressPanelView.
  bool hasBar() const override { return !bar_.isNull(); }
  void setBarRange(long lower, long upper) override;
  void setBarPos(long pos) override;
  void setLineText(int line, const std::string& text) override;

 private:
  QPointer<QProgressBar> bar_;
  QPointer<QLabel> text_;
  QPointer<QLabel> detail_;
  ProgressPanelLogic logic_;
};
