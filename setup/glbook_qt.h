// Journal books: the "GL" records of ISRUN in a grid, with the change of a
// book's code through every series and voucher that names it.
#pragma once

#include "forms/moduleframe_qt.h"

class CGlbookForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CGlbookForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  // Print: the list of the books ("GLBOOK.RWT", or the user's own copy).
  void OnPrintCommand(int command) override;
  // Change Code: the new code in its sub-screen, then the cascade.
  void ChangeCode();

  static const CallbackEntry kCallbacks[];

 private:
  int printForm_ = 1;
};

class CGlbookFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CGlbookFrame(QWidget* parent = nullptr);
  CGlbookForm* BookForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CGlbookForm* form_ = nullptr;
};
