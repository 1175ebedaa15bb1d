// The masked edit as a widget: every text field of the forms, and the
// grid's text cells through its in-place editor.
#pragma once

#include <string>

#include "forms/fieldedit_qt.h"
#include "forms/maskedit.h"

class CMaskEdit : public CFieldEdit {
  Q_OBJECT

 public:
  explicit CMaskEdit(QWidget* parent = nullptr);

  // A picture mask (code page 874); a mask of '>' only is right-aligned.
  void SetMask(const std::string& mask);
  // Without a picture: a length of 'X' positions.
  void SetMaxLength(int n);
  MaskEditCore& Core() { return core_; }

 protected:
  FieldEditCore& core() override { return core_; }

 private:
  MaskEditCore core_;
};
