// qvmain: the accounting and trading program.
//
// Hidden switches for the documentation: "--screenshot FILE" saves a picture
// of the main window as FILE once the program has started, then ends it;
// "--menu-screenshots PREFIX" saves each top-level menu of the main menu,
// open over the main window, as PREFIX-1.png to PREFIX-8.png.
// A hidden switch for the tests that run the program itself: "--keys FILE"
// plays FILE's lines from the start (the login included) as the user's keys
// and menu choices (app/keyplayer_qt.h).
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/keyplayer_qt.h"
#include "app/startup.h"
#include "base/rounding.h"
#include "report/rwtglobals.h"
#include "setup/fonts_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/qvapp_qt.h"
#include "shell/resources_qt.h"

namespace {

// Opens each top-level menu below its title and saves it over the top of
// the main window. False when a picture cannot be written.
bool saveMenuPictures(QMainWindow* frame, const QString& prefix) {
  const QList<QAction*> tops = frame->menuBar()->actions();
  for (int i = 0; i < tops.size(); ++i) {
    QMenu* menu = tops[i]->menu();
    if (menu == nullptr) continue;
    const QRect title = frame->menuBar()->actionGeometry(tops[i]);
    const QPoint at = frame->menuBar()->mapToGlobal(title.bottomLeft());
    menu->popup(at);
    QCoreApplication::processEvents();
    const QPixmap window = frame->grab();
    const QPixmap popup = menu->grab();
    const QPoint place = at - frame->mapToGlobal(QPoint(0, 0));
    const int height = std::min(window.height(), place.y() + popup.height() + 10);
    QPixmap shot(window.width(), std::max(height, 200));
    QPainter painter(&shot);
    painter.drawPixmap(0, 0, window);
    painter.drawPixmap(place, popup);
    painter.setPen(QColor(120, 120, 120));
    painter.drawRect(QRect(place, popup.size()).adjusted(0, 0, -1, -1));
    painter.end();
    menu->hide();
    if (!shot.save(QStringLiteral("%1-%2.png").arg(prefix).arg(i + 1), "PNG")) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Qt took the user's locale; numbers are read and written the C way.
  ForceCNumericLocale();
  // What the higher subsystems offer the lower ones.
  InstallProgramParts();

  QString screenshot;
  QString menuPictures;
  QStringList keys;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      screenshot = QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
      QFile file(QString::fromLocal8Bit(argv[++i]));
      if (file.open(QIODevice::ReadOnly)) keys = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
      continue;
    }
    if (std::strcmp(argv[i], "--menu-screenshots") == 0 && i + 1 < argc) {
      menuPictures = QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    args.push_back(argv[i]);
  }
  args.push_back(nullptr);

  LoadFontSettings();
  ValidateFontSettings();
  ApplyFontSettings(nullptr);
  CAccountingApp app;
  if (!keys.isEmpty()) PlayKeys(keys, [&app]() -> QMainWindow* { return app.MainFrame(); });
  int rc = 1;
  if (app.InitInstance(static_cast<int>(args.size()) - 1, args.data())) {
    if (!screenshot.isEmpty() || !menuPictures.isEmpty()) {
      QTimer::singleShot(1000, [&app, screenshot, menuPictures] {
        bool saved = screenshot.isEmpty() || app.MainFrame()->grab().save(screenshot, "PNG");
        if (saved && !menuPictures.isEmpty()) saved = saveMenuPictures(app.MainFrame(), menuPictures);
        QApplication::exit(saved ? 0 : 1);
      });
    }
    rc = application.exec();
  }
  SaveFontSettings();
  app.ExitInstance();
  ReleaseProgramParts();
  FreeReportGlobals();
  return rc;
}
