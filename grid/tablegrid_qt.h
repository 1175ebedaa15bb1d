// The grid of a Grid field on a data form: a bound grid over the lookup
// the field's grid section describes, made by the form through the grid
// factory that RegisterTableGrid installs.
#pragma once

#include "forms/dataform_qt.h"
#include "grid/gridctrl_qt.h"

class CTableGridCtrl : public CGridCtrl, public FormGrid {
 public:
  CTableGridCtrl(int rows, int cols, int fixedRows, int fixedCols, QWidget* parent = nullptr);
  // A bound grid lets go of its focus cell and selection first.
  ~CTableGridCtrl() override;

  // FormGrid.
  QWidget* Window() override { return this; }
  CGridCtrl* Ctrl() override { return this; }
  void Bind(LookupDesc* lookup) override;
  void Reload(int clear) override;
  int RowEditState() const override { return GetEditState(); }
  void StartRow(int kind) override;
  void Browse() override { EnterBrowse(); }
  void SendKey(int vk) override { OnKeyDown(vk, false, false); }
  void ShowRecordRow(long record) override;
  int GoToFocusedRecord() override;
  void LoadRow(int row) override;
  void SetIndex(int index) override { SetGridIndex(index); }
  void RefreshRow() override { RefreshFocusRow(false); }
  int HeightForRows(int rows) override;

  bool IsBoundGrid() const { return bound_grid_ != nullptr; }

 private:
  CTableGridCtrl* bound_grid_ = nullptr;
  LookupDesc* lookup_desc_ = nullptr;
};

// Data forms make their Grid fields' grids as table grids; called at start-up.
void RegisterTableGrid();
