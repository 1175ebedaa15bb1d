// The grid's value types and cells: cell ids and ranges, the cell state
// bits, the item record that carries a cell's attributes, and the cell
// classes. A cell keeps the text and look of one grid position, draws itself
// through a drawing surface and opens the in-place editor typed into. None
// of this needs a window: the widget supplies the surface and the editors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FieldDesc;
class CGridCore;

using COLORREF = std::uint32_t;
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
// Not set: the default cell's colour applies.
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// Fixed colours of the grid and its editors.
constexpr COLORREF kGridLineColour = RGB(192, 192, 192);
constexpr COLORREF kEditorFocusColour = RGB(194, 253, 155);
constexpr COLORREF kEditorColour = RGB(255, 255, 255);
constexpr COLORREF kDropListColour = RGB(100, 241, 249);
constexpr COLORREF kFormGridFrameColour = RGB(255, 0, 0);

// Cell state bits.
enum : unsigned {
  GVIS_FOCUSED = 0x0001,
  GVIS_SELECTED = 0x0002,
  GVIS_DROPHILITED = 0x0004,
  GVIS_READONLY = 0x0008,
  GVIS_FIXED = 0x0010,
  GVIS_FIXEDROW = 0x0020,
  GVIS_FIXEDCOL = 0x0040,
  GVIS_MODIFIED = 0x0080,
  GVIS_JOINLEFT = 0x1000,
  GVIS_JOINBELOW = 0x2000,
  GVIS_MARKED = 0x4000,
};

// Text-drawing flags of a cell's format word (the in-place editor kind is
// read from it too).
enum : unsigned {
  DT_LEFT = 0x0000,
  DT_CENTER = 0x0001,
  DT_RIGHT = 0x0002,
  DT_VCENTER = 0x0004,
  DT_BOTTOM = 0x0008,
  DT_WORDBREAK = 0x0010,
  DT_SINGLELINE = 0x0020,
  DT_DATECOLUMN = 0x0040,  // the grid opens the date editor
  DT_NOPREFIX = 0x0800,    // with DT_RIGHT: the numeric editor
  DT_END_ELLIPSIS = 0x8000,
};
constexpr unsigned kDefaultCellFormat = 0x8824;

struct CCellID {
  int row = -1;
  int col = -1;
  CCellID() = default;
  CCellID(int r, int c) : row(r), col(c) {}
  bool IsValid() const { return row >= 0 && col >= 0; }
  friend bool operator==(const CCellID&, const CCellID&) = default;
};

struct CCellRange {
  int minRow = -1, minCol = -1, maxRow = -1, maxCol = -1;
  CCellRange() = default;
  CCellRange(int r1, int c1, int r2, int c2) : minRow(r1), minCol(c1), maxRow(r2), maxCol(c2) {}
  bool IsValid() const { return minRow >= 0 && minCol >= 0 && maxRow >= 0 && maxCol >= 0 && minRow <= maxRow && minCol <= maxCol; }
  bool InRange(int r, int c) const { return r >= minRow && r <= maxRow && c >= minCol && c <= maxCol; }
  bool InRange(const CCellID& id) const { return InRange(id.row, id.col); }
  friend bool operator==(const CCellRange&, const CCellRange&) = default;
};

// Pixel rectangle; right and bottom are exclusive, as the drawing calls take them.
struct GridRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend bool operator==(const GridRect&, const GridRect&) = default;
};
struct GridSize {
  int cx = 0, cy = 0;
  friend bool operator==(const GridSize&, const GridSize&) = default;
};

// A font description (the grid's own LOGFONT).
struct LOGFONT {
  int lfHeight = 0;      // pixels, 0: the surface's default
  int lfWeight = 400;
  int lfEscapement = 0;  // 900 or -900: vertical text
  bool lfItalic = false;
  std::string lfFaceName;
  friend bool operator==(const LOGFONT&, const LOGFONT&) = default;
};

// System colours the cells draw with; the widget fills them from its palette.
struct GridSysColours {
  COLORREF windowText = RGB(0, 0, 0);
  COLORREF window = RGB(255, 255, 255);
  COLORREF face = RGB(212, 208, 200);
  COLORREF shadow = RGB(128, 128, 128);
  COLORREF highlight3d = RGB(255, 255, 255);
  COLORREF highlight = RGB(10, 36, 106);
  COLORREF highlightText = RGB(255, 255, 255);
};

// The images that cells index (their image attribute), all of one size.
// The widget's image list holds the pixels; cells only need the count and
// the size to lay their text out.
class GridImageList {
 public:
  virtual ~GridImageList() = default;
  virtual int GetImageCount() const = 0;
  virtual GridSize GetImageSize() const = 0;
};

// What cells draw on. The widget implements it over its painter; tests
// record the calls.
class CellDC {
 public:
  virtual ~CellDC() = default;
  virtual void FillRect(const GridRect& r, COLORREF colour) = 0;
  // A forward-diagonal hatch over r.
  virtual void FillHatch(const GridRect& r, COLORREF colour) = 0;
  // A one-pixel line from (x1, y1) to (x2, y2), both ends drawn.
  virtual void Line(int x1, int y1, int x2, int y2, COLORREF colour) = 0;
  // Code page 874 text; format as a cell's format word.
  virtual void Text(const std::string& text, const GridRect& r, unsigned format, COLORREF colour,
                    const LOGFONT* font) = 0;
  virtual GridSize TextExtent(const std::string& text, const LOGFONT* font) = 0;
  // Image index of list with its top-left corner at (x, y).
  virtual void DrawImage(const GridImageList& list, int index, int x, int y) = 0;
};

// Item record mask bits.
enum : unsigned {
  GVIF_TEXT = 0x001,
  GVIF_IMAGE = 0x002,
  GVIF_PARAM = 0x004,
  GVIF_STATE = 0x008,
  GVIF_BKCLR = 0x010,
  GVIF_FGCLR = 0x020,
  GVIF_FORMAT = 0x040,
  GVIF_FONT = 0x080,
  GVIF_MARGIN = 0x100,
};

struct GV_ITEM {
  int row = 0;
  int col = 0;
  unsigned mask = 0;
  unsigned state = 0;
  unsigned format = 0;
  int image = -1;
  COLORREF crBkClr = CLR_DEFAULT;
  COLORREF crFgClr = CLR_DEFAULT;
  long lParam = 0;
  LOGFONT lfFont;
  unsigned margin = 0;
  std::string text;
};

// Notification codes the grid sends its owner.
enum GridNotify {
  GVN_SELCHANGING = -100,
  GVN_SELCHANGED = -101,
  GVN_BEGINLABELEDIT = -105,
  GVN_ENDLABELEDIT = -106,
};

// Keys and commands the editors and the grid use.
constexpr int kEditorCtrlId = 8;
constexpr int kCmdLastKeyEnter = 12321;

// An open in-place editor as a cell sees it. The editor outlives no window:
// a cell holds it through Guard(), which reads null once the editor is gone.
class GridEditor {
 public:
  GridEditor() : self_(std::make_shared<GridEditor*>(this)) {}
  virtual ~GridEditor() { *self_ = nullptr; }
  GridEditor(const GridEditor&) = delete;
  GridEditor& operator=(const GridEditor&) = delete;

  virtual void EndEdit() = 0;
  // Esc goes as a character, every other key as a key press.
  virtual void ForwardKey(int key) = 0;
  virtual void ForwardChar(int c) = 0;
  virtual void SetLastKeyEnter() = 0;
  virtual void SetEditText(const std::string& text) = 0;
  // The editor as the calculator's last edit window.
  virtual void MarkLastEdit() = 0;

  std::shared_ptr<GridEditor*> Guard() const { return self_; }

 private:
  std::shared_ptr<GridEditor*> self_;
};

// Which editor a cell opens.
enum class InPlaceKind { List, Date, Number, Mask };
InPlaceKind InPlaceEditorKind(unsigned format, const FieldDesc* field);

// Everything a cell passes to the editor it opens.
struct EditorRequest {
  InPlaceKind kind = InPlaceKind::Mask;
  int row = 0, col = 0;
  GridRect rect;
  bool rightAligned = false;
  int controlId = kEditorCtrlId;
  int firstChar = 0;
  std::string text;  // the initial text
  std::string picture;
  int displayLength = 0;
  const FieldDesc* field = nullptr;
  COLORREF textColour = CLR_DEFAULT, backColour = CLR_DEFAULT;
  std::vector<std::string> options;  // the list's display strings
  int listSelection = 0;             // the list's entry of the stored code
};

class CGridDefaultCell;

class CGridCellBase {
 public:
  CGridCellBase() = default;
  virtual ~CGridCellBase() = default;

  virtual void SetText(const char* text) = 0;
  virtual void SetImage(int image) = 0;
  virtual void SetData(long data) = 0;
  virtual void SetState(unsigned state) { state_ = state; }
  virtual void SetFormat(unsigned format) = 0;
  virtual void SetTextClr(COLORREF c) = 0;
  virtual void SetBackClr(COLORREF c) = 0;
  virtual void SetFont(const LOGFONT* font) = 0;
  virtual void SetMargin(unsigned margin) = 0;
  virtual void SetGrid(CGridCore* grid) = 0;
  virtual void SetCoords(int row, int col) = 0;
  virtual std::string GetText() const = 0;
  virtual std::string GetTipText() const { return GetText(); }
  virtual int GetImage() const = 0;
  virtual long GetData() const = 0;
  virtual unsigned GetState() const { return state_; }
  virtual unsigned GetFormat() const = 0;
  virtual COLORREF GetTextClr() const = 0;
  virtual COLORREF GetBackClr() const = 0;
  virtual const LOGFONT* GetFont() const = 0;
  virtual CGridCore* GetGrid() const = 0;
  virtual GridEditor* GetEditWnd() const = 0;
  virtual unsigned GetMargin() const = 0;
  virtual CGridDefaultCell* GetDefaultCell() const;
  virtual bool IsDefaultFont() const = 0;
  virtual bool IsEditing() const = 0;
  bool IsFocused() const { return GetState() & GVIS_FOCUSED; }
  bool IsFixed() const { return GetState() & GVIS_FIXED; }
  bool IsFixedCol() const { return GetState() & GVIS_FIXEDCOL; }
  bool IsFixedRow() const { return GetState() & GVIS_FIXEDROW; }
  bool IsSelected() const { return GetState() & GVIS_SELECTED; }
  bool IsReadOnly() const { return GetState() & GVIS_READONLY; }
  bool IsModified() const { return GetState() & GVIS_MODIFIED; }
  bool IsDropHighlighted() const { return GetState() & GVIS_DROPHILITED; }

  // Copies every attribute through the setters.
  virtual CGridCellBase& operator=(const CGridCellBase& other);
  virtual void Reset() { state_ = 0; }
  virtual bool Draw(CellDC* dc, int row, int col, GridRect rect, bool eraseBackground);
  // Moves the left edge past the cell's image, when it shows one.
  virtual bool GetTextRect(GridRect* rect);
  virtual GridRect GetTipTextRect(GridRect rect) { GetTextRect(&rect); return rect; }
  virtual GridSize GetTextExtent(const std::string& text, CellDC* dc);
  virtual GridSize GetCellExtent(CellDC* dc);
  // The pixels of its column a cell draws no text in: the last pixel the
  // grid line takes, the heading's frame, the focus frame and the margins
  // on both sides. A column holds a text whole when it is this much wider.
  int FrameWidth() const;
  virtual bool Edit(int row, int col, GridRect rect, int pointX, int pointY, unsigned id, unsigned firstChar,
                    const char* picture, int displayLength, const FieldDesc* field) {
    return false;
  }
  virtual bool ValidateEdit(const char*) { return true; }
  virtual void EndEdit() {}
  virtual bool CanEdit() { return true; }
  // Cells do not print.
  virtual bool PrintCell(CellDC* dc, int row, int col, GridRect rect) { return false; }
  virtual void ForwardKeyToEditor(unsigned key) {}
  virtual void SetEditorLastKeyEnter() {}
  virtual void OnEndEdit() {}
  virtual void OnMouseEnter() {}
  virtual void OnMouseOver() {}
  virtual void OnMouseLeave() {}
  virtual void OnClick(int x, int y) {}
  virtual void OnClickDown(int x, int y) {}
  virtual void OnRClick(int x, int y) {}
  virtual void OnDblClick(int x, int y) {}

 protected:
  // Text and background of a cell in a form grid's selection: the red frame.
  void DrawFormGridFrame(CellDC* dc, const GridRect& rect);
  // The size of the cell's image: false without one (no index, no image
  // list on the grid, or an index past its end).
  bool GetImageSize(GridSize* size) const;

 private:
  unsigned state_ = 0;
};

class CGridCell : public CGridCellBase {
 public:
  CGridCell() { Reset(); }
  ~CGridCell() override;

  void SetText(const char* text) override { text_ = text != nullptr ? text : ""; }
  void SetImage(int image) override { image_ = image; }
  void SetData(long data) override { data_ = data; }
  void SetFormat(unsigned format) override { format_ = format; }
  void SetTextClr(COLORREF c) override { text_clr_ = c; }
  void SetBackClr(COLORREF c) override { back_clr_ = c; }
  void SetFont(const LOGFONT* font) override;
  void SetMargin(unsigned margin) override { margin_ = margin; }
  void SetGrid(CGridCore* grid) override { grid_ = grid; }
  void SetCoords(int, int) override {}
  std::string GetText() const override { return text_; }
  int GetImage() const override { return image_; }
  long GetData() const override { return data_; }
  unsigned GetFormat() const override;
  COLORREF GetTextClr() const override { return text_clr_; }
  COLORREF GetBackClr() const override { return back_clr_; }
  const LOGFONT* GetFont() const override;
  CGridCore* GetGrid() const override { return grid_; }
  GridEditor* GetEditWnd() const override { return Editor(); }
  unsigned GetMargin() const override;
  bool IsDefaultFont() const override { return font_ == nullptr; }
  bool IsEditing() const override { return editing_; }
  void Reset() override;
  using CGridCellBase::operator=;

  bool Edit(int row, int col, GridRect rect, int pointX, int pointY, unsigned id, unsigned firstChar,
            const char* picture, int displayLength, const FieldDesc* field) override;
  void EndEdit() override;
  void ForwardKeyToEditor(unsigned key) override;
  void SetEditorLastKeyEnter() override;
  void OnEndEdit() override;

 protected:
  // The open editor, whatever GetEditWnd says of it (a list has no edit part).
  GridEditor* Editor() const { return editor_ ? *editor_ : nullptr; }

 private:
  std::string text_;
  long data_ = 0;
  int image_ = -1;
  unsigned format_ = 0xFFFFFFFF;
  COLORREF text_clr_ = CLR_DEFAULT;
  COLORREF back_clr_ = CLR_DEFAULT;
  std::unique_ptr<LOGFONT> font_;
  unsigned margin_ = 0xFFFFFFFF;
  bool editing_ = false;
  CGridCore* grid_ = nullptr;
  std::shared_ptr<GridEditor*> editor_;
};

class CGridDefaultCell : public CGridCell {
 public:
  CGridDefaultCell();

  void SetData(long) override {}
  void SetState(unsigned) override {}
  unsigned GetState() const override { return CGridCellBase::GetState() | GVIS_READONLY; }
  // Sizes from the font's measure of " XXXXXXXXXXXX " (40 x 16, margin 3 without a surface).
  void SetFont(const LOGFONT* font) override;
  const LOGFONT* GetFont() const override { return &font_; }
  int GetStyle() const { return style_; }
  void SetStyle(int style) { style_ = style; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  void SetWidth(int w) { width_ = w; }
  void SetHeight(int h) { height_ = h; }
  // Measures again on the grid's surface.
  void Measure(CellDC* dc);

 private:
  int width_ = 30;
  int height_ = 10;
  LOGFONT font_;
  int style_ = 0;
};

class CGridCellCombo : public CGridCell {
 public:
  CGridCellCombo() = default;
  GridEditor* GetEditWnd() const override { return nullptr; }  // a list has no edit part
  bool Draw(CellDC* dc, int row, int col, GridRect rect, bool eraseBackground) override;
  GridSize GetCellExtent(CellDC* dc) override;
  void EndEdit() override { CGridCell::EndEdit(); }
  void SetOptions(const std::vector<std::string>& options) { options_ = options; }
  const std::vector<std::string>& Options() const { return options_; }

 private:
  std::vector<std::string> options_;
  int style_ = 2;
};

// The entry of a combo field's code table (fixed-width codes, one per list
// entry) equal to value over the field's width; 0 when none is.
int ComboIndexOfCode(const std::string& codes, int width, const std::string& value);
// A calculator result waiting for the next editor, cut to the picture (or
// without one to the field's width); a 'B' field takes it whole.
std::string PendingTextForField(const std::string& pending, const FieldDesc* field, const std::string& picture);
