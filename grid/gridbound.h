// The grid bound to a table through a lookup descriptor: a form grid that
// edits lines in place, a lookup list and a select list with a row callback.
// The rows are never more than fit the window: every page, search or key
// switch refills them from the table (or from the form's SetDataBuf lines),
// in the order of the active key and inside its prefix range. What needs no
// window lives here; the widget adds focus, boxes and the row cycle.
#pragma once

#include <string>

#include "forms/callbacks.h"
#include "grid/gridcore.h"

struct FieldDesc;
class CBoundGrid;

// Refill reasons besides the keys that ask for a refill.
constexpr int kFillReload = 0x84;  // the form reloads the rows
constexpr int kFillFirst = 0x85;   // the first fill after an attach
constexpr int kFillRowChanged = 0x87;
constexpr int kFillPage = 0x22;
constexpr int kFillPageUp = 0x21;
constexpr int kFillSpace = 0x20;
constexpr int kFillKeySwitch = 9;
constexpr int kRowCallbackFill = 0x87;   // the key the row callback gets while rows fill
constexpr long kNewLinePosition = 0x7FFFFFFF;  // SetDataBuf: where a new line goes

// Header colours.
constexpr COLORREF kFormHeaderColour = RGB(231, 206, 181);
constexpr COLORREF kListHeaderColour = RGB(194, 253, 155);
constexpr COLORREF kActiveKeyColour = RGB(95, 236, 0);

// The entry flag while the grid itself moves the focus away for a moment.
constexpr int kEntryAway = 99999;

// callback(grid, lookup, row, key, record, argument).
using GridRowCallback = void (*)(CBoundGrid* grid, LookupDesc* lookup, int row, int key, long record, void* arg);

// The find box under the key column: the one-line input dialog fills it.
struct FindBoxRequest {
  int x = 0, y = 0;  // top-left corner, screen coordinates
  bool upperCase = false;
  bool date = false;
  std::string picture;  // the key column's picture as the box's mask
  std::string text;     // what the box starts with
};
// Returns 1 (or 13) when the box closed with OK; text then holds what was typed.
using GridFindBoxHook = int (*)(const FindBoxRequest& request, std::string* text);
void SetGridFindBoxHook(GridFindBoxHook hook);
GridFindBoxHook GetGridFindBoxHook();

class CBoundGrid : public CGridCore {
 public:
  using CGridCore::CGridCore;

  // --- Binding
  void AttachLookup(int on, LookupDesc* lookup);
  void AttachFormGrid(int on, LookupDesc* lookup);
  void AttachSelectList(int on, LookupDesc* lookup, GridRowCallback callback, void* arg);
  LookupDesc* GetLookup() const { return lookup_; }
  bool IsSelectList() const { return select_list_; }
  bool IsLookupList() const { return bound_ && !form_grid_; }
  int CharWidth() const { return char_w_; }
  int CharHeight() const { return char_h_; }

  // --- Rows from the table
  // direction 1 forward, -1 the page ending at start, -2 one record back;
  // start 0 the range's beginning, -1 its end, else a record (or a 1-based
  // line with SetDataBuf). Returns 0.
  int FillRowsFromTable(int direction, long start, int reason);
  void FormatCellFromRecord(int row, int col, GV_ITEM* item);
  void ShowRecordInRow(int row, bool withColumn0);
  void RefreshFocusRow(bool withColumn0);
  void LoadFocusRowRecord(bool refresh);
  void GoToSelectedRowRecord();
  // The first selected row's record (less 1, a 0-based line, with SetDataBuf).
  long GetSelectedRecordNumber() const;
  // The record number in column 0 of a row; 0 for none.
  long RowRecord(int row) const;
  // The first row of the selection, or the focus row.
  int FirstSelectedRow() const;

  // --- Keys and the find box
  int SelectKey(int key);
  int QuickFind(int ch);
  std::string GetCurrentKeyText() const;
  void SetSortColumn(int col);
  int GetSortColumn() const { return sort_column_; }

  // The column descriptor of a grid column (1..n); null for column 0.
  FieldDesc* ColumnDesc(int col) const;
  DATA4* Table() const;
  bool HasSetDataBuf() const;
  // SetDataBuf(form, line): 0 when the line exists.
  int CallSetDataBuf(long line);

  // --- Binding state
  void SetEditState(int state);
  long GetRecordToShow() const { return record_to_show_; }
  void SetRecordToShow(long rec) { record_to_show_ = rec; }
  long GetAppendedRecord() const { return appended_record_; }
  void SetEntryFlag(int flag) { entry_flag_ = flag; }

 protected:
  // What the window supplies: the data font's character size, whether the
  // owning form has no record, the focus, the tab order.
  virtual void MeasureCharSize(int* width, int* height) { *width = 8; *height = 16; }
  virtual bool FormHasNoRecord() const { return false; }
  virtual void TakeFocus() {}
  virtual void SetInTabOrder(bool on) {}
  virtual void ShowComboNotFound() {}
  // Screen position of a client point, for the find box.
  virtual void ClientToScreen(int* x, int* y) const {}
  // The key text that bounds a grid-mode form's records.
  virtual std::string FormLowKey() const { return {}; }
  bool RowCheckStopped() const override { return stopped_at_column_; }

  void Attach(int on, LookupDesc* lookup, bool formGrid);
  bool KeyBeginsWith(const std::string& prefix) const;
  LookupKey* ActiveKeyEntry() const;
  int FormGridMode() const;
  int FormMode() const;
  void ColourKeyHeaders(int newKey);
  // Focus and select the first data row (or the found row in whole-table
  // mode), in column col.
  void FocusFirstRow(int col);
  void ClearRowCells(int row);

  LookupDesc* lookup_ = nullptr;
  bool select_list_ = false;
  GridRowCallback row_callback_ = nullptr;
  void* row_callback_arg_ = nullptr;
  long record_to_show_ = 0;
  long appended_record_ = 0;
  long last_shown_ = 0;
  int sort_column_ = -1;
  int char_w_ = 8, char_h_ = 16;
  std::string saved_cell_text_;
  bool reopen_ = false;
  bool right_click_ = false;
  bool last_check_passed_ = true;
  bool stopped_at_column_ = false;
  bool skip_next_check_ = false;
  bool stored_by_click_ = false;
  int edit_start_column_ = -1;
  bool before_called_ = false;
};
