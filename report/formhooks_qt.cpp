#include "report/formhooks_qt.h"

#include <QApplication>
#include <string>

#include "forms/choiceboxes.h"
#include "forms/dataform_qt.h"
#include "forms/runlog.h"
#include "forms/smalldlg_qt.h"
#include "report/rwtpreview_qt.h"
#include "report/rwtprnsetup.h"
#include "report/rwtreport.h"

void InstallFormReportHooks(std::function<QWidget*()> parent) {
  RunLogHooks runLog;
  runLog.pageLength = [] { return PrinterPageLength(); };
  runLog.show = [parent](const std::string& path) {
    ShowReportPreview(path, 1, -1, 0, -1, 0, parent ? parent() : nullptr);
  };
  SetRunLogHooks(std::move(runLog));
  // A box closed without a button prints nothing.
  SetAskPrintOrTestHook([](bool moreThanOnePage) {
    const int answer = AskPrintOrTest(moreThanOnePage ? 1 : 0);
    return answer == 0 ? 2 : answer;
  });
  // The lines of a preview to print; Cancel prints nothing.
  SetSelectLineHook([](bool textMode, int* first, int* last) {
    CSelectLineDlg dialog(QApplication::activeWindow());
    dialog.SetTextMode(textMode);
    dialog.fromLine = *first;
    dialog.toLine = *last;
    if (dialog.exec() != 1) return false;
    *first = static_cast<int>(dialog.fromLine);
    *last = static_cast<int>(dialog.toLine);
    return true;
  });
  // A report printed for a form asks the form while it is open; one
  // without a form prints with every right and no record of its own.
  auto openForm = [](void* owner) {
    auto* form = static_cast<CDataForm*>(owner);
    return CDataForm::IsOpen(form) ? form : nullptr;
  };
  ReportOwnerHooks owner;
  owner.checkPrintRight = [openForm](void* o) {
    if (o == nullptr) return 1;
    CDataForm* form = openForm(o);
    return form != nullptr ? form->CheckPrintRight() : 0;
  };
  owner.withoutRecord = [openForm](void* o) { return openForm(o) == nullptr || openForm(o)->IsNoRecord(); };
  owner.table = [openForm](void* o) { return openForm(o) != nullptr ? openForm(o)->currentTable : nullptr; };
  owner.alive = [openForm](void* o) { return o == nullptr || openForm(o) != nullptr; };
  owner.browsing = [openForm](void* o) { return openForm(o) != nullptr && openForm(o)->GetMode() == 0; };
  owner.reread = [openForm](void* o) {
    if (CDataForm* form = openForm(o); form != nullptr && form->GetMode() == 0 && !form->IsNoRecord()) {
      form->RereadRecord();
      form->ShowRecord();
    }
  };
  SetReportOwnerHooks(std::move(owner));
}
