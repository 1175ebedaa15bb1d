// Cells: attributes, drawing through the grid's surface, and opening and
// ending the in-place editor.
#include "grid/gridcell.h"

#include <algorithm>

#include "engine/xbase.h"
#include "forms/screendef.h"
#include "grid/gridcore.h"

namespace {

// The field's text as the record buffer holds it, untrimmed.
std::string RawFieldValue(const FieldDesc* field, const std::string& fallback) {
  // The caller's fallback is returned unless both the description and the data field behind it
  // exist. Edit passes the cell's own text as the fallback, so a cell without a bound field still
  // has something to edit.
  if (field == nullptr || field->field == nullptr) return fallback;
  const char* p = f4ptr(field->field);
  if (p == nullptr) return fallback;
  // The length comes from the field, not from a terminator, so trailing blanks stay in the result.
  // The clamp turns a negative length into an empty string instead of a huge size_t.
  return std::string(p, static_cast<size_t>(std::max(0, f4len(field->field))));
}

}  // namespace

// The order of the tests decides: a combo field opens a list whatever its format says, then the
// date bit wins over the numeric pair. The number editor needs both DT_RIGHT and DT_NOPREFIX. The
// default format 0x8824 holds DT_NOPREFIX alone and gives Mask; with DT_RIGHT added, 0x8826, it
// gives Number.
InPlaceKind InPlaceEditorKind(unsigned format, const FieldDesc* field) {
  if (field != nullptr && field->kind == kFieldComboBox) return InPlaceKind::List;
  if (format & DT_DATECOLUMN) return InPlaceKind::Date;
  if ((format & DT_RIGHT) && (format & DT_NOPREFIX)) return InPlaceKind::Number;
  return InPlaceKind::Mask;
}

// Pads or cuts value to the code width, then steps through the table one whole code at a time, so
// a match can't straddle two codes. With codes "A B C ", width 2 and value "B", the key is "B ",
// found at offset 2, entry 1. A last piece shorter than the width is not compared, and a miss
// can't be told from entry 0.
int ComboIndexOfCode(const std::string& codes, int width, const std::string& value) {
  if (width <= 0) return 0;
  std::string key = value.substr(0, static_cast<size_t>(width));
  key.resize(static_cast<size_t>(width), ' ');
  for (size_t i = 0; i + static_cast<size_t>(width) <= codes.size(); i += static_cast<size_t>(width))
    if (codes.compare(i, static_cast<size_t>(width), key) == 0) return static_cast<int>(i / static_cast<size_t>(width));
  return 0;
}

// The picture's length takes precedence over the field's width: "999.99" cuts "1234567" to
// "123456". Without a picture or a field the text passes uncut, and a negative width counts as 0.
std::string PendingTextForField(const std::string& pending, const FieldDesc* field, const std::string& picture) {
  if (field != nullptr && field->type == 'B') return pending;
  size_t limit = picture.empty() ? (field != nullptr ? static_cast<size_t>(std::max(0, field->width)) : pending.size())
                                 : picture.size();
  return pending.substr(0, std::min(limit, pending.size()));
}

// ---------------------------------------------------------------------------
// CGridCellBase

CGridDefaultCell* CGridCellBase::GetDefaultCell() const {
  // Null when the cell belongs to no grid; the getters that fall back on the default cell test for
  // this. The fixed bits in the cell's state choose which of the grid's four default cells
  // applies.
  CGridCore* grid = GetGrid();
  if (grid == nullptr) return nullptr;
  return grid->GetDefaultCell(IsFixedRow(), IsFixedCol());
}

// Format and margin are read through getters that resolve defaults, so a CGridCell that inherited
// them leaves fixed values in the copy, which no longer follows the default cell. Colours keep
// CLR_DEFAULT, and a default font is passed as null, so those go on inheriting. An open editor
// stays with the source.
CGridCellBase& CGridCellBase::operator=(const CGridCellBase& other) {
  if (this == &other) return *this;
  SetGrid(other.GetGrid());
  SetText(other.GetText().c_str());
  SetImage(other.GetImage());
  SetData(other.GetData());
  SetState(other.GetState());
  SetFormat(other.GetFormat());
  SetTextClr(other.GetTextClr());
  SetBackClr(other.GetBackClr());
  SetFont(other.IsDefaultFont() ? nullptr : other.GetFont());
  SetMargin(other.GetMargin());
  return *this;
}

void CGridCellBase::DrawFormGridFrame(CellDC* dc, const GridRect& rect) {
  // Inside the cell: the grid line on its last pixel row would paint over it.
  dc->Line(rect.left - 1, rect.top, rect.right, rect.top, kFormGridFrameColour);
  dc->Line(rect.left - 1, rect.bottom - 1, rect.right, rect.bottom - 1, kFormGridFrameColour);
}

// Paints in layers: background by state, heading lines, image, then text, with rect shrinking on
// the way so that later layers stay inside earlier ones. The caller passes the cell less its last
// pixel row and column, which belong to the grid lines. False means nothing was drawn.
bool CGridCellBase::Draw(CellDC* dc, int row, int col, GridRect rect, bool eraseBackground) {
  CGridCore* grid = GetGrid();
  if (grid == nullptr || dc == nullptr || rect.Width() <= 0 || rect.Height() <= 0) return false;
  CGridDefaultCell* def = GetDefaultCell();
  if (def == nullptr) return false;
  const GridSysColours& sys = grid->SysColours();
  const bool form_grid = grid->IsFormGrid();
  const unsigned state = GetState();

  COLORREF text_clr = GetTextClr() == CLR_DEFAULT ? def->GetTextClr() : GetTextClr();
  COLORREF back_clr = GetBackClr();
  // A cell with its own background must fill it even when the caller asks for no erase, since the
  // ground painted beforehand has the default cells' colours.
  if (back_clr == CLR_DEFAULT)
    back_clr = def->GetBackClr();
  else
    eraseBackground = true;

  if (!(state & (GVIS_FOCUSED | GVIS_DROPHILITED))) {
    if (state & GVIS_SELECTED) {
      GridRect r = rect;
      // The fill grows by one pixel to the right and below, over the place of the grid line, so
      // neighbouring selected cells join without a gap.
      r.right++;
      r.bottom++;
      if (!form_grid) {
        dc->FillRect(r, sys.highlight);
        text_clr = sys.highlightText;
      } else {
        // In a form grid the selection keeps the cell's own background, or a hatch when marked,
        // and is shown by the frame instead of the highlight colour.
        if (state & GVIS_MARKED)
          dc->FillHatch(r, kFormGridFrameColour);
        else
          dc->FillRect(r, back_clr);
        text_clr = sys.windowText;
        DrawFormGridFrame(dc, rect);
      }
    } else if (eraseBackground) {
      GridRect r = rect;
      // A cell joined to its left neighbour also covers the pixel column between the two.
      if (state & GVIS_JOINLEFT) r.left--;
      dc->FillRect(r, back_clr);
    }
  } else {
    if (state & GVIS_SELECTED) {
      back_clr = sys.highlight;
      text_clr = form_grid ? sys.windowText : sys.highlightText;
      eraseBackground = true;
    }
    if (eraseBackground) {
      GridRect r = rect;
      r.right++;
      r.bottom++;
      if (form_grid) {
        // The form grid fills a focused cell with highlightText, not back_clr, and pairs it with
        // windowText when the cell is selected as well.
        dc->FillRect(r, sys.highlightText);
        DrawFormGridFrame(dc, rect);
      } else {
        dc->FillRect(r, back_clr);
      }
    }
    // Leaves a one-pixel border for the focus at the top, right and bottom; FrameWidth counts the
    // one on the right.
    rect.top++;
    rect.right--;
    rect.bottom--;
  }

  if (IsFixed() && grid->GetGridLines() != 0) {
    const bool join_left = state & GVIS_JOINLEFT;
    if (!join_left) dc->Line(rect.left - 1, rect.top, rect.left - 1, rect.bottom, sys.windowText);
    // With GVIS_JOINBELOW the bottom line takes the cell's own background colour, so the heading
    // runs into the cell below. OnDraw sets that bit for titles over a single column.
    dc->Line(rect.right, rect.bottom, join_left ? rect.left - 1 : rect.left, rect.bottom,
             (state & GVIS_JOINBELOW) ? back_clr : sys.windowText);
    dc->Line(rect.left, rect.top, rect.left, rect.bottom - 1, sys.highlight3d);
    // Image and text must stay clear of the lines just drawn. FrameWidth adds 2 for the left and
    // right pixels lost at this step.
    rect.left++;
    rect.top++;
    rect.right--;
    rect.bottom--;
  }

  const int margin = static_cast<int>(GetMargin());
  rect.left += margin;
  rect.right -= margin;
  // The image at the left edge, vertically centred, when it fits.
  GridSize image;
  // Since left and right have already lost a margin each, the width test compares the image with
  // the width before the margins: a rect from 0 to 40 with margin 3 is now 3 to 37 and accepts an
  // image up to 40 wide.
  if (GetImageSize(&image) && rect.left + image.cx <= rect.right + 2 * margin &&
      rect.top + image.cy <= rect.bottom + 2 * margin)
    dc->DrawImage(*grid->GetImageList(), GetImage(), rect.left, rect.top + (rect.Height() - image.cy) / 2);
  // Moves the text past the image by the same size lookup, whether or not the image passed the
  // test above. No text is drawn when no width is left.
  GetTextRect(&rect);
  if (rect.right > rect.left) dc->Text(GetText(), rect, GetFormat() | DT_NOPREFIX, text_clr, GetFont());
  return true;
}

GridSize CGridCellBase::GetTextExtent(const std::string& text, CellDC* dc) {
  CGridDefaultCell* def = GetDefaultCell();
  CGridCore* grid = GetGrid();
  if (dc == nullptr && grid != nullptr) dc = grid->MeasureDC();
  // An empty text measures as the default cell, so auto-sizing doesn't shrink an empty cell to its
  // margins. Without a grid the result is 0 x 0.
  if (text.empty() || dc == nullptr) {
    if (def == nullptr) return {};
    return {def->GetWidth(), def->GetHeight()};
  }
  const LOGFONT* font = GetFont();
  const unsigned format = GetFormat();
  GridSize size;
  // Lines are split at '\n' alone, with no wrapping to the column: the widest line gives the width
  // and the heights add up. The <= in the loop lets a text that ends in '\n' count its empty last
  // line.
  if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const GridSize line = dc->TextExtent(text.substr(start, end - start), font);
      size.cx = std::max(size.cx, line.cx);
      size.cy += line.cy;
      start = end + 1;
    }
  } else {
    size = dc->TextExtent(text, font);
  }
  const int margin = static_cast<int>(GetMargin());
  // With margin 3, a text of 60 x 12 becomes 72 x 18.
  size.cx += 4 * margin;
  size.cy += 2 * margin;
  // Vertical text swaps the sides after the margins are added, then gains four more margins in
  // height: 72 x 18 becomes 18 x 84.
  if (font != nullptr && (font->lfEscapement == 900 || font->lfEscapement == -900)) {
    std::swap(size.cx, size.cy);
    size.cy += 4 * margin;
  }
  return size;
}

int CGridCellBase::FrameWidth() const {
  const CGridCore* grid = GetGrid();
  // Draw gives the text the cell's rectangle less its last pixel, one more
  // while the cell has the focus, the heading's lines on either side, and
  // the margins.
  int frame = 2 + 2 * static_cast<int>(GetMargin());
  if (IsFixed() && grid != nullptr && grid->GetGridLines() != 0) frame += 2;
  return frame;
}

GridSize CGridCellBase::GetCellExtent(CellDC* dc) {
  GridSize size = GetTextExtent(GetText(), dc);
  GridSize image;
  // The image stands beside the text, so widths add up while the taller of the two sets the
  // height.
  if (GetImageSize(&image)) {
    size.cx += image.cx;
    size.cy = std::max(size.cy, image.cy);
  }
  return size;
}

bool CGridCellBase::GetImageSize(GridSize* size) const {
  const CGridCore* grid = GetGrid();
  const GridImageList* list = grid != nullptr ? grid->GetImageList() : nullptr;
  const int index = GetImage();
  // On false the caller's size is left untouched. Index -1, the initial value, means no image.
  if (list == nullptr || index < 0 || index >= list->GetImageCount()) return false;
  *size = list->GetImageSize();
  return true;
}

bool CGridCellBase::GetTextRect(GridRect* rect) {
  GridSize image;
  if (GetImageSize(&image)) rect->left += image.cx + static_cast<int>(GetMargin());
  return true;
}

// ---------------------------------------------------------------------------
// CGridCell

CGridCell::~CGridCell() = default;

// Detaches the cell from its grid too, so the getters fall back to 0 or null until SetGrid is
// called again. Dropping the guard doesn't close an editor. 0xFFFFFFFF and CLR_DEFAULT are the
// marks for inherited values.
void CGridCell::Reset() {
  CGridCellBase::Reset();
  text_.clear();
  image_ = -1;
  format_ = 0xFFFFFFFF;
  margin_ = 0xFFFFFFFF;
  text_clr_ = CLR_DEFAULT;
  back_clr_ = CLR_DEFAULT;
  editing_ = false;
  grid_ = nullptr;
  editor_.reset();
  font_.reset();
}

// The font is copied, so the caller's LOGFONT may go away afterwards; null returns the cell to the
// default cell's font.
void CGridCell::SetFont(const LOGFONT* font) {
  if (font == nullptr) {
    font_.reset();
    return;
  }
  if (!font_) font_ = std::make_unique<LOGFONT>();
  *font_ = *font;
}

unsigned CGridCell::GetFormat() const {
  if (format_ != 0xFFFFFFFF) return format_;
  CGridDefaultCell* def = GetDefaultCell();
  return def != nullptr ? def->GetFormat() : 0;
}

unsigned CGridCell::GetMargin() const {
  if (margin_ != 0xFFFFFFFF) return margin_;
  CGridDefaultCell* def = GetDefaultCell();
  return def != nullptr ? def->GetMargin() : 0;
}

const LOGFONT* CGridCell::GetFont() const {
  if (font_) return font_.get();
  CGridDefaultCell* def = GetDefaultCell();
  return def != nullptr ? def->GetFont() : nullptr;
}

bool CGridCell::Edit(int row, int col, GridRect rect, int, int, unsigned id, unsigned firstChar, const char* picture,
                     int displayLength, const FieldDesc* field) {
  if (editing_) {
    // A second Edit on a cell whose editor is still open passes the typed character on and opens
    // nothing new.
    if (GridEditor* editor = Editor()) {
      editor->ForwardChar(static_cast<int>(firstChar));
      return true;
    }
    editing_ = false;  // its editor went without ending the edit
  }
  if (grid_ == nullptr) return false;
  EditorRequest request;
  request.kind = InPlaceEditorKind(GetFormat(), field);
  request.row = row;
  request.col = col;
  request.rect = rect;
  request.rightAligned = GetFormat() & DT_RIGHT;
  request.controlId = static_cast<int>(id);
  request.firstChar = static_cast<int>(firstChar);
  request.picture = picture != nullptr ? picture : "";
  request.displayLength = displayLength;
  request.field = field;
  // Colours go as stored, so CLR_DEFAULT can reach the editor.
  request.textColour = GetTextClr();
  request.backColour = GetBackClr();
  switch (request.kind) {
    case InPlaceKind::List:
      request.text = text_;
      request.options = field->comboTexts;
      // InPlaceEditorKind returns List for a non-null field alone, so field needs no test. The
      // selected entry comes from the stored code, not from the display text.
      request.listSelection = ComboIndexOfCode(field->comboValues, field->width, RawFieldValue(field, text_));
      break;
    case InPlaceKind::Date: request.text = RawFieldValue(field, text_); break;
    default: request.text = text_; break;
  }
  // The flag goes up before the editor is built, so IsEditing already holds during CreateEditor; a
  // null result takes it back.
  editing_ = true;
  GridEditor* editor = grid_->CreateEditor(request);
  if (editor == nullptr) {
    editing_ = false;
    return false;
  }
  // The guard is shared with the editor, whose destructor nulls it, so Editor() reads null rather
  // than a dangling pointer.
  editor_ = editor->Guard();
  return true;
}

void CGridCell::EndEdit() {
  if (GridEditor* editor = Editor()) {
    // The mark comes before EndEdit, after which the editor may be gone. The editing flag is not
    // cleared at this point but in OnEndEdit.
    editor->MarkLastEdit();
    editor->EndEdit();
  }
}

void CGridCell::ForwardKeyToEditor(unsigned key) {
  GridEditor* editor = Editor();
  if (editor == nullptr) return;
  if (key == 27)
    editor->ForwardChar(27);
  else
    editor->ForwardKey(static_cast<int>(key));
}

void CGridCell::SetEditorLastKeyEnter() {
  if (GridEditor* editor = Editor()) editor->SetLastKeyEnter();
}

void CGridCell::OnEndEdit() {
  if (GridEditor* editor = Editor()) editor->MarkLastEdit();
  editing_ = false;
  editor_.reset();
}

// ---------------------------------------------------------------------------
// CGridDefaultCell

CGridDefaultCell::CGridDefaultCell() {
  // The default cell needs real values for format and margin: with the inherit mark still set, the
  // ordinary default cell would look itself up and recurse without end. SetFont below supplies the
  // margin through Measure.
  CGridCell::SetFormat(kDefaultCellFormat);
  LOGFONT system_font;
  SetFont(&system_font);
}

// Null is ignored, as the other cells rely on a font being there. A new font measures again and
// overwrites width and height set by hand.
void CGridDefaultCell::SetFont(const LOGFONT* font) {
  if (font == nullptr) return;
  font_ = *font;
  CGridCore* grid = GetGrid();
  Measure(grid != nullptr ? grid->MeasureDC() : nullptr);
}

void CGridDefaultCell::Measure(CellDC* dc) {
  if (dc == nullptr) {
    SetMargin(3);
    width_ = 40;
    height_ = 16;
    return;
  }
  // One blank's width becomes the margin, and the height is half as much again as the text's: 15
  // gives 22 in whole pixels.
  SetMargin(static_cast<unsigned>(dc->TextExtent(" ", &font_).cx));
  const GridSize size = dc->TextExtent(" XXXXXXXXXXXX ", &font_);
  width_ = size.cx;
  height_ = size.cy * 3 / 2;
}

// ---------------------------------------------------------------------------
// CGridCellCombo

bool CGridCellCombo::Draw(CellDC* dc, int row, int col, GridRect rect, bool eraseBackground) {
  CGridCore* grid = GetGrid();
  if (grid == nullptr) return false;
  const int bar_w = grid->ScrollBarWidth();
  const int bar_h = grid->ScrollBarHeight();
  // Room for the drop button is kept only in an editable cell that isn't being edited and is
  // larger than the bar height both ways.
  const bool strip = grid->IsCellEditable(row, col) && !IsEditing() && rect.Width() > bar_h && rect.Height() > bar_h;
  if (!strip) {
    if (!IsEditing()) return CGridCell::Draw(dc, row, col, rect, eraseBackground);
    const std::string text = GetText();
    // While the list is open the cell draws its ground without text; the text is put back right
    // after.
    SetText("");
    const bool drawn = CGridCell::Draw(dc, row, col, rect, eraseBackground);
    SetText(text.c_str());
    return drawn;
  }
  GridRect cell = rect;
  cell.right -= bar_w;
  const bool drawn = CGridCell::Draw(dc, row, col, cell, eraseBackground);
  // The frame of a selection goes on across the button's strip; elsewhere the two lines are white.
  // With nothing selected the range is inverted and matches no cell.
  const COLORREF line = grid->GetSelectedCellRange().InRange(row, col) ? kFormGridFrameColour : RGB(255, 255, 255);
  dc->Line(cell.right, rect.top, rect.right, rect.top, line);
  dc->Line(cell.right, rect.bottom - 1, rect.right, rect.bottom - 1, line);
  return drawn;
}

GridSize CGridCellCombo::GetCellExtent(CellDC* dc) {
  GridSize size = CGridCell::GetCellExtent(dc);
  CGridCore* grid = GetGrid();
  if (grid != nullptr) {
    size.cx += grid->ScrollBarWidth();
    size.cy += grid->ScrollBarHeight();
  }
  return size;
}
