// The "--keys" player: a user's keys and menu choices from a file.
#include "app/keyplayer_qt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <memory>

#include "shell/resources_qt.h"

namespace {

// The window the user's keys would reach now.
QWidget* KeyTarget(QMainWindow* frame) {
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return frame;
}

// Whether the focus is in a shown window of that class or object name.
bool HasFocusIn(const QString& name) {
  for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget())
    if (w->isVisible() && (w->objectName() == name || QLatin1String(w->metaObject()->className()) == name))
      return true;
  return false;
}

}  // namespace

void PlayKeys(const QStringList& lines, const std::function<QMainWindow*()>& mainFrame) {
  auto next = std::make_shared<int>(0);
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [lines, next, mainFrame, timer] {
    while (*next < lines.size() && lines[*next].trimmed().isEmpty()) ++*next;
    if (*next >= lines.size()) {
      timer->stop();
      timer->deleteLater();
      return;
    }
    const QString line = lines[*next].trimmed();
    const QString word = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    QMainWindow* frame = mainFrame();
    if (word == QLatin1String("wait")) {
      // Keys typed before their window is up would reach another one.
      if (!HasFocusIn(rest)) return;
      ++*next;
      return;
    }
    if (word == QLatin1String("command")) {
      QAction* entry = frame != nullptr ? FindMenuCommand(frame->menuBar(), rest.toInt()) : nullptr;
      if (entry == nullptr || QApplication::activeModalWidget() != nullptr) return;
      ++*next;
      // The menu the user sees decides: an entry greyed by his rights, or
      // standing in a greyed popup, does nothing when chosen.
      QAction* choosable = FindChoosableMenuCommand(frame->menuBar(), rest.toInt());
      if (choosable == nullptr) return;
      // Triggered from the event loop: a question the command asks is
      // answered by the lines that follow.
      QTimer::singleShot(0, choosable, &QAction::trigger);
      return;
    }
    QWidget* target = KeyTarget(frame);
    if (target == nullptr) return;
    ++*next;
    if (word == QLatin1String("type")) {
      for (const QChar c : rest) {
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c)));
      }
    } else if (word == QLatin1String("key")) {
      const QKeySequence sequence(rest);
      if (sequence.isEmpty()) return;
      const QKeyCombination key = sequence[0];
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key.key(), key.keyboardModifiers()));
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key.key(), key.keyboardModifiers()));
    }
  });
  timer->start(200);
}
