// The bound grid's window side: what it asks of its data form, the focus,
// and the mouse of a form grid (a click chooses a line, a double click
// edits, a click under the new line stores it, the row menu).
#include "forms/dataform_qt.h"
#include "forms/screendef.h"
#include "grid/gridctrl_qt.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

#include "base/messages.h"
#include "data/filter.h"
#include "forms/dataform_qt.h"
#include "grid/imagelist_qt.h"
#include "shell/calcresult_qt.h"
#include "shell/programfonts_qt.h"
#include "shell/resources_qt.h"

namespace {

constexpr int kRowMenu = 28429;
constexpr int kStringComboNotFound = 28480;
constexpr int kCmdAddRow = 53568;
constexpr int kCmdEditRow = 53569;
constexpr int kCmdDeleteRow = 53570;
// Held in the form's activeGrid while the header is saved on the way into a grid. It is not
// negative, so FormHasActiveGrid answers true meanwhile, and EnterFromHeader takes it as leave to
// go on unless the save has changed it.
constexpr int kEnteringGrid = 88888;

}  // namespace

// Null when no lookup is attached or when the lookup's form is of another class. The methods below
// then fall back to the answers of a grid without a form: checks on, rights granted, nothing to
// notify.
CDataForm* CGridCtrl::Form() const {
  return lookup_ != nullptr ? dynamic_cast<CDataForm*>(lookup_->form) : nullptr;
}

void CGridCtrl::MeasureCharSize(int* width, int* height) {
  // The program's data font once the font settings have made it.
  const QFont* data = ProgramDataFontIfSet();
  QFont f = data != nullptr ? *data : font();
  // A form grid draws at most 14 pixels high, a list in the full size. A
  // font given in points is measured in pixels: the cells take its height.
  const int pixels = QFontInfo(f).pixelSize();
  // A form grid with a 16-pixel font gets 14, one with 12 keeps 12, and a list with 16 keeps 16.
  // The floor of 1 is there because Qt refuses a pixel size of zero or less.
  f.setPixelSize(form_grid_ && pixels >= 15 ? 14 : std::max(1, pixels));
  setFont(f);
  // The cells draw with the default cells' font, not the widget's.
  SetGridFont(LogFontFromQFont(f));
  const QFontMetrics m(f);
  // The literal has 27 letters, A occurring twice, so left(26) drops the Z and the divisor below
  // matches the letters measured. A string 208 pixels wide gives a character width of 8.
  const QRect extent = m.boundingRect(QStringLiteral("ABCDEFGHIJKLMNOPQRSATUVWXYZ").left(26));
  *width = std::max(1, m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSATUVWXYZ").left(26)) / 26);
  *height = std::max(1, extent.height());
}

void CGridCtrl::AttachRowMarks() {
  // The marks are built once and kept for later attaches. The grid holds on to them in row_marks_,
  // because SetImageList is handed only a raw pointer.
  if (row_marks_ == nullptr) {
    row_marks_ = std::make_unique<CImageList>(16, 16);
    AddRowMarks(row_marks_.get());
  }
  SetImageList(row_marks_.get());
}

bool CGridCtrl::FormHasNoRecord() const {
  CDataForm* form = Form();
  return form != nullptr && form->IsNoRecord();
}

void CGridCtrl::TakeFocus() { setFocus(Qt::OtherFocusReason); }

void CGridCtrl::SetInTabOrder(bool on) { setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); }

void CGridCtrl::ShowComboNotFound() {
  int saved = entry_flag_;
  // The box takes the focus, so the grid counts as being away only for a moment until the saved
  // flag is put back. Without a presenter no box appears and the flag still returns to its old
  // value.
  entry_flag_ = kEntryAway;
  MessageBoxRequest request;
  request.icon = kIconInformation;
  request.buttons = {kButtonOk};
  request.defaultButton = 0;
  request.text = LoadResourceString(kStringComboNotFound);
  request.rich = BuildRichText(request.text);
  if (MessagePresenter* presenter = GetMessagePresenter()) presenter->showBox(request);
  entry_flag_ = saved;
}

void CGridCtrl::ClientToScreen(int* x, int* y) const {
  const QPoint p = mapToGlobal(QPoint(*x, *y));
  *x = p.x();
  *y = p.y();
}

std::string CGridCtrl::FormLowKey() const { return {}; }

int CGridCtrl::FormChecksEnabled() const {
  CDataForm* form = Form();
  return form != nullptr ? form->checksEnabled : 1;
}
void CGridCtrl::SetFormChecksEnabled(int on) {
  if (CDataForm* form = Form()) form->checksEnabled = on;
}
// With a form the last key lives in the form, so the grid and the form read the same value; the
// base class's own field serves only a grid without one. The setter makes the same choice, and the
// two must stay paired.
int CGridCtrl::FormLastKey() const {
  CDataForm* form = Form();
  return form != nullptr ? form->lastKey : CBoundGrid::FormLastKey();
}
void CGridCtrl::SetFormLastKey(int key) {
  if (CDataForm* form = Form())
    form->lastKey = key;
  else
    CBoundGrid::SetFormLastKey(key);
}
int CGridCtrl::FormCommandOrigin() const {
  CDataForm* form = Form();
  return form != nullptr ? form->commandOrigin : 0;
}
void CGridCtrl::ClearFormClickFlags() {
  if (CDataForm* form = Form()) {
    form->clickFlag = 0;
    form->commandOrigin = 0;
  }
}
int CGridCtrl::CheckFormRight(int op) {
  CDataForm* form = Form();
  if (form == nullptr) return 1;
  int saved = entry_flag_;
  // A refusing form tells the user, which can move the focus, so the grid is marked as away during
  // the check. An op other than 0 or 1 is checked as a delete.
  entry_flag_ = kEntryAway;
  int r = op == 0 ? form->CheckAddRight() : op == 1 ? form->CheckEditRight() : form->CheckDeleteRight();
  entry_flag_ = saved;
  return r;
}
void CGridCtrl::FormRowChanged(int op) {
  if (CDataForm* form = Form()) form->GridRowChanged(op);
}
void CGridCtrl::SetFormMode(int mode) {
  if (CDataForm* form = Form()) {
    form->mode = mode;
    form->UpdateToolbar();
  } else {
    CBoundGrid::SetFormMode(mode);
  }
}
int CGridCtrl::FormCallbackChangedTable() const {
  CDataForm* form = Form();
  return form != nullptr ? form->callbackChangedTable : 0;
}
void CGridCtrl::SetFormCallbackChangedTable(int on) {
  if (CDataForm* form = Form()) form->callbackChangedTable = on;
}
void CGridCtrl::SetFormActiveGrid() {
  // A form whose gridMode is 1 keeps its activeGrid as it is; in other modes this grid's index is
  // what IsFormActiveGrid later compares.
  if (CDataForm* form = Form(); form != nullptr && form->gridMode != 1) form->activeGrid = grid_index_;
}
void CGridCtrl::FormBackToBrowse() {
  if (CDataForm* form = Form()) {
    // Cleared before BackToBrowse, so whatever that call asks of this grid already finds no active
    // grid in the form.
    form->activeGrid = -1;
    form->BackToBrowse(true);
  }
}
bool CGridCtrl::FormHasActiveGrid() const {
  CDataForm* form = Form();
  return form == nullptr || form->activeGrid != -1;
}
bool CGridCtrl::IsFormActiveGrid() const {
  CDataForm* form = Form();
  return form == nullptr || form->activeGrid == grid_index_;
}
int CGridCtrl::EnterFromHeader() {
  CDataForm* form = Form();
  if (form == nullptr) return 1;
  // An activeGrid of -2 refuses entry outright, before any save is tried.
  if (form->activeGrid == -2) return 0;
  // The header needs saving only when a form with gridMode 0 is in add (1) or edit (2) and no grid
  // is active yet. In other cases the grid is entered directly.
  if (form->gridMode != 0 || form->activeGrid != -1 || (form->mode != 1 && form->mode != 2)) return 1;
  form->activeGrid = kEnteringGrid;
  form->gridToResume = grid_index_;
  // A save already running is not started again. The answer is then read back from activeGrid: a
  // grid index or the untouched 88888 gives 1, while -1 or -2 gives 0 and the user stays in the
  // header.
  if (!form->IsSaving()) form->RecordSaveResume();
  return form->activeGrid >= 0 ? 1 : 0;
}
void CGridCtrl::FormRememberRecord() {
  if (CDataForm* form = Form()) form->RememberRecord();
}
void CGridCtrl::FormEscaped() {
  if (CDataForm* form = Form()) form->GridEscaped();
}
bool CGridCtrl::FormHasLinesOpen() const {
  // True when the form is adding or editing a document and this grid has no row in edit, so its
  // lines are open but none is half entered.
  const CDataForm* form = Form();
  return form_grid_ && GetEditState() == 0 && form != nullptr && form->gridMode != 1 &&
         (form->mode == 1 || form->mode == 2);
}
void CGridCtrl::SaveFormFromLines() {
  if (CDataForm* form = Form()) form->PostCommand(kCmdSave);
}
bool CGridCtrl::FormConfirmLinesEnd() {
  CDataForm* form = Form();
  return form == nullptr || form->ConfirmLinesEnd();
}
bool CGridCtrl::FormRecordDropped() const {
  const CDataForm* form = Form();
  return form != nullptr && form->RecordDropped();
}
void CGridCtrl::FormRestoreFields() {
  if (CDataForm* form = Form()) {
    form->SetFieldsEditable(1);
    form->EnableAllTabPages();
  }
}
void CGridCtrl::SendFormCommand(int command) {
  CDataForm* form = Form();
  if (form == nullptr) return;
  // These calls run directly, not through PostCommand, because BoundRightClick looks at the form's
  // mode as soon as they return. Other commands are ignored.
  switch (command) {
    case kCmdEdit: form->RecordEdit(); break;
    case kCmdSaveResume: form->RecordSaveResume(); break;
    default: break;
  }
}
void CGridCtrl::ContextMenuAtFocus() {
  GridRect rect;
  // The cell's top-left corner serves as the click point, in the grid's own coordinates. A focus
  // cell without a rectangle brings up no menu.
  if (!GetCellRect(GetFocusCell(), &rect)) return;
  BoundRightClick(QPoint(rect.left, rect.top));
}
void CGridCtrl::PostFormCommand(int command) {
  if (CDataForm* form = Form()) form->PostCommand(command);
}
void CGridCtrl::SendParentCommand(int command) { emit ParentCommand(command); }

void CGridCtrl::PostKey(int key) {
  QPointer<CGridCtrl> self(this);
  // The zero timer fires once control is back in the event loop, so the key meets the state the
  // current handler leaves behind. If the grid is destroyed before then, the key is dropped.
  QTimer::singleShot(0, this, [self, key] {
    if (self) self->OnKeyDown(key, false, false);
  });
}

void CGridCtrl::ClearPendingEditText() { PendingEditText().clear(); }

void CGridCtrl::SetPromptText(const std::string& text) {
  if (MessagePresenter* presenter = GetMessagePresenter()) presenter->setStatusText(text);
}

void CGridCtrl::RecordGridInDesc(FieldDesc* desc) { desc->grid = this; }

void CGridCtrl::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (bound_) OnFocusGained();
}

void CGridCtrl::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // The focus going to the grid's own editor is no leaving.
  if (bound_ && !FrameChangingState(this) &&
      (QApplication::focusWidget() == nullptr || !isAncestorOf(QApplication::focusWidget())))
    OnFocusLost();
}

// ---------------------------------------------------------------------------
// Mouse.

bool CGridCtrl::BoundPress(const QPoint& p) {
  if (!bound_) return false;
  const CCellID cell = GetCellFromPt(p.x(), p.y());
  const int fixed = GetFixedRowCount();
  CDataForm* form = Form();
  if (form_grid_ && form != nullptr && form->mode == 0 && form->gridMode != 1) {
    // A browsing document only chooses its line.
    remembered_record_ = true;
    // The record is remembered and the flag cleared before setFocus, since that call can run
    // OnFocusGained before it returns.
    form->RememberRecord();
    entry_flag_ = 0;
    setFocus(Qt::MouseFocusReason);
    if (IsValid(cell) && cell.row >= fixed) {
      SetFocusCell(cell.row, 0);
      SetSelectedRange(cell.row, 0, cell.row, GetColumnCount() - 1);
      update();
    }
    return true;
  }
  left_click_down_point_ = p;
  left_click_down_cell_ = cell;
  if (!IsValid(cell)) return true;
  if (cell.row < fixed && form_grid_ && edit_state_ != 0) {
    // A header while a row is edited only takes the focus; an open editor keeps it.
    QWidget* focus = QApplication::focusWidget();
    if (focus != this && (focus == nullptr || !isAncestorOf(focus))) setFocus(Qt::MouseFocusReason);
    return true;
  }
  if (cell.row < fixed) {
    // Header: a list switches to a key column's order through its dialog.
    if (!form_grid_ && lookup_ != nullptr && lookup_->keys != nullptr && lookup_->keys->count > 1) {
      const KeySet& ks = *lookup_->keys;
      // Key numbers start at 1 and the list at 0, so key 2 is keys[1]. The break sends the command
      // once even when several keys share the column; the active key's column sends nothing unless
      // another key uses it too.
      for (int k = 1; k <= ks.count; ++k)
        if (k != ks.ActiveKey() && ks.keys[static_cast<size_t>(k - 1)].column == cell.col) {
          emit ParentCommand(53523);
          break;
        }
    }
    return false;
  }
  setFocus(Qt::MouseFocusReason);
  // A click on the empty row under a document's lines starts a new one.
  if (form_grid_ && edit_state_ == 0 && RowRecord(cell.row) <= 0 && StartsRow(GK_RETURN, false, false, 0)) {
    SetFocusCell(cell.row, cell.col);
    OnKeyDown(GK_F13, false, false);
    return true;
  }
  // A list, or a form grid in state 0 or 3, only selects the pressed row. What goes on below is a
  // form grid with a line being added (state 1) or edited (state 2).
  if (!form_grid_ || edit_state_ == 0 || edit_state_ == 3) {
    SetFocusCell(cell.row, cell.col);
    SetSelectedRange(cell.row, 0, cell.row, GetColumnCount() - 1);
    update();
    return true;
  }
  stopped_at_column_ = false;
  const CCellRange sel = GetSelectedCellRange();
  const bool inRow = cell.row >= sel.minRow && cell.row <= sel.maxRow;
  const CCellID focus = GetFocusCell();
  if (inRow) {
    if (edit_state_ == 2 && RowRecord(cell.row) <= 0) return true;
    // Going back to an earlier column sets skip_next_check_; only a move to the right has the
    // columns on the way checked.
    if (cell.col < focus.col) skip_next_check_ = true;
    int col = cell.col;
    // CheckRowColumns names the column where the user must go on, or the column count when none
    // holds him. From column 2 to a click on 6, a stop at 4 opens 4; with 8 columns and no stop,
    // min(8, 6) opens 6.
    if (cell.col > focus.col) col = std::min(CheckRowColumns(focus.col, cell.col, cell.row), cell.col);
    if (col >= GetColumnCount() || col < 1) col = cell.col;
    EndEditing();
    SetFocusCell(cell.row, col);
    OnEditCell(cell.row, col, p.x(), p.y(), 1);
    return true;
  }
  if (edit_state_ == 1) {
    // Without clickToSave a press outside the new line is swallowed and the line stays open. The
    // same happens on a row that has a record, or after a failed check.
    if (lookup_ == nullptr || !lookup_->clickToSave) return true;
    if (RowRecord(cell.row) > 0 || !last_check_passed_) return true;
    // A click on an empty row stores the new one and opens the next.
    EndEditing();
    stored_by_click_ = true;
    int stop = CheckRowColumns(focus.col, focus.col, focus.row);
    // A result below the column count means a column still holds the user: its cell is opened
    // again and nothing is stored. The focus cell was read before EndEditing, so it still names
    // the line being added.
    if (stop < GetColumnCount()) {
      last_check_passed_ = false;
      OnEditCell(focus.row, stop, -1, -1, GK_TAB);
      return true;
    }
    StoreRow(GK_F19);
    // A record number in the focus row shows that the line was stored, and only then is the next
    // one opened. A line still without a number is left as it is.
    if (edit_state_ == 1 && IsValid(GetFocusCell()) && RowRecord(GetFocusCell().row) > 0) AddRow();
    return true;
  }
  // Editing: the row being edited is stored first, then the clicked one is edited.
  EndEditing();
  // A failed store keeps the user on the edited row, and the pressed row is not selected. A row
  // without a record has nothing to store and is passed over.
  if (RowRecord(focus.row) > 0 && !StoreRow(GK_F19)) return true;
  if (lookup_ != nullptr && lookup_->edit != nullptr && IsNoAction(lookup_->edit)) return true;
  SetFocusCell(cell.row, cell.col);
  SetSelectedRange(cell.row, 0, cell.row, GetColumnCount() - 1);
  if (RowRecord(cell.row) > 0) {
    // The old row is finished, so the state goes back to browsing before EditRow begins on the new
    // one.
    edit_state_ = 0;
    EditRow(GK_F20);
  } else {
    // An empty row has no record to load, so the table's record buffer is blanked; otherwise it
    // would still hold the previous row's values.
    if (Table() != nullptr) d4blank(Table());
    edit_state_ = 0;
  }
  return true;
}

bool CGridCtrl::BoundDoubleClick(const QPoint& p) {
  if (!bound_) return false;
  const CCellID cell = GetCellFromPt(p.x(), p.y());
  CDataForm* form = Form();
  if (!IsValid(cell) || cell.row < GetFixedRowCount()) return false;
  if (!form_grid_) {
    if (RowRecord(cell.row) > 0) {
      // A double click counts as Enter on the row. The table is moved to the record first, so the
      // callback finds it current. The callback must not destroy the grid, because entry_flag_ is
      // written after it returns.
      if (select_list_ && row_callback_ != nullptr) {
        int saved = entry_flag_;
        entry_flag_ = kEntryAway;
        if (Table() != nullptr) GoDbf(Table(), RowRecord(cell.row));
        row_callback_(this, lookup_, cell.row, GK_RETURN, RowRecord(cell.row), row_callback_arg_);
        entry_flag_ = saved;
      } else {
        emit ParentCommand(1);
      }
    }
    return true;
  }
  if (form == nullptr) return true;
  if (form->activeGrid < 0 && form->gridMode != 1) {
    // When the form does not allow editing, a row with a record only posts kCmdEditKey, and the
    // grid is not entered.
    if (RowRecord(cell.row) > 0 && !form->editAllowed) {
      form->PostCommand(kCmdEditKey);
      return true;
    }
    form->RecordEdit();
    // RecordEdit can fail or be refused, so the mode is what tells: only 2 means the document is
    // in edit and the grid may become the active one.
    if (form->mode == 2) {
      form->activeGrid = grid_index_;
      entry_flag_ = 0;
      SetFocusCell(cell.row, cell.col);
      SetSelectedRange(cell.row, 0, cell.row, GetColumnCount() - 1);
      if (RowRecord(cell.row) > 0)
        EditRow(GK_F20);
      else
        PostKey(GK_F13);
    }
    return true;
  }
  // A line being added (state 1) is left alone by a double click. State 0 passes only when the
  // document is open or the form's gridMode is 1.
  if (edit_state_ == 2 || (edit_state_ == 0 && (form->mode != 0 || form->gridMode == 1))) {
    if (lookup_->edit != nullptr && IsNoAction(lookup_->edit)) return true;
    SetFocusCell(cell.row, cell.col);
    SetSelectedRange(cell.row, 0, cell.row, GetColumnCount() - 1);
    if (RowRecord(cell.row) > 0) {
      // A double click inside the cell already open leaves its editor and text untouched. On
      // another cell, the row edit in progress is abandoned before the row is opened again.
      if (!IsEditorOpen(cell.row, cell.col)) {
        if (edit_state_ == 2) AbandonRowEdit();
        EditRow(GK_F20);
      }
    } else {
      AddRow();
    }
  }
  return true;
}

bool CGridCtrl::BoundRightClick(const QPoint& p) {
  if (!form_grid_) return false;
  if (entry_flag_ == 1) BoundPress(p);
  right_click_ = true;
  if (entry_flag_ == 0 || entry_flag_ == kEntryAway) {
    const CCellID focus = GetFocusCell();
    if ((edit_state_ == 1 || edit_state_ == 2) && IsValid(focus) && IsEditorOpen(focus.row, focus.col)) {
      if (QWidget* editor = EditorWindow()) {
        // The open editor is closed as if the user had pressed Esc. sendEvent delivers the key
        // before it returns, so the edit has been dealt with when BoundPress looks at the state,
        // and the event can live on the stack.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(editor, &esc);
      }
    }
    BoundPress(p);
    update();
  }
  CDataForm* form = Form();
  if (form != nullptr && form->mode == 0 && form->gridMode != 1) {
    // A browsing document: into Edit, the header saved, back to this grid;
    // the menu then comes with the right click sent again.
    QPointer<CGridCtrl> self(this);
    SendFormCommand(kCmdEdit);
    // The form's commands can destroy this grid, so no member may be touched until the pointer has
    // been tested; the same holds after the save below.
    if (!self) return true;
    remembered_record_ = false;
    if (form->mode == 2) {
      form->gridToResume = grid_index_;
      SendFormCommand(kCmdSaveResume);
      if (!self) return true;
      // The mode is tested again because the save may have left edit. In that case no menu comes
      // and the click ends here.
      if (form->mode == 2) {
        const long n = RowRecord(FirstSelectedRow());
        DATA4* d = Table();
        if (HasSetDataBuf())
          CallSetDataBuf(n - 1);
        else if (d != nullptr && n >= 1 && n <= d4recCount(d))
          GoDbf(d, n);
        right_click_ = false;
        // The repeat goes one level deep: the form's mode is now 2, so the browsing branch is not
        // taken again and the menu follows.
        return BoundRightClick(p);
      }
    }
    right_click_ = false;
    return true;
  }
  ShowRowMenu(p);
  right_click_ = false;
  return true;
}

bool CGridCtrl::BoundSizingAllowed() const {
  // Sizing is refused while a row is in edit and in a document that is only being browsed.
  return edit_state_ == 0 && (FormGridMode() == 1 || FormMode() != 0);
}

void CGridCtrl::ShowRowMenu(const QPoint& p) {
  const MenuResource* resource = UiResources().FindMenu(kRowMenu);
  if (resource == nullptr || resource->items.empty()) return;
  QMenu menu(this);
  FillMenu(&menu, resource->items.front().items);
  CDataForm* form = Form();
  // A command is greyed when its callback is the no-action one or when the form's right for it is
  // 0. A null callback leaves it enabled, and without a form no rights are looked at.
  auto grey = [&](int command, ScreenCallback slot, int right) {
    QAction* action = FindMenuCommand(&menu, command);
    if (action == nullptr) return;
    bool none = slot != nullptr && IsNoAction(slot);
    bool noRight = form != nullptr && form->rights[static_cast<size_t>(right)] == 0;
    action->setEnabled(!none && !noRight);
  };
  grey(kCmdAddRow, lookup_->add, kRightAdd);
  grey(kCmdEditRow, lookup_->edit, kRightEdit);
  grey(kCmdDeleteRow, lookup_->remove, kRightDelete);
  const CCellID cell = GetCellFromPt(p.x(), p.y());
  if (IsValid(cell) && cell.row >= GetFixedRowCount() && edit_state_ == 0) {
    // Column 0 holds the record number, so a click there puts the focus on column 1. While a row
    // is in edit the focus stays where it is.
    SetFocusCell(cell.row, std::max(cell.col, 1));
    SetSelectedRange(cell.row, 0, cell.row, GetColumnCount() - 1);
  }
  int saved = entry_flag_;
  entry_flag_ = kEntryAway;
  // exec runs its own event loop and takes the focus until the menu closes, which is why the grid
  // is marked as away around it. A menu closed without a choice gives null.
  QAction* chosen = menu.exec(mapToGlobal(p));
  entry_flag_ = saved;
  if (chosen == nullptr) return;
  switch (MenuCommand(chosen)) {
    // The keys are posted, not run here, so the row operation starts after the menu is gone and
    // BoundRightClick has cleared right_click_.
    case kCmdAddRow: PostKey(GK_F13); break;
    case kCmdEditRow: PostKey(GK_F14); break;
    case kCmdDeleteRow: PostKey(GK_F15); break;
    default: break;
  }
}

bool CGridCtrl::BoundWheel(int delta) {
  if (!bound_) return false;
  if (edit_state_ == 1) return true;  // no wheel while a line is added
  if (edit_state_ == 2) {
    EndEditing();
    // A refused cell or a failed store uses up the wheel turn, so the rows do not scroll away from
    // a line still in edit. Once the line is stored, the state returns to 0 and false is answered,
    // as for a grid with no row in edit.
    if (stopped_at_column_) return true;
    if (!StoreRow(GK_F19)) return true;
    edit_state_ = 0;
  }
  return false;
}
