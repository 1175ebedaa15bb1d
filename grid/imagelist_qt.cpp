// The grid's image list.
#include "grid/imagelist_qt.h"

#include <QPainter>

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
