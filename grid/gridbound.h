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
  LOGFONT font;         // the grid's ordinary cells' font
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

  // --- Editing and the row cycle
  void OnEditCell(int row, int col, int pointX, int pointY, int ch) override;
  // The editor closed: the text is checked and stored, then the last key acts.
  void OnEndEditCell(int row, int col, const std::string& text, int* lastKey) override;
  bool ValidateEdit(int row, int col, const std::string& text, int key) override;
  void OnKeyDown(int key, bool ctrl, bool shift) override;
  // A key the user pressed on the grid itself (not one an editor handed
  // on): as OnKeyDown, and a key the grid has no use for goes to the
  // screen's HotKey event with the form.
  void OnUserKeyDown(int key, bool ctrl, bool shift);
  // A character typed into a browsing bound grid opens the find box.
  bool OnChar(int c, bool ctrl) override;
  void RouteKey(int key) override;
  // The column where the user must go on; the column count when none.
  int CheckRowColumns(int from, int limit, int row);
  void ShowCellFromRecord(int row, int col);
  int ValidateCellFromRecord(int row, int col, int key);
  void ResetRowEdit();
  void ClearRow(int row);
  void AbandonRowEdit();
  void StartRowAdd();
  void StartRowEdit();
  void EnterBrowse();
  // The row operations of the keys F13, F14/F20, F15 and the store.
  void AddRow();
  void EditRow(int key);
  void DeleteRow();
  // Stores the edited row; false when it stays in its edit state.
  bool StoreRow(int key);
  void EscInGrid();
  // Esc: a list is cancelled, a form's grid left.
  void EscapeKey();
  // Focus changes of the window.
  void OnFocusGained();
  void OnFocusLost();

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
  // A lookup list's row marks (the 16-pixel images of bitmap 28416): the
  // grid's image list fills it.
  virtual void AttachRowMarks() {}
  virtual bool FormHasNoRecord() const { return false; }
  virtual void TakeFocus() {}
  virtual void SetInTabOrder(bool on) {}
  virtual void ShowComboNotFound() {}
  // Screen position of a client point, for the find box.
  virtual void ClientToScreen(int* x, int* y) const {}
  // The key text that bounds a grid-mode form's records.
  virtual std::string FormLowKey() const { return {}; }
  bool RowCheckStopped() const override { return stopped_at_column_; }
  // Scrolling a form grid enters it, stores or resumes the row edit.
  bool BeforeScroll(int bar, int code) override;
  void AfterVScroll(int code) override;
  // A form grid refills the rows that now fit.
  void AfterResize() override;
  virtual bool FormHasActiveGrid() const { return true; }
  // The grid is the one the form's entry is in.
  virtual bool IsFormActiveGrid() const { return true; }
  // Entering a document's grid while its header is added or edited: the
  // form saves the header first. 0 when the user stays in the header.
  virtual int EnterFromHeader() { return 1; }
  virtual void FormRememberRecord() {}

  // The owning form: the data form's window fills these; a grid without one
  // checks every value and has every right.
  virtual int FormChecksEnabled() const { return 1; }
  virtual void SetFormChecksEnabled(int on) {}
  virtual int FormLastKey() const { return last_key_; }
  virtual void SetFormLastKey(int key) { last_key_ = key; }
  virtual int FormCommandOrigin() const { return 0; }
  virtual void ClearFormClickFlags() {}
  // op 0 add, 1 edit, 2 delete: 0 refused (the form told the user).
  virtual int CheckFormRight(int op) { return 1; }
  // The row was stored or deleted: a grid-mode form logs it (560, 561,
  // 563) with its key, another form is marked changed.
  virtual void FormRowChanged(int op) {}
  virtual void SetFormMode(int mode);
  virtual int FormCallbackChangedTable() const { return 0; }
  virtual void SetFormCallbackChangedTable(int on) {}
  virtual void SetFormActiveGrid() {}
  virtual void FormBackToBrowse() {}
  virtual void FormEscaped() {}
  // Esc is about to end the lines of the form's entry: false keeps them.
  virtual bool FormConfirmLinesEnd() { return true; }
  // The form dropped the document whose lines Esc ends: nothing is posted.
  virtual bool FormRecordDropped() const { return false; }
  // Esc ended the entry of a form without an Esc callback: its fields go
  // back to what the screen allows and its tab pages are enabled again.
  virtual void FormRestoreFields() {}
  // The context-menu key: the row menu as a right click on the focus cell.
  virtual void ContextMenuAtFocus() {}
  virtual void PostFormCommand(int command) {}
  // A command to the dialog that owns a lookup list (1 OK, 2 Cancel).
  virtual void SendParentCommand(int command) {}
  // A key the grid posts to itself; runs after the current handler.
  virtual void PostKey(int key) { OnKeyDown(key, false, false); }
  virtual void ClearPendingEditText() {}
  virtual void SetPromptText(const std::string& text) {}
  virtual void RecordGridInDesc(FieldDesc* desc) {}
  virtual bool IsEditorOpen(int row, int col) const { return IsItemEditing(row, col); }
  // The grid's window is being hidden, closed or destroyed: an editor that
  // ends then is not checked, nothing moves and no editor opens in it.
  virtual bool WindowGoingAway() const { return false; }

  void Attach(int on, LookupDesc* lookup, bool formGrid);
  // The next editable column after col in the row (passing the columns
  // whose save check refuses, checked from the record); -1 past the end.
  int NextEditColumn(int row, int col, int step);
  bool ColumnEditable(int col) const;
  // 1 when the column must be entered (no save check, or it says so).
  int ColumnMustBeEntered(FieldDesc* desc);
  int CallBeforeAdd();
  int CallBeforeEdit(long line);
  int CallEvent(ScreenCallback f, long line);
  // The HotKey event with the key as the form's last key, the row's line
  // in the buffer when browsing.
  // The lines' hot-key event with key; its answer (0 without one).
  int OfferHotKey(int key, const CCellID& focus);
  bool Has(ScreenCallback f) const { return f != nullptr && !IsNoAction(f); }
  long LineOf(int row) const { return RowRecord(row) - 1; }
  void FocusRow(int row, int col);
  void MoveTo(int row, int col, int key);
  bool StoreFailed();
  bool KeyBeginsWith(const std::string& prefix) const;
  LookupKey* ActiveKeyEntry() const;
  int FormGridMode() const;
  int FormMode() const;
  // A key that starts a new row in a document's lines being entered (a
  // form in add or edit, its grid browsing): Insert, or Enter on a row
  // without a record.
  bool StartsRow(int key, bool ctrl, bool shift, long record) const;
  void ColourKeyHeaders(int newKey);
  // Focus and select the first data row (or the found row in whole-table
  // mode), in column col.
  void FocusFirstRow(int col);
  void ClearRowCells(int row);

  LookupDesc* lookup_ = nullptr;
  // AbandonRowEdit is closing the row's open cell.
  bool abandoning_ = false;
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
  bool in_row_check_ = false;
  bool adding_on_ = false;
  int stopped_column_ = -1;
  int last_key_ = 0;
  bool user_key_ = false;
  std::string edited_key_;
  int scroll_start_col_ = -1;
  int stored_width_ = -1;
  // Scrolling entered the grid (focus, entry flag, the form's record).
  void ScrollEntry();
};

// Faults of the writes a grid makes, for tests: the next append, write or
// delete of a bound grid fails as a full disk would.
enum class GridWriteFault { None, Append, Write, Delete };
void SetGridWriteFault(GridWriteFault fault);
