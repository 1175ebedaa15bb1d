// The calculator's result and the last edit window.
#include "shell/calcresult_qt.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include "shell/calcpad_qt.h"

namespace {

QPointer<QLineEdit>& lastEdit() {
  static QPointer<QLineEdit> edit;
  return edit;
}

}  // namespace

void SetLastEditWindow(QWidget* edit) { lastEdit() = qobject_cast<QLineEdit*>(edit); }

QWidget* LastEditWindow() { return lastEdit().data(); }

std::string& PendingEditText() {
  static std::string text;
  return text;
}

void TrackLastEditWindow() {
  static bool connected = false;
  if (connected || qApp == nullptr) return;
  connected = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget*) {
    if (auto* edit = qobject_cast<QLineEdit*>(old)) lastEdit() = edit;
  });
}

void OnCalculatorResult(const std::string& text) {
  PendingEditText().clear();
  if (QLineEdit* edit = lastEdit().data()) {
    // The calculator sends plain digits, sign and point: the same bytes in
    // every code page.
    edit->setText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
    lastEdit() = nullptr;
    return;
  }
  PendingEditText() = text;
}

bool RunCalculatorCommand() {
  SetLastEditWindow(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
  return StartCalculator();
}
