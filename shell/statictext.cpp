#include "shell/statictext.h"

#include <algorithm>

namespace {

bool Contains(const TemplatePiece& outer, const TemplatePiece& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

bool Intersects(const TemplatePiece& a, const TemplatePiece& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Fits at a width: no word wider than it, its lines within its height.
bool FitsAt(const TemplatePiece& p, int width) {
  const int needs = p.heightAt(width);
  return needs >= 0 && needs <= p.bottom - p.top;
}

}  // namespace

int FitWrappedStatics(std::vector<TemplatePiece>& pieces, int hostWidth, int hostHeight) {
  // Top to bottom, so that what an upper one moves is fitted after.
  std::vector<size_t> order;
  for (size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].heightAt) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pieces[a].top < pieces[b].top; });
  for (size_t i : order) {
    TemplatePiece& s = pieces[i];
    const int width = s.right - s.left;
    if (width <= 0 || FitsAt(s, width)) continue;
    // The free room beside it, on its lines: controls that frame it or lie
    // over it already are no neighbours.
    int most = s.alignedRight ? s.right : hostWidth - s.left;
    for (size_t j = 0; j < pieces.size(); ++j) {
      const TemplatePiece& o = pieces[j];
      if (j == i || Contains(o, s) || Intersects(o, s) || o.top >= s.bottom || s.top >= o.bottom) continue;
      if (s.alignedRight && o.right <= s.left) most = std::min(most, s.right - o.right);
      if (!s.alignedRight && o.left >= s.right) most = std::min(most, o.left - s.left);
    }
    most = std::max(most, width);
    auto widen = [&s](int to) {
      if (s.alignedRight)
        s.left = s.right - to;
      else
        s.right = s.left + to;
    };
    // The least width that holds it on the lines it has.
    int fit = width;
    while (fit < most && !FitsAt(s, fit)) ++fit;
    if (FitsAt(s, fit)) {
      widen(fit);
      continue;
    }
    // A word wider than all the room: the most it may have.
    const int fewest = s.heightAt(most);
    if (fewest < 0) {
      widen(most);
      continue;
    }
    // Else the least width that takes the fewest lines, and those lines.
    fit = width;
    while (fit < most && s.heightAt(fit) != fewest) ++fit;
    widen(fit);
    const int extra = fewest - (s.bottom - s.top);
    if (extra <= 0) continue;
    int floor = hostHeight;
    for (size_t j = 0; j < pieces.size(); ++j) {
      const TemplatePiece& o = pieces[j];
      if (j == i || Contains(o, s) || o.top < s.bottom || o.left >= s.right || s.left >= o.right) continue;
      floor = std::min(floor, o.top);
    }
    if (s.bottom + extra <= floor) {
      s.bottom += extra;
      continue;
    }
    // What lies below moves down as much; a frame around it grows.
    for (size_t j = 0; j < pieces.size(); ++j) {
      TemplatePiece& o = pieces[j];
      if (j == i) continue;
      if (o.top >= s.bottom) {
        o.top += extra;
        o.bottom += extra;
      } else if (Contains(o, s)) {
        o.bottom += extra;
      }
    }
    s.bottom += extra;
    hostHeight += extra;
  }
  return hostHeight;
}
