// The accounting calendar (ISPRD, one record of 24 periods) and its locks:
// two forms on the one record. A change of the calendar is logged under a
// key that names the old range; locks are written at once, unlogged.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"

class CIsprdForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CIsprdForm(QWidget* parent = nullptr);
  ~CIsprdForm() override;
  bool InitialUpdate();
  int BeforeEdit() override;

  static const CallbackEntry kCallbacks[];
  // The fiscal start last laid out (BEG1).
  std::string rememberedStart;
};

class CIsprdLockForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CIsprdLockForm(QWidget* parent = nullptr);
  ~CIsprdLockForm() override;
  bool InitialUpdate();
  int OnEdit() override;
};

class CIsprdFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIsprdFrame(QWidget* parent = nullptr);
  CIsprdForm* PeriodForm() const { return form_; }

 private:
  CIsprdForm* form_ = nullptr;
};

class CIsprdLockFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIsprdLockFrame(QWidget* parent = nullptr);
  CIsprdLockForm* LockForm() const { return form_; }

 private:
  CIsprdLockForm* form_ = nullptr;
};

// The calendar's validators, also bound by other modules' tables.
int v_fiscal(CallbackCall& call);
int v_pdate(CallbackCall& call);
