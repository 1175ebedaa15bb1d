// The date edit as a widget.
#include "forms/dateedit_qt.h"

#include <QKeyEvent>

#include "forms/inplace_qt.h"

CDateEdit::CDateEdit(const std::string& picture, QWidget* parent) : CFieldEdit(parent) {
  core_.services = &QtFieldEditServices();
  core_.picker = [this](const std::string& date) {
    // Computed at each call, so the calendar follows a moved widget.
    const QPoint corner = mapToGlobal(QPoint(0, height()));
    return PickDate(corner.x(), corner.y(), date);
  };
  SetFormat(picture);
}

void CDateEdit::SetFormat(const std::string& picture) {
  core_.SetFormat(picture);
  Push();
}

void CDateEdit::ShowPicker() {
  Pull();
  core_.ShowPicker();
  Push();
}

void CDateEdit::keyPressEvent(QKeyEvent* event) {
  // The core's F6 and F24 rows test this flag, so it must be current before the base class handles
  // the key.
  core_.hasFocus = hasFocus();
  CFieldEdit::keyPressEvent(event);
}
