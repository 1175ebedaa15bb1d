#include "forms/formlayout.h"

#include "base/textutil.h"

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

ControlColours EditColours(int editState, int mode, bool focused) {
  ControlColours c;
  if (editState == 0 && mode == 2) c.text = kGreyTextColour;
  c.background = focused ? kFocusColour : kWhiteColour;
  return c;
}

ControlColours CheckColours(int editState, int mode, bool focused) {
  ControlColours c;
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
      return colour_ != kNoColour && rect_.Contains(rect) ? colour_ : kNoColour;
  }
  return kNoColour;
}

std::vector<std::string> CaptionParts(const std::string& caption, int count) {
  std::vector<std::string> parts;
  std::string rest = caption;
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
