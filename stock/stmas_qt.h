// The stock master form: stock items (type '0') with their units, prices
// and account set, and the item's locations with their opening balances in
// a grid (F8).
#pragma once

#include <functional>

#include "forms/moduleframe_qt.h"
#include "report/docprint_qt.h"

class QKeyEvent;

// A form with the opening lots grid: a lot's stock quantity and value when
// its row edit began.
struct OpeningLotRow {
  virtual ~OpeningLotRow() = default;
  double lotQty = 0, lotValue = 0;
};

// stlot_BeforeAdd, stlot_Add, stlot_BeforeEdit, stlot_Edit, stlot_Delete of
// the opening lots grid, on the form's STMAS item.
extern const CallbackEntry kOpeningLotCallbacks[];

// 44004 and 44005 of the item forms: the balance-forward check of the item
// shown, with its messages; its cards and costs recalculated (633).
void CheckItemOpeningBalance(CDataForm& form);
void RecalculateItemCost(CDataForm& form);
// The item forms' own keys while browsing, which the form would take as
// field keys: F7 enters the lots (editLots), F6 checks the balance forward.
// True when the key was one of them.
bool ItemBrowseKey(CDataForm& form, QKeyEvent* event, const std::function<void()>& editLots);

class CStmasForm : public CDataForm, public OpeningLotRow {
  Q_OBJECT

 public:
  explicit CStmasForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  void OnEsc() override;
  // The template editor's return to a print command goes to the frame.
  bool OnOtherCommand(int command) override { return PassCommandToFrame(*this, command); }
  // F8: the locations grid with the item locked.
  void EditLocations();
  // F7: the lots grid of a FIFO item (else 2166).
  void EditLots();
  // 44004: the balance-forward check with its messages.
  void CheckOpeningBalance();
  // 44005: the item's cards and costs recalculated.
  void RecalculateCost();
  // 44014: the reorder window on this item.
  void OpenReorder();
  // Alt+R: the item's remark lines.
  void EditItemRemarks();

  // The opening and on-hand figures when the edit began, and a location's
  // opening figures when its row edit began.
  double openQty = 0, openValue = 0, onHandQty = 0, onHandValue = 0;
  double locOpenQty = 0, locOpenValue = 0;
  // The reorder window may be opened from here (44014): the access byte of
  // the first of its module codes the user holds rights for.
  bool reorderAllowed = true;
  static const CallbackEntry kCallbacks[];

 protected:
  // In browse F7 enters the lots and F6 checks the balance forward; while
  // editing the fields keep both keys.
  void keyPressEvent(QKeyEvent* event) override;
};

// Change Code (Ctrl+G) of the item on a form of STMAS: the right or a level-9
// approval (559), the new code on "GSTFIX", the change through every table
// and the remarks, logged when the right says so and the change completed.
void ChangeItemCode(CDataForm& form);

class CStmasFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CStmasFrame(QWidget* parent = nullptr);
  CStmasForm* ItemForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CStmasForm* form_ = nullptr;
  // Labels and item information, each with the form chosen last.
  PrintFamily families_[2] = {{44201, 44209, "STMASSTI", 44205}, {44210, 44218, "STMASF", 44214}};
};
