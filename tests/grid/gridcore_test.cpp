// The grid without a window: counts and sizes, selection maps, geometry and
// scrolling, the cells' editing steps, painting order, and the editors' key
// tables.
#include "grid/gridcore.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "engine/xbase.h"
#include "forms/screendef.h"
#include "grid/editorkeys.h"
#include "support/engine_fixture.h"

namespace {

// A surface that records what is drawn; every character is 7 x 14 pixels.
class RecordingDC : public CellDC {
 public:
  struct TextCall {
    std::string text;
    GridRect rect;
    unsigned format;
  };
  void FillRect(const GridRect&, COLORREF) override {}
  void FillHatch(const GridRect&, COLORREF) override { ++hatches; }
  void Line(int x1, int y1, int x2, int y2, COLORREF colour) override {
    ++line_colours[colour];
    if (colour != kGridLineColour) return;
    if (x1 == x2) ++vertical_lines;
    if (y1 == y2) ++horizontal_lines;
  }
  void Text(const std::string& text, const GridRect& r, unsigned format, COLORREF, const LOGFONT*) override {
    texts.push_back({text, r, format});
  }
  GridSize TextExtent(const std::string& text, const LOGFONT*) override {
    return {7 * static_cast<int>(text.size()), 14};
  }
  void DrawImage(const GridImageList&, int index, int x, int y) override { images.push_back({index, x, y}); }
  struct ImageCall {
    int index, x, y;
    friend bool operator==(const ImageCall&, const ImageCall&) = default;
  };
  std::vector<TextCall> texts;
  std::vector<ImageCall> images;
  int hatches = 0;
  int vertical_lines = 0, horizontal_lines = 0;
  std::map<COLORREF, int> line_colours;
};

// Three images of a given size.
class FakeImages : public GridImageList {
 public:
  explicit FakeImages(GridSize size) : size_(size) {}
  int GetImageCount() const override { return 3; }
  GridSize GetImageSize() const override { return size_; }

 private:
  GridSize size_;
};

// An editor that only notes what the cell asks of it.
class FakeEditor : public GridEditor {
 public:
  void EndEdit() override { ++ends; }
  void ForwardKey(int key) override { keys.push_back(key); }
  void ForwardChar(int c) override { chars.push_back(c); }
  void SetLastKeyEnter() override { enter = true; }
  void SetEditText(const std::string&) override {}
  void MarkLastEdit() override {}
  int ends = 0;
  bool enter = false;
  std::vector<int> keys, chars;
};

class TestGrid : public CGridCore {
 public:
  using CGridCore::CGridCore;
  GridEditor* CreateEditor(const EditorRequest& request) override {
    requests.push_back(request);
    if (!make_editors) return nullptr;
    editor = std::make_unique<FakeEditor>();
    return editor.get();
  }
  CellDC* MeasureDC() override { return measure ? &dc : nullptr; }
  int SendMessageToParent(int row, int col, int code) override {
    notes.push_back(code);
    return 0;
  }
  void SetEntryFlag(int flag) { entry_flag_ = flag; }
  bool make_editors = true;
  bool measure = false;
  RecordingDC dc;
  std::unique_ptr<FakeEditor> editor;
  std::vector<EditorRequest> requests;
  std::vector<int> notes;
};

TEST(GridCounts, GrowsAndShrinksWithFixedRowsAndColumns) {
  TestGrid grid;
  EXPECT_EQ(grid.GetRowCount(), 0);
  ASSERT_TRUE(grid.SetRowCount(5));
  ASSERT_TRUE(grid.SetColumnCount(3));
  ASSERT_TRUE(grid.SetFixedRowCount(1));
  ASSERT_TRUE(grid.SetFixedColumnCount(1));
  int cells = 0;
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 3; ++c) {
      const CGridCellBase* cell = grid.GetCell(r, c);
      ASSERT_NE(cell, nullptr);
      ++cells;
      EXPECT_EQ(cell->IsFixedRow(), r == 0) << r << "," << c;
      EXPECT_EQ(cell->IsFixedCol(), c == 0) << r << "," << c;
      EXPECT_EQ(cell->IsFixed(), r == 0 || c == 0) << r << "," << c;
    }
    EXPECT_EQ(grid.GetRowHeight(r), 16);  // the default cell without a surface
  }
  EXPECT_EQ(cells, 15);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(grid.GetColumnWidth(c), 40);
  EXPECT_EQ(grid.GetCell(5, 0), nullptr);
  EXPECT_EQ(grid.GetRowHeight(5), -1);

  // Fewer rows than fixed rows: the fixed count follows.
  ASSERT_TRUE(grid.SetFixedRowCount(3));
  ASSERT_TRUE(grid.SetRowCount(2));
  EXPECT_EQ(grid.GetFixedRowCount(), 2);
  EXPECT_TRUE(grid.GetCell(1, 2)->IsFixedRow());
  // A row that stops being fixed loses the bits.
  ASSERT_TRUE(grid.SetFixedRowCount(1));
  EXPECT_FALSE(grid.GetCell(1, 2)->IsFixed());
  EXPECT_TRUE(grid.GetCell(1, 0)->IsFixedCol());
  // More fixed rows than rows: the grid grows.
  ASSERT_TRUE(grid.SetFixedRowCount(4));
  EXPECT_EQ(grid.GetRowCount(), 4);
  grid.DeleteAllItems();
  EXPECT_EQ(grid.GetRowCount(), 0);
  EXPECT_EQ(grid.GetFixedColumnCount(), 0);
}

TEST(GridCounts, DefaultCellMeasuresOnItsSurface) {
  TestGrid grid(2, 2);
  const CGridDefaultCell* def = grid.GetDefaultCell(false, false);
  EXPECT_EQ(def->GetWidth(), 40);
  EXPECT_EQ(def->GetHeight(), 16);
  EXPECT_EQ(def->GetMargin(), 3u);
  EXPECT_EQ(def->GetFormat(), kDefaultCellFormat);
  grid.measure = true;
  grid.SetGridFont(LOGFONT{});
  EXPECT_EQ(def->GetWidth(), 14 * 7);  // " XXXXXXXXXXXX "
  EXPECT_EQ(def->GetHeight(), 21);     // 14 x 3 / 2
  EXPECT_EQ(def->GetMargin(), 7u);
  // A cell without its own format or margin takes the default cell's.
  EXPECT_EQ(grid.GetCell(1, 1)->GetFormat(), kDefaultCellFormat);
  grid.SetItemText(0, 1, "abcdefghijklmnop");
  grid.SetItemText(1, 1, "abc");
  ASSERT_TRUE(grid.AutoSizeColumn(1));
  EXPECT_EQ(grid.GetColumnWidth(1), 16 * 7 + 4 * 7);  // the widest text and four margins
  grid.SetColumnWidth(0, 0);
  EXPECT_FALSE(grid.AutoSizeColumn(0));  // hidden
  // A row takes the height of its tallest cell: word-broken lines stack.
  grid.SetItemText(1, 0, "one\ntwo\nthree");
  grid.GetCell(1, 0)->SetFormat(DT_WORDBREAK);
  ASSERT_TRUE(grid.AutoSizeRow(1));
  EXPECT_EQ(grid.GetRowHeight(1), 3 * 14 + 2 * 7);
  grid.SetRowHeight(0, 0);
  EXPECT_FALSE(grid.AutoSizeRow(0));
  EXPECT_FALSE(grid.AutoSizeRow(2));
}

TEST(GridCounts, CellTypeAndColoursChange) {
  TestGrid grid(3, 3, 1, 0);
  grid.SetItemText(2, 1, "kept");
  grid.SetItemFgColour(2, 1, RGB(1, 2, 3));
  ASSERT_TRUE(grid.SetCellType<CGridCellCombo>(2, 1));
  EXPECT_NE(dynamic_cast<CGridCellCombo*>(grid.GetCell(2, 1)), nullptr);
  EXPECT_EQ(grid.GetItemText(2, 1), "kept");
  EXPECT_EQ(grid.GetCell(2, 1)->GetTextClr(), RGB(1, 2, 3));
  EXPECT_FALSE(grid.SetCellType<CGridCell>(3, 0));

  // New system colours reach the default cells that kept the old ones.
  grid.GetDefaultCell(true, false)->SetBackClr(RGB(9, 9, 9));
  GridSysColours dark;
  dark.window = RGB(20, 20, 20);
  dark.face = RGB(40, 40, 40);
  grid.OnSysColorChange(dark);
  EXPECT_EQ(grid.GetDefaultCell(false, false)->GetBackClr(), RGB(20, 20, 20));
  EXPECT_EQ(grid.GetDefaultCell(false, true)->GetBackClr(), RGB(40, 40, 40));
  EXPECT_EQ(grid.GetDefaultCell(true, false)->GetBackClr(), RGB(9, 9, 9));
}

TEST(GridSizes, ExpandRowsToFit) {
  struct Case {
    std::vector<int> heights;
    int client;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{10, 0, 10}, 31, {16, 0, 15}},  // 11 over two rows, the odd pixel to the first
      {{20, 20, 20}, 31, {10, 10, 11}},  // -29: -9 each, the first two one less
      {{10, 30}, 4, {1, 12}},          // a row never drops below one pixel
      {{0, 0}, 50, {0, 0}},            // nothing to stretch
  };
  for (const Case& c : cases) {
    TestGrid grid(static_cast<int>(c.heights.size()), 1);
    grid.SetColumnWidth(0, 40);
    for (size_t i = 0; i < c.heights.size(); ++i) grid.SetRowHeight(static_cast<int>(i), c.heights[i]);
    grid.SetWindowSize(100, c.client);
    grid.ExpandRowsToFit();
    for (size_t i = 0; i < c.heights.size(); ++i)
      EXPECT_EQ(grid.GetRowHeight(static_cast<int>(i)), c.expected[i]) << "row " << i << " of case " << c.client;
  }
}

TEST(GridSelection, RangesAndMaps) {
  TestGrid grid(10, 4, 1, 1);
  // Nothing selected: the minimum lies beyond the maximum.
  EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(10, 4, -1, -1));

  // The state through SetItem keeps the map in step.
  GV_ITEM item;
  item.row = 3;
  item.col = 2;
  item.mask = GVIF_STATE;
  item.state = GVIS_SELECTED;
  ASSERT_TRUE(grid.SetItem(item));
  EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(3, 2, 3, 2));
  EXPECT_TRUE(grid.GetModified());
  item.state = 0;
  grid.SetItem(item);
  EXPECT_EQ(grid.GetSelectedCount(), 0u);

  // A range is clamped to the non-fixed cells; marking sets the marked bit.
  grid.SetSelectedRange(0, 0, 2, 2, false, true, true);
  EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(1, 1, 2, 2));
  EXPECT_TRUE(grid.GetItemState(2, 2) & GVIS_MARKED);

  // With Ctrl the earlier part stays.
  grid.KeepSelectionForExtend();
  grid.SetSelectedRange(5, 3, 6, 3);
  EXPECT_TRUE(grid.IsCellSelected(1, 1));
  EXPECT_TRUE(grid.IsCellSelected(6, 3));
  EXPECT_EQ(grid.GetSelectedCount(), 6u);
  // Without, it goes.
  grid.ForgetPreviousSelection();
  grid.SetSelectedRange(5, 3, 6, 3);
  EXPECT_FALSE(grid.IsCellSelected(1, 1));
  EXPECT_EQ(grid.GetSelectedCount(), 2u);

  // Shift keeps the start cell: the cells between it and the new one.
  grid.SetSelectionStartCell(CCellID(2, 1));
  grid.SetMouseMode(MOUSE_SELECT_CELLS);
  grid.OnSelecting(CCellID(4, 3));
  EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(2, 1, 4, 3));
  grid.SetMouseMode(MOUSE_SELECT_ROW);
  grid.OnSelecting(CCellID(3, 2));
  EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(2, 1, 3, 3));

  // Four -1 clear it and make the next focus gain enter the grid again,
  // also when nothing was selected.
  grid.SetEntryFlag(0);
  grid.SetSelectedRange(-1, -1, -1, -1);
  EXPECT_EQ(grid.GetSelectedCount(), 0u);
  EXPECT_EQ(grid.GetEntryFlag(), 1);
  grid.SetEntryFlag(0);
  grid.SetSelectedRange(-1, -1, -1, -1);
  EXPECT_EQ(grid.GetEntryFlag(), 1);
}

TEST(GridSelection, LongListKeepsRowsApartFromColumns) {
  // A whole-table list of 70,000 rows: row 65,536 of column 0 and row 0 of
  // column 1 are two cells.
  TestGrid grid(70000, 2);
  grid.SetItemState(65536, 0, GVIS_SELECTED);
  grid.SetItemState(0, 1, GVIS_SELECTED);
  EXPECT_EQ(grid.GetSelectedCount(), 2u);
  EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(0, 0, 65536, 1));
  grid.SetItemState(0, 1, 0);
  EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(65536, 0, 65536, 0));
  // The selection goes over rows past 65,535 whole.
  grid.SetSelectedRange(69990, 0, 69999, 1);
  EXPECT_EQ(grid.GetSelectedCount(), 20u);
  EXPECT_TRUE(grid.IsCellSelected(69999, 1));
  EXPECT_FALSE(grid.IsCellSelected(65536, 0));
}

TEST(GridItems, TextAccess) {
  TestGrid grid(3, 3);
  EXPECT_TRUE(grid.SetItemTextFmt(1, 1, "%ld", 17L));
  EXPECT_EQ(grid.GetItemText(1, 1), "17");
  EXPECT_EQ(grid.GetItemText(-1, 0), "");
  EXPECT_FALSE(grid.SetItemText(3, 0, "x"));
  const std::string long_text(600, 'x');
  grid.SetItemTextFmt(0, 0, "%s", long_text.c_str());
  EXPECT_EQ(grid.GetItemText(0, 0).size(), 600u);
  // Clearing the grid's modified flag clears every cell's.
  EXPECT_TRUE(grid.GetModified());
  grid.SetModified(false);
  EXPECT_FALSE(grid.GetCell(1, 1)->IsModified());
}

TEST(GridItems, ImageThroughTheItemRecord) {
  TestGrid grid(3, 3);
  GV_ITEM item;
  item.row = 1;
  item.col = 2;
  item.mask = GVIF_IMAGE;
  item.image = 2;
  ASSERT_TRUE(grid.SetItem(item));
  EXPECT_EQ(grid.GetCell(1, 2)->GetImage(), 2);
  EXPECT_EQ(grid.GetCell(1, 1)->GetImage(), -1);  // none until set
  GV_ITEM out;
  out.row = 1;
  out.col = 2;
  out.mask = GVIF_TEXT;
  out.image = 7;
  ASSERT_TRUE(grid.GetItem(&out));
  EXPECT_EQ(out.image, 7);  // not asked for
  out.mask = GVIF_IMAGE;
  ASSERT_TRUE(grid.GetItem(&out));
  EXPECT_EQ(out.image, 2);
  out.row = 3;
  EXPECT_FALSE(grid.GetItem(&out));
}

TEST(GridCells, ImageMovesTheTextAndWidensTheExtent) {
  // Text "abcd" measures 28 x 14, plus four margins (3) across and two down.
  struct Case {
    const char* name;
    bool list;
    int image;
    GridSize imageSize;
    int textLeft;
    GridSize extent;
  };
  const Case cases[] = {
      {"no image list", false, 0, {16, 12}, 10, {40, 20}},
      {"no index", true, -1, {16, 12}, 10, {40, 20}},
      {"index past the list", true, 3, {16, 12}, 10, {40, 20}},
      {"first image", true, 0, {16, 12}, 10 + 16 + 3, {40 + 16, 20}},
      {"taller image", true, 2, {16, 24}, 10 + 16 + 3, {40 + 16, 24}},
  };
  for (const Case& c : cases) {
    TestGrid grid(2, 2);
    grid.measure = true;
    FakeImages images(c.imageSize);
    if (c.list) grid.SetImageList(&images);
    CGridCellBase* cell = grid.GetCell(1, 1);
    cell->SetText("abcd");
    cell->SetImage(c.image);
    GridRect rect{10, 0, 100, 20};
    EXPECT_TRUE(cell->GetTextRect(&rect));
    EXPECT_EQ(rect, (GridRect{c.textLeft, 0, 100, 20})) << c.name;
    EXPECT_EQ(cell->GetCellExtent(&grid.dc), c.extent) << c.name;
  }
}

TEST(GridDrawing, ImageAtTheLeftEdgeVerticallyCentred) {
  struct Case {
    const char* name;
    int image;
    int bottom;  // of the cell's rectangle; the top is 16
    std::vector<RecordingDC::ImageCall> drawn;
    int textLeft;
  };
  // The rectangle narrows by the margin (3) to start at 43; an image of 16 x 24
  // fits a rectangle 29 high (centred 2 pixels down), and one 17 high with
  // twice the margin (23) it does not: the text still starts after it.
  const Case cases[] = {
      {"fits", 1, 45, {{1, 43, 18}}, 43 + 16 + 3},
      {"too high", 1, 33, {}, 43 + 16 + 3},
      {"no image", -1, 45, {}, 43},
  };
  for (const Case& c : cases) {
    TestGrid grid(3, 3);
    FakeImages images({16, 24});
    grid.SetImageList(&images);
    CGridCellBase* cell = grid.GetCell(1, 1);
    cell->SetText("x");
    cell->SetImage(c.image);
    ASSERT_TRUE(cell->Draw(&grid.dc, 1, 1, GridRect{40, 16, 119, c.bottom}, true)) << c.name;
    EXPECT_EQ(grid.dc.images, c.drawn) << c.name;
    ASSERT_EQ(grid.dc.texts.size(), 1u) << c.name;
    EXPECT_EQ(grid.dc.texts[0].rect.left, c.textLeft) << c.name;
  }
}

TEST(GridGeometry, CellsOnTheClientAreaAndScrolling) {
  TestGrid grid(20, 5, 1, 1);  // 40 x 16 cells
  grid.SetWindowSize(200, 100);
  ASSERT_TRUE(grid.IsVertBarShown());
  GridRect rect;
  ASSERT_TRUE(grid.GetCellRect(2, 2, &rect));
  EXPECT_EQ(rect, (GridRect{80, 32, 119, 47}));
  EXPECT_EQ(grid.GetCellFromPt(85, 40), CCellID(2, 2));
  EXPECT_EQ(grid.GetCellFromPt(5, 5), CCellID(0, 0));
  EXPECT_EQ(grid.GetCellFromPt(5, 5, false), CCellID());
  EXPECT_TRUE(grid.MouseOverColumnResizeArea(79, 5));
  EXPECT_FALSE(grid.MouseOverColumnResizeArea(60, 5));
  EXPECT_TRUE(grid.MouseOverRowResizeArea(5, 31));

  grid.OnVScroll(SB_LINEDOWN);
  EXPECT_EQ(grid.GetScrollPos32(SB_VERT), 16);
  EXPECT_EQ(grid.GetTopleftNonFixedCell().row, 2);
  EXPECT_FALSE(grid.GetCellRect(1, 2, &rect));  // scrolled out above
  grid.OnVScroll(SB_BOTTOM);
  EXPECT_EQ(grid.GetScrollPos32(SB_VERT), grid.GetMaxScrollPos(SB_VERT));
  EXPECT_EQ(grid.GetVisibleNonFixedCellRange().maxRow, 19);
  grid.EnsureVisible(1, 1);
  EXPECT_EQ(grid.GetTopleftNonFixedCell().row, 1);

  // Three lines a notch; small deltas add up to a notch.
  grid.OnMouseWheel(-120);
  EXPECT_EQ(grid.GetScrollPos32(SB_VERT), 48);
  grid.OnMouseWheel(-60);
  EXPECT_EQ(grid.GetScrollPos32(SB_VERT), 48);
  grid.OnMouseWheel(-60);
  EXPECT_EQ(grid.GetScrollPos32(SB_VERT), 96);
}

TEST(GridGeometry, HorizontalScrollCarriesTheFocusColumn) {
  // Ten columns of 40 behind a fixed one; column 2 is hidden.
  TestGrid grid(5, 11, 1, 1);
  for (int c = 0; c < 11; ++c) grid.SetColumnWidth(c, c == 2 ? 0 : 40);
  grid.SetWindowSize(200, 100);
  grid.SetFocusCell(2, 1);
  grid.OnHScroll(SB_LINEDOWN);  // past the hidden column
  EXPECT_EQ(grid.GetFocusCell(), CCellID(2, 3));
  EXPECT_EQ(grid.GetScrollPos32(SB_HORZ), 40);
  grid.OnHScroll(SB_LINEUP);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(2, 1));
  EXPECT_EQ(grid.GetScrollPos32(SB_HORZ), 0);
  // A page right leaves the focus on the new left-most column.
  grid.OnHScroll(SB_PAGEDOWN);
  EXPECT_EQ(grid.GetScrollPos32(SB_HORZ), 160);
  EXPECT_EQ(grid.GetFocusCell().col, grid.GetTopleftNonFixedCell().col);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(2, 6));  // columns 1 to 5 (160 pixels) went by
}

TEST(GridGeometry, PagedBarTurnsActionsIntoKeys) {
  struct Case {
    int code, position;
    bool stopped;
    int key;
  };
  const Case cases[] = {
      {SB_LINEUP, 2, false, GK_F16},      {SB_LINEUP, 2, true, 0},         {SB_LINEDOWN, 2, false, GK_F17},
      {SB_PAGEUP, 2, false, GK_PRIOR},    {SB_PAGEDOWN, 2, false, GK_NEXT}, {SB_THUMBTRACK, 0, false, GK_F23},
      {SB_THUMBPOSITION, 4, false, GK_F24}, {SB_THUMBTRACK, 2, false, 0},  {SB_TOP, 0, false, 0},
      {SB_ENDSCROLL, 0, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PagedScrollKey(c.code, c.position, c.stopped), c.key) << c.code << " at " << c.position;
}

// A grid bound to a table that pages: its vertical bar is a five-place proxy.
class PagedGrid : public TestGrid {
 public:
  using TestGrid::TestGrid;
  void Bind() {
    bound_ = true;
    proxy_centring_ = true;
    ResetScrollBars();
  }
  void SendKeyToSelf(int key) override { keys.push_back(key); }
  std::vector<int> keys;
};

TEST(GridGeometry, PagedGridNeverScrollsVerticallyItself) {
  PagedGrid grid(40, 3, 1, 0);  // more rows than fit
  grid.SetWindowSize(200, 100);
  grid.Bind();
  EXPECT_TRUE(grid.IsVertBarShown());
  EXPECT_EQ(grid.GetMaxScrollPos(SB_VERT), 4);
  EXPECT_EQ(grid.GetScrollPos32(SB_VERT), 2);  // the thumb in the middle
  grid.OnVScroll(SB_LINEDOWN);
  grid.OnVScroll(SB_PAGEUP);
  grid.OnVScroll(SB_THUMBTRACK, 0);
  grid.OnVScroll(SB_THUMBTRACK, 4);
  EXPECT_EQ(grid.keys, (std::vector<int>{GK_F17, GK_PRIOR, GK_F23, GK_F24}));
  EXPECT_EQ(grid.GetScrollPos32(SB_VERT), 2);
  EXPECT_EQ(grid.GetTopleftNonFixedCell(true).row, 1);
  // Everything fits: the bar stays, a proxy still.
  PagedGrid small(3, 3, 1, 0);
  small.SetWindowSize(200, 100);
  small.Bind();
  EXPECT_TRUE(small.IsVertBarShown());
  EXPECT_EQ(small.GetMaxScrollPos(SB_VERT), 4);
}

TEST(GridDrawing, ComboCellKeepsAStripForItsButton) {
  struct Case {
    const char* name;
    bool editable, selected, editing;
    int textRight;  // of the text rectangle: the strip (16) and the margin (3) come off
    COLORREF strip;  // the colour of the strip's two lines; 0: none drawn
    const char* text;
  };
  const COLORREF white = RGB(255, 255, 255);
  const Case cases[] = {
      {"plain", true, false, false, 100 - 16 - 3, white, "Beta"},
      {"selected", true, true, false, 100 - 16 - 3, kFormGridFrameColour, "Beta"},
      {"read-only", false, false, false, 100 - 3, 0, "Beta"},
      {"editing", true, false, true, 100 - 3, 0, ""},
  };
  for (const Case& c : cases) {
    TestGrid grid(3, 3);
    grid.SetWindowSize(300, 100);
    grid.SetEditable(c.editable);
    ASSERT_TRUE(grid.SetCellType<CGridCellCombo>(1, 1));
    grid.SetItemText(1, 1, "Beta");
    if (c.selected) grid.SetSelectedRange(1, 1, 1, 1);
    if (c.editing) {
      FieldDesc list;
      list.kind = kFieldComboBox;
      grid.GetCell(1, 1)->Edit(1, 1, GridRect{0, 0, 40, 16}, -1, -1, kEditorCtrlId, 0, "", 0, &list);
    }
    ASSERT_TRUE(grid.GetCell(1, 1)->Draw(&grid.dc, 1, 1, GridRect{0, 0, 100, 20}, true)) << c.name;
    ASSERT_EQ(grid.dc.texts.size(), 1u) << c.name;
    EXPECT_EQ(grid.dc.texts[0].rect.right, c.textRight) << c.name;
    EXPECT_EQ(grid.dc.texts[0].text, c.text) << c.name;
    EXPECT_EQ(grid.GetItemText(1, 1), "Beta") << c.name;  // hidden only while drawn
    if (c.strip != 0) {
      EXPECT_EQ(grid.dc.line_colours[c.strip], 2) << c.name;
    } else {
      EXPECT_EQ(grid.dc.line_colours[white] + grid.dc.line_colours[kFormGridFrameColour], 0) << c.name;
    }
  }
}

TEST(GridDrawing, GridLinesByStyleSkipHiddenRowsAndColumns) {
  struct Case {
    int lines;
    int vertical, horizontal;
  };
  // Four columns, one of them hidden; four rows, one of them hidden.
  const Case cases[] = {{0, 0, 0}, {1, 0, 3}, {2, 3, 0}, {3, 3, 3}};
  for (const Case& c : cases) {
    TestGrid grid(4, 4);
    grid.SetWindowSize(400, 400);
    grid.SetColumnWidth(2, 0);
    grid.SetRowHeight(1, 0);
    grid.SetGridLines(c.lines);
    grid.OnDraw(&grid.dc, GridRect{0, 0, 400, 400});
    EXPECT_EQ(grid.dc.vertical_lines, c.vertical) << c.lines;
    EXPECT_EQ(grid.dc.horizontal_lines, c.horizontal) << c.lines;
    // The hidden row and column are not drawn.
    grid.SetItemText(1, 1, "hidden row");
    grid.SetItemText(0, 2, "hidden column");
    grid.SetItemText(0, 0, "shown");
    grid.dc.texts.clear();
    grid.OnDraw(&grid.dc, GridRect{0, 0, 400, 400});
    std::vector<std::string> drawn;
    for (const auto& t : grid.dc.texts)
      if (!t.text.empty()) drawn.push_back(t.text);
    EXPECT_EQ(drawn, std::vector<std::string>{"shown"}) << c.lines;
    EXPECT_EQ(grid.dc.texts.size(), 9u) << c.lines;  // three rows of three columns
  }
}

TEST(GridKeys, CharactersOpenTheEditorUnlessCtrlOrTheMouseIsBusy) {
  TestGrid grid(4, 3, 1, 1);
  grid.SetWindowSize(300, 200);
  EXPECT_FALSE(grid.OnChar('a', false));  // no focus cell
  grid.SetFocusCell(2, 1);
  EXPECT_FALSE(grid.OnChar('a', true));
  grid.SetMouseMode(MOUSE_SELECT_CELLS);
  EXPECT_FALSE(grid.OnChar('a', false));
  grid.SetMouseMode(MOUSE_NOTHING);
  EXPECT_FALSE(grid.OnChar(GK_ESCAPE, false));
  EXPECT_FALSE(grid.OnChar(GK_TAB, false));  // the grid's own Tab
  EXPECT_TRUE(grid.requests.empty());
  EXPECT_TRUE(grid.OnChar('a', false));
  ASSERT_EQ(grid.requests.size(), 1u);
  EXPECT_EQ(grid.requests[0].firstChar, 'a');
  EXPECT_EQ(grid.requests[0].row, 2);
  // An edit begins: the owner hears -105 first.
  EXPECT_EQ(grid.notes, std::vector<int>{GVN_BEGINLABELEDIT});
}

TEST(GridKeys, NavigationMovesFocusAndSelection) {
  TestGrid grid(6, 4, 1, 1);
  grid.SetWindowSize(400, 400);
  grid.SetFocusCell(1, 1);
  grid.OnKeyDown(GK_DOWN, false, false);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(2, 1));
  EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(2, 1, 2, 1));
  EXPECT_EQ(grid.notes, (std::vector<int>{GVN_SELCHANGING, GVN_SELCHANGED}));
  grid.OnKeyDown(GK_RIGHT, false, true);  // Shift extends from the start cell
  EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(2, 1, 2, 2));
  grid.OnKeyDown(GK_TAB, false, false);
  grid.OnKeyDown(GK_TAB, false, false);  // past the last column: the next row
  EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 1));
  grid.OnKeyDown(GK_TAB, false, true);  // Shift+Tab back over the row's start
  EXPECT_EQ(grid.GetFocusCell(), CCellID(2, 3));
  grid.OnKeyDown(GK_END, true, false);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(5, 3));
  grid.OnKeyDown(GK_HOME, false, false);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(5, 1));
  grid.OnKeyDown('A', true, false);
  EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(1, 1, 5, 3));
}

TEST(GridCells, EditPicksTheEditorAndHoldsItGuarded) {
  TestGrid grid(3, 3, 1, 0);
  FieldDesc combo;
  combo.kind = kFieldComboBox;
  combo.width = 2;
  combo.comboValues = "A B C ";
  combo.comboTexts = {"Alpha", "Beta", "Gamma"};
  struct Case {
    unsigned format;
    const FieldDesc* field;
    InPlaceKind kind;
  };
  const Case cases[] = {
      {DT_LEFT, &combo, InPlaceKind::List},
      {DT_DATECOLUMN, nullptr, InPlaceKind::Date},
      {DT_RIGHT | DT_NOPREFIX, nullptr, InPlaceKind::Number},
      {DT_RIGHT, nullptr, InPlaceKind::Mask},
      {DT_LEFT, nullptr, InPlaceKind::Mask},
  };
  for (const Case& c : cases) EXPECT_EQ(InPlaceEditorKind(c.format, c.field), c.kind) << c.format;

  CGridCellBase* cell = grid.GetCell(1, 1);
  cell->SetText("B ");
  ASSERT_TRUE(cell->Edit(1, 1, GridRect{0, 0, 40, 16}, -1, -1, kEditorCtrlId, '5', "", 0, &combo));
  ASSERT_EQ(grid.requests.size(), 1u);
  EXPECT_EQ(grid.requests[0].kind, InPlaceKind::List);
  EXPECT_EQ(grid.requests[0].listSelection, 1);  // the stored code's entry
  EXPECT_TRUE(cell->IsEditing());
  // Editing already: the character goes to the open editor.
  ASSERT_TRUE(cell->Edit(1, 1, GridRect{0, 0, 40, 16}, -1, -1, kEditorCtrlId, 'x', "", 0, &combo));
  EXPECT_EQ(grid.editor->chars, std::vector<int>{'x'});
  cell->ForwardKeyToEditor(27);
  cell->ForwardKeyToEditor(GK_DOWN);
  EXPECT_EQ(grid.editor->chars.back(), 27);
  EXPECT_EQ(grid.editor->keys, std::vector<int>{GK_DOWN});
  cell->SetEditorLastKeyEnter();
  EXPECT_TRUE(grid.editor->enter);
  cell->EndEdit();
  EXPECT_EQ(grid.editor->ends, 1);

  // The editor gone without its end: the cell holds no dangling pointer and
  // a new edit starts afresh.
  grid.editor.reset();
  EXPECT_EQ(cell->GetEditWnd(), nullptr);
  ASSERT_TRUE(cell->Edit(1, 1, GridRect{0, 0, 40, 16}, -1, -1, kEditorCtrlId, 1, "", 0, nullptr));
  EXPECT_EQ(grid.requests.back().kind, InPlaceKind::Mask);
  cell->OnEndEdit();
  EXPECT_FALSE(cell->IsEditing());

  // No editor made: the edit fails and leaves no editing mark.
  grid.make_editors = false;
  EXPECT_FALSE(cell->Edit(1, 1, GridRect{0, 0, 40, 16}, -1, -1, kEditorCtrlId, 1, "", 0, nullptr));
  EXPECT_FALSE(cell->IsEditing());
}

class GridRecordTest : public qvtest::EngineTest {};

TEST_F(GridRecordTest, DateAndListEditorsStartFromTheRecordBuffer) {
  const FIELD4INFO fields[] = {{"DOCDATE", 'D', 8, 0, 0}, {"KIND", 'C', 2, 0, 0}, {nullptr, 0, 0, 0, 0}};
  DATA4* d = d4create(&cb, dir.file("GRIDREC").c_str(), fields, nullptr);
  ASSERT_NE(d, nullptr);
  d4blank(d);
  f4assign(d4field(d, "DOCDATE"), "20040315");
  f4assign(d4field(d, "KIND"), "C");
  FieldDesc date;
  date.type = 'D';
  date.width = 8;
  date.field = d4field(d, "DOCDATE");
  FieldDesc kind;
  kind.kind = kFieldComboBox;
  kind.width = 2;
  kind.comboValues = "A B C ";
  kind.comboTexts = {"Alpha", "Beta", "Gamma"};
  kind.field = d4field(d, "KIND");

  TestGrid grid(3, 3, 1, 0);
  // The cells show display texts; the editors start from what is stored.
  grid.SetItemText(1, 1, "15/03/2547");
  grid.SetItemFormat(1, 1, DT_DATECOLUMN);
  ASSERT_TRUE(grid.GetCell(1, 1)->Edit(1, 1, GridRect{0, 0, 40, 16}, -1, -1, kEditorCtrlId, 0, "", 0, &date));
  EXPECT_EQ(grid.requests.back().kind, InPlaceKind::Date);
  EXPECT_EQ(grid.requests.back().text, "20040315");
  grid.SetItemText(1, 2, "Beta");
  ASSERT_TRUE(grid.GetCell(1, 2)->Edit(1, 2, GridRect{0, 0, 40, 16}, -1, -1, kEditorCtrlId, 0, "", 0, &kind));
  EXPECT_EQ(grid.requests.back().kind, InPlaceKind::List);
  EXPECT_EQ(grid.requests.back().text, "Beta");
  EXPECT_EQ(grid.requests.back().listSelection, 2);  // "C " in the record
  // A stored code that is no entry opens the list on its first.
  f4assign(d4field(d, "KIND"), "Z");
  grid.GetCell(1, 2)->OnEndEdit();
  ASSERT_TRUE(grid.GetCell(1, 2)->Edit(1, 2, GridRect{0, 0, 40, 16}, -1, -1, kEditorCtrlId, 0, "", 0, &kind));
  EXPECT_EQ(grid.requests.back().listSelection, 0);
  d4close(d);
}

TEST(GridCells, ComboCodesAndPendingText) {
  EXPECT_EQ(ComboIndexOfCode("A B C ", 2, "C "), 2);
  EXPECT_EQ(ComboIndexOfCode("A B C ", 2, "C"), 2);  // padded to the width
  EXPECT_EQ(ComboIndexOfCode("A B C ", 2, "Z "), 0);
  EXPECT_EQ(ComboIndexOfCode("", 2, "A "), 0);

  FieldDesc amount;
  amount.type = 'N';
  amount.width = 6;
  EXPECT_EQ(PendingTextForField("1234567.25", &amount, "9,999.99"), "1234567.");
  EXPECT_EQ(PendingTextForField("1234567.25", &amount, ""), "123456");
  amount.type = 'B';
  EXPECT_EQ(PendingTextForField("1234567.25", &amount, "9,999.99"), "1234567.25");
}

TEST(GridDrawing, MergedTitlesAndDefaultFormat) {
  TestGrid grid(5, 3, 2, 0);
  grid.SetWindowSize(200, 120);
  grid.SetItemText(0, 0, "A");
  grid.SetItemText(0, 1, "A");
  grid.SetItemText(0, 2, "B");
  grid.SetItemText(1, 0, "a1");
  grid.SetItemText(1, 1, "a2");
  grid.SetItemText(3, 1, "x");
  grid.GetCell(3, 1)->SetFormat(0xFFFFFFFF);
  grid.OnDraw(&grid.dc, GridRect{0, 0, 200, 120});
  std::vector<RecordingDC::TextCall> titles;
  for (const auto& t : grid.dc.texts)
    if (t.text == "A" || t.text == "B") titles.push_back(t);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0].text, "A");
  EXPECT_GT(titles[0].rect.Width(), 40);  // over both columns
  EXPECT_EQ(titles[1].text, "B");
  EXPECT_LT(titles[1].rect.Width(), 40);
  EXPECT_TRUE(grid.GetItemState(0, 2) & GVIS_JOINBELOW);
  EXPECT_FALSE(grid.GetItemState(0, 0) & GVIS_JOINBELOW);
  for (const auto& t : grid.dc.texts)
    if (t.text == "x") {
      EXPECT_EQ(t.format, kDefaultCellFormat | DT_NOPREFIX);
    }
}

TEST(EditorKeys, EndingKeys) {
  struct Case {
    int key;
    bool ctrl, shift;
    int mask, date, list;
  };
  const Case cases[] = {
      {GK_TAB, false, false, GK_TAB, GK_TAB, GK_TAB},
      {GK_RETURN, false, false, GK_TAB, GK_TAB, GK_TAB},
      {GK_NEXT, false, false, GK_NEXT, GK_NEXT, -1},
      {GK_UP, false, false, GK_LEFT, GK_LEFT, -1},
      {GK_UP, true, false, GK_UP, GK_UP, GK_UP},
      {GK_DOWN, true, false, GK_DOWN, GK_DOWN, GK_DOWN},
      {GK_TAB, false, true, -1, -1, GK_TAB},
      {GK_F6, false, false, GK_F6, GK_F6, -1},
      {GK_F7, false, false, GK_F7, -1, -1},
      {GK_F9, false, false, GK_F9, GK_F9, -1},
      {113 /* F2 */, false, false, 113, -1, -1},
      {GK_ESCAPE, false, false, -1, -1, GK_ESCAPE},
      {'A', false, false, -1, -1, -1},
      {GK_RIGHT, false, false, -1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskEditorEndKey(c.key, c.ctrl, c.shift), c.mask) << c.key << c.ctrl << c.shift;
    EXPECT_EQ(DateEditorEndKey(c.key, c.ctrl, c.shift), c.date) << c.key << c.ctrl << c.shift;
    EXPECT_EQ(ListEndKey(c.key, c.ctrl), c.list) << c.key << c.ctrl;
  }
}

TEST(EditorKeys, FirstCharactersAndWidening) {
  struct Case {
    int c;
    bool mask, date;
  };
  const Case cases[] = {
      {'5', true, true},  {' ', false, false}, {'!', false, false}, {'(', false, false}, {')', true, true},
      {0xA1, true, true}, {1, false, false},   {9, false, false},   {13, false, false},  {129, false, false},
      {117, false, true}, {118, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskEditorTypesFirstChar(c.c), c.mask) << c.c;
    EXPECT_EQ(DateEditorTypesFirstChar(c.c), c.date) << c.c;
  }
  EXPECT_EQ(WidenedRight(100, 180, 60, 300, false), 180);  // fits
  EXPECT_EQ(WidenedRight(100, 180, 150, 300, false), 250);
  EXPECT_EQ(WidenedRight(100, 180, 250, 300, false), 300);
  EXPECT_EQ(WidenedRight(100, 180, 250, 300, true), 281);
}

}  // namespace
