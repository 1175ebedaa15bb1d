// What a user does on the main window in a window test: presses a tool
// button, clicks into a field and types over its text, presses a key; each
// followed by the events it sets off.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <initializer_list>

#include "forms/subscreen_qt.h"
#include "forms/fieldedit_qt.h"
#include "grid/gridctrl_qt.h"
#include "shell/toolbar_qt.h"

namespace qvtest {

class UserInput {
 public:
  explicit UserInput(QWidget* main) : top_(main->windowHandle()) {}

  static void Settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  // The widget's middle in the main window's coordinates.
  QPoint at(QWidget* w) const { return top_->mapFromGlobal(w->mapToGlobal(w->rect().center())); }
  // A click on the toolbar's button for command, which must be there and enabled.
  void pressButton(const CModuleToolBar* bar, int command) const {
    QToolButton* b = bar->Button(command);
    ASSERT_NE(b, nullptr) << command;
    ASSERT_TRUE(b->isEnabled()) << command;
    QTest::mouseClick(top_, Qt::LeftButton, Qt::NoModifier, at(b));
    Settle();
  }
  // A click into the field named in form, its text selected, text typed.
  void type(QWidget* form, const char* field, const char* text, bool mustBeVisible = false) const {
    QWidget* c = form->findChild<QWidget*>(QString::fromLatin1(field));
    ASSERT_NE(c, nullptr) << field;
    if (mustBeVisible) ASSERT_TRUE(c->isVisible()) << field;
    QTest::mouseClick(top_, Qt::LeftButton, Qt::NoModifier, at(c));
    Settle();
    QTest::keyClick(top_, Qt::Key_A, Qt::ControlModifier);
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top_, *p);
    Settle();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) const {
    QTest::keyClick(top_, k, mods);
    Settle();
  }

 private:
  QWindow* top_;
};

// A grid row typed cell by cell from the open cell on, each cell left with
// Tab; an empty text leaves the cell as it shows.
inline void TypeCells(CGridCtrl* grid, std::initializer_list<const char*> cells) {
  for (const char* text : cells) {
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

// Text typed into an edit of a sub-screen over what it holds, then Tab, as a
// user does.
inline void TypeIntoEdit(CFieldEdit* e, const char* value) {
  ASSERT_NE(e, nullptr);
  e->setFocus();
  UserInput::Settle();
  e->selectAll();
  QTest::keyClicks(e, QString::fromLatin1(value));
  QTest::keyClick(e, Qt::Key_Tab);
  UserInput::Settle();
}

// A click on a sub-screen's button.
inline void PressDialogButton(CDataDlg& dlg, int id) {
  auto* b = dlg.ControlAs<QPushButton>(id);
  ASSERT_NE(b, nullptr) << id;
  QTest::mouseClick(b, Qt::LeftButton);
  UserInput::Settle();
}

}  // namespace qvtest
