#include "support/modalboxes_qt.h"

namespace qvtest {

int ModalBoxes::showBox(const MessageBoxRequest& r) {
  numbers.push_back(r.number);
  iconOf[r.number] = r.icon;
  textOf[r.number] = r.text;
  const int answer = decide(r);
  QPointer<QWidget> focus = QApplication::focusWidget();
  QPointer<QWidget> owner = focus != nullptr ? focus->parentWidget() : nullptr;
  // The window the box came up over, which the window system activates
  // again when it closes (offscreen nothing does).
  QPointer<QWidget> under =
      QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget() : QApplication::activeWindow();
  int result;
  {
    CMsgBoxDlg box(r);
    if (r.requiredLevel < 0) QTimer::singleShot(0, &box, [&box, answer] { Answer(box, answer); });
    result = box.exec();
  }
  if (focus != nullptr) {
    focus->activateWindow();
    focus->setFocus();
  } else if (owner != nullptr) {
    owner->activateWindow();
    owner->setFocus();
  } else if (under != nullptr && under->isVisible()) {
    under->activateWindow();
  }
  // As the window system does before the clerk's next key.
  if (under != nullptr && under->isVisible()) {
    under->activateWindow();
    QTest::qWaitForWindowActive(under, 1000);
  }
  return result;
}

void ModalBoxes::Press(CMsgBoxDlg& box, Qt::Key key) {
  if (box.windowHandle() != nullptr)
    QTest::keyClick(box.windowHandle(), key);
  else
    QTest::keyClick(&box, key);
}

void ModalBoxes::Answer(CMsgBoxDlg& box, int answer) {
  // The clerk reads the box first: the windows under it have seen it
  // come up.
  QTest::qWaitForWindowActive(&box, 1000);
  if (!box.isVisible()) return;
  if (answer == kAnswerEsc) {
    Press(box, Qt::Key_Escape);
    if (box.isVisible()) {
      ADD_FAILURE() << "Esc did not reach box " << box.windowTitle().toStdString();
      box.done(kAnswerEsc);
    }
    return;
  }
  QPushButton* target = box.button(answer);
  if (target == nullptr) {
    ADD_FAILURE() << "box " << box.windowTitle().toStdString() << " has no button " << answer;
    Press(box, Qt::Key_Escape);
    return;
  }
  box.activateWindow();
  for (size_t i = 0; i < box.buttons().size() && box.focusWidget() != target; ++i) Press(box, Qt::Key_Tab);
  if (box.focusWidget() != target) target->setFocus();
  Press(box, Qt::Key_Return);
  if (box.isVisible()) {
    ADD_FAILURE() << "Enter did not reach box " << box.windowTitle().toStdString();
    box.done(answer);
  }
}

}  // namespace qvtest
