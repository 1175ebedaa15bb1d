// Ending Inventory (45054): the value of stock at the end of each period per
// inventory account and department, typed or calculated from the stock
// module (ledger/glinvcalc.h). Statements read it for their beginning and
// ending inventory lines.
#pragma once

#include "forms/moduleframe_qt.h"

constexpr int kCmdEndingInventory = 45054;
constexpr int kCmdCalcInventory = 35002;
constexpr int kCmdCalcInventoryKey = 53584;  // F5
constexpr int kGlInvDialog = 5005;
constexpr int kGlInvCalcDialog = 5015;
constexpr const char* kGlInvScreen = "GLINV.SCN";
constexpr const char* kGlInvCalcScreen = "GLINV";

class CGLInvForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CGLInvForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int OnAdd() override;
  int OnEdit() override;
  // Asks the period and calculates; the form then shows the first row.
  void Calculate();
  void FindAccount();
  static const CallbackEntry* Callbacks();

 private:
  bool periodSet_ = false;
};

class CGLInvFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CGLInvFrame(QWidget* parent = nullptr);
  CGLInvForm* InventoryForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CGLInvForm* form_ = nullptr;
};

void RegisterEndingInventoryWindow();
