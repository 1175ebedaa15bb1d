// An image list: equal-sized pixmaps that grid cells index by number and
// draw at their left edge.
#pragma once

#include <QList>
#include <QPixmap>

#include "grid/gridcell.h"

class QPainter;
class QPoint;

class CImageList : public GridImageList {
 public:
  // Images of cx by cy pixels.
  CImageList(int cx, int cy) : size_{cx, cy} {}

  // Adds a strip: a pixmap as high as an image and a whole number of images
  // wide, cut from the left. Returns the index of its first image, or -1
  // (nothing added) for a pixmap of another size.
  int Add(const QPixmap& strip);
  int GetImageCount() const override { return static_cast<int>(images_.size()); }
  GridSize GetImageSize() const override { return size_; }
  // A null pixmap for an index outside the list.
  QPixmap GetImage(int index) const;
  // Draws an image with its top-left corner at a point; false for an index
  // outside the list.
  bool Draw(QPainter* painter, int index, const QPoint& at) const;

 private:
  GridSize size_;
  QList<QPixmap> images_;
};

// The marks of a multi-select list's rows (bitmap 28416), drawn here: image
// 0 a chosen row (a ticked box), image 1 a row not chosen (an empty box).
// They carry no text, so both language sets share them.
constexpr int kRowMarksBitmap = 28416;
constexpr int kRowMarkChosen = 0;
constexpr int kRowMarkNotChosen = 1;
// Appends the two 16-pixel marks; the index of the first, or -1.
int AddRowMarks(CImageList* list);
