// The date edit as a widget. Its window text is the engine's CCYYMMDD (or
// "" for no date); F6 or F24 opens the month calendar below it.
#pragma once

#include <string>

#include "forms/dateedit.h"
#include "forms/fieldedit_qt.h"

class CDateEdit : public CFieldEdit {
  Q_OBJECT

 public:
  // The picture, such as "dd/mm/yy" or "DD/MM/YYYY" (empty: dd/mm/yy). Like
  // every creator, call SetDateEditEra with the company's era right after.
  explicit CDateEdit(QWidget* parent = nullptr) : CDateEdit(std::string(), parent) {}
  explicit CDateEdit(const std::string& picture, QWidget* parent = nullptr);

  void SetFormat(const std::string& picture);
  void ShowPicker();
  DateEditCore& Core() { return core_; }

 protected:
  FieldEditCore& core() override { return core_; }
  void keyPressEvent(QKeyEvent* event) override;

 private:
  DateEditCore core_;
};
