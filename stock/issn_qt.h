// Product serial numbers: one record per unit with its customer and dates,
// its service lines (F8), approval, remarks and renumbering.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"
#include "report/docprint_qt.h"

class CIssnForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CIssnForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  void OnEsc() override;
  // The template editor's return to a print command goes to the frame.
  bool OnOtherCommand(int command) override { return PassCommandToFrame(*this, command); }
  // F8 / 42253: the unit's service lines with the unit locked.
  void EditLines();
  // 53520 approve, 53521 withdraw the approval.
  void Approve(bool approve);
  // 53550: the product number changed on "GISFIXSN" with its lines and remarks.
  void ChangeNumber();
  // 53518: the unit's remarks.
  void EditUnitRemarks();

  // The customer code last taken (its name copied).
  std::string lastCustomer;
  // The unit a document print is for, and the right its check granted.
  long printedUnit = 0;
  int printRight = 0;
  static const CallbackEntry kCallbacks[];
};

class CIssnFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIssnFrame(QWidget* parent = nullptr);
  CIssnForm* UnitForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CIssnForm* form_ = nullptr;
  // The unit's document and the units' report, each with the form chosen last.
  PrintFamily families_[2] = {{42426, 42434, "ISSN", 42430}, {42435, 42444, "ISSNREP", 42439}};
};
