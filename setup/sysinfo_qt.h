// The system information dialog (909): the running session's company,
// folders, version, printer, report, user, ledger link, program date,
// working date and fiscal year, read when it opens.
#pragma once

#include "shell/resources_qt.h"

class CSysInfoDlg : public CResourceDialog {
  Q_OBJECT

 public:
  explicit CSysInfoDlg(QWidget* parent = nullptr);
  // The text shown in a value control (7020 ... 7035, 28433).
  QString Value(int id) const;
};

// Commands 45437, 53629 and 53612 run the dialog as command 45437.
void RegisterSysInfoCommands();
