// The numeric edit as a widget.
#include "forms/numedit_qt.h"

CNumEdit::CNumEdit(QWidget* parent) : CFieldEdit(parent) {
  core_.services = &QtFieldEditServices();
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Push();
  // Whatever empties the window (a raw text, an undo to an empty start),
  // an integer control shows "0" again.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& shown) {
    if (!shown.isEmpty() || core_.decimals() > 0) return;
    Pull();
    core_.OnChange();
    Push();
  });
}

void CNumEdit::SetDecimals(int digits, int decimals) {
  Pull();
  core_.SetDecimals(digits, decimals);
  Push();
}
