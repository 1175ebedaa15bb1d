// The numeric edit as a widget: right-aligned, its text canonical after
// every key; the form reads the number without commas.
#pragma once

#include "forms/fieldedit_qt.h"
#include "forms/numedit.h"

class CNumEdit : public CFieldEdit {
  Q_OBJECT

 public:
  explicit CNumEdit(QWidget* parent = nullptr);

  void SetDecimals(int digits, int decimals);
  NumEditCore& Core() { return core_; }

 protected:
  FieldEditCore& core() override { return core_; }

 private:
  NumEditCore core_;
};
