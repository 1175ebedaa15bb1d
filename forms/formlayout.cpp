/*
 * Computes where a form's controls go and what colours they take, from plain values alone.
 * FitGridsToRows corrects the first rectangles and fills in anchors of the kind AnchoredRect turns
 * into a place for a given growth. The colour functions keep no state, but PanelTracker carries
 * the open panel from one label to the next, so its answers depend on the order of the calls.
 */
#include "forms/formlayout.h"

#include <algorithm>

#include "base/textutil.h"

// Starts from the first rectangle, not the last one, so the fractions dropped by the integer
// division do not add up over many resizes. With a left anchor of 50 and dx 101, left moves by 50.
LayoutRect AnchoredRect(const LayoutRect& original, const Anchors& anchors, int dx, int dy) {
  LayoutRect r;
  r.left = original.left + dx * anchors[1] / 100;
  r.top = original.top + dy * anchors[0] / 100;
  r.right = original.right + dx * anchors[3] / 100;
  r.bottom = original.bottom + dy * anchors[2] / 100;
  // A parent shrunk below the first size must not turn a control inside out.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

int FitGridsToRows(std::vector<LaidControl>& controls, int* height) {
  std::vector<size_t> grids;
  for (size_t i = 0; i < controls.size(); ++i)
    if (controls[i].twoRowsHeight > 0) grids.push_back(i);
  // Top to bottom, so a grid has already been pushed by those above it when its turn comes.
  std::stable_sort(grids.begin(), grids.end(),
                   [&controls](size_t a, size_t b) { return controls[a].rect.top < controls[b].rect.top; });
  for (size_t g : grids) {
    LayoutRect& grid = controls[g].rect;
    const int need = controls[g].twoRowsHeight - (grid.bottom - grid.top);
    if (need <= 0) continue;
    // Tests against the grid's old bottom, so that is raised only afterwards. A grid from 100 to
    // 130 that needs 50 pushes a control at 130 to 150; one at 120 stays.
    for (size_t i = 0; i < controls.size(); ++i)
      if (i != g && controls[i].rect.top >= grid.bottom) {
        controls[i].rect.top += need;
        controls[i].rect.bottom += need;
      }
    grid.bottom += need;
    *height += need;
  }
  // Stacked grids that all stretched would cover each other as the window
  // grows and crush each other as it shrinks: only the top one stretches.
  const auto lines = std::find_if(grids.begin(), grids.end(), [&controls](size_t g) {
    return controls[g].stretchesByDefault;
  });
  if (lines != grids.end()) {
    std::vector<size_t> below;
    for (size_t g : grids)
      if (g != *lines && controls[g].stretchesByDefault && controls[g].rect.top >= controls[*lines].rect.bottom)
        below.push_back(g);
    // Grids side by side share the growth across.
    for (size_t g : below) {
      std::vector<size_t> row;
      for (size_t h : below)
        if (controls[h].rect.top < controls[g].rect.bottom && controls[g].rect.top < controls[h].rect.bottom)
          row.push_back(h);
      std::sort(row.begin(), row.end(),
                [&controls](size_t a, size_t b) { return controls[a].rect.left < controls[b].rect.left; });
      // Never zero: a fitted grid has some height, so g overlaps itself and is in its own row.
      const int n = static_cast<int>(row.size());
      const int k = static_cast<int>(std::find(row.begin(), row.end(), g) - row.begin());
      // Both vertical edges follow the whole growth, so the grid moves without getting taller.
      // Three in a row span 0 to 33, 33 to 66 and 66 to 100.
      controls[g].anchors = {100, k * 100 / n, 100, (k + 1) * 100 / n};
    }
  }
  // A control the screen left in place below a grid (the heading of the
  // next grid) moves with that grid's lower edge, so that it is not covered.
  for (LaidControl& c : controls) {
    if (c.anchored) continue;
    const LaidControl* above = nullptr;
    for (size_t g : grids)
      if (controls[g].anchored && controls[g].rect.bottom <= c.rect.top &&
          (above == nullptr || controls[g].rect.bottom > above->rect.bottom))
        above = &controls[g];
    if (above == nullptr || above->anchors[2] == 0) continue;
    // Across it keeps to the grid it heads, if any.
    const LaidControl* headed = nullptr;
    for (size_t g : grids)
      if (controls[g].rect.top >= c.rect.bottom && controls[g].rect.left <= c.rect.left &&
          c.rect.left < controls[g].rect.right && (headed == nullptr || controls[g].rect.top < headed->rect.top))
        headed = &controls[g];
    // Used for both side edges, so the control shifts with the grid's left edge and keeps its
    // width.
    const int across = headed != nullptr && headed->anchored ? headed->anchors[1] : 0;
    c.anchors = {above->anchors[2], across, above->anchors[2], across};
    c.anchored = true;
  }
  // The most the form may shrink: what the tightest stretching grid allows.
  int shrink = -1;
  for (size_t g : grids) {
    const LaidControl& c = controls[g];
    const int share = c.anchored ? c.anchors[2] - c.anchors[0] : 0;
    if (share <= 0) continue;
    // The form's shrinkage that uses up the spare height: 200 high with two rows of 80 and a share
    // of 50 gives 240.
    const int room = std::max(0, c.rect.bottom - c.rect.top - c.twoRowsHeight) * 100 / share;
    shrink = shrink < 0 ? room : std::min(shrink, room);
  }
  // With no stretching grid shrink is still -1, and the full height is returned.
  return *height - std::max(0, shrink);
}

ControlColours EditColours(int editState, int mode, bool focused) {
  ControlColours c;
  if (editState == 0 && mode == 2) c.text = kGreyTextColour;
  c.background = focused ? kFocusColour : kWhiteColour;
  return c;
}

ControlColours CheckColours(int editState, int mode, bool focused) {
  ControlColours c;
  // Outside these modes focus does not show either. Within them any state but 1 is grey, whereas
  // EditColours greys only state 0.
  if (mode == 1 || mode == 2 || mode == 4) {
    c.text = editState == 1 ? kFieldTextColour : kGreyTextColour;
    c.background = focused ? kFocusColour : kWhiteColour;
  }
  return c;
}

int PanelColourOf(int id) {
  if (id >= 701 && id <= 709) return kPanelColour1;
  if (id >= 711 && id <= 719) return kPanelColour2;
  return kNoColour;
}

LabelRole RoleOfLabel(int id, bool textStatic) {
  // The id goes before the kind: a frame numbered 705 still starts a panel.
  if (PanelColourOf(id) != kNoColour) return LabelRole::kPanel;
  if (id >= 451 && id <= 499) return LabelRole::kWhite;
  return textStatic ? LabelRole::kText : LabelRole::kEndsPanel;
}

int PanelTracker::Label(int id, bool textStatic, const LayoutRect& rect) {
  switch (RoleOfLabel(id, textStatic)) {
    case LabelRole::kPanel:
      colour_ = PanelColourOf(id);
      rect_ = rect;
      return colour_;
    case LabelRole::kWhite:
      colour_ = kNoColour;
      rect_ = {};
      return kWhiteColour;
    case LabelRole::kEndsPanel:
      colour_ = kNoColour;
      rect_ = {};
      return kNoColour;
    case LabelRole::kText:
      // Leaves the panel open even when this text lies outside it.
      return colour_ != kNoColour && rect_.Contains(rect) ? colour_ : kNoColour;
  }
  return kNoColour;
}

std::vector<std::string> CaptionParts(const std::string& caption, int count) {
  std::vector<std::string> parts;
  std::string rest = caption;
  // "Yes, always,FLAG,C" with count 3 gives "Yes, always", "FLAG" and "C". With too few commas the
  // result is shorter than count.
  for (int i = 1; i < count; ++i) {
    const size_t comma = rest.rfind(',');
    if (comma == std::string::npos) break;
    parts.insert(parts.begin(), Trimmed(rest.substr(comma + 1)));
    rest.erase(comma);
  }
  parts.insert(parts.begin(), rest);
  return parts;
}

bool IsTextStatic(const DialogControl& c) {
  if (c.kind != ControlKind::Static) return false;
  for (const char* style : {"whiteframe", "grayframe", "blackframe", "whiterect", "grayrect", "blackrect",
                            "etchedframe", "etchedhorz", "etchedvert"})
    if (c.HasStyle(style)) return false;
  return true;
}
