// The print-time dialogs as widgets, laid out from the dialog templates of
// the language set (28418, 28419, 28421, 28422, 28449): thin shells over the
// report run's dialog interface (rwtdialogs.h).
#pragma once

#include <QPointer>
#include <string>

#include "report/rwtdialogs.h"
#include "shell/resources_qt.h"

// The dialog template id of the active language set; an empty one of that
// id and size (dialog units) when the set lacks it.
const DialogTemplate& ReportDialogTemplate(int id, int width = 200, int height = 100);

class QLineEdit;
class QPushButton;
class QRadioButton;

// 28418 "Output To": Screen 28502, Printer 28503, File 28504; choice 1 to 3.
class COutputDlg : public CResourceDialog {
  Q_OBJECT
 public:
  explicit COutputDlg(int choice, QWidget* parent = nullptr);
  int choice() const;
  QRadioButton* radio(int choice) const;
};

// 28422 "Input Report Scope". OK stays open on a condition that does not
// parse or a number out of range; the run reads the request back after OK.
class CPrintScopeDlg : public CResourceDialog {
  Q_OBJECT
 public:
  CPrintScopeDlg(RwtScopeRequest& request, QWidget* parent = nullptr);
  // 0 after OK, kRwtBadPages, or kRwtCancelled.
  int result() const { return result_; }
  QLineEdit* edit(int id) const;

 protected:
  void OnCommand(int id) override;

 private:
  RwtScopeRequest& request_;
  int result_ = kRwtCancelled;
};

// 28419 "Select Font Size": 8 inch 28524 (1), 15 inch 28525 (2), at the
// printer 28526 (4); only the choices of the mask are enabled.
class CFontSizeDlg : public CResourceDialog {
  Q_OBJECT
 public:
  CFontSizeDlg(int enableMask, int choice, QWidget* parent = nullptr);
  int choice() const;
  QRadioButton* radio(int choice) const;
};

// 28449 "Printing...": modeless, owned by the run's dialogs. Esc or Cancel
// asks IS 302 until a cancel is confirmed; the flag is cleared for each run.
class CPrintWaitDlg : public CResourceDialog {
  Q_OBJECT
 public:
  explicit CPrintWaitDlg(QWidget* parent = nullptr);
  void SetLines(const std::string& piece);
  void SetCounters(const std::string& copies, int page, long line);
  bool IsCancelled();
  void ResetCancel();
  QPushButton* cancelButton() const;
  QPushButton* moreButton() const;
  void reject() override;

 public slots:
  virtual void OnPause();
  virtual void OnMore();

 protected:
  void OnCommand(int id) override;

 private:
  bool cancelled_ = false;
  bool expanded_ = true;
  int fullHeight_ = 0;
};

// 28421 "Debug": the main line 28507 and the second line 28508.
class CRwtDebugDlg : public CResourceDialog {
  Q_OBJECT
 public:
  CRwtDebugDlg(const std::string& mainLine, const std::string& secondLine, QWidget* parent = nullptr);
};

// Takes every waiting event of the thread's queue, so that the dialog sees
// its keys and clicks while a run goes on.
void PumpDialogMessages(QDialog* dialog);

// The dialogs of a run as widgets; the program installs one with
// SetReportDialogs.
class QtReportDialogs : public RwtDialogs {
 public:
  ~QtReportDialogs() override;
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
  // The window and field the clerk worked in when the box came up: they
  // get the keys back once it goes.
  QPointer<QWidget> returnWindow_;
  QPointer<QWidget> returnFocus_;
  int lastPaper_ = 2;
};
