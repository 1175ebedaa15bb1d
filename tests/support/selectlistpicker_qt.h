// Picks a row of the next select list that shows, as a user does: the list
// opened by its key, the focus moved down to the row whose code column holds
// the code, Enter. A window test arms it, presses the list's key and checks
// picked afterwards.
#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <string>

#include "base/textutil.h"
#include "grid/selectlist_qt.h"

namespace qvtest {

class SelectListPicker {
 public:
  // code: code page 874, as the list shows it in its first column.
  explicit SelectListPicker(std::string code) : code_(std::move(code)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      CSelectListDlg* list = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<CSelectListDlg*>(w); l != nullptr && l->isVisible()) list = l;
      if (list == nullptr || shown) return;
      shown = true;
      poll_.stop();
      CGridCtrl* grid = list->Grid();
      // Down from the row in focus, key by key (a long list pages on), to
      // the code's row; a list that ends first is left with Esc.
      auto focused = [grid] { return TrimmedRight(grid->GetItemText(grid->GetFocusCell().row, 1)); };
      for (int guard = 0; guard < 3000 && focused() != code_; ++guard) {
        const std::string before = focused() + "#" + std::to_string(grid->GetSelectedRecordNumber());
        QTest::keyClick(grid, Qt::Key_Down);
        if (focused() + "#" + std::to_string(grid->GetSelectedRecordNumber()) == before) break;
      }
      picked = focused() == code_;
      QTest::keyClick(grid, picked ? Qt::Key_Return : Qt::Key_Escape);
    });
    poll_.start(20);
  }

  bool shown = false;
  bool picked = false;

 private:
  std::string code_;
  QTimer poll_;
};

}  // namespace qvtest
