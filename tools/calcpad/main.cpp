// calcpad: the calculator. Started by the program with "--server <name>",
// it sends every result to that program and closes when the program ends.
// Without a name it is a plain calculator.
#include <QApplication>
#include <QStringList>

#include "shell/calcpad_qt.h"
#include "shell/calculator_qt.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString server;
  const QStringList args = app.arguments();
  const qsizetype at = args.indexOf(QStringLiteral("--server"));
  if (at >= 0 && at + 1 < args.size()) server = args.at(at + 1);

  CCalculatorWindow window;
  CCalculatorClient link(server);
  if (!server.isEmpty()) {
    link.Connect();
    QObject::connect(&window, &CCalculatorWindow::resultReady, &link,
                     [&link](const std::string& text) { link.Send(text); });
    QObject::connect(&link, &CCalculatorClient::programExited, &app, &QApplication::quit);
  }
  window.show();
  return app.exec();
}
