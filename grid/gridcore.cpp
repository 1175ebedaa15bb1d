// The grid's model, geometry, selection, scrolling and painting order.
#include "grid/gridcore.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

// Keeps a table of owned cells with row heights and column widths, and turns scroll, wheel, key
// and click input into scroll positions, a focus cell and a selection. Positions on screen derive
// from the scroll positions by way of a cached top-left cell, so changes to sizes, counts or
// positions mark that cache stale before geometry is asked for again. Selection is held twice, as
// a state bit in the cell and as an entry in a map, and SetItemState moves both together. Drawing
// fills the ground first, then the fixed cells, the ordinary cells and last the grid lines. In
// paged mode vertical scrolling doesn't move pixels but is translated into keys handed to a hook.
int PagedScrollKey(int code, int position, bool rowCheckStopped) {
  switch (code) {
    case SB_LINEUP: return rowCheckStopped ? 0 : GK_F16;
    case SB_LINEDOWN: return GK_F17;
    case SB_PAGEUP: return GK_PRIOR;
    case SB_PAGEDOWN: return GK_NEXT;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      if (position == 0) return GK_F23;
      if (position == 4) return GK_F24;
      return 0;
    default: return 0;
  }
}

// The default cells must exist before the counts are set: SetRowCount and SetColumnCount take
// their sizes from them, and CreateCell takes its format. The fixed counts follow the totals,
// because asking for more fixed rows than rows would enlarge the grid.
CGridCore::CGridCore(int rows, int cols, int fixedRows, int fixedCols) : grid_bk_(GridSysColours{}.shadow) {
  for (auto& cell : default_cells_) cell = std::make_unique<CGridDefaultCell>();
  SetupDefaultCells();
  SetRowCount(rows);
  SetColumnCount(cols);
  SetFixedRowCount(fixedRows);
  SetFixedColumnCount(fixedCols);
}

CGridCore::~CGridCore() {
  // Cells go first: each may still hold an editor's guard.
  cells_.clear();
}

// Index 0 is the ordinary cell and 1 to 3 the fixed ones, in the order GetDefaultCell uses.
// Attaching the grid gives the default cells a surface to measure on in later SetFont calls.
void CGridCore::SetupDefaultCells() {
  for (int i = 0; i < 4; ++i) {
    default_cells_[i]->SetGrid(this);
    default_cells_[i]->SetTextClr(sys_.windowText);
    default_cells_[i]->SetBackClr(i == 0 ? sys_.window : sys_.face);
  }
}

// The index works out as 2 for a fixed row plus 1 for a fixed column, so the corner cell gets 3.
CGridDefaultCell* CGridCore::GetDefaultCell(bool fixedRow, bool fixedCol) const {
  if (fixedRow && fixedCol) return default_cells_[3].get();
  if (fixedRow) return default_cells_[2].get();
  if (fixedCol) return default_cells_[1].get();
  return default_cells_[0].get();
}

// The default cells measure themselves again, but existing rows and columns keep their sizes; rows
// and columns added later start with the new ones. Cells with a font of their own don't change.
void CGridCore::SetGridFont(const LOGFONT& font) {
  for (auto& cell : default_cells_) cell->SetFont(&font);
  Refresh();
}

// A default cell follows the new system colours only while it still has the old ones, so colours
// set by the program survive. The comparison needs the old values, which is why sys_ is replaced
// last.
void CGridCore::OnSysColorChange(const GridSysColours& colours) {
  for (int i = 0; i < 4; ++i) {
    CGridDefaultCell* cell = default_cells_[i].get();
    if (cell->GetTextClr() == sys_.windowText) cell->SetTextClr(colours.windowText);
    const COLORREF old_back = i == 0 ? sys_.window : sys_.face;
    const COLORREF new_back = i == 0 ? colours.window : colours.face;
    if (cell->GetBackClr() == old_back) cell->SetBackClr(new_back);
  }
  if (grid_bk_ == sys_.shadow) grid_bk_ = colours.shadow;
  sys_ = colours;
  Refresh();
}

void CGridCore::SetRedraw(bool allow) {
  allow_draw_ = allow;
  if (allow) {
    // ResetScrollBars returns at once while drawing is off, so changes made in that time are
    // caught up on when it is switched back on.
    ResetScrollBars();
    Refresh();
  }
}

// ---------------------------------------------------------------------------
// Cells and counts

CGridCellBase* CGridCore::GetCell(int row, int col) const {
  if (!IsValid(row, col)) return nullptr;
  // The slot itself can be empty too, as after DestroyCell, so a valid position doesn't promise a
  // cell.
  return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)].get();
}

// The slot for row and col must already exist in cells_, since nothing is checked. The grid keeps
// ownership and the returned pointer is a loan, good until the cell is destroyed or replaced.
CGridCellBase* CGridCore::CreateCell(int row, int col) {
  std::unique_ptr<CGridCellBase> cell = cell_factory_ ? cell_factory_() : std::make_unique<CGridCell>();
  if (!cell) return nullptr;
  cell->SetGrid(this);
  cell->SetCoords(row, col);
  unsigned state = 0;
  if (col < fixed_cols_) state |= GVIS_FIXED | GVIS_FIXEDCOL;
  if (row < fixed_rows_) state |= GVIS_FIXED | GVIS_FIXEDROW;
  // The state goes in before the default cell is asked for, because the fixed bits decide which
  // default applies. The format is then copied, so later changes to the default's format don't
  // reach this cell.
  cell->SetState(state);
  if (CGridDefaultCell* def = cell->GetDefaultCell()) cell->SetFormat(def->GetFormat());
  CGridCellBase* raw = cell.get();
  cells_[static_cast<size_t>(row)][static_cast<size_t>(col)] = std::move(cell);
  return raw;
}

void CGridCore::DestroyCell(int row, int col) {
  if (!IsValid(row, col)) return;
  // Writing state 0 removes the cell's entry from selected_; without it the map would keep naming
  // a cell that is gone.
  SetItemState(row, col, 0);  // out of the selection
  cells_[static_cast<size_t>(row)][static_cast<size_t>(col)].reset();
}

// Swaps the cell's class while keeping its attributes: the new cell copies text, state, grid and
// the rest, then replaces the old one. As the state comes along, the entry in selected_ still
// fits. A missing or empty result from make leaves the old cell in place.
bool CGridCore::SetCellType(int row, int col, const CellFactory& make) {
  if (!IsValid(row, col) || !make) return false;
  std::unique_ptr<CGridCellBase> cell = make();
  if (!cell) return false;
  auto& slot = cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
  *cell = *slot;
  cell->SetCoords(row, col);
  slot = std::move(cell);
  return true;
}

// Shrinking destroys cells first and lowers rows_ last, because DestroyCell turns down positions
// outside the grid. Fixed rows are cut to the new count, and a focus in a removed row is dropped.
// A false result means a negative count or memory running out part way.
bool CGridCore::SetRowCount(int n) {
  if (n < 0) return false;
  if (n == rows_) return true;
  if (fixed_rows_ > n) fixed_rows_ = n;
  if (focus_.row >= n) focus_ = CCellID();
  bool ok = true;
  if (n < rows_) {
    for (int r = n; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) DestroyCell(r, c);
    cells_.resize(static_cast<size_t>(n));
    row_heights_.resize(static_cast<size_t>(n));
    rows_ = n;
  } else {
    const int height = GetDefaultCell(false, false)->GetHeight();
    try {
      while (rows_ < n) {
        cells_.emplace_back(static_cast<size_t>(cols_));
        row_heights_.push_back(height);
        // The row is counted as soon as its slots and height exist. If memory fails before that,
        // the handler trims the uncounted row, so cells_, row_heights_ and rows_ agree again.
        ++rows_;
        for (int c = 0; c < cols_; ++c) CreateCell(rows_ - 1, c);
      }
    } catch (const std::bad_alloc&) {
      // The rows made so far stay.
      if (cells_.size() > static_cast<size_t>(rows_)) cells_.resize(static_cast<size_t>(rows_));
      row_heights_.resize(static_cast<size_t>(rows_));
      ok = false;
    }
  }
  MarkTopLeftStale();
  SetModified();
  ResetScrollBars();
  Refresh();
  return ok;
}

// Unlike rows, columns grow as one step: the slots of the existing rows are widened before the new
// cells are made, and running out of memory returns the grid to the old count instead of keeping a
// part.
bool CGridCore::SetColumnCount(int n) {
  if (n < 0) return false;
  if (n == cols_) return true;
  if (fixed_cols_ > n) fixed_cols_ = n;
  if (focus_.col >= n) focus_ = CCellID();
  bool ok = true;
  if (n < cols_) {
    for (int r = 0; r < rows_; ++r)
      for (int c = n; c < cols_; ++c) DestroyCell(r, c);
    for (auto& row : cells_) row.resize(static_cast<size_t>(n));
    col_widths_.resize(static_cast<size_t>(n));
    cols_ = n;
  } else {
    const int width = GetDefaultCell(false, false)->GetWidth();
    const int old = cols_;
    try {
      for (auto& row : cells_) row.resize(static_cast<size_t>(n));
      col_widths_.resize(static_cast<size_t>(n), width);
      cols_ = n;
      for (int r = 0; r < rows_; ++r)
        for (int c = old; c < n; ++c) CreateCell(r, c);
    } catch (const std::bad_alloc&) {
      // The count goes back together with the slots and widths, so the three stay in step; cells
      // already made in the new columns are freed by the resize.
      cols_ = old;
      for (auto& row : cells_) row.resize(static_cast<size_t>(old));
      col_widths_.resize(static_cast<size_t>(old));
      ok = false;
    }
  }
  MarkTopLeftStale();
  SetModified();
  ResetScrollBars();
  Refresh();
  return ok;
}

// Brings the fixed bits of existing cells into line with the fixed counts. Other bits, such as the
// selection, are kept. A cell that changes zone loses its own colours, so it takes on those of the
// default cell for the new zone.
void CGridCore::UpdateFixedBits() {
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      CGridCellBase* cell = GetCell(r, c);
      if (cell == nullptr) continue;
      const bool fixed_row = r < fixed_rows_;
      const bool fixed_col = c < fixed_cols_;
      unsigned state = cell->GetState() & ~(GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL);
      if (fixed_row) state |= GVIS_FIXED | GVIS_FIXEDROW;
      if (fixed_col) state |= GVIS_FIXED | GVIS_FIXEDCOL;
      if (state != cell->GetState()) {
        cell->SetState(state);
        // A cell whose bits didn't change keeps its colours.
        cell->SetTextClr(CLR_DEFAULT);
        cell->SetBackClr(CLR_DEFAULT);
      }
    }
  }
}

// The selection is cleared while the old fixed count still holds. If n exceeds the rows, the grid
// grows first, and failing that nothing more changes. A focus that would land in a fixed row is
// dropped, because focus belongs to ordinary cells.
bool CGridCore::SetFixedRowCount(int n) {
  if (n < 0) return false;
  if (n == fixed_rows_) return true;
  SetSelectedRange(-1, -1, -1, -1);
  if (n > rows_ && !SetRowCount(n)) return false;
  if (focus_.row >= 0 && focus_.row < n) focus_ = CCellID();
  // UpdateFixedBits reads the new count, so it has to be stored before the call.
  fixed_rows_ = n;
  UpdateFixedBits();
  MarkTopLeftStale();
  ResetScrollBars();
  Refresh();
  return true;
}

// Mirrors SetFixedRowCount for columns, with the same order: clear the selection, grow if needed,
// drop the focus, store the count, then refresh the bits.
bool CGridCore::SetFixedColumnCount(int n) {
  if (n < 0) return false;
  if (n == fixed_cols_) return true;
  SetSelectedRange(-1, -1, -1, -1);
  if (n > cols_ && !SetColumnCount(n)) return false;
  if (focus_.col >= 0 && focus_.col < n) focus_ = CCellID();
  fixed_cols_ = n;
  UpdateFixedBits();
  MarkTopLeftStale();
  ResetScrollBars();
  Refresh();
  return true;
}

void CGridCore::DeleteAllItems() {
  // Runs while the cells still exist, since clearing selection and focus writes to their states.
  // The containers and counts are emptied after that.
  ResetSelectedRange();
  prev_selected_.clear();
  row_heights_.clear();
  col_widths_.clear();
  cells_.clear();
  focus_ = CCellID();
  selection_start_ = CCellID();
  rows_ = cols_ = fixed_rows_ = fixed_cols_ = 0;
  MarkTopLeftStale();
  ResetScrollBars();
  SetModified();
}

// -1 tells an outside row from a hidden one, whose height is 0.
int CGridCore::GetRowHeight(int row) const {
  if (row < 0 || row >= rows_) return -1;
  return row_heights_[static_cast<size_t>(row)];
}

int CGridCore::GetColumnWidth(int col) const {
  if (col < 0 || col >= cols_) return -1;
  return col_widths_[static_cast<size_t>(col)];
}

// Height 0 is allowed and hides the row: navigation and drawing pass over it. There is no Refresh
// in this method, so a caller changing several rows can redraw once at the end.
bool CGridCore::SetRowHeight(int row, int height) {
  if (row < 0 || row >= rows_ || height < 0) return false;
  row_heights_[static_cast<size_t>(row)] = height;
  MarkTopLeftStale();
  ResetScrollBars();
  return true;
}

// Width 0 hides the column, as height 0 hides a row.
bool CGridCore::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= cols_ || width < 0) return false;
  col_widths_[static_cast<size_t>(col)] = width;
  MarkTopLeftStale();
  ResetScrollBars();
  return true;
}

// Hidden rows add 0. The sum is the y at which the scrolled part begins, used alike for drawing,
// hit testing and scroll ranges.
int CGridCore::GetFixedRowHeight() const {
  int h = 0;
  for (int r = 0; r < fixed_rows_; ++r) h += row_heights_[static_cast<size_t>(r)];
  return h;
}

int CGridCore::GetFixedColumnWidth() const {
  int w = 0;
  for (int c = 0; c < fixed_cols_; ++c) w += col_widths_[static_cast<size_t>(c)];
  return w;
}

// Counts fixed and ordinary rows alike, on screen or not; ResetScrollBars compares it with the
// window.
int CGridCore::GetVirtualHeight() const {
  int h = 0;
  for (int v : row_heights_) h += v;
  return h;
}

int CGridCore::GetVirtualWidth() const {
  int w = 0;
  for (int v : col_widths_) w += v;
  return w;
}

bool CGridCore::AutoSizeColumn(int col, int style, bool resetScrollBars) {
  // A column of width 0 is refused, so auto-sizing doesn't bring a hidden column back.
  if (col < 0 || col >= cols_ || GetColumnWidth(col) == 0) return false;
  if (style == 0) style = auto_size_style_;
  // Bit 1 of the style measures the fixed rows and bit 2 the others. With 1 fixed row out of 10,
  // style 1 covers row 0, style 2 rows 1 to 9, and style 3 the whole column.
  const int start = (style & 1) ? 0 : fixed_rows_;
  const int end = (style & 2) ? rows_ : fixed_rows_;
  CellDC* dc = MeasureDC();
  int width = 0;
  for (int r = start; r < end; ++r)
    if (CGridCellBase* cell = GetCell(r, col)) width = std::max(width, cell->GetCellExtent(dc).cx);
  col_widths_[static_cast<size_t>(col)] = width;
  MarkTopLeftStale();
  if (resetScrollBars) ResetScrollBars();
  Refresh();
  return true;
}

// The tallest cell of the row sets the height, hidden columns included. Like columns, a hidden row
// stays hidden.
bool CGridCore::AutoSizeRow(int row, bool resetScrollBars) {
  if (row < 0 || row >= rows_ || GetRowHeight(row) == 0) return false;
  CellDC* dc = MeasureDC();
  int height = 0;
  for (int c = 0; c < cols_; ++c)
    if (CGridCellBase* cell = GetCell(row, c)) height = std::max(height, cell->GetCellExtent(dc).cy);
  row_heights_[static_cast<size_t>(row)] = height;
  MarkTopLeftStale();
  if (resetScrollBars) ResetScrollBars();
  Refresh();
  return true;
}

// Shares the free or missing height among the rows that are shown: a whole quotient to them, then
// single pixels for the remainder. With a client height of 100, rows adding up to 90 and 4
// adjustable rows, the 10 spare pixels give 2 to each row and 1 more to the first two.
void CGridCore::ExpandRowsToFit(bool includeFixedRows) {
  if (rows_ <= 0) return;
  const int first = includeFixedRows ? 0 : fixed_rows_;
  int adjustable = 0;
  for (int r = first; r < rows_; ++r)
    if (row_heights_[static_cast<size_t>(r)] > 0) ++adjustable;
  if (adjustable == 0) return;
  // The vertical bar goes: its room belongs to the rows now.
  scroll_state_ &= ~2;
  // Must follow the change to scroll_state_, since GetClientRect subtracts a bar according to it.
  const int difference = GetClientRect().Height() - GetVirtualHeight();
  // Division rounds toward zero, so a shortage works like a surplus: -10 over 4 rows takes 2 from
  // each, and the remainder of 2 takes 1 more from the first two.
  const int each = difference / adjustable;
  auto adjust = [](int& h, int by) {
    // A height never goes below one pixel: a shown row stays shown.
    h = std::max(1, h + by);
  };
  for (int r = first; r < rows_; ++r) {
    int& h = row_heights_[static_cast<size_t>(r)];
    if (h > 0) adjust(h, each);
  }
  const int left_over = (difference >= 0 ? difference : -difference) % adjustable;
  for (int r = first; r < first + left_over && r < rows_; ++r) {
    int& h = row_heights_[static_cast<size_t>(r)];
    if (h > 0) adjust(h, difference >= 0 ? 1 : -1);
  }
  MarkTopLeftStale();
  Refresh();
  ResetScrollBars();
}

// ---------------------------------------------------------------------------
// Item access

bool CGridCore::SetItem(const GV_ITEM& item) {
  CGridCellBase* cell = GetCell(item.row, item.col);
  if (cell == nullptr) return false;
  // The mark goes on before the attributes. With GVIF_STATE the cell's state is then replaced as a
  // whole, so its modified bit ends up as item.state has it, while the grid's own flag stays
  // raised.
  SetModified(true, item.row, item.col);
  if (item.mask & GVIF_TEXT) cell->SetText(item.text.c_str());
  if (item.mask & GVIF_PARAM) cell->SetData(item.lParam);
  if (item.mask & GVIF_IMAGE) cell->SetImage(item.image);
  // Goes through the grid rather than the cell, so that selected_ follows the selected bit.
  if (item.mask & GVIF_STATE) SetItemState(item.row, item.col, item.state);
  if (item.mask & GVIF_FORMAT) cell->SetFormat(item.format);
  if (item.mask & GVIF_BKCLR) cell->SetBackClr(item.crBkClr);
  if (item.mask & GVIF_FGCLR) cell->SetTextClr(item.crFgClr);
  if (item.mask & GVIF_FONT) cell->SetFont(&item.lfFont);
  if (item.mask & GVIF_MARGIN) cell->SetMargin(item.margin);
  return true;
}

// Row, col and mask are inputs; members whose bit isn't set are left as they were. For a
// CGridCell, format, font and margin come back resolved through the default cell, whereas colours
// may come back as CLR_DEFAULT.
bool CGridCore::GetItem(GV_ITEM* item) const {
  if (item == nullptr) return false;
  CGridCellBase* cell = GetCell(item->row, item->col);
  if (cell == nullptr) return false;
  if (item->mask & GVIF_TEXT) item->text = cell->GetText();
  if (item->mask & GVIF_PARAM) item->lParam = cell->GetData();
  if (item->mask & GVIF_IMAGE) item->image = cell->GetImage();
  if (item->mask & GVIF_STATE) item->state = cell->GetState();
  if (item->mask & GVIF_FORMAT) item->format = cell->GetFormat();
  if (item->mask & GVIF_BKCLR) item->crBkClr = cell->GetBackClr();
  if (item->mask & GVIF_FGCLR) item->crFgClr = cell->GetTextClr();
  if (item->mask & GVIF_FONT) {
    if (const LOGFONT* font = cell->GetFont()) item->lfFont = *font;
  }
  if (item->mask & GVIF_MARGIN) item->margin = cell->GetMargin();
  return true;
}

bool CGridCore::SetItemText(int row, int col, const std::string& text) {
  CGridCellBase* cell = GetCell(row, col);
  if (cell == nullptr) return false;
  cell->SetText(text.c_str());
  // Marks the cell modified even if the text is the same as before; OnEndEditCell compares first
  // for that reason.
  SetModified(true, row, col);
  return true;
}

bool CGridCore::SetItemTextFmt(int row, int col, const char* format, ...) {
  if (!IsValid(row, col) || format == nullptr) return false;
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first pass only measures, and it uses up its argument list, so it gets a copy and args is
  // left for the second pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size passed counts the terminator, for which std::string keeps room behind its last
  // character. A zero or negative result from the first pass stores an empty text.
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return SetItemText(row, col, text);
}

std::string CGridCore::GetItemText(int row, int col) const {
  CGridCellBase* cell = GetCell(row, col);
  return cell != nullptr ? cell->GetText() : std::string();
}

// Replaces the whole state and keeps selected_ in step with the selected bit. To change one bit,
// combine it with GetItemState first, as SetFocusCell does. Code that changes the selected bit
// directly on a cell leaves the map wrong.
bool CGridCore::SetItemState(int row, int col, unsigned state) {
  CGridCellBase* cell = GetCell(row, col);
  if (cell == nullptr) return false;
  const std::uint64_t key = CellKey(row, col);
  if (state & GVIS_SELECTED)
    selected_[key] = CCellID(row, col);
  else
    selected_.erase(key);
  cell->SetState(state);
  return true;
}

unsigned CGridCore::GetItemState(int row, int col) const {
  CGridCellBase* cell = GetCell(row, col);
  return cell != nullptr ? cell->GetState() : 0;
}

bool CGridCore::SetItemFormat(int row, int col, unsigned format) {
  CGridCellBase* cell = GetCell(row, col);
  if (cell == nullptr) return false;
  cell->SetFormat(format);
  return true;
}

unsigned CGridCore::GetItemFormat(int row, int col) const {
  CGridCellBase* cell = GetCell(row, col);
  return cell != nullptr ? cell->GetFormat() : 0;
}

bool CGridCore::SetItemData(int row, int col, long data) {
  CGridCellBase* cell = GetCell(row, col);
  if (cell == nullptr) return false;
  cell->SetData(data);
  return true;
}

long CGridCore::GetItemData(int row, int col) const {
  CGridCellBase* cell = GetCell(row, col);
  return cell != nullptr ? cell->GetData() : 0;
}

bool CGridCore::SetItemBkColour(int row, int col, COLORREF colour) {
  CGridCellBase* cell = GetCell(row, col);
  if (cell == nullptr) return false;
  cell->SetBackClr(colour);
  return true;
}

bool CGridCore::SetItemFgColour(int row, int col, COLORREF colour) {
  CGridCellBase* cell = GetCell(row, col);
  if (cell == nullptr) return false;
  cell->SetTextClr(colour);
  return true;
}

bool CGridCore::IsItemEditing(int row, int col) const {
  CGridCellBase* cell = GetCell(row, col);
  return cell != nullptr && cell->IsEditing();
}

// Both the grid and the cell must allow editing. Fixed cells are not excluded by this test;
// OnEditCell checks for them separately.
bool CGridCore::IsCellEditable(int row, int col) const {
  CGridCellBase* cell = GetCell(row, col);
  return editable_ && cell != nullptr && !cell->IsReadOnly();
}

// With selection switched off the answer is false even if the bit is still set in the cell.
bool CGridCore::IsCellSelected(int row, int col) const {
  CGridCellBase* cell = GetCell(row, col);
  return enable_selection_ && cell != nullptr && cell->IsSelected();
}

// With a cell position it changes that cell's mark, and setting one also raises the grid's flag.
// Clearing one cell doesn't lower the grid's flag, as other cells may still be modified. Without a
// position it sets the grid's flag alone.
void CGridCore::SetModified(bool modified, int row, int col) {
  if (row >= 0 && col >= 0) {
    if (CGridCellBase* cell = GetCell(row, col)) {
      if (modified) {
        cell->SetState(cell->GetState() | GVIS_MODIFIED);
        modified_ = true;
      } else {
        cell->SetState(cell->GetState() & ~GVIS_MODIFIED);
      }
    }
  } else {
    modified_ = modified;
  }
  // Once the grid counts as unmodified, no cell may keep its mark, so the marks are swept from the
  // whole table.
  if (!modified_) {
    for (auto& row_cells : cells_)
      for (auto& cell : row_cells)
        if (cell) cell->SetState(cell->GetState() & ~GVIS_MODIFIED);
  }
}

// ---------------------------------------------------------------------------
// Focus and selection

CCellID CGridCore::SetFocusCell(int row, int col) {
  // The old focus is returned so that a caller can restore it. If the request equals the present
  // focus, nothing is touched or redrawn.
  const CCellID previous = focus_;
  CCellID cell(row, col);
  if (cell == focus_) return previous;
  // A target in the fixed part moves to the first ordinary row or column. Negative values pass
  // through, which is how (-1, -1) removes the focus.
  if (cell.row >= 0 && cell.row < fixed_rows_) cell.row = fixed_rows_;
  if (cell.col >= 0 && cell.col < fixed_cols_) cell.col = fixed_cols_;
  if (IsValid(previous)) {
    // Takes off the focused bit alone, leaving the selection of the old cell as it is.
    SetItemState(previous.row, previous.col, GetItemState(previous.row, previous.col) & ~GVIS_FOCUSED);
    RedrawCell(previous.row, previous.col);
  }
  focus_ = cell;
  if (IsValid(cell)) {
    SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | GVIS_FOCUSED);
    RedrawCell(cell.row, cell.col);
  }
  // Headings that follow the focus are redrawn for the old and the new position, and just along
  // the direction in which the focus moved.
  if (track_focus_cell_) {
    if (previous.col != cell.col) {
      for (int r = 0; r < fixed_rows_; ++r) {
        RedrawCell(r, previous.col);
        RedrawCell(r, cell.col);
      }
    }
    if (previous.row != cell.row) {
      for (int c = 0; c < fixed_cols_; ++c) {
        RedrawCell(previous.row, c);
        RedrawCell(cell.row, c);
      }
    }
  }
  return previous;
}

// Replaces the selection in three steps: take the selected bit off the old cells, bring back what
// prev_selected_ holds, then apply select and mark to the new range. Four times -1 clears the
// selection, since an invalid range skips the last two steps. Cells in view are redrawn singly as
// they change.
void CGridCore::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint, bool select,
                                 bool mark) {
  if (!enable_selection_) return;
  if (minRow == -1 && minCol == -1 && maxRow == -1 && maxCol == -1) {
    remembered_record_ = false;
    entry_flag_ = 1;
  }
  // Limits inside the fixed part move to the first ordinary row or column, so headings don't get
  // selected. Negative limits stay and keep the range invalid.
  if (minRow >= 0 && minRow < fixed_rows_) minRow = fixed_rows_;
  if (maxRow >= 0 && maxRow < fixed_rows_) maxRow = fixed_rows_;
  if (minCol >= 0 && minCol < fixed_cols_) minCol = fixed_cols_;
  if (maxCol >= 0 && maxCol < fixed_cols_) maxCol = fixed_cols_;
  const CCellRange range(minRow, minCol, maxRow, maxCol);
  const CCellRange visible = GetVisibleNonFixedCellRange();

  // The old selection goes; what leaves the view's part of it is redrawn.
  const CellMap old = selected_;
  for (const auto& [key, cell] : old) {
    if (IsValid(cell)) {
      SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) & ~GVIS_SELECTED);
      // Cells that are also in the new range are not redrawn yet; the last loop does that when it
      // selects them again.
      if (!range.InRange(cell) && visible.InRange(cell)) RedrawCell(cell.row, cell.col);
    } else {
      selected_.erase(key);
    }
  }
  // A selection made with Ctrl keeps what was selected before it.
  if (!(list_mode_ && single_row_selection_) && IsValid(range)) {
    for (const auto& [key, cell] : prev_selected_) {
      if (!IsValid(cell)) continue;
      SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | GVIS_SELECTED);
      if (visible.InRange(cell)) RedrawCell(cell.row, cell.col);
    }
  }
  if (IsValid(range)) {
    for (int r = range.minRow; r <= range.maxRow; ++r) {
      for (int c = range.minCol; c <= range.maxCol; ++c) {
        const unsigned state = GetItemState(r, c);
        // A cell already in the wanted condition is passed over along with its mark. With select
        // false this leaves just the cells brought back from prev_selected_ to be cleared, which
        // is how a range is taken out of an earlier selection.
        if (((state & GVIS_SELECTED) != 0) == select) continue;
        unsigned next = select ? (state | GVIS_SELECTED) : (state & ~GVIS_SELECTED);
        next = mark ? (next | GVIS_MARKED) : (next & ~GVIS_MARKED);
        SetItemState(r, c, next);
        if (visible.InRange(r, c)) RedrawCell(r, c);
      }
    }
  }
  (void)forceRepaint;
}

// Returns the smallest rectangle around the selected cells, which may hold unselected ones: (1, 4)
// and (3, 2) give rows 1 to 3 and columns 2 to 4. With no selection the starting values remain,
// minimum above maximum, a range that IsValid rejects.
CCellRange CGridCore::GetSelectedCellRange() const {
  CCellRange range(rows_, cols_, -1, -1);
  for (const auto& [key, cell] : selected_) {
    range.minRow = std::min(range.minRow, cell.row);
    range.minCol = std::min(range.minCol, cell.col);
    range.maxRow = std::max(range.maxRow, cell.row);
    range.maxCol = std::max(range.maxCol, cell.col);
  }
  return range;
}

void CGridCore::ResetSelectedRange() {
  // Emptied first, so that no later selection brings the earlier cells back.
  prev_selected_.clear();
  SetSelectedRange(-1, -1, -1, -1);
  SetFocusCell(-1, -1);
}

// Covers the ordinary cells alone. The owner is told before and after the change, with the anchor
// first and the focus cell afterwards.
void CGridCore::SelectAllCells() {
  if (!enable_selection_) return;
  SendMessageToParent(selection_start_.row, selection_start_.col, GVN_SELCHANGING);
  SetSelectedRange(fixed_rows_, fixed_cols_, rows_ - 1, cols_ - 1);
  SendMessageToParent(focus_.row, focus_.col, GVN_SELCHANGED);
}

// Extends from the anchor to the clicked column in either direction: anchor 5 and cell 2 select
// columns 2 to 5. With single-column selection the anchor is ignored.
void CGridCore::SelectColumns(CCellID cell, bool forceRepaint, bool select) {
  if (!enable_selection_ || cell.col < fixed_cols_ || !IsValid(cell)) return;
  if (single_col_selection_)
    SetSelectedRange(fixed_rows_, cell.col, rows_ - 1, cell.col, forceRepaint, select);
  else
    SetSelectedRange(fixed_rows_, std::min(selection_start_.col, cell.col), rows_ - 1,
                     std::max(selection_start_.col, cell.col), forceRepaint, select);
}

// Works like SelectColumns for rows, except that the limit to one row applies in list mode alone.
void CGridCore::SelectRows(CCellID cell, bool forceRepaint, bool select) {
  if (!enable_selection_ || cell.row < fixed_rows_ || !IsValid(cell)) return;
  if (list_mode_ && single_row_selection_)
    SetSelectedRange(cell.row, fixed_cols_, cell.row, cols_ - 1, forceRepaint, select);
  else
    SetSelectedRange(std::min(selection_start_.row, cell.row), fixed_cols_, std::max(selection_start_.row, cell.row),
                     cols_ - 1, forceRepaint, select);
}

// Spans a rectangle between anchor and cell, whichever way the pointer went: anchor (5, 2) and
// cell (3, 4) give rows 3 to 5 and columns 2 to 4. Without a valid anchor the cell stands alone.
void CGridCore::SelectCells(CCellID cell, bool forceRepaint, bool select) {
  if (!enable_selection_ || !IsValid(cell) || IsCellFixed(cell.row, cell.col)) return;
  const CCellID start = IsValid(selection_start_) ? selection_start_ : cell;
  SetSelectedRange(std::min(start.row, cell.row), std::min(start.col, cell.col), std::max(start.row, cell.row),
                   std::max(start.col, cell.col), forceRepaint, select);
}

void CGridCore::OnSelecting(const CCellID& cell) {
  if (!enable_selection_) return;
  // The mode set by a click or by MoveFocusTo decides what the same cell position selects; other
  // modes leave the selection alone.
  switch (mouse_mode_) {
    case MOUSE_SELECT_ALL: SelectAllCells(); break;
    case MOUSE_SELECT_COL: SelectColumns(cell, false); break;
    case MOUSE_SELECT_ROW: SelectRows(cell, false); break;
    case MOUSE_SELECT_CELLS: SelectCells(cell, false); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Scroll bars and geometry

void CGridCore::SetWindowSize(int width, int height) {
  // Negative sizes count as 0, and ResetScrollBars then leaves the bars as they were until there
  // is a real size.
  window_w_ = std::max(0, width);
  window_h_ = std::max(0, height);
  MarkTopLeftStale();
  ResetScrollBars();
}

GridRect CGridCore::GetClientRect() const {
  // Bit 1 of scroll_state_ stands for the horizontal bar and bit 2 for the vertical. A window of
  // 300 x 200 with both bars 16 thick leaves 284 x 184.
  GridRect r{0, 0, window_w_, window_h_};
  if (scroll_state_ & 2) r.right = std::max(0, r.right - sb_width_);
  if (scroll_state_ & 1) r.bottom = std::max(0, r.bottom - sb_height_);
  return r;
}

int CGridCore::GetMaxScrollPos(int bar) const {
  const int limit = bar == SB_HORZ ? hlimit_ : vlimit_;
  const int page = bar == SB_HORZ ? hpage_ : vpage_;
  // A paged vertical bar has the five positions 0 to 4, and PagedScrollKey reacts to its two ends.
  if (IsPaged() && bar == SB_VERT) return 4;
  // The usual scroll bar rule: limit 499 and page 200 allow positions up to 300. A page of 0
  // counts as 1, so an unused bar with limit 0 stays at 0.
  return std::max(0, limit - std::max(page, 1) + 1);
}

// Stores the clamped position without a redraw or a notice to the widget; ScrollVertTo and
// ScrollHorzTo add those.
void CGridCore::SetScrollPos32(int bar, int pos) {
  pos = std::clamp(pos, 0, GetMaxScrollPos(bar));
  if (bar == SB_HORZ)
    hpos_ = pos;
  else
    vpos_ = pos;
  MarkTopLeftStale();
}

// Decides which bars are needed and sets limits, pages and positions to match. It has to run after
// changes to sizes, counts or the window, and does nothing while drawing is off or the window has
// no area.
void CGridCore::ResetScrollBars() {
  if (!allow_draw_ || window_w_ <= 0 || window_h_ <= 0) return;
  GridRect visible{GetFixedColumnWidth(), GetFixedRowHeight(), window_w_, window_h_};
  // The fixed cells fill the window, so nothing is left to scroll and both positions return to 0.
  if (visible.Width() <= 0 || visible.Height() <= 0) {
    scroll_state_ = 0;
    hlimit_ = vlimit_ = 0;
    hpos_ = vpos_ = 0;
    MarkTopLeftStale();
    OnScrollBarsChanged();
    return;
  }
  const int virtual_w = GetVirtualWidth();
  const int virtual_h = GetVirtualHeight();
  // One bar can call for the other. In a 200 x 200 window with bars of 16, content 190 wide and
  // 210 high needs the vertical bar; the width drops to 184, less than 190, so the horizontal bar
  // is needed too.
  if (visible.bottom < virtual_h) visible.right -= sb_width_;
  if (visible.right < virtual_w) visible.bottom -= sb_height_;

  int state = 0;
  // The height tested has already lost the horizontal bar's share. A bound grid keeps its vertical
  // bar even when the rows fit.
  if (visible.bottom >= virtual_h) {
    vlimit_ = bound_ ? std::max(0, virtual_h - 1) : 0;
    if (bound_) state |= 2;
  } else {
    vlimit_ = virtual_h - 1;
    state |= 2;
  }
  if (visible.right >= virtual_w) {
    hlimit_ = 0;
  } else {
    hlimit_ = virtual_w - 1;
    state |= 1;
  }
  scroll_state_ = state;
  hpage_ = hlimit_ > 0 ? visible.Width() : 0;
  if (IsPaged()) {
    vpage_ = 1;
    vbar_enabled_ = visible.bottom < virtual_h;
    // The thumb is placed in the middle of 0 to 4 once; the flag is then cleared, so later calls
    // leave the position alone.
    if (proxy_centring_) {
      vpos_ = 2;
      proxy_centring_ = false;
    }
  } else {
    vpage_ = vlimit_ > 0 ? visible.Height() : 0;
    vbar_enabled_ = vlimit_ > 0;
  }
  // Content that shrank could leave a position past its new maximum. The paged vertical position
  // isn't a pixel offset and is left out.
  hpos_ = std::clamp(hpos_, 0, GetMaxScrollPos(SB_HORZ));
  if (!IsPaged()) vpos_ = std::clamp(vpos_, 0, GetMaxScrollPos(SB_VERT));
  MarkTopLeftStale();
  OnScrollBarsChanged();
}

CCellID CGridCore::GetTopleftNonFixedCell(bool force) const {
  // A negative row marks the cache as stale; force computes it anew regardless.
  if (!force && top_left_cache_.row >= 0) return top_left_cache_;
  CCellID cell(fixed_rows_, fixed_cols_);
  // Adds up widths until they reach the scroll position, so a column cut by it is skipped, not
  // shown in part: with widths of 40, position 50 gives the third ordinary column. The walk stops
  // at the last column at the latest.
  int right = 0;
  while (right < hpos_ && cell.col < cols_ - 1) right += col_widths_[static_cast<size_t>(cell.col++)];
  // In paged mode the rows held are the page itself, so the first ordinary row stays on top
  // whatever the bar's position.
  if (!IsPaged()) {
    int bottom = 0;
    while (bottom < vpos_ && cell.row < rows_ - 1) bottom += row_heights_[static_cast<size_t>(cell.row++)];
  }
  top_left_cache_ = cell;
  return cell;
}

// Walks from the top-left cell until the heights and widths fill the client area. The last row and
// column count as visible even if cut off; IsCellVisible is the stricter test. With no ordinary
// rows the maximum falls below the minimum, so the range is invalid.
CCellRange CGridCore::GetVisibleNonFixedCellRange(GridRect* rect, bool force) const {
  const GridRect client = GetClientRect();
  const CCellID top_left = GetTopleftNonFixedCell(force);
  int bottom = GetFixedRowHeight();
  int i = top_left.row;
  for (; i < rows_; ++i) {
    bottom += row_heights_[static_cast<size_t>(i)];
    // The row that reaches the edge is still included, and the extent is cut to the client area.
    if (bottom >= client.bottom) {
      bottom = client.bottom;
      break;
    }
  }
  const int max_row = std::min(i, rows_ - 1);
  int right = GetFixedColumnWidth();
  int j = top_left.col;
  for (; j < cols_; ++j) {
    right += col_widths_[static_cast<size_t>(j)];
    if (right >= client.right) {
      right = client.right;
      break;
    }
  }
  const int max_col = std::min(j, cols_ - 1);
  if (rect != nullptr) *rect = GridRect{0, 0, right, bottom};
  return CCellRange(top_left.row, top_left.col, max_row, max_col);
}

// Gives the cell's top-left pixel. It fails for cells scrolled off to the left or above, but not
// for those beyond the right or bottom edge, so a true result doesn't mean the cell is on screen.
// On failure x and y are not written.
bool CGridCore::GetCellOrigin(int row, int col, int* x, int* y) const {
  if (!IsValid(row, col)) return false;
  // A corner cell doesn't scroll, so the top-left cell is not worked out for it.
  const CCellID top_left = (col >= fixed_cols_ || row >= fixed_rows_) ? GetTopleftNonFixedCell() : CCellID();
  int px = 0;
  if (col < fixed_cols_) {
    for (int c = 0; c < col; ++c) px += col_widths_[static_cast<size_t>(c)];
  } else {
    if (col < top_left.col) return false;
    px = GetFixedColumnWidth();
    for (int c = top_left.col; c < col; ++c) px += col_widths_[static_cast<size_t>(c)];
  }
  int py = 0;
  if (row < fixed_rows_) {
    for (int r = 0; r < row; ++r) py += row_heights_[static_cast<size_t>(r)];
  } else {
    if (row < top_left.row) return false;
    py = GetFixedRowHeight();
    for (int r = top_left.row; r < row; ++r) py += row_heights_[static_cast<size_t>(r)];
  }
  *x = px;
  *y = py;
  return true;
}

// The rectangle leaves out the last pixel column and row, where the grid lines run: a cell at x
// 100 and 60 wide gets 100 to 159, and its line is drawn at 159.
bool CGridCore::GetCellRect(int row, int col, GridRect* rect) const {
  int x = 0, y = 0;
  if (rect == nullptr || !GetCellOrigin(row, col, &x, &y)) return false;
  *rect = GridRect{x, y, x + GetColumnWidth(col) - 1, y + GetRowHeight(row) - 1};
  return true;
}

// Finds column and row separately, from the window's edge inside the fixed part and from the
// top-left cell beyond it. A point past the last row or column gives the invalid cell.
CCellID CGridCore::GetCellFromPt(int x, int y, bool allowFixedCells) const {
  const GridRect client = GetClientRect();
  if (x < 0 || y < 0 || x > client.right || y > client.bottom) return CCellID();
  const CCellID top_left = GetTopleftNonFixedCell();
  CCellID cell;
  const int fixed_w = GetFixedColumnWidth();
  if (x < fixed_w) {
    int pos = 0, c = 0;
    for (; c < fixed_cols_; ++c) {
      pos += col_widths_[static_cast<size_t>(c)];
      // Strictly greater, so a border pixel belongs to the next column: with widths of 40, x 40 is
      // in the second. A column of width 0 can't be hit, as it adds nothing to pos.
      if (pos > x) break;
    }
    cell.col = c < fixed_cols_ ? c : -1;
  } else {
    int pos = fixed_w, c = top_left.col;
    for (; c < cols_; ++c) {
      pos += col_widths_[static_cast<size_t>(c)];
      if (pos > x) break;
    }
    cell.col = c < cols_ ? c : -1;
  }
  const int fixed_h = GetFixedRowHeight();
  if (y < fixed_h) {
    int pos = 0, r = 0;
    for (; r < fixed_rows_; ++r) {
      pos += row_heights_[static_cast<size_t>(r)];
      if (pos > y) break;
    }
    cell.row = r < fixed_rows_ ? r : -1;
  } else {
    int pos = fixed_h, r = top_left.row;
    for (; r < rows_; ++r) {
      pos += row_heights_[static_cast<size_t>(r)];
      if (pos > y) break;
    }
    cell.row = r < rows_ ? r : -1;
  }
  if (cell.row < 0 || cell.col < 0) return CCellID();
  if (!allowFixedCells && IsCellFixed(cell.row, cell.col)) return CCellID();
  return cell;
}

// Rows can be resized over the fixed columns alone. The zone lies on both sides of a border: with
// a range of 3 and a row from y 20 to 39, the pixels 20 to 22 and 38 to 39 count. Row 0 has no
// border above it.
bool CGridCore::MouseOverRowResizeArea(int x, int y) const {
  if (x >= GetFixedColumnWidth()) return false;
  const CCellID cell = GetCellFromPt(x, y);
  GridRect rect;
  if (!GetCellRect(cell, &rect)) return false;
  // Adds back the pixel GetCellRect leaves out, so that the distance is taken from the true end of
  // the row.
  const int bottom = rect.bottom + 1;
  if (cell.row != 0 && y < rect.top + resize_capture_range_) return true;
  return y > bottom - resize_capture_range_;
}

// The same test for columns, made over the fixed rows; the left edge of column 0 doesn't count.
bool CGridCore::MouseOverColumnResizeArea(int x, int y) const {
  if (y >= GetFixedRowHeight()) return false;
  const CCellID cell = GetCellFromPt(x, y);
  GridRect rect;
  if (!GetCellRect(cell, &rect)) return false;
  const int right = rect.right + 1;
  if (cell.col != 0 && x < rect.left + resize_capture_range_) return true;
  return x > right - resize_capture_range_;
}

// Tells whether a cell is fully in view: an ordinary cell cut by the right or bottom edge doesn't
// count. For fixed cells the far edges are not tested.
bool CGridCore::IsCellVisible(int row, int col) const {
  if (!IsValid(row, col)) return false;
  int x = 0, y = 0;
  if (!GetCellOrigin(row, col, &x, &y)) return false;
  const GridRect client = GetClientRect();
  if (col >= fixed_cols_ && x + GetColumnWidth(col) > client.right) return false;
  if (row >= fixed_rows_ && y + GetRowHeight(row) > client.bottom) return false;
  return true;
}

// One line down is the height of the first shown row from the top, so a step moves by a whole row
// whatever its height.
int CGridCore::ScrollLineDown() const {
  const CCellID top_left = GetTopleftNonFixedCell();
  for (int r = top_left.row; r < rows_; ++r)
    if (GetRowHeight(r) >= 1) return GetRowHeight(r);
  return 0;
}

// One line up is the height of the nearest shown row above the top one; 0 when there is none left
// to scroll to.
int CGridCore::ScrollLineUp() const {
  const CCellID top_left = GetTopleftNonFixedCell();
  for (int r = top_left.row - 1; r >= fixed_rows_; --r)
    if (GetRowHeight(r) >= 1) return GetRowHeight(r);
  return 0;
}

// Compares positions after clamping, so scrolling against an end causes neither a notice nor a
// redraw.
void CGridCore::ScrollVertTo(int pos) {
  const int old = vpos_;
  SetScrollPos32(SB_VERT, pos);
  if (vpos_ != old) {
    OnScrollBarsChanged();
    Refresh();
  }
}

void CGridCore::ScrollHorzTo(int pos) {
  const int old = hpos_;
  SetScrollPos32(SB_HORZ, pos);
  if (hpos_ != old) {
    OnScrollBarsChanged();
    Refresh();
  }
}

void CGridCore::ScrollVertBy(int delta) { ScrollVertTo(vpos_ + delta); }
void CGridCore::ScrollHorzBy(int delta) { ScrollHorzTo(hpos_ + delta); }

void CGridCore::OnHScroll(int code, int trackPos) {
  // The editor was opened at the cell's place on screen, so the edit ends before the columns move,
  // even when BeforeScroll then refuses the scroll.
  EndEditing();
  if (!BeforeScroll(SB_HORZ, code)) return;
  const int p = hpos_;
  const int max = GetMaxScrollPos(SB_HORZ);
  const CCellID top_left = GetTopleftNonFixedCell();
  // When a row has the focus, stepping, paging right and thumb moves take the focus column along
  // with the left edge.
  const bool focus_row = focus_.row >= 0;
  switch (code) {
    case SB_LINEUP:
      if (p > 0 && top_left.col > fixed_cols_) {
        // Goes back to the nearest shown column and scrolls by its width, so it becomes the left
        // one. If just hidden columns are left, nothing moves.
        int c = top_left.col - 1;
        while (c > fixed_cols_ && GetColumnWidth(c) < 1) --c;
        if (GetColumnWidth(c) < 1) break;
        if (focus_row) SetFocusCell(focus_.row, c);
        ScrollHorzBy(-GetColumnWidth(c));
      }
      break;
    case SB_LINEDOWN:
      if (p < max) {
        int c = top_left.col + 1;
        while (c < cols_ - 1 && GetColumnWidth(c) < 1) ++c;
        if (c >= cols_) break;
        if (focus_row) SetFocusCell(focus_.row, c);
        // The step is the width of the column that leaves at the left, while the focus goes to the
        // next shown one.
        ScrollHorzBy(GetColumnWidth(top_left.col));
      }
      break;
    case SB_PAGEUP:
      if (p > 0) ScrollHorzBy(-(GetClientRect().Width() - GetFixedColumnWidth()));
      break;
    case SB_PAGEDOWN:
      if (p < max) {
        ScrollHorzBy(GetClientRect().Width() - GetFixedColumnWidth());
        // Asks for the top-left cell anew, because the focus must follow the column that the
        // scroll has brought to the left.
        if (focus_row) SetFocusCell(focus_.row, GetTopleftNonFixedCell(true).col);
      }
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      ScrollHorzTo(trackPos);
      const CCellID now = GetTopleftNonFixedCell(true);
      if (now.col != top_left.col && focus_row) SetFocusCell(focus_.row, now.col);
      break;
    }
    case SB_TOP:
      if (p > 0) ScrollHorzTo(0);
      break;
    case SB_BOTTOM:
      if (p < max) ScrollHorzTo(max);
      break;
    default: break;
  }
}

void CGridCore::OnVScroll(int code, int trackPos) {
  // Unlike OnHScroll, the hook may refuse before the edit is ended.
  if (!BeforeScroll(SB_VERT, code)) return;
  // A bound grid that isn't a form grid keeps its editor open while scrolling vertically.
  if (!bound_ || form_grid_) EndEditing();
  // The request becomes a key and vpos_ is not touched here. Codes without a key, such as a thumb
  // resting between the ends, give 0 and are dropped, but AfterVScroll still runs.
  if (IsPaged()) {
    const int key = PagedScrollKey(code, trackPos, RowCheckStopped());
    if (key != 0) OnPagedScrollKey(key);
    AfterVScroll(code);
    return;
  }
  const int p = vpos_;
  const int max = GetMaxScrollPos(SB_VERT);
  switch (code) {
    case SB_LINEDOWN:
      if (p < max) ScrollVertBy(ScrollLineDown());
      break;
    case SB_LINEUP:
      if (p > 0) ScrollVertBy(-ScrollLineUp());
      break;
    case SB_PAGEDOWN:
      if (p < max) ScrollVertBy(GetClientRect().Height() - GetFixedRowHeight());
      break;
    case SB_PAGEUP:
      if (p > 0) ScrollVertBy(-(GetClientRect().Height() - GetFixedRowHeight()));
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: ScrollVertTo(trackPos); break;
    case SB_TOP:
      if (p > 0) ScrollVertTo(0);
      break;
    case SB_BOTTOM:
      if (p < max) ScrollVertTo(max);
      break;
    default: break;
  }
  AfterVScroll(code);
}

void CGridCore::OnMouseWheel(int delta) {
  // With 120 to a notch, three deltas of 50 make 150: one notch is used and 30 carried over. The
  // scrolling goes through OnVScroll, so the hooks and the paged mode apply to the wheel too.
  wheel_delta_ += delta;
  // Small deltas (touchpads) add up to whole notches.
  while (wheel_delta_ >= 120 || wheel_delta_ <= -120) {
    const bool up = wheel_delta_ > 0;
    wheel_delta_ += up ? -120 : 120;
    for (int i = 0; i < wheel_lines_; ++i) OnVScroll(up ? SB_LINEUP : SB_LINEDOWN);
  }
}

// Steps row by row and column by column until the cell is in range, then on until it is no longer
// cut off. Rows go through OnVScroll with its hooks, columns through ScrollHorzBy, because
// OnHScroll would end the edit and move the focus.
void CGridCore::EnsureVisible(int row, int col) {
  if (!IsValid(row, col)) return;
  CCellRange visible = GetVisibleNonFixedCellRange();
  // Limits the number of steps, in case hidden rows or a hook keep the loop from reaching its
  // goal.
  int guard = rows_ + cols_ + 4;
  if (row >= fixed_rows_) {
    while (row < GetTopleftNonFixedCell().row && guard-- > 0) {
      const int before = vpos_;
      OnVScroll(SB_LINEUP);
      // A position that didn't change means an end, a refused scroll or the paged mode, so further
      // tries would be no use.
      if (vpos_ == before) break;
    }
    visible = GetVisibleNonFixedCellRange();
    while (row > visible.maxRow && guard-- > 0) {
      const int before = vpos_;
      OnVScroll(SB_LINEDOWN);
      if (vpos_ == before) break;
      visible = GetVisibleNonFixedCellRange();
    }
  }
  guard = rows_ + cols_ + 4;
  if (col >= fixed_cols_) {
    while (col < GetTopleftNonFixedCell().col && guard-- > 0) {
      const int before = hpos_;
      ScrollHorzBy(-GetColumnWidth(GetTopleftNonFixedCell().col - 1));
      if (hpos_ == before) break;
    }
    visible = GetVisibleNonFixedCellRange();
    while (col > visible.maxCol && guard-- > 0) {
      const int before = hpos_;
      ScrollHorzBy(GetColumnWidth(GetTopleftNonFixedCell().col));
      if (hpos_ == before) break;
      visible = GetVisibleNonFixedCellRange();
    }
  }
  // Then on while the cell's far edges are still outside.
  const GridRect client = GetClientRect();
  GridRect rect;
  guard = rows_ + cols_ + 4;
  // The visible range counts a row that is cut off, hence this second pass. It stops once the
  // cell's row is on top, since a row taller than the window won't fit however far it scrolls.
  while (row >= fixed_rows_ && GetCellRect(row, col, &rect) && rect.bottom >= client.bottom && guard-- > 0 &&
         GetTopleftNonFixedCell().row < row) {
    const int before = vpos_;
    OnVScroll(SB_LINEDOWN);
    if (vpos_ == before) break;
  }
  guard = rows_ + cols_ + 4;
  while (col >= fixed_cols_ && GetCellRect(row, col, &rect) && rect.right >= client.right && guard-- > 0 &&
         GetTopleftNonFixedCell().col < col) {
    const int before = hpos_;
    ScrollHorzBy(GetColumnWidth(GetTopleftNonFixedCell().col));
    if (hpos_ == before) break;
  }
}

// ---------------------------------------------------------------------------
// Keys

CCellID CGridCore::NavigateTarget(int key, bool ctrl, bool shift) {
  // Starts from the focus, so a key that finds no target returns it unchanged, and OnKeyDown takes
  // that as no move. The lambdas skip hidden rows and columns and stay out of the fixed part when
  // going back; they return -1 at the end.
  CCellID next = focus_;
  auto next_row = [&](int from) {
    for (int r = from + 1; r < rows_; ++r)
      if (GetRowHeight(r) > 0) return r;
    return -1;
  };
  auto prev_row = [&](int from) {
    for (int r = from - 1; r >= fixed_rows_; --r)
      if (GetRowHeight(r) > 0) return r;
    return -1;
  };
  auto next_col = [&](int from) {
    for (int c = from + 1; c < cols_; ++c)
      if (GetColumnWidth(c) > 0) return c;
    return -1;
  };
  auto prev_col = [&](int from) {
    for (int c = from - 1; c >= fixed_cols_; --c)
      if (GetColumnWidth(c) > 0) return c;
    return -1;
  };
  switch (key) {
    case GK_DOWN:
    case GK_F17:
      if (int r = next_row(focus_.row); r >= 0) next.row = r;
      break;
    case GK_UP:
    case GK_F16:
      if (int r = prev_row(focus_.row); r >= 0) next.row = r;
      break;
    case GK_RIGHT:
      if (int c = next_col(focus_.col); c >= 0) next.col = c;
      break;
    case GK_LEFT:
      if (int c = prev_col(focus_.col); c >= 0) next.col = c;
      break;
    case GK_TAB:
      // Tab runs on into the neighbouring row: back from the first column to the last shown one
      // above, forward from the last column to the first one below. At either end of the grid the
      // focus stays.
      if (shift) {
        if (int c = prev_col(focus_.col); c >= 0) {
          next.col = c;
        } else if (int r = prev_row(focus_.row); r >= 0) {
          next.row = r;
          // Starting from cols_, one past the end, makes the last column the first candidate.
          next.col = prev_col(cols_);
        }
      } else {
        if (int c = next_col(focus_.col); c >= 0) {
          next.col = c;
        } else if (int r = next_row(focus_.row); r >= 0) {
          next.row = r;
          next.col = next_col(fixed_cols_ - 1);
        }
      }
      break;
    case GK_NEXT: {
      const CCellID before = GetTopleftNonFixedCell();
      OnVScroll(SB_PAGEDOWN);
      const CCellID after = GetTopleftNonFixedCell(true);
      // The focus moves by as many rows as the view did, keeping its place on screen: if the top
      // row goes from 1 to 11, a focus on 4 goes to 14. If the view didn't move, it goes to the
      // last row.
      const int moved = after.row - before.row;
      next.row = moved > 0 ? std::min(rows_ - 1, focus_.row + moved) : rows_ - 1;
      while (next.row > fixed_rows_ && GetRowHeight(next.row) == 0) --next.row;
      break;
    }
    case GK_PRIOR: {
      const CCellID before = GetTopleftNonFixedCell();
      OnVScroll(SB_PAGEUP);
      const CCellID after = GetTopleftNonFixedCell(true);
      const int moved = before.row - after.row;
      // The reverse of paging down: when the top row doesn't change, the focus goes to the first
      // ordinary row, then on past hidden ones.
      next.row = moved > 0 ? std::max(fixed_rows_, focus_.row - moved) : fixed_rows_;
      while (next.row < rows_ - 1 && GetRowHeight(next.row) == 0) ++next.row;
      break;
    }
    case GK_HOME:
    case GK_F23:
      // F23 acts as Ctrl+Home, and F24 below as Ctrl+End: they change the row and keep the column.
      // Without Ctrl, Home and End move within the row.
      if (ctrl || key == GK_F23) {
        OnVScroll(SB_TOP);
        if (int r = next_row(fixed_rows_ - 1); r >= 0) next.row = r;
      } else {
        OnHScroll(SB_TOP);
        if (int c = next_col(fixed_cols_ - 1); c >= 0) next.col = c;
      }
      break;
    case GK_END:
    case GK_F24:
      if (ctrl || key == GK_F24) {
        OnVScroll(SB_BOTTOM);
        if (int r = prev_row(rows_); r >= 0) next.row = r;
      } else {
        OnHScroll(SB_BOTTOM);
        if (int c = prev_col(cols_); c >= 0) next.col = c;
      }
      break;
    default: break;
  }
  return next;
}

void CGridCore::MoveFocusTo(const CCellID& cell, int key, bool shift) {
  // Borrows the mouse's selection mode so that OnSelecting selects the same way for keys. If a
  // mouse selection is already under way, just the focus moves.
  if (mouse_mode_ == MOUSE_NOTHING) {
    prev_selected_.clear();
    mouse_mode_ = list_mode_ ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
    // Shift keeps the old anchor and so extends the selection. With Tab, Shift merely means
    // backwards, so the anchor moves along.
    if (!shift || key == GK_TAB) selection_start_ = cell;
    SendMessageToParent(selection_start_.row, selection_start_.col, GVN_SELCHANGING);
    OnSelecting(cell);
    SendMessageToParent(cell.row, cell.col, GVN_SELCHANGED);
    mouse_mode_ = MOUSE_NOTHING;
  }
  SetFocusCell(cell);
  // Follows SetFocusCell, so the scrolling hooks already see the new focus.
  EnsureVisible(cell.row, cell.col);
  Refresh();
}

// Lets through the navigation keys alone, plus Ctrl+A; other keys return without effect, as do
// keys pressed without a focus cell. Tab counts only if the grid handles it.
void CGridCore::OnKeyDown(int key, bool ctrl, bool shift) {
  if (!IsValid(focus_)) return;
  if (ctrl && key == 'A') {
    SelectAllCells();
    return;
  }
  switch (key) {
    case GK_DOWN:
    case GK_F17:
    case GK_UP:
    case GK_F16:
    case GK_RIGHT:
    case GK_LEFT:
    case GK_NEXT:
    case GK_PRIOR:
    case GK_HOME:
    case GK_F23:
    case GK_END:
    case GK_F24: break;
    case GK_TAB:
      if (!handle_tab_) return;
      break;
    default: return;
  }
  const CCellID next = NavigateTarget(key, ctrl, shift);
  if (next != focus_ && IsValid(next)) MoveFocusTo(next, key, shift);
}

// Typing on the focus cell opens its editor with that character as the first one. False means the
// grid didn't take the character: Esc, a Tab used for navigation, Ctrl held, or a mouse action in
// progress. True doesn't promise that the editor opened, as OnEditCell can still refuse.
bool CGridCore::OnChar(int c, bool ctrl) {
  if (ctrl || mouse_mode_ != MOUSE_NOTHING || c == GK_ESCAPE) return false;
  if (c == GK_TAB && handle_tab_) return false;
  if (!IsValid(focus_)) return false;
  OnEditCell(focus_.row, focus_.col, -1, -1, c);
  return true;
}

// ---------------------------------------------------------------------------
// Editing: a plain grid opens the cell's own editor; the bound grid brings
// the column's picture and field.

void CGridCore::OnEditCell(int row, int col, int pointX, int pointY, int ch) {
  if (!IsCellEditable(row, col) || IsCellFixed(row, col)) return;
  CGridCellBase* cell = GetCell(row, col);
  GridRect rect;
  if (cell == nullptr || !GetCellRect(row, col, &rect)) return;
  EnsureVisible(row, col);
  // EnsureVisible may have scrolled, so the rectangle is read again before the editor is placed.
  GetCellRect(row, col, &rect);
  SendMessageToParent(row, col, GVN_BEGINLABELEDIT);
  // One pixel is added back at the right and bottom, so the editor covers the grid line's place
  // too. Without a picture or a field, the cell's format alone decides the kind of editor.
  cell->Edit(row, col, GridRect{rect.left, rect.top, rect.right + 1, rect.bottom + 1}, pointX, pointY,
             kEditorCtrlId, static_cast<unsigned>(ch), nullptr, 0, nullptr);
}

void CGridCore::OnEndEditCell(int row, int col, const std::string& text, int* lastKey) {
  if (CGridCellBase* cell = GetCell(row, col)) {
    // Comes first, so the cell no longer counts as being edited when it is redrawn. The text is
    // stored if a last key is given, it isn't Esc, the text differs and ValidateEdit accepts it;
    // in that order, so validation isn't run on a cancelled or unchanged edit.
    cell->OnEndEdit();
    if (lastKey != nullptr && *lastKey != GK_ESCAPE && text != cell->GetText() &&
        ValidateEdit(row, col, text, *lastKey))
      SetItemText(row, col, text);
  }
  RedrawCell(row, col);
}

// Reaches the editor through the focus cell alone; with no editor open there, the call does
// nothing.
void CGridCore::EndEditing() {
  const CCellID cell = focus_;
  if (CGridCellBase* c = GetCell(cell.row, cell.col)) c->EndEdit();
}

void CGridCore::OnFixedRowClick(const CCellID& cell) {
  if (!IsValid(cell) || !fixed_col_selection_) return;
  // The corner selects the whole grid, another heading its column. The mode stays set after the
  // call, so later OnSelecting calls go on with the same kind of selection, and OnChar turns
  // typing away until it is reset.
  if (cell.col < fixed_cols_) {
    mouse_mode_ = MOUSE_SELECT_ALL;
    OnSelecting(cell);
  } else {
    mouse_mode_ = MOUSE_SELECT_COL;
    OnSelecting(cell);
  }
}

// The counterpart for row headings: the corner selects the whole grid, other fixed cells their
// row.
void CGridCore::OnFixedColumnClick(const CCellID& cell) {
  if (!IsValid(cell) || !fixed_row_selection_) return;
  if (cell.row < fixed_rows_) {
    mouse_mode_ = MOUSE_SELECT_ALL;
    OnSelecting(cell);
  } else {
    mouse_mode_ = MOUSE_SELECT_ROW;
    OnSelecting(cell);
  }
}

bool CGridCore::RedrawRow(int row) {
  if (row < 0 || row >= rows_) return false;
  bool all = true;
  // RedrawCell stands before the && so that it still runs for the remaining cells after one has
  // failed.
  for (int c = 0; c < cols_; ++c) all = RedrawCell(row, c) && all;
  return all;
}

// ---------------------------------------------------------------------------
// Painting

void CGridCore::EraseBkgnd(CellDC* dc, const GridRect& clip) {
  // Paints the ground zone by zone in the default cells' colours, so OnDraw can ask the cells not
  // to erase. What lies beyond the last row and column gets the grid's own background.
  if (dc == nullptr || clip.IsEmpty()) return;
  GridRect v;
  GetVisibleNonFixedCellRange(&v);
  const int w = GetFixedColumnWidth();
  const int h = GetFixedRowHeight();
  const COLORREF fixed_rc = GetDefaultCell(true, true)->GetBackClr();
  const COLORREF fixed_c = GetDefaultCell(false, true)->GetBackClr();
  const COLORREF fixed_r = GetDefaultCell(true, false)->GetBackClr();
  const COLORREF ordinary = GetDefaultCell(false, false)->GetBackClr();
  if (clip.left < w && clip.top < h) dc->FillRect(GridRect{clip.left, clip.top, w, h}, fixed_rc);
  if (clip.left < w && clip.top < v.bottom) dc->FillRect(GridRect{clip.left, clip.top, w, v.bottom}, fixed_c);
  if (clip.top < h && clip.right > w && clip.left < v.right)
    dc->FillRect(GridRect{w - 1, clip.top, v.right, h}, fixed_r);
  // Limits the fill to the part of the ordinary cells that is inside the clip and clear of the
  // fixed rows and columns.
  GridRect cells{std::max({v.left, clip.left, w}), std::max({v.top, clip.top, h}), std::min(v.right, clip.right),
                 std::min(v.bottom, clip.bottom)};
  if (!cells.IsEmpty()) dc->FillRect(cells, ordinary);
  if (v.right < clip.right) dc->FillRect(GridRect{v.right, clip.top, clip.right, clip.bottom}, grid_bk_);
  // Goes no further than v.right, as the strip to the right has already been filled down to the
  // clip's bottom.
  if (v.bottom < clip.bottom && clip.left < v.right)
    dc->FillRect(GridRect{clip.left, v.bottom, v.right, clip.bottom}, grid_bk_);
}

// Draws cells that touch the clip, from the top-left cell on. The order matters: the ground comes
// first because cells may skip erasing, and the grid lines come last because a selected cell's
// fill covers the pixels they run on.
void CGridCore::OnDraw(CellDC* dc, const GridRect& clip) {
  if (!allow_draw_ || dc == nullptr || clip.IsEmpty()) return;
  EraseBkgnd(dc, clip);
  const int fixed_h = GetFixedRowHeight();
  const int fixed_w = GetFixedColumnWidth();
  const CCellID top_left = GetTopleftNonFixedCell();
  GridRect visible_rect;
  const CCellRange visible = GetVisibleNonFixedCellRange(&visible_rect);

  auto draw = [&](int row, int col, const GridRect& rect, bool erase) {
    if (CGridCellBase* cell = GetCell(row, col)) {
      // The coordinates are set again before each draw, so a cell can rely on them even if it was
      // moved or one object serves several places.
      cell->SetCoords(row, col);
      cell->Draw(dc, row, col, rect, erase);
    }
  };

  // Top-left fixed cells.
  int y = 0;
  for (int r = 0; r < fixed_rows_; ++r) {
    const int h = GetRowHeight(r);
    int x = 0;
    for (int c = 0; c < fixed_cols_; ++c) {
      const int w = GetColumnWidth(c);
      // The rectangle leaves the last pixel to the grid line, as in GetCellRect. Hidden rows and
      // columns are skipped.
      if (h > 0 && w > 0) draw(r, c, GridRect{x, y, x + w - 1, y + h - 1}, false);
      x += w;
    }
    y += h;
  }
  // Fixed columns of the visible rows.
  y = fixed_h;
  for (int r = top_left.row; r <= visible.maxRow && r < rows_; ++r) {
    const int h = GetRowHeight(r);
    if (y > clip.bottom) break;
    const int bottom = y + h - 1;
    // A row above the clip isn't drawn, but y still advances by its height so that the rows after
    // it land in the right place.
    if (h > 0 && bottom >= clip.top) {
      int x = 0;
      for (int c = 0; c < fixed_cols_; ++c) {
        const int w = GetColumnWidth(c);
        if (w > 0) draw(r, c, GridRect{x, y, x + w - 1, bottom}, false);
        x += w;
      }
    }
    y += h;
  }
  // Fixed rows over the visible columns; a two-row header draws row 0 as titles.
  y = 0;
  for (int r = 0; r < fixed_rows_; ++r) {
    const int h = GetRowHeight(r);
    if (h > 0 && !(r == 0 && fixed_rows_ >= 2)) {
      int x = fixed_w;
      for (int c = top_left.col; c <= visible.maxCol && c < cols_; ++c) {
        const int w = GetColumnWidth(c);
        if (x > clip.right) break;
        if (w > 0 && x + w - 1 >= clip.left) draw(r, c, GridRect{x, y, x + w - 1, y + h - 1}, false);
        x += w;
      }
    }
    y += h;
  }
  // With two fixed rows, neighbouring columns with the same text in row 0 share one title. The
  // texts "A", "A", "B" over widths 50, 50 and 40 give one title 100 wide and one 40 wide. The
  // run's first cell draws for the whole run.
  if (fixed_rows_ == 2 && GetRowHeight(0) > 0) {
    const int h = GetRowHeight(0);
    int x = fixed_w;
    int run_first = top_left.col;
    int run_left = x;
    int run_width = 0;
    std::string run_text = GetItemText(0, top_left.col);
    for (int c = top_left.col; c <= visible.maxCol && c < cols_; ++c) {
      const int w = GetColumnWidth(c);
      if (w > 0) {
        run_width += w;
        const std::string next = c + 1 <= visible.maxCol ? GetItemText(0, c + 1) : std::string();
        CGridCellBase* first = GetCell(0, run_first);
        if (run_text == next) {
          // The run's title area so far, empty: its text comes when the run ends.
          if (first != nullptr) {
            const std::string saved = first->GetText();
            first->SetText("");
            first->Draw(dc, 0, run_first, GridRect{run_left, -1, run_left + run_width - 1, h - 1}, false);
            first->SetText(saved.c_str());
          }
        } else {
          if (first != nullptr) {
            const unsigned state = first->GetState();
            // A title over a single column joins the heading below it by losing its bottom line;
            // one over several columns keeps the line.
            if (c == run_first)
              first->SetState(state | GVIS_JOINBELOW);
            else
              first->SetState(state & ~GVIS_JOINBELOW);
            first->Draw(dc, 0, run_first, GridRect{run_left, 0, run_left + run_width - 1, h - 1}, true);
          }
          // The next run starts one column on, at the x where this one ended, with the text
          // already looked up.
          run_first = c + 1;
          run_left = x + w;
          run_width = 0;
          run_text = next;
        }
      } else if (run_width == 0) {
        run_first = c + 1;
        run_left = x;
        run_text = c + 1 < cols_ ? GetItemText(0, c + 1) : std::string();
      }
      x += w;
    }
  }
  // The cells.
  y = fixed_h;
  for (int r = top_left.row; r <= visible.maxRow && r < rows_; ++r) {
    const int h = GetRowHeight(r);
    if (y > clip.bottom) break;
    const int bottom = y + h - 1;
    if (h > 0 && bottom >= clip.top) {
      int x = fixed_w;
      for (int c = top_left.col; c <= visible.maxCol && c < cols_; ++c) {
        const int w = GetColumnWidth(c);
        if (x > clip.right) break;
        // Erase is false, as the ground is already there; a cell with its own background or a
        // selection fills it itself.
        if (w > 0 && x + w - 1 >= clip.left) draw(r, c, GridRect{x, y, x + w - 1, bottom}, false);
        x += w;
      }
    }
    y += h;
  }
  // Grid lines.
  if (grid_lines_ == 2 || grid_lines_ == 3) {
    // Values 2 and 3 draw the vertical lines, 1 and 3 the horizontal ones. A line runs on the last
    // pixel of its column, the one left free by the cell rectangles. Hidden columns get none, or
    // their line would fall on the previous one.
    int x = fixed_w;
    for (int c = top_left.col; c <= visible.maxCol && c < cols_; ++c) {
      const int w = GetColumnWidth(c);
      x += w;
      if (w > 0) dc->Line(x - 1, fixed_h, x - 1, visible_rect.bottom - 1, grid_line_);
    }
  }
  if (grid_lines_ == 1 || grid_lines_ == 3) {
    // The lines start right of the fixed columns and stop at the last visible cell, since fixed
    // cells draw their own lines in Draw.
    y = fixed_h;
    for (int r = top_left.row; r <= visible.maxRow && r < rows_; ++r) {
      const int h = GetRowHeight(r);
      y += h;
      if (h > 0) dc->Line(fixed_w, y - 1, visible_rect.right - 1, y - 1, grid_line_);
    }
  }
}
