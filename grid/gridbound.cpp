/*
 * Fills a grid with the records of a table, or with lines a callback loads, and moves through them
 * by key. Attach binds the grid and resets its state; FillRowsFromTable then positions the source
 * and writes the rows downwards, each cell formatted from whatever record is current. Column 0
 * keeps the record number, or the line number plus one, and through that text later calls get from
 * a row back to its record. Switching keys and finding move the table first and refill afterwards.
 * The table's position and selected tag are shared by these steps, so a call that moves the table
 * changes what is formatted next.
 */
#include "grid/gridbound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/numbertext.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/dates.h"
#include "data/filter.h"
#include "engine/date4.h"
#include "forms/screendef.h"

namespace {

// One hook serves the grids together. While it is null, QuickFind gives up before it changes its
// entry flag.
GridFindBoxHook g_find_box = nullptr;

constexpr int kMsgDeletedRecord = 1040;

// A caption's alignment mark and the text shown.
unsigned CaptionFormat(const std::string& caption, char type, std::string* shown, bool* joinLeft) {
  *joinLeft = false;
  unsigned format = DT_SINGLELINE | DT_VCENTER;
  // The mark is cut off the shown text: ">Amount" shows "Amount" on the right. Of the three marks
  // just '<' sets joinLeft, which the fill turns into a joined header cell.
  if (!caption.empty() && (caption[0] == '^' || caption[0] == '>' || caption[0] == '<')) {
    *shown = caption.substr(1);
    if (caption[0] == '^') return format | DT_CENTER;
    if (caption[0] == '>') return format | DT_RIGHT;
    *joinLeft = true;
    return format | DT_LEFT;
  }
  *shown = caption;
  return format | (type == 'B' ? DT_RIGHT : DT_LEFT);
}

// Must know the same marks as CaptionFormat, or a width would count a character that is not drawn:
// "^Code" counts as 4.
int ShownLength(const std::string& caption) {
  if (!caption.empty() && (caption[0] == '^' || caption[0] == '>' || caption[0] == '<'))
    return static_cast<int>(caption.size()) - 1;
  return static_cast<int>(caption.size());
}

// The longest text a column's picture lets a cell show: a date in its
// picture, an amount of every digit its picture allows, grouped as the cells
// show it; empty where the picture sets no bound on the shown text.
std::string LongestShownValue(const FieldDesc* desc) {
  if (desc->type == 'D') {
    const std::string picture = desc->picture.empty() ? "DD/MM/YY" : desc->picture;
    // One byte more than the picture leaves room for the terminating zero, and the resize
    // afterwards cuts the string at it.
    std::string out(picture.size() + 1, '\0');
    date4format("20281228", out.data(), picture.c_str());
    out.resize(std::strlen(out.c_str()));
    return out;
  }
  // The picture must hold a '9' and nothing but '9', point and comma. "9,999.99" loses its comma
  // and is measured as the amount 9999.99; a picture such as "Z" bounds nothing and gives an empty
  // text.
  if ((desc->type == 'B' || desc->type == 'N') && !desc->picture.empty() &&
      desc->picture.find_first_not_of("9.,") == std::string::npos && desc->picture.find('9') != std::string::npos) {
    std::string digits;
    for (char c : desc->picture)
      if (c != ',') digits += c;
    char out[64];
    // The same width rule as in FormatCellFromRecord, so that the measured text equals the shown
    // one: a display length of 12 gives 17, a negative one gives 20, and 40 is the most.
    const int width = desc->displayLength >= 0 ? desc->displayLength + 5 : 20;
    FormatGroupedNumber(out, std::atof(digits.c_str()), std::min(width, 40), desc->decimals);
    std::string text = out;
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
  }
  return {};
}

}  // namespace

void SetGridFindBoxHook(GridFindBoxHook hook) { g_find_box = hook; }
GridFindBoxHook GetGridFindBoxHook() { return g_find_box; }

// ---------------------------------------------------------------------------
// Binding.

void CBoundGrid::Attach(int on, LookupDesc* lookup, bool formGrid) {
  DeleteAllItems();
  bound_ = on != 0;
  // Unbinding ends the form-grid state too, whatever formGrid says.
  form_grid_ = formGrid && on != 0;
  lookup_ = lookup;
  select_list_ = false;
  whole_table_ = false;
  edit_state_ = 0;
  entry_flag_ = 1;
  record_to_show_ = 0;
  appended_record_ = 0;
  sort_column_ = -1;
  // Unbinding ends here, with the state reset and the lookup pointer stored; the styles and the
  // character size stay as they were.
  if (on == 0) return;
  if (lookup_ != nullptr) {
    // Lets the new binding report a deleted record once more.
    lookup_->deletedShown = 0;
    whole_table_ = lookup_->wholeTable == 1;
  }
  SetFixedRowSelection(false);
  SetFixedColumnSelection(false);
  SetAutoSizeStyle(1);
  SetEditable(formGrid);
  if (!formGrid) AttachRowMarks();
  MeasureCharSize(&char_w_, &char_h_);
  // Column widths are multiples of char_w_, so a failed measurement must not leave it at zero,
  // which would hide the columns.
  if (char_w_ <= 0) char_w_ = 8;
  if (char_h_ <= 0) char_h_ = 16;
}

void CBoundGrid::AttachLookup(int on, LookupDesc* lookup) { Attach(on, lookup, false); }

void CBoundGrid::AttachFormGrid(int on, LookupDesc* lookup) { Attach(on, lookup, true); }

void CBoundGrid::AttachSelectList(int on, LookupDesc* lookup, GridRowCallback callback, void* arg) {
  AttachLookup(on, lookup);
  // Attach clears this flag, so it is set after the call.
  select_list_ = on != 0;
  row_callback_ = callback;
  row_callback_arg_ = arg;
}

DATA4* CBoundGrid::Table() const {
  // The lookup holds a pointer to the table pointer, read afresh on each call, so the answer can
  // change, or become null, while the grid stays bound.
  return lookup_ != nullptr && lookup_->table != nullptr ? *lookup_->table : nullptr;
}

bool CBoundGrid::HasSetDataBuf() const {
  return lookup_ != nullptr && lookup_->setDataBuf != nullptr && !IsNoAction(lookup_->setDataBuf);
}

// Needs HasSetDataBuf() to be true, since neither the lookup nor its callback is checked here.
// Lines count from 0, and the fill takes an answer of 0 to mean that the line exists.
int CBoundGrid::CallSetDataBuf(long line) {
  CallbackCall call;
  call.form = lookup_->form;
  call.lookup = lookup_;
  call.line = line;
  return lookup_->setDataBuf(call);
}

FieldDesc* CBoundGrid::ColumnDesc(int col) const {
  if (lookup_ == nullptr || lookup_->form == nullptr || col < 1) return nullptr;
  // Grid column 1 is the lookup's firstColumn: with firstColumn 5, grid column 3 is form column 7.
  // Column 0 has no description and gives null.
  size_t index = static_cast<size_t>(lookup_->firstColumn + col - 1);
  if (col > lookup_->columnCount || index >= lookup_->form->columns.size()) return nullptr;
  return lookup_->form->columns[index].get();
}

LookupKey* CBoundGrid::ActiveKeyEntry() const {
  if (lookup_ == nullptr || lookup_->keys == nullptr || lookup_->keys->count <= 0) return nullptr;
  int k = lookup_->keys->ActiveKey();
  // An active key out of range falls back to the first, so the index below stays inside the array.
  if (k < 1 || k > kLookupKeys) k = 1;
  return &lookup_->keys->keys[static_cast<size_t>(k - 1)];
}

int CBoundGrid::FormGridMode() const {
  return lookup_ != nullptr && lookup_->form != nullptr ? lookup_->form->gridMode : 0;
}

int CBoundGrid::FormMode() const { return lookup_ != nullptr && lookup_->form != nullptr ? lookup_->form->mode : 0; }

std::string CBoundGrid::GetCurrentKeyText() const {
  // The key is worked out for the current record under the selected tag; without a table or a tag
  // it is empty.
  DATA4* d = Table();
  TAG4* tag = d != nullptr ? d4tagSelected(d) : nullptr;
  if (tag == nullptr) return {};
  return ExpressionKeyText(t4expr(tag));
}

bool CBoundGrid::KeyBeginsWith(const std::string& prefix) const {
  // An empty prefix means no range, so each record belongs to it. Otherwise a key shorter than the
  // prefix does not match, and the range's tag must be selected beforehand.
  if (prefix.empty()) return true;
  std::string key = GetCurrentKeyText();
  return key.size() >= prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
}

long CBoundGrid::RowRecord(int row) const {
  // Zero stands for a row that does not exist or shows no record, such as one emptied by
  // ClearRowCells.
  if (!IsValid(row, 0)) return 0;
  std::string text = GetItemText(row, 0);
  return text.empty() ? 0 : std::atol(text.c_str());
}

int CBoundGrid::FirstSelectedRow() const {
  CCellRange r = GetSelectedCellRange();
  // Without a valid selection below the header rows the focus row counts instead; its row is
  // returned unchecked, and RowRecord tests it.
  if (r.minRow >= GetFixedRowCount() && IsValid(r.minRow, 0)) return r.minRow;
  return GetFocusCell().row;
}

long CBoundGrid::GetSelectedRecordNumber() const {
  long n = RowRecord(FirstSelectedRow());
  return HasSetDataBuf() ? n - 1 : n;
}

void CBoundGrid::GoToSelectedRowRecord() {
  long n = RowRecord(FirstSelectedRow());
  if (n > 0 && Table() != nullptr) GoDbf(Table(), n);
}

void CBoundGrid::LoadFocusRowRecord(bool refresh) {
  CCellID focus = GetFocusCell();
  if (!IsValid(focus)) return;
  long n = RowRecord(focus.row);
  if (HasSetDataBuf()) {
    // An empty row has no line of its own, so the callback is asked for the new-line position
    // instead of line -1.
    CallSetDataBuf(n > 0 ? n - 1 : kNewLinePosition);
    return;
  }
  DATA4* d = Table();
  if (d == nullptr) return;
  int rc = d4go(d, n);
  if ((rc == 0 || rc == r4entry) && refresh) RefreshDbfRelation(d);
}

void CBoundGrid::SetEditState(int state) {
  edit_state_ = state;
  // Leaving the edit state also restores the entry flag and takes the grid out of the tab order; a
  // state other than 0 changes nothing but the state itself.
  if (state == 0) {
    entry_flag_ = 1;
    SetInTabOrder(false);
    stopped_at_column_ = false;
  }
}

void CBoundGrid::SetSortColumn(int col) {
  int headerRow = lookup_ != nullptr && lookup_->headerRows > 1 ? 1 : 0;
  int old = sort_column_;
  // The new column is stored before the redraws, so the old header cell is already drawn as
  // unsorted. With two or more header rows the second is redrawn, otherwise the first.
  sort_column_ = col;
  if (old >= 0) RedrawCell(headerRow, old);
  if (col >= 0) RedrawCell(headerRow, col);
}

// ---------------------------------------------------------------------------
// Cells from the current record.

void CBoundGrid::FormatCellFromRecord(int row, int col, GV_ITEM* item) {
  // The row says just where the cell goes; the values come from the current record, so the caller
  // must have positioned the table or loaded the line before.
  item->row = row;
  item->col = col;
  item->mask = GVIF_TEXT | GVIF_FORMAT;
  item->text.clear();
  DATA4* d = Table();
  if (col == 0) {
    item->format = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    // With a data callback the number stays empty here, since this method does not know the line;
    // the fill writes it afterwards.
    if (!HasSetDataBuf() && d != nullptr) item->text = std::to_string(d4recNo(d));
    return;
  }
  FieldDesc* desc = ColumnDesc(col);
  if (desc == nullptr || desc->field == nullptr) {
    // A column without a field shows an empty text in the format of its header cell.
    item->format = GetItemFormat(0, col);
    return;
  }
  std::string text(f4str(desc->field), static_cast<size_t>(f4len(desc->field)));
  bool blankedByDisplay = false;
  if (desc->display != nullptr) {
    const std::string stored = text;
    CallbackCall call;
    call.text = &text;
    call.field = desc->field;
    call.form = lookup_->form;
    call.desc = desc;
    // Remembered so that a value the callback blanked can be told from one that was blank already:
    // the first shows nothing, the second is formatted as a number.
    const bool blankBefore = IsBlank(text);
    desc->display(call);
    blankedByDisplay = !blankBefore && IsBlank(text);
    // A callback that computes the column's own field (a balance worked out
    // per row) shows what it stored, not the text read before it ran: that
    // was the row before's value.
    std::string after(f4str(desc->field), static_cast<size_t>(f4len(desc->field)));
    if (after != stored) {
      text = std::move(after);
      blankedByDisplay = false;
    }
  }
  if (desc->kind == kFieldComboBox) {
    // Codes are compared over the column's width, or over the field's length where no width is
    // set.
    int width = desc->width > 0 ? desc->width : f4len(desc->field);
    int n = ComboIndexOfCode(desc->comboValues, width, text);
    // ComboIndexOfCode answers 0 both for the first entry and for none.
    bool found = desc->comboValues.compare(0, static_cast<size_t>(width), text, 0, static_cast<size_t>(width)) == 0 ||
                 n > 0;
    // A code in the list but without a text at its index shows the error mark too, which keeps the
    // index within comboTexts.
    if (found && static_cast<size_t>(n) < desc->comboTexts.size())
      item->text = desc->comboTexts[static_cast<size_t>(n)];
    else
      item->text = " *Error*";
    item->format = GetItemFormat(0, col);
    item->mask |= GVIF_BKCLR;
    item->crBkClr = CLR_DEFAULT;
    return;
  }
  switch (desc->type) {
    case 'D': {
      // The engine's date format, so that the year follows the company's
      // era as the date editors and the headers show it.
      std::string picture = desc->picture.empty() ? "DD/MM/YY" : desc->picture;
      // Fewer than eight characters cannot be a full year, month and day, so such a text shows as
      // empty rather than being handed to the formatter.
      if (IsBlank(text) || text.size() < 8) {
        item->text.clear();
      } else {
        std::string out(picture.size() + 1, '\0');
        date4format(text.c_str(), out.data(), picture.c_str());
        out.resize(std::strlen(out.c_str()));
        item->text = out;
      }
      item->format = 100;
      break;
    }
    case 'B':
    case 'N': {
      item->format = DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
      // A figure the row does not use, blanked by its display callback,
      // shows nothing rather than a zero.
      if (blankedByDisplay) break;
      // With a display callback the shown text is the value, as the callback may have changed it;
      // otherwise the number comes straight from the field.
      double v = desc->display != nullptr ? std::atof(text.c_str()) : f4double(desc->field);
      // Under the picture "Z" a zero amount leaves the cell empty, the text having been cleared at
      // the start.
      if (desc->picture == "Z" && GetAmountSign(&v) == 0) break;
      char out[64];
      int width = desc->displayLength >= 0 ? desc->displayLength + 5 : 20;
      FormatGroupedNumber(out, v, std::min(width, 40), desc->decimals);
      item->text = out;
      // The grouped number comes right-aligned in its width.
      item->text.erase(0, item->text.find_first_not_of(' ') == std::string::npos
                              ? item->text.size()
                              : item->text.find_first_not_of(' '));
      break;
    }
    default: {
      // The picture's length limits the text: a picture of 3 characters over a field of 10 shows
      // the first 3.
      size_t len = desc->picture.empty() ? static_cast<size_t>(f4len(desc->field)) : desc->picture.size();
      item->text = text.substr(0, std::min(len, text.size()));
      item->format = GetItemFormat(0, col);
      break;
    }
  }
}

void CBoundGrid::ShowRecordInRow(int row, bool withColumn0) {
  int cols = GetColumnCount();
  // Each cell gets a fresh item, so a combo cell's background setting does not carry over to the
  // next. In a grid with a data callback withColumn0 must be false, or the line number would be
  // overwritten with an empty text.
  for (int c = withColumn0 ? 0 : 1; c < cols; ++c) {
    GV_ITEM item;
    FormatCellFromRecord(row, c, &item);
    SetItem(item);
  }
}

void CBoundGrid::RefreshFocusRow(bool withColumn0) {
  int row = GetFocusCell().row;
  if (!IsValid(row, 0)) return;
  // The table is not moved here: the current record must already be the one of the focus row.
  ShowRecordInRow(row, withColumn0);
  RedrawRow(row);
}

void CBoundGrid::ClearRowCells(int row) {
  // Column 0 is emptied too, which makes RowRecord answer 0 for the row from then on.
  for (int c = 0; c < GetColumnCount(); ++c) {
    SetItemText(row, c, std::string());
    FieldDesc* desc = ColumnDesc(c);
    if (desc != nullptr && desc->kind == kFieldComboBox) SetItemBkColour(row, c, CLR_DEFAULT);
  }
}

// ---------------------------------------------------------------------------
// The refill.

int CBoundGrid::FillRowsFromTable(int direction, long start, int reason) {
  // A start of 0 means the beginning, -1 the end, and another value a record number or a line plus
  // one. Direction -1 puts the start on the last row, -2 on the second data row, and others on the
  // first. Where there are too few records before it, the fill begins at the top and start becomes
  // 0, which also has the header rows written again.
  LookupDesc* lu = lookup_;
  if (lu == nullptr) return 0;
  const int rows = GetRowCount();
  const int fixed = GetFixedRowCount();
  const int cols = GetColumnCount();
  const bool sdb = HasSetDataBuf();
  DATA4* d = Table();
  bool have = false;  // a record (or line) to show in the next row
  long line = 0;
  std::string prefix;
  size_t plen = 0;
  bool whole = lu->wholeTable == 1;

  if (sdb) {
    long first = 0;
    if (start == 0) {
      first = 0;
    } else if (start == -1) {
      long n = CallSetDataBuf(kNewLinePosition) - 1;
      first = n - (rows - fixed - 2);
      if (first < 0) { first = 0; start = 0; }
    } else {
      first = start - 1;
      if (direction == -1) first -= rows - fixed - 1;
      else if (direction == -2) first -= 1;
      if (first < 0) { first = 0; start = 0; }
    }
    line = first;
    have = CallSetDataBuf(first) == 0;
  } else if (d != nullptr) {
    LookupKey* key = ActiveKeyEntry();
    if (key != nullptr) {
      // The tag is selected before any move, since the seeks, the skips and KeyBeginsWith below
      // work in the selected order.
      if (key->tag != nullptr && *key->tag != nullptr) d4tagSelect(d, *key->tag);
      prefix = key->prefix;
    }
    plen = prefix.size();
    auto rangeStart = [&]() {
      if (plen > 0) return SeekDbf(d, prefix.c_str()) == 0 && KeyBeginsWith(prefix);
      return GoTopDbf(d) == 0 && !d4eof(d);
    };
    bool startWasEnd = start == -1;
    // A list over the whole table ignores the start asked for and begins at the start of its
    // range.
    if (start == 0 || whole) {
      if (reason == kFillFirst && record_to_show_ > 0 && lu->wholeTable != 0 && lu->wholeTable != 1)
        have = GoDbf(d, record_to_show_) == 0 && KeyBeginsWith(prefix);
      if (!have) have = rangeStart();
      // With no record asked for, the first of the range becomes the one to show, which the
      // marking of foundRow and the first focus below rely on.
      if (have && record_to_show_ == 0) record_to_show_ = d4recNo(d);
      start = 0;
    } else if (start == -1) {
      if (plen > 0) {
        std::string seek = prefix;
        TAG4* tag = d4tagSelected(d);
        // Looks for the first key past the range. For the prefix "AB" and a key of length 4 that
        // is "AB" followed by the byte FF; a key of length 2 has no room for another byte, so "AC"
        // is sought.
        if (tag != nullptr && static_cast<size_t>(t4keyLen(tag)) == plen)
          seek.back() = static_cast<char>(static_cast<unsigned char>(seek.back()) + 1);
        else
          seek.push_back('\xFF');
        int rc = SeekDbf(d, seek.c_str());
        // Found or after: the range ends on the record before. (A whole
        // key as prefix finds the key after it; that record is no line.)
        if (rc == 0 || rc == r4after || rc == 90) {
          have = SkipDbf(d, -1) == 0 && !d4bof(d) && KeyBeginsWith(prefix);
        } else {
          // No key follows the range, so it can end only on the table's last record.
          have = GoBottomDbf(d) == 0 && !d4eof(d) && KeyBeginsWith(prefix);
        }
        if (have) direction = -1;
      } else {
        have = GoBottomDbf(d) == 0 && !d4eof(d);
      }
      if (have) start = d4recNo(d);
    } else {
      have = GoDbf(d, start) == 0;
      // A start the table's filter refuses (a list under a condition opened
      // on the form's record): the rows from the range's start.
      if (!have && d->pFilter != nullptr) {
        have = rangeStart();
        if (have) start = 0;
      }
    }
    if (have && (direction == -1 || direction == -2)) {
      // With 12 rows and 1 fixed, a record asked for by number goes back 10 to stand on the last
      // row. The end of the range goes back 9, which leaves a free row below it.
      long back = direction == -2 ? 1 : (startWasEnd ? rows - fixed - 2 : rows - fixed - 1);
      bool ok = true;
      // Going back can pass the beginning of the table or of the prefix's range; the fill then
      // starts at the range's first record.
      if (back > 0) ok = SkipDbf(d, -back) == 0 && !d4bof(d) && KeyBeginsWith(prefix);
      if (!ok) {
        have = rangeStart();
        if (have) start = 0;
      }
    }
  }

  // The rows are then emptied, whatever record the table stands on.
  if (form_grid_ && FormHasNoRecord()) have = false;

  // Widths of the first fill.
  const bool layout = reason == kFillFirst;
  // The two sums keep columns with a display length below -1 apart from the rest; the column that
  // takes the remaining space is worked out from them.
  long sum = 0, fixedSum = 0;
  int stretch = -1;
  // Paging inside the data leaves the header rows as they are.
  const int firstRow = start == 0 ? 0 : fixed;
  const int activeKeyCol = [&] {
    LookupKey* k = ActiveKeyEntry();
    return k != nullptr ? k->column : -1;
  }();
  const bool hasSecondKey = lu->keys != nullptr && lu->keys->count > 1 && lu->keys->keys[1].column > 0;
  const COLORREF headerColour = form_grid_ ? kFormHeaderColour : kListHeaderColour;

  for (int r = firstRow; r < rows; ++r) {
    if (r < fixed) {
      for (int c = 0; c < cols; ++c) {
        GV_ITEM item;
        item.row = r;
        item.col = c;
        item.mask = GVIF_TEXT | GVIF_FORMAT;
        FieldDesc* desc = ColumnDesc(c);
        if (c == 0 || desc == nullptr) {
          item.format = DT_SINGLELINE | DT_VCENTER;
          SetItem(item);
          if (c == 0 && layout && select_list_) sum += 23;
          continue;
        }
        const std::string& caption = r == 0 ? desc->caption1 : desc->caption2;
        bool joinLeft = false;
        item.format = CaptionFormat(caption, desc->type, &item.text, &joinLeft);
        if (joinLeft) {
          item.mask |= GVIF_STATE;
          // The join is added to the cell's present state, so its other flags survive.
          item.state = GetItemState(r, c) | GVIS_JOINLEFT;
        }
        SetItem(item);
        if (reason == kFillReload || reason == kFillFirst) {
          SetItemBkColour(r, c, headerColour);
        } else if (FormGridMode() != 1) {
          // The active key's heading stands out just where a second key has a column; with a
          // single key there is nothing to tell apart.
          SetItemBkColour(r, c, hasSecondKey && c == activeKeyCol ? kActiveKeyColour : headerColour);
        }
        if (layout) {
          const std::string& lenCaption = fixed == 1 ? desc->caption1 : (desc->caption2.empty() ? desc->caption1 : desc->caption2);
          int len = ShownLength(lenCaption);
          int dl = desc->displayLength;
          if (r == 0) {
            // A length of -1 takes at most 3 characters for now and is stretched later; -12 asks
            // for at least 12, and 10 for at least 10. A longer caption wins in the last two
            // cases: 10 characters of 8 pixels make 80.
            int w = dl == -1 ? std::min(len, 3) : dl <= -2 ? std::max(len, -dl) : std::max(len, dl);
            SetColumnWidth(c, w * char_w_);
          } else if (len > 0 && dl >= 0) {
            int w = std::max(len, dl) * char_w_;
            // A second header row normally just widens the column, but under a first caption
            // marked '^' its width replaces the earlier one even when it is smaller.
            if (GetColumnWidth(c) < w || (!desc->caption1.empty() && desc->caption1[0] == '^')) SetColumnWidth(c, w);
          }
          // Counted in average characters a heading of wide letters is cut
          // ("Kin" for "Kind"): the column takes the heading as its font
          // measures it.
          // The heading's frame and margins count too: without them a
          // heading that just fits loses its last letter.
          CGridCellBase* cell = GetCell(r, c);
          CellDC* dc = MeasureDC();
          auto fit = [&](CGridCellBase* in, const std::string& text) {
            const int need = dc->TextExtent(text, in->GetFont()).cx + in->FrameWidth();
            // Widens and never narrows, so the measurements can follow in any order.
            if (need > GetColumnWidth(c)) SetColumnWidth(c, need);
          };
          // A heading joined to its left one ("<F8>") holds its own part.
          if (dc != nullptr && cell != nullptr && !IsBlank(item.text)) fit(cell, item.text);
          // The cells too hold their longest value: digits are wider than
          // the average character, so seven of them ("0000001") would lose
          // the last, and a date or an amount its last digits.
          CGridCellBase* data = rows > fixed ? GetCell(fixed, c) : GetDefaultCell(false, false);
          // Done in the last header row, once the captions have given their width. A column of
          // width 0 stays hidden.
          if (r == fixed - 1 && dc != nullptr && data != nullptr && GetColumnWidth(c) > 0) {
            const bool digits = !desc->picture.empty() && desc->picture.find_first_not_of('9') == std::string::npos;
            if (dl > 0 && digits) fit(data, std::string(static_cast<size_t>(dl), '0'));
            const std::string longest = LongestShownValue(desc);
            if (!longest.empty()) fit(data, longest);
            // A short text field, or a short column of a longer one (a date
            // a callback shows), holds a code, a number or a date: as many
            // characters as it holds, each as wide as a digit.
            int held = desc->picture.empty() ? desc->width : static_cast<int>(desc->picture.size());
            // A picture of 30 characters in a column of 8 is measured as 8 digits; without a
            // positive display length it exceeds the limit below and is not measured.
            if (held > 15 && dl > 0) held = dl;
            if (desc->type == 'C' && held > 0 && held <= 15) fit(data, std::string(static_cast<size_t>(held), '0'));
          }
          // Each column is counted once, in the last header row, when its width includes both
          // captions.
          if (r == fixed - 1) {
            if (dl >= -1) sum += GetColumnWidth(c);
            else fixedSum += GetColumnWidth(c);
            if (dl == -1) stretch = c;
          }
        }
      }
      continue;
    }
    // A data row.
    if (have) {
      if (!sdb && d != nullptr && d4deleted(d) && lu->deletedShown == 0) {
        if (d4tagSync(d, d4tagSelected(d)) == 0) {
          // The flag limits the message to one for each binding, however many deleted records
          // follow. The row is filled all the same.
          lu->deletedShown = 1;
          ShowLibErrorBox(kMsgDeletedRecord, d4alias(d));
        }
      }
      if (layout && lu->rowHeight > 0) SetRowHeight(r, lu->rowHeight);
      long rec = !sdb && d != nullptr ? d4recNo(d) : line + 1;
      // Called while the table stands on this row's record and before the cells are written, so
      // what the callback prepares can show in them.
      if (select_list_ && row_callback_ != nullptr) row_callback_(this, lu, r, kRowCallbackFill, rec, row_callback_arg_);
      for (int c = 0; c < cols; ++c) {
        GV_ITEM item;
        FormatCellFromRecord(r, c, &item);
        if (c == 0 && sdb) item.text = std::to_string(line + 1);
        SetItem(item);
      }
      // FocusFirstRow uses this row to put the focus on the record looked for.
      if ((lu->wholeTable == 0 || lu->wholeTable == 1) && !sdb && rec == record_to_show_) lu->foundRow = r;
      if (sdb) {
        ++line;
        have = CallSetDataBuf(line) == 0;
      } else {
        last_shown_ = rec;
        // The table is now one record past the row just written, so the end of the method has to
        // move it back for a form grid.
        have = SkipDbf(d, 1) == 0 && !d4eof(d);
        if (have && plen > 0) {
          std::string key = GetCurrentKeyText();
          // Under the prefix "AB" a key "AC01" compares greater and ends the range; the remaining
          // rows are then emptied or cut off.
          if (key.compare(0, plen, prefix) > 0) have = false;
        }
      }
    } else {
      if (!form_grid_ && lu->shrinkToRecords && start == 0) {
        // One row stays after the last record: with records in rows 1 to 5, r is 6 and the grid
        // keeps 7 rows. The loops below ask GetRowCount() again, because rows still holds the old
        // count.
        lu->rows = r + 1;
        SetRowCount(r + 1);
        break;
      }
      ClearRowCells(r);
    }
  }

  if (layout && MeasureDC() != nullptr) {
    // The rows the grid first shows fit their columns whole: a name or a
    // description longer than its column's average characters (wide
    // letters, Thai vowels counted apart) widens its column. The column
    // that takes the rest of the grid is set below.
    for (int c = 1; c < cols; ++c) {
      FieldDesc* desc = ColumnDesc(c);
      if (desc == nullptr || desc->displayLength == -1 || GetColumnWidth(c) <= 0) continue;
      int need = GetColumnWidth(c);
      for (int r = fixed; r < GetRowCount(); ++r) {
        CGridCellBase* cell = GetCell(r, c);
        const std::string text = cell != nullptr ? TrimmedRight(cell->GetText()) : std::string();
        if (IsBlank(text)) continue;
        need = std::max(need, MeasureDC()->TextExtent(text, cell->GetFont()).cx + cell->FrameWidth());
      }
      if (need > GetColumnWidth(c)) {
        // The sums must grow with the column, or the stretched column would be given space that is
        // already taken.
        if (desc->displayLength >= -1) sum += need - GetColumnWidth(c);
        else fixedSum += need - GetColumnWidth(c);
        SetColumnWidth(c, need);
      }
    }
  }

  if (layout) {
    // Data cells: read-only unless the column edits, combo lists, formats.
    for (int c = 1; c < cols; ++c) {
      FieldDesc* desc = ColumnDesc(c);
      if (desc == nullptr) continue;
      unsigned format = DT_SINGLELINE | DT_VCENTER;
      std::string lowest = fixed > 1 ? desc->caption2 : desc->caption1;
      if (desc->type == 'B') format |= DT_RIGHT | DT_NOPREFIX;
      else if (!lowest.empty() && lowest[0] == '>') format |= DT_RIGHT;
      else if (desc->type == 'D') format = 100;
      for (int r = fixed; r < GetRowCount(); ++r) {
        if (desc->kind == kFieldComboBox) {
          // The type is changed first, so that the options, state and format are set on the cell
          // that stays.
          SetCellType<CGridCellCombo>(r, c);
          if (auto* combo = dynamic_cast<CGridCellCombo*>(GetCell(r, c))) combo->SetOptions(desc->comboTexts);
        }
        unsigned state = GetItemState(r, c) & ~static_cast<unsigned>(GVIS_READONLY);
        if (desc->editState == 0) state |= GVIS_READONLY;
        SetItemState(r, c, state);
        SetItemFormat(r, c, format);
      }
      if (fixed > 0) SetItemFormat(0, c, GetItemFormat(0, c));
    }
    if (stretch >= 0) {
      GridRect client = GetClientRect();
      int clientWidth = client.right - client.left;
      // Sum already holds the stretched column's own width, so that is added back: a client width
      // of 400, a sum of 340 and an own width of 24 give 84.
      long w = GetColumnWidth(stretch) + clientWidth - sum;
      if (fixedSum > 0) {
        FieldDesc* desc = ColumnDesc(stretch);
        // As many characters as the field holds, counted as digits where
        // digits are wider than the average character.
        if (desc != nullptr) {
          long most = static_cast<long>(char_w_) * desc->width;
          CGridCellBase* cell = rows > fixed ? GetCell(fixed, stretch) : GetDefaultCell(false, false);
          if (MeasureDC() != nullptr && cell != nullptr && desc->width > 0)
            most = std::max<long>(most, MeasureDC()->TextExtent(std::string(static_cast<size_t>(desc->width), '0'),
                                                                cell->GetFont()).cx +
                                            cell->FrameWidth());
          w = std::min<long>(w, most);
        }
      }
      // Where the other columns leave no room the column still gets 20 pixels, so it does not
      // vanish.
      if (sum >= clientWidth || w <= 0) w = 20;
      SetColumnWidth(stretch, static_cast<int>(w));
    }
  }

  Refresh();
  if (bound_) {
    if (reason == kFillReload || reason == kFillFirst) {
      if (!form_grid_ && record_to_show_ > 0 && rows > fixed) {
        SetFocusCell(fixed, 0);
        // Focus and selection are set together because FirstSelectedRow reads the selection first
        // and the focus as a fallback.
        SetSelectedRange(fixed, 0, fixed, cols - 1);
      }
    } else if (form_grid_ && entry_flag_ == 1 && (FormMode() != 0 || FormGridMode() == 1) &&
               reason != kFillRowChanged && reason != 0x28 && rows > fixed) {
      TakeFocus();
      SetFocusCell(fixed, 0);
      SetSelectedRange(fixed, 0, fixed, cols - 1);
    }
    // The fill left the table past the last row written, but the form works on the current record,
    // so the table goes back to a row of the grid.
    if (form_grid_ && !sdb && d != nullptr) {
      if (edit_state_ == 2) {
        long n = RowRecord(FirstSelectedRow());
        if (n >= 1 && n <= d4recCount(d)) {
          GoDbf(d, n);
        } else {
          // The selected row shows no record of the table, as after a refill with fewer records:
          // the fields are blanked and editing ends.
          d4blank(d);
          edit_state_ = 0;
        }
      } else if (edit_state_ == 0 && last_shown_ > 0) {
        GoDbf(d, last_shown_);
      }
    } else if (form_grid_ && sdb && edit_state_ == 2) {
      long n = RowRecord(FirstSelectedRow());
      CallSetDataBuf(n - 1);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Keys and the find box.

void CBoundGrid::ColourKeyHeaders(int newKey) {
  if (FormGridMode() == 1 || lookup_ == nullptr || lookup_->keys == nullptr || GetFixedRowCount() == 0) return;
  KeySet& ks = *lookup_->keys;
  // The new key counts from 1 and is not checked here, so it must lie between 1 and kLookupKeys.
  int newCol = ks.keys[static_cast<size_t>(newKey - 1)].column;
  bool others = newKey == 1 ? ks.keys[1].column > 0 : newCol > 0;
  for (int k = 1; k <= kLookupKeys; ++k) {
    int col = ks.keys[static_cast<size_t>(k - 1)].column;
    if (k == newKey || col <= 0 || col >= GetColumnCount()) continue;
    if (others) SetItemBkColour(0, col, kListHeaderColour);
  }
  // Painted after the others, so a column that two keys share ends in the active colour.
  if (newCol > 0 && newCol < GetColumnCount()) SetItemBkColour(0, newCol, kActiveKeyColour);
}

void CBoundGrid::FocusFirstRow(int col) {
  int fixed = GetFixedRowCount();
  if (GetRowCount() <= fixed) return;
  int row = fixed;
  // The list's own mode counts: a select list learns it after binding.
  if (lookup_ != nullptr && (whole_table_ || lookup_->wholeTable == 1)) {
    // The row the last fill noted is taken only if it is a data row; otherwise the first one is.
    // It is then reset, so it serves for one call.
    if (lookup_->foundRow >= fixed && lookup_->foundRow < GetRowCount()) row = lookup_->foundRow;
    lookup_->foundRow = 0;
    col = 0;
  }
  // Scrolling goes by the first column that is not fixed, as a fixed one is not scrolled, while
  // the focus may still go to column 0.
  EnsureVisible(row, std::max(col, GetFixedColumnCount()));
  SetFocusCell(row, col);
  SetSelectedRange(row, 0, row, GetColumnCount() - 1);
}

int CBoundGrid::SelectKey(int k) {
  if (lookup_ == nullptr || lookup_->keys == nullptr) return 0;
  KeySet& ks = *lookup_->keys;
  auto hasTag = [&](int n) {
    const LookupKey& key = ks.keys[static_cast<size_t>(n - 1)];
    return n <= ks.count && key.tag != nullptr && *key.tag != nullptr;
  };
  // With k at 0 the keys take turns: 1 to 2, 2 to 3, then back to 1, passing over a third without
  // a tag. If the first is active and the second has no tag, nothing changes and the answer is 0.
  int active = ks.ActiveKey();
  int next = 0;
  if (k == 3 || (active == 2 && hasTag(3)))
    next = 3;
  else if (k == 2 || (active == 1 && hasTag(2)))
    next = 2;
  else if (k == 1 || active == 3 || (active == 2 && !hasTag(3)))
    next = 1;
  else
    return 0;
  if (next == active && k == 0) return 0;
  if (ks.activeKey != nullptr) *ks.activeKey = next;
  else ks.ownActiveKey = next;
  DATA4* d = Table();
  const LookupKey& key = ks.keys[static_cast<size_t>(next - 1)];
  if (d != nullptr && key.tag != nullptr) d4tagSelect(d, *key.tag);
  ColourKeyHeaders(next);
  SetSortColumn(key.column);
  // Read from the grid before the refill, because the rows still show the old order. The same
  // record then heads the rows in the new order, or the fill starts at the beginning if the row
  // was empty.
  long rec = RowRecord(FirstSelectedRow());
  if (whole_table_) record_to_show_ = rec;
  FillRowsFromTable(1, rec > 0 ? rec : 0, kFillKeySwitch);
  FocusFirstRow(GetFixedColumnCount());
  return 1;
}

int CBoundGrid::QuickFind(int ch) {
  if (lookup_ == nullptr || lookup_->noFindBox) return 0;
  DATA4* d = Table();
  if (d == nullptr) return 0;
  LookupKey* key = ActiveKeyEntry();
  // A key marked '#' or without a column offers no find box.
  if (key == nullptr || key->flag == '#' || key->column < 1) return 0;
  FieldDesc* desc = ColumnDesc(key->column);
  int row = FirstSelectedRow();
  // The box is placed under the key column, so the column is scrolled into view before its origin
  // is read.
  if (IsValid(row, key->column)) EnsureVisible(row, key->column);

  FindBoxRequest request;
  int x = 0, y = 0;
  GetCellOrigin(GetFixedRowCount(), key->column, &x, &y);
  GridRect client = GetClientRect();
  request.x = x - 5;
  request.y = client.bottom;
  ClientToScreen(&request.x, &request.y);
  request.upperCase = key->flag == 'U';
  request.date = key->flag == 'D';
  if (const CGridDefaultCell* cells = GetDefaultCell(false, false))
    if (const LOGFONT* font = cells->GetFont()) request.font = *font;
  const std::string picture = desc != nullptr ? desc->picture : std::string();
  request.picture = picture;
  bool digitsOnly = !picture.empty() && picture[0] == '9';
  // A character that a digit picture cannot take is not passed on; the box then opens with the
  // text of the last search, as it does when no character was typed.
  if (ch == 0 || (digitsOnly && (ch < '0' || ch > '9'))) {
    request.text = lookup_->findText;
  } else {
    char c = static_cast<char>(ch);
    // Both the key's flag and the picture must ask for capitals; 'k', 107, becomes 'K', 75, and
    // characters outside a to z stay.
    if (key->flag == 'U' && !picture.empty() && picture[0] == '!' && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    request.text = std::string(1, c);
  }
  if (g_find_box == nullptr) return 0;
  std::string typed;
  int saved = entry_flag_;
  entry_flag_ = kEntryAway;
  int answer = g_find_box(request, &typed);
  // Put back before the answer is looked at, so a cancelled box restores it too.
  entry_flag_ = saved;
  if (answer != 1 && answer != 13) return 0;

  std::string prefix = key->prefix;
  if (prefix.empty() && form_grid_) prefix = FormLowKey();
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  for (char& c : typed)
    if (static_cast<unsigned char>(c) == 0x95) c = static_cast<char>(0xA0);
  // Kept without its trailing blanks, and kept even if nothing is found, as the text the box can
  // open with next time.
  lookup_->findText = typed;
  // The key's length limits how much of the prefix goes before the typed text: "AB01" with length
  // 2 and "7" typed seeks "AB7". A negative length keeps the whole prefix.
  std::string sought = key->length >= 0 ? prefix.substr(0, std::min(prefix.size(), static_cast<size_t>(key->length)))
                                        : prefix;
  sought += typed;

  long was = d4recNo(d);
  if (key->tag != nullptr && *key->tag != nullptr) d4tagSelect(d, *key->tag);
  int rc = SeekDbf(d, sought.c_str());
  // The next key after the text counts as found as long as it is in the range: with the prefix "A"
  // and keys "A3" and "A7", typing "5" stops at "A7".
  if ((rc == 0 || rc == r4found || rc == r4after) && !d4eof(d) && KeyBeginsWith(prefix)) {
    record_to_show_ = d4recNo(d);
    FillRowsFromTable(1, record_to_show_, kFillPage);
    FocusFirstRow(GetFixedColumnCount());
    return 1;
  }
  // The rows were not refilled, so going back to the old record keeps the table in step with what
  // the grid shows.
  GoDbf(d, was);
  return 0;
}
