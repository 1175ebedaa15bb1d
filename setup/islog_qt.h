// The activity log (ISLOG) as one list, newest entry last, with the
// deletion of the entries older than two years before the fiscal year.
#pragma once

#include "forms/moduleframe_qt.h"

constexpr int kCmdDeleteOldLog = 47506;
constexpr int kCmdLogPrintFirst = 47501;
constexpr int kCmdLogPrintLast = 47505;

class CIslogForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CIslogForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  // The log changes only by the deletion of old entries.
  int BeforeAdd() override { return 0; }
  int BeforeEdit() override { return 0; }
  int OnDelete() override { return -1; }
  // 47506: asked, then the entries before the cut-off go and the log shrinks.
  void DeleteOldEntries();
  // 47501-47505: the range asked in its sub-screen, then the command's
  // template printed over it.
  void PrintLog(int command);
  // 53601: the entry of a date.
  void SearchByDate();

 private:
  int printForm_ = 1;
};

class CIslogFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIslogFrame(QWidget* parent = nullptr);
  CIslogForm* LogForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CIslogForm* form_ = nullptr;
};

// The activity log on its command (45369).
void RegisterActivityLogFrame();
