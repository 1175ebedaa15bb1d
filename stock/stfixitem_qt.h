// Inventory file maintenance (45425): a supervisor's view of one item with
// its locations, its opening lots and its stock-card lines, each in a grid
// that may be corrected, and the item's checks and recalculations.
#pragma once

#include "forms/moduleframe_qt.h"
#include "stock/stmas_qt.h"

class CStfixForm : public CDataForm, public OpeningLotRow {
  Q_OBJECT

 public:
  explicit CStfixForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  void OnEsc() override;
  // 53589 cards (grid 0), 53587 locations (grid 1), 53586 lots (grid 2).
  void EditGrid(int index);
  // 44004 the balance-forward check, 44005 the item's recalculation, 44006
  // the balance forward from the lots, 44007 the order quantities.
  void CheckOpeningBalance();
  void RecalculateCost();
  void UpdateFromLots();
  void RecalculateOrders();
  // 53518: the item's remarks.
  void EditItemRemarks();

  // A card line's value and price when its row edit began.
  double keptValue = 0, keptPrice = 0;
  static const CallbackEntry kCallbacks[];

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class CStfixFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CStfixFrame(QWidget* parent = nullptr);
  CStfixForm* FixForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CStfixForm* form_ = nullptr;
};
