// The print-time dialogs as widgets: thin shells over the report run's
// dialog interface (rwtdialogs.h). Texts follow the user's language.
#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

#include "report/rwtdialogs.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// 28418 "Output To": Screen 28502, Printer 28503, File 28504.
class COutputDlg : public QDialog {
  Q_OBJECT
 public:
  explicit COutputDlg(int choice, QWidget* parent = nullptr);
  int choice() const;
  QButtonGroup* buttons() const { return group_; }

 private:
  QButtonGroup* group_;
};

// 28422 "Input Report Scope". OK stays open on a condition that does not
// parse; the run reads the request back after OK.
class CPrintScopeDlg : public QDialog {
  Q_OBJECT
 public:
  CPrintScopeDlg(RwtScopeRequest& request, QWidget* parent = nullptr);
  void accept() override;
  // 0 after OK, kRwtBadPages, or kRwtCancelled.
  int result() const { return result_; }
  QLineEdit* fromEdit() const { return from_; }
  QLineEdit* toEdit() const { return to_; }
  QLineEdit* conditionEdit() const { return condition_; }
  QSpinBox* firstPageEdit() const { return first_; }
  QSpinBox* lastPageEdit() const { return last_; }

 private:
  RwtScopeRequest& request_;
  QLineEdit *from_, *to_, *condition_;
  QSpinBox *copies_, *iterations_, *first_, *last_;
  QButtonGroup* output_;
  int result_ = kRwtCancelled;
};

// 28419 "Select Font Size": 8 inch 28524 (1), 15 inch 28525 (2), at the
// printer 28526 (4).
class CFontSizeDlg : public QDialog {
  Q_OBJECT
 public:
  CFontSizeDlg(int enableMask, int choice, QWidget* parent = nullptr);
  int choice() const;

 private:
  QButtonGroup* group_;
};

// 28449 "Printing...": modeless; Esc or Cancel asks IS 302 once per press
// until a cancel is confirmed.
class CPrintWaitDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CPrintWaitDlg(QWidget* parent = nullptr);
  void SetLines(const std::string& piece);
  void SetCounters(const std::string& copies, int page, long line);
  bool IsCancelled();
  void ResetCancel();
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* moreButton() const { return more_; }
  void reject() override;
 public slots:
  virtual void OnPause();
  virtual void OnMore();

 private:
  QLineEdit *copy_, *page_, *line_;
  QLineEdit* pieces_[3];
  QPushButton *cancel_, *pause_, *more_;
  bool cancelled_ = false;
  bool expanded_ = true;
};

// 28421 "Debug": the main line 28507 and the second line 28508.
class CRwtDebugDlg : public QDialog {
  Q_OBJECT
 public:
  CRwtDebugDlg(const std::string& mainLine, const std::string& secondLine, QWidget* parent = nullptr);
};

// Takes every waiting event of the thread's queue.
void PumpDialogMessages(QDialog* dialog);

// The dialogs of a run as widgets; install with SetReportDialogs.
class QtReportDialogs : public RwtDialogs {
 public:
  bool AskOutput(int* choice) override;
  int AskScope(RwtScopeRequest& request) override;
  bool AskPaper(int enableMask, int* choice) override;
  bool AskSaveFile(std::string* path) override;
  void ShowPrompt(const std::string& text) override;
  void WaitShow() override;
  void WaitHide() override;
  void WaitCounters(const std::string& copies, int page, long line) override;
  void WaitPiece(const std::string& piece) override;
  bool WaitCancelled() override;
  void WaitReset() override;
  bool Debug(const std::string& mainLine, const std::string& secondLine) override;
  CPrintWaitDlg* waitDialog();

 private:
  QPointer<CPrintWaitDlg> wait_;
};
