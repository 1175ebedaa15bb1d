// The conversions the company list starts on a company folder: 47003 (data
// of release 1.0 for audit mode). Each runs its questions on a form of its
// own and answers 0 when the run completed.
#pragma once

#include <string>

#include "forms/dataform_qt.h"

// The form the conversions ask their questions on (ISYES with v_yes).
class CConvertHostForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CConvertHostForm(QWidget* parent = nullptr);
  static const CallbackEntry kCallbacks[];
};

// Command 47003 on folder: the journal's vouchers to the unposted book, the
// company marked, the balances rebuilt and the company reloaded.
int ConvertData10To15(const std::string& folder);

// Command 47008 on folder: the changed tables brought to the program's
// layout, the version file replaced, the indexes rebuilt.
int UpgradeDataStructure(const std::string& folder);

// Command 47004 on folder: the DOS 4.x data of the folder typed in the
// confirmation converted into the company, balances calculated again.
int ConvertDos4Data(const std::string& folder);
