/*
 * Shows a lookup's table as an editable grid on a data form and turns the form's requests into
 * moves of the table's current record. Bind stores the lookup and fills the rows, and it has to
 * come before Reload, which does nothing without one. Rows and records are matched by the record
 * number behind each row, which ShowRecordRow searches for and LoadRow goes to. RegisterTableGrid
 * installs the factory that builds these grids and the hook that finds the active grid's table.
 */
#include "grid/tablegrid_qt.h"

#include "data/filter.h"
#include "forms/recinfo_qt.h"
#include "grid/gridcell.h"

CTableGridCtrl::CTableGridCtrl(int rows, int cols, int fixedRows, int fixedCols, QWidget* parent)
    : CGridCtrl(rows, cols, fixedRows, fixedCols, parent) {}

CTableGridCtrl::~CTableGridCtrl() {
  if (bound_grid_ != nullptr) {
    SetFocusCell(-1, -1);
    ResetSelectedRange();
  }
}

void CTableGridCtrl::Bind(LookupDesc* lookup) {
  bound_grid_ = this;
  lookup_desc_ = lookup;
  AttachFormGrid(1, lookup);
  if (CGridDefaultCell* cell = GetDefaultCell(false, false)) cell->SetBackClr(RGB(255, 255, 255));
  SetRowCount(lookup->rows);
  // One column more than the lookup has: column 0 is the fixed one, set to width 0 below.
  SetColumnCount(lookup->columnCount + 1);
  SetFixedRowCount(lookup->headerRows == 2 ? 2 : 1);
  SetFixedColumnCount(1);
  EnableSelection(true);
  SetListMode(true);
  SetSingleRowSelection(true);
  SetFixedRowSelection(false);
  SetFixedColumnSelection(false);
  SetEditable(true);
  EnableTitleTips(true);
  SetRowResize(false);
  SetColumnResize(true);
  SetTrackFocusCell(false);
  SetColumnWidth(0, 0);
  FillRowsFromTable(1, 0, kFillFirst);
  // Measured on the last row, so a fill that leaves just the header rows keeps the lookup's former
  // height.
  if (GetRowCount() > GetFixedRowCount()) lookup->rowHeight = GetRowHeight(GetRowCount() - 1);
  // The sort mark on the column of the key in use.
  KeySet* keys = lookup->keys;
  if (keys == nullptr) return;
  // The active key is compared with 1 while the array starts at 0: with two keys, 1 marks the
  // column of keys[0] and another value that of keys[1].
  const int active = keys->ActiveKey();
  if (keys->count >= 2 && keys->keys[1].column > 0)
    SetSortColumn(active == 1 ? keys->keys[0].column : keys->keys[1].column);
  else if (keys->keys[0].column > 0)
    SetSortColumn(keys->keys[0].column);
}

void CTableGridCtrl::Reload(int clear) {
  if (lookup_desc_ == nullptr) return;
  DATA4* table = Table();
  // The record number is taken before the refill so that the table can go back to it afterwards.
  const long kept = table != nullptr ? d4recNo(table) : 0;
  if (HasSetDataBuf()) CallSetDataBuf(-1);
  FillRowsFromTable(1, 0, kFillReload);
  if (clear) {
    SetFocusCell(-1, -1);
    ResetSelectedRange();
  }
  if (table != nullptr && kept >= 0 && kept <= d4recCount(table)) {
    d4go(table, kept);
    RefreshDbfRelation(table);
  }
  Refresh();
}

void CTableGridCtrl::StartRow(int kind) {
  if (kind == 1)
    StartRowAdd();
  else
    StartRowEdit();
}

void CTableGridCtrl::ShowRecordRow(long record) {
  FillRowsFromTable(1, record, kFillReload);
  const int first = GetFixedRowCount();
  if (GetRowCount() <= first) return;
  // A grid that holds its whole range fills from the top: the focus goes to
  // the record's own row.
  int row = first;
  // A record without a row leaves the focus on the first data row.
  for (int r = first; r < GetRowCount(); ++r)
    if (RowRecord(r) == record) {
      row = r;
      break;
    }
  SetFocusCell(row, 1);
  SelectRows(CCellID(row, 1));
  EnsureVisible(row, 1);
  Refresh();
}

int CTableGridCtrl::GoToFocusedRecord() {
  const CCellRange r = GetSelectedCellRange();
  if (!IsValid(r.minRow, 0) || r.minRow < GetFixedRowCount()) return 0;
  GoToSelectedRowRecord();
  return 1;
}

void CTableGridCtrl::LoadRow(int row) {
  const long n = RowRecord(row);
  if (n <= 0) return;
  // With a data-buffer callback the number goes out less one, record 7 as 6; otherwise the table
  // itself goes to record 7.
  if (HasSetDataBuf())
    CallSetDataBuf(n - 1);
  else if (Table() != nullptr)
    GoDbf(Table(), n);
}

// With a header of 20, cells of 18 and a scroll bar of 16, five rows need 20 + 90 + 16 + 2 = 128.
int CTableGridCtrl::HeightForRows(int rows) {
  const CGridDefaultCell* cell = GetDefaultCell(false, false);
  if (cell == nullptr || cell->GetHeight() <= 0) return 0;
  // The scroll bar counted whether or not it shows: columns may be hidden
  // or widened later; a line of border above and below.
  return GetFixedRowHeight() + rows * cell->GetHeight() + ScrollBarHeight() + 2;
}

void RegisterTableGrid() {
  SetFormGridFactory([](QWidget* parent) -> FormGrid* {
    auto* grid = new CTableGridCtrl(0, 0, 0, 0, parent);
    grid->show();
    return grid;
  });
  // The record information of a form with an active grid tells of the
  // grid's table.
  SetRecInfoGridTableHook([](CDataForm& form) -> DATA4* {
    FormGrid* grid = form.Grid(form.activeGrid);
    auto* table = grid != nullptr ? dynamic_cast<CTableGridCtrl*>(grid) : nullptr;
    return table != nullptr ? table->Table() : nullptr;
  });
}
