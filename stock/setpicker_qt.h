// The widgets of the document-line lookups and set-component pickers: the
// multi-select list of a set's rows with F5 and F6, the details sub-screen
// over the working record, and the base-price menu at the focus cell.
#pragma once

#include "grid/selectlist_qt.h"

// The list of a set's rows: Enter chooses with the details screen, F5 adds
// the chosen rows, F6 the whole set; the list stays open for both.
class CSetPickerDlg : public CMultiSelectDlg {
  Q_OBJECT

 public:
  explicit CSetPickerDlg(QWidget* parent = nullptr);
  void SetForm(FormScreen* form) { form_ = form; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool filtering_ = false;
  FormScreen* form_ = nullptr;
};

// Installs the pickers' list, details and menu runners.
void RegisterLineLookupWidgets();
