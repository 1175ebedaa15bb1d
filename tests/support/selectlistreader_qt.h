// Reads the first select list that shows while the reader is alive: the
// non-blank texts of one column below its heading row, then closes the list
// with a key. A window test arms it, opens the list as a user would, and
// waits for shown.
#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "grid/selectlist_qt.h"

namespace qvtest {

class SelectListReader {
 public:
  SelectListReader(int column, Qt::Key close) {
    QObject::connect(&poll_, &QTimer::timeout, [this, column, close] {
      CSelectListDlg* list = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<CSelectListDlg*>(w); l != nullptr && l->isVisible()) list = l;
      if (list == nullptr || shown) return;
      shown = true;
      for (int row = 1; row < list->Grid()->GetRowCount(); ++row) {
        const std::string n = TrimmedRight(list->Grid()->GetItemText(row, column));
        if (!n.empty()) listed.push_back(n);
      }
      QTest::keyClick(list->Grid(), close);
    });
    poll_.start(20);
  }
  // Waits up to two seconds for the list.
  void wait() {
    for (int i = 0; i < 100 && !shown; ++i) QTest::qWait(20);
  }
  void stop() { poll_.stop(); }

  bool shown = false;
  std::vector<std::string> listed;

 private:
  QTimer poll_;
};

}  // namespace qvtest
