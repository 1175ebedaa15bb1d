// The reorder quantities: the item locations browsed with their season
// lines (STMIN) edited in a grid; the item form opens it on its item.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"

class CStreoForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CStreoForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  // F8: the lines of the location on screen.
  void EditLines();
  // The first location of the item (20 characters) within the form's order.
  void GoToItem(const std::string& item);

  static const CallbackEntry kCallbacks[];
};

class CStreoFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CStreoFrame(QWidget* parent = nullptr);
  CStreoForm* ReorderForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CStreoForm* form_ = nullptr;
};

// The item-file windows, by their menu commands.
void RegisterStockItemFrames();
