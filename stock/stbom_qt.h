// The product-set file: sets (items of type '1' and '2') with their
// component lines (F8), the copy of a set under a new code, the orphan
// switch of the next recalculation.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"
#include "report/docprint_qt.h"

class CStbomForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CStbomForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  void OnEsc() override;
  // The template editor's return to a print command goes to the frame.
  bool OnOtherCommand(int command) override { return PassCommandToFrame(*this, command); }
  // F8: the set's lines with the set locked.
  void EditLines();
  // 44009: the set copied under a new code ("StbomCpy").
  void CopySet();
  // 44008: the next recalculation removes component lines without a set line.
  void SwitchOrphanRemoval();
  // 53518: the set's remarks.
  void EditSetRemarks();

  // The set whose lines are edited: its code and level.
  std::string setCode, setLevel;
  static const CallbackEntry kCallbacks[];
};

class CStbomFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CStbomFrame(QWidget* parent = nullptr);
  CStbomForm* SetForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CStbomForm* form_ = nullptr;
  // The set sheets, with the form chosen last.
  PrintFamily families_[1] = {{44219, 44226, "STMASB", 44223}};
};
