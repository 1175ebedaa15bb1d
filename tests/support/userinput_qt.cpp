/*
 * Drives a window test with Qt mouse and key events, so that the widgets run the handlers a
 * person's clicks and typing would set off. A step sends its events and ends in Settle, which lets
 * their effects happen before the next step looks at the window. A failed ASSERT leaves just the
 * helper, and the calling test goes on.
 */
#include "support/userinput_qt.h"

namespace qvtest {

void UserInput::Settle() {
  // More than one pass, since a handler may post events that should run as well.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

void UserInput::pressButton(const CModuleToolBar* bar, int command) const {
  QToolButton* b = bar->Button(command);
  ASSERT_NE(b, nullptr) << command;
  ASSERT_TRUE(b->isEnabled()) << command;
  QTest::mouseClick(top_, Qt::LeftButton, Qt::NoModifier, at(b));
  Settle();
}

void UserInput::type(QWidget* form, const char* field, const char* text, bool mustBeVisible) const {
  QWidget* c = form->findChild<QWidget*>(QString::fromLatin1(field));
  ASSERT_NE(c, nullptr) << field;
  if (mustBeVisible) ASSERT_TRUE(c->isVisible()) << field;
  QTest::mouseClick(top_, Qt::LeftButton, Qt::NoModifier, at(c));
  Settle();
  // With the old text selected, the first key typed replaces it.
  QTest::keyClick(top_, Qt::Key_A, Qt::ControlModifier);
  for (const char* p = text; *p != 0; ++p) QTest::keyClick(top_, *p);
  Settle();
}

void UserInput::key(Qt::Key k, Qt::KeyboardModifiers mods) const {
  QTest::keyClick(top_, k, mods);
  Settle();
}

void TypeCells(CGridCtrl* grid, std::initializer_list<const char*> cells) {
  for (const char* text : cells) {
    // Asked for again at each cell, because Tab may open another editor.
    QWidget* editor = grid->EditorWindow();
    ASSERT_NE(editor, nullptr) << "at column " << grid->GetFocusCell().col;
    if (*text != '\0') {
      QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(editor, QString::fromLatin1(text));
    }
    QTest::keyClick(editor, Qt::Key_Tab);
    UserInput::Settle();
  }
}

void TypeIntoEdit(CFieldEdit* e, const char* value) {
  ASSERT_NE(e, nullptr);
  e->setFocus();
  UserInput::Settle();
  e->selectAll();
  QTest::keyClicks(e, QString::fromLatin1(value));
  QTest::keyClick(e, Qt::Key_Tab);
  UserInput::Settle();
}

void PressDialogButton(CDataDlg& dlg, int id) {
  auto* b = dlg.ControlAs<QPushButton>(id);
  ASSERT_NE(b, nullptr) << id;
  QTest::mouseClick(b, Qt::LeftButton);
  UserInput::Settle();
}

}  // namespace qvtest
