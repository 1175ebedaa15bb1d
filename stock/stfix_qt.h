// The stock file repairs that only run a job: ask the item range on
// "GTKREP.G", run, and close (45424 the check balance forward report,
// 45426 on-order and back-order quantities, 45427 the balance forward from
// the lots).
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"

class CStfixJobForm : public CDataForm {
  Q_OBJECT

 public:
  CStfixJobForm(unsigned command, QWidget* parent = nullptr);
  bool InitialUpdate();
  // The question, the range and the run; false when the user stopped
  // before the run.
  bool RunJob();
  // Where the check report goes: empty for the preview (tests name a file).
  void SetReportOutput(const std::string& path) { reportOutput_ = path; }

 private:
  std::string reportOutput_;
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
class CStfix1Frame : public CStfixJobFrame {
  Q_OBJECT

 public:
  explicit CStfix1Frame(QWidget* parent = nullptr) : CStfixJobFrame(45424, parent) {}
};
