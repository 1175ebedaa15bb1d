// Key tables of the in-place editors.
#include "grid/editorkeys.h"

#include <algorithm>

#include "grid/gridcore.h"

int MaskEditorEndKey(int key, bool ctrl, bool shift) {
  switch (key) {
    case GK_PRIOR:
    case GK_NEXT:
    case GK_DOWN:
    case GK_F9:
    case GK_F6:
    case GK_F7:
    case 113: return key;  // F2: a form's value for the cell (the journal's balancing amount)
    case GK_RETURN: return GK_TAB;
    case GK_UP: return ctrl ? GK_UP : GK_LEFT;
    case GK_TAB: return shift ? -1 : GK_TAB;
    default: return -1;
  }
}

// F7 and F2 fall to the default here and stay with the edit, though they end the masked editor.
int DateEditorEndKey(int key, bool ctrl, bool shift) {
  switch (key) {
    case GK_PRIOR:
    case GK_NEXT:
    case GK_DOWN:
    case GK_F6:
    case GK_F9: return key;
    case GK_RETURN: return GK_TAB;
    case GK_UP: return ctrl ? GK_UP : GK_LEFT;
    case GK_TAB: return shift ? -1 : GK_TAB;
    default: return -1;
  }
}

// Shift is not passed in, so Shift+Tab ends the list as Tab too, unlike in the two editors above.
int ListEndKey(int key, bool ctrl) {
  switch (key) {
    case GK_LEFT:
    case GK_UP:
    case GK_RIGHT:
    case GK_DOWN:
    case GK_PRIOR:
    case GK_NEXT: return ctrl ? key : -1;
    case GK_TAB:
    case GK_RETURN: return GK_TAB;
    case GK_ESCAPE: return GK_ESCAPE;
    default: return -1;
  }
}

namespace {
// The range stops at '(' (40), so ')' (41) is typed.
bool CommonSkip(int c) { return c == 1 || c == GK_TAB || c == GK_RETURN || (c >= 32 && c <= 40) || c == GK_F18; }
}  // namespace

bool MaskEditorTypesFirstChar(int c) { return c > 0 && !CommonSkip(c) && c != GK_F6 && c != GK_F7; }
bool DateEditorTypesFirstChar(int c) { return c > 0 && !CommonSkip(c); }

int WidenedRight(int left, int right, int textWidth, int gridRight, bool hasButton) {
  if (left + textWidth <= right) return right;
  const int limit = hasButton ? gridRight - 19 : gridRight;
  // With left 100, right 150, text 80 and a button, gridRight 170 gives a limit of 151 and the
  // result 151. With gridRight 160 the limit is 141, and the outer max keeps 150, so an editor is
  // not narrowed.
  return std::max(right, std::min(left + textWidth, limit));
}
