// The grids' find box is the forms' input box: what the user types under
// the key column comes back to the grid, and Cancel brings nothing.
#include "grid/findbox_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "forms/fieldedit_qt.h"
#include "forms/smalldlg_qt.h"
#include "grid/gridbound.h"
#include "support/qt_app.h"

namespace {

CInputBoxDlg* OpenBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<CInputBoxDlg*>(w); box && box->isVisible()) return box;
  return nullptr;
}

TEST(GridFindBox, TypedTextComesBackOnOkOnly) {
  qvtest::app();
  InstallBuiltInResources();
  RegisterGridFindBox();
  ASSERT_EQ(GetGridFindBoxHook(), &RunGridFindBox);
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    FindBoxRequest request;
    request.x = 50;
    request.y = 60;
    request.upperCase = true;
    request.text = "K";
    QTimer::singleShot(0, [ok] {
      CInputBoxDlg* box = OpenBox();
      ASSERT_NE(box, nullptr);
      box->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(box));
      QTest::qWait(20);  // the user reads the box before typing
      QTest::keyClicks(box->Editor(), "x");
      QTest::mouseClick(box->ControlAs<QPushButton>(ok ? 1 : 2), Qt::LeftButton);
    });
    std::string typed = "unchanged";
    const int answer = GetGridFindBoxHook()(request, &typed);
    if (ok) {
      EXPECT_EQ(answer, 1);
      EXPECT_EQ(typed.substr(0, 2), "KX");
    } else {
      EXPECT_EQ(answer, 2);
      EXPECT_EQ(typed, "unchanged");
    }
  }
  SetGridFindBoxHook(nullptr);
}

}  // namespace
