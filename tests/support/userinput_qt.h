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

  static void Settle();
  // The widget's middle in the main window's coordinates.
  QPoint at(QWidget* w) const { return top_->mapFromGlobal(w->mapToGlobal(w->rect().center())); }
  // A click on the toolbar's button for command, which must be there and enabled.
  void pressButton(const CModuleToolBar* bar, int command) const;
  // A click into the field named in form, its text selected, text typed.
  void type(QWidget* form, const char* field, const char* text, bool mustBeVisible = false) const;
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) const;

 private:
  QWindow* top_;
};

// A grid row typed cell by cell from the open cell on, each cell left with
// Tab; an empty text leaves the cell as it shows.
void TypeCells(CGridCtrl* grid, std::initializer_list<const char*> cells);

// Text typed into an edit of a sub-screen over what it holds, then Tab, as a
// user does.
void TypeIntoEdit(CFieldEdit* e, const char* value);

// A click on a sub-screen's button.
void PressDialogButton(CDataDlg& dlg, int id);

}  // namespace qvtest
