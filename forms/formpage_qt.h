// A tab page of a data form: a child dialog from its template whose fields
// join the form's field list. Enter and Esc never close it; its controls'
// commands go on to the form.
#pragma once

#include "shell/pagetab_qt.h"

class CFormPageDlg : public CTabPageDlg {
 public:
  // The page is white; parent is the form it works for.
  CFormPageDlg(const DialogTemplate& dialog, QWidget* parent) : CTabPageDlg(dialog, parent, QColor(Qt::white)) {}
};
