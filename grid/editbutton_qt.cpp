// Faces of the in-place editors' buttons.
#include "grid/editbutton_qt.h"

#include <QPainter>

// A face id outside the tested ones is drawn raised, enabled and with dots. 28424 is one of these
// and gains the dotted rectangle at the end.
void DrawEditButtonFace(QPainter& painter, const QRect& rect, int face) {
  const bool down = face == 28423 || face == 28435;
  const bool disabled = face == 28425 || face == 28436;
  const bool link = face >= 28434 && face <= 28436;
  const QRect r = rect.adjusted(0, 0, -1, -1);
  painter.fillRect(rect, QColor(212, 208, 200));
  // A raised or sunken edge.
  const QColor light(255, 255, 255), dark(128, 128, 128), black(0, 0, 0);
  // Light on the top and left with black opposite looks raised; dark there with light opposite
  // looks sunken.
  painter.setPen(down ? dark : light);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(down ? light : black);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
  if (!down) {
    painter.setPen(dark);
    painter.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
    painter.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
  }
  // A pressed face moves its mark one pixel right and down, following the sunken edge.
  const int shift = down ? 1 : 0;
  const QPoint centre = r.center() + QPoint(shift, shift);
  const QColor ink = disabled ? dark : (link ? QColor(0, 0, 160) : black);
  // With r 17 by 19, s is 5 and the shaft runs from (-5, 5) to (5, -5) around the centre. The
  // minimum of 2 keeps the two-pixel head strokes from passing the centre.
  if (link) {
    // An arrow out of a box: the link opens elsewhere.
    const int s = std::max(2, std::min(r.width(), r.height()) / 3);
    painter.setPen(QPen(ink, 1));
    painter.drawLine(centre + QPoint(-s, s), centre + QPoint(s, -s));
    painter.drawLine(centre + QPoint(s, -s), centre + QPoint(s - 2, -s));
    painter.drawLine(centre + QPoint(s, -s), centre + QPoint(s, -s + 2));
  } else {
    for (int dx : {-4, 0, 4}) painter.fillRect(QRect(centre.x() + dx - 1, centre.y() + 1, 2, 2), ink);
  }
  if (face == 28424) {
    painter.setPen(QPen(black, 1, Qt::DotLine));
    painter.drawRect(r.adjusted(3, 3, -3, -3));
  }
}

CGridEditButton::CGridEditButton(int key, const EditButtonFaces& faces, QWidget* parent)
    : CDropButton(key, parent), faces_(faces) {}

int CGridEditButton::CurrentFace() const {
  // Disabled is tested first, so it wins over a button still held down.
  if (!isEnabled()) return faces_[3];
  return isDown() ? faces_[1] : faces_[0];
}

void CGridEditButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawEditButtonFace(painter, rect(), CurrentFace());
}
