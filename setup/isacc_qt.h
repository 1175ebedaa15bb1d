// Account sets (ISACC): the stock sets and the fixed-asset sets, each on
// its own screen, with the change of a set's code through every item or
// asset that names it.
#pragma once

#include "forms/moduleframe_qt.h"

class CIsaccForm : public CDataForm {
  Q_OBJECT

 public:
  // kind 'S' stock, 'F' fixed assets.
  CIsaccForm(char kind, QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  // Change Code: the new code in its sub-screen, then the cascade.
  void ChangeCode();

  char Kind() const { return kind_; }
  static const CallbackEntry kCallbacks[];

 private:
  char kind_;
};

class CIsaccFrame : public CModuleFrame {
  Q_OBJECT

 public:
  CIsaccFrame(char kind, QWidget* parent = nullptr);
  CIsaccForm* SetForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CIsaccForm* form_ = nullptr;
};

class CIsaccSFrame : public CIsaccFrame {
 public:
  explicit CIsaccSFrame(QWidget* parent = nullptr) : CIsaccFrame('S', parent) {}
};
class CIsaccFFrame : public CIsaccFrame {
 public:
  explicit CIsaccFFrame(QWidget* parent = nullptr) : CIsaccFrame('F', parent) {}
};
