// The masked edit as a widget.
#include "forms/maskedit_qt.h"

// OnChar asks these services about the Thai keyboard.
CMaskEdit::CMaskEdit(QWidget* parent) : CFieldEdit(parent) { core_.services = &QtFieldEditServices(); }

void CMaskEdit::SetMask(const std::string& mask) {
  core_.SetMask(mask);
  // RightAligned reads the core's mask, so the core takes the new one first.
  setAlignment(core_.RightAligned() ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
  Push();
}

void CMaskEdit::SetMaxLength(int n) {
  core_.SetMaxLength(n);
  Push();
}
