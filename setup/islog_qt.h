// The activity log (ISLOG) as one list, newest entry last, with the
// deletion of the entries older than two years before the fiscal year.
#pragma once

#include "forms/moduleframe_qt.h"

constexpr int kCmdDeleteOldLog = 47506;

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
