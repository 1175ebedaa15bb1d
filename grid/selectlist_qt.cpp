/*
 * Runs modal pick lists over a CodeBase table: one dialog takes a single row, the other gathers a
 * set of record numbers into a buffer its caller owns. Setup must run before exec, because the
 * first show event builds the grid, fills it from the table and decides whether the whole range
 * fits or a page of rows must be refilled while scrolling. That decision, the row count, the row
 * height and the window rectangle live in the LookupDesc, so they outlast the dialog and shape the
 * next opening. The single list borrows the table from a form: it saves tag, record and unsaved
 * buffer on entry and puts them back when it closes. The functions at the end wrap these dialogs
 * for the department list and install them as the runners that forms call.
 */
#include "grid/selectlist_qt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/messages.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/dataform_qt.h"
#include "forms/screendef.h"
#include "forms/smalldlg_qt.h"
#include "grid/gridcell.h"
#include "grid/gridctrl_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/rights.h"

namespace {

// Returns a reference, so the fallback is a static built once. It holds just the grid's
// placeholder and no buttons, which is one reason the code below tests what Control() returns
// before using it.
const DialogTemplate& TemplateOf() {
  static const DialogTemplate missing = [] {
    DialogTemplate t;
    t.width = 300;
    t.height = 170;
    t.styles = {"thickframe"};
    DialogControl place;
    place.id = kSelectListGridPlace;
    place.x = 4;
    place.y = 4;
    place.width = 292;
    place.height = 140;
    t.controls.push_back(place);
    return t;
  }();
  const DialogTemplate* found = UiResources().FindDialog(kSelectListDialog);
  return found ? *found : missing;
}

// Rows asked for when the size of a range is still unknown. A range that fills them counts as
// long: 99 records are shown whole, 100 already make a paged list.
constexpr int kTriedRows = 100;
constexpr int kCmdReorder = 53523;
constexpr int kCmdSearch = 53524;
constexpr int kCmdAddEntry = 53525;
constexpr int kCmdEditEntry = 53526;

int LoggedInUserRights(const char* module, char* rights) {
  return GetModuleRights(module, CurrentUser().userId, rights, nullptr);
}
// SetListRightsReader swaps this and turns a null into the default, so ListRight can call it
// without a test.
ListRightsReader g_listRights = &LoggedInUserRights;

// The user's right byte of the module a lookup names for its Add and Edit;
// 1 (allowed) when it names none.
int ListRight(const LookupDesc& lookup, int byte) {
  // The module name may be padded with blanks. For a name of blanks alone find_last_not_of gives
  // npos, and npos + 1 wraps to 0, so the whole text is erased and the empty test below applies.
  std::string module = lookup.addEditModule;
  module.erase(module.find_last_not_of(' ') + 1);
  if (module.empty()) return 1;
  char rights[8] = {};
  g_listRights(module.c_str(), rights);  // all 0 without a rights record
  return rights[byte];
}

// A list is never taller or wider than the screen it opens on: its grid
// scrolls and its buttons, which keep to its bottom, stay in view. A list
// below its field that runs past the screen's bottom ends there when it
// can; otherwise it moves up into the screen. Sideways it moves only when
// asked (the multi-selection keeps its given place across).
void KeepOnScreen(QWidget* list, bool placedAbove, bool sideways = true) {
  QScreen* screen = list->screen() != nullptr ? list->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // What the window frame adds to the client size; resize() takes the size without it, while the
  // screen must hold both.
  const QSize frame = list->frameGeometry().size() - list->size();
  int w = sideways ? std::min(list->width(), area.width() - frame.width()) : list->width();
  int h = std::min(list->height(), area.height() - frame.height());
  const QRect at = list->frameGeometry();
  // With a screen bottom of 767, a list at top 600, a frame of 30 and a height of 200 would end at
  // 829. The room left is 767 + 1 - 600 - 30 = 138, which is not below the minimum of 100, so the
  // list shrinks to 138 and stays where it is.
  if (!placedAbove && at.top() >= area.top() && at.top() + frame.height() + h - 1 > area.bottom()) {
    const int room = area.bottom() + 1 - at.top() - frame.height();
    if (room >= list->minimumHeight()) h = room;
  }
  if (w != list->width() || h != list->height()) list->resize(std::max(w, 1), std::max(h, 1));
  const QRect placed = list->frameGeometry();
  const int x = !sideways ? placed.left()
                          : std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() - placed.width() + 1));
  // The inner max keeps the upper bound from falling below the lower one when the window is larger
  // than the screen; std::clamp is undefined for such bounds.
  const int y = std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() - placed.height() + 1));
  if (x != placed.left() || y != placed.top()) list->move(x, y);
}

// Key numbers count from 1. A number outside the lookup's keys gives null, so callers can ask for
// key 2 without knowing whether there is one.
const LookupKey* Key(const LookupDesc* lookup, int number) {
  if (lookup == nullptr || lookup->keys == nullptr || number < 1 || number > lookup->keys->count) return nullptr;
  return &lookup->keys->keys[static_cast<size_t>(number - 1)];
}

}  // namespace

CSelectListDlg::CSelectListDlg(QWidget* parent) : CResourceDialog(TemplateOf(), parent) {
  setMinimumSize(350, 100);
}

CSelectListDlg::~CSelectListDlg() = default;

// The lookup holds a pointer to the table pointer, so it is read afresh on each call and gives
// null while the table is not open.
DATA4* CSelectListDlg::Table() const {
  return lookup_ != nullptr && lookup_->table != nullptr ? *lookup_->table : nullptr;
}

// Notes the table's state, then finds the record the list opens on by seeking the typed text, and
// returns to the record it came from. The tag is saved before another one is selected, since
// TakeRow and Back select the saved one again.
void CSelectListDlg::Setup(LookupDesc* lookup, FieldDesc* desc, std::string* text, int width) {
  lookup_ = lookup;
  desc_ = desc;
  text_ = text;
  width_ = width;
  DATA4* table = Table();
  if (table == nullptr) return;
  savedTag_ = d4tagSelected(table);
  const LookupKey* active = Key(lookup, lookup->keys->ActiveKey() == 2 ? 2 : 1);
  if (active != nullptr && active->tag != nullptr && *active->tag != nullptr) d4tagSelect(table, *active->tag);
  savedRecord_ = d4recNo(table);
  FormScreen* form = lookup->form;
  // A list opened from a field never moves the form off its own record,
  // nor writes what is being entered there while it walks the table.
  if (form != nullptr && form->currentTable == table && desc != nullptr) {
    // d4changed with 0 clears the changed flag and returns its old value. With the flag still set,
    // CodeBase would write the half-entered record to the file as soon as a seek or go leaves it.
    savedBuffer_.assign(d4record(table), static_cast<size_t>(d4recWidth(table)));
    hasSavedBuffer_ = true;
    savedChanged_ = d4changed(table, 0);
  }
  // Without a text there is nothing to seek; such a caller names the opening record itself through
  // SetStartRecord.
  if (text == nullptr) return;
  const LookupKey* first = Key(lookup, 1);
  const std::string prefix = first != nullptr ? first->prefix : std::string();
  std::string typed = text->substr(0, std::min(text->size(), static_cast<size_t>(std::max(width, 0))));
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  // The prefix limits the list to one part of the index, so it goes in front of the typed text:
  // prefix "01" and a typed "AB  " seek "01AB". Trailing blanks are dropped so that a partly typed
  // code matches as the beginning of a key.
  const std::string sought = prefix + typed;
  // A seek without an exact match stops on the next higher key, so the list opens near the typed
  // text. Only a seek past the last key ends in r4eof, and then no start record is set.
  int rc = sought.empty() ? d4top(table) : d4seek(table, sought.c_str());
  if (rc == r4eof || d4eof(table)) {
    d4go(table, savedRecord_);
    return;
  }
  TAG4* tag = d4tagSelected(table);
  std::string key;
  if (tag != nullptr && t4expr(tag) != nullptr) key = ExpressionKeyText(t4expr(tag));
  // The next higher key may belong to another prefix: seeking "01ZZ" can stop on "02AA". Such a
  // record lies outside the list and is not taken as the start.
  if (prefix.empty() || key.compare(0, prefix.size(), prefix) == 0) startRecord_ = d4recNo(table);
  d4go(table, savedRecord_);
}

// A dialog can be shown more than once, but grid and rows are built on the first show alone. This
// comes before the base class handles the event, so the window already has its place and size.
void CSelectListDlg::showEvent(QShowEvent* event) {
  if (!opened_) InitDialog();
  CResourceDialog::showEvent(event);
}

// Puts the grid where the placeholder was, places the window by its field, fills the rows and
// settles between whole and paged mode, then hides the buttons that have no use here. The order
// matters: the window's height follows from the rows, and the fit to the screen follows from that
// height.
void CSelectListDlg::InitDialog() {
  opened_ = true;
  QRect place(8, 8, width() - 16, height() - 50);
  if (QWidget* p = Control(kSelectListGridPlace)) {
    place = p->geometry();
    delete p;
  }
  grid_ = new CGridCtrl(this);
  grid_->setGeometry(place);
  grid_->setProperty(kControlIdProperty, kSelectListGridPlace);
  grid_->show();
  // The base positions must be taken before the window is resized below, since resizeEvent
  // measures its changes against them.
  RememberLayout();
  connect(grid_, &CGridCtrl::ParentCommand, this, [this](int command) { OnCommand(command); });
  if (!windowTitle().isEmpty() && lookup_ != nullptr && !lookup_->title.empty())
    setWindowTitle(FromCp874(lookup_->title));
  if (lookup_ == nullptr || Table() == nullptr) return;

  // Where the list opens: by the lookup's position and width around the
  // field's control (for a grid column, its cell's editor or the cell),
  // kept inside the main window's client area.
  QRect anchor;
  if (desc_ != nullptr && desc_->control != nullptr) {
    anchor = QRect(desc_->control->mapToGlobal(QPoint(0, 0)), desc_->control->size());
  } else if (desc_ != nullptr && desc_->grid != nullptr) {
    CGridCtrl* grid = desc_->grid;
    GridRect cell;
    if (QWidget* editor = grid->EditorWindow())
      anchor = QRect(editor->mapToGlobal(QPoint(0, 0)), editor->size());
    else if (grid->GetCellRect(grid->GetFocusCell(), &cell))
      anchor = QRect(grid->mapToGlobal(QPoint(cell.left, cell.top)), QSize(cell.Width(), cell.Height()));
  }
  // Only width and height are taken over from the last run; the position is worked out anew
  // because the field may be elsewhere.
  const bool remembered = lookup_->rect[2] > 0 && lookup_->rect[3] > 0;
  if (!anchor.isNull()) {
    QRect main = QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->availableGeometry()
                                                             : QRect(0, 0, 1024, 768);
    QRect view;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* frame = qobject_cast<QMainWindow*>(top);
      if (frame == nullptr || !frame->isVisible()) continue;
      QWidget* client = frame->centralWidget() != nullptr ? frame->centralWidget() : frame;
      main = QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
      if (auto* area = frame->findChild<QMdiArea*>())
        if (QMdiSubWindow* child = area->activeSubWindow(); child && child->widget())
          view = QRect(child->widget()->mapToGlobal(QPoint(0, 0)), child->widget()->size());
      break;
    }
    if (view.isNull()) view = main;
    int w = width();
    int h = height();
    // A remembered size wins. Otherwise a negative control[2] means the width of the active view,
    // a positive one is the width itself, and 0 keeps the template's width.
    if (remembered) {
      w = lookup_->rect[2];
      h = lookup_->rect[3];
    } else if (lookup_->control[2] < 0) {
      w = view.width();
    } else if (lookup_->control[2] > 0) {
      w = lookup_->control[2];
    }
    w = std::max(w, minimumWidth());
    h = std::max(h, minimumHeight());
    // For both directions -1 means at the field and -2 centred in the view; other values are taken
    // as screen coordinates.
    const int vertical = lookup_->control[0];
    const int horizontal = lookup_->control[1];
    int y = vertical == -1 ? anchor.bottom() + 1 : vertical == -2 ? view.center().y() - h / 2 : vertical;
    int x = horizontal == -1 ? anchor.left() - 5 : horizontal == -2 ? view.center().x() - w / 2 : horizontal;
    // The window's frame counts: the list is placed as a whole.
    const int frameH = h + frameGeometry().height() - geometry().height();
    const int frameW = w + frameGeometry().width() - geometry().width();
    // Past the bottom: above the anchor, when it fits there.
    if (y + frameH > main.bottom() && anchor.top() - frameH > main.top()) {
      y = anchor.top() - frameH;
      // Kept for later: when the height is fitted to the rows, a list above its field has to move
      // its top edge so that its bottom edge stays at the field.
      placedAbove_ = true;
    }
    if (x + frameW > main.right()) x = main.right() - frameW;
    resize(w, h);
    move(std::max(x, 0), std::max(y, 0));
  } else if (remembered) {
    resize(lookup_->rect[2], lookup_->rect[3]);
  }

  // Mode 1 is found again by every opening (the range may have grown); the
  // grid then keeps the focus on the record sought.
  if (lookup_->wholeTable == 1) lookup_->wholeTable = 0;
  grid_->AttachLookup(1, lookup_);
  const int configured = std::max(lookup_->rows, 3);
  // A range already known to be long gets its page size at once, which spares the trial fill. The
  // row added below is the heading.
  const int rows = lookup_->wholeTable == 2 ? configured : kTriedRows;
  grid_->SetRowCount(rows + 1);
  grid_->SetColumnCount(lookup_->columnCount + 1);
  grid_->SetFixedRowCount(1);
  grid_->SetFixedColumnCount(1);
  grid_->EnableSelection(true);
  grid_->SetFixedRowSelection(false);
  grid_->SetListMode(true);
  grid_->SetSingleRowSelection(true);
  grid_->SetEditable(false);
  grid_->EnableTitleTips(true);
  grid_->SetRowResize(false);
  grid_->SetColumnResize(true);
  // Column 0 has no width here; in the multiple selection the same column carries the mark.
  grid_->SetColumnWidth(0, 0);
  const LookupKey* active = Key(lookup_, lookup_->keys->ActiveKey() == 2 ? 2 : 1);
  if (active != nullptr && active->column > 0) grid_->SetSortColumn(active->column);
  grid_->FillRowsFromTable(1, startRecord_, kFillFirst);

  if (lookup_->wholeTable != 2) {
    int filled = 0;
    // Rows without a record number are blank, so this counts the records that were really found.
    for (int r = 1; r < grid_->GetRowCount(); ++r)
      if (grid_->RowRecord(r) != 0) ++filled;
    if (filled >= kTriedRows) {
      // A long range: a page of rows, refilled as it scrolls.
      lookup_->wholeTable = 2;
      grid_->SetRowCount(configured + 1);
      grid_->FillRowsFromTable(1, grid_->RowRecord(1), kFillFirst);
      grid_->ExpandRowsToFit();
      // The height after the rows were stretched to fill the page; resizeEvent divides by it to
      // learn how many rows fit, and does not repage while it is 0.
      lookup_->rowHeight = grid_->GetRowHeight(grid_->GetRowCount() - 1);
    } else {
      lookup_->wholeTable = 1;
      // The trial fill began at the record sought, so rows in front of it may be absent. Filling
      // from 0 begins at the start of the range; the record sought is then looked up among the
      // rows, and the focus falls to row 1 if it is not there.
      if (startRecord_ != 0 && filled > 0) {
        // Every record of the range in the grid, the focus on the one sought.
        grid_->FillRowsFromTable(1, 0, kFillFirst);
        filled = 0;
        int at = 1;
        for (int r = 1; r < grid_->GetRowCount(); ++r) {
          if (grid_->RowRecord(r) == 0) continue;
          ++filled;
          if (grid_->RowRecord(r) == startRecord_) at = r;
        }
        grid_->SetRowCount(filled + 1);
        grid_->SetFocusCell(at, 1);
        grid_->SetSelectedRange(at, 0, at, grid_->GetColumnCount() - 1, true);
      }
      // An empty range still shows a heading and three blank rows, without the buttons to take a
      // row or to search.
      if (filled == 0) {
        grid_->SetRowCount(4);
        for (int id : {1, kCmdSearch})
          if (QWidget* w = Control(id)) w->hide();
      } else if (grid_->GetRowCount() != filled + 1) {
        grid_->SetRowCount(filled + 1);
      }
      // The dialog takes the height of the rows it holds, keeping the side
      // next to the field where it is.
      const int diff = grid_->GetVirtualHeight() - grid_->GetClientRect().Height();
      if (diff != 0) {
        const QPoint at = pos();
        resize(width(), std::max(minimumHeight(), height() + diff));
        // A diff of -60 makes the list 60 lower in height and moves its top 60 down; a positive
        // diff moves the top up.
        if (placedAbove_) move(at.x(), at.y() - diff);
      }
    }
  }
  const LookupKey* second = Key(lookup_, 2);
  if (second == nullptr || second->column <= 0)
    if (QWidget* w = Control(kCmdReorder)) w->hide();
  // Add and Edit: hidden without their event, greyed for a user whose add
  // (edit) right of the lookup's module is 0.
  if (QWidget* w = Control(kCmdAddEntry)) {
    if (lookup_->add == nullptr || IsNoAction(lookup_->add))
      w->hide();
    else if (ListRight(*lookup_, 2) == 0)
      w->setEnabled(false);
  }
  if (QWidget* w = Control(kCmdEditEntry)) {
    if (lookup_->edit == nullptr || IsNoAction(lookup_->edit))
      w->hide();
    else if (ListRight(*lookup_, 3) == 0)
      w->setEnabled(false);
  }
  const LookupKey* first = Key(lookup_, 1);
  // Kept in the lookup as well as hiding the button, because OnCommand tests it when the search
  // command comes from elsewhere.
  lookup_->noFindBox = first == nullptr || first->column <= 0 ? 1 : 0;
  if (lookup_->noFindBox)
    if (QWidget* w = Control(kCmdSearch)) w->hide();
  // Must come before the test below: it may shrink the window and with it the grid, and only then
  // is it known whether the rows still fit.
  KeepOnScreen(this, placedAbove_);
  if (lookup_->wholeTable == 1 && grid_->GetVirtualHeight() > grid_->GetClientRect().Height()) {
    // More rows than the screen holds: a page of the rows that fit,
    // refilled as it scrolls, from the row in focus.
    const int fixed = grid_->GetFixedRowCount();
    const int rowHeight = std::max(1, grid_->GetRowHeight(fixed));
    // A client height of 400 with a heading of 20 and rows of 19 leaves 380 / 19 = 20 whole rows.
    const int fit = std::max(1, (grid_->GetClientRect().Height() - grid_->GetFixedRowHeight()) / rowHeight);
    // Read before the row count changes, since the focused row may be among those cut off. The
    // page then starts with this record, which is why the focus goes to the first row below the
    // heading.
    const long focus = grid_->RowRecord(std::max(fixed, grid_->GetFocusCell().row));
    lookup_->wholeTable = 2;
    grid_->SetRowCount(fit + fixed);
    grid_->FillRowsFromTable(1, focus > 0 ? focus : grid_->RowRecord(fixed), kFillFirst);
    grid_->ExpandRowsToFit();
    lookup_->rowHeight = grid_->GetRowHeight(grid_->GetRowCount() - 1);
    grid_->SetFocusCell(fixed, 1);
    grid_->SetSelectedRange(fixed, 0, fixed, grid_->GetColumnCount() - 1, true);
  }
  grid_->setFocus();
}

// Notes the sizes and positions once, at the template's size. resizeEvent works from these fixed
// values and not from the last size, so rounding or many small steps cannot make the buttons
// drift.
void CSelectListDlg::RememberLayout() {
  layoutBase_ = size();
  gridBase_ = grid_ != nullptr ? grid_->geometry() : QRect();
  buttonBase_.clear();
  for (int id : {1, 2, kCmdReorder, kCmdSearch, kCmdAddEntry, kCmdEditEntry, 9})
    if (QWidget* w = Control(id)) buttonBase_.emplace_back(w, w->pos());
}

void CSelectListDlg::resizeEvent(QResizeEvent* event) {
  CResourceDialog::resizeEvent(event);
  // Resize events also arrive before InitDialog has made the grid; there is nothing to lay out
  // then.
  if (grid_ == nullptr || !layoutBase_.isValid()) return;
  // The grid stretches with the dialog; the buttons keep their distance to
  // its bottom-left corner.
  const int dx = width() - layoutBase_.width();
  const int dy = height() - layoutBase_.height();
  grid_->setGeometry(gridBase_.adjusted(0, 0, dx, dy));
  for (auto& [w, at] : buttonBase_) w->move(at.x(), at.y() + dy);
  // A paged list shows as many rows as now fit, refilled from its first.
  if (lookup_ == nullptr || lookup_->wholeTable != 2 || lookup_->rowHeight <= 0) return;
  // A grid 420 high with a heading of 20 and rows of 20 holds 20 rows. If that is the present
  // number nothing is read, so small drags of the border cost no table access.
  const int fit = std::max(1, (grid_->height() - grid_->GetFixedRowHeight()) / lookup_->rowHeight);
  const int fixed = grid_->GetFixedRowCount();
  if (fit == grid_->GetRowCount() - fixed) return;
  const long first = grid_->RowRecord(fixed);
  const int focusRow = grid_->GetFocusCell().row;
  grid_->SetRowCount(fit + fixed);
  grid_->FillRowsFromTable(1, first > 0 ? first : 0, kFillFirst);
  grid_->ExpandRowsToFit();
  // The page starts at the same record as before, so the same row number is the same choice; it is
  // pulled in when the page has become shorter.
  const int row = std::clamp(focusRow, fixed, grid_->GetRowCount() - 1);
  grid_->SetFocusCell(row, std::max(1, grid_->GetFocusCell().col));
  grid_->SetSelectedRange(row, 0, row, grid_->GetColumnCount() - 1, true);
  // The new page size goes into the lookup, so that the next opening starts with it.
  lookup_->rows = fit;
}

// Takes commands from the dialog's buttons and, through ParentCommand, from the grid. Command 1
// takes the selected row and 2 leaves without a choice.
void CSelectListDlg::OnCommand(int id) {
  switch (id) {
    case 1: TakeRow(); return;
    case 2: reject(); return;
    case kCmdReorder:
      if (grid_) {
        grid_->SelectKey(0);
        grid_->setFocus();
      }
      return;
    case kCmdSearch:
      if (grid_ && !lookup_->noFindBox) {
        grid_->QuickFind(0);
        grid_->setFocus();
      }
      return;
    case kCmdAddEntry:
    case kCmdEditEntry: {
      QWidget* button = Control(id);
      // The grid can send a command whose button is hidden or greyed, so the button's state is
      // tested here too; otherwise the rights applied in InitDialog would hold for the mouse
      // alone.
      if (grid_ == nullptr || (button != nullptr && (button->isHidden() || !button->isEnabled()))) return;
      ScreenCallback event = id == kCmdAddEntry ? lookup_->add : lookup_->edit;
      if (event == nullptr || IsNoAction(event)) return;
      const long record = grid_->GetSelectedRecordNumber();
      // Editing needs a selected record, while adding also works in an empty list. If there is
      // one, the table is put on it first, so the event finds it as the current record.
      if (id == kCmdEditEntry && record <= 0) return;
      if (record > 0) d4go(Table(), record);
      CallbackCall call;
      call.form = lookup_->form;
      call.lookup = lookup_;
      const int answer = event(call);
      grid_->setFocus();
      // An answer of 0 means the event went through; with other answers the list stays as it is.
      if (answer == 0) {
        grid_->RefreshFocusRow(true);
        // A record just added is the choice.
        if (id == kCmdAddEntry) QMetaObject::invokeMethod(this, [this] { OnCommand(1); }, Qt::QueuedConnection);
      }
      return;
    }
    default: CResourceDialog::OnCommand(id);
  }
}

// Closes the list with the selected row. With no text to fill and no saved buffer, the table is
// left on the chosen record, and that position is the result. For a field on the form's own table
// the record is put back and the code in the text is the result.
void CSelectListDlg::TakeRow() {
  DATA4* table = Table();
  if (lookup_ != nullptr) {
    lookup_->rect[2] = width();
    lookup_->rect[3] = height();
  }
  // Row 0 is the heading, so a row counts as chosen from 1 on, and a blank row has no record.
  const int row = grid_ != nullptr ? grid_->FirstSelectedRow() : -1;
  const long record = row > 0 ? grid_->RowRecord(row) : 0;
  if (table == nullptr || record <= 0) return;  // nothing chosen: stay open
  if (table->pFilter != nullptr)
    x4go(table->pFilter, record);
  else
    d4go(table, record);
  std::string value;
  if (text_ != nullptr) {
    value = grid_->GetItemText(row, 1);
    // The shorter of the two widths cuts the code, and blanks then fill it to width_: with width_
    // 10 and a field width of 6, "CUST000123" becomes "CUST00" and four blanks.
    size_t limit = static_cast<size_t>(std::max(width_, 0));
    if (desc_ != nullptr && desc_->width > 0) limit = std::min(limit, static_cast<size_t>(desc_->width));
    value = value.substr(0, std::min(value.size(), limit));
    value.resize(static_cast<size_t>(std::max(width_, 0)), ' ');
  }
  if (hasSavedBuffer_) {
    // The form's own record stays as it was, unsaved changes and all.
    d4go(table, savedRecord_);
    std::memcpy(d4record(table), savedBuffer_.data(), savedBuffer_.size());
    d4changed(table, savedChanged_);
    hasSavedBuffer_ = false;
  }
  if (text_ != nullptr) *text_ = value;
  d4tagSelect(table, savedTag_);
  done(1);
}

// Undoes what Setup did to the table. The go must come first because it reads the stored record
// over the buffer; then the entered data is copied back, and the changed flag is set last so that
// the go does not write anything.
void CSelectListDlg::Back() {
  DATA4* table = Table();
  if (table == nullptr) return;
  if (savedRecord_ > 0) d4go(table, savedRecord_);
  if (hasSavedBuffer_) {
    std::memcpy(d4record(table), savedBuffer_.data(), savedBuffer_.size());
    d4changed(table, savedChanged_);
    hasSavedBuffer_ = false;
  }
  d4tagSelect(table, savedTag_);
}

// Qt also calls this for Escape and the window's close button, so these restore the table as well.
// The result is 2, while callers take just 1 as a choice.
void CSelectListDlg::reject() {
  if (lookup_ != nullptr) {
    lookup_->rect[2] = width();
    lookup_->rect[3] = height();
  }
  Back();
  done(2);
}

// ---------------------------------------------------------------------------

namespace {

const DialogTemplate& MultiTemplateOf() {
  const DialogTemplate* found = UiResources().FindDialog(kMultiSelectDialog);
  return found ? *found : TemplateOf();
}

constexpr int kCountEdit = 28537;
constexpr int kCmdSelectAll = 53540;
// Image numbers for column 0 of a row.
constexpr int kMarkChosen = 0;
constexpr int kMarkFree = 1;

}  // namespace

CMultiSelectDlg::CMultiSelectDlg(QWidget* parent) : CResourceDialog(MultiTemplateOf(), parent) {
  setMinimumSize(350, 100);
}

// The buffer stays the caller's and must hold maxItems entries of itemSize bytes, at least 4 each.
// An entry begins with the record number as a 32-bit integer; the bytes after it are free for the
// caller. Clearing it drops choices from an earlier run.
void CMultiSelectDlg::Setup(LookupDesc* lookup, MultiSelectNotify notify, char* items, int itemSize, int maxItems,
                            int selectAll) {
  lookup_ = lookup;
  notify_ = notify;
  items_ = items;
  itemSize_ = std::max(itemSize, static_cast<int>(sizeof(int32_t)));
  maxItems_ = maxItems;
  selectAll_ = selectAll;
  count_ = 0;
  if (items_ != nullptr) std::memset(items_, 0, static_cast<size_t>(itemSize_) * static_cast<size_t>(maxItems_));
  // A titled list gets its frame before it is shown: changing the flags of a
  // shown window hides it.
  if (lookup_ != nullptr && !lookup_->title.empty()) {
    setWindowFlag(Qt::FramelessWindowHint, false);
    setWindowTitle(FromCp874(lookup_->title));
  }
}

// Copied out with memcpy because an entry size that is not a multiple of 4 leaves the number
// unaligned. An index outside the chosen entries gives 0.
long CMultiSelectDlg::ItemRecord(int index) const {
  if (items_ == nullptr || index < 0 || index >= count_) return 0;
  int32_t record = 0;
  std::memcpy(&record, items_ + static_cast<size_t>(index) * static_cast<size_t>(itemSize_), sizeof record);
  return record;
}

int CMultiSelectDlg::Find(long record) const {
  for (int i = 0; i < count_; ++i)
    if (ItemRecord(i) == record) return i;
  return -1;
}

void CMultiSelectDlg::ShowCount() {
  if (auto* edit = ControlAs<QLineEdit>(kCountEdit)) edit->setText(QString::asprintf("%7d", count_));
}

void CMultiSelectDlg::Mark(int row, int image) {
  if (CGridCellBase* cell = grid_->GetCell(row, 0)) cell->SetImage(image);
  grid_->RedrawCell(row, 0);
}

// The grid takes a plain function, so the dialog travels as the argument given to AttachSelectList
// and is cast back here.
void CMultiSelectDlg::RowHandler(CBoundGrid*, LookupDesc*, int row, int key, long record, void* arg) {
  static_cast<CMultiSelectDlg*>(arg)->Row(row, key, record);
}

// Called by the grid when it fills a row and when a key is pressed on one. Enter (13) toggles the
// row: a chosen one is removed, a free one is added. In both cases the caller's notify can refuse
// by returning something other than 1.
void CMultiSelectDlg::Row(int row, int key, long record) {
  FormScreen* form = lookup_ != nullptr ? lookup_->form : nullptr;
  const int at = Find(record);
  if (key == kRowCallbackFill) {
    Mark(row, at >= 0 ? kMarkChosen : kMarkFree);
    // The caller may show a chosen row its own way (in the buffer only).
    if (notify_ != nullptr) notify_(form, kRowCallbackFill, at, count_);
    return;
  }
  if (key != 13) return;
  if (at >= 0) {
    if (notify_ != nullptr && notify_(form, 13, at, count_) != 1) {
      ShowCount();
      return;
    }
    char* entry = items_ + static_cast<size_t>(at) * static_cast<size_t>(itemSize_);
    // Closes the gap so that the chosen entries stay together at the front. With 5 entries and
    // entry 1 removed, entries 2 to 4 move down one place, the count becomes 4 and slot 4 is
    // cleared. The ranges overlap, hence memmove.
    std::memmove(entry, entry + itemSize_, static_cast<size_t>(count_ - at - 1) * static_cast<size_t>(itemSize_));
    --count_;
    std::memset(items_ + static_cast<size_t>(count_) * static_cast<size_t>(itemSize_), 0, static_cast<size_t>(itemSize_));
    Mark(row, kMarkFree);
  } else {
    if (count_ >= maxItems_) {
      ShowTextBox("Max items was selected!");
      return;
    }
    char* entry = items_ + static_cast<size_t>(count_) * static_cast<size_t>(itemSize_);
    const int32_t value = static_cast<int32_t>(record);
    // The record number is stored before notify runs, at index count_, so the caller can already
    // find the new entry there and add its own data. The count rises only after consent; a refusal
    // clears the slot again.
    std::memcpy(entry, &value, sizeof value);
    if (notify_ != nullptr && notify_(form, 13, -1, count_) != 1) {
      std::memset(entry, 0, static_cast<size_t>(itemSize_));
      ShowCount();
      return;
    }
    ++count_;
    Mark(row, kMarkChosen);
  }
  // After the count has changed, so that the lookup in Reshow sees the row's new state.
  Reshow(row, record);
  ShowCount();
  // Posted, not sent: the move to the next row happens once the present key has been dealt with.
  QCoreApplication::postEvent(grid_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
}

void CMultiSelectDlg::Reshow(int row, long record) {
  DATA4* d = lookup_ != nullptr && lookup_->table != nullptr ? *lookup_->table : nullptr;
  if (d == nullptr || record <= 0 || grid_ == nullptr || grid_->HasSetDataBuf()) return;
  // The row as a refill would show it now: what the caller keeps for a
  // chosen row (its quantity, its amount) appears at once.
  if (d4go(d, record) != 0) return;
  RefreshDbfRelation(d);
  // Between reading the record and drawing it, because the caller may change the record buffer
  // here and the row is drawn from that buffer. For a row no longer chosen the index is -1.
  if (notify_ != nullptr) notify_(lookup_->form, kRowCallbackFill, Find(record), count_);
  grid_->ShowRecordInRow(row, false);
  grid_->RedrawRow(row);
}

// Builds the list on the first show, much as InitDialog does, but without a field to stand by and
// without fitting the window to its rows. Placing comes before filling, so the grid is filled in a
// window of its final width.
void CMultiSelectDlg::showEvent(QShowEvent* event) {
  if (!opened_) {
    opened_ = true;
    QRect place(8, 8, width() - 16, height() - 50);
    if (QWidget* p = Control(kSelectListGridPlace)) {
      place = p->geometry();
      delete p;
    }
    grid_ = new CGridCtrl(this);
    grid_->setGeometry(place);
    grid_->show();
    connect(grid_, &CGridCtrl::ParentCommand, this, [this](int command) { OnCommand(command); });
    Place();
    if (lookup_ != nullptr && lookup_->table != nullptr && *lookup_->table != nullptr) {
      if (lookup_->wholeTable == 1) lookup_->wholeTable = 0;
      grid_->AttachSelectList(1, lookup_, &CMultiSelectDlg::RowHandler, this);
      const int configured = std::max(lookup_->rows, 3);
      grid_->SetRowCount((lookup_->wholeTable == 2 ? configured : kTriedRows) + 1);
      grid_->SetColumnCount(lookup_->columnCount + 1);
      grid_->SetFixedRowCount(1);
      grid_->SetFixedColumnCount(1);
      grid_->EnableSelection(true);
      grid_->SetListMode(true);
      grid_->SetSingleRowSelection(true);
      grid_->SetEditable(false);
      // Room for the mark that shows whether the row is chosen.
      grid_->SetColumnWidth(0, 18);
      grid_->FillRowsFromTable(1, startRecord_, kFillFirst);
      if (lookup_->wholeTable != 2) {
        int filled = 0;
        for (int r = 1; r < grid_->GetRowCount(); ++r)
          if (grid_->RowRecord(r) != 0) ++filled;
        if (filled >= kTriedRows) {
          lookup_->wholeTable = 2;
          grid_->SetRowCount(configured + 1);
          grid_->FillRowsFromTable(1, grid_->RowRecord(1), kFillFirst);
        } else {
          lookup_->wholeTable = 1;
          // A short range keeps at least three rows below the heading, blank ones included.
          grid_->SetRowCount(std::max(filled, 3) + 1);
        }
      }
      const LookupKey* second = Key(lookup_, 2);
      if (second == nullptr || second->column <= 0)
        if (QWidget* w = Control(kCmdReorder)) w->hide();
      const LookupKey* first = Key(lookup_, 1);
      if (first == nullptr || first->column <= 0)
        if (QWidget* w = Control(kCmdSearch)) w->hide();
    }
    if (!selectAll_)
      if (QWidget* w = Control(kCmdSelectAll)) w->hide();
    KeepOnScreen(this, false, false);
    ShowCount();
    grid_->setFocus();
  }
  CResourceDialog::showEvent(event);
}

// Unlike the single list, this one takes over a remembered rectangle whole, position included.
void CMultiSelectDlg::Place() {
  if (lookup_ == nullptr) return;
  const std::array<int, 4>& kept = lookup_->rect;
  if (kept[2] > 0 && kept[3] > 0) {
    setGeometry(kept[0], kept[1], kept[2], kept[3]);
    return;
  }
  // The main window's client area and the active document's view (the
  // main area when no document is open).
  QRect main = QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->availableGeometry()
                                                           : QRect(0, 0, 1024, 768);
  QRect view = main;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* frame = qobject_cast<QMainWindow*>(top);
    if (frame == nullptr || !frame->isVisible()) continue;
    QWidget* client = frame->centralWidget() != nullptr ? frame->centralWidget() : frame;
    main = QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
    view = main;
    if (auto* area = frame->findChild<QMdiArea*>())
      if (QMdiSubWindow* child = area->activeSubWindow(); child && child->widget())
        view = QRect(child->widget()->mapToGlobal(QPoint(0, 0)), child->widget()->size());
    break;
  }
  const int vertical = lookup_->control[0];
  const int horizontal = lookup_->control[1];
  // Without a width of its own the list takes the main area's width less its left offset. The
  // clamp then holds it between the minimum of 350 and 787: a main area of 1024 with offset 0
  // gives 787.
  int w = lookup_->control[2] >= 1 ? lookup_->control[2] : main.width() - horizontal;
  w = std::clamp(w, minimumWidth(), std::max(minimumWidth(), 787));
  const int h = height();
  int y;
  // Below -1 centres on the main area, -1 and 0 centre on the active view, and a positive value is
  // an offset from the view's top. Across, 0 already counts as an offset and puts the list at the
  // view's left edge.
  if (vertical < -1)
    y = main.center().y() - h / 2;
  else if (vertical <= 0)
    y = view.center().y() - h / 2;
  else
    y = view.top() + vertical;
  int x;
  if (horizontal < -1)
    x = main.center().x() - w / 2;
  else if (horizontal == -1)
    x = view.center().x() - w / 2;
  else
    x = view.left() + horizontal;
  resize(w, h);
  move(x, y);
}

// geometry() leaves the frame out, as setGeometry in Place does, so the window does not creep by
// the frame's size from one run to the next.
void CMultiSelectDlg::Remember() {
  if (lookup_ == nullptr) return;
  const QRect r = geometry();
  lookup_->rect = {r.x(), r.y(), r.width(), r.height()};
}

// The notify codes 116 and 117 tell the caller of OK and of select-all. OK needs at least one
// chosen row and closes unless the answer is 0; select-all closes only on 1 and does not look at
// the count, so a caller may see result 1 with nothing chosen.
void CMultiSelectDlg::OnCommand(int id) {
  FormScreen* form = lookup_ != nullptr ? lookup_->form : nullptr;
  switch (id) {
    case 1:
      Remember();
      if (count_ == 0) {
        ShowLibInfoBox(1041);
        return;
      }
      if (notify_ != nullptr && notify_(form, 116, -1, count_) == 0) return;
      done(1);
      return;
    case kCmdSelectAll:
      Remember();
      if (notify_ != nullptr && notify_(form, 117, -1, count_) == 1) done(1);
      return;
    case 2: reject(); return;
    case kCmdReorder:
      if (grid_) {
        // The rows in the next key's order from the selected row's record,
        // the first of them focused and selected.
        if (grid_->SelectKey(0) && grid_->GetRowCount() > grid_->GetFixedRowCount()) {
          const int first = grid_->GetFixedRowCount();
          grid_->SetFocusCell(first, 1);
          grid_->SetSelectedRange(first, 0, first, grid_->GetColumnCount() - 1, true);
        }
        grid_->setFocus();
      }
      return;
    case kCmdSearch:
      if (grid_) {
        grid_->QuickFind(0);
        grid_->setFocus();
      }
      return;
    default: CResourceDialog::OnCommand(id);
  }
}

// Rows already chosen would be lost, so leaving asks first, and a refusal keeps the list open. The
// entries stay in the caller's buffer; result 2 says that they do not count.
void CMultiSelectDlg::reject() {
  if (count_ > 0 && !ConfirmMessage(302)) return;
  Remember();
  done(2);
}

// ---------------------------------------------------------------------------

namespace {

// What the department list keeps between its runs.
struct RememberedList {
  // 0 until the size of the range has been tried, 1 when it fits the grid whole, 2 when it is
  // shown in pages.
  int wholeTable = 0;
  int rows = 100;
  int rowHeight = 0;
  std::array<int, 4> rect{};
};

}  // namespace

// Offers the department codes for a field and writes a code of 4 characters back into its text.
// Returns 1 when a row was taken and 0 for a cancelled list or one that could not be opened.
int DepartmentSelectList(CallbackCall& call) {
  // Static, so size and mode survive the lookup, which belongs to the field.
  static RememberedList remembered;
  if (call.form == nullptr || call.desc == nullptr || call.form->db == nullptr) return 0;
  FormScreen& form = *call.form;
  FieldDesc& desc = *call.desc;
  DATA4* codes = form.db->ISTAB_data;
  if (codes != nullptr) form.SelectFieldLookup(codes, desc);
  LookupDesc* lookup = nullptr;
  // The number of warnings so far; a warning beyond it was added by the loading below and explains
  // why there is no table.
  const size_t warned = form.warnings.size();
  // A lookup the field already has on the same table is used again; otherwise the section is
  // loaded into the field.
  if (desc.lookup && desc.lookup->entries[0].desc && desc.lookup->entries[0].table == codes && codes != nullptr)
    lookup = desc.lookup->entries[0].desc.get();
  else
    lookup = form.LoadLookup("ISDEPSL", desc, 1);
  if (lookup == nullptr) return 0;  // the library or the section is missing: a box said so
  if (lookup->table == nullptr || *lookup->table == nullptr) {
    // The section names a table that is not open.
    const std::string why = form.warnings.size() > warned ? form.warnings[warned] : "ISDEPSL: no table";
    ShowTextBox(why.c_str());
    return 0;
  }
  // Before Setup, which seeks with these prefixes.
  EvaluateKeyPrefixes(desc.lookup->entries[0]);

  CSelectListDlg list(nullptr);
  list.Setup(lookup, &desc, call.text, 4);
  // Set before exec, since the list reads these values when it is first shown; they are collected
  // again below, after a cancel too.
  lookup->wholeTable = remembered.wholeTable;
  lookup->rows = std::max(remembered.rows, 9);
  lookup->rowHeight = remembered.rowHeight;
  lookup->rect = remembered.rect;
  const int result = list.exec();
  remembered = {lookup->wholeTable, lookup->rows, lookup->rowHeight, lookup->rect};
  return result == 1 ? 1 : 0;
}

// The pair of nulls marks the end of the table.
const CallbackEntry kSelectListCallbacks[] = {{"isdepsl", &DepartmentSelectList}, {nullptr, nullptr}};

void SetListRightsReader(ListRightsReader reader) {
  g_listRights = reader != nullptr ? reader : &LoggedInUserRights;
}

// Must run before a form opens a list through these runners. Each one builds its dialog for a
// single run and turns the dialog's result into the plain answer the forms expect.
void RegisterFormBrowseList() {
  SetSelectListRunner([](LookupDesc& lookup, FieldDesc* desc, std::string* text, int width) -> int {
    CSelectListDlg list(nullptr);
    list.Setup(&lookup, desc, text, width);
    return list.exec() == 1 ? 1 : 0;
  });
  SetBrowseListRunner([](CDataForm& form, LookupDesc& list, bool fromStart) -> int {
    CSelectListDlg dialog(&form);
    // With neither field nor text, Setup saves no buffer and seeks nothing, so after OK the form's
    // table stands on the chosen record.
    dialog.Setup(&list, nullptr, nullptr, 0);
    // The list opens on the form's record, or at the start of the range.
    DATA4* table = list.table != nullptr ? *list.table : nullptr;
    dialog.SetStartRecord(fromStart || table == nullptr || d4eof(table) ? 0 : d4recNo(table));
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
  });
  SetInquiryPrompt([](std::string& expression) {
    CInquiryDlg dialog;
    dialog.expression = expression;
    if (dialog.exec() != QDialog::Accepted) return false;
    // The caller's expression is replaced only on OK; a cancelled prompt leaves it untouched.
    expression = dialog.expression;
    return true;
  });
}
