#include "report/formhooks_qt.h"

#include <string>

#include "forms/choiceboxes.h"
#include "forms/runlog.h"
#include "report/rwtpreview_qt.h"
#include "report/rwtprnsetup.h"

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
}
