// qvmain: the accounting and trading program.
//
// Hidden switch for the documentation: "--screenshot FILE" saves a picture
// of the main window as FILE once the program has started, then ends it.
#include <QApplication>
#include <QTimer>

#include <cstring>
#include <vector>

#include "grid/flatcombo_qt.h"
#include "report/rwtdialogs_qt.h"
#include "report/rwtreport.h"
#include "shell/mainframe_qt.h"
#include "shell/qvapp_qt.h"
#include "shell/rounding.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Qt took the user's locale; numbers are read and written the C way.
  ForceCNumericLocale();
  // What the higher subsystems offer the lower ones.
  RegisterFlatComboBox();
  InstallReportWriterHooks();
  QtReportDialogs reportDialogs;
  SetReportDialogs(&reportDialogs);

  QString screenshot;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      screenshot = QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    args.push_back(argv[i]);
  }
  args.push_back(nullptr);

  CAccountingApp app;
  int rc = 1;
  if (app.InitInstance(static_cast<int>(args.size()) - 1, args.data())) {
    if (!screenshot.isEmpty()) {
      QTimer::singleShot(1000, [&app, screenshot] {
        const bool saved = app.MainFrame()->grab().save(screenshot, "PNG");
        QApplication::exit(saved ? 0 : 1);
      });
    }
    rc = application.exec();
  }
  app.ExitInstance();
  SetReportDialogs(nullptr);
  FreeReportGlobals();
  return rc;
}
