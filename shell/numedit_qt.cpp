// The numeric edit as a widget.
#include "shell/numedit_qt.h"

// Wires a right-aligned field to its numeric core; SetDecimals changes the core between Pull and
// Push.
CNumEdit::CNumEdit(QWidget* parent) : CFieldEdit(parent) {
  core_.services = &QtFieldEditServices();
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Push();
}

void CNumEdit::SetDecimals(int digits, int decimals) {
  Pull();
  core_.SetDecimals(digits, decimals);
  Push();
}
