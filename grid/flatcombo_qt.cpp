// The flat combo box of form fields.
#include "grid/flatcombo_qt.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "forms/fieldedit.h"
#include "forms/formcombo_qt.h"

namespace {

const QColor kDroppedListColour(100, 241, 249);

}  // namespace

CFlatComboBox::CFlatComboBox(QWidget* parent) : QComboBox(parent) {
  // The palette is copied, changed and set back on the list view alone, so the closed box keeps
  // its own background.
  QPalette list = view()->palette();
  list.setColor(QPalette::Base, kDroppedListColour);
  view()->setPalette(list);
}

void CFlatComboBox::SetOwnerForm(FieldOwnerForm* form, int controlId) {
  form_ = form;
  control_id_ = controlId;
}

void CFlatComboBox::DrawCombo(bool) {
  QPainter painter(this);
  // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the frame
  // shrinks by one to stay inside the widget.
  QRect frame = rect().adjusted(0, 0, -1, -1);
  painter.setPen(Qt::black);
  painter.drawRect(frame);
  frame.adjust(1, 1, -1, -1);
  painter.setPen(Qt::white);
  painter.drawRect(frame);

  // The drop button: a strip as wide as a scroll bar plus one pixel.
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  const int strip = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 1;
  // QRect::right() is the last pixel inside, hence the plus one: with inner from 1 to 98 and a
  // strip of 17, the button runs from 82 to 98.
  QRect button(inner.right() + 1 - strip, inner.top(), strip, inner.height());
  button.adjust(0, 1, -1, -1);
  painter.fillRect(button, palette().color(QPalette::Button));
  QStyleOption arrow;
  arrow.initFrom(this);
  arrow.rect = button.adjusted(2, 2, -2, -2);
  // initFrom copies the widget's focus state, which a style may draw.
  arrow.state &= ~QStyle::State_HasFocus;
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
}

void CFlatComboBox::paintEvent(QPaintEvent* event) {
  // The base class paints first, since DrawCombo draws over its frame and button.
  QComboBox::paintEvent(event);
  DrawCombo(focus_);
}

void CFlatComboBox::focusInEvent(QFocusEvent* event) {
  if (form_ != nullptr) form_->PostFieldEntered(control_id_);
  QComboBox::focusInEvent(event);
  focus_ = true;
  update();
}

void CFlatComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  focus_ = false;
  update();
}

void CFlatComboBox::mousePressEvent(QMouseEvent* event) {
  // While the form browses, a click drops no list, so that the second click
  // of a double click reaches the box.
  if (form_ != nullptr && form_->FormMode() == 0 && event->button() == Qt::LeftButton) {
    event->accept();
    return;
  }
  QComboBox::mousePressEvent(event);
}

void CFlatComboBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base handler is left out, so a double click drops no list, even on a box without a form.
  event->accept();
  if (form_ == nullptr) return;
  StartEditingFromField(*form_, control_id_, kCmdEdit);
}

void RegisterFlatComboBox() {
  SetFormComboMaker([](QWidget* parent, FieldOwnerForm* form, int controlId) -> QComboBox* {
    auto* combo = new CFlatComboBox(parent);
    // The form is set before the box is handed out, so its first focus event already reaches the
    // form.
    combo->SetOwnerForm(form, controlId);
    return combo;
  });
}
