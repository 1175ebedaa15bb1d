// The stock file repairs that only run a job: ask the item range on
// "GTKREP.G", run, and close (45426 on-order and back-order quantities,
// 45427 the balance forward from the lots).
#pragma once

#include "forms/moduleframe_qt.h"

class CStfixJobForm : public CDataForm {
  Q_OBJECT

 public:
  CStfixJobForm(unsigned command, QWidget* parent = nullptr);
  bool InitialUpdate();
  // The question, the range and the run; false when the user stopped
  // before the run.
  bool RunJob();

 private:
  unsigned command_;
};

class CStfixJobFrame : public CModuleFrame {
  Q_OBJECT

 public:
  CStfixJobFrame(unsigned command, QWidget* parent = nullptr);
  CStfixJobForm* JobForm() const { return form_; }

 private:
  CStfixJobForm* form_ = nullptr;
};

class CStfix6Frame : public CStfixJobFrame {
  Q_OBJECT

 public:
  explicit CStfix6Frame(QWidget* parent = nullptr) : CStfixJobFrame(45426, parent) {}
};
class CStfix2Frame : public CStfixJobFrame {
  Q_OBJECT

 public:
  explicit CStfix2Frame(QWidget* parent = nullptr) : CStfixJobFrame(45427, parent) {}
};
