// The grid without its window: rows and columns with their sizes and
// cells, the default cells, the focus cell and the selection, scrolling in
// pixels, the geometry of cells on the client area, painting through a
// surface, and the keys of a grid that is bound to nothing. The widget
// (CGridCtrl) derives from it and supplies the window: repainting, the
// scroll bars, notifications to its owner and the in-place editors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "grid/gridcell.h"

// Scroll-bar actions.
enum ScrollCode {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_BOTH = 3;

// Mouse modes.
enum GridMouseMode {
  MOUSE_NOTHING = 0,
  MOUSE_SELECT_ALL = 1,
  MOUSE_SELECT_COL = 2,
  MOUSE_SELECT_ROW = 3,
  MOUSE_SELECT_CELLS = 4,
  MOUSE_OVER_ROW_DIVIDE = 6,
  MOUSE_SIZING_ROW = 7,
  MOUSE_OVER_COL_DIVIDE = 8,
  MOUSE_SIZING_COL = 9,
  MOUSE_PREPARE_EDIT = 10,
};

// Key codes the grid reads (virtual-key numbering).
enum GridKey {
  GK_TAB = 9,
  GK_RETURN = 13,
  GK_ESCAPE = 27,
  GK_SPACE = 32,
  GK_PRIOR = 33,
  GK_NEXT = 34,
  GK_END = 35,
  GK_HOME = 36,
  GK_LEFT = 37,
  GK_UP = 38,
  GK_RIGHT = 39,
  GK_DOWN = 40,
  GK_INSERT = 45,
  GK_DELETE = 46,
  GK_APPS = 0x5D,  // the context-menu key
  GK_F5 = 116,
  GK_F6 = 117,
  GK_F7 = 118,
  GK_F9 = 120,
  GK_F11 = 122,
  GK_F12 = 123,
  GK_F13 = 124,  // add a row
  GK_F14 = 125,  // edit the focus row
  GK_F15 = 126,  // delete the focus row
  GK_F16 = 127,  // as Ctrl+Up
  GK_F17 = 128,  // as Ctrl+Down
  GK_F18 = 129,  // an in-place edit was refused; the picker ended
  GK_F19 = 130,  // store the row
  GK_F20 = 131,  // edit from the focus column
  GK_F23 = 134,  // as Ctrl+Home
  GK_F24 = 135,  // as Ctrl+End
};

// The key a paged grid's vertical bar (positions 0 to 4, thumb at 2) sends
// its key handler for a scroll action; 0 for none. A line up is held back
// while the row check has stopped at a column.
int PagedScrollKey(int code, int position, bool rowCheckStopped);

class CGridCore {
 public:
  using CellFactory = std::function<std::unique_ptr<CGridCellBase>()>;

  CGridCore(int rows = 0, int cols = 0, int fixedRows = 0, int fixedCols = 0);
  virtual ~CGridCore();
  CGridCore(const CGridCore&) = delete;
  CGridCore& operator=(const CGridCore&) = delete;

  // --- Counts and sizes
  int GetRowCount() const { return rows_; }
  int GetColumnCount() const { return cols_; }
  int GetFixedRowCount() const { return fixed_rows_; }
  int GetFixedColumnCount() const { return fixed_cols_; }
  bool SetRowCount(int n);
  bool SetColumnCount(int n);
  bool SetFixedRowCount(int n);
  bool SetFixedColumnCount(int n);
  int GetRowHeight(int row) const;
  int GetColumnWidth(int col) const;
  bool SetRowHeight(int row, int height);
  bool SetColumnWidth(int col, int width);
  int GetFixedRowHeight() const;
  int GetFixedColumnWidth() const;
  int GetVirtualHeight() const;
  int GetVirtualWidth() const;
  // style: 1 header rows, 2 data rows, 0 the grid's auto-size style (3 both).
  bool AutoSizeColumn(int col, int style = 0, bool resetScrollBars = true);
  bool AutoSizeRow(int row, bool resetScrollBars = true);
  // Spreads the client height over the rows of non-zero height.
  void ExpandRowsToFit(bool includeFixedRows = true);

  // --- Cells
  CGridCellBase* GetCell(int row, int col) const;
  bool IsValid(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
  bool IsValid(const CCellID& id) const { return IsValid(id.row, id.col); }
  bool IsValid(const CCellRange& r) const {
    return r.minRow >= 0 && r.minCol >= 0 && r.maxRow >= 0 && r.maxCol >= 0 && r.maxRow < rows_ && r.maxCol < cols_ &&
           r.minRow <= r.maxRow && r.minCol <= r.maxCol;
  }
  // Replaces the cell by one of another class, keeping its attributes.
  bool SetCellType(int row, int col, const CellFactory& make);
  template <class Cell>
  bool SetCellType(int row, int col) {
    return SetCellType(row, col, [] { return std::make_unique<Cell>(); });
  }
  void SetDefaultCellType(CellFactory make) { cell_factory_ = std::move(make); }
  virtual CGridCellBase* CreateCell(int row, int col);
  virtual void DestroyCell(int row, int col);
  void DeleteAllItems();
  CGridDefaultCell* GetDefaultCell(bool fixedRow, bool fixedCol) const;
  // The data font: every default cell takes it and measures again.
  void SetGridFont(const LOGFONT& font);
  // The images that cells index; the grid does not own them. Null: none.
  void SetImageList(GridImageList* list) { image_list_ = list; Refresh(); }
  GridImageList* GetImageList() const { return image_list_; }

  // --- Item access
  bool SetItem(const GV_ITEM& item);
  bool GetItem(GV_ITEM* item) const;
  bool SetItemText(int row, int col, const std::string& text);
  bool SetItemTextFmt(int row, int col, const char* format, ...);
  std::string GetItemText(int row, int col) const;
  bool SetItemState(int row, int col, unsigned state);
  unsigned GetItemState(int row, int col) const;
  bool SetItemFormat(int row, int col, unsigned format);
  unsigned GetItemFormat(int row, int col) const;
  bool SetItemData(int row, int col, long data);
  long GetItemData(int row, int col) const;
  bool SetItemBkColour(int row, int col, COLORREF colour);
  bool SetItemFgColour(int row, int col, COLORREF colour);
  bool IsItemEditing(int row, int col) const;
  bool IsCellEditable(int row, int col) const;
  bool IsCellEditable(const CCellID& id) const { return IsCellEditable(id.row, id.col); }
  bool IsCellSelected(int row, int col) const;
  bool IsCellFixed(int row, int col) const { return row < fixed_rows_ || col < fixed_cols_; }
  void SetModified(bool modified = true, int row = -1, int col = -1);
  bool GetModified() const { return modified_; }

  // --- Flags
  void SetEditable(bool on) { editable_ = on; }
  bool IsEditable() const { return editable_; }
  void SetGridLines(int lines) { grid_lines_ = lines; Refresh(); }
  int GetGridLines() const { return grid_lines_; }
  void SetListMode(bool on) { list_mode_ = on; }
  bool GetListMode() const { return list_mode_; }
  void SetSingleRowSelection(bool on) { single_row_selection_ = on; }
  void SetSingleColSelection(bool on) { single_col_selection_ = on; }
  void EnableSelection(bool on) { ResetSelectedRange(); enable_selection_ = on; }
  bool IsSelectable() const { return enable_selection_; }
  void SetFixedRowSelection(bool on) { fixed_row_selection_ = on; }
  void SetFixedColumnSelection(bool on) { fixed_col_selection_ = on; }
  void SetRowResize(bool on) { allow_row_resize_ = on; }
  void SetColumnResize(bool on) { allow_col_resize_ = on; }
  void SetHandleTabKey(bool on) { handle_tab_ = on; }
  bool GetHandleTabKey() const { return handle_tab_; }
  void EnableTitleTips(bool on) { title_tips_ = on; }
  bool GetTitleTips() const { return title_tips_; }
  void SetTrackFocusCell(bool on) { track_focus_cell_ = on; }
  void SetAutoSizeStyle(int style) { auto_size_style_ = style; }
  void SetRedraw(bool allow);
  bool IsDrawAllowed() const { return allow_draw_; }
  void SetGridBkColor(COLORREF c) { grid_bk_ = c; }
  COLORREF GetGridBkColor() const { return grid_bk_; }
  void SetGridLineColor(COLORREF c) { grid_line_ = c; }
  COLORREF GetGridLineColor() const { return grid_line_; }
  const GridSysColours& SysColours() const { return sys_; }
  // New system colours: default cells and the grid background that still
  // hold the old ones follow.
  void OnSysColorChange(const GridSysColours& colours);

  // Binding state that the bound grid drives; a plain grid keeps the defaults.
  bool IsBound() const { return bound_; }
  bool IsFormGrid() const { return form_grid_; }
  void SetFormGrid(bool on) { form_grid_ = on; }
  bool IsPaged() const { return bound_ && !whole_table_; }
  int GetEditState() const { return edit_state_; }
  int GetEntryFlag() const { return entry_flag_; }

  // --- Focus and selection
  CCellID GetFocusCell() const { return focus_; }
  CCellID SetFocusCell(int row, int col);
  CCellID SetFocusCell(const CCellID& id) { return SetFocusCell(id.row, id.col); }
  void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint = false,
                        bool select = true, bool mark = false);
  void SetSelectedRange(const CCellRange& r, bool forceRepaint = false, bool select = true, bool mark = false) {
    SetSelectedRange(r.minRow, r.minCol, r.maxRow, r.maxCol, forceRepaint, select, mark);
  }
  CCellRange GetSelectedCellRange() const;
  size_t GetSelectedCount() const { return selected_.size(); }
  void ResetSelectedRange();
  virtual void SelectAllCells();
  void SelectColumns(CCellID cell, bool forceRepaint = false, bool select = true);
  void SelectRows(CCellID cell, bool forceRepaint = false, bool select = true);
  void SelectCells(CCellID cell, bool forceRepaint = false, bool select = true);
  // Extends the selection by the shape of the mouse mode.
  void OnSelecting(const CCellID& cell);
  CCellID GetSelectionStartCell() const { return selection_start_; }
  void SetSelectionStartCell(const CCellID& id) { selection_start_ = id; }
  // Keeps the selection so far, so that the next one adds to it (Ctrl).
  void KeepSelectionForExtend() { prev_selected_ = selected_; }
  void ForgetPreviousSelection() { prev_selected_.clear(); }
  int GetMouseMode() const { return mouse_mode_; }
  void SetMouseMode(int mode) { mouse_mode_ = mode; }

  // --- Scrolling and geometry (client coordinates)
  void SetWindowSize(int width, int height);  // the window without its scroll bars
  GridRect GetClientRect() const;
  int ScrollBarWidth() const { return sb_width_; }
  int ScrollBarHeight() const { return sb_height_; }
  void SetScrollBarSizes(int vertWidth, int horzHeight) { sb_width_ = vertWidth; sb_height_ = horzHeight; }
  bool IsHorzBarShown() const { return scroll_state_ & 1; }
  bool IsVertBarShown() const { return scroll_state_ & 2; }
  int GetScrollPos32(int bar) const { return bar == SB_HORZ ? hpos_ : vpos_; }
  void SetScrollPos32(int bar, int pos);
  int GetScrollLimit(int bar) const { return bar == SB_HORZ ? hlimit_ : vlimit_; }
  int GetScrollPage(int bar) const { return bar == SB_HORZ ? hpage_ : vpage_; }
  // The highest position a bar takes (its limit less its page plus one).
  int GetMaxScrollPos(int bar) const;
  void ResetScrollBars();
  CCellID GetTopleftNonFixedCell(bool force = false) const;
  CCellRange GetVisibleNonFixedCellRange(GridRect* rect = nullptr, bool force = false) const;
  bool GetCellOrigin(int row, int col, int* x, int* y) const;
  // Right and bottom are the cell's last pixel.
  bool GetCellRect(int row, int col, GridRect* rect) const;
  bool GetCellRect(const CCellID& id, GridRect* rect) const { return GetCellRect(id.row, id.col, rect); }
  CCellID GetCellFromPt(int x, int y, bool allowFixedCells = true) const;
  bool MouseOverRowResizeArea(int x, int y) const;
  bool MouseOverColumnResizeArea(int x, int y) const;
  bool IsCellVisible(int row, int col) const;
  void EnsureVisible(int row, int col);
  // A scroll-bar action; a paged grid's vertical actions become keys.
  void OnHScroll(int code, int trackPos = 0);
  void OnVScroll(int code, int trackPos = 0);
  // Rows per wheel notch; deltas are in eighths of a degree (120 a notch).
  void SetWheelLines(int lines) { wheel_lines_ = lines; }
  int GetWheelLines() const { return wheel_lines_; }
  void OnMouseWheel(int delta);

  // --- Keys and characters of a grid that is bound to nothing
  virtual void OnKeyDown(int key, bool ctrl, bool shift);
  // A character typed into the grid itself; true when it was taken.
  virtual bool OnChar(int c, bool ctrl);

  // --- Painting
  void EraseBkgnd(CellDC* dc, const GridRect& clip);
  virtual void OnDraw(CellDC* dc, const GridRect& clip);

  // --- Editing
  // Starts the in-place editor of a cell with the character that opened it
  // (1 for a click). A bound grid passes the column's picture and field.
  virtual void OnEditCell(int row, int col, int pointX, int pointY, int ch);
  // The editor ended; text and last key as it reported them.
  virtual void OnEndEditCell(int row, int col, const std::string& text, int* lastKey);
  virtual void EndEditing();
  // A key the form routes to the grid while a cell may be edited (bound grids).
  virtual void RouteKey(int key) {}
  // Ends the focus cell's open editor as if Enter were pressed (bound grids).
  virtual void EditFocusCell() {}
  // Checks and stores an edited text; a plain grid takes every text.
  virtual bool ValidateEdit(int row, int col, const std::string& text, int key) { return true; }
  virtual void OnFixedRowClick(const CCellID& cell);
  virtual void OnFixedColumnClick(const CCellID& cell);

  // --- What the window supplies
  virtual GridEditor* CreateEditor(const EditorRequest& request) { return nullptr; }
  virtual CellDC* MeasureDC() { return nullptr; }
  virtual void Refresh() {}
  virtual void InvalidateArea(const GridRect& r) { Refresh(); }
  virtual bool RedrawCell(int row, int col) { return IsValid(row, col); }
  bool RedrawRow(int row);
  virtual int SendMessageToParent(int row, int col, int code) { return 0; }
  // The scroll bars changed their state, range or position.
  virtual void OnScrollBarsChanged() {}
  // A key to the grid's own key handler (paged bars, timer ticks).
  virtual void SendKeyToSelf(int key) { OnKeyDown(key, false, false); }

 protected:
  // Hooks of the bound grid (form grids and lists); a plain grid does
  // nothing. Called before a scroll action; false drops it.
  virtual bool BeforeScroll(int bar, int code) { return true; }
  // After a vertical scroll action.
  virtual void AfterVScroll(int code) {}
  // A paged grid's vertical bar has turned an action into a key.
  virtual void OnPagedScrollKey(int key) { SendKeyToSelf(key); }
  // Whether the row check stopped at a column (the paged bar holds F16 back).
  virtual bool RowCheckStopped() const { return false; }
  // The window changed size (a form grid refills the rows that now fit).
  virtual void AfterResize() {}

  // Moves the focus for a navigation key; the new cell or the old one.
  CCellID NavigateTarget(int key, bool ctrl, bool shift);
  void MoveFocusTo(const CCellID& cell, int key, bool shift);
  int ScrollLineDown() const;  // pixels of one line down, 0 at the end
  int ScrollLineUp() const;

  bool bound_ = false;
  bool form_grid_ = false;
  bool whole_table_ = false;
  int edit_state_ = 0;
  int entry_flag_ = 1;
  bool remembered_record_ = false;
  bool proxy_centring_ = false;
  int wheel_delta_ = 0;

 private:
  using CellMap = std::unordered_map<std::uint64_t, CCellID>;
  static std::uint64_t CellKey(int row, int col) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32) | static_cast<std::uint32_t>(col);
  }
  void SetupDefaultCells();
  void MarkTopLeftStale() { top_left_cache_.row = -1; }
  void ScrollHorzBy(int delta);
  void ScrollVertBy(int delta);
  void ScrollVertTo(int pos);
  void ScrollHorzTo(int pos);
  // Fixed state bits of a row or column that became or stopped being fixed.
  void UpdateFixedBits();

  int rows_ = 0, cols_ = 0, fixed_rows_ = 0, fixed_cols_ = 0;
  std::vector<int> row_heights_;
  std::vector<int> col_widths_;
  std::vector<std::vector<std::unique_ptr<CGridCellBase>>> cells_;
  std::unique_ptr<CGridDefaultCell> default_cells_[4];
  CellFactory cell_factory_;
  GridImageList* image_list_ = nullptr;
  GridSysColours sys_;
  COLORREF grid_bk_;
  COLORREF grid_line_ = kGridLineColour;

  int grid_lines_ = 3;
  bool editable_ = true;
  bool modified_ = false;
  bool list_mode_ = false;
  bool single_row_selection_ = false;
  bool single_col_selection_ = false;
  bool allow_draw_ = true;
  bool enable_selection_ = true;
  bool fixed_row_selection_ = true;
  bool fixed_col_selection_ = true;
  bool handle_tab_ = true;
  bool title_tips_ = true;
  bool track_focus_cell_ = true;
  int auto_size_style_ = 3;

 protected:
  bool allow_row_resize_ = true;
  bool allow_col_resize_ = true;
  int resize_capture_range_ = 3;
  int mouse_mode_ = MOUSE_NOTHING;
  bool left_button_down_ = false;

 private:
  CCellID focus_;
  CCellID selection_start_;
  mutable CCellID top_left_cache_;
  CellMap selected_;
  CellMap prev_selected_;

  int window_w_ = 0, window_h_ = 0;
  int sb_width_ = 16, sb_height_ = 16;
  int scroll_state_ = 0;
  int hpos_ = 0, vpos_ = 0;
  int hlimit_ = 0, vlimit_ = 0;
  int hpage_ = 0, vpage_ = 0;
  bool hbar_enabled_ = true, vbar_enabled_ = true;
  int wheel_lines_ = 3;
};
