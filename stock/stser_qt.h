// The service, income and expense items: items without stock, each with an
// account set of its own that the form makes, changes and deletes with it.
// One form serves the three kinds, each command browsing only its own.
#pragma once

#include "forms/moduleframe_qt.h"
#include "report/docprint_qt.h"

class CStserForm : public CDataForm {
  Q_OBJECT

 public:
  CStserForm(unsigned command, QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  // The template editor's return to a print command goes to the frame.
  bool OnOtherCommand(int command) override { return PassCommandToFrame(*this, command); }
  // '3' service, '4' income, '5' expense.
  char ItemType() const { return type_; }

  static const CallbackEntry kCallbacks[];

 private:
  unsigned command_;
  char type_;
};

class CStserFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CStserFrame(unsigned command = 45421, QWidget* parent = nullptr);
  CStserForm* ItemForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CStserForm* form_ = nullptr;
  // The kind's item sheets, with the form chosen last.
  PrintFamily families_[1];
};

class CStincFrame : public CStserFrame {
  Q_OBJECT

 public:
  explicit CStincFrame(QWidget* parent = nullptr) : CStserFrame(45019, parent) {}
};

class CStexpFrame : public CStserFrame {
  Q_OBJECT

 public:
  explicit CStexpFrame(QWidget* parent = nullptr) : CStserFrame(45005, parent) {}
};
