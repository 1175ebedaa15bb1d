// The grid's image list.
#include "grid/imagelist_qt.h"

#include <QPainter>

// Cuts strips into equal cells stored as separate pixmaps, which are then fetched or painted by
// index. Nothing here removes or reorders images, so the index Add returns stays valid as more
// strips are appended. AddRowMarks paints its two marks into one strip and hands it to Add.
int CImageList::Add(const QPixmap& strip) {
  if (size_.cx <= 0 || size_.cy <= 0 || strip.isNull() || strip.height() != size_.cy || strip.width() % size_.cx != 0)
    return -1;
  const int first = GetImageCount();
  for (int x = 0; x < strip.width(); x += size_.cx) images_.append(strip.copy(x, 0, size_.cx, size_.cy));
  return first;
}

QPixmap CImageList::GetImage(int index) const {
  if (index < 0 || index >= GetImageCount()) return {};
  return images_.at(index);
}

bool CImageList::Draw(QPainter* painter, int index, const QPoint& at) const {
  if (painter == nullptr || index < 0 || index >= GetImageCount()) return false;
  painter->drawPixmap(at, images_.at(index));
  return true;
}

int AddRowMarks(CImageList* list) {
  if (list == nullptr || list->GetImageSize().cx != 16 || list->GetImageSize().cy != 16) return -1;
  // What the bitmap's white mask leaves: a transparent ground.
  QPixmap strip(32, 16);
  strip.fill(Qt::transparent);
  QPainter painter(&strip);
  for (int mark : {kRowMarkChosen, kRowMarkNotChosen}) {
    const QRect box(mark * 16 + 2, 2, 12, 12);
    painter.fillRect(box, QColor(255, 255, 255));
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    // A 1-pixel outline extends one pixel past the rectangle's width and height, so the shrunken
    // rectangle keeps it within the 12 by 12 box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (mark == kRowMarkChosen) {
      painter.setPen(QPen(QColor(0, 0, 0), 2));
      const int x = box.left(), y = box.top();
      painter.drawLine(x + 2, y + 6, x + 5, y + 9);
      painter.drawLine(x + 5, y + 9, x + 10, y + 2);
    }
  }
  // Painting must finish before Add copies from the strip.
  painter.end();
  return list->Add(strip);
}
