// The bound grid's keys, its in-place checks and the row cycle: add, edit,
// delete, store and abandon a row of a form grid.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/numbertext.h"
#include "base/textutil.h"
#include "data/dates.h"
#include "data/filter.h"
#include "data/recordlock.h"
#include "engine/date4.h"
#include "forms/dateedit.h"
#include "forms/fieldedit.h"
#include "forms/screendef.h"
#include "grid/gridbound.h"

namespace {

// A write failure to act out, set through SetGridWriteFault. TakeFault clears it on the first
// write of the matching kind, so one setting fails one write and drives the failure paths without
// a real disk error.
GridWriteFault g_fault = GridWriteFault::None;

constexpr int kMsgSave = 1311;
constexpr int kMsgDelete = 1313;
constexpr int kMsgCannotLock = 601;
constexpr int kCmdRecordInfo = 53544;
constexpr int kCmdChangeCode = 53550;
constexpr int kCmdSave = 53507;
constexpr int kCmdListReorder = 53523;
constexpr int kCmdListAdd = 53525;
constexpr int kCmdListEdit = 53526;
constexpr int kCmdListSelectAll = 53540;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

bool TakeFault(GridWriteFault f) {
  if (g_fault != f) return false;
  g_fault = GridWriteFault::None;
  return true;
}

// Only blanks and the picture's literal characters: nothing was typed.
bool BlankForPicture(const std::string& text, const std::string& picture) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ') continue;
    // With the picture "99/99/99" the text "  /  /  " is blank, because each slash meets its own
    // literal. In " 1/  /  " the '1' stands on a placeholder and the answer is false. A non-blank
    // character beyond the picture's end also counts as typed.
    if (i < picture.size()) {
      char p = picture[i];
      bool placeholder = p == '9' || p == '!' || p == 'X' || p == 'A' || p == 'N' || p == '#' || p == 'Y' || p == 'L';
      if (!placeholder && p == c) continue;
    }
    return false;
  }
  return true;
}

std::string DateCellText(const std::string& ccyymmdd) {
  // "20240305" becomes "05/03/24": day, month and the last two digits of the year. A blank or
  // short text has no such parts and is returned as it is.
  if (ccyymmdd.size() < 8 || IsBlank(ccyymmdd)) return ccyymmdd;
  char out[16];
  std::snprintf(out, sizeof out, "%02d/%02d/%02d", std::atoi(ccyymmdd.substr(6, 2).c_str()),
                std::atoi(ccyymmdd.substr(4, 2).c_str()), std::atoi(ccyymmdd.substr(2, 2).c_str()));
  return out;
}

}  // namespace

void SetGridWriteFault(GridWriteFault fault) { g_fault = fault; }

void CBoundGrid::SetFormMode(int mode) {
  if (lookup_ != nullptr && lookup_->form != nullptr) lookup_->form->mode = mode;
}

bool CBoundGrid::ColumnEditable(int col) const {
  FieldDesc* desc = ColumnDesc(col);
  // A column of width zero is hidden, so no editor may open in it even where the field could be
  // edited.
  return desc != nullptr && desc->editState != 0 && GetColumnWidth(col) > 0;
}

// Without an entryCheck the column must be entered. With one, only an answer of exactly 1 means
// so. The check is a callback that runs each time this is asked.
int CBoundGrid::ColumnMustBeEntered(FieldDesc* desc) {
  if (desc->entryCheck == nullptr) return 1;
  CallbackCall call;
  call.form = lookup_->form;
  call.desc = desc;
  return desc->entryCheck(call) == 1 ? 1 : 0;
}

// Neither the callback nor lookup_ is tested here: callers check the hook with Has first.
// Depending on the grid, line is a record number or a zero-based buffer line.
int CBoundGrid::CallEvent(ScreenCallback f, long line) {
  CallbackCall call;
  call.form = lookup_->form;
  call.lookup = lookup_;
  call.line = line;
  return f(call);
}

int CBoundGrid::CallBeforeAdd() {
  // The flag tells AddRow and EditRow that the hook has been asked, so one row does not ask it
  // twice. ResetRowEdit clears it for the next row.
  before_called_ = true;
  return CallEvent(lookup_->beforeAdd, 0);
}

int CBoundGrid::CallBeforeEdit(long line) {
  before_called_ = true;
  return CallEvent(lookup_->beforeEdit, line);
}

void CBoundGrid::ResetRowEdit() {
  last_check_passed_ = true;
  stopped_at_column_ = false;
  stopped_column_ = -1;
  skip_next_check_ = false;
  stored_by_click_ = false;
  edit_start_column_ = -1;
  before_called_ = false;
  // Column 0 holds the row's record number and is skipped. Static, combo-box and check-box columns
  // keep their entered flag; the other editable ones must be entered or checked again.
  for (int c = 1; c < GetColumnCount(); ++c) {
    FieldDesc* desc = ColumnDesc(c);
    if (desc != nullptr && desc->editState != 0 && desc->kind != kFieldStatic && desc->kind != kFieldComboBox &&
        desc->kind != kFieldCheckBox)
      desc->entered = 0;
  }
}

void CBoundGrid::ClearRow(int row) { ClearRowCells(row); }

void CBoundGrid::FocusRow(int row, int col) {
  if (!IsValid(row, col)) return;
  SetFocusCell(row, col);
  // The selection spans the whole row, while the focus stays on a single cell.
  SetSelectedRange(row, 0, row, GetColumnCount() - 1);
  RedrawRow(row);
}

void CBoundGrid::ShowCellFromRecord(int row, int col) {
  GV_ITEM item;
  FormatCellFromRecord(row, col, &item);
  SetItem(item);
  RedrawCell(row, col);
}

int CBoundGrid::ValidateCellFromRecord(int row, int col, int key) {
  ShowCellFromRecord(row, col);
  FieldDesc* desc = ColumnDesc(col);
  if (desc == nullptr) return 1;
  if (desc->validate == nullptr) {
    desc->entered = 1;
    return 1;
  }
  // The flag has to be cleared first: ValidateEdit accepts a column marked as entered without
  // looking at it.
  desc->entered = 0;
  // The value is taken from the record at the field's full length, not from the cell, whose text
  // is formatted for display.
  std::string text = desc->field != nullptr ? std::string(f4str(desc->field), static_cast<size_t>(f4len(desc->field)))
                                            : GetItemText(row, col);
  return ValidateEdit(row, col, text, key) ? 1 : 0;
}

// Walks by step, 1 forward or -1 back, and gives -1 when it runs off the row. Optional columns on
// the way are validated from the record: from column 2, with 3 hidden, 4 optional and 5 required,
// column 4 is checked and 5 returned. So the search itself can run callbacks and repaint cells.
int CBoundGrid::NextEditColumn(int row, int col, int step) {
  for (int c = col + step; c >= 1 && c < GetColumnCount(); c += step) {
    if (!ColumnEditable(c)) continue;
    FieldDesc* desc = ColumnDesc(c);
    if (ColumnMustBeEntered(desc)) return c;
    ValidateCellFromRecord(row, c, 0);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// In-place editing.

void CBoundGrid::OnEditCell(int row, int col, int pointX, int pointY, int ch) {
  if (!bound_) {
    CGridCore::OnEditCell(row, col, pointX, pointY, ch);
    return;
  }
  if (edit_state_ == 0 || !IsValid(row, col) || !IsCellEditable(row, col) || IsCellFixed(row, col)) return;
  // Scrolling may still fail to show the cell, hence the second test before its rectangle is asked
  // for.
  EnsureVisible(row, col);
  if (!IsCellVisible(row, col)) return;
  GridRect rect;
  if (!GetCellRect(row, col, &rect)) return;
  // The parent can forbid the edit with a negative answer; nothing of the cell's state has changed
  // by then.
  if (SendMessageToParent(row, col, GVN_BEGINLABELEDIT) < 0) return;
  FieldDesc* desc = ColumnDesc(col);
  if (desc != nullptr) SetPromptText(desc->prompt);
  // A user back on the column the row walk stopped at may enter it now.
  if (!in_row_check_ && col == stopped_column_) {
    stopped_at_column_ = false;
    stopped_column_ = -1;
  }
  SetFocusCell(row, col);
  CGridCellBase* cell = GetCell(row, col);
  if (cell == nullptr) return;
  cell->Edit(row, col, GridRect{rect.left, rect.top + 1, rect.right + 1, rect.bottom}, pointX, pointY, kEditorCtrlId,
             static_cast<unsigned>(ch), desc != nullptr ? desc->picture.c_str() : nullptr,
             desc != nullptr ? desc->displayLength : 0, desc);
  // Opening a cell takes back its earlier acceptance, so the value is checked again when the
  // editor ends.
  if (desc != nullptr) desc->entered = 0;
}

// True lets the user leave the cell, false keeps them there. The value passes the list or link
// keys, is stored in the record buffer and then goes through the checks; a refusal after storing
// restores the old bytes. Row checks use the same path with key 0, which opens no list.
bool CBoundGrid::ValidateEdit(int row, int col, const std::string& typed, int key) {
  if (!bound_) return true;
  FieldDesc* desc = ColumnDesc(col);
  if (desc == nullptr) return true;
  FormScreen* form = lookup_->form;
  // Skipping is good for one check only. The column stays not entered, so a later row check still
  // looks at it.
  if (skip_next_check_) {
    skip_next_check_ = false;
    desc->entered = 0;
    return true;
  }
  if (FormLastKey() == GK_ESCAPE) {
    desc->entered = 0;
    return true;
  }
  // Once a row check has stopped at a column, the other columns are refused until OnEditCell opens
  // that one, or until Escape or a new row clears the stop.
  if ((stopped_at_column_ && col != stopped_column_) || !FormChecksEnabled()) return false;
  std::string text = typed;
  // Ctrl+F6 is the check's own key (another list than the column's): the
  // check below sees it as the form's last key.
  if (key == GK_F6 && desc->selectList != nullptr && FormLastKey() != kVkCtrlF6) {
    RecordGridInDesc(desc);
    CallbackCall call;
    call.text = &text;
    call.field = desc->field;
    call.form = form;
    call.desc = desc;
    // A copy of the text from before the list, to tell below whether the list changed it.
    const std::string typedText = text;
    if (desc->selectList(call) != 1) return false;
    RefreshFocusRow(false);
    // The chosen value comes back in the text (and is stored below); a list
    // that stored it into the record itself left the text as typed.
    if (text == typedText && desc->field != nullptr)
      text.assign(f4str(desc->field), static_cast<size_t>(f4len(desc->field)));
  }
  // The link's list is looked up by name in the form. If the form has none, F7 goes on to the
  // ordinary check of what was typed.
  if (key == GK_F7 && desc->link != 0 && form != nullptr) {
    if (ScreenCallback list = form->ResolveCallback("islnksl")) {
      RecordGridInDesc(desc);
      CallbackCall call;
      call.text = &text;
      call.field = desc->field;
      call.form = form;
      call.desc = desc;
      if (list(call) != 1) return false;
      RefreshFocusRow(false);
    }
  }
  // Accepted columns are not checked twice; OnEditCell and ResetRowEdit clear the flag when a new
  // check is due.
  if (desc->entered) return true;
  // F9 while adding saves the row as it is: a column left blank is taken
  // blank, so that the row check after it does not stop there again.
  if (form_grid_ && edit_state_ == 1 && FormLastKey() == GK_F9 && !desc->picture.empty() &&
      BlankForPicture(text, desc->picture)) {
    desc->entered = 1;
    return true;
  }

  FIELD4* field = desc->field;
  // The field's bytes before the value: a refused value never stays.
  std::string old = field != nullptr ? std::string(f4ptr(field), static_cast<size_t>(f4len(field))) : std::string();
  auto restore = [&] {
    if (field != nullptr) std::memcpy(f4ptr(field), old.data(), old.size());
    desc->entered = 0;
  };
  std::string shown;
  if (field != nullptr) {
    if (desc->kind == kFieldComboBox) {
      // comboValues holds the stored codes end to end, each width bytes long and in the order of
      // comboTexts. With width 2 and "010203", the third text has index 2 and takes the two bytes
      // at offset 4, "03".
      int width = desc->width > 0 ? desc->width : f4len(field);
      std::string trimmed = text;
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
      // An empty choice stands for the first entry. It is accepted at once, without the link check
      // or the column's validate.
      if (trimmed.empty()) {
        f4assignN(field, desc->comboValues.c_str(), std::min(desc->comboValues.size(), static_cast<size_t>(width)));
        if (!desc->comboTexts.empty()) SetItemText(row, col, desc->comboTexts[0]);
        RedrawCell(row, col);
        reopen_ = false;
        desc->entered = 1;
        return true;
      }
      auto it = std::find(desc->comboTexts.begin(), desc->comboTexts.end(), text);
      // The text must match an entry exactly. The trimmed copy serves only the test for blank, so
      // trailing blanks count here.
      if (it == desc->comboTexts.end()) {
        ShowComboNotFound();
        restore();
        return false;
      }
      size_t n = static_cast<size_t>(it - desc->comboTexts.begin());
      f4assignN(field, desc->comboValues.c_str() + n * static_cast<size_t>(width), static_cast<size_t>(width));
      shown = text;
    } else if (desc->type == 'B' || desc->type == 'N') {
      std::string digits = text;
      // Type B may be typed with grouping commas, at which atof would stop: "1,234.50" would read
      // as 1.
      if (desc->type == 'B') {
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
      }
      // A number the field would write as asterisks is told, naming it.
      if (digits.find('*') != std::string::npos || !FieldHoldsNumber(field, std::atof(digits.c_str()))) {
        ShowLibMessage(kMsgError, kLibNumberTooLarge, digits.c_str(), FieldDisplayName(*desc).c_str(),
                       LargestEnterableNumber(*desc).c_str());
        restore();
        return false;
      }
      f4assignDouble(field, std::atof(digits.c_str()));
    } else if (desc->type == 'D') {
      // A day the calendar does not have, or a year that is no year, is told.
      if (const int refusal = DateRefusal(text); refusal != 0) {
        ShowLibMessage(kMsgError, refusal, DateCellText(text).c_str());
        restore();
        return false;
      }
      f4assign(field, text.c_str());
    } else {
      f4assign(field, text.c_str());
    }
  }
  RecordGridInDesc(desc);
  // Kept to see afterwards whether a callback rewrote the text.
  const std::string stored = text;
  // The value is already in the record buffer when the checks run, so they can read it through the
  // field and compare it with other columns. The link's check comes before the column's own, and a
  // 0 from either refuses.
  if (desc->link != 0 && form != nullptr) {
    if (ScreenCallback check = form->ResolveCallback("v_lnk")) {
      CallbackCall call;
      call.text = &text;
      call.field = field;
      call.form = form;
      call.desc = desc;
      if (check(call) == 0) {
        restore();
        return false;
      }
    }
  }
  if (desc->validate != nullptr) {
    CallbackCall call;
    call.text = &text;
    call.field = field;
    call.form = form;
    call.desc = desc;
    if (desc->validate(call) == 0) {
      restore();
      return false;
    }
  }
  // A check may rewrite what was typed (a number aligned, a prefix put
  // right): a text field keeps the rewritten text, as a form's field does.
  if (field != nullptr && text != stored && desc->kind != kFieldComboBox && desc->type != 'B' &&
      desc->type != 'N' && desc->type != 'D')
    f4assign(field, text.c_str());
  desc->entered = 1;
  if (desc->kind != kFieldComboBox) {
    GV_ITEM item;
    // The cell shows the value as the record now holds it, in its display format, not the raw
    // typing. A combo box keeps its text, since the record holds only the code.
    FormatCellFromRecord(row, col, &item);
    shown = field != nullptr ? item.text : text;
  }
  SetItemText(row, col, shown);
  RedrawCell(row, col);
  reopen_ = false;
  // Comes last, so it sees only accepted values. It gets a copy at the field's full length, and
  // neither its answer nor a change to that copy is used.
  if (desc->display != nullptr) {
    std::string value = field != nullptr ? std::string(f4str(field), static_cast<size_t>(f4len(field))) : text;
    CallbackCall call;
    call.text = &value;
    call.field = field;
    call.form = form;
    call.desc = desc;
    desc->display(call);
  }
  return true;
}

void CBoundGrid::OnEndEditCell(int row, int col, const std::string& text, int* lastKeyPtr) {
  if (!bound_) {
    CGridCore::OnEndEditCell(row, col, text, lastKeyPtr);
    return;
  }
  if (!IsValid(row, col)) return;
  if (WindowGoingAway()) {
    // Focus left because the window goes: no boxes over it and no editor in
    // it. The typed text waits for the grid to come back.
    if (edit_state_ == 1 || edit_state_ == 2) {
      saved_cell_text_ = text;
      reopen_ = true;
    }
    if (CGridCellBase* cell = GetCell(row, col)) cell->OnEndEdit();
    if (lastKeyPtr != nullptr) *lastKeyPtr = GK_ESCAPE;
    return;
  }
  int key = lastKeyPtr != nullptr ? *lastKeyPtr : 0;
  // The original code is kept because Ctrl+F6 is treated as F6 from here on, while the form must
  // still learn which of the two was pressed.
  const int formKey = key;
  if (key == kVkCtrlF6) key = GK_F6;
  const std::string old = GetItemText(row, col);
  if (key == GK_F9) {
    // F9 in the column where a new row began counts as Escape: in a form grid the row just started
    // is abandoned rather than stored. The save command is posted, so the form handles it after
    // this cell is closed.
    if (edit_state_ == 1 && col == edit_start_column_) key = GK_ESCAPE;
    PostFormCommand(kCmdSave);
  }
  // The form learns the key before the next line changes it. A cell left without a key is recorded
  // as 0 but checked as Enter, and F9 stays recorded while the cell itself goes on as Enter. Keys
  // that come from a form command leave the record alone.
  if (!FormCommandOrigin()) SetFormLastKey(key == GK_F6 ? formKey : key);
  if (key == 0 || FormLastKey() == GK_F9) key = GK_RETURN;
  const bool date = (GetItemFormat(row, col) & DT_DATECOLUMN) != 0;
  std::string typedShown = date ? DateCellText(text) : text;
  if (key != GK_ESCAPE) {
    // The new text stands in the cell during the check. If accepted, it is normally replaced by
    // the formatted value; if refused, the old text comes back below.
    SetItemText(row, col, typedShown);
    if (ValidateEdit(row, col, text, key)) {
      SetItemState(row, col, GetItemState(row, col) | GVIS_MODIFIED);
      last_check_passed_ = true;
    } else {
      SetItemText(row, col, old);
      // GK_F18 marks a refused value and leads to the reopening below. A date is remembered as the
      // editor gave it, not in its short display form.
      key = GK_F18;
      saved_cell_text_ = date ? text : typedShown;
      last_check_passed_ = false;
    }
  }
  // Callbacks of the check may have moved the focus, and the move below starts from the focused
  // cell.
  SetFocusCell(row, col);
  if (CGridCellBase* cell = GetCell(row, col)) cell->OnEndEdit();
  if (lastKeyPtr != nullptr) *lastKeyPtr = key;

  switch (key) {
    case GK_TAB: case GK_PRIOR: case GK_NEXT: case GK_END: case GK_HOME: case GK_LEFT: case GK_UP: case GK_RIGHT:
    case GK_DOWN: case 113 /* F2 */: case GK_F6: case GK_F7: case 119 /* F8 */: case GK_F9: case GK_F18: {
      if (key == GK_F18) {
        // The editor reopens on the typed text; the cell keeps its old one.
        if (FormChecksEnabled() && (edit_state_ == 1 || edit_state_ == 2)) {
          SetItemText(row, col, saved_cell_text_);
          OnEditCell(row, col, -1, -1, GK_F18);
          SetItemText(row, col, old);
        } else {
          // With the form's checks off the editor is not reopened now. OnFocusGained does it when
          // the grid next gets the focus.
          reopen_ = true;
        }
        return;
      }
      // OnKeyDown makes the move and may already have opened an editor through MoveTo, or stored
      // the row and gone to another. So the focus is read again below, and an open editor is left
      // alone.
      OnKeyDown(key == GK_F9 ? GK_RETURN : key, false, false);
      if (edit_state_ == 1 || edit_state_ == 2) {
        CCellID focus = GetFocusCell();
        if (FormChecksEnabled()) {
          if (IsValid(focus) && !IsEditorOpen(focus.row, focus.col)) OnEditCell(focus.row, focus.col, -1, -1, key);
        } else {
          reopen_ = true;
        }
      }
      return;
    }
    case GK_ESCAPE:
      // In a form grid Escape gives up the whole row, not just the cell.
      if (form_grid_) AbandonRowEdit();
      SetPromptText(std::string());
      return;
    // Enter, and an end without a key, make no move here; the key goes back to the caller through
    // lastKeyPtr.
    default: return;
  }
}

void CBoundGrid::RouteKey(int key) {
  CCellID focus = GetFocusCell();
  // Without a focused cell the key acts on the first cell beyond the fixed rows and columns.
  if (!IsValid(focus)) focus = CCellID(GetFixedRowCount(), GetFixedColumnCount());
  if (key == GK_ESCAPE) {
    stopped_at_column_ = false;
    stopped_column_ = -1;
  }
  // F9 goes to the grid even over an open editor. The last key is set first, because closing the
  // editor runs its check and ValidateEdit asks for that key.
  if (!IsEditorOpen(focus.row, focus.col) || key == GK_F9) {
    SetFormLastKey(key);
    EndEditing();
    OnKeyDown(key, false, false);
    return;
  }
  if (CGridCellBase* cell = GetCell(focus.row, focus.col)) cell->ForwardKeyToEditor(static_cast<unsigned>(key));
}

// Returns the column where entry must go on, or the column count if the row passed. Columns before
// limit are checked from the record; from limit on, the first one the user must enter is returned.
// EditRow uses both parts, while the save key passes the column count as limit and so only checks.
int CBoundGrid::CheckRowColumns(int from, int limit, int row) {
  SetFormChecksEnabled(1);
  const CCellID saved = GetFocusCell();
  const int cols = GetColumnCount();
  in_row_check_ = true;
  // Marks a refusal. ValidateEdit then turns down the other columns until the user is back in this
  // one.
  auto stop = [&](int c) {
    stopped_at_column_ = true;
    stopped_column_ = c;
    last_check_passed_ = false;
    in_row_check_ = false;
    return c;
  };
  for (int c = std::max(from, 1); c < cols; ++c) {
    FieldDesc* desc = ColumnDesc(c);
    if (desc == nullptr) continue;
    const bool editable = ColumnEditable(c);
    // The column the walk starts from may be the one just left. If it is entered or not editable
    // it is skipped, except that F9 on a new row stops at a list column that is still blank.
    if (c == from && from != limit) {
      if (edit_state_ == 1 && FormLastKey() == GK_F9 && desc->selectList != nullptr && desc->field != nullptr) {
        std::string value(f4str(desc->field), static_cast<size_t>(f4len(desc->field)));
        // A leading '@' part up to its blank is no place for a character and is cut off: "@!
        // 99/99" becomes "99/99". A picture that is nothing but such a part becomes empty.
        std::string picture = desc->picture;
        while (!picture.empty() && picture[0] == '@') picture.erase(0, picture.find(' ') == std::string::npos ? picture.size() : picture.find(' ') + 1);
        if (BlankForPicture(value, picture)) return stop(c);
      }
      if (!(editable && !desc->entered)) continue;
    }
    // An editor still open in the row must end before the focus moves on.
    EndEditing();
    SetFocusCell(row, c);
    if (c < limit) {
      if (editable && desc->entered) continue;
      // An optional column that was never entered is passed over without validation in this part.
      if (editable && !ColumnMustBeEntered(desc)) continue;
      ValidateCellFromRecord(row, c, 0);
      if (editable && !desc->entered) return stop(c);
      ShowCellFromRecord(row, c);
    } else {
      // This is the normal place to start typing, not a refusal, so the stop is not marked and the
      // other columns stay open.
      if (editable && ColumnMustBeEntered(desc) && !desc->entered) {
        in_row_check_ = false;
        return c;
      }
      if (desc->entered) continue;
      if (desc->field == nullptr) continue;
      std::string value(f4str(desc->field), static_cast<size_t>(f4len(desc->field)));
      ShowCellFromRecord(row, c);
      if (!ValidateEdit(row, c, value, 0)) return stop(c);
    }
  }
  EndEditing();
  // The focus goes back only when the row passed. After a stop it stays on the column that needs
  // attention.
  if (IsValid(saved)) SetFocusCell(saved);
  in_row_check_ = false;
  return cols;
}

// ---------------------------------------------------------------------------
// Entry points of the form.

void CBoundGrid::StartRowAdd() {
  SetInTabOrder(true);
  if (!form_grid_) return;
  // An entry_flag_ of 1 makes OnFocusGained run its entry part before the key starts the row.
  entry_flag_ = 1;
  OnFocusGained();
  OnKeyDown(GK_F13, false, false);
}

void CBoundGrid::StartRowEdit() {
  SetInTabOrder(true);
  // A row already in edit is left as it is; starting again would read its record afresh over the
  // typed values.
  if (!form_grid_ || edit_state_ == 2) return;
  entry_flag_ = 1;
  OnFocusGained();
  // The checks are off only for the start: CheckRowColumns turns them on again when EditRow
  // reaches it.
  SetFormChecksEnabled(0);
  OnKeyDown(GK_F20, false, false);
}

void CBoundGrid::EnterBrowse() {
  SetInTabOrder(true);
  edit_state_ = 0;
  TakeFocus();
  remembered_record_ = false;
  last_check_passed_ = true;
}

void CBoundGrid::OnFocusLost() {
  // The flag is 1 when the next focus is a fresh entry and 0 while the user is in the grid.
  // kEntryAway means that the grid itself gave the focus away, to a box or a callback, so such a
  // loss is no departure.
  if (entry_flag_ != kEntryAway) entry_flag_ = IsValid(GetFocusCell()) ? 0 : 1;
}

void CBoundGrid::OnFocusGained() {
  if (!bound_) return;
  const int fixed = GetFixedRowCount();
  if (entry_flag_ == 1) {
    if (form_grid_ && FormMode() == 0 && FormGridMode() != 1) return;
    // If the header does not let the user in, the flag goes back to 1 so that the next focus tries
    // again from the start.
    if (form_grid_ && !EnterFromHeader()) {
      SetFocusCell(-1, -1);
      ResetSelectedRange();
      entry_flag_ = 1;
      edit_state_ = 0;
      return;
    }
    entry_flag_ = 0;
    SetFormChecksEnabled(1);
    reopen_ = false;
    if (whole_table_) {
      FocusFirstRow(0);
    } else if (!IsValid(GetFocusCell()) && GetRowCount() > fixed) {
      FocusRow(fixed, 0);
    }
    if (form_grid_ && edit_state_ == 2) {
      long n = RowRecord(FirstSelectedRow());
      DATA4* d = Table();
      if (HasSetDataBuf()) {
        // A grid with a data buffer of its own counts lines from 0, while column 0 of the grid
        // counts from 1. Hence n - 1 here and in the calls below.
        CallSetDataBuf(n - 1);
      } else if (d != nullptr && n >= 1 && n <= d4recCount(d)) {
        GoDbf(d, n);
      } else if (d != nullptr) {
        d4blank(d);
        edit_state_ = 0;
      }
    }
    return;
  }
  if (entry_flag_ == kEntryAway) return;
  if (form_grid_ && (edit_state_ == 1 || edit_state_ == 2) && reopen_) {
    CCellID focus = GetFocusCell();
    if (IsValid(focus)) {
      // The refused or interrupted text is put back into the cell, and the editor opens on it.
      SetItemText(focus.row, focus.col, saved_cell_text_);
      OnEditCell(focus.row, focus.col, -1, -1, GK_F18);
    }
    reopen_ = false;
  }
}

// ---------------------------------------------------------------------------
// The row cycle.

bool CBoundGrid::StoreFailed() {
  // The engine's reporter has shown why; the row keeps its state and values.
  CCellID focus = GetFocusCell();
  entry_flag_ = 0;
  if (IsValid(focus) && (edit_state_ == 1 || edit_state_ == 2)) {
    int col = edit_start_column_ > 0 ? edit_start_column_ : NextEditColumn(focus.row, 0, 1);
    if (col > 0) {
      SetFocusCell(focus.row, col);
      OnEditCell(focus.row, col, -1, -1, GK_RETURN);
    }
  }
  return false;
}

void CBoundGrid::AddRow() {
  ClearFormClickFlags();
  ClearPendingEditText();
  if (!CheckFormRight(0)) return;
  // A hook set to the no-action callback switches adding off for this grid; EditRow and DeleteRow
  // test their own hooks the same way.
  if (lookup_->add != nullptr && IsNoAction(lookup_->add)) return;
  // Where FormGridMode is 1 the row's state also sets the form's mode, with the same numbers as
  // edit_state_: 1 add, 2 edit, 3 delete, 0 browse.
  if (FormGridMode() == 1) SetFormMode(1);
  // Values typed into the new row are checked however the row was started.
  SetFormChecksEnabled(1);
  edit_state_ = 1;
  reopen_ = false;
  ResetRowEdit();
  DATA4* d = Table();
  // With a beforeAdd hook the focused row's record is loaded first; without one the new row starts
  // from a blank record.
  if (Has(lookup_->beforeAdd))
    LoadFocusRowRecord(true);
  else if (d != nullptr)
    d4blank(d);
  // StoreRow sets adding_on_ when one new row follows another. Only then is the last appended
  // record remembered, which AbandonRowEdit uses to show it.
  if (!adding_on_) appended_record_ = 0;
  adding_on_ = false;
  SetFormCallbackChangedTable(0);

  const int fixed = GetFixedRowCount();
  const int rows = GetRowCount();
  int newRow = -1;
  // The first row with an empty column 0 has no record and can take the new line.
  for (int r = fixed; r < rows; ++r)
    if (GetItemText(r, 0).empty()) {
      newRow = r;
      break;
    }
  if (newRow < 0 || newRow == rows - 1) {
    // Filling the rows reads other records through the same buffer, so the new row's values are
    // set aside and copied back afterwards.
    std::string buffer;
    if (d != nullptr) buffer.assign(d4record(d), static_cast<size_t>(d4recWidth(d)));
    FillRowsFromTable(1, -1, kFillRowChanged);
    if (d != nullptr) std::memcpy(d4record(d), buffer.data(), buffer.size());
    // The last record found moves to the first data row, the others are cleared and the new line
    // goes under it. With one fixed row and ten rows in all, the last record shows in row 1 and
    // the new line is row 2. In an empty table, or with a single data row, the new line takes row
    // 1 itself.
    int last = -1;
    for (int r = fixed; r < rows; ++r)
      if (RowRecord(r) > 0) last = r;
    if (last > fixed)
      for (int c = 0; c < GetColumnCount(); ++c) SetItemText(fixed, c, GetItemText(last, c));
    for (int r = fixed + 1; r < rows; ++r) ClearRowCells(r);
    newRow = last >= fixed ? fixed + 1 : fixed;
    if (newRow >= rows) newRow = fixed;
  }
  Refresh();
  // The hook below may open windows, and the focus this costs the grid must not count as leaving
  // it.
  entry_flag_ = kEntryAway;
  if (d != nullptr) RefreshDbfRelation(d);
  ShowRecordInRow(newRow, false);
  FocusRow(newRow, 1);
  SetFormActiveGrid();

  if (Has(lookup_->beforeAdd) && !before_called_) {
    if (CallBeforeAdd() <= 0) {
      before_called_ = false;  // no row is being entered
      // If the hook refused but changed the table, the page is filled again through
      // AbandonRowEdit. Otherwise clearing the one row is enough.
      if (FormCallbackChangedTable()) {
        if (record_to_show_ == 0) record_to_show_ = appended_record_;
        AbandonRowEdit();
      } else {
        ClearRowCells(newRow);
        Refresh();
        if (FormGridMode() == 1) SetFormMode(0);
      }
      edit_state_ = 0;
      entry_flag_ = 0;
      return;
    }
  }
  RefreshFocusRow(false);
  int col = NextEditColumn(newRow, 0, 1);
  entry_flag_ = 0;
  if (col < 0) return;
  FocusRow(newRow, col);
  // OnEndEditCell compares this column to spot an F9 in a row just begun, and StoreFailed comes
  // back to it.
  edit_start_column_ = col;
  OnEditCell(newRow, col, -1, -1, GK_RETURN);
}

void CBoundGrid::EditRow(int key) {
  ClearPendingEditText();
  ClearFormClickFlags();
  CCellID focus = GetFocusCell();
  const int row = focus.row;
  long n = RowRecord(row);
  if (n <= 0) {
    // F20 on a row without a record has nothing to edit, so the grid goes to browsing.
    if (key == GK_F20) EnterBrowse();
    return;
  }
  if (!CheckFormRight(1)) return;
  if (lookup_->edit != nullptr && IsNoAction(lookup_->edit)) return;
  DATA4* d = Table();
  const bool sdb = HasSetDataBuf();
  if (!sdb && d != nullptr) {
    // Locked (waiting as the form's locks do) before the row is read again,
    // so the row shows what is stored.
    if (d4go(d, n) != 0 || LockRecord(d, 0) != 0) {
      ShowMessage(1, kMsgCannotLock, d4alias(d));
      edit_state_ = 0;
      if (FormGridMode() == 1) SetFormMode(0);
      return;
    }
  }
  if (FormGridMode() == 1) SetFormMode(2);
  edit_state_ = 2;
  reopen_ = false;
  ResetRowEdit();
  if (sdb)
    CallSetDataBuf(n - 1);
  else if (d != nullptr)
    GoDbf(d, n);
  ShowRecordInRow(row, false);
  RedrawRow(row);
  edited_key_ = GetCurrentKeyText();
  SetFormActiveGrid();
  // Refusing undoes what was set up so far: the row's state, the hook flag, the lock and the
  // form's mode. The lock must not outlive the edit, or others could not change the record.
  auto refuse = [&] {
    edit_state_ = 0;
    before_called_ = false;
    if (!sdb && d != nullptr) d4unlock(d);
    if (FormGridMode() == 1) SetFormMode(0);
  };
  // After a right click the row is shown afresh but not entered.
  if (right_click_) {
    refuse();
    return;
  }
  // The hook is skipped if it has been asked for this row already. An answer of 0 or less refuses
  // the edit.
  if (Has(lookup_->beforeEdit) && !before_called_ && CallBeforeEdit(sdb ? n - 1 : n) <= 0) {
    if (!sdb && FormGridMode() == 1 && d != nullptr) {
      // The hook may have changed the table and left it on another key. The page is then filled
      // from the record it stands on; otherwise showing the focused row again is enough.
      if (FormCallbackChangedTable() && GetCurrentKeyText() != edited_key_) {
        record_to_show_ = d4recNo(d);
        FillRowsFromTable(1, record_to_show_, kFillPage);
        FocusRow(GetFixedRowCount(), 1);
      } else {
        RefreshFocusRow(false);
      }
    }
    refuse();
    return;
  }
  entry_flag_ = kEntryAway;
  // F20 resumes in the focused column, other keys begin at the first. With one fixed column and
  // the focus on 4, columns 1 to 3 are checked from the record and entry opens at 4 or later,
  // unless one of the first three is refused.
  int start = key == GK_F20 && focus.col >= 1 ? focus.col : GetFixedColumnCount();
  int col = CheckRowColumns(GetFixedColumnCount(), start, row);
  entry_flag_ = 0;
  if (col >= GetColumnCount()) {
    if (!sdb && d != nullptr) d4unlock(d);
    return;
  }
  FieldDesc* desc = ColumnDesc(col);
  if (desc != nullptr) ColumnMustBeEntered(desc);
  SetFocusCell(row, col);
  edit_start_column_ = col;
  // The 1 is no character: it tells the masked and date editors to report Enter if they are left
  // without a key.
  OnEditCell(row, col, -1, -1, 1);
}

void CBoundGrid::DeleteRow() {
  CCellID focus = GetFocusCell();
  const int row = focus.row;
  long n = RowRecord(row);
  if (n <= 0) return;
  // The edit hook's yes counts only for the line whose edit the delete
  // interrupts; any other delete asks it.
  const bool editAsked = before_called_ && edit_state_ == 2;
  DATA4* d = Table();
  const bool sdb = HasSetDataBuf();
  if (!sdb && (d == nullptr || GoDbf(d, n) != 0)) return;
  if (!CheckFormRight(2)) return;
  if (lookup_->remove != nullptr && IsNoAction(lookup_->remove)) return;
  if (!sdb && LockRecord(d, 0) != 0) {
    ShowMessage(1, kMsgCannotLock, d4alias(d));
    return;
  }
  if (!sdb) GoDbf(d, n);  // read again under the lock
  edit_state_ = 3;
  if (FormGridMode() == 1) SetFormMode(3);
  bool go = true;
  // Only a grid on a table asks here; one with its own buffer goes straight to the hooks. The
  // whole line is selected while the question stands, and the flag keeps the box from looking like
  // a departure.
  if (!sdb) {
    SetSelectedRange(row, 0, row, GetColumnCount() - 1, false, true, true);
    entry_flag_ = kEntryAway;
    go = ConfirmLibMessage(kMsgDelete);
    entry_flag_ = 0;
    SetSelectedRange(row, 0, row, GetColumnCount() - 1);
  }
  if (go && right_click_) go = false;
  if (go && Has(lookup_->beforeEdit) && !editAsked && CallBeforeEdit(sdb ? n - 1 : n) <= 0) go = false;
  int r = 0;
  if (go && Has(lookup_->remove)) {
    // The hook answers -1 to cancel and 0 to let the grid delete the record. Any other answer
    // means that the hook saw to the deletion itself.
    r = CallEvent(lookup_->remove, sdb ? n - 1 : n);
    if (r == -1) go = false;
  }
  if (go && r == 0 && !sdb) {
    // d4delete only marks the record in the buffer and d4write stores the mark. If that fails, the
    // mark is taken back and the record read again, so the row shows what is stored.
    d4delete(d);
    if (TakeFault(GridWriteFault::Delete) || d4write(d, n, 0) < 0) {
      d4recall(d);
      d4go(d, n);  // the record as it is on disk
      go = false;
    }
  }
  if (go) {
    FormRowChanged(2);
    // The line counts as having no record now. If it was the top one, RowRecord gives 0 and the
    // page is filled from the table's start; otherwise the top record stays where it is.
    SetItemText(row, 0, "0");
    const int fixed = GetFixedRowCount();
    long first = RowRecord(fixed);
    FillRowsFromTable(1, first > 0 ? first : 0, kFillRowChanged);
    // The focus stays at the same height or moves up to the nearest row with a record: after
    // deleting the last line it lands on the one before.
    int r2 = std::min(row, GetRowCount() - 1);
    while (r2 > fixed && RowRecord(r2) <= 0) --r2;
    FocusRow(std::max(r2, fixed), 0);
    Refresh();
  }
  edit_state_ = 0;
  if (FormGridMode() == 1) SetFormMode(0);
  if (!sdb && d != nullptr) d4unlock(d);
  before_called_ = false;
}

// True means that the row was stored, by the grid or by a hook. It then goes on to the next row,
// except after F19 in an edited row, for a form of one record, or when a hook asks for a fresh
// row.
bool CBoundGrid::StoreRow(int key) {
  CCellID focus = GetFocusCell();
  const int row = focus.row;
  const int fixed = GetFixedRowCount();
  DATA4* d = Table();
  const bool sdb = HasSetDataBuf();
  entry_flag_ = kEntryAway;
  if (lookup_->confirmToSave && !AskLibMessage(kMsgSave)) {
    entry_flag_ = 0;
    // A no to the question keeps the user in the row. A new row starts over: its columns count as
    // not entered and the beforeAdd hook is asked again.
    if (edit_state_ == 1) {
      ResetRowEdit();
      if (Has(lookup_->beforeAdd) && CallBeforeAdd() <= 0) {
        edit_state_ = 0;
        return false;
      }
    }
    int col = NextEditColumn(row, 0, 1);
    if (col > 0) {
      SetFocusCell(row, col);
      OnEditCell(row, col, -1, -1, GK_RETURN);
    }
    return false;
  }
  entry_flag_ = 0;
  if (edit_state_ == 1) {
    // The hook answers -1 to drop the row, 0 to let the grid append it and 2 to start another new
    // row right away; other answers mean that the hook stored it. Without a hook the grid appends.
    int r = Has(lookup_->add) ? CallEvent(lookup_->add, 0) : 0;
    if (r == -1) {
      edit_state_ = 0;
      if (d != nullptr) d4blank(d);
      if (sdb) CallSetDataBuf(kNewLinePosition);
      ShowRecordInRow(row, false);
      RedrawRow(row);
      if (FormGridMode() == 1) SetFormMode(0);
      return false;
    }
    if (r == 0 && !sdb && d != nullptr) {
      // The append lock waits as the form's does; every result is checked.
      if (TakeFault(GridWriteFault::Append) || LockRecord(d, 1) != 0 || d4append(d) != 0) {
        d4unlockAppend(d);
        return StoreFailed();
      }
      d4unlock(d);
      // Kept so that giving up the following new row can still show this one.
      appended_record_ = d4recNo(d);
    }
    FormRowChanged(0);
    if (r == 2) {
      // The next row is started by a posted key, after this call has unwound.
      PostKey(GK_F13);
      return true;
    }
    if (sdb) {
      // A buffer grid has no record numbers, so the new line is numbered one above the line before
      // it, or 1 at the top.
      long prev = row > fixed ? RowRecord(row - 1) : 0;
      SetItemText(row, 0, std::to_string(prev + 1));
    } else if (d != nullptr) {
      SetItemText(row, 0, std::to_string(d4recNo(d)));
    }
    ShowRecordInRow(row, false);
    RedrawRow(row);
  } else if (edit_state_ == 2) {
    long n = RowRecord(row);
    // As with adding, -1 drops the changes, 0 leaves the writing to the grid and anything else
    // means that the hook has written.
    int r = Has(lookup_->edit) ? CallEvent(lookup_->edit, sdb ? n - 1 : n) : 0;
    if (r == -1) {
      edit_state_ = 0;
      if (!sdb && d != nullptr) {
        d4unlock(d);
        GoDbf(d, n);
      } else if (sdb) {
        CallSetDataBuf(n - 1);
      }
      RefreshFocusRow(false);
      if (FormGridMode() == 1) SetFormMode(0);
      return false;
    }
    if (r == 0 && !sdb && d != nullptr) {
      // A table that left the row's record would write another one.
      if (d4recNo(d) != n || TakeFault(GridWriteFault::Write) || d4write(d, n, 0) < 0) return StoreFailed();
    }
    FormRowChanged(1);
    ShowRecordInRow(row, false);
    RedrawRow(row);
    if (!sdb && d != nullptr) d4unlock(d);
    // F19 stores without moving on. The arrow and page keys use it and choose the next row
    // themselves.
    if (key == GK_F19) return true;
    if (lookup_->oneRecord) {
      edit_state_ = 0;
      SetFormMode(0);
      return true;
    }
  } else {
    return false;
  }

  // On to the next row.
  const int rows = GetRowCount();
  int next = row + 1;
  // On the last row the page is filled again from this row's record, which becomes the top line.
  // With one fixed row, record 57 moves from the last row to row 1 and entry goes on in row 2.
  if (row >= rows - 1) {
    long rec = RowRecord(row);
    FillRowsFromTable(1, rec > 0 ? rec : 0, kFillPage);
    if (edit_state_ == 1) {
      for (int r = fixed + 1; r < rows; ++r) ClearRowCells(r);
    }
    Refresh();
    next = fixed + 1;
    if (edit_state_ == 2 && RowRecord(next) <= 0) {
      edit_state_ = 0;
      if (FormGridMode() == 1) SetFormMode(0);
      return true;
    }
  }
  if (edit_state_ == 1) {
    // Has to be set before AddRow, which would otherwise forget the record just appended.
    adding_on_ = true;
    FocusRow(std::min(next, rows - 1), 0);
    AddRow();
    return true;
  }
  ResetRowEdit();
  if (next < rows && RowRecord(next) > 0) {
    FocusRow(next, 1);
    // F14 rather than F20, so the next row begins at its first column and not where the focus
    // stands.
    EditRow(GK_F14);
  } else {
    edit_state_ = 0;
    if (FormGridMode() == 1) SetFormMode(0);
    if (!sdb && d != nullptr) GoDbf(d, RowRecord(row));
  }
  return true;
}

void CBoundGrid::AbandonRowEdit() {
  // The Escape sent to the open cell comes back here through OnEndEditCell; the flag ends that
  // inner call at once.
  if (abandoning_) return;
  // A cell still open in the row goes with it, unchecked: left open in a
  // grid browsing again, it would keep the keys the grid's rows answer.
  if (edit_state_ == 1 || edit_state_ == 2) {
    const CCellID open = GetFocusCell();
    // Esc, as the user leaves a cell: no check, no reopening.
    if (IsValid(open) && IsEditorOpen(open.row, open.col))
      if (CGridCellBase* cell = GetCell(open.row, open.col)) {
        abandoning_ = true;
        cell->ForwardKeyToEditor(GK_ESCAPE);
        abandoning_ = false;
      }
  }
  DATA4* d = Table();
  const bool sdb = HasSetDataBuf();
  const int fixed = GetFixedRowCount();
  if (edit_state_ == 1) {
    // After rows were added, the page should begin with the line before the last one added. If
    // there is none, or it lies outside the list's key prefix, the added line itself comes first.
    long show = RowRecord(fixed);
    if (appended_record_ > 0 && d != nullptr && !sdb) {
      show = appended_record_;
      if (GoDbf(d, appended_record_) == 0 && SkipDbf(d, -1) == 0 && !d4bof(d)) {
        LookupKey* key = ActiveKeyEntry();
        if (KeyBeginsWith(key != nullptr ? key->prefix : std::string())) show = d4recNo(d);
      }
    }
    // Browsing resumes before the rows are filled, so the fill no longer runs with a new row in
    // progress.
    edit_state_ = 0;
    FillRowsFromTable(1, show > 0 ? show : 0, kFillPage);
    if (appended_record_ > 0) {
      for (int r = fixed; r < GetRowCount(); ++r)
        if (RowRecord(r) == appended_record_) FocusRow(r, 0);
    }
  } else if (edit_state_ == 2) {
    CCellID focus = GetFocusCell();
    long n = RowRecord(focus.row);
    // Reading the record again discards the changes in the buffer. The lock is released only after
    // the row shows the stored values.
    if (sdb)
      CallSetDataBuf(n - 1);
    else if (d != nullptr)
      GoDbf(d, n);
    ShowRecordInRow(focus.row, false);
    RedrawRow(focus.row);
    if (!sdb && d != nullptr) d4unlock(d);
  }
  edit_state_ = 0;
  if (FormGridMode() == 1) SetFormMode(0);
}

// Outside a form Escape closes the list as Cancel does; inside one it goes through the form's own
// leaving steps.
void CBoundGrid::EscapeKey() {
  if (!form_grid_)
    SendParentCommand(kIdCancel);
  else
    EscInGrid();
}

void CBoundGrid::EscInGrid() {
  SetPromptText(std::string());
  DATA4* d = Table();
  if (FormMode() != 0) {
    // The open cell is left without its check: a new row that is still
    // empty would otherwise be refused on the way out (Cancel, Esc sent by
    // the form).
    SetFormLastKey(GK_ESCAPE);
    EndEditing();
    if (FormMode() == 2 && d != nullptr) d4unlock(d);
    // The user may decline to end the lines, or beforeEsc may answer something other than 1. The
    // row's edit is then over, but the form stays in its mode. For a dropped record the hook is
    // not asked.
    if (!FormConfirmLinesEnd() ||
        (!FormRecordDropped() && Has(lookup_->beforeEsc) && CallEvent(lookup_->beforeEsc, 0) != 1)) {
      edit_state_ = 0;
      return;
    }
    if (Has(lookup_->esc) && !FormRecordDropped()) CallEvent(lookup_->esc, 0);
  }
  // With an esc hook, putting the fields back is left to the hook; without one, or for a dropped
  // record, the form does it.
  if (!Has(lookup_->esc) || FormRecordDropped()) FormRestoreFields();
  FormEscaped();
  edit_state_ = 0;
  SetFormMode(0);
  // A grid that sets the form's mode itself stays in use. Any other is left completely: no focused
  // cell, out of the Tab order, and the next focus counts as a fresh entry.
  if (FormGridMode() == 1) return;
  remembered_record_ = false;
  SetFocusCell(-1, -1);
  ResetSelectedRange();
  entry_flag_ = 1;
  SetInTabOrder(false);
  FormBackToBrowse();
}

// ---------------------------------------------------------------------------
// Keys.

void CBoundGrid::MoveTo(int row, int col, int key) {
  CCellID focus = GetFocusCell();
  if (!IsValid(row, col)) return;
  if (row == focus.row && col == focus.col) return;
  SendMessageToParent(row, col, GVN_SELCHANGING);
  SetSelectedRange(row, 0, row, GetColumnCount() - 1);
  SendMessageToParent(row, col, GVN_SELCHANGED);
  SetFocusCell(row, col);
  EnsureVisible(row, std::max(col, GetFixedColumnCount()));
  if ((edit_state_ == 1 || edit_state_ == 2) && !IsEditorOpen(row, col)) OnEditCell(row, col, -1, -1, key);
  Refresh();
}

bool CBoundGrid::OnChar(int c, bool ctrl) {
  if (!bound_ || edit_state_ != 0) return CGridCore::OnChar(c, ctrl);
  if (ctrl || c < 0x20 || !IsValid(GetFocusCell())) return false;
  // A letter's key went down before its character: the lines' hot key sees
  // it first (a letter's key code is its capital), and one it takes starts
  // no search.
  if (form_grid_ && c < 0x80 && std::isalpha(c) && OfferHotKey(std::toupper(c), GetFocusCell()) != 0) return true;
  // The flag is put back afterwards, so losing the focus to the find box counts neither as leaving
  // nor as a fresh entry.
  int saved = entry_flag_;
  entry_flag_ = kEntryAway;
  // The find box places the focus on what it found.
  int found = QuickFind(c);
  entry_flag_ = saved;
  TakeFocus();
  if (found) Refresh();
  return true;
}

void CBoundGrid::OnUserKeyDown(int key, bool ctrl, bool shift) {
  // Keys the handler posts to itself on the way are not the user's.
  const bool outer = user_key_;
  user_key_ = true;
  OnKeyDown(key, ctrl, shift);
  user_key_ = outer;
}

int CBoundGrid::OfferHotKey(int key, const CCellID& focus) {
  if (lookup_ == nullptr || !Has(lookup_->hotKey)) return 0;
  // Cleared so that keys the hook sends to the grid are not offered to it again as the user's.
  user_key_ = false;
  const long n = RowRecord(focus.row);
  // The table moves to the focused record only while browsing. During entry that would overwrite
  // the values being typed.
  if (edit_state_ == 0 && n > 0) {
    if (HasSetDataBuf())
      CallSetDataBuf(n - 1);
    else if (DATA4* d = Table())
      GoDbf(d, n);
  }
  SetFormLastKey(key);
  // The hook gets a zero-based line, and 0 also for a row without a record.
  return CallEvent(lookup_->hotKey, n > 0 ? n - 1 : 0);
}

// Applies only while the form itself adds or edits and this grid is its active one. Enter needs an
// empty row, while Insert works on any.
bool CBoundGrid::StartsRow(int key, bool ctrl, bool shift, long record) const {
  if (!form_grid_ || edit_state_ != 0 || ctrl || shift || FormGridMode() == 1) return false;
  if ((FormMode() != 1 && FormMode() != 2) || !IsFormActiveGrid()) return false;
  return key == GK_INSERT || (key == GK_RETURN && record <= 0);
}

void CBoundGrid::OnKeyDown(int key, bool ctrl, bool shift) {
  if (!bound_) {
    CGridCore::OnKeyDown(key, ctrl, shift);
    return;
  }
  CCellID focus = GetFocusCell();
  // Esc needs no row to stand on: a grid without rows leaves as one with rows.
  if (!IsValid(focus) && key == GK_ESCAPE) {
    EscapeKey();
    return;
  }
  // The lines of a document in entry start a row as Add does: by Insert,
  // and by Enter on the empty row under the last one.
  if (StartsRow(key, ctrl, shift, IsValid(focus) ? RowRecord(focus.row) : 0)) key = GK_F13;
  if (!IsValid(focus)) {
    // An empty list has no focused row; Add still starts its first row.
    const bool add = form_grid_ && (key == GK_F13 || (ctrl && key == 'A')) && (FormMode() != 0 || FormGridMode() == 1);
    // There must be at least one data row to put the new line in.
    if (!add || GetRowCount() <= GetFixedRowCount()) return;
    SetFocusCell(GetFixedRowCount(), 1);
    focus = GetFocusCell();
    if (!IsValid(focus)) return;
  }
  if (form_grid_ && key == GK_APPS) {
    ContextMenuAtFocus();
    // The menu may have run a command that moved or cleared the focus, so it is read again.
    focus = GetFocusCell();
    if (!IsValid(focus)) return;
  }
  const int fixed = GetFixedRowCount();
  const int rows = GetRowCount();
  const int cols = GetColumnCount();
  DATA4* d = Table();

  // The record information is asked for by Ctrl+I alone: Tab is a clerk's
  // key for the next cell, also after a row is left.
  if (form_grid_ && ctrl && key == 'I') {
    long n = RowRecord(focus.row);
    if (HasSetDataBuf())
      CallSetDataBuf(n - 1);
    else if (d != nullptr && n > 0)
      GoDbf(d, n);
    PostFormCommand(kCmdRecordInfo);
    return;
  }
  // ctrl stays set, so the key reaches the Home or End branch as a jump to the table's start or
  // end, not to the row's.
  if (edit_state_ == 0 && ctrl && key == GK_PRIOR) key = GK_HOME;
  if (edit_state_ == 0 && ctrl && key == GK_NEXT) key = GK_END;
  if (GetMouseMode() == MOUSE_OVER_COL_DIVIDE) SetMouseMode(MOUSE_NOTHING);

  const bool command = ctrl || key == GK_F7 || key == GK_F11 || key == GK_F12 || key == GK_F13 || key == GK_F14 ||
                       key == GK_F15 || key == GK_F20;
  if (command) {
    if (ctrl && key == 'H') {
      if (SelectKey(0) && !whole_table_) FocusRow(fixed, 1);
      return;
    }
    if ((ctrl && key == 'S') || key == GK_F12) {
      int saved = entry_flag_;
      entry_flag_ = kEntryAway;
      int found = QuickFind(0);
      entry_flag_ = saved;
      TakeFocus();
      if (found) {
        Refresh();
        FocusRow(fixed, 0);
      }
      return;
    }
    if (ctrl && key == 'G') {
      PostFormCommand(kCmdChangeCode);
      return;
    }
    if (!form_grid_) {
      if (key == GK_F13) {
        SendParentCommand(kCmdListAdd);
        return;
      }
      if (key == GK_F14) {
        SendParentCommand(kCmdListEdit);
        return;
      }
    } else if (FormMode() != 0 || FormGridMode() == 1) {
      if ((ctrl && key == 'A') || key == GK_F13) return AddRow();
      if ((ctrl && key == 'E') || key == GK_F14 || key == GK_F20) return EditRow(key);
      if ((ctrl && key == 'D') || key == GK_F15) return DeleteRow();
      // F11 comes round again as a posted F13, once this key is done.
      if (key == GK_F11) return PostKey(GK_F13);
    }
    if (!ctrl) {
      // Function keys not used up above are offered to the hot-key hook, but only when the user
      // pressed them.
      if (user_key_ && form_grid_) OfferHotKey(key, focus);
      return;
    }
    // Other Ctrl combinations, such as Ctrl+Home, fall through to the movement keys below.
    if (key == 'A' || key == 'E' || key == 'D' || key == 'S' || key == 'H') return;
  }

  int row = focus.row;
  int col = focus.col;
  const bool editing = edit_state_ == 1 || edit_state_ == 2;
  switch (key) {
    case GK_RIGHT:
    case GK_TAB:
    case GK_RETURN:
    case GK_F9:
    case GK_F19:
      if (key == GK_TAB && shift) {
        if (editing) {
          // Going back does not store the row: at its first editable column the focus stays, and
          // the line is only shown again from the record.
          int c = NextEditColumn(row, col, -1);
          if (c > 0) MoveTo(row, c, key);
          ShowRecordInRow(row, false);
          return;
        }
        return;
      }
      if (!editing) {
        if (key == GK_RIGHT) OnHScroll(SB_LINEDOWN);
        else if (key == GK_TAB && !form_grid_) SendParentCommand(kCmdListReorder);
        else if (key == GK_RETURN) {
          long n = RowRecord(row);
          if (n > 0 && select_list_ && row_callback_ != nullptr) {
            if (d != nullptr) GoDbf(d, n);
            row_callback_(this, lookup_, row, GK_RETURN, n, row_callback_arg_);
            ShowRecordInRow(row, true);
          } else if (n > 0 && !form_grid_) {
            SendParentCommand(kIdOk);
          }
        }
        return;
      }
      if (key == GK_F9 || key == GK_F19) {
        if (edit_state_ == 1) {
          // A refused cell is still waiting for the user, so the row must not be stored over it.
          if (!last_check_passed_) return;
          // The rest of the row, up to its end, before it is stored.
          int stop = CheckRowColumns(col, cols, row);
          if (stop < cols) {
            // The save key is no character: the editor opens empty-handed.
            MoveTo(row, stop, GK_RETURN);
            if (!IsEditorOpen(row, stop)) OnEditCell(row, stop, -1, -1, GK_RETURN);
            return;
          }
        }
        StoreRow(key);
        return;
      }
      {
        // No further column to enter means that the row is complete, and it is stored.
        int c = NextEditColumn(row, col, 1);
        if (c < 0) {
          StoreRow(key);
          return;
        }
        MoveTo(row, c, key);
      }
      return;
    case GK_LEFT:
      if (!editing) {
        OnHScroll(SB_LINEUP);
        return;
      }
      {
        int c = NextEditColumn(row, col, -1);
        if (c > 0) MoveTo(row, c, key);
        ShowRecordInRow(row, false);
      }
      return;
    case GK_UP:
    case GK_F16: {
      // The edited row is stored before the user may leave it upwards; if that fails, the focus
      // stays.
      if (form_grid_ && edit_state_ == 2 && !StoreRow(GK_F19)) return;
      if (row > fixed) {
        MoveTo(row - 1, col, key);
      } else {
        long first = RowRecord(fixed);
        // At the top the table scrolls and the focus keeps its place on the screen.
        if (first > 0 && !whole_table_) {
          FillRowsFromTable(-2, first, key);
          FocusRow(fixed, col);
        }
      }
      // The row moved to goes into edit by a posted F20, after this key is finished. A row without
      // a valid record ends the edit instead.
      if (form_grid_ && edit_state_ == 2 && GetFocusCell().row != row) {
        long n = RowRecord(GetFocusCell().row);
        if (d != nullptr && n >= 1 && n <= d4recCount(d)) {
          GoDbf(d, n);
          PostKey(GK_F20);
        } else {
          if (d != nullptr) d4blank(d);
          edit_state_ = 0;
        }
      }
      return;
    }
    case GK_DOWN:
    case GK_F17: {
      if (form_grid_ && (ctrl || key == GK_F17) && editing) {
        // Read before the store, which may change the state.
        bool adding = edit_state_ == 1;
        StoreRow(GK_F19);
        if (adding) PostKey(GK_F13);
        return;
      }
      if (form_grid_ && editing) {
        // A plain Down in a row under entry acts as Enter: on to the next column, or store the row
        // after the last one.
        int c = NextEditColumn(row, col, 1);
        OnKeyDown(c < 0 ? GK_TAB : GK_RETURN, false, false);
        return;
      }
      if (row < rows - 1) {
        // A browsing form grid stays on its last record (the row after it
        // is kept empty for a new line).
        if (form_grid_ && edit_state_ == 0 && RowRecord(row) > 0 && RowRecord(row + 1) == 0) return;
        MoveTo(row + 1, col, key);
      } else if (!whole_table_ && RowRecord(rows - 1) > 0) {
        // Filling from the second data row moves the page by one line: rows showing records 11 to
        // 19 then show 12 to 20, and the focus stays at the bottom.
        long second = RowRecord(fixed + 1);
        if (second > 0) {
          FillRowsFromTable(1, second, key);
          FocusRow(rows - 1, col);
        }
      }
      return;
    }
    case GK_NEXT: {
      if (edit_state_ == 2) {
        if (!StoreRow(GK_F19)) return;
        edit_state_ = 0;
      }
      long last = RowRecord(rows - 1);
      // The last record shown becomes the top line of the next page, so one line stays in view for
      // orientation.
      if (!whole_table_ && last > 0) {
        FillRowsFromTable(1, last, kFillPage);
        FocusRow(fixed, col);
      } else {
        FocusRow(rows - 1, col);
      }
      return;
    }
    case GK_PRIOR: {
      if (edit_state_ == 2) {
        if (!StoreRow(GK_F19)) return;
        edit_state_ = 0;
      }
      long first = RowRecord(fixed);
      if (!whole_table_ && first > 0) FillRowsFromTable(-1, first, kFillPageUp);
      FocusRow(fixed, col);
      return;
    }
    case GK_HOME:
    case GK_F23:
      if (!ctrl && key == GK_HOME) {
        MoveTo(row, GetFixedColumnCount(), key);
        return;
      }
      // As a starting record 0 stands for the table's beginning; End below passes -1 for its end.
      if (!whole_table_) FillRowsFromTable(1, 0, key);
      FocusRow(fixed, col);
      return;
    case GK_END:
    case GK_F24:
      if (!ctrl && key == GK_END) {
        MoveTo(row, cols - 1, key);
        return;
      }
      if (!whole_table_) FillRowsFromTable(1, -1, key);
      {
        // A browsing form grid: the last record's row, not the empty rows
        // after it (where the focus would have no line to act on).
        int last = rows - 1;
        if (form_grid_ && edit_state_ == 0)
          while (last > fixed && RowRecord(last) == 0) --last;
        FocusRow(last, col);
      }
      return;
    case GK_ESCAPE:
      EscapeKey();
      return;
    case GK_F5:
      if (select_list_) SendParentCommand(kIdOk);
      return;
    case GK_F6:
      if (select_list_ && lookup_->selectAll) SendParentCommand(kCmdListSelectAll);
      return;
    case GK_SPACE:
      if (form_grid_) {
        // Space fills the page again from the same top record, which picks up changes in the table
        // without moving the view.
        long first = RowRecord(fixed);
        FillRowsFromTable(1, first > 0 ? first : 0, kFillSpace);
      }
      return;
    default: return;
  }
}

// ---------------------------------------------------------------------------
// Scrolling and resizing a bound grid.

void CBoundGrid::ScrollEntry() {
  // The form's record is remembered once per visit. The flag stays set until EnterBrowse or
  // EscInGrid clears it, so later scrolling does not overwrite the record to go back to.
  if (!remembered_record_ && edit_state_ == 0 && FormMode() == 0 && FormGridMode() != 1) {
    remembered_record_ = true;
    FormRememberRecord();
  }
  TakeFocus();
  entry_flag_ = 0;
  if (!IsValid(GetFocusCell()) && GetRowCount() > GetFixedRowCount()) FocusRow(GetFixedRowCount(), 0);
}

// False stops the scroll. Horizontal moves pass without ending the open cell, while vertical ones
// in a form grid must first settle the row under entry.
bool CBoundGrid::BeforeScroll(int bar, int code) {
  if (!bound_) return true;
  if (bar == SB_HORZ) {
    if (form_grid_ && (entry_flag_ != 0 || edit_state_ == 0)) {
      if (FormMode() == 2 && !FormHasActiveGrid()) return false;
      ScrollEntry();
    }
    return true;
  }
  const long n = RowRecord(FirstSelectedRow());
  // Noted here because the focus may move while scrolling; AfterVScroll returns to this column.
  scroll_start_col_ = GetFocusCell().col;
  if (edit_state_ != 0 && ((FormGridMode() == 1 && FormMode() != 0) || n <= 0)) return false;
  SetFormChecksEnabled(1);
  if (!form_grid_) return true;
  EndEditing();
  // A new row cannot scroll away. Its cell is closed during the scroll and opened again when the
  // scroll ends, if it is still in view.
  if (edit_state_ == 1) {
    CCellID focus = GetFocusCell();
    if (code == SB_ENDSCROLL && IsValid(focus) && IsCellVisible(focus.row, focus.col))
      OnEditCell(focus.row, focus.col, -1, -1, 1);
    return false;
  }
  if (edit_state_ == 2) {
    if (code == SB_ENDSCROLL) {
      // An edited row is stored as by F19 once the scroll ends, without moving to the next row.
      OnKeyDown(GK_F19, false, false);
      edit_state_ = 0;
    }
    return false;
  }
  if (entry_flag_ != 0 || edit_state_ == 0) {
    if (FormMode() == 2 && !FormHasActiveGrid()) return false;
    ScrollEntry();
  }
  return true;
}

void CBoundGrid::AfterVScroll(int code) {
  if (!form_grid_ || edit_state_ != 2) return;
  long n = RowRecord(FirstSelectedRow());
  DATA4* d = Table();
  if (n > 0 && d != nullptr && n <= d4recCount(d)) {
    if (HasSetDataBuf())
      CallSetDataBuf(n - 1);
    else
      GoDbf(d, n);
    if (scroll_start_col_ >= 0) SetFocusCell(GetFocusCell().row, scroll_start_col_);
    // F20 goes on with the edit in the column noted before the scroll, on the row now selected.
    OnKeyDown(GK_F20, false, false);
  } else {
    if (d != nullptr) d4blank(d);
    edit_state_ = 0;
  }
}

void CBoundGrid::AfterResize() {
  if (!form_grid_ || lookup_ == nullptr || lookup_->rowHeight <= 0) return;
  const GridRect client = GetClientRect();
  // Whole rows that fit, fixed ones included: 205 pixels at a row height of 20 give 10. If neither
  // this number nor the width has changed there is nothing to do, and the rows are not read again.
  const int fit = client.Height() / lookup_->rowHeight;
  if (fit == lookup_->rows && client.Width() == stored_width_) return;
  if (fit <= GetFixedRowCount()) return;
  const bool wasValid = IsValid(GetFocusCell());
  lookup_->rows = fit;
  // Taken before the row count changes, so the same record stays on top after the refill.
  const long first = RowRecord(GetFixedRowCount());
  SetRowCount(fit);
  FillRowsFromTable(1, first > 0 ? first : 0, kFillRowChanged);
  ExpandRowsToFit(true);
  stored_width_ = client.Width();
  // A smaller grid may have lost the focused row; the focus then moves to the last row left.
  if (wasValid && !IsValid(GetFocusCell())) FocusRow(fit - 1, 0);
}
