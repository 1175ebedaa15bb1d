// The set-up's code-change steps on a form.
#include "setup/codechange_qt.h"

#include <QApplication>

#include "data/qvdata.h"
#include "forms/subscreen_qt.h"
#include "setup/codetypes.h"

bool RunCodeChangeSteps(CDataForm& form, const char* subScreen, int layout, const CallbackEntry* callbacks,
                        const std::function<void(int allowed)>& change) {
  const int allowed = BeginCodeChange(&form.formDb, form.GetChangeCodeRight());
  bool ran = false;
  // A negative answer is a refusal, and the sub-screen is then not opened.
  if (allowed >= 0 && RunSubScreen(form, subScreen, layout, nullptr, 0, callbacks, nullptr, 0) == 1) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    change(allowed);
    QApplication::restoreOverrideCursor();
    ran = true;
  }
  // Clearing the changed flag on every path, refusal and Cancel included, keeps the database
  // library from flushing the edited parameter record later.
  if (form.formDb.ISFLD_data != nullptr) d4changed(form.formDb.ISFLD_data, 0);
  return ran;
}
