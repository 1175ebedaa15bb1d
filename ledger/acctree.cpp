// The account tree's selection, drop, scroll and placement rules.
#include "ledger/acctree.h"

#include <algorithm>

// The climb starts at the item itself, so an item is in its own branch; it ends at the null parent
// of the top level.
bool AccTreeShape::IsInBranch(AccTreeItem ancestor, AccTreeItem item) const {
  for (AccTreeItem i = item; i != nullptr; i = Parent(i))
    if (i == ancestor) return true;
  return false;
}

bool AccTreeSelection::IsSelected(AccTreeItem item) const {
  return std::find(selected.begin(), selected.end(), item) != selected.end();
}

void AccTreeSelection::SelectOnly(AccTreeItem item) {
  selected.clear();
  caret = item;
  if (item != nullptr) selected.push_back(item);
}

void AccTreeSelection::Remove(AccTreeItem item) {
  selected.erase(std::remove(selected.begin(), selected.end(), item), selected.end());
}

// Works in two passes: the first finds the last posting account in the range, the second collects
// up to it. From posting A over summary S and posting B to summary T, A and B are selected and B
// becomes the caret.
void ShiftClick(const AccTreeShape& tree, AccTreeSelection& sel, AccTreeItem item) {
  if (item == nullptr) return;
  AccTreeItem upper = sel.caret != nullptr ? sel.caret : item;
  AccTreeItem lower = item;
  // A click above the caret swaps the ends, because NextVisible only leads downwards.
  if (tree.Row(lower) < tree.Row(upper)) std::swap(upper, lower);
  AccTreeItem lastPosting = nullptr;
  for (AccTreeItem i = upper; i != nullptr; i = tree.NextVisible(i)) {
    if (tree.IsPosting(i)) lastPosting = i;
    if (i == lower) break;
  }
  sel.selected.clear();
  if (lastPosting == nullptr) {
    sel.SelectOnly(upper);
    return;
  }
  sel.caret = lastPosting;
  for (AccTreeItem i = upper; i != nullptr; i = tree.NextVisible(i)) {
    if (tree.IsPosting(i)) sel.selected.push_back(i);
    if (i == lastPosting) break;
  }
}

void CtrlClick(const AccTreeShape& tree, AccTreeSelection& sel, AccTreeItem item) {
  if (item == nullptr) return;
  if (sel.Several()) {
    if (sel.IsSelected(item)) {
      // Noted before the removal. With A, B and C selected and B the caret, a click on B leaves A
      // and C, with A as caret; front() exists because at least one of several remains.
      const bool wasCaret = item == sel.caret;
      sel.Remove(item);
      if (sel.selected.size() == 1 || wasCaret) sel.caret = sel.selected.front();
    } else if (tree.IsPosting(item)) {
      sel.selected.push_back(item);
    }
    return;
  }
  if (sel.selected.empty()) {
    sel.SelectOnly(item);
    return;
  }
  // The last selected item can't be clicked away.
  if (item == sel.caret) return;
  AccTreeItem only = sel.selected.front();
  if (!tree.IsPosting(only)) {
    sel.SelectOnly(item);
  } else if (tree.IsPosting(item) && !sel.IsSelected(item)) {
    sel.selected.push_back(item);
  }
}

void PlainClick(AccTreeSelection& sel, AccTreeItem item) {
  if (item == nullptr) return;
  if (sel.IsSelected(item)) {
    if (sel.Several()) sel.pendingCollapse = true;
    return;
  }
  sel.SelectOnly(item);
}

void ButtonUpWithoutDrag(AccTreeSelection& sel, AccTreeItem clicked, bool keysHeld) {
  // With keys held the collapse stays pending.
  if (!sel.pendingCollapse || keysHeld) return;
  sel.pendingCollapse = false;
  if (clicked != nullptr) sel.SelectOnly(clicked);
}

bool ExpandButtonClick(const AccTreeShape& tree, AccTreeSelection& sel, AccTreeItem item) {
  if (item == nullptr) return false;
  if (sel.Several()) {
    // Toggling an ancestor could hide selected items. The clicked item doesn't count as its own
    // ancestor.
    for (AccTreeItem s : sel.selected)
      if (s != item && tree.IsInBranch(item, s)) return false;
  }
  sel.SelectOnly(item);
  return true;
}

bool SelectionSharesParent(const AccTreeShape& tree, const AccTreeSelection& sel) {
  if (sel.selected.empty()) return false;
  AccTreeItem parent = tree.Parent(sel.selected.front());
  for (AccTreeItem s : sel.selected)
    if (tree.Parent(s) != parent) return false;
  return true;
}

bool AccountDropAllowed(const AccTreeShape& tree, AccTreeItem target, AccTreeItem dragged) {
  if (target == nullptr) return true;
  if (dragged == nullptr) return false;
  if (target == dragged || target == tree.Parent(dragged)) return false;
  const bool sameParent = tree.Parent(target) == tree.Parent(dragged);
  // A posting account may go to a summary account, or to a posting account under another parent.
  if (tree.IsPosting(dragged)) return !(tree.IsPosting(target) && sameParent);
  if (tree.IsPosting(target) && sameParent) return false;
  // Dropped into its own branch, a summary account would become its own ancestor.
  return !tree.IsInBranch(dragged, target);
}

AutoScrollStep AutoScrollFor(int y, int top, int bottom) {
  AutoScrollStep step;
  int distance = 0;
  if (y < top + 10) {
    distance = top + 10 - y;
    step.direction = -1;
  } else if (y > bottom - 10) {
    distance = y - (bottom - 10);
    step.direction = 1;
  } else {
    return step;
  }
  // The zone starts 10 pixels inside each edge. With top 100, y 95 gives distance 15 and interval
  // 6, y 50 gives 60 and 3, and y 0 gives 110 and 1, the fastest.
  step.interval = std::max(1, 6 - distance / 20);
  return step;
}

PickerPoint PlaceAccountPicker(int width, int height, const PickerRect& field, int screenWidth, int screenHeight,
                               int cxScreen, int cyScreen) {
  PickerPoint p{field.left, field.bottom};
  bool overlaps = false;
  bool above = false;
  // On a screen 768 high, a picker of 300 doesn't fit under a field from 600 to 620, so it opens
  // above at 600 - 300 = 300.
  if (field.bottom + height > screenHeight) {
    if (field.top > height) {
      p.y = field.top - height;
      above = true;
    } else {
      // Neither below nor above fits: the picker starts level with the field, or is centred, and
      // must then move sideways to leave the field visible.
      p.y = field.top + height > screenHeight ? (cyScreen - height) / 2 : field.top;
      overlaps = true;
    }
  }
  if (!overlaps && field.left + width <= screenWidth) {
    p.x = field.left;
  } else if (field.left <= width) {
    p.x = field.left + width > screenWidth ? (cxScreen - width) / 2 : field.right;
  } else {
    p.x = field.left - width;
    // Beside the field it needn't stay above it: moved down by the field's height, its bottom edge
    // meets the field's bottom.
    if (above) p.y += field.bottom - field.top;
  }
  if (p.x < 0) p.x = 2;
  return p;
}
