// The progress window of the data conversions (dialog 911 for the DOS
// data, 914 for the structure upgrade): the folders, the list of what was
// done, the progress panel and a Cancel that becomes "Done" or "Close".
// Modeless, one at a time, deleting itself when closed.
#pragma once

#include <string>

#include "shell/progress_qt.h"
#include "shell/resources_qt.h"

class QListWidget;

constexpr int kStrConvertDone = 59394;
constexpr int kStrConvertClose = 59395;
constexpr int kMsgConfirmCancel = 302;

class CConvertDlg : public CResourceDialog {
  Q_OBJECT

 public:
  // The open one, or null.
  static CConvertDlg* Instance();

  explicit CConvertDlg(int templateId, QWidget* parent = nullptr);
  ~CConvertDlg() override;

  void ShowFolders(const std::string& from, const std::string& to);
  void AddProgressLine(const std::string& text);
  // IS message number formatted with up to four texts.
  void AddProgressMessage(int number, const std::string& a = {}, const std::string& b = {},
                          const std::string& c = {}, const std::string& d = {});
  // The run ended: the button says "Done" (ok) or "Close" and closes.
  void Finish(bool ok);
  bool cancelling() const { return cancelling_; }
  // Closes it without the Cancel question (a run that never started).
  void Dismiss();

  CProgressPanel& panel() { return panel_; }
  QListWidget* progressList() const;

 protected:
  void OnCommand(int id) override;
  void reject() override;
  // The window's close box is the Cancel button until the run has ended.
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnCancel();

  CProgressPanel panel_;
  bool cancelling_ = false;
  bool closable_ = false;
};

// 1 when a cancel was confirmed in the window or the shared flag is set;
// waiting events run first.
int CheckConvertCancel(CConvertDlg* window);
