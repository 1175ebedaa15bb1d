// Room for the statics of a dialog template that wrap their words: a text
// drawn in another font than the one its screen was drawn for may need
// more room than the screen gave it.
#pragma once

#include <functional>
#include <vector>

// A control of a template as placed, in pixels; right and bottom are one
// past it.
struct TemplatePiece {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  // A static that wraps its words: the height its text needs at a width
  // (0 for one line, which any height shows; -1 when a word is wider than
  // the width). Empty for any other control.
  std::function<int(int width)> heightAt;
  bool alignedRight = false;  // a wrapped static grows to its left
};

// Gives each wrapped static the room its text needs: as much wider as the
// free room beside it allows (to the next control on its lines, or the
// host's edge), else the lines it needs, in the free room below it, else
// moving what lies below it down (and the host's height, and a frame around
// it, growing by as much). Returns the host's new height.
int FitWrappedStatics(std::vector<TemplatePiece>& pieces, int hostWidth, int hostHeight);
