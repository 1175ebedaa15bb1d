// The account tree's rules that need no window: which items a click with
// Shift or Ctrl selects, where a dragged account may be dropped, how fast
// the tree scrolls while the cursor is held near its edge, and where the
// account picker opens beside its field. The tree widget asks these and
// only shows the answer.
#pragma once

#include <vector>

// An item of the tree as the rules see it. The widget answers for its own
// items; the tests answer for a small tree of their own.
using AccTreeItem = const void*;

class AccTreeShape {
 public:
  virtual ~AccTreeShape() = default;
  // Null at the top level.
  virtual AccTreeItem Parent(AccTreeItem item) const = 0;
  virtual bool IsPosting(AccTreeItem item) const = 0;
  // The visible items from the top down: an item's row and the next one.
  virtual int Row(AccTreeItem item) const = 0;
  virtual AccTreeItem NextVisible(AccTreeItem item) const = 0;

  // Whether ancestor is item or lies above it.
  bool IsInBranch(AccTreeItem ancestor, AccTreeItem item) const;
};

// The caret, the selected items in the order they were added, and a click
// on a selected item of several that becomes a single selection on
// button-up unless a drag starts.
struct AccTreeSelection {
  AccTreeItem caret = nullptr;
  std::vector<AccTreeItem> selected;
  bool pendingCollapse = false;

  bool IsSelected(AccTreeItem item) const;
  bool Several() const { return selected.size() > 1; }
  // The item alone as caret and selection.
  void SelectOnly(AccTreeItem item);
  void Remove(AccTreeItem item);
};

// Left button on an item's icon or label with Shift: every posting account
// from the upper of caret and item down to the last posting account between
// them; without one, the upper item alone (summary or not).
void ShiftClick(const AccTreeShape& tree, AccTreeSelection& sel, AccTreeItem item);
// With Ctrl: posting accounts join or leave a selection of several; a
// summary account replaces a single summary selection.
void CtrlClick(const AccTreeShape& tree, AccTreeSelection& sel, AccTreeItem item);
// Without keys: a selected item of several waits for the button-up (a drag
// may take them all); another item becomes the only selection.
void PlainClick(AccTreeSelection& sel, AccTreeItem item);
// The button is up without a drag: a pending collapse (no key or other
// button held) leaves the clicked item alone selected.
void ButtonUpWithoutDrag(AccTreeSelection& sel, AccTreeItem clicked, bool keysHeld);
// The expand button: with several selected, an ancestor of a selected item
// keeps its state (false); else the item becomes caret and selection and
// toggles (true).
bool ExpandButtonClick(const AccTreeShape& tree, AccTreeSelection& sel, AccTreeItem item);
// A drag starts only when every selected item has the same parent.
bool SelectionSharesParent(const AccTreeShape& tree, const AccTreeSelection& sel);

// Whether the dragged item may be dropped on target (null: the empty area
// below the items, a move to the top level).
bool AccountDropAllowed(const AccTreeShape& tree, AccTreeItem target, AccTreeItem dragged);

// Auto-scroll while dragging: the direction (-1 up, 1 down, 0 none) and the
// number of 75 ms ticks between two one-line scrolls, from the cursor's y
// and the tree's top and bottom edges (screen coordinates).
struct AutoScrollStep {
  int direction = 0;
  int interval = 0;
};
AutoScrollStep AutoScrollFor(int y, int top, int bottom);
constexpr int kAutoScrollMs = 75;
constexpr int kHoverExpandMs = 400;
constexpr int kDragStartDistance = 5;

// Where the account picker opens: below its field, else above it, else
// beside it; width and height are the dialog's, field the field's screen
// rectangle, screenWidth and screenHeight the screen (height with the
// caption), cxScreen and cyScreen the plain screen size.
struct PickerRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct PickerPoint {
  int x = 0, y = 0;
};
PickerPoint PlaceAccountPicker(int width, int height, const PickerRect& field, int screenWidth, int screenHeight,
                               int cxScreen, int cyScreen);
