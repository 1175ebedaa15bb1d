/*
 * Drives modal windows from a timer, whose ticks run inside a dialog's own event loop, so a script
 * can act while the code that opened the dialog is still blocked in it. Fill builds one such step;
 * WaitFor spins events until a condition shows.
 */
#include "support/modalscript_qt.h"

namespace qvtest {

ModalScript::ModalScript(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    QWidget* modal = QApplication::activeModalWidget();
    // One window stays up over many ticks; last_ keeps it from using up a second step.
    if (modal == nullptr || modal == last_ || !modal->isVisible() || steps_.empty()) return;
    // Message boxes are the presenter's to answer.
    if (qobject_cast<CMsgBoxDlg*>(modal) != nullptr) return;
    last_ = modal;
    seen.push_back(modal->metaObject()->className());
    Step step = steps_.front();
    // Taken off before it runs, so done() already holds while the last step is at work.
    steps_.pop_front();
    step(modal);
  });
  timer_.start();
}

bool WaitFor(const std::function<bool()>& condition, int seconds) {
  for (int waited = 0; waited < seconds * 1000; waited += 20) {
    if (condition()) return true;
    QTest::qWait(20);
  }
  return condition();
}

ModalScript::Step Fill(std::vector<std::pair<const char*, const char*>> values) {
  return [values](QWidget* w) {
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
    for (auto [name, text] : values) {
      auto* edit = dlg->findChild<CFieldEdit*>(QString::fromLatin1(name));
      ASSERT_NE(edit, nullptr) << name;
      QTest::mouseClick(edit, Qt::LeftButton);
      edit->setFocus();
      QCoreApplication::processEvents();
      edit->selectAll();
      if (std::strlen(text) == 6) QTest::keyClick(edit, Qt::Key_Home);
      QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
  };
}

}  // namespace qvtest
