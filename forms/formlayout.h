// The look of a form's controls that does not need a window: where an
// anchored control goes when its parent changes size, the colours of field
// controls by mode and focus, and the coloured panels of a dialog template.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/resources.h"

// Colours as 0xRRGGBB.
constexpr int kFieldTextColour = 0x070000;
constexpr int kGreyTextColour = 0x989898;
constexpr int kFocusColour = 0xC2FD9B;
constexpr int kWhiteColour = 0xFFFFFF;
constexpr int kPanelColour1 = 0xA6CAF0;
constexpr int kPanelColour2 = 0xFF5638;
constexpr int kNoColour = -1;  // the form's own background

// A control's rectangle in its parent; right and bottom are one past it.
struct LayoutRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Contains(const LayoutRect& r) const {
    return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
  }
  bool operator==(const LayoutRect&) const = default;
};

// Anchors as a screen line gives them: top-left vertical and horizontal,
// bottom-right vertical and horizontal, each the percentage of the parent's
// growth that edge follows.
using Anchors = std::array<int, 4>;

// Where a control first placed at original goes when its parent has grown
// by dx and dy pixels (negative when it shrank).
LayoutRect AnchoredRect(const LayoutRect& original, const Anchors& anchors, int dx, int dy);

// A control of a form as its grids are fitted: its first place, its
// anchors (none for a control that stays where it was put), and for a grid
// the height that shows its heading and two rows.
struct LaidControl {
  LayoutRect rect;
  Anchors anchors{};
  bool anchored = false;
  bool stretchesByDefault = false;  // a grid the screen gave no anchors
  int twoRowsHeight = 0;            // 0: not a grid
};

// Fits a form's layout to its grids: a grid lower than two rows grows, and
// what lies below it moves down by as much (height, the form's first
// height, grows with it). Of the grids the screen gave no anchors the top
// one takes the window's growth, the others below it moving down with it
// and widening with the window; a control left in place below a grid moves
// with that grid's lower edge. Returns the least height
// of the form at which every grid that shrinks with it keeps its two rows.
int FitGridsToRows(std::vector<LaidControl>& controls, int* height);

struct ControlColours {
  int text = kFieldTextColour;
  int background = kWhiteColour;
};

// An edit, combo box or button edit of a field in the form's mode: grey text
// for a field that cannot be edited while a record is edited, the focused
// field on green.
ControlColours EditColours(int editState, int mode, bool focused);
// A check box or radio button: its state colours in the entry modes (1, 2
// and 4); elsewhere dark text on white.
ControlColours CheckColours(int editState, int mode, bool focused);

// The roles of a template's labels by id.
enum class LabelRole {
  kPanel,       // 701-709, 711-719: a coloured panel
  kWhite,       // 451-499: drawn on white, ends the panel
  kText,        // any other text label
  kEndsPanel,   // a frame, rectangle or icon
};
LabelRole RoleOfLabel(int id, bool textStatic);
// The colour of a panel label, kNoColour for other ids.
int PanelColourOf(int id);

// Walks a template's controls in window order: a panel label starts a
// panel, a white label or a non-text static ends it. Check boxes, radio
// buttons and static fields that follow take the current panel's colour;
// text labels take it when they lie inside the panel.
class PanelTracker {
 public:
  // A label met in the walk; returns the colour it is drawn on.
  int Label(int id, bool textStatic, const LayoutRect& rect);
  // The colour a field control met now is drawn on.
  int Current() const { return colour_; }

 private:
  int colour_ = kNoColour;
  LayoutRect rect_;
};

// "text,NAME" or "text,NAME,C" of a check box or radio placeholder: count
// parts taken from the right, so the text may hold commas.
std::vector<std::string> CaptionParts(const std::string& caption, int count);
// Whether a static control of a dialog template shows text (frames and
// rectangles do not).
bool IsTextStatic(const DialogControl& c);
