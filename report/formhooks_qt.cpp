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
  // A report printed for a form asks the form; one without a form prints
  // with every right and no record of its own.
  auto form = [](void* owner) { return static_cast<CDataForm*>(owner); };
  ReportOwnerHooks owner;
  owner.checkPrintRight = [form](void* o) { return o != nullptr ? form(o)->CheckPrintRight() : 1; };
  owner.withoutRecord = [form](void* o) { return o == nullptr || form(o)->IsNoRecord(); };
  owner.table = [form](void* o) { return o != nullptr && CDataForm::IsOpen(form(o)) ? form(o)->currentTable : nullptr; };
  owner.alive = [form](void* o) { return o == nullptr || CDataForm::IsOpen(form(o)); };
  SetReportOwnerHooks(std::move(owner));
}
