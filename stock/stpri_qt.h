// The price list: the items browsed with their five base prices, their
// option prices (STPRI) edited in a grid (F8), and the range adjustment of
// the base prices.
#pragma once

#include "forms/moduleframe_qt.h"

class CStpriForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CStpriForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeEdit() override;
  int OnEdit() override;
  // F8 (44001): the option prices of the item on screen.
  void EditOptionPrices();
  // 44002: the range prompt, then the adjustment; false when not confirmed.
  bool AdjustRange();

  static const CallbackEntry kCallbacks[];
};

class CStpriFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CStpriFrame(QWidget* parent = nullptr);
  CStpriForm* PriceForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CStpriForm* form_ = nullptr;
};
